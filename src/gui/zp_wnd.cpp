/*
 * Implements the base window: messages change its state in WindowProc, and most of them then go on
 * to a listener, a callback or the child windows. Parents and children know each other by index,
 * so steps that go down the tree pass through g_gui, which finds the window behind an index. A
 * window holds references to its textures and font and gives them back when replaced or destroyed.
 * Callbacks can change the tree at almost any point, so child loops go through ForEachChild, whose
 * positions RemoveChild corrects. A static list of registrars maps class names to creation
 * functions.
 */
#include "gui/zp_wnd.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_font.h"
#include "gui/gui_manager.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <cstring>
#include <strings.h>

namespace {
// The order is fixed: PickAddressTechnique chooses by position in this table, after the
// constructor has looked the names up.
const char* const kAddressTechniques[8] = {
    "interface_clamp",   "interface_clamp_u",   "interface_clamp_v",          "interface_mirror_u",
    "interface_mirror_v", "interface_mirror_uv", "interface_clamp_u_mirror_v", "interface_clamp_v_mirror_u",
};

// A null constant is in place before any constructor of a static object runs, so registrars in
// other source files can link themselves in whatever the initialisation order.
const WindowClassRegistrar* s_registrarHead = nullptr;

// Clears the slot too, so that later code never sees a released pointer.
void ReleaseWindowTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// Drops the four image references and sets colour, technique, tiling and mark back; the source,
// the UVs and the image name are not touched.
void ResetElement(ZPWND_ELEMENT& element)
{
    element.colour = 0xFF000000u;
    element.technique = -1;
    element.tileMode = 0;
    element.mouseOverMark = 0;
    ReleaseWindowTexture(element.image);
    ReleaseWindowTexture(element.activeImage);
    ReleaseWindowTexture(element.disabledImage);
    ReleaseWindowTexture(element.mouseOverImage);
}

// Message parameters carry pointers as integers; zero comes out as a null text.
const char* TextArg(intptr_t value)
{
    return reinterpret_cast<const char*>(value);
}

// A zero source leaves the target as it was; otherwise it must point to four int32_t values.
void CopyRect4(int32_t* target, intptr_t source)
{
    if (source)
        std::memcpy(target, reinterpret_cast<const int32_t*>(source), 4 * sizeof(int32_t));
}

ZPWND* CreateZpwnd()
{
    return new ZPWND;
}
const WindowClassRegistrar s_zpwndRegistrar("zpwnd", CreateZpwnd);
} // namespace

// m_next takes the old head before the body replaces it, so the newest registrar stands first in
// the list.
WindowClassRegistrar::WindowClassRegistrar(const char* name, CreateFunction create)
    : m_name(name), m_create(create), m_next(s_registrarHead)
{
    s_registrarHead = this;
}

const WindowClassRegistrar* WindowClassRegistrar::Head()
{
    return s_registrarHead;
}

// Ignores case. If two classes share a name, the one registered later is found, because the list
// runs from newest to oldest. A null or unknown name gives null.
const WindowClassRegistrar* WindowClassRegistrar::Find(const char* name)
{
    if (!name)
        return nullptr;
    for (const WindowClassRegistrar* r = s_registrarHead; r; r = r->m_next)
        if (strcasecmp(r->m_name, name) == 0)
            return r;
    return nullptr;
}

ZPWND* CreateBaseWindow()
{
    return new ZPWND;
}

// Registers the window for a uid, which the destructor removes again. Techniques are looked up
// once here; a window made before the graphics service exists does not get them from this
// constructor.
ZPWND::ZPWND()
{
    if (g_objectRegistry)
        uid = g_objectRegistry->Add(this, ZPWND_UID_KIND);
    typeName = "zpwnd";
    elements[13].colour = 0x60000000u;
    elements[14].colour = 0xFFFFFFFFu;
    elements[15].colour = 0xFF5F5F5Fu;
    elements[18].colour = 0xFFFFFFFFu;
    if (g_graphics)
    {
        int32_t font = g_graphics->FindTechnique("font");
        for (ZPWND_ELEMENT& element : elements)
            element.technique = font;
        for (int i = 0; i < 8; ++i)
            addressTechniques[i] = g_graphics->FindTechnique(kAddressTechniques[i]);
    }
}

ZPWND::~ZPWND()
{
    blob.clear();
    for (GENERAL_TEXTURE*& texture : extraTextures)
        ReleaseWindowTexture(texture);
    for (ZPWND_ELEMENT& element : elements)
        ResetElement(element);
    // The font can only be given back through the graphics service, so windows have to go before
    // that service does.
    if (textFont && g_graphics)
        g_graphics->ReleaseFont(textFont);
    if (g_objectRegistry)
        g_objectRegistry->Remove(uid);
}

// Tells the listener first and the callback second, and drops the callback's result. Unlike
// Forward it does not involve the children.
void ZPWND::Notify(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (listener)
        listener->OnWindowMessage(index, message, wparam, lparam);
    if (callback)
        callback(index, message, wparam, lparam);
}

