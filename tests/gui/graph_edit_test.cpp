// The graph edit (value counts, rescaling, drags and their notices, drags
// whose value went away, degenerate client areas) and the spline editor
// (keys of a new editor, counts, insertion, removal, tangents, validity).

#include "gui/zp_wndgraphedit.h"
#include "gui_test_support.h"

#include <vector>

using namespace gui_test;

namespace {

std::vector<intptr_t> g_changed;

intptr_t RecordGraphNotice(int32_t, uint32_t message, intptr_t, intptr_t lparam)
{
    if (message == 9108)
        g_changed.push_back(lparam);
    return 0;
}

class GraphEdit : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_changed.clear();
    }
    int32_t Make(const char* cls, int32_t w = 200, int32_t h = 140)
    {
        int32_t s = gui.CreateWindow(cls, "", 0, 0, 0, w, h, 0);
        gui.SetCallbackByIndex(s, RecordGraphNotice, 0);
        return s;
    }
    intptr_t Send(int32_t s, uint32_t m, intptr_t w = 0, intptr_t l = 0) { return gui.SendMessageByIndex(s, m, w, l); }
    template <class T>
    T* Ptr(int32_t s)
    {
        return static_cast<T*>(gui.GetWindowPtrByIndex(s));
    }
    static intptr_t F(const float& f) { return reinterpret_cast<intptr_t>(&f); }
};

} // namespace

TEST_F(GraphEdit, CountsClampToOneAndSixtyFour)
{
    const int32_t g = Make("graphedit");
    EXPECT_EQ(Send(g, 9101), 8);
    const struct
    {
        intptr_t asked, got;
    } cases[] = {{0, 1}, {65, 1}, {64, 64}, {3, 3}, {-4, 1}};
    for (const auto& c : cases)
    {
        Send(g, 9100, c.asked);
        EXPECT_EQ(Send(g, 9101), c.got) << c.asked;
    }
}

TEST_F(GraphEdit, RescalesKeepTheShapeAndClamp)
{
    const struct
    {
        float min, max;    // limits before
        uint32_t message;  // 9102 or 9104
        float n;
        std::vector<float> before, after;
    } cases[] = {
        {0, 1, 9102, 0.5f, {0, 1, 0.5f}, {0.5f, 1, 0.75f}},
        {0, 1, 9104, 2.0f, {0, 1, 0.5f}, {0, 2, 1}},
        {1, 1, 9102, 3.0f, {0, 5}, {3, 3}},
        {1, 1, 9104, 3.0f, {0, 5}, {1, 1}},
        {0, 1, 9104, 0.5f, {2, -1}, {0.5f, 0}},
    };
    for (const auto& c : cases)
    {
        const int32_t g = Make("graphedit");
        auto* w = Ptr<zpwndgraphedit>(g);
        w->minimum = c.min;
        w->maximum = c.max;
        w->values = c.before;
        Send(g, c.message, F(c.n));
        EXPECT_EQ(w->values, c.after) << c.message << " " << c.n;
        float limit = 0;
        Send(g, c.message + 1, reinterpret_cast<intptr_t>(&limit));
        EXPECT_EQ(limit, c.n);
    }
}

TEST_F(GraphEdit, DragsChangeValuesAndTellOnlyOfChanges)
{
    const int32_t g = Make("graphedit");
    auto* w = Ptr<zpwndgraphedit>(g);
    const RECT c = w->clientRect;
    const RECT h = w->Handle(2);
    Send(g, 2000, h.left + 1, h.top + 1);
    ASSERT_EQ(w->dragged, 2);
    // Above the top line clamps to the maximum.
    Send(g, 2003, h.left, c.top);
    EXPECT_EQ(w->values[2], 1.0f);
    Send(g, 2003, h.left, c.top + 1);
    EXPECT_EQ(w->values[2], 1.0f);
    EXPECT_EQ(g_changed, (std::vector<intptr_t>{2}));
    // Out of the client area moves nothing; a press outside ends the drag.
    Send(g, 2003, c.right + 5, c.bottom);
    EXPECT_EQ(w->values[2], 1.0f);
    Send(g, 2000, c.right + 5, c.top);
    EXPECT_EQ(w->dragged, -1);
    EXPECT_EQ(w->highlighted, 0);
}

