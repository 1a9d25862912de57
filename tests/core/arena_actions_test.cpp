// Acting in battle on a small arena: the targets a skill reaches by cast
// type and cast target, the order a click gives by targeting mode and what
// stands on the hex, and the cover candidates of a move or an attack.
#include "base/binary_io.h"
#include "game-scene/scene_test_support.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_catalogue.h"
#include "kit/core_trace.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives each test a small battlefield with two sides, helpers that place units and build skills,
// and text forms of the results to compare. A test places its units first, names the acting one,
// then calls the core's action or battle object and inspects unit states and the recorded calls.
// Units carry pointers into the world's descriptions, and skills point to the effects held here,
// so both must be used within the lifetime of the fixture.
class ArenaActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        // Ten by eight gives 80 cells, numbered 0 to 79, so 80 is the first index past the grid.
        // The hex numbers written out in the tests depend on this width: 31, 32 and 33 lie side by
        // side in one row.
        map->SetSize(10, 8);
        scene().hexmap = map.get();
        scene().InitPlaySides();
        // The empire gets player type 1 and neutral 0. The tests rely on this to tell the local
        // player, who is asked and shown hints, from the computer, which decides at once.
        for (const char* side : {"empire", "neutral"})
            if (MRV_PLAYSIDE* playside = world.core.worldScene.GetOrAddPlaySide(side))
                playside->playerType = side[0] == 'e' ? 1 : 0;
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        scene().BuildArenaGrid();
        damage.name = "Damage";
        heal.name = "Heal";
        // The buff flag is what separates the potion from the bomb further down: a beneficial
        // effect goes to the own side, a harmful one to the enemy.
        heal.buff = true;
        raise.name = "Raise";
        // A resurrect mode is what makes a dead unit a valid target; the plain damage effect on
        // the same unit affects nothing.
        raise.resurrect_mode = "Raise";
        // Burn serves as the line effect and valor as the self effect, so the name in an entry
        // shows which field of the skill produced it.
        burn.name = "Burn";
        valor.name = "Valor";
    }
    // Cover state is dropped while the units it refers to still exist, then the units go, then the
    // scene. The map pointer is cleared last because the map is owned by this fixture and is
    // destroyed before the world that holds the scene.
    void TearDown() override
    {
        world.core.Battle().ClearCoverState();
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    // Neighbours are looked up through the scene's own graph, so the tests and the code under test
    // agree on directions 0 to 5; a direction and the one three further on, such as 1 and 4, are
    // opposite.
    const HexGrid& grid() { return scene().GetGraph()->grid; }
    // A unit on the field; range and cover as its description gives them.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex, int32_t range = 1, int32_t cover = 0,
                   bool healer = false, bool area = false, bool immune = false)
    {
        // The values are written to the description before the unit is made from it. Action points
        // of 2 and movement of 3 are the same for each unit; the move tests count on the 3.
        MRVUNITDESC& d = world.AddDesc(name);
        d.atck_zone = area ? 1 : 0;
        d.stats.stats[MRV_STAT_ATCK_RANGE] = range;
        d.stats.stats[MRV_STAT_COVER] = cover;
        d.stats.stats[MRV_STAT_AP] = 2;
        d.stats.stats[MRV_STAT_MOV] = 3;
        d.healer = healer ? 1 : 0;
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        if (immune)
        {
            // Immunity to cover comes with a skill the unit has learnt.
            MRVSKILL& ward = world.AddSkill("ward");
            ward.stats.flags[MRV_FLAG_IMMUNE_COVER] = 1;
            // The grid holds the one skill that carries the immunity flag. Marking the stats dirty
            // afterwards makes the unit take the flag into account.
            unit.skills.InitFromGrid(&world.AddGrid("ward_grid", {{&ward, 0, -1, 0, 0}}));
            unit.statsDirty = true;
        }
        // Set last, after a possible skill, so the unit starts at the full hit points of its final
        // stats. Tests that need a dead unit set them to 0 after this call.
        unit.hp = unit.GetMaxHp();
        return unit;
    }
    // The defaults are a range of 3 and a zone radius of 1. The reference is returned so that a
    // test can add a line or a self effect before the skill is used.
    MRVSKILL& Skill(const char* id, int32_t type, int32_t target, const MRVEFFECT* effect, int32_t range = 3,
                    int32_t zone = 1)
    {
        MRVSKILL& skill = world.AddSkill(id);
        skill.cast_type = type;
        skill.cast_target = target;
        skill.game_effect = effect;
        skill.skill_range = range;
        skill.skill_zone_radius = zone;
        return skill;
    }
    // "unit:effect" per entry, a hex-only entry as its hex; main targets
    // starred.
    std::string Entries(const CDynamicArray<SkillTargetEntry>& entries)
    {
        std::string text;
        for (const SkillTargetEntry& e : entries)
        {
            // An entry aimed at an empty hex or at a dead unit's hex names no unit, so the lookup
            // gives null and the hex number is printed instead. A single hit with a self effect
            // reads "*foe:Damage caster:Valor".
            const MRVUNIT* unit = MRVUNIT::FromId(e.unit);
            text += std::string(text.empty() ? "" : " ") + (e.mainTarget ? "*" : "") +
                    (unit ? unit->unitId.GetText() : std::to_string(e.hex)) + ":" +
                    (e.effect ? e.effect->name.GetText() : "-");
        }
        return text;
    }
    // Counts the traced calls of one operation. Without arguments the count covers that operation
    // whatever it was called with, which lets a test demand that no message was shown at all.
    int32_t Records(const char* operation, const char* args = nullptr)
    {
        return int32_t(TraceOf(world.core).CountRecords(operation, args));
    }

    // Members are destroyed in reverse order, so the effects and the map go before the world;
    // TearDown has to detach the scene from the map for that reason.
    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    MRVEFFECT damage, heal, raise, burn, valor;
};

} // namespace

