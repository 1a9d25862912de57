// The arena unit bar: its tunables read and written back, the fade of the
// shown unit and the others, the dead time, the marks from effect profiles
// and the picture it lays out on the screen.
#include "game/core/view/zp_go_kvcharbar.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "script/zp_global_variables.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "unit_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The five tunables as settings of this process; a value of 0 reads as the
// default, so they are left at 0 for the other tests.
struct Tunables
{
    // Static because the script table is given the addresses of these members, so they have to
    // outlive each fixture object that uses them.
    static int32_t width, height, showClass;
    static float baseFade, fadeSpeed;
    Tunables()
    {
        // The static local makes the registration run once per process, at the first Tunables
        // constructed. Later fixtures skip the lambda and reuse the same table entries, which
        // still point at the static members.
        static const bool registered = [] {
            ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
            RegisterGlobalVariable(table, "ArenaLifeBarWidth", GLOBAL_CODE_INT_REF, &width, 1, 1, 0);
            RegisterGlobalVariable(table, "ArenaLifeBarHeight", GLOBAL_CODE_INT_REF, &height, 1, 1, 0);
            RegisterGlobalVariable(table, "ArenaLifeBarBaseFade", GLOBAL_CODE_FLOAT_REF, &baseFade, 1, 1, 0);
            RegisterGlobalVariable(table, "ArenaLifeBarFadeSpeed", GLOBAL_CODE_FLOAT_REF, &fadeSpeed, 1, 1, 0);
            RegisterGlobalVariable(table, "ArenaShowUnitClass", GLOBAL_CODE_INT_REF, &showClass, 1, 1, 0);
            return true;
        }();
        (void)registered;
        Reset();
    }
    // A bar writes its values back when it is destroyed, so a finished test can leave 96 or 14
    // here. Clearing them again keeps those values from reaching the next test as settings.
    ~Tunables() { Reset(); }
    static void Reset()
    {
        width = height = showClass = 0;
        baseFade = fadeSpeed = 0.0f;
    }
};
int32_t Tunables::width = 0;
int32_t Tunables::height = 0;
int32_t Tunables::showClass = 0;
float Tunables::baseFade = 0.0f;
float Tunables::fadeSpeed = 0.0f;

class UnitBar : public ::testing::Test
{
protected:
    // Builds what the tests share: "empire" is the side whose bars lay out as own and "demons" the
    // side whose bars do not. With the named mods at zero, maximum life is the plain HP stat of
    // 200, which the life fractions in the layout test depend on.
    void SetUp() override
    {
        world.core.gameMode = 3;
        world.core.View().Bars().healthBarMode = 1;
        world.AddSide("empire", 1, 1);
        world.AddSide("demons", 0, 0);
        MRVUNITDESC& d = world.AddDesc("knight_desc");
        for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
            d.stats.mods[i] = 0;
        d.stats.stats[MRV_STAT_HP] = 200;
        d.unit_class = MRV_UNIT_CLASS_RANGE;
        folder.Write("Gift.effect", "effect Gift { buff duration_turns 2 }");
        folder.Write("Hex.effect", "effect Hex { debuff duration_turns 2 }");
        folder.Write("Flee.effect", "effect Flee { end_out_battle duration_turns 1 }");
        // The profiles are read from the folder, so the three effect files have to be written
        // before this call. FindProfile and CreateEffectInstance look them up by name later.
        manager.ReadProfiles(folder.Path().c_str());
    }
    // Makes a unit at full life in arena mode. The stats are marked dirty before GetMaxHp so that
    // the maximum is worked out afresh, and the id doubles as the name, which is why the layout
    // test finds "hero" in the bar's text.
    MRVUNIT& Unit(const char* id, const char* side)
    {
        MRVUNIT& u = world.Make("knight_desc", id);
        u.SetSide(side);
        u.SetArenaMode(1);
        u.statsDirty = true;
        u.hp = u.GetMaxHp();
        u.name = id;
        return u;
    }
    // The alpha byte of the bar's colour, or -1 when it draws nothing.
    static int32_t Alpha(ZPGoKVCharBar& bar)
    {
        CharBarLayout layout;
        // The two ways of being invisible stay apart: a bar that is laid out but fully faded gives
        // 0, while a refused layout gives -1.
        return bar.Layout(100, 100, layout) ? int32_t(layout.colour >> 24) : -1;
    }

    Tunables tunables;
    UnitWorld world;
    TempDir folder;
    LogCapture log;
    gmMRVEffectManager manager;
    // Declared after the manager, so it is destroyed first and the global is released while the
    // manager still exists.
    ScopedGlobal<gmMRVEffectManager> use{g_effectManager, &manager};
};

