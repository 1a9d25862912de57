// The tree view: items and keys, the messages, measuring, drawing, clicks on
// check boxes, expanders and labels, and the wheel.

#include "gui/zp_wndtree.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cstring>

namespace
{

// Keeps items in a tree owned by root and shows them as indented rows, each lineHeight high. Walk
// gives the open rows their positions for Measure, Click and the expander pass of Draw, while the
// row lambda in Draw repeats the same steps itself, so a change to the geometry must be made in
// both. Each also reaches collapsed items and serves lookups by key or address. Messages hand out
// item pointers as handles, and Contains checks them against the current tree when they come back.
// Adding an item or clicking an expander leads to Relayout, which updates the extent and the
// scroll bar.
ZPWND* CreateTree()
{
    return new ZPWNDTREE;
}
const WindowClassRegistrar s_treeRegistrar("tree", CreateTree);

constexpr int32_t kIndent = 18;

// Visits the item before its children, whether or not it is expanded. The first false from f ends
// the whole traversal and is passed up through the recursion.
template <class F> bool Each(ZPWNDTREE_ITEM& item, const F& f)
{
    if (!f(item))
        return false;
    for (auto& child : item.children)
        if (!Each(*child, f))
            return false;
    return true;
}

// The item itself does not count as part of its subtree, so a selection on the item gives false.
bool InSubtree(const ZPWNDTREE_ITEM& item, const ZPWNDTREE_ITEM* target)
{
    for (const auto& child : item.children)
        if (child.get() == target || InSubtree(*child, target))
            return true;
    return false;
}

// The colour comes out plain only while no texture is bound to stage 0, so Draw unbinds it first
// and again after each icon.
void FillTreeRect(const RECT& r, uint32_t colour)
{
    g_graphics->DrawTexturedRect(r, colour, nullptr);
}

} // namespace

ZPWNDTREE::ZPWNDTREE()
{
    typeName = "ZPWNDTREE";
    fontColour = int32_t(0xFF000000u);
    root.expanded = 1;
}

ZPWNDTREE::~ZPWNDTREE()
{
    if (iconTexture)
        iconTexture->Release();
    // listenPending is cleared when WindowProc registers the listener, so a window that never got
    // that far has nothing to remove.
    if (g_gui && !listenPending)
        g_gui->RemoveMessageListener(index, WNDMSG_KEYDOWN);
}

// The key must be readable for the data size of the items. With duplicate keys the first item in
// tree order wins, and an item without data is not found.
ZPWNDTREE_ITEM* ZPWNDTREE::FindKey(const void* key)
{
    if (!key)
        return nullptr;
    ZPWNDTREE_ITEM* found = nullptr;
    Each(root, [&](ZPWNDTREE_ITEM& item) {
        // Only the item's own data size is compared, and only a full key.
        if (item.dataSize && item.data.size() == item.dataSize &&
            std::memcmp(item.data.data(), key, item.dataSize) == 0)
        {
            found = &item;
            return false;
        }
        return true;
    });
    return found;
}

// Only addresses are compared and the argument is never dereferenced, so a pointer to an item that
// has since been deleted can be passed.
bool ZPWNDTREE::Contains(const ZPWNDTREE_ITEM* item)
{
    if (!item)
        return false;
    bool found = false;
    Each(root, [&](ZPWNDTREE_ITEM& i) {
        found = &i == item;
        return !found;
    });
    return found;
}

// The tree starts to the right of the check box columns: with a line height of 16 and two columns,
// x is clientRect.left + 1 + 14 * 2, or 29 pixels in. Scrolling moves the start up, so rows above
// the view get a y below clientRect.top.
POINT ZPWNDTREE::Origin() const
{
    const int32_t columns = int32_t(root.checks.size());
    int32_t x = clientRect.left;
    if (lineHeight > 2)
        x += 1 + (lineHeight - 2) * columns;
    return POINT{x, clientRect.top - vScrollPos};
}

int32_t ZPWNDTREE::LabelWidth(const ZPWNDTREE_ITEM& item, bool icons) const
{
    // The label is passed as an argument of "%s", so a percent sign in it is not taken as a
    // format.
    int32_t w = g_graphics ? g_graphics->GetTextWidth("%s", item.text.GetText()) : 0;
    if (icons && item.hasIcon && iconTexture)
        w += int32_t(0.8f * float(lineHeight));
    return w;
}

