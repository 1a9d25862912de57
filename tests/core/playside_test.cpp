// The player side record: race names and signs, resources, income,
// statistics, revealed areas, view sources, the unit script, hiring and the
// network side block.
#include "core/side_test_support.h"
#include "core/start_test_support.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"
#include "hexmap/zp_hexgrid.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

using side_test::SideWorld;

// The revealed areas as "hex radius stamp replacing superseded" lines.
std::vector<std::string> Areas(const MRV_PLAYSIDE& side)
{
    // Entries come out in the container's order, by hex rather than by time of reveal, and one hex
    // may appear more than once. The expected lists in the reveal table rely on that order.
    std::vector<std::string> lines;
    for (const auto& [hex, area] : side.revealedAreas)
        lines.push_back(std::to_string(hex) + " " + std::to_string(area.radius) + " " + std::to_string(area.stamp) +
                        " " + std::to_string(area.replacing) + " " + std::to_string(area.superseded));
    return lines;
}

// Loads a bare side block the way a file would be read. The side keywords are registered with the
// parser before the text is set and loaded, and the text may be cut short or malformed, which the
// broken-block test uses.
void LoadBlock(MRV_PLAYSIDE& side, const std::string& text)
{
    ZP_PARSER parser;
    AddPlaySideKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()));
    side.Load(parser);
}

TEST(PlaySide, RaceNamesSignsAndTheConstructedRecord)
{
    // Names match without regard to case but only as whole words: "demons" and "neutrals" are
    // accepted as second names of races 3 and 0, while "legion" is not. An unknown name gives race
    // -1 and an empty sign path.
    const struct
    {
        const char* name;
        int32_t race;
        const char* sign;
    } cases[] = {
        {"neutral", 0, "resources\\interface\\signs\\sign_common_signneutral.t"},
        {"Empire", 1, "resources\\interface\\signs\\sign_common_signempire.t"},
        {"ELVES", 2, "resources\\interface\\signs\\sign_common_signelves.t"},
        {"Legions", 3, "resources\\interface\\signs\\sign_common_signlegions.t"},
        {"demons", 3, "resources\\interface\\signs\\sign_common_signlegions.t"},
        {"dwarves", 4, "resources\\interface\\signs\\sign_common_signdwarves.t"},
        {"undead", 5, "resources\\interface\\signs\\sign_common_signundead.t"},
        {"neutrals", 0, "resources\\interface\\signs\\sign_common_signneutral.t"},
        {"orcs", -1, ""},
        {"legion", -1, ""},
        {"", -1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetRaceIdByName(c.name), c.race);
        EXPECT_STREQ(GetRaceSignTexture(GetRaceIdByName(c.name)).GetText(), c.sign);
        // Declared before the side, so it is destroyed after it and is still there when the side
        // goes away.
        SideWorld world;
        MRV_PLAYSIDE side(c.name);
        std::string lower = c.name;
        // The cast matters because tolower has undefined behaviour for negative values, which a
        // plain char can hold. The record keeps the lowered name even when the race is unknown, as
        // "orcs" shows.
        for (char& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_STREQ(side.raceName.GetText(), lower.c_str());
        EXPECT_EQ(side.race, c.race);
        EXPECT_EQ(side.id.kind, MRV_PLAYSIDE_KIND);
        EXPECT_EQ(side.id.GetObject(), &side);
    }
    EXPECT_EQ(GetRaceIdByNameRef("empires", 6), MRV_RACE_EMPIRE) << "the length given is the whole text";
    EXPECT_EQ(GetRaceIdByName(nullptr), MRV_RACE_NONE);
    // An id above the known races differs from -1: it yields the path with the race part left
    // blank instead of an empty string.
    EXPECT_STREQ(GetRaceSignTexture(6).GetText(), "resources\\interface\\signs\\sign_common_sign.t");
    SideWorld world;
    const char* const names[] = {"gold",          "stone",      "mira",          "life_mana",
                                 "infernal_mana", "grove_mana", "runstone_mana", "death_mana"};
    // Kept outside the inner block so that the id can be looked up after the side has been
    // destroyed.
    ZPUID id;
    {
        MRV_PLAYSIDE side("empire");
        for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        {
            EXPECT_STREQ(side.resources[r].name.GetText(), names[r]);
            EXPECT_EQ(side.resources[r].amount, 0);
        }
        EXPECT_EQ(side.lastSpellCastTurn, -1);
        EXPECT_EQ(side.arenaStrategyTarget, 8);
        id = side.id;
    }
    EXPECT_EQ(id.GetObject(), nullptr) << "the id is released with the side";
}

TEST(PlaySide, ChangeResourceCountsGainsAndNeverGoesBelowZero)
{
    SideWorld world;
    MRV_PLAYSIDE& side = world.Side("empire", 1);
    side.SetResourceAmount(MRV_RESOURCE_GOLD, 200);
    // The rows run in order on one side, so each expected amount builds on the earlier rows. Gold
    // starts at 200, falls to 0 on -500 instead of going negative, then rises to 40 and 45. The
    // statistic reaches 40 only, since neither the direct set, the loss nor the silent gain of 5
    // counts as gathered.
    const struct
    {
        const char* resource;
        int32_t amount;
        bool silent;
        bool known;
        int32_t after;
        int32_t slot;      // the gathered statistic, -1 for none
        int32_t statistic; // its value afterwards
    } cases[] = {
        {"gold", -500, false, true, 0, 13, 0},
        {"gold", 40, false, true, 40, 13, 40},
        {"gold", 5, true, true, 45, 13, 40},
        {"gold", 0, false, true, 45, 13, 40},
        {"mira", 5, false, true, 5, -1, 0},
        {"infernal_mana", 3, false, true, 3, 15, 3},
        {"life_mana", 4, false, true, 4, 16, 4},
        {"grove_mana", 6, false, true, 6, 17, 6},
        {"death_mana", 7, false, true, 7, 18, 7},
        {"runstone_mana", 8, false, true, 8, 19, 8},
        {"stone", 9, false, true, 9, 14, 9},
        {"wood", 5, false, false, -1, -1, 0},
        {nullptr, 5, false, false, -1, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.resource ? c.resource : "null") + " " + std::to_string(c.amount));
        // Starts at a non-negative value on purpose: for an unknown resource the call must write a
        // negative index, and leaving the variable alone would fail the check below.
        int32_t index = 99;
        EXPECT_EQ(side.ChangeResource(c.resource, c.amount, c.silent, &index), c.known);
        EXPECT_EQ(index >= 0, c.known);
        EXPECT_EQ(side.GetResource(c.resource), c.after);
        if (c.slot >= 0)
        {
            EXPECT_EQ(side.GetStatistic(c.slot), c.statistic);
        }
    }
    EXPECT_EQ(side.statistics[12], 0) << "mira counts into no slot";
    EXPECT_TRUE(world.Events().empty()) << "a change sends no event";
    // Unlike ChangeResource, AddResource reports the change. The event carries the new total, 45 +
    // 10 = 55, not the amount added, and an unknown resource sends none.
    EXPECT_TRUE(side.AddResource("gold", 10));
    EXPECT_FALSE(side.AddResource("wood", 10));
    EXPECT_EQ(world.Events(), (std::vector<std::string>{"GetResource|empire|gold|55"}));
}

