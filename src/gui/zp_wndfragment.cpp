// The fragment chain editor: nodes, connectors, links kept in pairs, the
// chain and its validity, and drawing.

#include "gui/zp_wndfragment.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Keeps a board of boxes whose connectors the user joins by dragging, and turns the links into an
// ordered chain. Press records what was grabbed, mouse moves update the box or the cursor, and
// Release joins two connectors and reports a fully linked board to the callback. A link is stored
// at both ends, so code that changes one side must change the other. The nodes vector owns the
// boxes, while chain, selected and the two link pointers only borrow them. Message 9902 builds the
// chain, and 9903 then reads it by index.
ZPWND* CreateFragmentEditor()
{
    return new ZPWNDFRAGMENTEDITOR;
}
const WindowClassRegistrar s_fragmentEditor("fragmenteditor", CreateFragmentEditor);

// Node rectangles are relative to the client corner, so they are shifted by it before drawing or
// hit tests.
RECT Shifted(const RECT& r, POINT c)
{
    return RECT{r.left + c.x, r.top + c.y, r.right + c.x, r.bottom + c.y};
}

POINT Centre(const RECT& r)
{
    return POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

// Draws an elbow of three segments that bends halfway along the longer axis. From (0,0) to
// (10,100), m is 50, and the line runs by (0,50) and (10,50). Equal distances take the horizontal
// form.
void LinkLine(POINT a, POINT b, uint32_t colour)
{
    auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        g_graphics->DrawLine(POINT{x0, y0}, POINT{x1, y1}, colour, nullptr);
    };
    if (std::abs(b.y - a.y) > std::abs(b.x - a.x))
    {
        const int32_t m = b.y + (a.y - b.y) / 2;
        line(a.x, a.y, a.x, m);
        line(a.x, m, b.x, m);
        line(b.x, m, b.x, b.y);
    }
    else
    {
        const int32_t m = b.x + (a.x - b.x) / 2;
        line(a.x, a.y, m, a.y);
        line(m, a.y, m, b.y);
        line(m, b.y, b.x, b.y);
    }
}

} // namespace

// Sets box and connectors together so they cannot drift apart. At (10,20) the box is 10,20 to
// 160,45, the input 65,12 to 105,19 and the output 65,46 to 105,53.
void FragmentNode::Place(int32_t x, int32_t y)
{
    box = RECT{x, y, x + 150, y + 25};
    input = RECT{x + 55, y - 8, x + 95, y - 1};
    output = RECT{x + 55, y + 26, x + 95, y + 33};
}

ZPWNDFRAGMENTEDITOR::ZPWNDFRAGMENTEDITOR()
{
    // Room for 20 pointers up front, not a limit.
    nodes.reserve(20);
}

ZPWNDFRAGMENTEDITOR::~ZPWNDFRAGMENTEDITOR()
{
    DestroyAll();
}

void ZPWNDFRAGMENTEDITOR::DestroyAll()
{
    for (FragmentNode* n : nodes)
        delete n;
    nodes.clear();
    chain.clear();
    // These pointed at the nodes just deleted, and a later move, release or draw would follow
    // them.
    selected = linkFromInput = linkFromOutput = nullptr;
    moving = 0;
}

bool ZPWNDFRAGMENTEDITOR::IsValid() const
{
    // A board without nodes has nothing unlinked and so counts as valid.
    for (const FragmentNode* n : nodes)
        if ((n->hasInput && !n->inputLink) || (n->hasOutput && !n->outputLink))
            return false;
    return true;
}

size_t ZPWNDFRAGMENTEDITOR::BuildChain()
{
    chain.clear();
    FragmentNode* n = nullptr;
    for (FragmentNode* c : nodes)
        if (c->start == 1)
        {
            n = c;
            break;
        }
    // Without a start node the chain is empty and the count 0. A start node A linked to B and back
    // to A gives 2, since A is found the second time.
    while (n && std::find(chain.begin(), chain.end(), n) == chain.end())
    {
        chain.push_back(n);
        n = n->outputLink;
    }
    return chain.size();
}

void ZPWNDFRAGMENTEDITOR::Delete(FragmentNode* node)
{
    // Neighbours let go before the node is freed, because drawing and BuildChain follow these
    // links. Their connectors become unlinked, which can make the board invalid.
    for (FragmentNode* n : nodes)
    {
        if (n->inputLink == node)
            n->inputLink = nullptr;
        if (n->outputLink == node)
            n->outputLink = nullptr;
    }
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    // The chain never hands out a destroyed node.
    chain.erase(std::remove(chain.begin(), chain.end(), node), chain.end());
    if (linkFromInput == node)
        linkFromInput = nullptr;
    if (linkFromOutput == node)
        linkFromOutput = nullptr;
    if (selected == node)
    {
        selected = nullptr;
        moving = 0;
    }
    delete node;
}

void ZPWNDFRAGMENTEDITOR::Press(int32_t x, int32_t y)
{
    if (!IsPointInRect(clientRect, x, y))
        return;
    const POINT c{clientRect.left, clientRect.top};
    for (FragmentNode* n : nodes)
    {
        // The box is tested before its connectors, and the first hit in node order ends the
        // search. A press on bare board keeps the selection.
        if (IsPointInRect(Shifted(n->box, c), x, y))
        {
            selected = n;
            // Offset from the pointer to the box corner, so the box does not jump. With the client
            // at 10 and the box at 100, a press at 130 stores -20; a move to 150 places the box at
            // 150 - 20 - 10 = 120.
            grab = POINT{n->box.left + c.x - x, n->box.top + c.y - y};
            moving = 1;
            return;
        }
        if (n->hasInput && IsPointInRect(Shifted(n->input, c), x, y))
        {
            linkFromInput = n;
            return;
        }
        if (n->hasOutput && IsPointInRect(Shifted(n->output, c), x, y))
        {
            linkFromOutput = n;
            return;
        }
    }
}

