// The core's small services: whether the world map takes input, the network
// wait, the side's capital, the sound switch, the skill line of the battle
// log, the town screens' slot holder and the references that follow a unit
// that takes another's place.

#include "game/ai/gmMRVLogic.h"
#include "game/scene/gmMRVTown.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_translate.h"
#include "kit/core_trace.h"
#include "net/zp_net_lobby_manager.h"
#include "platform/dsound/dsound_control.h"
#include "side_test_support.h"
#include "sound/zp_sound_service.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using side_test::SideWorld;

// Each case starts from a world where input is free and changes one thing, so a wrong answer
// points at that thing alone.
TEST(CoreServices, TheWorldMapTakesInputOnlyWhenNothingHoldsIt)
{
    struct Case
    {
        const char* what;
        // Runs on the core after the free state is set up and just before the question is asked.
        std::function<void(GMMRVCORE&)> change;
        bool free;
    };
    const Case cases[] = {
        {"nothing holds it", [](GMMRVCORE&) {}, true},
        {"a script holds the game", [](GMMRVCORE& c) { c.worldScriptSuspended = true; }, false},
        {"no scene input", [](GMMRVCORE& c) { c.cameraControlEnabled = false; }, false},
        {"a screen holds the camera", [](GMMRVCORE& c) { c.Screens().LockCameraControl(); }, false},
        {"a script camera", [](GMMRVCORE& c) { c.scriptedCamera = true; }, false},
        {"a blocking world-map quest waits", [](GMMRVCORE& c) {
             // Status, blocking and holdState are set together, so the case shows that a quest
             // with all three holds the map, not which of them would be enough alone.
             HexmapQuest quest;
             quest.status = 1;
             quest.blocking = 1;
             quest.state.holdState = 1;
             c.worldScene.hexmap->quests.Add(quest);
         }, false},
        {"a lock undone", [](GMMRVCORE& c) {
             // The lock and its undoing must cancel out: the expected answer is the same as for
             // the untouched world.
             c.Screens().LockCameraControl();
             c.Screens().UnlockCameraControl();
         }, true},
    };
    for (const Case& c : cases)
    {
        SideWorld world;
        ZPHexmap map;
        // The map is declared after the world and is destroyed before it. The pointer therefore
        // goes back to null at the end of each pass, or the world's destructor would run with a
        // pointer to a dead map.
        world.core.worldScene.hexmap = &map;
        // Must come before the change: the "no scene input" case clears this flag, and setting it
        // afterwards would undo the case.
        world.core.cameraControlEnabled = true;
        c.change(world.core);
        EXPECT_EQ(world.core.IsWorldMapInputFree(), c.free) << c.what;
        world.core.worldScene.hexmap = nullptr;
    }
}

// A session manager that reports the game held.
struct HeldLobbies : LobbyManager
{
    // Needs no real connection: the base gets a null pointer and a default host, and only the
    // answer about the hold is replaced.
    HeldLobbies() : LobbyManager(nullptr, LobbyManagerHost()) {}
    bool IsGameOnHold() override { return held; }
    bool held = true;
};

