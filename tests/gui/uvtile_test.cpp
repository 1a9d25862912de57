// The UV tile picker (tile choice, the set rectangle, the mark, a picker
// without a tile count, the broadcast) and the video window without a video.

#include "gui/zp_wnduvtile.h"
#include "gui_test_support.h"

#include <vector>

using namespace gui_test;

namespace {

// Drives a UV tile picker window through messages and checks the rectangle it reports, the cell it
// marks and what reaches its children, then checks a video window's replies and texture fractions.
// The fixture empties the shared pick list, creates the picker and hooks a callback that records
// each 9503 notice. Tests send a tile count with 9501 first, since clicks do nothing without one,
// then compare the recorded notices with the window's own fields.
struct Pick
{
    intptr_t x;
    float uv[4];
};
std::vector<Pick> g_picks;

intptr_t RecordUvTileNotice(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // 9503 is also the message that sets the rectangle; other notices are dropped, so the list's
    // size counts picks alone.
    if (message == 9503)
    {
        Pick p{wparam, {}};
        const float* uv = reinterpret_cast<const float*>(lparam);
        // The floats are copied because lparam carries only their address, and the record must
        // outlast this call.
        std::copy(uv, uv + 4, p.uv);
        g_picks.push_back(p);
    }
    return 0;
}

class UVTile : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The list is global, so picks from an earlier test would otherwise be counted here.
        g_picks.clear();
        picker = gui.CreateWindow("uvtile", "", 0, 100, 100, 200, 200, 0);
        gui.SetCallbackByIndex(picker, RecordUvTileNotice, 0);
        p = static_cast<ZPWNDUVTILE*>(gui.GetWindowPtrByIndex(picker));
    }
    intptr_t Send(uint32_t m, intptr_t w = 0, intptr_t l = 0) { return gui.SendMessageByIndex(picker, m, w, l); }
    int32_t picker = 0;
    ZPWNDUVTILE* p = nullptr;
};

} // namespace

TEST_F(UVTile, ClickChoosesATile)
{
    Send(9501, 4);
    const RECT c = p->clientRect;
    const struct
    {
        int32_t dx, dy;
        float uv[4];
        float cellX, cellY;
    } cases[] = {
        // Third column, second row.
        {110, 60, {0.5f, 0.25f, 0.75f, 0.5f}, 2, 1},
        {0, 0, {0.0f, 0.0f, 0.25f, 0.25f}, 0, 0},
        {49, 50, {0.0f, 0.25f, 0.25f, 0.5f}, 0, 1},
        {199, 199, {0.75f, 0.75f, 1.0f, 1.0f}, 3, 3},
    };
    for (const auto& k : cases)
    {
        g_picks.clear();
        Send(WNDMSG_LBUTTONDOWN, c.left + k.dx, c.top + k.dy);
        ASSERT_EQ(g_picks.size(), 1u) << k.dx << "," << k.dy;
        EXPECT_EQ(g_picks[0].x, c.left + k.dx);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(g_picks[0].uv[i], k.uv[i]) << k.dx << "," << k.dy << " " << i;
            EXPECT_FLOAT_EQ(p->tileUV[i], k.uv[i]);
        }
        EXPECT_FLOAT_EQ(p->cellX, k.cellX);
        EXPECT_FLOAT_EQ(p->cellY, k.cellY);
    }
    // Outside the client: nothing.
    g_picks.clear();
    Send(WNDMSG_LBUTTONDOWN, c.left - 5, c.top + 5);
    EXPECT_TRUE(g_picks.empty());
    // The query returns the address of the window's own array, not a copy.
    EXPECT_EQ(Send(9502), reinterpret_cast<intptr_t>(p->tileUV));
}

TEST_F(UVTile, SetRectangleMovesTheMark)
{
    Send(9501, 4);
    const float uv[4] = {0.25f, 0.5f, 0.5f, 0.75f};
    Send(9503, reinterpret_cast<intptr_t>(uv));
    // The cell follows from the rectangle's top left corner times the tile count: 0.25 x 4 = 1 and
    // 0.5 x 4 = 2.
    EXPECT_FLOAT_EQ(p->cellX, 1.0f);
    EXPECT_FLOAT_EQ(p->cellY, 2.0f);
    const RECT c = p->clientRect;
    const RECT m = p->MarkRect();
    const int32_t w = (c.right - c.left) / 4, h = (c.bottom - c.top) / 4;
    EXPECT_EQ(m.left, c.left + w);
    EXPECT_EQ(m.top, c.top + 2 * h);
    EXPECT_EQ(m.right - m.left, w);
    EXPECT_EQ(m.bottom - m.top, h);
}

TEST_F(UVTile, NoTileCountIgnoresClicksAndHasNoMark)
{
    const RECT c = p->clientRect;
    Send(WNDMSG_LBUTTONDOWN, c.left + 10, c.top + 10);
    EXPECT_TRUE(g_picks.empty());
    EXPECT_FLOAT_EQ(p->tileUV[2], 0.0f);
    const RECT m = p->MarkRect();
    EXPECT_EQ(m.right - m.left, 0);
    EXPECT_EQ(m.bottom - m.top, 0);
    // The 7s are sentinels: a rectangle of zero width must make the call fail and leave the cell
    // as it was.
    float cell[2] = {7, 7}, uv[4] = {7, 7, 7, 7};
    EXPECT_FALSE(ChooseUVTile(RECT{0, 0, 0, 10}, 4, 0, 0, cell, uv));
    EXPECT_FLOAT_EQ(cell[0], 7.0f);
}

TEST_F(UVTile, PassesEveryMessageButTheRectangleQueryToItsChildren)
{
    int32_t child = gui.CreateWindow("testrec", "", 0, 5, 5, 20, 20, picker);
    const float uv[4] = {0, 0, 0.5f, 0.5f};
    // Cleared after the child is made, so only the four sends below are counted.
    g_deliveries.clear();
    Send(9501, 2);
    Send(9500, 0);
    Send(9503, reinterpret_cast<intptr_t>(uv));
    Send(9502);
    EXPECT_EQ(Receivers(9501), std::vector<int32_t>{child});
    EXPECT_EQ(Receivers(9500), std::vector<int32_t>{child});
    EXPECT_EQ(Receivers(9503), std::vector<int32_t>{child});
    EXPECT_TRUE(Receivers(9502).empty());
}

TEST_F(UVTile, VideoWindowAnswersNothing)
{
    int32_t v = gui.CreateWindow("zpwndvideo", "Title", 0, 10, 10, 320, 200, 0);
    ASSERT_NE(dynamic_cast<VideoWindow*>(gui.GetWindowPtrByIndex(v)), nullptr);
    int32_t child = gui.CreateWindow("testrec", "", 0, 5, 5, 20, 20, v);
    g_deliveries.clear();
    EXPECT_EQ(gui.SendMessageByIndex(v, 9999, 1, 2), 0);
    EXPECT_EQ(gui.SendMessageByIndex(v, WNDMSG_DRAW, 0, 0), 0);
    EXPECT_TRUE(Receivers(9999).empty());
    (void)child;
    float uv[4];
    VideoWindow::FrameUV(1024, 512, uv);
    // The right edge is 694 texels of a 1024 wide texture, about 0.678.
    EXPECT_FLOAT_EQ(uv[2], 694.0f / 1024.0f);
    EXPECT_FLOAT_EQ(uv[3], 434.0f / 512.0f);
    // A texture size of zero must give 0, not the result of a division by zero.
    VideoWindow::FrameUV(0, 0, uv);
    EXPECT_FLOAT_EQ(uv[2], 0.0f);
}
