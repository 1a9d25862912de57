// The styled slider: part layouts (horizontal, vertical, captions, arrows
// off), arrow steps with auto-repeat on a stepped clock, thumb drags, the
// value texts and notice, zero ranges, and configuration from styles.

#include "gui/gui_style.h"
#include "gui/zp_wndbutton.h"
#include "gui/zp_wndslider3.h"
#include "gui_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "platform/win32/win_time.h"

#include <cstring>
#include <vector>

using namespace gui_test;

namespace {

// Drives sliders through window messages and checks both their public state and the notices their
// callback receives. Make creates a slider, attaches RecordSlider3Notice and remembers its index,
// so Send and Press act on the slider made last. Time stands still unless a test moves
// g_sliderNow, and the tests call RepeatStep themselves, which makes the repeat delays exact to
// the millisecond. Floats cross the integer message interface either as raw bits or through a
// pointer, depending on the message.
struct Notice
{
    float value;
    intptr_t id;
};
std::vector<Notice> g_sliderNotices;

intptr_t RecordSlider3Notice(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == 4008)
    {
        // The value travels as float bits in the low half of wparam. Converting the integer itself
        // would read 1.0f as 1065353216, so the bits are copied into a float instead.
        uint32_t bits = uint32_t(wparam);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        g_sliderNotices.push_back(Notice{v, lparam});
    }
    return 0;
}

uint64_t g_sliderNow = 0;
uint64_t SliderSteppedClock()
{
    return g_sliderNow;
}

// The sending side of the same packing. Going through uint32_t leaves the upper half of a 64-bit
// intptr_t zero, even for a negative float whose top bit is set.
intptr_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return intptr_t(b);
}

// RECT has neither operator== nor stream output. Box supplies both, so EXPECT_EQ can compare a
// whole rectangle and print both sides on failure.
struct Box
{
    int32_t left, top, right, bottom;
    bool operator==(const Box& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
Box Of(const RECT& r)
{
    return Box{r.left, r.top, r.right, r.bottom};
}
std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "{" << b.left << "," << b.top << "," << b.right << "," << b.bottom << "}";
}

class StyledSliders : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The notices and the clock are globals that outlive a fixture, so they are reset here.
        // 5000 is a whole second, which starts the millisecond field at zero.
        g_sliderNotices.clear();
        g_sliderNow = 5000;
        SetMillisecondClock(SliderSteppedClock);
    }
    void TearDown() override
    {
        // Takes the stepped clock out again, so that tests outside this fixture don't run on a
        // time that stands still.
        SetMillisecondClock(nullptr);
        GuiTest::TearDown();
    }
    // Overwrites index, so a second Make in one test redirects Send and Press while the first
    // slider lives on. The id 42 set here is what comes back in the lparam of each notice.
    StyledSlider* Make(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        int32_t s = gui.CreateWindow("slider3", "", 0, x, y, w, h, 0);
        gui.SendMessageByIndex(s, WNDMSG_SETID, 42, 0);
        gui.SetCallbackByIndex(s, RecordSlider3Notice, 0);
        index = s;
        return static_cast<StyledSlider*>(gui.GetWindowPtrByIndex(s));
    }
    intptr_t Send(uint32_t m, intptr_t w, intptr_t l = 0) { return gui.SendMessageByIndex(index, m, w, l); }
    // Each press in a frame of its own, as the push button takes one press a frame.
    void Press(int32_t x, int32_t y)
    {
        ++GuiManager::s_frameNumber;
        Send(WNDMSG_LBUTTONDOWN, x, y);
    }
    int32_t index = 0;
};

} // namespace

