#pragma once
// The offset mesh: a static, unskinned mesh resource built per material into
// parts with CPU copies of their vertices, so that it can be draped over a
// height grid, lit per vertex by brightness circles or the scene's lights,
// saved and restored vertex by vertex, and given projected texture channels.

#include "mesh/zp_rc_mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class ZPVertexDecl;
struct HeightGrid;

// One vertex of the draped copy: position, normal, texture coordinate.
struct OffsetWorkVertex
{
    float position[3] = {};
    float normal[3] = {};
    float uv[2] = {};
};
static_assert(sizeof(OffsetWorkVertex) == 32, "work vertices are 32 bytes");

class RcMeshOffsetPart
{
public:
    RcMeshOffsetPart();
    ~RcMeshOffsetPart();
    RcMeshOffsetPart(const RcMeshOffsetPart&) = delete;
    RcMeshOffsetPart& operator=(const RcMeshOffsetPart&) = delete;

    // Remakes the declaration for the number of texture streams held.
    void RebuildDeclaration();
    // Writes every vertex of the main buffer from the work vertices, with
    // the colour colourOf(vertex) gives.
    template <typename Colour> bool WriteMainBuffer(Colour colourOf);
    // The lit colour of a vertex: its alpha, and its colour's components
    // times its brightness.
    uint32_t LitColour(uint32_t v) const;
    // Writes the work texture coordinates into the first texture stream.
    void WriteFirstChannel();

    std::vector<float> brightness;
    std::vector<Vector3> positions;
    std::vector<OffsetWorkVertex> work;
    std::vector<uint8_t> alpha;
    std::vector<uint32_t> colour;
    std::vector<uint32_t> indices;
    std::unique_ptr<ZPVertexDecl> declaration;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t stride = 36;
    uint32_t materialIndex = 0;
    std::vector<IDirect3DVertexBuffer9*> uvStreams;
};

class RcMeshOffset : public ZPMeshResource
{
public:
    RcMeshOffset();
    ~RcMeshOffset() override;

    bool Load(IAttributeStream& stream, const uint32_t* header, const MeshFileRecord* record,
              ZP_ATTRIBUTES* attributes) override;
    void Render(const Matrix4& world, OrientedBox* box, int32_t technique, bool bindTextures,
                GeometryNodeRecord* record, const char* userText) override;
    void SetVertexShaderOverride(IDirect3DVertexShader9* shader) override { m_vertexOverride = shader; }
    void SetPixelShaderOverride(IDirect3DPixelShader9* shader) override { m_pixelOverride = shader; }
    void ReleaseGeometry() override;
    int32_t GetKind() const override { return 2; }
    uint32_t GetVertexColor(int32_t part, int32_t vertex) override;
    int32_t GetPartCount() const override { return int32_t(m_parts.size()); }
    int32_t GetPartVertexCount(int32_t part) const override;
    int32_t GetPartIndexCount(int32_t part) const override;
    int32_t GetPartIndex(int32_t part, int32_t i) const override;
    void GetVertex(int32_t part, int32_t vertex, Vector3& position, Vector3& normal) override;
    bool GetVertexUv(int32_t part, int32_t vertex, int32_t channel, float& u, float& v) override;
    void* GetFirstTextureSet() override;

    // Drapes every part over the grid (offset dx, dz; dy is not used) and
    // gives the draped bounds; false without a grid.
    bool ConformToHeightGrid(const HeightGrid* grid, float dx, float dy, float dz, Vector3& minimum,
                             Vector3& maximum) override;
    void CommitVertices() override;
    void SetBrightness(uint8_t level) override;
    // Only the centre's x and z are used; a vertex outside the box (moved by
    // the offset) takes the outer level unconditionally.
    void ApplyLightCircle(const Vector3& centre, float innerRadius, float outerRadius, uint8_t innerLevel,
                          uint8_t outerLevel, const Vector3& offset, const OrientedBox* box) override;
    void ResetBrightness() override;
    void ComputeVertexLighting(Matrix4 world) override;
    // 44 bytes a vertex, plus one zero byte; the caller owns the buffer
    // (delete[]).
    void ExportVertexState(void** buffer, uint32_t* size) override;
    // Refuses (false, with a log line) a buffer shorter than the mesh's
    // state.
    bool ImportState(const void* buffer, uint32_t size);
    void ImportVertexState(const void* buffer, uint32_t size) override { ImportState(buffer, size); }
    int32_t AddUvChannel() override;
    void ProjectUvChannel(int32_t channel, const Matrix4& matrix, const OrientedBox& box) override;

    const std::vector<std::unique_ptr<RcMeshOffsetPart>>& Parts() const { return m_parts; }
    const std::vector<Vector3>& RestPositions() const { return m_restPositions; }
    // The collision copy of the draped whole-mesh positions.
    const std::vector<Vector3>& CollisionVertices() const { return m_collisionVertices; }
    uint32_t StateSize() const;
    bool IsBuilt() const { return m_built; }

    int32_t materialId = -1;
    float clipDistance = -1.0f;
    Vector3 rotation;
    Vector3 rotationSpeed;
    int32_t weightsOnVertex = 0;
    bool twoSided = false;
    bool hasSpecular = false;
    bool techniqueGiven = false;
    // The fade value: 1 or more draws nothing.
    float fade = 0.0f;
    // A box copied over the own one before the frustum test, when set.
    const OrientedBox* boxOverride = nullptr;

private:
    void ReadAttributes();
    bool BuildFromAttributes(IAttributeStream& stream);
    void LoadMaterials();
    // Gives the sets' references back to the graphics service.
    void ReleaseTextureSets();
    bool BuildParts(IAttributeStream& stream);
    bool BuildPart(uint32_t material, uint32_t firstTriangle, uint32_t triangles, const uint8_t* vertices,
                   const std::vector<uint32_t>& triangleIndices, const std::vector<float>* uvSets[3],
                   bool compact, uint32_t sourceVertices, std::vector<int32_t>& remap,
                   std::vector<uint32_t>& sources);
    void WriteLitColours(RcMeshOffsetPart& part);
    void DrawParts(bool bindTextures);

    std::vector<std::unique_ptr<RcMeshOffsetPart>> m_parts;
    std::vector<void*> m_textureSets;
    std::vector<Vector3> m_restPositions;
    std::vector<Vector3> m_collisionVertices;
    std::unique_ptr<ZPVertexDecl> m_declarations[3];
    IDirect3DVertexShader9* m_vertexOverride = nullptr;
    IDirect3DPixelShader9* m_pixelOverride = nullptr;
    int32_t m_nocullTechnique = -1;
    int32_t m_lightmapTechnique = -1;
    bool m_built = false;
};
