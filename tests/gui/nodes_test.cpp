// The node-graph editor: its text writer (collection, order, reachability,
// long lines), links by names, presses and link drags, the property panel's
// rows, ids and edits, and the panel window's lifetime.

#include "gui/zp_wndnodes.h"
#include "gui_test_support.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Drives the node editor by sending messages to a "nodes" window and checking the blocks, the
// written text and the property panel. SetUp makes a fresh window for each test, and the helpers
// build a graph from blocks, pins, parameters and links. Write asks the editor for its text, and
// Written reduces that to block names when just the order matters. Tests that use the mouse must
// call Layout first, because pin and title rectangles come from it. Panel tests send
// NODES_SHOW_PANEL again after changing parameters, then feed edits to NodePanelCallback by row
// id.
class Nodes : public GuiTest
{
protected:
    int32_t window = 0;
    ZPWNDNODES* editor = nullptr;

    void SetUp() override
    {
        GuiTest::SetUp();
        window = gui.CreateWindow("nodes", "", 0, 0, 0, 640, 512, 0);
        editor = dynamic_cast<ZPWNDNODES*>(gui.GetWindowPtrByIndex(window));
        // A fatal failure in SetUp keeps the test body from running, so tests can use editor
        // without checking it.
        ASSERT_NE(editor, nullptr);
    }
    intptr_t Send(uint32_t m, intptr_t w = 0, intptr_t l = 0) { return gui.SendMessageByIndex(window, m, w, l); }
    NodeBlock* Block(const char* name, const char* cls, int32_t x, int32_t y, uint32_t order = 0)
    {
        auto* b = reinterpret_cast<NodeBlock*>(Send(NODES_NEW_BLOCK, reinterpret_cast<intptr_t>(name)));
        Send(NODES_SET_CLASS, reinterpret_cast<intptr_t>(&b->uid), reinterpret_cast<intptr_t>(cls));
        // This message carries coordinates but no uid, so it acts on the editor's current block,
        // the one NODES_NEW_BLOCK has just made. Sent after another block was created, it would
        // move that one instead. Tests keep the returned pointer while making more blocks, so a
        // block must stay at its address until it is removed.
        Send(NODES_SET_POS, x, y);
        Send(NODES_SET_ORDER, reinterpret_cast<intptr_t>(&b->uid), intptr_t(order));
        return b;
    }
    void Out(NodeBlock* b, const char* name)
    {
        Send(NODES_ADD_OUTPUT, reinterpret_cast<intptr_t>(&b->uid), reinterpret_cast<intptr_t>(name));
    }
    void In(NodeBlock* b, const char* name)
    {
        Send(NODES_ADD_INPUT, reinterpret_cast<intptr_t>(&b->uid), reinterpret_cast<intptr_t>(name));
    }
    void Param(NodeBlock* b, const char* name, int32_t type, float v0 = 0, const char* text = "")
    {
        // This local is gone once Param returns, yet tests read b->params later, so the editor has
        // to take its own copy while handling the message. The helper fills just the first value;
        // a NODE_FLOAT3 with other values is built by hand.
        NodeParam p;
        p.name = name;
        p.type = type;
        p.values[0] = v0;
        p.text = text;
        Send(NODES_ADD_PARAM, reinterpret_cast<intptr_t>(&b->uid), reinterpret_cast<intptr_t>(&p));
    }
    // Connects input `in` of `to` to output `out` of `from`.
    static void Link(NodeBlock* from, int32_t out, NodeBlock* to, size_t in)
    {
        // Sets the input side alone and leaves the output's consumer lists to be rebuilt by the
        // writer. An input holds one source, so linking it again replaces the earlier link.
        to->inputs[in].source = from->uid;
        to->inputs[in].sourceOutput = out;
    }
    std::string Write()
    {
        char* text = nullptr;
        uint32_t length = 0;
        Send(NODES_WRITE, reinterpret_cast<intptr_t>(&text), reinterpret_cast<intptr_t>(&length));
        // The caller owns the returned text and releases it with free. A null pointer with length
        // 0 becomes an empty string.
        std::string out(text ? text : "", length);
        std::free(text);
        return out;
    }
    // The names on the block lines of the text, in order.
    static std::vector<std::string> Written(const std::string& text)
    {
        std::vector<std::string> names;
        for (size_t at = text.find("block \""); at != std::string::npos; at = text.find("block \"", at + 1))
        {
            // Finds the quote, space, quote between class and name and steps over those three
            // characters: in block "ClassA" "a" it lands on the a.
            const size_t open = text.find("\" \"", at) + 3;
            names.push_back(text.substr(open, text.find('"', open) - open));
        }
        return names;
    }
};

