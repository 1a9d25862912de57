// The GUI manager: window table, creation and destruction, the drawing list,
// placement and the plain window operations. The frame step and routing are
// in gui_frame.cpp.

#include "gui/gui_manager.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"
#include "platform/window/win_cursor.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps the GUI windows in a table of owned pointers and lets callers name a window by table index
// or by registry uid. Slot 0 stays empty, so index 0 can mean no window or, as a parent, the
// screen. Creation stores the window in its slot before sending it messages, then links it to its
// parent's children or to the drawing list; destruction undoes these links before the slot is
// freed. Most uid calls resolve to an index and run the index form, where a dead window leads to
// no action or a default result. Init needs the graphics service, and Shutdown deletes whatever
// windows remain.
GuiPopupState g_guiPopup;
POINT GuiManager::s_lastMoveCursor{0, 0};
float GuiManager::s_tooltipTimer = 0.0f;

namespace {
// Process-wide tooltip delay (seconds), read at construction.
float s_tooltipDelay = 1.0f;

// The values count sixteenths. The constructor and Init multiply each by 1/16, so {1, 0, 2, 1}
// becomes 0.0625, 0, 0.125, 0.0625 in g_stdIconCells. A change in the number of rows must be
// carried into both loops.
const uint8_t kIconCells[37][4] = {
    {0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {0, 2, 1, 3}, {0, 3, 1, 4}, {1, 3, 2, 4}, {0, 4, 1, 5},
    {1, 4, 2, 5}, {0, 5, 1, 6}, {1, 5, 2, 6}, {0, 6, 1, 7}, {1, 6, 2, 7}, {0, 7, 1, 8}, {1, 7, 2, 8}, {0, 8, 1, 9},
    {1, 8, 2, 9}, {0, 9, 1, 10}, {1, 9, 2, 10}, {2, 0, 3, 1}, {3, 0, 4, 1}, {2, 2, 3, 3}, {3, 2, 4, 3}, {2, 1, 3, 2},
    {3, 1, 4, 2}, {4, 3, 5, 4}, {2, 3, 3, 4}, {3, 3, 4, 4}, {2, 4, 3, 5}, {2, 5, 3, 6}, {2, 6, 3, 7}, {4, 4, 5, 5},
    {3, 4, 4, 5}, {5, 4, 6, 5}, {3, 5, 4, 6}, {4, 5, 5, 6}, {3, 6, 4, 7},
};

struct ActionBinding
{
    const char* name;
    int32_t key;
};
// The position in this table is also the slot in m_actions, so reordering the rows changes which
// action each slot holds. The count 12 is repeated in RegisterInputActions.
const ActionBinding kActions[12] = {
    {"InterfaceClick", 1},       {"InterfaceRClick", 2},     {"InterfaceTab", 9},
    {"InterfaceUp", 38},         {"InterfaceDown", 40},      {"InterfaceKeyControl", 17},
    {"InterfaceKey_Copy", 67},   {"InterfaceKey_Paste", 86}, {"InterfaceKeyShift", 16},
    {"InterfaceCursorX", 255},   {"InterfaceCursorY", 256},  {"InterfaceTile", 84},
};

// Appends only when the value is absent, so registering a window twice still gives one entry, and
// one RemoveValue undoes it.
template <class T>
void AddUnique(std::vector<T>& list, T value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// Erases the first match alone, which is enough for lists filled through AddUnique. A missing
// value leaves the list as it is.
template <class T>
void RemoveValue(std::vector<T>& list, T value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}

int32_t Width(const RECT& r)
{
    return r.right - r.left;
}
int32_t Height(const RECT& r)
{
    return r.bottom - r.top;
}
} // namespace

// All four edges count as inside, unlike the Win32 PtInRect, which leaves out the right and
// bottom. With left 0 and right 10 both x = 0 and x = 10 hit, so two rectangles that share an edge
// both claim the points on it.
bool IsPointInRect(const RECT& rect, int32_t x, int32_t y)
{
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

// Each edge has its own delta, so this can resize as well as move: {10, 10, 20, 20} with {1, 2,
// -1, -2} becomes {11, 12, 19, 18}. The pointer must lead to four values.
void OffsetRect4(RECT& rect, const int32_t* delta)
{
    rect.left += delta[0];
    rect.top += delta[1];
    rect.right += delta[2];
    rect.bottom += delta[3];
}

// ---------------------------------------------------------------------------
// The display over the graphics service.

void GraphicsGuiDisplay::GetScreenRect(RECT& out)
{
    // With no graphics service the screen counts as 1280 x 1024, the size at which virtual and
    // screen coordinates agree.
    if (g_graphics)
        g_graphics->GetScreenRect(out);
    else
        out = RECT{0, 0, 1280, 1024};
}

void GraphicsGuiDisplay::GetCursorPixels(int32_t& x, int32_t& y)
{
    // Zeroed first so that both outputs are defined even without a graphics service.
    x = y = 0;
    if (g_graphics)
        g_graphics->GetCursorPos(&x, &y);
}

void GraphicsGuiDisplay::SetGuiScaling(bool on, float scale)
{
    if (!g_graphics)
        return;
    GLOBALSETTINGS params;
    // The whole settings block is read, changed in three fields and written back, so the other
    // render settings keep their values.
    g_graphics->GetRenderParams(params);
    params.guiScaling = on ? 1 : 0;
    // Switching scaling off resets both factors to 1 and ignores the scale argument.
    params.guiScaleX = params.guiScaleY = on ? scale : 1.0f;
    g_graphics->SetRenderParams(params, false);
}

GuiDisplay::Transform GraphicsGuiDisplay::Get2DTransform()
{
    if (!g_graphics)
        return Transform();
    const ZP_GRAPHICS::Transform2D t = g_graphics->Get2DTransform();
    return Transform{t.scaled, t.scaleX, t.scaleY};
}

void GraphicsGuiDisplay::Set2DTransform(const Transform& transform)
{
    if (g_graphics)
        g_graphics->Set2DTransform(ZP_GRAPHICS::Transform2D{transform.scaled, transform.scaleX, transform.scaleY});
}

void GraphicsGuiDisplay::SetTextureLoadOption(int32_t option)
{
    if (g_graphics)
        g_graphics->SetTextureLoadOption(option);
}

int32_t GraphicsGuiDisplay::BeginTechnique(const char* name)
{
    // Without a graphics service the handle is -1, and EndTechnique then does nothing.
    return g_graphics ? g_graphics->BeginTechnique(name, -1) : -1;
}

void GraphicsGuiDisplay::EndTechnique(const char* name, int32_t handle)
{
    if (g_graphics)
        g_graphics->EndTechnique(name, handle);
}

void GraphicsGuiDisplay::SetLinearFiltering()
{
    if (!g_graphics)
        return;
    // Covers texture stages 0 and 1; the sampler states of other stages are left alone.
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        g_graphics->SetSamplerState(stage, 5 /* D3DSAMP_MAGFILTER */, 2 /* D3DTEXF_LINEAR */);
        g_graphics->SetSamplerState(stage, 6 /* D3DSAMP_MINFILTER */, 2);
    }
}

void GraphicsGuiDisplay::BeginScene()
{
    if (g_graphics)
        g_graphics->BeginScene();
}

void GraphicsGuiDisplay::EndScene()
{
    if (g_graphics)
        g_graphics->EndScene();
}

void GraphicsGuiDisplay::ResetCursorTexture(const char* name)
{
    if (g_graphics)
        g_graphics->SetCursorTexture(name);
}

// ---------------------------------------------------------------------------
// Construction and the table.

GuiManager::GuiManager()
{
    // The icon cells are constants: tools and tests that never run Init
    // draw the same cells.
    for (int i = 0; i < 37; ++i)
        for (int k = 0; k < 4; ++k)
            g_stdIconCells[i][k] = float(kIconCells[i][k]) * (1.0f / 16.0f);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    LoadCursorA(nullptr, IDC_SIZEWE);
    SetCursor(arrow);
    bool found = false;
    // found starts as false and stays so without a kernel, which sends the next line to its
    // default.
    float delay = g_kernel ? g_kernel->GetFloatVar("fDelayShowTips", &found) : 0.0f;
    // A stored delay of 0 is treated like a missing one and gives 1 second, while a stored 0.5 is
    // used as it is. Shutdown writes the value back under the same name.
    s_tooltipDelay = (found && delay != 0.0f) ? delay : 1.0f;
}

GuiManager::~GuiManager()
{
    // Windows go with Shutdown; what is left here is the manager's own.
    m_modalGroups.clear();
    m_overlayStack.clear();
}

// Slot 0 is rejected, as are negative values such as the -1 used for no tooltip. The sign test
// must come before the unsigned cast, though a negative number would turn into a huge one and fail
// the size test as well.
bool GuiManager::IsLive(int32_t index) const
{
    return index > 0 && uint32_t(index) < m_windows.size() && m_windows[size_t(index)] != nullptr;
}

// The bounds-checked way into the table. The pointer is good only until the window is destroyed,
// so code that sends messages or runs callbacks should look it up again afterwards.
ZPWND* GuiManager::Window(int32_t index) const
{
    return IsLive(index) ? m_windows[size_t(index)] : nullptr;
}

bool GuiManager::UidIsValid(const ZPUID* uid) const
{
    return uid && g_objectRegistry && g_objectRegistry->IsValid(*uid);
}

// Resolves a uid in three steps: the registry must know it, its kind must be that of a window, and
// the table slot the window names must hold that same pointer. The last test turns away an object
// that is registered but not, or no longer, in this manager's table.
ZPWND* GuiManager::WindowOfUid(const ZPUID* uid)
{
    if (!UidIsValid(uid) || uid->kind != ZPWND_UID_KIND)
        return nullptr;
    // The static_cast relies on the kind test above; for an object of another kind the pointer
    // would be wrong.
    auto* window = static_cast<ZPWND*>(g_objectRegistry->Resolve(*uid));
    return window && Window(window->index) == window ? window : nullptr;
}

// Gives 0 for a uid that does not resolve. The index forms look 0 up as no window, which is how
// most uid calls come to ignore a stale uid without a test of their own.
int32_t GuiManager::IndexOfUidPtr(const ZPUID* uid)
{
    ZPWND* window = WindowOfUid(uid);
    return window ? window->index : 0;
}

int32_t GuiManager::IndexForUid(const ZPUID& uid)
{
    return IndexOfUidPtr(&uid);
}

ZPUID GuiManager::UidOf(int32_t index) const
{
    ZPWND* window = Window(index);
    return window ? window->uid : ZPUID();
}

// Returns the lowest free slot, so an index is reused once its window is gone and only a uid
// identifies a window over time. The slot is not reserved: until the caller stores a pointer
// there, another call would return the same index.
int32_t GuiManager::AllocWindowIndex()
{
    if (m_windows.empty())
    {
        // The first allocation sets up 256 slots and hands out 1, keeping slot 0 unused. This also
        // happens again after Shutdown, which empties the table.
        m_windows.assign(256, nullptr);
        return 1;
    }
    for (size_t i = 1; i < m_windows.size(); ++i)
        if (!m_windows[i])
            return int32_t(i);
    // With slots 1 to 255 taken, the table grows from 256 to 512 and index 256 is returned. Growth
    // can move the array, so references into m_windows do not survive it, while the window
    // pointers do.
    size_t old = m_windows.size();
    m_windows.resize(old + 256, nullptr);
    return int32_t(old);
}

// Searches the registrar chain without regard to case. A registrar that matches but fails to
// create is logged and the search goes on, so a later one of the same name can still serve. The
// window gets the registrar's spelling of the name, not the caller's.
ZPWND* GuiManager::CreateWindowByClass(const char* name)
{
    if (!name)
        return nullptr;
    for (const WindowClassRegistrar* r = WindowClassRegistrar::Head(); r; r = r->Next())
    {
        if (strcasecmp(r->GetName(), name) != 0)
            continue;
        ZPWND* window = r->Create();
        if (window)
        {
            window->className = r->GetName();
            return window;
        }
        LogTrace("GUI: window creation failed: class=\"%s\"", name);
    }
    return nullptr;
}

// Returns the new index, or 0 when a nonzero parent is not live. An unknown or null class name is
// no failure: a base window is made instead. Coordinates are relative to the parent's client area,
// or to the virtual screen for a window without a parent.
int32_t GuiManager::CreateWindow(const char* className, const char* title, uint32_t flags, int32_t x, int32_t y,
                                 int32_t width, int32_t height, int32_t parentIndex)
{
    // Tested before anything is allocated, so a refused call leaves the table and the live count
    // unchanged.
    if (parentIndex != 0 && !IsLive(parentIndex))
        return 0;
    int32_t index = AllocWindowIndex();
    ZPWND* window = CreateWindowByClass(className);
    if (!window)
        window = CreateBaseWindow();
    // The slot and the window's own index must be set before WNDMSG_CREATE goes out, since a
    // handler that looks itself up by index or uid would otherwise find nothing.
    m_windows[size_t(index)] = window;
    window->index = index;
    window->WindowProc(WNDMSG_CREATE, intptr_t(flags), 0);
    window->SetWindowPos(x, y, width, height, 1);
    window->SetText(title);
    // Keeps the name as requested, even when a base window stands in for it. FindWindow and
    // IsClassByIndex compare this name, not className.
    if (className)
        window->typeName = className;
    if (flags & WNDFLAG_CENTER)
    {
        bool place = true;
        if (parentIndex == 0)
        {
            // On the virtual screen the windows are placed on: in screen
            // pixels the window would sit off centre at every screen size
            // but 1280 x 1024, where the two are one.
            if (m_display && g_graphics)
            {
                // At 1920 x 1080 the virtual screen is 1820 x 1024, so a 400 x 300 window lands at
                // x = (1820 - 400) / 2 = 710 and y = (1024 - 300) / 2 = 362.
                RECT screen{};
                GetVirtualScreenRect(&screen);
                x = (Width(screen) - width) / 2;
                y = (Height(screen) - height) / 2;
            }
            else
                place = false;
        }
        else
        {
            // These coordinates leave out the client origin on purpose, because the Offset call
            // further down adds it for any child window.
            RECT client = Window(parentIndex)->GetClientRect();
            x = (Width(client) - width) / 2;
            y = (Height(client) - height) / 2;
        }
        if (place)
            window->SetWindowPos(x, y, width, height, 1);
    }
    // A window is linked in one place: in the drawing list when it has no parent, otherwise in its
    // parent's children.
    if (parentIndex == 0)
        DrawListAppend(index, 0);
    else
    {
        ZPWND* parent = Window(parentIndex);
        window->SetParent(parentIndex);
        parent->AddChild(index);
        RECT client = parent->GetClientRect();
        // Turns parent-relative coordinates into absolute ones: with a client area starting at x =
        // 100, a child created at x = 10 ends at 110.
        window->Offset(POINT{client.left, client.top}, 1);
    }
    // Activation waits until the window is placed and linked, so whatever it triggers sees the
    // finished parent relation.
    if (flags & WNDFLAG_ACTIVATE)
        SetActiveWindowByIndex(index, 0);
    ++m_liveCount;
    return index;
}

ZPUID* GuiManager::CreateWindowByUid(ZPUID* out, const char* className, const char* title, uint32_t flags, int32_t x,
                                     int32_t y, int32_t width, int32_t height, const ZPUID* parent)
{
    // A parent uid that does not resolve becomes index 0, so the window is created without a
    // parent. The index form, given a dead nonzero parent, refuses instead.
    int32_t parentIndex = IndexOfUidPtr(parent);
    int32_t index = CreateWindow(className, title, flags, x, y, width, height, parentIndex);
    *out = (index == 0 || index == -1) ? ZPUID() : UidOf(index);
    return out;
}

// Unlinks the window from each list that could still lead to it, then deletes it, frees the slot
// and at last tells the listeners. Children are not deleted here but detached and queued in
// m_orphans.
void GuiManager::DestroyWindowByIndex(int32_t index)
{
    // Runs before the lookup, so an entry whose window is already gone is cleared from the drawing
    // list too.
    DrawListRemove(index);
    ZPWND* window = Window(index);
    if (!window)
        return;
    window->MarkDestroy();
    // The parent index is read while the window still exists; it is needed again below to pass on
    // the active state.
    int32_t parent = window->GetParent();
    if (ZPWND* parentWindow = Window(parent))
        parentWindow->RemoveChild(index);
    if (!window->tooltip.IsEmpty())
        RemoveTooltipWindow(index);
    // Must happen before the delete, because the comparison reads the window's uid. The active
    // state is offered to the parent, whose index is 0 for a window without one.
    if (window->uid == m_activeUid)
        SetActiveWindowByIndex(parent, 0);
    // The children stay marked in the table until the next frame step; they
    // no longer name this index as their parent, which a new window may take.
    for (const WindowChild& child : window->children)
        if (ZPWND* c = Window(child.index))
        {
            c->SetParent(0);
            // Queued by uid, not index, so an entry cannot come to mean a different window if the
            // slot is reused before the queue is handled.
            m_orphans.push_back(c->uid);
        }
    delete window;
    // From here on the index is free and lookups fail, so the listeners called below can create
    // windows and may even get this same index.
    m_windows[size_t(index)] = nullptr;
    --m_liveCount;
    // The loop runs over a copy because a handler may add or remove listeners. Each listener is
    // looked up again at its turn, since an earlier handler may have destroyed it. The message
    // carries the index of a window that no longer exists.
    std::vector<int32_t> listeners = m_destroyListeners;
    for (int32_t listener : listeners)
        if (ZPWND* w = Window(listener))
            w->WindowProc(WNDMSG_WINDOWDESTROYED, index, 0);
}

void GuiManager::DestroyWindow(const ZPUID* uid)
{
    int32_t index = IndexOfUidPtr(uid);
    if (index)
        DestroyWindowByIndex(index);
}

// Works from the deepest level up. With all set to 0 only marked windows are destroyed, but the
// descent also passes through unmarked ones, so a marked grandchild under an unmarked child is
// still found.
void GuiManager::DestroyChildren(int32_t index, uint8_t all)
{
    ZPWND* window = Window(index);
    if (!window)
        return;
    window->ForEachChild([&](int32_t child) {
        DestroyChildren(child, all);
        // Looked up after the recursion, because destroying deeper windows can run listeners that
        // remove this child as well.
        ZPWND* c = Window(child);
        if (c && (all || c->destroyMarked))
            DestroyWindowByIndex(child);
        // The parent itself may have gone meanwhile.
        return Window(index) == window ? 1 : ZPWND::WALK_GONE;
    });
}

// Sends WNDMSG_DESTROY to the windows, last to first, rather than deleting them itself, and then
// empties the array. A null array counts as success.
bool GuiManager::DestroyWindowArray(GuiUids* uids)
{
    if (uids)
    {
        for (uint32_t i = uids->GetCount(); i-- > 0;)
            SendMessage(&(*uids)[i], WNDMSG_DESTROY, 0, 0);
        uids->RemoveAll();
    }
    return true;
}

// Returns what the window reports as its previous parent, or 0 when either index is dead, in which
// case nothing has changed.
int32_t GuiManager::SetParentByIndex(int32_t index, int32_t parentIndex)
{
    ZPWND* window = Window(index);
    ZPWND* parent = Window(parentIndex);
    if (!window || !parent)
        return 0;
    // The window leaves the one list it was linked in, the old parent's children or the drawing
    // list. Skipping this would leave it reachable twice.
    if (ZPWND* old = Window(window->GetParent()))
        old->RemoveChild(index);
    else
        DrawListRemove(index);
    int32_t previous = window->SetParent(parentIndex);
    parent->AddChild(index);
    RECT client = parent->GetClientRect();
    // The current position is taken as relative to the new parent: a window without a parent at x
    // = 10, put under a client area starting at x = 100, moves to 110.
    window->Offset(POINT{client.left, client.top}, 1);
    return previous;
}

ZPUID* GuiManager::SetParent(ZPUID* out, const ZPUID* uid, const ZPUID* parent)
{
    int32_t previous = SetParentByIndex(IndexOfUidPtr(uid), IndexOfUidPtr(parent));
    *out = UidOf(previous);
    return out;
}

// ---------------------------------------------------------------------------
// The drawing list.

int32_t GuiManager::DrawListFind(int32_t index) const
{
    for (size_t i = 0; i < m_drawList.size(); ++i)
        if (m_drawList[i].windowIndex == index)
            return int32_t(i);
    return -1;
}

// An index already in the list keeps both its place and its order value, so a caller that wants to
// move a window has to remove it first.
void GuiManager::DrawListAppend(int32_t index, int32_t order)
{
    if (DrawListFind(index) < 0)
        m_drawList.push_back(DrawEntry{index, order});
}

// m_drawWalks holds pointers to positions in this list, and erasing must keep them on the same
// entry. With a cursor at 3, removing entry 1 makes it 2; removing entry 3 itself leaves it at 3,
// where the following entry now stands.
bool GuiManager::DrawListRemove(int32_t index)
{
    int32_t at = DrawListFind(index);
    if (at < 0)
        return false;
    m_drawList.erase(m_drawList.begin() + at);
    for (uint32_t* cursor : m_drawWalks)
        if (uint32_t(at) < *cursor)
            --*cursor;
    return true;
}

// The counterpart for the cursors: an insertion before a cursor moves it up by one. An insertion
// exactly at a cursor leaves it, so the cursor then stands on the new entry.
void GuiManager::DrawListInsert(size_t position, int32_t index, int32_t order)
{
    m_drawList.insert(m_drawList.begin() + std::ptrdiff_t(position), DrawEntry{index, order});
    for (uint32_t* cursor : m_drawWalks)
        if (position < *cursor)
            ++*cursor;
}

// The end of the list is the front. The removal is needed because DrawListAppend would leave an
// entry that is already present where it is.
void GuiManager::BringToFrontByIndex(int32_t index)
{
    DrawListRemove(index);
    DrawListAppend(index, -1);
}

void GuiManager::BringToFront(const ZPUID* uid)
{
    BringToFrontByIndex(IndexOfUidPtr(uid));
}

void GuiManager::SendToBackByIndex(int32_t index)
{
    // Covers three cases that need no work: index 0, a window not in the list, and one already at
    // position 0, the back.
    int32_t at = index ? DrawListFind(index) : -1;
    if (at <= 0)
        return;
    // Copied before the removal erases it, so the window keeps its order value at its new place.
    DrawEntry entry = m_drawList[size_t(at)];
    DrawListRemove(index);
    DrawListInsert(0, entry.windowIndex, entry.order);
}

void GuiManager::SendToBack(const ZPUID* uid)
{
    SendToBackByIndex(IndexOfUidPtr(uid));
}

// Moves a window to just after the anchor, which is directly in front of it. Both must be live,
// different and in the drawing list; otherwise the list stays untouched and the result is false.
bool GuiManager::ReorderWindowsByIndex(int32_t index, int32_t anchor)
{
    if (!IsLive(index) || !IsLive(anchor) || DrawListFind(index) < 0 || DrawListFind(anchor) < 0 || index == anchor)
        return false;
    DrawListRemove(index);
    // The anchor is looked up after the removal because its position may have shifted. Moving A
    // behind B in A, B, C first gives B, C with B at 0, then inserts at 1 for B, A, C.
    DrawListInsert(size_t(DrawListFind(anchor)) + 1, index, -1);
    return true;
}

bool GuiManager::ReorderWindows(const ZPUID* uid, const ZPUID* anchor)
{
    return ReorderWindowsByIndex(IndexOfUidPtr(uid), IndexOfUidPtr(anchor));
}

// Puts other directly after index in the list, so index ends up just below it. Unlike
// ReorderWindowsByIndex it does not ask for both to be listed: without an entry for index, other
// goes to the end.
void GuiManager::PlaceBelowByIndex(int32_t index, int32_t other)
{
    if (!IsLive(index) || !IsLive(other) || index == other)
        return;
    DrawListRemove(other);
    int32_t at = DrawListFind(index);
    if (at < 0)
        m_drawList.push_back(DrawEntry{other, -1});
    else
        DrawListInsert(size_t(at) + 1, other, -1);
}

void GuiManager::PlaceBelow(const ZPUID* uid, const ZPUID* other)
{
    PlaceBelowByIndex(IndexOfUidPtr(uid), IndexOfUidPtr(other));
}

void GuiManager::BringChildToFrontByIndex(int32_t parentIndex, int32_t childIndex)
{
    ZPWND* parent = Window(parentIndex);
    if (!parent || !IsLive(childIndex))
        return;
    // The search proves that the window really is a child of this parent, so an unrelated window
    // is not added to the children.
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].index == childIndex)
        {
            parent->RemoveChild(childIndex);
            parent->children.push_back(WindowChild{childIndex, -1});
            // Leaving at once matters, as the removal and the append have shifted the entries this
            // loop counts through.
            return;
        }
}

