// The chat window: entries, the line records built from the template, the
// heights, the visible lines, the scroll and its thumb.

#include "gui/zp_wndchat.h"

#include "Headers/igui.h"
#include "kernel/zp_globals.h"

#include <algorithm>

namespace {

// Keeps a log of chat messages and shows the part in view through a pool of reusable line windows.
// Append stores a message, and Recompute then measures every entry on one separate line to give it
// a y and a height in log pixels. Scrolling and new messages mark the lines and the thumb dirty;
// the next draw runs Rebuild, which fills and places lines for the entries in view, and then
// UpdateThumb. The scroll counts pixels up from the bottom of the log, so 0 shows the newest
// message.
ZPWND* CreateChat()
{
    return new zpwndchat;
}
const WindowClassRegistrar s_chatRegistrar("chat", CreateChat);

// Line windows are held by uid and looked up before use, because they can be destroyed apart from
// this object; a stale uid then counts as absent.
bool Live(const ZPUID& uid)
{
    return g_gui && !uid.IsNull() && g_gui->GetWindowPtr(&uid) != nullptr;
}

} // namespace

// Scroll 0 puts the thumb at the track's bottom, scroll total - view at its top. Track 0 to 200,
// view 100, total 400: half is 200 * 100 / 400 / 2 = 25, the centre runs from 175 up to 25, and
// scroll 150 puts it at 100, so the thumb covers 75 to 125.
RECT ChatThumb(int32_t trackTop, int32_t trackBottom, int32_t view, int32_t total, int32_t scroll)
{
    const int32_t track = trackBottom - trackTop;
    const int32_t half = int32_t(int64_t(track) * view / std::max(std::max(view, total), 1)) / 2;
    const int32_t low = trackBottom - half, high = trackTop + half;
    int32_t centre = low;
    if (total > view)
        centre = low + int32_t(int64_t(high - low) * scroll / (total - view));
    centre = std::clamp(centre, std::min(low, high), std::max(low, high));
    return RECT{0, centre - half, 0, centre + half};
}

// Inverse of ChatThumb: with the same track and sizes, a centre of 100 gives (175 - 100) * 300 /
// 150 = 150. A log that fits the view gives 0, and so does a thumb with no room to move, which
// would otherwise divide by zero.
int32_t ChatScrollFromThumb(int32_t trackTop, int32_t trackBottom, int32_t view, int32_t total, int32_t centre)
{
    const int32_t track = trackBottom - trackTop;
    const int32_t half = int32_t(int64_t(track) * view / std::max(std::max(view, total), 1)) / 2;
    const int32_t low = trackBottom - half, high = trackTop + half;
    if (total <= view || low == high)
        return 0;
    const int32_t scroll = int32_t(int64_t(low - centre) * (total - view) / (low - high));
    return std::clamp(scroll, 0, total - view);
}

zpwndchat::zpwndchat()
{
    typeName = "zpwndchat";
    entries.reserve(100);
}

zpwndchat::~zpwndchat()
{
    for (const std::unique_ptr<Line>& line : pool)
        CloseLine(*line);
    if (measuring)
        CloseLine(*measuring);
    if (g_gui && keyListener)
        g_gui->RemoveMessageListener(index, WNDMSG_KEYDOWN);
}

void zpwndchat::CloseLine(const Line& line)
{
    if (!g_gui)
        return;
    for (const ZPUID* uid : {&line.root, &line.textWindow, &line.nameWindow})
        if (Live(*uid))
            g_gui->SendMessage(uid, WNDMSG_DESTROY, 0, 0);
}

std::unique_ptr<zpwndchat::Line> zpwndchat::MakeLine()
{
    auto line = std::make_unique<Line>();
    if (!g_gui || lineTemplate.IsEmpty())
        return line;
    GuiUids uids;
    g_gui->ParseLayoutText(lineTemplate.GetText(), &uids, nullptr, &uid, 0);
    for (uint32_t i = 0; i < uids.GetCount(); ++i)
    {
        ZPWND* w = g_gui->GetWindowPtr(&uids[i]);
        if (!w)
            continue;
        if (i == 0)
            line->root = uids[i];
        if (w->id == kTextId)
            line->textWindow = uids[i];
        else if (w->id == kNameId)
            line->nameWindow = uids[i];
    }
    if (Live(line->nameWindow))
    {
        g_gui->SendMessage(&line->nameWindow, 9011, 1, 0);
        // The template's colours are read now, before Fill overwrites them, so that a reused line
        // can return to them when an entry's colour is 0.
        line->nameColour = uint32_t(g_gui->SendMessage(&line->nameWindow, 17000, 0, 0));
    }
    if (Live(line->textWindow))
        line->textColour = uint32_t(g_gui->SendMessage(&line->textWindow, 17000, 0, 0));
    return line;
}