// The link appears just once, as an out line in the feeding block; the input "color" of b gets no
// line of its own. Lines end in CR LF and floats have six decimals.
const char kExample[] = "block \"ClassA\" \"a\"\r\n{\r\n\teditor_pos 50, 50;\r\n\teditor_hide 0;\r\n\r\n"
                        "\tout \"rgb\" to \"b\" \"color\";\r\n}\r\n\r\n"
                        "block \"ClassB\" \"b\"\r\n{\r\n\teditor_pos 250, 50;\r\n\teditor_hide 0;\r\n\r\n"
                        "\tfloat alpha = 1.000000;\r\n\r\n}\r\n\r\n";

} // namespace

TEST_F(Nodes, WriterWritesTheFeederBeforeTheBlockItFeeds)
{
    // Block a has order 0, so on its own it would not be written. It gets in because b, with order
    // 1, takes input from it.
    NodeBlock* a = Block("a", "ClassA", 50, 50);
    Out(a, "rgb");
    NodeBlock* b = Block("b", "ClassB", 250, 50, 1);
    In(b, "color");
    Param(b, "alpha", NODE_FLOAT, 1.0f);
    Link(a, 0, b, 0);
    EXPECT_EQ(Write(), kExample);
    // A second write rebuilds the links instead of adding to them.
    EXPECT_EQ(Write(), kExample);
}

TEST_F(Nodes, WriterCollectsOnlyWhatFeedsOrderedBlocks)
{
    // Blocks with a non-zero order start the walk, highest first, compared as unsigned. The
    // expected results fit a list where a start goes to the end and a newly reached feeder to the
    // front. For orders 1 and 0xFFFFFFFF: r, then s before it, then p at the end, then q at the
    // front, giving q, s, r, p. With equal orders, the later-made r precedes p.
    struct Case
    {
        const char* what;
        uint32_t orders[4]; // blocks p, q, r, s
        // links as (from, to) over single-output, four-input blocks
        std::vector<std::pair<int, int>> links;
        std::vector<std::string> written;
    } cases[] = {
        {"empty of order", {0, 0, 0, 0}, {{0, 1}}, {}},
        {"one start", {0, 0, 0, 1}, {}, {"s"}},
        {"orders 1 and 0xFFFFFFFF, higher walked first", {1, 0, 0xFFFFFFFFu, 0}, {{1, 0}, {3, 2}}, {"q", "s", "r", "p"}},
        {"unreached connected pair", {0, 0, 1, 0}, {{0, 1}}, {"r"}},
        {"shared feeder written once", {1, 0, 1, 0}, {{3, 0}, {3, 2}}, {"s", "r", "p"}},
        {"chain walked depth first", {0, 0, 0, 1}, {{0, 1}, {1, 3}, {2, 3}}, {"r", "p", "q", "s"}},
    };
    for (const Case& c : cases)
    {
        // Cases reuse the same four names, so the previous graph has to go first; block pointers
        // from the last round must not be used after this.
        Send(NODES_CLEAR);
        NodeBlock* blocks[4];
        const char* names[4] = {"p", "q", "r", "s"};
        for (int i = 0; i < 4; ++i)
        {
            blocks[i] = Block(names[i], "C", 0, 0, c.orders[i]);
            Out(blocks[i], "o");
            for (int k = 0; k < 4; ++k)
                In(blocks[i], "i");
        }
        // Counts the inputs already taken on each block, because a second link into the same input
        // would replace the first. In the last case s takes q on input 0 and r on input 1, and q's
        // branch is walked first.
        size_t used[4] = {};
        for (auto [from, to] : c.links)
            Link(blocks[from], 0, blocks[to], used[to]++);
        EXPECT_EQ(Written(Write()), c.written) << c.what;
    }
}

