// The push button, switch and check box (presses, releases, toggles, the
// once-per-frame guard, hotkeys, the parent notice, switch cycling with
// skips), the static text layout and fit, the icon, and the numbers written
// as window texts.

#include "graphics/zp_graphics.h"
#include "gui/zp_wndbutton.h"
#include "gui/zp_wnddialog.h"
#include "gui/zp_wndicon.h"
#include "gui/zp_wndtext.h"
#include "gui_test_support.h"
#include "game/core/gmMRVCore.h"
#include "kit/core_trace.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace gui_test;

namespace {

struct WidgetNote
{
    int32_t window;
    uint32_t message;
    intptr_t wparam;
    intptr_t lparam;
    bool operator==(const WidgetNote& o) const
    {
        return window == o.window && message == o.message && wparam == o.wparam && lparam == o.lparam;
    }
};
std::vector<WidgetNote> g_widgetNotes;
std::string g_lastText;

intptr_t RecordWidgetNotice(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == 18005)
    {
        g_lastText = reinterpret_cast<const char*>(lparam);
        lparam = 0;
    }
    g_widgetNotes.push_back(WidgetNote{window, message, wparam, lparam});
    return 0;
}

std::vector<uint32_t> NotedMessages()
{
    std::vector<uint32_t> out;
    for (const WidgetNote& n : g_widgetNotes)
        out.push_back(n.message);
    return out;
}

class Widgets : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_widgetNotes.clear();
        g_lastText.clear();
    }
    int32_t Button(int32_t x, int32_t y, int32_t w, int32_t h, int32_t parent = 0, bool toggle = false)
    {
        int32_t b = gui.CreateWindow("button", "Go", 0, x, y, w, h, parent);
        gui.SendMessageByIndex(b, WNDMSG_SETID, 7, 0);
        gui.SetCallbackByIndex(b, RecordWidgetNotice, 0);
        if (toggle)
            gui.SendMessageByIndex(b, 4000, 1, 0);
        return b;
    }
    zpwndbutton* B(int32_t index) { return static_cast<zpwndbutton*>(gui.GetWindowPtrByIndex(index)); }
    // A press in one frame and the release in the next, the cursor over (x, y).
    void PressRelease(int32_t x, int32_t y)
    {
        Cursor(x, y);
        Frame();
        g_widgetNotes.clear();
        Frame(INPUT_STATE_PRESSED);
        Frame(INPUT_STATE_RELEASED);
    }
};

} // namespace

TEST_F(Widgets, ButtonPressReleaseAndToggleNotify)
{
    const struct
    {
        bool toggle;
        int32_t releaseX;   // the release over the button or away from it
        std::vector<uint32_t> notes;
        uint8_t pressedAfter;
    } cases[] = {
        // Press, then the click and the release notice.
        {false, 150, {2000, 2, 2004}, 0},
        // Released away from the button: no click.
        {false, 400, {2000}, 0},
        // A toggle reports its new state with the press; the release sends
        // only the release notice.
        {true, 150, {2, 2000, 2004}, 1},
    };
    for (const auto& c : cases)
    {
        int32_t b = Button(100, 100, 100, 40, 0, c.toggle);
        Cursor(150, 120);
        Frame();
        g_widgetNotes.clear();
        Frame(INPUT_STATE_PRESSED);
        EXPECT_EQ(B(b)->pressed, 1) << c.toggle;
        Cursor(c.releaseX, 120);
        Frame(INPUT_STATE_RELEASED);
        EXPECT_EQ(NotedMessages(), c.notes) << c.toggle << " " << c.releaseX;
        EXPECT_EQ(B(b)->pressed, c.pressedAfter);
        EXPECT_EQ(B(b)->invBorder, c.pressedAfter);
        if (c.toggle)
        {
            EXPECT_EQ(g_widgetNotes[0], (WidgetNote{b, 2, 7, 1}));
            EXPECT_EQ(gui.SendMessageByIndex(b, 4001, 0, 0), 1);
        }
        gui.DestroyWindowByIndex(b);
        Frame();
    }
}

TEST_F(Widgets, ButtonHandlesOnePressAFrame)
{
    int32_t b = Button(100, 100, 100, 40, 0, true);
    Cursor(150, 120);
    Frame();
    g_widgetNotes.clear();
    // The press and a double click in the same frame: one flip, no double
    // click notice.
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 150, 120);
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDBLCLK, 150, 120);
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 150, 120);
    EXPECT_EQ(B(b)->pressed, 1);
    EXPECT_EQ(NotedMessages(), (std::vector<uint32_t>{2, 2000}));
    Frame();
    g_widgetNotes.clear();
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDBLCLK, 150, 120);
    EXPECT_EQ(NotedMessages(), (std::vector<uint32_t>{2005}));
    // Ignored presses: away from the button, while ignoring the mouse, while
    // disabled, and (with the cursor check) when another window is under
    // the cursor.
    g_widgetNotes.clear();
    Frame();
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 500, 500);
    gui.SendMessageByIndex(b, 4102, 1, 0);
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 150, 120);
    gui.SendMessageByIndex(b, 4102, 0, 0);
    gui.EnableWindowByIndex(b, 0);
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 150, 120);
    gui.EnableWindowByIndex(b, 1);
    EXPECT_TRUE(g_widgetNotes.empty() || g_widgetNotes.back().message != 2000);
    Cursor(600, 600);
    Frame();
    g_widgetNotes.clear();
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 150, 120);
    EXPECT_TRUE(g_widgetNotes.empty());
    B(b)->requireCursor = 0;
    gui.SendMessageByIndex(b, WNDMSG_LBUTTONDOWN, 150, 120);
    EXPECT_EQ(NotedMessages(), (std::vector<uint32_t>{2, 2000}));
}