// Three separate sources can make the core wait: the battle, the player list and the session
// manager. Each is set alone in one case; the last case sets all three with networkGame 0 and
// still expects no waiting.
TEST(CoreServices, TheNetworkWaitsOnlyInANetworkGame)
{
    struct Case
    {
        const char* what;
        int32_t network;
        bool battleHold, waitingPlayers, sessionHold;
        bool waiting;
    };
    const Case cases[] = {
        {"a network game going on", 1, false, false, false, false},
        {"the battle's hold", 1, true, false, false, true},
        {"waiting for the players", 1, false, true, false, true},
        {"the session holds the game", 1, false, false, true, true},
        {"alone, with every hold set", 0, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SideWorld world;
        world.core.networkGame = c.network;
        world.core.Battle().networkHold = c.battleHold;
        world.core.Net().netWaitingPlayers = c.waitingPlayers;
        auto lobbies = std::make_unique<HeldLobbies>();
        lobbies->held = c.sessionHold;
        // The world's own manager is kept aside while the fake one stands in. Moving it back at
        // the end of the pass destroys the fake, so the world is torn down with the manager it was
        // made with.
        std::unique_ptr<LobbyManager> own = std::move(world.core.Net().lobbyManager);
        world.core.Net().lobbyManager = std::move(lobbies);
        EXPECT_EQ(world.core.IsNetworkWaiting(), c.waiting) << c.what;
        world.core.Net().lobbyManager = std::move(own);
    }
}

// Side names are compared without regard to case: the capital says "Empire", the side is "empire"
// and the question is "EMPIRE".
TEST(CoreServices, TheTownOfASideIsItsCapital)
{
    SideWorld world;
    world.Side("empire", 1);
    world.Side("elves", 0);
    MRVTOWN village, capital, foreign;
    village.side = "empire";
    capital.side = "Empire";
    capital.capital = true;
    foreign.side = "elves";
    foreign.capital = true;
    // The village goes in before the capital, so a search that stopped at the empire's first town
    // would return the wrong one.
    for (MRVTOWN* town : {&village, &capital, &foreign})
        world.core.worldScene.Towns.Add(town->GetId());
    EXPECT_EQ(world.core.GetTown("EMPIRE"), &capital);
    EXPECT_EQ(world.core.GetTown("elves"), &foreign);
    // No town belongs to this side, and the answer is null rather than some other side's capital.
    EXPECT_EQ(world.core.GetTown("undead"), nullptr);
    // Without a name the acting side's.
    world.core.worldScene.CurrentSide = "elves";
    EXPECT_EQ(world.core.GetTown(nullptr), &foreign);
    // A side without a capital has no town, whatever else it holds.
    capital.capital = false;
    // The village still belongs to the empire here, yet it does not stand in for the capital.
    EXPECT_EQ(world.core.GetTown("empire"), nullptr);
    // The towns are locals declared after the world and die before it, so their ids leave the list
    // first.
    world.core.worldScene.Towns.RemoveAll();
}

TEST(CoreServices, TheSoundSwitchReachesTheSoundServiceAndTheLandSounds)
{
    DsOptions options;
    options.backend = DsBackendKind::Recording;
    // The options must be in force before Init, so that the service starts on the recording
    // backend and not on a real device.
    DsScopedOptions useOptions(options);
    SoundService sound;
    ASSERT_TRUE(sound.Init());
    ScopedGlobal<SoundService> useSound(g_soundService, &sound);
    SideWorld world;
    ZPHexmap map;
    world.core.worldScene.hexmap = &map;
    ASSERT_TRUE(world.core.IsSoundEnabled()) << "bNoSound is not set";

    // One call has to reach three places: the service, the map's ambient sounds and the core's own
    // answer.
    world.core.SetSoundEnabled(false);
    EXPECT_FALSE(sound.IsEnabled());
    EXPECT_EQ(map.ambientOn, 0);
    EXPECT_FALSE(world.core.IsSoundEnabled());
    // The same state again changes nothing, even where it differs.
    sound.SetEnabled(true);
    // The core compares the request with its own state, not with the service's. It is already off,
    // so the call leaves the service on, although the service was switched behind its back.
    world.core.SetSoundEnabled(false);
    EXPECT_TRUE(sound.IsEnabled());
    // Puts the service back in step with the core; otherwise the next check would pass without the
    // switch doing anything.
    sound.SetEnabled(false);

    world.core.SetSoundEnabled(true);
    EXPECT_TRUE(sound.IsEnabled());
    EXPECT_EQ(map.ambientOn, 1);
    EXPECT_TRUE(world.core.IsSoundEnabled());
    world.core.worldScene.hexmap = nullptr;
}

TEST(CoreServices, ASkillUseWritesItsLogLineAndFloatsOverTheTarget)
{
    TempDir folder;
    TRANSLATE texts;
    // The template names attacker, skill and target, so the line expected below also proves that
    // each value lands in its own place.
    ASSERT_TRUE(texts.LoadTextFile(
        folder.Write("rules.txt", "sid_log_skill \"$(attacker) uses $(skill) on $(target)\"\n").c_str()));
    ScopedGlobal<TRANSLATE> useTexts(g_translate, &texts);
    SideWorld world;
    MRVUNIT& caster = world.Make("walker");
    caster.name = "Aldric";
    MRVUNIT& target = world.Make("walker", "grunt_7");
    // Drops whatever making the units recorded, so that the counts below belong to the three calls
    // alone.
    TraceOf(world.core).ClearRecords();
    // Only this call is complete. The next one lacks the caster and the last one the skill, and
    // neither may add a log line or a floating text.
    world.core.LogSkillUse(&target, &caster, "Battle Cry");
    world.core.LogSkillUse(&target, nullptr, "Battle Cry");
    world.core.LogSkillUse(&target, &caster, nullptr);
    std::vector<std::string> lines, floating;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
    {
        if (r.operation == "ArenaPrintf")
            lines.push_back(r.args);
        if (r.operation == "ShowBattleMessage")
            floating.push_back(r.args);
    }
    ASSERT_EQ(lines.size(), 1u) << "a missing argument writes nothing";
    // The unit without a name shows its unique name.
    EXPECT_NE(lines[0].find("Aldric uses Battle Cry on grunt_7"), std::string::npos) << lines[0];
    ASSERT_EQ(floating.size(), 1u);
    EXPECT_NE(floating[0].find("Battle Cry"), std::string::npos) << floating[0];

    // Hides the text service set above until the test ends; the two scopes then unwind in reverse
    // order.
    ScopedGlobal<TRANSLATE> noTexts(g_translate, nullptr);
    TraceOf(world.core).ClearRecords();
    world.core.LogSkillUse(&target, &caster, "Battle Cry");
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        EXPECT_NE(r.operation, "ArenaPrintf") << "no line without the text service";
}

TEST(CoreServices, ThePlaceholderUnitIsMadeOnceWithOneHitPoint)
{
    SideWorld world;
    // The first call makes the unit and later calls must return the same id, so callers can
    // compare against it.
    const ZPUID first = world.core.GetPlaceholderUnitId();
    const MRVUNIT* unit = MRVUNIT::FromId(first);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->hp, 1);
    EXPECT_EQ(world.core.GetPlaceholderUnitId(), first);
}