TEST_F(Nodes, WriterGivesAnEmptyGraphNoText)
{
    EXPECT_EQ(Write(), "");
}

TEST_F(Nodes, WriterWritesALineLongerThanItsBufferWhole)
{
    NodeBlock* b = Block("b", "C", 0, 0, 1);
    const std::string value(700, 'v');
    Param(b, "s", NODE_STRING, 0, value.c_str());
    const std::string text = Write();
    // The search includes the leading tab, both quotes and the line ending, so a cut value or a
    // lost end of line fails.
    EXPECT_NE(text.find("\tstring s = \"" + value + "\";\r\n"), std::string::npos);
}

TEST_F(Nodes, WriterSkipsLinksToVanishedBlocks)
{
    NodeBlock* a = Block("a", "C", 0, 0);
    Out(a, "o");
    NodeBlock* b = Block("b", "C", 0, 0, 1);
    In(b, "i");
    Link(a, 0, b, 0);
    Link(a, 5, b, 0); // an output index past a's outputs: a feeds b, but through no out line
    // Copied because a->uid lives inside the block that the removal below destroys.
    const ZPUID gone = a->uid;
    const std::string text = Write();
    EXPECT_EQ(Written(text), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text.find("\tout "), std::string::npos);
    Link(a, 0, b, 0);
    Send(NODES_REMOVE_BLOCK, reinterpret_cast<intptr_t>(&gone));
    EXPECT_EQ(Send(NODES_HAS_NAME, reinterpret_cast<intptr_t>("a")), 0);
    EXPECT_EQ(Written(Write()), std::vector<std::string>{"b"});
}

TEST_F(Nodes, LinksByNamesResolveAndSkipUnknownNames)
{
    NodeBlock* a = Block("a", "C", 0, 0);
    Out(a, "x");
    Out(a, "y");
    // Only the first row names an existing output, block and input. The messages carry no block
    // uid, so they go to the current block a and must be sent before b is made; the names are
    // looked up later, by NODES_RESOLVE.
    NodeLinkNames links[] = {{"y", "b", "in2"}, {"y", "nobody", "in1"}, {"y", "b", "none"}, {"z", "b", "in1"}};
    for (NodeLinkNames& l : links)
        Send(NODES_ADD_LINK, 0, reinterpret_cast<intptr_t>(&l));
    NodeBlock* b = Block("b", "C", 0, 0, 1);
    In(b, "in1");
    In(b, "in2");
    Send(NODES_RESOLVE);
    // The three links from "y" stay recorded on the output even though two of them find no input.
    // The "z" link is dropped, since a has no such output, so b's "in1" stays unconnected.
    EXPECT_EQ(a->outputs[1].consumerBlocks.size(), 3u);
    EXPECT_TRUE(b->inputs[0].source.IsNull());
    EXPECT_EQ(b->inputs[1].source, a->uid);
    EXPECT_EQ(b->inputs[1].sourceOutput, 1);
    EXPECT_NE(Write().find("\tout \"y\" to \"b\" \"in2\";"), std::string::npos);
}

TEST_F(Nodes, MessagesThroughStaleUidsChangeNothing)
{
    NodeBlock* a = Block("a", "C", 0, 0);
    const ZPUID stale = a->uid;
    Send(NODES_REMOVE_BLOCK, reinterpret_cast<intptr_t>(&stale));
    // This is now the current block, so a message with a stale or null uid that fell back on the
    // current block would show up in its order, class or parameters.
    NodeBlock* b = Block("b", "C", 0, 0, 3);
    NodeParam p;
    Send(NODES_SET_CLASS, reinterpret_cast<intptr_t>(&stale), reinterpret_cast<intptr_t>("X"));
    Send(NODES_SET_ORDER, reinterpret_cast<intptr_t>(&stale), 9);
    Send(NODES_ADD_PARAM, reinterpret_cast<intptr_t>(&stale), reinterpret_cast<intptr_t>(&p));
    Send(NODES_ADD_PARAM, 0, reinterpret_cast<intptr_t>(&p));
    EXPECT_EQ(b->order, 3u);
    EXPECT_STREQ(b->className.GetText(), "C");
    EXPECT_TRUE(b->params.empty());
}

