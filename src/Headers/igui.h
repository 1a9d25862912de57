/*
 * Declares the abstract class through which engine code creates, finds, changes, messages and
 * destroys GUI windows, with the callback, hook and overlay types it works with. Many operations
 * come as a pair, one taking a ZPUID pointer and one, usually ending in ByIndex, taking an
 * int32_t; GetWindowIndex and GetWindowUid lead from one form to the other. Control returns to the
 * caller through WindowCallback, which is given the index form, through GuiKeyboardHook and
 * through GuiCursorOverlay. The header holds no state, so calls that name no window, such as those
 * on capture or cursor overlays, work on what the implementation keeps for all its callers.
 */
#pragma once
// IGUI: the GUI manager's interface, implemented in src/gui and called from
// every subsystem. Windows are addressed by window index (0: no window, top
// level as a parent, the screen in rectangle queries) or by ZPUID (kind 91).
// Operations appear in the interface's own order; the operations of
// FitTextRect, message windows and the title screen are added with those
// parts.
//
// The process manager is g_gui (kernel/zp_globals.h).

#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/win32/win_types.h"

#include <cstdint>

// Forward declarations are enough because the interface passes these types only by pointer. Code
// that reads a GuiStyle or calls into a ZPWND has to include the header that defines it.
class ZPWND;
class WindowListener;
class ZP_PARSER;
struct GuiStyle;
using WindowCallback = intptr_t (*)(int32_t windowIndex, uint32_t message, intptr_t wparam, intptr_t lparam);

// Drawn by the frame step at the cursor after every window; owned by the
// caller.
class GuiCursorOverlay
{
public:
    virtual void Draw(int32_t x, int32_t y) = 0;

protected:
    // Protected and not virtual, so code that holds just a GuiCursorOverlay pointer cannot delete
    // the object: the compiler enforces that ownership stays with the caller. An overlay is
    // destroyed through its own derived type.
    ~GuiCursorOverlay() = default;
};

// Called for every message given to ProcessKeyboard: (0, code, wparam, 0).
using GuiKeyboardHook = void (*)(int32_t reserved, int32_t code, intptr_t wparam, int32_t reserved2);

using GuiUids = CDynamicArray<ZPUID>;
using GuiIndexes = CDynamicArray<int32_t>;