void GuiManager::BringChildToFront(const ZPUID* parent, const ZPUID* child)
{
    BringChildToFrontByIndex(IndexOfUidPtr(parent), IndexOfUidPtr(child));
}

// Sorts by ascending order value. The sort is stable, so windows with equal values keep their
// back-to-front sequence.
void GuiManager::SortDrawOrder()
{
    std::stable_sort(m_drawList.begin(), m_drawList.end(),
                     [](const DrawEntry& a, const DrawEntry& b) { return a.order < b.order; });
}

// ---------------------------------------------------------------------------
// Placement.

RECT* GuiManager::GetVirtualScreenRect(RECT* out)
{
    RECT screen{0, 0, 1280, 1024};
    if (m_display)
        m_display->GetScreenRect(screen);
    // A screen without a positive height would cause a division by zero or a negative width, so
    // 1024 is used in its place.
    int32_t h = Height(screen) > 0 ? Height(screen) : 1024;
    *out = RECT{0, 0, int32_t(int64_t(Width(screen)) * 1024 / h), 1024};
    return out;
}

// Centres on the chosen axes and leaves the other coordinate as it was. Under a parent the client
// origin is added here, since SetWindowPos takes absolute coordinates: client left 100 and width
// 400 put a 100 wide window at 100 + 150 = 250.
void GuiManager::CenterWindowAxes(int32_t index, uint8_t horizontal, uint8_t vertical)
{
    ZPWND* window = Window(index);
    if (!window)
        return;
    RECT rect = window->GetWindowRect();
    int32_t w = Width(rect), h = Height(rect);
    int32_t x = rect.left, y = rect.top;
    if (ZPWND* parent = Window(window->GetParent()))
    {
        RECT client = parent->GetClientRect();
        if (horizontal)
            x = client.left + (Width(client) - w) / 2;
        if (vertical)
            y = client.top + (Height(client) - h) / 2;
        window->SetWindowPos(x, y, w, h, 1);
        return;
    }
    RECT screen;
    GetVirtualScreenRect(&screen);
    if (horizontal)
        x = (Width(screen) - w) / 2;
    if (vertical)
        y = (1024 - h) / 2;
    MoveWindowByIndex(index, x, y);
}

