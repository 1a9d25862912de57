/*
 * Turns input, layout scripts and caller requests into operations on a table of windows. Callers
 * name a window by uid or by table index, and both lead to a ZPWND pointer in m_windows; the
 * drawing list refers to the same windows by index. Focus, activation, hover, capture and movement
 * are remembered as uids and translated to an index when asked for. The screen, cursor and drawing
 * brackets are reached through GuiDisplay, which Init or SetDisplay binds. Layout builds share one
 * position rectangle and one scale, so nested builds depend on the order in which these are kept
 * and given back.
 */
#pragma once
// The GUI manager behind IGUI: the window table (blocks of 256 entries, index
// 0 never used), creation by registered class name, destruction, the drawing
// list, placement, and the frame step with its routing, activation, focus,
// capture and modal groups.

#include "Headers/igui.h"
#include "gui/gui_style.h"
#include "gui/zp_wnd.h"

#include <memory>
#include <vector>

// What the manager needs of the graphics service in the frame step: the
// screen, the cursor in pixels, the GUI scale of the 2D drawing and the
// drawing brackets. The game's display is the graphics service; tools and
// tests can give their own.
class GuiDisplay
{
public:
    // Virtual because the manager holds a display by base pointer, and a tool's own display may be
    // deleted through that type.
    virtual ~GuiDisplay() = default;
    virtual void GetScreenRect(RECT& out) = 0;
    // The position is in real pixels, not in scaled GUI units. With a drawing scale of 2, a thing
    // drawn at GUI x 320 appears at pixel 640, so the two must be brought to one unit before they
    // are compared.
    virtual void GetCursorPixels(int32_t& x, int32_t& y) = 0;
    // Scaling on with both factors = scale, or off (factors 1.0).
    virtual void SetGuiScaling(bool on, float scale) = 0;
    // The whole 2-D transform (switch and both factors), kept and given back
    // around a layout build.
    struct Transform
    {
        // The start values describe unscaled drawing: switch off and both factors neutral. A
        // default Transform can therefore be set as it is.
        bool scaled = false;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
    };
    // Take this before a layout build changes the transform. SetGuiScaling can't stand in for the
    // restore, as it sets both factors to one number: a state with scaleX 1.5 and scaleY 1.0 comes
    // back only through Set2DTransform.
    virtual Transform Get2DTransform() = 0;
    virtual void Set2DTransform(const Transform& transform) = 0;
    // The texture category of the texture loads that follow.
    virtual void SetTextureLoadOption(int32_t option) = 0;
    // The handle returned has to be kept until EndTechnique, which takes it together with the same
    // name. Calls made between the two are drawn under that technique.
    virtual int32_t BeginTechnique(const char* name) = 0;
    virtual void EndTechnique(const char* name, int32_t handle) = 0;
    // Linear magnification and minification on texture stages 0 and 1.
    virtual void SetLinearFiltering() = 0;
    // Pairs with EndScene. An early return between the two has to reach EndScene as well, or the
    // bracket stays open into the next frame.
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void ResetCursorTexture(const char* name) = 0;
};

// The display over the process graphics service (g_graphics).
class GraphicsGuiDisplay final : public GuiDisplay
{
public:
    // The class has no fields, so an instance carries nothing of its own: what a call answers
    // depends on the graphics service at that moment, not on when the object was built.
    void GetScreenRect(RECT& out) override;
    void GetCursorPixels(int32_t& x, int32_t& y) override;
    void SetGuiScaling(bool on, float scale) override;
    Transform Get2DTransform() override;
    void Set2DTransform(const Transform& transform) override;
    void SetTextureLoadOption(int32_t option) override;
    int32_t BeginTechnique(const char* name) override;
    void EndTechnique(const char* name, int32_t handle) override;
    void SetLinearFiltering() override;
    void BeginScene() override;
    void EndScene() override;
    void ResetCursorTexture(const char* name) override;
};

// The open popup (drop list or menu) and the window that opened it, as
// g_guiPopup holds it; the widgets keep it, the frame step closes it on a
// click elsewhere.
struct GuiPopupState
{
    // 0 stands for no open popup. It is free for that because index 0 never names a window.
    int32_t window = 0;
    int32_t related = 0;
};

// A free function, so hit tests on a plain rectangle need neither a window nor a manager.
bool IsPointInRect(const RECT& rect, int32_t x, int32_t y);

// The height n (a multiple of the line height) at which a text laid out in a
// box (int)(n x aspect) wide needs less than n: measure gives the layout's
// height for a box width. Ends for an empty text, an aspect of 0 and a
// measure that never shrinks: n stops growing once it passes the height of
// the text laid out one character a line.
int32_t FitTextHeight(int32_t lineHeight, float aspect, size_t textLength, int32_t (*measure)(void*, int32_t),
                      void* user);
void OffsetRect4(RECT& rect, const int32_t* delta);