TEST_F(Widgets, ButtonTellsItsParentAndPlaysTheClickSound)
{
    GMMRVCORE core;
    int32_t parent = Make(0, 0, 600, 600);
    int32_t b = Button(100, 100, 100, 40, parent);
    gui.SendMessageByIndex(b, 97, 1, 0);
    Cursor(150, 120);
    Frame();
    g_deliveries.clear();
    TraceOf(core).ClearInterfaceSounds();
    PressRelease(150, 120);
    std::vector<Delivery> notices;
    for (const Delivery& d : g_deliveries)
        if (d.message == 4099)
            notices.push_back(d);
    EXPECT_EQ(notices, (std::vector<Delivery>{{parent, 4099, b, 0}}));
    ASSERT_EQ(TraceOf(core).GetInterfaceSounds().GetCount(), 1u);
    EXPECT_EQ(TraceOf(core).GetInterfaceSounds()[0].event, 1);
    EXPECT_EQ(TraceOf(core).GetInterfaceSounds()[0].volume, 1.0f);
}

TEST_F(Widgets, ButtonHotkeys)
{
    int32_t action = input.FindOrAddAction("ButtonKey", nullptr, false);
    input.BindKey(action, 'B');
    int32_t parent = Make(0, 0, 600, 600);
    const struct
    {
        bool toggle;
        bool enabled;
        int32_t key;
        bool taken;
        uint8_t pressedAfter;
    } cases[] = {
        {false, true, 'B', true, 0},
        {true, true, 'B', true, 1},
        {false, true, 'C', false, 0},
        {false, false, 'B', false, 0},
    };
    for (const auto& c : cases)
    {
        int32_t b = Button(100, 100, 100, 40, parent, c.toggle);
        gui.SendMessageByIndex(b, 97, 1, 0);
        gui.SetHotkeyByIndex(b, "ButtonKey");
        gui.EnableWindowByIndex(b, c.enabled);
        g_widgetNotes.clear();
        g_deliveries.clear();
        EXPECT_EQ(B(b)->ProcessHotkey(c.key), c.taken) << c.toggle << c.key;
        EXPECT_EQ(NotedMessages(), c.taken ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
        EXPECT_EQ(B(b)->pressed, c.pressedAfter);
        EXPECT_EQ(Receivers(4099), c.toggle && c.taken ? std::vector<int32_t>{parent} : std::vector<int32_t>{});
        gui.DestroyWindowByIndex(b);
    }
}

TEST_F(Widgets, ButtonMessages)
{
    int32_t b = Button(0, 0, 100, 40);
    zpwndbutton* w = B(b);
    gui.SendMessageByIndex(b, 4098, 1, 4);
    EXPECT_FLOAT_EQ(w->progress, 0.25f);
    gui.SendMessageByIndex(b, 4098, 3, 0);
    EXPECT_FLOAT_EQ(w->progress, 0.25f);
    gui.SendMessageByIndex(b, 4100, intptr_t(0x80585858u), 0);
    EXPECT_EQ(w->normalTint, 0x80585858u);
    EXPECT_EQ(w->highlightTint, 0x807F7F7Fu);   // 88 / 176 of full
    gui.SendMessageByIndex(b, 4100, intptr_t(0xFFC0B000u), 0);
    EXPECT_EQ(w->highlightTint, 0xFFFFFF00u);   // clamped to 1
    EXPECT_EQ(gui.SendMessageByIndex(b, 4101, 0, 0), 0);
    gui.SendMessageByIndex(b, 21320, 0, 0);
    EXPECT_EQ(gui.SendMessageByIndex(b, 21321, 0, 0), 0);
    gui.SendMessageByIndex(b, 4002, 1, 0);
    EXPECT_EQ(gui.SendMessageByIndex(b, 21321, 0, 0), 1);
    gui.SendMessageByIndex(b, 10500, 1, 0);
    EXPECT_EQ(gui.SendMessageByIndex(b, 10501, 0, 0), 1);
    EXPECT_EQ(w->glowPhase, 0.0f);
}

TEST_F(Widgets, ButtonTextAndOverlayGeometry)
{
    const RECT r{100, 50, 200, 90};
    const struct
    {
        int32_t textWidth, fontHeight;
        POINT offset;
        bool raised;
        POINT expected;
    } texts[] = {
        {40, 16, {0, 0}, false, {130, 62}},
        {40, 16, {0, 0}, true, {128, 60}},
        {41, 15, {3, -1}, false, {132, 61}},   // halves toward zero
        {140, 50, {0, 0}, false, {80, 45}},
    };
    for (const auto& t : texts)
    {
        POINT p = ButtonTextPosition(r, t.textWidth, t.fontHeight, t.offset, t.raised);
        EXPECT_EQ(p.x, t.expected.x) << t.textWidth;
        EXPECT_EQ(p.y, t.expected.y) << t.textWidth;
    }
    EXPECT_EQ(ProgressOverlayRect(r, 0.0f).top, 50);    // fraction 0 covers the button
    EXPECT_EQ(ProgressOverlayRect(r, 1.0f).top, 90);    // 1 leaves it empty
    EXPECT_EQ(ProgressOverlayRect(r, 0.25f).top, 60);
}

TEST_F(Widgets, SwitchCyclesThroughItsStatesSkippingMarkedOnes)
{
    int32_t s = gui.CreateWindow("switch", "", 0, 100, 100, 100, 40, 0);
    gui.SetCallbackByIndex(s, RecordWidgetNotice, 0);
    B(s)->requireCursor = 0;
    EXPECT_EQ(gui.SendMessageByIndex(s, 18003, 0, 0), -1);
    gui.SendMessageByIndex(s, WNDMSG_LBUTTONDOWN, 150, 120);
    EXPECT_TRUE(g_widgetNotes.empty() || g_widgetNotes[0].message != 18005);   // no states: ignored
    for (const char* name : {"Off", "Low", "High", "Max"})
        gui.SendMessageByIndex(s, 18000, reinterpret_cast<intptr_t>(name), 0);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18009, 0, 0), 4);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18003, 0, 0), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(gui.SendMessageByIndex(s, 18004, 9, 0)), "");
    EXPECT_EQ(gui.SendMessageByIndex(s, 18008, 9, 1), 0);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18006, 4, 0), 0);

    const struct
    {
        std::vector<int32_t> skips;
        int32_t from;
        int32_t to;
        const char* text;
    } steps[] = {
        {{}, 0, 1, "Low"},
        {{1, 2}, 0, 3, "Max"},
        {{0}, 3, 1, "Low"},           // wraps past the skipped first state
        {{0, 2, 3}, 1, 1, "Low"},     // every other state skipped: stays, still reports
    };
    for (const auto& step : steps)
    {
        for (int32_t k = 0; k < 4; ++k)
            gui.SendMessageByIndex(s, 18008, k, 0);
        for (int32_t k : step.skips)
            gui.SendMessageByIndex(s, 18008, k, 1);
        ASSERT_EQ(gui.SendMessageByIndex(s, 18006, step.from, 0), 1);
        g_widgetNotes.clear();
        Frame();
        gui.SendMessageByIndex(s, WNDMSG_LBUTTONDOWN, 150, 120);
        EXPECT_EQ(gui.SendMessageByIndex(s, 18003, 0, 0), step.to) << step.from;
        ASSERT_FALSE(g_widgetNotes.empty());
        EXPECT_EQ(g_widgetNotes[0], (WidgetNote{s, 18005, step.to, 0}));
        EXPECT_EQ(g_lastText, step.text);
    }
    EXPECT_EQ(gui.SendMessageByIndex(s, 18007, reinterpret_cast<intptr_t>("hIGh"), 0), 1);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18003, 0, 0), 2);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18007, reinterpret_cast<intptr_t>("none"), 0), 0);
    gui.SendMessageByIndex(s, 18002, 0, 0);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18009, 0, 0), 0);
    EXPECT_EQ(gui.SendMessageByIndex(s, 18003, 0, 0), -1);
}

