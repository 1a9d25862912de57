// Arena scheme files: the words and code taken from the arena file name, the
// next number from the folder listing, the text and where it is written.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const char kComment1251[] =
    "// \xF1\xE3\xE5\xED\xE5\xF0\xE8\xF0\xEE\xE2\xE0\xED \xE0\xE2\xF2\xEE\xEC\xE0\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xE9"
    " - \xE2\xF0\xF3\xF7\xED\xF3\xFE \xED\xE5 \xEC\xE5\xED\xFF\xF2\xFC! ";

// The example: an elves noon arena, a stone on cell 57 and a stump on 112.
std::string ExampleText()
{
    return std::string(kComment1251) +
           "\r\narenascheme \"MyScheme\" \r\n{"
           "\r\n   playside \"elves\";"
           "\r\n   time \"noon\";"
           "\r\n   arenafile \"arena_back_land_elves_01_noon\";"
           "\r\n   arenacode \"01\";"
           "\r\n   item \"stone\", 57;"
           "\r\n   item \"stump\", 112; \r\n}";
}

void AddLayout(ZPHexmap& map, uint32_t cell, const char* type)
{
    HexArenaLayoutEntry& e = map.arenaLayout.AddNew();
    e.cell = cell;
    e.typeName = CString(type);
}

std::string SchemeFolder(const TempDir& dir)
{
    return dir.File("resources/Profiles/ArenaSchemes");
}

// The writer makes only the last level of the scheme folder.
void MakeProfilesFolder(const TempDir& dir)
{
    std::filesystem::create_directories(dir.File("resources/Profiles"));
}

}  // namespace

TEST(HexArenaScheme, NameGivesWordsCodeAndPrefix)
{
    struct Case
    {
        const char* name;
        bool ok;
        const char* race;
        const char* daytime;
        const char* base;
        const char* code;
    };
    const Case cases[] = {
        {"arena_back_land_elves_01_morning", true, "elves", "morning", "arena_back_land_elves_01_morning", "01"},
        {"arena_back_land_elves_01_noon", true, "elves", "noon", "arena_back_land_elves_01_noon", "01"},
        // elves is tested before undead wherever it stands in the name
        {"arena_undead_elves_noon", true, "elves", "noon", "arena_undead_elves_noon", "n"},
        {"arena_back_neutrals_town_02_night", true, "neutrals", "night", "arena_back_neutrals_town_02_night", "02"},
        // the code is taken by position
        {"arena_back_quest_elves_01_noon", true, "elves", "noon", "arena_back_quest_elves_01_noon", "_0"},
        {"elves_noon", true, "elves", "noon", "elves_noon", ""},
        {"Arenas\\sub\\arena_back_land_dwarves_07_evening", true, "dwarves", "evening",
         "arena_back_land_dwarves_07_evening", "07"},
        // a forward slash is no separator
        {"maps/arena_back_land_elves_01_noon", true, "elves", "noon", "maps/arena_back_land_elves_01_noon", "lv"},
        // morning is tested before night
        {"arena_back_land_empire_03_night_morning", true, "empire", "morning",
         "arena_back_land_empire_03_night_morning", "03"},
        {"arena_back_land_elves_01", false, "", "", "", ""},
        {"dungeon_crypt_01_noon", false, "", "", "", ""},
        {"Arena_Back_Land_Elves_01_Noon", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        HexArenaSchemeName n;
        ASSERT_EQ(ParseArenaSchemeName(c.name, n), c.ok) << c.name;
        EXPECT_EQ(n.race, c.race) << c.name;
        EXPECT_EQ(n.daytime, c.daytime) << c.name;
        EXPECT_EQ(n.baseName, c.base) << c.name;
        EXPECT_EQ(n.code, c.code) << c.name;
        if (c.ok)
        {
            EXPECT_EQ(n.prefix, std::string("arena_") + c.race + "_" + c.code + "_") << c.name;
        }
    }
    HexArenaSchemeName n;
    EXPECT_FALSE(ParseArenaSchemeName(nullptr, n));
}

TEST(HexArenaScheme, ListedNamesGiveTheirNumber)
{
    struct Case
    {
        const char* listed;
        bool ok;
        uint32_t number;
    };
    const Case cases[] = {
        {"arena_elves_01_3.as", true, 3},
        {"arena_elves_01_12.as", true, 12},
        {"arena_elves_01_7", true, 7},
        {"arena_elves_01_0042x", true, 42},
        {"arena_elves_01_notes.txt", false, 0},
        {"arena_elves_01_", false, 0},
        {"arena_elves_02_5.as", false, 0},
        {"Arena_elves_01_5.as", false, 0},
        {"xarena_elves_01_5.as", false, 0},
        {"arena_elves_01_99999999999.as", true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        uint32_t number = 0;
        ASSERT_EQ(ArenaSchemeNumber("arena_elves_01_", c.listed, number), c.ok) << c.listed;
        if (c.ok)
        {
            EXPECT_EQ(number, c.number) << c.listed;
        }
    }
}

TEST(HexArenaScheme, TextOfTheExampleAndOfAnEmptyLayout)
{
    HexArenaSchemeName n;
    ASSERT_TRUE(ParseArenaSchemeName("arena_back_land_elves_01_noon", n));
    ZPHexmap map;
    AddLayout(map, 57, "stone");
    AddLayout(map, 112, "stump");
    const std::string text = ComposeArenaScheme(n, map.arenaLayout.GetData(), map.arenaLayout.GetCount());
    EXPECT_EQ(text, ExampleText());
    EXPECT_EQ(std::string(kComment1251).size(), 52u);
    size_t lines = 1;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 10u);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);

    const std::string empty = ComposeArenaScheme(n, nullptr, 0);
    const std::string tail = "\"arena_back_land_elves_01_noon\";\r\n   arenacode \"01\"; \r\n}";
    ASSERT_GT(empty.size(), tail.size());
    EXPECT_EQ(empty.substr(empty.size() - tail.size()), tail);
}