TEST_F(Nodes, PressesDragBlocksAndDrawLinksBetweenPinsOfOtherKinds)
{
    NodeBlock* a = Block("a", "C", 10, 10);
    Out(a, "o");
    NodeBlock* b = Block("b", "C", 300, 10);
    In(b, "i");
    Out(b, "o2");
    editor->Layout();
    // Copied after Layout, which gives the pins their places; the presses below aim one pixel
    // inside them.
    const RECT out = a->outputs[0].pin, in = b->inputs[0].pin, out2 = b->outputs[0].pin;
    // Output onto output connects nothing.
    Send(2000, out.left + 1, out.top + 1);
    Send(2004, out2.left + 1, out2.top + 1);
    EXPECT_TRUE(b->inputs[0].source.IsNull());
    // Output onto input connects.
    Send(2000, out.left + 1, out.top + 1);
    EXPECT_EQ(editor->currentUid, a->uid);
    Send(2004, in.left + 1, in.top + 1);
    EXPECT_EQ(b->inputs[0].source, a->uid);
    EXPECT_EQ(b->inputs[0].sourceOutput, 0);
    // A right click on the input's pin unlinks it.
    Send(2001, in.left, in.top);
    EXPECT_TRUE(b->inputs[0].source.IsNull());
    EXPECT_EQ(b->inputs[0].sourceOutput, -1);
    // A title drag moves the block by the cursor's way.
    Send(2000, a->title.left + 5, a->title.top + 5);
    // The drag began 5, 5 into the title, so moving to 25, 2 shifts the block by 20 and -3: from
    // 10, 10 to 30, 7.
    Send(2003, a->title.left + 25, a->title.top + 2);
    EXPECT_EQ(a->x, 30);
    EXPECT_EQ(a->y, 7);
    Send(2004, 0, 0);
    // A double-click on the title collapses.
    editor->Layout();
    // The drag moved the block, so the title has to be laid out again before this click can hit
    // it.
    Send(2005, a->title.left + 5, a->title.top + 5);
    EXPECT_EQ(a->collapsed, 1);
}