// Each level adds kIndent to x before its visit and takes it back after its children, while y
// keeps growing row by row. The visit gets the indented x; labels begin 9 pixels left of it. When
// a visit returns false, x and y stay where they were, so callers set both again before another
// pass.
bool ZPWNDTREE::Walk(ZPWNDTREE_ITEM& item, int32_t& x, int32_t& y, const Visit& visit)
{
    x += kIndent;
    const int32_t row = y;
    y += lineHeight;
    if (!visit(item, x, row))
        return false;
    if (item.expanded)
        for (auto& child : item.children)
            if (!Walk(*child, x, y, visit))
                return false;
    x -= kIndent;
    return true;
}

void ZPWNDTREE::Measure()
{
    virtualClientRect = clientRect;
    root.expanded = 1;
    // The walk begins at the client corner instead of Origin, so the scroll position does not
    // enter the extent.
    int32_t x = clientRect.left, y = clientRect.top;
    Walk(root, x, y, [&](ZPWNDTREE_ITEM& item, int32_t px, int32_t py) {
        virtualClientRect.right = std::max(virtualClientRect.right, px - 9 + LabelWidth(item, false));
        virtualClientRect.bottom = std::max(virtualClientRect.bottom, py + lineHeight);
        return true;
    });
}

void ZPWNDTREE::Relayout()
{
    Measure();
    if (virtualClientRect.bottom - virtualClientRect.top > clientRect.bottom - clientRect.top)
    {
        vScroll = 1;
        // The measured extent is put back after the call, so it holds even if SetWindowPos changes
        // virtualClientRect.
        const RECT extent = virtualClientRect;
        SetWindowPos(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                     windowRect.bottom - windowRect.top, 1);
        virtualClientRect = extent;
    }
}

void ZPWNDTREE::MoveThumb(int32_t row)
{
    const int32_t height = virtualClientRect.bottom - virtualClientRect.top;
    if (height == 0)
        return;
    const int32_t bar = vScrollRect.bottom - vScrollRect.top;
    // The offset in the bar relates to the bar as the row's offset relates to the whole extent.
    // With a bar of 200, an extent of 800 and row 10 at 16 pixels, the thumb goes to 200 * 160 /
    // 800 = 40 below the bar's top. Moving both edges by one shift keeps its length.
    const int32_t shift = int32_t(int64_t(bar) * row * lineHeight / height) - (vThumb.top - vScrollRect.top);
    vThumb.top += shift;
    vThumb.bottom += shift;
    if (vThumb.bottom > vScrollRect.bottom)
    {
        // A thumb past the end is pushed back, and vScrollPos is worked out again from where it
        // stopped, so the two agree. In the example above, a thumb 50 long stops at 150, which
        // gives 150 * 800 / 200 = 600.
        const int32_t excess = vThumb.bottom - vScrollRect.bottom;
        vThumb.top -= excess;
        vThumb.bottom -= excess;
        if (bar > 0)
            vScrollPos = int32_t(int64_t(vThumb.top - vScrollRect.top) * height / bar);
    }
}

void ZPWNDTREE::Wheel(intptr_t value)
{
    // The test of lineHeight also protects the divisions below.
    if (!highlighted || !g_gui || g_gui->GetWindowUnderCursorByIndex() != index || lineHeight == 0)
        return;
    const int32_t rows = (virtualClientRect.bottom - virtualClientRect.top) / lineHeight;
    const int32_t visible = (clientRect.bottom - clientRect.top) / lineHeight;
    if (visible > rows)
        return;
    int32_t r;
    if (value < 0)
    {
        // Two rows down, held near the end. With 20 rows, 8 visible and row 9 on top, r becomes
        // 11; as 11 + 8 reaches 19, it is set to 20 - 8 + 1 = 13.
        r = vScrollPos / lineHeight + 2;
        if (r + visible >= rows - 1)
            r = rows - visible + 1;
    }
    else
        r = std::max(0, vScrollPos / lineHeight - 2);
    // This must come before MoveThumb, which may replace vScrollPos with the position at the end
    // of the bar.
    vScrollPos = r * lineHeight;
    MoveThumb(r);
}

