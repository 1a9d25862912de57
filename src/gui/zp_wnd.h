#pragma once
// ZPWND: the base of every GUI window. A window is a property holder plus a
// message procedure; the GUI manager owns it, names it by its window index
// and delivers every message to WindowProc. wparam, lparam and results are
// pointer-sized: texts, records and handles travel in them.
//
// How a window handles its messages (every window class follows this):
//
// - Delivery. A message reaches a window through the manager and ends in its
//   virtual WindowProc(message, wparam, lparam): IGUI::SendMessageByIndex
//   and SendMessage (while a game is registered, gui_game.h, and a modal
//   group is open, the pointer messages 2000..2005, 2010, 2011 and 7015 for a
//   window outside the group go to the group's windows under the point
//   instead), or IGUI::DispatchMessage, which delivers as it is. A window
//   reaches other windows by index through the manager; it calls WindowProc
//   itself only on itself and on parts it owns outright (the standard
//   window's menu strip, the styled slider's buttons). The other virtual
//   operations (SetWindowPos, Show, ...) are calls of the manager, not
//   messages.
// - The procedure. WindowProc is one switch over the message. A class
//   handles the messages it owns and hands every other one, at the end of
//   its switch, to the procedure of its base class: ZPWNDSTD::StandardProc
//   for the widgets over the standard window, ZPWND::WindowProc for those
//   right over the base. Where the base must act first (the frame drawn
//   under the widget, a base field set before the widget reads it) the class
//   calls the base procedure first and then does its own part. A message the
//   class takes over completely does not reach the base; a class that takes
//   over the base as a whole (the menu bar, the graph editors) names the base
//   messages it keeps and broadcasts the others to its children.
// - The result. A query answers its value (a number, a flag, a pointer); a
//   setting or command answers 0 unless its message says otherwise. For the
//   pointer messages a result other than 0 means the window took the input:
//   routing through a modal group stops at the first window that answers so.
// - Telling the owner. A window never calls its parent's procedure. It tells
//   its owner, the window or screen that set itself as its listener
//   (WindowListener) or callback (WindowCallback), through Notify (listener,
//   then callback, with the window's own index), NotifyClicked (message 2
//   with its id) or the base's forwarding step (listener, then the callback,
//   or the children when there is no callback). A widget that must reach its
//   parent window sends it a message through the manager by index (the push
//   button's 4099).
// - Deletion. A listener or callback may destroy the window that called it,
//   and the manager deletes at once: after calling out, a window checks that
//   it still lives (by its uid or index) before it touches its fields again.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/win32/win_types.h"

#include <cstdint>
#include <vector>

class GENERAL_TEXTURE;
class ZP_FONTX;

