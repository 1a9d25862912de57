// The tile terrain's editor panel through a GUI that records what the
// terrain sets and answers like a live panel: a check box set while the
// panel fills reports a click back at once, which the terrain must ignore.
#include "tile_terrain_world.h"

#include "gui/gui_manager.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

constexpr int32_t kPanel = 1;

class EchoingPanelGui final : public GuiManager
{
public:
    ZPTerrain* terrain = nullptr;
    std::map<int32_t, int32_t> checks;
    std::map<int32_t, std::string> texts;
    int32_t echoes = 0;

    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t) override
    {
        if (index == kPanel && message == 9402)
            return wparam;
        if (message == 4002)
        {
            checks[index] = int32_t(wparam);
            // A live check box reports the change as a click.
            if (terrain)
            {
                ++echoes;
                terrain->OnEditorEvent(2, index, index, 1);
            }
        }
        if (message == 7)
            texts[index] = wparam ? reinterpret_cast<const char*>(wparam) : "";
        return 0;
    }
    bool SetTextByIndex(int32_t index, const char* text) override
    {
        texts[index] = text ? text : "";
        return true;
    }
    int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) override
    {
        const std::string& text = texts[index];
        const int32_t n = std::min<int32_t>(length - 1, int32_t(text.size()));
        text.copy(buffer, size_t(n));
        buffer[n] = 0;
        return n;
    }
    intptr_t SetMessageHookTarget(void*, int32_t) override { return 0; }
};

} // namespace

TEST(TileTerrainPanel, EventsWhileFillingChangeNothing)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    CliffBrush* brush = t.AddCliffBrush("rocks");
    ASSERT_NE(brush, nullptr);
    t.SetCurrentCliffBrush(0);
    brush->flags = 0;
    EchoingPanelGui gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    gui.terrain = &t;
    t.FillEditorPanel(kPanel);
    EXPECT_GT(gui.echoes, 20);
    EXPECT_EQ(brush->flags, 0u);
    EXPECT_FALSE(t.GetBrushPaintMode());
    EXPECT_FALSE(t.GetCliffPaintMode());
    EXPECT_EQ(t.cliffEraseMode, 0);
    EXPECT_EQ(t.nodeClipping, 0);
    EXPECT_EQ(gui.texts[2960], "0.00000");
    // Outside the filling the same click sets the flag.
    gui.terrain = nullptr;
    t.OnEditorEvent(2, 2927, 2927, 1);
    EXPECT_EQ(brush->flags, 0x1000u);
}

TEST(TileTerrainPanel, HeightTextMustBeANumber)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    CliffBrush* brush = t.AddCliffBrush("rocks");
    t.SetCurrentCliffBrush(0);
    brush->height = 0.5f;
    EchoingPanelGui gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    const struct
    {
        const char* text;
        float height;
    } cases[] = {{"2.5", 2.5f}, {"tall", 2.5f}, {"", 2.5f}, {"-1e3", -1000.0f}, {"1e999", -1000.0f},
                 {"nan", -1000.0f}, {"0", 0.0f}, {"  7.25", 7.25f}};
    for (const auto& c : cases)
    {
        gui.texts[2960] = c.text;
        EXPECT_FALSE(t.OnEditorEvent(15, 2960, 2960, 0));
        EXPECT_FLOAT_EQ(brush->height, c.height) << "\"" << c.text << "\"";
    }
    // Without a current cliff brush nothing is taken.
    t.currentCliffBrush = -1;
    gui.texts[2907] = "renamed";
    t.OnEditorEvent(15, 2907, 2907, 0);
    EXPECT_STREQ(brush->name.GetText(), "rocks");
}

TEST(TileTerrainPanel, EveryControlLivesOnOneOfTheTerrainPages)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    // Pages 3 to 8 are the terrain's own; each control id once among them.
    std::map<int32_t, int> seen;
    for (int32_t page = 3; page < t.GetEditorScrollCount(); ++page)
    {
        std::string name = t.GetEditorScrollName(page);
        ASSERT_EQ(name.rfind("system\\tools\\", 0), 0u) << name;
        const std::string path = SourceDir() + "/data/System/tools/" + name.substr(13);
        std::ifstream in(path);
        ASSERT_TRUE(in.good()) << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = text.find(" id "); at != std::string::npos; at = text.find(" id ", at + 1))
            ++seen[std::atoi(text.c_str() + at + 4)];
    }
    const int32_t ids[] = {2821, 2822, 2823, 2824, 2825, 2827, 2828, 2829, 2830, 2831, 3128, 2901, 2902, 2903,
                           2904, 2905, 2906, 2907, 2908, 2909, 2910, 2911, 2913, 2914, 2915, 2916, 2917, 2918,
                           2919, 2920, 2921, 2922, 2923, 2924, 2925, 2926, 2927, 2928, 2929, 2930, 2931, 2932,
                           2933, 2950, 2955, 2956, 2957, 2958, 2959, 2960};
    for (int32_t id : ids)
        EXPECT_EQ(seen[id], 1) << id;
    EXPECT_EQ(seen.size(), std::size(ids));
}