TEST(HexArenaScheme, WritesNumberedFilesInTheSchemeFolder)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    MakeProfilesFolder(dir);
    ZPHexmap map;
    AddLayout(map, 57, "stone");
    AddLayout(map, 112, "stump");

    std::string written;
    ASSERT_TRUE(ZPHexmap::WriteArenaScheme("Arenas\\arena_back_land_elves_01_noon", map, &written));
    EXPECT_EQ(written, "arena_elves_01_1.as");
    EXPECT_EQ(ReadBytes(SchemeFolder(dir) + "/arena_elves_01_1.as"), ExampleText());

    // Higher numbers in the folder, a note and a folder named like a scheme.
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_01_3.as", "x");
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_01_12.as", "x");
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_01_notes.txt", "x");
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_02_40.as", "x");
    std::filesystem::create_directory(SchemeFolder(dir) + "/arena_elves_01_90.as");
    ASSERT_TRUE(ZPHexmap::WriteArenaScheme("arena_back_land_elves_01_morning", map, &written));
    EXPECT_EQ(written, "arena_elves_01_13.as");
    EXPECT_EQ(ReadBytes(SchemeFolder(dir) + "/arena_elves_01_12.as"), "x");

    // Another code counts on its own; a short name writes the empty code.
    ASSERT_TRUE(ZPHexmap::WriteArenaScheme("elves_night", map, &written));
    EXPECT_EQ(written, "arena_elves__1.as");
    EXPECT_TRUE(std::filesystem::is_regular_file(SchemeFolder(dir) + "/arena_elves__1.as"));
}