void zpwndchat::Fill(Line& line, const Entry& entry)
{
    if (!g_gui)
        return;
    if (Live(line.textWindow))
    {
        g_gui->SetText(&line.textWindow, entry.text.GetText());
        g_gui->SendMessage(&line.textWindow, 67, intptr_t(entry.textColour ? entry.textColour : line.textColour), 0);
    }
    if (Live(line.nameWindow))
    {
        g_gui->SetText(&line.nameWindow, entry.name.GetText());
        g_gui->SendMessage(&line.nameWindow, 67, intptr_t(entry.nameColour ? entry.nameColour : line.nameColour), 0);
    }
    line.hasName = !entry.name.IsEmpty();
}

// Returns the pixel height from the highest to the lowest edge of root, text and name. With the
// root at 0 to 20, the text ending at 65 and the name starting at -3, that is 65 + 3 = 68. Without
// a root window it is 10, the same fallback Recompute uses.
int32_t zpwndchat::LayOut(Line& line)
{
    if (!g_gui)
        return 10;
    ZPWND* name = Live(line.nameWindow) ? g_gui->GetWindowPtr(&line.nameWindow) : nullptr;
    ZPWND* text = Live(line.textWindow) ? g_gui->GetWindowPtr(&line.textWindow) : nullptr;
    if (name)
        g_gui->SendMessage(&line.nameWindow, 9002, 1, 0);
    if (text)
    {
        const RECT r = text->GetWindowRect();
        // Back to a height of 1 first, so that a longer message shown earlier on this line does
        // not leave its height behind.
        g_gui->SetWindowPos(&line.textWindow, r.left, r.top, r.right - r.left, 1, 1);
        g_gui->SendMessage(&line.textWindow, 9002, 1, 0);
        int32_t indent = 0;
        // Read after the name has had its own message, since the indent depends on its right edge:
        // name right 80 and text left 20 give 80 - 20 + 10 = 70.
        if (line.hasName && name)
            indent = name->GetWindowRect().right - text->GetWindowRect().left + 10;
        g_gui->SendMessage(&line.textWindow, 125, indent, 0);
    }
    ZPWND* root = Live(line.root) ? g_gui->GetWindowPtr(&line.root) : nullptr;
    if (!root)
        return 10;
    const RECT rr = root->GetWindowRect();
    int32_t bottom = rr.bottom - rr.top, top = 0;
    for (ZPWND* w : {text, name})
        if (w)
        {
            const RECT r = w->GetWindowRect();
            bottom = std::max(bottom, r.bottom - rr.top);
            top = std::min(top, r.top - rr.top);
        }
    return std::max(bottom - top, 1);
}

void zpwndchat::Recompute()
{
    if (!measuring)
    {
        measuring = MakeLine();
        if (g_gui && Live(measuring->root))
            g_gui->ShowWindow(&measuring->root, 2);
    }
    int32_t running = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Entry& e = entries[i];
        if (Live(measuring->root) || Live(measuring->textWindow))
        {
            Fill(*measuring, e);
            e.height = LayOut(*measuring);
        }
        else
            e.height = 10;
        // Spacing goes between entries only: heights 20 and 30 with spacing 5 give y 0 and 25 and
        // a total of 55.
        e.y = running + (i > 0 ? spacing : 0);
        running = e.y + e.height;
    }
    total = running;
}

void zpwndchat::Append(const ChatMessage& message)
{
    // Makes room before adding: at 1000 entries one is dropped from the front, leaving 999, so the
    // push brings the log back to 1000.
    if (entries.size() >= kMaxEntries)
        entries.erase(entries.begin(), entries.begin() + ptrdiff_t(entries.size() - (kMaxEntries - 1)));
    Entry e;
    e.name = message.name ? message.name : "";
    e.text = message.text ? message.text : "";
    e.nameColour = message.nameColour;
    e.textColour = message.textColour;
    entries.push_back(std::move(e));
    Recompute();
    linesDirty = thumbDirty = 1;
}

int32_t zpwndchat::MaxScroll()
{
    const int32_t border = int32_t(WindowProc(WNDMSG_GETBORDERWIDTH, 0, 0));
    const int32_t view = (windowRect.bottom - windowRect.top) - 2 * border;
    return std::max(0, total - view);
}

// Takes the value unclamped; Rebuild brings it into 0 to MaxScroll at the next draw.
void zpwndchat::SetScroll(int32_t value)
{
    if (value != scroll)
    {
        scroll = value;
        linesDirty = thumbDirty = 1;
    }
}