TEST_F(GraphEdit, ADragWhoseValueWentAwayEnds)
{
    const int32_t g = Make("graphedit");
    auto* w = Ptr<zpwndgraphedit>(g);
    const RECT h = w->Handle(7);
    Send(g, 2000, h.left + 1, h.top + 1);
    ASSERT_EQ(w->dragged, 7);
    Send(g, 9100, 3);
    Send(g, 2003, h.left, w->clientRect.top + 30);
    EXPECT_EQ(w->dragged, -1);
    EXPECT_TRUE(g_changed.empty());
    EXPECT_EQ(w->values, (std::vector<float>{0, 0, 0}));
}

TEST(GraphGeometry, DegenerateClientsDivideByNothing)
{
    // Narrower than twice the margin: every value at the left margin.
    EXPECT_EQ(GraphValueX(RECT{0, 0, 10, 100}, 8, 5, 4), 8);
    EXPECT_EQ(GraphValueX(RECT{0, 0, 116, 100}, 8, 5, 4), 108);
    // Lower than 2h + 6: no plotting height, every value on the bottom line.
    EXPECT_EQ(GraphPlotHeight(RECT{0, 0, 100, 20}, 20), 0);
    EXPECT_EQ(GraphValueY(RECT{0, 0, 100, 20}, 20, 0, 1, 1), -4.0f);
    // Equal limits count as a range of one.
    EXPECT_EQ(GraphValueY(RECT{0, 0, 100, 146}, 20, 2, 2, 3), 146 - 100 - 24.0f);
}

TEST_F(GraphEdit, NarrowAndLowEditorsTakeDragsWithoutDividingByZero)
{
    for (const char* cls : {"graphedit", "splineedit"})
    {
        const int32_t g = Make(cls, 12, 30);
        RECT c{};
        gui.GetWindowRectByIndex(g, &c);
        Send(g, 9111, 3);
        Send(g, 2000, c.left + 4, c.bottom - 20);
        for (int32_t y = c.top; y <= c.bottom; y += 3)
            Send(g, 2003, c.left + 4, y);
        Send(g, 2004);
        float v = -1;
        Send(g, 9107, reinterpret_cast<intptr_t>(&v), 0);
        EXPECT_EQ(v, 0.0f) << cls;
    }
}

TEST_F(GraphEdit, SplineKeysOfANewEditorAndCounts)
{
    const int32_t s = Make("splineedit");
    auto* w = Ptr<ZPWNDSPLINEEDIT>(s);
    ASSERT_EQ(Send(s, 9101), 8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(w->track.keys[i].time, float(i + 1) / 8.0f);
        EXPECT_EQ(w->track.keys[i].value, 0.0f);
    }
    const struct
    {
        intptr_t asked;
        std::vector<float> times;
    } cases[] = {{0, {0}}, {65, {0}}, {5, {0, 0.25f, 0.5f, 0.75f, 1}}};
    for (const auto& c : cases)
    {
        Send(s, 9100, c.asked);
        std::vector<float> times;
        for (uint32_t i = 0; i < w->track.keys.GetCount(); ++i)
            times.push_back(w->track.keys[i].time);
        EXPECT_EQ(times, c.times) << c.asked;
    }
}

