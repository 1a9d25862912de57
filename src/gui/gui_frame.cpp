// The GUI frame: the frame step, hit tests, routing through modal groups,
// sending, activation, focus, the keyboard, capture, modal groups and cursor
// overlays.

#include "gui/gui_manager.h"

#include "gui/gui_game.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
constexpr uint32_t kKeyDown = 0x100;
constexpr uint32_t kChar = 0x102;
constexpr uint32_t kMouseWheel = 0x20A;
constexpr int32_t kVkShift = 16, kVkControl = 17, kVkMenu = 18;

// These values index m_actions, which ReadButtons uses to ask the input layer for the state of
// each button.
enum
{
    ActionClick,
    ActionRClick,
};

// Filters what the router handles while a modal group is current. Message 0 belongs to the list
// because it is a question, not a delivery: RouteMessageByIndex answers whether the target may
// receive input and calls no window. For a message outside the list the router returns 0, and
// SendMessageByIndex then delivers it straight to the window.
bool IsRoutedMessage(uint32_t message)
{
    return message == 0 || (message >= 2000 && message <= 2005) || message == 2010 || message == 2011 ||
           message == 7015;
}
} // namespace

// Visits the list from front to back until the visitor returns false. The size is read again on
// each turn, because a visitor may change the list while the walk is under way, as DestructionPass
// does by destroying windows.
template <class Visit>
void GuiManager::WalkDrawList(Visit visit)
{
    uint32_t cursor = 0;
    // The address of the local cursor is published for the length of the walk, so it must leave
    // m_drawWalks before this function returns. The cursor has already moved on to the next entry
    // when the visitor runs.
    m_drawWalks.push_back(&cursor);
    while (cursor < m_drawList.size())
        if (!visit(m_drawList[cursor++].windowIndex))
            break;
    m_drawWalks.erase(std::find(m_drawWalks.begin(), m_drawWalks.end(), &cursor));
}

// ---------------------------------------------------------------------------
// Cursor and hit tests.

POINT* GuiManager::GetCursorPos(POINT* out)
{
    if (m_display)
    {
        int32_t x = 0, y = 0;
        m_display->GetCursorPixels(x, y);
        float inverse = 1.0f / m_guiScale;
        // Turns screen pixels into GUI units: at a scale of 0.5, pixel 300 becomes 600. Without a
        // display the last stored position is handed out.
        m_cursorPos = POINT{int32_t(float(x) * inverse), int32_t(float(y) * inverse)};
    }
    if (out)
        *out = m_cursorPos;
    return out;
}

int32_t GuiManager::GetWindowUnderCursorByIndex()
{
    // A live hover window is returned as it stands, with no new hit test. Callers that need a
    // fresh answer clear m_hoverUid first, as Update, LeftPress and LeftRelease do.
    if (ZPWND* hover = WindowOfUid(&m_hoverUid))
        return hover->index;
    ZPWND* active = WindowOfUid(&m_activeUid);
    if (active && active->modal)
        return active->GetChildUnderCursor();
    // Each hit replaces the one before it, so the entry nearest the end of the list wins, which is
    // also the one painted last. A hit window with catchAll ends the search at once, and 0 means
    // nothing was hit.
    int32_t hit = 0;
    WalkDrawList([&](int32_t index) {
        ZPWND* window = Window(index);
        if (!window || index == m_tooltipIndex)
            return true;
        int32_t found = window->GetChildUnderCursor();
        if (found == 0)
            return true;
        hit = found;
        ZPWND* hitWindow = Window(found);
        return !(hitWindow && hitWindow->catchAll);
    });
    return hit;
}

bool GuiManager::GetWindowUnderCursor(ZPUID* out)
{
    // The answer is built in a local, so out may point at m_hoverUid itself, as it does in Update.
    ZPUID found;
    if (ZPWND* hover = WindowOfUid(&m_hoverUid))
        found = hover->uid;
    else
    {
        ZPWND* active = WindowOfUid(&m_activeUid);
        if (active && active->modal)
            found = active->GetChildUidUnderCursor();
        else
            found = UidOf(GetWindowUnderCursorByIndex());
    }
    if (out)
        *out = found;
    return UidIsValid(&found);
}

// Tests the window rectangles of the whole window table instead of walking the drawing list. Slot
// 0 is skipped, as are the tooltip and windows not shown. A miss gives -1, unlike
// GetWindowUnderCursorByIndex, which gives 0.
int32_t GuiManager::GetTopWindowAt(int32_t x, int32_t y)
{
    int32_t best = -1;
    uint32_t bestDepth = 0, bestLevel = 0;
    for (size_t i = 1; i < m_windows.size(); ++i)
    {
        ZPWND* w = m_windows[i];
        if (!w || int32_t(i) == m_tooltipIndex || !w->shown || !IsPointInRect(w->windowRect, x, y))
            continue;
        uint32_t depth = uint32_t(w->GetDepth());
        uint32_t level = uint32_t(w->level);
        if (best < 0 || depth > bestDepth || level >= bestLevel)
        {
            best = int32_t(i);
            bestDepth = depth;
            bestLevel = level;
        }
    }
    return best;
}