// A node that keeps the pairs it is told to replace.
class ReplaceRecorder : public MRVLOGICNODE
{
public:
    void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId) override
    {
        pairs.emplace_back(oldId, newId);
        // The base still does its own replacement, so the node behaves like an ordinary one apart
        // from the record.
        MRVLOGICNODE::ReplaceUnitId(oldId, newId);
    }
    std::vector<std::pair<ZPUID, ZPUID>> pairs;
};

// The id has to travel from one call on the core to the side's own tree, the battle's tree and the
// cover unit.
TEST(CoreServices, AReplacedUnitsIdReachesTheCoverAndEveryOpponentTree)
{
    SideWorld world;
    MRV_PLAYSIDE& elves = world.Side("elves", 0);
    auto sideLogic = std::make_shared<GMMRVLOGIC>();
    // The test keeps this pointer only to read the pairs back and does not delete the node.
    auto* sideNode = new ReplaceRecorder();
    sideLogic->SetRoot(sideNode);
    elves.logicOwner = sideLogic;
    world.core.Battle().battleLogicComputer = std::make_shared<GMMRVLOGIC>();
    auto* battleNode = new ReplaceRecorder();
    world.core.Battle().battleLogicComputer->SetRoot(battleNode);
    MRVUNIT& old = world.Make("walker");
    MRVUNIT& replacement = world.Make("walker");
    MRVUNIT& other = world.Make("walker");

    world.core.coverUnit = old.id;
    world.core.ReplaceUnitId(old.id, replacement.id);
    EXPECT_EQ(world.core.coverUnit, replacement.id);
    ASSERT_EQ(sideNode->pairs.size(), 1u);
    EXPECT_EQ(sideNode->pairs[0].first, old.id);
    EXPECT_EQ(sideNode->pairs[0].second, replacement.id);
    EXPECT_EQ(battleNode->pairs.size(), 1u);

    // Another cover unit stays.
    world.core.coverUnit = other.id;
    // The trees are told again, but the cover unit changes only when it equals the old id.
    world.core.ReplaceUnitId(old.id, replacement.id);
    EXPECT_EQ(world.core.coverUnit, other.id);
    // Drops the side's share of the tree. The local pointer is then released before the world,
    // which was declared earlier.
    elves.logicOwner.reset();
}

TEST(CoreServices, AMorphMovesTheOpponentTreesToTheCopy)
{
    SideWorld world;
    world.AddDesc("wolf_form");
    // The morph is made in the arena: the mode is set and the druid stands in the arena scene
    // before the call.
    world.core.gameMode = MRV_GAME_MODE_ARENA;
    world.core.Battle().battleLogicLocal = std::make_shared<GMMRVLOGIC>();
    auto* node = new ReplaceRecorder();
    world.core.Battle().battleLogicLocal->SetRoot(node);
    MRVUNIT& druid = world.Make("walker", "druid");
    druid.hp = 10;
    world.core.arenaScene.AddUnit(druid.id);
    MRVUNIT* morph = world.core.ReplaceByMorph(druid, "wolf_form");
    ASSERT_NE(morph, nullptr);
    // The first pair must lead from the druid to the copy; further pairs are allowed.
    ASSERT_FALSE(node->pairs.empty());
    EXPECT_EQ(node->pairs[0].first, druid.id);
    EXPECT_EQ(node->pairs[0].second, morph->id);
    world.core.arenaScene.Units.RemoveAll();
}

} // namespace
