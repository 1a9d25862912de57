#pragma once
// Screen overlays, cursors loaded from cursor files and the values the
// graphics service only keeps for its callers.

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
};