TEST(PlaySide, StatisticWritesCheckTheSlot)
{
    SideWorld world;
    MRV_PLAYSIDE& side = world.Side("elves", 0);
    // 44 is the last valid slot of the table, which holds 45 values.
    EXPECT_TRUE(side.SetStatistic(44, 7));
    EXPECT_TRUE(side.AddStatistic(44, 1));
    EXPECT_EQ(side.GetStatistic(44), 8);
    side.SetResourceAmount(MRV_RESOURCE_GOLD, 77);
    // Slots just past the end, far past it and below zero. Writes are refused with false and reads
    // give 0, so a caller can't tell a bad slot from an empty one by reading.
    for (int32_t slot : {45, 46, 1000, -1, INT32_MIN})
    {
        EXPECT_FALSE(side.SetStatistic(slot, 5)) << slot;
        EXPECT_FALSE(side.AddStatistic(slot, 5)) << slot;
        EXPECT_EQ(side.GetStatistic(slot), 0) << slot;
    }
    EXPECT_EQ(side.GetResourceAmount(MRV_RESOURCE_GOLD), 77) << "the record after the table is untouched";
    uint32_t count = 0;
    const MRVSIDESTATNAME* names = GetSideStatisticNames(count);
    ASSERT_EQ(count, 23u);
    EXPECT_STREQ(names[0].name, "game_turns");
    EXPECT_STREQ(names[count - 1].name, "buildings_built");
    // Two names may lead to the same slot, so the mapping from name to slot can't be reversed.
    EXPECT_EQ(FindSideStatistic("undead_mana_gathered"), 17);
    EXPECT_EQ(FindSideStatistic("empire_mana_gathered"), 17);
    EXPECT_EQ(FindSideStatistic("Game_Turns"), -1) << "names keep their case";
}

