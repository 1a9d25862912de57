// Effect profiles as the manager reads them from a folder of files.
#include "game/units/gmMRVEffectManager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EffectReader : public ::testing::Test
{
protected:
    // Reads the files (name, content) as the only profiles of a folder.
    void Read(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, content] : files)
            m_folder.Write(name, content);
        m_manager.ReadProfiles(m_folder.Path().c_str());
    }
    void Read(const std::string& content) { Read({{"a.effect", content}}); }
    // Reads the content as the only profile of a folder of its own into a
    // manager of its own, with the log cleared first.
    void ReadAlone(const char* content, gmMRVEffectManager& manager)
    {
        TempDir folder;
        folder.Write("a.effect", content);
        m_log.Clear();
        manager.ReadProfiles(folder.Path().c_str());
    }
    const MRVEFFECT& First()
    {
        EXPECT_GE(m_manager.GetProfileCount(), 1u);
        static const MRVEFFECT none;
        return m_manager.GetProfileCount() ? *m_manager.GetProfile(0) : none;
    }

    TempDir m_folder;
    LogCapture m_log;
    gmMRVEffectManager m_manager;
    ScopedGlobal<gmMRVEffectManager> m_use{g_effectManager, &m_manager};
};

TEST_F(EffectReader, DurationForms)
{
    struct Case
    {
        const char* text;
        int32_t unit;
        int32_t value;
        bool warns;
    };
    const Case cases[] = {
        {"effect e { duration_turns 3 }", MRV_DURATION_TURNS, 3, false},
        {"effect e { duration_days permanent }", MRV_DURATION_DAYS, -1, false},
        {"effect e { duration_days - 2 }", MRV_DURATION_DAYS, -2, false},
        {"effect e { duration_days 0x10 }", MRV_DURATION_DAYS, 16, false},
        {"effect e { }", MRV_DURATION_DAYS, 0, false},
        {"effect e { duration_days 4 duration_days soon }", MRV_DURATION_DAYS, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        gmMRVEffectManager manager;
        ReadAlone(c.text, manager);
        ASSERT_EQ(manager.GetProfileCount(), 1u);
        const MRVEFFECT& p = *manager.GetProfile(0);
        EXPECT_EQ(p.durationUnit, c.unit);
        EXPECT_EQ(p.durationValue, c.value);
        EXPECT_EQ(m_log.Contains("invalid duration 'soon'"), c.warns);
    }
}

TEST_F(EffectReader, InstantEffectIsNeitherPeriodicNorChangesStats)
{
    Read("effect e { regen 5 str 3 }");
    EXPECT_FALSE(First().periodic);
    EXPECT_FALSE(First().changesStats);
}

TEST_F(EffectReader, RepeatedDamageKeepsTheLastAndLogsBothValues)
{
    Read("effect e { damage 5 damage 7 damage 7 }");
    EXPECT_EQ(First().damage, 7);
    EXPECT_EQ(m_log.Count("damage alredy specified"), 1u);
    EXPECT_TRUE(m_log.Contains("[EE] "));
    EXPECT_TRUE(m_log.Contains("a.effect : damage alredy specified (old: 5, new: 7)"));
}

TEST_F(EffectReader, ElementAndSourceCompareByElement)
{
    Read({{"a.effect", "effect a { element fire source fire }"},
          {"b.effect", "effect b { element fire source water }"}});
    ASSERT_EQ(m_manager.GetProfileCount(), 2u);
    EXPECT_EQ(m_manager.GetProfile(0)->element, MRV_ELEMENT_FIRE);
    EXPECT_EQ(m_manager.GetProfile(1)->element, MRV_ELEMENT_WATER);
    EXPECT_EQ(m_log.Count("element alredy specified"), 1u);
    EXPECT_TRUE(m_log.Contains("b.effect : element alredy specified (old: 3, new: 2)"));
}

TEST_F(EffectReader, MorphListThenFollowUpAndDoppel)
{
    Read({{"a.effect", "effect a { morph wolf, bear state }"}, {"b.effect", "effect b { doppel twin }"},
          {"c.effect", "effect state { }"}, {"d.effect", "effect twin { }"}});
    const MRVEFFECT& a = *m_manager.GetProfile(0);
    ASSERT_EQ(a.morphProfiles.GetCount(), 2u);
    EXPECT_STREQ(a.morphProfiles[0].GetText(), "wolf");
    EXPECT_STREQ(a.morphProfiles[1].GetText(), "bear");
    EXPECT_STREQ(a.followUpEffect.GetText(), "state");
    EXPECT_EQ(a.kind, 13);
    const MRVEFFECT& b = *m_manager.GetProfile(1);
    EXPECT_TRUE(b.doppel);
    EXPECT_STREQ(b.followUpEffect.GetText(), "twin");
    EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
}

TEST_F(EffectReader, TownDefenceAndActionPointChanges)
{
    struct Case
    {
        const char* text;
        int32_t towndef;
        int32_t c_ap;
        bool changesStats;
    };
    const Case cases[] = {
        {"effect e { duration_days 3 towndef 25 }", 25, 0, true},
        {"effect e { duration_turns 2 c_ap -1 }", 0, -1, false},
        {"effect e { duration_turns 2 c_ap 2 towndef 10 }", 10, 2, true},
        // A value after one of the stat names still reaches its keyword.
        {"effect e { str 1 towndef 5 c_ap 1 }", 5, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        gmMRVEffectManager manager;
        ReadAlone(c.text, manager);
        ASSERT_EQ(manager.GetProfileCount(), 1u);
        const MRVEFFECT& p = *manager.GetProfile(0);
        EXPECT_EQ(p.towndef, c.towndef);
        EXPECT_EQ(p.c_ap, c.c_ap);
        EXPECT_EQ(p.changesStats, c.changesStats);
        EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
    }
}

TEST_F(EffectReader, TheBattleOpponentsKindIsReadWhereverItStands)
{
    struct Case
    {
        const char* text;
        int32_t aiKind;
    };
    const Case cases[] = {
        {"effect e { heal 5 ai_kind 1 }", 1},
        {"effect e { ai_kind 19 duration_turns 2 dmg 3 }", 19},
        // The other keywords keep their values beside it.
        {"effect e { damage 4 ai_kind 4 element fire }", 4},
        {"effect e { damage 4 }", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        gmMRVEffectManager manager;
        ReadAlone(c.text, manager);
        ASSERT_EQ(manager.GetProfileCount(), 1u);
        EXPECT_EQ(manager.GetProfile(0)->aiKind, c.aiKind);
        EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
    }
    gmMRVEffectManager manager;
    ReadAlone("effect e { damage 4 ai_kind 4 element fire }", manager);
    ASSERT_EQ(manager.GetProfileCount(), 1u);
    EXPECT_EQ(manager.GetProfile(0)->damage, 4);
    EXPECT_EQ(manager.GetProfile(0)->element, MRV_ELEMENT_FIRE);
}

TEST_F(EffectReader, SecondEffectKeywordIsUnrecognizedAndFillsTheFirst)
{
    Read("effect first {\n heal 5\n effect second\n heal 9\n}\n");
    ASSERT_EQ(m_manager.GetProfileCount(), 1u);
    EXPECT_STREQ(First().name.GetText(), "first");
    EXPECT_EQ(First().heal, 9);
    EXPECT_TRUE(m_log.Contains("(3) : unrecognized token 'effect'")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("(3) : unrecognized token 'second'")) << m_log.Text();
}

TEST_F(EffectReader, WordsBeforeTheProfileAndUnknownWordsWarnWithFileAndLine)
{
    Read("junk\neffect e {\n\n bogus 4;\n}\n");
    EXPECT_TRUE(m_log.Contains("a.effect(1) : unrecognized token 'junk'")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("a.effect(4) : unrecognized token 'bogus'")) << m_log.Text();
    EXPECT_EQ(m_manager.GetProfileCount(), 1u);
}

TEST_F(EffectReader, CommentOnlyFileGivesNothing)
{
    Read("// nothing here\n/* nor here */\n");
    EXPECT_EQ(m_manager.GetProfileCount(), 0u);
    EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
}

TEST_F(EffectReader, StatsModifiersAndFlagsByName)
{
    Read("effect e { duration_turns 2 str 4 res_fire -10 hp_vit_mod 2 immune_push buff }");
    const MRVEFFECT& p = First();
    EXPECT_EQ(p.stats.stats[MRV_STAT_STR], 4);
    EXPECT_EQ(p.stats.stats[MRV_STAT_RES_FIRE], -10);
    EXPECT_EQ(p.stats.mods[MRV_MOD_HP_VIT], 2);
    EXPECT_EQ(p.stats.mods[MRV_MOD_RESIST_FACTOR], 0);
    EXPECT_EQ(p.stats.flags[MRV_FLAG_IMMUNE_PUSH], 1);
    EXPECT_TRUE(p.changesStats);
    EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
}

TEST_F(EffectReader, UnknownFollowUpAndResurrectWarnUnderTheProfileContext)
{
    Read("effect e { nameid Shown morph a missing resurrect_mode gone }");
    EXPECT_TRUE(m_log.Contains("[WW] effect 'Shown' : unknown morph effect : 'missing'")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("[WW] effect 'Shown' : unknown resurrect effect : 'gone'")) << m_log.Text();
}

TEST_F(EffectReader, FindProfileIgnoresCaseAndEmptyMatchesOnlyEmpty)
{
    Read({{"a.effect", "effect Alpha { }"}, {"b.effect", "effect alpha { heal 1 }"}});
    EXPECT_EQ(m_manager.FindProfile("ALPHA"), m_manager.GetProfile(0));
    m_log.Clear();
    EXPECT_EQ(m_manager.FindProfile(""), nullptr);
    EXPECT_TRUE(m_log.Contains("[EE] Effect profile '' not found"));
    TempDir other;
    other.Write("c.effect", "effect \"\" { heal 3 }");
    gmMRVEffectManager withEmpty;
    withEmpty.ReadProfiles(other.Path().c_str());
    ASSERT_EQ(withEmpty.GetProfileCount(), 1u);
    EXPECT_EQ(withEmpty.FindProfile(""), withEmpty.GetProfile(0));
}

TEST_F(EffectReader, ProfilesKeepFileOrderAndKinds)
{
    Read({{"a.effect", "effect a { heal 5 damage 3 }"}, {"b.effect", "effect b { resource_gold 10 stackable 2 }"}});
    ASSERT_EQ(m_manager.GetProfileCount(), 2u);
    EXPECT_EQ(m_manager.GetProfile(0)->kind, 8);
    EXPECT_EQ(m_manager.GetProfile(1)->kind, 24);
    EXPECT_TRUE(m_manager.GetProfile(1)->stackable);
}

TEST_F(EffectReader, CreateAndDeleteEffectInstances)
{
    Read("effect e { duration_turns 4 }");
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    ZPUID id = m_manager.CreateEffect("E");
    ASSERT_TRUE(registry.IsValid(id));
    EXPECT_EQ(id.kind, 0u);
    EXPECT_EQ(m_manager.CreateEffect("unknown"), ZPUID());
    m_manager.DeleteEffect(id);
    EXPECT_FALSE(registry.IsValid(id));
    // Another object under the same kind tag is no effect of the manager.
    int other = 5;
    ZPUID foreign = registry.Add(&other, 0);
    m_manager.DeleteEffect(foreign);
    EXPECT_TRUE(registry.IsValid(foreign));
    // Instances still alive go with the manager.
    {
        gmMRVEffectManager manager;
        TempDir folder;
        folder.Write("a.effect", "effect e { }");
        manager.ReadProfiles(folder.Path().c_str());
        id = manager.CreateEffect("e");
        EXPECT_TRUE(registry.IsValid(id));
    }
    EXPECT_FALSE(registry.IsValid(id));
}

} // namespace
