// zptool net countdown, gameseq and session: the mission lobby's rules as
// the verbs print them, and the maps a session finds.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expected counts fit the time left divided by the period and rounded up: at 1.9 s, 8.1 / 2 =
// 4.05 gives 5, and at 9.99 s the last sliver still gives 1. Past the delay, at 25 s, the count
// stays 0.
TEST(ZptoolNetLobby, CountdownNeverNegative)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        // The defaults (10 s delay, 2 s period) count 5, 4, 3, 2, 1, 0.
        {"--at 0 2 4 6 8 10", "countdown 0 5\ncountdown 2 4\ncountdown 4 3\ncountdown 6 2\ncountdown 8 1\n"
                              "countdown 10 0\n"},
        {"--at 1.9 9.99 25", "countdown 1.9 5\ncountdown 9.99 1\ncountdown 25 0\n"},
        {"--at 0 2.5 --set NetworkStartDelay=5 --set NetworkCountdownPeriod=1", "countdown 0 5\ncountdown 2.5 3\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("net countdown", c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
    // A setting name the tool doesn't know must fail the run, so it stands outside the table,
    // whose cases all expect exit code 0.
    EXPECT_NE(RunZptool("net countdown", "--at 1 --set NoSuchSetting=1").code, 0);
}

TEST(ZptoolNetLobby, GameSequenceArrivals)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    // Each arrival ends with one history line, and 0-0 means nothing is stored yet. With last 4,
    // number 7 is held until 6 fills the gap, then both are stored in order. A repeated 2 is held
    // twice; once 1 arrives, the first copy is stored and the second ignored.
    const Case cases[] = {
        {"--last 4 --arrive 5,7,6", "store 5\nhistory 5-5\nhold 7\nhistory 5-5\nstore 6\nstore 7\nhistory 5-7\n"},
        {"--last 4 --arrive 4,5,5", "ignore 4\nhistory 0-0\nstore 5\nhistory 5-5\nignore 5\nhistory 5-5\n"},
        {"--last 0 --arrive 2,2,1", "hold 2\nhistory 0-0\nhold 2\nhistory 0-0\nstore 1\nstore 2\nignore 2\n"
                                    "history 1-2\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("net gameseq", c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
    // One entry that is no number fails the run, even though the 2 before it is valid.
    EXPECT_NE(RunZptool("net gameseq", "--last 1 --arrive 2,x").code, 0);
}

TEST(ZptoolNetLobby, SessionOfThreeUsersStartsOnTheHub)
{
    TempDir dir;
    // The order of the requests matters: bert takes elves first, so carl's request for the same
    // race is refused and he falls back to undead. Anna gets no ready line, yet is expected as
    // ready. The wait of 12 s outlasts the default 10 s delay, so the second countdown reads 0.
    const std::string script = dir.Write("three.txt", "catalogue mp_sample empire,elves,undead\n"
                                                      "user anna\nuser bert\nuser carl\n"
                                                      "create anna mp_sample\njoin bert\njoin carl\n"
                                                      "request bert playside elves\n"
                                                      "request carl playside elves\n"
                                                      "request carl playside undead\n"
                                                      "request anna playside empire\n"
                                                      "ready bert\nready carl\n"
                                                      "start anna\ncountdown anna\nwait 12\n"
                                                      "countdown anna\nsetup carl\n");
    ToolResult result = RunZptool("net session", ShellQuote(script));
    // Stops here on failure, since the searches below would only repeat it.
    ASSERT_EQ(result.code, 0) << result.err;
    // Each line is searched for on its own, so their order and any extra output are not checked.
    for (const char* line : {"created anna mp_sample\n", "joined bert\n", "joined carl\n",
                             "carl: net_race_not_available\n", "countdown anna 5\n", "countdown anna 0\n",
                             "side empire human anna ready 1 outsider 0\n", "side elves human bert ready 1 outsider 0\n",
                             "side undead human carl ready 1 outsider 0\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    size_t started = 0;
    // Resuming one character past each match keeps the search moving; the total must be three, one
    // per user in the script.
    for (size_t at = result.out.find("started "); at != std::string::npos; at = result.out.find("started ", at + 1))
        ++started;
    EXPECT_EQ(started, 3u) << result.out;
    // A script with an unknown verb must fail, even after a valid line.
    EXPECT_NE(RunZptool("net session", ShellQuote(dir.Write("bad.txt", "user anna\njump anna\n"))).code, 0);
}

TEST(ZptoolNetLobby, SessionMapsAreTheCatalogueLinesThenTheProgramsMaps)
{
    struct Case
    {
        const char* script;
        const char* out;
    };
    // Put before each case's script, so bert is declared even where he never joins.
    const char* const pair = "user anna\nuser bert\n";
    const Case cases[] = {
        // The program's own network map: three sides, one free.
        {"create anna mp_sample\njoin bert\nsetup anna\n",
         "created anna mp_sample\njoined bert\nside - human anna ready 1 outsider 0\n"
         "side - human bert ready 0 outsider 0\nside - free - ready 1 outsider 0\n"},
        // Found without regard to case, as the game finds it.
        {"create anna MP_Sample\n", "created anna mp_sample\n"},
        // A catalogue line comes first: its two races, not the file's three.
        {"catalogue mp_sample empire,elves\ncreate anna mp_sample\njoin bert\nsetup anna\n",
         "created anna mp_sample\njoined bert\nside - human anna ready 1 outsider 0\n"
         "side - human bert ready 0 outsider 0\n"},
        // The owner moves the lobby to the program's one-side map: bert is
        // left outside; a map of neither stays unknown.
        {"create anna mp_sample\njoin bert\nrequest anna map hotseat_sample\nrequest anna map nowhere\n"
         "setup anna\n",
         "created anna mp_sample\njoined bert\nanna: net_unknown_map\nside - human anna ready 1 outsider 0\n"
         "side - human bert ready 0 outsider 1\n"},
        {"create anna nowhere\n", "anna: net_unknown_map\n"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const std::string script = dir.Write("maps.txt", std::string(pair) + c.script);
        ToolResult result = RunZptool("net session", ShellQuote(script) + " --program " + SampleProgram());
        // A refused request such as net_unknown_map is ordinary output: the exit code stays 0.
        EXPECT_EQ(result.code, 0) << c.script << result.err;
        // The whole output is compared, so an extra, missing or reordered side line fails the
        // case.
        EXPECT_EQ(result.out, c.out) << c.script;
    }
}

} // namespace
