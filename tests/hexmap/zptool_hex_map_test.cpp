// zptool hex build / dump / info / content on the sample hex map scenes and
// their listings.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string ReadMapFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct SampleMap
{
    const char* listing;  // below data/Sources/hexmaps
    const char* scene;    // below data/Resources
};

const SampleMap kSamples[] = {
    {"Maps/world_small.scene.txt", "Maps/world_small.scene"},
    {"Arenas/arena_back_land_elves_01_noon.scene.txt", "Arenas/arena_back_land_elves_01_noon.scene"},
    {"Arenas/arena_back_land_elves_02_noon.scene.txt", "Arenas/arena_back_land_elves_02_noon.scene"},
    // Network maps: scene attributes of their own, one name several times.
    {"mp_sample.scene.txt", "mp_sample.scene"},
    {"hotseat_sample.scene.txt", "hotseat_sample.scene"},
};

std::string ListingPath(const SampleMap& s)
{
    return SourceDir() + "/data/Sources/hexmaps/" + s.listing;
}

std::string ScenePath(const SampleMap& s)
{
    return SourceDir() + "/data/Resources/" + s.scene;
}

std::string Program()
{
    return " --program " + SampleProgram();
}

} // namespace

TEST(ZptoolHexMap, SampleMapsBuildToTheirFilesAndDumpToTheirListings)
{
    TempDir dir;
    for (const SampleMap& s : kSamples)
    {
        const std::string out = dir.File("built.scene");
        ToolResult built =
            RunZptool("hex", "build " + ShellQuote(out) + " " + ShellQuote(ListingPath(s)) + Program());
        ASSERT_EQ(built.code, 0) << s.listing << built.err;
        const std::string scene = ReadMapFileBytes(ScenePath(s));
        ASSERT_FALSE(scene.empty()) << s.scene;
        EXPECT_TRUE(ReadMapFileBytes(out) == scene) << s.listing << " does not build to " << s.scene;
        ToolResult dumped = RunZptool("hex", "dump " + ShellQuote(ScenePath(s)) + Program());
        ASSERT_EQ(dumped.code, 0) << s.scene << dumped.err;
        EXPECT_EQ(dumped.out, ReadMapFileBytes(ListingPath(s))) << s.scene;
    }
}

TEST(ZptoolHexMap, ABinarySceneOfAMapLoadsTheSameMap)
{
    TempDir dir;
    for (const SampleMap& s : kSamples)
    {
        const std::string out = dir.File("binary.scene");
        ToolResult r = RunZptool("scene", "load " + ShellQuote(ScenePath(s)) + " --save " + ShellQuote(out) +
                                              " --binary" + Program());
        ASSERT_EQ(r.code, 0) << s.scene << r.err;
        ASSERT_EQ(ReadMapFileBytes(out).rfind("\"BIN\"", 0), 0u) << s.scene;
        ToolResult text = RunZptool("hex", "dump " + ShellQuote(ScenePath(s)) + Program());
        ToolResult binary = RunZptool("hex", "dump " + ShellQuote(out) + Program());
        ASSERT_EQ(binary.code, 0) << binary.err;
        // The binary token form keeps no text of bare words: the mission
        // text id is the one line that falls back to its default.
        std::vector<std::string> a = OutputLines(text.out);
        std::vector<std::string> b = OutputLines(binary.out);
        ASSERT_EQ(a.size(), b.size()) << s.scene;
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].rfind("line MissionNameID ", 0) == 0)
            {
                EXPECT_EQ(b[i], "line MissionNameID Mission_Name_ID;") << s.scene;
            }
            else
                EXPECT_EQ(b[i], a[i]) << s.scene;
        }
        EXPECT_TRUE(binary.err.find("MissionNameID: the text id is not kept in a binary scene") != std::string::npos)
            << binary.err;
    }
}

