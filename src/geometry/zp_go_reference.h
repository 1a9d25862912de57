#pragma once
// Scene references: a spawned copy of a scene drawn at many places
// (ZPGoRefSource and its ZPGoRefCopy objects), an object that draws a pass of
// another in its own render group (ZPGoRenderProxy), and the scene-reference
// object that keeps a "sceneref" name and draws a field of rain drops
// (ZPGoReference).

#include "graphics/zp_vertex_decls.h"
#include "Headers/zp_igobject.h"

class ShaderProgram;
class ZP_GEOMETRY;

class ZPGoRefSource : public ZPIGObject
{
public:
    explicit ZPGoRefSource(ZP_GEOMETRY* owner);
    const char* GetClassName() override { return "ZPGoRefSource"; }
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    void AddToScene() override;
    void RemoveFromScene() override;
    // Takes the objects under the group as this source's spawned copy.
    void Spawn();

    ZPUID group;
    CDynamicArray<ZPUID> spawned;
};

class ZPGoRefCopy : public ZPIGObject
{
public:
    explicit ZPGoRefCopy(ZP_GEOMETRY* owner);
    const char* GetClassName() override { return "ZPGoRefCopy"; }
    void Process() override {}
    bool IsInFrustum(const Frustum& frustum) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    // Moves the source to this copy's placement; null for a stale source.
    ZPGoRefSource* PlaceSource();

    ZPUID source;
    bool alwaysVisible = false;
};

class ZPGoRenderProxy : public ZPIGObject
{
public:
    explicit ZPGoRenderProxy(ZP_GEOMETRY* owner);
    const char* GetClassName() override { return "ZPGoRenderProxy"; }
    float GetSortValue() override { return sortValue; }
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;

    ZP_GEOMETRY* owner;
    bool transparent = false;
    float sortValue = 0.0f;
    int32_t pass = 0;
    ZPUID target;
};

// Two per drop, drawn as a line list.
struct RainVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
    float offset;
    float phase;
    float speed;
    // The record is 40 bytes; the last word is not read.
    float unused;
};

class ZPGoReference : public ZPIGObject
{
public:
    explicit ZPGoReference(ZP_GEOMETRY* owner);
    ~ZPGoReference() override;
    const char* GetClassName() override { return "ZPGoReference"; }
    void Process() override;
    void Render() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them.
    static std::span<const GoField> Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t control, int32_t value, int32_t id) override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override { BuildDrops(); }

    // The drop lines again, from the C runtime's rand.
    void BuildDrops();

    ZP_GEOMETRY* owner;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    ZPVertexDecl declaration;
    ShaderProgram* vertexShader = nullptr;
    float time = 0.0f;
    CString sceneReference;
    int32_t dropCount = 2000;
    float speedMin = 0.3f, speedMax = 1.0f;
    float lengthMin = 0.3f, lengthMax = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float alpha = 0.5f;
    // Draws so far.
    uint32_t drawCount = 0;

private:
    static bool ReadReferenceKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    int32_t m_browserControl = -1;
};
