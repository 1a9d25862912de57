// Attacks: targets of a plain attack, the animation events of plain and
// skill attacks, hits with power nodes and vampirism, sound events, and the
// queries about classes, valid targets, hostility and zones of control.
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_message.h"
#include "support/log_capture.h"
#include "unit_grass_support.h"
#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Crit and flee rolls pinned for one test.
struct PinnedRolls
{
    // Slots 0 to 3 hold crit min, crit max, flee min and flee max; the destructor reads them back
    // in that same order, so both lists must change together.
    int32_t saved[4];
    PinnedRolls()
    {
        using namespace UnitRules;
        // The old values have to be read before the assignments below overwrite them.
        saved[0] = CritProbMin, saved[1] = CritProbMax, saved[2] = FleeProbMin, saved[3] = FleeProbMax;
        // Both ends of a range get the same value, so a roll has no room to vary and damage can be
        // compared exactly.
        CritProbMin = CritProbMax = 0;
        FleeProbMin = FleeProbMax = 0;
    }
    // Restoring in the destructor also covers a test body that leaves early on a failed ASSERT.
    // The limits live outside this object and would otherwise carry over into later tests of the
    // same process.
    ~PinnedRolls()
    {
        using namespace UnitRules;
        CritProbMin = saved[0], CritProbMax = saved[1], FleeProbMin = saved[2], FleeProbMax = saved[3];
    }
};

// An 8 x 6 arena of hex size 2 (cell = row x 8 + column).
class Attacks : public ::testing::Test
{
protected:
    // Runs before each test. The grid is initialised first because the loop reads its cell count
    // and centres; the cell positions matter later, since the FX and cover tests work out
    // distances and angles from unit positions. Tests about world map rules change gameMode to 2
    // in their own body.
    void SetUp() override
    {
        world.core.gameMode = 3;
        graph.grid.Init({8, 6, 2.0f});
        graph.SizeToGrid();
        for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
            graph.SetCellPosition(cell, HexCellCenter(graph.grid, cell));
        // The scene keeps a plain pointer to this fixture's graph, which is why TearDown clears
        // it.
        world.core.arenaScene.graph = &graph;
    }
    // Units leave both scenes before the graph pointer is cleared. Some were added to one scene
    // only, and many were already removed by their test, so RemoveUnit must accept an id the scene
    // does not hold.
    void TearDown() override
    {
        for (auto& unit : world.units)
        {
            world.core.arenaScene.RemoveUnit(unit->id);
            world.core.worldScene.RemoveUnit(unit->id);
        }
        world.core.arenaScene.graph = nullptr;
    }
    // Registers a profile with known numbers and returns it by reference, so a test can set extra
    // fields on it. That must happen before Unit() creates a unit from it, because Unit() stores
    // the maximum hit points in hp once and a later change to the profile would not reach that
    // value.
    MRVUNITDESC& Desc(const char* id, int32_t dmg = 10)
    {
        MRVUNITDESC& d = world.AddDesc(id);
        for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
            d.stats.mods[i] = 0;
        // Tests write a loss as 100 - hp, so this figure and the zeroed modifiers above belong
        // together.
        d.stats.stats[MRV_STAT_HP] = 100;
        d.stats.stats[MRV_STAT_DMG] = dmg;
        d.stats.stats[MRV_STAT_AP] = 2;
        return d;
    }
    // Creates a unit and puts it on the arena. Defaults are the empire side and no network id
    // (-1). The map is set before the hex, and the unit joins the scene before units are placed on
    // their hexes.
    MRVUNIT& Unit(const char* profile, const char* id, int32_t hex, const char* side = "empire", int32_t net = -1)
    {
        MRVUNIT& u = world.Make(profile, id);
        u.SetSide(side);
        u.SetArenaMode(1);
        // Set before GetMaxHp so that hp starts from the stats the profile has now.
        u.statsDirty = true;
        u.hp = u.GetMaxHp();
        // Every unit made here starts from the same seed, which lets two attackers be compared
        // roll for roll.
        u.random.Sync(1);
        u.networkId = net;
        u.SetMap(&graph);
        u.SetHex(hex);
        world.core.arenaScene.AddUnit(u.id);
        world.core.arenaScene.PlaceUnitsOnHexes();
        return u;
    }
    // Returns the argument texts of one operation in the order they were recorded. It sees
    // everything since the last ClearRecords, so loops that count records clear the trace at the
    // start of a pass.
    std::vector<std::string> RecordsOf(const char* operation) const
    {
        std::vector<std::string> out;
        for (const CoreRecord& r : TraceOf(world.core).GetRecords())
            if (r.operation == operation)
                out.push_back(r.args);
        return out;
    }
    // Adds a zone of a single cell under the given name. Nothing here takes a zone away again, so
    // it holds for the rest of the test.
    void Zone(const char* name, uint32_t cell)
    {
        CDynamicArray<uint32_t> cells;
        cells.Add(cell);
        world.core.AddZone(name, cells);
    }
    // Delivers a named event with an empty message, standing in for the event an animation clip
    // would send.
    static void Event(MRVUNIT& u, const char* name) { MESSAGE m; u.OnMessage(name, nullptr, m); }
    // The volume travels as text, not as a number, so a test can also send text that does not
    // parse. The pack is a named local, so its arguments live until OnMessage has returned.
    static void Sound(MRVUNIT& u, const char* name, const char* sound, const char* volume)
    {
        MessagePack<2> pack("ss", sound, volume);
        MESSAGE m(pack.Args());
        u.OnMessage(name, nullptr, m);
    }

    // Declared before the graph and therefore destroyed after it. The scenes inside must not point
    // at the graph by then, which TearDown sees to.
    UnitWorld world;
    HexGraph graph;
    LogCapture log;
};