TEST(PlaySide, SideStatisticsThroughTheCore)
{
    SideWorld world;
    MRV_PLAYSIDE& empire = world.Side("empire", 1);
    MRV_PLAYSIDE& elves = world.Side("elves", 0);
    world.core.worldScene.CurrentSide = "elves";
    // A null side name stands for the current side, here the elves. An unknown side is accepted
    // although nothing is written, whereas a bad index is refused, so a true result does not prove
    // that a value was stored.
    const struct
    {
        const char* side;
        int32_t index;
        bool accepted;
        const MRV_PLAYSIDE* changed;
    } cases[] = {
        {"Empire", 0, true, &empire}, {"empire", 44, true, &empire}, {nullptr, 39, true, &elves},
        {"empire", 45, false, nullptr}, {"empire", -1, false, nullptr}, {"empire", INT32_MIN, false, nullptr},
        {"nobody", 3, true, nullptr},
    };
    int32_t value = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.side ? c.side : "null") + " " + std::to_string(c.index));
        // Each row writes a different number, so a value left by an earlier row can't pass for
        // this one. The first three rows write 1, 2 and 3, which gives the total checked at the
        // end.
        ++value;
        EXPECT_EQ(world.core.SetSideStatistic(c.side, c.index, value), c.accepted);
        if (c.changed)
        {
            EXPECT_EQ(c.changed->GetStatistic(c.index), value);
        }
    }
    int32_t total = 0;
    for (const MRV_PLAYSIDE* side : {&empire, &elves})
        for (int32_t v : side->statistics)
            total += v;
    EXPECT_EQ(total, 1 + 2 + 3) << "nothing else was written";
}

TEST(PlaySide, KillStatisticsByProfileAndSide)
{
    SideWorld world;
    MRV_PLAYSIDE& killer = world.Side("empire", 1);
    world.AddDesc("neutrals_wolfgrey");
    world.AddDesc("neutrals_dragonbone");
    // Two wolves of one profile: the second bears a unique name of its own,
    // and both count by their profile.
    MRVUNIT& wolf = world.Make("neutrals_wolfgrey", "neutrals_wolfgrey");
    MRVUNIT& secondWolf = world.Make("neutrals_wolfgrey", "grey_pack_wolf");
    wolf.SetSide("neutral");
    secondWolf.SetSide("neutral");
    ASSERT_STRNE(secondWolf.unitId.GetText(), "neutrals_wolfgrey");
    // A unit whose unique name is a counted profile but whose profile is not.
    MRVUNIT& impostor = world.Make("walker", "neutrals_dragonbone");
    impostor.SetSide("neutral");
    MRVUNIT& elf = world.Make("walker");
    elf.SetSide("Elves");
    // The two wolves count by profile into slot 25. The impostor adds nothing to slot 32, because
    // its unique name is not looked at. The elf's profile is not a counted one, so it counts by
    // its side into slot 36. The null unit and the unknown side add nothing, which leaves a total
    // of 3.
    world.core.CountKillStatistics("empire", &wolf);
    world.core.CountKillStatistics("empire", &secondWolf);
    world.core.CountKillStatistics("empire", &impostor);
    world.core.CountKillStatistics("EMPIRE", &elf);
    world.core.CountKillStatistics("empire", nullptr);
    world.core.CountKillStatistics("nobody", &elf);
    EXPECT_EQ(killer.GetStatistic(25), 2);
    EXPECT_EQ(killer.GetStatistic(32), 0);
    EXPECT_EQ(killer.GetStatistic(36), 1);
    int32_t total = 0;
    for (int32_t value : killer.statistics)
        total += value;
    EXPECT_EQ(total, 3);
}

