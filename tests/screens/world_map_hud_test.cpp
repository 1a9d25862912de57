// The world-map HUD: its rules as tables (leader selector, town label, fog
// button, minimap point, end-turn question), and the screen itself over the
// sample layout on a game core with an acting side and its units: the
// selector, the towns, the end-turn attention and question, escape, the
// chat key and the freeze under another screen; and through the game
// core's own services the fog button, the minimap moving the map camera, the
// town arrows centring it, the party bar with the reserve, the pause buttons
// and the help button's counter; the hex under the cursor hovered off the
// HUD's windows.

#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVHelp.h"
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
#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_vector.h"
#include "platform/window/win_window.h"
#include "scene/zp_camera_controller.h"

#include <cmath>
#include <memory>
#include <set>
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

class WorldMapHud : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        SetMinimapFogSetting(0);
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
        SetMinimapFogSetting(0);
        core->worldScene.Units.RemoveAll();
        core->worldScene.Towns.RemoveAll();
        core->worldScene.hexmap = nullptr;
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
    // The world map gets a hex map, and with it the map camera.
    CameraController& UseMap()
    {
        map.SetSize(20, 12);
        core->worldScene.hexmap = &map;
        return map.camera;
    }
    RECT MinimapFrame()
    {
        RECT frame{};
        const ZPUID minimap = Window(hud->windows, 1101);
        EXPECT_TRUE(gui.GetWindowRect(&minimap, &frame));
        return frame;
    }
    // A press of the left button over the point, then its release.
    void PressAt(int32_t x, int32_t y) { gui_test::GuiTest::Click(x, y); }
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

    ZPHexmap map;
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
    EXPECT_EQ(core->View().GetMinimapMode(), 3) << "fog setting 0 gives the core's fog mode 3";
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

TEST_F(WorldMapHud, TheGameCoreInstallsItsOwnServices)
{
    EXPECT_EQ(GetWorldMapHudServices(), &core->worldMapHud);
    core.reset();
    EXPECT_EQ(GetWorldMapHudServices(), nullptr) << "a core gone leaves no services behind";
    core = std::make_unique<GMMRVCORE>();
    core->Screens().InitInterfaces();
    EXPECT_EQ(GetWorldMapHudServices(), &core->worldMapHud);
    hud = Screen<Hud>("WorldMapInterface");
}

TEST_F(WorldMapHud, FogButtonStepsTheSettingAndTheCoreMode)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    const struct
    {
        int32_t settingBefore, settingAfter, mode;
    } cases[] = {{0, 1, 2}, {1, 0, 3}, {5, 0, 3}, {-1, 0, 3}};
    for (const auto& c : cases)
    {
        SetMinimapFogSetting(c.settingBefore);
        core->View().SetMinimapMode(c.settingBefore == 0 ? 3 : 2);
        Click(hud->windows, 1115);
        EXPECT_EQ(GetMinimapFogSetting(), c.settingAfter) << c.settingBefore;
        EXPECT_EQ(core->View().GetMinimapMode(), c.mode) << c.settingBefore;
    }
}

TEST_F(WorldMapHud, TheFogSettingChoosesTheMinimapModeAtOpening)
{
    for (const int32_t setting : {0, 1})
    {
        hud->Close();
        SetMinimapFogSetting(setting);
        core->View().SetMinimapMode(1);
        ASSERT_TRUE(hud->Open());
        EXPECT_EQ(core->View().GetMinimapMode(), setting == 0 ? 3 : 2) << setting;
    }
}

TEST_F(WorldMapHud, MinimapClickAndDragMoveTheMapCamera)
{
    CameraController& camera = UseMap();
    ASSERT_TRUE(hud->Open());
    HexRect extent{};
    map.GetMapExtent(extent);
    const float width = std::trunc(extent.maxX - extent.minX), depth = std::trunc(extent.maxZ - extent.minZ);
    ASSERT_GT(width, 0.0f);
    const RECT frame = MinimapFrame();
    PressAt(frame.left, frame.top);
    EXPECT_FLOAT_EQ(camera.target.x, 0.0f);
    EXPECT_FLOAT_EQ(camera.target.z, depth) << "the top-left corner aims at (0, 0, map depth)";
    EXPECT_TRUE(camera.userMoved);

    // Moved with the button held: the view follows the cursor.
    float want[3];
    const int32_t x = (frame.left + frame.right) / 2, y = (frame.top + frame.bottom) / 2;
    ASSERT_TRUE(Hud::MinimapToWorld(x, y, frame, width, depth, want));
    input.keysDown[1] = true;
    Cursor(x, y);
    Frame(INPUT_STATE_HELD);
    EXPECT_FLOAT_EQ(camera.target.x, want[0]);
    EXPECT_FLOAT_EQ(camera.target.z, want[2]);
    // Moved without it: the view stays.
    input.keysDown[1] = false;
    Cursor(frame.left + 5, frame.bottom - 5);
    Frame();
    EXPECT_FLOAT_EQ(camera.target.x, want[0]) << "a move without the button held";
}