TEST(ZptoolHexMap, ContentShowsTheWorldMapsUnitsPartyContainerTriggerAndQuests)
{
    ToolResult r = RunZptool("hex", "content " + ShellQuote(ScenePath(kSamples[0])) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected = {
        "unit 0 cell 50 dir 2 level -1 uid \"hero_1\" profile \"knight\" side \"empire\"",
        "member 0 0 \"archer\" \"archer_1\" 3 101",
        "member 0 1 \"spearman\" \"spear_1\" -1 001",
        "item 0 \"gold\" 10",
        "item 0 \"sword\" 1",
        "unit 1 cell 300 dir 4 level 5 uid \"orc_1\" profile \"orc\" side \"legions\"",
        "container 77 \"gold\" 100",
        "container 77 \"chest\" -1",
        "trigger 0 \"gate_zone\" kind 1 param 7 cells 100,101,102 sides 1,6 names \"dwarves;undead;\"",
        "quest 0 \"Find the gate\" \"Enter Trigger\" block 1 status 0 links 2",
        "quest 1 \"Quest 1\" \"Enter Trigger\" block 1 status 0 links 0",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

TEST(ZptoolHexMap, InfoShowsTheMapsSettings)
{
    struct Case
    {
        const SampleMap* map;
        const char* line;
    } cases[] = {
        {&kSamples[0], "map 24 16 border 1 width 0.350000 units 1 fogoff 1 water -0.500000 own 0 mission "
                       "\"Mission_World_Small\" caps -1 -1 arenagrass -1"},
        {&kSamples[1], "map 16 11 border 1 width 0.350000 units 1 fogoff 0 water -0.750000 own 1 mission "
                       "\"Mission_Name_ID\" caps 3 5 arenagrass 0"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("hex", "info " + ShellQuote(ScenePath(*c.map)) + Program());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.line}) << c.map->scene;
    }
}

TEST(ZptoolHexMap, BadListingsAndScenesExitOne)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        const char* listing;
        const char* message;
    } cases[] = {
        {"no size", "# nothing\n", "no size line"},
        {"paint before size", "paint 0 00\n", ":1: unknown or malformed line"},
        {"bad digit", "size 2 1\npaint 0 0x\n", ":2: paint digits"},
        {"cell outside", "size 2 1\nobject 2 \"rock\" 0\n", ":2: unknown or malformed line"},
        {"open raw block", "size 1 1\nline script @\"abc\n", "not closed"},
    };
    for (const Case& c : cases)
    {
        const std::string listing = dir.Write("bad.txt", c.listing);
        ToolResult r =
            RunZptool("hex", "build " + ShellQuote(dir.File("out.scene")) + " " + ShellQuote(listing) + Program());
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
    const std::string plain = dir.Write("plain.scene", "group \"root\" { }\n");
    ToolResult r = RunZptool("hex", "dump " + ShellQuote(plain) + Program());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("holds no hex map"), std::string::npos) << r.err;
}

TEST(ZptoolHexMap, RunLoadsQueriesAndSavesASampleMap)
{
    TempDir dir;
    const std::string saved = dir.File("saved.scene");
    // The settings block's globals digits are drawn from the program's rand,
    // which the run's own map has drawn from for its grass: seeded as a fresh
    // process starts, the load and the save draw as the build did.
    const std::string script = dir.Write("map.hexrun", "seed 1\nload " + ScenePath(kSamples[0]) +
                                                           "\ninfo\nhexinfo 77\ngate 77\nhexinfo 0\n"
                                                           "explore hero 50\nexplore orc 51\nexplore hero 50\n"
                                                           "explore orc 9999\ndrop hero\ndrop orc\nfog 0\nsave " +
                                                           saved + "\ndrop orc\ninfo\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + Program());
    EXPECT_EQ(r.code, 1);  // the second "drop orc" names no unit and ends the run
    const std::vector<std::string> expected = {
        "map 24 16 border 1 width 0.350000 units 1 fogoff 1 water -0.500000 own 0 mission \"Mission_World_Small\" caps -1 "
        "-1 arenagrass -1",
        "hexinfo 77 101",
        "gate -1",
        "hexinfo",
        "explored 50 1 records 1",
        "explored 51 1 records 2",
        "explored 50 1 records 2",
        "explored 9999 0 records 2",
        "records 1",
        "records 0",
    };
    EXPECT_EQ(OutputLines(r.out), expected) << r.err;
    EXPECT_NE(r.err.find("line 15: bad line 'drop'"), std::string::npos) << r.err;
    // The saved map is the sample's (the settings block counts the files the
    // run loaded).
    std::vector<std::string> a = OutputLines(ReadMapFileBytes(saved));
    std::vector<std::string> b = OutputLines(ReadMapFileBytes(ScenePath(kSamples[0])));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].find("load_counter") == std::string::npos)
        {
            EXPECT_EQ(a[i], b[i]) << i;
        }
}