bool GuiManager::GetTopWindowUidAt(ZPUID* out, int32_t x, int32_t y)
{
    ZPUID found = UidOf(GetTopWindowAt(x, y));
    if (out)
        *out = found;
    return UidIsValid(&found);
}

// ---------------------------------------------------------------------------
// Routing and sending.

GuiManager::ModalGroup* GuiManager::CurrentGroup()
{
    // The pointer leads into the m_modalGroups vector, so a push or pop can invalidate it. Don't
    // hold it across a call into a window.
    return m_currentGroup >= 0 ? &m_modalGroups[size_t(m_currentGroup)] : nullptr;
}

// The result tells the caller what is left to do: 0 means that it may deliver the message itself,
// -1 that the message is used up without a result, and other values are a window's own answer.
// With message 0 it is a query: -1 when no group is current or the group is empty, 1 for a member,
// 0 for an outsider.
intptr_t GuiManager::RouteMessageByIndex(int32_t index, uint32_t message, intptr_t x, intptr_t y)
{
    ModalGroup* group = CurrentGroup();
    if (!group)
    {
        if (message == 0)
            return -1;
        ZPWND* w = Window(index);
        if (!w)
            return 0;
        intptr_t r = w->WindowProc(message, x, y);
        // A window's 0 becomes -1, so that SendMessageByIndex does not call the same window a
        // second time.
        return r == 0 ? -1 : r;
    }
    if (!IsRoutedMessage(message))
        return 0;
    // An empty group blocks the routed messages for every window: -1 makes SendMessageByIndex stop
    // without delivering.
    if (group->uids.empty())
        return -1;
    ZPUID target = UidOf(index);
    bool inGroup = !target.IsNull() && std::find(group->uids.begin(), group->uids.end(), target) != group->uids.end();
    if (inGroup)
    {
        if (message == 0)
            return 1;
        ZPWND* w = Window(index);
        return w ? w->WindowProc(message, x, y) : 0;
    }
    if (message == 0)
        return 0;
    // Position, key and group count together identify the group being asked. If a handler changes
    // one of them, the loop stops instead of going on with another group's members.
    int32_t groupAtStart = m_currentGroup;
    int32_t groupKey = group->key;
    size_t groupCount = m_modalGroups.size();
    bool asked = false;
    intptr_t last = 0;
    // The group is looked up again after every delivery: the windows asked
    // may edit it or push and pop groups.
    for (size_t i = group->uids.size(); i-- > 0;)
    {
        group = CurrentGroup();
        // A handler may have removed members, so the index is checked against the present size
        // before it is used.
        if (!group || i >= group->uids.size())
            break;
        ZPUID uid = group->uids[i];
        ZPWND* w = WindowOfUid(&uid);
        // The two arguments are read as a point here, so only group windows under that point are
        // asked. Members added last are asked first.
        if (!w || !IsPointInRect(w->windowRect, int32_t(x), int32_t(y)))
            continue;
        last = w->WindowProc(message, x, y);
        asked = true;
        if (last != 0)
            return last;
        if (m_currentGroup != groupAtStart || m_modalGroups.size() != groupCount ||
            (m_currentGroup >= 0 && m_modalGroups[size_t(m_currentGroup)].key != groupKey))
            break;
    }
    // Every non-zero answer has already returned, so 0 means that a group window was asked and
    // declined. -1 means no member lay under the point, and the message stops here.
    return (asked && last == 0) ? 0 : -1;
}

intptr_t GuiManager::RouteMessage(const ZPUID* uid, uint32_t message, intptr_t x, intptr_t y)
{
    return RouteMessageByIndex(IndexOfUidPtr(uid), message, x, y);
}

intptr_t GuiManager::SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // While a game runs, its screens (the modal groups) see the message first.
    if (GetGuiGame() && message != 0)
    {
        intptr_t r = RouteMessageByIndex(index, message, wparam, lparam);
        // The router's -1 is its own mark for a used-up message and reaches the sender as 0. A
        // handler that returns -1 is therefore also reported as 0.
        if (r != 0)
            return r == -1 ? 0 : r;
    }
    ZPWND* w = Window(index);
    return w ? w->WindowProc(message, wparam, lparam) : 0;
}

intptr_t GuiManager::SendMessage(const ZPUID* uid, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    return SendMessageByIndex(IndexOfUidPtr(uid), message, wparam, lparam);
}