// Callers reach these operations through the virtual table, whose layout follows the declarations.
// Inserting, removing or moving one shifts those after it, so the implementation and every caller
// must be rebuilt together. Names such as CreateWindow, SendMessage and MessageBox are also macros
// in the real windows.h; a source file that included it before this header would declare
// differently named methods, and they would no longer match the implementation.
class IGUI
{
public:
    // Virtual, unlike the overlay's destructor, so deleting the manager through an IGUI pointer
    // runs the implementing class's destructor too.
    virtual ~IGUI() = default;
    // rectGiven travels apart from the rect pointer, so the caller has to keep the two in
    // agreement. The three trailing bytes have the same type and the compiler will not notice if
    // they are swapped.
    virtual void SetTextureRect(int32_t index, const RECT* rect, uint8_t rectGiven, uint8_t flipU, uint8_t flipV) = 0;
    virtual void Update() = 0;
    // parentIndex 0 asks for a top-level window, and the new window is answered in index form.
    // CreateWindowByUid takes the same description but names the parent by ZPUID and hands a ZPUID
    // back.
    virtual int32_t CreateWindow(const char* className, const char* title, uint32_t flags, int32_t x, int32_t y,
                                 int32_t width, int32_t height, int32_t parentIndex) = 0;
    virtual void DestroyWindow(const ZPUID* uid) = 0;
    virtual void DestroyWindowByIndex(int32_t index) = 0;
    // Takes edges, where SetWindowPos takes a corner and a size. By the Win32 RECT convention,
    // left 10, top 20, right 110, bottom 70 is the area that SetWindowPos is given as x 10, y 20,
    // width 100, height 50. Passing right and bottom as width and height gives a window that is
    // too large unless it starts at 0, 0.
    virtual void SetWindowRect(const ZPUID* uid, const RECT* rect, int32_t repaint) = 0;
    virtual void MoveWindow(const ZPUID* uid, int32_t x, int32_t y) = 0;
    virtual void SetWindowPos(const ZPUID* uid, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t repaint) = 0;
    virtual void SetWindowRectByIndex(int32_t index, const RECT* rect, int32_t repaint) = 0;
    virtual void MoveWindowByIndex(int32_t index, int32_t x, int32_t y) = 0;
    virtual void SetWindowPosByIndex(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t repaint) = 0;
    virtual bool ReorderWindows(const ZPUID* uid, const ZPUID* anchor) = 0;
    virtual bool ReorderWindowsByIndex(int32_t index, int32_t anchorIndex) = 0;
    virtual int32_t FindWindow(const char* className, const char* title) = 0;
    virtual bool GetClientRect(const ZPUID* uid, RECT* out) = 0;
    virtual bool GetClientRectByIndex(int32_t index, RECT* out) = 0;
    virtual bool GetWindowRect(const ZPUID* uid, RECT* out) = 0;
    virtual bool GetWindowRectByIndex(int32_t index, RECT* out) = 0;
    // Operations that answer with a ZPUID, here and in GetParent, SetParent or FindById, take
    // storage for it from the caller as their first argument. The index forms return a plain
    // number and need none, with 0 standing for no window.
    virtual ZPUID* GetActiveWindow(ZPUID* out) = 0;
    virtual ZPUID* GetParent(ZPUID* out, const ZPUID* uid) = 0;
    virtual int32_t GetParentByIndex(int32_t index) = 0;
    // The caller supplies the buffer and states its length, so the length must never exceed the
    // real size of the array. GetText takes a CString instead and spares the caller from choosing
    // a size.
    virtual int32_t GetTextBuffer(const ZPUID* uid, char* buffer, int32_t length) = 0;
    virtual int32_t GetText(const ZPUID* uid, CString* out) = 0;
    virtual int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) = 0;
    virtual int32_t GetTextByIndex(int32_t index, CString* out) = 0;
    virtual int32_t GetTextLength(const ZPUID* uid) = 0;
    virtual int32_t GetTextLengthByIndex(int32_t index) = 0;
    // The window comes first and the supposed parent second. Both are ZPUID pointers, so swapped
    // arguments compile and ask the opposite question. BringChildToFront has the reverse order,
    // parent first.
    virtual bool IsChildOf(const ZPUID* uid, const ZPUID* parent) = 0;
    virtual bool IsChildOfByIndex(int32_t index, int32_t parentIndex) = 0;
    virtual bool IsWindow(const ZPUID* uid) = 0;
    virtual bool IsWindowByIndex(int32_t index) = 0;
    virtual bool IsVisible(const ZPUID* uid) = 0;
    virtual bool IsVisibleByIndex(int32_t index) = 0;
    virtual bool SetActiveWindow(const ZPUID* uid, uint8_t force) = 0;
    virtual bool SetActiveWindowByIndex(int32_t index, uint8_t force) = 0;
    virtual ZPUID* SetParent(ZPUID* out, const ZPUID* uid, const ZPUID* parent) = 0;
    virtual int32_t SetParentByIndex(int32_t index, int32_t parentIndex) = 0;
    virtual bool SetText(const ZPUID* uid, const char* text) = 0;
    virtual bool SetTextByIndex(int32_t index, const char* text) = 0;
    // The id here is a window id, as set by SetWindowId, and it is looked for among the windows of
    // the list. It is not a window index, though both are int32_t and the compiler accepts either.
    // The list matters because one id may well be used in several layouts.
    virtual void SetTextById(const GuiUids* uids, int32_t id, const char* text) = 0;
    virtual void SetTextByIdIndexes(const GuiIndexes* indexes, int32_t id, const char* text) = 0;
    // The attribute lets the compiler check the arguments against the format. It counts the hidden
    // this as 1, so uids is 2, id is 3, format is 4 and the variable arguments begin at 5; adding
    // a parameter before format means raising both numbers. Text that may contain a percent sign
    // belongs in SetTextById, or as the argument of a "%s".
    virtual void SetTextByIdFormat(const GuiUids* uids, int32_t id, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    // Has the same parameter positions as the ZPUID form, hence the same 4 and 5.
    virtual void SetTextByIdIndexesFormat(const GuiIndexes* indexes, int32_t id, const char* format, ...)
        __attribute__((format(printf, 4, 5))) = 0;
    virtual void SetFont(const ZPUID* uid, const char* fontName) = 0;
    virtual void SetFontByIndex(int32_t index, const char* fontName) = 0;
    virtual void SetTooltip(const ZPUID* uid, const char* text) = 0;
    virtual void SetTooltipByIndex(int32_t index, const char* text) = 0;
    // Takes the id of a text, where SetTooltip takes the text itself. Both are const char*, so
    // mixing them up compiles; MessageBoxText and MessageBox differ in the same way.
    virtual void SetTooltipTextId(const ZPUID* uid, const char* textId) = 0;
    virtual void SetTooltipTextIdByIndex(int32_t index, const char* textId) = 0;
    virtual void SetWindowTooltipStyle(int32_t index, const char* styleName) = 0;
    virtual void SetSecondTextByIndex(int32_t index, const char* text) = 0;
    virtual void ShowWindow(const ZPUID* uid, uint32_t mode) = 0;
    virtual void ShowWindowByIndex(int32_t index, uint32_t mode) = 0;
    // wparam, lparam and the answer are intptr_t, wide enough to carry a pointer on a 64-bit
    // build. Narrowing them to int32_t in a handler would cut such a pointer in half.
    virtual intptr_t DispatchMessage(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) = 0;
    virtual void OffsetWindow(const ZPUID* uid, POINT delta, int32_t repaint) = 0;
    virtual void OffsetWindowByIndex(int32_t index, POINT delta, int32_t repaint) = 0;
    virtual intptr_t SendMessageById(const GuiUids* uids, int32_t id, uint32_t message, intptr_t wparam,
                                     intptr_t lparam) = 0;
    virtual intptr_t SendMessageByIdIndexes(const GuiIndexes* indexes, int32_t id, uint32_t message, intptr_t wparam,
                                            intptr_t lparam) = 0;
    virtual intptr_t SendMessage(const ZPUID* uid, uint32_t message, intptr_t wparam, intptr_t lparam) = 0;
    virtual intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) = 0;
    // The callback is a plain function pointer, so a lambda converts to it only if it captures
    // nothing. It is told the window by index, so a handler that needs the ZPUID has to ask
    // GetWindowUid.
    virtual void SetCallback(const ZPUID* uid, WindowCallback callback, uint8_t recursive) = 0;
    virtual void SetCallbackByIndex(int32_t index, WindowCallback callback, uint8_t recursive) = 0;
    virtual void SetStyleFlag(const ZPUID* uid, uint32_t value, uint8_t recursive) = 0;
    virtual void SetStyleFlagByIndex(int32_t index, uint32_t value, uint8_t recursive) = 0;
    virtual void SetCallbackData(const ZPUID* uid, WindowListener* listener) = 0;
    virtual void SetCallbackDataByIndex(int32_t index, WindowListener* listener) = 0;
    // Takes and returns nothing, yet like Reserved2 it is pure virtual: a class without a
    // definition of both cannot be instantiated, and removing either moves the table entries that
    // follow.
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual WindowCallback GetCallbackByIndex(int32_t index) = 0;
    virtual WindowListener* GetCallbackDataByIndex(int32_t index) = 0;
    virtual POINT* GetCursorPos(POINT* out) = 0;
    // Separates success from the answer: the bool tells whether there was a window, and the ZPUID
    // goes to out. The index form needs no second channel, since 0 already means no window.
    virtual bool GetWindowUnderCursor(ZPUID* out) = 0;
    virtual int32_t GetWindowUnderCursorByIndex() = 0;
    virtual bool GetTopWindowUidAt(ZPUID* out, int32_t x, int32_t y) = 0;
    virtual int32_t GetTopWindowAt(int32_t x, int32_t y) = 0;
    // Layout scripts: the out lists get every window the layout creates, in
    // creation order. OpenLayoutFile's text is the engine heap's (MemFree).
    virtual bool LoadLayout(GuiUids* out, const char* fileName, WindowCallback callback, const ZPUID* parent,
                            uint32_t styleValue) = 0;
    // The first two arguments are in the opposite order to LoadLayout, file name before out list,
    // and the list holds indexes instead of ZPUIDs.
    virtual bool LoadLayoutFile(const char* fileName, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                                uint32_t styleValue) = 0;
    virtual char* OpenLayoutFile(const char* fileName) = 0;
    // Despite the name, the second argument is a file name, as in LoadLayout. A layout already in
    // memory goes to ParseLayoutText or ParseLayoutTextAndBuild, which take the script itself.
    virtual bool LoadLayoutFromText(GuiUids* out, const char* fileName, WindowCallback callback, const ZPUID* parent,
                                    uint32_t styleValue) = 0;
    // Reads from a parser the caller already has, where the neighbouring operations take a file
    // name or the text. The parser is not const, so its state may have moved on when this returns.
    virtual bool BuildWindowsFromScript(ZP_PARSER* parser, GuiIndexes* out, WindowCallback callback,
                                        int32_t parentIndex, uint32_t styleValue) = 0;
    virtual bool ParseLayoutText(const char* text, GuiUids* out, WindowCallback callback, const ZPUID* parent,
                                 uint32_t styleValue) = 0;
    virtual bool ParseLayoutTextAndBuild(const char* text, GuiIndexes* out, WindowCallback callback,
                                         int32_t parentIndex, uint32_t styleValue) = 0;
    virtual void RegisterKeywords(ZP_PARSER* parser) = 0;
    virtual ZP_PARSER* GetParserData() = 0;
    virtual int32_t GetWindowId(const ZPUID* uid) = 0;
    virtual int32_t GetWindowIdByIndex(int32_t index) = 0;
    virtual void FocusWindowByIndex(int32_t index) = 0;
    virtual bool IsFocusedWindowFlagSet() = 0;
    virtual void AddTooltipWindow(int32_t index) = 0;
    virtual void RemoveTooltipWindow(int32_t index) = 0;
    // Window styles.
    virtual int32_t AddStyle(const char* name, const char* texBackground, const char* texTitle, const char* texCorners,
                             const char* texHBorder, const char* texVBorder, const char* texClose, int32_t borderWidth,
                             int32_t backTiling, float scale) = 0;
    virtual const GuiStyle* GetStyle(int32_t index) = 0;
    virtual bool StubStyle(const char* a, const char* b, const char* c, const char* d, int32_t e, int32_t f, int32_t g,
                           int32_t h) = 0;
    virtual bool ApplyStyle(int32_t index, const char* name, float scale) = 0;
    virtual bool SetStyleScale(const char* name, float scale) = 0;
    virtual bool LoadStyles(const char* fileName) = 0;
    virtual int32_t GetStyleCount() = 0;
    // The record is handed out as const: a caller may read it but has to change styles through
    // operations such as SetStyleScale or AddStyle.
    virtual const GuiStyle* FindStyleRecord(const char* name) = 0;
    virtual bool AddStyleFromWindow(const char* name, int32_t index) = 0;
    virtual RECT* GetVirtualScreenRect(RECT* out) = 0;
    virtual void AddDestroyListener(int32_t index, int32_t ignored) = 0;
    virtual void RemoveDestroyListener(int32_t index, int32_t ignored) = 0;
    virtual void SetChildLimitByIndex(int32_t index, uint32_t count) = 0;
    virtual void RefreshActiveStateByIndex(int32_t index) = 0;
    virtual void ProcessKeyboard(uint32_t message, uintptr_t wparam) = 0;
    // A registration is the pair of window index and message. RemoveMessageListener takes the same
    // pair, so a window that listens for two messages needs two calls to add and two to remove.
    virtual void AddMessageListener(int32_t index, uint32_t message) = 0;
    virtual void RemoveMessageListener(int32_t index, uint32_t message) = 0;
    // A message window for the next frame step; a later request replaces it.
    virtual void RequestMessageBox(const char* text, const char* title, int32_t owner, int32_t value,
                                   uint8_t noButton) = 0;
    virtual void SetLevel(const ZPUID* uid, int32_t value) = 0;
    virtual void SetLevelByIndex(int32_t index, int32_t value) = 0;
    virtual void SortDrawOrder() = 0;
    virtual void MarkDestroyByIndex(int32_t index) = 0;
    virtual int32_t FindIndexById(const GuiIndexes* indexes, int32_t id) = 0;
    virtual int32_t FindChildByIdByIndex(int32_t index, int32_t id) = 0;
    // A hook has no handle; RemoveKeyboardHook recognises it by the function pointer alone. A
    // lambda written out again at the removal is a different function, so keep the pointer or use
    // a named function. The hook gets no user pointer either, so its state has to be reachable
    // some other way.
    virtual void AddKeyboardHook(GuiKeyboardHook hook) = 0;
    virtual void RemoveKeyboardHook(GuiKeyboardHook hook) = 0;
    virtual bool GetTooltipByIndex(int32_t index, CString* out) = 0;
    virtual int32_t GetChildUnderCursor(const ZPUID* uid) = 0;
    virtual int32_t GetChildUnderCursorByIndex(int32_t index) = 0;
    virtual void SetWindowFlagA(const ZPUID* uid, uint8_t value) = 0;
    virtual void SetWindowFlagAByIndex(int32_t index, uint8_t value) = 0;
    virtual void SetWindowFlagB(const ZPUID* uid, uint8_t value) = 0;
    virtual void SetWindowFlagBByIndex(int32_t index, uint8_t value) = 0;
    virtual void SetWindowFlagC(const ZPUID* uid, uint8_t value) = 0;
    virtual void SetWindowFlagCByIndex(int32_t index, uint8_t value) = 0;
    virtual void ForwardToActiveWindow(intptr_t a, intptr_t b, intptr_t c) = 0;
    virtual const char* GetFocusText() = 0;
    virtual void SetFocusText() = 0;
    virtual void SetFocus(const ZPUID* uid) = 0;
    virtual void SetFocusByIndex(int32_t index) = 0;
    virtual void FadeInTitleScreen() = 0;
    virtual void LoadTitleScreen() = 0;
    virtual void ReleaseTitleScreen() = 0;
    // The owner object and command id message windows and the colour
    // selector report to; answers 0.
    virtual intptr_t SetMessageHookTarget(void* owner, int32_t commandId) = 0;
    // Has the argument list of RequestMessageBox, so the two are easily exchanged, but only the
    // request is described as waiting for the next frame step.
    virtual void MessageBox(const char* text, const char* title, int32_t owner, int32_t value, uint8_t noButton) = 0;
    virtual void MessageBoxText(const char* textId, const char* title, int32_t owner, int32_t value,
                                uint8_t noButton) = 0;
    virtual void ShowColorSelector(int32_t owner, int32_t value, uint32_t colour, WindowCallback callback,
                                   const char* layoutFile) = 0;
    virtual void SetColorSelectorColour(uint32_t colour) = 0;
    virtual void SetWindowId(const ZPUID* uid, int32_t id) = 0;
    virtual void SetWindowIdByIndex(int32_t index, int32_t id) = 0;
    virtual void EnableTooltips(uint8_t on) = 0;
    // Returns nothing, unlike SendMessageByIndex with the same arguments, so a sender that needs
    // an answer cannot use it.
    virtual void BroadcastMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) = 0;
    virtual void ShowTooltip(int32_t index, uint8_t show, const char* text) = 0;
    virtual bool IsTooltipShown() = 0;
    // Grows the rectangle from its top-left until the text, laid out by the
    // font of that name in a box aspect times as wide as high, fits; false
    // without such a font.
    virtual bool FitTextRect(RECT* rect, const char* text, const char* fontName, float aspect) = 0;
    virtual void HideTooltip() = 0;
    // Layout text of the window and its children appended to *buffer; the
    // "#define" lines of their id names, numbered from *counter; the layout
    // file and its id header beside it.
    virtual bool WriteLayoutByIndex(int32_t index, CString* buffer, int32_t length) = 0;
    // firstId is passed by value, so the caller does not learn the last number used.
    // WriteWindowIdsByIndex takes a pointer to its counter instead.
    virtual bool WriteWindowIdHeader(int32_t index, const char* layoutPath, int32_t firstId) = 0;
    virtual bool WriteWindowIdsByIndex(int32_t index, CString* buffer, int32_t length, int32_t* counter) = 0;
    virtual const char* GetSidByIndex(int32_t index) = 0;
    virtual void SetSidByIndex(int32_t index, const char* text) = 0;
    virtual const char* GetRegisteredClassByIndex(int32_t index) = 0;
    virtual void SetSnap(const ZPUID* uid, uint32_t flags) = 0;
    virtual void SetSnapByIndex(int32_t index, uint32_t flags) = 0;
    virtual uint32_t GetSnap(const ZPUID* uid) = 0;
    virtual uint32_t GetSnapByIndex(int32_t index) = 0;
    virtual void StartWindowMove(const ZPUID* uid) = 0;
    virtual void BringToFront(const ZPUID* uid) = 0;
    // The parent comes first here, the other way round from IsChildOf and SetParent, and a swap
    // compiles without a warning.
    virtual void BringChildToFront(const ZPUID* parent, const ZPUID* child) = 0;
    virtual void BringToFrontByIndex(int32_t index) = 0;
    virtual void BringChildToFrontByIndex(int32_t parentIndex, int32_t childIndex) = 0;
    virtual void SendToBack(const ZPUID* uid) = 0;
    virtual void SendToBackByIndex(int32_t index) = 0;
    virtual void PlaceBelow(const ZPUID* uid, const ZPUID* other) = 0;
    virtual void PlaceBelowByIndex(int32_t index, int32_t otherIndex) = 0;
    virtual void SetInputLock(uint8_t value) = 0;
    // An information window with the text and an "Ok" button.
    virtual bool CreateMessageWindow(const char* text, const char* title) = 0;
    virtual void CenterWindow(int32_t index) = 0;
    virtual void SetTooltipStyle(const char* styleName) = 0;
    virtual void SetWindowField(const ZPUID* uid, int32_t value) = 0;
    virtual void SetWindowFieldByIndex(int32_t index, int32_t value) = 0;
    virtual void PushCursorOverlay() = 0;
    virtual void PopCursorOverlay() = 0;
    // The frame step draws through this pointer later, so the overlay must stay alive for as long
    // as it is set. A local object must not go out of scope while it is still the current overlay.
    virtual void SetCursorOverlay(GuiCursorOverlay* overlay) = 0;
    virtual bool IsClassByIndex(int32_t index, const char* name) = 0;
    // Returns a pointer to characters the caller does not own and must not free.
    // GetClassNameByIndexStr fills the caller's own CString, the better choice when the name is
    // kept beyond the moment.
    virtual const char* GetClassNameByIndex(int32_t index) = 0;
    virtual ZPWND* GetWindowPtr(const ZPUID* uid) = 0;
    virtual ZPWND* GetWindowPtrByIndex(int32_t index) = 0;
    // The two forms differ in their answer: a bool here, an int32_t from SetCaptureByIndex.
    // Changing a call from one form to the other means looking again at how the result is tested.
    virtual bool SetCapture(const ZPUID* uid) = 0;
    virtual int32_t SetCaptureByIndex(int32_t index) = 0;
    virtual bool GetCapture(ZPUID* out) = 0;
    virtual int32_t GetCaptureIndex() = 0;
    virtual bool ReleaseCapture() = 0;
    virtual int32_t GetTag(const ZPUID* uid) = 0;
    virtual int32_t GetTagByIndex(int32_t index) = 0;
    virtual bool IsWindowEnabled(const ZPUID* uid) = 0;
    virtual bool IsWindowEnabledByIndex(int32_t index) = 0;
    virtual void EnableWindow(const ZPUID* uid, uint8_t enable) = 0;
    virtual void EnableWindowByIndex(int32_t index, uint8_t enable) = 0;
    virtual void EnableWindowById(const GuiUids* uids, int32_t id, uint8_t enable) = 0;
    virtual void EnableWindowByIdIndexes(const GuiIndexes* indexes, int32_t id, uint8_t enable) = 0;
    // The key is the caller's name for the group, and PopModalGroup takes it back to say which one
    // ends. Code that opens a group has to remember its key, and two users should not choose the
    // same one.
    virtual bool PushModalGroup(int32_t key, const GuiUids* uids) = 0;
    virtual bool PushModalGroupByIndexes(int32_t key, const GuiIndexes* indexes) = 0;
    virtual bool PopModalGroup(int32_t key) = 0;
    // Takes no key, as do the other Group operations, so the caller cannot say which group is
    // meant; that depends on what the manager holds at the time of the call.
    virtual bool GroupAddUids(const GuiUids* uids) = 0;
    virtual bool GroupAddUid(const ZPUID* uid) = 0;
    virtual bool GroupAddIndexes(const GuiIndexes* indexes) = 0;
    virtual bool GroupAddIndex(int32_t index) = 0;
    virtual bool GroupRemoveUid(const ZPUID* uid) = 0;
    virtual bool GroupRemoveIndex(int32_t index) = 0;
    virtual bool GroupRemoveUids(const GuiUids* uids) = 0;
    virtual bool GroupRemoveIndexes(const GuiIndexes* indexes) = 0;
    virtual bool GroupClear() = 0;
    virtual intptr_t RouteMessage(const ZPUID* uid, uint32_t message, intptr_t x, intptr_t y) = 0;
    virtual intptr_t RouteMessageByIndex(int32_t index, uint32_t message, intptr_t x, intptr_t y) = 0;
    virtual bool IsPointInWindow(const ZPUID* uid, int32_t x, int32_t y) = 0;
    virtual bool IsPointInWindowPt(const ZPUID* uid, POINT point) = 0;
    virtual bool IsPointInWindowByIndex(int32_t index, int32_t x, int32_t y) = 0;
    virtual bool IsPointInWindowPtByIndex(int32_t index, POINT point) = 0;
    virtual void SetTag(const ZPUID* uid, int32_t tag) = 0;
    virtual void SetTagByIndex(int32_t index, int32_t tag) = 0;
    // radix is the number base, 10 for decimal or 16 for hexadecimal. The answer carries no sign
    // of failure, so choose a defaultValue that cannot be mistaken for real input if the
    // difference matters.
    virtual int32_t GetTextAsInt(const ZPUID* uid, int32_t defaultValue, int32_t radix) = 0;
    virtual int32_t GetTextAsIntByIndex(int32_t index, int32_t defaultValue, int32_t radix) = 0;
    // Needed for values above 2147483647, which int32_t cannot hold, such as a 32-bit colour with
    // its top bit set: 0xFF000000 is 4278190080 here but negative as an int32_t.
    virtual uint32_t GetTextAsUInt(const ZPUID* uid, uint32_t defaultValue, int32_t radix) = 0;
    virtual uint32_t GetTextAsUIntByIndex(int32_t index, uint32_t defaultValue, int32_t radix) = 0;
    virtual double GetTextAsFloat(const ZPUID* uid, double defaultValue) = 0;
    virtual double GetTextAsFloatByIndex(int32_t index, double defaultValue) = 0;
    // The signed and unsigned setters matter for the same bits: -1 passed to SetTextUInt arrives
    // as 4294967295.
    virtual void SetTextInt(const ZPUID* uid, int32_t value, int32_t radix) = 0;
    virtual void SetTextIntByIndex(int32_t index, int32_t value, int32_t radix) = 0;
    virtual void SetTextUInt(const ZPUID* uid, uint32_t value, int32_t radix) = 0;
    virtual void SetTextUIntByIndex(int32_t index, uint32_t value, int32_t radix) = 0;
    virtual void SetTextFloat(const ZPUID* uid, double value) = 0;
    virtual void SetTextFloatByIndex(int32_t index, double value) = 0;
    virtual void SetHotkeyByIndex(int32_t index, const char* name) = 0;
    // The way from a ZPUID to operations that exist only in index form, such as SetHotkeyByIndex
    // or CenterWindow. GetWindowUid goes the other way.
    virtual int32_t GetWindowIndex(const ZPUID* uid) = 0;
    // Destination first, source second. The element types differ, so here, unlike with two ZPUID
    // pointers, the compiler rejects swapped arguments.
    virtual bool IndexesToUids(GuiUids* out, const GuiIndexes* indexes) = 0;
    virtual bool UidsToIndexes(GuiIndexes* out, const GuiUids* uids) = 0;
    virtual ZPUID* CreateWindowByUid(ZPUID* out, const char* className, const char* title, uint32_t flags, int32_t x,
                                     int32_t y, int32_t width, int32_t height, const ZPUID* parent) = 0;
    virtual ZPUID* FindById(ZPUID* out, const GuiUids* uids, int32_t id) = 0;
    virtual ZPUID* GetChildUidById(ZPUID* out, const ZPUID* uid, int32_t id) = 0;
    // The list is not const, so it may be changed by the call. Do not go on iterating over it or
    // trust an earlier count afterwards.
    virtual bool DestroyWindowArray(GuiUids* uids) = 0;
    virtual ZPUID* GetWindowUid(ZPUID* out, int32_t index) = 0;
    virtual bool IsDraggedWindow(const ZPUID* uid) = 0;
    virtual bool IsDraggedWindowByIndex(int32_t index) = 0;
    virtual int32_t GetDraggedWindowIndex() = 0;
    virtual void GetClassName(CString* out, const ZPUID* uid) = 0;
    virtual void GetClassNameByIndexStr(CString* out, int32_t index) = 0;
    virtual bool GetVisibility(const GuiUids* uids, CDynamicArray<uint8_t>* out) = 0;
    // show runs parallel to uids, one byte for each window in the same order: with three windows,
    // 1, 0, 1 concerns the first, second and third. GetVisibility produces a list of this type for
    // a uid list, so a caller can keep it and pass it back with the same uids; changing the uid
    // list in between would break the match.
    virtual bool ShowWindows(const GuiUids* uids, const CDynamicArray<uint8_t>* show, uint32_t mode) = 0;
    // Manager-only operations.
    virtual void SetTextureRectEx(int32_t index, const RECT* rect, uint8_t rectGiven, uint8_t flipU, uint8_t flipV,
                                  uint8_t fitWindow) = 0;
    // Reports failure through its result, where Shutdown returns nothing, so start-up code should
    // test it before making windows.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual int32_t AllocWindowIndex() = 0;
    virtual void DestroyChildren(int32_t index, uint8_t all) = 0;
    virtual void FocusNextSibling() = 0;
    virtual int32_t GetLevelByIndex(int32_t index) = 0;
    virtual int32_t AssignLevels(int32_t index, int32_t level) = 0;
};