// The healer flag turns the choice of side round: a fighter targets the other side, a healer its
// own. On the wrong side the attack still starts, with state 5 and the target hex set, but target
// stays null.
TEST_F(Attacks, APlainAttackTargetsOnlyTheRightSide)
{
    Desc("fighter");
    Desc("healer").healer = 1;
    const struct
    {
        const char* attacker;
        const char* sideOnHex;
        bool targeted;
    } cases[] = {
        {"fighter", "undead", true},
        {"fighter", "empire", false},
        {"healer", "empire", true},
        {"healer", "undead", false},
    };
    // Numbers the unit ids of each pass, because units of earlier passes stay in the world until
    // the test ends.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attacker) + " on " + c.sideOnHex);
        const std::string a = "a" + std::to_string(n), t = "t" + std::to_string(n);
        ++n;
        MRVUNIT& attacker = Unit(c.attacker, a.c_str(), 10);
        MRVUNIT& other = Unit("fighter", t.c_str(), 18, c.sideOnHex);
        attacker.StartAttack(18, false);
        EXPECT_EQ(attacker.GetState(), 5);
        EXPECT_EQ(attacker.targetHex, 18);
        EXPECT_EQ(attacker.target == other.id, c.targeted);
        if (!c.targeted)
        {
            EXPECT_TRUE(attacker.target.IsNull());
        }
        // The next pass uses hexes 10 and 18 again. Taking both units off the arena and setting
        // their hit points to 0 keeps them from being found as targets there.
        world.core.arenaScene.RemoveUnit(attacker.id);
        world.core.arenaScene.RemoveUnit(other.id);
        attacker.hp = other.hp = 0;
    }
}

// Counts AttackHits records per series of events. A plain attacker resolves hits on each Strike or
// Damage event, whatever the case of the name, while the FX events resolve none. With atck_all set
// the first such event uses up the attack: for "Damage", "Strike" the first gives one record and
// the second adds nothing.
TEST_F(Attacks, StrikeEventsResolveHitsOnceForAllTargetAttacksOnly)
{
    PinnedRolls rolls;
    Desc("fighter");
    Desc("sweeper").atck_all = 1;
    const struct
    {
        const char* attacker;
        std::vector<const char*> events;
        size_t resolved;
    } cases[] = {
        {"fighter", {"Strike", "Strike"}, 2},
        {"fighter", {"Damage", "damage"}, 2},
        {"fighter", {"FxStrike", "DelayedFx"}, 0},
        {"sweeper", {"Strike", "Strike"}, 1},
        {"sweeper", {"Damage", "Strike"}, 1},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attacker + std::string(" #") + std::to_string(n));
        // The expected counts are for one pass, so records of the previous one must go.
        TraceOf(world.core).ClearRecords();
        const std::string a = "a" + std::to_string(n), t = "t" + std::to_string(n);
        ++n;
        MRVUNIT& attacker = Unit(c.attacker, a.c_str(), 10);
        MRVUNIT& other = Unit("fighter", t.c_str(), 18, "undead");
        attacker.StartAttack(18, false);
        for (const char* e : c.events)
            Event(attacker, e);
        EXPECT_EQ(RecordsOf("AttackHits").size(), c.resolved);
        // Rows that expect no hit skip the check on hit points, since the target then keeps its
        // full 100.
        if (c.resolved)
        {
            EXPECT_LT(other.hp, 100);
        }
        world.core.arenaScene.RemoveUnit(attacker.id);
        world.core.arenaScene.RemoveUnit(other.id);
        attacker.hp = other.hp = 0;
    }
}

// BeginAttack with a skill enters state 6 instead of the plain attack's 5. Five events follow but
// one UseSkill record results: using the skill clears the target and sets the target hex to -1, so
// the remaining events find nothing to act on.
TEST_F(Attacks, ASkillAttackUsesItsSkillOnceWhateverTheEvents)
{
    Desc("mage");
    MRVUNIT& caster = Unit("mage", "caster", 10);
    MRVUNIT& other = Unit("mage", "victim", 18, "undead");
    MRVSKILL skill;
    skill.id = "bolt";
    caster.BeginAttack(&other, &skill, 18);
    EXPECT_EQ(caster.GetState(), 6);
    for (const char* e : {"Strike", "FxStrike", "Damage", "fxcast", "Strike"})
        Event(caster, e);
    const std::vector<std::string> used = RecordsOf("UseSkill");
    ASSERT_EQ(used.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the record begins
    // with the skill id. The spaces round 18 in the next check keep it from matching inside a
    // longer number.
    EXPECT_EQ(used[0].rfind("bolt ", 0), 0u) << used[0];
    EXPECT_NE(used[0].find(" 18 "), std::string::npos) << used[0];
    EXPECT_EQ(caster.targetHex, -1);
    EXPECT_TRUE(caster.target.IsNull());
    EXPECT_TRUE(RecordsOf("AttackHits").empty());
}

// A unit without a skeleton has no clip to send its strike: when its attack
// or skill attack ends it strikes then, once, whether or not an event struck
// before (an attack that begins and ends in one frame still deals its hits).
TEST_F(Attacks, AUnitWithoutASkeletonStrikesWhenItsAttackEnds)
{
    PinnedRolls rolls;
    Desc("fighter");
    const struct
    {
        const char* what;
        bool strikeFirst;
    } cases[] = {{"no strike event", false}, {"struck by an event", true}};
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TraceOf(world.core).ClearRecords();
        const std::string a = "a" + std::to_string(n), t = "t" + std::to_string(n);
        ++n;
        MRVUNIT& attacker = Unit("fighter", a.c_str(), 10);
        MRVUNIT& other = Unit("fighter", t.c_str(), 18, "undead");
        attacker.StartAttack(18, false);
        if (c.strikeFirst)
            Event(attacker, "Strike");
        // Three frames are an upper limit. The loop stops as soon as the state leaves 5, and the
        // check after it fails if the attack is still running by then.
        for (int frame = 0; frame < 3 && attacker.GetState() == 5; ++frame)
            attacker.Update(0.05f);
        EXPECT_NE(attacker.GetState(), 5);
        EXPECT_EQ(RecordsOf("AttackHits").size(), 1u);
        EXPECT_LT(other.hp, 100);
        world.core.arenaScene.RemoveUnit(attacker.id);
        world.core.arenaScene.RemoveUnit(other.id);
        attacker.hp = other.hp = 0;
    }
    // The same for a skill attack, which waits in state 6. The trace still holds records of the
    // plain attacks, but those are AttackHits and do not disturb the count of UseSkill.
    Desc("mage");
    MRVUNIT& caster = Unit("mage", "caster", 10);
    MRVUNIT& victim = Unit("mage", "victim", 18, "undead");
    MRVSKILL skill;
    skill.id = "bolt";
    caster.BeginAttack(&victim, &skill, 18);
    for (int frame = 0; frame < 3 && caster.GetState() == 6; ++frame)
        caster.Update(0.05f);
    EXPECT_NE(caster.GetState(), 6);
    EXPECT_EQ(RecordsOf("UseSkill").size(), 1u);
}