TEST(PlaySide, IncomeByDifficultyAndGameKind)
{
    // The difficulty multiplier applies only to a computer side (player type 0) in game types 0
    // and 1. With 150 percent, 7 becomes 10.5 and is cut to 10. At half income, 7 * 0.5 * 1.5 is
    // 5.25 and gives 5; cutting after the halving would give 3 and then 4, so the order of the
    // integer steps matters.
    const struct
    {
        const char* what;
        int32_t playerType;
        int32_t gameType;
        bool network;
        int32_t base;
        int32_t percent;
        int32_t expect;
    } cases[] = {
        {"computer, single map", 0, 1, false, 7, 100, 10},
        {"computer, campaign", 0, 0, false, 7, 100, 10},
        {"computer, hot-seat", 0, 2, false, 7, 100, 7},
        {"computer, network", 0, 4, true, 7, 100, 7},
        {"human, single map", 1, 1, false, 7, 100, 7},
        {"remote, single map", 2, 1, false, 7, 100, 7},
        {"computer, half income", 0, 1, false, 7, 50, 5},
        {"negative, truncated toward zero", 1, 1, false, -7, 50, -3},
        {"negative computer", 0, 1, false, -7, 100, -10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideWorld world;
        // Only the row that the core's difficulty selects is changed, so a lookup of another row
        // would not give the expected 10.
        world.core.Turns().difficultyRules[2].incomeMult = 150;
        world.core.difficulty = 2;
        world.core.gameType = c.gameType;
        world.core.networkGame = c.network ? 1 : 0;
        MRV_PLAYSIDE& side = world.Side("undead", c.playerType);
        side.turnCounters[MRV_RESOURCE_STONE] = c.base;
        side.incomePercent = c.percent;
        EXPECT_EQ(side.GetIncome(MRV_RESOURCE_STONE, false), c.expect);
        // The raw form skips both the percentage and the difficulty multiplier and returns the
        // stored counter.
        EXPECT_EQ(side.GetIncome(MRV_RESOURCE_STONE, true), c.base);
        // 8 is one past the last resource index, and both forms answer 0 for it.
        EXPECT_EQ(side.GetIncome(8, false), 0);
        EXPECT_EQ(side.GetIncome(8, true), 0);
    }
}

TEST(PlaySide, TheDifficultyRowsOfTheArenaList)
{
    StartFiles files;
    // Holds a trailing comment, a repeated statement and a statement without its value. The
    // keyword after the incomplete "income_mult 1" is still read as a statement of its own, so the
    // multiplier of -5 arrives, and it is stored without being clamped.
    const std::string path = files.Write("system/list.ini", "exp_mult 1 90\n"
                                                            "income_mult 2 150 // hard\n"
                                                            "income_mult 0 75\n"
                                                            "income_mult 5 300\n"
                                                            "exp_mult 1 120\n"
                                                            "income_mult 1\n"
                                                            "exp_mult 2 -5\n");
    SideWorld world;
    // Has to exist before the table is read, since the message it looks for is logged during the
    // read.
    LogCapture log;
    ASSERT_TRUE(world.core.Turns().ReadDifficultyTable(path.c_str()));
    EXPECT_EQ(world.core.Turns().difficultyRules[0].incomeMult, 75);
    EXPECT_EQ(world.core.Turns().difficultyRules[1].incomeMult, 100) << "a statement without its value sets nothing";
    EXPECT_EQ(world.core.Turns().difficultyRules[2].incomeMult, 150);
    EXPECT_EQ(world.core.Turns().difficultyRules[1].expMult, 120) << "the later statement wins";
    EXPECT_EQ(world.core.Turns().difficultyRules[2].expMult, -5);
    EXPECT_TRUE(log.Contains("income_mult without a difficulty and a value")) << log.Text();
    EXPECT_FALSE(world.core.Turns().ReadDifficultyTable("system/missing.ini"));
}

TEST(PlaySide, RevealTables)
{
    // A 10-wide grid: hex = row * 10 + column.
    struct Step
    {
        int32_t hex, radius;
        bool replacing;
        bool recorded;
    };
    // A replacing reveal raises the side's stamp and carries the new value; a plain one takes the
    // current stamp as it is. The expected lines are in the format of Areas.
    const struct
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> areas;
        uint32_t stamp;
    } cases[] = {
        {"a plain reveal inside a larger one records nothing",
         {{55, 4, false, true}, {55, 2, false, false}, {55, 4, false, false}},
         {"55 4 0 0 0"},
         0},
        {"a larger plain reveal replaces the smaller on its hex",
         {{55, 2, false, true}, {55, 4, false, true}},
         {"55 4 0 0 0"},
         0},
        {"a replacing reveal removes what it covers and supersedes what it overlaps",
         {{23, 2, false, true}, {83, 4, false, true}, {53, 5, true, true}},
         {"53 5 1 1 0", "83 4 0 0 1"},
         1},
        {"far entries stay untouched",
         {{0, 1, false, true}, {99, 1, true, true}},
         {"0 1 0 0 0", "99 1 1 1 0"},
         1},
        {"a replacing entry is never superseded",
         {{22, 3, true, true}, {27, 3, true, true}},
         {"22 3 1 1 0", "27 3 2 1 0"},
         2},
        {"on a superseded hex an equal plain reveal takes its place",
         {{83, 4, false, true}, {53, 5, true, true}, {83, 4, false, true}},
         {"53 5 1 1 0", "83 4 1 0 0"},
         1},
        {"on a superseded larger entry a plain reveal is added beside it",
         {{83, 4, false, true}, {53, 5, true, true}, {83, 2, false, true}},
         {"53 5 1 1 0", "83 4 0 0 1", "83 2 1 0 0"},
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideWorld world;
        MRV_PLAYSIDE& side = world.Side("empire", 1);
        // The last argument is the grid width, which the side needs to turn hex numbers into
        // distances. The result says whether the reveal was recorded.
        for (const Step& s : c.steps)
            EXPECT_EQ(side.RevealArea(s.hex, s.radius, s.replacing, 10), s.recorded) << s.hex << " " << s.radius;
        EXPECT_EQ(Areas(side), c.areas);
        EXPECT_EQ(side.revealStamp, c.stamp);
    }
}

TEST(PlaySide, ViewSourcesFadeInAndOut)
{
    SideWorld world;
    MRV_PLAYSIDE& side = world.Side("empire", 1);
    HexGrid grid;
    // A grid of 10 by 10 has the cells 0 to 99, so hex 100 below is the first number outside it.
    grid.Init({10, 10, 1.0f});
    MRVVIEWSOURCE source;
    source.hex = 55;
    source.radius = 2;
    side.AddViewSource(source);
    ASSERT_EQ(side.viewSources.GetCount(), 1u);
    EXPECT_EQ(side.viewSources[0].visibility, 0.0f) << "a new source fades in";
    EXPECT_TRUE(side.IsHexInView(55, grid));
    // Hex 57 is two columns away and so lies exactly on the radius, which counts as in view; 59 is
    // four away. The source is in view at once, although its visibility is still 0.
    EXPECT_TRUE(side.IsHexInView(57, grid));
    EXPECT_FALSE(side.IsHexInView(59, grid));
    EXPECT_FALSE(side.IsHexInView(100, grid)) << "outside the grid";
    EXPECT_FALSE(side.IsHexInView(-1, grid));
    EXPECT_TRUE(side.UpdateViewFade(0.25f));
    EXPECT_FLOAT_EQ(side.viewSources[0].visibility, 0.25f);
    // The step is larger than what is left, so the visibility stops at 1. The return value tells
    // whether any source changed.
    EXPECT_TRUE(side.UpdateViewFade(2.0f));
    EXPECT_FLOAT_EQ(side.viewSources[0].visibility, 1.0f);
    EXPECT_FALSE(side.UpdateViewFade(0.5f)) << "nothing changes at full sight";

    // A new turn: the source grows to 4, a second one appears.
    side.BeginViewUpdate();
    // An update runs in a fixed order: begin marks the sources inactive, adding makes them active
    // again, and applying the radius changes comes last, once the largest radius for each hex is
    // known.
    EXPECT_FALSE(side.IsHexInView(55, grid)) << "inactive until added again";
    source.radius = 4;
    side.AddViewSource(source);
    source.radius = 1;
    side.AddViewSource(source);
    MRVVIEWSOURCE other;
    other.hex = 0;
    other.radius = 1;
    side.AddViewSource(other);
    // The visibility is scaled by old radius over new, 1.0 * 2 / 4 = 0.5, so the visible reach
    // does not jump when a source grows. The previous radius is then brought up to 4, so the same
    // growth is not scaled a second time.
    side.ApplyRadiusChanges();
    ASSERT_EQ(side.viewSources.GetCount(), 2u);
    EXPECT_EQ(side.viewSources[0].radius, 4) << "the larger radius is kept";
    EXPECT_FLOAT_EQ(side.viewSources[0].visibility, 0.5f) << "2 of 4";
    EXPECT_EQ(side.viewSources[0].previousRadius, 4);

    // The next turn: only the second source is seen; the first fades out at
    // its old size and is removed when it reaches 0.
    side.BeginViewUpdate();
    side.AddViewSource(other);
    side.ApplyRadiusChanges();
    EXPECT_EQ(side.viewSources[0].radius, 4);
    // Fading out is slower than fading in: a step of 0.5 takes off 0.25, while the step of 0.25
    // earlier added its full amount. The second call therefore reaches 0 and removes the source.
    EXPECT_TRUE(side.UpdateViewFade(0.5f));
    EXPECT_FLOAT_EQ(side.viewSources[0].visibility, 0.25f);
    EXPECT_TRUE(side.UpdateViewFade(0.5f));
    ASSERT_EQ(side.viewSources.GetCount(), 1u) << "the last record moved into its place";
    // Removal does not keep the order of the list, so an index into it must not be held across a
    // fade update.
    EXPECT_EQ(side.viewSources[0].hex, 0);
}

TEST(PlaySide, UnitScriptListsOnlyKnownProfilesOnce)
{
    StartFiles files;
    // The script mixes a leader repeated in other case, which is listed once under its first
    // match, and a unit without a description, which is dropped. The elves_range profile appears
    // under two keywords and still ends up in the list once.
    files.Write("resources/profiles/scripts/unit_elves.s", "// the elves\n"
                                                             "leader \"elves_leader\"\n"
                                                             "leader \"ELVES_LEADER\"\n"
                                                             "unit \"elves_melee\"\n"
                                                             "unit \"nobody\"\n"
                                                             "garrison \"elves_range\"\n"
                                                             "unit \"elves_range\"\n");
    SideWorld world;
    world.AddDesc("elves_leader");
    world.AddDesc("elves_melee");
    world.AddDesc("elves_range");
    MRV_PLAYSIDE& elves = world.Side("elves", 1);
    // A leftover entry that the run must clear, as the lists are rebuilt and not extended.
    elves.leaderProfiles.emplace_back("stale");
    elves.RunUnitScript();
    ASSERT_EQ(elves.leaderProfiles.size(), 1u);
    EXPECT_STREQ(elves.leaderProfiles[0].GetText(), "elves_leader");
    ASSERT_EQ(elves.townUnitProfiles.size(), 2u);
    EXPECT_STREQ(elves.townUnitProfiles[0].GetText(), "elves_melee");
    EXPECT_STREQ(elves.townUnitProfiles[1].GetText(), "elves_range");
    MRV_PLAYSIDE& undead = world.Side("undead", 0);
    undead.townUnitProfiles.emplace_back("stale");
    // The undead have no script in the test's folder. The old entry is cleared all the same, so a
    // missing file leaves no units from before.
    undead.RunUnitScript();
    EXPECT_TRUE(undead.townUnitProfiles.empty()) << "no file: both lists empty";
    EXPECT_TRUE(undead.leaderProfiles.empty());
}

TEST(PlaySide, HiringNeedsAKnownProfileAndTheGold)
{
    SideWorld world;
    world.AddDesc("elves_melee").cost = 200;
    MRVUNITDESC& leaderDesc = world.AddDesc("elves_leader");
    MRV_PLAYSIDE& elves = world.Side("elves", 1);
    // The discount is a percentage taken from the leader: 25 off 200 leaves 150. A discount of 150
    // still leaves 50, so at most 75 percent comes off and the price can't reach zero. Gold equal
    // to the cost is enough.
    const struct
    {
        int32_t gold;
        int32_t discount;
        bool leader;
        bool can;
        int32_t cost;
    } cases[] = {
        {200, 0, false, true, 200},  {199, 0, false, false, 200}, {150, 25, true, true, 150},
        {149, 25, true, false, 150}, {50, 150, true, true, 50}, // the discount stops at its formula's top

    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.gold) + " " + std::to_string(c.discount));
        // Set on the description before the leader is made, so that the new unit starts from this
        // row's discount.
        leaderDesc.stats.stats[MRV_STAT_DISCOUNT] = c.discount;
        MRVUNIT& leader = world.Make("elves_leader");
        elves.SetResourceAmount(MRV_RESOURCE_GOLD, c.gold);
        int32_t cost = -1;
        EXPECT_EQ(elves.CanHireUnit(c.leader ? &leader : nullptr, "elves_melee", cost), c.can);
        // The cost is filled in even when the gold falls short, so a caller can show the price of
        // a unit it can't afford.
        EXPECT_EQ(cost, c.cost);
    }
    int32_t cost = -1;
    EXPECT_FALSE(elves.CanHireUnit(nullptr, "nobody", cost));
    EXPECT_FALSE(elves.CanHireUnit(nullptr, nullptr, cost));
}

