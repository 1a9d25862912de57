#pragma once
// The linked mesh: the meshes of many placed objects baked into one
// world-space vertex and index buffer, drawn in one call normally, with an
// xshader or into the shadow map (plain or waving like vegetation). It can
// be draped over a height grid, recoloured outside a rectangle and sorted by
// height.

#include "mesh/zp_rc_mesh.h"

#include <memory>
#include <vector>

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class ShaderProgram;
class ZPVertexDecl;
struct HeightGrid;

// One vertex of the linked buffer, 68 bytes.
struct LinkedVertex
{
    float position[3] = {};
    float normal[3] = {};
    uint32_t colour = 0;
    float uv[3][2] = {};
    // The object's local z axis in world space and the x of its position:
    // the waving shader's per-object axis and phase.
    float axis[4] = {};
};
static_assert(sizeof(LinkedVertex) == 68, "linked vertices are 68 bytes");

// The clock the waving shadow shader moves vegetation by; the frame advances
// it by its time step.
float& TerrainWaveClock();

class RcMeshLinker : public ZPMeshResource
{
public:
    RcMeshLinker();
    ~RcMeshLinker() override;

    // Source mesh i goes with matrix i (the identity past the end of the
    // matrices); null sources are skipped. With keep, the world positions
    // are kept for the collision copy and for draping.
    static std::unique_ptr<RcMeshLinker> Build(const std::vector<ZPMeshResource*>& sources,
                                               const std::vector<Matrix4>& matrices, bool keep);

    void Render(const Matrix4& world, OrientedBox* box, int32_t technique, bool bindTextures,
                GeometryNodeRecord* record, const char* userText) override;
    void RenderShadowMap(void* ignored, GeometryNodeRecord* record, void* ignoredToo, OrientedBox* box,
                         bool wave) override;
    void RenderWithXShader(const ZPUID& xshader, GeometryNodeRecord* record, OrientedBox* box,
                           bool applyShader) override;
    bool CreateBuffers() override;
    bool Process_DeviceLost() override;
    bool Process_DeviceRestored() override;
    bool ConformToHeightGrid(const HeightGrid* grid, float dx, float dy, float dz, Vector3& minimum,
                             Vector3& maximum) override;
    void RecolourOutsideRect(const float rect[4], uint32_t colour) override;
    bool SortTrianglesByHeight() override;
    void ReleaseGeometry() override;
    // The device buffers written again from the vertices (after draping).
    void CommitVertices() override { CreateBuffers(); }
    int32_t GetKind() const override { return 3; }
    int32_t GetPartCount() const override { return m_vertices.empty() ? 0 : 1; }

    const std::vector<LinkedVertex>& Vertices() const { return m_vertices; }
    const std::vector<uint32_t>& Indices() const { return m_indices; }
    const std::vector<Vector3>& KeptPositions() const { return m_kept; }
    IDirect3DVertexBuffer9* VertexBuffer() const { return m_vertexBuffer; }

private:
    void DrawBuffers();

    std::vector<LinkedVertex> m_vertices;
    std::vector<Vector3> m_kept;
    std::vector<uint32_t> m_indices;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    std::unique_ptr<ZPVertexDecl> m_declaration;
    ShaderProgram* m_shadowShader = nullptr;
    ShaderProgram* m_waveShader = nullptr;
};
