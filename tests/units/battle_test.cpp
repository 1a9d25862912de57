// Battle rules of a unit: damage and its messages, deaths, effects on the
// unit and their ticks, resist rolls, triggered skills, item use and the
// usefulness of effects.
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene/zp_arena_camera.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A unit world with effect profiles read from text.
class Battle : public ::testing::Test
{
protected:
    // Mode 3 is the arena and mode 2 the world map. Unit reads the mode when it makes a unit, so a
    // test about the world map changes it before that.
    void SetUp() override { world.core.gameMode = 3; }

    // Writes one file for each pair of name and body, then reads the whole folder. Call it before
    // Profile, and before a skill or item is given a profile.
    void Effects(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, content] : files)
            folder.Write(name + ".effect", "effect " + name + " { " + content + " }");
        manager.ReadProfiles(folder.Path().c_str());
    }
    // The manager of the fixture owns the profile, so the pointer must not be deleted by the test.
    const MRVEFFECT* Profile(const char* name) { return manager.FindProfile(name); }

    // A description with plain stats: hp and dmg as given, nothing derived.
    MRVUNITDESC& Desc(const char* id, int32_t hp, int32_t dmg, int32_t unitClass = MRV_UNIT_CLASS_MELEE)
    {
        // The named modifiers are cleared so that they add nothing to the numbers below. The
        // reference lets a test change further stats before it builds units from the description.
        MRVUNITDESC& d = world.AddDesc(id);
        for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
            d.stats.mods[i] = 0;
        d.stats.stats[MRV_STAT_HP] = hp;
        d.stats.stats[MRV_STAT_DMG] = dmg;
        d.stats.stats[MRV_STAT_INI] = 50;
        d.unit_class = unitClass;
        return d;
    }
    MRVUNIT& Unit(const char* profile, const char* id, const char* side = "empire")
    {
        // Side and mode are set first, then the stats are marked dirty so that the maximum hit
        // points come from the description just prepared. The fixed seed makes the unit's own
        // rolls repeat from run to run.
        MRVUNIT& u = world.Make(profile, id);
        u.SetSide(side);
        u.SetArenaMode(world.core.gameMode == 3 ? 1 : 0);
        u.statsDirty = true;
        u.hp = u.GetMaxHp();
        u.random.Sync(1);
        world.core.arenaScene.AddUnit(u.id);
        return u;
    }
    // The arguments match when they contain the given text, so a test may name only the part it
    // cares about. An empty text asks only whether the operation took place.
    bool Recorded(const std::string& operation, const std::string& args) const
    {
        for (const CoreRecord& r : TraceOf(world.core).GetRecords())
            if (r.operation == operation && r.args.find(args) != std::string::npos)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the guard of the global pointer goes before the
    // manager it points to, and the world goes last.
    UnitWorld world;
    TempDir folder;
    LogCapture log;
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use{g_effectManager, &manager};
};

// Forces or forbids the crit and flee rolls for one test.
struct Rolls
{
    int32_t saved[4];
    // Giving minimum and maximum the same value pins the chance: 100 makes the roll succeed and -1
    // makes it fail.
    Rolls(int32_t crit, int32_t flee)
    {
        using namespace UnitRules;
        saved[0] = CritProbMin, saved[1] = CritProbMax, saved[2] = FleeProbMin, saved[3] = FleeProbMax;
        CritProbMin = CritProbMax = crit;
        FleeProbMin = FleeProbMax = flee;
    }
    // The limits are globals shared by the whole test program, so they must be put back or later
    // tests would roll with pinned chances.
    ~Rolls()
    {
        using namespace UnitRules;
        CritProbMin = saved[0], CritProbMax = saved[1], FleeProbMin = saved[2], FleeProbMax = saved[3];
    }
};

TEST_F(Battle, DamageArithmetic)
{
    struct Case
    {
        int32_t res;
        bool crit, defending, node, noDefence;
        int32_t damage, top;
        bool defended;
    };
    // From 100 damage, resistance 75 leaves 25, and 100 leaves 25 too because it counts as 75 at
    // most; -100 doubles the damage. A crit triples it, defending halves it and a power node
    // doubles it, so defending on a node comes back to 100. A crit on a defender gives 300 / 2 =
    // 150 but is not reported as defended.
    const Case cases[] = {
        {0, false, false, false, false, 100, 300, false},  {75, false, false, false, false, 25, 150, false},
        {75, true, false, false, false, 75, 150, false},    {-100, false, false, false, false, 200, 500, false},
        {0, false, true, false, false, 50, 300, true},      {0, true, true, false, false, 150, 300, false},
        {0, false, true, false, true, 100, 300, false},     {0, false, false, true, false, 200, 300, false},
        {100, false, false, false, false, 25, 150, false},  {0, false, true, true, false, 100, 300, true},
    };
    Desc("att", 100, 100);
    Desc("tgt", 100, 0);
    MRVUNIT& a = Unit("att", "a");
    MRVUNIT& t = Unit("tgt", "t", "elves");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "res " << c.res << " crit " << c.crit << " def " << c.defending
                                        << " node " << c.node);
        Rolls rolls(c.crit ? 100 : -1, -1);
        t.desc = world.descs.Find("tgt");
        // The units share their description by pointer, so the resistance is changed there and the
        // unit is marked dirty to take it over.
        const_cast<MRVUNITDESC*>(t.desc)->stats.stats[MRV_STAT_RES_FIRE] = c.res;
        t.statsDirty = true;
        t.defending = c.defending;
        // A new stream for each case keeps its rolls independent of the cases before it.
        RANDOM stream("d");
        stream.Sync(5);
        MRVDAMAGERESULT r;
        ASSERT_TRUE(t.CalcDamage(MRV_ELEMENT_FIRE, r, &a, c.node, &stream, c.noDefence));
        EXPECT_EQ(r.damage, c.damage);
        EXPECT_EQ(r.topDamage, c.top);
        EXPECT_EQ(r.crit, c.crit);
        EXPECT_EQ(r.defended, c.defended);
        EXPECT_EQ(r.powerNode, c.node);
    }
}

