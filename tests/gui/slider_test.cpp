// The step slider (steps, position, presses inside and outside, drags,
// releases and their notices) and the range slider (band and edge drags
// past both ends, edges crossing, the pair it reports).

#include "gui/zp_wndslider.h"
#include "gui_test_support.h"

#include <vector>

using namespace gui_test;

namespace {

struct SliderNote
{
    uint32_t message;
    intptr_t wparam;
    intptr_t lparam;
    bool operator==(const SliderNote& o) const
    {
        return message == o.message && wparam == o.wparam && lparam == o.lparam;
    }
};
std::vector<SliderNote> g_sliderNotes;
std::vector<std::pair<float, float>> g_pairs;

intptr_t RecordSliderNotice(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Only the slider notices matter here; the standard window's own
    // press notices are not the slider's.
    if (message == 9800)
    {
        const float* pair = reinterpret_cast<const float*>(wparam);
        g_pairs.emplace_back(pair[0], pair[1]);
    }
    if (message == 5003 || message == 2004 || message == 9800)
        g_sliderNotes.push_back(SliderNote{message, message == 9800 ? 0 : wparam, lparam});
    return 0;
}

class Sliders : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_sliderNotes.clear();
        g_pairs.clear();
    }
    int32_t Make(const char* cls, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        int32_t s = gui.CreateWindow(cls, "", 0, x, y, w, h, 0);
        gui.SendMessageByIndex(s, WNDMSG_SETID, 31, 0);
        gui.SetCallbackByIndex(s, RecordSliderNotice, 0);
        return s;
    }
    intptr_t Send(int32_t s, uint32_t m, intptr_t w, intptr_t l = 0) { return gui.SendMessageByIndex(s, m, w, l); }
    template <class T>
    T* Ptr(int32_t s)
    {
        return static_cast<T*>(gui.GetWindowPtrByIndex(s));
    }
};

} // namespace

