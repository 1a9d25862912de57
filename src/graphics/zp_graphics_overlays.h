#pragma once
// Screen overlays, cursors loaded from cursor files and the values the
// graphics service only keeps for its callers. Overlays draw through a narrow
// context the service lends them, never the service itself.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/win32/win_types.h"

#include <cstdint>

class GENERAL_TEXTURE;
struct WinCursorHandle;

// Kernel object kinds of the two records.
constexpr uint32_t OVERLAY_OBJECT_KIND = 58;
constexpr uint32_t CURSOR_OBJECT_KIND = 59;

// A textured screen rectangle the service draws every frame until it is
// released.
struct ScreenOverlay
{
    RECT rect{0, 0, 0, 0};
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // left u, top v, right u, bottom v
    GENERAL_TEXTURE* texture = nullptr;
    int32_t technique = -1;
    int32_t userValue = 0;
    bool visible = true;
    uint32_t colour = 0xffffffffu;
    ZPUID id;
    float angle = 0.0f;
    float pivot[3] = {0.0f, 0.0f, 0.0f};
};

// What the overlays ask of the graphics service that draws them, and
// nothing more; the service lends one for each step, passing each operation
// to its own so that its records follow what the overlays do.
class OverlayDrawContext
{
public:
    virtual ~OverlayDrawContext() = default;
    // A texture the overlay holds once (null when it cannot be had); the hold
    // is given back through ReleaseTexture, which clears the pointer.
    virtual GENERAL_TEXTURE* LoadTexture(const char* name, bool noMipMaps) = 0;
    virtual void ReleaseTexture(GENERAL_TEXTURE*& texture) = 0;
    // -1 for a name the service does not know.
    virtual int32_t FindTechnique(const char* name) = 0;
    virtual void BeginTechnique(int32_t id) = 0;
    virtual void EndTechnique(int32_t id) = 0;
    // Stage 0 left without texture.
    virtual void ClearTexture() = 0;
    // The rectangle turned by angle (radians) about the pivot (x, y, z).
    virtual void DrawRotatedQuad(const RECT& rect, uint32_t colour, const float* uv, float angle,
                                 const float* pivot) = 0;
};

struct CursorRecord
{
    WinCursorHandle* handle = nullptr;
    ZPUID id;
};

constexpr uint32_t STORED_MESSAGE_COUNT = 3;

struct GraphicsOverlayState
{
    // In creation order, which is the drawing order.
    CDynamicArray<ScreenOverlay*> overlays;
    // The cursor last given to SetCursor while the Windows cursor is used.
    ZPUID currentCursor;
    CString storedMessages[STORED_MESSAGE_COUNT];
    uint32_t storedMessageCount = 0;
    // Records not yet released, freed with the service.
    CDynamicArray<CursorRecord*> cursors;

    // The record of a live overlay id, null for any other id.
    static ScreenOverlay* Find(const ZPUID& id);
    // A new overlay, last in drawing order; its id.
    ZPUID Create(const RECT& rect, const char* textureName, const float* textureRect, bool noMipMaps,
                 OverlayDrawContext& draw);
    void Release(const ZPUID& id, OverlayDrawContext& draw);
    // Every overlay and every cursor record still held.
    void ReleaseAll(OverlayDrawContext& draw);
    void SetTexture(const ZPUID& id, const char* name, bool noMipMaps, OverlayDrawContext& draw);
    void SetTechnique(const ZPUID& id, const char* name, OverlayDrawContext& draw);
    // The visible overlays in drawing order, each through its own technique.
    void Draw(OverlayDrawContext& draw);
};
