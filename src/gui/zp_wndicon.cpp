// The icon widget: its texture, clicks and drawing.

#include "gui/zp_wndicon.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>
#include <cstring>

namespace {

// Shows one texture inside a window and reports mouse events to the owner's callback. Message 500
// releases the old texture before loading the next, and the destructor releases the last one. On a
// draw message the standard window is drawn first and DrawIcon paints over it, taking the place
// from IconRect and the texture coordinates from IconUV.
ZPWND* CreateIcon()
{
    return new ZPWNDICON;
}
const WindowClassRegistrar s_iconRegistrar("icon", CreateIcon);

} // namespace

ZPWNDICON::ZPWNDICON()
{
    typeName = "icon";
    backColour = 0xFFDFDFDFu;
}

ZPWNDICON::~ZPWNDICON()
{
    if (icon)
        icon->Release();
    icon = nullptr;
}

// Each expansion is added to its edge, so growing needs negative left and top values: a client
// from 10 to 50 with -2 and 2 gives 8 to 52, and a draw offset of 3 moves that to 11 to 55.
RECT ZPWNDICON::IconRect() const
{
    RECT r{clientRect.left + backPaintExpand[0], clientRect.top + backPaintExpand[1],
           clientRect.right + backPaintExpand[2], clientRect.bottom + backPaintExpand[3]};
    POINT offset = drawOffset;
    if (pressed && !disabled && pressedDraw)
    {
        offset.x += clickOffset.x;
        offset.y += clickOffset.y;
    }
    r.left += offset.x;
    r.right += offset.x;
    r.top += offset.y;
    r.bottom += offset.y;
    return r;
}

// Custom coordinates win over the tile modes, and without either the whole texture is stretched
// over the rectangle. In mode 1 a rectangle 128 wide over a texture 64 wide at scale 1 gives 2
// repeats; a missing size gives 0 instead of a division by zero.
void ZPWNDICON::IconUV(const RECT& rect, float* uv) const
{
    const ZPWND_ELEMENT& e = elements[0];
    uv[0] = uv[1] = 0.0f;
    uv[2] = uv[3] = 1.0f;
    if (e.customUV)
        std::memcpy(uv, e.uv, 4 * sizeof(float));
    else if (e.tileMode == 1)
    {
        uint32_t w = icon ? icon->GetWidth() : 0, h = icon ? icon->GetHeight() : 0;
        uv[2] = w ? float(rect.right - rect.left) / float(w) * textureScale : 0.0f;
        uv[3] = h ? float(rect.bottom - rect.top) / float(h) * textureScale : 0.0f;
    }
    else if (e.tileMode == 2)
    {
        float aspect = g_graphics ? g_graphics->GetAspect() : 0.0f;
        // An aspect of 1.25 gives 0.625 / 1.25 = 0.5, so half the texture's width is shown; the
        // value is capped at 1 before scaling.
        uv[2] = (aspect > 0.0f ? std::min(1.0f, 0.625f / aspect) : 1.0f) * textureScale;
        uv[3] = textureScale;
    }
}

void ZPWNDICON::DrawIcon()
{
    const RECT work = useWindowRect ? windowRect : clientRect;
    g_graphics->ClipRectPush(work);
    if (icon)
    {
        g_graphics->SetTexture(icon, 0);
        int32_t address = PickAddressTechnique();
        ZPWND_ELEMENT& e = elements[0];
        // An address technique of -1 means none was picked, and element 0's own technique is used.
        int32_t technique = address != -1 ? address : e.technique;
        int32_t handle = g_graphics->BeginTechnique(nullptr, technique);
        int32_t noFilter = -1;
        if (noBackFiltering)
            noFilter = g_graphics->BeginTechnique("sampnone", noFilterTechnique);
        const bool greyed = fade > 0.0f;
        if (greyed)
            g_graphics->SetGrayscale(true, fade);
        RECT r = IconRect();
        float uv[4];
        IconUV(r, uv);
        g_graphics->DrawTexturedRect(r, uint32_t(backTint), uv);
        // The techniques are ended in the reverse order of their start, the inner sampler one
        // first.
        if (noBackFiltering)
            g_graphics->EndTechnique("sampnone", noFilter);
        g_graphics->EndTechnique(nullptr, handle);
        // Grayscale is set on the shared graphics service, so it is switched off before anything
        // else draws.
        if (greyed)
            g_graphics->SetGrayscale(false, 1.0f);
    }
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDICON::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    const int32_t x = int32_t(wparam), y = int32_t(lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        if (!g_graphics || !shown)
            break;
        StandardProc(message, wparam, lparam);
        DrawIcon();
        return 0;
    case 500:
        if (icon)
            icon->Release();
        icon = nullptr;
        if (wparam && g_graphics)
            icon = g_graphics->LoadTexture(reinterpret_cast<const char*>(wparam), nullptr, false, false);
        break;
    case WNDMSG_LBUTTONDOWN:
        // A left press is reported as 501 with the widget's id, without its position. Presses must
        // lie inside the window, while moves and releases are reported wherever they happen.
        if (callback && IsPointInRect(windowRect, x, y))
            callback(index, 501, id, 0);
        break;
    case WNDMSG_RBUTTONDOWN:
        if (callback && IsPointInRect(windowRect, x, y))
            callback(index, WNDMSG_RBUTTONDOWN, wparam, lparam);
        break;
    case WNDMSG_MOUSEMOVE:
        if (callback)
            callback(index, WNDMSG_MOUSEMOVE, wparam, lparam);
        break;
    case WNDMSG_LBUTTONUP:
    case WNDMSG_RBUTTONUP:
        if (callback)
            callback(index, WNDMSG_LBUTTONUP, wparam, lparam);
        break;
    case WNDMSG_LBUTTONDBLCLK:
        break;
    default:
        StandardProc(message, wparam, lparam);
        return 0;
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}
