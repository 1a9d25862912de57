// "zptool game": a mission's start printed from the sample data, and game
// scripts driving sides, units, turns and orders.
#include "kernel/zp_digest.h"
#include "kernel/zp_string.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs zptool's game and hex commands and checks exit codes and printed text. Game tests either
// load a mission and read its start, or write a script into a TempDir and read the answers to its
// verbs. GameLines splits the output and HasGameLine looks for one whole line anywhere in it, so
// order and repeats go unchecked unless a test counts lines or compares a list itself. The later
// tests work on mission_vale, whose scene file must also match its text listing in both
// directions.
std::vector<std::string> GameLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline returns a last line that has no line break, and adds no empty line after a final
    // one: "a\nb\n" gives two entries. The test that compares the total number of lines relies on
    // this.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The whole line must be equal, so a changed field at its end fails as well. A line printed twice
// passes just like one printed once; where the number matters, the tests count over GameLines
// instead.
bool HasGameLine(const ToolResult& result, const std::string& line)
{
    for (const std::string& l : GameLines(result.out))
        if (l == line)
            return true;
    return false;
}

std::string FileDigestText(const std::string& path)
{
    // Binary mode keeps the line ends as they are on disk, which the digest depends on. A file
    // that cannot be opened gives no bytes and so the digest of empty input, which shows up later
    // as a scene line that does not match.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function named bytes instead of reading the file.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char digest[SHA256_DIGEST_SIZE];
    Sha256Digest(bytes.data(), bytes.size(), digest);
    return Sha256ToText(digest).GetText();
}

TEST(ZptoolGame, LoadPrintsTheMissionsSceneSidesAndZones)
{
    const std::string mission = "Resources/Maps/world_small.scene";
    const ToolResult result = RunZptool("game", "load " + mission + " --setup legions:0 --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // The digest is worked out from the map file itself and not written down here, so a changed
    // map needs no new digest in this test. It holds only while this path and the tool's --data
    // folder lead to the same file.
    const std::string digest = FileDigestText(SourceDir() + "/data/" + mission);
    EXPECT_TRUE(HasGameLine(result, "scene \"Worldmap\" map 24 16 digest " + digest +
                                        " briefing \"Briefing_World\" player \"legions\" current \"empire\""))
        << result.out;
    const char* const races[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};
    // A side without a shared team prints 2147483648 plus its index, so the legions at 3 get
    // 2147483651. The sum is unsigned because it does not fit an int. Only the side named in
    // --setup prints lord 1.
    for (int i = 0; i < 6; ++i)
    {
        // The map's player side plays locally; the others are computer sides.
        const std::string type = i == 1 ? "1" : "0";
        EXPECT_TRUE(HasGameLine(result, "side " + std::to_string(i) + " \"" + races[i] + "\" type " + type +
                                            " team " + std::to_string(2147483648u + unsigned(i)) +
                                            (i == 3 ? " lord 1" : " lord 0") +
                                            " bonus 100 res 100 exp 100 turn 0 played 0"))
            << races[i] << "\n" << result.out;
    }
    EXPECT_TRUE(HasGameLine(result, "zone 0 \"gate_zone\" kind 1 hexes 100,101,102 races 1,6")) << result.out;
    // The sample map's units name profiles the sample data does not have.
    EXPECT_NE(result.err.find("invalid unit id: knight"), std::string::npos) << result.err;
}

TEST(ZptoolGame, AnUnreadableMissionFails)
{
    const ToolResult result = RunZptool("game", "load Resources/Maps/no_such_mission.scene --data " + SampleProgram());
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.err.find("no_such_mission.scene: the mission could not be loaded"), std::string::npos)
        << result.err;
    // A mission that fails to load must leave standard output empty, so that half a listing cannot
    // be taken for a result. The message goes to the error stream.
    EXPECT_EQ(result.out, "");
}

