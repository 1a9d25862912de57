#pragma once
// The built-in meshes by name ("box", "plane", "sphere", "skin2"), each one
// part that implements ZPMeshPart and lives in the mesh manager as a virtual
// entry.

#include "geometry/zp_go_plain.h"
#include "geometry/zp_update_standin.h"
#include "mesh/zp_mesh_manager.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_vector.h"
#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"

#include <memory>
#include <string>
#include <vector>

class ZP_GEOMETRY;

// Position, normal, colour: the fixed-function layout the built-in parts draw
// with (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE).
struct BuiltInVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};

class BuiltInMeshPart final : public ZPMeshPart
{
public:
    IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& vertexCount) override;
    IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& primitiveCount) override;
    ZPTextureSet* GetTextureSet() override { return nullptr; }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() override { return nullptr; }
    uint32_t GetVertexStride() override { return sizeof(BuiltInVertex); }
    void BindExtraStreams(IDirect3DDevice9* /*device*/) override {}
    uint32_t GetBonesPerVertex() override { return uint32_t(boneIds.size() > 1 ? 2 : 0); }
    uint32_t GetBonePaletteSize() override { return uint32_t(boneIds.size()); }
    int32_t GetDefaultTechnique() override { return -1; }
    // With a material, the material's Render; otherwise the triangles with
    // the fixed-function layout through the graphics service.
    void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) override;

    std::string name;
    std::vector<BuiltInVertex> vertices;
    std::vector<uint16_t> indices;
    // The part's box in its own frame.
    OrientedBox box;
    // A two-bone part: per vertex, the weight of the second bone.
    std::vector<int32_t> boneIds;
    std::vector<float> weights;
    // Draws so far (the plain path and the material path alike).
    uint32_t drawCount = 0;
    // The record of the last draw, for whoever checks what reached it.
    const GeometryNodeRecord* lastRecord = nullptr;
};

// The built-in part named (case-insensitive), or null.
std::unique_ptr<BuiltInMeshPart> MakeBuiltInMesh(const char* name);

// A built-in mesh as the only part of a virtual mesh entry.
class BuiltInMeshResource final : public ZPMeshResource
{
public:
    explicit BuiltInMeshResource(std::unique_ptr<BuiltInMeshPart> builtIn);
    ZPMeshPart* GetDrawPart() override { return part.get(); }
    // The part's plain geometry with the technique in its draw record; the
    // box and the technique are kept as the last ones drawn with.
    void Render(const Matrix4& world, OrientedBox* box, int32_t technique, bool bindTextures,
                GeometryNodeRecord* record, const char* userText) override;
    int32_t GetPartCount() const override { return 1; }
    // The triangles, for the collision forms of mesh objects.
    int32_t GetPartVertexCount(int32_t p) const override { return p == 0 ? int32_t(part->vertices.size()) : 0; }
    void GetVertex(int32_t p, int32_t vertex, Vector3& position, Vector3& normal) override;
    int32_t GetPartIndexCount(int32_t p) const override { return p == 0 ? int32_t(part->indices.size()) : 0; }
    int32_t GetPartIndex(int32_t p, int32_t i) const override
    {
        return p == 0 && i >= 0 && size_t(i) < part->indices.size() ? part->indices[size_t(i)] : 0;
    }

    std::unique_ptr<BuiltInMeshPart> part;
    OrientedBox lastBox;
    int32_t lastTechnique = -1;
};

// Until the particle and movie subsystems come: empty owners that the
// geometry service keeps in its construction order.

// The library of named particle-system templates. Its operations take the
// systems as scene objects; the effects library supplies the real one.
class IParticleTemplateManager
{
public:
    virtual ~IParticleTemplateManager() = default;
    virtual void Clear() = 0;
    virtual bool Save(const char* path) = 0;
    virtual bool Load(const char* path) = 0;
    virtual bool AddTemplate(const char* name, ZPIGObject* system) = 0;
    virtual bool UpdateTemplate(const char* name, ZPIGObject* system) = 0;
    virtual uint32_t GetTemplateCount() = 0;
    virtual const char* GetTemplateName(uint32_t index) = 0;
    virtual bool ApplyTemplate(const char* name, ZPIGObject* system) = 0;
};

// The geometry service's slot for its template library: the library is made
// by the factory that the effects library registers at start-up (none: no
// library, and every template look-up fails).
class ParticleTemplateManager
{
public:
    using Factory = std::unique_ptr<IParticleTemplateManager> (*)(ZP_GEOMETRY* owner);
    static Factory& RegisteredFactory()
    {
        static Factory factory = nullptr;
        return factory;
    }

    void SetOwner(ZP_GEOMETRY* owner)
    {
        m_owner = owner;
        if (!m_library && RegisteredFactory())
            m_library = RegisteredFactory()(owner);
    }
    void Clear()
    {
        if (m_library)
            m_library->Clear();
    }
    IParticleTemplateManager* Get() const { return m_library.get(); }

private:
    ZP_GEOMETRY* m_owner = nullptr;
    std::unique_ptr<IParticleTemplateManager> m_library;
};

struct MovieList
{
    CDynamicArray<ZPIGObject*> movies;
    uint8_t flag = 0;
};