// The constructor reads the tunables and the destructor writes them back, so each case checks the
// fields inside an inner scope and the settings after it. Zero, negative sizes, a negative speed
// and a base fade above 1 give way to the defaults, while a base fade of exactly 1.0 is kept.
TEST_F(UnitBar, TunablesOutsideTheirRangeTakeTheDefaultsAndAreWrittenBack)
{
    struct Case
    {
        int32_t width, height;
        float baseFade, fadeSpeed;
        uint32_t wantWidth, wantHeight;
        float wantFade, wantSpeed;
    };
    const Case cases[] = {
        {0, 0, 1.5f, -1.0f, 96, 14, 0.8f, 4.0f},
        {-20, -3, 0.0f, 0.0f, 96, 14, 0.8f, 4.0f},
        {120, 20, 1.0f, 2.5f, 120, 20, 1.0f, 2.5f},
        {64, 8, 0.3f, 0.5f, 64, 8, 0.3f, 0.5f},
    };
    for (const Case& c : cases)
    {
        Tunables::width = c.width;
        Tunables::height = c.height;
        Tunables::baseFade = c.baseFade;
        Tunables::fadeSpeed = c.fadeSpeed;
        Tunables::showClass = 1;
        {
            ZPGoKVCharBar bar(nullptr);
            EXPECT_EQ(bar.barWidth, c.wantWidth) << c.width;
            EXPECT_EQ(bar.barHeight, c.wantHeight) << c.height;
            EXPECT_FLOAT_EQ(bar.baseFade, c.wantFade) << c.baseFade;
            EXPECT_FLOAT_EQ(bar.currentFade, c.wantFade) << "the fade starts at the base fade";
            EXPECT_FLOAT_EQ(bar.fadeSpeed, c.wantSpeed) << c.fadeSpeed;
            EXPECT_EQ(bar.showClass, 1);
            EXPECT_EQ(bar.GetRenderOrder(), 700);
            // Changed after construction, so the 0 expected below proves that the destructor
            // stores the bar's current field and not the value it once read.
            bar.showClass = 0;
        }
        // Destruction writes the values the bar used.
        EXPECT_EQ(Tunables::width, int32_t(c.wantWidth));
        EXPECT_EQ(Tunables::height, int32_t(c.wantHeight));
        EXPECT_FLOAT_EQ(Tunables::baseFade, c.wantFade);
        EXPECT_FLOAT_EQ(Tunables::fadeSpeed, c.wantSpeed);
        EXPECT_EQ(Tunables::showClass, 0);
    }
}

// The fade is a transparency: it falls while the unit is shown and rises back to the base fade
// otherwise. Shown for 0.1 s it goes from 0.8 to 0.4, and floor(0.6 * 223) is 133. At 0.25 s the
// full 1.0 of travel is more than the 0.8 left, so it stops at 0 and gives 223. The untouched base
// fade gives floor(0.2 * 223) = 44.
TEST_F(UnitBar, FadeFollowsTheShownUnitAndTheMode)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        bool shownFirst;
        float firstSeconds;
        bool shownThen;
        float thenSeconds;
        int32_t alpha;
    };
    // Defaults: base fade 0.8, 4 per second; alpha floor((1 - a) * 223).
    const Case cases[] = {
        {"shown, 0.1 s", 1, true, 0.1f, true, 0.0f, 133},
        {"shown long enough reaches full strength", 1, true, 0.25f, true, 0.0f, 223},
        {"not shown stays at the base fade", 1, false, 0.1f, false, 0.0f, 44},
        {"no longer shown fades back", 1, true, 0.5f, false, 0.1f, 133},
        {"not shown for long is held at the base fade", 1, false, 2.0f, false, 2.0f, 44},
        {"mode 0 is always at full strength", 0, false, 0.3f, false, 0.0f, 223},
        {"mode 2 draws nothing", 2, true, 0.3f, true, 0.0f, -1},
    };
    for (const Case& c : cases)
    {
        MRVUNIT& u = Unit(c.what, "empire");
        ZPGoKVCharBar bar(nullptr);
        ASSERT_TRUE(bar.SetUnitUid(u.id));
        world.core.View().Bars().healthBarMode = c.mode;
        // An empty id stands for no shown unit. The mode and the shown unit are set before Step
        // because the step reads them to choose the direction of the fade.
        world.core.View().Bars().shownUnit = c.shownFirst ? u.id : ZPUID();
        bar.Step(c.firstSeconds);
        world.core.View().Bars().shownUnit = c.shownThen ? u.id : ZPUID();
        bar.Step(c.thenSeconds);
        EXPECT_EQ(Alpha(bar), c.alpha) << c.what;
    }
}

