// The editor pages of the grass field, the road and the road junction through
// a GUI that records what the objects show and answers like a live panel: a
// check box set while a page fills reports a click back at once, which the
// object must ignore. Clicks and typed values change the modes and fields;
// bad values are refused and the kept value is shown again.
#include "grass_road_test_support.h"

#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace scenery_test;

namespace {

constexpr int32_t kPanel = 1;
constexpr int32_t kClicked = 2;
constexpr int32_t kText = 15;

// Control windows answer by their own id.
class PanelGui final : public GuiManager
{
public:
    ZPIGObject* echo = nullptr;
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
            if (echo)
            {
                ++echoes;
                echo->OnEditorEvent(kClicked, index, index, int32_t(wparam));
            }
        }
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

class SceneryPanels : public GrassRoadTest
{
protected:
    void SetUp() override
    {
        GrassRoadTest::SetUp();
        saved = g_gui;
        g_gui = &gui;
    }
    void TearDown() override
    {
        g_gui = saved;
        GrassRoadTest::TearDown();
    }
    void Click(ZPIGObject& object, int32_t id, int32_t value) { object.OnEditorEvent(kClicked, id, id, value); }
    void Type(ZPIGObject& object, int32_t id, const char* text)
    {
        gui.texts[id] = text;
        object.OnEditorEvent(kText, id, id, 0);
    }

