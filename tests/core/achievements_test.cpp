// Achievements: the profile reader, the three rules with rising and
// falling thresholds, the mission counting (tallied once), the 36 letters
// and the save lines.
#include "core/start_test_support.h"
#include "game/core/profiles/gmMRVAchievements.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds an achievement directly, bypassing the text reader, so the evaluation cases depend on
// nothing but these fields. Thresholds go in as bronze, silver, gold at index 0 to 2. The maximum
// matters to the percentage rule, which divides by it; the other rules leave it at 0.
Achievement MakeAchievement(AchievementRule rule, int32_t typeId, uint32_t bronze, uint32_t silver, uint32_t gold,
                 uint32_t maximum = 0)
{
    Achievement a;
    a.rule = rule;
    a.typeId = typeId;
    a.threshold[0] = bronze;
    a.threshold[1] = silver;
    a.threshold[2] = gold;
    a.maximum = maximum;
    return a;
}

// The file name has no content behind it here: the reader stores it in the achievement and repeats
// it in its error messages, which is how the error cases below recognise their own text.
void ReadAchievements(AchievementList& list, const std::string& text, const char* file = "a.achievement")
{
    list.ReadText(text.c_str(), int32_t(text.size()), file);
}

} // namespace

// Rows and type ids are two different numberings: row 0 holds id 42 and row 19 holds id 20, so a
// row must not be used to index statistics. Names match regardless of case, and the table's own
// spelling "ressurect" is the key; the dictionary spelling finds nothing and gives -1.
TEST(AchievementTypes, TheFixedRows)
{
    EXPECT_STREQ(GetAchievementTypeRow(0).name, "all_missions_accomplished");
    EXPECT_EQ(GetAchievementTypeRow(0).typeId, 42);
    EXPECT_EQ(GetAchievementTypeRow(19).typeId, 20);
    EXPECT_EQ(GetAchievementTypeRow(35).typeId, 36);
    EXPECT_EQ(FindAchievementTypeId("CHEST"), 3);
    EXPECT_EQ(FindAchievementTypeId("ressurect"), 23);
    EXPECT_EQ(FindAchievementTypeId("resurrect"), -1);
    // Every type id once, none of the ids without a row.
    std::vector<int32_t> seen;
    // The save line counts 45 maxima, ids 0 to 44. Taking away the nine ids without a row leaves
    // 36, the same number as the letters written by LevelLetters.
    for (int32_t row = 0; row < ACHIEVEMENT_ROW_COUNT; ++row)
    {
        const int32_t id = GetAchievementTypeRow(row).typeId;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0);
        for (int32_t missing : {18, 19, 37, 38, 39, 40, 41, 43, 44})
            EXPECT_NE(id, missing);
        seen.push_back(id);
    }
}

