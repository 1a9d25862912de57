// The unit icon, the unit bar and the town icon: fractions, fills, damage
// overlay, bar values and alpha, town states, frames and selection, drawn on
// a graphics service that records its rectangles and loads nothing.

#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndtown.h"
#include "gui/game/zp_wndunit.h"
#include "gui_test_support.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_resource_reader.h"
#include "resource_table_reader.h"

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// The widgets are created as real windows, driven by numbered messages and then checked through
// their public fields or through what they drew. RecordingGraphics stands in for the global
// graphics service: SetTexture remembers the texture, and DrawTexturedRect stores it together with
// the rectangle, texture coordinates and colour. Its LoadTexture logs the name but returns null,
// so a test that needs an image plants a pointer from Picture. The lists keep growing, so tests
// clear them before a draw they want to examine.
struct UnitWidgetDraw
{
    GENERAL_TEXTURE* texture;
    RECT rect;
    float uv[4];
    uint32_t colour;
};

class RecordingGraphics : public ZP_GRAPHICS
{
public:
    std::vector<std::string> loads;
    std::vector<std::string> techniques;
    std::vector<UnitWidgetDraw> draws;
    // The texture last set. Clearing draws does not reset it.
    GENERAL_TEXTURE* bound = nullptr;
    // Far outside the windows, which the fixture places at 100, 100.
    int32_t cursorX = -100, cursorY = -100;

    GENERAL_TEXTURE* LoadTexture(const char* name, const char*, bool, bool) override
    {
        // A null name is logged as an empty string, so even a load without a name leaves a trace.
        loads.push_back(name ? name : "");
        return nullptr;
    }
    HRESULT SetTexture(GENERAL_TEXTURE* texture, uint32_t) override
    {
        bound = texture;
        return 0;
    }
    void DrawTexturedRect(const RECT& rect, uint32_t colour, const float* uv) override
    {
        // The four coordinates are copied, as the caller's array may be gone by the time a test
        // looks at them.
        UnitWidgetDraw d{bound, rect, {uv[0], uv[1], uv[2], uv[3]}, colour};
        draws.push_back(d);
    }
    int32_t BeginTechnique(const char* name, int32_t) override
    {
        // Begins and ends share one list, so a test can check their order and pairing.
        techniques.push_back(std::string("begin ") + (name ? name : ""));
        return 1;
    }
    int32_t EndTechnique(const char* name, int32_t) override
    {
        techniques.push_back(std::string("end ") + (name ? name : ""));
        return 1;
    }
    void GetCursorPos(int32_t* x, int32_t* y) override
    {
        *x = cursorX;
        *y = cursorY;
    }
    ZP_FONTX* GetCurrentFont() override { return nullptr; }
    int32_t GetTextWidth(const char*, ...) override { return 0; }
    void DebugPrint(int32_t, int32_t, uint32_t, const char*, ...) override {}
    void ClipRectPush(const RECT&) override {}
    void ClipRectPop() override {}
    bool SelectStdFont(uint32_t) override { return true; }
};

// Stand-ins for textures the caller owns; the widgets only pass them on.
GENERAL_TEXTURE* Picture(int n)
{
    // One address for each n from 0 to 3. The storage is static, so the same n gives the same
    // pointer every time and tests can compare by address; the pointers must not be read through.
    static char storage[4];
    return reinterpret_cast<GENERAL_TEXTURE*>(&storage[n]);
}

class UnitWidgets : public GuiTest
{
protected:
    RecordingGraphics graphics;
    // Declared after graphics, so it is destroyed before the recorder it refers to.
    ScopedGlobal<ZP_GRAPHICS> useGraphics{g_graphics, &graphics};

    template <class T>
    T* Make(const char* className, int32_t& index)
    {
        // The index goes back through the reference for sending messages. The cast gives null if
        // the class name made another kind of window, which is why the tests assert on the result
        // first.
        index = gui.CreateWindow(className, "", 0, 100, 100, 64, 80, 0);
        return dynamic_cast<T*>(gui.GetWindowPtrByIndex(index));
    }
};