TEST_F(ArenaActions, SkillTargetsByCastTypeAndCastTarget)
{
    // In a line from the caster (direction 1): an ally, an enemy, another
    // enemy; a dead enemy beside the first enemy; an enemy far away. Z is an
    // empty hex beside both enemies, W an empty hex two steps behind the
    // caster.
    const HexGrid& g = grid();
    // The ally, the foe and the unit behind stand 1, 2 and 3 hexes from the caster, all within the
    // default range of 3. From the foe's hex a zone of radius 1 reaches the ally and the unit
    // behind, but not the caster two hexes away.
    const int32_t c0 = 44;
    const int32_t a1 = int32_t(g.GetNeighbour(c0, 1)), f2 = int32_t(g.GetNeighbour(a1, 1)),
                  b3 = int32_t(g.GetNeighbour(f2, 1)), d = int32_t(g.GetNeighbour(f2, 2)),
                  z = int32_t(g.GetNeighbour(f2, 0)), w = int32_t(g.GetNeighbour(g.GetNeighbour(c0, 4), 4));
    MRVUNIT& caster = Place("caster", "empire", c0);
    MRVUNIT& ally = Place("ally", "empire", a1);
    MRVUNIT& foe = Place("foe", "neutral", f2);
    Place("behind", "neutral", b3);
    MRVUNIT& dead = Place("dead", "neutral", d);
    MRVUNIT& far = Place("far", "neutral", 0);
    // The dead unit keeps its hex, next to both living enemies, which is why a zone aimed at it
    // still hits them.
    dead.hp = 0;
    // Both line skills run on for three hexes and burn what stands there. They differ in the cast
    // target: from the ally at one hex, the friendly cast finds no valid target among the enemies
    // behind, while the cast at anyone burns the foe and the unit behind it.
    MRVSKILL& line = Skill("line", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_FRIENDLY, &valor);
    line.line = 3;
    line.line_effect = &burn;
    MRVSKILL& pierce = Skill("pierce", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ANY, &damage);
    pierce.line = 3;
    pierce.line_effect = &burn;
    MRVSKILL& selfish = Skill("selfish", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ENEMY, &damage);
    selfish.self_effect = &valor;
    const MRVSKILL& bolt = Skill("bolt", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ENEMY, &damage);
    const MRVSKILL& storm = Skill("storm", MRV_SKILL_CAST_ZONE, MRV_SKILL_TARGET_ANY, &damage);
    const MRVSKILL& curse = Skill("curse", MRV_SKILL_CAST_ZONE, MRV_SKILL_TARGET_ENEMY, &damage);
    // The expected codes follow from the cases: 0 means the cast has a valid result, 1 that it
    // would affect nothing, 2 that the target is out of range and 3 that the target is missing or
    // of the wrong kind. Two zones on empty hexes show the difference: one beside both enemies
    // gives 0, one two steps behind the caster reaches nobody and gives 1.
    const struct
    {
        const char* name;
        const MRVSKILL* skill;
        // A unit or a hex is given, rarely both; null with a hex of -1 means the cast has no aim,
        // which is fine for around and all casts but gives 3 for a zone.
        MRVUNIT* target;
        int32_t hex;
        int32_t code;
        // A string object and not a literal, because a zone aimed at a hex adds an entry with the
        // hex number computed above. That entry comes after the units hit and carries the star, as
        // the hex is then the main target.
        std::string entries;
    } cases[] = {
        {"single enemy", &bolt, &foe, -1, 0, "*foe:Damage"},
        {"single enemy on an ally", &bolt, &ally, -1, 3, ""},
        {"single enemy out of range", &bolt, &far, -1, 2, ""},
        {"single without a target", &bolt, nullptr, f2, 3, ""},
        {"single damage on a dead unit affects nothing", &bolt, &dead, -1, 1, ""},
        {"single raise on a dead unit", &Skill("raise", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ANY, &raise), &dead,
         -1, 0, "*dead:Raise"},
        {"single with a self effect", &selfish, &foe, -1, 0, "*foe:Damage caster:Valor"},
        {"line of a friendly cast: the enemies behind are no valid targets", &line, &ally, -1, 0, "*ally:Valor"},
        {"line of a cast at anyone: the units of other sides behind the target", &pierce, &ally, -1, 0,
         "*ally:Damage foe:Burn behind:Burn"},
        {"zone on a unit reaches the caster's own side when allowed", &storm, &foe, -1, 0,
         "*foe:Damage ally:Damage behind:Damage"},
        {"zone on a dead unit is aimed at its hex", &storm, &dead, -1, 0,
         "foe:Damage behind:Damage *" + std::to_string(d) + ":Damage"},
        {"zone on an empty hex hitting nobody", &storm, nullptr, w, 1, ""},
        {"zone of enemies on an empty hex", &curse, nullptr, z, 0,
         "foe:Damage behind:Damage *" + std::to_string(z) + ":Damage"},
        {"zone without a hex", &curse, nullptr, -1, 3, ""},
        {"zone out of range", &curse, nullptr, 0, 2, ""},
        {"around never includes the caster",
         &Skill("aura", MRV_SKILL_CAST_AROUND, MRV_SKILL_TARGET_FRIENDLY, &heal), nullptr, -1, 0, "ally:Heal"},
        {"all enemies in range; the dead one is listed but not affected",
         &Skill("quake", MRV_SKILL_CAST_ALL, MRV_SKILL_TARGET_ENEMY, &damage, 3), nullptr, -1, 0,
         "*foe:Damage *behind:Damage"},
        {"all on self", &Skill("focus", MRV_SKILL_CAST_ALL, MRV_SKILL_TARGET_SELF, &valor), nullptr, -1, 0,
         "*caster:Valor"},
        {"hex casts are not built here", &Skill("rift", MRV_SKILL_CAST_HEX, MRV_SKILL_TARGET_ANY, &damage), nullptr,
         f2, 1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDynamicArray<SkillTargetEntry> out;
        // The caster's hex is passed separately from the caster, so the reach is measured from the
        // hex given here.
        EXPECT_EQ(world.core.Actions().BuildSkillTargets(c.skill, &caster, caster.hex, c.target, c.hex, out), c.code);
        EXPECT_EQ(Entries(out), c.entries);
    }
}

TEST_F(ArenaActions, AnAroundCastWithNobodyAroundIsValidAndEmpty)
{
    MRVUNIT& caster = Place("caster", "empire", 31);
    // Hex 38 is seven columns away in the same row, far outside the radius of 1.
    Place("far", "empire", 38);
    const MRVSKILL& aura = Skill("aura", MRV_SKILL_CAST_AROUND, MRV_SKILL_TARGET_FRIENDLY, &heal);
    CDynamicArray<SkillTargetEntry> out;
    // Code 0 with an empty list: unlike a zone that hits nobody, which gives 1, a cast around the
    // caster may be made without a target.
    EXPECT_EQ(world.core.Actions().BuildSkillTargets(&aura, &caster, caster.hex, nullptr, -1, out), 0);
    EXPECT_EQ(out.GetCount(), 0u);
}

TEST_F(ArenaActions, AZoneCentredOffTheGridEndsTheWalkInsteadOfReadingPastTheCells)
{
    // The caster stands off the grid, so no range test applies; the zone's
    // centre lies far past the cell array.
    MRVUNIT& caster = Place("caster", "empire", 31);
    Place("foe", "neutral", 33);
    // Overwritten after Place, since the unit has to be added on a real hex first.
    caster.hex = 100000;
    const MRVSKILL& storm = Skill("storm", MRV_SKILL_CAST_ZONE, MRV_SKILL_TARGET_ANY, &damage);
    CDynamicArray<SkillTargetEntry> out;
    // The first index past the 80 cells, one far past them, and the largest signed 32-bit value,
    // at which adding to the index would overflow. The expected answer is an empty result with
    // code 1.
    for (int32_t hex : {80, 100000, 0x7fffffff})
    {
        EXPECT_EQ(world.core.Actions().BuildSkillTargets(&storm, &caster, caster.hex, nullptr, hex, out), 1) << hex;
        EXPECT_EQ(out.GetCount(), 0u);
    }
    // The same for a line: from a caster off the grid there is no direction to follow, so the
    // target is hit and the five further hexes yield nothing.
    MRVSKILL& line = Skill("line", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ANY, &damage);
    line.line = 5;
    line.line_effect = &burn;
    MRVUNIT* foe = MRVUNIT::FindByUnitId("foe");
    EXPECT_EQ(world.core.Actions().BuildSkillTargets(&line, &caster, caster.hex, foe, -1, out), 0);
    EXPECT_EQ(Entries(out), "*foe:Damage");
}

TEST_F(ArenaActions, CanUseSkillAndItemOnTargets)
{
    MRVUNIT& caster = Place("caster", "empire", 31);
    MRVUNIT& ally = Place("ally", "empire", 32);
    MRVUNIT& foe = Place("foe", "neutral", 33);
    MRVUNIT& corpse = Place("corpse", "empire", 30);
    corpse.hp = 0;
    // The checks below take nothing but the target. The user is the active unit, and the skill or
    // item is the one currently chosen in the core.
    scene().SetActiveUnitId(caster.id);
    // The foe stands two hexes from the caster, so range 1 refuses it. The same skill with range 2
    // accepts it further down, which shows that distance was the sole obstacle.
    MRVSKILL& bolt = Skill("bolt", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_ENEMY, &damage, 1);
    // Raising works on a dead unit of the own side and refuses the living ally. With a range of 0
    // it still reaches the corpse on the neighbouring hex.
    MRVSKILL& raiser = Skill("raiser", MRV_SKILL_CAST_SINGLE, MRV_SKILL_TARGET_FRIENDLY, &raise, 0);
    MRVITEM& potion = world.AddItem("potion", 0);
    potion.game_effect = &heal;
    MRVITEM& bomb = world.AddItem("bomb", 0);
    bomb.game_effect = &damage;
    const struct
    {
        const MRVSKILL* skill;
        const MRVUNIT* target;
        bool can;
    } skills[] = {{&bolt, &foe, false}, {&bolt, &ally, false}, {&raiser, &corpse, true}, {&raiser, &ally, false}};
    for (const auto& c : skills)
    {
        world.core.chosenSkill = c.skill;
        EXPECT_EQ(world.core.Actions().CanUseSkillOn(c.target), c.can)
            << c.skill->id.GetText() << " " << c.target->unitId.GetText();
    }
    bolt.skill_range = 2;
    world.core.chosenSkill = &bolt;
    EXPECT_TRUE(world.core.Actions().CanUseSkillOn(&foe));
    // The healing item takes a living ally but neither the foe nor the corpse; the damaging one
    // takes the foe but not the ally. Without a chosen item the answer is no.
    const struct
    {
        const MRVITEM* item;
        const MRVUNIT* target;
        bool can;
    } items[] = {{&potion, &ally, true}, {&potion, &foe, false}, {&potion, &corpse, false},
                 {&bomb, &foe, true},    {&bomb, &ally, false},   {nullptr, &ally, false}};
    for (const auto& c : items)
    {
        world.core.SetUsedItem(c.item);
        EXPECT_EQ(world.core.Actions().CanUseItemOn(c.target), c.can)
            << (c.item ? c.item->id.GetText() : "none") << " " << c.target->unitId.GetText();
    }
}

TEST_F(ArenaActions, AClickGivesTheOrderOfTheTargetingModeAndTheHex)
{
    // The unit acts from 31 with an ally on 32 and a foe on 33, so the clicked hex decides what is
    // hit. A healer turns the rule round: allies and itself are valid, enemies are refused. The
    // key matters just for a unit with an area attack, which may then strike the hex under an
    // ally.
    const struct
    {
        const char* name;
        bool healer;
        bool area;
        // 0 is ordinary play, where a click moves or attacks; 3 waits for the hex of a summon.
        int32_t mode;
        int32_t hex;
        bool key;
        int32_t state;
        // With -1 the parameter is not compared.
        int32_t param;
        const char* message;
    } cases[] = {
        {"an empty hex: move", false, false, 0, 55, false, MRV_STATE_BUILD_PATH, -1, nullptr},
        {"an enemy: strike its hex", false, false, 0, 33, false, MRV_STATE_ATTACK_AT_HEX, 33, nullptr},
        {"an ally: refused", false, false, 0, 32, false, MRV_STATE_IDLE, -1, "sid_cant_attack_ally"},
        {"itself: nothing", false, false, 0, 31, false, MRV_STATE_IDLE, -1, nullptr},
        {"a healer on itself: heal its hex", true, false, 0, 31, false, MRV_STATE_ATTACK_AT_HEX, 31, nullptr},
        {"a healer on an ally: heal", true, false, 0, 32, false, MRV_STATE_ATTACK_AT_HEX, 32, nullptr},
        {"a healer on an enemy: refused", true, false, 0, 33, false, MRV_STATE_IDLE, -1, "sid_cant_heal_enemy"},
        {"the key with an area attack strikes the hex under an ally", false, true, 0, 32, true,
         MRV_STATE_ATTACK_AT_HEX, 32, nullptr},
        {"the key without an area attack changes nothing", false, false, 0, 32, true, MRV_STATE_IDLE, -1,
         "sid_cant_attack_ally"},
        {"summon point on a unit: refused, the mode stays", false, false, 3, 33, false, MRV_STATE_IDLE, -1,
         nullptr},
    };
    int32_t index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new name per case gives each actor its own description, so the healer and area
        // settings of one case cannot reach the next.
        const std::string actor = "actor" + std::to_string(index++);
        MRVUNIT& unit = Place(actor.c_str(), "empire", 31, 1, 0, c.healer, c.area);
        Place("ally", "empire", 32);
        Place("foe", "neutral", 33);
        scene().SetActiveUnitId(unit.id);
        world.core.Actions().SetTargetingMode(c.mode);
        // Cleared after the set-up, so the counts below stem from the click alone.
        TraceOf(world.core).ClearRecords();
        // A click is left in this structure and then picked up by HandleArenaClick, so the fields
        // have to be filled again for each case.
        world.core.Actions().pendingArenaClick.left = true;
        world.core.Actions().pendingArenaClick.hex = c.hex;
        world.core.Actions().pendingArenaClick.selectKey = c.key;
        world.core.Actions().HandleArenaClick(&unit);
        EXPECT_EQ(unit.GetState(), c.state);
        if (c.param != -1)
        {
            EXPECT_EQ(unit.GetStateParam(), c.param);
        }
        if (c.state == MRV_STATE_BUILD_PATH)
        {
            EXPECT_EQ(unit.moveTargetHex, c.hex);
        }
        // Compares two yes-or-no answers: with a text expected, that exact message must be
        // recorded; without one, no message of whatever wording may appear.
        EXPECT_EQ(Records("ShowBattleMessage", c.message ? (std::string("Linotype_32_border FFFF4040 ") + c.message).c_str()
                                                         : nullptr) > 0,
                  c.message != nullptr);
        EXPECT_EQ(world.core.Actions().GetTargetingMode(), c.mode);
        if (c.mode == 3)
        {
            // A summon refused on an occupied hex is answered by one voice call of the acting unit
            // and not by a message.
            EXPECT_EQ(Records("PlayUnitVoice", (actor + " 13 1.00").c_str()), 1);
        }
        // Leaves the summon mode before the units go, so the next case does not start in it.
        world.core.ClearTargeting();
        scene().DeleteUnits();
    }
}

