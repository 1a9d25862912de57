// The turn and daytime cycle: income on the first and later turns, the
// computer income by difficulty and game kind, the time of day, the
// next-side lock, the order of the sides and the automatic save.
#include "core/side_test_support.h"
#include "kit/core_trace.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using side_test::SideWorld;

// Empty args match any arguments of the operation, so this cannot ask for a record whose arguments
// are empty. The record is only read, not cleared.
bool Recorded(const GMMRVCORE& core, const std::string& operation, const std::string& args = "")
{
    for (const CoreRecord& r : TraceOf(core).GetRecords())
        if (r.operation == operation && (args.empty() || r.args == args))
            return true;
    return false;
}

// Each row follows one side's gold through two turns. The first turn uses the first-turn percent,
// the second the income percent, and on a single map the second also uses the difficulty for a
// computer side. Divisions drop the fraction: 7 x 150 / 100 gives 10, so 7 becomes 17, while the
// hot-seat row adds a plain 7 and ends at 14. The negative row loses 7 of its 100, then 7 x 50 /
// 100 = 3, which leaves 93 and 90.
TEST(CoreTurns, IncomeOnTheFirstAndLaterTurns)
{
    const struct
    {
        const char* what;
        // 1 is a human side and 0 a computer side, here and in the calls of Side below.
        int32_t playerType;
        int32_t gameType;
        // The income put into the gold counter before each of the two turns.
        int32_t base;
        int32_t first;   // first-turn percent
        int32_t percent; // income percent
        int32_t turn1;   // the amount after turn 1
        int32_t turn2;   // after turn 2
    } cases[] = {
        {"a human side: the first-turn percent, then the income percent", 1, 1, 100, 150, 50, 150, 200},
        {"a computer side on a single map: 7 x 150 / 100", 0, 1, 7, 100, 100, 7, 17},
        {"the same side in a hot-seat game", 0, 2, 7, 100, 100, 7, 14},
        {"the first turn knows no difficulty", 0, 1, 10, 100, 100, 10, 25},
        {"a negative income never takes the amount below 0", 1, 1, -7, 100, 50, 93, 90},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideWorld world;
        world.core.gameType = c.gameType;
        world.core.difficulty = 2;
        // The multiplier is read from the entry that the difficulty selects, so the index here
        // must match the 2 set above.
        world.core.Turns().difficultyRules[2].incomeMult = 150;
        MRV_PLAYSIDE& side = world.Side("undead", c.playerType);
        // Gives the side a unit, so that it counts as living when the turn starts.
        world.Place("undead");
        side.turnCounters[MRV_RESOURCE_GOLD] = c.base;
        side.firstTurnIncomePercent = c.first;
        side.incomePercent = c.percent;
        // A negative income needs something to take from; the other rows start with no gold of
        // their own.
        if (c.base < 0)
            side.SetResourceAmount(MRV_RESOURCE_GOLD, 100);
        // True marks the start of the mission: this is turn 1 and the first-turn percent applies.
        world.core.Turns().StartTurn(true);
        EXPECT_EQ(world.core.turnNumber, 1);
        EXPECT_EQ(side.GetResourceAmount(MRV_RESOURCE_GOLD), c.turn1);
        EXPECT_EQ(side.turnCounters[MRV_RESOURCE_GOLD], 0) << "the map objects count the income again";
        // The start of the turn has paid out the counter and cleared it. Without filling it again
        // the second turn would bring nothing.
        side.turnCounters[MRV_RESOURCE_GOLD] = c.base;
        world.core.Turns().StartTurn(false);
        EXPECT_EQ(world.core.turnNumber, 2);
        EXPECT_EQ(side.GetResourceAmount(MRV_RESOURCE_GOLD), c.turn2);
    }
}