// Passes a message on after this window has handled it. A callback takes it over: its result is
// returned and the children are not told. Without a callback the children get it and the result is
// 0. Drawing never goes to the callback here, so a callback cannot keep the children from being
// drawn.
intptr_t ZPWND::Forward(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (listener)
        listener->OnWindowMessage(index, message, wparam, lparam);
    if (callback && message != WNDMSG_DRAW)
    {
        // A double click is the exception: the children receive it even though a callback is set,
        // and before that callback runs.
        if (message == WNDMSG_LBUTTONDBLCLK)
            BroadcastMessage(message, wparam, lparam);
        return callback(index, message, wparam, lparam);
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}

// The line number is the caller's and is there for the log, where it tells which message was
// refused.
bool ZPWND::CheckElement(intptr_t element, int line) const
{
    // Unsigned: a negative index is refused like one past the table.
    if (uintptr_t(element) < ZPWND_ELEMENT_COUNT)
        return true;
    LogError("ERROR: %s, %d", "zp_wnd", line);
    return false;
}

// Releases the old texture before loading, so a null name simply empties the slot. The slot owns
// the reference; the returned pointer is for looking at, not for releasing.
GENERAL_TEXTURE* ZPWND::ReplaceTexture(GENERAL_TEXTURE*& slot, const char* fileName)
{
    ReleaseWindowTexture(slot);
    if (fileName && g_graphics)
        slot = g_graphics->LoadTexture(fileName, nullptr, false, false);
    return slot;
}

// A case that ends in break goes on to Forward, so the listener, the callback or the children also
// get the message; one that returns stops here. Turning a return into a break therefore spreads a
// setting to the children of a window without a callback.
intptr_t ZPWND::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // The hook sees messages before they take effect; drawing is left out.
    if (s_traceHook && message != WNDMSG_DRAW)
        s_traceHook(this, message, wparam, lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        // An owner-drawn window first calls its callback as message 0 with the window id, then
        // Forward draws the children.
        if (ownerDraw)
        {
            if (callback)
                callback(index, 0, id, 0);
            return Forward(message, wparam, lparam);
        }
        Draw();
        return 0;
    case WNDMSG_CREATE:
        stdBackground = (wparam & WNDFLAG_NOSTDBACKGROUND) ? 0 : 1;
        mouseTransparent = (wparam & WNDFLAG_TRANSPARENT) ? 1 : 0;
        createFlag100 = (wparam & WNDFLAG_100) ? 1 : 0;
        invBorder = (wparam & WNDFLAG_INVBORDER) ? 1 : 0;
        moveLock = (wparam & WNDFLAG_MOVELOCK) ? 1 : 0;
        backShadow = (wparam & WNDFLAG_BACKSHADOW) ? 1 : 0;
        // A non-zero lparam ends creation here, without telling the listener, the callback or the
        // children.
        if (lparam)
            return 0;
        break;
    case WNDMSG_DESTROY:
        // Callback and listener are cleared before Forward, so they hear nothing more from this
        // window and the message goes straight to the children.
        destroyMarked = 1;
        callback = nullptr;
        listener = nullptr;
        break;
    case WNDMSG_SETBACKCOLOR:
        backColour = uint32_t(wparam);
        break;
    case WNDMSG_LOADBACKIMAGE:
        return reinterpret_cast<intptr_t>(ReplaceTexture(elements[0].image, TextArg(wparam)));
    case WNDMSG_GETBACKIMAGE:
        return reinterpret_cast<intptr_t>(elements[0].image);
    case WNDMSG_SETID:
        id = int32_t(wparam);
        break;
    case WNDMSG_SETBACKIMAGETEXTURE:
    {
        auto* texture = reinterpret_cast<GENERAL_TEXTURE*>(wparam);
        // The new reference is taken before the old one is released: if the same texture is set
        // again, its count cannot drop to zero in between.
        if (texture)
            texture->AddRef();
        ReleaseWindowTexture(elements[0].image);
        elements[0].image = texture;
        return wparam;
    }
    case WNDMSG_SETSTDBACKGROUND:
        stdBackground = wparam != 0;
        return 0;
    case WNDMSG_SETBACKTILING:
        backTiling = int32_t(wparam);
        elements[0].tileMode = int32_t(wparam);
        return 0;
    case WNDMSG_SETTEXTURESCALE:
        // The scale comes as a pointer to a float, because the integer parameter would lose the
        // fraction.
        if (wparam)
            textureScale = *reinterpret_cast<const float*>(wparam);
        break;
    case WNDMSG_SETEXTRATEXTURE:
        // The unsigned comparison also refuses negative slots. There is no AddRef here, unlike for
        // the back image: the slot takes over the caller's reference.
        if (uintptr_t(lparam) < 3)
        {
            ReleaseWindowTexture(extraTextures[lparam]);
            extraTextures[lparam] = reinterpret_cast<GENERAL_TEXTURE*>(wparam);
        }
        break;
    case WNDMSG_LOADCAPTIONIMAGE:
        return reinterpret_cast<intptr_t>(ReplaceTexture(elements[2].image, TextArg(wparam)));
    case WNDMSG_GETEXTRATEXTURE:
        return uintptr_t(lparam) < 3 ? reinterpret_cast<intptr_t>(extraTextures[lparam]) : 0;
    case WNDMSG_SETFLOATRECT:
        // The source must hold a full rectangle of floats; a slot outside 0 to 7 is ignored.
        if (uintptr_t(lparam) < 8 && wparam)
            std::memcpy(floatRects[lparam], reinterpret_cast<const float*>(wparam), sizeof(floatRects[0]));
        break;
    case WNDMSG_SETBORDERWIDTH:
        borderWidth = int32_t(wparam);
        break;
    case WNDMSG_SETSHOWN:
        shown = wparam != 0;
        break;
    case WNDMSG_LOADEXTRATEXTURE0:
        return reinterpret_cast<intptr_t>(ReplaceTexture(extraTextures[0], TextArg(wparam)));
    case WNDMSG_LOADEXTRATEXTURE1:
        return reinterpret_cast<intptr_t>(ReplaceTexture(extraTextures[1], TextArg(wparam)));
    case WNDMSG_LOADEXTRATEXTURE2:
        return reinterpret_cast<intptr_t>(ReplaceTexture(extraTextures[2], TextArg(wparam)));
    case WNDMSG_LOADEXTRATEXTURE3:
        return reinterpret_cast<intptr_t>(ReplaceTexture(extraTextures[3], TextArg(wparam)));
    case WNDMSG_SETFONTCOLOR:
        fontColour = int32_t(wparam);
        break;
    case WNDMSG_SETTEXTALIGN:
        textAlign = int32_t(wparam);
        break;
    case WNDMSG_SETMSG37VALUE:
        msg37Value = int32_t(wparam);
        break;
    case WNDMSG_SETHOVERTRACKING:
        hoverTracking = wparam != 0;
        break;
    case WNDMSG_SETGEOMETRYBACKGROUND:
        geometryBackground = wparam != 0;
        return 0;
    case WNDMSG_SETNOBACKFILTERING:
        noBackFiltering = wparam != 0;
        return 0;
    case WNDMSG_SETMSG46FLAG:
        msg46Flag = wparam != 0;
        break;
    case WNDMSG_HASCAPTION:
    case WNDMSG_HASCAPTION2:
        return hasCaption;
    case WNDMSG_SETMSG55FLAG:
        msg55Flag = wparam != 0;
        break;
    case WNDMSG_SETMSG57FLAG:
        msg57Flag = wparam != 0;
        break;
    case WNDMSG_SETMSG58FLAG:
        msg58Flag = wparam != 0;
        break;
    case WNDMSG_SETNOTIFYPRESSES:
        notifyPresses = wparam != 0;
        break;
    case WNDMSG_SETMSG56PAIR:
        msg56Pair[0] = int32_t(wparam);
        msg56Pair[1] = int32_t(lparam);
        break;
    case WNDMSG_SETALPHA:
        // Only the low byte counts, so 256 acts as 0. The colour bits stay as they are.
        backColour = (backColour & 0x00FFFFFFu) | (uint32_t(wparam & 0xFF) << 24);
        break;
    case WNDMSG_GETBLOB:
        // The caller must ask for exactly the stored size, which WNDMSG_GETBLOBSIZE tells; a wrong
        // size copies nothing and answers 0.
        if (wparam && lparam && !blob.empty() && blob.size() == size_t(lparam))
        {
            std::memcpy(reinterpret_cast<void*>(wparam), blob.data(), blob.size());
            return intptr_t(blob.size());
        }
        return 0;
    case WNDMSG_SETBLOB:
        // Cleared first, so a null source or a size of 0 or less leaves the window without data.
        blob.clear();
        if (wparam && lparam > 0)
        {
            const auto* source = reinterpret_cast<const uint8_t*>(wparam);
            blob.assign(source, source + lparam);
        }
        break;
    case WNDMSG_SETBACKSOURCE:
        if (wparam)
            elements[0].source = *reinterpret_cast<const ZPUID*>(wparam);
        break;
    case WNDMSG_LOADBACKACTIVEIMAGE:
        return reinterpret_cast<intptr_t>(ReplaceTexture(elements[0].activeImage, TextArg(wparam)));
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
    {
        if (!CheckElement(wparam, __LINE__))
            return 0;
        ZPWND_ELEMENT& element = elements[wparam];
        // The slots are indexed by distance from WNDMSG_SETELEMENTIMAGE, so the four message
        // numbers must stay consecutive and in this order.
        GENERAL_TEXTURE** slots[4] = {&element.image, &element.activeImage, &element.disabledImage,
                                      &element.mouseOverImage};
        ReplaceTexture(*slots[message - WNDMSG_SETELEMENTIMAGE], TextArg(lparam));
        // The file name is remembered for the main image alone.
        if (message == WNDMSG_SETELEMENTIMAGE)
            element.imageName = TextArg(lparam);
        break;
    }
    case WNDMSG_SETELEMENTTECHNIQUE:
        if (!CheckElement(wparam, __LINE__))
            return 0;
        if (lparam && g_graphics)
            elements[wparam].technique = g_graphics->FindTechnique(TextArg(lparam));
        break;
    case WNDMSG_SETELEMENTCOLOR:
        if (!CheckElement(wparam, __LINE__))
            return 0;
        elements[wparam].colour = uint32_t(lparam);
        break;
    case WNDMSG_SETELEMENTTILE:
        if (!CheckElement(wparam, __LINE__))
            return 0;
        elements[wparam].tileMode = int32_t(lparam);
        break;
    case WNDMSG_SETELEMENTSOURCE:
        if (!CheckElement(wparam, __LINE__))
            return 0;
        // A null source resets the element to an empty uid, whereas WNDMSG_SETBACKSOURCE ignores a
        // null.
        elements[wparam].source = lparam ? *reinterpret_cast<const ZPUID*>(lparam) : ZPUID();
        break;
    case WNDMSG_SETVSCROLL:
        vScroll = wparam != 0;
        break;
    case WNDMSG_SETHSCROLL:
        hScroll = wparam != 0;
        break;
    case WNDMSG_SETVSCROLLBUTTONS:
        vScrollButtons = wparam != 0;
        break;
    case WNDMSG_SETHSCROLLBUTTONS:
        hScrollButtons = wparam != 0;
        break;
    case WNDMSG_SETVSCROLLBUTTONSIZE:
        vScrollButtonSize = int32_t(wparam);
        return 0;
    case WNDMSG_SETHSCROLLBUTTONSIZE:
        hScrollButtonSize = int32_t(wparam);
        break;
    case WNDMSG_SETMSG97FLAG:
        msg97Flag = wparam != 0;
        break;
    case WNDMSG_GETBACKCOLOR:
        return intptr_t(backColour);
    case WNDMSG_ISNOSTDBACKGROUND:
        return stdBackground == 0;
    case WNDMSG_ISINVBORDER:
        return invBorder;
    case WNDMSG_ISMOVELOCK:
        return moveLock;
    case WNDMSG_SETBACKCUSTOMUV:
        elements[0].customUV = wparam != 0;
        return 0;
    case WNDMSG_SETBACKUV:
        if (wparam)
            std::memcpy(elements[0].uv, reinterpret_cast<const float*>(wparam), sizeof(elements[0].uv));
        return 0;
    case WNDMSG_DISABLE:
        // Enabling also ends the busy state, since that state disables the window: otherwise the
        // wait image would stay on a window that works again.
        if (wparam)
            disabled = 1;
        else
            disabled = busy = 0;
        break;
    case WNDMSG_SETBACKTINT:
    {
        // The children are included on request only. The answer is this window's previous tint, so
        // that a caller can put it back.
        if (lparam)
            BroadcastMessage(message, wparam, lparam);
        int32_t previous = backTint;
        backTint = int32_t(wparam);
        return previous;
    }
    case WNDMSG_GETBORDERWIDTH:
        return borderWidth;
    case WNDMSG_SETUSEWINDOWRECT:
        useWindowRect = wparam != 0;
        break;
    case WNDMSG_SETBUSY:
        if (!wparam)
            disabled = busy = 0;
        else
        {
            disabled = busy = 1;
            // The wait image is loaded on first use and then kept in element 18 for later busy
            // periods.
            if (!elements[18].image && g_graphics)
            {
                elements[18].image =
                    g_graphics->LoadTexture("Resources/Interface/cursors/cursor_wait.t", nullptr, false, false);
                if (elements[18].image)
                    elements[18].source = elements[18].image->GetId();
            }
        }
        break;
    case WNDMSG_GETBLOBSIZE:
        return intptr_t(blob.size());
    case WNDMSG_SETHITTEST:
        mouseTransparent = wparam == 0;
        return 0;
    case WNDMSG_SETFADE:
        // With wparam set, the fade is the complement of lparam in 255ths: 255 gives 0, 51 gives
        // 0.8 and 0 gives 1. With wparam zero it is 0.
        fade = wparam ? 1.0f - float(uint32_t(lparam)) / 255.0f : 0.0f;
        // Sent directly because Forward would stop at a callback and leave the children without
        // the fade.
        BroadcastMessage(message, wparam, lparam);
        break;
    case WNDMSG_SETBORDERHIGHLIGHT:
        borderHighlight = wparam != 0;
        break;
    case WNDMSG_LOADVSCROLLENDIMAGE:
        return reinterpret_cast<intptr_t>(ReplaceTexture(elements[16].image, TextArg(wparam)));
    case WNDMSG_LOADHSCROLLENDIMAGE:
        return reinterpret_cast<intptr_t>(ReplaceTexture(elements[17].image, TextArg(wparam)));
    case WNDMSG_SETVSLIDERTILE:
        elements[5].tileMode = wparam != 0;
        return 0;
    case WNDMSG_SETHSLIDERTILE:
        elements[8].tileMode = wparam != 0;
        return 0;
    case WNDMSG_SETCLIPCHILDREN:
        clipChildren = wparam != 0;
        break;
    case WNDMSG_SETSNAPOFFSET:
        CopyRect4(snapOffset, wparam);
        break;
    case WNDMSG_GETSNAPOFFSET:
        // The target must have room for the four offsets.
        if (wparam)
            std::memcpy(reinterpret_cast<int32_t*>(wparam), snapOffset, sizeof(snapOffset));
        break;
    case WNDMSG_LBUTTONDOWN:
        if (callback)
        {
            callback(index, WNDMSG_LBUTTONDOWN, wparam, lparam);
            callback(index, WNDMSG_LBUTTONDOWN2, wparam, lparam);
        }
        break;
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_LBUTTONUP:
    case WNDMSG_MOUSEENTER:
    case WNDMSG_MOUSELEAVE:
        if (callback)
            callback(index, message, wparam, lparam);
        break;
    case WNDMSG_GETBACKTINT:
        return backTint;
    case WNDMSG_SETHSCROLLBACKOFFSET:
        CopyRect4(hScrollBackOffset, wparam);
        break;
    case WNDMSG_SETBACKPAINTEXPAND:
        CopyRect4(backPaintExpand, wparam);
        break;
    case WNDMSG_SETTEXTOFFSETRECT:
        CopyRect4(textOffsetRect, wparam);
        break;
    case WNDMSG_SETCLIENTOFFSETRECT:
        CopyRect4(clientOffsetRect, wparam);
        break;
    case WNDMSG_SETVSCROLLBACKOFFSET:
        CopyRect4(vScrollBackOffset, wparam);
        break;
    case WNDMSG_SETMSG9012FLAG:
        msg9012Flag = wparam != 0;
        break;
    case WNDMSG_SETNOHIGHLIGHT:
        noHighlight = wparam != 0;
        break;
    // Messages not known here still reach Forward, so callbacks and children can use numbers of
    // their own.
    default:
        break;
    }
    return Forward(message, wparam, lparam);
}