TEST_F(Widgets, CheckBoxFlipsInItsBoxAndReportsEveryPress)
{
    int32_t c = gui.CreateWindow("checkbox", "Sound", 0, 100, 300, 150, 30, 0);
    gui.SendMessageByIndex(c, WNDMSG_SETID, 5, 0);
    gui.SetCallbackByIndex(c, RecordWidgetNotice, 0);
    auto* box = static_cast<ZPWNDCHECKBOX*>(gui.GetWindowPtrByIndex(c));
    RECT client = box->GetClientRect();
    RECT r = box->BoxRect();
    EXPECT_EQ(r.left, client.left);
    EXPECT_EQ(r.top, client.top + (client.bottom - client.top - 16) / 2);
    EXPECT_EQ(r.bottom - r.top, 16);
    const struct
    {
        int32_t x, y;
        std::vector<uint32_t> notes;
        intptr_t checked;
    } presses[] = {
        {r.left + 8, r.top + 8, {2011, 2, 2000}, 1},
        {r.right, r.bottom, {2011, 2, 2000}, 0},     // edges included
        {r.right + 40, r.top + 8, {2011, 2000}, 0},  // the caption
        {700, 700, {2011}, 0},                       // outside
    };
    for (const auto& p : presses)
    {
        g_widgetNotes.clear();
        EXPECT_EQ(gui.SendMessageByIndex(c, WNDMSG_LBUTTONDOWN, p.x, p.y), 1);
        EXPECT_EQ(NotedMessages(), p.notes) << p.x;
        EXPECT_EQ(gui.SendMessageByIndex(c, 4001, 0, 0), p.checked);
    }
    gui.SendMessageByIndex(c, 4002, 1, 0);
    EXPECT_EQ(gui.SendMessageByIndex(c, 4001, 0, 0), 1);
    EXPECT_EQ(box->pressed, 1);
}

TEST_F(Widgets, CheckBoxCaptionIsCentredInTheClientArea)
{
    // Boxes far below the top keep the caption inside their client area.
    const struct
    {
        RECT client;
        int32_t fontHeight;
        POINT expected;
    } cases[] = {
        {{10, 0, 200, 30}, 16, {30, 7}},
        {{10, 600, 200, 630}, 16, {30, 607}},
        {{10, 900, 200, 920}, 15, {30, 902}},
        {{10, 500, 200, 510}, 16, {30, 497}},   // a taller font rises above the top
    };
    for (const auto& c : cases)
    {
        POINT p = CheckBoxCaptionPosition(c.client, c.fontHeight);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y) << c.client.top;
    }
}