TEST_F(Battle, ImmuneBlockedAndResistedMessages)
{
    Desc("caster", 100, 0, MRV_UNIT_CLASS_CASTER);
    Desc("melee", 100, 0);
    Desc("fighter", 100, 40);
    Desc("rock", 100, 0);
    Effects({{"Stone", "duration_days permanent immune_phys_damage"}});
    MRVUNIT& caster = Unit("caster", "c");
    MRVUNIT& melee = Unit("melee", "m");
    MRVUNIT& fighter = Unit("fighter", "f");
    MRVUNIT& target = Unit("rock", "r", "elves");
    // The effect guards against physical damage only: the slash of the fighter meets it, the fire
    // of the same fighter does not.
    ASSERT_TRUE(target.EffectAdd("Stone", false, false, nullptr, -1, nullptr, nullptr));
    Rolls rolls(-1, -1);
    struct Case
    {
        MRVUNIT* attacker;
        int32_t element;
        const char* message;
        int32_t hpAfter;
    };
    // The first two attackers have no damage, and their class picks the word shown: a caster is
    // resisted, a melee unit is blocked.
    const Case cases[] = {
        {&caster, MRV_ELEMENT_FIRE, "msg_Resist", 100},
        {&melee, MRV_ELEMENT_FIRE, "msg_Blocked", 100},
        {&fighter, MRV_ELEMENT_SLASH, "msg_Immune", 100},
        {&fighter, MRV_ELEMENT_FIRE, "-40", 60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        TraceOf(world.core).ClearRecords();
        // Records and hit points from the last case are cleared, since the checks below look at
        // what this one blow leaves behind.
        target.attackerRecords.clear();
        target.hp = 100;
        // The call returns true even when the blow takes no hit points; only the message and the
        // target tell the cases apart.
        EXPECT_TRUE(target.ApplyDamage(c.attacker, &c.attacker->random, false, 100, c.element, nullptr));
        EXPECT_TRUE(Recorded("ShowBattleMessage", c.message));
        EXPECT_EQ(target.hp, c.hpAfter);
        EXPECT_EQ(target.attackerRecords.empty(), c.hpAfter == 100) << "only a hit leaves records";
    }
}

TEST_F(Battle, KillingHitCountsAndKills)
{
    Desc("fighter", 100, 50);
    Desc("weak", 30, 0);
    MRVUNIT& a = Unit("fighter", "a");
    MRVUNIT& t = Unit("weak", "t", "elves");
    t.hex = 4;
    Rolls rolls(-1, -1);
    int32_t dealt = 0;
    ASSERT_TRUE(t.ApplyDamage(&a, &a.random, false, 100, MRV_ELEMENT_FIRE, &dealt));
    // The attacker has 50 damage but the target only 30 hit points, so 30 is what is reported,
    // logged and added to the battle counters.
    EXPECT_EQ(dealt, 30);
    EXPECT_EQ(t.hp, 0);
    EXPECT_EQ(a.battleParameters[1], 30u);
    EXPECT_EQ(t.battleParameters[4], 30u);
    // Counter 5 of the attacker counts the kill, beside the 30 points of damage in counter 1.
    EXPECT_EQ(a.battleParameters[5], 1u);
    // A dead unit enters state 8 and gives up its hex, which leaves the cell free for others.
    EXPECT_EQ(t.GetState(), 8);
    EXPECT_EQ(t.hex, -1);
    EXPECT_TRUE(Recorded("PlayUnitVoice", "a 15"));
    EXPECT_TRUE(log.Contains("'a' kill 't': 30"));
    EXPECT_FALSE(t.ApplyDamage(&a, &a.random, false, 100, MRV_ELEMENT_FIRE, &dealt)) << "the dead take nothing";
}

TEST_F(Battle, TheKillingBlowOrCurseNamesTheKillerUntilTheUnitLivesAgain)
{
    Desc("fighter", 100, 50);
    Desc("weak", 30, 0);
    Desc("tough", 100, 0);
    MRVUNIT& a = Unit("fighter", "a");
    MRVUNIT& b = Unit("fighter", "b");
    MRVUNIT& t = Unit("weak", "t", "elves");
    MRVUNIT& tough = Unit("tough", "tough", "elves");
    MRVUNIT& cursed = Unit("weak", "cursed", "elves");
    // Without crits and flee rolls the damage stays at 50: enough for the unit with 30 hit points,
    // not for the one with 100.
    Rolls rolls(-1, -1);

    // 50 of 100 hit points remain, so there is a record of the attacker but no kill.
    ASSERT_TRUE(tough.ApplyDamage(&a, &a.random, false, 100, MRV_ELEMENT_FIRE, nullptr));
    EXPECT_GT(tough.hp, 0);
    EXPECT_TRUE(tough.killer.IsNull()) << "a blow that leaves it alive kills nobody";
    EXPECT_EQ(tough.FindKiller(), &a) << "without a killer the last unit that hit it is named";

    // Here 50 damage meets 30 hit points, and the killer is stored by id beside the attacker
    // records.
    ASSERT_TRUE(t.ApplyDamage(&b, &b.random, false, 100, MRV_ELEMENT_FIRE, nullptr));
    ASSERT_EQ(t.hp, 0);
    EXPECT_EQ(t.killer, b.id);
    EXPECT_EQ(t.FindKiller(), &b);
    // The stored killer must follow the replacement; otherwise it would still name the unit that
    // left the battle.
    t.ReplaceAttackerRecord(b.id, a.id);
    EXPECT_EQ(t.killer, a.id) << "a unit that takes the killer's place (a morph and its original) takes the kill";
    // Raising the hit points from zero is what clears the killer, so a later death cannot be
    // credited to the old one.
    t.SetHp(5);
    EXPECT_TRUE(t.killer.IsNull()) << "a unit that lives again forgets who killed it";

    // The curse goes through a call of its own, which has to store the killer just as ApplyDamage
    // does.
    ASSERT_TRUE(cursed.ApplyCurseDamage(&b, 100, MRV_ELEMENT_FIRE, nullptr));
    ASSERT_EQ(cursed.hp, 0);
    EXPECT_EQ(cursed.killer, b.id) << "a curse kills as a blow does";
}

// Built without the fixture: each case gets its own world, effects manager and camera, so no fade
// state or hit flag carries over. The three cases vary who strikes and whether the target still
// lives.
TEST(BattleView, ABlowEndsTheLightRiseAndAsksTheArenaCameraForAView)
{
    struct Case
    {
        const char* name;
        bool withAttacker;
        bool targetAlive;
        bool cameraAsked;
    };
    const Case cases[] = {
        {"a blow on a living unit", true, true, true},
        {"no attacker: the camera is asked all the same", false, true, true},
        {"a dead target asks nothing of the camera", true, false, false},
    };
    for (const Case& c : cases)
    {
        UnitWorld local;
        local.core.gameMode = 3;
        GMMRVFXMANAGER fx;
        // State 1 is set as the starting point, so the 2 expected below can only come from the
        // blow.
        fx.SetFadeState(1);
        ArenaCamera camera;
        camera.ranged = true;
        // The core holds a plain pointer to this local camera, which shows afterwards what was
        // asked of it.
        local.core.arenaCamera = &camera;
        MRVUNITDESC& d = local.AddDesc("u");
        d.stats.stats[MRV_STAT_HP] = 40;
        MRVUNIT& a = local.Make("u", "a");
        MRVUNIT& t = local.Make("u", "t");
        t.hp = c.targetAlive ? t.GetMaxHp() : 0;
        // The random stream is passed apart from the attacker, so a blow without an attacker can
        // still roll.
        t.ApplyDamage(c.withAttacker ? &a : nullptr, &a.random, false, 100, MRV_ELEMENT_FIRE, nullptr);
        // The fade turns even when the target is already dead; only the camera depends on a living
        // target.
        EXPECT_EQ(fx.fadeState, 2) << c.name;
        EXPECT_EQ(camera.hitLanded, c.cameraAsked) << c.name;
        EXPECT_EQ(camera.hideCounter, c.cameraAsked ? 1 : 0) << c.name;
    }
}

// Separates the rule from its display: the effect takes 5 hit points in each case, while the fog
// decides which text and which visual effect are shown. The fog applies on the world map alone,
// and the start effect is let through for the player's own side.
TEST(BattleView, EffectTextsAndEffectsHideInTheFogOfTheWorldMap)
{
    struct Case
    {
        const char* name;
        int32_t gameMode;
        bool local;
        bool hidden;
        bool message;
        bool startFx;
    };
    const Case cases[] = {
        {"another side's unit in sight", 2, false, false, true, true},
        {"another side's unit in the fog", 2, false, true, false, false},
        // Its own side sees the effect start, but the fog still hides the
        // text over the hex.
        {"an own unit in the fog", 2, true, true, false, true},
        {"the arena has no fog", 3, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        UnitWorld local;
        local.core.gameMode = c.gameMode;
        GMMRVFXMANAGER fx;
        ZPHexmap map;
        ASSERT_TRUE(map.SetSize(4, 4));
        local.core.worldScene.hexmap = &map;
        // The unit is put on hex 0 and the origin lies in that cell too, so hiding cell 0 covers
        // the unit.
        ASSERT_EQ(map.GetCellAtPoint(Vector3(0.0f, 0.0f, 0.0f)), 0u);
        if (c.hidden)
            local.core.worldScene.hiddenCells.Add(0);
        TempDir effects;
        effects.Write("hurt.effect", "effect Hurt { damage 5 fx_start \"start.scene\" }");
        gmMRVEffectManager profiles;
        ScopedGlobal<gmMRVEffectManager> useProfiles{g_effectManager, &profiles};
        profiles.ReadProfiles(effects.Path().c_str());
        MRVUNITDESC& d = local.AddDesc("u");
        d.stats.stats[MRV_STAT_HP] = 40;
        MRVUNIT& t = local.Make("u", "t");
        t.SetArenaMode(c.gameMode == 3 ? 1 : 0);
        t.hex = 0;
        t.hp = t.GetMaxHp();
        // Only these cases register the side; elsewhere the unit belongs to no known side and
        // counts as someone else's.
        if (c.local)
        {
            local.AddSide("empire", 1, 0);
            t.SetSide("empire");
        }
        ASSERT_TRUE(t.EffectAdd("Hurt", true, false, nullptr, -1, nullptr, nullptr)) << c.name;
        EXPECT_EQ(t.hp, t.GetMaxHp() - 5) << c.name << ": the rule acts whatever is seen";
        bool message = false, startFx = false;
        for (const CoreRecord& r : TraceOf(local.core).GetRecords())
        {
            // The trace holds calls of several kinds, so the loop remembers whether any record
            // showed the loss or started the scene.
            message |= r.operation == "ShowBattleMessage" && r.args.find(" -5") != std::string::npos;
            startFx |= r.operation == "PlayFx" && r.args.find("start.scene") != std::string::npos;
        }
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(startFx, c.startFx) << c.name;
    }
}

TEST_F(Battle, LowHealthVoice)
{
    Desc("att", 100, 20);
    Desc("att15", 100, 15);
    Desc("tgt", 100, 0);
    MRVUNIT& a = Unit("att", "a");
    MRVUNIT& b = Unit("att15", "b");
    MRVUNIT& t = Unit("tgt", "t", "elves");
    Rolls rolls(-1, -1);
    // Falling from 40 to 20 of 100 makes the target speak with voice 10, and the attacker stays
    // silent.
    t.hp = 40;
    TraceOf(world.core).ClearRecords();
    t.ApplyDamage(&a, &a.random, false, 100, MRV_ELEMENT_FIRE, nullptr);
    EXPECT_TRUE(Recorded("PlayUnitVoice", "t 10"));
    EXPECT_FALSE(Recorded("PlayUnitVoice", "a 8"));
    // Falling from 25 to 10 calls voice 8 of the attacker instead. The target was already low
    // before this blow and does not complain again.
    t.hp = 25;
    TraceOf(world.core).ClearRecords();
    t.ApplyDamage(&b, &b.random, false, 100, MRV_ELEMENT_FIRE, nullptr);
    EXPECT_TRUE(Recorded("PlayUnitVoice", "b 8"));
    EXPECT_FALSE(Recorded("PlayUnitVoice", "t 10"));
}

TEST_F(Battle, HealLogsTheDoubledAmount)
{
    Desc("tgt", 100, 0);
    MRVUNIT& t = Unit("tgt", "t");
    MRVUNIT& h = Unit("tgt", "h");
    t.hp = 95;
    // The amount of 10 is doubled to 20 and logged so, but only 5 points are missing. The hit
    // points stop at 100, and both battle counters take the 5 really restored.
    t.Heal(10, &h, true);
    EXPECT_EQ(t.hp, 100);
    EXPECT_EQ(t.battleParameters[2], 5u);
    EXPECT_EQ(h.battleParameters[1], 5u);
    EXPECT_TRUE(log.Contains("'h' heal 't': 20"));
    Desc("hitter", 100, 40);
    MRVUNIT& drainer = Unit("hitter", "d");
    t.hp = 50;
    // A quarter of the drainer's 40 damage gives 10 hit points, from 50 to 60.
    t.HealByDamagePercent(drainer.id, 25);
    EXPECT_EQ(t.hp, 60);
    t.HealByDamagePercent(ZPUID(), 25);
    EXPECT_EQ(t.hp, 60) << "an unknown unit heals nothing";
}

TEST_F(Battle, KillCascadeTakesSummonsAndEndsMorphs)
{
    Desc("unit", 100, 0);
    MRVUNIT& summoner = Unit("unit", "s");
    MRVUNIT& summoned = Unit("unit", "x");
    summoned.summon = true;
    summoned.summoner = summoner.id;
    // Kill follows up a death rather than causing it, so the hit points are set to zero first.
    summoner.hp = 0;
    summoner.Kill();
    // The summoned unit is found through its summoner id and dies as well, though nothing struck
    // it.
    EXPECT_EQ(summoned.hp, 0);
    EXPECT_EQ(summoned.GetState(), 8);

    MRVUNIT& original = Unit("unit", "o");
    original.hex = 7;
    // The morph takes the original's place, and the original is kept aside, marked as out of
    // battle.
    MRVUNIT* morph = world.core.ReplaceByMorph(original, "unit");
    ASSERT_NE(morph, nullptr);
    EXPECT_TRUE(original.outOfBattle);
    morph->hp = 0;
    morph->Kill();
    // The order matters: the original is brought back first and then dies, so the battle is not
    // left with a hidden living unit.
    EXPECT_TRUE(Recorded("RevertMorph", "o"));
    EXPECT_EQ(original.hp, 0);
    EXPECT_EQ(original.GetState(), 8) << "the replaced unit dies in the morph's place";
    EXPECT_FALSE(original.outOfBattle);
}

TEST_F(Battle, StackingAndInstantEffects)
{
    // One effect with a duration, one that may stack and one without a duration, which acts at
    // once.
    Effects({{"Poison", "duration_turns 3 debuff curse 5"},
             {"Valor", "duration_turns 3 buff stackable 1 def 2"},
             {"Heal", "heal 30"}});
    Desc("unit", 100, 0);
    MRVUNIT& u = Unit("unit", "u");
    ASSERT_TRUE(u.EffectAdd("Poison", false, false, nullptr, -1, nullptr, nullptr));
    // Running the duration down by hand shows whether the second Poison renews it. It does, and
    // the entry count stays at 1.
    u.GetEffect(0)->remaining = 1;
    ASSERT_TRUE(u.EffectAdd("Poison", false, false, nullptr, -1, nullptr, nullptr));
    ASSERT_EQ(u.effects.GetCount(), 1u);
    EXPECT_EQ(u.GetEffect(0)->remaining, 3) << "a fresh duration";
    u.EffectAdd("Valor", false, false, nullptr, -1, nullptr, nullptr);
    u.EffectAdd("Valor", false, false, nullptr, -1, nullptr, nullptr);
    // One Poison and two entries of Valor, since a stackable effect adds an entry each time.
    EXPECT_EQ(u.effects.GetCount(), 3u);
    u.hp = 50;
    bool changed = false;
    // The last argument reports whether the effect changed anything: here the unit goes from 50 to
    // 80 hit points.
    ASSERT_TRUE(u.EffectAddImpl(&u, Profile("Heal"), false, false, nullptr, -1, nullptr, nullptr, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(u.hp, 80);
    EXPECT_EQ(u.effects.GetCount(), 3u) << "an instant effect leaves no entry";
    EXPECT_FALSE(u.EffectAdd("Nothing", false, false, nullptr, -1, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("Effect profile 'Nothing' not found"));
}

TEST_F(Battle, DeadUnitsReceiveOnlyResurrection)
{
    Effects({{"Heal", "heal 30"}, {"Raise", "resurrect 50"}});
    Desc("unit", 50, 0);
    MRVUNIT& u = Unit("unit", "u");
    world.core.arenaScene.SetActiveUnitId(u.id); // the acting unit of the battle
    u.hp = 0;
    EXPECT_FALSE(u.EffectAdd("Heal", false, false, nullptr, -1, nullptr, nullptr));
    EXPECT_TRUE(u.EffectAdd("Raise", false, false, nullptr, -1, nullptr, nullptr));
    // The value is a percentage of the maximum: 50 percent of 50 is 25.
    EXPECT_EQ(u.hp, 25);
    // The refusal depends on the arena. Both the game mode and the unit's own arena mode are
    // switched, so the same dead unit is asked again under the rules of the world map.
    world.core.gameMode = 2;
    u.SetArenaMode(0);
    u.hp = 0;
    EXPECT_TRUE(u.CanReceiveEffect(Profile("Heal"))) << "on the world map anything";
}

TEST_F(Battle, ArenaTurnTicksAndTurnQueue)
{
    Effects({{"Slow", "duration_turns 3 debuff ini -10"}, {"Stop", "duration_turns 1 debuff stop"}});
    Desc("unit", 100, 0);
    MRVUNIT& u = Unit("unit", "u");
    TraceOf(world.core).ClearRecords();
    u.EffectAdd("Slow", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_TRUE(Recorded("UpdateTurnQueueForUnit", "u -10"));
    // A turn has two steps: the tick lowers the count, and the end of the turn removes what has
    // reached zero. After the third tick the effect is at 0 but still present, so it acts for the
    // whole of its last turn.
    for (int turn = 1; turn <= 3; ++turn)
    {
        SCOPED_TRACE(turn);
        u.TickArenaEffects();
        EXPECT_EQ(u.GetEffect(0)->remaining, 3 - turn);
        u.EndArenaTurnEffects();
        EXPECT_EQ(u.effects.GetCount(), turn < 3 ? 1u : 0u);
    }
    TraceOf(world.core).ClearRecords();
    // Once the unit has had its turn, its place in the queue moves by a different amount than the
    // effect's own -10.
    u.arenaDone = true;
    u.EffectAdd("Slow", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_TRUE(Recorded("UpdateTurnQueueForUnit", "u -1")) << "after its turn by -1";

    u.EffectAdd("Stop", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_TRUE(u.stopped);
    EXPECT_TRUE(u.IsParalysed());
    // The profile is called Stop, so the name is matched without regard to case. Removing the
    // effect must also lift the flag it set on the unit.
    EXPECT_TRUE(u.EffectDelByName("stop", false));
    EXPECT_FALSE(u.stopped);
    EXPECT_FALSE(u.IsParalysed());
}

TEST_F(Battle, WorldMapDaysAndPartySpread)
{
    // Set before the units are made, so that they are built for the world map.
    world.core.gameMode = 2;
    Effects({{"Bless", "duration_days 2 buff str 1"}, {"Curse", "duration_days 2 debuff str -1"},
             {"Single", "duration_days 2 buff for_single_unit"}});
    Desc("unit", 100, 0);
    MRVUNIT& leader = Unit("unit", "l");
    // Made with new because the leader deletes its members; a local object would be destroyed
    // twice.
    MRVUNIT* member = new MRVUNIT;
    MRVUNIT* reserved = new MRVUNIT;
    leader.partyMembers.Add(member->id);
    leader.reserve.Add(reserved->id);
    // The third argument spreads the effect to the party, which reaches the members and the
    // reserve.
    ASSERT_TRUE(leader.EffectAdd("Bless", false, true, nullptr, -1, nullptr, nullptr));
    EXPECT_EQ(member->effects.GetCount(), 1u);
    EXPECT_EQ(reserved->effects.GetCount(), 1u);
    // Removal with the party flag reaches the members but not the reserve, unlike the adding
    // above.
    EXPECT_TRUE(leader.EffectDelByName("Bless", true));
    EXPECT_EQ(member->effects.GetCount(), 0u);
    EXPECT_EQ(reserved->effects.GetCount(), 1u) << "the reserve keeps it";
    // for_single_unit overrules the party flag, so the member gets nothing.
    leader.EffectAdd("Single", false, true, nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(member->effects.GetCount(), 0u);

    // The leader still holds Single, and without this the entries 0 and 1 read below would not be
    // Bless and Curse.
    leader.EffectDelAll(true);
    leader.EffectAdd("Bless", false, false, nullptr, -1, nullptr, nullptr);
    leader.EffectAdd("Curse", false, false, nullptr, -1, nullptr, nullptr);
    // Both start at 2 days. The end of the turn lowers only the debuff to 1, the next start lowers
    // the buff to 1, and one more end and start remove first the debuff, then the buff.
    leader.EndSideTurnEffects();
    EXPECT_EQ(leader.GetEffect(0)->remaining, 2) << "a buff runs down at the start";
    EXPECT_EQ(leader.GetEffect(1)->remaining, 1) << "a debuff at the end";
    leader.StartSideTurnEffects();
    EXPECT_EQ(leader.GetEffect(0)->remaining, 1);
    leader.EndSideTurnEffects();
    leader.StartSideTurnEffects();
    EXPECT_EQ(leader.effects.GetCount(), 0u);
}

TEST_F(Battle, ResistRollsAgainstTheSkillElement)
{
    Effects({{"Burn", "duration_turns 2 debuff"}});
    // Resistance 100 counts as 75 in the roll as well, which is why the expected share is three
    // quarters.
    Desc("unit", 100, 0).stats.stats[MRV_STAT_RES_FIRE] = 100;
    MRVUNIT& u = Unit("unit", "u");
    MRVSKILL& fire = world.AddSkill("fire");
    fire.element = MRV_ELEMENT_FIRE;
    MRVSKILL& plain = world.AddSkill("plain");
    int resisted = 0;
    for (uint32_t seed = 0; seed < 200; ++seed)
    {
        // Two streams with the same seed give the same number, so the test can see the draw the
        // unit is about to use.
        RANDOM peek("p"), stream("s");
        peek.Sync(seed);
        stream.Sync(seed);
        // Scales a number below 32768 to 0 to 99. A draw of 74 gives 75 and is resisted, a draw of
        // 75 gives 76 and is not, which makes exactly 75 of 100 values resist.
        const int64_t draw = int64_t(peek.Next()) * 100 / 32768;
        const bool r = u.RollResist(Profile("Burn"), &fire, stream);
        EXPECT_EQ(r, draw + 1 <= 75) << "seed " << seed;
        resisted += r;
        EXPECT_FALSE(u.RollResist(Profile("Burn"), &plain, stream)) << "no element, no roll";
    }
    // Around 150 of 200 seeds should resist. The wide limits guard against a generator stuck on
    // one side without depending on an exact count.
    EXPECT_GT(resisted, 120);
    EXPECT_LT(resisted, 180);
    fire.play_effect_fx_anyway = true;
    TraceOf(world.core).ClearRecords();
    // With play_effect_fx_anyway set the call returns true although the unit resists: the message
    // appears and no effect is added.
    EXPECT_TRUE(u.ApplyEffectOrResist(Profile("Burn"), true, &fire, nullptr, -1, nullptr, true));
    EXPECT_TRUE(Recorded("ShowBattleMessage", "msg_Resisted"));
    EXPECT_EQ(u.effects.GetCount(), 0u);
}

TEST_F(Battle, HealthTriggerFiresAndRemoves)
{
    Effects({{"Stand", "duration_turns 3 buff def 5"}});
    Desc("unit", 100, 0);
    MRVUNIT& u = Unit("unit", "u");
    MRVSKILL& stand = world.AddSkill("stand");
    stand.triggers = MRV_SKILL_ON_HEALTH;
    // The trigger line lies at 50 percent. The unit has 100 hit points at most, so hit points and
    // percent are the same number throughout.
    stand.on_health = 50;
    stand.cast_target = MRV_SKILL_TARGET_SELF;
    stand.cast_type = MRV_SKILL_CAST_SINGLE;
    stand.game_effect = Profile("Stand");
    u.skills.InitFromGrid(&world.AddGrid("g", {{&stand, 0, -1, 0, 0}}));
    MRVUNITSKILL& entry = u.skills.entries[0];
    u.hp = 60;
    u.attackerRecords.clear();
    u.SetHp(45);
    u.SetHp(40);
    // Two changes before the events are handled leave one record, which holds 60, the percent
    // before the first. Handling compares that 60 with the present 40, sees the line crossed
    // downwards and uses the skill.
    ASSERT_EQ(u.attackerRecords.size(), 1u) << "one record keeps the first percent";
    EXPECT_EQ(u.attackerRecords[0].value, 60);
    TraceOf(world.core).ClearRecords();
    u.ProcessEventSkills();
    EXPECT_TRUE(Recorded("UseSkill", "stand u"));
    // Added by hand so that the effect is surely present for the removal checked next; a second
    // one would only renew the first.
    u.EffectAdd("Stand", false, false, nullptr, -1, nullptr, nullptr);
    u.attackerRecords.clear();
    // Going from 40 to 55 crosses the line upwards, which ends the effect instead of using the
    // skill.
    u.SetHp(55);
    ASSERT_EQ(u.attackerRecords.size(), 1u);
    EXPECT_EQ(u.attackerRecords[0].value, 40);
    EXPECT_EQ(u.GetHpPercent(), 55);
    TraceOf(world.core).ClearRecords();
    u.ProcessEventSkills();
    EXPECT_FALSE(Recorded("UseSkill", "stand"));
    EXPECT_EQ(u.effects.GetCount(), 0u) << "back above the line the effect goes";
    u.SetHp(45);
    // Drops the record of the fall from 55 to 45, so the next one starts at 45 and both ends lie
    // below the line.
    u.attackerRecords.clear();
    u.SetHp(30);
    TraceOf(world.core).ClearRecords();
    u.ProcessEventSkills();
    EXPECT_FALSE(Recorded("UseSkill", "stand")) << "both below: nothing";
    // The fall from 60 to 40 crosses the line again, so only the missing use can hold the skill
    // back.
    entry.usesLeft = 0;
    u.SetHp(60);
    u.attackerRecords.clear();
    u.SetHp(40);
    u.ProcessEventSkills();
    EXPECT_FALSE(Recorded("UseSkill", "stand")) << "no uses left";
}

TEST_F(Battle, CritThatKillsFiresKillSkillsFirst)
{
    Desc("fighter", 100, 500);
    Desc("weak", 30, 0);
    MRVUNIT& a = Unit("fighter", "a");
    MRVUNIT& t = Unit("weak", "t", "elves");
    Effects({{"Feast", "duration_turns 2 buff"}});
    MRVSKILL& feast = world.AddSkill("feast");
    feast.triggers = MRV_SKILL_ON_KILL;
    // A self cast that reaches the killer: the use counts.
    feast.cast_type = MRV_SKILL_CAST_SINGLE;
    feast.cast_target = MRV_SKILL_TARGET_SELF;
    feast.game_effect = Profile("Feast");
    // The third value of the grid entry is the number of uses: 2 here, and 1 left after the kill.
    a.skills.InitFromGrid(&world.AddGrid("g", {{&feast, 0, 2, 0, 0}}));
    Rolls rolls(100, -1);
    TraceOf(world.core).ClearRecords();
    t.ApplyDamage(&a, &a.random, false, 100, MRV_ELEMENT_FIRE, nullptr);
    ASSERT_GE(a.attackerRecords.size(), 1u);
    // The first record of either side is about the crit, although the same blow also kills.
    EXPECT_EQ(a.attackerRecords[0].type, MRV_SKILL_ON_CRIT);
    EXPECT_EQ(t.attackerRecords[0].type, MRV_SKILL_ON_CRITED);
    const auto& records = TraceOf(world.core).GetRecords();
    // The record count stands for not found, and the conditions below keep the first match only.
    size_t skill = records.size(), death = records.size();
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (records[i].operation == "UseSkill" && skill == records.size())
            skill = i;
        if (records[i].operation == "KillSummonedUnits" && death == records.size())
            death = i;
    }
    // The kill skill has to run before the cleanup of the death, which begins with the victim's
    // summoned units.
    EXPECT_LT(skill, death);
    EXPECT_EQ(a.skills.entries[0].usesLeft, 1);
}

TEST_F(Battle, DispelCounts)
{
    Effects({{"A", "duration_turns 3 buff"}, {"B", "duration_turns 3 buff"}, {"C", "duration_turns 3 debuff"},
             {"D", "duration_turns 3 debuff"}, {"E", "duration_turns 3 buff"},
             {"Keep", "duration_turns 3 buff dontdispell"}, {"Two", "dispell 2"}, {"All", "dispell 10"},
             {"None", "dispell -2"}, {"Buffs", "dispel_buffs 1"}});
    Desc("unit", 100, 0);
    struct Case
    {
        const char* effect;
        uint32_t left;
    };
    // Six effects are on the unit. Two takes 2 of them and leaves 4. All would take 10 but leaves
    // the one marked dontdispell, and a negative count takes none. In Buffs the 1 is no count: all
    // three plain buffs go, leaving both debuffs and Keep.
    const Case cases[] = {{"Two", 4}, {"All", 1}, {"None", 6}, {"Buffs", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.effect);
        // Each case has a new unit, so no case sees effects that another one removed.
        MRVUNIT& u = Unit("unit", c.effect);
        for (const char* name : {"A", "B", "C", "D", "E", "Keep"})
            u.EffectAdd(name, false, false, nullptr, -1, nullptr, nullptr);
        u.EffectAdd(c.effect, false, false, nullptr, -1, nullptr, nullptr);
        EXPECT_EQ(u.effects.GetCount(), c.left);
        EXPECT_TRUE(u.HasEffectProfile(Profile("Keep")));
    }
}

TEST_F(Battle, ActionPointChangesOfTheProfile)
{
    Effects({{"Rally", "c_ap 1"}, {"Exhaust", "c_ap -2"}});
    Desc("unit", 50, 0).stats.stats[MRV_STAT_AP] = 2;
    struct Case
    {
        const char* name;
        int32_t gameMode;
        const char* effect;
        // Points are stored as spent, out of 2: giving one back lowers this number, and taking
        // some raises it.
        int32_t spentBefore;
        int32_t spentAfter;
        // The value -1 means that the state must stay what it was.
        int32_t state;
    };
    // The spent count stays within 0 and 2. Rally on an unspent unit leaves 0 rather than -1, and
    // Exhaust after one spent point gives 2 rather than 3. Reaching 2 ends the unit's action.
    const Case cases[] = {
        {"a point back to a spent unit", 3, "Rally", 2, 1, MRV_STATE_IDLE},
        {"nothing to give back", 3, "Rally", 0, 0, MRV_STATE_IDLE},
        {"all points taken: the action is over", 3, "Exhaust", 0, 2, MRV_STATE_FINISHED},
        {"more taken than left", 3, "Exhaust", 1, 2, MRV_STATE_FINISHED},
        {"the world map has no action points", 2, "Exhaust", 0, 0, -1},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        world.core.gameMode = c.gameMode;
        // The running number gives each unit its own id, since all of them stay in the same world.
        MRVUNIT& u = Unit("unit", ("u" + std::to_string(n++)).c_str());
        u.spentAp = c.spentBefore;
        const int32_t stateBefore = u.GetState();
        u.EffectAdd(c.effect, false, false, nullptr, -1, nullptr, nullptr);
        EXPECT_EQ(u.spentAp, c.spentAfter) << c.name;
        EXPECT_EQ(u.GetState(), c.state == -1 ? stateBefore : c.state) << c.name;
    }
}

TEST_F(Battle, ApplicationSteps)
{
    Effects({{"Drain", "damage 100 damage_per 10"},
             {"Raise1", "resurrect 1"},
             {"Smite", "attack_pow 50"},
             {"Haste", "c_ini 5 c_up 1"},
             {"Exile", "battleout"},
             {"Banish", "banish"},
             {"Morph", "morph a, b, c"}});
    Desc("unit", 50, 0);
    MRVUNITDESC& big = Desc("big", 100, 0);
    // The cost decides which name of the Morph list is taken: with 2 it is the second one, b.
    big.leadership_cost = 2;
    Desc("a", 10, 0);
    Desc("b", 20, 0);
    Desc("c", 30, 0);
    MRVUNIT& caster = Unit("big", "caster");
    MRVUNIT& u = Unit("unit", "u");
    u.EffectAdd("Drain", false, false, nullptr, -1, nullptr, nullptr);
    // 10 percent of 50 takes 5 hit points; the flat damage of 100 would have killed the unit.
    EXPECT_EQ(u.hp, 45) << "damage_per wins over damage";
    world.core.arenaScene.SetActiveUnitId(caster.id); // the acting unit of the battle
    u.hp = 0;
    u.EffectAdd("Raise1", false, false, nullptr, -1, nullptr, nullptr);
    // 1 percent of 50 is less than one point, and a unit raised with 0 hit points would still be
    // dead.
    EXPECT_EQ(u.hp, 1) << "at least 1";
    u.hp = 50;
    u.EffectAdd("Smite", false, false, &caster, -1, nullptr, nullptr);
    EXPECT_EQ(u.hp, 50) << "a caster without damage does nothing";
    u.spentUp = 1;
    u.iniPenalty = 0;
    u.EffectAdd("Haste", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(u.spentUp, 0);
    // The bonus is kept as a negative penalty, so 5 points of initiative show as -5.
    EXPECT_EQ(u.iniPenalty, -5);
    u.EffectAdd("Exile", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_TRUE(u.outOfBattle);
    MRVUNIT& s = Unit("unit", "s");
    // Banish is tried on a summoned unit, and it kills that unit rather than only taking it out of
    // battle.
    s.summon = true;
    s.EffectAdd("Banish", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(s.hp, 0);
    EXPECT_EQ(s.GetState(), 8);
    caster.EffectAdd("Morph", false, false, nullptr, -1, nullptr, nullptr);
    ASSERT_TRUE(Recorded("ReplaceByMorph", "caster b"));
    EXPECT_TRUE(caster.outOfBattle);
}

TEST_F(Battle, ItemUseRules)
{
    Effects({{"Raise", "resurrect 50"}, {"Rune", "duration_turns 2 buff"}, {"Heal30", "heal 30"},
             {"Heal50", "heal_per 50"}, {"Hurt", "debuff duration_days 2"}});
    Desc("unit", 100, 0);
    MRVITEM& raise = world.AddItem("raise", MRV_ITEM_POTION);
    raise.game_effect = Profile("Raise");
    MRVITEM& rune = world.AddItem("rune", MRV_ITEM_RUNE);
    rune.game_effect = Profile("Rune");
    MRVITEM& h30 = world.AddItem("h30", MRV_ITEM_POTION);
    h30.game_effect = Profile("Heal30");
    MRVITEM& h50 = world.AddItem("h50", MRV_ITEM_POTION);
    h50.game_effect = Profile("Heal50");
    // Costs more use points than the single one left to the user further down.
    h50.usage_cost = 2;
    MRVITEM& hurt = world.AddItem("hurt", MRV_ITEM_POTION);
    hurt.game_effect = Profile("Hurt");
    MRVITEM& ring = world.AddItem("ring", MRV_ITEM_RING);
    MRVUNIT& user = Unit("unit", "user");
    MRVUNIT& ally = Unit("unit", "ally");
    MRVUNIT& enemy = Unit("unit", "enemy", "elves");
    struct Case
    {
        const MRVITEM* item;
        MRVUNIT* target;
        int32_t targetHp;
        int32_t gameMode;
        // Use points are checked against this unit; with null nobody pays and the cost is not
        // looked at.
        MRVUNIT* payer;
        const char* message;
    };
    // Each refusal has its own reason. A resurrection needs a dead ally, a rune works in the arena
    // only, a debuff must go to an enemy and a ring is no usable item. The h50 rows differ only in
    // the game mode: the arena refuses for want of use points, the world map does not.
    const Case cases[] = {
        {&raise, &ally, 50, 3, nullptr, "msg_buff_alive"},  {&raise, &enemy, 0, 3, nullptr, "msg_InvalidTarget"},
        {&raise, &ally, 0, 3, nullptr, ""},                 {&rune, &ally, 50, 2, nullptr, "str_ArenaOnlyItem"},
        {&rune, &ally, 50, 3, nullptr, ""},                 {&h50, &ally, 50, 3, &user, "str_NotEnoughUsePoints"},
        {&h50, &ally, 50, 2, &user, ""},                    {&hurt, &ally, 50, 3, nullptr, "msg_InvalidTarget"},
        {&hurt, &enemy, 50, 3, nullptr, ""},                {&ring, &ally, 50, 3, nullptr, "str_IsEquipment"},
    };
    // Leaves the user exactly one use point, whatever number the description gives.
    user.spentUp = user.GetUsePoints() - 1 + user.spentUp;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.item->id.GetText() << " mode " << c.gameMode << " " << c.message);
        world.core.gameMode = c.gameMode;
        c.target->SetArenaMode(c.gameMode == 3 ? 1 : 0);
        c.target->hp = c.targetHp;
        CString message;
        // An empty expected message stands for an allowed use, so the result and the text must
        // agree.
        EXPECT_EQ(user.CanUseItem(&user, c.payer, c.item, c.target, &message), *c.message == 0);
        EXPECT_STREQ(message.IsEmpty() ? "" : message.GetText(), c.message);
    }
    // A failed use spends nothing and says why, to the local player only.
    world.core.gameMode = 3;
    world.AddSide("empire", 1, 0);
    world.core.arenaScene.SetActiveUnitId(user.id); // the acting unit of the battle
    user.AddItem("raise", 1, nullptr);
    ally.hp = 40;
    TraceOf(world.core).ClearRecords();
    // The ally is alive with 40 hit points, so the resurrection is refused and the item stays in
    // the bag.
    EXPECT_FALSE(user.UseItem(&raise, &ally, &user, &user, true));
    EXPECT_EQ(user.CountItem("raise"), 1);
    EXPECT_TRUE(Recorded("ShowActionHint", "msg_buff_alive"));
    // On the world map the reason comes in a one-button box (a box of type 0
    // cannot be built, so it would never show).
    world.core.gameMode = 2;
    user.SetArenaMode(0);
    ally.SetArenaMode(0);
    TraceOf(world.core).ClearRecords();
    EXPECT_FALSE(user.UseItem(&raise, &ally, &user, &user, true));
    EXPECT_TRUE(Recorded("ShowMessageBox", "str_error msg_buff_alive 1"));
    world.core.gameMode = 3;
    user.SetArenaMode(1);
    ally.SetArenaMode(1);
    ally.hp = 0;
    // With the ally dead the same call succeeds: the item is gone and 50 percent of 100 hit points
    // are back.
    EXPECT_TRUE(user.UseItem(&raise, &ally, &user, &user, true));
    EXPECT_EQ(user.CountItem("raise"), 0);
    EXPECT_EQ(ally.hp, 50);
}

TEST_F(Battle, HealingItemTiesKeepTheFirst)
{
    world.core.gameMode = 2;
    Effects({{"Heal30", "heal 30"}, {"Heal50", "heal_per 50"}, {"Raise", "resurrect 50"}});
    Desc("unit", 100, 0);
    MRVITEM& h30 = world.AddItem("h30", MRV_ITEM_POTION);
    h30.game_effect = Profile("Heal30");
    MRVITEM& h50 = world.AddItem("h50", MRV_ITEM_POTION);
    h50.game_effect = Profile("Heal50");
    MRVITEM& raise = world.AddItem("raise", MRV_ITEM_POTION);
    raise.game_effect = Profile("Raise");
    // Both orders are tried, so the winner of a tie can only come from the place in the bag.
    for (const char* first : {"h30", "h50"})
    {
        SCOPED_TRACE(first);
        MRVUNIT& u = Unit("unit", first);
        u.AddItem(first, 1, nullptr);
        u.AddItem(std::string(first) == "h30" ? "h50" : "h30", 1, nullptr);
        u.AddItem("raise", 1, nullptr);
        // With 40 points missing, a heal of 30 falls short by 10 and a heal of 50 exceeds by 10.
        // The distance is the same, and the item added first wins.
        u.hp = 60;
        CString name;
        u.FindBestHealingItem(&u, name);
        EXPECT_STREQ(name.GetText(), first);
        EXPECT_EQ(u.CountHealingItems(), 2);
        // The resurrection item is counted by itself and is not among the two healing items.
        EXPECT_EQ(u.CountResurrectItems(), 1);
        u.FindResurrectItem(&u, name);
        EXPECT_TRUE(name.IsEmpty()) << "the living are not raised";
        u.hp = 80;
        u.FindBestHealingItem(&u, name);
        EXPECT_STREQ(name.GetText(), "h30") << "missing 20: 30 misses by 10, 50 by 30";
    }
}

TEST_F(Battle, Usefulness)
{
    Effects({{"Heal", "heal 10"}, {"Hit", "damage 10 element fire"}, {"Stop", "duration_turns 1 stop"},
             {"Gold", "resource_gold 10"}, {"Purge", "dispel_buffs 1"}, {"Bless", "duration_turns 2 buff"},
             {"Scratch", "damage 1 element fire"}});
    Desc("unit", 100, 0);
    Desc("warded", 100, 0).stats.stats[MRV_STAT_RES_FIRE] = 100;
    MRVUNIT& u = Unit("unit", "u");
    MRVUNIT& w = Unit("warded", "w");
    struct Case
    {
        const char* effect;
        MRVUNIT* unit;
        int32_t hp;
        bool useful;
    };
    // Usefulness is judged by the result on this unit. Fire resistance leaves a quarter, so
    // Scratch drops from 1 to nothing and is useless against the warded unit, while Hit still
    // takes something from its 10. Healing needs a wound, and dispelling buffs needs a buff to
    // remove.
    const Case cases[] = {
        {"Heal", &u, 100, false}, {"Heal", &u, 90, true},   {"Hit", &u, 100, true},   {"Scratch", &w, 100, false},
        {"Stop", &u, 100, true},  {"Gold", &u, 100, false}, {"Purge", &u, 100, false}, {"Hit", &w, 100, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.effect << " hp " << c.hp);
        c.unit->hp = c.hp;
        EXPECT_EQ(MRVEFFECT::IsUsefulFor(Profile(c.effect), c.unit), c.useful);
    }
    u.hp = 100;
    u.EffectAdd("Bless", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_TRUE(MRVEFFECT::IsUsefulFor(Profile("Purge"), &u));
    // Gold was useless to the same unit in the list above; being the leader is the only
    // difference.
    u.leader = true;
    EXPECT_TRUE(MRVEFFECT::IsUsefulFor(Profile("Gold"), &u));
    MRVUNIT* member = new MRVUNIT; // the leader deletes its members
    u.reserve.Add(member->id);
    // The leader is at full health and the reserve unit has no description yet, so nobody needs
    // healing.
    EXPECT_FALSE(MRVEFFECT::IsUsefulForParty(Profile("Heal"), &u));
    // The bare unit needs a description and computed stats before 50 hit points count as a wound
    // out of 100.
    member->desc = w.desc;
    member->statsDirty = true;
    member->UpdateStats();
    member->hp = 50;
    EXPECT_TRUE(MRVEFFECT::IsUsefulForParty(Profile("Heal"), &u)) << "a wounded reserve unit";
    // Without a unit to take the damage from, the share is zero instead of a failure.
    EXPECT_EQ(MRVUNIT::ScaleByDamage(nullptr, 50), 0);
}

TEST_F(Battle, ArmyStrength)
{
    Desc("fighter", 100, 10);
    MRVUNITDESC& zone = Desc("zone", 100, 10);
    zone.atck_zone = 1;
    // The zone could cover more hexes than there are enemies in the lists below.
    zone.stats.stats[MRV_STAT_ZONE_RADIUS] = 3;
    MRVUNITDESC& healer = Desc("healer", 100, 10);
    healer.healer = 1;
    MRVUNIT& a = Unit("fighter", "a");
    MRVUNIT& b = Unit("fighter", "b", "elves");
    MRVUNIT& z = Unit("zone", "z");
    MRVUNIT& h = Unit("healer", "h", "elves");
    MRVUNIT& c = Unit("fighter", "c", "elves");
    CDynamicArray<ZPUID> one, other, healers, zoned, two;
    one.Add(a.id);
    other.Add(b.id);
    healers.Add(h.id);
    zoned.Add(z.id);
    two.Add(b.id);
    two.Add(c.id);
    EXPECT_EQ(CompareArmyStrength(one, other), 0.0f);
    // The result has a sign: a plain fighter outweighs a healer with the same stats, and swapping
    // the two armies turns 100 into -100.
    EXPECT_EQ(CompareArmyStrength(one, healers), 100.0f);
    EXPECT_EQ(CompareArmyStrength(healers, one), -100.0f);
    // Strength here is hit points plus damage for each enemy that can be hit: 100 + 2 * 10 = 120.
    // The count is limited by the enemies present.
    EXPECT_EQ(CalcArmyStrength(zoned, two), 100u + 2u * 10u) << "two enemies, not four";
}

} // namespace

namespace {

TEST_F(Battle, PassAndRetreat)
{
    // EndOutBattle looks this profile up by its name, so the effect has to exist for the retreat
    // to work.
    Effects({{"Arena_EndOutBattle", "duration_turns 1 end_out_battle"}});
    MRVUNITDESC& d = Desc("unit", 100, 0);
    d.stats.stats[MRV_STAT_AP] = 3;
    MRVUNIT& u = Unit("unit", "u");
    MRVUNIT& v = Unit("unit", "v");
    ASSERT_EQ(u.GetActionPoints(), 3);
    // Passing gives up the remaining action points and ends in state 13, but the unit stays in the
    // battle.
    u.Pass();
    EXPECT_EQ(u.GetState(), 13);
    EXPECT_EQ(u.GetActionPoints(), 0);
    EXPECT_FALSE(u.outOfBattle);

    // An empty record is enough; it makes the later check that leaving clears the records mean
    // something.
    v.attackerRecords.push_back(MRVATTACKERRECORD());
    v.EndOutBattle();
    EXPECT_EQ(v.GetState(), 13);
    EXPECT_EQ(v.GetActionPoints(), 0);
    // Retreating starts like a pass, with one effect added that does the leaving later.
    ASSERT_EQ(v.effects.GetCount(), 1u);
    EXPECT_FALSE(v.outOfBattle) << "the retreat comes with the tick";
    TraceOf(world.core).ClearRecords();
    v.TickArenaEffects();
    EXPECT_TRUE(v.outOfBattle);
    EXPECT_TRUE(v.attackerRecords.empty());
    EXPECT_TRUE(Recorded("ShowBattleMessage", "buble_retreated"));
    EXPECT_FALSE(v.LeaveBattle(nullptr)) << "leaving reports false";
}

TEST_F(Battle, AUnitLeavingTheBattleFadesOutOverASecondAndAHalf)
{
    Effects({{"Arena_EndOutBattle", "duration_turns 1 end_out_battle"}});
    Desc("unit", 100, 0);
    MRVUNIT& v = Unit("unit", "v");
    // The fade is put into mode 1 first, so the 2 below shows that leaving changed it.
    v.fadeMode = 1;
    v.EndOutBattle();
    v.TickArenaEffects();
    ASSERT_TRUE(v.outOfBattle);
    EXPECT_EQ(v.fadeMode, 2) << "fading out";
    EXPECT_FLOAT_EQ(v.fadeDuration, 1.5f);
    EXPECT_TRUE(Recorded("FadeOut", "v 1.50"));
}

TEST_F(Battle, AChallengeOnTheWorldMapOrdersTheCasterAgainstTheLeader)
{
    Effects({{"Challenge", "duel"}});
    // Set before the units are made, since the duel is handled as an order only on the world map.
    world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    Desc("unit", 100, 0);
    MRVUNIT& caster = Unit("unit", "c", "elves");
    MRVUNIT& leader = Unit("unit", "t");
    leader.leader = true;
    leader.EffectAdd("Challenge", false, false, &caster, -1, nullptr, nullptr);
    // Won or lost, the duel's draw gives the caster an order on the leader.
    bool ordered = false;
    // The outcome of the draw decides between the two orders, so either one is accepted.
    for (const MRVACTIONSTATE& state : caster.actionStates)
        ordered |= state.type == MRV_STATE_ORDERED_ATTACK || state.type == MRV_STATE_ORDERED_ACTION;
    EXPECT_TRUE(ordered);
    // The order is useless without its target, which must be the challenged leader.
    EXPECT_EQ(caster.target, leader.id);
    world.core.gameMode = MRV_GAME_MODE_ARENA;
}

} // namespace

TEST_F(Battle, TheUseItemStateUsesTheChosenItemOnceAndClearsTheChoice)
{
    Effects({{"Heal30", "heal 30"}});
    // Two action points leave room for one to be spent and one to remain, so the difference can be
    // measured.
    Desc("unit", 100, 0).stats.stats[MRV_STAT_AP] = 2;
    MRVITEM& h30 = world.AddItem("h30", MRV_ITEM_POTION);
    h30.game_effect = Profile("Heal30");
    const MRVITEM& ring = world.AddItem("ring", MRV_ITEM_RING);
    MRVUNIT& user = Unit("unit", "user");
    MRVUNIT& ally = Unit("unit", "ally");
    world.AddSide("empire", 1, 0);
    world.core.arenaScene.SetActiveUnitId(user.id); // the acting unit of the battle
    const struct
    {
        const char* name;
        const MRVITEM* item;
        MRVUNIT* target;
        int32_t mode;
        int32_t userHp, allyHp;
        // Tells whether the use went through, and with it whether one action point and one potion
        // are gone.
        bool spent;
    } cases[] = {
        {"on the target", &h30, &ally, 1, 50, 80, true},
        {"without a target on the unit itself", &h30, nullptr, 1, 80, 50, true},
        {"nothing chosen", nullptr, &ally, 1, 50, 50, false},
        {"an item that cannot be used", &ring, &ally, 1, 50, 50, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Leftover states, spent points and hit points would carry over, because all cases share
        // the same two units.
        user.ResetStates(false);
        user.spentAp = 0;
        user.hp = ally.hp = 50;
        user.AddItem(c.item ? c.item->id.GetText() : "h30", 1, nullptr);
        // Counted after the item was added, so only the use itself can change the number. In the
        // ring case this counts the potions, which must stay untouched.
        const int32_t count = user.CountItem("h30");
        TraceOf(world.core).ClearRecords();
        TraceOf(world.core).ClearInterfaceCalls();
        world.core.usedItem = c.item;
        user.SetArenaMode(c.mode);
        // State 4 reads the chosen item from the core and the target from the unit, so all three
        // must be in place before the update.
        user.PushState(4, -1);
        user.SetTarget(c.target, true, true);
        const int32_t points = user.GetActionPoints();
        // One update without elapsed time is enough to carry the use out and drop the state.
        user.Update(0.0f);
        EXPECT_FALSE(user.FindState(4)) << "used once: the state is gone";
        EXPECT_EQ(user.hp, c.userHp);
        EXPECT_EQ(ally.hp, c.allyHp);
        // A failed use costs nothing: the action point and the item go only together.
        EXPECT_EQ(user.GetActionPoints(), points - (c.spent ? 1 : 0));
        EXPECT_EQ(user.CountItem("h30"), count - (c.spent ? 1 : 0));
        // The choice, targeting and cursor are cleared and the arena screen
        // told, whatever came of it.
        EXPECT_EQ(world.core.usedItem, nullptr);
        EXPECT_TRUE(Recorded("SetUsedItem", "none"));
        EXPECT_TRUE(Recorded("ResetTargeting", ""));
        EXPECT_TRUE(Recorded("ClearTargeting", ""));
        EXPECT_TRUE(Recorded("SetCursor", "0"));
        bool told = false;
        // The call has to match in screen, format, number of values and the value itself; other
        // interface calls may stand beside it.
        for (const InterfaceCallRecord& call : TraceOf(world.core).GetInterfaceCalls())
            told = told || (call.screen == CString("ArenaInterface") && call.format == CString("l") &&
                             call.values.GetCount() == 1 && call.values[0].number == 50000);
        EXPECT_TRUE(told);
        EXPECT_TRUE(user.target.IsNull());
        EXPECT_FALSE(user.targetFlags[0] || user.targetFlags[1]);
    }
    // On the world map the state is not this step's.
    world.core.usedItem = &h30;
    // In the world map mode the same update must leave both the state and the chosen item alone,
    // as another step deals with them there.
    user.SetArenaMode(0);
    user.ResetStates(false);
    user.PushState(4, -1);
    user.Update(0.0f);
    EXPECT_TRUE(user.FindState(4));
    EXPECT_EQ(world.core.usedItem, &h30);
}

// A poisoned unit loses its hit points when the battle makes it the active
// unit, once per activation; a unit whose activation is still pending from
// before (it acted already this round) takes no tick.
TEST_F(Battle, APoisonedUnitLosesHitPointsAtItsActivation)
{
    Effects({{"Poison", "duration_turns 3 debuff curse 5"}});
    Desc("unit", 100, 0);
    MRVUNIT& poisoned = Unit("unit", "p");
    // A second unit is needed to take the activation away, so that the poisoned one can become
    // active anew.
    MRVUNIT& other = Unit("unit", "o", "neutral");
    ASSERT_TRUE(poisoned.EffectAdd("Poison", false, false, nullptr, -1, nullptr, nullptr));
    // Adding the effect costs nothing by itself. From here the count goes 100, 95 at the first
    // activation, 90 at the second, and stays at 90 for the pending one.
    ASSERT_EQ(poisoned.hp, 100);
    GMMRV_ARENA_SCENE& scene = world.core.arenaScene;
    ASSERT_TRUE(scene.SetActiveUnit(poisoned.id));
    EXPECT_EQ(poisoned.hp, 95) << "the first activation";
    ASSERT_TRUE(scene.SetActiveUnit(other.id));
    EXPECT_EQ(other.hp, 100);
    EXPECT_EQ(poisoned.hp, 95) << "nothing when its activation ends";
    ASSERT_TRUE(scene.SetActiveUnit(poisoned.id));
    EXPECT_EQ(poisoned.hp, 90) << "the next activation";
    ASSERT_TRUE(scene.SetActiveUnit(other.id));
    // This flag marks the activation as pending. The next call consumes it, skips the tick and
    // clears it, so a later activation counts as a fresh one.
    poisoned.arenaDone = true;
    ASSERT_TRUE(scene.SetActiveUnit(poisoned.id));
    EXPECT_EQ(poisoned.hp, 90) << "a pending activation takes no tick";
    EXPECT_FALSE(poisoned.arenaDone);
    scene.SetActiveUnitId(ZPUID());
}