TEST_F(ArenaActions, ASkillClickBesideTheTargetNeedsTheKeyAndATarget)
{
    MRVUNIT& caster = Place("caster", "empire", 31);
    Place("foe", "neutral", 33);
    scene().SetActiveUnitId(caster.id);
    Skill("curse", MRV_SKILL_CAST_ZONE, MRV_SKILL_TARGET_ENEMY, &damage);
    world.core.Actions().SelectSkill("curse");
    ASSERT_EQ(world.core.Actions().GetTargetingMode(), 2) << "a zone at enemies waits for its target";
    // The order matters, since the successful click ends the targeting. Without the key a click on
    // 43, beside the foe, does nothing; 57 with the key finds no target; 43 with the key casts,
    // because the zone of radius 1 reaches the foe on 33, and the mode returns to 0.
    const struct
    {
        int32_t hex;
        bool key;
        int32_t attacks;
        int32_t mode;
    } clicks[] = {{43, false, 0, 2}, {57, true, 0, 2}, {43, true, 1, 0}};
    for (const auto& c : clicks)
    {
        TraceOf(world.core).ClearRecords();
        world.core.Actions().pendingArenaClick.left = true;
        world.core.Actions().pendingArenaClick.hex = c.hex;
        world.core.Actions().pendingArenaClick.selectKey = c.key;
        world.core.Actions().HandleArenaClick(&caster);
        EXPECT_EQ(Records("Attack"), c.attacks) << c.hex << (c.key ? " key" : "");
        EXPECT_EQ(world.core.Actions().GetTargetingMode(), c.mode) << c.hex;
    }
    // The records are cleared before each click, so this one hit belongs to the last click.
    EXPECT_EQ(Records("SkillEffect", "foe Damage"), 1);
}

