// What the game core's stand-in answers the units: sides, upgrades, veterans
// and the units it makes.

#include "gui/game/zp_widget_game.h"
#include "gui/gui_game.h"
#include "support/log_capture.h"
#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

namespace {

TEST(GameCoreStandIn, SidesByRaceName)
{
    UnitWorld world;
    world.AddSide("Elves", 1, 0);
    world.AddSide("undead", 0, 2);
    world.AddSide("orcs", 1, 0);
    // Known races have an id of 0 or more and are found without regard to case; an unknown one
    // gives -1. A side can be added under such a name, but no lookup by race will find it.
    EXPECT_EQ(world.core.GetRaceIdByName("neutral"), 0);
    EXPECT_EQ(world.core.GetRaceIdByName("ELVES"), 2);
    EXPECT_EQ(world.core.GetRaceIdByName("orcs"), -1);
    ASSERT_NE(world.core.GetPlaysideByRaceName("elves"), nullptr);
    // The side was added as "Elves" and reports its race in lower case, so the name comes from the
    // race and not from the text that was passed in.
    EXPECT_STREQ(world.core.GetPlaysideByRaceName("elves")->raceName.GetText(), "elves");
    EXPECT_EQ(world.core.GetPlaysideByRaceName("orcs"), nullptr) << "no race: the core finds no side";
    world.AddDesc("u");
    MRVUNIT& local = world.Make("u");
    local.SetSide("elves");
    MRVUNIT& computer = world.Make("u");
    computer.SetSide("undead");
    MRVUNIT& stranger = world.Make("u");
    stranger.SetSide("orcs");
    EXPECT_TRUE(world.core.IsLocalUnit(local.id));
    EXPECT_FALSE(world.core.IsComputerUnit(local.id));
    EXPECT_TRUE(world.core.IsComputerUnit(computer.id));
    EXPECT_FALSE(world.core.IsLocalUnit(computer.id));
    EXPECT_FALSE(world.core.IsLocalUnit(stranger.id)) << "a side name that names no race";
    EXPECT_FALSE(world.core.IsComputerUnit(stranger.id));
}

TEST(GameCoreStandIn, TheFirstCoreIsTheGameOfTheUnitsTheGuiAndItsWidgetsWhileItLives)
{
    // The three pointers are global. Checking them first shows that no core from an earlier test
    // is still registered, which would make the checks below meaningless.
    ASSERT_EQ(GetGuiGame(), nullptr);
    ASSERT_EQ(GetWidgetGame(), nullptr);
    {
        UnitWorld world;
        // Declared after the world, it is also destroyed before it. Its destructor must therefore
        // leave the first core's registration alone.
        GMMRVCORE second;   // registers nothing while the first lives, and clears nothing
        EXPECT_EQ(GetUnitGame(), &world.core);
        EXPECT_EQ(GetGuiGame(), &world.core);
        ASSERT_EQ(GetWidgetGame(), &world.core);
        EXPECT_EQ(&GetWidgetGame()->Game(), &world.core);
        // What the toolkit and the widgets ask lands in the core.
        GetGuiGame()->PlayInterfaceSound(1, 0.5f);
        ASSERT_EQ(TraceOf(world.core).GetInterfaceSounds().GetCount(), 1u);
        EXPECT_EQ(TraceOf(world.core).GetInterfaceSounds()[0].event, 1);
        EXPECT_EQ(TraceOf(world.core).GetInterfaceSounds()[0].volume, 0.5f);
        const ZPUID unit(7, 1, 2, 3), other(7, 4, 5, 6);
        GetWidgetGame()->QueueNetworkSync(unit);
        GetWidgetGame()->QueueNetworkSync(other);
        // The repeated unit is dropped and does not move to the back, so the queue keeps the order
        // of the first requests.
        GetWidgetGame()->QueueNetworkSync(unit);
        ASSERT_EQ(world.core.netSyncUnits.GetCount(), 2u) << "each unit queued once";
        EXPECT_EQ(world.core.netSyncUnits[0], unit);
        EXPECT_EQ(world.core.netSyncUnits[1], other);
        GetWidgetGame()->SetGameMode(MRV_GAME_MODE_INVENTORY);
        EXPECT_EQ(world.core.GetGameMode(), MRV_GAME_MODE_INVENTORY);
    }
    EXPECT_EQ(GetUnitGame(), nullptr);
    EXPECT_EQ(GetGuiGame(), nullptr);
    EXPECT_EQ(GetWidgetGame(), nullptr);
}

TEST(GameCoreStandIn, UpgradeNames)
{
    UnitWorld world;
    // The reference is used after further profiles have been added, so the test relies on AddDesc
    // not moving the earlier ones.
    MRVUNITDESC& guardian = world.AddDesc("guardian-1");
    guardian.landguardian = 1;
    guardian.next_guardian_id = "guardian-2";
    MRVUNITDESC& lost = world.AddDesc("guardian-9");
    lost.landguardian = 1;
    lost.next_guardian_id = "guardian-10";
    world.AddDesc("guardian-2");
    MRVUNITDESC& squire = world.AddDesc("squire");
    world.AddDesc("knight");
    world.core.SetUnitUpgrade("SQUIRE", "knight");
    // The upgrade is accepted here although no profile has this name. The gap shows at the lookup,
    // which checks the database and answers with an empty name.
    world.core.SetUnitUpgrade("knight", "nobody");
    EXPECT_STREQ(world.core.GetUnitUpgradeName("elves", &guardian).GetText(), "guardian-2");
    EXPECT_STREQ(world.core.GetUnitUpgradeName("elves", &lost).GetText(), "") << "unknown to the database";
    EXPECT_STREQ(world.core.GetUnitUpgradeName("elves", &squire).GetText(), "knight");
    EXPECT_STREQ(world.core.GetUnitUpgradeName("elves", world.descs.Find("knight")).GetText(), "");
    EXPECT_STREQ(world.core.GetUnitUpgradeName("elves", nullptr).GetText(), "");
}

TEST(GameCoreStandIn, CreateUnitNamesItAfterItsProfileOrBringsBackAVeteran)
{
    UnitWorld world;
    world.AddDesc("archer");
    LogCapture log;
    ZPUID made;
    EXPECT_FALSE(world.core.CreateUnit(nullptr, made));
    EXPECT_FALSE(world.core.CreateUnit("nobody", made));
    EXPECT_TRUE(made.IsNull());
    EXPECT_TRUE(log.Contains("invalid unit id: nobody"));
    ASSERT_TRUE(world.core.CreateUnit("archer", made));
    // The test takes ownership of each new unit through a smart pointer, so the units are deleted
    // when it ends.
    std::unique_ptr<MRVUNIT> first(MRVUNIT::FromId(made));
    EXPECT_STREQ(first->unitId.GetText(), "archer");
    EXPECT_EQ(world.core.FindUnitByName("ARCHER"), made);
    ZPUID second;
    ASSERT_TRUE(world.core.CreateUnit("archer", second));
    std::unique_ptr<MRVUNIT> other(MRVUNIT::FromId(second));
    EXPECT_FALSE(other->idRegistered) << "the name was taken";
    world.core.Kept().AddVeteranUnit(made, "archer");
    // The veteran is no longer a story one, so the next call, whose last argument asks for story
    // veterans, passes it over and makes a new unit.
    first->story = false;
    ZPUID again;
    ASSERT_TRUE(world.core.CreateUnit("archer", again, false, false, true));
    std::unique_ptr<MRVUNIT> fresh(MRVUNIT::FromId(again));
    EXPECT_NE(again, made) << "only story veterans were asked for";
    ZPUID veteran;
    ASSERT_TRUE(world.core.CreateUnit("archer", veteran));
    // The same unit comes back, and it is already owned by the first smart pointer. Wrapping this
    // id in another would delete the unit twice.
    EXPECT_EQ(veteran, made);
    EXPECT_FALSE(world.core.FindVeteranUnit(veteran, nullptr, "archer")) << "taken back once";
    world.core.gameMode = 3;
    ZPUID arena;
    ASSERT_TRUE(world.core.CreateUnit("archer", arena, false, true));
    std::unique_ptr<MRVUNIT> fighter(MRVUNIT::FromId(arena));
    // The fourth argument asks for an arena unit while the core is in mode 3, and the unit made
    // that way carries mode 1.
    EXPECT_EQ(fighter->mode, 1);
}

} // namespace