// A unit that a building of the side's capital provides needs that
// building built; a unit no building provides, or a side without a
// capital, needs none. Another side's capital does not count.
TEST(PlaySide, HiringNeedsTheCapitalsBuildingThatProvidesTheUnit)
{
    SideWorld world;
    world.AddDesc("elves_melee").cost = 10;
    world.AddDesc("elves_range").cost = 10;
    MRV_PLAYSIDE& elves = world.Side("elves", 1);
    elves.SetResourceAmount(MRV_RESOURCE_GOLD, 100);
    int32_t cost = -1;
    // Hiring is checked once before any town exists; the same profile is refused below once a
    // capital lists it under an unbuilt building.
    EXPECT_TRUE(elves.CanHireUnit(nullptr, "elves_melee", cost)) << "no capital yet";
    auto* capital = dynamic_cast<MRVTOWN*>(world.core.worldScene.CreateMapObject("town"));
    ASSERT_NE(capital, nullptr);
    capital->hex = 4;
    world.core.worldScene.AddTown(capital->id);
    TownBuildTree tree;
    TownBuilding barracks;
    barracks.name = "barracks";
    barracks.units.Add(CString("elves_melee"));
    tree.buildings.Add(barracks);
    capital->buildTrees.Add(tree);
    // Refers to the building inside the town's own tree, not to the local objects it was set up
    // from, so that flipping the flag below changes what the hiring check sees.
    TownBuilding& built = capital->buildTrees[0].buildings[0];
    // The rows change one town in place. Only the first is refused: the town is the elves' capital
    // and its building for the unit is not built. Clearing the capital flag or giving the town to
    // the empire lifts the requirement.
    const struct
    {
        const char* owner;
        bool capitalFlag;
        bool built;
        const char* profile;
        bool can;
    } cases[] = {
        {"elves", true, false, "elves_melee", false}, {"elves", true, true, "elves_melee", true},
        {"elves", true, false, "elves_range", true},  {"elves", false, false, "elves_melee", true},
        {"empire", true, false, "elves_melee", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.owner) + " " + c.profile + " " + std::to_string(c.built));
        capital->side = c.owner;
        capital->capital = c.capitalFlag;
        built.built = c.built;
        // Reset for each row, so that the 10 checked below comes from this call. A refusal for a
        // missing building still reports the price.
        cost = -1;
        EXPECT_EQ(elves.CanHireUnit(nullptr, c.profile, cost), c.can);
        EXPECT_EQ(cost, 10);
    }
}