// A map made in the run with size, paint and object lines saves as the same
// map built from its listing and saved again after a load; the saved file
// loads back with its cells.
TEST(ZptoolHexMap, RunSavesTheMapItMadeAsItSavesALoadedOne)
{
    TempDir dir;
    const std::string listing =
        dir.Write("small.txt", "size 4 3\npaint 0 0000\npaint 1 0600\npaint 2 0000\nobject 6 \"rock\" 2\n");
    const std::string built = dir.File("built.scene"), resaved = dir.File("resaved.scene"),
                      made = dir.File("made.scene");
    ToolResult b = RunZptool("hex", "build " + ShellQuote(built) + " " + ShellQuote(listing) + Program());
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string loadSave = dir.Write("load.hexrun", "load " + built + "\nsave " + resaved + "\n");
    ToolResult l = RunZptool("hex", "run " + ShellQuote(loadSave) + Program());
    ASSERT_EQ(l.code, 0) << l.err;
    const std::string makeSave = dir.Write("make.hexrun", "size 4 3\npaint 5 6\nobject 6 rock 2\nsave " + made +
                                                              "\nload " + made + "\ncell 5\ncell 6\n");
    ToolResult m = RunZptool("hex", "run " + ShellQuote(makeSave) + Program());
    ASSERT_EQ(m.code, 0) << m.err;
    const std::vector<std::string> lines = OutputLines(m.out);
    ASSERT_EQ(lines.size(), 3u) << m.out;
    EXPECT_EQ(lines[0], "object 1");
    EXPECT_EQ(lines[1].rfind("cell 5 paint 6 object -1 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("cell 6 paint 0 object 2 covering -1 owner -1 angle 2 ", 0), 0u) << lines[2];
    // The two files hold the same map; only the ids the runs issued differ.
    ToolResult fromLoaded = RunZptool("hex", "dump " + ShellQuote(resaved) + Program());
    ToolResult fromMade = RunZptool("hex", "dump " + ShellQuote(made) + Program());
    ASSERT_EQ(fromMade.code, 0) << fromMade.err;
    std::vector<std::string> a = OutputLines(fromLoaded.out);
    std::vector<std::string> c = OutputLines(fromMade.out);
    ASSERT_EQ(a.size(), c.size()) << fromLoaded.out << "\n" << fromMade.out;
    EXPECT_EQ(c[0], "size 4 3");
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].rfind("line \tuid ", 0) != 0)
        {
            EXPECT_EQ(c[i], a[i]) << i;
        }
}

// "cell C" prints the tile values as the map block and the listings keep
// them: tiles <A> <D> <B> <C>.
TEST(ZptoolHexMap, RunPrintsACellsTilesInTheirKeptOrder)
{
    TempDir dir;
    const std::string listing = dir.Write("tiles.txt", "size 4 3\npaint 0 0000\npaint 1 0000\npaint 2 0000\n"
                                                       "tiles 5 7 3 1 2\n");
    const std::string built = dir.File("tiles.scene");
    ToolResult b = RunZptool("hex", "build " + ShellQuote(built) + " " + ShellQuote(listing) + Program());
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string script = dir.Write("tiles.hexrun", "load " + built + "\ncell 5\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_NE(lines[0].find(" angle 3 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" tiles 7 3 1 2 variant -1 3"), std::string::npos) << lines[0];
    ToolResult dumped = RunZptool("hex", "dump " + ShellQuote(built) + Program());
    EXPECT_NE(dumped.out.find("\ntiles 5 7 3 1 2\n"), std::string::npos) << dumped.out;
}