TEST(SliderGeometry, StepUnderCursor)
{
    const RECT client{100, 0, 200, 20};
    const struct
    {
        uint32_t steps;
        int32_t x;
        int32_t step;
    } cases[] = {
        {10, 100, 0}, {10, 109, 0}, {10, 110, 1}, {10, 199, 9}, {10, 200, 10}, {3, 133, 0}, {3, 134, 1},
        {1, 150, 0},  {10, 90, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderStepUnder(client, c.steps, c.x), c.step) << c.steps << " " << c.x;
    // A client of no width puts every x on the first step instead of dividing by zero.
    EXPECT_EQ(SliderStepUnder(RECT{5, 0, 5, 10}, 4, 7), 0);
}

TEST_F(Sliders, StepsAndPositionAreKeptInRange)
{
    int32_t s = Make("slider", 100, 100, 100, 20);
    auto* p = Ptr<ZPWNDSLIDER>(s);
    const struct
    {
        uint32_t message;
        intptr_t w;
        uint32_t steps, position;
    } cases[] = {
        {5000, 0, 1, 0},    // no steps is one step
        {5001, 7, 1, 0},    // cut to the last step
        {5000, 10, 10, 0},  //
        {5001, 4, 10, 4},   //
        {5001, 50, 10, 9},  //
        {5000, 5, 5, 4},    // fewer steps cut the position
    };
    for (const auto& c : cases)
    {
        Send(s, c.message, c.w);
        EXPECT_EQ(p->steps, c.steps) << c.message << " " << c.w;
        EXPECT_EQ(Send(s, 5002, 0), intptr_t(c.position)) << c.message << " " << c.w;
    }
    Send(s, 5004, 2, 5);
    EXPECT_EQ(p->highlightOn, 1u);
    EXPECT_EQ(p->highlightFrom, 2u);
    EXPECT_EQ(p->highlightTo, 5u);
    Send(s, 5005, 0);
    EXPECT_EQ(p->highlightOn, 0u);
    EXPECT_TRUE(g_sliderNotes.empty());
}

TEST_F(Sliders, StepSliderPressDragRelease)
{
    const struct
    {
        uint32_t steps;
        int32_t pressX, moveX, releaseX;
        std::vector<SliderNote> notes;
        uint32_t position;
    } cases[] = {
        // Press on step 3, drag to 7, release there: one notice per change,
        // then the standard window's release notice and the slider's.
        {10, 135, 175, 175, {{5003, 31, 3}, {5003, 31, 7}, {2004, 31, 0}, {2004, 31, 0}}, 7},
        // A drag past the right end stops on the last step; the release
        // outside adds no notice of the slider's.
        {10, 105, 400, 400, {{5003, 31, 9}, {2004, 31, 0}}, 9},
        // A press outside does not start a drag.
        {10, 50, 175, 400, {{2004, 31, 0}}, 0},
        // With one step a drag never notifies.
        {1, 150, 190, 190, {{2004, 31, 0}, {2004, 31, 0}}, 0},
    };
    for (const auto& c : cases)
    {
        int32_t s = Make("slider", 100, 100, 100, 20);
        Send(s, 5000, c.steps);
        g_sliderNotes.clear();
        Send(s, WNDMSG_LBUTTONDOWN, c.pressX, 110);
        Send(s, WNDMSG_MOUSEMOVE, c.moveX, 110);
        Send(s, WNDMSG_LBUTTONUP, c.releaseX, 110);
        EXPECT_EQ(g_sliderNotes, c.notes) << c.pressX << " " << c.moveX;
        EXPECT_EQ(Send(s, 5002, 0), intptr_t(c.position));
        EXPECT_EQ(Ptr<ZPWNDSLIDER>(s)->pressed, 0);
        gui.DestroyWindowByIndex(s);
    }
}

TEST_F(Sliders, StepSliderCursorMoveWithoutPressDoesNothing)
{
    int32_t s = Make("slider", 100, 100, 100, 20);
    Send(s, 5000, 10);
    Send(s, WNDMSG_MOUSEMOVE, 175, 110);
    EXPECT_EQ(Send(s, 5002, 0), 0);
    EXPECT_TRUE(g_sliderNotes.empty());
}

TEST(SliderGeometry, RangeBand)
{
    const RECT client{100, 10, 204, 30};
    const struct
    {
        float low, high;
        RECT band;
    } cases[] = {
        {0.0f, 1.0f, {102, 12, 202, 28}},
        {0.25f, 0.5f, {127, 12, 152, 28}},
        {0.333f, 0.666f, {135, 12, 168, 28}},
    };
    for (const auto& c : cases)
    {
        RECT r = RangeSliderBand(client, c.low, c.high);
        EXPECT_EQ(r.left, c.band.left) << c.low;
        EXPECT_EQ(r.right, c.band.right) << c.high;
        EXPECT_EQ(r.top, c.band.top);
        EXPECT_EQ(r.bottom, c.band.bottom);
    }
}

TEST_F(Sliders, RangeSliderDrags)
{
    // Client 100 ... 204, track 100 pixels from x = 102.
    const struct
    {
        const char* what;
        float low, high;
        int32_t pressX;
        std::vector<int32_t> moves;
        float wantLow, wantHigh;
    } cases[] = {
        {"band right", 0.2f, 0.5f, 140, {170}, 0.5f, 0.8f},
        {"band past right end keeps width", 0.2f, 0.5f, 140, {200, 300}, 0.7f, 1.0f},
        {"band past left end keeps width", 0.4f, 0.6f, 150, {100, 0}, 0.0f, 0.2f},
        {"low edge", 0.2f, 0.5f, 123, {142}, 0.4f, 0.5f},
        {"high edge", 0.2f, 0.5f, 150, {182}, 0.2f, 0.8f},
        {"low edge passes high", 0.2f, 0.5f, 122, {182}, 0.8f, 0.5f},
        {"high edge below track", 0.2f, 0.5f, 154, {10}, 0.2f, 0.0f},
        {"low edge beyond track", 0.2f, 0.5f, 122, {500}, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        int32_t s = Make("slider2", 100, 100, 104, 20);
        float pair[2] = {c.low, c.high};
        Send(s, 9800, reinterpret_cast<intptr_t>(pair));
        g_pairs.clear();
        Send(s, WNDMSG_LBUTTONDOWN, c.pressX, 110);
        for (int32_t x : c.moves)
            Send(s, WNDMSG_MOUSEMOVE, x, 110);
        Send(s, WNDMSG_LBUTTONUP, c.moves.back(), 110);
        auto* r = Ptr<RangeSlider>(s);
        EXPECT_NEAR(r->range[0], c.wantLow, 1e-5f) << c.what;
        EXPECT_NEAR(r->range[1], c.wantHigh, 1e-5f) << c.what;
        ASSERT_EQ(g_pairs.size(), c.moves.size()) << c.what;
        EXPECT_NEAR(g_pairs.back().first, c.wantLow, 1e-5f) << c.what;
        EXPECT_NEAR(g_pairs.back().second, c.wantHigh, 1e-5f) << c.what;
        // After the release a move drags nothing.
        Send(s, WNDMSG_MOUSEMOVE, 103, 110);
        EXPECT_EQ(g_pairs.size(), c.moves.size()) << c.what;
        gui.DestroyWindowByIndex(s);
    }
}

TEST_F(Sliders, RangeSliderPressOutsideAndZeroWidthTrack)
{
    int32_t s = Make("slider2", 100, 100, 104, 20);
    Send(s, WNDMSG_LBUTTONDOWN, 50, 110);
    Send(s, WNDMSG_MOUSEMOVE, 150, 110);
    EXPECT_TRUE(g_pairs.empty());
    // A track of four pixels or less has no width to divide by: nothing moves.
    int32_t t = Make("slider2", 100, 200, 4, 20);
    Send(t, WNDMSG_LBUTTONDOWN, 102, 210);
    Send(t, WNDMSG_MOUSEMOVE, 103, 210);
    EXPECT_TRUE(g_pairs.empty());
    EXPECT_FLOAT_EQ(Ptr<RangeSlider>(t)->range[0], 0.0f);
    EXPECT_FLOAT_EQ(Ptr<RangeSlider>(t)->range[1], 1.0f);
}

TEST(SliderGeometry, StepCellsAndTheirColours)
{
    const RECT client{100, 10, 200, 30};
    const struct
    {
        uint32_t steps, i;
        RECT cell;
    } cells[] = {
        {10, 0, {101, 11, 110, 29}}, {10, 9, {191, 11, 200, 29}}, {3, 1, {134, 11, 166, 29}}, {4, 3, {176, 11, 200, 29}},
    };
    for (const auto& c : cells)
    {
        RECT r = SliderStepCell(client, c.steps, c.i);
        EXPECT_EQ(r.left, c.cell.left) << c.steps << " " << c.i;
        EXPECT_EQ(r.right, c.cell.right) << c.steps << " " << c.i;
        EXPECT_EQ(r.top, c.cell.top);
        EXPECT_EQ(r.bottom, c.cell.bottom);
    }
    const struct
    {
        uint32_t i, position;
        bool on;
        uint32_t colour;
    } colours[] = {
        {4, 4, true, 0x00000000u},   // the position wins over the highlight
        {3, 0, true, 0xFF123456u},   // from <= i < to
        {5, 0, true, 0xFFDFDFDFu},   // to is outside the run
        {2, 0, true, 0xFFDFDFDFu},   // before from
        {3, 0, false, 0xFFDFDFDFu},  // highlight off
    };
    for (const auto& c : colours)
        EXPECT_EQ(SliderStepColour(c.i, c.position, c.on, 3, 5, 0xFF123456u), c.colour) << c.i << " " << c.on;
}