// Messages of the window base and of the manager's input handling.
enum : uint32_t
{
    WNDMSG_DRAW = 0,
    WNDMSG_CREATE = 1,
    WNDMSG_CLICKED = 2,
    WNDMSG_DESTROY = 3,
    WNDMSG_SETBACKCOLOR = 4,
    WNDMSG_KEYDOWN = 6,
    WNDMSG_LOADBACKIMAGE = 7,
    WNDMSG_GETBACKIMAGE = 8,
    WNDMSG_SETID = 16,
    WNDMSG_SETBACKIMAGETEXTURE = 17,
    WNDMSG_SETSTDBACKGROUND = 18,
    WNDMSG_SETBACKTILING = 21,
    WNDMSG_SETTEXTURESCALE = 22,
    WNDMSG_SETEXTRATEXTURE = 23,
    WNDMSG_LOADCAPTIONIMAGE = 24,
    WNDMSG_GETEXTRATEXTURE = 25,
    WNDMSG_SETFLOATRECT = 26,
    WNDMSG_SETBORDERWIDTH = 28,
    WNDMSG_SETSHOWN = 30,
    WNDMSG_LOADEXTRATEXTURE0 = 31,
    WNDMSG_LOADEXTRATEXTURE1 = 32,
    WNDMSG_LOADEXTRATEXTURE3 = 33,
    WNDMSG_LOADEXTRATEXTURE2 = 34,
    WNDMSG_SETFONTCOLOR = 35,
    WNDMSG_SETTEXTALIGN = 36,
    WNDMSG_SETMSG37VALUE = 37,
    WNDMSG_SETHOVERTRACKING = 38,
    WNDMSG_WINDOWDESTROYED = 40,
    WNDMSG_CHAR = 41,
    WNDMSG_MOUSEWHEEL = 42,
    WNDMSG_SETGEOMETRYBACKGROUND = 43,
    WNDMSG_SETNOBACKFILTERING = 45,
    WNDMSG_SETMSG46FLAG = 46,
    WNDMSG_HASCAPTION = 47,
    WNDMSG_SETMSG55FLAG = 55,
    WNDMSG_SETMSG56PAIR = 56,
    WNDMSG_SETMSG57FLAG = 57,
    WNDMSG_SETMSG58FLAG = 58,
    WNDMSG_SETALPHA = 59,
    WNDMSG_SETNOTIFYPRESSES = 60,
    WNDMSG_GETBLOB = 62,
    WNDMSG_SETBLOB = 63,
    WNDMSG_SETBACKSOURCE = 64,
    WNDMSG_LOADBACKACTIVEIMAGE = 66,
    WNDMSG_SETELEMENTIMAGE = 73,
    WNDMSG_SETELEMENTACTIVEIMAGE = 74,
    WNDMSG_SETELEMENTDISABLEDIMAGE = 75,
    WNDMSG_SETELEMENTMOUSEOVERIMAGE = 76,
    WNDMSG_SETELEMENTTECHNIQUE = 77,
    WNDMSG_SETELEMENTCOLOR = 78,
    WNDMSG_SETELEMENTTILE = 79,
    WNDMSG_SETELEMENTSOURCE = 80,
    WNDMSG_SETVSCROLL = 81,
    WNDMSG_SETHSCROLL = 82,
    WNDMSG_SETVSCROLLBUTTONS = 87,
    WNDMSG_SETHSCROLLBUTTONS = 88,
    WNDMSG_SETVSCROLLBUTTONSIZE = 89,
    WNDMSG_SETHSCROLLBUTTONSIZE = 90,
    WNDMSG_SETMSG97FLAG = 97,
    WNDMSG_GETBACKCOLOR = 99,
    WNDMSG_HASCAPTION2 = 101,
    WNDMSG_ISNOSTDBACKGROUND = 103,
    WNDMSG_ISINVBORDER = 104,
    WNDMSG_ISMOVELOCK = 105,
    WNDMSG_SETBACKCUSTOMUV = 107,
    WNDMSG_SETBACKUV = 108,
    WNDMSG_DISABLE = 114,
    WNDMSG_SETBACKTINT = 115,
    WNDMSG_GETBORDERWIDTH = 117,
    WNDMSG_SETUSEWINDOWRECT = 118,
    WNDMSG_MOVED = 120,
    WNDMSG_RESIZED = 121,
    WNDMSG_SETFOCUS = 122,
    WNDMSG_KILLFOCUS = 123,
    WNDMSG_SETBUSY = 124,
    WNDMSG_GETBLOBSIZE = 126,
    WNDMSG_SETHITTEST = 131,
    WNDMSG_SETFADE = 132,
    WNDMSG_SETBORDERHIGHLIGHT = 140,
    WNDMSG_LOADVSCROLLENDIMAGE = 824,
    WNDMSG_LOADHSCROLLENDIMAGE = 825,
    WNDMSG_SETVSLIDERTILE = 833,
    WNDMSG_SETHSLIDERTILE = 834,
    WNDMSG_SETCLIPCHILDREN = 836,
    WNDMSG_SETSNAPOFFSET = 837,
    WNDMSG_GETSNAPOFFSET = 838,
    WNDMSG_CLOSEPOPUP = 1507,
    WNDMSG_LBUTTONDOWN = 2000,
    WNDMSG_RBUTTONDOWN = 2001,
    WNDMSG_MOUSEMOVE = 2003,
    WNDMSG_LBUTTONUP = 2004,
    WNDMSG_LBUTTONDBLCLK = 2005,
    WNDMSG_RBUTTONUP = 2010,
    WNDMSG_LBUTTONDOWN2 = 2011,
    WNDMSG_GETBACKTINT = 7011,
    WNDMSG_MOUSEENTER = 7015,
    WNDMSG_MOUSELEAVE = 7016,
    WNDMSG_SETHSCROLLBACKOFFSET = 7017,
    WNDMSG_SETBACKPAINTEXPAND = 7105,
    WNDMSG_SETTEXTOFFSETRECT = 7106,
    WNDMSG_SETCLIENTOFFSETRECT = 7107,
    WNDMSG_SETVSCROLLBACKOFFSET = 7108,
    WNDMSG_SETMSG9012FLAG = 9012,
    WNDMSG_SETNOHIGHLIGHT = 10314,
};

