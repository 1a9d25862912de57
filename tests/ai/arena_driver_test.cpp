// The battle driver over a small arena: a unit that cannot act is ended
// with state 13 without the tree, the driver re-plans on a new unit, a new
// activation or spent points, a unit task that cannot start makes the next
// step pass the unit, and a leader's healing item is offered below 15 % of
// the hit points only.

#include "game-scene/scene_test_support.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVLogic.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_go_hexmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ArenaDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.Write("draught.effect", "effect Draught { heal 5 }\n");
        effects.ReadProfiles(folder.Path().c_str());
        ASSERT_NE(effects.FindProfile("Draught"), nullptr);
        map.reset(new ZPHexmap());
        map->SetSize(10, 8);
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        scene().BuildArenaGrid();
        world.core.Battle().BuildBattleLogic();
        SetArenaOpponentCore(world.core.Battle().battleOpponentCore.get());
        world.core.Battle().battleDecisionSink = [this](const MRVUNIT& unit, const char* text) {
            decisions.push_back(std::string(unit.unitId.GetText()) + " " + text);
        };
    }
    void TearDown() override
    {
        world.core.Battle().battleDecisionSink = nullptr;
        SetArenaOpponentCore(nullptr);
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    // A melee unit of 100 hit points, 2 action points and 3 movement.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNITDESC& desc = world.AddDesc(name, 100);
        desc.stats.stats[MRV_STAT_AP] = 2;
        desc.stats.stats[MRV_STAT_MOV] = 3;
        desc.stats.stats[MRV_STAT_DMG] = 5;
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        unit.hp = unit.GetMaxHp();
        return unit;
    }
    void Activate(MRVUNIT& unit)
    {
        scene().ActiveUnitId = unit.id;
        ++world.core.Battle().battleActivations;
    }
    MRVLOGICNODE_PROCESS_UNITS_ARENA& Driver()
    {
        MRVLOGICNODE* root = world.core.Battle().battleLogicComputer->GetRoot();
        EXPECT_NE(root, nullptr);
        EXPECT_EQ(root->children.GetCount(), 1u);
        auto* driver = dynamic_cast<MRVLOGICNODE_PROCESS_UNITS_ARENA*>(MRVLOGICNODE::FromId(root->children[0]));
        EXPECT_NE(driver, nullptr);
        return *driver;
    }

    SceneWorld world;
    TempDir folder;
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    std::unique_ptr<ZPHexmap> map;
    std::vector<std::string> decisions;
};

TEST_F(ArenaDriver, AUnitThatCannotActIsEndedWithoutTheTree)
{
    struct Case
    {
        const char* name;
        bool stopped;
        int32_t top; // -1: an empty state stack
        int32_t hp;
        bool ended;
    };
    const std::vector<Case> cases{
        {"stopped with no states", true, -1, 100, true},
        {"stopped and idle", true, MRV_STATE_IDLE, 100, true},
        {"no hit points", false, -1, 0, true},
        {"no hit points while walking", false, MRV_STATE_WALK, 0, true},
        // Stopped while it still walks: the tree waits for the walk.
        {"stopped but walking", true, MRV_STATE_WALK, 100, false},
        // Not stopped: the tree plays it (a lone unit starts its task).
        {"free with no states", false, -1, 100, false},
    };
    Place("foe", "raiders", 9);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MRVUNIT& unit = Place((std::string("u_") + std::to_string(&c - cases.data())).c_str(), "empire", 44);
        Activate(unit);
        unit.stopped = c.stopped;
        unit.ResetStates(false);
        if (c.top >= 0)
            unit.PushState(c.top, -1);
        if (c.top == MRV_STATE_WALK)
            unit.path.Add(45);
        unit.hp = c.hp;
        decisions.clear();
        world.core.Battle().StepBattleLogic(unit);
        if (c.ended)
        {
            EXPECT_EQ(unit.actionStates.GetCount(), 1u);
            EXPECT_EQ(unit.GetState(), MRV_STATE_FINISHED);
            EXPECT_EQ(unit.GetStateParam(), -1);
            EXPECT_TRUE(decisions.empty()) << decisions.front();
        }
        else
            EXPECT_NE(unit.GetState(), MRV_STATE_FINISHED);
        if (c.top == MRV_STATE_WALK && !c.ended)
        {
            EXPECT_TRUE(decisions.empty()) << "nothing is decided while the unit walks";
        }
        if (c.top < 0 && !c.ended)
        {
            EXPECT_NE(decisions, std::vector<std::string>{}) << "the tree played the unit";
        }
        // Off the arena, the unit is the test's to delete.
        scene().RemoveUnit(unit.id);
        delete &unit;
    }
}