// The window's left and top are at 100. Arrows are 32 pixel squares centred across the 20 pixel
// side, so in the horizontal case they span 94 to 126 around the middle at 110. Without captions
// the thumb is 32 long and starts right after arrow 1, at 132. With captions, caption 1 takes 132
// to 164 and the thumb's length depends on the page: 54 pixels for page 10 and none for page 0.
TEST_F(StyledSliders, PartLayouts)
{
    const struct
    {
        const char* what;
        int32_t w, h;
        const char* caption1;
        const char* caption2;
        intptr_t page;
        bool arrows;
        Box thumb, arrow1, arrow2, cap1, cap2;
    } cases[] = {
        {"horizontal", 300, 20, nullptr, nullptr, 0, true,
         {132, 93, 164, 125}, {100, 94, 132, 126}, {368, 94, 400, 126}, {100, 100, 400, 120}, {100, 100, 400, 120}},
        {"vertical", 20, 300, nullptr, nullptr, 0, true,
         {90, 132, 130, 164}, {94, 100, 126, 132}, {94, 368, 126, 400}, {100, 100, 120, 400}, {100, 100, 120, 400}},
        {"captions and a page", 300, 20, "a", "b", 10, true,
         {164, 100, 218, 120}, {100, 94, 132, 126}, {368, 94, 400, 126}, {132, 100, 164, 120}, {218, 100, 250, 120}},
        {"one caption", 300, 20, "a", nullptr, 0, true,
         {164, 100, 164, 120}, {100, 94, 132, 126}, {368, 94, 400, 126}, {132, 100, 164, 120}, {100, 100, 400, 120}},
        {"arrows off", 300, 20, nullptr, nullptr, 0, false,
         {132, 93, 164, 125}, {0, 0, 0, 0}, {0, 0, 0, 0}, {100, 100, 400, 120}, {100, 100, 400, 120}},
    };
    for (const auto& c : cases)
    {
        StyledSlider* s = Make(100, 100, c.w, c.h);
        Send(5000, 0, 10);
        Send(5012, c.page);
        if (c.caption1)
            Send(5015, reinterpret_cast<intptr_t>(c.caption1));
        if (c.caption2)
            Send(5016, reinterpret_cast<intptr_t>(c.caption2));
        Send(4011, c.arrows ? 1 : 0);
        EXPECT_EQ(Of(s->GetPart(StyledSlider::THUMB).windowRect), c.thumb) << c.what;
        EXPECT_EQ(Of(s->GetPart(StyledSlider::THUMB).clientRect), c.thumb) << c.what;
        EXPECT_EQ(Of(s->GetPart(StyledSlider::ARROW1).windowRect), c.arrow1) << c.what;
        EXPECT_EQ(Of(s->GetPart(StyledSlider::ARROW2).windowRect), c.arrow2) << c.what;
        EXPECT_EQ(Of(s->GetPart(StyledSlider::CAP1).windowRect), c.cap1) << c.what;
        EXPECT_EQ(Of(s->GetPart(StyledSlider::CAP2).windowRect), c.cap2) << c.what;
        // The track is the long side less two 32 pixel arrows, 300 - 64 = 236. It stays so with
        // the arrows off, although their rectangles are then empty, and captions don't shorten it.
        EXPECT_FLOAT_EQ(s->trackLength, 236.0f) << c.what;
        gui.DestroyWindowByIndex(index);
    }
}

// The press moves the value one full step and each repeat moves it half a step. The first repeat
// needs more than 700 ms and the later ones more than 50 ms since the last. In the first case 700
// does nothing, 701 gives 5.5, 50 more does nothing, 51 gives 6.0, and a further 51 gives 6.5.
TEST_F(StyledSliders, HeldArrowRepeatsOnTheMillisecondClock)
{
    const struct
    {
        const char* what;
        uint64_t start;
        int32_t arrowX;
        std::vector<uint64_t> ticks;   // clock advances before each repeat check
        std::vector<float> values;     // every value notified, the press's first
    } cases[] = {
        {"arrow 2", 5000, 384, {700, 1, 50, 1, 51}, {5.0f, 5.5f, 6.0f, 6.5f}},
        // The millisecond field wraps past 999: 980 + 701 reads 681.
        {"wrapping field", 4980, 384, {701, 50, 1}, {5.0f, 5.5f, 6.0f}},
        {"arrow 1 steps down", 5000, 116, {701, 51}, {3.0f, 2.5f, 2.0f}},
    };
    for (const auto& c : cases)
    {
        StyledSlider* s = Make(100, 100, 300, 20);
        Send(5000, 0, 10);
        Send(4009, Bits(1.0f));
        Send(4015, 4);
        // Drops whatever the setup sent, so that the first notice recorded belongs to the press.
        g_sliderNotices.clear();
        // The start time must be in place before the press, because the first delay is counted
        // from there.
        g_sliderNow = c.start;
        Press(c.arrowX, 110);
        EXPECT_EQ(s->autoRepeat, 1) << c.what;
        for (uint64_t t : c.ticks)
        {
            g_sliderNow += t;
            s->RepeatStep();
        }
        std::vector<float> got;
        for (const Notice& n : g_sliderNotices)
        {
            got.push_back(n.value);
            EXPECT_EQ(n.id, 42) << c.what;
        }
        // Stops here on a length mismatch, as the loop below indexes both vectors by the same k.
        ASSERT_EQ(got.size(), c.values.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.values[k], 1e-4f) << c.what << " " << k;
        Send(WNDMSG_LBUTTONUP, c.arrowX, 110);
        EXPECT_EQ(s->autoRepeat, 0);
        const size_t before = g_sliderNotices.size();
        // A full second is longer than either delay, so only the release can be what keeps
        // RepeatStep quiet.
        g_sliderNow += 1000;
        s->RepeatStep();
        EXPECT_EQ(g_sliderNotices.size(), before) << c.what;
        gui.DestroyWindowByIndex(index);
    }
}