// Takes away one condition at a time: first the target hex, then the hit points. Neither event may
// record a hit or hurt the target.
TEST_F(Attacks, AttacksWithoutATargetHexOrHitPointsChangeNothing)
{
    Desc("fighter");
    MRVUNIT& attacker = Unit("fighter", "a", 10);
    MRVUNIT& other = Unit("fighter", "t", 18, "undead");
    attacker.StartAttack(18, false);
    attacker.targetHex = -1;
    Event(attacker, "Strike");
    // Starting again puts the target hex back to 18, so the second half depends on the attacker's
    // hit points alone.
    attacker.StartAttack(18, false);
    attacker.hp = 0;
    Event(attacker, "Damage");
    EXPECT_TRUE(RecordsOf("AttackHits").empty());
    EXPECT_EQ(other.hp, 100);
    MESSAGE empty;
    // A message without a name must be accepted and answered with 0.
    EXPECT_EQ(attacker.OnMessage(nullptr, nullptr, empty), 0);
}

// The volume text is a percentage of the action volume: "50" gives half and "200" gives double, so
// there is no cap at 100. Text that is not a number as a whole leaves the volume at full; "50x" is
// not read as 50.
TEST_F(Attacks, SoundEventsScaleTheActionVolume)
{
    Desc("fighter");
    MRVUNIT& u = Unit("fighter", "u", 10);
    const float full = UnitRules::fPersonActionSoundVolume;
    const struct
    {
        const char* volume;
        float expected;
    } cases[] = {{"50", full * 0.5f}, {"", full}, {"loud", full}, {"50x", full}, {"200", full * 2.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.volume);
        TraceOf(world.core).ClearRecords();
        Sound(u, "snd_hit", "sword_hit", c.volume);
        const std::vector<std::string> sounds = RecordsOf("UnitSound");
        // An ASSERT, because the lines below index the first record and then step past its prefix.
        ASSERT_EQ(sounds.size(), 1u);
        const std::string prefix = "u sword_hit ";
        ASSERT_EQ(sounds[0].rfind(prefix, 0), 0u) << sounds[0];
        // The number follows the unit id and sound name in the record. It has been through text,
        // hence the tolerance.
        EXPECT_NEAR(std::atof(sounds[0].c_str() + prefix.size()), c.expected, 1e-4);
    }
}

// The attacker on 2 is two rows away from 18 and so outside its own zone of radius 1, while the
// enemies on 18 and 26 are both inside it.
TEST_F(Attacks, VampiresHealAShareOfTheDamageDealt)
{
    PinnedRolls rolls;
    MRVUNITDESC& v = Desc("vampire", 40);
    v.atck_zone = 1;
    v.stats.stats[MRV_STAT_ZONE_RADIUS] = 1;
    v.stats.stats[MRV_STAT_VAMPIRE] = 50;
    Desc("thrall");
    MRVUNIT& attacker = Unit("vampire", "v", 2);
    MRVUNIT& a = Unit("thrall", "a", 18, "undead");
    MRVUNIT& b = Unit("thrall", "b", 26, "undead");
    // Starts far below the maximum of 100 so that the healing is not cut off by it.
    attacker.hp = 10;
    attacker.StartAttack(18, false);
    Event(attacker, "Damage");
    const int32_t dealt = (100 - a.hp) + (100 - b.hp);
    // Without damage on both targets the healing check below could pass with nothing healed, or
    // cover one target only.
    ASSERT_GT(100 - a.hp, 0);
    ASSERT_GT(100 - b.hp, 0);
    // The share is taken from the summed damage and then rounded down. Losses of 35 and 35 would
    // give 70 * 50 / 100 = 35 and so 45 hit points, whereas halving each loss first would give 17
    // + 17 = 34.
    EXPECT_EQ(attacker.hp, 10 + dealt * 50 / 100);
}

// IsOnPowerNode is given just a class and a cell, so it has to reach the zones added here through
// shared state. The upper case SN_RANGE shows that zone names match regardless of case. A rogue
// counts on melee and range nodes, class 7 on none, and cell 4 has no node.
TEST_F(Attacks, PowerNodesFollowTheUnitClass)
{
    Zone("sn_melee", 1);
    Zone("SN_RANGE", 2);
    Zone("sn_magic", 3);
    const struct
    {
        int32_t unitClass;
        bool onMelee, onRange, onMagic;
    } cases[] = {
        {MRV_UNIT_CLASS_MELEE, true, false, false},
        {MRV_UNIT_CLASS_RANGE, false, true, false},
        {MRV_UNIT_CLASS_CASTER, false, false, true},
        {MRV_UNIT_CLASS_ROGUE, true, true, false},
        {7, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unitClass);
        EXPECT_EQ(MRVUNIT::IsOnPowerNode(c.unitClass, 1), c.onMelee);
        EXPECT_EQ(MRVUNIT::IsOnPowerNode(c.unitClass, 2), c.onRange);
        EXPECT_EQ(MRVUNIT::IsOnPowerNode(c.unitClass, 3), c.onMagic);
        EXPECT_FALSE(MRVUNIT::IsOnPowerNode(c.unitClass, 4));
    }
}