void GuiManager::CenterWindow(int32_t index)
{
    CenterWindowAxes(index, 1, 1);
}

// Stores the flags for GetSnap and places the window once, against the parent's client area or the
// virtual screen. Horizontally 0x1 is left, 0x2 right and 0x40 centre; vertically 0x4 is top, 0x8
// bottom and 0x80 centre. An axis without a flag keeps its position.
void GuiManager::SetSnapByIndex(int32_t index, uint32_t flags)
{
    ZPWND* window = Window(index);
    if (!window)
        return;
    window->snapFlags = flags;
    RECT ref;
    if (ZPWND* parent = Window(window->GetParent()))
        ref = parent->GetClientRect();
    else
        GetVirtualScreenRect(&ref);
    RECT rect = window->GetWindowRect();
    int32_t w = Width(rect), h = Height(rect);
    int32_t l = rect.left, t = rect.top;
    // Tested first because it contains both single-edge cases: left and right together stretch the
    // window to the full reference width.
    if ((flags & 0x3) == 0x3)
    {
        l = ref.left;
        w = Width(ref);
    }
    else if (flags & 0x1)
        l = ref.left;
    else if (flags & 0x2)
        l = ref.right - w;
    else if (flags & 0x40)
        l = ref.right - Width(ref) / 2 - w / 2;
    if (flags & 0x4)
        t = ref.top;
    else if (flags & 0x8)
        t = ref.bottom - h;
    else if (flags & 0x80)
        t = ref.top + Height(ref) / 2 - h / 2;
    // Margins apply to edge flags, not to the centre ones, and push inwards. A 200 wide window
    // snapped right on a 1280 wide reference with margin[2] = 10 lands at 1280 - 200 - 10 = 1070.
    const int32_t* margin = window->snapOffset;
    if (flags & 0x1)
        l += margin[0];
    if (flags & 0x4)
        t += margin[1];
    if (flags & 0x2)
        l -= margin[2];
    if (flags & 0x8)
        t -= margin[3];
    SetWindowPosByIndex(index, l, t, w, h, 1);
}