// Position is the fraction of the range, not the value. From 8 of 10, a step of 4 would reach 1.2,
// so it is held at 1.0, and the repeat after the first delay stays there too.
TEST_F(StyledSliders, ArrowStepsStopAtTheEnds)
{
    StyledSlider* s = Make(100, 100, 300, 20);
    Send(5000, 0, 10);
    Send(4009, Bits(4.0f));
    Send(4015, 8);
    Press(384, 110);
    EXPECT_FLOAT_EQ(s->position, 1.0f);
    g_sliderNow += 701;
    s->RepeatStep();
    EXPECT_FLOAT_EQ(s->position, 1.0f);
}

// With both ends at 5 there is no range to divide by, so the position stays 0 whether the value
// comes as the integer of message 4015 or through the float pointer of 4006. A press on the arrow
// must not start the repeat either.
TEST_F(StyledSliders, ZeroRangeNeitherStepsNorDivides)
{
    StyledSlider* s = Make(100, 100, 300, 20);
    Send(5000, 5, 5);
    Send(4015, 7);
    EXPECT_FLOAT_EQ(s->position, 0.0f);
    float v = 9.0f;
    Send(4006, reinterpret_cast<intptr_t>(&v));
    EXPECT_FLOAT_EQ(s->position, 0.0f);
    Press(384, 110);
    EXPECT_EQ(s->autoRepeat, 0);
    EXPECT_FLOAT_EQ(s->position, 0.0f);
    Send(WNDMSG_LBUTTONUP, 384, 110);
    // A thumb filling a window shorter than its arrows has no room: a drag changes nothing.
    StyledSlider* t = Make(100, 200, 40, 20);
    Send(5000, 0, 10);
    Press(120, 210);
    Send(WNDMSG_MOUSEMOVE, 130, 210);
    EXPECT_FLOAT_EQ(t->position, 0.0f);
}

// The thumb can travel the 236 pixel track less its own 32 pixels, which is 204. Moving 102 pixels
// from 250 to 352 is half of that, or 5.0 of 10, and 51 pixels down the vertical slider is a
// quarter, or 2.5. Moves far outside the window are held at the ends of the range.
TEST_F(StyledSliders, DragMovesThePositionAlongTheTrack)
{
    const struct
    {
        int32_t w, h;
        int32_t pressX, pressY, moveX, moveY;
        float value;
    } cases[] = {
        // Without captions the caps cover the window: a press anywhere drags.
        {300, 20, 250, 110, 352, 110, 5.0f},
        {300, 20, 250, 110, 900, 110, 10.0f},
        {300, 20, 250, 110, -500, 110, 0.0f},
        {20, 300, 110, 250, 110, 301, 2.5f},
    };
    for (const auto& c : cases)
    {
        StyledSlider* s = Make(100, 100, c.w, c.h);
        Send(5000, 0, 10);
        Press(c.pressX, c.pressY);
        EXPECT_EQ(s->dragging, 1);
        Send(WNDMSG_MOUSEMOVE, c.moveX, c.moveY);
        // back() on an empty vector is undefined, so the test stops first if nothing was sent. The
        // drag to -500 needs a notice too, although the value remains 0.
        ASSERT_FALSE(g_sliderNotices.empty());
        EXPECT_NEAR(g_sliderNotices.back().value, c.value, 1e-4f) << c.moveX << " " << c.moveY;
        Send(WNDMSG_LBUTTONUP, c.moveX, c.moveY);
        EXPECT_EQ(s->dragging, 0);
        g_sliderNotices.clear();
        gui.DestroyWindowByIndex(index);
    }
}

