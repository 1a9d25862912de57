// The panel stack: panels loaded from layout files (one window, none, a
// missing file), their layout open and closed, the wheel, the id and
// switch messages, snapshots, and the broadcast that keeps keys back.

#include "gui/zp_wndbutton.h"
#include "gui/zp_wndhmenu.h"
#include "gui/zp_wndscroll.h"
#include "gui_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <string>

using namespace gui_test;

namespace {

// A header 200 x 120 whose first child is the open/closed switch.
std::string PanelText(int32_t firstId)
{
    const std::string a = std::to_string(firstId), b = std::to_string(firstId + 1), c = std::to_string(firstId + 2);
    return "window { class \"zpwndstd\"; id " + a + "; pos 0, 0, 200, 120;\n"
           "  window { class \"button\"; id " + b + "; title \"Panel\"; pos 0, 0, 200, 28; flip; }\n"
           "  window { class \"zpwndstd\"; id " + c + "; pos 10, 40, 100, 40; }\n"
           "}\n";
}

class PanelStack : public GuiTest
{
protected:
    TempDir dir;
    int32_t stack = 0;
    ZPWNDSCROLL* s = nullptr;
    void SetUp() override
    {
        GuiTest::SetUp();
        stack = gui.CreateWindow("scroll", "", 0, 100, 100, 300, 400, 0);
        s = static_cast<ZPWNDSCROLL*>(gui.GetWindowPtrByIndex(stack));
    }
    intptr_t Send(uint32_t m, intptr_t w = 0, intptr_t l = 0) { return gui.SendMessageByIndex(stack, m, w, l); }
    void Load(const std::string& name, const std::string& text)
    {
        std::string path = dir.Write(name, text);
        Send(9401, reinterpret_cast<intptr_t>(path.c_str()));
    }
    ZPWND* Header(uint32_t panel) { return gui.GetWindowPtrByIndex((*s->panels[panel])[0]); }
};

} // namespace

TEST_F(PanelStack, LoadsPanelsOfAnySize)
{
    EXPECT_EQ(Send(9404), 0);
    EXPECT_EQ(Send(9405, 0), 0);
    Load("a.rs", PanelText(10));
    Load("one.rs", "window { class \"zpwndstd\"; id 30; pos 0, 0, 50, 50; }\n");
    Load("none.rs", "// nothing here\n");
    Load("b.rs", PanelText(20));
    {
        LogCapture log;
        Send(9401, reinterpret_cast<intptr_t>(dir.File("missing.rs").c_str()));
        Send(9401, 0);
        EXPECT_TRUE(log.Contains("cannot load the panel")) << log.Text();
    }
    // The single-window and empty panels count; a missing file adds none.
    EXPECT_EQ(Send(9404), 4);
    ASSERT_EQ(s->openHeights.GetCount(), 4u);
    EXPECT_EQ(s->openHeights[0], 120);
    EXPECT_EQ(s->openHeights[1], 50);
    EXPECT_EQ(s->openHeights[3], 120);
    // Headers are the stack's children, showing only their first child.
    EXPECT_EQ(Header(0)->GetParent(), stack);
    EXPECT_EQ(Header(0)->childLimit, 1u);
    EXPECT_EQ(Header(0)->borderWidth, 1);
    // Ids over every panel in order; 0 when none.
    const struct
    {
        intptr_t id;
        uint32_t panel, window;
    } ids[] = {{10, 0, 0}, {12, 0, 2}, {30, 1, 0}, {21, 3, 1}};
    for (const auto& c : ids)
        EXPECT_EQ(Send(9402, c.id), (*s->panels[c.panel])[c.window]) << c.id;
    EXPECT_EQ(Send(9402, 99), 0);
    // The switch: 9403 sets it, 9405 reads it; panels without one answer 0.
    Send(9403, 3, 1);
    EXPECT_EQ(Send(9405, 3), 1);
    EXPECT_EQ(Send(9405, 0), 0);
    Send(9403, 1, 1);
    EXPECT_EQ(Send(9405, 1), 0);
    EXPECT_EQ(Send(9405, 7), 0);
}