TEST_F(Widgets, TextLayoutAlignsAndOffsets)
{
    const RECT base{100, 200, 300, 240};   // 200 x 40
    struct Case
    {
        const char* name;
        TextLayoutInput in;
        RECT expected;
    };
    auto single = [&](int32_t align, int32_t vAlign) {
        TextLayoutInput in;
        in.base = base;
        in.textWidth = 60;
        in.lineHeight = 16;
        in.align = align;
        in.verticalAlign = vAlign;
        return in;
    };
    Case cases[] = {
        {"left", single(0, 0), {100, 212, 160, 228}},
        {"centre", single(1, 0), {170, 212, 230, 228}},
        {"right", single(2, 0), {240, 212, 300, 228}},
        {"bottom", single(0, 2), {100, 224, 160, 240}},
        {"top", single(0, 3), {100, 202, 160, 218}},
        {"vcentre", single(0, 1), {100, 212, 160, 228}},
    };
    for (Case& c : cases)
    {
        RECT r = LayoutText(c.in);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
    // Message 9010 sets the inset and the offset x to one value: the text
    // moves by twice it; the offset y once.
    TextLayoutInput in = single(0, 0);
    in.leftInset = in.offsetX = 5;
    in.offsetY = 3;
    RECT r = LayoutText(in);
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 215);
    // A text taller than the window starts at the top, except with top
    // alignment (2 pixels down).
    in = single(0, 0);
    in.lineHeight = 60;
    EXPECT_EQ(LayoutText(in).top, 200);
    in.verticalAlign = 2;
    EXPECT_EQ(LayoutText(in).top, 200);
    in.verticalAlign = 3;
    EXPECT_EQ(LayoutText(in).top, 202);
    // Multi-line: the border width from the top, centred with the centre
    // flag, and as wide as the available width.
    in = single(0, 0);
    in.multiLine = true;
    in.blockHeight = 30;
    in.availableWidth = 180;
    in.textWidth = 400;
    in.borderWidth = 2;
    r = LayoutText(in);
    EXPECT_EQ(r.top, 202);
    EXPECT_EQ(r.bottom, 232);
    EXPECT_EQ(r.right - r.left, 180);
    in.centre = true;
    r = LayoutText(in);
    EXPECT_EQ(r.top, 205);
    EXPECT_EQ(r.left, 110);   // (200 - 180) / 2
}

TEST_F(Widgets, GlyphBoundsStartFromTheOrigin)
{
    const float right[2][4] = {{10.2f, 4.0f, 18.0f, 20.0f}, {18.0f, 3.0f, 25.6f, 19.0f}};
    RECT b = GlyphBounds(right, 2);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 26);
    EXPECT_EQ(b.bottom, 20);
    const float left[1][4] = {{-3.4f, -2.0f, 5.0f, 12.0f}};
    b = GlyphBounds(left, 1);
    EXPECT_EQ(b.left, -3);
    EXPECT_EQ(b.top, -2);
    EXPECT_EQ(GlyphBounds(nullptr, 0).right, 0);
}

TEST_F(Widgets, TextWindowMessages)
{
    int32_t t = gui.CreateWindow("text", "Hello", 0, 0, 0, 200, 30, 0);
    auto* w = static_cast<ZPWNDTEXT*>(gui.GetWindowPtrByIndex(t));
    gui.SendMessageByIndex(t, 9010, 4, 6);
    EXPECT_EQ(w->leftInset, 4);
    EXPECT_EQ(w->offsetX, 4);
    EXPECT_EQ(w->offsetY, 6);
    gui.SendMessageByIndex(t, 9004, 9, 0);
    EXPECT_EQ(w->offsetX, 9);
    EXPECT_EQ(w->rightMargin, 9);
    const std::pair<uint32_t, int32_t> aligns[] = {{9005, 1}, {9006, 3}, {9007, 2}};
    for (auto [message, value] : aligns)
    {
        gui.SendMessageByIndex(t, message, 0, 0);
        EXPECT_EQ(w->verticalAlign, value);
    }
    gui.SendMessageByIndex(t, 67, intptr_t(0xFF102030u), 0);
    EXPECT_EQ(uint32_t(gui.SendMessageByIndex(t, 17000, 0, 0)), 0xFF102030u);
    gui.SetCallbackByIndex(t, RecordWidgetNotice, 0);
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, 10, 10);
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, 300, 10);
    EXPECT_EQ(g_widgetNotes, (std::vector<WidgetNote>{{t, 2000, 10, 10}}));
}

