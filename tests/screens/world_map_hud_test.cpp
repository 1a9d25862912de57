// The world-map HUD: its rules as tables (leader selector, town label, fog
// button, minimap point, end-turn question), and the screen itself over the
// sample layout on a game core with an acting side and its units: the
// selector, the towns, the end-turn attention and question, escape, the
// chat key and the freeze under another screen.

#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/screens/gmMRVWorldMapInterface.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVItemDatabase.h"
#include "kernel/zp_globals.h"
#include "screens/front_end_support.h"
#include "kit/core_trace.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Hud = GMMRV_WORLD_MAP_INTERFACE;

TEST(WorldMapHudRules, SelectorShowsCurrentPreviousAndNextByListLength)
{
    const struct
    {
        int32_t count, current;
        Hud::SelectorSlots want;
    } cases[] = {
        {0, 0, {-1, -1, -1}}, {1, 0, {0, -1, -1}}, {2, 0, {0, -1, 1}}, {2, 1, {1, -1, 0}},
        {3, 0, {0, 1, 2}},    {3, 2, {2, 0, 1}},   {5, 4, {4, 0, 3}}, {4, 9, {0, 1, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " leaders, current " + std::to_string(c.current));
        const Hud::SelectorSlots got = Hud::ComputeSelectorSlots(c.count, c.current);
        EXPECT_EQ(got.current, c.want.current);
        EXPECT_EQ(got.next, c.want.next);
        EXPECT_EQ(got.previous, c.want.previous);
    }
}

TEST(WorldMapHudRules, TownNamesOfFourteenBytesAreCutOnACharacterBoundary)
{
    const struct
    {
        const char* name;
        bool keepWhole;
        const char* shown;
    } cases[] = {
        {"Thirteen char", false, "Thirteen char"},
        {"Fourteen chars", false, "Fourteen ch..."},
        {"Fourteen chars", true, "Fourteen chars"},
        {"", false, ""},
        // Eleven bytes end after a whole character: the cut stays at 11.
        {"K\xC3\xA4rntenburgstadt", false, "K\xC3\xA4rntenbur..."},
        // The twelfth byte continues a character: the cut backs off to 10.
        {"Dunkelw\xC3\xB6\xC3\xB6\xC3\xB6ld", false, "Dunkelw\xC3\xB6\xC3\xB6..."},
        {"Abcdefghij\xC3\xB6xyz", false, "Abcdefghij..."},
        {"\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7\xE5\x9F\x8E\xE5\xB8\x82", false, "\xE6\x9D\xB1\xE4\xBA\xAC\xE5\xA4\xA7..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(Hud::ShortTownName(c.name, c.keepWhole).GetText()), c.shown);
    }
}

TEST(WorldMapHudRules, FogButtonAlternatesAndRepairsOtherValues)
{
    const int32_t cases[][2] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {-1, 0}, {INT32_MAX, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Hud::NextFogSetting(c[0]), c[1]) << c[0];
}

TEST(WorldMapHudRules, MinimapCornersAimAtTheMapCornersAndAnEmptyWindowAtNothing)
{
    const RECT window{100, 50, 300, 150};
    const struct
    {
        int32_t x, y;
        float want[3];
    } corners[] = {
        {100, 50, {0.0f, 0.0f, 64.0f}},
        {300, 150, {128.0f, 0.0f, 0.0f}},
        {200, 100, {64.0f, 0.0f, 32.0f}},
        {100, 150, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : corners)
    {
        float got[3] = {-1.0f, -1.0f, -1.0f};
        ASSERT_TRUE(Hud::MinimapToWorld(c.x, c.y, window, 128.0f, 64.0f, got));
        EXPECT_FLOAT_EQ(got[0], c.want[0]) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(got[1], c.want[1]);
        EXPECT_FLOAT_EQ(got[2], c.want[2]) << c.x << "," << c.y;
    }
    for (const RECT& empty : {RECT{10, 10, 10, 90}, RECT{10, 10, 90, 10}, RECT{0, 0, 0, 0}})
    {
        float got[3] = {7.0f, 7.0f, 7.0f};
        EXPECT_FALSE(Hud::MinimapToWorld(10, 10, empty, 128.0f, 64.0f, got));
        EXPECT_EQ(got[0], 7.0f) << "no camera move";
    }
}

TEST(WorldMapHudRules, EndTurnAsksOnlyWithTheSettingOnAndAUnitNotDone)
{
    const struct
    {
        bool found;
        int32_t setting;
        bool notDone;
        bool asks;
    } cases[] = {{false, 0, true, false}, {true, 0, true, false}, {true, 1, true, true},
                 {true, 1, false, false}, {true, 7, true, true},  {false, 1, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Hud::EndTurnAsks(c.found, c.setting, c.notDone), c.asks)
            << c.found << " " << c.setting << " " << c.notDone;
}

// The services the world map does not have yet, as a test sets them.
class FakeHudServices final : public WorldMapHudServices
{
public:
    int32_t fogSetting = 0;
    int32_t fogMode = 1;
    int32_t fogUpdates = 0;
    bool cameraLocked = false;
    std::vector<std::vector<float>> targets;

    intptr_t GetMinimap() override { return 0; }
    int32_t GetFogSetting() override { return fogSetting; }
    void SetFogSetting(int32_t value) override { fogSetting = value; }
    int32_t GetFogMode() override { return fogMode; }
    void SetFogMode(int32_t mode) override { fogMode = mode; }
    void UpdateFog() override { ++fogUpdates; }
    bool IsCameraLocked() override { return cameraLocked; }
    void SetCameraTarget(float x, float y, float z) override { targets.push_back({x, y, z}); }
    void CentreOnTown(const ZPUID&) override {}
    void UseWorldMapSkill(MRVUNIT&, const char*) override {}
};

class WorldMapHud : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        SetWorldMapHudServices(&services);
        core->AttachListener(&trace);
        core->unitDescDatabase = &descs;
        core->itemDatabase = &items;
        descs.SetServices(&items, &skills);
        auto* desc = new MRVUNITDESC();
        desc->id = "walker";
        descs.AddDesc(desc);
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        MRV_PLAYSIDE* side = core->worldScene.GetOrAddPlaySide("empire");
        side->playerType = 1;
        side->SetResourceAmount(MRV_RESOURCE_GOLD, 1250);
        side->SetResourceAmount(MRV_RESOURCE_MIRA, 7);
        core->worldScene.CurrentSide = "empire";
        hud = Screen<Hud>("WorldMapInterface");
    }
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        if (hud)
            hud->Close();
        core->AttachListener(nullptr);
        SetWorldMapHudServices(nullptr);
        core->worldScene.Units.RemoveAll();
        units.clear();
        FrontEndTest::TearDown();
        descs.Clear();
        skills.Clear();
        items.Clear();
    }
    // A living unit of the acting side on the world map; busy units carry
    // the not-done flag on their top action state.
    MRVUNIT& Place(const char* name, bool busy)
    {
        ZPUID made;
        EXPECT_TRUE(core->CreateUnit("walker", made, false, true, false));
        units.emplace_back(MRVUNIT::FromId(made));
        MRVUNIT& unit = *units.back();
        unit.SetSide("empire");
        unit.name = name;
        unit.hp = 10;
        if (busy)
            unit.PushState(1 | 0x10000, 0);
        core->worldScene.AddUnit(unit.id);
        return unit;
    }
    bool Attention(int32_t control)
    {
        const ZPUID window = Window(hud->windows, control);
        return gui.SendMessage(&window, 10501, 0, 0) != 0;
    }
    bool TurnEnded()
    {
        for (const CoreRecord& record : trace.GetRecords())
            if (record.operation == "SaveGame")
                return true;
        return false;
    }

    FakeHudServices services;
    CoreTrace trace;
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    Hud* hud = nullptr;
};

TEST_F(WorldMapHud, OpensOverTheLayoutWithResourcesDaytimeAndNoTowns)
{
    core->timeOfDay = 2;
    core->turnNumber = 5;
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    ASSERT_TRUE(hud->isOpen);
    EXPECT_EQ(Text(hud->windows, 1103), "1250");
    EXPECT_EQ(Text(hud->windows, 1105), "7");
    EXPECT_EQ(Text(hud->windows, 1703), "1250") << "the second row mirrors the first";
    EXPECT_EQ(Text(hud->windows, 1601), "Turn 5");
    EXPECT_EQ(Text(hud->windows, 1530), "No Towns");
    EXPECT_FALSE(Enabled(hud->windows, 1133));
    EXPECT_FALSE(Shown(hud->windows, 1113)) << "the turn owner label is hidden on a local turn";
    EXPECT_FALSE(Shown(hud->windows, 1135));
    EXPECT_FALSE(Shown(hud->windows, 1704)) << "the second row is hidden at build";
    EXPECT_FALSE(Shown(hud->windows, 2008)) << "no network panel outside network games";
    EXPECT_EQ(services.fogMode, 3) << "fog setting 0 gives the core's fog mode 3";
}

TEST_F(WorldMapHud, LeaderSelectorShowsIconsByTheNumberOfLeaders)
{
    const struct
    {
        int32_t count;
        bool current, next, previous;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, false, true}, {3, true, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " leaders");
        hud->Close();
        core->worldScene.Units.RemoveAll();
        units.clear();
        for (int32_t i = 0; i < c.count; ++i)
            Place(("Leader " + std::to_string(i)).c_str(), false);
        ASSERT_TRUE(hud->Open());
        EXPECT_EQ(Shown(hud->windows, 1510), c.current);
        EXPECT_EQ(Shown(hud->windows, 1511), c.next);
        EXPECT_EQ(Shown(hud->windows, 1512), c.previous);
        EXPECT_EQ(Text(hud->windows, 1513), c.count ? "Leader 0" : "empire");
    }
}