TEST_F(UnitBar, ADeadUnitsBarStartsFullAndFadesOutInThreeSeconds)
{
    // Without a step the bar still has its base fade, hence 44. After that, alpha is floor(223 *
    // (1 - t / 3)): 0.75 s gives 167, 1.5 s gives 111 and 2.25 s gives 55. From 3 s on it is held
    // at 0, but the layout still succeeds.
    const struct
    {
        float seconds;
        int32_t alpha;
    } cases[] = {{0.0f, 44}, {0.75f, 167}, {1.5f, 111}, {2.25f, 55}, {3.0f, 0}, {5.0f, 0}};
    int n = 0;
    for (const auto& c : cases)
    {
        MRVUNIT& u = Unit(("dead" + std::to_string(n++)).c_str(), "demons");
        u.hp = 0;
        ZPGoKVCharBar bar(nullptr);
        ASSERT_TRUE(bar.SetUnitUid(u.id));
        // The dead time counts in steps of a quarter of a second.
        for (float t = 0.0f; t + 0.001f < c.seconds; t += 0.25f)
            bar.Step(0.25f);
        EXPECT_EQ(Alpha(bar), c.alpha) << c.seconds;
    }
}

TEST_F(UnitBar, MarksAndStanceComeFromTheEffectProfilesAndTheUnit)
{
    // This profile carries all three flags but no name. The last case expects no mark and no
    // stance from it, so a profile without a name has to be passed over whatever its flags say.
    MRVEFFECT unnamed;
    unnamed.buff = true;
    unnamed.debuff = true;
    unnamed.end_out_battle = true;
    struct Case
    {
        std::vector<const char*> effects;
        bool unnamedEffect;
        bool defending, deferred;
        bool buff, debuff, run;
        CharBarStance stance;
    };
    // The rows fix the precedence of the stances: an effect that ends the battle for the unit wins
    // over defending, and defending wins over a deferred turn. Buff and debuff marks are
    // independent and can both be set.
    const Case cases[] = {
        {{}, false, false, false, false, false, false, CharBarStance::None},
        {{"Gift"}, false, false, false, true, false, false, CharBarStance::None},
        {{"Hex"}, false, false, true, false, true, false, CharBarStance::Wait},
        {{"Gift", "Hex"}, false, true, true, true, true, false, CharBarStance::Defence},
        {{"Flee"}, false, true, false, false, false, true, CharBarStance::Run},
        {{}, true, false, false, false, false, false, CharBarStance::None},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        MRVUNIT& u = Unit(("marks" + std::to_string(n++)).c_str(), "empire");
        for (const char* name : c.effects)
            ASSERT_TRUE(u.EffectAddImpl(&u, manager.FindProfile(name), false, false, nullptr, -1, nullptr, nullptr,
                                        nullptr))
                << name;
        if (c.unnamedEffect)
        {
            // An instance whose profile has no name (none is read so).
            MRVSTATSEFFECT* effect = u.CreateEffectInstance("Gift");
            ASSERT_NE(effect, nullptr);
            // The instance is created from Gift and then pointed at the local profile. It does not
            // go through EffectAddImpl, so its target and its entry in the unit's effect list are
            // filled in by hand.
            effect->profile = &unnamed;
            effect->target = u.id;
            u.effects.Add(effect->id);
        }
        u.defending = c.defending;
        u.turnDeferred = c.deferred;
        ZPGoKVCharBar bar(nullptr);
        ASSERT_TRUE(bar.SetUnitUid(u.id));
        // The marks are gathered in Step, so a step of zero seconds is enough to refresh them
        // without moving the fade.
        bar.Step(0.0f);
        EXPECT_EQ(bar.markBuff, c.buff) << n;
        EXPECT_EQ(bar.markDebuff, c.debuff) << n;
        EXPECT_EQ(bar.markRun, c.run) << n;
        CharBarLayout layout;
        ASSERT_TRUE(bar.Layout(200, 300, layout));
        EXPECT_EQ(layout.stance, c.stance) << n;
        // Removes the instances before the local profile that one of them points to goes out of
        // scope.
        u.EffectDelAll(true);
    }
}

