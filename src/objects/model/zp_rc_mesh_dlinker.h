#pragma once
// The merged mesh: the compiled meshes of up to 256 scene objects in one
// vertex and index buffer, each vertex carrying the index of its object, so
// that one indexed-vertex-blending draw places every object by its own
// current world matrix.

#include "mesh/zp_rc_mesh.h"
#include "kernel/zp_array.h"

#include <memory>
#include <vector>

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class ZPVertexDecl;

// One vertex of the merged buffer, 64 bytes.
struct MergedVertex
{
    float position[3] = {};
    float weight = 1.0f;
    uint8_t blend[4] = {};
    float normal[3] = {};
    float uv[4][2] = {};
};
static_assert(sizeof(MergedVertex) == 64, "merged vertices are 64 bytes");

class RcMeshDLinker : public ZPMeshResource
{
public:
    // The device's world matrices 0 to 255 address one object each.
    static constexpr uint32_t kMaxObjects = 256;

    RcMeshDLinker();
    ~RcMeshDLinker() override;

    // The merged mesh of the objects' level-0 meshes, or null when the list
    // is longer than kMaxObjects (logged) or a buffer cannot be made. An
    // object without a mesh keeps its blend index and adds no vertices.
    static std::unique_ptr<RcMeshDLinker> BuildMergedMesh(const CDynamicArray<ZPUID>& objects);

    void Render(const Matrix4& world, OrientedBox* box, int32_t technique, bool bindTextures,
                GeometryNodeRecord* record, const char* userText) override;
    void ReleaseGeometry() override;
    int32_t GetKind() const override { return 4; }

    const std::vector<MergedVertex>& Vertices() const { return m_vertices; }
    const std::vector<uint32_t>& Indices() const { return m_indices; }
    const CDynamicArray<ZPUID>& Objects() const { return m_objects; }

private:
    CDynamicArray<ZPUID> m_objects;
    std::vector<MergedVertex> m_vertices;
    std::vector<uint32_t> m_indices;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    std::unique_ptr<ZPVertexDecl> m_declaration;
};