TEST_F(WorldMapHud, MinimapLeavesTheCameraWhileItIsLockedOrWithoutAFogMode)
{
    CameraController& camera = UseMap();
    ASSERT_TRUE(hud->Open());
    const RECT frame = MinimapFrame();
    const struct
    {
        const char* what;
        bool controlEnabled;
        int32_t mode;
    } cases[] = {{"camera control taken", false, 2}, {"fog mode 0", true, 0}, {"fog mode 4", true, 4}};
    for (const auto& c : cases)
    {
        camera.target = Vector3(3.0f, 0.0f, 4.0f);
        camera.controlEnabled = c.controlEnabled;
        core->View().SetMinimapMode(c.mode);
        PressAt(frame.right - 1, frame.bottom - 1);
        EXPECT_FLOAT_EQ(camera.target.x, 3.0f) << c.what;
        EXPECT_FLOAT_EQ(camera.target.z, 4.0f) << c.what;
    }
}

TEST_F(WorldMapHud, TownArrowsCentreTheMapCameraOnTheNextTown)
{
    CameraController& camera = UseMap();
    MRVTOWN first, second, third;
    const struct
    {
        MRVTOWN* town;
        const char* name;
        int32_t hex;
    } towns[] = {{&first, "Highmarch", 25}, {&second, "Lowford", 90}, {&third, "Eastwatch", 130}};
    for (const auto& t : towns)
    {
        t.town->SetSide("empire");
        t.town->name = t.name;
        t.town->hex = t.hex;
        core->worldScene.Towns.Add(t.town->id);
    }
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    ASSERT_EQ(Text(hud->windows, 1530), "Highmarch");
    const struct
    {
        int32_t button;
        const char* shown;
        int32_t hex;
    } steps[] = {{1531, "Lowford", 90}, {1531, "Eastwatch", 130}, {1531, "Highmarch", 25}, {1532, "Eastwatch", 130}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.button) + " to " + step.shown);
        camera.userMoved = false;
        Click(hud->windows, step.button);
        EXPECT_EQ(Text(hud->windows, 1530), step.shown);
        const Vector3 centre = core->worldScene.GetHexCenter(step.hex);
        EXPECT_FLOAT_EQ(camera.target.x, centre.x);
        EXPECT_FLOAT_EQ(camera.target.z, centre.z);
        EXPECT_TRUE(camera.userMoved);
    }
    hud->Close();
    core->worldScene.Towns.RemoveAll();
    core->worldScene.SelectedTownId = ZPUID();
}

TEST_F(WorldMapHud, PartyBarShowsThePartyThenTheReserve)
{
    MRVUNIT& leader = Place("Leader", false);
    ZPUID made;
    std::vector<std::unique_ptr<MRVUNIT>> members;
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(core->CreateUnit("walker", made, false, true, false));
        members.emplace_back(MRVUNIT::FromId(made));
        members.back()->SetSide("empire");
    }
    leader.partyMembers.Add(members[0]->id);
    leader.reserve.Add(members[1]->id);
    leader.reserve.Add(members[2]->id);
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    core->SetSceneSelection(leader.id, false);
    hud->Update();
    ASSERT_EQ(hud->partyList.GetCount(), 3u) << "one party member and two in reserve";
    EXPECT_TRUE(hud->partyList[0] == members[0]->id);
    EXPECT_TRUE(hud->partyList[1] == members[1]->id);
    EXPECT_TRUE(hud->partyList[2] == members[2]->id);
    for (int32_t id : {1401, 1402, 1403})
        EXPECT_TRUE(Shown(hud->windows, id)) << id;
    EXPECT_FALSE(Shown(hud->windows, 1523)) << "the fourth icon is left hidden";
    hud->Close();
    leader.partyMembers.RemoveAll();
    leader.reserve.RemoveAll();
    members.clear();
}

TEST_F(WorldMapHud, PauseButtonsPauseOnTheLocalTurnOnly)
{
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    const int32_t first = gui.GetWindowIndex(&hud->windows[0]);
    core->worldScene.FindPlaySide("empire")->playerType = 0;
    hud->OnGuiEvent(first, 2, 34264503, 0);
    EXPECT_FALSE(core->View().TurnTimer().IsPaused()) << "not the local side's turn";
    core->worldScene.FindPlaySide("empire")->playerType = 1;
    for (int32_t button : {34264502, 34264504})
    {
        core->View().TurnTimer().SetPause(false);
        hud->OnGuiEvent(first, 2, button, 0);
        EXPECT_TRUE(core->View().TurnTimer().IsPaused()) << button;
        EXPECT_TRUE(core->Screens().IsInterfaceOpen("PauseBoxInterface")) << button;
    }
    core->View().TurnTimer().SetPause(false);
}