// Runs the same attack without and with a node under the attacker. The seed is equal and the rolls
// are pinned, so the node is the one thing that changes the damage. The profile keeps the class
// AddDesc gives it, which must be one that sn_melee serves.
TEST_F(Attacks, AMeleeUnitOnItsNodeHitsHarderAndSaysSo)
{
    PinnedRolls rolls;
    Desc("fighter", 20);
    Desc("dummy");
    std::vector<int32_t> losses;
    // The pass without the node has to come first, because the zone stays once it is added.
    for (bool node : {false, true})
    {
        TraceOf(world.core).ClearRecords();
        MRVUNIT& attacker = Unit("fighter", node ? "on" : "off", 10);
        MRVUNIT& other = Unit("dummy", node ? "t1" : "t0", 18, "undead");
        if (node)
            Zone("sn_melee", 10);
        attacker.StartAttack(18, false);
        Event(attacker, "Strike");
        losses.push_back(100 - other.hp);
        world.core.arenaScene.RemoveUnit(attacker.id);
        world.core.arenaScene.RemoveUnit(other.id);
        attacker.hp = other.hp = 0;
    }
    ASSERT_GT(losses[0], 0);
    // The node doubles the loss: 20 would become 40. The base damage must stay small enough that
    // the doubled hit does not use up the target's 100 hit points.
    EXPECT_EQ(losses[1], 2 * losses[0]);
}

// Targets are listed by ascending network id. "late" (9) is created first and stands on the lower
// hex, yet "early" (3) must come first in the record; both creation order and hex order would give
// the opposite.
TEST_F(Attacks, NetworkGamesResolveTargetsByNetworkId)
{
    PinnedRolls rolls;
    MRVUNITDESC& z = Desc("bomber");
    z.atck_zone = 1;
    z.stats.stats[MRV_STAT_ZONE_RADIUS] = 1;
    Desc("dummy");
    MRVUNIT& attacker = Unit("bomber", "bomber", 2, "empire", 1);
    Unit("dummy", "late", 18, "undead", 9);
    Unit("dummy", "early", 26, "undead", 3);
    world.core.networkGame = 1;
    // The second argument is true in this test alone, which also expects one Net_SendUnitAttack
    // record.
    attacker.StartAttack(18, true);
    Event(attacker, "Damage");
    const std::vector<std::string> hits = RecordsOf("AttackHits");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], "bomber attacks zone: early, late");
    ASSERT_EQ(RecordsOf("Net_SendUnitAttack").size(), 1u);
    // The sent record starts with the attacker's network id, 1, and not with its name.
    EXPECT_EQ(RecordsOf("Net_SendUnitAttack")[0].rfind("1 ", 0), 0u);
    world.core.networkGame = 0;
}

// Checks the text for each unit class, with a fallback for an unknown number, and then which
// targets a skill accepts.
TEST_F(Attacks, ClassNamesAndValidTargets)
{
    const struct
    {
        int32_t unitClass;
        const char* name;
    } classes[] = {{MRV_UNIT_CLASS_MELEE, "MELEE"},
                   {MRV_UNIT_CLASS_CASTER, "CASTER"},
                   {MRV_UNIT_CLASS_RANGE, "RANGE"},
                   {MRV_UNIT_CLASS_ROGUE, "ROGUE"},
                   {9, "UNKNOWN UNITCLASS"}};
    for (const auto& c : classes)
    {
        MRVUNITDESC& d = Desc(("c" + std::to_string(c.unitClass)).c_str());
        d.unit_class = c.unitClass;
        // Hex -1 leaves the unit off the grid; its class name does not depend on a place.
        MRVUNIT& u = Unit(d.id.GetText(), d.id.GetText(), -1);
        EXPECT_STREQ(u.GetUnitClassString().GetText(), c.name);
    }

    Desc("any");
    MRVUNIT& caster = Unit("any", "caster", 1);
    // Written in upper case on purpose: sides must compare equal regardless of case for this unit
    // to count as an ally.
    MRVUNIT& ally = Unit("any", "ally", 2, "EMPIRE");
    MRVUNIT& enemy = Unit("any", "enemy", 3, "undead");
    // SELF and FRIENDLY give the same answers here: both accept the caster and an ally. With a
    // null caster no side can be compared, and only ANY still accepts the enemy.
    const struct
    {
        int32_t castTarget;
        bool self, withAlly, withEnemy, noCaster;
    } targets[] = {
        {MRV_SKILL_TARGET_SELF, true, true, false, false},
        {MRV_SKILL_TARGET_FRIENDLY, true, true, false, false},
        {MRV_SKILL_TARGET_ENEMY, false, false, true, false},
        {MRV_SKILL_TARGET_ANY, true, true, true, true},
        {MRV_SKILL_TARGET_NONE, false, false, false, false},
    };
    for (const auto& c : targets)
    {
        SCOPED_TRACE(c.castTarget);
        MRVSKILL skill;
        skill.cast_target = c.castTarget;
        EXPECT_EQ(caster.IsValidTarget(&caster, &caster, &skill), c.self);
        EXPECT_EQ(caster.IsValidTarget(&caster, &ally, &skill), c.withAlly);
        EXPECT_EQ(caster.IsValidTarget(&caster, &enemy, &skill), c.withEnemy);
        EXPECT_EQ(caster.IsValidTarget(nullptr, &enemy, &skill), c.noCaster);
        // Without a skill the answer is no, whatever the row says about the target.
        EXPECT_FALSE(caster.IsValidTarget(&caster, &enemy, nullptr));
    }
}

