// "zptool core" verbs of starting games over the sample data and small
// files.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds command lines for the tool's core command, runs them and compares the printed text with
// fixed lines, so a change of wording, order or number format fails here. A test requires exit
// code 0 from RunZptool before it splits the output with OutputLines and looks at single lines.
// Input comes from the sample data behind SampleProgram() or from small files that the test writes
// into its own TempDir before the run. The tests share no state, so their order doesn't matter.
TEST(ZptoolCoreStart, SampleCampaignsListBothWithTheirMissions)
{
    // The path given to --find differs from the listed one in case and slash direction, yet must
    // find world_campaign. The second --order pair holds a name that no campaign has; it still
    // prints "order 1" and must not fail the run.
    ToolResult r = RunZptool("core", "campaigns --program " + SampleProgram() +
                                         " --find 'RESOURCES/maps/World_Small.scene' --order world_campaign vale_campaign"
                                         " --order vale_campaign unknown");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{
                                      "campaign 0 vale_campaign end 1 enabled 1 next world_campaign missions 1",
                                      "campaign 1 world_campaign end 2 enabled 1 next - missions 1",
                                      "mission 0 0 resources\\maps\\mission_vale.scene",
                                      "mission 1 0 resources\\maps\\world_small.scene",
                                      "found world_campaign 0",
                                      "order 1",
                                      "order 1",
                                  }));
}

TEST(ZptoolCoreStart, SampleMissionHeader)
{
    ToolResult r = RunZptool("core", "saveinfo 'resources\\maps\\mission_vale.scene' --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out),
              (std::vector<std::string>{"saveinfo 1",
                                        "player \"empire\" briefing \"Briefing_Vale\" icon "
                                        "\"resources\\maps\\single_game_icon.t\" video \"\" mission \"Mission_Vale\" "
                                        "scene \"\" kind 0 turn 0 time set"}));
    // Only the capital S of the extension differs from the first call. The answer turns to
    // "saveinfo 0" while the exit code stays 0, so callers have to read the printed flag to notice
    // an unrecognised file.
    r = RunZptool("core", "saveinfo 'resources\\maps\\mission_vale.Scene' --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out)[0], "saveinfo 0");
}

TEST(ZptoolCoreStart, NetworkSaveHeaderWithABadNetworkId)
{
    TempDir dir;
    // Ann's net_id has 21 digits, more than an unsigned 64-bit number can hold (at most 20
    // digits), while Bob's 17 digits fit. Bob has no lord_type, and the closing save_icon has
    // neither value nor semicolon, so the reader's fallbacks are exercised too.
    const std::string save = dir.Write("My Games/Morvain Quorlith/Save/net.dat", "scene_name \"resources\\maps\\mission_vale.scene\";\n"
                                                  "playerside \"Elves\";\nturn 3;\nsinglemap 1;\nmultiplayer_game;\n"
                                                  "lobby_attribute \"speed\" \"fast\";\n"
                                                  "network_player\n{\n\tname \"Ann\";\n\trace \"elves\";\n"
                                                  "\tnet_id \"123456789012345678901\";\n\tlord_type 2;\n}\n"
                                                  "network_player\n{\n\tname \"Bob\";\n\trace \"undead\";\n"
                                                  "\tnet_id \"76561198000000001\";\n}\n"
                                                  "save_icon");
    ToolResult r = RunZptool("core", "saveinfo " + ShellQuote(save) + " --program " + SampleProgram() +
                                         " --documents " + ShellQuote(dir.Path()));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // One message about the id, the saveinfo flag, the header, two players and one lobby attribute
    // make six lines. The count is asserted first because the checks below index up to lines[5].
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_NE(lines[0].find("net_id '123456789012345678901'"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "saveinfo 1");
    // The save names only its scene, so the mission name has to come from that scene. The side is
    // printed in lower case, and the kind is 4 although singlemap is set as well as
    // multiplayer_game.
    EXPECT_EQ(lines[2], "player \"elves\" briefing \"\" icon \"\" video \"\" mission \"Mission_Vale\" scene "
                        "\"resources\\maps\\mission_vale.scene\" kind 4 turn 3 time set");
    // The id that doesn't fit becomes 0, but the player stays in the list with the lord type 2.
    EXPECT_EQ(lines[3], "network_player \"Ann\" \"elves\" 0 2");
    // The missing lord_type comes out as 1.
    EXPECT_EQ(lines[4], "network_player \"Bob\" \"undead\" 76561198000000001 1");
    EXPECT_EQ(lines[5], "lobby \"speed\" \"fast\"");
}

TEST(ZptoolCoreStart, ResourceStringsKeepTheFirstOfARepeatedId)
{
    TempDir dir;
    // Two kinds of repetition are mixed: icon_a returns with the same spelling, and icon_A differs
    // only in case. The first is reported and dropped; the second is kept as an entry of its own.
    // Lookups ignore case and take the earliest entry, so ICON_A gives "a.t" and not "upper.t".
    const std::string file = dir.Write("strings.ini", "icon_a \"a.t\"\n// note\nFont_B \"Arial\"\nicon_a \"other.t\"\n"
                                                      "icon_A \"upper.t\"\n");
    ToolResult r = RunZptool("core", "strings " + ShellQuote(file) + " --get ICON_A --get font_b --get none");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{
                                      "[EE] Dublicate string Id: icon_a",
                                      "string \"icon_a\" \"a.t\"",
                                      "string \"Font_B\" \"Arial\"",
                                      "string \"icon_A\" \"upper.t\"",
                                      "get \"ICON_A\" \"a.t\"",
                                      "get \"font_b\" \"Arial\"",
                                      "get \"none\" none",
                                  }));
}

TEST(ZptoolCoreStart, SavesOfAFolderAndMapNames)
{
    TempDir dir;
    dir.Write("My Games/Morvain Quorlith/Save/first.dat", "turn 2;\nsinglemap 1;\n");
    ToolResult r = RunZptool("core", "saves " + ShellQuote(dir.Path()) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    // The time varies from run to run, so the line is checked only up to the opening quote of the
    // time and, below, from its closing quote on. A result of 0 from rfind with position 0 means
    // that the line starts with this text.
    EXPECT_EQ(lines[0].rfind("save first.dat time \"", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\" kind \"str_singleGame\" turn \"sid_turn 2\""), std::string::npos) << lines[0];

    // A bare name gets the resources folder and the .scene extension, a name with a folder keeps
    // that folder, and another extension is replaced: vale.old becomes vale.scene.
    const struct
    {
        const char* name;
        const char* map;
    } names[] = {{"vale", "map \"resources\\vale.scene\""},
                 {"'maps\\vale'", "map \"maps\\vale.scene\""},
                 {"vale.old", "map \"resources\\vale.scene\""}};
    for (const auto& n : names)
    {
        // The name goes into the command line as it stands, which is why the table entry with a
        // backslash brings its own single quotes.
        r = RunZptool("core", std::string("mapname ") + n.name);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{n.map}) << n.name;
    }
}