TEST(ZptoolHexMap, RunPlaysTheAmbientSoundsOfTheSampleLands)
{
    TempDir dir;
    // Elves (3) dominate in the afternoon: birds fade in over ten updates;
    // then more river (6) is seen, and the evening comes.
    std::string lines = "load " + ScenePath(kSamples[0]) + "\ndaytime 1\nvolume 0.5\nvisible 3 10\nvisible 6 4\n";
    lines += "ambient\nchannels\n";
    for (int i = 0; i < 9; ++i)
        lines += "ambient\n";
    lines += "channels\nvisible 6 11\nambient\nchannels\ndaytime 2\nambient\nchannels\ndaytime 4\n";
    const std::string script = dir.Write("ambient.hexrun", lines);
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + Program());
    EXPECT_EQ(r.code, 1);  // there is no fifth time of day
    const std::vector<std::string> expected = {
        "channel 3 1 level 0.1000 rate 0.1000 target 1.0000 sound 1",
        "channel 3 1 level 1.0000 rate 0.0000 target 1.0000 sound 1",
        "channel 3 1 level 0.9800 rate -0.0200 target 0.0000 sound 1",
        "channel 6 1 level 0.1000 rate 0.1000 target 1.0000 sound 1",
        "channel 3 1 level 0.9600 rate -0.0200 target 0.0000 sound 1",
        "channel 6 1 level 0.0800 rate -0.0200 target 0.0000 sound 1",
        "channel 6 2 level 0.1000 rate 0.1000 target 1.0000 sound 1",
    };
    EXPECT_EQ(OutputLines(r.out), expected) << r.err;
    EXPECT_NE(r.err.find("bad line 'daytime'"), std::string::npos) << r.err;
}

TEST(ZptoolHexMap, RunAmbientLinesRefuseBadValues)
{
    TempDir dir;
    const char* bad[] = {"visible 8 1", "visible 0 -1", "visible 0", "volume loud", "volume inf", "ambient now",
                         "daytime -1", "channels all"};
    for (const char* line : bad)
    {
        const std::string script = dir.Write("bad.hexrun", std::string(line) + "\n");
        ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + Program());
        EXPECT_EQ(r.code, 1) << line;
        EXPECT_NE(r.err.find("line 1: "), std::string::npos) << line << ": " << r.err;
    }
}

TEST(ZptoolHexMap, RunShowsTheSampleLandEffectsOutOfTheFog)
{
    TempDir dir;
    // The world map's empire land (columns 12..17 of rows 0..7) has the
    // sample "paintsetfx" scene: its blocks start at cells 16 and 112.
    const std::string script =
        dir.Write("landfx.hexrun", "load " + ScenePath(kSamples[0]) + "\nlandfx\nfog 0\nlandfx\nfog 1\nlandfx\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + Program());
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected = {"landfx", "landfx 16 112", "landfx"};
    EXPECT_EQ(OutputLines(r.out), expected) << r.err;
}

TEST(ZptoolHexMap, GraphCommandsReadTheMapOfAScene)
{
    const std::string scene = ShellQuote(ScenePath(kSamples[0]));
    TempDir dir;
    // The cell under a point agrees with the loaded map's own answer.
    const float points[][2] = {{3.0f, 5.2f}, {10.5f, 7.79f}, {0.0f, 0.0f}, {40.0f, 30.0f}};
    std::string run = "load " + ScenePath(kSamples[0]) + "\n";
    for (const auto& p : points)
        run += "at " + std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
    ToolResult loaded = RunZptool("hex", "run " + ShellQuote(dir.Write("at.hexrun", run)) + Program());
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    const std::vector<std::string> at = OutputLines(loaded.out);
    ASSERT_EQ(at.size(), std::size(points));
    for (size_t i = 0; i < at.size(); ++i)
    {
        ToolResult r = RunZptool("hex", "cell " + scene + " " + std::to_string(points[i][0]) + " " +
                                            std::to_string(points[i][1]) + Program());
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string cell = at[i].substr(3);
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{"cell " + cell + " " + cell}) << i;
    }
    struct Row
    {
        std::string args;
        std::vector<std::string> lines;
    } rows[] = {
        // Along the open neutral row 4.
        {"path " + scene + " 96 100", {"path 97 98 99 100", "ends 0x1 0x0"}},
        // The sea in the corner is water that land units do not cross.
        {"path " + scene + " 96 0", {"path none", "ends 0x1 0xa1"}},
        {"neighbours " + scene + " 30", {"neighbours 31 54 29 5 6 7"}},
    };
    for (const Row& row : rows)
    {
        ToolResult r = RunZptool("hex", row.args + Program());
        EXPECT_EQ(r.code, 0) << row.args << r.err;
        EXPECT_EQ(OutputLines(r.out), row.lines) << row.args;
    }
}

