// The battle opponent's skill choice over a small arena: the lower score
// wins, a score of 1000 waits for the unit task, a self skill targets the
// caster, an around skill keeps the adjacent target, a once-in-a-row skill
// is not chosen twice, and the choice runs once per activation before the
// unit task.

#include "game-scene/scene_test_support.h"
#include "support/temp_dir.h"

#include "game/ai/gmMRVArenaTasks.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "hexmap/zp_go_hexmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct SkillSpec
{
    const char* name;
    const char* effect;
    int32_t castType;
    int32_t castTarget;
    int32_t range;
};

class ArenaSkillChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.Write("bolt.effect", "effect Bolt { damage 10 element fire ai_kind 4 }\n");
        folder.Write("focus.effect", "effect Focus { duration_turns 2 buff dmg 3 ai_kind 13 }\n");
        folder.Write("blessing.effect", "effect Blessing { duration_turns 2 buff dmg 3 ai_kind 5 }\n");
        folder.Write("mend.effect", "effect Mend { heal 10 ai_kind 1 }\n");
        folder.Write("inspire.effect", "effect Inspire { duration_turns 2 buff dmg 2 ai_kind 6 }\n");
        folder.Write("rage.effect", "effect Rage { duration_turns 2 buff dmg 4 ai_kind 19 }\n");
        effects.ReadProfiles(folder.Path().c_str());
        ASSERT_EQ(effects.GetProfileCount(), 6u);
        map.reset(new ZPHexmap());
        map->SetSize(10, 8);
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        scene().BuildArenaGrid();
        world.core.Battle().BuildBattleLogic();
        SetArenaOpponentCore(world.core.Battle().battleOpponentCore.get());
    }
    void TearDown() override
    {
        SetArenaOpponentCore(nullptr);
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        return unit;
    }
    // Gives the unit the skills, learned, in order.
    void Teach(MRVUNIT& unit, const std::vector<SkillSpec>& specs)
    {
        std::vector<MRVSKILLGRIDCELL> cells;
        for (const SkillSpec& spec : specs)
        {
            MRVSKILL& skill = world.AddSkill(spec.name);
            skill.battle = true;
            skill.cast_type = spec.castType;
            skill.cast_target = spec.castTarget;
            skill.skill_range = spec.range;
            skill.game_effect = effects.FindProfile(spec.effect);
            MRVSKILLGRIDCELL cell;
            cell.skill = &skill;
            cell.cost = 0;
            cell.x = int32_t(cells.size());
            cell.y = 0;
            cells.push_back(cell);
        }
        unit.SetSkillGrid(&world.AddGrid((std::string(unit.unitId.GetText()) + "_grid").c_str(), cells));
    }
    static std::string Names(const CDynamicArray<ZPUID>& ids)
    {
        std::string out;
        for (const ZPUID& id : ids)
            if (const MRVUNIT* unit = MRVUNIT::FromId(id))
                out += (out.empty() ? "" : ",") + std::string(unit->unitId.GetText());
        return out;
    }

    SceneWorld world;
    TempDir folder;
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    std::unique_ptr<ZPHexmap> map;
};

const SkillSpec kBolt{"bolt", "Bolt", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ENEMY, 6};
const SkillSpec kFocus{"focus", "Focus", MRV_SKILL_CAST_ZONE, MRV_SKILL_TARGET_SELF, 0};
const SkillSpec kBlessing{"blessing", "Blessing", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_FRIENDLY, 6};
const SkillSpec kMend{"mend", "Mend", MRV_SKILL_CAST_AROUND, MRV_SKILL_TARGET_FRIENDLY, 1};
const SkillSpec kRage{"rage", "Rage", MRV_SKILL_CAST_NONE, MRV_SKILL_TARGET_SELF, 0};
const SkillSpec kInspire{"inspire", "Inspire", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_FRIENDLY, 6};

TEST_F(ArenaSkillChoice, TheLowerScoreWinsAndWaitsForTheTaskOnlyAt1000)
{
    MRVUNIT& mage = Place("mage", "empire", 44);
    Place("squire", "empire", 24);
    Place("brute", "raiders", 47);
    struct Case
    {
        const char* name;
        std::vector<SkillSpec> skills;
        bool taskEnded;
        bool chosen;
        const char* skill;
        const char* targets;
    };
    const std::vector<Case> cases{
        // Scores 3 (enemy damage) and 2 (self): the self skill, on the
        // caster whatever its target mode.
        {"score 2 over 3", {kBolt, kFocus}, true, true, "focus", "mage"},
        {"score 3 alone", {kBolt}, true, true, "bolt", "brute"},
        // An ally buff scores 1000: kept for after the unit task.
        {"1000 before the task", {kBlessing}, false, false, "blessing", ""},
        // The caster is the first ally of the arena's list.
        {"1000 after the task", {kBlessing}, true, true, "blessing", "mage"},
        {"3 beats 1000", {kBlessing, kBolt}, true, true, "bolt", "brute"},
    };
    for (const Case& c : cases)
    {
        Teach(mage, c.skills);
        MRVLOGICNODE_PROCESS_UNITS_ARENA node;
        node.unitTaskStarted = c.taskEnded ? 1 : 0;
        EXPECT_EQ(ChooseSkill(node, mage, mage.hex), c.chosen) << c.name;
        ASSERT_NE(node.chosenSkill, nullptr) << c.name;
        EXPECT_EQ(std::string(node.chosenSkill->name.GetText()), c.skill) << c.name;
        if (c.chosen)
        {
            EXPECT_EQ(Names(node.skillTargets), c.targets) << c.name;
        }
        EXPECT_EQ(node.skillsChecked, 1) << c.name;
    }
}