// A text window over a button takes a click itself and sends no click
// notice; marked `noforeground` in its layout it is never hit, so the click
// lands on the button below it, which reports it as its own.
TEST_F(Widgets, ClickOnAMouseTransparentTextIsTheButtonsBelowIt)
{
    const struct
    {
        const char* textFlags;
        bool buttonClicked;
    } cases[] = {{"", false}, {"noforeground;", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.textFlags);
        const std::string layout = std::string("window { class \"button\"; id 40; pos 100, 100, 300, 60; noparent; "
                                               "makewindow; window { class \"text\"; id 41; pos 50, 10, 200, 20; "
                                               "nostdbackground; ") +
                                   c.textFlags + " } }";
        GuiIndexes out;
        ASSERT_TRUE(gui.ParseLayoutTextAndBuild(layout.c_str(), &out, RecordWidgetNotice, 0, 0));
        ASSERT_EQ(out.GetCount(), 2u);
        const int32_t row = out[0];
        const int32_t text = out[1];
        ASSERT_EQ(gui.GetWindowPtrByIndex(text)->GetParent(), row);
        const RECT box = gui.GetWindowPtrByIndex(text)->GetWindowRect();
        const int32_t x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
        const RECT frame = gui.GetWindowPtrByIndex(row)->GetWindowRect();
        ASSERT_TRUE(box.left > frame.left + 5 && box.right < frame.right && box.bottom < frame.bottom - 5)
            << "the text lies inside the button, clear of its bottom left corner";
        PressRelease(x, y);
        std::vector<WidgetNote> clicks;
        for (const WidgetNote& n : g_widgetNotes)
            if (n.message == WNDMSG_CLICKED)
                clicks.push_back(n);
        if (c.buttonClicked)
            EXPECT_EQ(clicks, (std::vector<WidgetNote>{{row, WNDMSG_CLICKED, 40, 40}}));
        else
        {
            EXPECT_TRUE(clicks.empty());
            EXPECT_EQ(g_widgetNotes.front(), (WidgetNote{text, WNDMSG_LBUTTONDOWN, x, y}));
        }
        // Away from the text, on the button itself, the click is the
        // button's either way.
        PressRelease(frame.left + 5, frame.bottom - 5);
        EXPECT_EQ(std::count_if(g_widgetNotes.begin(), g_widgetNotes.end(),
                                [&](const WidgetNote& n) { return n.message == WNDMSG_CLICKED && n.window == row; }),
                  1);
        gui.DestroyWindowByIndex(text);
        gui.DestroyWindowByIndex(row);
        Frame();
    }
}

TEST_F(Widgets, IconReportsClicksAndReleases)
{
    int32_t i = gui.CreateWindow("icon", "", 0, 10, 10, 32, 32, 0);
    auto* icon = static_cast<ZPWNDICON*>(gui.GetWindowPtrByIndex(i));
    EXPECT_EQ(icon->backColour, 0xFFDFDFDFu);
    gui.SendMessageByIndex(i, WNDMSG_SETID, 3, 0);
    gui.SetCallbackByIndex(i, RecordWidgetNotice, 0);
    gui.SendMessageByIndex(i, 500, 0, 0);
    EXPECT_EQ(icon->icon, nullptr);
    gui.SendMessageByIndex(i, WNDMSG_LBUTTONDOWN, 20, 20);
    gui.SendMessageByIndex(i, WNDMSG_LBUTTONDOWN, 200, 20);
    gui.SendMessageByIndex(i, WNDMSG_RBUTTONUP, 1, 2);
    gui.SendMessageByIndex(i, WNDMSG_LBUTTONDBLCLK, 20, 20);
    EXPECT_EQ(g_widgetNotes, (std::vector<WidgetNote>{{i, 501, 3, 0}, {i, 2004, 1, 2}}));
    icon->backPaintExpand[0] = -2;
    icon->backPaintExpand[2] = 2;
    RECT client = icon->GetClientRect();
    RECT r = icon->IconRect();
    EXPECT_EQ(r.left, client.left - 2);
    EXPECT_EQ(r.right, client.right + 2);
    float uv[4];
    icon->elements[0].tileMode = 0;
    icon->IconUV(r, uv);
    EXPECT_EQ(uv[2], 1.0f);
}

TEST_F(Widgets, NumbersWrittenAsTextAreWhole)
{
    int32_t w = Make(0, 0, 1, 1);
    auto text = [&]() {
        CString t;
        gui.GetTextByIndex(w, &t);
        return std::string(t.GetText());
    };
    // "%f" of a huge value runs far past any fixed buffer.
    for (double value : {1e200, -1.7976931348623157e308, 2.5})
    {
        gui.SetTextFloatByIndex(w, value);
        std::string written = text();
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", value);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(gui.GetTextAsFloatByIndex(w, 0.0), std::strtod(expected, nullptr));
    }
    // A radix outside 2 to 36 leaves the text as it was.
    for (int32_t radix : {0, 1, 37, -5})
    {
        gui.SetTextByIndex(w, "keep");
        gui.SetTextIntByIndex(w, 12, radix);
        gui.SetTextUIntByIndex(w, 12u, radix);
        EXPECT_EQ(text(), "keep") << radix;
    }
    gui.SetTextIntByIndex(w, INT32_MIN, 2);
    EXPECT_EQ(text(), "10000000000000000000000000000000");
    gui.SetTextIntByIndex(w, INT32_MIN, 10);
    EXPECT_EQ(text(), "-2147483648");
    // Reads of any text give the number or the default.
    const struct
    {
        const char* text;
        int32_t radix;
        int32_t asInt;
    } reads[] = {
        {"12", 1, -7},   {"12", 37, -7},   {"1e999", 10, -7}, {"12 ", 10, -7},
        {"12\x01", 10, -7}, {"99999999999999999999999999", 10, INT32_MAX}, {"z", 36, 35},
    };
    for (const auto& r : reads)
    {
        gui.SetTextByIndex(w, r.text);
        EXPECT_EQ(gui.GetTextAsIntByIndex(w, -7, r.radix), r.asInt) << r.text << " " << r.radix;
    }
    gui.SetTextByIndex(w, "1e999");
    EXPECT_TRUE(std::isinf(gui.GetTextAsFloatByIndex(w, 1.0)));
    gui.SetTextByIndex(w, "2.5 ");
    EXPECT_EQ(gui.GetTextAsFloatByIndex(w, 1.0), 1.0);
}