// Check boxes, expanders and labels are tried in that order, each in a walk of its own from the
// origin, and the first hit ends the click. The hit areas repeat the numbers in Draw and must
// change along with them.
void ZPWNDTREE::Click(int32_t px, int32_t py)
{
    const RECT c = clientRect;
    const int32_t L = lineHeight;
    const POINT o = Origin();
    // Check boxes.
    bool done = false;
    int32_t x = o.x, y = o.y;
    Walk(root, x, y, [&](ZPWNDTREE_ITEM& item, int32_t xp, int32_t row) {
        if (!(row <= c.bottom && c.top <= row + L && xp <= c.right))
            return true;
        for (size_t i = 0; i < item.checks.size(); ++i)
        {
            // Boxes are counted from the client edge, whatever the indent. With a line height of
            // 16, column 1 covers x from 17 to 31 relative to that edge.
            const int32_t left = c.left + 1 + int32_t(i) * L;
            if (left <= px && px <= left + L - 2 && row + 1 <= py && py <= row + 1 + L - 2)
            {
                // Stored before the notification so that its handler can ask for the column with
                // message 9319. After Notify no item is touched, as the handler may have emptied
                // the tree.
                lastColumn = int32_t(i);
                item.checks[i] ^= 1;
                Notify(9315, id, reinterpret_cast<intptr_t>(&item));
                done = true;
                return false;
            }
        }
        return true;
    });
    if (done)
        return;
    // Expanders.
    x = o.x;
    y = o.y;
    Walk(root, x, y, [&](ZPWNDTREE_ITEM& item, int32_t xp, int32_t row) {
        if (item.children.empty())
            return true;
        const int32_t top = row + L / 2 - 4;
        if (xp - 31 <= px && px <= xp - 22 && top <= py && py <= top + 9)
        {
            item.expanded ^= 1;
            // A selection hidden by collapsing moves up to the collapsed item, so it stays on an
            // open row.
            if (!item.expanded && InSubtree(item, selectedItem))
                selectedItem = &item;
            done = true;
            return false;
        }
        return true;
    });
    if (done)
    {
        Relayout();
        // The same scroll row is a different share of the changed extent, so the thumb has to be
        // placed again.
        if (lineHeight)
            MoveThumb(vScrollPos / lineHeight);
        return;
    }
    // Labels.
    ZPWNDTREE_ITEM* hit = nullptr;
    x = o.x;
    y = o.y;
    Walk(root, x, y, [&](ZPWNDTREE_ITEM& item, int32_t xp, int32_t row) {
        const int32_t t = xp - 9;
        // Unlike a check box, a label whose row begins above the client top cannot be hit, even if
        // part of it shows.
        if (c.left <= xp && xp <= c.right && c.top <= row && row <= c.bottom && t <= px &&
            px <= t + LabelWidth(item, true) && row <= py && py <= row + L)
        {
            hit = &item;
            return false;
        }
        return true;
    });
    if (!hit)
        return;
    selectedItem = hit;
    // The handler of the first notification may destroy this window or the item. The index is
    // copied so the window can be looked up without reading a member, and Contains then confirms
    // the item before its data is read.
    const int32_t self = index;
    Notify(2000, id, reinterpret_cast<intptr_t>(hit));
    if (g_gui && !g_gui->IsWindowByIndex(self))
        return;
    if (Contains(hit))
        Notify(9321, id, reinterpret_cast<intptr_t>(hit->data.empty() ? nullptr : hit->data.data()));
}