TEST_F(Nodes, PanelRowsIdsAndEdits)
{
    NodeBlock* b = Block("b", "Cls", 0, 0);
    Send(NODES_SHOW_PANEL);
    ASSERT_EQ(editor->panel.fields.size(), 1u);
    RECT r{};
    ASSERT_TRUE(gui.GetWindowRectByIndex(editor->panel.window, &r));
    EXPECT_EQ(r.bottom - r.top, 50);
    EXPECT_STREQ(gui.GetWindowPtrByIndex(editor->panel.window)->text.GetText(), "Cls : b");

    NodeParam p3;
    p3.name = "p";
    p3.type = NODE_FLOAT3;
    p3.values[1] = 2.5f;
    Send(NODES_ADD_PARAM, reinterpret_cast<intptr_t>(&b->uid), reinterpret_cast<intptr_t>(&p3));
    Param(b, "on", NODE_BOOL);
    Param(b, "s", NODE_STRING, 0, "txt");
    // Parameters added since the panel was opened get rows once it is shown again. A float3
    // becomes three rows with three decimals each, and the parameters follow the name row in the
    // order they were added.
    Send(NODES_SHOW_PANEL);
    std::vector<std::string> labels, texts;
    std::vector<int32_t> ids;
    for (const PanelField& f : editor->panel.fields)
    {
        labels.push_back(f.label.GetText());
        texts.push_back(f.text.GetText());
        ids.push_back(f.id);
        EXPECT_EQ(gui.GetWindowIdByIndex(f.editor), f.id);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Name", "p[0]", "p[1]", "p[2]", "on", "s"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "0.000", "2.500", "0.000", "0", "txt"}));
    // The first panel used 100000..none; this one starts there.
    EXPECT_EQ(ids, (std::vector<int32_t>{99999, 100000, 100001, 100002, 100003, 100004}));

    const struct
    {
        int32_t id;
        const char* text;
    } edits[] = {{100001, "7.25"}, {100002, "abc"}, {100003, "2"}, {100004, "3.5x"}};
    for (const auto& e : edits)
        NodePanelCallback(0, 15, e.id, reinterpret_cast<intptr_t>(e.text));
    NodePanelCallback(0, 14, 100000, reinterpret_cast<intptr_t>("9")); // not a commit
    EXPECT_FLOAT_EQ(b->params[0].values[0], 0.0f);
    EXPECT_FLOAT_EQ(b->params[0].values[1], 7.25f);
    EXPECT_FLOAT_EQ(b->params[0].values[2], 0.0f);
    EXPECT_EQ(b->params[1].flag, 1);
    EXPECT_STREQ(b->params[1].text.GetText(), "2");
    EXPECT_FLOAT_EQ(b->params[2].values[0], 3.5f);
    EXPECT_STREQ(b->params[2].text.GetText(), "3.5x");
    // The flag follows the number and not the text: "0.0" isn't empty, but it reads as zero and
    // clears the flag.
    NodePanelCallback(0, 15, 100003, reinterpret_cast<intptr_t>("0.0"));
    EXPECT_EQ(b->params[1].flag, 0);

    // A rename rebuilds the panel with new ids.
    NodePanelCallback(0, 15, 99999, reinterpret_cast<intptr_t>("renamed"));
    EXPECT_STREQ(b->name.GetText(), "renamed");
    // The earlier rows used 100000 to 100004, so p[0] now gets 100005. Ids are not reused on a
    // rebuild, so a late notice from an old row cannot change a new one.
    EXPECT_EQ(editor->panel.fields[1].id, 100005);
    EXPECT_STREQ(gui.GetWindowPtrByIndex(editor->panel.window)->text.GetText(), "Cls : renamed");
}

TEST_F(Nodes, PanelLeavesAWindowThatTookItsClosedWindowsIndex)
{
    Block("b", "C", 0, 0);
    Send(NODES_SHOW_PANEL);
    const int32_t closed = editor->panel.window;
    ASSERT_GT(closed, 0);
    gui.SendMessageByIndex(closed, WNDMSG_DESTROY, 0, 0);
    gui.Update();
    ASSERT_FALSE(gui.IsWindowByIndex(closed));
    // New windows until one takes the old index.
    std::vector<int32_t> made;
    // The emptiness test must come first, as back() on an empty vector is undefined. The loop
    // gives up after eight windows, and the assertion below then fails rather than letting the
    // test go on without its setup.
    for (int i = 0; i < 8 && (made.empty() || made.back() != closed); ++i)
        made.push_back(Make(0, 0, 5, 5));
    ASSERT_EQ(made.back(), closed);
    // The panel still remembers the old number, which now belongs to an unrelated window, so Clear
    // has to check more than the index. Update then carries out any destruction that was merely
    // marked.
    editor->panel.Clear();
    gui.Update();
    EXPECT_TRUE(gui.IsWindowByIndex(closed));
    // Showing again makes a new window and leaves the other one too.
    Send(NODES_SHOW_PANEL);
    gui.Update();
    EXPECT_TRUE(gui.IsWindowByIndex(closed));
    EXPECT_NE(editor->panel.window, closed);
}

TEST(NodePanel, DecimalOfTheLeadingNumber)
{
    const struct
    {
        const char* text;
        // Reading stops at the first character that doesn't fit, and exponents count: "-2e1x"
        // gives -20. Text with no number, an overflow such as "1e999" and "nan" all give 0, so no
        // infinity or NaN reaches a parameter in these cases.
        float value;
    } cases[] = {{"1.5", 1.5f}, {"-2e1x", -20.0f}, {"abc", 0.0f}, {"", 0.0f}, {"1e999", 0.0f}, {"nan", 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PanelDecimal(c.text), c.value) << c.text;
}