// ---------------------------------------------------------------------------
// Activation and focus.

bool GuiManager::SetActiveWindowByIndex(int32_t index, uint8_t force)
{
    ZPUID uid = UidOf(index);
    if (uid == m_activeUid)
        return true;
    ZPWND* active = WindowOfUid(&m_activeUid);
    // A live modal window keeps activation until it is marked for destruction. The test comes
    // before the one for force, so force does not override it.
    if (active && active->modal && !active->destroyMarked)
        return false;
    ZPWND* window = Window(index);
    if (!window)
    {
        if (active)
            active->SetActive(0);
        m_activeUid = uid;
        return true;
    }
    // This is the one refusal that force lifts.
    if (!force && window->mouseTransparent)
        return false;
    if (active)
        active->SetActive(0);
    m_activeUid = uid;
    window->SetActive(1);
    if (!window->msg46Flag)
        BringToFrontByIndex(index);
    return true;
}

bool GuiManager::SetActiveWindow(const ZPUID* uid, uint8_t force)
{
    return SetActiveWindowByIndex(IndexOfUidPtr(uid), force);
}

// Moves the focus, or drops it when uid is null or names no live window. KILLFOCUS and SETFOCUS go
// through SendMessage, so a running game's modal groups can see them first. Windows are looked up
// again after each message, because a handler may destroy them or move the focus.
void GuiManager::SetFocus(const ZPUID* uid)
{
    ZPUID wanted = uid ? *uid : ZPUID();
    if (ZPWND* focused = WindowOfUid(&m_focusUid))
    {
        if (!(wanted == m_focusUid))
            SendMessage(&m_focusUid, WNDMSG_KILLFOCUS, 0, 0);
        // The old pointer is written to only if the focus still resolves to the same window. After
        // a handler has destroyed that window it would point at freed memory.
        if (ZPWND* still = WindowOfUid(&m_focusUid); still == focused)
            focused->highlighted = 0;
    }
    ZPWND* window = WindowOfUid(&wanted);
    if (!window)
    {
        m_focusUid = ZPUID();
        return;
    }
    if (!(wanted == m_focusUid))
    {
        SendMessage(&wanted, WNDMSG_SETFOCUS, 0, 0);
        if (ZPWND* w = WindowOfUid(&wanted))
            w->highlighted = 1;
        // Stored after the message, so while WNDMSG_SETFOCUS is handled m_focusUid still names the
        // previous window.
        m_focusUid = wanted;
    }
}

void GuiManager::SetFocusByIndex(int32_t index)
{
    ZPUID uid = UidOf(index);
    SetFocus(&uid);
}

void GuiManager::FocusWindowByIndex(int32_t index)
{
    SetFocusByIndex(index);
}

bool GuiManager::IsFocusedWindowFlagSet()
{
    ZPWND* w = WindowOfUid(&m_focusUid);
    return w && w->highlighted;
}