TEST(ZptoolHexMap, GraphCommandsRefuseBadScenes)
{
    TempDir dir;
    const std::string graph = dir.Write("g.txt", "grid 4 4 1.5\n");
    const std::string empty = dir.Write("empty.scene", "group \"root\" { }\n");
    struct Row
    {
        std::string args;
        const char* message;
    } rows[] = {
        {"bounds " + ShellQuote(graph) + Program(), "'--program' applies only to a scene"},
        {"bounds " + ShellQuote(dir.File("missing.scene")) + Program(), "cannot open"},
        {"bounds " + ShellQuote(empty) + Program(), "holds no hex map"},
    };
    for (const Row& row : rows)
    {
        ToolResult r = RunZptool("hex", row.args);
        EXPECT_EQ(r.code, 1) << row.args;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << row.args << ": " << r.err;
    }
}

TEST(ZptoolHexMap, ARelativeSceneIsFoundFromWhereTheToolStarted)
{
    // The tool works inside the program folder; a relative name still means
    // the file where it started.
    const std::string relative =
        std::filesystem::relative(ScenePath(kSamples[0]), std::filesystem::current_path()).string();
    ASSERT_FALSE(relative.empty());
    ASSERT_NE(relative[0], '/');
    ToolResult absolute = RunZptool("hex", "info " + ShellQuote(ScenePath(kSamples[0])) + Program());
    ToolResult r = RunZptool("hex", "info " + ShellQuote(relative) + Program());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, absolute.out);
    ToolResult cell = RunZptool("hex", "cell " + ShellQuote(relative) + " 3 5.2" + Program());
    EXPECT_EQ(cell.code, 0) << cell.err;
    EXPECT_EQ(OutputLines(cell.out), std::vector<std::string>{"cell 49 49"});
}

// A frame of the world map counts the cells in view per paint set: from
// high above every cell is counted (the counts are the map's paint sets),
// looking away none, and close over a corner only some.
TEST(ZptoolHexMap, RunCountsTheVisibleCellsOfEachPaintSet)
{
    TempDir dir;
    std::string lines = "device\nload " + ScenePath(kSamples[0]) + "\n";
    for (int cell = 0; cell < 24 * 16; ++cell)
        lines += "cell " + std::to_string(cell) + "\n";
    lines += "counters 26,120,8 26,0,20\ncounters 21,4,-10 21,0,-30\ncounters 3,6,3 6,0,8\n";
    const std::string script = dir.Write("counters.hexrun", lines);
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    uint32_t paints[8] = {};
    std::vector<std::vector<uint32_t>> frames;
    for (const std::string& line : OutputLines(r.out))
    {
        unsigned a = 0, b = 0;
        if (std::sscanf(line.c_str(), "cell %u paint %u", &a, &b) == 2 && b < 8)
            ++paints[b];
        if (std::sscanf(line.c_str(), "visible %u %u", &a, &b) == 2)
        {
            if (a == 0)
                frames.emplace_back();
            ASSERT_FALSE(frames.empty()) << line;
            ASSERT_EQ(a, frames.back().size()) << line;
            frames.back().push_back(b);
        }
    }
    ASSERT_EQ(frames.size(), 3u) << r.out;
    uint32_t close = 0;
    for (uint32_t set = 0; set < 8; ++set)
    {
        ASSERT_EQ(frames[0].size(), 8u);
        EXPECT_EQ(frames[0][set], paints[set]) << set;
        EXPECT_EQ(frames[1][set], 0u) << set;
        EXPECT_LE(frames[2][set], paints[set]) << set;
        close += frames[2][set];
    }
    EXPECT_GT(close, 0u);
    EXPECT_LT(close, 24u * 16u / 2u);

    // A camera that is no pair of points fails the line.
    const char* bad[] = {"counters 1,2 3,4,5", "counters 1,2,3", "counters 1,2,3 4,5,6 7", "counters a,b,c 1,2,3"};
    for (const char* line : bad)
    {
        const std::string badScript = dir.Write("bad.hexrun", std::string(line) + "\n");
        ToolResult b = RunZptool("hex", "run " + ShellQuote(badScript) + Program());
        EXPECT_EQ(b.code, 1) << line;
        EXPECT_NE(b.err.find("line "), std::string::npos) << line << ": " << b.err;
    }
}