// In AddSide the first number marks a human side (1) or a computer side (0), as the row names
// below show. After a battle with a computer side a unit is hostile to it only where its cell is
// not hidden; with a human side the hidden cell makes no difference.
TEST_F(Attacks, HostilityRules)
{
    world.core.gameMode = 2;
    world.AddSide("empire", 1, 0);
    world.AddSide("undead", 0, 0);
    world.AddSide("elves", 1, 0);
    // One entry for each cell of the 8 x 6 grid. Cell 5 is then hidden and cell 4 is not, which is
    // what the "seen" and "unseen" rows rely on.
    for (uint32_t cell = 0; cell < 48; ++cell)
        world.core.worldScene.cellFlags.Add(0);
    world.core.worldScene.hiddenCells.Add(5);
    Desc("walker");
    // For example, a walker that fought the undead is not hostile on hidden cell 5 but is on cell
    // 4, while one that fought the elves is hostile on 5 as well. A story unit, or a dead one
    // without a party, is not hostile even on a visible cell.
    const struct
    {
        const char* what;
        const char* against;
        int32_t hex;
        bool story, dead, fought;
        bool hostile;
    } cases[] = {
        {"plain enemy", "undead", 4, false, false, false, true},
        {"own side, any case", "EMPIRE", 4, false, false, false, false},
        {"story unit", "undead", 4, true, false, false, false},
        {"dead without a party", "undead", 4, false, true, false, false},
        {"fought the computer, unseen", "undead", 5, false, false, true, false},
        {"fought the computer, seen", "undead", 4, false, false, true, true},
        {"fought a human side, unseen", "elves", 5, false, false, true, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MRVUNIT& u = Unit("walker", ("w" + std::to_string(n++)).c_str(), c.hex);
        u.story = c.story;
        if (c.dead)
            u.hp = 0;
        if (c.fought)
            u.AddWasBattleWith(c.against);
        EXPECT_EQ(u.IsHostileTo(c.against), c.hostile);
    }
}

// The spelling of the first call and that of the second fold into one entry, and lookups ignore
// case in the same way.
TEST_F(Attacks, BattlePartnersAreKeptOnceWithoutRegardToCase)
{
    Desc("walker");
    MRVUNIT& u = Unit("walker", "w", 4);
    u.AddWasBattleWith("Undead");
    u.AddWasBattleWith("undead");
    u.AddWasBattleWith("");
    EXPECT_EQ(u.battlePartners.size(), 2u);
    EXPECT_TRUE(u.WasBattleWith("UNDEAD"));
    EXPECT_TRUE(u.WasBattleWith(""));
    EXPECT_FALSE(u.WasBattleWith("elves"));
}

// All the hexes asked about lie in the row of 18, so the distance is the difference in columns: 19
// is 1 away, 20 is 2 and 21 is 3. The control radius itself still counts as inside.
TEST_F(Attacks, ZoneOfControlReachesTheControlRadius)
{
    Desc("guard").control = 1;
    Desc("warden").control = 2;
    Desc("runner");
    const struct
    {
        const char* guard;
        int32_t otherHex;
        bool inside;
    } cases[] = {
        {"guard", 19, true},   // next to 18
        {"guard", 20, false},  // two away
        {"warden", 20, true},
        {"warden", 21, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.guard) + " " + std::to_string(c.otherHex));
        MRVUNIT& g = Unit(c.guard, ("g" + std::to_string(n)).c_str(), 18);
        // The runner stands on 40, far from the guard. The answer must follow the hex passed in,
        // not the hex the unit is on, so a move can be judged before it is made.
        MRVUNIT& r = Unit("runner", ("r" + std::to_string(n)).c_str(), 40);
        ++n;
        EXPECT_EQ(g.IsInZoneOfControl(&r, c.otherHex), c.inside);
        // Without a unit there is nothing to control, even on a hex within the radius.
        EXPECT_FALSE(g.IsInZoneOfControl(nullptr, c.otherHex));
        world.core.arenaScene.RemoveUnit(g.id);
        world.core.arenaScene.RemoveUnit(r.id);
    }
}

// The manager is handed to nobody, so units find it through shared state and it must exist before
// the first strike. A profile without a scene falls back to the default one. A zone attack plays a
// single effect at a point, the others play theirs on a unit.
TEST_F(Attacks, AttackFxScenesFollowTheAttackKind)
{
    GMMRVFXMANAGER fx;
    Desc("plain");
    MRVUNITDESC& wide = Desc("wide");
    wide.fxproc = "lighting";
    wide.fxscene = "fx\\hit.scene";
    wide.fxscene_xsize = 1;
    MRVUNITDESC& zone = Desc("zone");
    zone.atck_zone = 1;
    zone.fxproc = "lighting";
    zone.fxscene = "boom.scene";
    zone.stats.stats[MRV_STAT_ZONE_RADIUS] = 1;
    Desc("small");
    // A target two nodes wide selects the wider variant of the attacker's scene: "_2x" goes in
    // before the extension, so fx\hit.scene becomes fx\hit_2x.scene. For a target of one node the
    // name stays as it is.
    Desc("big").nodesx = 2;
    const struct
    {
        const char* attacker;
        const char* target;
        int32_t targetHex;
        std::vector<std::string> scenes;
        const char* operation;
    } cases[] = {
        {"plain", "small", 18, {"resources\\fx_small_attack_damage.scene"}, "PlayFxOnUnit"},
        {"wide", "small", 18, {"fx\\hit.scene"}, "PlayFxOnUnit"},
        {"wide", "big", 18, {"fx\\hit_2x.scene"}, "PlayFxOnUnit"},
        {"zone", "small", 18, {"boom.scene"}, "PlayFx"},
        {"zone", "small", 34, {"boom.scene"}, "PlayFx"}, // nobody there: once at the point
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.attacker) + " on " + c.target);
        fx.ClearRecords();
        MRVUNIT& a = Unit(c.attacker, ("a" + std::to_string(n)).c_str(), 10);
        MRVUNIT& t = Unit(c.target, ("t" + std::to_string(n)).c_str(), 18, "undead");
        ++n;
        // Aims at the hex of the row, not at the target's. Hex 34 is two rows below 18, so the
        // target is outside the zone of radius 1.
        a.StartAttack(c.targetHex, false);
        Event(a, "FxStrike");
        std::vector<std::string> scenes;
        for (const FxRecord& r : fx.GetRecords())
        {
            EXPECT_EQ(r.operation, c.operation);
            scenes.push_back(r.scene);
        }
        // Comparing whole lists also checks the count, so an effect played twice fails too.
        EXPECT_EQ(scenes, c.scenes);
        world.core.arenaScene.RemoveUnit(a.id);
        world.core.arenaScene.RemoveUnit(t.id);
        a.hp = t.hp = 0;
    }
}