TEST_F(WorldMapHud, EndTurnAttentionFollowsTheUnitsLeftToMove)
{
    MRVUNIT& unit = Place("Walker", true);
    ASSERT_TRUE(hud->Open());
    EXPECT_FALSE(Attention(1112)) << "a unit with something to do";
    unit.ResetStates(false);
    hud->Update();
    EXPECT_TRUE(Attention(1112)) << "every unit done";
}

TEST_F(WorldMapHud, EndTurnQuestionFollowsTheSetting)
{
    kernel.CreateScriptVariable("bConfirmEndTurn", "int", 1, 0);
    const struct
    {
        int32_t setting;
        bool busy;
        bool asks;
    } cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.setting) + (c.busy ? " busy" : " done"));
        core->CloseAllInterfaces(nullptr);
        hud->Close();
        core->worldScene.Units.RemoveAll();
        units.clear();
        trace.ClearRecords();
        kernel.SetIntVar("bConfirmEndTurn", c.setting);
        Place("Walker", c.busy);
        core->worldScene.CurrentSide = "empire";
        ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
        hud->Update();
        Click(hud->windows, 1112);
        EXPECT_EQ(BoxOpen(), c.asks);
        EXPECT_EQ(TurnEnded(), !c.asks);
        if (c.asks)
        {
            // The answer "yes" comes back from the box to the first window.
            AnswerBox(GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(1));
            EXPECT_TRUE(TurnEnded());
        }
    }
}