TEST(AchievementEvaluate, RulesAndThresholds)
{
    struct Case
    {
        const char* name;
        Achievement achievement;
        // Negative means Evaluate receives a null statistics pointer, which the last cases expect
        // to count as the value 1.
        int64_t value; // -1: no acting side
        int32_t level;
    };
    using R = AchievementRule;
    // Percentage: 3 of 4 gives 75 and meets gold at 75; 8 of 4 would be 200 but is capped at 100,
    // so it stops at silver when gold is 150. Falling thresholds 5, 2, 0 mean fewer is better: 7
    // still earns bronze, 3 lies between 5 and 2 and earns silver, 0 earns gold. Presence uses its
    // thresholds as switches, so a gold threshold of 1 gives gold for a value of 2, and no
    // threshold set gives nothing.
    const std::vector<Case> cases{
        {"percentage 3 of 4 reaches gold", MakeAchievement(R::Percentage, 3, 25, 50, 75, 4), 3, ACHIEVEMENT_GOLD},
        {"percentage 2 of 4 reaches silver", MakeAchievement(R::Percentage, 3, 25, 50, 75, 4), 2, ACHIEVEMENT_SILVER},
        {"percentage 1 of 4 reaches bronze", MakeAchievement(R::Percentage, 3, 25, 50, 75, 4), 1, ACHIEVEMENT_BRONZE},
        {"percentage 0 of 4 is none", MakeAchievement(R::Percentage, 3, 25, 50, 75, 4), 0, ACHIEVEMENT_NONE},
        {"percentage without a maximum is none", MakeAchievement(R::Percentage, 3, 0, 0, 0, 0), 5, ACHIEVEMENT_NONE},
        {"percentage is at most 100", MakeAchievement(R::Percentage, 3, 50, 100, 150, 4), 8, ACHIEVEMENT_SILVER},
        // 50,000,000 x 100 wraps 32 bits; 50,000,000 of 60,000,000 is 83 %.
        {"percentage of a large statistic", MakeAchievement(R::Percentage, 13, 25, 50, 80, 60000000), 50000000,
         ACHIEVEMENT_GOLD},
        {"range rising", MakeAchievement(R::Range, 0, 1, 3, 6), 4, ACHIEVEMENT_SILVER},
        {"range rising below bronze", MakeAchievement(R::Range, 0, 1, 3, 6), 0, ACHIEVEMENT_NONE},
        {"falling thresholds: 7 is bronze", MakeAchievement(R::Range, 9, 5, 2, 0), 7, ACHIEVEMENT_BRONZE},
        {"falling thresholds: 3 is silver", MakeAchievement(R::Range, 9, 5, 2, 0), 3, ACHIEVEMENT_SILVER},
        {"falling thresholds: 0 is gold", MakeAchievement(R::Range, 9, 5, 2, 0), 0, ACHIEVEMENT_GOLD},
        {"presence with only bronze", MakeAchievement(R::Presence, 4, 1, 0, 0), 1, ACHIEVEMENT_BRONZE},
        {"presence with gold", MakeAchievement(R::Presence, 4, 0, 0, 1), 2, ACHIEVEMENT_GOLD},
        {"presence of nothing", MakeAchievement(R::Presence, 4, 1, 1, 1), 0, ACHIEVEMENT_NONE},
        {"presence without thresholds", MakeAchievement(R::Presence, 4, 0, 0, 0), 1, ACHIEVEMENT_NONE},
        {"presence without an acting side counts 1", MakeAchievement(R::Presence, 4, 0, 1, 0), -1, ACHIEVEMENT_SILVER},
        {"range without an acting side counts 1", MakeAchievement(R::Range, 0, 1, 3, 6), -1, ACHIEVEMENT_BRONZE},
        {"no type read", MakeAchievement(R::None, 0, 1, 2, 3), 10, ACHIEVEMENT_NONE},
        {"an unknown type id", MakeAchievement(R::Range, -1, 0, 0, 0), 10, ACHIEVEMENT_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zeroed for each case, so a level can come from no statistic but the one set below.
        int32_t statistics[ACHIEVEMENT_TYPE_COUNT] = {};
        // The type id is tested as well because the unknown type has id -1, which would write in
        // front of the array.
        if (c.value >= 0 && c.achievement.typeId >= 0)
            statistics[c.achievement.typeId] = int32_t(c.value);
        EXPECT_EQ(AchievementList::Evaluate(c.achievement, c.value < 0 ? nullptr : statistics), c.level);
    }
}

TEST(AchievementReader, ProfilesAndTheirErrors)
{
    StartFiles files;
    LogCapture log;
    AchievementList list;
    // The first profile mixes an upper-case type, a quoted icon and bare icons; the second uses
    // capitals in its name and fits on one line. All of these must read without an error or a
    // warning.
    ReadAchievements(list, "achievement chest\n{\n nameid ach_chest\n type PERCENTAGE\n level_bronze 25\n level_silver 50\n"
               " level_gold 75\n icon_bronze \"b.t\"\n icon_silver s.t\n icon_gold g.t\n count_name n\n}\n"
               "achievement Unit_Kill { type range level_gold 6 }\n");
    ASSERT_EQ(list.GetCount(), 2u);
    const Achievement& chest = *list.Get(0);
    EXPECT_EQ(chest.typeId, 3);
    EXPECT_EQ(chest.rule, AchievementRule::Percentage);
    EXPECT_EQ(chest.threshold[0], 25u);
    EXPECT_EQ(chest.threshold[2], 75u);
    EXPECT_STREQ(chest.icon[0].GetText(), "b.t");
    EXPECT_STREQ(chest.icon[2].GetText(), "g.t");
    EXPECT_STREQ(chest.file.GetText(), "a.achievement");
    // Level names are passed through translation, and this is the text that comes back when no
    // translate service is found.
    EXPECT_STREQ(chest.levelName[1].GetText(), "translate service was not found");
    // The name keeps the spelling of the file, while the lookup of its type id ignores case and
    // still finds 0.
    EXPECT_STREQ(list.Get(1)->name.GetText(), "Unit_Kill");
    EXPECT_EQ(list.Get(1)->typeId, 0);
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();

    struct Case
    {
        const char* text;
        const char* logged;
    };
    // Covers an unknown name, an unknown type word, directives placed before or outside the
    // braces, and a closing brace too many. Each must be reported once, with the name of the file
    // it came from.
    const Case errors[] = {
        {"achievement nothing { type range }", "unknown achievement type id (file e.achievement)"},
        {"achievement chest { type ranges }",
         "invalid type (expected 'range', 'percentage' or 'presence' (file e.achievement)"},
        {"achievement chest type range { }", "`type' directive can appear only inside { and } (file e.achievement)"},
        {"level_gold 3", "`level_gold' directive can appear only inside { and } (file e.achievement)"},
        {"achievement chest { } }", "expected { (file e.achievement)"},
    };
    for (const Case& c : errors)
    {
        SCOPED_TRACE(c.text);
        // Clearing the log and using a fresh list make the count of 1 belong to this case alone.
        log.Clear();
        AchievementList one;
        ReadAchievements(one, c.text, "e.achievement");
        EXPECT_EQ(log.Count(c.logged), 1u) << log.Text();
    }
    // "count_name" outside an achievement is passed over without a word.
    log.Clear();
    AchievementList quiet;
    ReadAchievements(quiet, "count_name x achievement hero { count_name y }");
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
}

TEST(AchievementMission, StartCountsAndTheTallyRunsOnce)
{
    StartFiles files;
    AchievementList list;
    ReadAchievements(list, "achievement unit_kill { type range } achievement fog_of_war { type percentage }"
               "achievement territory { type percentage } achievement chest { type percentage }"
               "achievement quest_hero { type presence } achievement hero { type range }"
               "achievement buildings { type range } achievement all_missions_accomplished { type presence }");
    // Progress raises the maximum by one per call, here to 2 before the mission has even started.
    // Id 18 has no achievement, so the third call must change nothing.
    list.AddProgress(ACHIEVEMENT_BUILDINGS);
    list.AddProgress(ACHIEVEMENT_BUILDINGS);
    list.AddProgress(18); // no achievement: nothing
    // The four starting counts are, in order, the maxima for unit kills, quest heroes, heroes and
    // chests.
    list.StartMission({5, 1, 2, 3});
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_UNIT_KILL), 5u);
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_QUEST_HERO), 1u);
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_HERO), 2u);
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_CHEST), 3u);
    // The buildings' maximum outlives the mission start.
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_BUILDINGS), 2u);

    int32_t statistics[ACHIEVEMENT_TYPE_COUNT] = {};
    // The "all missions" statistic moves when every flag is set, so they are all raised before the
    // first tally.
    for (int32_t& flag : list.missionFlags)
        flag = 1;
    // The 2 is added to the unit kills, 100 becomes the maximum of both fog of war and territory,
    // and 40 and 25 are their statistics: 40 of 100 uncovered, 25 of 100 held.
    const AchievementMissionEnd end{2, 100, 40, 25};
    EXPECT_TRUE(list.TallyMission(end, statistics));
    // The refused second call must add nothing, which the unit kills below prove by standing at 2
    // and not 4.
    EXPECT_FALSE(list.TallyMission(end, statistics));
    EXPECT_EQ(statistics[ACHIEVEMENT_UNIT_KILL], 2);
    EXPECT_EQ(statistics[ACHIEVEMENT_FOG_OF_WAR], 40);
    EXPECT_EQ(statistics[ACHIEVEMENT_TERRITORY], 25);
    EXPECT_EQ(statistics[ACHIEVEMENT_ALL_MISSIONS], 1);
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_FOG_OF_WAR), 100u);
    EXPECT_EQ(list.GetMaximum(ACHIEVEMENT_TERRITORY), 100u);
    // A new mission opens the tally again; one mission not won keeps the
    // "all missions" statistic where it was.
    list.StartMission({});
    list.missionFlags[7] = 0;
    EXPECT_TRUE(list.TallyMission(end, statistics));
    EXPECT_EQ(statistics[ACHIEVEMENT_ALL_MISSIONS], 1);
    // Statistics add up over missions: 2 from the first tally and 2 from this one.
    EXPECT_EQ(statistics[ACHIEVEMENT_UNIT_KILL], 4);
}

