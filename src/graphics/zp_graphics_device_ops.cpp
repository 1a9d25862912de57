// The small operations of the graphics service: the kernel event handler and
// its message list, the kept values and the text origin, cursors from cursor
// files, the software cursor picture, the desktop rectangle and the picking
// in a vertical plane.

#include "graphics/zp_graphics.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_overlays.h"
#include "kernel/math/zp_plane.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "platform/window/win_cursor.h"
#include "platform/window/win_window.h"

#include <cstring>

// Answers two kernel events that empty or extend the message list, keeps small values for callers,
// and manages the two kinds of cursor. A cursor file becomes a record registered with the kernel
// and listed in the overlay state; callers hold only its id, and CursorOf turns that id back into
// a record or null before use. SetCursor remembers the id so that ReapplyCursor can apply it again
// later. The last functions report the screen size and turn a screen position into an offset
// within a vertical plane through a given point.
int32_t ZP_GRAPHICS::ExecuteCommand(const char* eventName, MESSAGE& message)
{
    if (!eventName)
        return 0;
    if (std::strcmp(eventName, "ClearMessages") == 0)
        m_messages.RemoveAll();
    else if (std::strcmp(eventName, "AddMessage") == 0 && message.PeekType() == 's')
    {
        const char* text = message.GetString();
        m_messages.Add(CString(text ? text : ""));
    }
    return 0;
}

void ZP_GRAPHICS::SetStoredPair(int32_t a, int32_t b)
{
    m_storedPair[0] = a;
    m_storedPair[1] = b;
}

void ZP_GRAPHICS::GetStoredPair(int32_t& a, int32_t& b) const
{
    a = m_storedPair[0];
    b = m_storedPair[1];
}

void ZP_GRAPHICS::AddStoredMessage(const char* text)
{
    if (!text)
        return;
    GraphicsOverlayState& state = *m_overlayState;
    // The first three texts fill the slots in order. After that the count stays at 3 and the
    // oldest text drops out: a, b, c followed by d leaves b, c, d.
    if (state.storedMessageCount < STORED_MESSAGE_COUNT)
    {
        state.storedMessages[state.storedMessageCount++] = CString(text);
        return;
    }
    // Moved from the lowest slot up, so no text is overwritten before it is copied. The moves are
    // written out for exactly three slots and must change together with STORED_MESSAGE_COUNT.
    state.storedMessages[0] = state.storedMessages[1];
    state.storedMessages[1] = state.storedMessages[2];
    state.storedMessages[2] = CString(text);
}

void ZP_GRAPHICS::GetTextOrigin(int32_t& x, int32_t& y)
{
    x = m_textOrigin[0];
    y = m_textOrigin[1];
}

void ZP_GRAPHICS::SetTextOrigin(int32_t x, int32_t y)
{
    m_textOrigin[0] = x;
    m_textOrigin[1] = y;
}

void ZP_GRAPHICS::OffsetTextOrigin(int32_t dx, int32_t dy)
{
    m_textOrigin[0] += dx;
    m_textOrigin[1] += dy;
}

// ---------------------------------------------------------------------------
// Cursors