// The order is part of the contract: all income is paid and announced first, then the turn is
// announced, and only then does a side begin to play. The elves get their grove mana although they
// have no unit and are reported destroyed in the same turn.
TEST(CoreTurns, TheIncomeSendsGetResourceBeforeTheTurnEvent)
{
    SideWorld world;
    world.core.gameType = 1;
    MRV_PLAYSIDE& empire = world.Side("empire", 1);
    MRV_PLAYSIDE& elves = world.Side("elves", 0);
    world.core.worldScene.PlayerSide = "empire";
    empire.turnCounters[MRV_RESOURCE_GOLD] = 10;
    empire.turnCounters[MRV_RESOURCE_DEATH_MANA] = 2;
    elves.turnCounters[MRV_RESOURCE_GROVE_MANA] = 3;
    world.Place("empire");
    world.core.Turns().StartTurn(true);
    EXPECT_EQ(world.Events(), (std::vector<std::string>{
                                  "GetResource|empire|gold|10",
                                  "GetResource|empire|death_mana|2",
                                  "GetResource|elves|grove_mana|3",
                                  "Turn|||1",
                                  // Neither has a town or a unit: the turn's
                                  // start says so, and again the clean-up
                                  // after the empire's bookkeeping.
                                  "Side Destroyed|neutral||0",
                                  "Side Destroyed|elves||0",
                                  "Side Destroyed|neutral||0",
                                  "Side Destroyed|elves||0",
                                  "SideTurn|empire||1",
                                  "PlayerTurn|||1",
                              }));
    // Only the gold is in this number; the 2 death mana gathered in the same turn do not raise it
    // to 12.
    EXPECT_EQ(empire.GetStatistic(13), 10) << "the income counts as gathered";
    EXPECT_STREQ(world.core.playerRaceName.GetText(), "empire");
    EXPECT_STREQ(world.core.worldScene.CurrentSide.GetText(), "empire");
}

// The time of day moves on by one with each new game turn and wraps after 3. From 1 it goes 2, 3,
// 0 and back to 1.
TEST(CoreTurns, FourGameTurnsBringTheSameTimeOfDay)
{
    SideWorld world;
    world.core.gameType = 1;
    world.Side("empire", 1);
    world.core.worldScene.PlayerSide = "empire";
    world.Place("empire");
    world.core.timeOfDay = 1;
    // A value that a restarted blend would not have, so an untouched blend can be told from one
    // set to 0.
    world.core.Turns().daytimeBlend = 3.0f;
    world.core.Turns().StartTurn(true);
    EXPECT_EQ(world.core.timeOfDay, 1) << "the mission start keeps the time of day";
    EXPECT_EQ(world.core.Turns().daytimeBlend, 3.0f);
    const int32_t expected[] = {2, 3, 0, 1};
    for (int32_t step = 0; step < 4; ++step)
    {
        // Set again in every step, since the step before left 0 and a missing reset would
        // otherwise go unnoticed.
        world.core.Turns().daytimeBlend = 3.0f;
        // The empire is the only living side, so each end of its turn also starts a new game turn:
        // step 0 leads to turn 2, step 3 to turn 5.
        world.core.Turns().RequestEndTurn();
        EXPECT_EQ(world.core.turnNumber, step + 2);
        EXPECT_EQ(world.core.timeOfDay, expected[step]) << step;
        EXPECT_EQ(world.core.Turns().daytimeBlend, 0.0f) << "a new time of day blends from the start";
    }
}