TEST(AchievementLetters, ThirtySixLettersInRowOrder)
{
    StartFiles files;
    AchievementList list;
    ReadAchievements(list, "achievement unit_kill { type range level_bronze 1 level_silver 3 level_gold 6 }"
               "achievement defeats { type range level_bronze 5 level_silver 2 level_gold 0 }"
               "achievement elves_killed { type presence level_gold 1 }"
               "achievement all_missions_accomplished { type presence level_silver 1 }");
    // Indexed by type id, while the letters come out in row order. Unit kills (id 0) therefore
    // appear at position 1, defeats (id 9) at position 10 and elves killed (id 36) at position 35.
    int32_t statistics[ACHIEVEMENT_TYPE_COUNT] = {};
    statistics[0] = 3;  // unit_kill: silver
    statistics[9] = 3;  // defeats: silver
    statistics[36] = 1; // elves_killed: gold
    const std::string letters = list.LevelLetters(statistics).GetText();
    ASSERT_EQ(letters.size(), 36u);
    // B stands for silver, C for gold and D for no level. D also fills the rows whose achievement
    // was not read, and row 0, whose statistic is still 0.
    EXPECT_EQ(letters, "DBDDDDDDDDBDDDDDDDDDDDDDDDDDDDDDDDDC");
}

TEST(AchievementSave, MaximaAndFlagsLinesAndTheirReading)
{
    StartFiles files;
    AchievementList list;
    ReadAchievements(list, "achievement unit_kill { type range } achievement chest { type percentage }");
    list.SetMaximum(ACHIEVEMENT_UNIT_KILL, 7);
    // Larger than the greatest signed 32-bit value, 2147483647, so the line must be written
    // unsigned or the number would turn negative.
    list.SetMaximum(ACHIEVEMENT_CHEST, 4000000000u);
    list.missionFlags[0] = 1;
    list.missionFlags[18] = 1;
    std::string text;
    list.WriteSaveLines(text);
    // Searching backwards from position 0 tests that the text starts with this line. The values
    // stand at their type ids: 7 at index 0, 4000000000 at index 3, and 0 for ids without an
    // achievement.
    EXPECT_EQ(text.rfind("mission_maximums 45  7 0 0 4000000000 0", 0), 0u) << text;
    EXPECT_NE(text.find(";\r\nmission_progress 19  1 0 0"), std::string::npos) << text;
    // The last seven characters are the final two flags, the semicolon and the line end; they show
    // that flag 18 is written last.
    EXPECT_EQ(text.substr(text.size() - 7), " 0 1;\r\n");

    AchievementList read;
    ReadAchievements(read, "achievement unit_kill { type range } achievement chest { type percentage }");
    // Values beyond the lists are ignored; ids without an achievement skipped.
    std::vector<uint32_t> maxima(50, 9);
    maxima[3] = 12;
    read.ReadMaximums(maxima);
    EXPECT_EQ(read.GetMaximum(ACHIEVEMENT_UNIT_KILL), 9u);
    EXPECT_EQ(read.GetMaximum(ACHIEVEMENT_CHEST), 12u);
    // The input holds 9 for this id too, but no achievement with id 1 was read, so the value has
    // nowhere to go and the answer stays 0.
    EXPECT_EQ(read.GetMaximum(1), 0u);
    std::vector<int32_t> flags(25, 1);
    read.ReadMissionFlags(flags);
    for (int32_t flag : read.missionFlags)
        EXPECT_EQ(flag, 1);
}