// Moves the highlight to the next tab stop under the same parent. It sets the fields directly, so
// no KILLFOCUS or SETFOCUS message is sent.
void GuiManager::FocusNextSibling()
{
    ZPWND* focused = WindowOfUid(&m_focusUid);
    if (!focused || !focused->highlighted)
        return;
    ZPWND* parent = Window(focused->GetParent());
    if (!parent)
        return;
    std::vector<WindowChild>& children = parent->children;
    size_t at = children.size();
    for (size_t i = 0; i < children.size(); ++i)
    {
        ZPWND* c = Window(children[i].index);
        if (c && c->highlighted)
        {
            c->highlighted = 0;
            at = i;
            break;
        }
    }
    if (at == children.size())
        return;
    // The search wraps round and reaches the starting child last, so a lone tab stop gets its
    // highlight back. With four children and at = 2 the order is 3, 0, 1, 2.
    for (size_t step = 1; step <= children.size(); ++step)
    {
        ZPWND* c = Window(children[(at + step) % children.size()].index);
        if (c && c->tabStop)
        {
            c->highlighted = 1;
            m_focusUid = c->uid;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Keyboard.

void GuiManager::ProcessKeyboard(uint32_t message, uintptr_t wparam)
{
    // Messages other than the three translated below reach the hooks with their raw number.
    int32_t code = int32_t(message);
    intptr_t w = intptr_t(wparam);
    if (message == kKeyDown)
    {
        code = WNDMSG_KEYDOWN;
        ZPWND* focused = WindowOfUid(&m_focusUid);
        bool modifiers = g_input && (g_input->IsKeyDown(kVkControl, false, false) ||
                                     g_input->IsKeyDown(kVkMenu, false, false) ||
                                     g_input->IsKeyDown(kVkShift, false, false));
        // Hotkeys are tried only when no highlighted window holds the focus and Ctrl, Alt and
        // Shift are up, so that typing into a focused field does not trigger them.
        if (!(focused && focused->highlighted) && !modifiers)
        {
            // A hotkey may open or close windows, so a copy of the list is walked. It runs from
            // the end, which gives the window painted last the first chance. An accepted hotkey
            // does not stop the key from also reaching the active window below.
            std::vector<DrawEntry> snapshot = m_drawList;
            for (size_t i = snapshot.size(); i-- > 0;)
                if (ZPWND* top = Window(snapshot[i].windowIndex); top && top->ProcessHotkey(int32_t(wparam)))
                    break;
        }
        bool handled = false;
        if (ZPWND* active = WindowOfUid(&m_activeUid))
            handled = active->WindowProc(WNDMSG_KEYDOWN, w, 0) != 0;
        // Key listeners are a fallback for when there is no active window or it returned 0. The
        // active window is left out of the loop because it has already seen the key.
        if (!handled)
        {
            std::vector<int32_t> listeners = m_keyListeners;
            int32_t activeIndex = IndexForUid(m_activeUid);
            for (int32_t index : listeners)
                if (ZPWND* l = Window(index); l && index != activeIndex)
                    l->WindowProc(WNDMSG_KEYDOWN, w, 0);
        }
    }
    else if (message == kChar)
    {
        code = WNDMSG_CHAR;
        if (ZPWND* active = WindowOfUid(&m_activeUid))
            active->WindowProc(WNDMSG_CHAR, w, 0);
    }
    else if (message == kMouseWheel)
    {
        code = WNDMSG_MOUSEWHEEL;
        std::vector<int32_t> listeners = m_keyListeners;
        for (int32_t index : listeners)
            if (ZPWND* l = Window(index))
                l->WindowProc(WNDMSG_MOUSEWHEEL, w, 0);
    }
    // The hooks run last and whether or not a window handled the message. They are copied so that
    // a hook may change the registered list during the loop.
    std::vector<GuiKeyboardHook> hooks = m_keyboardHooks;
    for (GuiKeyboardHook hook : hooks)
        hook(0, code, w, 0);
}

// ---------------------------------------------------------------------------
// Capture, modal groups, cursor overlays.

bool GuiManager::SetCapture(const ZPUID* uid)
{
    m_captureUid = uid ? *uid : ZPUID();
    return true;
}

// Returns the index of the previous capture window, so that a caller can put it back later.
int32_t GuiManager::SetCaptureByIndex(int32_t index)
{
    int32_t previous = IndexForUid(m_captureUid);
    m_captureUid = UidOf(index);
    return previous;
}

// Reports a capture whose window is gone as none, but leaves the stored uid alone.
// GetCaptureIndex, in contrast, also clears it.
bool GuiManager::GetCapture(ZPUID* out)
{
    bool live = WindowOfUid(&m_captureUid) != nullptr;
    if (out)
        *out = live ? m_captureUid : ZPUID();
    return live;
}

int32_t GuiManager::GetCaptureIndex()
{
    int32_t index = IndexForUid(m_captureUid);
    if (index == 0)
        m_captureUid = ZPUID();
    return index;
}

bool GuiManager::ReleaseCapture()
{
    bool live = WindowOfUid(&m_captureUid) != nullptr;
    if (live)
        m_captureUid = ZPUID();
    return live;
}

void GuiManager::MakeFirstGroupUidActive()
{
    ModalGroup* group = CurrentGroup();
    if (!group)
        return;
    // The activation is not forced, so a live modal window or a mouse-transparent first member can
    // refuse it. The group is current all the same, and the cursor picture is reset either way.
    ZPUID first = group->uids.empty() ? ZPUID() : group->uids[0];
    SetActiveWindow(&first, 0);
    if (m_display)
        m_display->ResetCursorTexture("resources\\cursors\\cursor.t");
}

bool GuiManager::PushModalGroup(int32_t key, const GuiUids* uids)
{
    ModalGroup group{key, {}};
    if (uids)
        group.uids.assign(uids->begin(), uids->end());
    m_modalGroups.push_back(std::move(group));
    m_currentGroup = int32_t(m_modalGroups.size()) - 1;
    MakeFirstGroupUidActive();
    return true;
}

bool GuiManager::PushModalGroupByIndexes(int32_t key, const GuiIndexes* indexes)
{
    GuiUids uids;
    if (indexes)
        for (int32_t index : *indexes)
            uids.Add(UidOf(index));
    return PushModalGroup(key, &uids);
}

// Removes the topmost group with this key, which need not be the current one. With keys 5, 7, 5
// from bottom to top, popping 5 leaves 7 current, and popping 5 again removes the bottom group and
// keeps 7 current.
bool GuiManager::PopModalGroup(int32_t key)
{
    for (size_t i = m_modalGroups.size(); i-- > 0;)
    {
        if (m_modalGroups[i].key != key)
            continue;
        m_modalGroups.erase(m_modalGroups.begin() + std::ptrdiff_t(i));
        // With no group left this gives -1, which CurrentGroup reads as none.
        m_currentGroup = int32_t(m_modalGroups.size()) - 1;
        MakeFirstGroupUidActive();
        return true;
    }
    return false;
}

bool GuiManager::GroupAddUid(const ZPUID* uid)
{
    ModalGroup* group = CurrentGroup();
    if (!group || !uid)
        return false;
    // Duplicates are not filtered out, and GroupRemoveUid takes out one entry per call.
    group->uids.push_back(*uid);
    return true;
}

bool GuiManager::GroupAddIndex(int32_t index)
{
    ZPUID uid = UidOf(index);
    return GroupAddUid(&uid);
}

// False means there is no group or no uid. A uid that is not a member still gives true.
bool GuiManager::GroupRemoveUid(const ZPUID* uid)
{
    ModalGroup* group = CurrentGroup();
    if (!group || !uid)
        return false;
    auto it = std::find(group->uids.begin(), group->uids.end(), *uid);
    if (it != group->uids.end())
        group->uids.erase(it);
    return true;
}

bool GuiManager::GroupRemoveIndex(int32_t index)
{
    ZPUID uid = UidOf(index);
    return GroupRemoveUid(&uid);
}

bool GuiManager::GroupAddUids(const GuiUids* uids)
{
    bool all = CurrentGroup() != nullptr;
    // The call stands before "&& all", so a failed entry does not keep the later ones from being
    // tried. A null list just reports whether a group exists.
    if (uids)
        for (const ZPUID& uid : *uids)
            all = GroupAddUid(&uid) && all;
    return all;
}

bool GuiManager::GroupAddIndexes(const GuiIndexes* indexes)
{
    bool all = CurrentGroup() != nullptr;
    if (indexes)
        for (int32_t index : *indexes)
            all = GroupAddIndex(index) && all;
    return all;
}

bool GuiManager::GroupRemoveUids(const GuiUids* uids)
{
    bool all = CurrentGroup() != nullptr;
    if (uids)
        for (const ZPUID& uid : *uids)
            all = GroupRemoveUid(&uid) && all;
    return all;
}

bool GuiManager::GroupRemoveIndexes(const GuiIndexes* indexes)
{
    bool all = CurrentGroup() != nullptr;
    if (indexes)
        for (int32_t index : *indexes)
            all = GroupRemoveIndex(index) && all;
    return all;
}

bool GuiManager::GroupClear()
{
    ModalGroup* group = CurrentGroup();
    if (!group)
        return false;
    group->uids.clear();
    return true;
}

// Only the pointer is kept and nothing here deletes it. The overlay must stay alive while it is
// set or stacked, because DrawFrame calls it on each frame.
void GuiManager::SetCursorOverlay(GuiCursorOverlay* overlay)
{
    m_cursorOverlay = overlay;
}

// Saves the current overlay and leaves it in place until another one is set. When none is set
// nothing is stacked, and a pop on an empty stack goes back to none.
void GuiManager::PushCursorOverlay()
{
    if (m_cursorOverlay)
        m_overlayStack.push_back(m_cursorOverlay);
}

void GuiManager::PopCursorOverlay()
{
    if (m_overlayStack.empty())
    {
        m_cursorOverlay = nullptr;
        return;
    }
    m_cursorOverlay = m_overlayStack.back();
    m_overlayStack.pop_back();
}

// ---------------------------------------------------------------------------
// The frame step.

void GuiManager::ReadButtons(int& left, int& right)
{
    // Update relies on these codes: left is 1 for a press, 2 for a double click and 3 for a
    // release, right is 1 for a press and 2 for a release, and 0 means no event.
    left = right = 0;
    if (!g_input)
        return;
    int32_t click = g_input->GetState(m_actions[ActionClick]).state;
    if (click == INPUT_STATE_PRESSED)
        left = 1;
    else if (click == INPUT_STATE_DOUBLE_CLICK)
        left = 2;
    else if (click == INPUT_STATE_RELEASED)
        left = 3;
    int32_t rclick = g_input->GetState(m_actions[ActionRClick]).state;
    if (rclick == INPUT_STATE_PRESSED)
        right = 1;
    else if (rclick == INPUT_STATE_RELEASED)
        right = 2;
}

// Picks the target, activates it, and then starts one of three things: a double click, a child
// press that may become a drag, or a caption move or plain press. Activation is done directly
// here, so the refusals and the raising in SetActiveWindowByIndex do not apply.
void GuiManager::LeftPress(bool doubleClick)
{
    m_dragUid = ZPUID();
    // Cleared so that the hit test below searches afresh instead of returning the stored hover
    // window.
    m_hoverUid = ZPUID();
    ZPUID target;
    if (WindowOfUid(&m_captureUid))
    {
        target = m_captureUid;
        m_hoverUid = target;
    }
    else
    {
        m_captureUid = ZPUID();
        GetWindowUnderCursor(&target);
    }
    ZPWND* window = WindowOfUid(&target);
    if (!window)
        return;
    if (!(target == m_activeUid))
    {
        if (ZPWND* active = WindowOfUid(&m_activeUid))
            active->SetActive(0);
        window->SetActive(1);
        m_activeUid = target;
    }
    int32_t x = m_cursorPos.x, y = m_cursorPos.y;
    if (doubleClick)
    {
        SendMessage(&target, WNDMSG_LBUTTONDBLCLK, x, y);
        return;
    }
    ZPWND* parent = Window(window->GetParent());
    if (parent && parent->childrenEnabled)
    {
        // A press outside the open popup and its related window closes the popup before the press
        // is delivered.
        if (IsLive(g_guiPopup.window) && window->index != g_guiPopup.window &&
            window->index != g_guiPopup.related)
            SendMessageByIndex(g_guiPopup.window, WNDMSG_CLOSEPOPUP, 0, 0);
        intptr_t r = RouteMessage(&target, WNDMSG_LBUTTONDOWN, x, y);
        // Both 0 and -1 count as not handled, so the press can still start a drag.
        if (r != 0 && r != -1)
            return;
        // The handler may have destroyed the window, so the earlier pointer is not used again.
        window = WindowOfUid(&target);
        if (window && window->BeginDrag())
        {
            m_dragUid = target;
            // For a drag the anchor is the grip point inside the window. Grabbed at x = 130 with
            // the left edge at 100 it is 30, so with the cursor at 150 Update places the window at
            // 120.
            m_moveAnchor = POINT{x - window->windowRect.left, y - window->windowRect.top};
        }
        return;
    }
    if (window->hasCaption && IsPointInRect(window->captionRect, x, y) &&
        !IsPointInRect(window->closeIconRect, x, y))
    {
        m_moveUid = target;
        // For a caption move the anchor is the cursor position itself, since Update shifts the
        // window by the distance moved since the last frame.
        m_moveAnchor = m_cursorPos;
        return;
    }
    for (uint32_t message : {WNDMSG_LBUTTONDOWN, WNDMSG_LBUTTONDOWN2})
    {
        intptr_t r = RouteMessage(&target, message, x, y);
        if (r == 0)
            if (ZPWND* w = WindowOfUid(&target))
                w->WindowProc(message, x, y);
    }
}

void GuiManager::LeftRelease()
{
    int32_t x = m_cursorPos.x, y = m_cursorPos.y;
    if (WindowOfUid(&m_moveUid))
    {
        m_moveUid = ZPUID();
        return;
    }
    if (WindowOfUid(&m_captureUid))
    {
        SendMessage(&m_captureUid, WNDMSG_LBUTTONUP, x, y);
        return;
    }
    ZPUID under;
    GetWindowUnderCursor(&under);
    if (ZPWND* dragged = WindowOfUid(&m_dragUid))
    {
        // The dragged window is taken out of the way and the hover cleared, so that the second hit
        // test finds what lies beneath it. It is put back right after.
        ShowWindow(&m_dragUid, 2);
        m_hoverUid = ZPUID();
        GetWindowUnderCursor(&under);
        ShowWindow(&m_dragUid, 0);
        if (under == m_dragUid)
            under = ZPUID();
        if (ZPWND* u = WindowOfUid(&under))
            u->DragMove(dragged->index);
        // DragMove may have destroyed the dragged window, so it is looked up again before EndDrag.
        if ((dragged = WindowOfUid(&m_dragUid)) != nullptr)
            dragged->EndDrag(IndexForUid(under));
    }
    if (WindowOfUid(&m_activeUid))
    {
        // Copied because the handler may change m_activeUid, and the comparison below needs the
        // window that was asked. If that one returns 0, the window under the cursor gets the
        // release as well.
        ZPUID active = m_activeUid;
        intptr_t r = SendMessage(&active, WNDMSG_LBUTTONUP, x, y);
        if (r == 0 && !(under == active) && WindowOfUid(&under))
            SendMessage(&under, WNDMSG_LBUTTONUP, x, y);
    }
    else if (WindowOfUid(&under))
        SendMessage(&under, WNDMSG_LBUTTONUP, x, y);
    m_dragUid = ZPUID();
}

// Unlike LeftPress, this sends the message without activating the target.
void GuiManager::RightButton(bool press)
{
    ZPUID target;
    if (WindowOfUid(&m_captureUid))
        target = m_captureUid;
    else
    {
        m_captureUid = ZPUID();
        GetWindowUnderCursor(&target);
    }
    if (WindowOfUid(&target))
        SendMessage(&target, press ? WNDMSG_RBUTTONDOWN : WNDMSG_RBUTTONUP, m_cursorPos.x, m_cursorPos.y);
}

void GuiManager::MoveStep()
{
    POINT now{};
    GetCursorPos(&now);
    if (now.x == s_lastMoveCursor.x && now.y == s_lastMoveCursor.y)
        return;
    m_cursorPos = now;
    s_lastMoveCursor = now;
    intptr_t x = now.x, y = now.y;
    // While a window holds the capture it alone gets the moves, and no enter or leave messages are
    // sent.
    if (ZPWND* capture = WindowOfUid(&m_captureUid))
    {
        capture->WindowProc(WNDMSG_MOUSEMOVE, x, y);
        return;
    }
    auto deliver = [&](const ZPUID& uid, uint32_t message) {
        if (RouteMessage(&uid, message, x, y) != 0)
            if (ZPWND* w = WindowOfUid(&uid))
                w->WindowProc(message, x, y);
    };
    if (WindowOfUid(&m_hoverUid))
    {
        ZPUID hover = m_hoverUid;
        if (!(hover == m_lastOverUid))
        {
            if (WindowOfUid(&m_lastOverUid))
                deliver(m_lastOverUid, WNDMSG_MOUSELEAVE);
            deliver(hover, WNDMSG_MOUSEENTER);
        }
        deliver(hover, WNDMSG_MOUSEMOVE);
        m_lastOverUid = hover;
        return;
    }
    // Nothing is hovered any more, so the last window gets its leave message directly, past the
    // modal groups.
    if (ZPWND* last = WindowOfUid(&m_lastOverUid))
        last->WindowProc(WNDMSG_MOUSELEAVE, x, y);
    m_lastOverUid = ZPUID();
}

// Carries out the destruction that was only marked earlier. Update runs it after the input steps
// and before levels are assigned and windows drawn, so a marked window in the list is gone before
// painting.
void GuiManager::DestructionPass()
{
    WalkDrawList([&](int32_t index) {
        if (!Window(index))
            return true;
        DestroyChildren(index, 0);
        // Looked up again, as destroying the children may have taken this window too. Its
        // remaining children go before the window itself.
        ZPWND* window = Window(index);
        if (window && window->destroyMarked)
        {
            DestroyChildren(index, 1);
            DestroyWindowByIndex(index);
        }
        return true;
    });
    // Children of explicitly destroyed windows are reached from no drawing
    // list entry; they go here.
    std::vector<ZPUID> orphans;
    // The swap empties the member first, so orphans added while this loop runs wait for the next
    // frame and do not disturb it.
    orphans.swap(m_orphans);
    for (const ZPUID& uid : orphans)
        if (int32_t index = IndexForUid(uid))
        {
            DestroyChildren(index, 1);
            DestroyWindowByIndex(index);
        }
}

void GuiManager::DrawWindows()
{
    if (m_display)
        m_display->BeginScene();
    WalkDrawList([&](int32_t index) {
        // An entry with index 0 ends the drawing, and entries after it are not painted.
        if (index == 0)
            return false;
        ZPWND* window = Window(index);
        if (window && window->shown)
            window->WindowProc(WNDMSG_DRAW, 0, 0);
        return true;
    });
    if (m_display)
        m_display->EndScene();
}

// Needs a display, which Update has checked. The order sets what lies on top: listed windows, then
// the dragged window, the tooltip and last the cursor overlay. Techniques are ended in the reverse
// order of their start.
void GuiManager::DrawFrame(float scale)
{
    m_display->SetGuiScaling(scale != 1.0f, scale);
    m_guiScale = scale;
    m_interfaceTechnique = m_display->BeginTechnique("interface");
    // Linear filtering is switched on only when the picture is really resized. At a scale of 1 the
    // textures are drawn without it.
    bool filtered = std::fabs(scale - 1.0f) > 0.001f;
    int32_t sampnone = -1;
    if (filtered)
    {
        sampnone = m_display->BeginTechnique("sampnone");
        m_display->SetLinearFiltering();
    }
    DrawWindows();
    if (ZPWND* dragged = WindowOfUid(&m_dragUid))
        dragged->WindowProc(WNDMSG_DRAW, 0, 0);
    // The tooltip is shown just for its own drawing and hidden again. One created during this
    // frame waits for the next, because Update clears justCreated after drawing.
    if (ZPWND* tip = Window(m_tooltipIndex); tip && !tip->justCreated)
    {
        ShowWindowByIndex(m_tooltipIndex, 0);
        SendMessageByIndex(m_tooltipIndex, WNDMSG_DRAW, 0, 0);
        ShowWindowByIndex(m_tooltipIndex, 2);
    }
    if (m_cursorOverlay)
        m_cursorOverlay->Draw(m_cursorPos.x, m_cursorPos.y);
    if (filtered)
        m_display->EndTechnique("sampnone", sampnone);
    m_display->EndTechnique("interface", m_interfaceTechnique);
    m_display->SetGuiScaling(false, 1.0f);
}

void GuiManager::Update()
{
    ++s_frameNumber;
    // 1. Hover.
    ZPUID oldHover = m_hoverUid;
    // Must be empty before the test, or GetWindowUnderCursor would return the old hover window for
    // as long as it lives.
    m_hoverUid = ZPUID();
    GetWindowUnderCursor(&m_hoverUid);
    if (!(oldHover == m_hoverUid))
        HideTooltip();
    // 2.
    if (!m_display)
        return;
    // 3. A requested message window.
    OpenPendingMessageBox();
    // 4. Screen fit.
    RECT screen{};
    m_display->GetScreenRect(screen);
    int32_t width = screen.right - screen.left, height = screen.bottom - screen.top;
    if (width != m_screenRect.right - m_screenRect.left || height != m_screenRect.bottom - m_screenRect.top)
    {
        bool exact = width == 1280 && height == 1024;
        // The layout is made for a height of 1024, and only the height counts: a screen 768 high
        // gives 0.75 at any width.
        m_guiScale = exact ? 1.0f : float(height) * (1.0f / 1024.0f);
        if (!exact)
            m_display->SetGuiScaling(true, m_guiScale);
        else
            m_display->SetGuiScaling(false, 1.0f);
        m_screenRect = screen;
    }
    // 5.
    float scale = height > 0 ? float(height) / 1024.0f : 1.0f;
    // 6. Moving by the caption.
    if (WindowOfUid(&m_moveUid))
    {
        // Shifts by the movement since the last frame: with the anchor at 200 and the cursor at
        // 215 the window moves by 15, and 215 becomes the new anchor.
        OffsetWindow(&m_moveUid, POINT{m_cursorPos.x - m_moveAnchor.x, m_cursorPos.y - m_moveAnchor.y}, 1);
        m_moveAnchor = m_cursorPos;
    }
    // 7. Buttons.
    int left = 0, right = 0;
    // One event is handled per frame, and the right button goes first: if both report one, the
    // left is not acted on.
    ReadButtons(left, right);
    // 8. Cursor.
    {
        int32_t x = 0, y = 0;
        m_display->GetCursorPixels(x, y);
        POINT now{int32_t(float(x) * (1.0f / scale)), int32_t(float(y) * (1.0f / scale))};
        // Refreshes the position before the button handlers use it. s_lastMoveCursor is left
        // alone, so MoveStep can still notice the movement.
        if (now.x != s_lastMoveCursor.x || now.y != s_lastMoveCursor.y)
            m_cursorPos = now;
    }
    // 9. The event.
    if (right == 1)
        RightButton(true);
    else if (right == 2)
        RightButton(false);
    else if (left == 1 || left == 2)
        LeftPress(left == 2);
    else if (left == 3)
        LeftRelease();
    // 10.
    MoveStep();
    // 11. Modal window.
    for (const DrawEntry& entry : m_drawList)
        if (ZPWND* w = Window(entry.windowIndex); w && w->modal && !w->destroyMarked)
        {
            // The first live modal window in the list is made active by uid alone, without a
            // SetActive call.
            m_activeUid = w->uid;
            break;
        }
    // 12. Child drag.
    if (ZPWND* dragged = WindowOfUid(&m_dragUid))
    {
        ZPWND* active = WindowOfUid(&m_activeUid);
        // The dragged window does not follow the cursor while the active window is one of its own
        // children.
        if (!active || active->GetParent() != dragged->index)
            MoveWindow(&m_dragUid, m_cursorPos.x - m_moveAnchor.x, m_cursorPos.y - m_moveAnchor.y);
    }
    // 13.
    if (!m_drawList.empty() && !IsLive(m_drawList.front().windowIndex))
        m_drawList.erase(m_drawList.begin());
    // 14.-15.
    DestructionPass();
    // Done after the destruction pass, so levels are given only to what is still listed.
    for (size_t i = 0; i < m_drawList.size(); ++i)
        AssignLevels(m_drawList[i].windowIndex, 0);
    // 16.
    DrawFrame(scale);
    // 17.
    for (ZPWND* w : m_windows)
        if (w)
            w->justCreated = 0;
}