TEST(CoreTurns, OneLivingSideStartsANewGameTurnAtEveryEnd)
{
    SideWorld world;
    world.core.gameType = 1;
    world.Side("empire", 1);
    world.Side("elves", 0);
    world.core.worldScene.PlayerSide = "empire";
    world.Place("empire");
    world.core.Turns().StartTurn(true);
    // Reading the events empties the list, so the mission's start does not show up in the
    // comparison below.
    world.Events();
    // This one call runs the whole cycle: the empire's end, the neutral side's bookkeeping, the
    // new game turn and the empire's next start.
    world.core.Turns().RequestEndTurn();
    EXPECT_EQ(world.Events(), (std::vector<std::string>{
                                  "End Turn|||0",
                                  // The clean-up after the neutral side's
                                  // bookkeeping, the turn's start, the
                                  // clean-up after the empire's.
                                  "Side Destroyed|neutral||0",
                                  "Side Destroyed|elves||0",
                                  "Turn|||2",
                                  "Side Destroyed|neutral||0",
                                  "Side Destroyed|elves||0",
                                  "Side Destroyed|neutral||0",
                                  "Side Destroyed|elves||0",
                                  "SideTurn|empire||2",
                                  "PlayerTurn|||2",
                              }))
        << "the elves have no units and no towns: they do not play";
    EXPECT_EQ(world.core.turnNumber, 2);
    EXPECT_TRUE(Recorded(world.core, "GiveTurnExperience"));
    EXPECT_TRUE(Recorded(world.core, "UpgradeNeutralTowns"));
}

// The turn number rises only when the round comes back to the first side, not at every end of a
// turn.
TEST(CoreTurns, EveryLivingSidePlaysOncePerGameTurn)
{
    SideWorld world;
    world.core.gameType = 1;
    world.Side("empire", 1);
    world.Side("elves", 0);
    world.Side("undead", 0);
    world.core.worldScene.PlayerSide = "empire";
    world.Place("empire");
    // The undead get their unit before the elves, yet the elves play first: the order is that in
    // which the sides were added, not that of their units.
    world.Place("undead");
    world.Place("elves");
    world.core.Turns().StartTurn(true);
    // The mission's start already gives the first side its turn, so the list begins with it and
    // three ends complete the round.
    std::vector<std::string> order{world.core.playerRaceName.GetText()};
    for (int32_t i = 0; i < 3; ++i)
    {
        world.core.Turns().RequestEndTurn();
        order.push_back(world.core.playerRaceName.GetText());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"empire", "elves", "undead", "empire"}));
    EXPECT_EQ(world.core.turnNumber, 2);
    // One event for the start and one for each of the three ends; the neutral side gets none.
    EXPECT_EQ(world.Events("SideTurn").size(), 4u);
    EXPECT_EQ(world.Events("PlayerTurn").size(), 0u) << "Events() above emptied the list";
}

// While the lock is set, a start of a turn is dropped but an end of a turn is kept as a request.
// Clearing the lock carries the request out within the same call.
TEST(CoreTurns, TheLockHoldsTheCycleUntilItIsCleared)
{
    SideWorld world;
    world.core.gameType = 1;
    world.Side("empire", 1);
    world.core.worldScene.PlayerSide = "empire";
    world.Place("empire");
    world.core.Turns().StartTurn(true);
    world.Events();
    world.core.Turns().LockNextPlaySide(true);
    world.core.Turns().StartTurn(false);
    EXPECT_EQ(world.core.turnNumber, 1) << "no turn starts while locked";
    // Two ends under the lock leave one request, because it is a flag and not a count; after the
    // lock is cleared the turn is 2, not 3.
    world.core.Turns().EndTurn();
    world.core.Turns().EndTurn();
    EXPECT_EQ(world.core.turnNumber, 1);
    EXPECT_TRUE(world.core.Turns().endTurnRequested);
    // Even the "End Turn" event is held back until the end really takes place.
    EXPECT_TRUE(world.Events().empty());
    world.core.Turns().LockNextPlaySide(false);
    EXPECT_EQ(world.core.turnNumber, 2) << "the turn ends once";
    EXPECT_FALSE(world.core.Turns().endTurnRequested);
    EXPECT_EQ(world.Events("End Turn").size(), 1u);
    // The request was used up by the first clearing, so nothing is left to carry out.
    world.core.Turns().LockNextPlaySide(false);
    EXPECT_EQ(world.core.turnNumber, 2) << "clearing again changes nothing";
}

