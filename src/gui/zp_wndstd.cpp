// The standard window: its fields, the frame layout done at every placement,
// the standard procedure (mouse, scrolling, notifications, properties) and
// dragging. The drawing of message 0 is in zp_wndstd_draw.cpp.

#include "gui/zp_wndstd.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndhmenu.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"

#include <algorithm>
#include <cstring>

namespace {

// Handed to the registrar below, so that a window of this class can be made from its name; the
// object is allocated here and its pointer returned.
ZPWND* CreateStandardWindow()
{
    return new ZPWNDSTD;
}
// Constructed during static initialisation, so registering the class takes no call from elsewhere
// in this file.
const WindowClassRegistrar s_standardWindowRegistrar("zpwndstd", CreateStandardWindow);

void MoveStdRect(RECT& r, int32_t dx, int32_t dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Adds four signed deltas in the order left, top, right, bottom. They are offsets, not insets: {2,
// 0, -2, 0} narrows the rectangle by 2 on both sides, while a positive right or bottom value
// enlarges it.
void AddEdges(RECT& r, const int32_t* e)
{
    r.left += e[0];
    r.top += e[1];
    r.right += e[2];
    r.bottom += e[3];
}

// Takes the pointer by reference to null it after the release, which makes a second call on the
// same slot harmless.
void ReleaseStdTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// Replaces the texture in a slot, which keeps the reference. The old one is released first, so a
// name of 0 just empties the slot and returns null. The name comes as an integer because message
// parameters carry it.
GENERAL_TEXTURE* LoadInto(GENERAL_TEXTURE*& slot, intptr_t name)
{
    ReleaseStdTexture(slot);
    if (name && g_graphics)
        slot = g_graphics->LoadTexture(reinterpret_cast<const char*>(name), nullptr, false, false);
    return slot;
}

// Position along a bar of the given length for a scroll position.
int32_t ThumbStart(int32_t barStart, int32_t barLength, int32_t position, int32_t extent)
{
    // An empty extent would divide by zero; the thumb then sits at the start of the bar.
    if (extent == 0)
        return barStart;
    // For a bar of 200 starting at 10, position 150 of an extent of 600 gives 10 + 200 * 150 / 600
    // = 60. The product is unsigned 32-bit, so length and position must not be negative and their
    // product must stay below 2^32.
    return barStart + int32_t(uint32_t(barLength) * uint32_t(position) / uint32_t(extent));
}

// Messages the standard procedure leaves to the window base.
bool IsBaseMessage(uint32_t m)
{
    // StandardProc forwards these numbers before it reaches its own switch, so a case added there
    // for a number on this list would not run. They are also kept from the trace hook.
    switch (m)
    {
    case 3: case 7: case 8: case 16: case 17: case 18: case 21: case 22: case 23: case 24: case 25: case 26:
    case 27: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 43: case 45:
    case 46: case 47: case 55: case 56: case 57: case 58: case 59: case 60: case 62: case 63: case 64: case 66:
    case 73: case 74: case 75: case 76: case 77: case 78: case 79: case 80: case 81: case 82: case 87: case 88:
    case 89: case 90: case 99: case 101: case 103: case 104: case 105: case 107: case 108: case 114: case 115:
    case 117: case 124: case 126: case 131: case 132: case 824: case 825: case 833: case 834: case 836: case 837:
    case 838: case 2005: case 7017: case 7105: case 7106: case 7107: case 7108: case 9012: case 10314:
        return true;
    default:
        return false;
    }
}

} // namespace

// The menu bar is made in the initialiser list because layout, moving and several messages use
// menuBar without a null check.
ZPWNDSTD::ZPWNDSTD() : menuBar(std::make_unique<ZPWNDHMENU>())
{
    typeName = "zpwndstd";
    hasCaption = 0;
    border = 0;
    closeIcon = 0;
    stdBackground = 1;
    borderWidth = 2;
    vScroll = hScroll = 0;
    catchAll = 0;
    invBorder = 0;
    closeIconHover = 0;
    UpdateBackgroundUV(0);
    // Without graphics the window can still be laid out, but font, techniques and icon texture are
    // not fetched. The texture coordinates above need no graphics and are set in either case.
    if (!g_graphics)
        return;
    const char* fontName = g_kernel ? g_kernel->GetStringVar("gStdFontName1", nullptr) : nullptr;
    textFont = g_graphics->CreateFont(fontName);
    if (textFont)
        lineHeight = int32_t(textFont->GetLineHeight());
    shadowTechnique = g_graphics->FindTechnique("InterfaceShadowTex");
    noFilterTechnique = g_graphics->FindTechnique("sampnone");
    const char* icons = g_kernel ? g_kernel->GetStringVar("gStdIconsTexture", nullptr) : nullptr;
    // The icon texture is optional: a missing variable and an empty one both skip the load.
    if (icons && *icons)
        iconsTexture = g_graphics->LoadTexture(icons, nullptr, false, false);
}

// The callback hears of the destruction first, while font and menu bar still exist. Callback and
// listener are then cleared before the bar is destroyed, so whatever that sets off can no longer
// reach them through this window's fields.
ZPWNDSTD::~ZPWNDSTD()
{
    ReleaseStdTexture(iconsTexture);
    if (callback)
        callback(index, WNDMSG_DESTROY, id, 0);
    if (g_graphics && textFont)
        g_graphics->ReleaseFont(textFont);
    textFont = nullptr;
    listener = nullptr;
    callback = nullptr;
    menuBar.reset();
}

void ZPWNDSTD::SetActive(uint8_t value)
{
    active = value;
    highlighted = value;
    // The manager may activate this window while its menu bar is going away
    // (the bar's popup destroyed from the bar's destructor).
    if (menuBar)
        menuBar->WindowProc(13, value, 0);
}

// Tests against the rectangle left by the last LayoutFrame or Offset, so the point must be in the
// coordinates of windowRect.
bool ZPWNDSTD::HitTestCaption(POINT point)
{
    return IsPointInRect(captionRect, point.x, point.y);
}

void ZPWNDSTD::SetCallback(WindowCallback newCallback, uint8_t recursive)
{
    // The bar is a member object and is given the callback directly, whatever the value of
    // recursive.
    if (menuBar)
        menuBar->callback = newCallback;
    ZPWND::SetCallback(newCallback, recursive);
}

// The border pieces' texture coordinates: the corners are the quarters of
// the corner picture (top-left, bottom-left, bottom-right, top-right); the
// bottom and right strips are the top and left pictures mirrored, so that
// their outer edge stays outside.
void ZPWNDSTD::UpdateBackgroundUV(intptr_t)
{
    // Rows 0 to 3 are the corners, rows 4 to 7 the strips in the order of borderStrips: top,
    // bottom, left, right. Mirroring is done by swapping a pair of coordinates: the bottom row
    // runs v from 1 to 0, the right row u from 1 to 0.
    static const float pieces[8][4] = {
        {0.0f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}, {0.5f, 0.0f, 1.0f, 0.5f},
        {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f},
    };
    std::memcpy(floatRects, pieces, sizeof pieces);
}
void ZPWNDSTD::UpdateTitleUV(intptr_t) {}

// Appends one keyword line for each frame flag that is set, after the text of the base. If the
// base fails, nothing is added. The length is only passed to the base and does not limit the lines
// added here.
bool ZPWNDSTD::WriteLayout(CString& buffer, int32_t length)
{
    if (!ZPWND::WriteLayout(buffer, length))
        return false;
    if (border)
        buffer += "border;\r\n";
    if (hasCaption)
        buffer += "caption;\r\n";
    if (closeIcon)
        buffer += "closeicon;\r\n";
    return true;
}

// ---------------------------------------------------------------------------
// Frame layout.

void ZPWNDSTD::SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    // The base must place the window first: LayoutFrame reads windowRect and cuts its parts out of
    // clientRect. Running LayoutFrame twice on the same clientRect would take the border off
    // twice.
    ZPWND::SetWindowPos(x, y, width, height, repaint);
    LayoutFrame();
}

// Cuts a strip of captionHeight off the top of the client area and places the menu bar in it. The
// minimum keeps the client top from passing its bottom in a window lower than the strip.
void ZPWNDSTD::LayoutMenuStrip()
{
    menuRect = RECT{clientRect.left, clientRect.top, clientRect.right, clientRect.top + captionHeight};
    clientRect.top = std::min(menuRect.bottom, clientRect.bottom);
    menuBar->SetWindowPos(menuRect.left, menuRect.top, menuRect.right - menuRect.left,
                          menuRect.bottom - menuRect.top, 1);
}

// Divides the window among caption, menu strip, border and scroll bars, each taking its share from
// clientRect. The order matters: the border step corrects caption and client top set before it,
// and the bars come last because they measure what is left of the client area.
void ZPWNDSTD::LayoutFrame()
{
    menuBar->index = -1;
    menuBar->parent = index;
    const RECT w = windowRect;
    // Gives a square at the right end of the caption. With a caption 20 high ending at x = 200,
    // the icon spans 180 to 196 and is 16 high, 2 below the caption's top.
    auto closeIconFromCaption = [&]() {
        int32_t h = captionRect.bottom - captionRect.top;
        closeIconRect = RECT{captionRect.right - h, captionRect.top + 2, captionRect.right - 4, captionRect.bottom - 2};
    };
    if (hasCaption)
    {
        clientRect.top = std::min(w.top + captionHeight, clientRect.bottom);
        const int32_t* e = backPaintExpand;
        const RECT& c = captionPaintExpand;
        // The painted caption may be larger or smaller than its nominal strip, by the two sets of
        // edge offsets; the client top above does not take them into account.
        captionRect = RECT{w.left + e[0] + c.left, w.top + e[1] + c.top, w.right + e[2] + c.right,
                           w.top + captionHeight + e[3] + c.bottom};
        if (closeIcon)
            closeIconFromCaption();
    }
    if (catchAll)
        LayoutMenuStrip();
    if (border)
    {
        int32_t b = borderWidth;
        // The strips overlap in the corners, since all four run the full length of their side.
        borderStrips[0] = RECT{w.left, w.top, w.right, w.top + b};
        borderStrips[1] = RECT{w.left, w.bottom - b, w.right, w.bottom};
        borderStrips[2] = RECT{w.left, w.top, w.left + b, w.bottom};
        borderStrips[3] = RECT{w.right - b, w.top, w.right, w.bottom};
        clientRect.left += b;
        clientRect.right -= b;
        clientRect.bottom -= b;
        if (!hasCaption)
            clientRect.top += b;
        else
        {
            // With a border the caption moves inside it and gets exactly captionHeight again. For
            // a window top of 100, a border of 2 and a height of 20, without offsets, the caption
            // is 102 to 122 and the client starts at 122. The close icon hangs on the caption and
            // has to be placed anew.
            captionRect.left += b;
            captionRect.right -= b;
            captionRect.top += b;
            captionRect.bottom = captionRect.top + captionHeight;
            clientRect.top = captionRect.bottom;
            if (closeIcon)
                closeIconFromCaption();
        }
        if (catchAll)
            LayoutMenuStrip();
    }
    // The vertical bar goes first and already allows for the height of the horizontal one, so its
    // thumb is computed from the final client height.
    if (vScroll || forceVScroll)
        LayoutVerticalBar();
    if (hScroll)
        LayoutHorizontalBar();
}

// Places the bar at the right edge of the window, then its buttons, then a thumb whose length
// shows the visible share of the virtual client area.
void ZPWNDSTD::LayoutVerticalBar()
{
    const RECT w = windowRect;
    int32_t vw = scrollBarWidths[1], hh = scrollBarWidths[0];
    vScrollRect = RECT{w.right - vw, clientRect.top + clientOffsetRect[1], w.right,
                       clientRect.bottom + clientOffsetRect[3]};
    AddEdges(vScrollRect, vScrollBackOffset);
    // Set from the window edge, not reduced, so it replaces the inset made for the border.
    clientRect.right = w.right - vw;
    if (hScroll)
    {
        // The same bottom that LayoutHorizontalBar sets later; it is needed here for the thumb
        // length. The bar itself is shortened too, to leave the corner to the horizontal bar.
        clientRect.bottom = (border ? borderStrips[1].top : w.bottom) - hh;
        vScrollRect.bottom -= hh;
    }
    int32_t barLength = vScrollRect.bottom - vScrollRect.top;
    if (vScrollButtons)
    {
        // On a bar too short for two full buttons each takes half of it: 15 for a bar of 30.
        if (barLength < 2 * vScrollButtonSize)
            vScrollButtonSize = barLength / 2;
        vButtonRects[0] = RECT{vScrollRect.left, vScrollRect.top, vScrollRect.right, vScrollRect.top + vScrollButtonSize};
        vButtonRects[1] = RECT{vScrollRect.left, vScrollRect.bottom - vScrollButtonSize, vScrollRect.right,
                               vScrollRect.bottom};
    }
    vThumb = vScrollRect;
    int32_t extent = virtualClientRect.bottom - virtualClientRect.top;
    // Nothing to scroll over: the thumb is made empty, and the division below is avoided.
    if (extent == 0)
    {
        vThumb.bottom = vThumb.top;
        return;
    }
    // A client height of 300 with a bar of 300 and an extent of 1200 gives a thumb of 75; at
    // scroll position 400 it starts 100 below the top of the bar. The product is taken in 64 bits
    // against overflow.
    int32_t length = int32_t(int64_t(clientRect.bottom - clientRect.top) * barLength / extent);
    vThumb.top = ThumbStart(vScrollRect.top, barLength, vScrollPos, extent);
    vThumb.bottom = vThumb.top + length;
}

// Counterpart of LayoutVerticalBar along the bottom, with one difference: this bar lies inside the
// border.
void ZPWNDSTD::LayoutHorizontalBar()
{
    const RECT w = windowRect;
    int32_t hh = scrollBarWidths[0];
    int32_t l = w.left, r = w.right, b = w.bottom;
    if (border)
    {
        l += borderWidth;
        r -= borderWidth;
        b -= borderWidth;
    }
    hScrollRect = RECT{l, b - hh, r, b};
    AddEdges(hScrollRect, hScrollBackOffset);
    clientRect.bottom = b - hh;
    if (hScrollButtons)
    {
        int32_t width = hScrollRect.right - hScrollRect.left;
        if (width < 2 * hScrollButtonSize)
            hScrollButtonSize = width / 2;
        hButtonRects[0] = RECT{hScrollRect.left, hScrollRect.top, hScrollRect.left + hScrollButtonSize,
                               hScrollRect.bottom};
        hButtonRects[1] = RECT{hScrollRect.right - hScrollButtonSize, hScrollRect.top, hScrollRect.right,
                               hScrollRect.bottom};
        // From here on hScrollRect is only the track between the buttons, so thumb range, hits and
        // scroll position are measured without them. The vertical bar keeps its buttons inside
        // vScrollRect.
        hScrollRect.left = hButtonRects[0].right;
        hScrollRect.right = hButtonRects[1].left;
    }
    int32_t barLength = hScrollRect.right - hScrollRect.left;
    hThumb = hScrollRect;
    int32_t extent = virtualClientRect.right - virtualClientRect.left;
    if (extent == 0)
    {
        hThumb.right = hThumb.left;
        return;
    }
    int32_t length = int32_t(int64_t(clientRect.right - clientRect.left) * barLength / extent);
    hThumb.left = ThumbStart(hScrollRect.left, barLength, hScrollPos, extent);
    hThumb.right = hThumb.left + length;
}

// Moves the finished layout without computing it again. A rectangle added to the frame has to join
// this list, or it stays behind when the window moves.
void ZPWNDSTD::Offset(POINT delta, int32_t)
{
    int32_t dx = delta.x, dy = delta.y;
    lastMove = delta;
    for (RECT* r : {&windowRect, &clientRect, &captionRect, &closeIconRect, &borderStrips[0], &borderStrips[1],
                    &borderStrips[2], &borderStrips[3], &vScrollRect, &hScrollRect, &vThumb, &hThumb,
                    &vButtonRects[0], &vButtonRects[1], &hButtonRects[0], &hButtonRects[1], &menuRect})
        MoveStdRect(*r, dx, dy);
    // The bar's rectangles are copied directly, which spares it a new layout.
    menuBar->windowRect = menuRect;
    menuBar->clientRect = menuRect;
    MoveChildren();
}

// ---------------------------------------------------------------------------
// Scrolling.

void ZPWNDSTD::ScrollStep(bool vertical, intptr_t direction)
{
    int32_t& position = vertical ? vScrollPos : hScrollPos;
    int32_t extent = vertical ? virtualClientRect.bottom - virtualClientRect.top
                              : virtualClientRect.right - virtualClientRect.left;
    int32_t client = vertical ? clientRect.bottom - clientRect.top : clientRect.right - clientRect.left;
    int32_t step = extent / 10;
    if (direction == 0)
        position = position > step ? position - step : 0;
    else if (direction == 1)
    {
        // With an extent of 1000, a client of 300 and position 650, the step gives 750; 750 + 300
        // passes the end, so the position becomes 700.
        position += step;
        if (position + client >= extent)
            // A client larger than its virtual extent has nothing to scroll.
            position = extent > client ? extent - client : 0;
    }
    if (extent == 0)
        return;
    RECT& thumb = vertical ? vThumb : hThumb;
    const RECT& bar = vertical ? vScrollRect : hScrollRect;
    if (vertical)
    {
        // Only the place of the thumb changes; its length depends on client and extent, which a
        // step leaves alone.
        int32_t length = thumb.bottom - thumb.top;
        thumb.top = ThumbStart(bar.top, bar.bottom - bar.top, position, extent);
        thumb.bottom = thumb.top + length;
    }
    else
    {
        int32_t length = thumb.right - thumb.left;
        thumb.left = ThumbStart(bar.left, bar.right - bar.left, position, extent);
        thumb.right = thumb.left + length;
    }
}

// Scrolls to a fraction of the thumb's travel, the same measure CursorMove reports with messages
// 93 and 95. The range 0 to 1 is not enforced here, so callers must keep to it. A null pointer
// changes nothing.
void ZPWNDSTD::ScrollSet(bool vertical, const float* amount)
{
    if (!amount)
        return;
    int32_t& position = vertical ? vScrollPos : hScrollPos;
    int32_t extent = vertical ? virtualClientRect.bottom - virtualClientRect.top
                              : virtualClientRect.right - virtualClientRect.left;
    int32_t bar = vertical ? vScrollRect.bottom - vScrollRect.top : hScrollRect.right - hScrollRect.left;
    int32_t thumb = vertical ? vThumb.bottom - vThumb.top : hThumb.right - hThumb.left;
    if (bar == 0)
        position = 0;
    else
    {
        float f = *amount;
        // The thumb can travel only bar minus thumb. With a bar of 200, a thumb of 50, an extent
        // of 800 and a fraction of 0.5, it moves 75, and 75 * 800 / 200 gives position 300.
        int64_t along = int64_t(f * float(bar - thumb));
        position = int32_t(uint32_t(int32_t(along * extent)) / uint32_t(bar));
    }
    // Placing the window at its own rectangle runs the layout, which puts the thumb at the new
    // position.
    RECT r = windowRect;
    SetWindowPos(r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
}

// ---------------------------------------------------------------------------
// The standard procedure.

void ZPWNDSTD::Notify2(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (callback)
        callback(index, message, wparam, lparam);
    if (listener)
        listener->OnWindowMessage(index, message, wparam, lparam);
}

// Answers 0 whatever the children do, which lets message cases end with it.
intptr_t ZPWNDSTD::Broadcast(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    BroadcastMessage(message, wparam, lparam);
    return 0;
}

// Hides and shows the tooltip again after a move or during a drag. A window without tooltip text
// leaves the current one alone.
void ZPWNDSTD::RefreshTooltip()
{
    if (tooltip.IsEmpty() || !g_gui)
        return;
    g_gui->HideTooltip();
    g_gui->ShowTooltip(index, 1, nullptr);
}

intptr_t ZPWNDSTD::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    return StandardProc(message, wparam, lparam);
}

// Filters before it dispatches: flagA swallows everything, flagB lets only callback and children
// hear the message, and base messages go to ZPWND. In the switch, a break still passes the message
// on to the children and answers 0, while a return decides for itself.
intptr_t ZPWNDSTD::StandardProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    if (flagB)
    {
        if (callback)
            callback(index, message, id, 0);
        return Broadcast(message, wparam, lparam);
    }
    if (s_traceHook && message != WNDMSG_DRAW && message != WNDMSG_CREATE && (message < 109 || message > 111) &&
        !IsBaseMessage(message))
        s_traceHook(this, message, wparam, lparam);
    if (IsBaseMessage(message))
        return ZPWND::WindowProc(message, wparam, lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        DrawFrame(wparam, lparam);
        return 0;
    case WNDMSG_CREATE:
    {
        // The base gets 1 in place of lparam; whether the children get the message is decided
        // below by the caller's own lparam, after the flags are set.
        ZPWND::WindowProc(message, wparam, 1);
        uint32_t f = uint32_t(wparam);
        // Every flag is written, so a bit left out switches its feature off. Bit 0x4 works the
        // other way round and removes the standard background. 0x1003 gives a draggable window
        // with caption and border.
        hasCaption = (f & 0x1) != 0;
        border = (f & 0x2) != 0;
        stdBackground = (f & 0x4) == 0;
        closeIcon = (f & 0x8) != 0;
        modal = (f & 0x10) != 0;
        catchAll = (f & 0x40) != 0;
        canDrag = (f & 0x1000) != 0;
        return lparam ? 0 : Broadcast(message, wparam, lparam);
    }
    case WNDMSG_SETBACKCOLOR:
        backColour = uint32_t(wparam);
        return lparam ? 0 : Broadcast(message, wparam, lparam);
    case WNDMSG_KEYDOWN:
    {
        // The callback's answer is the result, and the key is not passed on to the children.
        intptr_t r = callback ? callback(index, WNDMSG_KEYDOWN, id, wparam) : 0;
        if (listener)
            listener->OnWindowMessage(index, WNDMSG_KEYDOWN, id, 0);
        return r;
    }
    case 9:
        // Only a mark; the object stays alive while the message is still being handled.
        destroyMarked = 1;
        break;
    case 11:
        catchAll = 1;
        break;
    case 12:
        if (catchAll)
            return menuBar->WindowProc(message, wparam, lparam);
        break;
    case 14:
    case 19:
    case 20:
        return menuBar->WindowProc(message, wparam, lparam);
    case WNDMSG_SETBORDERWIDTH:
    {
        // Strips, caption and client area are derived from the width, so they have to be laid out
        // again.
        borderWidth = int32_t(wparam);
        RECT r = windowRect;
        SetWindowPos(r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
        break;
    }
    case 29:
    {
        UpdateBackgroundUV(wparam);
        UpdateTitleUV(wparam);
        RECT r = windowRect;
        SetWindowPos(r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
        break;
    }
    case 71:
        return reinterpret_cast<intptr_t>(LoadInto(elements[4].image, wparam));
    case 72:
        elements[4].tileMode = int32_t(wparam);
        break;
    case 91:
    case 92:
        ScrollStep(message == 91, wparam);
        break;
    case 94:
    case 96:
        ScrollSet(message == 94, reinterpret_cast<const float*>(wparam));
        break;
    case 98:
        multiLine = lparam != 0;
        break;
    case 100:
        return border;
    case 102:
        return closeIcon;
    case 109:
    case 110:
    case 111:
        RefreshTooltip();
        // The base's answer must be returned: EndDrag decides by the result of 110 whether the
        // window keeps its new place.
        return ZPWND::WindowProc(message, wparam, lparam);
    case 116:
        blockMode = int32_t(wparam);
        break;
    case WNDMSG_MOVED:
        RefreshTooltip();
        break;
    case 125:
        firstLineIndent = int32_t(wparam);
        break;
    case 127:
        customDrawRectOn = wparam != 0;
        // A null lparam switches the drawing rectangle on or off and keeps the one stored before.
        if (lparam)
            customDrawRect = *reinterpret_cast<const RECT*>(lparam);
        break;
    case 128:
        pressed = wparam != 0;
        break;
    case 129:
        pressedDraw = wparam != 0;
        return 0;
    case 819:
        thumbMinLength = int32_t(wparam);
        break;
    case 820:
        // Both thumbs show the same picture, but each slot loads it for itself, so each can be
        // released on its own. The texture returned is the vertical thumb's.
        LoadInto(elements[8].image, wparam);
        return reinterpret_cast<intptr_t>(LoadInto(elements[5].image, wparam));
    case 822:
        // One picture serves both vertical buttons; the second is turned upside down by taking 1 -
        // v, so 0 and 1 become 1 and 0.
        LoadInto(elements[7].image, wparam);
        elements[7].uv[1] = 1.0f - elements[7].uv[1];
        elements[7].uv[3] = 1.0f - elements[7].uv[3];
        return reinterpret_cast<intptr_t>(LoadInto(elements[6].image, wparam));
    case 823:
        // As for 822, with u mirrored to turn the first horizontal button's picture into the
        // second's.
        LoadInto(elements[10].image, wparam);
        elements[10].uv[0] = 1.0f - elements[10].uv[0];
        elements[10].uv[2] = 1.0f - elements[10].uv[2];
        return reinterpret_cast<intptr_t>(LoadInto(elements[9].image, wparam));
    case 835:
        canDrag = wparam != 0;
        break;
    case WNDMSG_LBUTTONDOWN:
        return LeftPress(int32_t(wparam), int32_t(lparam));
    case WNDMSG_RBUTTONDOWN:
    case WNDMSG_RBUTTONUP:
        if (!disabled && IsPointInRect(windowRect, int32_t(wparam), int32_t(lparam)))
            Notify2(message, id, 0);
        break;
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_MOUSEENTER:
        return CursorMove(message, int32_t(wparam), int32_t(lparam));
    case WNDMSG_LBUTTONUP:
        return LeftRelease(int32_t(wparam), int32_t(lparam));
    case 7012:
        Notify2(message, wparam, lparam);
        break;
    case WNDMSG_MOUSELEAVE:
        if (g_gui)
            g_gui->HideTooltip();
        Notify2(message, wparam, lparam);
        break;
    case 9004:
        textOffsetX = int32_t(wparam);
        break;
    case 9010:
        captionTextOffset = POINT{int32_t(wparam), int32_t(lparam)};
        return 1;
    case 21320:
        // Keeps a copy of the text for message 21321, which answers 1 if the text has changed
        // since.
        savedText = text;
        break;
    case 21321:
        return strcmp(text.GetText(), savedText.GetText()) != 0 ? 1 : 0;
    default:
        break;
    }
    return Broadcast(message, wparam, lparam);
}

// Reports a press, then offers it to close icon, menu bar, scroll bars and scroll buttons before
// the children get it. A disabled window only passes it on.
intptr_t ZPWNDSTD::LeftPress(int32_t x, int32_t y)
{
    if (disabled)
        return Broadcast(WNDMSG_LBUTTONDOWN, x, y);
    if (IsPointInRect(clientRect, x, y))
        pressed = 1;
    // A callback may destroy this window. The uid is copied to the stack so that the lookup
    // touches no member; once gone() is true, the method must return without using the object.
    ZPUID self = uid;
    auto gone = [&]() { return !g_gui || g_gui->GetWindowIndex(&self) <= 0; };
    if (callback)
    {
        // Sent for every press with its coordinates, inside the window or not; the notification
        // below needs a hit.
        callback(index, WNDMSG_LBUTTONDOWN2, x, y);
        if (gone())
            return 0;
    }
    if (callback && (IsPointInRect(clientRect, x, y) || IsPointInRect(windowRect, x, y)))
    {
        POINT point{x, y};
        // The point lives on this stack frame, so the callback must not keep its address.
        callback(index, WNDMSG_LBUTTONDOWN, id, reinterpret_cast<intptr_t>(&point));
        if (gone())
            return 0;
    }
    if (notifyPresses && callback && IsPointInRect(windowRect, x, y))
    {
        callback(index, 61, id, WNDMSG_LBUTTONDOWN);
        if (gone())
            return 0;
    }
    // Remembers that the press began on the icon; LeftRelease closes only if the release is there
    // as well.
    closeIconHover = IsPointInRect(closeIconRect, x, y);
    if (catchAll)
        menuBar->WindowProc(WNDMSG_LBUTTONDOWN, x, y);
    bool vBar = vScroll || forceVScroll;
    if (vBar && IsPointInRect(vScrollRect, x, y))
    {
        // Keeps the distance from the thumb's top, so the thumb does not jump when grabbed: a
        // press at 130 on a thumb starting at 120 stores 10, which CursorMove subtracts again.
        if (IsPointInRect(vThumb, x, y))
            vGrabOffset = y - vThumb.top;
        vThumbGrab = 1;
        // Running the move at once brings the thumb to a press on the track without waiting for
        // the mouse to move.
        StandardProc(WNDMSG_MOUSEMOVE, x, y);
    }
    if (hScroll && IsPointInRect(hScrollRect, x, y))
    {
        if (IsPointInRect(hThumb, x, y))
            hGrabOffset = x - hThumb.left;
        hThumbGrab = 1;
        StandardProc(WNDMSG_MOUSEMOVE, x, y);
    }
    // The button number doubles as the direction for ScrollStep: 0 back, 1 forward. The pressed
    // mark allows one step per press, until LeftRelease clears it.
    for (int k = 0; k < 2 && vBar; ++k)
        if (IsPointInRect(vButtonRects[k], x, y))
        {
            if (!vButtonPressed[k])
                StandardProc(91, k, 0);
            vButtonPressed[k] = 1;
        }
    for (int k = 0; k < 2 && hScroll; ++k)
        if (IsPointInRect(hButtonRects[k], x, y))
        {
            if (!hButtonPressed[k])
                StandardProc(92, k, 0);
            hButtonPressed[k] = 1;
        }
    return Broadcast(WNDMSG_LBUTTONDOWN, x, y);
}

// Ends what LeftPress began and returns the callback's answer, although the children get the
// release too.
intptr_t ZPWNDSTD::LeftRelease(int32_t x, int32_t y)
{
    if (disabled)
        return Broadcast(WNDMSG_LBUTTONUP, x, y);
    ZPUID self = uid;
    auto gone = [&]() { return !g_gui || g_gui->GetWindowIndex(&self) <= 0; };
    if (gone())
        return 0;
    intptr_t r = 0;
    if (callback)
    {
        r = callback(index, WNDMSG_LBUTTONUP, id, 0);
        if (gone())
            return 0;
    }
    if (listener)
        listener->OnWindowMessage(index, WNDMSG_LBUTTONUP, id, 0);
    if (notifyPresses && callback && IsPointInRect(windowRect, x, y))
        callback(index, 61, id, WNDMSG_LBUTTONUP);
    if (catchAll)
        menuBar->WindowProc(WNDMSG_LBUTTONUP, x, y);
    if (closeIconHover && closeIcon && IsPointInRect(closeIconRect, x, y))
    {
        // Callback and listener are told first; the window is then only marked, not deleted here.
        Notify2(WNDMSG_DESTROY, id, 0);
        destroyMarked = 1;
    }
    pressed = 0;
    // Cleared without a hit test, so a grab also ends when the button is released away from the
    // bar.
    hThumbGrab = vThumbGrab = 0;
    vButtonPressed[0] = vButtonPressed[1] = hButtonPressed[0] = hButtonPressed[1] = 0;
    BroadcastMessage(WNDMSG_LBUTTONUP, x, y);
    return r;
}

// Updates the hover marks and, while a thumb is held, turns the cursor position into a scroll
// position.
intptr_t ZPWNDSTD::CursorMove(uint32_t message, int32_t x, int32_t y)
{
    // Outside the window the move goes no further: children do not see it, and a held thumb stays
    // put until the cursor returns.
    if (!IsPointInRect(windowRect, x, y))
    {
        mouseOver = 0;
        elements[0].mouseOverMark = 0;
        return 0;
    }
    if (!tooltip.IsEmpty() && g_gui)
        g_gui->ShowTooltip(index, 1, nullptr);
    // Reported as a plain move even when the cursor has just entered; menu bar and children get
    // the original message.
    Notify2(WNDMSG_MOUSEMOVE, x, y);
    if (catchAll)
        menuBar->WindowProc(message, x, y);
    mouseOver = 1;
    elements[0].mouseOverMark = 1;
    bool vBar = vScroll || forceVScroll;
    if (vBar)
    {
        elements[6].mouseOverMark = IsPointInRect(vButtonRects[0], x, y);
        elements[7].mouseOverMark = IsPointInRect(vButtonRects[1], x, y);
        elements[5].mouseOverMark = IsPointInRect(vThumb, x, y);
    }
    if (hScroll)
    {
        elements[9].mouseOverMark = IsPointInRect(hButtonRects[0], x, y);
        elements[10].mouseOverMark = IsPointInRect(hButtonRects[1], x, y);
        elements[8].mouseOverMark = IsPointInRect(hThumb, x, y);
    }
    if (vBar && vThumbGrab)
    {
        int32_t barLength = vScrollRect.bottom - vScrollRect.top;
        int32_t length = vThumb.bottom - vThumb.top;
        // The wanted distance of the thumb from the start of the bar; it is limited at both ends
        // so that the thumb keeps its length and stays on the bar.
        int32_t d = y - vGrabOffset - vScrollRect.top;
        if (d < 0)
            d = 0;
        vThumb.top = vScrollRect.top + d;
        vThumb.bottom = vThumb.top + length;
        if (vThumb.bottom > vScrollRect.bottom)
        {
            vThumb.bottom = vScrollRect.bottom;
            vThumb.top = vThumb.bottom - length;
        }
        int32_t extent = virtualClientRect.bottom - virtualClientRect.top;
        // Reverses ThumbStart: a thumb 75 down a bar of 200 over an extent of 800 gives position
        // 300.
        int32_t position = barLength > 0 ? int32_t(uint32_t(extent) * uint32_t(vThumb.top - vScrollRect.top) /
                                                   uint32_t(barLength))
                                         : 0;
        // Small movements that leave the position unchanged are not reported.
        if (position != vScrollPos)
        {
            vScrollPos = position;
            int32_t divisor = barLength - length;
            // The share of the travel covered: 75 of 200 - 50 gives 0.5. A thumb as long as the
            // bar has no travel and reports 0. The callback gets the address of a local, valid
            // only during the call.
            float f = divisor != 0 ? float(vThumb.top - vScrollRect.top) / float(divisor) : 0.0f;
            if (callback)
                callback(index, 93, id, reinterpret_cast<intptr_t>(&f));
        }
    }
    // The same along x, reported as 95; distances count from the start of the track between the
    // buttons.
    if (hScroll && hThumbGrab)
    {
        int32_t barLength = hScrollRect.right - hScrollRect.left;
        int32_t length = hThumb.right - hThumb.left;
        int32_t d = x - hGrabOffset - hScrollRect.left;
        if (d < 0)
            d = 0;
        hThumb.left = hScrollRect.left + d;
        hThumb.right = hThumb.left + length;
        if (hThumb.right > hScrollRect.right)
        {
            hThumb.right = hScrollRect.right;
            hThumb.left = hThumb.right - length;
        }
        int32_t extent = virtualClientRect.right - virtualClientRect.left;
        int32_t position = barLength > 0 ? int32_t(uint32_t(extent) * uint32_t(hThumb.left - hScrollRect.left) /
                                                   uint32_t(barLength))
                                         : 0;
        if (position != hScrollPos)
        {
            hScrollPos = position;
            int32_t divisor = barLength - length;
            float f = divisor != 0 ? float(hThumb.left - hScrollRect.left) / float(divisor) : 0.0f;
            if (callback)
                callback(index, 95, id, reinterpret_cast<intptr_t>(&f));
        }
    }
    return Broadcast(message, x, y);
}

// ---------------------------------------------------------------------------
// Dragging.

bool ZPWNDSTD::BeginDrag()
{
    if (!canDrag || !g_gui)
        return false;
    if (parent != 0)
    {
        ZPWND* p = g_gui->GetWindowPtrByIndex(parent);
        if (p && !p->childrenEnabled)
            return false;
    }
    // Kept for EndDrag, which may put the window back here.
    dragOrigin = POINT{windowRect.left, windowRect.top};
    dragState = 2;
    g_gui->GetCursorPos(&dragCursor);
    StandardProc(109, index, 0);
    g_gui->SetActiveWindowByIndex(index, 0);
    g_gui->BringChildToFrontByIndex(parent, index);
    return true;
}

// Moves nothing itself; message 111 refreshes the tooltip and goes on to the base.
void ZPWNDSTD::DragMove(int32_t argument)
{
    StandardProc(111, index, argument);
}

void ZPWNDSTD::EndDrag(int32_t argument)
{
    if (!canDrag || !g_gui)
        return;
    g_gui->GetCursorPos(&dragCursor);
    dragState = 0;
    // An answer of 0 means the drop was not accepted: the window returns to its place from before
    // the drag, with its current size. StandardProc also answers 0 while flagA or flagB is set.
    if (StandardProc(110, index, argument) == 0)
        SetWindowPos(dragOrigin.x, dragOrigin.y, windowRect.right - windowRect.left,
                     windowRect.bottom - windowRect.top, 0);
}