TEST_F(UnitWidgets, UnitIconFractionsAndUserValue)
{
    int32_t w = 0;
    ZPWNDUNITICON* icon = Make<ZPWNDUNITICON>("uniticon", w);
    ASSERT_NE(icon, nullptr);
    struct Case
    {
        uint32_t message;
        intptr_t numerator, denominator;
        float back, bar;
    };
    // The rows run in order on one icon, and each expects what the earlier ones left behind.
    // Message 9605 changes only the back fraction and 9608 only the bar fraction, so 0.75 stays to
    // the end.
    const Case cases[] = {
        {9605, 3, 4, 0.75f, 1.0f},
        {9605, 1, 0, 0.75f, 1.0f},   // a zero denominator changes nothing
        {9608, 1, 4, 0.75f, 0.25f},
        {9608, intptr_t(-1), intptr_t(-1), 0.75f, 1.0f},   // both taken unsigned
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(gui.SendMessageByIndex(w, c.message, c.numerator, c.denominator), 0);
        EXPECT_FLOAT_EQ(icon->backFraction, c.back);
        EXPECT_FLOAT_EQ(icon->barFraction, c.bar);
    }
    gui.SendMessageByIndex(w, 9611, 42, 0);
    EXPECT_EQ(gui.SendMessageByIndex(w, 9612, 0, 0), 42);
    // A null name leaves the image empty and answers null.
    EXPECT_EQ(gui.SendMessageByIndex(w, 9600, 0, 0), 0);
    EXPECT_EQ(icon->hoverImage, nullptr);
    // The null name never reached LoadTexture, which would have logged an empty string.
    EXPECT_TRUE(graphics.loads.empty());
    gui.SendMessageByIndex(w, 9604, reinterpret_cast<intptr_t>("none.png"), 0);
    EXPECT_EQ(graphics.loads, std::vector<std::string>{"none.png"});
    // Flag A stops everything, the standard window included.
    gui.SetWindowFlagAByIndex(w, 1);
    // The stored value is 42, so an answer of 0 shows that the message was not handled.
    EXPECT_EQ(gui.SendMessageByIndex(w, 9612, 0, 0), 0);
}

TEST_F(UnitWidgets, UnitIconDamageOverlayAndBarFill)
{
    int32_t w = 0;
    ZPWNDUNITICON* icon = Make<ZPWNDUNITICON>("uniticon", w);
    ASSERT_NE(icon, nullptr);
    const RECT pressed{0, 0, 64, 80};
    struct Case
    {
        float fraction;
        int32_t top;
    };
    // The overlay reaches from the fraction of the height down to the bottom: 0.75 of 80 puts its
    // top at 60. At 1 it has no height, and at 0 it covers the whole picture.
    for (const Case c : {Case{1.0f, 80}, Case{0.0f, 0}, Case{0.75f, 60}, Case{0.5f, 40}})
    {
        icon->backFraction = c.fraction;
        float uv[4];
        RECT r = icon->DamageRect(pressed, uv);
        EXPECT_EQ(r.top, c.top) << c.fraction;
        EXPECT_EQ(r.bottom, 80);
    }
    // Left, top, right and bottom, counted from the client area's corner; the bar is 60 high.
    const int32_t barRect[4] = {4, 10, 12, 70};
    const float barUV[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    gui.SendMessageByIndex(w, 9607, reinterpret_cast<intptr_t>(barRect), reinterpret_cast<intptr_t>(barUV));
    gui.SendMessageByIndex(w, 9608, 1, 4);
    float uv[4];
    RECT fill = icon->BarFillRect(uv);
    const RECT c = icon->clientRect;
    EXPECT_EQ(fill.left, c.left + 4);
    EXPECT_EQ(fill.bottom, c.top + 70);
    // A quarter of the 60 pixels is 15, measured up from the bottom edge at 70.
    EXPECT_EQ(fill.top, c.top + 70 - 15);
    // The full bar is the right half of the image, filled from the bottom.
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[2], 1.0f);
    // The texture is cropped along with the bar: the lowest quarter of its height runs from 0.75
    // to 1.
    EXPECT_FLOAT_EQ(uv[1], 0.75f);
    EXPECT_FLOAT_EQ(uv[3], 1.0f);
}

