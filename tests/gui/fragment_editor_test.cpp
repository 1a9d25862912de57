// The fragment chain editor: links made by dragging between connectors and
// kept in pairs, replaced links, chains (loops end, deleted nodes leave
// them), validity and its release notice.

#include "gui/zp_wndfragment.h"
#include "gui_test_support.h"

#include <string>
#include <vector>

using namespace gui_test;

namespace {

int g_valid = 0;

intptr_t Record(int32_t, uint32_t message, intptr_t, intptr_t)
{
    if (message == 9906)
        ++g_valid;
    return 0;
}

class Fragments : public GuiTest
{
protected:
    int32_t window = 0;
    ZPWNDFRAGMENTEDITOR* editor = nullptr;

    void SetUp() override
    {
        GuiTest::SetUp();
        g_valid = 0;
        window = gui.CreateWindow("fragmenteditor", "", 0, 10, 20, 600, 500, 0);
        gui.SetCallbackByIndex(window, Record, 0);
        editor = dynamic_cast<ZPWNDFRAGMENTEDITOR*>(gui.GetWindowPtrByIndex(window));
        ASSERT_NE(editor, nullptr);
    }
    intptr_t Send(uint32_t m, intptr_t w = 0, intptr_t l = 0) { return gui.SendMessageByIndex(window, m, w, l); }
    FragmentNode* Add(const char* name, int32_t x, int32_t y, bool in, bool out, bool start = false)
    {
        FragmentNodeDesc d;
        d.name = name;
        d.x = x;
        d.y = y;
        d.hasInput = in;
        d.hasOutput = out;
        d.start = start;
        Send(9900, reinterpret_cast<intptr_t>(&d));
        return editor->nodes.back();
    }
    POINT Screen(const RECT& r) const
    {
        return POINT{r.left + editor->clientRect.left + 1, r.top + editor->clientRect.top + 1};
    }
    // Drags from one connector to another.
    void Drag(const RECT& from, const RECT& to)
    {
        const POINT a = Screen(from), b = Screen(to);
        Send(2000, a.x, a.y);
        Send(2003, b.x, b.y);
        Send(2004, b.x, b.y);
    }
    std::vector<std::string> Chain()
    {
        std::vector<std::string> names;
        const intptr_t n = Send(9902);
        for (intptr_t i = 0; i <= n; ++i)
        {
            FragmentNode* node = reinterpret_cast<FragmentNode*>(1);
            Send(9903, i, reinterpret_cast<intptr_t>(&node));
            if (i == n)
                EXPECT_EQ(node, nullptr);
            else
                names.push_back(node->name.GetText());
        }
        return names;
    }
};

} // namespace

TEST_F(Fragments, LinksByDraggingStayInPairsAndReplaceOldPartners)
{
    FragmentNode* a = Add("a", 10, 20, false, true, true);
    FragmentNode* b = Add("b", 10, 100, true, true);
    FragmentNode* c = Add("c", 10, 200, true, false);
    FragmentNode* d = Add("d", 200, 100, true, true);
    Drag(a->output, b->input);
    EXPECT_EQ(a->outputLink, b);
    EXPECT_EQ(b->inputLink, a);
    // From an input onto an output.
    Drag(c->input, b->output);
    EXPECT_EQ(b->outputLink, c);
    EXPECT_EQ(c->inputLink, b);
    EXPECT_EQ(g_valid, 0); // d is open
    // a's output onto d's input: b loses its source.
    Drag(a->output, d->input);
    EXPECT_EQ(a->outputLink, d);
    EXPECT_EQ(d->inputLink, a);
    EXPECT_EQ(b->inputLink, nullptr);
    // Output onto output connects nothing.
    Drag(d->output, b->output);
    EXPECT_EQ(d->outputLink, nullptr);
    EXPECT_FALSE(editor->IsValid());
}

TEST_F(Fragments, ChainsFollowTheStartAndEndAtLoops)
{
    FragmentNode* a = Add("a", 10, 20, false, true, true);
    Add("b", 10, 100, true, true);
    Add("c", 10, 200, true, false);
    EXPECT_FALSE(editor->IsValid());
    Send(9905);
    EXPECT_TRUE(editor->IsValid());
    EXPECT_EQ(Chain(), (std::vector<std::string>{"a", "b", "c"}));
    // A release, even without a drag, reports the valid chain.
    Send(2004, 0, 0);
    EXPECT_EQ(g_valid, 1);
    // A loop back to the start ends the chain at the node already in it.
    FragmentNode* c = editor->nodes[2];
    c->outputLink = a;
    EXPECT_EQ(Chain(), (std::vector<std::string>{"a", "b", "c"}));
    c->outputLink = c;
    EXPECT_EQ(Chain(), (std::vector<std::string>{"a", "b", "c"}));
    // Without a start node the chain is empty.
    a->start = 0;
    EXPECT_EQ(Chain(), std::vector<std::string>{});
}

TEST_F(Fragments, DeletingANodeTakesItOutOfLinksAndChain)
{
    FragmentNode* a = Add("a", 10, 20, false, true, true);
    FragmentNode* b = Add("b", 10, 100, true, true);
    FragmentNode* c = Add("c", 10, 200, true, false);
    Send(9905);
    ASSERT_EQ(Send(9902), 3);
    // Select b, then press the empty board: the selection stays.
    const POINT p = Screen(b->box);
    Send(2000, p.x, p.y);
    Send(2004, p.x, p.y);
    Send(2000, editor->clientRect.right - 2, editor->clientRect.bottom - 2);
    Send(9901);
    EXPECT_EQ(editor->nodes.size(), 2u);
    EXPECT_EQ(a->outputLink, nullptr);
    EXPECT_EQ(c->inputLink, nullptr);
    EXPECT_EQ(editor->selected, nullptr);
    // The chain built before no longer names it.
    FragmentNode* second = nullptr;
    Send(9903, 1, reinterpret_cast<intptr_t>(&second));
    EXPECT_EQ(second, c);
    Send(9901); // nothing selected: nothing happens
    EXPECT_EQ(editor->nodes.size(), 2u);
}

TEST_F(Fragments, MovingABoxAndConnectorsOfMissingSides)
{
    FragmentNode* a = Add("a", 10, 20, false, false);
    const POINT p = Screen(a->box);
    Send(2000, p.x + 5, p.y + 5);
    Send(2003, p.x + 35, p.y + 15);
    EXPECT_EQ(a->box.left, 40);
    EXPECT_EQ(a->box.top, 30);
    EXPECT_EQ(a->output.top, 30 + 26);
    Send(2004, 0, 0);
    // The missing connectors take no press.
    const POINT o = Screen(a->output);
    Send(2000, o.x, o.y);
    EXPECT_EQ(editor->linkFromOutput, nullptr);
    // 9905 with one node links nothing.
    Send(9905);
    EXPECT_EQ(a->outputLink, nullptr);
    Send(9904);
    EXPECT_TRUE(editor->nodes.empty());
    EXPECT_TRUE(editor->IsValid());
}