TEST_F(PanelStack, LayoutOpenAndClosed)
{
    Load("a.rs", PanelText(10));
    Load("one.rs", "window { class \"zpwndstd\"; id 30; pos 0, 0, 50, 50; }\n");
    Load("b.rs", PanelText(20));
    const int32_t top = s->clientRect.top;
    // Both switches closed: the first pass uses the heights read before resizing.
    s->LayoutPanels();
    EXPECT_EQ(Header(0)->windowRect.top, top);
    EXPECT_EQ(Header(0)->windowRect.bottom - Header(0)->windowRect.top, 28);
    EXPECT_EQ(Header(2)->windowRect.top, top + 121);
    s->LayoutPanels();
    EXPECT_EQ(Header(2)->windowRect.top, top + 29);
    EXPECT_EQ(Header(0)->childLimit, 1u);
    // Open the first: full height now, the panel below moves on the next pass.
    Send(9403, 0, 1);
    s->LayoutPanels();
    EXPECT_EQ(Header(0)->windowRect.bottom - Header(0)->windowRect.top, 120);
    EXPECT_EQ(Header(0)->childLimit, 0xFFFFFFFFu);
    EXPECT_EQ(Header(2)->windowRect.top, top + 29);
    s->LayoutPanels();
    EXPECT_EQ(Header(2)->windowRect.top, top + 121);
    // The scroll offset moves the column.
    Send(9407, -50);
    EXPECT_EQ(Send(9406), -50);
    s->LayoutPanels();
    EXPECT_EQ(Header(0)->windowRect.top, top - 50);
    EXPECT_EQ(Header(2)->windowRect.top, top + 71);
}

TEST_F(PanelStack, WheelScrollsInsideTheClientOnly)
{
    const struct
    {
        int32_t x, y;
        intptr_t delta;
        intptr_t offset;
    } steps[] = {
        {150, 150, 120, 0},    // up at the top stays at 0
        {150, 150, -120, -20}, //
        {150, 150, -1, -40},   // no lower bound
        {150, 150, 0, -40},    //
        {50, 50, -120, -40},   // outside the client: nothing
        {150, 150, 120, -20},  //
    };
    for (const auto& c : steps)
    {
        Cursor(c.x, c.y);
        Send(WNDMSG_MOUSEWHEEL, c.delta);
        EXPECT_EQ(Send(9406), c.offset) << c.x << " " << c.delta;
    }
}

TEST_F(PanelStack, SnapshotsReportTheFirstChange)
{
    Load("a.rs", PanelText(10));
    Load("b.rs", PanelText(20));
    Send(21320);
    EXPECT_EQ(Send(21321), 0);
    Send(9403, 1, 1);
    EXPECT_NE(Send(21321), 0);
    Send(21320);
    EXPECT_EQ(Send(21321), 0);
}

TEST_F(PanelStack, BroadcastKeepsKeysBackAndHonoursAChildLimitOfZero)
{
    int32_t child = gui.CreateWindow("testrec", "", 0, 10, 10, 50, 50, stack);
    const struct
    {
        uint32_t limit;
        uint32_t message;
        bool delivered;
    } cases[] = {
        {0xFFFFFFFFu, 9999, true}, {0xFFFFFFFFu, WNDMSG_KEYDOWN, false},
        {0, 9999, false},          {0, WNDMSG_DESTROY, true},
    };
    for (const auto& c : cases)
    {
        s->childLimit = c.limit;
        g_deliveries.clear();
        s->BroadcastMessage(c.message, 1, 2);
        EXPECT_EQ(Receivers(c.message) == std::vector<int32_t>{child}, c.delivered) << c.limit << " " << c.message;
    }
    s->childLimit = 0xFFFFFFFFu;
}

namespace {
intptr_t Ignore(int32_t, uint32_t, intptr_t, intptr_t)
{
    return 0;
}
} // namespace

TEST_F(PanelStack, CallbackEverywhereReachesEveryPanelWindow)
{
    Load("a.rs", PanelText(10));
    Load("one.rs", "window { class \"zpwndstd\"; id 30; pos 0, 0, 50, 50; }\n");
    s->SetCallbackEverywhere(Ignore);
    EXPECT_EQ(s->callback, Ignore);
    EXPECT_EQ(s->GetMenuBar().callback, Ignore);
    for (const auto& panel : s->panels)
        for (int32_t window : *panel)
            EXPECT_EQ(gui.GetWindowPtrByIndex(window)->callback, Ignore) << window;
}
