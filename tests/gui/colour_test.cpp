// HSV conversions, the colour map and hue strip, and the colour selector:
// edits of its channel fields, the hue, refreshes and the owner's notices.

#include "gui/zp_wndcolor.h"
#include "gui/zp_wndedit.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

#include <cmath>
#include <string>

using namespace gui_test;

namespace {

// Pairs of the id given to ShowColorSelector and the colour told in a 9200 notice. The list
// outlives a test, so SetUp empties it, and a test that must prove a fresh notice clears it again
// first.
std::vector<std::pair<intptr_t, uint32_t>> g_ownerNotes;

// Given to ShowColorSelector as the owner's callback. It records only 9200 and answers 0 to every
// message; the cast keeps just the 32 colour bits of lparam.
intptr_t Owner(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == 9200)
        g_ownerNotes.emplace_back(wparam, uint32_t(lparam));
    return 0;
}

// Reaches the open selector's parts by id: 1100 is the map, 1101 the hue strip, 1102 to 1104 the
// red, green and blue fields, and 1105 the area filled with the current colour.
class ColourSelector : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_ownerNotes.clear();
    }
    // Looks the selector up anew on each call, so it follows a replacement. A selector must be
    // open, as the pointer is used unchecked.
    int32_t Part(int32_t id) { return gui.GetWindowPtrByIndex(GetColorSelectorIndex())->FindById(id); }
    std::string Text(int32_t id) { return gui.GetWindowPtrByIndex(Part(id))->text.GetText(); }
    // Focuses a channel field (the field losing the focus commits its own
    // text), writes the text and commits it with Enter.
    void Enter(int32_t id, const char* text)
    {
        int32_t field = Part(id);
        gui.SendMessageByIndex(field, 13, 1, 0);
        gui.SetTextByIndex(field, text);
        gui.SendMessageByIndex(field, WNDMSG_CHAR, 0x0d, 0);
    }
    uint32_t MapColour() { return uint32_t(gui.SendMessageByIndex(Part(1100), 9201, 0, 0)); }
};

} // namespace

TEST(Hsv, ConversionsOfPureColoursGreysAndTheHueEnd)
{
    const struct
    {
        uint32_t argb;
        // Hue is in degrees, saturation and value in percent. For 0xffffff80 the largest channel
        // is 255 and the least 128, so s is 127 / 255 = 49.804 percent; the grey 0x80 has v 128 /
        // 255 = 50.196 percent.
        float h, s, v;
    } cases[] = {
        {0xffff0000u, 0.0f, 100.0f, 100.0f},
        {0xff00ff00u, 120.0f, 100.0f, 100.0f},
        {0xff0000ffu, 240.0f, 100.0f, 100.0f},
        {0xffffff00u, 60.0f, 100.0f, 100.0f},
        {0xffff00ffu, 300.0f, 100.0f, 100.0f},
        {0xff000000u, 0.0f, 0.0f, 0.0f},
        {0xffffffffu, 0.0f, 0.0f, 100.0f},
        {0xff808080u, 0.0f, 0.0f, 50.196f},
        // Red first, then green, on ties of the maximum.
        {0xffffff80u, 60.0f, 49.804f, 100.0f},
    };
    for (const auto& c : cases)
    {
        HsvColour hsv = RgbToHsv(c.argb);
        EXPECT_NEAR(hsv.h, c.h, 1e-3) << std::hex << c.argb;
        EXPECT_NEAR(hsv.s, c.s, 1e-3) << std::hex << c.argb;
        EXPECT_NEAR(hsv.v, c.v, 1e-3) << std::hex << c.argb;
        // And back again, alpha opaque.
        EXPECT_EQ(HsvToRgb(hsv), c.argb | 0xff000000u) << std::hex << c.argb;
    }
    EXPECT_EQ(HsvToRgb(HsvColour{360.0f, 100.0f, 100.0f}), 0xffff0000u);
    // Without saturation the hue has no effect, and half of 255 is 127.5, which comes out as 0x7f:
    // the fraction is dropped.
    EXPECT_EQ(HsvToRgb(HsvColour{200.0f, 0.0f, 50.0f}), 0xff7f7f7fu);
    // Every colour survives a round trip within one step per channel.
    for (uint32_t argb : {0xff123456u, 0xff6a0dadu, 0xfffe0102u, 0xff010203u})
    {
        uint32_t back = HsvToRgb(RgbToHsv(argb));
        // Blue, green, red; alpha is not compared. The channels become int first, since an
        // unsigned difference of -1 would wrap to a huge number.
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(int((back >> shift) & 0xff) - int((argb >> shift) & 0xff)), 1) << std::hex << argb;
    }
}