TEST_F(ArenaActions, TheRightButtonCancelsOnlyForAnIdleUnit)
{
    MRVUNIT& caster = Place("caster", "empire", 31);
    scene().SetActiveUnitId(caster.id);
    for (bool busy : {true, false})
    {
        world.core.Actions().SetTargetingMode(2);
        // Starts both passes from an empty state stack; otherwise the walk pushed in the first
        // pass would still keep the unit busy in the second.
        caster.ResetStates(false);
        if (busy)
            caster.PushState(MRV_STATE_WALK, -1);
        world.core.Actions().pendingArenaClick.right = true;
        world.core.Actions().HandleArenaClick(&caster);
        // While the unit walks, the right button leaves mode 2 in place; once it is idle, the same
        // button ends the targeting.
        EXPECT_EQ(world.core.Actions().GetTargetingMode(), busy ? 2 : 0) << busy;
    }
}

TEST_F(ArenaActions, CoverCandidatesByRangeBeforeAndAfterTheMove)
{
    // The mover at 44; enemies around it: a neighbour (range 1) and an
    // archer two hexes away (range 3); a friend and a foe without cover
    // points next to it.
    const HexGrid& g = grid();
    const uint32_t east = g.GetNeighbour(44, 1);
    const uint32_t west = g.GetNeighbour(44, 4);
    // Two hexes west. The case that leaves both ranges goes one hex further in the same direction,
    // three from the mover's start, which is four from the biter and five from the archer.
    const uint32_t farWest = g.GetNeighbour(west, 4);
    MRVUNIT& mover = Place("mover", "empire", 44);
    // A candidate must be an enemy, have cover points and lose the mover from its range. The
    // friend fails the first test and the tired unit the second, though both stand next to the
    // mover.
    Place("biter", "neutral", int32_t(east), 1, 1);
    Place("archer", "neutral", int32_t(g.GetNeighbour(g.GetNeighbour(44, 2), 2)), 3, 1);
    Place("friend", "empire", int32_t(g.GetNeighbour(44, 3)), 1, 1);
    Place("tired", "neutral", int32_t(g.GetNeighbour(44, 5)), 1, 0);
    const struct
    {
        const char* name;
        // The hex the mover would go to, or -1 when it does not move. A step in direction 0 stays
        // beside the biter. A step west is two hexes from the biter, beyond its range of 1, but
        // three from the archer, which still reaches that far.
        int32_t left;
        // An attack needs no move: a candidate counts if the mover stands within its range, here
        // at distances 1 and 2.
        bool attack;
        const char* candidates;
    } cases[] = {
        {"a step within both ranges draws nothing", int32_t(g.GetNeighbour(44, 0)), false, ""},
        {"a step out of the biter's range", int32_t(west), false, "biter"},
        {"two steps away leave both", int32_t(g.GetNeighbour(farWest, 4)), false, "biter,archer"},
        {"an attack where it stands draws both", -1, true, "biter,archer"},
        {"no hex and no attack draws nothing", -1, false, ""},
    };
    for (const auto& c : cases)
    {
        CDynamicArray<ZPUID> out;
        const bool found = world.core.Battle().CollectCoverCandidates(out, mover, mover.hex, c.left, c.attack);
        // The return value must agree with the list: true exactly when at least one candidate was
        // collected.
        EXPECT_EQ(found, *c.candidates != 0) << c.name;
        std::string names;
        for (const ZPUID& id : out)
            names += std::string(names.empty() ? "" : ",") + MRVUNIT::FromId(id)->unitId.GetText();
        EXPECT_EQ(names, c.candidates) << c.name;
    }
}

