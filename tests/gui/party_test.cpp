// The resistance bar's track, filled part and cover mark for values 0, 1
// and above, and the party panel's member cells, drawing and clicks.

#include "game/units/gmMRVUnit.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndkvparty.h"
#include "gui_test_support.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Tests the drawing of a resistance bar and the cells and clicks of a party panel against a
// graphics object that records instead of rendering. Its textures have fixed sizes, so expected uv
// values can be worked out by hand, and every textured rectangle is logged with the name of the
// texture bound last. A test creates a window through gui, sends it numbered messages, then
// compares the draw list, or the click list that a callback fills. Both lists keep growing until
// cleared, so a test clears them just before the step it measures.
class SizedTexture : public GENERAL_TEXTURE
{
public:
    SizedTexture(uint32_t w, uint32_t h) : GENERAL_TEXTURE(nullptr), width(w), height(h) {}
    ~SizedTexture() override = default;
    // Does nothing because the textures are plain members of BarGraphics; deleting one here would
    // free memory that was never allocated on its own.
    void Release() override {}
    uint32_t GetWidth() override { return width; }
    uint32_t GetHeight() override { return height; }
    uint32_t width, height;
};

// One textured rectangle; uv stays all zero when the caller passes no coordinates.
struct Drawn
{
    std::string texture;
    RECT rect;
    float uv[4];
};

class BarGraphics : public ZP_GRAPHICS
{
public:
    SizedTexture empty{16, 8}, cover{6, 12}, full{16, 8};
    // Keyed by the addresses of this object's own members, so a copied BarGraphics would look its
    // textures up under the wrong keys.
    std::map<const GENERAL_TEXTURE*, std::string> names{{&empty, "empty"}, {&cover, "cover"}, {&full, "full"}};
    std::vector<Drawn> draws;
    GENERAL_TEXTURE* bound = nullptr;
    bool loadNothing = false;

    // Matches on part of the name, so folder and extension do not matter. Any other name gives
    // null, and a rectangle drawn with that binding is logged as "none".
    GENERAL_TEXTURE* LoadTexture(const char* name, const char*, bool, bool) override
    {
        if (loadNothing)
            return nullptr;
        const std::string n = name ? name : "";
        if (n.find("resistempty") != std::string::npos)
            return &empty;
        if (n.find("resistcover") != std::string::npos)
            return &cover;
        if (n.find("resistfull") != std::string::npos)
            return &full;
        return nullptr;
    }
    // The stage is ignored: the last texture set on any stage names the next draw.
    HRESULT SetTexture(GENERAL_TEXTURE* texture, uint32_t) override
    {
        bound = texture;
        return 0;
    }
    void DrawTexturedRect(const RECT& rect, uint32_t, const float* uv) override
    {
        // The count check comes first because operator[] would add an empty entry for an unknown
        // texture.
        Drawn d{names.count(bound) ? names[bound] : (bound ? "other" : "none"), rect, {}};
        if (uv)
            std::copy(uv, uv + 4, d.uv);
        draws.push_back(d);
    }
    int32_t FindTechnique(const char*) override { return 2; }
    int32_t BeginTechnique(const char*, int32_t id) override { return id; }
    int32_t EndTechnique(const char*, int32_t id) override { return id; }
    ZP_FONTX* GetCurrentFont() override { return nullptr; }
    int32_t GetTextWidth(const char*, ...) override { return 0; }
    void DebugPrint(int32_t, int32_t, uint32_t, const char*, ...) override {}
    void ClipRectPush(const RECT&) override {}
    void ClipRectPop() override {}
    bool SelectStdFont(uint32_t) override { return true; }
};

class Party : public GuiTest
{
protected:
    BarGraphics graphics;
    // Declared after graphics, so it is destroyed first and the global is dealt with while the
    // recorder still exists.
    ScopedGlobal<ZP_GRAPHICS> useGraphics{g_graphics, &graphics};
};