TEST_F(ColourSelector, ChannelEditsAreLimitedToTheChannelRange)
{
    int32_t owner = Make(0, 0, 10, 10);
    gui.ShowColorSelector(owner, 77, 0xff102030u, Owner, nullptr);
    ASSERT_NE(GetColorSelectorIndex(), 0);
    EXPECT_EQ(Text(1102), "16");
    EXPECT_EQ(Text(1103), "32");
    EXPECT_EQ(Text(1104), "48");
    const struct
    {
        // The rows share one selector, so each starts from the colour the row before left; only
        // the edited channel is checked against typed text.
        int32_t id;
        const char* typed;
        const char* shown;
    } cases[] = {
        {1102, "200", "200"},
        {1102, "300", "255"},
        // A negative number is the channel's least, never a wrapped byte.
        {1103, "-5", "0"},
        {1104, "abc", "0"},
        {1104, "64", "64"},
    };
    for (const auto& c : cases)
    {
        g_ownerNotes.clear();
        Enter(c.id, c.typed);
        EXPECT_EQ(Text(c.id), c.shown) << c.typed;
        uint32_t shift = c.id == 1102 ? 16 : c.id == 1103 ? 8 : 0;
        EXPECT_EQ(int((MapColour() >> shift) & 0xff), std::stoi(c.shown)) << c.typed;
        ASSERT_FALSE(g_ownerNotes.empty()) << c.typed;
        EXPECT_EQ(g_ownerNotes.back().first, 77);
        EXPECT_EQ(g_ownerNotes.back().second, MapColour());
        EXPECT_EQ(gui.GetWindowPtrByIndex(Part(1105))->backColour, MapColour());
    }
}

TEST_F(ColourSelector, HueAndOutsideColourRefreshTheFields)
{
    int32_t owner = Make(0, 0, 10, 10);
    gui.ShowColorSelector(owner, 1, 0xffff0000u, Owner, nullptr);
    // The hue strip tells a new hue: the map keeps saturation and value.
    float hue = 120.0f;
    auto* strip = gui.GetWindowPtrByIndex(Part(1101));
    ASSERT_NE(strip->callback, nullptr);
    // Plays the strip's part by calling its callback directly. lparam is the address of a float,
    // which has to live until the call returns. Red has full saturation and value, so hue 120
    // gives pure green.
    strip->callback(Part(1101), 9202, 1101, reinterpret_cast<intptr_t>(&hue));
    EXPECT_EQ(MapColour(), 0xff00ff00u);
    EXPECT_EQ(Text(1102), "0");
    EXPECT_EQ(Text(1103), "255");
    gui.SetColorSelectorColour(0xff204060u);
    EXPECT_EQ(Text(1102), "32");
    EXPECT_EQ(Text(1103), "64");
    EXPECT_EQ(Text(1104), "96");
    EXPECT_EQ(g_ownerNotes.back().second, 0xff204060u);
}

TEST_F(ColourSelector, ASecondSelectorClosesTheFirst)
{
    int32_t owner = Make(0, 0, 10, 10);
    gui.ShowColorSelector(owner, 1, 0xff000000u, Owner, nullptr);
    int32_t first = GetColorSelectorIndex();
    // Taken before the second selector opens, when GetColorSelectorIndex still names the first.
    ZPUID firstUid = Uid(first);
    gui.ShowColorSelector(owner, 2, 0xffffffffu, Owner, nullptr);
    // Both outcomes count as closed: the window may be gone or only marked for destruction.
    EXPECT_TRUE(gui.GetWindowPtr(&firstUid) == nullptr || gui.GetWindowPtr(&firstUid)->destroyMarked);
    EXPECT_NE(GetColorSelectorIndex(), 0);
    EXPECT_EQ(Text(1102), "255");
}