// The order sets what lies on top: the window itself, then its children, then the busy overlay.
void ZPWND::Draw()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (graphics)
    {
        // The fade amount is kept for the graphics service's GUI fade; the
        // base itself draws an empty rectangle.
        graphics->SetTexture(nullptr, 0);
        graphics->DrawTexturedRect(windowRect, 0, nullptr);
    }
    // Limits the children to this window's rectangle. The clip is taken off before the overlay,
    // which may therefore reach past the window's edge.
    if (clipChildren && graphics)
        graphics->ClipRectPush(windowRect);
    BroadcastMessage(WNDMSG_DRAW, 0, 0);
    if (clipChildren && graphics)
        graphics->ClipRectPop();
    DrawBusyOverlay();
}

// Centres the wait image on the client area: a client area from 0 to 200 and an image 32 wide give
// 84 to 116. Halving drops the odd pixel, so a width of 33 is drawn as 32.
void ZPWND::DrawBusyOverlay()
{
    ZP_GRAPHICS* graphics = g_graphics;
    ZPWND_ELEMENT& overlay = elements[18];
    if (busy && overlay.image && graphics)
    {
        int32_t halfW = int32_t(overlay.image->GetWidth() / 2);
        int32_t halfH = int32_t(overlay.image->GetHeight() / 2);
        int32_t cx = (clientRect.left + clientRect.right) / 2;
        int32_t cy = (clientRect.top + clientRect.bottom) / 2;
        RECT rect{cx - halfW, cy - halfH, cx + halfW, cy + halfH};
        graphics->SetTexture(overlay.image, 0);
        graphics->BeginTechnique(nullptr, overlay.technique);
        graphics->DrawTexturedRect(rect, overlay.colour, nullptr);
        graphics->EndTechnique(nullptr, overlay.technique);
    }
}