// RECT has no equality or printing that gtest can use; a vector in the order left, top, right,
// bottom has both.
std::vector<int32_t> R(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

TEST_F(Party, ResistanceBarByValue)
{
    // The filled width is value x 100 and its u is that width over the 16-wide texture: 0.25 gives
    // 25 pixels and u = 1.5625. Values above 1 are not clamped, so 1.5 fills 150 pixels, past the
    // track's right edge.
    const struct
    {
        float value;
        int32_t filledRight; // relative to C.left, C is 100 x 8
        float filledU;
    } cases[] = {
        {0.0f, 0, 0.0f},
        {0.25f, 25, 25.0f / 16.0f},
        {1.0f, 100, 100.0f / 16.0f},
        {1.5f, 150, 150.0f / 16.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const int32_t index = gui.CreateWindow("kvscroll", "", 0, 10, 20, 100, 8, 0);
        auto* bar = static_cast<ZPWNDKVSCROLL*>(gui.GetWindowPtrByIndex(index));
        ASSERT_NE(bar, nullptr);
        EXPECT_FLOAT_EQ(bar->value, 0.5f);
        float value = c.value;
        EXPECT_EQ(gui.SendMessageByIndex(index, 4006, reinterpret_cast<intptr_t>(&value), 0), 0);
        // Sets the rectangle by hand so that the expected coordinates do not depend on how the
        // window derives its client area.
        bar->clientRect = RECT{10, 20, 110, 28};
        // Drawn even while hidden.
        bar->shown = 0;
        graphics.draws.clear();
        EXPECT_EQ(bar->WindowProc(WNDMSG_DRAW, 0, 0), 0);
        ASSERT_EQ(graphics.draws.size(), 3u);
        EXPECT_EQ(graphics.draws[0].texture, "empty");
        EXPECT_EQ(R(graphics.draws[0].rect), (std::vector<int32_t>{10, 20, 110, 28}));
        // The track repeats its texture: 100 / 16 = 6.25 times across, and 8 / 8 = once down.
        EXPECT_FLOAT_EQ(graphics.draws[0].uv[2], 100.0f / 16.0f);
        EXPECT_FLOAT_EQ(graphics.draws[0].uv[3], 1.0f);
        EXPECT_EQ(graphics.draws[1].texture, "full");
        EXPECT_EQ(R(graphics.draws[1].rect), (std::vector<int32_t>{10, 20, 10 + c.filledRight, 28}));
        EXPECT_FLOAT_EQ(graphics.draws[1].uv[2], c.filledU);
        EXPECT_EQ(graphics.draws[2].texture, "cover");
        // The mark starts where the filled part ends, 6 wide like its texture, but 8 high and 2
        // above the track. For 0.25 that is 35, 18, 41, 26.
        EXPECT_EQ(R(graphics.draws[2].rect), (std::vector<int32_t>{10 + c.filledRight, 18, 16 + c.filledRight, 26}));
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(Party, ResistanceBarWithoutTexturesDrawsNothing)
{
    // Set before the window is created, so a load made during creation gets null as well.
    graphics.loadNothing = true;
    const int32_t index = gui.CreateWindow("kvscroll", "", 0, 10, 20, 100, 8, 0);
    auto* bar = static_cast<ZPWNDKVSCROLL*>(gui.GetWindowPtrByIndex(index));
    graphics.draws.clear();
    bar->WindowProc(WNDMSG_DRAW, 0, 0);
    EXPECT_TRUE(graphics.draws.empty());
}

namespace {
// Global because the window callback is a plain function that cannot carry a pointer to the test.
std::vector<intptr_t> g_partyClicks;
intptr_t PartyCallback(int32_t, uint32_t message, intptr_t wparam, intptr_t)
{
    if (message == 30201)
        g_partyClicks.push_back(wparam);
    return 0;
}
} // namespace

TEST_F(Party, MemberCellsWithoutGapsAndClicks)
{
    const int32_t index = gui.CreateWindow("wndmrvparty", "", 0, 0, 0, 400, 200, 0);
    auto* panel = static_cast<ZPWNDMRVPARTY*>(gui.GetWindowPtrByIndex(index));
    ASSERT_NE(panel, nullptr);
    panel->callback = PartyCallback;
    const int32_t l = panel->clientRect.left, t = panel->clientRect.top;

    // No leader: a click on the leader area notifies null, elsewhere nothing.
    g_partyClicks.clear();
    gui.SendMessageByIndex(index, WNDMSG_LBUTTONDOWN, l + 10, t + 10);
    gui.SendMessageByIndex(index, WNDMSG_LBUTTONDOWN, l + 80, t + 10);
    EXPECT_EQ(g_partyClicks, (std::vector<intptr_t>{0}));

    // The leader stores member ids, not pointers, so a member that is unregistered later still has
    // its id in the list. The unique_ptrs keep each unit's address fixed while the vector grows.
    MRVUNIT leader;
    std::vector<std::unique_ptr<MRVUNIT>> members;
    for (int i = 0; i < 6; ++i)
    {
        members.push_back(std::make_unique<MRVUNIT>());
        leader.partyMembers.Add(members.back()->id);
    }
    members[1]->Unregister(); // dead: takes no cell
    gui.SendMessageByIndex(index, 30200, reinterpret_cast<intptr_t>(&leader), 0);
    const std::vector<ZPWNDMRVPARTY::MemberCell> cells = panel->MemberCells();
    ASSERT_EQ(cells.size(), 5u);
    const struct
    {
        int member;
        // Cells are 48 square and step by 50: 68, 118, 168, 218. The fifth goes back to 68, 48
        // lower. Member 1 is missing, so member 2 takes the second place.
        int32_t left, top;
    } expected[] = {{0, 68, 2}, {2, 118, 2}, {3, 168, 2}, {4, 218, 2}, {5, 68, 50}};
    for (size_t i = 0; i < cells.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].unit, members[size_t(expected[i].member)].get());
        EXPECT_EQ(R(cells[i].rect), (std::vector<int32_t>{l + expected[i].left, t + expected[i].top,
                                                           l + expected[i].left + 48, t + expected[i].top + 48}));
    }
    const struct
    {
        int32_t x, y;
        // Here -1 stands for no notice at all; 0 would not do, since it is what the leader area
        // sends without a leader.
        intptr_t unit;
    } clicks[] = {
        {2, 2, reinterpret_cast<intptr_t>(&leader)},
        {66, 130, reinterpret_cast<intptr_t>(&leader)},
        {118, 10, reinterpret_cast<intptr_t>(members[2].get())}, // shared edge: the earlier cell
        {120, 10, reinterpret_cast<intptr_t>(members[2].get())},
        {70, 60, reinterpret_cast<intptr_t>(members[5].get())},
        {130, 90, -1},
        {300, 10, -1},
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        g_partyClicks.clear();
        gui.SendMessageByIndex(index, WNDMSG_LBUTTONDOWN, l + c.x, t + c.y);
        if (c.unit == -1)
            EXPECT_TRUE(g_partyClicks.empty());
        else
            EXPECT_EQ(g_partyClicks, (std::vector<intptr_t>{c.unit}));
    }
    // The draw: the leader's icon and one plain square per live member.
    graphics.draws.clear();
    EXPECT_EQ(panel->WindowProc(WNDMSG_DRAW, 0, 0), 0);
    std::vector<std::vector<int32_t>> own;
    for (const Drawn& d : graphics.draws)
        own.push_back(R(d.rect));
    ASSERT_GE(own.size(), 6u);
    // Only the last six draws count, the leader and five cells, so whatever the panel draws before
    // them does not matter.
    const std::vector<std::vector<int32_t>> tail(own.end() - 6, own.end());
    EXPECT_EQ(tail[0], (std::vector<int32_t>{l + 2, t + 2, l + 66, t + 130}));
    EXPECT_EQ(tail[5], R(cells[4].rect));
    // Closes the windows while leader and members still exist; as locals they would be gone before
    // the fixture's teardown.
    gui.Shutdown();
}