TEST_F(Widgets, RequestedMessageBoxOpensAtTheNextFrameAndClosesOnOk)
{
    int32_t owner = Make(600, 600, 100, 100);
    gui.RequestMessageBox("First", "Note", owner, 5, 0);
    gui.RequestMessageBox("Saved", "Note", owner, 9, 0);   // replaces the first
    EXPECT_TRUE(gui.IsMessageBoxPending());
    EXPECT_EQ(GetMessageWindow(), 0);
    Frame();
    EXPECT_FALSE(gui.IsMessageBoxPending());
    int32_t box = GetMessageWindow();
    ASSERT_GT(box, 0);
    EXPECT_EQ(GetMessageWindowValue(), 9);
    CString title;
    gui.GetTextByIndex(box, &title);
    EXPECT_STREQ(title.GetText(), "Note");
    RECT r;
    gui.GetWindowRectByIndex(box, &r);
    EXPECT_EQ(r.right - r.left, 100);   // no font: 100 wide
    EXPECT_EQ(r.bottom - r.top, 100);
    int32_t text = gui.FindWindow("text", "Saved");
    int32_t ok = gui.FindWindow("button", "Ok");
    ASSERT_GT(text, 0);
    ASSERT_GT(ok, 0);
    EXPECT_TRUE(gui.IsChildOfByIndex(ok, box));
    EXPECT_EQ(gui.GetWindowIdByIndex(ok), 1001);
    RECT b;
    gui.GetWindowRectByIndex(ok, &b);
    Click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    Frame();
    EXPECT_FALSE(gui.IsWindowByIndex(box));
    EXPECT_EQ(GetMessageWindow(), 0);
    EXPECT_EQ(gui.GetActiveIndex(), owner);   // a closed modal box leaves the owner active

    // Without a button, and a second box replacing an open one.
    int32_t first = ShowMessageWindow("", "A", owner, 1, 1);
    EXPECT_LT(gui.FindWindow("button", "Ok"), 1);
    int32_t second = ShowMessageWindow("", "B", owner, 2, 0);
    Frame();
    EXPECT_FALSE(gui.IsWindowByIndex(first) && gui.GetWindowPtrByIndex(first)->text == CString("A"));
    EXPECT_EQ(GetMessageWindow(), second);
}

namespace {

// Enough of a graphics service for the windows of a message box: a
// top-level window is centred only while there is one.
class CentringGraphics : public ZP_GRAPHICS
{
public:
    GENERAL_TEXTURE* LoadTexture(const char*, const char*, bool, bool) override { return nullptr; }
    int32_t FindTechnique(const char*) override { return -1; }
    ZP_FONTX* GetCurrentFont() override { return nullptr; }
    int32_t GetTextWidth(const char*, ...) override { return 0; }
    bool SelectStdFont(uint32_t) override { return true; }
};

} // namespace

// The message box, and every top-level window made with the centre flag,
// sits in the middle of the virtual screen the GUI is drawn on: 1024 units
// high and as wide as the screen's shape gives, which is the screen itself
// only at 1280 x 1024. Drawn at height / 1024 pixels a unit, its middle is
// the screen's.
TEST_F(Widgets, CentredTopLevelWindowsSitInTheMiddleOfTheScreenAtEverySize)
{
    CentringGraphics graphics;
    ScopedGlobal<ZP_GRAPHICS> useGraphics(g_graphics, &graphics);
    const struct
    {
        int32_t width, height, virtualWidth;
    } screens[] = {{1280, 1024, 1280}, {1024, 768, 1365}, {1920, 1080, 1820}, {640, 512, 1280}, {1280, 720, 1820}};
    for (const auto& screen : screens)
    {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        display.screen = RECT{0, 0, screen.width, screen.height};
        const int32_t box = ShowMessageWindow("", "Note", 0, 0, 0);
        const int32_t plain = gui.CreateWindow("zpwnd", "", WNDFLAG_CENTER, 0, 0, 300, 200, 0);
        const struct
        {
            int32_t index, width, height;
        } placed[] = {{box, 100, 100}, {plain, 300, 200}};
        for (const auto& p : placed)
        {
            RECT r{};
            ASSERT_TRUE(gui.GetWindowRectByIndex(p.index, &r));
            EXPECT_EQ(r.left, (screen.virtualWidth - p.width) / 2);
            EXPECT_EQ(r.top, (1024 - p.height) / 2);
            const float scale = float(screen.height) / 1024.0f;
            EXPECT_NEAR(float(r.left + r.right) / 2.0f * scale, float(screen.width) / 2.0f, 1.0f);
            EXPECT_NEAR(float(r.top + r.bottom) / 2.0f * scale, float(screen.height) / 2.0f, 1.0f);
        }
        gui.DestroyWindowByIndex(box);
        gui.DestroyWindowByIndex(plain);
    }
    // The windows go while the graphics service they were made with is there.
    gui.Shutdown();
}

