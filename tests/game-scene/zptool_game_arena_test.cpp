// "zptool game arena" and "zptool game words": the sample mission's two
// leaders on the sample arena with their banners and field effects, the
// arena without start places refused, and the words of arena names.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kArenaMission[] = "Resources/Maps/mission_vale.scene";
const char kArena[] = "Resources/Arenas/arena_back_land_elves_01_noon.scene";
// Has no start places, so a battle on it is refused before any unit is placed.
const char kBareArena[] = "Resources/Arenas/arena_back_land_elves_02_noon.scene";

// Splits at line ends and drops them. Text that ends with a line end gives no empty last entry.
std::vector<std::string> ArenaLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The extra options are appended as they are, so they need a leading blank.
ToolResult Arena(const std::string& arena, const std::string& extra = "")
{
    return RunZptool("game", std::string("arena ") + kArenaMission + " " + arena +
                                 " --attacker aldric --defender morgath --data " + SampleProgram() + extra);
}

TEST(ZptoolGameArena, BothPartiesStandOnTheirStartPlacesWithBannersAndFieldEffects)
{
    const ToolResult result = Arena(kArena);
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = ArenaLines(result.out);
    ASSERT_FALSE(lines.empty());
    // Hexes are numbered row by row with 16 to a row, so 88 is row 5, column 8.
    EXPECT_EQ(lines[0], std::string("arena 1 file \"") + kArena + "\" centre 88");
    // The attacker's start places are columns 1 and 2, the defender's 13
    // and 14 (rows 3 to 6), each side facing the other.
    const std::set<int> firstPlaces = {49, 50, 65, 66, 81, 82, 97, 98};
    // For example 61 = 3 * 16 + 13 and 110 = 6 * 16 + 14, the first and the last of the defender's
    // places.
    const std::set<int> secondPlaces = {61, 62, 77, 78, 93, 94, 109, 110};
    std::set<int> taken;
    int first = 0, second = 0;
    for (const std::string& line : lines)
    {
        // The formats below read at most 63 characters, which leaves room for the terminating
        // zero.
        char id[64], side[64];
        int hex = -1;
        double facing = 0.0;
        // Only a "placed" line fills all four values; every other line of the output is skipped
        // here.
        if (std::sscanf(line.c_str(), "placed \"%63[^\"]\" side \"%63[^\"]\" hex %d facing %lf", id, side, &hex,
                        &facing) != 4)
            continue;
        // insert reports false in second when the hex was already taken.
        EXPECT_TRUE(taken.insert(hex).second) << "two units on hex " << hex;
        if (std::string(side) == "empire")
        {
            ++first;
            EXPECT_TRUE(firstPlaces.count(hex)) << line;
            // A quarter turn in radians; the other side has the same angle with the opposite sign.
            EXPECT_NEAR(facing, -1.570796, 1e-6) << line;
        }
        else
        {
            ++second;
            EXPECT_EQ(std::string(side), "legions") << line;
            EXPECT_TRUE(secondPlaces.count(hex)) << line;
            EXPECT_NEAR(facing, 1.570796, 1e-6) << line;
        }
    }
    // Without these counts the loop would also pass if no unit had been placed at all.
    EXPECT_EQ(first, 3) << result.out;
    EXPECT_EQ(second, 3) << result.out;
    // The banners stand on their locators; the empire's blocks the enemy's.
    const std::string out = result.out;
    // Hex 80 is 5 * 16 + 0 and hex 95 is 5 * 16 + 15, so the banners stand at the two ends of the
    // centre's row.
    EXPECT_NE(out.find("banner \"empire\" item \"banner_of_empire\" hex 80 disabled 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("banner \"legions\" item \"banner_of_legions\" hex 95 disabled 1\n"), std::string::npos) << out;
    // The start actions' field effects: none of the empire's (its fire is a
    // turn action), the cells around the centre of the legions' but the
    // arena's rock on hex 87.
    int fire = 0, poison = 0;
    for (const std::string& line : lines)
    {
        // rfind with position 0 tests for a prefix, and the resulting bool counts as 0 or 1.
        fire += line.rfind("field \"empire\" ", 0) == 0 && line.find("\"Firebolt_Damage\"") != std::string::npos;
        poison += line.rfind("field \"legions\" ", 0) == 0 && line.find("\"Poison\"") != std::string::npos;
    }
    EXPECT_EQ(fire, 0) << out;
    EXPECT_EQ(poison, 11) << out;
    // The count of 11 alone would not show which cell was left out, so the blocked hex is checked
    // by itself.
    EXPECT_EQ(out.find("field \"legions\" 87 "), std::string::npos) << out;
    EXPECT_NE(out.find("field \"legions\" 71 \"Resources\\FX\\Banners\\banner_field.scene\" \"Poison\"\n"),
              std::string::npos)
        << out;
    // Every placed unit joins the turn queue, in the order of the unit list
    // as the loading left it (the sample units' initiatives are all equal).
    EXPECT_NE(out.find("queue aldric:10:0 aldric_archer:10:0 aldric_guard:10:0 morgath:10:0 morgath_brute:10:0 "
                       "morgath_archer:10:0\n"),
              std::string::npos)
        << out;
    // No banner scene failed to load.
    EXPECT_EQ(result.err.find("load error"), std::string::npos) << result.err;
}