TEST_F(UnitWidgets, UnitIconHoveredAndSelectedShowsOnlyTheSelection)
{
    int32_t w = 0;
    ZPWNDUNITICON* icon = Make<ZPWNDUNITICON>("uniticon", w);
    ASSERT_NE(icon, nullptr);
    icon->hoverImage = Picture(0);
    icon->selectedImage = Picture(1);
    struct Case
    {
        uint8_t hovered, selected;
        GENERAL_TEXTURE* shown;
    };
    // With both flags set the selected image wins; the hover image shows only when the icon is not
    // selected.
    for (const Case& c : {Case{0, 0, nullptr}, Case{1, 0, Picture(0)}, Case{1, 1, Picture(1)}, Case{0, 1, Picture(1)}})
    {
        icon->hovered = c.hovered;
        icon->selected = c.selected;
        EXPECT_EQ(icon->StateImage(), c.shown);
    }
    icon->hoverImage = icon->selectedImage = nullptr;   // not the icon's to release
}

TEST_F(UnitWidgets, UnitBarSplitsAtTheRatioAndASecondValueOfZeroDrawsAsZero)
{
    int32_t w = 0;
    ZPWNDUNITBAR* bar = Make<ZPWNDUNITBAR>("uniticon2", w);
    ASSERT_NE(bar, nullptr);
    const RECT c = bar->clientRect;
    const int32_t height = c.bottom - c.top;
    struct Case
    {
        int32_t value1, value2;
        std::vector<float> uvTops;   // per drawn image: the top of its texture rectangle
        std::vector<int32_t> tops;
    };
    // The ratio is the first value over the second. For 1 and 4 it is 0.25, so the lower image
    // starts a quarter of the way down, in the window and in its texture alike. For 5 and 5 it is
    // 1, which leaves no room for the lower image.
    const Case cases[] = {
        {5, 5, {0.0f}, {c.top}},                  // only the upper image
        {0, 5, {0.0f}, {c.top}},                  // only the lower image, from the top
        {1, 4, {0.0f, 0.25f}, {c.top, c.top + height / 4}},
        {3, 0, {0.0f}, {c.top}},                  // no division by zero: r = 0
        {-2, 0, {0.0f}, {c.top}},
    };
    for (const Case& k : cases)
    {
        gui.SendMessageByIndex(w, 10202, k.value1, 0);
        gui.SendMessageByIndex(w, 10205, k.value2, 0);
        graphics.draws.clear();
        gui.SendMessageByIndex(w, WNDMSG_DRAW, 0, 0);
        // An assertion, because the loop below indexes the draws by the expected count.
        ASSERT_EQ(graphics.draws.size(), k.tops.size()) << k.value1 << "/" << k.value2;
        for (size_t i = 0; i < k.tops.size(); ++i)
        {
            EXPECT_EQ(graphics.draws[i].rect.top, k.tops[i]);
            // A division by zero would show up here as an infinity or a NaN, also in the bottom
            // coordinate, which has no expected value of its own.
            EXPECT_TRUE(std::isfinite(graphics.draws[i].uv[1]) && std::isfinite(graphics.draws[i].uv[3]));
            EXPECT_FLOAT_EQ(graphics.draws[i].uv[1], k.uvTops[i]);
            EXPECT_GE(graphics.draws[i].rect.bottom, graphics.draws[i].rect.top);
            EXPECT_LE(graphics.draws[i].rect.bottom, c.bottom);
        }
    }
    bar->value1 = 0;
    bar->value2 = 0;
    // Zero over zero must give 0 as well; a NaN would not compare equal.
    EXPECT_EQ(bar->Ratio(), 0.0f);
}

TEST_F(UnitWidgets, UnitBarAlphaOnlyRisesToItsTarget)
{
    int32_t w = 0;
    ZPWNDUNITBAR* bar = Make<ZPWNDUNITBAR>("uniticon2", w);
    ASSERT_NE(bar, nullptr);
    float alpha = 0.2f, target = 0.5f;
    // Alpha and target are passed by address, since a message parameter is an integer and would
    // lose the fraction.
    gui.SendMessageByIndex(w, 10206, reinterpret_cast<intptr_t>(&alpha), 0);
    gui.SendMessageByIndex(w, 10207, reinterpret_cast<intptr_t>(&target), 0);
    // The top byte is the alpha times 255 with the fraction cut off: 0.2 gives 51.
    EXPECT_EQ(bar->Colour() >> 24, uint32_t(int32_t(0.2f * 255.0f)));
    bar->StepAlpha(0.1f);
    // The alpha rises by twice the step's argument: 0.2 + 2 x 0.1 = 0.4.
    EXPECT_FLOAT_EQ(bar->alpha, 0.4f);
    bar->StepAlpha(0.1f);
    // Another full step would give 0.6, so the alpha stops at the target.
    EXPECT_FLOAT_EQ(bar->alpha, 0.5f);
    target = 0.1f;
    gui.SendMessageByIndex(w, 10207, reinterpret_cast<intptr_t>(&target), 0);
    bar->StepAlpha(0.1f);
    // The target is now below the alpha, which stays where it is instead of fading down.
    EXPECT_FLOAT_EQ(bar->alpha, 0.5f);
    const int32_t rect[4] = {1, 2, 3, 4};
    gui.SendMessageByIndex(w, 10203, reinterpret_cast<intptr_t>(rect), 0);
    auto* stored = reinterpret_cast<const int32_t*>(gui.SendMessageByIndex(w, 10204, 0, 0));
    EXPECT_EQ(stored[3], 4);
}