TEST_F(Widgets, InformationWindowClosesOnItsOkButton)
{
    ASSERT_TRUE(gui.CreateMessageWindow("Done", "Export"));
    int32_t info = GuiManager::s_infoWindow;
    ASSERT_GT(info, 0);
    CString title;
    gui.GetTextByIndex(info, &title);
    EXPECT_STREQ(title.GetText(), "Export");
    int32_t button = 0;
    for (uint32_t i = 1; i < gui.GetCapacity(); ++i)
        if (gui.IsWindowByIndex(int32_t(i)) && gui.GetWindowIdByIndex(int32_t(i)) == int32_t(0xFC62A92Bu))
            button = int32_t(i);
    ASSERT_GT(button, 0);
    RECT b;
    gui.GetWindowRectByIndex(button, &b);
    RECT w;
    gui.GetWindowRectByIndex(info, &w);
    EXPECT_EQ(b.right - b.left, 32);
    Click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    Frame();
    EXPECT_FALSE(gui.IsWindowByIndex(info));
}

TEST_F(Widgets, ChoiceWindowHitsAndHover)
{
    const RECT client{10, 20, 210, 220};
    RECT first = DialogOptionRect(client, 4, 196, 30, nullptr);
    EXPECT_EQ(first.left, 6);
    EXPECT_EQ(first.top, 20);
    EXPECT_EQ(first.right, 202);
    EXPECT_EQ(first.bottom, 50);
    RECT second = DialogOptionRect(client, 4, 196, 20, &first);
    EXPECT_EQ(second.left, 10);
    EXPECT_EQ(second.top, 40);
    EXPECT_EQ(second.right, 206);
    EXPECT_EQ(second.bottom, 70);

    int32_t d = gui.CreateWindow("zpwnddialog", "", 0, 0, 0, 200, 200, 0);
    auto* dialog = static_cast<zpwnddialog*>(gui.GetWindowPtrByIndex(d));
    gui.SetCallbackByIndex(d, RecordWidgetNotice, 0);
    gui.SendMessageByIndex(d, WNDMSG_SETID, 4, 0);
    EXPECT_EQ(gui.SendMessageByIndex(d, 1000, reinterpret_cast<intptr_t>("Yes"), 0), 3);
    EXPECT_EQ(gui.SendMessageByIndex(d, 1000, 0, 0), 0);
    gui.SendMessageByIndex(d, 1007, 5, reinterpret_cast<intptr_t>("No"));   // past the end: appended
    ASSERT_EQ(dialog->options.size(), 2u);
    EXPECT_STREQ(dialog->options[1].text.GetText(), "No");
    // No font: every option is 0 high; give them heights as a font would.
    RECT c = dialog->GetClientRect();
    dialog->options[0].hit = DialogOptionRect(c, 0, c.right - c.left, 30, nullptr);
    dialog->options[1].hit = DialogOptionRect(c, 0, c.right - c.left, 30, &dialog->options[0].hit);
    const struct
    {
        int32_t x, y;
        intptr_t result;
        bool notified;
    } presses[] = {
        {c.left + 5, c.top + 5, 0, true},
        {c.left + 5, c.top + 45, 1, true},
        {c.left + 5, c.top + 150, 0, false},   // in the client area, on no option
        {c.right + 50, c.top + 5, -1, false},  // outside
    };
    for (const auto& p : presses)
    {
        g_widgetNotes.clear();
        EXPECT_EQ(gui.SendMessageByIndex(d, WNDMSG_LBUTTONDOWN, p.x, p.y), p.result) << p.y;
        EXPECT_EQ(g_widgetNotes.size(), p.notified ? 1u : 0u);
        if (p.notified)
        {
            EXPECT_EQ(g_widgetNotes[0], (WidgetNote{d, 2000, 4, p.result}));
        }
    }
    gui.SendMessageByIndex(d, WNDMSG_SETHOVERTRACKING, 1, 0);
    dialog->hoverTracking = 1;
    gui.SendMessageByIndex(d, WNDMSG_MOUSEMOVE, c.left + 5, c.top + 45);
    EXPECT_EQ(dialog->hovered, 1);
    EXPECT_EQ(dialog->options[1].colour, 0xFFFF0000u);
    gui.SendMessageByIndex(d, WNDMSG_MOUSEMOVE, c.left + 5, c.top + 5);
    EXPECT_EQ(dialog->hovered, 0);
    EXPECT_EQ(dialog->options[1].colour, 0xFFFF00FFu);
    gui.SendMessageByIndex(d, WNDMSG_MOUSEMOVE, c.left + 5, c.top + 150);
    EXPECT_EQ(dialog->hovered, -1);
    EXPECT_EQ(dialog->options[0].colour, 0xFFFF00FFu);
}

TEST_F(Widgets, TitleScreenCountsItsFadeWithoutTextures)
{
    gui.LoadTitleScreen();
    EXPECT_FALSE(gui.HasTitleScreen());   // no graphics service: nothing loads
    for (int i = 0; i < 3; ++i)
        gui.FadeInTitleScreen();
    EXPECT_NEAR(gui.GetTitleFade(), 0.03f, 1e-6f);
    gui.ReleaseTitleScreen();
    EXPECT_EQ(gui.SetMessageHookTarget(this, 12), 0);
    EXPECT_EQ(GuiManager::s_hookOwner, this);
    EXPECT_EQ(GuiManager::s_hookCommand, 12);
}

TEST_F(Widgets, MessageBoxTextShowsTheIdWithoutTexts)
{
    gui.MessageBoxText("msg_game_saved", "Note", 0, 0, 1);
    int32_t box = GetMessageWindow();
    ASSERT_GT(box, 0);
    EXPECT_GT(gui.FindWindow("text", "msg_game_saved"), 0);
    EXPECT_LT(gui.FindWindow("button", "Ok"), 1);   // no button asked for
}