TEST_F(WorldMapHud, EscapeAndTheMenuButtonOpenTheGameMenu)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    hud->OnEscape();
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("GameMenuInterface"));
    core->Screens().CloseInterface("GameMenuInterface");
    Click(hud->windows, 1551);
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("GameMenuInterface"));
}

TEST_F(WorldMapHud, FogButtonStepsTheSettingAndTheCoreMode)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    const struct
    {
        int32_t settingBefore, settingAfter, mode;
    } cases[] = {{0, 1, 2}, {1, 0, 3}, {5, 0, 3}};
    for (const auto& c : cases)
    {
        services.fogSetting = c.settingBefore;
        services.fogMode = c.settingBefore == 0 ? 3 : 2;
        Click(hud->windows, 1115);
        EXPECT_EQ(services.fogSetting, c.settingAfter) << c.settingBefore;
        EXPECT_EQ(services.fogMode, c.mode) << c.settingBefore;
    }
}

TEST_F(WorldMapHud, MinimapClickMovesTheCameraOnlyWhenAllowed)
{
    ASSERT_TRUE(hud->Open());
    hud->mapWidth = 100.0f;
    hud->mapDepth = 50.0f;
    RECT frame{};
    const ZPUID minimap = Window(hud->windows, 1101);
    ASSERT_TRUE(gui.GetWindowRect(&minimap, &frame));
    services.fogMode = 1;
    EXPECT_TRUE(hud->MoveCameraToMinimapPoint(frame.left, frame.top));
    ASSERT_EQ(services.targets.size(), 1u);
    EXPECT_EQ(services.targets[0], (std::vector<float>{0.0f, 0.0f, 50.0f}));
    services.cameraLocked = true;
    EXPECT_FALSE(hud->MoveCameraToMinimapPoint(frame.right, frame.bottom));
    services.cameraLocked = false;
    services.fogMode = 0;
    EXPECT_FALSE(hud->MoveCameraToMinimapPoint(frame.right, frame.bottom));
    EXPECT_EQ(services.targets.size(), 1u);
}