void GuiManager::SetSnap(const ZPUID* uid, uint32_t flags)
{
    SetSnapByIndex(IndexOfUidPtr(uid), flags);
}

uint32_t GuiManager::GetSnapByIndex(int32_t index)
{
    ZPWND* window = Window(index);
    return window ? window->snapFlags : 0;
}

uint32_t GuiManager::GetSnap(const ZPUID* uid)
{
    return GetSnapByIndex(IndexOfUidPtr(uid));
}

// Turns a pixel rectangle on the window's background texture into texture coordinates and sends
// them to the window in two messages. A missing rectangle means the whole texture.
void GuiManager::SetTextureRectEx(int32_t index, const RECT* rect, uint8_t rectGiven, uint8_t flipU, uint8_t flipV,
                                  uint8_t fitWindow)
{
    ZPWND* window = Window(index);
    if (!window)
        return;
    // The message result is a pointer carried in an integer. A window that returns 0 has no
    // texture to measure, and the unit square is used below.
    auto* texture = reinterpret_cast<GENERAL_TEXTURE*>(SendMessageByIndex(index, WNDMSG_GETBACKIMAGE, 0, 0));
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    intptr_t lparam = 0;
    if (texture)
    {
        float w = float(texture->GetWidth()), h = float(texture->GetHeight());
        RECT r = (rectGiven && rect) ? *rect : RECT{0, 0, int32_t(w), int32_t(h)};
        if (fitWindow && w != 0.0f && h != 0.0f)
        {
            // Replaces the right and bottom edges by the window's size, one texel per pixel. A 64
            // x 64 texture on a 128 x 32 window, taken from 0, 0, gives coordinates up to 2.0 and
            // 0.5.
            RECT wr = window->GetWindowRect();
            r.right = Width(wr);
            r.bottom = Height(wr);
        }
        // Mirroring swaps the edges before the division: the pixels 64 to 128 of a 256 wide
        // texture run from 0.5 down to 0.25 instead of 0.25 to 0.5.
        if (flipU)
            std::swap(r.left, r.right);
        if (flipV)
            std::swap(r.top, r.bottom);
        // Guards the division; for a texture without width or height the unit square set above is
        // sent unchanged.
        if (w != 0.0f && h != 0.0f)
        {
            uv[0] = float(r.left) / w;
            uv[1] = float(r.top) / h;
            uv[2] = float(r.right) / w;
            uv[3] = float(r.bottom) / h;
        }
    }
    else
    {
        if (flipU)
            std::swap(uv[0], uv[2]);
        if (flipV)
            std::swap(uv[1], uv[3]);
        lparam = rectGiven;
    }
    SendMessageByIndex(index, WNDMSG_SETBACKCUSTOMUV, 1, lparam);
    // uv is a local array, so the pointer is valid only during this call, and a handler that wants
    // the values later has to copy them.
    SendMessageByIndex(index, WNDMSG_SETBACKUV, reinterpret_cast<intptr_t>(uv), 0);
}