// Two separate runs are compared over their whole output, so anything random that does not come
// from the seed would show as a difference.
TEST(ZptoolGameArena, TheSameSeedFurnishesTheSameField)
{
    const ToolResult a = Arena(kArena, " --seed 7");
    const ToolResult b = Arena(kArena, " --seed 7");
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
}

// The tool prints the units, reloads the battle and prints them again. The "reload" line divides
// the two halves, which must agree line for line and in order.
TEST(ZptoolGameArena, ASavedBattleComesBackAsItWas)
{
    const ToolResult result = Arena(kArena, " --reload");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = ArenaLines(result.out);
    std::vector<std::string> before, after;
    bool reloaded = false;
    for (const std::string& line : lines)
    {
        if (line.rfind("reload ", 0) == 0)
        {
            reloaded = true;
            unsigned standing = 0, placed = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "reload 1 objects %u of %u", &standing, &placed), 2) << line;
            // Keeps the comparison below from passing on 0 of 0.
            EXPECT_GT(placed, 0u);
            EXPECT_EQ(standing, placed) << "every field object back on its hex";
            continue;
        }
        // Units off the field are collected too, so one that changes between placed and offfield
        // over the reload is noticed.
        if (line.rfind("placed ", 0) == 0 || line.rfind("offfield ", 0) == 0)
            (reloaded ? after : before).push_back(line);
    }
    ASSERT_TRUE(reloaded) << result.out;
    EXPECT_EQ(after, before);
    // Two empty lists would also be equal; six lines stand for three units on each side.
    EXPECT_EQ(before.size(), 6u);
}

TEST(ZptoolGameArena, AnArenaWithoutStartPlacesIsRefused)
{
    const ToolResult result = Arena(kBareArena);
    EXPECT_EQ(result.code, 1);
    // The whole output is compared, so a refused arena must print nothing after its first line.
    EXPECT_EQ(result.out, std::string("arena 0 file \"") + kBareArena + "\" centre -1\n");
    EXPECT_NE(result.err.find("Arena Error: Arena under construction!"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("GMMRV_ARENA_SCENE::CreateBattleArenaEx : "), std::string::npos) << result.err;
}

// A leader the mission does not have and leaders not given at all both end with exit code 1.
TEST(ZptoolGameArena, UnknownLeadersAndMissingOptionsFail)
{
    EXPECT_EQ(RunZptool("game", std::string("arena ") + kArenaMission + " " + kArena +
                                    " --attacker nobody --defender morgath --data " + SampleProgram())
                  .code,
              1);
    EXPECT_EQ(RunZptool("game", std::string("arena ") + kArenaMission + " " + kArena + " --data " + SampleProgram()).code,
              1);
}

// The words are found anywhere in the name: "undead_elves_night" still gives the elves' race 1,
// and "afternoon" counts as noon because it contains that word. A name without a daytime prints
// none.
TEST(ZptoolGameWords, PrintsTheRaceNumberAndDaytimeWord)
{
    struct Case
    {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"arena_back_land_elves_01_noon", "words race 1 daytime noon\n"},
        {"undead_elves_night", "words race 1 daytime night\n"},
        {"Dwarves_afternoon", "words race 0 daytime noon\n"},
        {"plain", "words race 0 daytime none\n"},
    };
    for (const Case& c : cases)
    {
        const ToolResult result = RunZptool("game", std::string("words ") + c.name);
        EXPECT_EQ(result.code, 0) << c.name;
        EXPECT_EQ(result.out, c.line) << c.name;
    }
}

} // namespace