TEST_F(UnitWidgets, TownIconLoadsItsImagesByResourceId)
{
    // One id is in capitals, and its file must be found all the same.
    gui_test::ResourceTableReader reader("resource_icon_town_frame \"f.png\"\n"
                                         "RESOURCE_ICON_TOWN_SELECT \"s.png\"\n"
                                         "resource_icon_town_mouse_over \"m.png\"\n");
    ScopedResourceReader useReader(&reader);
    // The resource strings are not part of the fixture, so they are emptied before the test and
    // again at its end.
    ClearResourceStrings();
    // The strings must be in place before Make, because the icon loads its images while it is
    // being created.
    ASSERT_TRUE(LoadResourceStrings("system\\resources.ini"));
    int32_t w = 0;
    ZPWNDTOWNICON* town = Make<ZPWNDTOWNICON>("townicon", w);
    ASSERT_NE(town, nullptr);
    // In field order; ids without a file load nothing.
    EXPECT_EQ(graphics.loads, (std::vector<std::string>{"s.png", "m.png", "f.png"}));
    EXPECT_EQ(town->state, 2);
    EXPECT_EQ(town->selected, 0);
    ClearResourceStrings();
}

TEST_F(UnitWidgets, TownIconStatesFramesAndSelection)
{
    int32_t w = 0;
    ZPWNDTOWNICON* town = Make<ZPWNDTOWNICON>("townicon", w);
    ASSERT_NE(town, nullptr);
    // Message 20002 sets the picture for state 1 and 20003 the one for state 2.
    gui.SendMessageByIndex(w, 20002, reinterpret_cast<intptr_t>(Picture(0)), 0);
    gui.SendMessageByIndex(w, 20003, reinterpret_cast<intptr_t>(Picture(1)), 0);
    gui.SendMessageByIndex(w, 20003, 0, 0);   // null keeps the picture
    struct Case
    {
        int32_t state;
        GENERAL_TEXTURE* picture;
    };
    // States 0 and 5 have no picture, so the draw must leave the list empty.
    for (const Case& c : {Case{0, nullptr}, Case{1, Picture(0)}, Case{2, Picture(1)}, Case{5, nullptr}})
    {
        gui.SendMessageByIndex(w, 20001, c.state, 0);
        EXPECT_EQ(town->Picture(), c.picture) << c.state;
        graphics.draws.clear();
        graphics.techniques.clear();
        gui.SendMessageByIndex(w, WNDMSG_DRAW, 0, 0);
        // The picture is the only layer with a texture here (no frames loaded).
        ASSERT_EQ(graphics.draws.size(), c.picture ? 1u : 0u) << c.state;
        if (c.picture)
        {
            EXPECT_EQ(graphics.draws[0].texture, c.picture);
            EXPECT_EQ(graphics.draws[0].rect.left, town->clientRect.left);
        }
        // The technique is begun and ended once per draw, even when there is no picture to show.
        EXPECT_EQ(graphics.techniques, (std::vector<std::string>{"begin mrv_icon_clamp", "end mrv_icon_clamp"}));
    }
    // The frame is larger than the client area by a different amount on each side. A client area
    // of 64 by 80 would get a frame of 82 by 99.
    const RECT f = town->FrameRect(), c = town->clientRect;
    EXPECT_EQ(c.left - f.left, 10);
    EXPECT_EQ(c.top - f.top, 9);
    EXPECT_EQ(f.right - c.right, 8);
    EXPECT_EQ(f.bottom - c.bottom, 10);
    // A message the icon does not handle takes effect but answers 0.
    EXPECT_EQ(gui.SendMessageByIndex(w, WNDMSG_GETBACKCOLOR, 0, 0), 0);
}

} // namespace
