// "zptool game" and "zptool core" over the sample mission: the land of each
// race grows from its guards and towns turn by turn, and the respawn point,
// dungeon and magic zone act on their turns.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks how land, respawn points, dungeons and magic zones change by running the tool over the
// sample mission and reading what it prints. A test runs a verb script from its own temporary
// folder, or "load" without one, asserts exit code 0 and then picks its answers out of the output
// by their opening words. The picked lines keep their printed order, so their indexes follow the
// order of the script's verbs. No state passes between tests, as each starts a new tool run.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // A search back from position 0 can match at the line's front only, so a line that merely
    // contains the prefix is left out. The space that ends a prefix counts: "land " does not pick
    // up "landradius 3".
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Returns the exit code unchecked, so callers assert it before they read the lines. The folder
// stays the caller's and outlives the run.
ToolResult RunGameScript(TempDir& folder, const std::string& text)
{
    const std::string script = folder.Write("run.game", text);
    return RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
}

// Counts over the whole line, its leading word included: "owners " holds one 'n' and no 'l'. That
// extra 'n' is in both lines of a comparison, so it does not change which is greater. Upper and
// lower case are counted apart.
size_t CountOf(const std::string& text, char c)
{
    return size_t(std::count(text.begin(), text.end(), c));
}

// Takes the owners before any land turn, after one and after two, then runs two more turns, so the
// last three radii are read after four. That is enough for a source to go from 3 to a maximum of
// 6.
TEST(ZptoolGameLand, TheSampleMissionsLandGrowsFromItsGuardsAndTownsTurnByTurn)
{
    TempDir folder;
    const ToolResult result = RunGameScript(folder, R"(mission Resources/Maps/mission_vale.scene
owners
landradius empire_guardian
landradius map_legions_capital202
landturn
owners
landturn
owners
landturn
landturn
landradius empire_guardian
landradius map_legions_capital202
landradius legions_guardian
)");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> owners = LinesStarting(result.out, "owners ");
    ASSERT_EQ(owners.size(), 3u) << result.out;
    for (const std::string& line : owners)
        EXPECT_EQ(line.size(), std::string("owners ").size() + 20u * 14u) << line;
    // The legions' land spreads into the neutral land beside it each turn.
    EXPECT_LT(CountOf(owners[0], 'l'), CountOf(owners[1], 'l'));
    EXPECT_LT(CountOf(owners[1], 'l'), CountOf(owners[2], 'l'));
    EXPECT_GT(CountOf(owners[0], 'n'), CountOf(owners[2], 'n'));
    // Sources start at radius 3 and stop at their level's maximum in
    // system.ini: a level 2 guard at 4, a capital at 6, a level 4 guard at 6.
    const std::vector<std::string> radii = LinesStarting(result.out, "landradius ");
    EXPECT_EQ(radii, (std::vector<std::string>{"landradius 3", "landradius 3", "landradius 4", "landradius 6",
                                               "landradius 6"}))
        << result.out;
}

TEST(ZptoolGameLand, LoadPrintsEachRacesLandAndTheTurnObjectsState)
{
    const ToolResult result =
        RunZptool("game", "load Resources/Maps/mission_vale.scene --data " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> land = LinesStarting(result.out, "land ");
    ASSERT_EQ(land.size(), 6u) << result.out;
    // The order is the tool's print order, as line i must begin with name i.
    const char* const races[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};
    int total = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        const std::string prefix = std::string("land ") + races[i] + " ";
        ASSERT_EQ(land[i].rfind(prefix, 0), 0u) << land[i];
        total += std::stoi(land[i].substr(prefix.size()));
    }
    EXPECT_EQ(total, 20 * 14) << "every hex has one owner";
    // The mission start ran the objects' first turn.
    EXPECT_EQ(LinesStarting(result.out, "resp \"respawn_point141\" count 0 counter 1 waiting 1").size(), 1u)
        << result.out;
    EXPECT_EQ(LinesStarting(result.out, "guard \"dungeon246\" unit \"guard-2\" parties 2").size(), 1u)
        << result.out;
}