TEST_F(ArenaSkillChoice, OneTryPerActivationBeforeTheTask)
{
    MRVUNIT& mage = Place("mage", "empire", 44);
    Place("squire", "empire", 24);
    Teach(mage, {kBlessing});
    MRVLOGICNODE_PROCESS_UNITS_ARENA node;
    EXPECT_FALSE(ChooseSkill(node, mage, mage.hex));
    EXPECT_EQ(node.skillsChecked, 1);
    // The second try of the activation does not even look.
    EXPECT_FALSE(ChooseSkill(node, mage, mage.hex));
    EXPECT_EQ(node.chosenSkill, nullptr);
    node.unitTaskStarted = 1;
    EXPECT_TRUE(ChooseSkill(node, mage, mage.hex));
}

TEST_F(ArenaSkillChoice, AnAroundSkillKeepsTheAdjacentWoundedAlly)
{
    const HexGraph* graph = scene().GetGraph();
    ASSERT_NE(graph, nullptr);
    const int32_t planned = 44;
    const int32_t next = int32_t(graph->grid.GetNeighbour(uint32_t(planned), 3));
    MRVUNIT& priest = Place("priest", "empire", 10);
    MRVUNIT& far1 = Place("far1", "empire", 2);
    MRVUNIT& far2 = Place("far2", "empire", 70);
    MRVUNIT& near = Place("near", "empire", next);
    for (MRVUNIT* wounded : {&far1, &far2, &near})
        wounded->hp = 2;
    Teach(priest, {kMend});
    MRVLOGICNODE_PROCESS_UNITS_ARENA node;
    ASSERT_TRUE(ChooseSkill(node, priest, planned)) << "score 0 is used at once";
    EXPECT_EQ(Names(node.skillTargets), "near");
    // Healthy allies are no candidates for a heal of the badly wounded.
    near.hp = near.GetMaxHp();
    MRVLOGICNODE_PROCESS_UNITS_ARENA again;
    EXPECT_FALSE(ChooseSkill(again, priest, planned));
}

TEST_F(ArenaSkillChoice, AOnceInARowSkillIsSkippedAfterItsUse)
{
    MRVUNIT& mage = Place("mage", "empire", 44);
    Place("squire", "empire", 24);
    Teach(mage, {kInspire});
    MRVLOGICNODE_PROCESS_UNITS_ARENA node;
    node.unitTaskStarted = 1;
    ASSERT_TRUE(ChooseSkill(node, mage, mage.hex));
    EXPECT_EQ(std::string(node.chosenSkill->name.GetText()), "inspire");
    node.onceSkillUsed = 1;
    EXPECT_FALSE(ChooseSkill(node, mage, mage.hex));
}

TEST_F(ArenaSkillChoice, AMeleeUnitBuffsItselfOnlyWithNoEnemyWithinReach)
{
    MRVUNITDESC& knightDesc = world.AddDesc("knight", 30);
    knightDesc.stats.stats[MRV_STAT_DMG] = 5;
    MRVUNIT& knight = Place("knight", "empire", 44);
    MRVUNIT& brute = Place("brute", "raiders", 49);
    Teach(knight, {kRage});
    struct Case
    {
        const char* name;
        int32_t enemyHex;
        bool buffed;
    };
    // The knight cannot move: its reach is its own hex and the cells next
    // to it; an enemy two cells away could be struck from there.
    const std::vector<Case> cases{
        {"no enemy near", 49, true},
        {"an enemy two columns away", 46, false},
        {"an enemy next to it", 45, false},
        {"far again", 9, true},
    };
    for (const Case& c : cases)
    {
        scene().PlaceUnitAtHex(brute, c.enemyHex);
        scene().PlaceUnitsOnHexes(true);
        MRVLOGICNODE_PROCESS_UNITS_ARENA node;
        EXPECT_EQ(ChooseSkill(node, knight, knight.hex), c.buffed) << c.name;
        if (c.buffed)
        {
            ASSERT_NE(node.chosenSkill, nullptr) << c.name;
            EXPECT_EQ(std::string(node.chosenSkill->name.GetText()), "rage") << c.name;
            EXPECT_TRUE(node.skillTargets.IsEmpty()) << c.name;
            EXPECT_EQ(node.skillTargetHex, -1) << c.name;
            EXPECT_EQ(node.skillsChecked, 0) << "a self-buff leaves the activation's skill try alone";
        }
    }
    // Already under the buff: not again.
    scene().PlaceUnitAtHex(brute, 49);
    ASSERT_TRUE(knight.EffectAdd("Rage", false, false, &knight, 0, nullptr, nullptr));
    MRVLOGICNODE_PROCESS_UNITS_ARENA node;
    EXPECT_FALSE(ChooseSkill(node, knight, knight.hex));
    // Not a melee unit: no self-buff.
    knightDesc.unit_class = MRV_UNIT_CLASS_RANGE;
    knight.EffectDelAll(true);
    MRVLOGICNODE_PROCESS_UNITS_ARENA ranged;
    EXPECT_FALSE(ChooseSkill(ranged, knight, knight.hex));
}

} // namespace