void GuiManager::SetTextureRect(int32_t index, const RECT* rect, uint8_t rectGiven, uint8_t flipU, uint8_t flipV)
{
    SetTextureRectEx(index, rect, rectGiven, flipU, flipV, 0);
}

// ---------------------------------------------------------------------------
// Init and shutdown.

bool GuiManager::Init()
{
    // On failure nothing else has been set up, so the manager stays without a display and input
    // actions.
    ZP_MEL_OBJECT* service = g_kernel ? g_kernel->FindService("ZP_GRAPHICS") : nullptr;
    if (!service)
    {
        LogError("GUI: No graphics service");
        return false;
    }
    g_graphics = static_cast<ZP_GRAPHICS*>(service);
    // Points at the manager's own member, so nothing needs to be allocated or freed for it.
    m_display = &m_graphicsDisplay;
    RegisterInputActions();
    for (int i = 0; i < 37; ++i)
        for (int k = 0; k < 4; ++k)
            g_stdIconCells[i][k] = float(kIconCells[i][k]) * (1.0f / 16.0f);
    return true;
}

void GuiManager::RegisterInputActions()
{
    // Without an input service the m_actions slots stay as they were and no error is raised.
    if (!g_input)
        return;
    for (int i = 0; i < 12; ++i)
    {
        m_actions[i] = g_input->FindOrAddAction(kActions[i].name, nullptr, false);
        g_input->BindKey(m_actions[i], kActions[i].key);
    }
}

// Deletes the windows straight from the table, without the unlinking and listener messages of
// DestroyWindowByIndex, and clears the lists of indexes afterwards.
void GuiManager::Shutdown()
{
    for (size_t i = 0; i < m_windows.size(); ++i)
    {
        delete m_windows[i];
        // Cleared at once, so a lookup made while a later window is being deleted finds an empty
        // slot, not a dangling pointer.
        m_windows[i] = nullptr;
    }
    m_windows.clear();
    m_windows.shrink_to_fit();
    m_liveCount = 0;
    m_drawList.clear();
    m_tooltipWindows.clear();
    m_destroyListeners.clear();
    m_charListeners.clear();
    m_keyListeners.clear();
    m_boxPending = 0;
    ReleaseTitleScreen();
    if (g_kernel)
        g_kernel->SetFloatVar("fDelayShowTips", s_tooltipDelay);
}

// ---------------------------------------------------------------------------
// Plain window operations: the index form checks the index, the uid form
// resolves the uid and calls the index form.

void GuiManager::SetWindowRectByIndex(int32_t index, const RECT* rect, int32_t repaint)
{
    if (ZPWND* w = Window(index); w && rect)
        w->SetWindowPos(rect->left, rect->top, Width(*rect), Height(*rect), repaint);
}
void GuiManager::MoveWindowByIndex(int32_t index, int32_t x, int32_t y)
{
    // Takes the size from the current rectangle, so only the position changes.
    if (ZPWND* w = Window(index))
    {
        RECT r = w->GetWindowRect();
        w->SetWindowPos(x, y, Width(r), Height(r), 1);
    }
}
void GuiManager::SetWindowPosByIndex(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t repaint)
{
    if (ZPWND* w = Window(index))
        w->SetWindowPos(x, y, width, height, repaint);
}
void GuiManager::SetWindowRect(const ZPUID* uid, const RECT* rect, int32_t repaint)
{
    SetWindowRectByIndex(IndexOfUidPtr(uid), rect, repaint);
}
void GuiManager::MoveWindow(const ZPUID* uid, int32_t x, int32_t y)
{
    MoveWindowByIndex(IndexOfUidPtr(uid), x, y);
}
void GuiManager::SetWindowPos(const ZPUID* uid, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    SetWindowPosByIndex(IndexOfUidPtr(uid), x, y, width, height, repaint);
}

// Both names must match exactly, case included, and the lowest matching index wins. The class is
// compared with the name given at creation. 0 means no match.
int32_t GuiManager::FindWindow(const char* className, const char* title)
{
    CString wantClass(className), wantTitle(title);
    for (size_t i = 1; i < m_windows.size(); ++i)
    {
        ZPWND* w = m_windows[i];
        if (w && strcmp(w->typeName.GetText(), wantClass.GetText()) == 0 &&
            strcmp(w->text.GetText(), wantTitle.GetText()) == 0)
            return int32_t(i);
    }
    return 0;
}

bool GuiManager::GetClientRectByIndex(int32_t index, RECT* out)
{
    ZPWND* w = Window(index);
    if (!w || !out)
        return false;
    *out = w->GetClientRect();
    return true;
}
bool GuiManager::GetClientRect(const ZPUID* uid, RECT* out)
{
    return GetClientRectByIndex(IndexOfUidPtr(uid), out);
}
bool GuiManager::GetWindowRectByIndex(int32_t index, RECT* out)
{
    if (!out)
        return false;
    // Index 0 stands for the screen itself, in screen pixels and not in the virtual units of
    // GetVirtualScreenRect.
    if (index == 0)
    {
        if (!m_display)
            return false;
        m_display->GetScreenRect(*out);
        return true;
    }
    ZPWND* w = Window(index);
    if (!w)
        return false;
    *out = w->GetWindowRect();
    return true;
}
bool GuiManager::GetWindowRect(const ZPUID* uid, RECT* out)
{
    int32_t index = IndexOfUidPtr(uid);
    // Without this test a uid that does not resolve would become index 0 and report the screen's
    // rectangle.
    return index ? GetWindowRectByIndex(index, out) : false;
}

ZPUID* GuiManager::GetActiveWindow(ZPUID* out)
{
    *out = m_activeUid;
    return out;
}
ZPUID* GuiManager::GetParent(ZPUID* out, const ZPUID* uid)
{
    ZPWND* w = WindowOfUid(uid);
    *out = w ? UidOf(w->GetParent()) : ZPUID();
    return out;
}
int32_t GuiManager::GetParentByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->GetParent() : 0;
}

int32_t GuiManager::GetTextBufferByIndex(int32_t index, char* buffer, int32_t length)
{
    ZPWND* w = Window(index);
    return w ? w->GetTextBuffer(buffer, length) : 0;
}
int32_t GuiManager::GetTextBuffer(const ZPUID* uid, char* buffer, int32_t length)
{
    return GetTextBufferByIndex(IndexOfUidPtr(uid), buffer, length);
}
// The result counts the terminator, so "abc" gives 4, but an empty text gives 0 and not 1. 0 can
// therefore also mean a dead window, in which case out is left unwritten.
int32_t GuiManager::GetTextByIndex(int32_t index, CString* out)
{
    ZPWND* w = Window(index);
    if (!w || !out)
        return 0;
    *out = w->GetText();
    return out->IsEmpty() ? 0 : int32_t(out->GetLength()) + 1;
}
int32_t GuiManager::GetText(const ZPUID* uid, CString* out)
{
    return GetTextByIndex(IndexOfUidPtr(uid), out);
}
int32_t GuiManager::GetTextLengthByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->GetTextLength() : 0;
}
int32_t GuiManager::GetTextLength(const ZPUID* uid)
{
    return GetTextLengthByIndex(IndexOfUidPtr(uid));
}