TEST(ZptoolGame, RunDrivesSidesUnitsTurnsAndOrders)
{
    TempDir folder;
    // The order of the verbs matters. The place and occupied pairs run with imp_b alive, then at 0
    // hit points with alive, then without it, and the hit point is given back before the turn
    // verbs. The repeated remove shows 1 and then 0, since the squire is gone by then. The
    // repeated turn empire 1 answers 1 and then 0.
    const std::string script = folder.Write("run.game", R"(# a small world map
setup empire type 1
setup legions lord 4 bonus 2 team -1
new 8 6 empire
sides
unit knight empire_leader empire 9
unit imp_a imp legions 20
unit imp_b imp legions 21
member knight squire empire_melee
units
owner 9
owner 500
first legions
next imp_a legions
next imp_b legions
onhexes 9,20,21 legions other
onhexes 9,20,21 legions same
place alive
occupied
hp imp_b 0
place alive
occupied
place
occupied
hp imp_b 1
move knight 9
move knight 12
top knight
remove squire parties
remove squire parties
turn empire 1
turn empire 1
turn orcs 1
rival 1
rival 1 skipplayer
startlevel imp_a 5
events
unlink imp_b legions 30
units
endturn
player
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    // The set-up values are not printed as given: bonus 2 for the legions comes out as 300 where
    // the empire, with none set, has 100, and lord 4 comes out as lord 1. Team -1 leaves the
    // legions on their own team, 2147483648 + 3. The rival of side 1 is the legions, and with
    // skipplayer none is left because the legions are the player.
    const std::vector<std::string> expected = {
        "side 1 \"empire\" type 1 team 2147483649 lord 1 bonus 100 res 100 exp 100 turn 0 played 0",
        "side 3 \"legions\" type 0 team 2147483651 lord 1 bonus 300 res 100 exp 100 turn 0 played 0",
        "unit 0 \"knight\" profile \"empire_leader\" side \"empire\" hex 9 level 1 hp 40 flags 0x0 members 1",
        "member 0 0 \"squire\" profile \"empire_melee\" level 1",
        "owner 9 \"empire\"",
        "owner 500 \"neutral\"",
        "found \"imp_a\"",
        "found \"imp_b\"",
        "found none",
        "onhexes knight",
        "onhexes imp_a,imp_b",
        "occupied 9,20,21",
        "occupied 9,20",
        "move 1 top none",
        "move 1 top 0x10002",
        "top 0x10002",
        "remove 1",
        "remove 0",
        "turn 1 current \"empire\" active \"knight\"",
        "turn 0 current \"empire\" active \"knight\"",
        "log [  ] side: orcs, turn: 1",
        "rival \"legions\"",
        "rival \"\"",
        "level 5",
        // The turn's number goes with the side's and the player's turn.
        "event \"SideTurn\" \"empire\" \"\" 1",
        "event \"PlayerTurn\" \"\" \"\" 1",
        "unit 2 \"imp_b\" profile \"imp\" side \"legions\" hex 30 level 1 hp 1 flags 0x0 members 0",
        "player \"legions\" current \"neutral\"",
    };
    // The lines are looked up one by one, so their order in the list above is for the reader only.
    // The whole output is added to the message because a single missing line tells little about
    // the verb that went wrong.
    for (const std::string& line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
    // "place" without alive marks the dead imp's hex too. The imp lives
    // again before the side turns: the dead leave the map at a side's turn.
    const std::vector<std::string> lines = GameLines(result.out);
    // HasGameLine would pass with two SideTurn events as well, so they are counted here. The
    // comparison gives true or false, which adds 1 or 0 to the sum.
    int sideTurns = 0;
    for (const std::string& l : lines)
        sideTurns += l == "event \"SideTurn\" \"empire\" \"\" 1";
    EXPECT_EQ(sideTurns, 1) << "the same turn begun twice fires SideTurn once";
    // Of the three occupied answers two must be equal: the first, with the units alive, and the
    // last, where the dead imp's hex is marked again. Finding the line once would not show that
    // the last one is right.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "occupied 9,20,21"), 2);
}

TEST(ZptoolGame, RunDisablesAUnitAndRefusesAnUnknownFlag)
{
    TempDir folder;
    const std::string script = folder.Write("disabled.game", R"(new 8 6 empire
unit knight empire_leader empire 9
unit imp_a imp legions 20
unit imp_b imp legions 21
flag imp_a disabled 1
onhexes 20,21 legions same
next knight legions
flag imp_a disabled 0
onhexes 20,21 legions same
flag imp_a asleep 1
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    const std::vector<std::string> expected = {"onhexes imp_b", "found \"imp_b\"", "onhexes imp_a,imp_b"};
    for (const std::string& line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
    // The two streams are joined, so the message may appear on either of them. The answers checked
    // before show that the nine good lines ran before the script stopped.
    EXPECT_NE((result.out + result.err).find("line 10: unknown flag"), std::string::npos) << result.out << result.err;
}

TEST(ZptoolGame, RunAnswersTheScenesQueriesOnADrawnMap)
{
    TempDir folder;
    // The map is 10 wide, so hex 44 is row 4, column 4, with the imp on 45 and the squire on 43
    // beside the knight. Hex 45 is asked about before and after explore, because the unit on it is
    // named only once it is explored. imp_b has 0 hit points from the start, so setting imp_a to 0
    // leaves the empire as the only side alive and the result changes.
    const std::string script = folder.Write("queries.game", R"(setup empire type 1
new 10 10 empire
unit knight empire_leader empire 44
unit imp_a imp legions 45
unit imp_b imp legions 88
unit squire empire_melee empire 43
hp imp_b 0
order
inrange 44 empire 1 o
inrange 44 empire 1 cos
inrange 44 empire 9 ow
radius 44 2
hexinfo 45
explore 45
hexinfo 45
hexinfo 45 shown
explore 46
hexinfo 46
hidden 44
view empire 44 1
hidden 45
hidden 88
push knight imp_a
calm
state imp_a 5
calm
state imp_a 23
calm
calm strict
banners empire legions
result
hp imp_a 0
result
pick knight 0x4
hp imp_a 10
pick knight 0x4
pick knight 0x2
pick knight 0x6
hp squire 5
spelltarget
spelltarget empire
getunits * alive
hasunits Empire
hasunits empire
reorder 3,2,1,0
reorder 3,2,1,7
order
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    // The order 3,2,1,0 turns knight,imp_a,imp_b,squire round to squire,imp_b,imp_a,knight. The
    // next one, 3,2,1,7, is refused because 7 is no index into four units, and the last order line
    // shows that the list stayed as it was.
    const std::vector<std::string> expected = {
        "order knight,imp_a,imp_b,squire",
        "inrange imp_a",
        "inrange knight,imp_a,squire",
        "inrange imp_a,imp_b",
        // The fill stops at the cells the squire and the imp hold.
        "hexes 33,34,35,54",
        "hexinfo 0 blocked 1 occupied 0 unit \"\" object 0",
        "hexinfo 1 blocked 1 occupied 1 unit \"imp_a\" object 0",
        "hexinfo 1 blocked 1 occupied 1 unit \"\" object 0",
        "hexinfo 1 blocked 0 occupied 0 unit \"\" object 0",
        "hidden 1",
        "hidden 0",
        "push 56",
        "calm 1",
        "calm 0",
        "result 0 \"\"",
        "result 1 \"empire\"",
        "pick none",
        "pick \"imp_a\"",
        "pick \"knight\"",
        "spelltarget 2 \"imp_b\"",
        "spelltarget 1 \"squire\"",
        "getunits knight,imp_a,squire",
        "hasunits 0",
        "hasunits 1",
        "reorder 1",
        "reorder 0",
        "log [WW] ReorderUnits: the order of 4 indexes is no order of the 4 units; the list stays",
        "order squire,imp_b,imp_a,knight",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
}

TEST(ZptoolGame, RunAnswersTheScenesQueriesOnTheSampleMission)
{
    TempDir folder;
    // getunits takes the side's name without regard to case, while hasunits compares it exactly:
    // Empire lists two units in the one and answers 0 in the other. MORGATH_ARCHER is found only
    // with rec. Each nextunmarked marks the unit it returns, so three calls give aldric,
    // empire_guardian and none.
    const std::string script = folder.Write("vale.game", R"(mission Resources/Maps/mission_vale.scene
find MORGATH_ARCHER
find MORGATH_ARCHER rec
getunits Empire alive
hasunits Empire
hasunits empire alive garrisons noguard
getunits legions explored
nextunmarked empire 1
nextunmarked empire 1
nextunmarked empire 1
banners empire legions
result
pick aldric 0x84
inrange 64 empire 3 cs
hexinfo 64
explore 64
hexinfo 64
explore 62
hexinfo 62
spelltarget legions
reorder 1,0
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    // The order 1,0 is refused because it names two units of a longer list; an order must cover
    // the whole unit list. The legions have nobody on explored land at that point of the script,
    // so their getunits answers a dash.
    const std::vector<std::string> expected = {
        "found none",
        "found \"morgath_archer\"",
        "getunits aldric,empire_guardian",
        "hasunits 0",
        "hasunits 1",
        "getunits -",
        "found \"aldric\"",
        "found \"empire_guardian\"",
        "found none",
        "result 0 \"\"",
        "pick \"elder_ysolde\"",
        "inrange aldric,empire_guardian",
        "hexinfo 0 blocked 1 occupied 0 unit \"\" object 0",
        // The dungeon's guard placed on the mission's first turn marks the
        // units' hexes occupied; the capital's cell is blocked, holds the
        // town, and the units inside it stand on no hex.
        "hexinfo 1 blocked 1 occupied 1 unit \"aldric\" object 0",
        "hexinfo 1 blocked 1 occupied 0 unit \"\" object 1",
        "spelltarget 0 \"\"",
        "reorder 0",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
}

TEST(ZptoolGame, RunStopsAtABadLine)
{
    TempDir folder;
    // A script with one bad line, and the exact line the tool must print for it. The text is
    // compared as a whole line, so the message must end where the string ends.
    struct Case
    {
        const char* script;
        const char* line;
    };
    for (const Case& c : {Case{"new 4 4 empire\nbogus\nsides\n", "line 2: unknown line"},
                          Case{"new 4 4 lava\n", "line 1: unknown land kind"},
                          Case{"new 4 4 empire\nhp nobody 3\n", "line 2: no unit 'nobody'"},
                          Case{"new 4 4 empire\nunit \"a b\" no_such_profile empire 1\n", "line 2: unknown profile"},
                          Case{"# fine\n\nnew 4 4 empire\nturn \"empire\n", "line 4: bad quoting"},
                          Case{"setup empire colour 3\n", "line 1: unknown set-up field"}})
    {
        const std::string script = folder.Write("bad.game", c.script);
        const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
        EXPECT_EQ(result.code, 1) << c.script;
        EXPECT_TRUE(HasGameLine(result, c.line)) << c.script << "\n" << result.out;
        // This bites in the first case, where sides follows the unknown line: had the run gone on,
        // the listing would hold a line for side 0.
        EXPECT_EQ(result.out.find("side 0"), std::string::npos) << "nothing runs after the bad line";
    }
}

} // namespace

namespace {

// A file that cannot be opened reads as an empty string, without an error. Two missing files would
// therefore compare equal, so a caller has to check for empty content first.
std::string ReadGameFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The listing and the scene must agree both ways: building the listing gives the scene's exact
// bytes, and dumping the scene gives the listing's exact text. Whoever changes one has to bring
// the other into line, and the listing must keep the very layout that dump prints.
TEST(ZptoolGameMission, TheSampleMissionBuildsFromItsListing)
{
    TempDir dir;
    const std::string listing = SourceDir() + "/data/Sources/hexmaps/Maps/mission_vale.scene.txt";
    const std::string scene = SourceDir() + "/data/Resources/Maps/mission_vale.scene";
    const std::string out = dir.File("built.scene");
    const ToolResult built =
        RunZptool("hex", "build " + ShellQuote(out) + " " + ShellQuote(listing) + " --program " + SampleProgram());
    ASSERT_EQ(built.code, 0) << built.err;
    const std::string bytes = ReadGameFile(scene);
    ASSERT_FALSE(bytes.empty());
    // The comparison is made with == inside EXPECT_TRUE, so a failure prints the message and not
    // two binary files.
    EXPECT_TRUE(ReadGameFile(out) == bytes) << "the listing does not build to the sample mission";
    const ToolResult dumped = RunZptool("hex", "dump " + ShellQuote(scene) + " --program " + SampleProgram());
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(dumped.out, ReadGameFile(listing));
}

TEST(ZptoolGameMission, TheSampleMissionStartsWithItsSidesPartiesAndZonesByDifficulty)
{
    // One start of the mission at a given difficulty, with what differs between them: whether the
    // warlock is there, and the start of Morgath's line, which goes from level 4 to level 5.
    struct Case
    {
        int difficulty;
        bool warlock;  // the legions' sub-unit on hard only
        const char* morgath;
    };
    for (const Case& c : {Case{0, false, "hex 204 level 4 hp"}, Case{2, true, "hex 204 level 5 hp"}})
    {
        const ToolResult result = RunZptool("game", "load Resources/Maps/mission_vale.scene --difficulty " +
                                                        std::to_string(c.difficulty) + " --data " + SampleProgram());
        ASSERT_EQ(result.code, 0) << result.err;
        const std::string digest = FileDigestText(SourceDir() + "/data/Resources/Maps/mission_vale.scene");
        EXPECT_TRUE(HasGameLine(result, "scene \"Worldmap\" map 20 14 digest " + digest +
                                            " briefing \"Briefing_Vale\" player \"legions\" current \"empire\""))
            << result.out;
        // Six sides, eleven units (the dungeon's guard made on the first
        // turn among them; two more stand in their capitals' garrisons),
        // their members (Aldric's priest from the middle difficulty on,
        // Morgath's warlock on hard, the raiders' pup, the guard's two
        // wolves), five zones, the land of the six races, three towns,
        // twenty-six map objects (the towns and the capitals' shops among
        // them), the respawn point's and the dungeon's state and the
        // nineteen quests.
        const size_t members = (c.difficulty == 0 ? 2u : 3u) + (c.warlock ? 3u : 2u) + 1u + 2u;
        // On difficulty 0 the members are 2 + 2 + 1 + 2 = 7 and the total is 86 lines; on 2 they
        // are 3 + 3 + 1 + 2 = 9 and the total is 88. The count is exact, so an added unit, object
        // or quest in the sample mission, or one more line on standard output, has to be entered
        // here.
        EXPECT_EQ(GameLines(result.out).size(), 1u + 6u + 11u + members + 5u + 6u + 3u + 26u + 2u + 19u) << result.out;
        EXPECT_NE(result.out.find("unit 1 \"morgath\" profile \"demons_leader\" side \"legions\" " +
                                  std::string(c.morgath)),
                  std::string::npos)
            << result.out;
        // Both sides are truth values, so one check demands the warlock on hard and forbids it on
        // the easy start.
        EXPECT_EQ(result.out.find("\"morgath_warlock\"") != std::string::npos, c.warlock) << result.out;
        EXPECT_TRUE(HasGameLine(result, "side 1 \"empire\" type 1 team 2147483649 lord 0 bonus 100 res 100 exp 100 "
                                        "turn 0 played 0"));
        EXPECT_NE(result.out.find("\"elder_ysolde\" profile \"elves_healer\" side \"neutral\" hex 72"),
                  std::string::npos);
        EXPECT_NE(result.out.find("flags 0x6 members 0"), std::string::npos) << "the story unit";
        EXPECT_NE(result.out.find("\"empire_steward\" profile \"empire_knight\" side \"empire\" hex 62"),
                  std::string::npos);
        EXPECT_NE(result.out.find("flags 0x8 members 0"), std::string::npos) << "a town leader inside its capital";
        // Four of the five zones are compared by their text. The fifth is covered only by the line
        // total above.
        EXPECT_TRUE(HasGameLine(result, "zone 0 \"vale_ford\" kind 0 hexes 109,129,149 races -"));
        EXPECT_TRUE(HasGameLine(result, "zone 1 \"vale_chest\" kind 0 hexes 24,25,26,44,45,46 races -"));
        EXPECT_TRUE(HasGameLine(result, "zone 2 \"ai_border\" kind 1 hexes 66,86,106,126 races 0,3"));
        EXPECT_TRUE(HasGameLine(result, "zone 3 \"vale_road\" kind 0 hexes 63,83 races -"));
    }
}

TEST(ZptoolGameMission, TheSampleMissionPlacesItsObjectsWithOwnersGuardsAndItems)
{
    // The mission's objects are listed by rising hex, and the number in front is the place in that
    // list. A new object on a low hex would therefore shift the numbers of those behind it. The
    // names join the profile's name and the hex, as in item_bag23 on hex 23. The towns and the
    // empire capital's shop are left to the next test.
    const ToolResult result = RunZptool("game", "load Resources/Maps/mission_vale.scene --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // Owners come from the land (a mana source from its mana), the item bag
    // is guarded by the wolf standing in it and holds its cell's three
    // items, the plain pile (no profile) is unguarded with its two; the
    // shrine north of the capital holds a magic zone, a camp, the standing
    // stone and a bag with one potion.
    const char* const expected[] = {
        "object 0 \"magic_zone1\" kind 13 type \"magiczone\" hex 1 entrance 1 owner \"empire\" "
        "guard \"\" items 0",
        "object 1 \"healing_spring4\" kind 1 type \"object\" hex 4 entrance 4 owner \"empire\" "
        "guard \"\" items 0",
        "object 2 \"quarry12\" kind 3 type \"resource\" hex 12 entrance 12 owner \"elves\" guard \"\" items 0",
        "object 3 \"mercenary_camp21\" kind 7 type \"mercenary\" hex 21 entrance 21 owner \"empire\" "
        "guard \"\" items 0",
        "object 4 \"quest_stone22\" kind 14 type \"quest\" hex 22 entrance 22 owner \"empire\" "
        "guard \"\" items 0",
        "object 5 \"item_bag23\" kind 2 type \"item\" hex 23 entrance 23 owner \"empire\" guard \"\" items 1",
        "object 6 \"chest25\" kind 1 type \"object\" hex 25 entrance 25 owner \"empire\" guard \"\" items 0",
        "object 7 \"gold_heap26\" kind 11 type \"heap_resource\" hex 26 entrance 26 owner \"neutral\" "
        "guard \"\" items 0",
        "object 8 \"upgrade_altar28\" kind 8 type \"unitupgrade\" hex 28 entrance 28 owner \"neutral\" "
        "guard \"\" items 0",
        "object 9 \"upgrade_altar34\" kind 8 type \"unitupgrade\" hex 34 entrance 34 owner \"dwarves\" "
        "guard \"\" items 0",
        "object 10 \"shop48\" kind 6 type \"shop\" hex 48 entrance 48 owner \"neutral\" guard \"\" items 0",
        "object 13 \"power_elves71\" kind 5 type \"powernode\" hex 71 entrance 71 owner \"elves\" "
        "guard \"\" items 0",
        "object 14 \"item_bag87\" kind 2 type \"item\" hex 87 entrance 87 owner \"neutral\" "
        "guard \"bag_wolf\" items 3",
        "object 15 \"gold_heap90\" kind 11 type \"heap_resource\" hex 90 entrance 90 owner \"elves\" "
        "guard \"\" items 0",
        "object 16 \"mana_source113\" kind 3 type \"resource\" hex 113 entrance 113 owner \"elves\" "
        "guard \"\" items 0",
        "object 17 \"respawn_point141\" kind 12 type \"resp\" hex 141 entrance 141 owner \"legions\" "
        "guard \"\" items 0",
        "object 19 \"mercenary_camp155\" kind 7 type \"mercenary\" hex 155 entrance 155 owner \"dwarves\" "
        "guard \"\" items 0",
        "object 20 \"interactive168\" kind 1 type \"object\" hex 168 entrance 168 owner \"neutral\" "
        "guard \"\" items 2",
        "object 21 \"guardian_node170\" kind 10 type \"GuardianNode\" hex 170 entrance 170 owner \"undead\" "
        "guard \"\" items 0",
        "object 24 \"magic_zone215\" kind 13 type \"magiczone\" hex 215 entrance 215 owner \"dwarves\" "
        "guard \"\" items 0",
        "object 25 \"dungeon246\" kind 9 type \"dungeon\" hex 246 entrance 246 owner \"neutral\" "
        "guard \"guard-2\" items 0",
    };
    for (const char* line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
    // The lines above give only the number of items, not their names. An item the data does not
    // know would show on the error stream.
    EXPECT_EQ(result.err.find("unknown item"), std::string::npos) << result.err;
}

TEST(ZptoolGameMission, TheSampleMissionsTownsTakeTheirGarrisonsAndLeadersFromTheMap)
{
    // A town's name is made like those of the other objects: map_neutrals_town1 on hex 147 gives
    // map_neutrals_town1147. The digit before the hex is the town's level, so the name changes
    // when the level does. A capital's shop has no hex of its own and prints -1, but still carries
    // the capital's 62 in its name.
    const ToolResult result = RunZptool("game", "load Resources/Maps/mission_vale.scene --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // Each capital takes the unit standing in it as its garrison and the
    // one with the town-leader flag as its leader; the free town holds
    // nobody and keeps its level of the profile's name.
    const char* const expected[] = {
        "town 0 \"map_empire_capital62\" hex 62 side \"empire\" level 1 capital 1 locked 0 leader \"empire_steward\" "
        "garrison empire_garrison",
        "town 1 \"map_neutrals_town1147\" hex 147 side \"neutral\" level 1 capital 0 locked 0 leader \"\" garrison -",
        "town 2 \"map_legions_capital202\" hex 202 side \"legions\" level 1 capital 1 locked 0 "
        "leader \"legions_warden\" garrison legions_garrison",
        // Among the map objects a town keeps its own owner; a capital's
        // shop follows it, on no hex.
        "object 12 \"townshop62\" kind 6 type \"shop\" hex -1 entrance -1 owner \"\" guard \"\" items 0",
        "object 11 \"map_empire_capital62\" kind 4 type \"town\" hex 62 entrance 62 owner \"empire\" guard \"\" "
        "items 0",
        "object 18 \"map_neutrals_town1147\" kind 4 type \"town\" hex 147 entrance 147 owner \"neutral\" "
        "guard \"\" items 0",
        "object 22 \"map_legions_capital202\" kind 4 type \"town\" hex 202 entrance 202 owner \"legions\" "
        "guard \"\" items 0",
    };
    for (const char* line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
    // A garrison unit leaves the map's unit list; a leader stays on it.
    EXPECT_EQ(result.out.find("\"empire_garrison\" profile"), std::string::npos) << result.out;
    // The leader has to appear twice, on the town's line and in the unit list. The search includes
    // the word profile, which the town's line does not have, so it can match only the unit's own
    // line.
    EXPECT_NE(result.out.find("\"empire_steward\" profile \"empire_knight\" side \"empire\" hex 62"),
              std::string::npos);
}

TEST(ZptoolGameMission, ScriptsMakeDescribeUseAndSaveMapObjects)
{
    TempDir folder;
    // The well gets respawn 2 and is used on turn 4. Until two turns have passed it answers usable
    // 0 and a second use gives 0; on turn 6 it is usable again. The box has no respawn set and
    // stays at -1 after its use. save must come before turnobjects, because the turn replaces the
    // elves as owner with the side that holds the land.
    const std::string script = folder.Write("objects.game", R"(mission Resources/Maps/mission_vale.scene
create HEAP_RESOURCE
create heap
object well powernode shop 3
object box powernode chest 5
use box -
restore box
object loose quest quest_stone -1
uname loose
desc well "descid \"desc_well\" bogus 3 respawn 2\nmsg_inactiveid \"msg_dry\""
desc dungeon246 "respawn 9"
restore well
gameturn 4
use well -
restore well
use well -
restore well empire
gameturn 6
restore well
setowner well Elves
caption well "Old Well"
additems well potion_heal 25
removeitem well POTION_HEAL
removeitem well sword_of_dawn
save well
turnobjects
income empire
objects
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    // The mission's objects end at 25; the well is 27 and the loose stone 29, with the box between
    // them, so one more object verb ahead of them would move these numbers. Hex -1 appears in the
    // stone's name as 4294967295, its unsigned form. The unknown field bogus is passed over and
    // desc still answers 1. Of 25 potions 10 are kept, removing one leaves 9, and removing an
    // absent sword changes nothing.
    const char* const expected[] = {
        "create kind 11 type \"HEAP_RESOURCE\"",
        "create none",
        "object 27 \"shop3\" kind 5 type \"powernode\" hex 3 entrance 3 owner \"\" guard \"\" items 0",
        "object 29 \"quest_stone4294967295\" kind 14 type \"quest\" hex -1 entrance -1 owner \"\" guard \"\" items 0",
        "use 1",
        "restore -1 usable 0 state 0",
        "uname \"quest_stone4294967295\"",
        "desc 1 descid \"desc_well\" inactive \"\" msg \"msg_dry\" respawn 2 once 0",
        "desc 1 descid \"desc_mobj_dungeon\" inactive \"\" msg \"\" respawn 9 once 0",
        "restore 0 usable 1 state 1",
        "use 1",
        "restore 2 usable 0 state 2",
        "use 0",
        "restore 0 usable 1 state 1",
        "additems 1 count 10",
        "removeitem 1 count 9",
        "removeitem 0 count 9",
    };
    for (const char* line : expected)
        EXPECT_TRUE(HasGameLine(result, line)) << line << "\n" << result.out;
    // Only the start of the saved text is compared, up to the count of 9 items. The 4 is the turn
    // the well was last used, and the owner is saved as elves although the script wrote Elves.
    EXPECT_NE(result.out.find("save ac_entre_turn 4 -1; ac_playside_map \"elves\";unicname \"Old Well\"; ac_items 9,"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"shop3\" kind 5 type \"powernode\" hex 3 entrance 3 owner \"empire\""),
              std::string::npos)
        << "the turn gives the well the owner of its land\n" << result.out;
    // Of the empire's objects only its capital pays: gold, stone and life mana.
    EXPECT_NE(result.out.find("income \"empire\" 100 20 0 5 0 0 0 0"), std::string::npos) << result.out;
}

TEST(ZptoolGameMission, ScriptsCountANeutralTownsTurnsAndCaptureIt)
{
    TempDir folder;
    // The script has to follow the town's changing name. After the third upgrade it is
    // map_neutrals_town2147, after the sixth map_neutrals_town3147, and once Aldric has taken it
    // map_neutrals_town1147 again. A verb added or left out in between would make a later line
    // name a town that is not there.
    const std::string script = folder.Write("towns.game", R"(mission Resources/Maps/mission_vale.scene
garrison map_empire_capital62
garrison map_neutrals_town1147
upgrade map_neutrals_town1147
upgrade map_neutrals_town1147
upgrade map_neutrals_town1147
upgrade map_neutrals_town2147
upgrade map_neutrals_town2147
upgrade map_neutrals_town2147
upgrade map_empire_capital62
use map_neutrals_town3147 aldric
towns
upgrade map_neutrals_town1147
)");
    const ToolResult result = RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    // The sample's thresholds are 3, 6, 10 and 15 turns for levels 2 to 5
    // (system.ini): the counter starts at 1 with the first counted turn, a
    // new level renames the town after the hex object of its level, and a
    // capital never counts. Aldric takes the free town: it falls back to
    // level 1 with its counter at 1 and he leads it.
    const std::vector<std::string> expected = {
        "garrison empire_garrison",
        "garrison -",
        "town level 1 counter 2 changed 0",
        "town level 1 counter 3 changed 0",
        "town level 2 counter 4 changed 1",
        "town level 2 counter 5 changed 0",
        "town level 2 counter 6 changed 0",
        "town level 3 counter 7 changed 1",
        "town level 1 counter 0 changed 0",
        "use 1",
        "town 1 \"map_neutrals_town1147\" hex 147 side \"empire\" level 1 capital 0 locked 0 leader \"aldric\" "
        "garrison -",
        "town level 1 counter 2 changed 0",
    };
    // A level is gained when the counter passes its threshold, not when it reaches it: at 3 the
    // town is still level 1 and at 4 it is level 2, at 6 still level 2 and at 7 level 3.
    std::vector<std::string> lines;
    // The towns verb lists all three towns, so the lines of the two capitals, 0 and 2, are taken
    // out. The upgrade answers begin with "town level" and pass that filter.
    for (const std::string& line : GameLines(result.out))
        if (line.rfind("garrison ", 0) == 0 || line.rfind("town ", 0) == 0 || line.rfind("use ", 0) == 0)
            if (line.rfind("town 0 ", 0) != 0 && line.rfind("town 2 ", 0) != 0)
                lines.push_back(line);
    // The lists are compared as a whole, so order and repeats count here. That is needed because
    // the same answer, level 1 with counter 2, must come both at the first upgrade and again after
    // the capture.
    EXPECT_EQ(lines, expected) << result.out;
}

} // namespace