void zpwndchat::Rebuild()
{
    linesDirty = 0;
    scroll = std::clamp(scroll, 0, MaxScroll());
    if (!g_gui)
        return;
    const int32_t border = int32_t(WindowProc(WNDMSG_GETBORDERWIDTH, 0, 0));
    // Screen y of the log's first pixel. With bottom 500, total 800, scroll 100 and no border it
    // is -200, so an entry at y 650 starts at 450.
    const int32_t base = windowRect.bottom - total + scroll - border;
    size_t used = 0;
    for (const Entry& e : entries)
    {
        const int32_t top = base + e.y, bottom = top + e.height;
        if (bottom <= windowRect.top || top >= windowRect.bottom)
            continue;
        if (used == pool.size())
            pool.push_back(MakeLine());
        Line& line = *pool[used++];
        if (Live(line.root))
            g_gui->ShowWindow(&line.root, 0);
        Fill(line, e);
        LayOut(line);
        if (Live(line.root))
            g_gui->MoveWindow(&line.root, windowRect.left, top);
    }
    for (size_t i = used; i < pool.size(); ++i)
        if (Live(pool[i]->root))
            g_gui->ShowWindow(&pool[i]->root, 2);
    if (measuring && Live(measuring->root))
        g_gui->ShowWindow(&measuring->root, 2);
}

void zpwndchat::UpdateThumb()
{
    thumbDirty = 0;
    const int32_t view = windowRect.bottom - windowRect.top;
    RECT t = ChatThumb(vScrollRect.top, vScrollRect.bottom, view, total, scroll);
    vThumb.left = vScrollRect.left;
    vThumb.right = vScrollRect.right;
    vThumb.top = t.top;
    vThumb.bottom = t.bottom;
}

void zpwndchat::ScrollByMessage(bool newer)
{
    // Log position at the bottom edge of the view, despite the name. With entries ending at 20, 50
    // and 90 and scroll 0 it is 90: going older picks the one ending at 50 and sets scroll 40, and
    // going newer from there picks 90 and returns to 0. Both tests are strict, so the entry
    // already at the edge is passed over.
    const int32_t viewTop = total - scroll;
    const Entry* chosen = nullptr;
    if (!newer)
    {
        for (const Entry& e : entries)
            if (e.y + e.height < viewTop)
                chosen = &e;
    }
    else
        for (const Entry& e : entries)
            if (e.y + e.height > viewTop)
            {
                chosen = &e;
                break;
            }
    if (!chosen)
        return;
    SetScroll(std::clamp(total - (chosen->y + chosen->height), 0, MaxScroll()));
}

void zpwndchat::Show(uint32_t mode)
{
    ZPWND::Show(mode);
    if ((mode & 0xFFFFu) == 0)
        Rebuild();
}

intptr_t zpwndchat::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (!keyListener && g_gui)
    {
        keyListener = 1;
        g_gui->AddMessageListener(index, WNDMSG_KEYDOWN);
    }
    switch (message)
    {
    case WNDMSG_DRAW:
        if (!shown)
            return 0;
        // Before the thumb, because Rebuild may clamp the scroll that UpdateThumb reads.
        if (linesDirty)
            Rebuild();
        if (thumbDirty)
            UpdateThumb();
        StandardProc(message, wparam, lparam);
        return 0;
    case WNDMSG_MOUSEWHEEL:
    {
        if (!shown || !g_gui)
            return 0;
        POINT c{};
        g_gui->GetCursorPos(&c);
        if (IsPointInWindow(c))
        {
            int32_t clamped = std::clamp(scroll, 0, MaxScroll());
            if (clamped != scroll)
            {
                SetScroll(clamped);
                if (callback)
                    callback(index, 19100, 0, 0);
            }
        }
        return 0;
    }
    case 91:
        ScrollByMessage(wparam == 1);
        return 0;
    case 142:
        lineTemplate = wparam ? reinterpret_cast<const char*>(wparam) : "";
        if (measuring)
            CloseLine(*measuring);
        measuring.reset();
        return 0;
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_MOUSEENTER:
    {
        if (!shown)
            return StandardProc(message, wparam, lparam);
        // StandardProc goes first so that the thumb has its new place before the scroll is worked
        // out from its centre.
        intptr_t r = StandardProc(message, wparam, lparam);
        if (vThumbGrab)
        {
            const int32_t view = windowRect.bottom - windowRect.top;
            SetScroll(ChatScrollFromThumb(vScrollRect.top, vScrollRect.bottom, view, total,
                                          (vThumb.top + vThumb.bottom) / 2));
        }
        return r;
    }
    case 19000:
        if (wparam)
            Append(*reinterpret_cast<const ChatMessage*>(wparam));
        return 0;
    case 19001:
        entries.clear();
        total = 0;
        scroll = 0;
        linesDirty = thumbDirty = 1;
        return 0;
    case 19002:
        return MaxScroll();
    case 19003:
        return scroll;
    case 19004:
        SetScroll(int32_t(wparam));
        return 0;
    case 19101:
        spacing = int32_t(wparam);
        return 0;
    default:
        return StandardProc(message, wparam, lparam);
    }
}