TEST_F(Attacks, AnAllTargetAttackPlaysItsEffectOnEveryTargetAtOnce)
{
    GMMRVFXMANAGER fx;
    MRVUNITDESC& sweeper = Desc("sweeper");
    sweeper.atck_all = 1;
    sweeper.fxproc = "lighting";
    sweeper.fxscene = "sweep.scene";
    sweeper.stats.stats[MRV_STAT_ATCK_RANGE] = 3;
    Desc("small");
    MRVUNIT& a = Unit("sweeper", "a", 10);
    MRVUNIT& ally = Unit("small", "ally", 11);
    MRVUNIT& t1 = Unit("small", "t1", 18, "undead");
    MRVUNIT& t2 = Unit("small", "t2", 26, "undead");
    CDynamicArray<ZPUID> targets;
    // Asks for the targets directly first, which tells a wrong choice of targets apart from a
    // wrong number of effects below. The enemies are one and two rows from the attacker, within
    // its range of 3.
    a.GetTargetsAt(18, targets);
    ASSERT_EQ(targets.GetCount(), 2u) << "both enemies, not the ally";
    a.StartAttack(18, false);
    Event(a, "FxStrike");
    // One independent effect a target, every one played from the attacker in
    // the same strike.
    ASSERT_EQ(fx.GetRecords().size(), 2u);
    for (const FxRecord& r : fx.GetRecords())
    {
        EXPECT_EQ(r.operation, "PlayFxOnUnit");
        EXPECT_EQ(r.scene, "sweep.scene");
        // The record's target field holds the attacker's id, not that of the unit being hit.
        EXPECT_EQ(r.target, a.id);
    }
    ASSERT_EQ(fx.GetCache().size(), 2u);
    // Two separate objects, not one shared by both targets; the attacker's list must then hold
    // both ids.
    EXPECT_NE(fx.GetCache()[0].get(), fx.GetCache()[1].get());
    EXPECT_EQ(a.fxList.GetCount(), 2u);
    for (MRVUNIT* u : {&a, &ally, &t1, &t2})
    {
        world.core.arenaScene.RemoveUnit(u->id);
        u->hp = 0;
    }
}

TEST_F(Attacks, DefendingPlaysTheDefenceFxAndEndsTheAction)
{
    GMMRVFXMANAGER fx;
    Desc("fighter");
    MRVUNIT& u = Unit("fighter", "u", 10);
    // Puts the unit into the attack state first, so that Defend has an action to end. State 13
    // must be on top afterwards.
    u.PushState(5, -1);
    u.Defend();
    EXPECT_TRUE(u.defending);
    EXPECT_EQ(u.GetState(), 13);
    ASSERT_EQ(fx.GetRecords().size(), 1u);
    EXPECT_EQ(fx.GetRecords()[0].scene, "Resources\\FX\\Arena_FX\\Physical_Damage\\Defend\\fx_attack_defend.scene");
    EXPECT_EQ(fx.GetRecords()[0].fxName, "lighting");
}

// An FX object whose state the test sets.
struct TestFx final : MRVFXOBJECT
{
    // Both answers are fixed when the object is made. The ids and the lookup through FromId come
    // from the base class, so these objects can live on the stack of a test.
    TestFx(bool isDone, uint8_t movie) : done(isDone), movieFlag(movie) {}
    bool IsDone() override { return done; }
    uint8_t GetMovieFlag() override { return movieFlag; }
    bool done;
    uint8_t movieFlag;
};

TEST_F(Attacks, TheFxListKeepsLiveFxAndAsksWhetherAnyRuns)
{
    Desc("fighter");
    MRVUNIT& u = Unit("fighter", "u", 10);
    // A null effect is ignored and must not take up a place in the list.
    u.AddFx(nullptr);
    EXPECT_EQ(u.fxList.GetCount(), 0u);
    EXPECT_FALSE(u.HasRunningFx(false));
    // An effect counts as running when it is not done and is not a movie that the caller asked to
    // skip. The row {false, 1, true} is unfinished but a skipped movie, so the answer is no; with
    // skipMovies false the same effect counts.
    const struct
    {
        bool done;
        uint8_t movie;
        bool skipMovies;
        bool running;
    } cases[] = {
        {false, 0, false, true}, {false, 0, true, true},  {true, 0, false, false},
        {false, 1, false, true}, {false, 1, true, false}, {true, 1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "done " << c.done << " movie " << int(c.movie) << " skip " << c.skipMovies);
        u.fxList.RemoveAll();
        // Added ahead of the effect under test, so the query has to look past a finished entry
        // instead of stopping at it.
        TestFx finished(true, 0);
        TestFx fx(c.done, c.movie);
        u.AddFx(&finished);
        u.AddFx(&fx);
        EXPECT_EQ(u.HasRunningFx(c.skipMovies), c.running);
    }
    // Ids of FX objects that are gone are dropped when the next one comes.
    u.fxList.RemoveAll();
    {
        // Lives only to the end of this block. The list keeps ids, not pointers, so after that the
        // entry no longer resolves to an object.
        TestFx gone(false, 0);
        u.AddFx(&gone);
        EXPECT_TRUE(u.HasRunningFx(false));
    }
    EXPECT_FALSE(u.HasRunningFx(false)) << "a gone FX does not run";
    TestFx next(true, 0);
    u.AddFx(&next);
    // One entry is left: adding the new effect dropped the id of the gone one.
    ASSERT_EQ(u.fxList.GetCount(), 1u);
    EXPECT_EQ(u.fxList[0], next.GetId());
    EXPECT_EQ(MRVFXOBJECT::FromId(next.GetId()), &next);
    EXPECT_EQ(MRVFXOBJECT::FromId(u.id), nullptr) << "a unit id names no FX";
}