// Create flags the base stores (the standard window reads the others).
enum : uint32_t
{
    WNDFLAG_CAPTION = 0x1,
    WNDFLAG_BORDER = 0x2,
    WNDFLAG_NOSTDBACKGROUND = 0x4,
    WNDFLAG_CLOSEICON = 0x8,
    WNDFLAG_ACTIVATE = 0x10,
    WNDFLAG_CENTER = 0x20,
    WNDFLAG_TRANSPARENT = 0x80,
    WNDFLAG_100 = 0x100,
    WNDFLAG_INVBORDER = 0x200,
    WNDFLAG_MOVELOCK = 0x400,
    WNDFLAG_DRAGGABLE = 0x1000,
    WNDFLAG_BACKSHADOW = 0x4000,
};

constexpr uint32_t ZPWND_UID_KIND = 91;
constexpr uint32_t ZPWND_ELEMENT_COUNT = 19;

// A window's notification callback.
using WindowCallback = intptr_t (*)(int32_t windowIndex, uint32_t message, intptr_t wparam, intptr_t lparam);

// A window's notification listener: an object whose first operation takes
// the callback's arguments.
class WindowListener
{
public:
    virtual intptr_t OnWindowMessage(int32_t windowIndex, uint32_t message, intptr_t wparam, intptr_t lparam) = 0;

protected:
    ~WindowListener() = default;
};

struct ZPWND_ELEMENT
{
    uint32_t colour = 0xFF000000u;
    int32_t technique = -1;
    int32_t tileMode = 0;
    GENERAL_TEXTURE* image = nullptr;
    CString imageName;
    GENERAL_TEXTURE* activeImage = nullptr;
    GENERAL_TEXTURE* disabledImage = nullptr;
    GENERAL_TEXTURE* mouseOverImage = nullptr;
    uint8_t mouseOverMark = 0;
    uint8_t customUV = 0;
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ZPUID source;
};

// The child list: {childIndex, spare} entries with one iteration cursor.
struct WindowChild
{
    int32_t index;
    int32_t spare;
};

class ZPWND
{
public:
    ZPWND();
    virtual ~ZPWND();
    ZPWND(const ZPWND&) = delete;
    ZPWND& operator=(const ZPWND&) = delete;