// In the base class the client area equals the window rectangle. The callback comes last, when
// this window and its children are already in their new places, and hears of a move or a resize
// only if there was one.
void ZPWND::SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t)
{
    int32_t oldWidth = windowRect.right - windowRect.left;
    int32_t oldHeight = windowRect.bottom - windowRect.top;
    bool moved = x != windowRect.left || y != windowRect.top;
    // Must be worked out before windowRect is overwritten, as MoveChildren shifts the children by
    // it. A pure resize gives (0, 0), so they stay where they are.
    lastMove = POINT{x - windowRect.left, y - windowRect.top};
    windowRect = RECT{x, y, x + width, y + height};
    clientRect = windowRect;
    MoveChildren();
    if (!callback)
        return;
    // The position is packed with y in the upper and x in the lower 16 bits: (100, 50) becomes
    // 0x00320064. A negative x arrives as its low 16 bits, so the receiver has to extend the sign.
    if (moved)
        callback(index, WNDMSG_MOVED, 0, intptr_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFFu)));
    if (width != oldWidth || height != oldHeight)
        callback(index, WNDMSG_RESIZED, 0, intptr_t((uint32_t(height) << 16) | (uint32_t(width) & 0xFFFFu)));
}

void ZPWND::SetWindowRect(const RECT& rect, int32_t repaint)
{
    SetWindowPos(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

// Answers the number of bytes written, terminator included, or 0 if there is nothing to copy.
// "Hello" needs 6; in a buffer of 4 it becomes "Hel" and the answer is 4.
int32_t ZPWND::GetTextBuffer(char* buffer, int32_t length)
{
    // A length of 0 or less has no room even for the terminator.
    if (text.IsEmpty() || !buffer || length <= 0)
        return 0;
    int32_t textLength = int32_t(text.GetLength());
    if (textLength + 1 > length)
    {
        std::memcpy(buffer, text.GetText(), size_t(length - 1));
        buffer[length - 1] = 0;
        return length;
    }
    std::memcpy(buffer, text.GetText(), size_t(textLength) + 1);
    return textLength + 1;
}

// Counts the terminator, so the result can serve as the buffer size for GetTextBuffer. An empty
// text gives 0, not 1.
int32_t ZPWND::GetTextLength()
{
    return text.IsEmpty() ? 0 : int32_t(text.GetLength()) + 1;
}

// Looks at the direct parent only; a grandparent does not count.
bool ZPWND::IsChildOf(const ZPUID* parentUid)
{
    return g_gui && parentUid && parent == g_gui->GetWindowIndex(parentUid);
}

// Changes this window's side of the link alone. The child lists of the old and new parent are kept
// by RemoveChild and AddChild.
int32_t ZPWND::SetParent(int32_t parentIndex)
{
    int32_t previous = parent;
    parent = parentIndex;
    return previous;
}

void ZPWND::SetText(const char* newText)
{
    text = newText ? newText : "";
    if (text.IsEmpty())
        text = CString();
    // The stored line layout belongs to the old text and has to be worked out again.
    textLayoutValid = 0;
}

// The low word is the command: 0 and 1 show, 2 hides, and other values leave this window as it is
// but still go to the children. Bit 0x10000 keeps the call to this window, so 0x10002 hides it
// without telling its children.
void ZPWND::Show(uint32_t mode)
{
    uint32_t low = mode & 0xFFFFu;
    if (low == 0 || low == 1)
    {
        shown = 1;
        // Bit 0 follows the shown state; ProcessHotkey tests it to ignore the hotkey of a hidden
        // window.
        stateFlags |= 1u;
    }
    else if (low == 2)
    {
        shown = 0;
        stateFlags &= ~1u;
    }
    if (mode & 0x10000u)
        return;
    ForEachChild([&](int32_t child) {
        if (g_gui)
            g_gui->ShowWindowByIndex(child, mode);
        return true;
    });
}

bool ZPWND::IsPointInClient(POINT point)
{
    return IsPointInRect(clientRect, point.x, point.y);
}

bool ZPWND::IsPointInWindow(POINT point)
{
    return IsPointInRect(windowRect, point.x, point.y);
}

// Adding a child twice has no effect, so a child is listed once and gets each broadcast once.
void ZPWND::AddChild(int32_t childIndex)
{
    for (const WindowChild& child : children)
        if (child.index == childIndex)
            return;
    children.push_back(WindowChild{childIndex, -1});
}

void ZPWND::RemoveChild(int32_t childIndex)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i].index != childIndex)
            continue;
        children.erase(children.begin() + std::ptrdiff_t(i));
        // Loops over the children may be running while one is removed. Positions behind the gap
        // move back by one: in A, B, C with a position of 2 on C, removing A makes it 1, which is
        // still C. Without this a loop would skip a child.
        for (uint32_t* cursor : childWalks)
            if (i < *cursor)
                --*cursor;
        return;
    }
}