TEST_F(ArenaDriver, ResetsOnANewUnitANewActivationOrSpentPointsWithPointsLeft)
{
    MRVUNIT& knight = Place("knight", "empire", 44);
    MRVUNIT& other = Place("other", "raiders", 9);
    scene().ActiveUnitId = knight.id;
    struct Case
    {
        const char* name;
        bool otherUnit;          // the driver last worked for another unit
        bool otherActivation;    // the unit became active again since
        int32_t spentSinceReset; // points spent since the last reset
        int32_t spentInAll;      // points spent in the activation
        bool reset;
    };
    const std::vector<Case> cases{
        {"nothing changed", false, false, 0, 1, false},
        {"another unit", true, false, 0, 1, true},
        {"a new activation of the same unit", false, true, 0, 1, true},
        {"a point spent, one left", false, false, 1, 1, true},
        {"the last point spent", false, false, 1, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MRVLOGICNODE_PROCESS_UNITS_ARENA& driver = Driver();
        knight.spentAp = c.spentInAll;
        knight.ResetStates(false);
        // Attacking: the step returns right after the reset test.
        knight.PushState(MRV_STATE_ATTACK, -1);
        driver.unitId = c.otherUnit ? other.id : knight.id;
        driver.activationCount = world.core.Battle().battleActivations + (c.otherActivation ? 1 : 0);
        driver.spentPoints = c.spentInAll - c.spentSinceReset;
        driver.skillsChecked = 1;
        driver.unitTaskStarted = 1;
        driver.onceSkillUsed = 1;
        driver.pendingAction = 2;
        knight.aiTaskId = driver.id;
        world.core.Battle().StepBattleLogic(knight);
        EXPECT_TRUE(driver.unitId == knight.id);
        EXPECT_EQ(driver.skillsChecked, c.reset ? 0 : 1);
        EXPECT_EQ(driver.unitTaskStarted, c.reset ? 0 : 1);
        EXPECT_EQ(driver.pendingAction, c.reset ? 0 : 2);
        // Only another unit clears the once-in-a-row mark.
        EXPECT_EQ(driver.onceSkillUsed, c.otherUnit ? 0 : 1);
        EXPECT_EQ(knight.aiTaskId == driver.id, !c.reset);
        if (c.reset)
        {
            EXPECT_EQ(driver.spentPoints, c.spentInAll);
            EXPECT_EQ(driver.activationCount, world.core.Battle().battleActivations);
        }
    }
}

TEST_F(ArenaDriver, AUnitTaskThatCannotStartPassesTheUnitOnTheNextStep)
{
    // Alone on the field the melee task finds nothing to do.
    MRVUNIT& knight = Place("knight", "empire", 44);
    Activate(knight);
    TraceOf(world.core).ClearRecords();
    world.core.Battle().StepBattleLogic(knight);
    EXPECT_EQ(decisions, std::vector<std::string>{"knight task melee"});
    MRVLOGICNODE_PROCESS_UNITS_ARENA& driver = Driver();
    EXPECT_EQ(driver.unitTaskStarted, 1);
    EXPECT_TRUE(driver.children.IsEmpty()) << "the failed task is gone";
    EXPECT_EQ(knight.GetActionPoints(), 2) << "nothing spent yet";

    world.core.Battle().StepBattleLogic(knight);
    EXPECT_EQ(decisions, (std::vector<std::string>{"knight task melee", "knight pass"}));
    EXPECT_EQ(knight.GetActionPoints(), 0);
    EXPECT_EQ(knight.GetState(), MRV_STATE_FINISHED);
    bool passed = false;
    for (const CoreRecord& record : TraceOf(world.core).GetRecords())
        passed = passed || (record.operation == "ArenaUnitPass" && record.args == "knight");
    EXPECT_TRUE(passed);
}

TEST_F(ArenaDriver, TheLeadersHealingItemBelowFifteenPercent)
{
    MRVITEM& draught = world.AddItem("draught", MRV_ITEM_POTION);
    draught.game_effect = effects.FindProfile("Draught");
    MRVUNIT& lord = Place("lord", "empire", 2);
    MRVUNIT& soldier = Place("soldier", "empire", 44);
    Place("foe", "raiders", 9);
    ASSERT_TRUE(lord.AddItem("draught", 1, nullptr));
    struct Case
    {
        const char* name;
        int32_t hp; // of 100
        bool lordIsTheBattleUnit;
        bool offered;
    };
    const std::vector<Case> cases{
        {"at 14 %", 14, true, true},
        {"at 1 %", 1, true, true},
        {"at 15 %", 15, true, false},
        {"at 16 %", 16, true, false},
        {"at 14 % with no battle unit of the side", 14, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene().BattleUnitA = c.lordIsTheBattleUnit ? lord.id : ZPUID();
        soldier.hp = c.hp;
        ASSERT_EQ(soldier.GetHpPercent(), c.hp);
        MRVLOGICNODE_PROCESS_UNITS_ARENA node;
        EXPECT_EQ(ChooseHealingPotion(node, soldier), c.offered);
        EXPECT_EQ(std::string(node.itemName.GetText()), c.offered ? "draught" : "");
        EXPECT_EQ(node.itemOwnerId == lord.id, c.offered);
    }
}

} // namespace