TEST(PlaySide, NetworkSideBlockRoundTrip)
{
    SideWorld world;
    MRV_PLAYSIDE& side = world.Side("elves", 2);
    // The turn fields get different values, so a pair swapped in saving or loading would show up.
    // The resources get 100 plus their index for the same reason.
    side.lordType = 2;
    side.buildTurn = 4;
    side.lastSpellCastTurn = 6;
    side.castsInTurn = 1;
    side.lastSpellLearnTurn = 5;
    side.nextTeamTurn = 9;
    side.nextSpellTurn = 11;
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        side.SetResourceAmount(r, 100 + r);
    side.spells.Add(MRVSIDESPELL{CString("fireball"), 1});
    side.spells.Add(MRVSIDESPELL{CString("healing"), 0});

    CString network;
    // The flag selects the network form, which leaves out the lord and the player type; the full
    // form below carries both.
    side.Save(network, true);
    const std::string text = network.GetText();
    EXPECT_EQ(text.find("playside_lord"), std::string::npos);
    EXPECT_EQ(text.find("playside_player_type"), std::string::npos);
    // rfind with position 0 can only match at the start, so this checks that the block begins with
    // its header and the build turn.
    EXPECT_EQ(text.rfind("playsideinmission elves\r\n build_turn 4; \r\n", 0), 0u) << text;
    // The order is the turn of the last cast, the casts in that turn, then the turn of the last
    // learned spell.
    EXPECT_NE(text.find(" spells_state 6 1 5; \r\n"), std::string::npos);
    EXPECT_NE(text.find(" playside_res_num 7 107; \r\n"), std::string::npos);
    EXPECT_NE(text.find(" playside_spell_student fireball; \r\n"), std::string::npos);
    EXPECT_EQ(text.find("healing"), std::string::npos) << "only learned spells";
    // 22 is the length of the end marker with its spaces and line break, so nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - 22), " playside_data_end; \r\n");

    CString full;
    side.Save(full, false);
    // Starts as another race to show that the block's header sets both the name and the race. The
    // spells are put in beforehand because the block only names learned ones: loading marks the
    // matching entry, and healing, which it doesn't mention, stays unlearned.
    MRV_PLAYSIDE copy("neutral");
    copy.spells.Add(MRVSIDESPELL{CString("FIREBALL"), 0});
    copy.spells.Add(MRVSIDESPELL{CString("healing"), 0});
    LoadBlock(copy, full.GetText());
    EXPECT_STREQ(copy.raceName.GetText(), "elves");
    EXPECT_EQ(copy.race, MRV_RACE_ELVES);
    EXPECT_EQ(copy.lordType, 2);
    EXPECT_EQ(copy.playerType, 2);
    EXPECT_EQ(copy.buildTurn, 4);
    EXPECT_EQ(copy.lastSpellCastTurn, 6);
    EXPECT_EQ(copy.castsInTurn, 1);
    EXPECT_EQ(copy.lastSpellLearnTurn, 5);
    EXPECT_EQ(copy.nextTeamTurn, 9);
    EXPECT_EQ(copy.nextSpellTurn, 11);
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        EXPECT_EQ(copy.GetResourceAmount(r), 100 + r) << r;
    EXPECT_EQ(copy.spells[0].learned, 1) << "spell ids compare without case";
    EXPECT_EQ(copy.spells[1].learned, 0);

    MRV_PLAYSIDE fromNetwork("elves");
    // Both differ from the sender's value of 2, so a load that touched them would be seen.
    fromNetwork.lordType = 1;
    fromNetwork.playerType = 1;
    LoadBlock(fromNetwork, network.GetText());
    EXPECT_EQ(fromNetwork.lordType, 1) << "the network block leaves lord and type alone";
    EXPECT_EQ(fromNetwork.playerType, 1);
}