    PanelGui gui;
    IGUI* saved = nullptr;
};

struct GrassState
{
    int32_t brushMode;
    int32_t gridCornerMode;
    bool selectingTarget;
};

TEST_F(SceneryPanels, GrassClicksSetTheEditorModes)
{
    ZPGoGrass* grass = MakeGrass();
    ASSERT_NE(grass, nullptr);
    grass->FillEditorPanel(kPanel);
    // In order: each row starts from the state the one before left.
    struct Row
    {
        int32_t id, value;
        GrassState after;
        bool selection;
    };
    const Row rows[] = {
        {GRASS_ID_PAINT, 1, {1, 0, false}, false},
        {GRASS_ID_ERASE, 1, {2, 0, false}, false},
        {GRASS_ID_PAINT, 0, {2, 0, false}, false}, // paint was not on: erase stays
        {GRASS_ID_ERASE, 0, {0, 0, false}, true},
        {GRASS_ID_CORNERS, 1, {0, 1, false}, false},
        {GRASS_ID_TARGET, 1, {0, 0, true}, false}, // the ground pick ends the corners
        {GRASS_ID_CORNERS, 1, {0, 1, false}, false}, // and the corners end the pick
        {GRASS_ID_PAINT, 1, {1, 1, false}, false},
        {GRASS_ID_CORNERS, 0, {1, 0, false}, false}, // the brush keeps the selection off
        {GRASS_ID_PAINT, 0, {0, 0, false}, true},
        {GRASS_ID_TARGET, 1, {0, 0, true}, false},
        {GRASS_ID_TARGET, 0, {0, 0, false}, true},
    };
    int32_t n = 0;
    for (const Row& row : rows)
    {
        Click(*grass, row.id, row.value);
        EXPECT_EQ(grass->brushMode, row.after.brushMode) << "row " << n;
        EXPECT_EQ(grass->gridCornerMode, row.after.gridCornerMode) << "row " << n;
        EXPECT_EQ(grass->selectingTarget, row.after.selectingTarget) << "row " << n;
        EXPECT_EQ(host.selectionEnabled, row.selection) << "row " << n;
        // The page shows the switches as they now are.
        EXPECT_EQ(gui.checks[GRASS_ID_PAINT], (row.after.brushMode == 1) ? 1 : 0) << "row " << n;
        EXPECT_EQ(gui.checks[GRASS_ID_ERASE], (row.after.brushMode == 2) ? 1 : 0) << "row " << n;
        EXPECT_EQ(gui.checks[GRASS_ID_CORNERS], (row.after.gridCornerMode != 0) ? 1 : 0) << "row " << n;
        EXPECT_EQ(gui.checks[GRASS_ID_TARGET], (row.after.selectingTarget) ? 1 : 0) << "row " << n;
        ++n;
    }
    // The drawing switches.
    Click(*grass, GRASS_ID_MODELS, 1);
    Click(*grass, GRASS_ID_SORTED, 0);
    Click(*grass, GRASS_ID_RENDERBOX, 0);
    Click(*grass, GRASS_ID_RENDERGRID, 1);
    EXPECT_EQ(grass->grassType, 1u);
    EXPECT_FALSE(grass->sorted);
    EXPECT_FALSE(grass->renderBox);
    EXPECT_TRUE(grass->renderGrid);
    Click(*grass, GRASS_ID_MODELS, 0);
    EXPECT_EQ(grass->grassType, 0u);
}

TEST_F(SceneryPanels, GrassValuesAreTypedOrRefused)
{
    ZPGoGrass* grass = MakeGrass();
    ASSERT_NE(grass, nullptr);
    grass->FillEditorPanel(kPanel);
    // Each row types into the field left by the rows before it; defaults:
    // maxDist 25, polySize 1, atlas 2, sortedLevel 1, gridStep 0.1, radius 5,
    // brushMin 10, brushMax 100.
    struct Row
    {
        int32_t id;
        const char* text;
        double expected;
        const char* shown; // the page's text after the event
    };
    const auto value = [&](int32_t id) -> double {
        switch (id)
        {
        case GRASS_ID_MAXDIST: return grass->maxDist;
        case GRASS_ID_POLYSIZE: return grass->polySize;
        case GRASS_ID_ATLAS: return grass->spriteInTexture;
        case GRASS_ID_SORTEDLEVEL: return grass->sortedLevel;
        case GRASS_ID_GRIDSTEP: return grass->gridStep;
        case GRASS_ID_RADIUS: return grass->brushRadius;
        case GRASS_ID_BRUSHMIN: return grass->brushMin;
        case GRASS_ID_BRUSHMAX: return grass->brushMax;
        default: return -12345.0;
        }
    };
    const Row rows[] = {
        {GRASS_ID_MAXDIST, "40", 40.0, "40"},
        {GRASS_ID_MAXDIST, "-1", 40.0, "40.000"},
        {GRASS_ID_MAXDIST, "nan", 40.0, "40.000"},
        {GRASS_ID_POLYSIZE, "0", 1.0, "1.000"},
        {GRASS_ID_POLYSIZE, "2.5", 2.5, "2.5"},
        {GRASS_ID_ATLAS, "4", 4.0, "4"},
        {GRASS_ID_ATLAS, "0.5", 4.0, "4.000"},
        {GRASS_ID_ATLAS, "1000", 4.0, "4.000"},
        {GRASS_ID_SORTEDLEVEL, "3", 3.0, "3"},
        {GRASS_ID_SORTEDLEVEL, "-2", 3.0, "3"},
        {GRASS_ID_SORTEDLEVEL, "2x", 3.0, "3"},
        {GRASS_ID_GRIDSTEP, "0", 0.1, "0.100"},
        {GRASS_ID_GRIDSTEP, "", 0.1, "0.100"},
        {GRASS_ID_GRIDSTEP, "0.5", 0.5, "0.5"},
        {GRASS_ID_RADIUS, "0", 0.0, "0"}, // radius 0 accepts every height
        {GRASS_ID_RADIUS, "inf", 0.0, "0.000"},
        {GRASS_ID_BRUSHMIN, "500", 10.0, "10"}, // above brushMax
        {GRASS_ID_BRUSHMIN, "20", 20.0, "20"},
        {GRASS_ID_BRUSHMAX, "19", 100.0, "100"}, // below brushMin
        {GRASS_ID_BRUSHMAX, "100001", 100.0, "100"}, // a million attempts a click
        {GRASS_ID_BRUSHMAX, "20", 20.0, "20"},
        {GRASS_ID_BRUSHMIN, "0", 0.0, "0"},
    };
    int32_t n = 0;
    for (const Row& row : rows)
    {
        Type(*grass, row.id, row.text);
        EXPECT_NEAR(value(row.id), row.expected, 1e-6) << "row " << n << " \"" << row.text << "\"";
        EXPECT_EQ(gui.texts[row.id], row.shown) << "row " << n;
        ++n;
    }
}

TEST_F(SceneryPanels, GrassSpriteValuesRefillTheSprites)
{
    ZPGoGrass* grass = MakeGrass();
    ASSERT_NE(grass, nullptr);
    GrassRecord record;
    record.x = 3.0f;
    record.column = 1.0f;
    grass->AddRecord(record);
    grass->CreateBuffers();
    grass->FillVertexBuffer();
    grass->FillEditorPanel(kPanel);
    Type(*grass, GRASS_ID_POLYSIZE, "3");
    Type(*grass, GRASS_ID_ATLAS, "4");
    std::vector<GrassSpriteVertex> vertices;
    std::vector<uint32_t> indices;
    ASSERT_TRUE(grass->ReadBuffers(vertices, indices));
    ASSERT_EQ(vertices.size(), 4u);
    // The first corner: (-s/2, s, 0), uv (c/4, 0).
    EXPECT_FLOAT_EQ(vertices[0].cx, -1.5f);
    EXPECT_FLOAT_EQ(vertices[0].cy, 3.0f);
    EXPECT_FLOAT_EQ(vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(vertices[2].u, 0.5f);
    EXPECT_FLOAT_EQ(vertices[2].v, 0.25f);
}

TEST_F(SceneryPanels, GrassPageShowsTheFieldAndIgnoresItsOwnEchoes)
{
    ZPGoGrass* grass = MakeGrass();
    ASSERT_NE(grass, nullptr);
    grass->brushMode = 2;
    grass->gridCornerMode = 2;
    grass->grassType = 1;
    grass->sorted = false;
    grass->renderGrid = true;
    grass->brushRadius = 1.5f;
    grass->brushMin = 3;
    grass->brushMax = 7;
    gui.echo = grass;
    grass->FillEditorPanel(kPanel);
    EXPECT_GE(gui.echoes, 8);
    // The echoed clicks changed nothing.
    EXPECT_EQ(grass->brushMode, 2);
    EXPECT_EQ(grass->gridCornerMode, 2);
    EXPECT_FALSE(grass->selectingTarget);
    EXPECT_EQ(grass->grassType, 1u);
    EXPECT_FALSE(grass->sorted);
    EXPECT_TRUE(grass->renderBox);
    EXPECT_TRUE(grass->renderGrid);
    const std::map<int32_t, int32_t> checks = {
        {GRASS_ID_MODELS, 1}, {GRASS_ID_SORTED, 0}, {GRASS_ID_RENDERBOX, 1}, {GRASS_ID_RENDERGRID, 1},
        {GRASS_ID_CORNERS, 1}, {GRASS_ID_TARGET, 0},  {GRASS_ID_PAINT, 0},     {GRASS_ID_ERASE, 1},
    };
    EXPECT_EQ(gui.checks, checks);
    EXPECT_EQ(gui.texts[GRASS_ID_RADIUS], "1.500");
    EXPECT_EQ(gui.texts[GRASS_ID_BRUSHMIN], "3");
    EXPECT_EQ(gui.texts[GRASS_ID_BRUSHMAX], "7");
    EXPECT_EQ(gui.texts[GRASS_ID_TEXTURE], grass->grassTex.GetText());
    EXPECT_EQ(gui.texts[GRASS_ID_STATE], "Click the second grid corner");
}

TEST_F(SceneryPanels, GridCornersAndGroundPickedAfterThePanelAsksForThem)
{
    ZPGoGrass* grass = MakeGrass();
    ASSERT_NE(grass, nullptr);
    grass->FillEditorPanel(kPanel);
    Type(*grass, GRASS_ID_GRIDSTEP, "0.5");
    Click(*grass, GRASS_ID_CORNERS, 1);
    ASSERT_FALSE(host.selectionEnabled);
    host.clickState = INPUT_STATE_PRESSED;
    host.pickPoint = Vector3(0.0f, 0.0f, 0.0f);
    grass->Process();
    EXPECT_EQ(grass->gridCornerMode, 2);
    EXPECT_FALSE(host.selectionEnabled);
    host.pickPoint = Vector3(2.0f, 0.0f, 1.0f);
    grass->Process();
    EXPECT_EQ(grass->gridCornerMode, 0);
    EXPECT_EQ(grass->gridSizeX, 5u);
    EXPECT_EQ(grass->gridSizeZ, 3u);
    // Each corner click has the page refilled; the selection is back.
    EXPECT_EQ(host.refreshes, 2);
    EXPECT_TRUE(host.selectionEnabled);
    // The ground pick.
    Click(*grass, GRASS_ID_TARGET, 1);
    EXPECT_FALSE(host.selectionEnabled);
    host.pickObject = host.ground;
    grass->Process();
    EXPECT_FALSE(grass->selectingTarget);
    EXPECT_EQ(grass->target, host.ground);
    EXPECT_EQ(host.refreshes, 3);
    EXPECT_TRUE(host.selectionEnabled);
    grass->FillEditorPanel(kPanel);
    EXPECT_EQ(gui.texts[GRASS_ID_STATE], "Grid 5 x 3, 0 items");
    // With the brush on, the pick leaves the selection off.
    Click(*grass, GRASS_ID_PAINT, 1);
    Click(*grass, GRASS_ID_TARGET, 1);
    grass->Process();
    EXPECT_FALSE(host.selectionEnabled);
}

TEST_F(SceneryPanels, RoadClicksSetTheEditModeAndWidth)
{
    ZPGoRoad* road = MakeRoad();
    ASSERT_NE(road, nullptr);
    road->FillEditorPanel(kPanel);
    struct Row
    {
        int32_t id, value, mode;
    };
    const Row rows[] = {
        {ROAD_ID_ADD, 1, ROAD_EDIT_ADD},     {ROAD_ID_MOVE, 1, ROAD_EDIT_MOVE},   {ROAD_ID_ADD, 0, ROAD_EDIT_MOVE},
        {ROAD_ID_WIDTH, 1, ROAD_EDIT_WIDTH}, {ROAD_ID_WIDTH, 0, ROAD_EDIT_NONE}, {ROAD_ID_ADD, 1, ROAD_EDIT_ADD},
    };
    int32_t n = 0;
    for (const Row& row : rows)
    {
        Click(*road, row.id, row.value);
        EXPECT_EQ(road->editMode, row.mode) << "row " << n;
        EXPECT_EQ(host.selectionEnabled, row.mode == ROAD_EDIT_NONE) << "row " << n;
        EXPECT_EQ(gui.checks[ROAD_ID_ADD], (row.mode == ROAD_EDIT_ADD) ? 1 : 0) << "row " << n;
        EXPECT_EQ(gui.checks[ROAD_ID_MOVE], (row.mode == ROAD_EDIT_MOVE) ? 1 : 0) << "row " << n;
        EXPECT_EQ(gui.checks[ROAD_ID_WIDTH], (row.mode == ROAD_EDIT_WIDTH) ? 1 : 0) << "row " << n;
        ++n;
    }
    struct Width
    {
        const char* text;
        float expected;
    };
    const Width widths[] = {{"3", 3.0f}, {"0", 3.0f}, {"-2", 3.0f}, {"wide", 3.0f}, {"2.5", 2.5f}};
    for (const Width& w : widths)
    {
        Type(*road, ROAD_ID_CURRENT_WIDTH, w.text);
        EXPECT_FLOAT_EQ(road->currentWidth, w.expected) << w.text;
    }
    // Adding with the left button uses the page's width.
    host.clickState = INPUT_STATE_PRESSED;
    host.pickPoint = Vector3(4.0f, 0.0f, 2.0f);
    road->Process();
    ASSERT_EQ(road->ControlPoints().size(), 1u);
    EXPECT_FLOAT_EQ(road->ControlPoints()[0].width, 2.5f);
    road->FillEditorPanel(kPanel);
    EXPECT_EQ(gui.texts[ROAD_ID_CURRENT_WIDTH], "2.500");
    EXPECT_EQ(gui.texts[ROAD_ID_STATE].rfind("1 points", 0), 0u) << gui.texts[ROAD_ID_STATE];
    // Echoes of the page's own check boxes change nothing.
    gui.echo = road;
    road->editMode = ROAD_EDIT_WIDTH;
    road->FillEditorPanel(kPanel);
    EXPECT_GE(gui.echoes, 3);
    EXPECT_EQ(road->editMode, ROAD_EDIT_WIDTH);
}

TEST_F(SceneryPanels, JunctionArmsWaitForARoad)
{
    ZPGoRoadFork* fork = MakeFork();
    ZPGoRoad* road = MakeRoad();
    ASSERT_TRUE(fork && road);
    road->name = "north";
    for (const RoadControlPoint& p : {RoadControlPoint{0, 0, 5, 2}, RoadControlPoint{0, 0, 15, 2}})
        road->AppendControlPoint(p);
    fork->FillEditorPanel(kPanel);
    struct Row
    {
        int32_t id, value, waiting;
    };
    const Row rows[] = {
        {ROADFORK_ID_ARM + 2, 1, 3}, {ROADFORK_ID_ARM, 1, 1},     {ROADFORK_ID_ARM + 2, 0, 1},
        {ROADFORK_ID_ARM, 0, 0},     {ROADFORK_ID_ARM + 3, 1, 4}, {ROADFORK_ID_CANCEL, 1, 0},
        {ROADFORK_ID_ARM + 1, 1, 2},
    };
    int32_t n = 0;
    for (const Row& row : rows)
    {
        Click(*fork, row.id, row.value);
        EXPECT_EQ(fork->linkingArm, row.waiting) << "row " << n;
        EXPECT_EQ(host.selectionEnabled, row.waiting == 0) << "row " << n;
        for (int32_t arm = 1; arm <= ROADFORK_ARMS; ++arm)
            EXPECT_EQ(gui.checks[ROADFORK_ID_ARM + arm - 1], (arm == row.waiting) ? 1 : 0) << "row " << n << " arm " << arm;
        ++n;
    }
    EXPECT_EQ(gui.texts[ROADFORK_ID_STATE], "Arm 2 waits: click a road");
    EXPECT_EQ(gui.texts[ROADFORK_ID_ARM_TEXT + 1], "Arm 2: no road");
    // A click on the road near its first point links it to arm 2.
    host.clickState = INPUT_STATE_PRESSED;
    host.pickObject = road->uid;
    host.pickPoint = Vector3(0.0f, 0.0f, 6.0f);
    fork->Process();
    EXPECT_EQ(fork->linkingArm, 0);
    EXPECT_TRUE(host.selectionEnabled);
    fork->FillEditorPanel(kPanel);
    EXPECT_EQ(gui.texts[ROADFORK_ID_ARM_TEXT + 1], "Arm 2: north, first point");
    EXPECT_EQ(gui.texts[ROADFORK_ID_STATE], "No arm waits");
    EXPECT_EQ(gui.checks[ROADFORK_ID_ARM + 1], 0);
    // Echoes while the page fills change nothing.
    fork->linkingArm = 4;
    gui.echo = fork;
    fork->FillEditorPanel(kPanel);
    EXPECT_GE(gui.echoes, 4);
    EXPECT_EQ(fork->linkingArm, 4);
}

// Every control an object finds by id stands in its layout, and the layout is
// the one the object names for its page.
TEST_F(SceneryPanels, LayoutsHoldEveryControlTheObjectsUse)
{
    ZPGoGrass* grass = MakeGrass();
    ZPGoRoad* road = MakeRoad();
    ZPGoRoadFork* fork = MakeFork();
    ASSERT_TRUE(grass && road && fork);
    struct Page
    {
        ZPIGObject* object;
        int32_t index;
        const char* file;
        std::vector<int32_t> ids;
    };
    const Page pages[] = {
        {grass, 4, "scrollgrass.rs",
         {GRASS_ID_MODELS, GRASS_ID_SORTED, GRASS_ID_RENDERBOX, GRASS_ID_RENDERGRID, GRASS_ID_MAXDIST, GRASS_ID_POLYSIZE,
          GRASS_ID_ATLAS, GRASS_ID_SORTEDLEVEL, GRASS_ID_TEXTURE, GRASS_ID_MODEL, GRASS_ID_GRIDSTEP, GRASS_ID_CORNERS,
          GRASS_ID_TARGET, GRASS_ID_STATE}},
        {grass, 5, "scrollgrassbrush.rs",
         {GRASS_ID_PAINT, GRASS_ID_ERASE, GRASS_ID_RADIUS, GRASS_ID_BRUSHMIN, GRASS_ID_BRUSHMAX}},
        {road, 3, "scrollroad.rs",
         {ROAD_ID_ADD, ROAD_ID_MOVE, ROAD_ID_WIDTH, ROAD_ID_CURRENT_WIDTH, ROAD_ID_TEXTURE, ROAD_ID_REBUILD,
          ROAD_ID_STATE}},
        {fork, 3, "scrollroadfork.rs",
         {ROADFORK_ID_ARM, ROADFORK_ID_ARM + 1, ROADFORK_ID_ARM + 2, ROADFORK_ID_ARM + 3, ROADFORK_ID_ARM_TEXT,
          ROADFORK_ID_ARM_TEXT + 1, ROADFORK_ID_ARM_TEXT + 2, ROADFORK_ID_ARM_TEXT + 3, ROADFORK_ID_CANCEL,
          ROADFORK_ID_REBUILD, ROADFORK_ID_STATE}},
    };
    for (const Page& page : pages)
    {
        EXPECT_EQ(std::string(page.object->GetEditorScrollName(page.index)), std::string("system\\tools\\") + page.file);
        const std::string text = ReadWholeFile(SourceDir() + "/data/System/tools/" + page.file);
        ASSERT_FALSE(text.empty()) << page.file;
        for (int32_t id : page.ids)
        {
            const std::string needle = "id " + std::to_string(id) + ";";
            size_t count = 0;
            for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
                ++count;
            EXPECT_EQ(count, 1u) << page.file << " " << needle;
        }
    }
}

} // namespace