namespace {

// A text of `chars` 8-unit characters in 16-unit lines, wrapped to the width.
struct FakeText
{
    int32_t chars;
    int32_t calls = 0;
};
int32_t MeasureFake(void* user, int32_t width)
{
    auto* t = static_cast<FakeText*>(user);
    ++t->calls;
    if (t->chars == 0)
        return 0;
    int32_t perLine = std::max(1, width / 8);
    return (t->chars + perLine - 1) / perLine * 16;
}
int32_t MeasureNeverShrinks(void*, int32_t)
{
    return 1 << 30;
}

} // namespace

TEST_F(Widgets, FitTextHeightEndsForEveryText)
{
    const struct
    {
        int32_t chars;
        float aspect;
        int32_t expected;
    } cases[] = {
        {0, 2.0f, 16},     // empty: one line
        {10, 2.0f, 48},    // 32 wide: 4 a line, 3 lines (48) need 64 at n = 48; fits at 48 x 2 = 96 wide
        {10, 0.0f, 176},   // aspect 0: one character a line, n passes the 160 they need
        {4, 4.0f, 32},
    };
    for (const auto& c : cases)
    {
        FakeText text{c.chars};
        EXPECT_EQ(FitTextHeight(16, c.aspect, size_t(c.chars), MeasureFake, &text), c.expected)
            << c.chars << " " << c.aspect;
        EXPECT_LT(text.calls, 100);
    }
    // A measure that never shrinks still ends past the tallest layout.
    EXPECT_EQ(FitTextHeight(16, 1.0f, 3, MeasureNeverShrinks, nullptr), 80);
    EXPECT_EQ(FitTextHeight(0, 1.0f, 3, MeasureNeverShrinks, nullptr), 0);
    RECT r{10, 10, 0, 0};
    EXPECT_FALSE(gui.FitTextRect(&r, "text", "std_small", 2.0f));   // no graphics service: no font
}

TEST_F(Widgets, NewTooltipWaitsForTheDelay)
{
    int32_t a = Make(100, 100, 200, 40);
    gui.SetTooltipByIndex(a, "Open");
    Cursor(150, 110);
    gui.Update();
    GuiManager::s_tooltipTimer = 5.0f;   // past the delay: a new tooltip starts it again
    gui.ShowTooltip(a, 1, nullptr);
    int32_t tip = gui.GetTooltipIndex();
    auto* window = dynamic_cast<ZPWNDSTD*>(gui.GetWindowPtrByIndex(tip));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->delayedShow, 1);
    EXPECT_EQ(GuiManager::s_tooltipTimer, 0.0f);
    // Showing it again keeps the window and its wait.
    gui.ShowTooltip(a, 1, nullptr);
    EXPECT_EQ(gui.GetTooltipIndex(), tip);
    // A different text replaces it (a new window, perhaps in the same slot);
    // hiding clears the timer.
    ZPUID first = Uid(tip);
    gui.ShowTooltip(a, 1, "Close");
    ASSERT_TRUE(gui.IsTooltipShown());
    EXPECT_FALSE(Uid(gui.GetTooltipIndex()) == first);
    CString text;
    gui.GetTextByIndex(gui.GetTooltipIndex(), &text);
    EXPECT_STREQ(text.GetText(), "Close");
    GuiManager::s_tooltipTimer = 0.5f;
    gui.HideTooltip();
    EXPECT_FALSE(gui.IsTooltipShown());
    EXPECT_EQ(GuiManager::s_tooltipTimer, 0.0f);
}

TEST_F(Widgets, TooltipStaysInsideTheScreenAndClearOfTheCursor)
{
    // The virtual screen of the 1280 x 1024 test display is 1280 x 1024.
    const struct
    {
        RECT owner;
        POINT cursor;
        RECT expected;   // left, top of the tooltip; right and bottom unchecked (0)
    } cases[] = {
        // Below the owner, then 32 below the cursor when it would cover it.
        {{100, 100, 300, 140}, {150, 110}, {150, 142, 0, 0}},
        // At the right edge: pushed left to keep 2 units inside.
        {{1000, 100, 1270, 140}, {1200, 110}, {1280 - 2 - 256, 142, 0, 0}},
        // At the bottom: moved up above the screen's bottom, then clear of the
        // cursor again would leave it; the bottom clamp wins.
        {{100, 960, 300, 1010}, {150, 970}, {150, 1024 - 2 - 25, 0, 0}},
    };
    for (const auto& c : cases)
    {
        int32_t a = Make(c.owner.left, c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top);
        gui.SetTooltipByIndex(a, "Tip");
        Cursor(c.cursor.x, c.cursor.y);
        gui.Update();
        gui.ShowTooltip(a, 1, nullptr);
        ASSERT_TRUE(gui.IsTooltipShown());
        RECT r;
        gui.GetWindowRectByIndex(gui.GetTooltipIndex(), &r);
        EXPECT_EQ(r.left, c.expected.left) << c.owner.left << "," << c.owner.top;
        EXPECT_EQ(r.top, c.expected.top) << c.owner.left << "," << c.owner.top;
        EXPECT_LE(r.right, 1280 - 2);
        EXPECT_LE(r.bottom, 1024 - 2);
        gui.HideTooltip();
        gui.DestroyWindowByIndex(a);
        gui.Update();
    }
}