namespace {

// Runs a script of verbs through the tool on a small grid of its own, where the numbers can be
// worked out by hand: 10 columns by 8 rows, so a hex is row * 10 + column.
TEST(ZptoolGameArenaRun, GridSlotsAndBannerVerbs)
{
    TempDir dir;
    const std::string script = dir.File("arena.run");
    {
        // The inner block closes the stream, so the script is completely written before the tool
        // opens it.
        std::ofstream out(script);
        // The banner text is quoted twice, once for C++ and once for the script, so four
        // backslashes here end up as one in the path the tool prints. Hex 35 is blocked before the
        // banner is prepared, because preparing it chooses the cells.
        out << "arenanew 10 8 3\n"
               "grid\n"
               "cell 0\n"
               "cell 15\n"
               "slots 0,1,2\n"
               "slots 1,1,0\n"
               "bannerdef empire 1 \"{ start_action \\\"field_center\\\" \\\"Poison\\\" "
               "\\\"Resources\\\\FX\\\\Banners\\\\banner_field.scene\\\" "
               "turn_action \\\"summon_wall\\\" \\\"wall\\\" \\\"Resources\\\\FX\\\\Banners\\\\banner_field.scene\\\" }\"\n"
               "block 35\n"
               "prepare empire 1\n"
               "bannersave empire\n"
               "bannerstart empire 1\n";
    }
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::string& out = result.out;
    EXPECT_NE(out.find("grid cells 80\n"), std::string::npos) << out;
    // The corner has neighbours only to its right and in the next row; -1 marks the directions
    // that leave the grid.
    EXPECT_NE(out.find("cell 0 neighbours 1 10 -1 -1 -1 -1 shown 0x0 marker 0x0\n"), std::string::npos) << out;
    // Cell 15 is row 1, column 5, inside the grid, so all six directions give a cell: 14 and 16 in
    // its own row, 5 above, and 24 to 26 below.
    EXPECT_NE(out.find("cell 15 neighbours 26 25 24 14 5 16 shown 0x0 marker 0x0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("slots 0:0 1:- 2:1 3:- 4:2 5:- 6:- 7:-\n"), std::string::npos) << out;
    EXPECT_NE(out.find("slots 0:2 1:- 2:0 3:- 4:- 5:- 6:- 7:-\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bannerdef \"empire\" player actions 2\n"), std::string::npos) << out;
    // The centre (5, 4) with the blocked hex 35 left out: eleven records.
    EXPECT_NE(out.find("field 34 \"Resources\\FX\\Banners\\banner_field.scene\" \"Poison\"\n"
                       "field 25 \"Resources\\FX\\Banners\\banner_field.scene\" \"Poison\"\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("field 35 "), std::string::npos) << out;
    // The saved record carries the same 11 cells, the blocked one already left out.
    EXPECT_NE(out.find("bs arena_banner \"empire\" \"banner_empire\" 1 2.250 0.000 1.299\nbs {\n"
                       "bs   field_hexes 1 11\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("bs }\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bannerstart \"empire\" 1 attack 0\n"), std::string::npos) << out;
}

} // namespace

namespace {

// The battle of the sample mission's two leaders on the sample arena: the
// field with its objects, both leaders, both banners, every cell's base
// plate, the attacker's move area and the field-effect marks.
TEST(ZptoolGameArenaShot, TheArenaMatchesItsReferenceImage)
{
    TempDir dir;
    const std::string out = dir.File("arena.png");
    const ToolResult result =
        RunZptool("game", std::string("shot ") + kArenaMission + " --arena " + kArena +
                              " --attacker aldric --defender morgath --cursor 88 --size 320x240 --backend gl --out " +
                              ShellQuote(out) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // Checked before the image, so a missing unit is reported as a count and not just as a
    // difference in pixels.
    EXPECT_NE(result.out.find("shot 320x240 units 6 shown 6 camera "), std::string::npos) << result.out;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/game/arena_elves_01_320x240.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    // A negative result would slip through the upper limit alone, so it has to be ruled out first.
    EXPECT_GE(difference, 0);
    // Allows small differences in rendering: no colour channel of any pixel may be off by more
    // than 8.
    EXPECT_LE(difference, 8);

    // Without an attacker the arena shot is refused.
    const ToolResult half = RunZptool("game", std::string("shot ") + kArenaMission + " --arena " + kArena +
                                                  " --defender morgath --out " + ShellQuote(out) + " --data " +
                                                  SampleProgram());
    EXPECT_NE(half.code, 0);
}

} // namespace