// An id is never passed on, since it would give the children the same id as the parent. Mouse
// moves carry x and y in the parameters and are dropped when they lie outside this window.
void ZPWND::BroadcastMessage(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (noBroadcast || message == WNDMSG_SETID || !g_gui)
        return;
    if (message == WNDMSG_MOUSEMOVE && !IsPointInRect(windowRect, int32_t(wparam), int32_t(lparam)))
        return;
    uint32_t count = 0;
    ForEachChild([&](int32_t child) {
        // A limit of 0xFFFFFFFF means none; with 2, the first two children get the message.
        // Destruction ignores the limit, or the remaining children would be left behind.
        if (message != WNDMSG_DESTROY && childLimit != 0xFFFFFFFFu && count >= childLimit)
            return false;
        ++count;
        g_gui->DispatchMessage(child, message, wparam, lparam);
        return true;
    });
}

void ZPWND::MoveChildren()
{
    if (!g_gui)
        return;
    // A copy, because a child's callback could move this window again and change lastMove during
    // the loop.
    POINT delta = lastMove;
    ForEachChild([&](int32_t child) {
        g_gui->OffsetWindowByIndex(child, delta, 1);
        return true;
    });
}

// Goes through SetWindowPos, so the children move along and the callback is told.
void ZPWND::Offset(POINT delta, int32_t repaint)
{
    SetWindowPos(windowRect.left + delta.x, windowRect.top + delta.y, windowRect.right - windowRect.left,
                 windowRect.bottom - windowRect.top, repaint);
}

