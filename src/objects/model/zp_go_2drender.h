#pragma once
// ZPGo2DRender: an impostor. It renders another scene object (a skeleton
// plays its "Idle" state meanwhile) into a grid of frames, assembles them into
// one sprite sheet and draws that sheet as a camera-facing, frame-animated
// quad where the object stands, with the object itself out of the scene.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

class GENERAL_TEXTURE;
class IDirect3DVertexBuffer9;
class ZP_GEOMETRY;

class ZPGo2DRender : public PlainSceneObject
{
public:
    explicit ZPGo2DRender(ZP_GEOMETRY* owner);
    ~ZPGo2DRender() override;

    const char* GetClassName() override { return "ZPGo2DRender"; }
    void Process() override;
    void Render() override;
    // The quad faces the camera wherever it looks from: always drawn.
    bool IsInFrustum(const Frustum&) override { return true; }
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();

    // Appended: stores the flag and takes the render object's tree out of the
    // scene while the sprite shows, puts it back otherwise.
    virtual void SetShowSprite(bool on);

    void SetObjectTreeInScene(const ZPUID& id, bool inScene);
    void SetRenderObject(const ZPUID& id);
    bool RenderFrames();
    bool BuildSpriteSheet();
    bool SaveSpriteSheet(const char* fileName);
    bool LoadSpriteSheet(const char* fileName);
    // The frame the animation clock shows (0 while the animation has no
    // length).
    uint32_t CurrentFrame() const;
    void Advance(float dt);

    uint32_t colourKey = 0xFFFF0099u;
    int32_t frameWidth = 512;
    int32_t frameHeight = 512;
    ZPUID renderObject;
    uint8_t pickPending = 0;
    uint8_t showSprite = 1;
    int32_t numSide = 8;
    float fov = 0.5f;
    float aspect = 0.7f;
    float polySize = 3.0f;
    float yOffset = 0.0f;
    CString fullTexture;
    GENERAL_TEXTURE* sheet = nullptr;
    int32_t sheetWidth = 1024;
    int32_t sheetHeight = 1024;
    int32_t xNumFrame = 8;
    int32_t yNumFrame = 8;
    float animationClock = 0.0f;
    float animationTime = 0.0f;
    int32_t animationFrame = 64;
    CDynamicArray<GENERAL_TEXTURE*> frameTextures;

private:
    static bool ReadSpriteKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void ReleaseDeviceResources();
    void ReleaseFrames();
    bool FillQuad(float left, float bottom, float right, float top, float uL, float vT, float uR, float vB);

    ZP_GEOMETRY* m_owner;
    GENERAL_TEXTURE* m_frameTarget = nullptr;
    IDirect3DVertexBuffer9* m_quad = nullptr;
    OrientedBox m_box;
    uint32_t m_savedObject = 0xFFFFFFFFu;
    uint32_t m_savedSerial = 0xFFFFFFFFu;
};