bool GuiManager::IsChildOfByIndex(int32_t index, int32_t parentIndex)
{
    ZPWND* w = Window(index);
    return w && w->IsChildOfIndex(parentIndex);
}
bool GuiManager::IsChildOf(const ZPUID* uid, const ZPUID* parent)
{
    return IsChildOfByIndex(IndexOfUidPtr(uid), IndexOfUidPtr(parent));
}
// Tells only that the slot is in use, perhaps by a newer window than the caller has in mind. The
// uid form checks for one particular window.
bool GuiManager::IsWindowByIndex(int32_t index)
{
    return IsLive(index);
}
bool GuiManager::IsWindow(const ZPUID* uid)
{
    return WindowOfUid(uid) != nullptr;
}
bool GuiManager::IsVisibleByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w && w->IsVisible();
}
bool GuiManager::IsVisible(const ZPUID* uid)
{
    return IsVisibleByIndex(IndexOfUidPtr(uid));
}

bool GuiManager::SetTextByIndex(int32_t index, const char* text)
{
    ZPWND* w = Window(index);
    if (!w)
        return false;
    w->SetText(text);
    return true;
}
bool GuiManager::SetText(const ZPUID* uid, const char* text)
{
    return SetTextByIndex(IndexOfUidPtr(uid), text);
}
void GuiManager::SetTextById(const GuiUids* uids, int32_t id, const char* text)
{
    ZPUID found;
    FindById(&found, uids, id);
    SetText(&found, text);
}
void GuiManager::SetTextByIdIndexes(const GuiIndexes* indexes, int32_t id, const char* text)
{
    SetTextByIndex(FindIndexById(indexes, id), text);
}
void GuiManager::SetTextByIdFormat(const GuiUids* uids, int32_t id, const char* format, ...)
{
    // A 256-byte buffer: longer texts are cut at 255 characters.
    char buffer[256];
    va_list args;
    va_start(args, format);
    // A null format is replaced by an empty string, since vsnprintf requires a valid one. The
    // result is cut to fit and still terminated.
    vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    va_end(args);
    SetTextById(uids, id, buffer);
}
void GuiManager::SetTextByIdIndexesFormat(const GuiIndexes* indexes, int32_t id, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    // The same limit as in SetTextByIdFormat applies: at most 255 characters reach the window.
    vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
    va_end(args);
    SetTextByIdIndexes(indexes, id, buffer);
}