TEST(ZptoolGameLand, TheLandVerbsAnswer)
{
    TempDir folder;
    // The order of the verbs matters: kinds is read after paint and owners after attach, so "3331"
    // shows hexes 0 to 2 painted and hex 3 still at 1, and "EEEe" shows the owners taken from
    // that. Repeating a terraform answers 0, and so does a race that is not among the six, without
    // failing the run.
    const ToolResult result = RunGameScript(folder, R"(mission Resources/Maps/mission_vale.scene
paint 0-2 3
kinds
attach
owners
source aldric
landradius aldric 1
visible empire
terraform elves 0 1
terraform elves 0 1
terraform orcs 0 1
logicmap
)");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> kinds = LinesStarting(result.out, "kinds ");
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].substr(0, 10), "kinds 3331");
    const std::vector<std::string> owners = LinesStarting(result.out, "owners ");
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners[0].substr(0, 11), "owners EEEe") << "attach takes the painted land";
    EXPECT_EQ(LinesStarting(result.out, "landradius "), std::vector<std::string>{"landradius 1"});
    const std::vector<std::string> visible = LinesStarting(result.out, "visible ");
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_NE(visible[0], "visible -");
    EXPECT_EQ(LinesStarting(result.out, "terraform "),
              (std::vector<std::string>{"terraform 1", "terraform 0", "terraform 0"}));
    const std::vector<std::string> layers = LinesStarting(result.out, "layer ");
    ASSERT_EQ(layers.size(), 6u) << result.out;
    EXPECT_EQ(layers[3].rfind("layer legions @", 0), 0u);
    // 280 hexes, two hex digits each.
    EXPECT_EQ(layers[3].size(), std::string("layer legions @").size() + 560u) << layers[3];
    EXPECT_EQ(LinesStarting(result.out, "logic_map {").size(), 1u);
}

// The five updates go on from the counter of 1 left by the mission start. The first raises the
// count to 1 and clears the counter, the next three bring it to 1, 2 and 3, and the fifth raises
// the count to 2. The race flags follow the order of the "land" lines, so the closing 0 is the
// undead.
TEST(ZptoolGameLand, TheRespawnPointDungeonAndMagicZoneActOnTheirTurns)
{
    TempDir folder;
    const ToolResult result = RunGameScript(folder, R"(mission Resources/Maps/mission_vale.scene
srand 5
races magic_zone215
usable dungeon246
guard dungeon246
reward dungeon246
turnupdate respawn_point141
turnupdate respawn_point141
turnupdate respawn_point141
turnupdate respawn_point141
turnupdate respawn_point141
sidechange empire legions
step aldric 215
)");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The zone's description: every race but the undead.
    EXPECT_EQ(LinesStarting(result.out, "races "), std::vector<std::string>{"races 111110"});
    // The mission start ran the first turn: the dungeon has its guard.
    EXPECT_EQ(LinesStarting(result.out, "usable "), std::vector<std::string>{"usable 1"});
    EXPECT_EQ(LinesStarting(result.out, "guard \"guard-2\""), std::vector<std::string>{"guard \"guard-2\""});
    const std::vector<std::string> reward = LinesStarting(result.out, "reward ");
    ASSERT_EQ(reward.size(), 1u);
    EXPECT_NE(reward[0], "reward none");
    // first_resp 2 (one turn counted at the mission start), next_resp 3.
    EXPECT_EQ(LinesStarting(result.out, "resp count "),
              (std::vector<std::string>{"resp count 1 counter 0 waiting 0", "resp count 1 counter 1 waiting 0",
                                        "resp count 1 counter 2 waiting 0", "resp count 1 counter 3 waiting 0",
                                        "resp count 2 counter 0 waiting 0"}))
        << result.out;
    EXPECT_EQ(LinesStarting(result.out, "step "), std::vector<std::string>{"step -"}) << "the zone acts at side begin";
}

TEST(ZptoolGameLand, TheCoresTurnStartGrowsTheLegionsLand)
{
    TempDir folder;
    const std::string script = folder.Write("run.core", R"(new resources\maps\mission_vale.scene 0 1
events
startturn
events
startturn
events
)");
    const ToolResult result = RunZptool("core", "run " + ShellQuote(script) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The share is the last word of its event line. The strict rise checked below also means that
    // no event may appear in two listings, since its share would then be compared with itself.
    std::vector<int> shares;
    for (const std::string& line : LinesStarting(result.out, "event \"Land Number\" \"legions\""))
        shares.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(shares.size(), 3u) << result.out;
    EXPECT_LT(shares[0], shares[1]);
    EXPECT_LT(shares[1], shares[2]);
}

} // namespace
