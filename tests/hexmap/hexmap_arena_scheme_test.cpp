// Arena scheme files: the words and code taken from the arena file name, the
// next number from the folder listing, the text and where it is written.

#include "hexmap/arena_scheme_support.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using hexmap_test::ExampleText;
using hexmap_test::kComment1251;
using hexmap_test::MakeProfilesFolder;
using hexmap_test::SchemeFolder;

namespace {

// Adds a layout entry by hand, so the scheme tests need no generated field. The maps here are
// never sized; the cell is just a number to be written out.
void AddLayout(ZPHexmap& map, uint32_t cell, const char* type)
{
    HexArenaLayoutEntry& e = map.arenaLayout.AddNew();
    e.cell = cell;
    e.typeName = CString(type);
}

}  // namespace

TEST(HexArenaScheme, NameGivesWordsCodeAndPrefix)
{
    // In these rows the code is up to two characters at index 17 plus the length of the race word,
    // counted after any folder ending in a backslash is cut. For elves that is index 22: "01" in
    // the usual name, "_0" when "quest" shifts the rest by one, a lone "n" where the name ends
    // there, and nothing in "elves_noon". Both a race and a daytime in lower case are required,
    // and a rejected name leaves all fields empty.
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
            // The prefix leaves out the daytime and the words before the race, so the noon and
            // morning versions of an arena share one series of numbers.
            EXPECT_EQ(n.prefix, std::string("arena_") + c.race + "_" + c.code + "_") << c.name;
        }
    }
    HexArenaSchemeName n;
    EXPECT_FALSE(ParseArenaSchemeName(nullptr, n));
}

TEST(HexArenaScheme, ListedNamesGiveTheirNumber)
{
    // The name must begin with the prefix, case included, and have at least one digit right after
    // it. Reading stops at the first other character, so "0042x" gives 42. A number too large for
    // 32 bits becomes the highest value instead of wrapping round to a small one.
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
    // The length in bytes is pinned, so saving this constant in an encoding that changes its size
    // is noticed here.
    EXPECT_EQ(std::string(kComment1251).size(), 52u);
    // Counting starts at one because the text ends in a closing brace without a line break: nine
    // breaks make ten lines.
    size_t lines = 1;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 10u);
    // The first line feed must belong to the first CR LF pair, so no bare one comes before it.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);

    const std::string empty = ComposeArenaScheme(n, nullptr, 0);
    const std::string tail = "\"arena_back_land_elves_01_noon\";\r\n   arenacode \"01\"; \r\n}";
    // Without this check a shorter text would make the unsigned subtraction below wrap, and substr
    // would throw instead of reporting a failed test.
    ASSERT_GT(empty.size(), tail.size());
    EXPECT_EQ(empty.substr(empty.size() - tail.size()), tail);
}

TEST(HexArenaScheme, WritesNumberedFilesInTheSchemeFolder)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    // Only the Profiles folder is made; the scheme folder inside it is left for the first write to
    // create.
    MakeProfilesFolder(dir);
    ZPHexmap map;
    AddLayout(map, 57, "stone");
    AddLayout(map, 112, "stump");

    std::string written;
    // The folder part before the backslash plays no role in the file name, and a folder without
    // schemes starts at 1.
    ASSERT_TRUE(ZPHexmap::WriteArenaScheme("Arenas\\arena_back_land_elves_01_noon", map, &written));
    EXPECT_EQ(written, "arena_elves_01_1.as");
    EXPECT_EQ(ReadWholeFile(SchemeFolder(dir) + "/arena_elves_01_1.as"), ExampleText());

    // Higher numbers in the folder, a note and a folder named like a scheme.
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_01_3.as", "x");
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_01_12.as", "x");
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_01_notes.txt", "x");
    dir.Write("resources/Profiles/ArenaSchemes/arena_elves_02_40.as", "x");
    std::filesystem::create_directory(SchemeFolder(dir) + "/arena_elves_01_90.as");
    // The next number is one above the highest, 12 + 1 = 13, and the gap at 2 stays unused. The
    // note has no number, 40 belongs to code 02, and 90 is a directory, so none of them counts.
    // The morning name continues the series begun by the noon name.
    ASSERT_TRUE(ZPHexmap::WriteArenaScheme("arena_back_land_elves_01_morning", map, &written));
    EXPECT_EQ(written, "arena_elves_01_13.as");
    EXPECT_EQ(ReadWholeFile(SchemeFolder(dir) + "/arena_elves_01_12.as"), "x");

    // Another code counts on its own; a short name writes the empty code.
    ASSERT_TRUE(ZPHexmap::WriteArenaScheme("elves_night", map, &written));
    // The two underscores in a row are the ones on either side of the empty code.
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
        // Each name gets a folder of its own, so a file written for one cannot affect the check
        // for the next.
        TempDir dir;
        WorkingFolder here(dir.Path());
        ASSERT_TRUE(here.Ok());
        MakeProfilesFolder(dir);
        ZPHexmap map;
        AddLayout(map, 1, "stone");
        std::string written = "unchanged";
        EXPECT_FALSE(ZPHexmap::WriteArenaScheme(name, map, &written)) << name;
        // A refused name must leave the caller's string alone.
        EXPECT_EQ(written, "unchanged") << name;
        // Even the scheme folder may not appear, so the name has to be rejected before anything is
        // created.
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("resources/Profiles"))) << name;
    }
}

TEST(HexArenaScheme, ACodeWithASeparatorNeverWritesIntoAnotherFolder)
{
    // The code is cut by position, so here it becomes "x/" and "/.". Pasted into a path, the first
    // would give "arena_elves_x/_1.as", a file inside a subfolder. Both subfolders are created
    // below, so that such a write would succeed and be seen, not fail for want of a folder.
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
    // The file that stands in the way must be neither replaced nor emptied.
    EXPECT_EQ(ReadWholeFile(dir.File("resources")), "keep");
}

TEST(HexArenaScheme, WithoutTheProfilesFolderNothingIsWritten)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    ZPHexmap map;
    // The name is valid, so the refusal is due to the folder: Profiles has to exist beforehand,
    // and the write must not create it or its parent.
    EXPECT_FALSE(ZPHexmap::WriteArenaScheme("arena_back_land_elves_01_noon", map));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