void GuiManager::SetFontByIndex(int32_t index, const char* fontName)
{
    if (ZPWND* w = Window(index))
        w->SetFont(fontName);
}
void GuiManager::SetFont(const ZPUID* uid, const char* fontName)
{
    SetFontByIndex(IndexOfUidPtr(uid), fontName);
}
void GuiManager::SetTooltipByIndex(int32_t index, const char* text)
{
    if (ZPWND* w = Window(index))
    {
        w->SetTooltip(text);
        // Enters the window in the tooltip list, once however often the text is changed.
        // DestroyWindowByIndex takes it out again if it still has a tooltip.
        AddTooltipWindow(index);
    }
}
void GuiManager::SetTooltip(const ZPUID* uid, const char* text)
{
    SetTooltipByIndex(IndexOfUidPtr(uid), text);
}
void GuiManager::SetTooltipTextIdByIndex(int32_t index, const char* textId)
{
    if (!IsLive(index))
        return;
    // Without a translation service the text id itself is shown as the tooltip.
    SetTooltipByIndex(index, g_translate ? g_translate->GetText(textId, nullptr) : textId);
}
void GuiManager::SetTooltipTextId(const ZPUID* uid, const char* textId)
{
    SetTooltipTextIdByIndex(IndexOfUidPtr(uid), textId);
}
void GuiManager::SetWindowTooltipStyle(int32_t index, const char* styleName)
{
    if (ZPWND* w = Window(index))
        w->ownTooltipStyle = styleName;
}
void GuiManager::SetSecondTextByIndex(int32_t index, const char* text)
{
    if (ZPWND* w = Window(index))
        w->SetSecondText(text);
}
void GuiManager::ShowWindowByIndex(int32_t index, uint32_t mode)
{
    if (ZPWND* w = Window(index))
        w->Show(mode);
}
void GuiManager::ShowWindow(const ZPUID* uid, uint32_t mode)
{
    ShowWindowByIndex(IndexOfUidPtr(uid), mode);
}
// Calls the window procedure directly and returns its result. 0 also stands for a dead window, so
// the result alone does not prove that the message arrived.
intptr_t GuiManager::DispatchMessage(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    ZPWND* w = Window(index);
    return w ? w->WindowProc(message, wparam, lparam) : 0;
}
void GuiManager::OffsetWindowByIndex(int32_t index, POINT delta, int32_t repaint)
{
    if (ZPWND* w = Window(index))
        w->Offset(delta, repaint);
}
void GuiManager::OffsetWindow(const ZPUID* uid, POINT delta, int32_t repaint)
{
    OffsetWindowByIndex(IndexOfUidPtr(uid), delta, repaint);
}
intptr_t GuiManager::SendMessageById(const GuiUids* uids, int32_t id, uint32_t message, intptr_t wparam,
                                     intptr_t lparam)
{
    ZPUID found;
    FindById(&found, uids, id);
    return SendMessage(&found, message, wparam, lparam);
}
intptr_t GuiManager::SendMessageByIdIndexes(const GuiIndexes* indexes, int32_t id, uint32_t message, intptr_t wparam,
                                            intptr_t lparam)
{
    return SendMessageByIndex(FindIndexById(indexes, id), message, wparam, lparam);
}
void GuiManager::SetCallbackByIndex(int32_t index, WindowCallback callback, uint8_t recursive)
{
    if (ZPWND* w = Window(index))
        w->SetCallback(callback, recursive);
}
void GuiManager::SetCallback(const ZPUID* uid, WindowCallback callback, uint8_t recursive)
{
    SetCallbackByIndex(IndexOfUidPtr(uid), callback, recursive);
}
void GuiManager::SetStyleFlagByIndex(int32_t index, uint32_t value, uint8_t recursive)
{
    if (ZPWND* w = Window(index))
        w->SetStyleFlag(value, recursive);
}
void GuiManager::SetStyleFlag(const ZPUID* uid, uint32_t value, uint8_t recursive)
{
    SetStyleFlagByIndex(IndexOfUidPtr(uid), value, recursive);
}
void GuiManager::SetCallbackDataByIndex(int32_t index, WindowListener* listener)
{
    if (ZPWND* w = Window(index))
        w->listener = listener;
}
void GuiManager::SetCallbackData(const ZPUID* uid, WindowListener* listener)
{
    SetCallbackDataByIndex(IndexOfUidPtr(uid), listener);
}
void GuiManager::Reserved1() {}
void GuiManager::Reserved2() {}
WindowCallback GuiManager::GetCallbackByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->callback : nullptr;
}
WindowListener* GuiManager::GetCallbackDataByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->listener : nullptr;
}
int32_t GuiManager::GetWindowIdByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->id : -1;
}
// A uid that does not resolve gives 0 here, while GetWindowIdByIndex gives -1 for a dead index, so
// the two need different tests.
int32_t GuiManager::GetWindowId(const ZPUID* uid)
{
    ZPWND* w = WindowOfUid(uid);
    return w ? w->id : 0;
}
void GuiManager::AddTooltipWindow(int32_t index)
{
    AddUnique(m_tooltipWindows, index);
}
void GuiManager::RemoveTooltipWindow(int32_t index)
{
    RemoveValue(m_tooltipWindows, index);
}
void GuiManager::AddDestroyListener(int32_t index, int32_t ignored)
{
    // Only a call with 0 as the second argument registers the window; with another value the call
    // does nothing.
    if (ignored == 0)
        AddUnique(m_destroyListeners, index);
}
void GuiManager::RemoveDestroyListener(int32_t index, int32_t ignored)
{
    if (ignored == 0)
        RemoveValue(m_destroyListeners, index);
}
void GuiManager::SetChildLimitByIndex(int32_t index, uint32_t count)
{
    if (ZPWND* w = Window(index))
        w->SetChildLimit(count);
}
void GuiManager::RefreshActiveStateByIndex(int32_t index)
{
    if (ZPWND* w = Window(index))
        w->RefreshActiveState();
}
// Only WNDMSG_KEYDOWN and WNDMSG_CHAR have listener lists; a request for another message is
// dropped without notice.
void GuiManager::AddMessageListener(int32_t index, uint32_t message)
{
    if (message == WNDMSG_KEYDOWN)
        AddUnique(m_keyListeners, index);
    else if (message == WNDMSG_CHAR)
        AddUnique(m_charListeners, index);
}
void GuiManager::RemoveMessageListener(int32_t index, uint32_t message)
{
    if (message == WNDMSG_KEYDOWN)
        RemoveValue(m_keyListeners, index);
    else if (message == WNDMSG_CHAR)
        RemoveValue(m_charListeners, index);
}
void GuiManager::SetLevelByIndex(int32_t index, int32_t value)
{
    if (ZPWND* w = Window(index))
        w->level = value;
}
void GuiManager::SetLevel(const ZPUID* uid, int32_t value)
{
    SetLevelByIndex(IndexOfUidPtr(uid), value);
}
// Only marks the window: its slot and links stay until it is destroyed, for instance by
// DestroyChildren, which picks out marked children.
void GuiManager::MarkDestroyByIndex(int32_t index)
{
    if (ZPWND* w = Window(index))
        w->MarkDestroy();
}
// Compares the id alone, whereas FindById also accepts a matching tag, so the two searches can
// give different windows for the same number. Dead indexes in the list are skipped and the first
// match wins.
int32_t GuiManager::FindIndexById(const GuiIndexes* indexes, int32_t id)
{
    if (!indexes)
        return 0;
    for (int32_t index : *indexes)
        if (ZPWND* w = Window(index); w && w->id == id)
            return index;
    return 0;
}
int32_t GuiManager::FindChildByIdByIndex(int32_t index, int32_t id)
{
    ZPWND* w = Window(index);
    return w ? w->FindById(id) : -1;
}
void GuiManager::AddKeyboardHook(GuiKeyboardHook hook)
{
    AddUnique(m_keyboardHooks, hook);
}
void GuiManager::RemoveKeyboardHook(GuiKeyboardHook hook)
{
    RemoveValue(m_keyboardHooks, hook);
}
// An empty tooltip counts as none: the result is false and out is not written.
bool GuiManager::GetTooltipByIndex(int32_t index, CString* out)
{
    ZPWND* w = Window(index);
    if (!w || w->tooltip.IsEmpty() || !out)
        return false;
    *out = w->tooltip;
    return true;
}
int32_t GuiManager::GetChildUnderCursorByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->GetChildUnderCursor() : 0;
}
int32_t GuiManager::GetChildUnderCursor(const ZPUID* uid)
{
    return GetChildUnderCursorByIndex(IndexOfUidPtr(uid));
}
void GuiManager::SetWindowFlagAByIndex(int32_t index, uint8_t value)
{
    if (ZPWND* w = Window(index))
        w->flagA = value;
}
// The letters in these setters do not follow the field names: B writes ownerDraw, and C writes
// flagB.
void GuiManager::SetWindowFlagBByIndex(int32_t index, uint8_t value)
{
    if (ZPWND* w = Window(index))
        w->ownerDraw = value;
}
void GuiManager::SetWindowFlagCByIndex(int32_t index, uint8_t value)
{
    if (ZPWND* w = Window(index))
        w->flagB = value;
}
void GuiManager::SetWindowFlagA(const ZPUID* uid, uint8_t value)
{
    SetWindowFlagAByIndex(IndexOfUidPtr(uid), value);
}
void GuiManager::SetWindowFlagB(const ZPUID* uid, uint8_t value)
{
    SetWindowFlagBByIndex(IndexOfUidPtr(uid), value);
}
void GuiManager::SetWindowFlagC(const ZPUID* uid, uint8_t value)
{
    SetWindowFlagCByIndex(IndexOfUidPtr(uid), value);
}
// Resolved anew on each call, so nothing is forwarded once the active window has been destroyed.
void GuiManager::ForwardToActiveWindow(intptr_t a, intptr_t b, intptr_t c)
{
    if (ZPWND* w = WindowOfUid(&m_activeUid))
        w->OnCaptureEvent(a, b, c);
}
// Copies the text into m_textBuffer and returns a pointer into it, which is good until the buffer
// changes, as the next call does. Without a focus window the buffer is emptied and an empty string
// returned.
const char* GuiManager::GetFocusText()
{
    ZPWND* w = WindowOfUid(&m_focusUid);
    m_textBuffer = w ? w->text : CString();
    return m_textBuffer.GetText();
}
// Writes m_textBuffer back to the window that has the focus now, which need not be the one
// GetFocusText read from.
void GuiManager::SetFocusText()
{
    if (ZPWND* w = WindowOfUid(&m_focusUid))
        w->SetText(m_textBuffer.GetPointer());
}
void GuiManager::SetWindowIdByIndex(int32_t index, int32_t id)
{
    if (ZPWND* w = Window(index))
        w->id = id;
}
void GuiManager::SetWindowId(const ZPUID* uid, int32_t id)
{
    SetWindowIdByIndex(IndexOfUidPtr(uid), id);
}
void GuiManager::BroadcastMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (ZPWND* w = Window(index))
        w->BroadcastMessage(message, wparam, lparam);
}
// Resets the index and the timer even when no tooltip window is up, so calling it again does no
// harm.
void GuiManager::HideTooltip()
{
    if (IsLive(m_tooltipIndex))
        DestroyWindowByIndex(m_tooltipIndex);
    m_tooltipIndex = -1;
    s_tooltipTimer = 0.0f;
}

// Asks the table instead of comparing with -1, because the tooltip window may have been destroyed
// by another route than HideTooltip.
bool GuiManager::IsTooltipShown()
{
    return IsLive(m_tooltipIndex);
}

void GuiManager::EnableTooltips(uint8_t on)
{
    m_tooltipsEnabled = on;
    if (!on)
        HideTooltip();
}