TEST_F(ColourSelector, AGreyMapDraggedSetsSaturationAndValue)
{
    int32_t map = gui.CreateWindow("colormap", "", 0, 100, 100, 200, 100, 0);
    auto* m = static_cast<ZPWNDCOLORMAP*>(gui.GetWindowPtrByIndex(map));
    // Sent to a map, 9200 sets its colour. Grey has no hue of its own, so hue and saturation
    // become 0.
    gui.SendMessageByIndex(map, 9200, intptr_t(0xff808080u), 0);
    EXPECT_EQ(m->hue, 0.0f);
    EXPECT_EQ(m->saturation, 0.0f);
    const RECT c = m->clientRect;
    gui.SendMessageByIndex(map, WNDMSG_LBUTTONDOWN, c.left + 1, c.top + 1);
    // Saturation grows from left to right and value from bottom to top: halfway across gives 50, a
    // quarter down gives 75. The tolerance of 1 covers whole-pixel positions.
    gui.SendMessageByIndex(map, WNDMSG_MOUSEMOVE, c.left + (c.right - c.left) / 2, c.top + (c.bottom - c.top) / 4);
    EXPECT_NEAR(m->saturation, 50.0f, 1.0f);
    EXPECT_NEAR(m->value, 75.0f, 1.0f);
    // The hue strip dragged past its ends keeps to 0 .. 360.
    int32_t strip = gui.CreateWindow("colorscroll", "", 0, 400, 100, 16, 100, 0);
    auto* s = static_cast<ZPWNDCOLORSCROOL*>(gui.GetWindowPtrByIndex(strip));
    const RECT sc = s->clientRect;
    gui.SendMessageByIndex(strip, WNDMSG_LBUTTONDOWN, sc.left + 1, sc.top + 1);
    // The top end of the strip is 360 and the bottom end 0, so a point 50 pixels outside takes the
    // value of the nearer end.
    gui.SendMessageByIndex(strip, WNDMSG_MOUSEMOVE, sc.left + 1, sc.top - 50);
    EXPECT_EQ(s->hue, 360.0f);
    gui.SendMessageByIndex(strip, WNDMSG_MOUSEMOVE, sc.left + 1, sc.bottom + 50);
    EXPECT_EQ(s->hue, 0.0f);
}

TEST_F(ColourSelector, ALayoutFileBindsThePartsByTheirIds)
{
    TempDir dir;
    // The outer window, id 1, becomes the selector itself. The hue strip and the green and blue
    // fields are left out on purpose.
    const std::string layout = dir.Write("picker.rs",
              "window{ class \"zpwndstd\"; id 1; pos 0, 0, 300, 300; makewindow;"
              " window{ class \"colormap\"; id 1100; pos 0, 0, 200, 200; }"
              " window{ class \"edit\"; id 1102; pos 0, 210, 60, 20; }"
              " window{ class \"zpwndstd\"; id 1105; pos 0, 240, 200, 30; } }");
    int32_t owner = Make(0, 0, 10, 10);
    gui.ShowColorSelector(owner, 3, 0xff405060u, Owner, layout.c_str());
    ASSERT_NE(GetColorSelectorIndex(), 0);
    EXPECT_EQ(gui.GetWindowPtrByIndex(GetColorSelectorIndex())->id, 1);
    EXPECT_EQ(Text(1102), "64");
    EXPECT_EQ(gui.GetWindowPtrByIndex(Part(1105))->backColour, 0xff405060u);
    // A part the file lacks is left out; the others still work.
    Enter(1102, "255");
    // Green and blue keep 0x50 and 0x60 although they have no fields here.
    EXPECT_EQ(MapColour(), 0xffff5060u);
    EXPECT_EQ(g_ownerNotes.back().second, 0xffff5060u);
}