TEST_F(ArenaActions, CoverChoiceByOwnerImmunityAndAutoCover)
{
    const struct
    {
        const char* name;
        const char* coverSide;
        bool immune;
        // The values differ from 0x86 by one bit each: 0x8e adds 8, the ShowAutoCover setting, and
        // 0x87 adds 1, the automatic battle. Either of them keeps the local player from being
        // asked.
        uint32_t flags;
        bool asked;
        int32_t applied;
        bool immuneText;
    } cases[] = {
        {"a computer candidate covers at once", "neutral", false, 0x86, false, 1, false},
        {"a local candidate is asked", "empire", false, 0x86, true, 0, false},
        {"with ShowAutoCover the local player is not asked", "empire", false, 0x8e, false, 1, false},
        {"in an automatic battle nobody is asked", "empire", false, 0x87, false, 1, false},
        {"an immune mover declines every candidate", "neutral", true, 0x86, false, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mover belongs to the side opposite the covering unit, since a unit is not a
        // candidate against its own side.
        const char* moverSide = c.coverSide[0] == 'e' ? "neutral" : "empire";
        MRVUNIT& mover = Place(c.immune ? "immune" : "mover", moverSide, 44, 1, 0, false, false, c.immune);
        MRVUNIT& cover = Place("cover", c.coverSide, int32_t(grid().GetNeighbour(44, 1)), 1, 1);
        scene().SetActiveUnitId(mover.id);
        // Assigned anew in each case, which also removes the 0x20 bit of a question asked earlier.
        world.core.coreFlags = c.flags;
        TraceOf(world.core).ClearRecords();
        // No hex and an attack: the mover strikes from where it stands, so the neighbour becomes a
        // candidate and is put into the cover state. ChooseCoverUnit then decides whether it
        // covers, asks or declines.
        ASSERT_TRUE(world.core.Battle().RequestCover(mover, -1, true));
        EXPECT_EQ(cover.GetState(), MRV_STATE_COVER);
        EXPECT_TRUE(world.core.Battle().ChooseCoverUnit(&mover));
        // Bit 0x20 is set while the local player's answer is awaited; nothing may be applied until
        // then.
        EXPECT_EQ((world.core.coreFlags & 0x20u) != 0, c.asked);
        EXPECT_EQ(Records("ApplyCover"), c.applied);
        EXPECT_EQ(Records("ShowBattleMessage", "Linotype_32_border FFFF4040 msg_Immune_Cover"), c.immuneText ? 1 : 0);
        if (c.applied)
        {
            // Once cover is applied, the mover's own action gives way to an attack on the covering
            // unit's hex.
            EXPECT_EQ(mover.GetState(), MRV_STATE_ATTACK_AT_HEX);
            EXPECT_EQ(mover.GetStateParam(), cover.hex);
        }
        if (c.immuneText)
        {
            EXPECT_NE(mover.GetState(), MRV_STATE_COVER) << "the wait is taken off the mover";
        }
        if (c.asked)
        {
            // Answers the open question with no, which must clear the bit and record a single
            // decline.
            world.core.Battle().FinishCover(false);
            EXPECT_EQ(world.core.coreFlags & 0x20u, 0u);
            EXPECT_EQ(Records("DeclineCover"), 1);
        }
        world.core.Battle().ClearCoverState();
        // Emptied separately from the cover state, so a unit noted here in one case is still free
        // to cover in the next.
        world.core.Battle().coveredThisTurn.RemoveAll();
        scene().DeleteUnits();
    }
}

TEST_F(ArenaActions, DecliningTheLastCandidateRemovesOnlyACoverWaitOnTop)
{
    for (bool coverOnTop : {true, false})
    {
        MRVUNIT& mover = Place("mover", "empire", 44);
        Place("cover", "neutral", int32_t(grid().GetNeighbour(44, 1)), 1, 1);
        scene().SetActiveUnitId(mover.id);
        world.core.coreFlags = 0x86;
        ASSERT_TRUE(world.core.Battle().RequestCover(mover, -1, true));
        // With the list emptied by hand and the pending flag set, the refusal below finds no
        // further candidate to turn to and has to end the wait itself.
        world.core.Battle().coverCandidates.RemoveAll();
        world.core.Battle().coverPending = true;
        // Something else was pushed over the wait meanwhile.
        if (!coverOnTop)
            mover.PushState(MRV_STATE_HIT, -1);
        world.core.Battle().ApplyCover(false);
        // The wait is removed if it is the top state, which leaves the mover idle. With a hit
        // pushed over it, removing the top would drop the hit, so that state must still be there.
        EXPECT_EQ(mover.GetState(), coverOnTop ? MRV_STATE_IDLE : MRV_STATE_HIT) << coverOnTop;
        EXPECT_FALSE(world.core.Battle().coverPending);
        world.core.Battle().coveredThisTurn.RemoveAll();
        scene().DeleteUnits();
    }
}

TEST_F(ArenaActions, UnitCommandsCarryTheirFixedPartsAndTheSkillName)
{
    // The skill command is the longest because it has room for the reference to a name; the others
    // end after their fixed fields.
    const struct
    {
        uint32_t sub;
        size_t size;
    } fixed[] = {{kUnitCmdSkill, 72}, {kUnitCmdDefend, 56}, {kUnitCmdPass, 56}, {kUnitCmdTeleport, 60}};
    for (const auto& f : fixed)
    {
        const std::vector<uint8_t> page = BuildUnitCommand(f.sub, 7);
        ASSERT_EQ(page.size(), f.size);
        // Bytes 0 and 1 hold the message type, low byte first: 0xf8 and 0x2a make 11000. The size
        // starts at 4, the sub-command at 40 and the unit's id at 44. One byte is enough to
        // compare the size, as each is below 256.
        EXPECT_EQ(page[0] | page[1] << 8, 11000);
        EXPECT_EQ(page[4], f.size);
        EXPECT_EQ(page[40], f.sub);
        EXPECT_EQ(page[44], 7);
        // The float starts at byte 48. -1.0 is 0xbf800000, stored low byte first, so its highest
        // byte lies at 51.
        EXPECT_EQ(page[51], 0xbf) << "-1.0 as a float";
    }
    std::vector<uint8_t> skill = BuildUnitCommand(kUnitCmdSkill, 3);
    EXPECT_EQ(skill[64], 0xff) << "no name yet";
    AppendUnitCommandName(skill, "Attack");
    // 72 fixed bytes, six letters and the closing zero make 79, and the size field must follow.
    // The name field at 64 holds the distance from itself to the text: 72 - 64 = 8.
    ASSERT_EQ(skill.size(), 79u);
    EXPECT_EQ(skill[4], 79);
    EXPECT_EQ(skill[64], 8) << "from the field to the name";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(skill.data() + 72)), "Attack");
}