TEST_F(GraphEdit, SplineInsertAndRemove)
{
    const int32_t s = Make("splineedit");
    auto* w = Ptr<ZPWNDSPLINEEDIT>(s);
    auto keys = [&] {
        std::vector<std::pair<float, float>> out;
        for (uint32_t i = 0; i < w->track.keys.GetCount(); ++i)
            out.emplace_back(w->track.keys[i].time, w->track.keys[i].value);
        return out;
    };
    // Insert after key 0 of (0, 0) and (1, 1).
    Send(s, 9100, 2);
    const float one = 1.0f;
    Send(s, 9106, F(one), 1);
    Send(s, 9111, 0);
    Send(s, 2, 2308);
    EXPECT_EQ(keys(), (std::vector<std::pair<float, float>>{{0, 0}, {0.5f, 0.5f}, {1, 1}}));
    // Remove the first of three: the new first moves to 0.
    Send(s, 2, 2307);
    EXPECT_EQ(keys(), (std::vector<std::pair<float, float>>{{0, 0.5f}, {1, 1}}));
    // Remove the last: the new last moves to 1.
    Send(s, 9111, 1);
    Send(s, 2, 2307);
    EXPECT_EQ(keys(), (std::vector<std::pair<float, float>>{{1, 0.5f}}));
    // The only key stays.
    Send(s, 9111, 0);
    Send(s, 2, 2307);
    EXPECT_EQ(Send(s, 9101), 1);
    // Nothing selected: a zero key is appended and the positions respread.
    Send(s, 9111, -1);
    Send(s, 2, 2308);
    EXPECT_EQ(keys(), (std::vector<std::pair<float, float>>{{0, 0.5f}, {1, 0}}));
}

TEST_F(GraphEdit, SplineTangentOfTheLastKeyPointsAwayFromTheCursor)
{
    const int32_t s = Make("splineedit");
    auto* w = Ptr<ZPWNDSPLINEEDIT>(s);
    const RECT h = w->Handle(7);
    Send(s, 2001, h.left + 1, h.top + 1);
    ASSERT_EQ(Send(s, 9110), 7);
    // 100 pixels left of the key and 20 up: a tangent pointing right and down.
    const RECT c = w->clientRect;
    const int32_t kx = int32_t(c.right - 8), ky = int32_t(c.bottom - 20 - 4);
    Send(s, 2003, kx - 100, ky - 20);
    EXPECT_EQ(w->tangentDragging, 1);
    w->ApplyTangent();
    EXPECT_FLOAT_EQ(w->track.keys[7].tangentTime, 1.0f);
    EXPECT_FLOAT_EQ(w->track.keys[7].tangentValue, -0.2f);
    // Any other key takes the tangent as it points.
    Send(s, 9111, 2);
    w->ApplyTangent();
    EXPECT_GT(w->track.keys[2].tangentValue, 0.0f);
    Send(s, 2010); // the release notices come also when nothing moved
    EXPECT_EQ(g_changed, (std::vector<intptr_t>{2}));
    Send(s, 2004);
    EXPECT_EQ(g_changed, (std::vector<intptr_t>{2, 2}));
}

TEST_F(GraphEdit, SplineCurveTurnsRedWhileInvalid)
{
    const int32_t s = Make("splineedit");
    auto* w = Ptr<ZPWNDSPLINEEDIT>(s);
    Send(s, 2003, 5, 5);
    EXPECT_EQ(w->curveColour, 0xff000000u);
    const float back = 0.0f;
    Send(s, 9112, F(back), 7); // the last key before the others
    Send(s, 2003, 5, 5);
    EXPECT_EQ(w->curveColour, 0xffff0000u);
}

TEST_F(GraphEdit, SplineDragsMoveInnerKeysOnlyInValue)
{
    const int32_t s = Make("splineedit");
    auto* w = Ptr<ZPWNDSPLINEEDIT>(s);
    const RECT c = w->clientRect;
    for (uint32_t k : {7u, 3u})
    {
        const RECT h = w->Handle(k);
        const float before = w->track.keys[k].time;
        Send(s, 2000, h.left + 1, h.top + 1);
        Send(s, 2003, c.left + 8, c.top);
        EXPECT_EQ(w->track.keys[k].value, 1.0f);
        EXPECT_EQ(w->track.keys[k].time, k == 7 ? before : 0.0f) << k;
        Send(s, 2004);
    }
}
