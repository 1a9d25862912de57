#pragma once
// ZPGoLeaves: a cloud of textured leaf cards round anchor points, for
// example over the crown of a tree model. The anchors are the children of
// the object's child named "leaves"; every anchor gets one card whose
// corners, size, offset and phase come from a stored seed, so the same seed
// gives the same leaves. The vertex shader opens and sways the cards with
// the scene time; the main light lights them.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "objects/scenery/zp_tree_common.h"
#include "platform/d3d9/d3d9.h"

#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;
class ZPVertexDecl;

// Anchor, card normal, atlas coordinates, then corner angle, half size,
// offset and animation phase (48 bytes).
struct LeafCardVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float angle, halfSize, offset, phase;
};
static_assert(sizeof(LeafCardVertex) == 48);

// 16-bit indices reach 16384 cards.
constexpr uint32_t LEAVES_MAX_CARDS = 16384;

class ZPGoLeaves : public PlainSceneObject
{
public:
    explicit ZPGoLeaves(ZP_GEOMETRY* owner);
    ~ZPGoLeaves() override;

    const char* GetClassName() override { return "ZPGoLeaves"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    bool IsInFrustum(const Frustum& frustum) override;
    void Process() override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void UpdateWorldMatrix() override;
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

    void SetLeavesTexture(const char* fileName);
    // The cards made again from the anchors; false when the "leaves" child
    // is missing or a buffer cannot be made.
    bool BuildLeaves();

    uint32_t GetLeafCount() const { return m_leafCount; }
    const std::vector<LeafCardVertex>& GetVertices() const { return m_vertices; }
    float GetTime() const { return m_time; }

    int32_t seed = 0;
    int32_t uvFrames = 2;
    float sizeMin = 1.2f;
    float sizeMax = 2.5f;

private:
    static bool ReadLeavesKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    ZP_GEOMETRY* Geometry() const;
    void ReleaseBuffers();

    ZP_GEOMETRY* m_owner;
    std::vector<LeafCardVertex> m_vertices;
    uint32_t m_leafCount = 0;
    float m_time = 0.0f;
    OrientedBox m_box;
    int32_t m_panel = -1;
    CString m_textureName;
    GENERAL_TEXTURE* m_texture = nullptr;
    ShaderProgram* m_vertexShader = nullptr;
    ShaderProgram* m_pixelShader = nullptr;
    ShaderProgram* m_shadowPixelShader = nullptr;
    std::unique_ptr<ZPVertexDecl> m_decl;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
};