void ZPWNDTREE::Draw()
{
    if (!shown || !g_graphics)
        return;
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    const RECT c = clientRect;
    const int32_t L = lineHeight;
    g_graphics->SetTexture(nullptr, 0);
    int32_t fill = g_graphics->BeginTechnique("diffuse_fill", -1);
    g_graphics->ClipRectPush(c);
    root.expanded = 1;
    const POINT o = Origin();
    // Rows, labels, icons, check boxes and connectors.
    std::function<void(ZPWNDTREE_ITEM&, int32_t&, int32_t&)> row = [&](ZPWNDTREE_ITEM& item, int32_t& x, int32_t& y) {
        x += kIndent;
        const int32_t xp = x, top = y, t = xp - 9;
        if (top <= c.bottom && top + L >= c.top && xp <= c.right)
        {
            const int32_t w = LabelWidth(item, true);
            if (item.marked)
                FillTreeRect(RECT{t, top, t + w, top + L}, 0xFFC0C0C0u);
            uint32_t colour = uint32_t(fontColour);
            if (&item == selectedItem)
            {
                // Drawn over the grey of a marked item, so selection wins when both apply.
                FillTreeRect(RECT{t, top, t + w, top + L}, 0xFF000000u);
                colour = 0xFFFFFFFFu;
            }
            int32_t labelX = t;
            if (item.hasIcon && iconTexture)
            {
                // The icon takes 0.8 of the row and is centred in it: with rows of 20 it is 16
                // wide and starts 2 below the top. LabelWidth reserves the same width.
                const int32_t s = int32_t(0.8f * float(L));
                const int32_t iy = int32_t(float(top) + 0.1f * float(L));
                g_graphics->SetTexture(iconTexture, 0);
                int32_t h = g_graphics->BeginTechnique("ialpha", -1);
                g_graphics->DrawTexturedRect(RECT{t, iy, t + s, iy + s}, 0xFFFFFFFFu, item.iconUV);
                g_graphics->EndTechnique("ialpha", h);
                g_graphics->SetTexture(nullptr, 0);
                labelX += s;
            }
            g_graphics->DebugPrint(labelX, top, colour, "%s", item.text.GetText());
            if (&item != &root)
                for (size_t i = 0; i < item.checks.size(); ++i)
                {
                    const int32_t left = c.left + 1 + int32_t(i) * L;
                    const RECT box{left, top + 1, left + L - 2, top + 1 + L - 2};
                    FillTreeRect(box, 0xFF000000u);
                    FillTreeRect(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, 0xFFFFFFFFu);
                    // A ticked box is black, white and black again, each rectangle one pixel
                    // further in.
                    if (item.checks[i])
                        FillTreeRect(RECT{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2}, 0xFF000000u);
                }
        }
        y += L;
        if (item.expanded && !item.children.empty())
        {
            const int32_t first = y;
            int32_t lastConnector = y + L / 2;
            for (auto& child : item.children)
            {
                // Taken before the child is drawn, because drawing moves y past all its open
                // descendants. The vertical line therefore ends at the last direct child.
                lastConnector = y + L / 2;
                FillTreeRect(RECT{t, lastConnector, t + kIndent, lastConnector + 1}, 0xFF000000u);
                row(*child, x, y);
            }
            FillTreeRect(RECT{t, first, t + 1, lastConnector}, 0xFF000000u);
        }
        x -= kIndent;
    };
    int32_t x = o.x, y = o.y;
    row(root, x, y);
    // Expanders.
    x = o.x;
    y = o.y;
    // A second pass puts the boxes on top of the connectors, whose vertical line runs through them
    // 27 pixels left of xp.
    Walk(root, x, y, [&](ZPWNDTREE_ITEM& item, int32_t xp, int32_t top) {
        if (&item == &root || item.children.empty())
            return true;
        const RECT box{xp - 31, top + L / 2 - 4, xp - 22, top + L / 2 + 5};
        FillTreeRect(box, 0xFF000000u);
        FillTreeRect(RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, 0xFFFFFFFFu);
        const int32_t mx = (box.left + box.right) / 2, my = (box.top + box.bottom) / 2;
        FillTreeRect(RECT{box.left + 2, my, box.right - 3, my + 1}, 0xFF000000u);
        // The upright bar turns the minus into a plus for a collapsed item.
        if (!item.expanded)
            FillTreeRect(RECT{mx, box.top + 2, mx + 1, box.bottom - 3}, 0xFF000000u);
        return true;
    });
    g_graphics->ClipRectPop();
    g_graphics->EndTechnique("diffuse_fill", fill);
}