float GuiManager::GetTooltipDelay()
{
    return s_tooltipDelay;
}
// The pointer leads into the window's own string and must not be kept past a change of that string
// or the end of the window. A dead index gives an empty string, not null.
const char* GuiManager::GetSidByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->idName.GetText() : "";
}
void GuiManager::SetSidByIndex(int32_t index, const char* text)
{
    if (ZPWND* w = Window(index))
        w->idName = text;
}
// Gives the name under which the class was registered, as CreateWindowByClass stored it.
// GetClassNameByIndex gives the name requested at creation, which can differ in case or have no
// registered class behind it.
const char* GuiManager::GetRegisteredClassByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->className.GetText() : "";
}
// A null uid clears m_moveUid, so no window is named for moving.
void GuiManager::StartWindowMove(const ZPUID* uid)
{
    m_moveUid = uid ? *uid : ZPUID();
}
void GuiManager::SetInputLock(uint8_t value)
{
    m_inputLock = value;
}
void GuiManager::SetTooltipStyle(const char* styleName)
{
    m_tooltipStyle = styleName;
}
// The value goes into the window's fontColour, which the general name does not show.
void GuiManager::SetWindowFieldByIndex(int32_t index, int32_t value)
{
    if (ZPWND* w = Window(index))
        w->fontColour = value;
}
void GuiManager::SetWindowField(const ZPUID* uid, int32_t value)
{
    SetWindowFieldByIndex(IndexOfUidPtr(uid), value);
}
// Ignores case, unlike FindWindow, though both compare the name requested at creation.
bool GuiManager::IsClassByIndex(int32_t index, const char* name)
{
    ZPWND* w = Window(index);
    return w && name && w->typeName.EqualNoCase(name);
}
const char* GuiManager::GetClassNameByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->typeName.GetText() : "";
}
ZPWND* GuiManager::GetWindowPtrByIndex(int32_t index)
{
    return Window(index);
}
ZPWND* GuiManager::GetWindowPtr(const ZPUID* uid)
{
    return WindowOfUid(uid);
}
int32_t GuiManager::GetTagByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->tag : -1;
}
int32_t GuiManager::GetTag(const ZPUID* uid)
{
    ZPWND* w = WindowOfUid(uid);
    return w ? w->tag : -1;
}
// False covers two cases: a disabled window and one that does not exist.
bool GuiManager::IsWindowEnabledByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w && w->disabled == 0;
}
bool GuiManager::IsWindowEnabled(const ZPUID* uid)
{
    return IsWindowEnabledByIndex(IndexOfUidPtr(uid));
}
// Goes through a message so that the window's own handler takes part. The value is inverted:
// WNDMSG_DISABLE carries 0 to enable and 1 to disable.
void GuiManager::EnableWindowByIndex(int32_t index, uint8_t enable)
{
    if (IsLive(index))
        SendMessageByIndex(index, WNDMSG_DISABLE, enable ? 0 : 1, 0);
}
void GuiManager::EnableWindow(const ZPUID* uid, uint8_t enable)
{
    if (IsWindow(uid))
        SendMessage(uid, WNDMSG_DISABLE, enable ? 0 : 1, 0);
}
void GuiManager::EnableWindowById(const GuiUids* uids, int32_t id, uint8_t enable)
{
    ZPUID found;
    FindById(&found, uids, id);
    EnableWindow(&found, enable);
}
void GuiManager::EnableWindowByIdIndexes(const GuiIndexes* indexes, int32_t id, uint8_t enable)
{
    EnableWindowByIndex(FindIndexById(indexes, id), enable);
}
bool GuiManager::IsPointInWindowByIndex(int32_t index, int32_t x, int32_t y)
{
    ZPWND* w = Window(index);
    // Uses the window's full rectangle, not its client area, and includes the edges.
    return w && IsPointInRect(w->windowRect, x, y);
}
bool GuiManager::IsPointInWindowPtByIndex(int32_t index, POINT point)
{
    return IsPointInWindowByIndex(index, point.x, point.y);
}
bool GuiManager::IsPointInWindow(const ZPUID* uid, int32_t x, int32_t y)
{
    return IsPointInWindowByIndex(IndexOfUidPtr(uid), x, y);
}
bool GuiManager::IsPointInWindowPt(const ZPUID* uid, POINT point)
{
    return IsPointInWindowByIndex(IndexOfUidPtr(uid), point.x, point.y);
}
void GuiManager::SetTagByIndex(int32_t index, int32_t tag)
{
    if (ZPWND* w = Window(index))
        w->tag = tag;
}
void GuiManager::SetTag(const ZPUID* uid, int32_t tag)
{
    SetTagByIndex(IndexOfUidPtr(uid), tag);
}
void GuiManager::SetHotkeyByIndex(int32_t index, const char* name)
{
    if (ZPWND* w = Window(index))
        w->SetHotkey(name);
}
int32_t GuiManager::GetWindowIndex(const ZPUID* uid)
{
    return IndexOfUidPtr(uid);
}
// Keeps positions: a dead index still adds a default uid, so entry i of the output belongs to
// entry i of the input.
bool GuiManager::IndexesToUids(GuiUids* out, const GuiIndexes* indexes)
{
    if (!out || !indexes)
        return false;
    out->RemoveAll();
    for (int32_t index : *indexes)
        out->Add(UidOf(index));
    return true;
}
// Drops uids that do not resolve, so the output can be shorter and positions may shift: the uids
// of window 3, a destroyed window and window 5 give 3, 5.
bool GuiManager::UidsToIndexes(GuiIndexes* out, const GuiUids* uids)
{
    if (!out || !uids)
        return false;
    out->RemoveAll();
    for (const ZPUID& uid : *uids)
        if (int32_t index = IndexOfUidPtr(&uid))
            out->Add(index);
    return true;
}
// Takes the first window in array order whose id or tag matches. Searching for 3, a window with id
// 7 and tag 3 wins over a later one with id 3.
ZPUID* GuiManager::FindById(ZPUID* out, const GuiUids* uids, int32_t id)
{
    *out = ZPUID();
    if (!uids)
        return out;
    for (const ZPUID& uid : *uids)
        if (ZPWND* w = WindowOfUid(&uid); w && (w->id == id || w->tag == id))
        {
            *out = uid;
            break;
        }
    return out;
}
ZPUID* GuiManager::GetChildUidById(ZPUID* out, const ZPUID* uid, int32_t id)
{
    ZPWND* w = WindowOfUid(uid);
    *out = w ? w->FindByIdUid(id) : ZPUID();
    return out;
}
ZPUID* GuiManager::GetWindowUid(ZPUID* out, int32_t index)
{
    *out = UidOf(index);
    return out;
}
bool GuiManager::IsDraggedWindowByIndex(int32_t index)
{
    // The liveness test is needed because a dead index yields a default uid, which could equal
    // m_dragUid while nothing is being dragged.
    return IsLive(index) && UidOf(index) == m_dragUid;
}
bool GuiManager::IsDraggedWindow(const ZPUID* uid)
{
    return uid && UidIsValid(uid) && *uid == m_dragUid;
}
int32_t GuiManager::GetDraggedWindowIndex()
{
    return IndexForUid(m_dragUid);
}
void GuiManager::GetClassNameByIndexStr(CString* out, int32_t index)
{
    if (out)
        *out = GetClassNameByIndex(index);
}
void GuiManager::GetClassName(CString* out, const ZPUID* uid)
{
    GetClassNameByIndexStr(out, IndexOfUidPtr(uid));
}
bool GuiManager::GetVisibility(const GuiUids* uids, CDynamicArray<uint8_t>* out)
{
    if (!uids || !out)
        return true;
    // The output gets one entry for each uid, and a uid that does not resolve reads as 0, like a
    // hidden window.
    out->SetSize(uids->GetCount());
    for (uint32_t i = 0; i < uids->GetCount(); ++i)
        (*out)[i] = IsVisible(&(*uids)[i]) ? 1 : 0;
    return true;
}
// Shows the windows whose entry is nonzero and leaves the others as they are; it hides none. If
// the arrays differ in length, the shorter one sets the limit.
bool GuiManager::ShowWindows(const GuiUids* uids, const CDynamicArray<uint8_t>* show, uint32_t mode)
{
    if (!uids || !show)
        return true;
    for (uint32_t i = 0; i < uids->GetCount() && i < show->GetCount(); ++i)
        if ((*show)[i])
            ShowWindow(&(*uids)[i], mode + 0x10000u);
    return true;
}
int32_t GuiManager::GetLevelByIndex(int32_t index)
{
    ZPWND* w = Window(index);
    return w ? w->level : -1;
}
// Numbers a whole subtree by depth: starting with level 5, the window gets 5, its children 6 and
// their children 7. SetLevel changes a single window. The result is -1 only when the starting
// window is dead.
int32_t GuiManager::AssignLevels(int32_t index, int32_t level)
{
    ZPWND* w = Window(index);
    if (!w)
        return -1;
    w->level = level;
    w->ForEachChild([&](int32_t child) {
        AssignLevels(child, level + 1);
        return true;
    });
    return 0;
}