    virtual intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam);
    virtual void SetActive(uint8_t active) { this->active = active; }
    virtual int32_t GetIndex() { return index; }
    virtual ZPUID GetUid() { return uid; }
    virtual void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint);
    virtual void SetWindowRect(const RECT& rect, int32_t repaint);
    virtual RECT GetClientRect() { return clientRect; }
    virtual RECT GetWindowRect() { return windowRect; }
    virtual int32_t GetParent() { return parent; }
    virtual CString GetText() { return text; }
    virtual int32_t GetTextBuffer(char* buffer, int32_t length);
    virtual int32_t GetTextLength();
    virtual bool IsChildOf(const ZPUID* parentUid);
    virtual bool IsChildOfIndex(int32_t parentIndex) { return parent == parentIndex; }
    virtual bool IsVisible() { return shown != 0; }
    virtual int32_t SetParent(int32_t parentIndex);
    virtual void SetText(const char* text);
    virtual void SetTooltip(const char* text) { tooltip = text; }
    virtual void SetSecondText(const char* text) { secondText = text; }
    virtual void Show(uint32_t mode);
    virtual bool HitTestCaption(POINT) { return false; }
    virtual bool IsPointInClient(POINT point);
    virtual bool IsPointInWindow(POINT point);
    virtual bool HitTestExtra(POINT) { return false; }
    virtual void AddChild(int32_t childIndex);
    virtual void RemoveChild(int32_t childIndex);
    virtual void BroadcastMessage(uint32_t message, intptr_t wparam, intptr_t lparam);
    virtual void MoveChildren();
    virtual void Offset(POINT delta, int32_t repaint);
    virtual void SetCallback(WindowCallback callback, uint8_t recursive);
    virtual void SetStyleFlag(uint32_t value, uint8_t recursive);
    virtual void UpdateBackgroundUV(intptr_t) {}
    virtual void UpdateTitleUV(intptr_t) {}
    virtual void SetFont(const char* name);
    virtual void SetExtraValue(int32_t value) { extraValue = value; }
    virtual void SetChildLimit(uint32_t count) { childLimit = count; }
    virtual void RefreshActiveState();
    virtual void MarkDestroy();
    virtual int32_t FindById(int32_t id);
    virtual ZPUID FindByIdUid(int32_t id);
    virtual ZPUID GetChildUidUnderCursor();
    virtual int32_t GetChildUnderCursor();
    virtual void OnCaptureEvent(intptr_t, intptr_t, intptr_t) {}
    virtual void ApplyStyleRecord(const void*, const void*) {}
    virtual bool BeginDrag() { return false; }
    virtual void EndDrag(int32_t) {}
    virtual void DragMove(int32_t) {}
    virtual bool WriteLayout(CString& buffer, int32_t length);
    virtual bool WriteIdDefinesExtra(CString&, int32_t, int32_t&) { return true; }
    virtual void CollectTextures(std::vector<GENERAL_TEXTURE*>& textures);
    virtual bool ProcessHotkey(int32_t keyCode);
    virtual uint8_t IsHighlighted(int32_t) { return highlighted; }

    // Stores the hotkey name and binds it to the input action of that name.
    void SetHotkey(const char* name);
    int32_t PickAddressTechnique() const;
    int32_t GetDepth() const;
    bool NotifyClicked();
    bool IsAnyChildHighlighted();
    // Told of every message but drawing that reaches the base procedure
    // (the tool's trace); null normally.
    using TraceHook = void (*)(ZPWND* window, uint32_t message, intptr_t wparam, intptr_t lparam);
    static inline TraceHook s_traceHook = nullptr;

    // Listener, then callback, with the window's index.
    void Notify(uint32_t message, intptr_t wparam, intptr_t lparam);

    // Walks the children in order. The visitor answers 1 (or true) to go on,
    // 0 (false) to stop, and WALK_GONE when this window was deleted during
    // the visit. Each walk has its own cursor, which RemoveChild keeps in
    // step, so removals of the current or an earlier child neither skip nor
    // repeat one, and nested walks do not disturb each other.
    static constexpr int WALK_GONE = -1;
    template <class Visit>
    void ForEachChild(Visit visit);

    // Fields (declaration order of the window record).
    uint8_t forceVScroll = 0;
    uint8_t showScrollBack = 1;
    uint8_t backShadow = 0;
    ZPUID uid;
    uint8_t msg9012Flag = 0;
    int32_t addressTechniques[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t snapFlags = 0;
    uint8_t msg97Flag = 0;
    uint8_t clampU = 0, clampV = 0, mirrorU = 0, mirrorV = 0;
    ZPWND_ELEMENT elements[ZPWND_ELEMENT_COUNT];
    uint8_t noBroadcast = 0;
    uint8_t hasCaption = 0;
    uint8_t msg46Flag = 0;
    int32_t level = 0;
    int32_t reserved = 0;
    uint8_t justCreated = 1;
    WindowCallback callback = nullptr;
    WindowListener* listener = nullptr;
    ZP_FONTX* captionFont = nullptr;
    GENERAL_TEXTURE* extraTextures[7] = {};
    uint8_t geometryBackground = 0;
    uint8_t noBackFiltering = 0;
    uint8_t shown = 1;
    uint8_t styleShadow = 0, titleTile = 1;
    uint8_t useWindowRect = 0;
    float floatRects[16][4] = {};
    int32_t shadowOffsetX = -6, shadowOffsetY = 7;
    uint32_t shadowColour = 0x60000000u;
    std::vector<WindowChild> children;
    // Cursors of the child walks in progress.
    std::vector<uint32_t*> childWalks;
    int32_t index = 0;
    int32_t parent = 0;
    uint32_t stateFlags = 0;
    uint32_t childLimit = 0xFFFFFFFFu;
    int32_t tag = 0;
    int32_t drawTechniqueState = -1;
    int32_t captionHeight = 22;
    int32_t borderWidth = 2;
    uint32_t backColour = 0xFF7F7F7Fu;
    int32_t lineHeight = 20;
    int32_t backTiling = 0;
    int32_t fontColour = -1;
    int32_t backTint = -1;
    float textureScale = 1.0f;
    int32_t textAlign = 0;
    int32_t msg37Value = 0;
    int32_t id = 0;
    ZP_FONTX* textFont = nullptr;
    CString tooltip, ownTooltipStyle, text, secondText, typeName, idName, className, styleName;
    RECT windowRect{};
    RECT clientRect{};
    POINT lastMove{};
    RECT menuRect{}, vScrollRect{}, hScrollRect{};
    RECT vButtonRects[2]{}, hButtonRects[2]{};
    int32_t vScrollButtonSize = 8, hScrollButtonSize = 8;
    RECT closeIconRect{};
    int32_t msg56Pair[2] = {0, 0};
    int32_t scrollBarWidths[2] = {16, 16};
    RECT virtualClientRect{};
    int32_t backPaintExpand[4] = {};
    RECT captionPaintExpand{};
    POINT clickOffset{2, 2};
    RECT captionRect{};
    uint32_t disabled = 0;
    float fade = 0.0f;
    uint8_t busy = 0;
    uint8_t active = 0;
    uint8_t destroyMarked = 0;
    uint8_t pressed = 0;
    uint8_t vButtonPressed[2] = {}, hButtonPressed[2] = {};
    uint8_t borderHighlight = 0, noHighlight = 0, modal = 0;
    uint8_t catchAll = 0;
    uint8_t mouseTransparent = 0;
    uint8_t createFlag100 = 0, invBorder = 0;
    uint8_t vScroll = 0, hScroll = 0, vScrollButtons = 0, hScrollButtons = 0;
    uint8_t stdBackground = 1;
    uint8_t highlighted = 0;
    uint8_t hoverTracking = 0;
    uint8_t moveLock = 0;
    uint8_t textLayoutValid = 0;
    uint8_t tabStop = 0;
    uint8_t flagA = 0, ownerDraw = 0, flagB = 0;
    uint8_t mouseOver = 0;
    uint8_t msg55Flag = 0, msg57Flag = 0, msg58Flag = 0, notifyPresses = 0;
    uint8_t clipChildren = 0;
    uint8_t childrenEnabled = 1;
    uint32_t styleValue = 0;
    std::vector<uint8_t> blob;
    int32_t thumbMinLength = 16;
    int32_t textOffsetRect[4] = {};
    int32_t clientOffsetRect[4] = {};
    int32_t vScrollBackOffset[4] = {}, hScrollBackOffset[4] = {};
    int32_t extraValue = 0;
    int32_t snapOffset[4] = {};
    int32_t hotkeyAction = -1;
    CString hotkey;

protected:
    // The forwarding step: listener, then the callback (all but message 0)
    // or the children.
    intptr_t Forward(uint32_t message, intptr_t wparam, intptr_t lparam);
    void Draw();
    // The busy overlay (element 18) centred on the client area while busy.
    void DrawBusyOverlay();
    // Element setters: an index of 19 or more (or a negative one) logs the
    // check line and changes nothing.
    bool CheckElement(intptr_t element, int line) const;
    GENERAL_TEXTURE* ReplaceTexture(GENERAL_TEXTURE*& slot, const char* fileName);
};