// With recursive set, the flag is handed down as well, so the callback reaches the whole tree
// below as it stands now. Children added later are not covered.
void ZPWND::SetCallback(WindowCallback newCallback, uint8_t recursive)
{
    callback = newCallback;
    if (!recursive || !g_gui)
        return;
    ForEachChild([&](int32_t child) {
        g_gui->SetCallbackByIndex(child, newCallback, recursive);
        return true;
    });
}

// Works its way down like SetCallback.
void ZPWND::SetStyleFlag(uint32_t value, uint8_t recursive)
{
    styleValue = value;
    if (!recursive || !g_gui)
        return;
    ForEachChild([&](int32_t child) {
        g_gui->SetStyleFlagByIndex(child, value, recursive);
        return true;
    });
}

// The old font is released first. If no font comes back, textFont is null and lineHeight keeps its
// last value; a font that reports height 0 counts as 20, so that the line height is never zero.
void ZPWND::SetFont(const char* name)
{
    if (!g_graphics)
        return;
    if (textFont)
        g_graphics->ReleaseFont(textFont);
    textFont = g_graphics->CreateFont(name);
    if (textFont)
    {
        int32_t height = int32_t(textFont->GetLineHeight());
        lineHeight = height ? height : 20;
    }
}

// Drops the text layout and takes the highlight off unless this is the active window. It never
// sets a highlight, and then goes on through the children.
void ZPWND::RefreshActiveState()
{
    textLayoutValid = 0;
    if (g_gui)
    {
        ZPUID activeUid;
        g_gui->GetActiveWindow(&activeUid);
        if (!(uid == activeUid))
            highlighted = 0;
        ForEachChild([&](int32_t child) {
            g_gui->RefreshActiveStateByIndex(child);
            return true;
        });
    }
}