TEST_F(ArenaActions, AWalkLeavingAnEnemysRangeEndsInItsCover)
{
    const HexGrid& g = grid();
    const int32_t west = int32_t(g.GetNeighbour(44, 4));
    const int32_t north = int32_t(g.GetNeighbour(44, 0));
    // The biter stands in direction 1 with a range of 1. The hex in direction 0 also touches it,
    // so that step is free; the one in direction 4 is two hexes away and draws the cover.
    for (int32_t step : {north, west})
    {
        MRVUNIT& mover = Place("walker", "empire", 44);
        MRVUNIT& biter = Place("biter", "neutral", int32_t(g.GetNeighbour(44, 1)), 1, 1);
        scene().SetActiveUnitId(mover.id);
        world.core.coreFlags = 0x86;
        mover.PushState(MRV_STATE_WALK, -1);
        // Puts the unit by hand at the moment where it has chosen its next hex but has not been
        // allowed to step. CheckPendingCovers either grants the step or turns the walk into the
        // attack on the covering unit.
        mover.path.Add(uint32_t(step));
        mover.nextHex = step;
        mover.stepGranted = false;
        scene().CheckPendingCovers();
        const bool leaves = step == west;
        EXPECT_EQ(mover.stepGranted, !leaves) << step;
        EXPECT_EQ(mover.GetState(), leaves ? MRV_STATE_ATTACK_AT_HEX : MRV_STATE_WALK) << step;
        if (leaves)
        {
            EXPECT_EQ(mover.GetStateParam(), biter.hex);
            EXPECT_EQ(world.core.coverUnit, biter.id);
            EXPECT_TRUE(world.core.Battle().coverPending);
        }
        world.core.Battle().ClearCoverState();
        world.core.Battle().coveredThisTurn.RemoveAll();
        scene().DeleteUnits();
    }
}

namespace {

// The send hook is a plain function that carries no data of its own, so it finds the test's list
// through this pointer. Null means nothing is kept.
std::vector<std::vector<uint8_t>>* s_arenaMessages = nullptr;

void KeepArenaMessage(GMMRVCORE&, const uint8_t* message)
{
    // The hook receives no length, so it is read from the message itself, from the same field at
    // byte 4 that the unit commands fill. The bytes are copied, so the list does not depend on the
    // sender's buffer.
    if (s_arenaMessages)
        s_arenaMessages->emplace_back(message, message + LoadU32LE(message + 4));
}

} // namespace