namespace {

// The record of a live cursor id of the cursor kind, else null.
CursorRecord* CursorOf(const ZPUID& id)
{
    // The kind is compared first, because the cast below would otherwise treat another live object
    // as a cursor.
    if (!g_kernel || id.kind != CURSOR_OBJECT_KIND || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<CursorRecord*>(id.GetObject());
}

} // namespace

void ZP_GRAPHICS::LoadCursor(ZPUID& id, const char* fileName)
{
    HCURSOR handle = fileName ? LoadCursorFromFileA(fileName) : nullptr;
    // A missing file name, a file that does not load and a missing kernel all end here. A handle
    // that did load is destroyed, since no record would own it, and the caller's id is reset.
    if (!handle || !g_kernel)
    {
        if (handle)
            DestroyCursor(handle);
        LogError("error load cursror \"%s\"", fileName ? fileName : "");
        id = ZPUID();
        return;
    }
    auto* record = new CursorRecord;
    record->handle = handle;
    g_kernel->RegisterObjectTo(record, CURSOR_OBJECT_KIND, record->id);
    m_overlayState->cursors.Add(record);
    id = record->id;
}

void ZP_GRAPHICS::ReleaseCursor(ZPUID id)
{
    CursorRecord* record = CursorOf(id);
    if (!record)
        return;
    // The id stops resolving before the memory behind it goes. The record must also leave the
    // list, or ReleaseAll would free it a second time.
    g_kernel->UnregisterObject(id);
    DestroyCursor(record->handle);
    CDynamicArray<CursorRecord*>& cursors = m_overlayState->cursors;
    for (uint32_t i = 0; i < cursors.GetCount(); ++i)
        if (cursors[i] == record)
        {
            cursors.RemoveAt(i);
            break;
        }
    delete record;
}

void ZP_GRAPHICS::SetCursor(ZPUID id)
{
    // While the device cursor is in use the id is not even remembered, so ReapplyCursor also does
    // nothing then.
    if (m_useDeviceCursor)
        return;
    m_overlayState->currentCursor = id;
    CursorRecord* record = CursorOf(id);
    if (!record)
        return;
    ::SetCursor(record->handle);
    ::ShowCursor(TRUE);
    // Windows puts the class cursor back when the mouse moves over the window, so setting the
    // current cursor alone would not last.
    SetClassLongA(g_kernel ? static_cast<HWND>(g_kernel->GetWindow()) : nullptr, GCL_HCURSOR,
                  CursorHandleToLong(record->handle));
    // The device's own cursor is hidden so that it does not appear beside the Windows one.
    if (m_device)
        m_device->ShowCursor(FALSE);
}

void ZP_GRAPHICS::ReapplyCursor()
{
    SetCursor(m_overlayState->currentCursor);
}

void ZP_GRAPHICS::SetSoftwareCursor(const RECT& rect, const char* textureName)
{
    m_softwareCursorX = float(rect.left);
    m_softwareCursorY = float(rect.top);
    // The old picture is given back before the pointer is overwritten. Only the left and top of
    // the rectangle are used, and a null name leaves no picture.
    ReleaseTextureRef(m_softwareCursor);
    m_softwareCursor = textureName ? LoadTexture(textureName, nullptr, false, true) : nullptr;
}

void ZP_GRAPHICS::ClearSoftwareCursor()
{
    ReleaseTextureRef(m_softwareCursor);
}

void ZP_GRAPHICS::GetDesktopRect(RECT& rect)
{
    // These metrics describe the primary monitor only, in pixels.
    rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool ZP_GRAPHICS::ScreenToVerticalPlane(const Vector3& point, int32_t x, int32_t y, float* dx, float* dy)
{
    // The second point lies one unit straight below, which makes the plane vertical. The cross
    // product adds a horizontal step at right angles to the line from the world's vertical axis:
    // point (3, 5, 4) gives q (3, 4, 4) and r (7, 5, 1).
    Vector3 q(point.x, point.y - 1.0f, point.z);
    Vector3 r = point + Vec3Cross(point, q);
    Plane plane;
    PlaneFromPoints(point, r, q, plane);
    Vector3 eye;
    GetCameraPosition(&eye, nullptr, nullptr);
    Vector3 far;
    if (!ScreenToWorld(x, y, &far))
        return false;
    const float planeValues[4] = {plane.a, plane.b, plane.c, plane.d};
    Vector3 hit;
    if (!RayPlaneIntersect(eye, far, planeValues, &hit))
        return false;
    // Written only once the ray has hit, so a false answer leaves both outputs untouched. With the
    // point (3, 5, 4), a hit at (7, 6, 1) gives dx 4 and dy 1.
    if (dx)
        *dx = hit.x - point.x;
    if (dy)
        *dy = hit.y - point.y;
    return true;
}