TEST(PlaySide, BrokenSideBlocks)
{
    // Each text is a block body without its header. A keyword that lacks a number must not swallow
    // the keyword after it, so "playside_res_num 0 build_turn 3" changes no gold but still sets
    // the build turn. An incomplete spells_state leaves the learn turn at 0. Unknown words, braces
    // and quoted text are passed over.
    const struct
    {
        const char* what;
        const char* text;
        int32_t gold;
        int32_t buildTurn;
        int32_t learnTurn;
        int32_t nextTeamTurn;
    } cases[] = {
        {"an index outside 0..7 is ignored", "playside_res_num 8 50; playside_res_num -1 60; build_turn 3;", 10, 3, 0,
         0},
        {"a missing amount leaves the next keyword", "playside_res_num 0 build_turn 3;", 10, 3, 0, 0},
        {"a missing amount at the end", "playside_res_num 0", 10, 0, 0, 0},
        {"a negative amount", "playside_res_num 0 -5;", -5, 0, 0, 0},
        {"a word in place of the third spell value", "spells_state 1 2 next_team_turn 4;", 10, 0, 0, 4},
        {"the end stops the block", "playside_data_end; build_turn 3;", 10, 0, 0, 0},
        {"a block cut after its keyword", "build_turn", 10, 0, 0, 0},
        {"unknown words are skipped", "frobnicate 3 { } build_turn 7; \"x\" next_team_turn 2;", 10, 7, 0, 2},
        {"three spell values", "spells_state 1 2 3;", 10, 0, 3, 0},
        // Turn stamps keep to the turns' range (-1 is "never").
        {"turn stamps beyond the range",
         "build_turn 2147483647; spells_state 0 0 -2147483648; next_team_turn 1000001;", 10, kTurnNumberLimit, -1,
         kTurnNumberLimit},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SideWorld world;
        MRV_PLAYSIDE side("empire");
        // A starting amount other than 0 separates a statement that was ignored, which leaves 10,
        // from one that wrote a zero.
        side.SetResourceAmount(MRV_RESOURCE_GOLD, 10);
        LoadBlock(side, c.text);
        EXPECT_EQ(side.GetResourceAmount(MRV_RESOURCE_GOLD), c.gold);
        EXPECT_EQ(side.buildTurn, c.buildTurn);
        EXPECT_EQ(side.lastSpellLearnTurn, c.learnTurn);
        EXPECT_EQ(side.nextTeamTurn, c.nextTeamTurn);
        // Without a header in the text the side keeps the name it was constructed with.
        EXPECT_STREQ(side.raceName.GetText(), "empire");
    }
}

} // namespace