TEST_F(Attacks, AttackFxDrawGrassTrailsOnlyWhereTheMapHasGrass)
{
    GMMRVFXMANAGER fx;
    Desc("fighter");
    MRVUNITDESC& zone = Desc("zone");
    zone.atck_zone = 1;
    zone.stats.stats[MRV_STAT_ZONE_RADIUS] = 1;
    MRVUNIT& a = Unit("fighter", "a", 10);
    MRVUNIT& z = Unit("zone", "z", 12);
    MRVUNIT& t = Unit("fighter", "t", 18, "undead");
    MRVUNIT& s = Unit("fighter", "s", 19, "undead");
    auto trails = [&]() {
        std::vector<std::string> out;
        for (const CoreRecord& r : TraceOf(world.core).GetRecords())
            if (r.operation == "GrassTrail")
                out.push_back(r.args);
        return out;
    };
    // Builds the record text the trail should produce, with the target's position first and the
    // attacker's second. The last figure is the distance in the ground plane divided by 0.25, so
    // units 3 apart give 12.000; height is left out of it.
    auto expected = [&](const MRVUNIT& from, const MRVUNIT& to) {
        const float dx = to.position[0] - from.position[0], dz = to.position[2] - from.position[2];
        char text[256];
        std::snprintf(text, sizeof text, "%.3f,%.3f,%.3f %.3f,%.3f,%.3f 0.750 1.000 %.3f", double(to.position[0]),
                      double(to.position[1]), double(to.position[2]), double(from.position[0]),
                      double(from.position[1]), double(from.position[2]),
                      double(std::sqrt(dx * dx + dz * dz) / 0.25f));
        return std::string(text);
    };
    a.StartAttack(18, false);
    Event(a, "FxStrike");
    EXPECT_TRUE(trails().empty()) << "no grass, no trail";
    world.core.arenaScene.hasGrass = true;
    // The same attack can play its effect again, since an FxStrike does not end it. The first one
    // left no record, so the trace needs no clearing in between.
    Event(a, "FxStrike");
    EXPECT_EQ(trails(), std::vector<std::string>({expected(a, t)}));
    // A zone attack draws one trail to each target it hits.
    TraceOf(world.core).ClearRecords();
    // Hexes 18 and 19 are both within radius 1. The fighter on 10 is also next to 18 but is on the
    // attacker's own side, so no trail goes to it.
    z.StartAttack(18, false);
    Event(z, "FxStrike");
    EXPECT_EQ(trails(), std::vector<std::string>({expected(z, t), expected(z, s)}));
    world.core.arenaScene.hasGrass = false;
}

// With the arena's hex map the strike's trail sweeps the map's grass from
// the attacker to its target in the trail's time, within its half width.
TEST_F(Attacks, AttackTrailsSweepTheArenaMapsGrass)
{
    GMMRVFXMANAGER fx;
    Desc("fighter");
    // Hexes 9 and 13 are in the same row, four columns apart, which leaves a trail long enough to
    // measure.
    MRVUNIT& a = Unit("fighter", "a", 9);
    MRVUNIT& t = Unit("fighter", "t", 13, "undead");
    // Must have the same size as the fixture's grid, or unit and blade positions would not line
    // up. The scene gets a plain pointer to its map, so that pointer is cleared at the end, before
    // the meadow goes. hasGrass is not set here: the map's own grass has to be enough.
    GrassMeadow meadow(8, 6, 2.0f);
    world.core.arenaScene.hexmap = &meadow.map;
    const float ax = a.position[0], az = a.position[2];
    const float ux = t.position[0] - ax, uz = t.position[2] - az, length = std::hypot(ux, uz);
    ASSERT_GT(length, 4.0f);
    // Where a blade lies along the trail (0 at the attacker, 1 at the
    // target) and how far off its line.
    auto along = [&](const GrassBlade& b) { return ((b.x - ax) * ux + (b.z - az) * uz) / (length * length); };
    // The cross product divided by the length gives the distance from the line. For a trail of (8,
    // 0) and a blade offset of (2, 1) this is 8 / 8 = 1, and the function above gives 16 / 64 =
    // 0.25.
    auto off = [&](const GrassBlade& b) { return std::fabs((b.x - ax) * uz - (b.z - az) * ux) / length; };
    a.StartAttack(13, false);
    Event(a, "FxStrike");
    bool recorded = false;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        recorded = recorded || r.operation == "GrassTrail";
    EXPECT_TRUE(recorded) << "the trail is also recorded";
    // Past the trail's time it has swept every cell on its way; each blade
    // it took moves when the sweep passes it, at the trail's speed.
    meadow.Step(UnitRules::GrassAttackTrailTime + 0.01f);
    // Starts below any useful value, so a sweep that takes no blade fails the final checks.
    float furthest = -1.0f;
    uint32_t hit = 0;
    meadow.ForEachBlade([&](const GrassBlade& b) {
        if (b.moveAmplitude == 0)
            return;
        ++hit;
        // A blade within the width can lie slightly behind the attacker or beyond the target. Its
        // time is then held to the start or end of the trail; a blade halfway along must move at
        // half the trail's time.
        const float at = std::clamp(along(b), 0.0f, 1.0f);
        furthest = std::fmax(furthest, along(b));
        EXPECT_LE(off(b), UnitRules::GrassAttackTrailWidth + 1e-3f) << b.x << " " << b.z;
        EXPECT_NEAR(b.impulseTime, at * UnitRules::GrassAttackTrailTime, 1e-4f) << b.x << " " << b.z;
    });
    // The checks on the blades prove nothing if none was moved, so a minimum number and a sweep
    // reaching nearly to the target are required as well.
    EXPECT_GT(hit, 10u);
    EXPECT_GT(furthest, 0.9f);
    world.core.arenaScene.hexmap = nullptr;
}