TEST_F(WorldMapHud, HelpButtonCountsTheHelpScreensOpenings)
{
    auto* help = Screen<GMMRV_HELP_INTERFACE>("HelpInterface");
    ASSERT_NE(help, nullptr);
    const int32_t before = help->openCount;
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    Click(hud->windows, 1612);
    EXPECT_EQ(help->openCount, before + 1);
    help->Close();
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

// The platform's cursor, which the graphics service turns into a view ray;
// put back at the origin, where the other tests find it.
class PlatformCursor
{
public:
    ~PlatformCursor() { ::SetCursorPos(0, 0); }
    void At(int32_t x, int32_t y) { ::SetCursorPos(x, y); }
};

TEST_F(WorldMapHud, TheHexUnderTheCursorIsHoveredOffTheWindowsUntilTheScreenCloses)
{
    UseMap();
    map.RebuildCellLinks();
    map.Rebuild();
    PlatformCursor pointer;
    // The graphics service's screen is smaller than the GUI's here: its
    // cursor stays in the middle of its screen, over the map, while the
    // GUI's cursor goes over the map or over a window. Then a GUI frame to
    // see it, and the screen's frame.
    const int32_t midX = graphics->GetScreenWidth() / 2, midY = graphics->GetScreenHeight() / 2;
    pointer.At(midX, midY);
    const auto guiAt = [&](int32_t x, int32_t y) {
        Cursor(x, y);
        Frame();
        hud->Update();
    };
    // From low above, nearly straight down.
    const auto lookAt = [&](int32_t hex) {
        Vector3 centre;
        ASSERT_TRUE(map.GetCellCenter(uint32_t(hex), centre));
        ASSERT_TRUE(graphics->SetCameraLookAt(centre + Vector3(0.0f, 6.0f, -1.0f), centre, Vector3(0.0f, 1.0f, 0.0f)));
    };
    // The middle of the GUI's screen holds no window of the HUD.
    const int32_t mapX = 640, mapY = 400;
    lookAt(130);
    Cursor(mapX, mapY);
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    EXPECT_EQ(map.GetHoveredCell(), 130) << "the opening switches the hover on";
    for (int32_t hex : {131, 110, 130})
    {
        lookAt(hex);
        guiAt(mapX, mapY);
        EXPECT_EQ(map.GetHoveredCell(), hex);
    }
    // Over the HUD's main panel and over the minimap's own window: no hex,
    // though the map lies under the cursor.
    for (int32_t window : {1130, 1101})
    {
        SCOPED_TRACE(window);
        RECT rect{};
        const ZPUID uid = Window(hud->windows, window);
        ASSERT_TRUE(gui.GetWindowRect(&uid, &rect));
        guiAt(int32_t(rect.left + rect.right) / 2, int32_t(rect.top + rect.bottom) / 2);
        int32_t under = -1;
        EXPECT_TRUE(map.GetCellUnderCursor(under) && under == 130);
        EXPECT_EQ(map.GetHoveredCell(), -1);
        guiAt(mapX, mapY);
        EXPECT_EQ(map.GetHoveredCell(), 130) << "back on the map";
    }
    // Under another screen (one without windows): no hex either.
    ASSERT_TRUE(core->ShowInterface("ScreenTestAsker", true));
    guiAt(mapX, mapY);
    EXPECT_EQ(map.GetHoveredCell(), -1) << "another screen on top";
    core->Screens().CloseInterface("ScreenTestAsker");
    guiAt(mapX, mapY);
    EXPECT_EQ(map.GetHoveredCell(), 130);
    hud->Close();
    EXPECT_EQ(map.GetHoveredCell(), -1) << "no mark stays behind the closed screen";
}

} // namespace

TEST_F(WorldMapHud, EveryClickCommandHasItsOwnIdAndAWindowOrSenderThatUsesIt)
{
    // Ids no HUD window carries: the help screen's context button, the
    // popups' close and the help videos' previous and next.
    const std::set<int32_t> sentByOthers = {90310, 23423424, 33242300, 33242323};
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", true));
    std::set<int32_t> seen;
    for (int32_t control : GMMRV_WORLD_MAP_INTERFACE::ClickCommandIds())
    {
        EXPECT_TRUE(seen.insert(control).second) << control << " has two rows";
        EXPECT_TRUE(sentByOthers.count(control) || Has(hud->windows, control)) << control << " is no window of the HUD";
    }
    for (int32_t control : sentByOthers)
        EXPECT_TRUE(seen.count(control)) << control;
}