TEST_F(WorldMapHud, ChatKeyAndRefreshWaitWhileAnotherScreenIsOnTop)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    const int32_t first = gui.GetWindowIndex(&hud->windows[0]);
    hud->OnGuiEvent(first, 6, 'T', 0);
    EXPECT_TRUE(hud->focusChatRequest) << "'T' while the HUD is on top";
    hud->Update();
    EXPECT_FALSE(hud->focusChatRequest);

    ASSERT_TRUE(core->ShowInterface("GameMenuInterface", true));
    hud->OnGuiEvent(first, 6, 'T', 0);
    EXPECT_FALSE(hud->focusChatRequest) << "'T' under another screen";
    core->worldScene.FindPlaySide("empire")->SetResourceAmount(MRV_RESOURCE_GOLD, 9);
    hud->Update();
    EXPECT_EQ(Text(hud->windows, 1103), "1250") << "the HUD is frozen under another screen";
    core->Screens().CloseInterface("GameMenuInterface");
    hud->Update();
    EXPECT_EQ(Text(hud->windows, 1103), "9");
}

TEST_F(WorldMapHud, LeaderButtonsPastTheListSelectNothing)
{
    Place("A", false);
    Place("B", false);
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    hud->leaderIndex = 1;
    hud->OnGuiEvent(0, 2, 1301, 0);
    EXPECT_TRUE(core->worldScene.GetActiveUnit() == units[1]->id) << "counted from the current leader";
    hud->leaderIndex = 1;
    hud->OnGuiEvent(0, 2, 1302, 0);
    EXPECT_TRUE(core->worldScene.GetActiveUnit().IsNull()) << "past the end of the list";
}

TEST_F(WorldMapHud, TownLabelShowsTheSidesTownCutUnlessUtf8TextsIsSet)
{
    const struct
    {
        const char* name;
        bool utf8Setting;
        const char* shown;
    } cases[] = {
        {"Thirteen char", false, "Thirteen char"},
        {"Fourteen chars", false, "Fourteen ch..."},
        {"Abcdefghij\xC3\xB6xyz", false, "Abcdefghij..."},
        // From here on the setting exists.
        {"Fourteen chars", true, "Fourteen chars"},
        {"Abcdefghij\xC3\xB6xyz", true, "Abcdefghij\xC3\xB6xyz"},
    };
    bool settingMade = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        hud->Close();
        if (c.utf8Setting && !settingMade)
        {
            kernel.CreateScriptVariable("Utf8Texts", "int", 1, 0);
            settingMade = true;
        }
        MRVTOWN town;
        town.SetSide("empire");
        town.name = c.name;
        core->worldScene.Towns.RemoveAll();
        core->worldScene.Towns.Add(town.id);
        ASSERT_TRUE(hud->Open());
        EXPECT_EQ(Text(hud->windows, 1530), c.shown);
        ZPUID open;
        EXPECT_TRUE(core->GetOpenTownId(open) && open == town.id) << "the shown town is the core's open town";
        hud->Close();
        core->worldScene.Towns.RemoveAll();
        core->worldScene.SelectedTownId = ZPUID();
    }
}

} // namespace