void ZPWNDFRAGMENTEDITOR::Release(int32_t x, int32_t y)
{
    const POINT c{clientRect.left, clientRect.top};
    if (FragmentNode* s = linkFromInput)
    {
        for (FragmentNode* n : nodes)
            if (n->hasOutput && IsPointInRect(Shifted(n->output, c), x, y))
            {
                // Former partners are released before the new pair is written, or they would keep
                // one-sided links. With A linked to B, dragging from the input of C to the output
                // of A clears B's input link, then joins A and C.
                if (n->outputLink)
                    n->outputLink->inputLink = nullptr;
                n->outputLink = s;
                if (s->inputLink)
                    s->inputLink->outputLink = nullptr;
                s->inputLink = n;
                break;
            }
    }
    else if (FragmentNode* s = linkFromOutput)
    {
        // The same exchange with the roles turned round, for a drag begun at an output.
        for (FragmentNode* n : nodes)
            if (n->hasInput && IsPointInRect(Shifted(n->input, c), x, y))
            {
                if (n->inputLink)
                    n->inputLink->outputLink = nullptr;
                n->inputLink = s;
                if (s->outputLink)
                    s->outputLink->inputLink = nullptr;
                s->outputLink = n;
                break;
            }
    }
    // Depends on the state of the board, not on whether this release made a link.
    if (IsValid() && callback)
        callback(index, 9906, 0, 0);
    // The selection outlives the drag, so 9901 can still delete the box.
    moving = 0;
    linkFromInput = linkFromOutput = nullptr;
}

void ZPWNDFRAGMENTEDITOR::Draw()
{
    const POINT c{clientRect.left, clientRect.top};
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->DrawTexturedRect(clientRect, 0xffccccccu, nullptr);
    g_graphics->ClipRectPush(clientRect);
    for (const FragmentNode* n : nodes)
    {
        g_graphics->SetTexture(nullptr, 0);
        const RECT box = Shifted(n->box, c);
        g_graphics->DrawTexturedRect(box, 0xff222222u, nullptr);
        // The inner fill leaves a dark edge, 2 pixels wide on the selected box and 1 on the
        // others.
        const int32_t d = n == selected ? 2 : 1;
        const RECT inner{box.left + d, box.top + d, box.right - d, box.bottom - d};
        g_graphics->DrawTexturedRect(inner, 0xffaaaa99u, nullptr);
        if (n->hasInput)
            g_graphics->DrawTexturedRect(Shifted(n->input, c), n->inputLink ? 0xffaaaa99u : 0xff990000u, nullptr);
        if (n->hasOutput)
            g_graphics->DrawTexturedRect(Shifted(n->output, c), n->outputLink ? 0xffaaaa99u : 0xff990000u, nullptr);
        // Drawn from the output end only, so a pair of links yields a single line.
        if (n->outputLink)
            LinkLine(Centre(Shifted(n->output, c)), Centre(Shifted(n->outputLink->input, c)), 0xff000000u);
        g_graphics->DebugPrint(inner.left + 4, inner.top + 2, 0xff000000u, "%s", n->name.GetText());
    }
    if (linkFromInput)
        LinkLine(Centre(Shifted(linkFromInput->input, c)), cursor, 0xffff0000u);
    else if (linkFromOutput)
        LinkLine(Centre(Shifted(linkFromOutput->output, c)), cursor, 0xffff0000u);
    if (!IsValid())
        g_graphics->DebugPrint(c.x + 4, c.y + 4, 0xffff0000u, "INVALID SHADER");
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDFRAGMENTEDITOR::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    StandardProc(message, wparam, lparam);
    const int32_t x = int32_t(wparam), y = int32_t(lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown && g_graphics)
            Draw();
        break;
    case 2000: Press(x, y); break;
    case 2003:
        // Outside the client area the cursor and the dragged box stay at their last place.
        if (IsPointInRect(clientRect, x, y))
        {
            cursor = POINT{x, y};
            if (selected && moving)
                selected->Place(x + grab.x - clientRect.left, y + grab.y - clientRect.top);
        }
        break;
    case 2004: Release(x, y); break;
    case 9900:
        if (wparam)
        {
            const FragmentNodeDesc& d = *reinterpret_cast<const FragmentNodeDesc*>(wparam);
            auto* n = new FragmentNode;
            n->name = d.name;
            n->fragment = d.fragment;
            n->hasInput = d.hasInput;
            n->hasOutput = d.hasOutput;
            n->start = d.start;
            n->Place(d.x, d.y);
            nodes.push_back(n);
        }
        break;
    case 9901:
        if (selected)
            Delete(selected);
        break;
    // A snapshot: later link changes do not reach it until 9902 is sent again, though Delete does
    // take its node out.
    case 9902: return intptr_t(BuildChain());
    // An index outside the chain writes null to the caller's pointer.
    case 9903:
        if (lparam)
            *reinterpret_cast<FragmentNode**>(lparam) =
                wparam >= 0 && size_t(wparam) < chain.size() ? chain[size_t(wparam)] : nullptr;
        break;
    case 9904: DestroyAll(); break;
    case 9905:
        // Joins neighbours in the order they were added: A, B, C gives A to B and B to C. Writing
        // i + 1 < size() avoids the wrap that size() - 1 would have on an empty board.
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
        {
            nodes[i]->outputLink = nodes[i + 1];
            nodes[i + 1]->inputLink = nodes[i];
        }
        break;
    default: break;
    }
    return 0;
}