intptr_t ZPWNDTREE::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    // Registration waits for the first message that arrives while g_gui exists, and clearing the
    // flag makes it happen once.
    if (listenPending && g_gui)
    {
        listenPending = 0;
        g_gui->AddMessageListener(index, WNDMSG_KEYDOWN);
    }
    StandardProc(message, wparam, lparam);
    // Handles from callers pass through here, so one that is not in the tree, null included,
    // becomes null and its message does nothing.
    auto item = [&](intptr_t handle) {
        auto* p = reinterpret_cast<ZPWNDTREE_ITEM*>(handle);
        return Contains(p) ? p : nullptr;
    };
    const auto* key = reinterpret_cast<const void*>(wparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        StandardProc(message, wparam, lparam);
        Draw();
        return 0;
    case WNDMSG_CREATE: stateFlags = uint32_t(wparam); return 0;
    case 4:
    case 18:
    case 30:
    case 73:
    case 74:
    case 75:
    case 76: return ZPWND::WindowProc(message, wparam, lparam);
    case 16: id = int32_t(wparam); return 0;
    case 35: fontColour = int32_t(wparam); return 0;
    case WNDMSG_MOUSEWHEEL: Wheel(wparam); return 0;
    case 1016:
        if (wparam && g_graphics)
        {
            if (iconTexture)
                iconTexture->Release();
            iconTexture = g_graphics->LoadTexture(reinterpret_cast<const char*>(wparam), nullptr, false, false);
            // lparam is added to the row height, so each such message with a name changes it
            // further.
            lineHeight += int32_t(lparam);
        }
        return 0;
    case 1017:
        if (ZPWNDTREE_ITEM* i = item(wparam); i && lparam)
        {
            std::memcpy(i->iconUV, reinterpret_cast<const float*>(lparam), sizeof(i->iconUV));
            i->hasIcon = 1;
        }
        return 0;
    case WNDMSG_LBUTTONDOWN:
        StandardProc(message, wparam, lparam);
        Click(int32_t(wparam), int32_t(lparam));
        return 0;
    case 9300:
        // This deletes the items, so handles held by callers become stale and the selection has to
        // be dropped. The key size, the check columns and the root's text are kept.
        root.children.clear();
        root.data.clear();
        root.expanded = 0;
        virtualClientRect = clientRect;
        selectedItem = nullptr;
        vScroll = 0;
        SetWindowPos(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                     windowRect.bottom - windowRect.top, 1);
        return 0;
    case 9301: {
        // A null key means the root, while a key that is not found adds nothing and returns 0.
        ZPWNDTREE_ITEM* parentItem = lparam ? FindKey(reinterpret_cast<const void*>(lparam)) : &root;
        if (!parentItem)
            return 0;
        auto child = std::make_unique<ZPWNDTREE_ITEM>();
        child->text = wparam ? reinterpret_cast<const char*>(wparam) : "";
        // The child takes the key size but has no data yet; FindKey cannot find it until message
        // 9309 supplies it.
        child->dataSize = parentItem->dataSize;
        child->checks.assign(root.checks.size(), 0);
        // The pointer is taken before ownership moves into the list. The item itself stays in
        // place as the list grows, so the returned handle stays valid until the item is deleted.
        ZPWNDTREE_ITEM* made = child.get();
        parentItem->children.push_back(std::move(child));
        Relayout();
        return reinterpret_cast<intptr_t>(made);
    }
    case 9304:
        // A null or unknown key clears the selection. Marks add up over several of these messages
        // until 9311 removes them.
        selectedItem = FindKey(key);
        if (selectedItem && lparam)
            selectedItem->marked = 1;
        return 0;
    case 9305:
        root.children.clear();
        root.data.clear();
        selectedItem = nullptr;
        // The key size can change only with the tree emptied, since children copy it when they are
        // added. A negative size becomes 0, and then no key matches.
        root.dataSize = uint32_t(std::max<intptr_t>(0, wparam));
        return 0;
    case 9306: return reinterpret_cast<intptr_t>(selectedItem);
    case 9307: root.text = wparam ? reinterpret_cast<const char*>(wparam) : ""; return 0;
    case 9308:
        return selectedItem && !selectedItem->data.empty() ? reinterpret_cast<intptr_t>(selectedItem->data.data()) : 0;
    case 9309:
        if (ZPWNDTREE_ITEM* i = item(lparam); i && key && i->dataSize)
            i->data.assign(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(key) + i->dataSize);
        return 0;
    case 9311:
        Each(root, [](ZPWNDTREE_ITEM& i) {
            i.marked = 0;
            return true;
        });
        selectedItem = nullptr;
        return 0;
    case 9312:
        if (ZPWNDTREE_ITEM* i = item(lparam); i && wparam)
            i->uid = *reinterpret_cast<const ZPUID*>(wparam);
        return 0;
    case 9313:
        if (wparam >= 0 && wparam < 4096)
            Each(root, [&](ZPWNDTREE_ITEM& i) {
                i.checks.resize(size_t(wparam), 0);
                return true;
            });
        return 0;
    case 9314:
        if (ZPWNDTREE_ITEM* i = item(lparam))
        {
            // The column is in the upper 16 bits and the state in the lower: 0x00020001 ticks
            // column 2, and 0x00020000 clears it.
            const size_t column = size_t((uintptr_t(wparam) >> 16) & 0xffff);
            if (column < i->checks.size())
                i->checks[column] = (wparam & 0xffff) != 0;
        }
        return 0;
    case 9316:
        if (ZPWNDTREE_ITEM* i = item(wparam); i && !i->data.empty())
            return reinterpret_cast<intptr_t>(i->data.data());
        return 0;
    case 9317:
        if (ZPWNDTREE_ITEM* i = item(lparam); i && wparam >= 0 && size_t(wparam) < i->checks.size())
            return i->checks[size_t(wparam)];
        return 0;
    case 9318: return reinterpret_cast<intptr_t>(FindKey(key));
    case 9319: return lastColumn;
    case 9320:
        if (ZPWNDTREE_ITEM* i = FindKey(key))
            return i->expanded;
        return 0;
    case 9322:
        if (ZPWNDTREE_ITEM* i = FindKey(key))
            i->expanded = lparam != 0;
        return 0;
    default: return 0;
    }
}