// The step decides the number of decimals: none for 1 and above, one for 0.5 or 0.1, two for 0.05.
// The value is rounded for display only, so 3.4 with step 2 reads "3". 0.25 is an exact binary tie
// and goes to the even digit, "0.2".
TEST_F(StyledSliders, ValueTexts)
{
    const struct
    {
        float value, step;
        const char* text;
    } cases[] = {
        {2.5f, 0.5f, "2.5"}, {2.456f, 0.05f, "2.46"}, {3.0f, 1.0f, "3"}, {3.4f, 2.0f, "3"}, {0.25f, 0.1f, "0.2"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(SliderValueText(c.value, c.step).GetText(), c.text) << c.value << " " << c.step;

    StyledSlider* s = Make(100, 100, 300, 20);
    Send(5000, 0, 10);
    Send(4009, Bits(0.5f));
    Send(4015, 3);
    EXPECT_STREQ(s->GetPart(StyledSlider::THUMB).text.GetText(), "");
    // Turning the display on writes the current value at once, without waiting for a change, and
    // turning it off empties the thumb's text. Message 4007 returns the value through a pointer in
    // either state.
    Send(4010, 1);
    EXPECT_STREQ(s->GetPart(StyledSlider::THUMB).text.GetText(), "3.0");
    float out = 0.0f;
    Send(4007, reinterpret_cast<intptr_t>(&out));
    EXPECT_FLOAT_EQ(out, 3.0f);
    Send(4010, 0);
    EXPECT_STREQ(s->GetPart(StyledSlider::THUMB).text.GetText(), "");
}

TEST_F(StyledSliders, ConfigurationFromStyles)
{
    std::vector<GuiStyle> styles(2);
    styles[0].name = "Slider_Thumb";
    styles[0].fontColour = 0x12345678;
    styles[0].alpha = 0x40;
    styles[0].scale = 2.0f;
    styles[1].name = "Slider_Arrow";
    styles[1].fontColour = 0x0BADBEEF;
    GuiStyle description;
    // Differs in case from the name in the list, so the thumb's colour below also proves that
    // style names match regardless of case.
    description.sliderCenterStyle = "slider_thumb";
    description.sliderLeftStyle = "Slider_Arrow";
    description.sliderRightStyle = "NoSuchStyle";
    description.sliderShowValue = 1;
    description.sliderCenterWidth = 1.5f;
    description.sliderCenterHeight = 0.75f;
    description.sliderControlsSize = 3.0f;

    StyledSlider* s = Make(100, 100, 20, 300);
    // Kept from before the styling, to show that a part whose style is missing keeps its old
    // colour.
    const int32_t arrow2Colour = s->GetPart(StyledSlider::ARROW2).fontColour;
    LogCapture log;
    s->ApplyStyleRecord(&description, &styles);
    EXPECT_EQ(s->configured, 1);
    EXPECT_EQ(s->showValue, 1);
    EXPECT_FLOAT_EQ(s->thicknessFactor, 1.5f);
    EXPECT_FLOAT_EQ(s->centerHeight, 0.75f);
    EXPECT_FLOAT_EQ(s->controlsSize, 3.0f);
    zpwndbutton& thumb = s->GetPart(StyledSlider::THUMB);
    EXPECT_EQ(thumb.fontColour, 0x12345678);
    // The style's alpha ends up in the top byte of the button's back colour.
    EXPECT_EQ(thumb.backColour >> 24, 0x40u);
    EXPECT_FLOAT_EQ(thumb.textureScale, 2.0f);
    // The thickness factor shapes the vertical thumb: 20 x 1.5 centred.
    EXPECT_EQ(Of(thumb.windowRect), (Box{95, 132, 125, 164}));
    EXPECT_EQ(s->GetPart(StyledSlider::ARROW1).fontColour, 0x0BADBEEF);
    EXPECT_EQ(s->GetPart(StyledSlider::ARROW2).fontColour, arrow2Colour);
    EXPECT_EQ(log.Count("ZPWNDSLIDER3: style was not found: NoSuchStyle."), 1u);
    // No style list at all: every named style is missing, nothing breaks.
    log.Clear();
    s->ApplyStyleRecord(&description, nullptr);
    // The centre, left and right styles each log their own line, hence three.
    EXPECT_EQ(log.Count("ZPWNDSLIDER3: style was not found"), 3u);
}

// Takes the path from style text through LoadStyles and ApplyStyle, where the test above hands the
// record over directly. The outer style names the thumb's style, which is defined after it in the
// file, so the name has to resolve regardless of order.
TEST_F(StyledSliders, NamedStyleConfiguresTheSlider)
{
    TempDir dir;
    ASSERT_TRUE(gui.LoadStyles(dir.Write("styles.txt", "window_style \"h\" { style_slider_center_button \"thumb\"; "
                                                         "slider_show_val 1; slider_center_button_width 3.0; }\n"
                                                         "window_style \"thumb\" { font_color 0xFF102030; }\n")
                                   .c_str()));
    StyledSlider* s = Make(100, 100, 300, 20);
    ASSERT_TRUE(gui.ApplyStyle(index, "h", 1.0f));
    EXPECT_EQ(s->configured, 1);
    EXPECT_FLOAT_EQ(s->thicknessFactor, 3.0f);
    EXPECT_EQ(s->GetPart(StyledSlider::THUMB).fontColour, int32_t(0xFF102030));
    Send(5000, 0, 100);
    Send(4009, Bits(1.0f));
    Send(4015, 40);
    EXPECT_STREQ(s->GetPart(StyledSlider::THUMB).text.GetText(), "40");
}