// The save depends on the row; the rest must hold in each of them, network game or not: the
// targeting is dropped, and the selected unit is remembered and selected again when the side's
// next turn comes.
TEST(CoreTurns, TheEndOfATurnRemembersTheSelectionAndSavesOutsideNetworkGames)
{
    const struct
    {
        const char* what;
        bool network;
        // When false the variable is never created, which is not the same as a value of 0: the
        // first row saves, the third does not. The network row leaves it unknown too, so only the
        // network game can be what stops the save there.
        bool settingKnown;
        int32_t setting;
        bool saved;
    } cases[] = {
        {"no setting: on", false, false, 0, true},
        {"bAutoSave 1", false, true, 1, true},
        {"bAutoSave 0", false, true, 0, false},
        {"a network game", true, false, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZP_COMPILER compiler;
        ZP_CPU kernel{&compiler};
        // The kernel is in place before the world is made and is taken away after the world is
        // gone.
        ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
        if (c.settingKnown)
        {
            // The variable has to exist before a value is set in it.
            kernel.CreateScriptVariable("bAutoSave", "int", 1, 0);
            kernel.SetIntVar("bAutoSave", c.setting);
        }
        SideWorld world;
        world.core.gameType = 1;
        world.core.networkGame = c.network ? 1 : 0;
        MRV_PLAYSIDE& empire = world.Side("empire", 1);
        world.core.worldScene.PlayerSide = "empire";
        world.Place("empire");
        // A second unit is the one selected, so remembering the side's first unit by default would
        // not pass.
        MRVUNIT& chosen = world.Place("empire");
        world.core.Turns().StartTurn(true);
        world.core.worldScene.SetActiveUnit(chosen.id);
        // A target choice left open when the turn ends; both of its parts must be cleared.
        world.core.mapTargetingMode = 1;
        world.core.pendingTarget = chosen.id;
        world.core.Turns().RequestEndTurn();
        EXPECT_EQ(Recorded(world.core, "SaveGame", "autosave.dat"), c.saved);
        EXPECT_EQ(world.core.mapTargetingMode, 0);
        EXPECT_TRUE(world.core.pendingTarget.IsNull());
        EXPECT_EQ(empire.rememberedUnit, chosen.id);
        EXPECT_EQ(world.core.worldScene.GetActiveUnit(), chosen.id) << "the side's turn selects it again";
    }
}

TEST(CoreTurns, TheSoundsOfAHumanSidesTurn)
{
    SideWorld world;
    world.core.gameType = 1;
    world.Side("empire", 1);
    world.core.worldScene.PlayerSide = "empire";
    world.Place("empire");
    world.core.Turns().StartTurn(true);
    // Drops the sounds of the mission's start, so only those of the one EndTurn call are counted.
    TraceOf(world.core).ClearInterfaceSounds();
    // With a single living side the call both ends its turn and begins its next one, so both
    // sounds come from it, and their order counts.
    world.core.Turns().EndTurn();
    const auto& sounds = TraceOf(world.core).GetInterfaceSounds();
    ASSERT_EQ(sounds.GetCount(), 2u);
    EXPECT_EQ(sounds[0].event, 36);
    EXPECT_EQ(sounds[1].event, 35);
}

// Map objects of the world map: each made with its kind, profile, owner
// and hex; the scene deletes them.
struct OwnedObjects
{
    SideWorld& world;
    // The objects hold plain pointers to these two profiles, so the profiles must outlive them.
    MRVMAPOBJECTPROFILE reported;
    MRVMAPOBJECTPROFILE silent;

    explicit OwnedObjects(SideWorld& w) : world(w) { reported.quest = true; }
    // The body runs before the members are destroyed, so the objects go while their profiles still
    // exist. Declare this after the world, whose scene it uses here.
    ~OwnedObjects() { world.core.worldScene.DeleteMapObjects(); }
    // Without a profile the report flag has no effect, since the object then gets neither of the
    // two.
    void Add(int32_t kind, const char* profileName, const char* owner, int32_t hex, bool report = true,
             bool withProfile = true)
    {
        auto* object = new GMMRVActionClass(kind);
        object->profileName = profileName;
        object->profile = withProfile ? (report ? &reported : &silent) : nullptr;
        object->owner = owner;
        object->hex = hex;
        world.core.worldScene.MapObjects.Add(object->ownId);
    }
};

// One table of objects is read in two ways. With true, towns are listed one by one with their hex,
// then totalled for each race. With false, objects of each kind are counted by profile name for
// each owner.
TEST(CoreTurns, OwnershipEventsOfTownsAndReportedObjects)
{
    SideWorld world;
    OwnedObjects objects(world);
    world.core.Turns().SendOwnershipEvents(true);
    world.core.Turns().SendOwnershipEvents(false);
    EXPECT_TRUE(world.Events().empty()) << "no map objects: no events";

    // The owner is spelled in mixed case on purpose of the check: the event must still come out
    // under "empire".
    objects.Add(MRV_ACTION_KIND_TOWN, "empire_capital", "Empire", 12);
    objects.Add(MRV_ACTION_KIND_TOWN, "neutrals_town", "neutral", 30);
    // A town with the silent profile: it counts among the towns but is left out of the object
    // events, so the empire has neutrals_town in the first list only.
    objects.Add(MRV_ACTION_KIND_TOWN, "neutrals_town", "empire", 31, false);
    objects.Add(MRV_ACTION_KIND_RESOURCE, "mine", "empire", 40);
    // An owner called demons is reported under legions.
    objects.Add(MRV_ACTION_KIND_RESOURCE, "mine", "demons", 41);
    objects.Add(MRV_ACTION_KIND_OBJECT, "stone", "empire", 42);
    // Joins the mine at hex 40 despite the capitals, which makes the empire's count 2.
    objects.Add(MRV_ACTION_KIND_RESOURCE, "mine", "EMPIRE", 43);
    // This owner matches none of the races, so the mine appears in neither list.
    objects.Add(MRV_ACTION_KIND_RESOURCE, "mine", "orcs", 44);
    objects.Add(MRV_ACTION_KIND_RESOURCE, "hidden", "empire", 45, false);
    // Without a profile even a town is skipped in both lists, which keeps the empire's total at 2
    // and not 3.
    objects.Add(MRV_ACTION_KIND_TOWN, "no_profile", "empire", 46, true, false);
    world.core.Turns().SendOwnershipEvents(true);
    // The races come in a fixed order with neutral first, whatever the order of the objects, and
    // each total follows the towns it sums up.
    EXPECT_EQ(world.Events(), (std::vector<std::string>{
                                  "GetTownAt|neutral|neutrals_town|30",
                                  "GetTown|neutral||1",
                                  "GetTownAt|empire|empire_capital|12",
                                  "GetTownAt|empire|neutrals_town|31",
                                  "GetTown|empire||2",
                                  "GetTown|elves||0",
                                  "GetTown|legions||0",
                                  "GetTown|dwarves||0",
                                  "GetTown|undead||0",
                              }))
        << "every race hears of its towns, also without one";
    world.core.Turns().SendOwnershipEvents(false);
    // Unlike the town totals, a race without reported objects gets no event here: elves, dwarves
    // and undead are absent.
    EXPECT_EQ(world.Events(), (std::vector<std::string>{
                                  "GetMapObject|neutral|neutrals_town|1",
                                  "GetMapObject|empire|empire_capital|1",
                                  "GetMapObject|empire|mine|2",
                                  "GetMapObject|empire|stone|1",
                                  "GetMapObject|legions|mine|1",
                              }))
        << "reported profiles only, counted by name in the order first met";
}

} // namespace