TEST_F(UnitBar, LayoutPlacesTheBarLifeMarksStanceAndText)
{
    // Has to be set before the bars are built, since the constructor copies it. It is what adds "
    // - RANGE" to the text checked below.
    Tunables::showClass = 1;
    MRVUNIT& own = Unit("hero", "empire");
    MRVUNIT& enemy = Unit("imp", "demons");
    ZPGoKVCharBar ownBar(nullptr), enemyBar(nullptr);
    ownBar.SetUnitUid(own.id);
    enemyBar.SetUnitUid(enemy.id);
    // The life part is the bar's width times hp / 200, cut to whole pixels: 74 / 200 is 0.37, 0.37
    // * 96 is 35.52, and 152 + 35 gives 187. The texture coordinate keeps the uncut 0.37.
    const struct
    {
        int32_t hp;
        int32_t lifeRight;
        float lifeU;
    } lives[] = {{0, 152, 0.0f}, {74, 187, 0.37f}, {200, 248, 1.0f}};
    for (const auto& life : lives)
    {
        own.hp = life.hp;
        CharBarLayout layout;
        ASSERT_TRUE(ownBar.Layout(200, 300, layout));
        EXPECT_TRUE(layout.own);
        // left = 200 - 96/2, top = 300 - 14.
        EXPECT_EQ(std::vector<int32_t>(layout.bar, layout.bar + 4), (std::vector<int32_t>{152, 286, 248, 300}));
        EXPECT_EQ(std::vector<int32_t>(layout.life, layout.life + 4),
                  (std::vector<int32_t>{152, 286, life.lifeRight, 300}))
            << life.hp;
        EXPECT_FLOAT_EQ(layout.lifeU, life.lifeU);
    }
    // Both marks stacked beside the bar's centre line m = 293, the stance
    // icon at its right end.
    ownBar.markBuff = ownBar.markDebuff = true;
    // The marks were set directly on the bar, but the stance comes from the unit: Layout picks up
    // the defending flag with no Step in between.
    own.defending = true;
    CharBarLayout layout;
    ASSERT_TRUE(ownBar.Layout(200, 300, layout));
    // The marks are 16 pixels square and end 2 pixels left of the bar at 152. Buff spans 277 to
    // 293 and debuff 293 to 309, so they meet at the centre line. The stance icon is 32 pixels
    // square, centred on the same line, and starts 3 pixels inside the right end at 248.
    EXPECT_EQ(std::vector<int32_t>(layout.buff, layout.buff + 4), (std::vector<int32_t>{134, 277, 150, 293}));
    EXPECT_EQ(std::vector<int32_t>(layout.debuff, layout.debuff + 4), (std::vector<int32_t>{134, 293, 150, 309}));
    EXPECT_EQ(std::vector<int32_t>(layout.stanceRect, layout.stanceRect + 4),
              (std::vector<int32_t>{245, 277, 277, 309}));
    EXPECT_TRUE(layout.showText);
    EXPECT_STREQ(layout.text.GetText(), "hero - RANGE");
    EXPECT_EQ(layout.textAt[0], 152);
    EXPECT_EQ(layout.textAt[1], 325);
    // One mark alone is centred; an odd bar keeps integer halving.
    enemyBar.markDebuff = true;
    enemyBar.barWidth = 41;
    ASSERT_TRUE(enemyBar.Layout(-7, 10, layout));
    EXPECT_FALSE(layout.own);
    EXPECT_EQ(layout.bar[0], -27);
    EXPECT_EQ(layout.bar[2], 14);
    // The layout object is reused from the hero's bar, where both marks were on, so Layout has to
    // clear what does not apply this time.
    EXPECT_FALSE(layout.showBuff);
    EXPECT_EQ(std::vector<int32_t>(layout.debuff, layout.debuff + 4), (std::vector<int32_t>{-45, -5, -29, 11}));
    // The core's suppression flag hides every bar.
    world.core.View().Bars().suppressBars = true;
    EXPECT_FALSE(ownBar.Layout(200, 300, layout));
    // Cleared again so that the refusal expected from the orphan bar comes from its missing unit
    // and not from this flag.
    world.core.View().Bars().suppressBars = false;
    // A bar whose unit is gone draws nothing and its update does nothing.
    ZPGoKVCharBar orphan(nullptr);
    EXPECT_FALSE(orphan.SetUnitUid(ZPUID()));
    orphan.Step(1.0f);
    EXPECT_FLOAT_EQ(orphan.currentFade, orphan.baseFade);
    EXPECT_FALSE(orphan.Layout(200, 300, layout));
}

} // namespace