// Marks this window and the tree below it; nothing is deleted here.
void ZPWND::MarkDestroy()
{
    destroyMarked = 1;
    if (!g_gui)
        return;
    ForEachChild([&](int32_t child) {
        g_gui->MarkDestroyByIndex(child);
        return true;
    });
}

// Searches depth first, this window before its children, and stops at the first match. 0 means not
// found; -1 from a child is treated the same way.
int32_t ZPWND::FindById(int32_t wantedId)
{
    if (id == wantedId)
        return index;
    int32_t found = 0;
    if (!g_gui)
        return 0;
    ForEachChild([&](int32_t child) {
        int32_t r = g_gui->FindChildByIdByIndex(child, wantedId);
        if (r != 0 && r != -1)
        {
            found = r;
            return false;
        }
        return true;
    });
    return found;
}

// Gives the uid instead of the index, or a default uid if there is no such window.
ZPUID ZPWND::FindByIdUid(int32_t wantedId)
{
    int32_t found = FindById(wantedId);
    ZPUID result;
    if (found != 0 && found != -1 && g_gui)
        g_gui->GetWindowUid(&result, found);
    return result;
}

ZPUID ZPWND::GetChildUidUnderCursor()
{
    ZPUID result;
    int32_t found = GetChildUnderCursor();
    if (found && g_gui)
        g_gui->GetWindowUid(&result, found);
    // The registry has the last word: a uid it does not know is answered as a default one.
    if (!g_objectRegistry || !g_objectRegistry->IsValid(result))
        return ZPUID();
    return result;
}

// Asks the children for the deepest window at the cursor and falls back to this one. 0 means none.
int32_t ZPWND::GetChildUnderCursor()
{
    if (!g_gui)
        return 0;
    POINT cursor{};
    g_gui->GetCursorPos(&cursor);
    // A window with catchAll set claims the cursor before its children are asked.
    if (catchAll && IsPointInRect(windowRect, cursor.x, cursor.y))
        return index;
    int32_t candidate = 0;
    ForEachChild([&](int32_t child) {
        if (g_gui->IsWindowByIndex(child))
        {
            int32_t hit = g_gui->GetChildUnderCursorByIndex(child);
            // The loop goes on after a hit, so the last child hit wins. Children are drawn in list
            // order, which makes that the one on top.
            if (g_gui->IsWindowByIndex(hit))
                candidate = hit;
        }
        return true;
    });
    // Visibility and mouse transparency concern this window's own area only; its children have
    // been asked already.
    if (candidate == 0 && shown && !mouseTransparent)
    {
        // The offsets are added to the edges, so negative left and top values enlarge the area: an
        // edge at 10 with offset -2 becomes 8.
        RECT grown{windowRect.left + clientOffsetRect[0], windowRect.top + clientOffsetRect[1],
                   windowRect.right + clientOffsetRect[2], windowRect.bottom + clientOffsetRect[3]};
        if (IsPointInRect(grown, cursor.x, cursor.y))
            return index;
    }
    return candidate;
}

// Writes the window's properties as layout text, leaving out most that are unset. The lines are
// gathered in a local string and appended to the caller's buffer at the end, so what it already
// holds is kept.
bool ZPWND::WriteLayout(CString& buffer, int32_t)
{
    CString out;
    CString line;
    auto add = [&](const char* text) {
        out += text;
        out += "\r\n";
    };
    line.Format("\tclass \"%s\";", className.GetText());
    add(line.GetText());
    if (!styleName.IsEmpty())
    {
        line.Format("\twinstyle \"%s\";", styleName.GetText());
        add(line.GetText());
    }
    if (!idName.IsEmpty())
    {
        line.Format("\tid %s;", idName.GetText());
        add(line.GetText());
        line.Format("\tsid \"%s\";", idName.GetText());
        add(line.GetText());
    }
    if (!text.IsEmpty())
    {
        line.Format("\ttitle \"%s\";", text.GetText());
        add(line.GetText());
    }
    line.Format("\tbackcolor %d;", int32_t(backColour));
    add(line.GetText());
    // Positions are written relative to the parent's client area: a window at 70 in a parent
    // starting at 50 gives 20. Without a parent the origin stays at zero and the position is
    // absolute.
    RECT origin{};
    if (g_gui && parent != 0)
        g_gui->GetClientRectByIndex(parent, &origin);
    line.Format("\tpos %d, %d, %d, %d;", int(windowRect.left - origin.left), int(windowRect.top - origin.top),
                int(windowRect.right - windowRect.left), int(windowRect.bottom - windowRect.top));
    add(line.GetText());
    if (!stdBackground)
        add("nostdbackground;");
    if (invBorder)
        add("invborder;");
    if (moveLock)
        add("movelock;");
    // Several bits may be set at once; the lines come out in the order of this table.
    const struct
    {
        uint32_t bit;
        const char* name;
    } snaps[] = {{0x1, "snap_left;"},   {0x2, "snap_right;"},   {0x4, "snap_top;"},      {0x8, "snap_button;"},
                 {0x20, "snap_height;"}, {0x10, "snap_width;"}, {0x40, "snap_hcenter;"}, {0x80, "snap_vcenter;"}};
    for (const auto& snap : snaps)
        if (snapFlags & snap.bit)
            add(snap.name);
    if (!hotkey.IsEmpty())
    {
        line.Format("\thotkey \"%s\";", hotkey.GetText());
        add(line.GetText());
    }
    // Covers the four images of element 0; the other elements are not written here.
    const struct
    {
        GENERAL_TEXTURE* texture;
        const char* keyword;
    } images[] = {{elements[0].image, "sc_image"},
                  {elements[0].activeImage, "sc_imagea"},
                  {elements[0].disabledImage, "sc_imaged"},
                  {elements[0].mouseOverImage, "sc_imagemo"}};
    for (const auto& image : images)
        if (image.texture)
        {
            line.Format("\t%s c_back \"%s\";", image.keyword, image.texture->GetName());
            add(line.GetText());
        }
    buffer += out;
    return true;
}