// The fallen unit placed by a click comes back on the other machines too:
// on the hex, with the effect from the clicking unit.
TEST_F(ArenaActions, AResurrectionPlacedByAClickIsSentToTheOtherMachines)
{
    MRVUNIT& priest = Place("priest", "empire", 31);
    MRVUNIT& fallen = Place("fallen", "empire", 40);
    fallen.hp = 0;
    // Different ids, so that the decoded message shows which unit is raised (5) and which one
    // causes it (3).
    priest.networkId = 3;
    fallen.networkId = 5;
    scene().SetActiveUnitId(priest.id);
    std::vector<std::vector<uint8_t>> sent;
    s_arenaMessages = &sent;
    world.core.Net().netSendGameMessage = &KeepArenaMessage;
    world.core.networkGame = 1;
    world.core.localTurn = true;
    // Mode 4 waits for the hex on which the fallen unit will stand; nothing is raised or sent
    // before the click.
    world.core.Actions().SelectResurrectPoint(fallen.id, "Raise", nullptr);
    ASSERT_EQ(world.core.Actions().GetTargetingMode(), 4);
    TraceOf(world.core).ClearRecords();
    world.core.Actions().pendingArenaClick.left = true;
    world.core.Actions().pendingArenaClick.hex = 32;
    world.core.Actions().HandleArenaClick(&priest);
    EXPECT_EQ(fallen.hex, 32);
    EXPECT_EQ(Records("Net_SendRessurect", "priest fallen 32 Raise"), 1);
    std::vector<std::vector<std::string>> raised;
    // Other messages may be sent along with it, so each one is decoded and those of the
    // resurrection type are kept; exactly one must remain.
    for (const std::vector<uint8_t>& m : sent)
    {
        std::vector<std::string> lines;
        std::string reason;
        ASSERT_TRUE(ReadNetMessage(m.data(), uint32_t(m.size()), lines, reason)) << reason;
        if (!lines.empty() && lines[0] == "type GMMRV_NM_UNIT_CMD.RESSURECT")
            raised.push_back(lines);
    }
    ASSERT_EQ(raised.size(), 1u);
    for (const char* field : {"unit 5", "hex 32", "other 3", "effect \"Raise\""})
        EXPECT_NE(std::find(raised[0].begin(), raised[0].end(), field), raised[0].end()) << field;
    // Takes the core off the network and unhooks the sender before the local list goes out of
    // scope, so the pointer does not outlive what it points to.
    world.core.networkGame = 0;
    world.core.Net().netSendGameMessage = nullptr;
    s_arenaMessages = nullptr;
}

TEST_F(ArenaActions, ASummonWaitsForTheLocalPlayersHexAndIsPlacedAtOnceForTheComputer)
{
    MRVUNIT& caster = Place("caster", "empire", 31);
    MRVUNIT& foe = Place("foe", "neutral", 33);
    scene().SetActiveUnitId(caster.id);
    world.core.coreFlags = 0x86;
    world.core.ChooseSummonArea("wolf", "fx_summon");
    ASSERT_EQ(world.core.Actions().GetTargetingMode(), 3);
    EXPECT_EQ(Records("ShowActionHint", "Msg_SelectArea"), 1);
    // The first click hits the foe's hex and is refused, with the mode kept for another try; the
    // second finds an empty hex, summons and ends the mode. The records are not cleared in
    // between, so the counts are running totals and the single refusal is still there after the
    // second click.
    const struct
    {
        int32_t hex;
        int32_t summons;
        int32_t refusals;
        int32_t mode;
    } clicks[] = {{33, 0, 1, 3}, {55, 1, 1, 0}};
    for (const auto& c : clicks)
    {
        world.core.Actions().pendingArenaClick.left = true;
        world.core.Actions().pendingArenaClick.hex = c.hex;
        world.core.Actions().HandleArenaClick(&caster);
        EXPECT_EQ(Records("SummonUnit", "wolf empire 55"), c.summons) << c.hex;
        EXPECT_EQ(Records("PlayUnitVoice", "caster 13 1.00"), c.refusals) << c.hex;
        EXPECT_EQ(world.core.Actions().GetTargetingMode(), c.mode) << c.hex;
    }
    // The computer's summon takes a hex at once.
    scene().SetActiveUnitId(foe.id);
    TraceOf(world.core).ClearRecords();
    world.core.Actions().SelectSummonPoint(&foe, "wolf", "fx_summon", nullptr);
    // No targeting mode is entered for the computer's unit. The hex it picks is left open; what
    // counts is that one summon follows without a click.
    EXPECT_EQ(world.core.Actions().GetTargetingMode(), 0);
    EXPECT_EQ(Records("SummonUnit"), 1);
}

namespace {

// The cells whose marker mask has any of the bits.
std::vector<uint32_t> CellsWith(const GMMRV_ARENA_SCENE& scene, uint32_t bits)
{
    std::vector<uint32_t> cells;
    for (uint32_t i = 0; i < scene.ArenaCells.GetCount(); ++i)
        if (scene.ArenaCells[i].markerMask & bits)
            cells.push_back(i);
    return cells;
}

// Six neighbouring bits, one for each side of a hex on which a border line can be drawn.
constexpr uint32_t kSideBits = 0x3Fu << ARENA_MARK_SIDE;

} // namespace