// Not copyable, since m_parser is a unique_ptr. That also protects m_display: it can point at this
// object's own m_graphicsDisplay, and a memberwise copy would keep pointing into the first
// manager.
class GuiManager : public IGUI
{
public:
    // Constructor and destructor are only declared here. The code that destroys m_parser is
    // compiled where they are defined, and that place needs the full definition of ZP_PARSER.
    GuiManager();
    ~GuiManager() override;

    // Many operations below come in two forms, one taking a ZPUID and one taking a table index,
    // the latter usually with ByIndex in its name. Change the behaviour of one form and its twin
    // has to keep in step, as callers use whichever handle they hold.
    void SetTextureRect(int32_t index, const RECT* rect, uint8_t rectGiven, uint8_t flipU, uint8_t flipV) override;
    void Update() override;
    // The Win32 headers define CreateWindow, FindWindow, SendMessage, DispatchMessage,
    // GetClassName and MessageBox as macros. They must not be active when this class is read, or
    // the names are rewritten: the CreateWindow macro expects eleven arguments, while this method
    // takes eight.
    int32_t CreateWindow(const char* className, const char* title, uint32_t flags, int32_t x, int32_t y,
                                 int32_t width, int32_t height, int32_t parentIndex) override;
    // The window's children can outlast this call: they wait in m_orphans for the destruction pass
    // of the next frame step. Code that runs in between must not take a child's uid as gone just
    // because its parent was destroyed.
    void DestroyWindow(const ZPUID* uid) override;
    void DestroyWindowByIndex(int32_t index) override;
    void SetWindowRect(const ZPUID* uid, const RECT* rect, int32_t repaint) override;
    void MoveWindow(const ZPUID* uid, int32_t x, int32_t y) override;
    void SetWindowPos(const ZPUID* uid, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t repaint) override;
    void SetWindowRectByIndex(int32_t index, const RECT* rect, int32_t repaint) override;
    void MoveWindowByIndex(int32_t index, int32_t x, int32_t y) override;
    void SetWindowPosByIndex(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t repaint) override;
    bool ReorderWindows(const ZPUID* uid, const ZPUID* anchor) override;
    bool ReorderWindowsByIndex(int32_t index, int32_t anchorIndex) override;
    int32_t FindWindow(const char* className, const char* title) override;
    bool GetClientRect(const ZPUID* uid, RECT* out) override;
    bool GetClientRectByIndex(int32_t index, RECT* out) override;
    bool GetWindowRect(const ZPUID* uid, RECT* out) override;
    bool GetWindowRectByIndex(int32_t index, RECT* out) override;
    // The uid is written to storage the caller gives, as in the other methods with a ZPUID* out
    // parameter, so the result lives as long as the caller's variable.
    ZPUID* GetActiveWindow(ZPUID* out) override;
    ZPUID* GetParent(ZPUID* out, const ZPUID* uid) override;
    int32_t GetParentByIndex(int32_t index) override;
    int32_t GetTextBuffer(const ZPUID* uid, char* buffer, int32_t length) override;
    int32_t GetText(const ZPUID* uid, CString* out) override;
    int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) override;
    int32_t GetTextByIndex(int32_t index, CString* out) override;
    int32_t GetTextLength(const ZPUID* uid) override;
    int32_t GetTextLengthByIndex(int32_t index) override;
    bool IsChildOf(const ZPUID* uid, const ZPUID* parent) override;
    bool IsChildOfByIndex(int32_t index, int32_t parentIndex) override;
    bool IsWindow(const ZPUID* uid) override;
    bool IsWindowByIndex(int32_t index) override;
    bool IsVisible(const ZPUID* uid) override;
    bool IsVisibleByIndex(int32_t index) override;
    bool SetActiveWindow(const ZPUID* uid, uint8_t force) override;
    bool SetActiveWindowByIndex(int32_t index, uint8_t force) override;
    ZPUID* SetParent(ZPUID* out, const ZPUID* uid, const ZPUID* parent) override;
    int32_t SetParentByIndex(int32_t index, int32_t parentIndex) override;
    bool SetText(const ZPUID* uid, const char* text) override;
    bool SetTextByIndex(int32_t index, const char* text) override;
    void SetTextById(const GuiUids* uids, int32_t id, const char* text) override;
    void SetTextByIdIndexes(const GuiIndexes* indexes, int32_t id, const char* text) override;
    // The arguments after format are C varargs, which the compiler passes without conversion to
    // what the format expects. A float arrives as a double, and a CString object must be given as
    // its character pointer. format has to stay the last named parameter, as va_start works from
    // it.
    void SetTextByIdFormat(const GuiUids* uids, int32_t id, const char* format, ...)
        override;
    void SetTextByIdIndexesFormat(const GuiIndexes* indexes, int32_t id, const char* format, ...)
        override;
    void SetFont(const ZPUID* uid, const char* fontName) override;
    void SetFontByIndex(int32_t index, const char* fontName) override;
    void SetTooltip(const ZPUID* uid, const char* text) override;
    void SetTooltipByIndex(int32_t index, const char* text) override;
    void SetTooltipTextId(const ZPUID* uid, const char* textId) override;
    void SetTooltipTextIdByIndex(int32_t index, const char* textId) override;
    void SetWindowTooltipStyle(int32_t index, const char* styleName) override;
    void SetSecondTextByIndex(int32_t index, const char* text) override;
    void ShowWindow(const ZPUID* uid, uint32_t mode) override;
    void ShowWindowByIndex(int32_t index, uint32_t mode) override;
    // wparam, lparam and the result are intptr_t, wide enough to carry a pointer. Storing one of
    // them in an int32_t on the way would cut off the upper half of an address in a 64-bit build.
    intptr_t DispatchMessage(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void OffsetWindow(const ZPUID* uid, POINT delta, int32_t repaint) override;
    void OffsetWindowByIndex(int32_t index, POINT delta, int32_t repaint) override;
    intptr_t SendMessageById(const GuiUids* uids, int32_t id, uint32_t message, intptr_t wparam,
                                     intptr_t lparam) override;
    intptr_t SendMessageByIdIndexes(const GuiIndexes* indexes, int32_t id, uint32_t message, intptr_t wparam,
                                            intptr_t lparam) override;
    intptr_t SendMessage(const ZPUID* uid, uint32_t message, intptr_t wparam, intptr_t lparam) override;
    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetCallback(const ZPUID* uid, WindowCallback callback, uint8_t recursive) override;
    void SetCallbackByIndex(int32_t index, WindowCallback callback, uint8_t recursive) override;
    void SetStyleFlag(const ZPUID* uid, uint32_t value, uint8_t recursive) override;
    void SetStyleFlagByIndex(int32_t index, uint32_t value, uint8_t recursive) override;
    void SetCallbackData(const ZPUID* uid, WindowListener* listener) override;
    void SetCallbackDataByIndex(int32_t index, WindowListener* listener) override;
    void Reserved1() override;
    void Reserved2() override;
    WindowCallback GetCallbackByIndex(int32_t index) override;
    WindowListener* GetCallbackDataByIndex(int32_t index) override;
    POINT* GetCursorPos(POINT* out) override;
    bool GetWindowUnderCursor(ZPUID* out) override;
    int32_t GetWindowUnderCursorByIndex() override;
    bool GetTopWindowUidAt(ZPUID* out, int32_t x, int32_t y) override;
    int32_t GetTopWindowAt(int32_t x, int32_t y) override;
    // The layout builders differ in where the script comes from (a file name, text in memory, an
    // open parser) and in whether out receives uids or indexes. Callback, parent and style value
    // have the same place in each, so one form can be exchanged for another.
    bool LoadLayout(GuiUids* out, const char* fileName, WindowCallback callback, const ZPUID* parent,
                    uint32_t styleValue) override;
    bool LoadLayoutFile(const char* fileName, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                        uint32_t styleValue) override;
    char* OpenLayoutFile(const char* fileName) override;
    // Despite its name this takes a file name. The forms that are handed the script text itself
    // are ParseLayoutText and ParseLayoutTextAndBuild.
    bool LoadLayoutFromText(GuiUids* out, const char* fileName, WindowCallback callback, const ZPUID* parent,
                            uint32_t styleValue) override;
    bool BuildWindowsFromScript(ZP_PARSER* parser, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                                uint32_t styleValue) override;
    bool ParseLayoutText(const char* text, GuiUids* out, WindowCallback callback, const ZPUID* parent,
                         uint32_t styleValue) override;
    bool ParseLayoutTextAndBuild(const char* text, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                                 uint32_t styleValue) override;
    void RegisterKeywords(ZP_PARSER* parser) override;
    ZP_PARSER* GetParserData() override;
    int32_t GetWindowId(const ZPUID* uid) override;
    int32_t GetWindowIdByIndex(int32_t index) override;
    void FocusWindowByIndex(int32_t index) override;
    bool IsFocusedWindowFlagSet() override;
    void AddTooltipWindow(int32_t index) override;
    void RemoveTooltipWindow(int32_t index) override;
    int32_t AddStyle(const char* name, const char* texBackground, const char* texTitle, const char* texCorners,
                     const char* texHBorder, const char* texVBorder, const char* texClose, int32_t borderWidth,
                     int32_t backTiling, float scale) override;
    // The styles live in the vector m_styles. When it grows, its elements move, so the address of
    // a style should be used at once and not kept across a call that can add styles; keep the
    // index or the name instead.
    const GuiStyle* GetStyle(int32_t index) override;
    bool StubStyle(const char* a, const char* b, const char* c, const char* d, int32_t e, int32_t f, int32_t g,
                   int32_t h) override;
    bool ApplyStyle(int32_t index, const char* name, float scale) override;
    bool SetStyleScale(const char* name, float scale) override;
    bool LoadStyles(const char* fileName) override;
    int32_t GetStyleCount() override;
    const GuiStyle* FindStyleRecord(const char* name) override;
    bool AddStyleFromWindow(const char* name, int32_t index) override;
    RECT* GetVirtualScreenRect(RECT* out) override;
    void AddDestroyListener(int32_t index, int32_t ignored) override;
    void RemoveDestroyListener(int32_t index, int32_t ignored) override;
    void SetChildLimitByIndex(int32_t index, uint32_t count) override;
    void RefreshActiveStateByIndex(int32_t index) override;
    void ProcessKeyboard(uint32_t message, uintptr_t wparam) override;
    void AddMessageListener(int32_t index, uint32_t message) override;
    void RemoveMessageListener(int32_t index, uint32_t message) override;
    // The request is only noted here, and a later frame step opens the box. The members behind it
    // have room for one request, not for a queue.
    void RequestMessageBox(const char* text, const char* title, int32_t owner, int32_t value,
                           uint8_t noButton) override;
    void SetLevel(const ZPUID* uid, int32_t value) override;
    void SetLevelByIndex(int32_t index, int32_t value) override;
    void SortDrawOrder() override;
    void MarkDestroyByIndex(int32_t index) override;
    int32_t FindIndexById(const GuiIndexes* indexes, int32_t id) override;
    int32_t FindChildByIdByIndex(int32_t index, int32_t id) override;
    void AddKeyboardHook(GuiKeyboardHook hook) override;
    void RemoveKeyboardHook(GuiKeyboardHook hook) override;
    bool GetTooltipByIndex(int32_t index, CString* out) override;
    int32_t GetChildUnderCursor(const ZPUID* uid) override;
    int32_t GetChildUnderCursorByIndex(int32_t index) override;
    void SetWindowFlagA(const ZPUID* uid, uint8_t value) override;
    void SetWindowFlagAByIndex(int32_t index, uint8_t value) override;
    void SetWindowFlagB(const ZPUID* uid, uint8_t value) override;
    void SetWindowFlagBByIndex(int32_t index, uint8_t value) override;
    void SetWindowFlagC(const ZPUID* uid, uint8_t value) override;
    void SetWindowFlagCByIndex(int32_t index, uint8_t value) override;
    void ForwardToActiveWindow(intptr_t a, intptr_t b, intptr_t c) override;
    const char* GetFocusText() override;
    void SetFocusText() override;
    void SetFocus(const ZPUID* uid) override;
    void SetFocusByIndex(int32_t index) override;
    void FadeInTitleScreen() override;
    void LoadTitleScreen() override;
    void ReleaseTitleScreen() override;
    intptr_t SetMessageHookTarget(void* owner, int32_t commandId) override;
    void MessageBox(const char* text, const char* title, int32_t owner, int32_t value, uint8_t noButton) override;
    void MessageBoxText(const char* textId, const char* title, int32_t owner, int32_t value,
                        uint8_t noButton) override;
    void ShowColorSelector(int32_t owner, int32_t value, uint32_t colour, WindowCallback callback,
                           const char* layoutFile) override;
    void SetColorSelectorColour(uint32_t colour) override;
    void SetWindowId(const ZPUID* uid, int32_t id) override;
    void SetWindowIdByIndex(int32_t index, int32_t id) override;
    void BroadcastMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void EnableTooltips(uint8_t on) override;
    void ShowTooltip(int32_t index, uint8_t show, const char* text) override;
    bool IsTooltipShown() override;
    bool FitTextRect(RECT* rect, const char* text, const char* fontName, float aspect) override;
    void HideTooltip() override;
    bool WriteLayoutByIndex(int32_t index, CString* buffer, int32_t length) override;
    bool WriteWindowIdHeader(int32_t index, const char* layoutPath, int32_t firstId) override;
    bool WriteWindowIdsByIndex(int32_t index, CString* buffer, int32_t length, int32_t* counter) override;
    const char* GetSidByIndex(int32_t index) override;
    void SetSidByIndex(int32_t index, const char* text) override;
    const char* GetRegisteredClassByIndex(int32_t index) override;
    void SetSnap(const ZPUID* uid, uint32_t flags) override;
    void SetSnapByIndex(int32_t index, uint32_t flags) override;
    uint32_t GetSnap(const ZPUID* uid) override;
    uint32_t GetSnapByIndex(int32_t index) override;
    void StartWindowMove(const ZPUID* uid) override;
    void BringToFront(const ZPUID* uid) override;
    void BringChildToFront(const ZPUID* parent, const ZPUID* child) override;
    void BringToFrontByIndex(int32_t index) override;
    void BringChildToFrontByIndex(int32_t parentIndex, int32_t childIndex) override;
    void SendToBack(const ZPUID* uid) override;
    void SendToBackByIndex(int32_t index) override;
    void PlaceBelow(const ZPUID* uid, const ZPUID* other) override;
    void PlaceBelowByIndex(int32_t index, int32_t otherIndex) override;
    void SetInputLock(uint8_t value) override;
    bool CreateMessageWindow(const char* text, const char* title) override;
    void CenterWindow(int32_t index) override;
    void SetTooltipStyle(const char* styleName) override;
    void SetWindowField(const ZPUID* uid, int32_t value) override;
    void SetWindowFieldByIndex(int32_t index, int32_t value) override;
    // A push has to be matched by a pop. The overlay in use sits in m_cursorOverlay, apart from
    // the stack of the others, so both have to change together.
    void PushCursorOverlay() override;
    void PopCursorOverlay() override;
    void SetCursorOverlay(GuiCursorOverlay* overlay) override;
    bool IsClassByIndex(int32_t index, const char* name) override;
    const char* GetClassNameByIndex(int32_t index) override;
    ZPWND* GetWindowPtr(const ZPUID* uid) override;
    ZPWND* GetWindowPtrByIndex(int32_t index) override;
    // The two forms answer differently: this one gives a bool, SetCaptureByIndex an int32_t.
    // Exchanging one for the other therefore needs a look at how the result is used.
    bool SetCapture(const ZPUID* uid) override;
    int32_t SetCaptureByIndex(int32_t index) override;
    bool GetCapture(ZPUID* out) override;
    int32_t GetCaptureIndex() override;
    bool ReleaseCapture() override;
    int32_t GetTag(const ZPUID* uid) override;
    int32_t GetTagByIndex(int32_t index) override;
    bool IsWindowEnabled(const ZPUID* uid) override;
    bool IsWindowEnabledByIndex(int32_t index) override;
    void EnableWindow(const ZPUID* uid, uint8_t enable) override;
    void EnableWindowByIndex(int32_t index, uint8_t enable) override;
    void EnableWindowById(const GuiUids* uids, int32_t id, uint8_t enable) override;
    void EnableWindowByIdIndexes(const GuiIndexes* indexes, int32_t id, uint8_t enable) override;
    // The key given here is the handle for PopModalGroup, so the code that opens a group has to
    // remember it. It is the caller's number and not a position in m_modalGroups.
    bool PushModalGroup(int32_t key, const GuiUids* uids) override;
    bool PushModalGroupByIndexes(int32_t key, const GuiIndexes* indexes) override;
    bool PopModalGroup(int32_t key) override;
    // The Group calls take no key, so the caller can't choose a group: they concern the current
    // one. IsModalGroupCurrent tells whether there is one.
    bool GroupAddUids(const GuiUids* uids) override;
    bool GroupAddUid(const ZPUID* uid) override;
    bool GroupAddIndexes(const GuiIndexes* indexes) override;
    bool GroupAddIndex(int32_t index) override;
    bool GroupRemoveUid(const ZPUID* uid) override;
    bool GroupRemoveIndex(int32_t index) override;
    bool GroupRemoveUids(const GuiUids* uids) override;
    bool GroupRemoveIndexes(const GuiIndexes* indexes) override;
    bool GroupClear() override;
    intptr_t RouteMessage(const ZPUID* uid, uint32_t message, intptr_t x, intptr_t y) override;
    intptr_t RouteMessageByIndex(int32_t index, uint32_t message, intptr_t x, intptr_t y) override;
    bool IsPointInWindow(const ZPUID* uid, int32_t x, int32_t y) override;
    bool IsPointInWindowPt(const ZPUID* uid, POINT point) override;
    bool IsPointInWindowByIndex(int32_t index, int32_t x, int32_t y) override;
    bool IsPointInWindowPtByIndex(int32_t index, POINT point) override;
    void SetTag(const ZPUID* uid, int32_t tag) override;
    void SetTagByIndex(int32_t index, int32_t tag) override;
    int32_t GetTextAsInt(const ZPUID* uid, int32_t defaultValue, int32_t radix) override;
    int32_t GetTextAsIntByIndex(int32_t index, int32_t defaultValue, int32_t radix) override;
    uint32_t GetTextAsUInt(const ZPUID* uid, uint32_t defaultValue, int32_t radix) override;
    uint32_t GetTextAsUIntByIndex(int32_t index, uint32_t defaultValue, int32_t radix) override;
    double GetTextAsFloat(const ZPUID* uid, double defaultValue) override;
    double GetTextAsFloatByIndex(int32_t index, double defaultValue) override;
    void SetTextInt(const ZPUID* uid, int32_t value, int32_t radix) override;
    void SetTextIntByIndex(int32_t index, int32_t value, int32_t radix) override;
    void SetTextUInt(const ZPUID* uid, uint32_t value, int32_t radix) override;
    void SetTextUIntByIndex(int32_t index, uint32_t value, int32_t radix) override;
    void SetTextFloat(const ZPUID* uid, double value) override;
    void SetTextFloatByIndex(int32_t index, double value) override;
    void SetHotkeyByIndex(int32_t index, const char* name) override;
    int32_t GetWindowIndex(const ZPUID* uid) override;
    bool IndexesToUids(GuiUids* out, const GuiIndexes* indexes) override;
    bool UidsToIndexes(GuiIndexes* out, const GuiUids* uids) override;
    ZPUID* CreateWindowByUid(ZPUID* out, const char* className, const char* title, uint32_t flags, int32_t x,
                                     int32_t y, int32_t width, int32_t height, const ZPUID* parent) override;
    ZPUID* FindById(ZPUID* out, const GuiUids* uids, int32_t id) override;
    ZPUID* GetChildUidById(ZPUID* out, const ZPUID* uid, int32_t id) override;
    // The list is passed non-const, unlike in the other calls that take uids, so don't count on
    // its contents after the call.
    bool DestroyWindowArray(GuiUids* uids) override;
    ZPUID* GetWindowUid(ZPUID* out, int32_t index) override;
    bool IsDraggedWindow(const ZPUID* uid) override;
    bool IsDraggedWindowByIndex(int32_t index) override;
    int32_t GetDraggedWindowIndex() override;
    void GetClassName(CString* out, const ZPUID* uid) override;
    void GetClassNameByIndexStr(CString* out, int32_t index) override;
    // The bytes have the type that ShowWindows takes as show, so the visibility of a set of
    // windows can be recorded and given back later. The uid list must then be the same and in the
    // same order, since the bytes carry no uids.
    bool GetVisibility(const GuiUids* uids, CDynamicArray<uint8_t>* out) override;
    bool ShowWindows(const GuiUids* uids, const CDynamicArray<uint8_t>* show, uint32_t mode) override;
    // Manager-only operations.
    void SetTextureRectEx(int32_t index, const RECT* rect, uint8_t rectGiven, uint8_t flipU, uint8_t flipV,
                                  uint8_t fitWindow) override;
    // Init also binds the graphics display and registers the input actions, so a display set with
    // SetDisplay before it is replaced. Without a graphics service, call SetDisplay and
    // RegisterInputActions instead.
    bool Init() override;
    void Shutdown() override;
    // Taking an index can enlarge m_windows. ZPWND pointers stay good, because only the slots that
    // hold them move, but a reference to a slot or an iterator into the table does not survive.
    int32_t AllocWindowIndex() override;
    void DestroyChildren(int32_t index, uint8_t all) override;
    void FocusNextSibling() override;
    int32_t GetLevelByIndex(int32_t index) override;
    int32_t AssignLevels(int32_t index, int32_t level) override;

    ZPWND* CreateWindowByClass(const char* name);
    void CenterWindowAxes(int32_t index, uint8_t horizontal, uint8_t vertical);
    void DrawWindows();

    // Finds or adds the twelve GUI input actions and binds their keys (Init
    // does it; tools and tests without a graphics service call it).
    void RegisterInputActions();
    // Binds a display without a graphics service (tools and tests); null
    // unbinds. Init binds the graphics service's own.
    void SetDisplay(GuiDisplay* display) { m_display = display; }
    // Null until a display is bound, and again after SetDisplay(nullptr), so test the result
    // before use. The manager keeps a plain pointer: a display given by a tool has to outlive its
    // binding.
    GuiDisplay* GetDisplay() const { return m_display; }

    // The layout interpreter: reads window blocks until the end of the text
    // (parent 0) or one block (a parent: a nested block).
    bool RunGuiScript(ZP_PARSER& parser, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                      uint32_t styleValue);
    // The position rectangle the blocks of a build share, and the scale of
    // the last build.
    RECT GetLayoutRect() const { return m_layoutRect; }
    // There is one rectangle for the whole manager, not one per build. Code that starts a build
    // inside another has to take the old value with GetLayoutRect and set it again, or the
    // remaining outer blocks are placed from the inner one.
    void SetLayoutRect(const RECT& rect) { m_layoutRect = rect; }
    float GetLayoutScale() const { return m_layoutScale; }
    // The GUI scale the styles compare with 1.0 (the frame step sets it).
    void SetGuiScale(float scale) { m_guiScale = scale; }

    // Read-only views for tools and tests.
    struct DrawEntry
    {
        // The entry holds a plain index and no uid. It has to leave the list when its window goes,
        // or it would refer to an empty slot or to whatever window sits there later.
        int32_t windowIndex;
        int32_t order;
    };
    // The list itself, not a copy. Creating, destroying or reordering windows changes it, so don't
    // keep an iterator or an entry's address across such calls.
    const std::vector<DrawEntry>& GetDrawList() const { return m_drawList; }
    // Counts slots, empty ones included, whereas GetLiveCount counts windows. With one block of
    // 256 entries and three windows the two give 256 and 3. Use this one as the bound of a loop
    // over indexes, start at 1 and skip the empty slots.
    uint32_t GetCapacity() const { return uint32_t(m_windows.size()); }
    uint32_t GetLiveCount() const { return m_liveCount; }
    int32_t IndexForUid(const ZPUID& uid);
    // The uid is looked up at each call, so the answer follows what the table holds now. These
    // getters can't be const because IndexForUid isn't.
    int32_t GetHoverIndex() { return IndexForUid(m_hoverUid); }
    int32_t GetFocusIndex() { return IndexForUid(m_focusUid); }
    int32_t GetActiveIndex() { return IndexForUid(m_activeUid); }
    int32_t GetMoveIndex() { return IndexForUid(m_moveUid); }
    int32_t GetLastOverIndex() { return IndexForUid(m_lastOverUid); }
    // A copy of the position the manager last stored. It doesn't ask the display, so it can lag
    // behind the real cursor between frame steps.
    POINT GetStoredCursor() const { return m_cursorPos; }
    float GetGuiScale() const { return m_guiScale; }
    // Starts at -1, not at 0 as the popup state does, so a test for "none" that compares only with
    // 0 would miss it.
    int32_t GetTooltipIndex() const { return m_tooltipIndex; }
    // Counts the groups kept, which is a different question from whether one is current:
    // m_currentGroup can be -1 while this is above 0.
    uint32_t GetModalGroupCount() const { return uint32_t(m_modalGroups.size()); }
    bool IsModalGroupCurrent() const { return m_currentGroup >= 0; }
    // which must be 0 to 11, as the array is read without a range check. An entry stays -1 until
    // its action has been registered.
    int32_t GetActionId(int32_t which) const { return m_actions[which]; }
    // The cursor remembered by the move step (one per process).
    static POINT s_lastMoveCursor;
    // The tooltip timer the standard window advances while a new tooltip
    // waits for the delay; the manager resets it.
    static float s_tooltipTimer;
    static float GetTooltipDelay();
    // The number of frame steps run (one per GUI frame); the buttons handle
    // at most one press per frame by it.
    static inline uint32_t s_frameNumber = 1;
    // The message window a request waits to open, the title screen, and the
    // information window of CreateMessageWindow.
    bool IsMessageBoxPending() const { return m_boxPending != 0; }
    // Starts at 0 with a new manager. It says nothing about whether the textures are loaded;
    // HasTitleScreen answers that.
    float GetTitleFade() const { return m_titleFade; }
    // Both textures must be there: with the first loaded and the second null the answer is false,
    // so code that draws the pair needs only this one test.
    bool HasTitleScreen() const { return m_titleTextures[0] && m_titleTextures[1]; }
    // Static, so one value serves the whole process, even with several managers. Being inline it
    // is also defined here, while s_lastMoveCursor and s_tooltipTimer each need a definition in
    // one source file.
    static inline int32_t s_infoWindow = 0;
    // A bare address that doesn't keep its object alive. An owner that goes away has to be taken
    // out first, and the command id beside it belongs to the same registration.
    static inline void* s_hookOwner = nullptr;
    static inline int32_t s_hookCommand = 0;

private:
    struct ModalGroup
    {
        int32_t key;
        // Members are kept as uids, so a group can still name a window that has since been
        // destroyed. Resolve each uid before using it.
        std::vector<ZPUID> uids;
    };

    // An index from a caller can be 0, negative or beyond the table, and operator[] of a vector
    // checks none of that. The range has to be tested before the slot is read, and the slot for
    // null after that.
    bool IsLive(int32_t index) const;
    ZP_PARSER& Parser();
    bool RunLayoutBlock(ZP_PARSER& parser, GuiIndexes* out, WindowCallback callback, int32_t& running,
                        uint32_t styleValue);
    // The block is passed as void* to keep its type out of this header. The compiler can't check
    // it, so this method, CloseLayoutBlock and their caller have to agree on the type behind the
    // pointer.
    int32_t CreateLayoutWindow(void* block);
    // running is taken by reference here and in RunLayoutBlock, so what one block leaves in it is
    // what the next one starts from. Passing a copy would break that chain.
    void CloseLayoutBlock(void* block, WindowCallback callback, int32_t& running, uint32_t styleValue);
    void ApplyLayoutStyle(int32_t index, const char* styleName);
    ZPWND* Window(int32_t index) const;
    bool UidIsValid(const ZPUID* uid) const;
    ZPWND* WindowOfUid(const ZPUID* uid);
    int32_t IndexOfUidPtr(const ZPUID* uid);
    ZPUID UidOf(int32_t index) const;

    // Drawing list with its iteration cursor.
    void DrawListAppend(int32_t index, int32_t order);
    // Removing an entry moves the later ones down by one, so the walk cursors have to move too.
    // With a cursor at 5 and entry 2 removed, the cursor must become 4, or the walk passes over
    // one entry.
    bool DrawListRemove(int32_t index);
    int32_t DrawListFind(int32_t index) const;
    // The reverse of a removal: entries from position on move up by one. A cursor behind that
    // point must go up as well, or the walk visits an entry twice.
    void DrawListInsert(size_t position, int32_t index, int32_t order);

    // Frame steps.
    void OpenPendingMessageBox();
    void ReadButtons(int& left, int& right);
    void LeftPress(bool doubleClick);
    void LeftRelease();
    void RightButton(bool press);
    void MoveStep();
    void DestructionPass();
    void DrawFrame(float scale);
    // The group lies inside the vector m_modalGroups. Pushing or popping a group can move or
    // destroy it, so ask again after such a call and don't keep the pointer.
    ModalGroup* CurrentGroup();
    void MakeFirstGroupUidActive();

    ZPUID m_moveUid;
    ZPUID m_dragUid;
    // Points either at m_graphicsDisplay below or at a display from outside, so it must not be
    // deleted through this pointer.
    GuiDisplay* m_display = nullptr;
    GraphicsGuiDisplay m_graphicsDisplay;
    std::vector<DrawEntry> m_drawList;
    // Cursors of the drawing-list walks in progress; removals and
    // insertions keep them in step.
    std::vector<uint32_t*> m_drawWalks;
    // Walks can nest: a visit may start a second walk, and each has its own cursor in m_drawWalks.
    // A cursor must be taken out when its walk ends, on every path, or later changes to the list
    // would write through a dead pointer. The template's body has to be visible wherever it is
    // used.
    template <class Visit>
    void WalkDrawList(Visit visit);
    ZPUID m_focusUid;
    int32_t m_interfaceTechnique = -1;
    // Raw pointers, so the vector frees no windows when it is cleared. Destruction has to delete
    // the window, empty its slot and keep m_liveCount in step.
    std::vector<ZPWND*> m_windows;
    uint32_t m_liveCount = 0;
    ZPUID m_hoverUid;
    ZPUID m_activeUid;
    int32_t m_actions[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CString m_tooltipStyle;
    POINT m_moveAnchor{};
    POINT m_cursorPos{};
    // This list and the three listener lists below hold plain indexes. A window's index has to be
    // removed from them when the window goes, or the entry would later stand for another window. A
    // handler may also change a list while it is being gone through, which invalidates iterators.
    std::vector<int32_t> m_tooltipWindows;
    std::vector<int32_t> m_destroyListeners;
    std::vector<int32_t> m_charListeners;
    std::vector<int32_t> m_keyListeners;
    std::vector<GuiKeyboardHook> m_keyboardHooks;
    CString m_textBuffer;
    // Holds overlays by raw pointer, so an overlay has to stay alive as long as it is on the stack
    // or current.
    std::vector<GuiCursorOverlay*> m_overlayStack;
    GuiCursorOverlay* m_cursorOverlay = nullptr;
    int32_t m_tooltipIndex = -1;
    uint8_t m_tooltipsEnabled = 1;
    // Has a real size from the start, so placement against the screen has something to work with
    // before a display has been asked.
    RECT m_screenRect{0, 0, 1280, 1024};
    float m_guiScale = 1.0f;
    ZPUID m_captureUid;
    ZPUID m_lastOverUid;
    uint8_t m_inputLock = 1;
    std::vector<ModalGroup> m_modalGroups;
    // A position in m_modalGroups and not a pointer, so it survives growth of the vector. Removing
    // a group at a lower position shifts it: if it is 2 and group 0 goes, it must become 1.
    int32_t m_currentGroup = -1;
    // Children of explicitly destroyed windows, destroyed by the next frame
    // step's destruction pass.
    std::vector<ZPUID> m_orphans;
    // Layout scripts and styles.
    std::unique_ptr<ZP_PARSER> m_parser;
    // Styles are stored by value and found by position or by name. Removing or reordering entries
    // would change the meaning of every index already handed out.
    std::vector<GuiStyle> m_styles;
    RECT m_layoutRect{};
    // Holds outer rectangles while inner blocks are built. Pushes and pops must balance on the
    // failure paths too, or later windows are placed from the wrong rectangle.
    std::vector<RECT> m_layoutRectStack;
    float m_layoutScale = 1.0f;
    uint8_t m_boxPending = 0, m_boxNoButton = 0;
    // The texts are kept as strings of the manager's own because the box opens later, when the
    // character pointers given with the request may no longer be valid.
    CString m_boxText, m_boxTitle;
    int32_t m_boxOwner = 0, m_boxValue = 0;
    // Either may be null on its own, so releasing has to treat them one by one. Set them back to
    // null afterwards, as HasTitleScreen judges by the pointers alone.
    GENERAL_TEXTURE* m_titleTextures[2] = {nullptr, nullptr};
    float m_titleFade = 0.0f;
    bool m_layoutBuilding = false;
    // Has to come back to its old value on every way out of a block, early failures included;
    // otherwise the next build would start as if it were nested.
    int32_t m_layoutDepth = 0;
    // Window blocks the layout being built has read.
    int32_t m_layoutWindows = 0;
};