TEST_F(Attacks, TheCoverUnitTurnsToTheActiveUnit)
{
    Desc("fighter");
    MRVUNIT& active = Unit("fighter", "active", 20);
    MRVUNIT& cover = Unit("fighter", "cover", 10);
    world.core.activeUnit = active.id;
    const float dx = active.position[0] - cover.position[0], dz = active.position[2] - cover.position[2];
    // Turns the direction to the active unit into a rotation between 0 and 2 pi. With the active
    // unit straight along +x, atan2 is 0 and the result is -1.5708, which wraps to 4.7124. fmod
    // keeps the sign of its input, hence the correction below.
    float facing = std::fmod(-std::atan2(dz, dx) - 1.57079632679f, 6.28318530718f);
    if (facing < 0.0f)
        facing += 6.28318530718f;
    for (const bool isCover : {false, true})
    {
        SCOPED_TRACE(isCover ? "the core's cover unit" : "another unit");
        // Starts 2 radians off the wanted angle, so a unit that does not turn cannot pass as one
        // that did.
        cover.rotation[1] = facing + 2.0f;
        world.core.coverUnit = isCover ? cover.id : ZPUID();
        // Clears the states of the previous pass, so both passes start with 23 pushed onto a fresh
        // stack.
        cover.ResetStates(false);
        cover.PushState(23, -1);
        for (int frame = 0; frame < 20; ++frame)
            cover.Update(0.05f);
        EXPECT_EQ(cover.GetState(), 23) << "the cover state stays for its pusher";
        // The state alone does not turn a unit: one that is not the core's cover unit must keep
        // its angle.
        if (isCover)
            EXPECT_NEAR(cover.rotation[1], facing, 1e-4f);
        else
            EXPECT_FLOAT_EQ(cover.rotation[1], facing + 2.0f);
    }
}

// An order puts its own state on top at once, 24 for an attack and 25 for an action, even though
// the earlier order has not run its course.
TEST_F(Attacks, OrdersMarkersAndTheCentreBoneWithoutAScene)
{
    Desc("fighter");
    MRVUNIT& u = Unit("fighter", "u", 10);
    world.core.arenaScene.OrderUnitAttack(u);
    EXPECT_EQ(u.GetState(), 24);
    world.core.arenaScene.OrderUnitAction(u);
    EXPECT_EQ(u.GetState(), 25);
    EXPECT_EQ(RecordsOf("OrderUnitAttack"), std::vector<std::string>({"u"}));
    EXPECT_EQ(RecordsOf("OrderUnitAction"), std::vector<std::string>({"u"}));
    // Without a visible scene: the unit's own place, and no markers.
    const Vector3 centre = u.GetCenterBonePosition();
    EXPECT_EQ(centre.x, u.position[0]);
    EXPECT_EQ(centre.y, u.position[1]);
    EXPECT_EQ(centre.z, u.position[2]);
    // A leftover marker, to show that collecting empties the old list even when it adds nothing.
    u.footprint.Add(Vector3(1.0f, 0.0f, 0.0f));
    u.CollectHexInfoMarkers();
    EXPECT_EQ(u.footprint.GetCount(), 0u);
}

TEST_F(Attacks, AWorldMapWalkStopsAtTheFirstHexOfAHostileZone)
{
    // The fixture's graph is the world map here: a wall at 3, an empire unit
    // at 10, demons at 12, a removed demon at 44 and a demon with a dialog
    // at 50 (neither of the last two holds a zone).
    world.core.gameMode = 2;
    world.core.worldScene.graph = &graph;
    graph.AddCellFlags(3, HEXNODE_IMPASSABLE);
    Desc("fighter");
    // Like the fixture's Unit(), but for the world scene: no arena mode, and an aggro radius of 1,
    // which sets the reach of the zone the demon at 12 holds.
    auto place = [&](const char* id, int32_t hex, const char* side) -> MRVUNIT& {
        MRVUNIT& u = world.Make("fighter", id);
        u.SetSide(side);
        u.statsDirty = true;
        u.hp = u.GetMaxHp();
        u.aggroRadius = 1;
        u.SetMap(&graph);
        u.SetHex(hex);
        world.core.worldScene.AddUnit(u.id);
        return u;
    };
    MRVUNIT& own = place("own", 10, "empire");
    place("foe", 12, "demons");
    place("removed", 44, "demons").removed = true;
    place("talker", 50, "demons").dialog = "talk";
    world.AddSide("empire", 1, 1);
    world.AddSide("demons", 0, 0);
    CDynamicArray<uint32_t> nearFoe;
    // The expected zone comes from the grid itself, so the test does not depend on how the hex
    // rows are shifted.
    graph.grid.CollectCellsInRadius(1, 12, nearFoe);
    for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
    {
        SCOPED_TRACE(cell);
        // With one cell in the list the answer can only be index 0 or -1, which turns the search
        // into a yes or no for that cell.
        CDynamicArray<uint32_t> one;
        one.Add(cell);
        // Only the demon at 12 holds a zone hostile to the empire unit; the
        // wall holds none.
        const bool hostile = cell != 3 && nearFoe.Find(cell) >= 0;
        EXPECT_EQ(world.core.FindFirstHexInHostileZone(one, own), hostile ? 0 : -1);
    }
    // A walk stops at the first hex of the zone along its path.
    CDynamicArray<uint32_t> path;
    for (uint32_t cell : {uint32_t(20), uint32_t(21), uint32_t(13), uint32_t(12)})
        path.Add(cell);
    // The result is an index into the path, not a cell. Hex 13 lies next to 12 in the same row, so
    // index 2 is the latest possible stop.
    const int32_t first = nearFoe.Find(20) >= 0 ? 0 : nearFoe.Find(21) >= 0 ? 1 : 2;
    EXPECT_EQ(world.core.FindFirstHexInHostileZone(path, own), first);
    CDynamicArray<uint32_t> outside;
    // With 48 cells this is 53, past the end of the grid. It must count as not hostile instead of
    // being looked up.
    outside.Add(uint32_t(graph.grid.cellCount) + 5);
    EXPECT_EQ(world.core.FindFirstHexInHostileZone(outside, own), -1);
    // Units leave the world scene while it still has its graph, the same order that TearDown uses
    // for the arena.
    for (auto& unit : world.units)
        world.core.worldScene.RemoveUnit(unit->id);
    world.core.worldScene.graph = nullptr;
}

} // namespace