TEST(HexArenaScheme, NamesWithoutWordsOrWithSeparatorsWriteNothing)
{
    const char* const names[] = {
        "dungeon_crypt_01_noon",
        "arena_back_land_elves_01",
        "ship_deck_night",
    };
    for (const char* name : names)
    {
        TempDir dir;
        WorkingFolder here(dir.Path());
        ASSERT_TRUE(here.Ok());
        MakeProfilesFolder(dir);
        ZPHexmap map;
        AddLayout(map, 1, "stone");
        std::string written = "unchanged";
        EXPECT_FALSE(ZPHexmap::WriteArenaScheme(name, map, &written)) << name;
        EXPECT_EQ(written, "unchanged") << name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("resources/Profiles"))) << name;
    }
}

TEST(HexArenaScheme, ACodeWithASeparatorNeverWritesIntoAnotherFolder)
{
    const char* const names[] = {"arena_back_land_elves_x/noon", "arena_back_land_elves_/._noon"};
    for (const char* name : names)
    {
        TempDir dir;
        WorkingFolder here(dir.Path());
        ASSERT_TRUE(here.Ok());
        // Folders the file name would lead into if the code were taken as is.
        std::filesystem::create_directories(SchemeFolder(dir) + "/arena_elves_x");
        std::filesystem::create_directories(SchemeFolder(dir) + "/arena_elves_");
        ZPHexmap map;
        AddLayout(map, 1, "stone");
        EXPECT_FALSE(ZPHexmap::WriteArenaScheme(name, map)) << name;
        EXPECT_TRUE(std::filesystem::is_empty(SchemeFolder(dir) + "/arena_elves_x")) << name;
        EXPECT_TRUE(std::filesystem::is_empty(SchemeFolder(dir) + "/arena_elves_")) << name;
    }
}

TEST(HexArenaScheme, AFolderThatCannotBeMadeFailsCleanly)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    // "resources" is a file, so no scheme folder can be made below it.
    dir.Write("resources", "keep");
    ZPHexmap map;
    AddLayout(map, 1, "stone");
    EXPECT_FALSE(ZPHexmap::WriteArenaScheme("arena_back_land_elves_01_noon", map));
    EXPECT_EQ(ReadBytes(dir.File("resources")), "keep");
}

TEST(HexArenaScheme, WithoutTheProfilesFolderNothingIsWritten)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    ZPHexmap map;
    EXPECT_FALSE(ZPHexmap::WriteArenaScheme("arena_back_land_elves_01_noon", map));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(ZptoolHexArena, SchemeWritesTheExampleFileAndCountsOn)
{
    TempDir dir;
    MakeProfilesFolder(dir);
    ToolResult first = RunZptool("hex", "scheme arena_back_land_elves_01_noon --layout 57:stone,112:stump", dir.Path());
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "scheme arena_elves_01_1.as\n");
    EXPECT_EQ(ReadBytes(SchemeFolder(dir) + "/arena_elves_01_1.as"), ExampleText());

    ToolResult second = RunZptool("hex", "scheme arena_back_land_elves_01_noon", dir.Path());
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "scheme arena_elves_01_2.as\n");
    const std::string empty = ReadBytes(SchemeFolder(dir) + "/arena_elves_01_2.as");
    EXPECT_NE(empty.find("arenacode \"01\"; \r\n}"), std::string::npos);
    EXPECT_EQ(empty.find("item"), std::string::npos);

    ToolResult none = RunZptool("hex", "scheme dungeon_crypt_noon --layout 3:stone", dir.Path());
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "scheme none\n");

    ToolResult bad = RunZptool("hex", "scheme arena_back_land_elves_01_noon --layout 57", dir.Path());
    EXPECT_NE(bad.code, 0);
}