// The battle frame marks the local active unit's move area (its border and
// its plates, within its movement plus one hex) and its attack range; a
// computer's turn, the automatic battle and the grid switched off mark
// nothing.
TEST_F(ArenaActions, TheBattleFrameMarksTheMoveAreaOfTheLocalActiveUnit)
{
    MRVUNIT& walker = Place("walker", "empire", 44);
    MRVUNIT& foe = Place("foe", "neutral", 9);
    scene().PlayerBannerSide = "empire";
    scene().EnemyBannerSide = "neutral";
    scene().SetActiveUnitId(walker.id);
    world.core.Battle().arenaState = 2;
    // 1 shows the grid and 2 switches it off, as the cases below use it.
    world.core.Battle().gridMode = 1;
    world.core.coreFlags = 0x86;
    // Fixes the cursor on a hex of the test's choosing, so the markers do not depend on a mouse
    // position. It is switched back at the end.
    scene().MarkerInputs.cursorByHand = true;
    scene().MarkerInputs.cursorHex = 46;
    world.core.Battle().UpdateArenaBattle();
    const std::vector<uint32_t> edges = CellsWith(scene(), kSideBits);
    ASSERT_FALSE(edges.empty()) << "the border of the move area is drawn";
    for (uint32_t cell : edges)
    {
        // Movement 3 plus one hex gives the radius of 4. Border cells must also lie beyond radius
        // 2, so the line runs at distance 3 or 4 from the walker.
        EXPECT_TRUE(grid().IsCellWithinRadius(44, cell, 4)) << cell;
        EXPECT_FALSE(grid().IsCellWithinRadius(44, cell, 2)) << cell << " lies inside the area";
    }
    EXPECT_TRUE(scene().ArenaCells[44].markerMask & (1u << ARENA_MARK_BASE));
    // The walker has an attack range of 1, and a hex inside the grid has six neighbours.
    EXPECT_EQ(CellsWith(scene(), 1u << ARENA_MARK_MOVE).size(), 6u) << "the hexes its attack reaches";
    const std::vector<uint32_t> marked = CellsWith(scene(), ~0u);
    EXPECT_EQ(std::count(marked.begin(), marked.end(), 9u), 0) << "nothing far away";

    // Each case changes one thing against the state in which the border was just seen: the acting
    // unit, the grid mode or the automatic battle bit.
    const struct
    {
        const char* name;
        const MRVUNIT* active;
        int32_t gridMode;
        uint32_t coreFlags;
    } cases[] = {
        {"the computer's unit acts", &foe, 1, 0x86},
        {"the grid is switched off", &walker, 2, 0x86},
        {"the automatic battle", &walker, 1, 0x87},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene().SetActiveUnitId(c.active->id);
        world.core.Battle().gridMode = c.gridMode;
        world.core.coreFlags = c.coreFlags;
        world.core.Battle().RefreshArenaMarkers();
        EXPECT_TRUE(CellsWith(scene(), kSideBits | (1u << ARENA_MARK_MOVE)).empty());
        // Back to the drawing state after each case. The border has to return, which shows that it
        // was missing because of the changed setting and that the next case starts from a drawn
        // grid.
        scene().SetActiveUnitId(walker.id);
        world.core.Battle().gridMode = 1;
        world.core.coreFlags = 0x86;
        world.core.Battle().RefreshArenaMarkers();
        EXPECT_FALSE(CellsWith(scene(), kSideBits).empty()) << "drawn again for the local unit";
    }
    scene().MarkerInputs.cursorByHand = false;
}

// A click on a hex of the move area walks the unit there; a hex beyond its
// movement is walked only as far as the movement goes, with the translated
// refusal; a blocked hex gives no walk and the translated refusal.
TEST_F(ArenaActions, AMoveClickInsideTheAreaWalksAndOutsideIsRefusedWithTheTranslatedText)
{
    TRANSLATE texts;
    // Installs the texts as the global translator for the length of this test, so the refusals
    // come out as sentences and not as ids.
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
    ASSERT_TRUE(texts.LoadTextFile((SourceDir() + "/data/System/Texts/worldmap.txt").c_str()));
    // From 44, hex 46 is two steps away and within the movement of 3, while 49 is five steps away.
    // The blocked case clicks 46 again, so the flag on the cell makes the difference and not the
    // distance.
    const struct
    {
        const char* name;
        int32_t hex;
        bool block;
        bool arrives;
        const char* message;
    } cases[] = {
        {"inside the area", 46, false, true, nullptr},
        {"beyond the movement", 49, false, false, "No movement points left"},
        {"a blocked hex", 46, true, false, "Can't move there"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.block)
            map->graph.AddCellFlags(uint32_t(c.hex), HEXNODE_IMPASSABLE);
        MRVUNIT& walker = Place("walker", "empire", 44);
        Place("foe", "neutral", 9);
        scene().PlayerBannerSide = "empire";
        scene().EnemyBannerSide = "neutral";
        scene().SetActiveUnit(walker.id);
        world.core.Battle().arenaState = 2;
        TraceOf(world.core).ClearRecords();
        world.core.Actions().pendingArenaClick.left = true;
        world.core.Actions().pendingArenaClick.hex = c.hex;
        // The click is left pending and handled by the battle frame itself. 400 frames of 0.05
        // make 20 seconds of game time for the walk to finish before the position is checked.
        for (int32_t frame = 0; frame < 400; ++frame)
        {
            world.core.frameStep = 0.05f;
            world.core.Battle().UpdateArenaBattle();
        }
        EXPECT_EQ(walker.hex == c.hex, c.arrives) << walker.hex;
        if (!c.arrives && !c.block)
        {
            // The unit sets out even though the goal is too far, and must stop within the three
            // hexes its movement allows.
            EXPECT_TRUE(grid().IsCellWithinRadius(44, uint32_t(walker.hex), 3)) << "no farther than its movement";
        }
        EXPECT_EQ(Records("ShowBattleMessage", c.message ? (std::string("Linotype_32_border FFFF4040 ") + c.message).c_str()
                                                         : nullptr) > 0,
                  c.message != nullptr);
        EXPECT_EQ(Records("ShowBattleMessage", "NoMovepoints"), 0) << "never the raw id";
        // The map is shared by the cases of this test, so the block is lifted again.
        if (c.block)
            map->graph.ClearCellFlags(uint32_t(c.hex), HEXNODE_IMPASSABLE);
        world.core.Battle().ClearCoverState();
        scene().DeleteUnits();
    }
}