// Adds borrowed pointers without taking references, so the list must not outlive the windows'
// textures. A texture used in several slots appears several times.
void ZPWND::CollectTextures(std::vector<GENERAL_TEXTURE*>& textures)
{
    for (ZPWND_ELEMENT& element : elements)
        for (GENERAL_TEXTURE* texture :
             {element.image, element.activeImage, element.disabledImage, element.mouseOverImage})
            if (texture)
                textures.push_back(texture);
    for (GENERAL_TEXTURE* texture : extraTextures)
        if (texture)
            textures.push_back(texture);
}

// Tries this window's own hotkey first, then the children in order, and stops at the first one
// that takes the key. The shown and disabled tests guard this window's hotkey alone: the children
// are asked even if it is hidden.
bool ZPWND::ProcessHotkey(int32_t keyCode)
{
    if ((stateFlags & 1u) && disabled == 0 && hotkeyAction != -1 && g_input &&
        g_input->IsKeyBound(hotkeyAction, keyCode))
    {
        NotifyClicked();
        // The key counts as taken even if NotifyClicked found nobody to tell.
        return true;
    }
    bool taken = false;
    if (!g_gui)
        return false;
    ForEachChild([&](int32_t child) {
        ZPWND* window = g_gui->GetWindowPtrByIndex(child);
        if (window && window->ProcessHotkey(keyCode))
        {
            taken = true;
            return false;
        }
        return true;
    });
    return taken;
}

// Turns the name into an action number, which the key test uses. Without a name or an input
// service the number is -1, meaning no hotkey.
void ZPWND::SetHotkey(const char* name)
{
    hotkey = name ? name : "";
    if (hotkey.IsEmpty() || !g_input)
        hotkeyAction = -1;
    else
        hotkeyAction = g_input->FindOrAddAction(hotkey.GetText(), nullptr, false);
}

// The combined cases must be tested before the single ones, or they would never be reached: clampU
// with mirrorV gives slot 6, not 1. On the same axis clamping goes before mirroring, so clampU
// with mirrorU gives slot 1. No flag at all gives -1.
int32_t ZPWND::PickAddressTechnique() const
{
    int slot = -1;
    if (clampU && clampV)
        slot = 0;
    else if (clampU && mirrorV)
        slot = 6;
    else if (clampU)
        slot = 1;
    else if (clampV && mirrorU)
        slot = 7;
    else if (clampV)
        slot = 2;
    else if (mirrorU && mirrorV)
        slot = 5;
    else if (mirrorU)
        slot = 3;
    else if (mirrorV)
        slot = 4;
    return slot < 0 ? -1 : addressTechniques[slot];
}

// Counts this window too, so one without a parent has depth 1 and its child depth 2. A parent of 0
// or -1 ends the chain.
int32_t ZPWND::GetDepth() const
{
    int32_t depth = 1;
    int32_t at = parent;
    // A broken parent chain must not loop for ever: the table has no more
    // windows than this.
    for (int guard = 0; at != 0 && at != -1 && g_gui && guard < (1 << 24); ++guard)
    {
        ++depth;
        at = g_gui->GetParentByIndex(at);
    }
    return depth;
}

// Tells one receiver, unlike Notify: the callback if there is one, else the listener. Only the
// callback gets the tag. False means that nobody was there to hear the click.
bool ZPWND::NotifyClicked()
{
    if (callback)
    {
        callback(index, WNDMSG_CLICKED, id, tag);
        return true;
    }
    if (listener)
    {
        listener->OnWindowMessage(index, WNDMSG_CLICKED, id, 0);
        return true;
    }
    return false;
}

// Stops at the first highlighted child; an index that no longer leads to a window is passed over.
bool ZPWND::IsAnyChildHighlighted()
{
    bool any = false;
    if (!g_gui)
        return false;
    ForEachChild([&](int32_t child) {
        ZPWND* window = g_gui->GetWindowPtrByIndex(child);
        if (window && window->IsHighlighted(0))
        {
            any = true;
            return false;
        }
        return true;
    });
    return any;
}