namespace {

std::string SampleArena()
{
    return SourceDir() + "/data/Resources/Arenas/arena_back_land_elves_01_noon.scene";
}

std::vector<std::string> OutLines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ZptoolHexArena, ArenaFurnishesTheSampleTheSameForASeed)
{
    const std::string args =
        "arena " + ShellQuote(SampleArena()) + " --seed 7 --key 17,30,158 --program " + SampleProgram();
    ToolResult first = RunZptool("hex", args);
    ASSERT_EQ(first.code, 0) << first.err;
    ToolResult second = RunZptool("hex", args);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(first.out, second.out);

    const std::vector<std::string> lines = OutLines(first.out);
    ASSERT_GE(lines.size(), 5u) << first.out;
    EXPECT_EQ(lines[0], "ratio 10");
    EXPECT_EQ(lines[1].rfind("powernode \"power_elves\" bonus \"elves_grove\" ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("pass random count ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("pass powernode count ", 0), 0u) << lines[3];
    EXPECT_EQ(lines.back().rfind("draws ", 0), 0u) << lines.back();
    size_t placed = 0;
    for (size_t i = 4; i + 1 < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].rfind("placed ", 0), 0u) << lines[i];
        for (const char* key : {"placed 17 ", "placed 30 ", "placed 158 "})
            EXPECT_NE(lines[i].rfind(key, 0), 0u) << lines[i];
        ++placed;
    }
    EXPECT_GT(placed, 0u);

    ToolResult other = RunZptool("hex", "arena " + ShellQuote(SampleArena()) + " --seed 8 --key 17,30,158 --program " +
                                            SampleProgram());
    ASSERT_EQ(other.code, 0) << other.err;
    EXPECT_NE(first.out, other.out);
}

TEST(ZptoolHexArena, ArenaSettingsAndScheme)
{
    TempDir dir;
    MakeProfilesFolder(dir);
    ToolResult r = RunZptool("hex", "arena " + ShellQuote(SampleArena()) +
                                        " --seed 3 --set ArenaRandomObjectRatioPerHex=150 --set ArenaTestMaxPowerNodes=5"
                                        " --set ArenaTestNamePowerNode=sn_melee --scheme --program " +
                                        SampleProgram(),
                             dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutLines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "ratio 10");
    EXPECT_EQ(lines[1], "powernode \"sn_melee\" bonus \"sn_melee_node\" 0");
    EXPECT_EQ(lines[3], "pass powernode count 5");
    EXPECT_EQ(lines.back(), "scheme arena_elves_01_1.as");
    const std::string scheme = ReadBytes(SchemeFolder(dir) + "/arena_elves_01_1.as");
    size_t items = 0;
    for (size_t at = scheme.find("\r\n   item \""); at != std::string::npos; at = scheme.find("\r\n   item \"", at + 1))
        ++items;
    size_t placed = 0;
    for (const std::string& l : lines)
        placed += l.rfind("placed ", 0) == 0 ? 1u : 0u;
    EXPECT_EQ(items, placed);
    EXPECT_GT(placed, 0u);

    ToolResult none = RunZptool("hex", "arena " + ShellQuote(SampleArena()) + " --seed 3 --name dungeon_x --scheme --program " +
                                           SampleProgram(),
                                dir.Path());
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(OutLines(none.out)[1], "powernode \"none\" bonus none 0");
    EXPECT_EQ(OutLines(none.out).back(), "scheme none");
}

TEST(ZptoolHexArena, RunOverlayLoadsItsPiecesAndRendersTheEmptyList)
{
    TempDir dir;
    const std::string script = dir.Write("overlay.txt", "size 8 6\ndevice\noverlay\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // Five node meshes, the reserve holding the cover node's.
    std::istringstream in(lines[0]);
    std::string word;
    std::vector<std::string> words;
    while (in >> word)
        words.push_back(word);
    ASSERT_EQ(words.size(), 21u) << lines[0];
    EXPECT_EQ(lines[0].rfind("overlay init 1 declaration 1 shaders 1 1 technique ", 0), 0u) << lines[0];
    EXPECT_NE(words[9], "-1") << lines[0];
    EXPECT_EQ(words[10], "textures");
    EXPECT_EQ(words[11] + words[12], "11");
    EXPECT_EQ(words[13], "meshes");
    for (size_t i = 14; i < 19; ++i)
        EXPECT_NE(words[i], "-1") << lines[0];
    EXPECT_EQ(words[19], "reserve");
    EXPECT_EQ(words[20], words[18]);
    EXPECT_EQ(lines[1], "overlay render areas 0");
}
