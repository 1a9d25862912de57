#pragma once
// ZPGoClouds: a flat disc of cloud texture at a fixed height, centred under
// the camera, scrolled by a wind direction and speed. Each frame it hands the
// geometry service the two texture planes that cast the same clouds as
// moving shadows on what lies below; the disc itself is drawn only in the
// water-reflection pass.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"

#include <array>
#include <cstdint>
#include <memory>

class GENERAL_TEXTURE;
class ShaderProgram;
class ZPVertexDecl;

// Position and colour: 16 bytes.
struct CloudVertex
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(CloudVertex) == 16);

constexpr uint32_t CLOUD_DISC_VERTICES = 33;
constexpr uint32_t CLOUD_DISC_TRIANGLES = 48;

// The disc: centre, then per step an inner and an outer rim point, and three
// triangles per step.
void BuildCloudDisc(float radius, float fadePart, std::array<CloudVertex, CLOUD_DISC_VERTICES>& vertices,
                    std::array<uint16_t, CLOUD_DISC_TRIANGLES * 3>& indices);

// The shadow planes (U, V) for a scroll, scale, height and sun direction
// (null: no main light).
void CloudShadowPlanes(float scrollU, float scrollV, float scale, float height, const float* sunRow,
                       float u[4], float v[4]);

// One frame's drift of the scroll offsets (each kept in [0, 1)) for a wind
// direction in degrees, a speed, a texture scale and a time step.
void AdvanceCloudScroll(float& scrollU, float& scrollV, float direction, float speed, float scale, float dt);

class ZPGoClouds : public PlainSceneObject
{
public:
    explicit ZPGoClouds(ZP_GEOMETRY* owner);
    ~ZPGoClouds() override;

    const char* GetClassName() override { return "ZPGoClouds"; }
    void Process() override;
    bool IsInFrustum(const Frustum&) override { return true; }
    bool CompareForSort(ZPRenderable* other) override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    // Runs the geometry build; releases both buffers when it fails.
    void RebuildClouds();

    float GetScrollU() const { return m_scrollU; }
    float GetScrollV() const { return m_scrollV; }
    const float* GetShadowU() const { return m_shadowU; }
    const float* GetShadowV() const { return m_shadowV; }
    uint32_t GetVertexCount() const { return m_vertexBuffer ? m_vertexCount : 0; }
    uint32_t GetTriangleCount() const { return m_indexBuffer ? m_triangleCount : 0; }
    bool HasGeometry() const { return m_vertexBuffer && m_indexBuffer; }

    CString texture;
    float speed = 3.0f;
    float direction = 315.0f;
    float scale = 1000.0f;
    float radius = 10000.0f;
    float fadePart = 0.1f;
    float height = 150.0f;

private:
    static bool ReadCloudKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    bool BuildCloudGeometry();
    void ReleaseBuffers();

    ZP_GEOMETRY* m_owner;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    std::unique_ptr<ZPVertexDecl> m_decl;
    ShaderProgram* m_vertexShader = nullptr;
    int32_t m_technique = -1;
    uint32_t m_vertexCount = CLOUD_DISC_VERTICES;
    uint32_t m_triangleCount = CLOUD_DISC_TRIANGLES;
    GENERAL_TEXTURE* m_texture = nullptr;
    float m_scrollU = 0.0f;
    float m_scrollV = 0.0f;
    float m_shadowU[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_shadowV[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