template <class Visit>
void ZPWND::ForEachChild(Visit visit)
{
    uint32_t cursor = 0;
    childWalks.push_back(&cursor);
    while (cursor < children.size())
    {
        int32_t child = children[cursor++].index;
        if (child == 0)
            break;
        int r = int(visit(child));
        if (r == WALK_GONE)
            return;   // this window is gone with its walk list
        if (r == 0)
            break;
    }
    childWalks.pop_back();
}

// Window-class registry: a registrar per class, linked at static
// initialisation, newest first. A library's classes are there when the
// program links the library (every engine library is linked whole): the
// toolkit's own, and the game's widgets of gui/game.
class WindowClassRegistrar
{
public:
    using CreateFunction = ZPWND* (*)();
    WindowClassRegistrar(const char* name, CreateFunction create);
    const char* GetName() const { return m_name; }
    ZPWND* Create() const { return m_create(); }
    const WindowClassRegistrar* Next() const { return m_next; }
    static const WindowClassRegistrar* Head();
    // The newest registrar of that name (any case), or null.
    static const WindowClassRegistrar* Find(const char* name);

private:
    const char* m_name;
    CreateFunction m_create;
    const WindowClassRegistrar* m_next;
};

// Windows of the base class made by the registry of "zpwnd" and by the
// manager for unknown class names.
ZPWND* CreateBaseWindow();
