// The front end through zptool screens over the headless game: the walk from
// the main menu through the new-game page and the campaign selection to the
// mission loading screen's completion and the world map; the load entry
// with and without a saved game; the quit answers; the credits clip; the
// screens' verbs (pic, bar, version, query of a window no screen holds); and
// the main menu and the mission loading screen drawn as their references.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes the script to a file in a temporary folder and runs it with "zptool screens run" on the
// sample program. The folder is a local object, so it is still there while the tool reads the
// script. The options are appended without quoting, so one string may carry several of them; a
// path with spaces would have to be quoted by the caller.
ToolResult RunFrontEnd(const std::string& script, const std::string& options = "--bare")
{
    TempDir dir;
    const std::string file = dir.Write("front.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " " + options);
}

// Whether the lines appear in this order (others may stand between them).
::testing::AssertionResult InOrder(const std::string& out, const std::vector<std::string>& lines)
{
    // The search only moves forward: each expected line is looked for after the one matched before
    // it, and lines in between are passed over. This is how a test can ask for the same control
    // hidden first and shown later.
    const std::vector<std::string> got = OutputLines(out);
    size_t at = 0;
    for (const std::string& line : lines)
    {
        while (at < got.size() && got[at] != line)
            ++at;
        // The line reported here may still stand earlier in the output; it is missing only after
        // its predecessor, which is why the whole output is printed along with it.
        if (at == got.size())
            return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << out;
        // Steps past the matched line, so an expected line listed twice needs two lines in the
        // output.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The save folder of the game that zptool runs: under the documents folder
// the test binary gives its zptool runs.
std::string SaveFolder()
{
    // Without the variable the path begins at the root of the file system, so a caller that
    // creates the folder has to check the variable first.
    const char* documents = std::getenv("ZPTOOL_DOCUMENTS");
    return std::string(documents ? documents : "") + "/My Games/Morvain Quorlith/Save";
}

} // namespace

TEST(ZptoolFrontEnd, FromTheMainMenuToTheMissionsContinueControlAndTheWorldMap)
{
    // The control 34543534 is asked for twice with ten frames between: it must be hidden when the
    // loading screen opens and shown once the loading is done. Only then does the script click it,
    // and the 30 frames after the click give the world map time to take over before the state is
    // printed.
    const ToolResult r = RunFrontEnd("text 1008\n"
                                     "click 1000\n"
                                     "query 1010\n"
                                     "click 1010\n"
                                     "frames 30\n"
                                     "text 5009\n"
                                     "pic 5006\n"
                                     "text 5014\n"
                                     "pic 5013\n"
                                     "click 5005\n"
                                     "query 34543534\n"
                                     "frames 10\n"
                                     "query 34543534\n"
                                     "query 56001\n"
                                     "bar 56001\n"
                                     "click 34543534\n"
                                     "frames 30\n"
                                     "state\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {
                                   "open MainMenu",
                                   "mode 1",
                                   "text 1008 \"Version: 1.00\"",
                                   "query 1010 shown 1 enabled 1",
                                   "close MainMenu",
                                   "open SelectCompany",
                                   "text 5009 \"Lord Warrior\"",
                                   "pic 5006 \"Resources\\Interface\\signs\\warrior.t\"",
                                   "text 5014 \"Easy\"",
                                   "pic 5013 \"Resources\\Interface\\signs\\sign_difficulty_easy.t\"",
                                   "close SelectCompany",
                                   "open MRVProgressLoading",
                                   "query 34543534 shown 0 enabled 1",
                                   "query 34543534 shown 1 enabled 1",
                                   "query 56001 shown 0 enabled 1",
                                   "close MRVProgressLoading",
                                   "mode 2",
                                   // The mission's start pays the empire's capital's income.
                                   "state mode 2 turn 1 side empire gold 100",
                               }));
    // The bar stops short of its maximum.
    const size_t bar = r.out.find("bar 56001 pos ");
    // This has to stop the test: the offset is added to the text pointer below, and npos would
    // point outside the output.
    ASSERT_NE(bar, std::string::npos) << r.out;
    unsigned position = 0, maximum = 0;
    // Two conversions mean that both numbers were read; with fewer, the zeros set above would be
    // compared instead.
    ASSERT_EQ(std::sscanf(r.out.c_str() + bar, "bar 56001 pos %u max %u", &position, &maximum), 2);
    // The bar ends exactly one step below its maximum, so a maximum of 100 would go with position
    // 99. Adding to the position rather than subtracting from the maximum avoids unsigned
    // wrap-around at a maximum of 0.
    EXPECT_EQ(position + 1, maximum);
}

TEST(ZptoolFrontEnd, BackFromTheCampaignSelectionLandsOnTheNewGamePage)
{
    // Two steps back are walked. The first escape leaves the campaign selection and must land on
    // the page that holds 1010, not on the page with 1000; the second goes from there to the page
    // with 1000.
    const ToolResult r = RunFrontEnd("click 1000\n"
                                     "click 1010\n"
                                     "frames 30\n"
                                     "escape\n"
                                     "frames 30\n"
                                     "query 1010\n"
                                     "escape\n"
                                     "query 1000\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // "open MainMenu" is looked for after "close SelectCompany", so the menu's first opening at
    // the start of the run cannot satisfy it.
    EXPECT_TRUE(InOrder(r.out, {"open SelectCompany", "close SelectCompany", "open MainMenu",
                                "query 1010 shown 1 enabled 1", "query 1000 shown 1 enabled 1"}));
}

TEST(ZptoolFrontEnd, TheLoadEntryIsEnabledOnlyWithASavedGame)
{
    // This half relies on a save folder without saved games, and so on the test removing its own
    // file further down.
    const ToolResult without = RunFrontEnd("query 1001\n");
    ASSERT_EQ(without.code, 0) << without.err;
    EXPECT_TRUE(InOrder(without.out, {"query 1001 shown 1 enabled 0"}));

    const std::string folder = SaveFolder();
    // Checked before anything is created, since SaveFolder falls back to a path at the root when
    // the variable is unset.
    ASSERT_NE(std::getenv("ZPTOOL_DOCUMENTS"), nullptr);
    // With -p the command also succeeds when the folder is already there. The quoting is needed
    // because the path contains spaces.
    ASSERT_EQ(std::system(("mkdir -p " + ShellQuote(folder)).c_str()), 0);
    {
        // The file must be closed before the second run starts, because the written text may sit
        // in the stream's buffer until then.
        FILE* save = std::fopen((folder + "/front.dat").c_str(), "wb");
        ASSERT_NE(save, nullptr);
        std::fputs("turn 1;\n", save);
        std::fclose(save);
    }
    const ToolResult with = RunFrontEnd("query 1001\n");
    // Removed before the results are checked: a failing ASSERT leaves the test at once, and a save
    // left behind would enable the load entry in a later run.
    std::remove((folder + "/front.dat").c_str());
    ASSERT_EQ(with.code, 0) << with.err;
    EXPECT_TRUE(InOrder(with.out, {"query 1001 shown 1 enabled 1"}));
}

TEST(ZptoolFrontEnd, OnlyYesToTheQuitQuestionAsksTheKernelToQuit)
{
    // Both answers run the same script, so the only difference looked for is whether the quit
    // request appears.
    const struct
    {
        int answer;
        bool quits;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // The echo after the answer shows that the script runs on to its end in both cases, even
        // after a yes.
        const ToolResult r = RunFrontEnd("escape\nanswer " + std::to_string(c.answer) + "\necho done\n");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(InOrder(r.out, {"box 2 \"Quit\" \"Do you really want to quit the game?\"",
                                    "boxanswer " + std::to_string(c.answer), "done"}));
        // The line breaks on both sides make this match a whole line. The question's own text
        // contains "quit" too and must not count.
        EXPECT_EQ(r.out.find("\nquit\n") != std::string::npos, c.quits) << r.out;
    }
}

TEST(ZptoolFrontEnd, TheCreditsPlayAboveTheMenuAndGiveItBackItsMode)
{
    // Nothing is pressed after the click on the credits entry: the clip has to end by itself
    // within the 130 frames. Mode 16 holds while it plays, and mode 1 must be back before the
    // state is printed.
    const ToolResult r = RunFrontEnd("click 1003\nframes 30\nframes 100\nstate\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {"open Credits", "top Credits", "mode 16", "close Credits", "top MainMenu", "mode 1",
                                "state mode 1 turn 0 side empire gold 0"}));
    // InOrder passes over extra lines, so it would not notice the menu being closed and opened
    // again; this search does.
    EXPECT_EQ(r.out.find("close MainMenu"), std::string::npos) << r.out;
}

TEST(ZptoolFrontEnd, TheVersionQueryAndPictureVerbsReportWhatTheScreensHold)
{
    // Asking "query" for a window that no screen holds is a normal result, "none", and the script
    // goes on with exit code 0. The "pic" verb treats the same window as an error, as the second
    // run shows.
    const ToolResult r = RunFrontEnd("version 12\n"
                                     "msg MainMenu u 0\n"
                                     "text 1008\n"
                                     "query 5005\n"
                                     "pic 1000\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {"text 1008 \"Version: 1.12\"", "query 5005 none",
                                "pic 1000 \"Resources\\Interface\\Gui\\button.t\""}));
    // The script stops with exit code 1, and the message, which names the script line, is read
    // from the standard output rather than the error stream.
    const ToolResult bad = RunFrontEnd("pic 5005\n");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("error line 1: no window 5005"), std::string::npos) << bad.out;
}

TEST(ZptoolFrontEnd, TheMainMenuAndTheMissionLoadingScreenDrawAsTheirReferences)
{
    // An empty script draws the menu as it opens. The other case walks to the loading screen with
    // presses first, so its picture also depends on those controls still leading there.
    const struct
    {
        const char* reference;
        const char* script;
    } cases[] = {
        {"mainmenu_640x512.png", ""},
        // The campaign's first mission as it loads: its briefing's picture.
        {"mission_loading_640x512.png", "press 1000\npress 1010\nframes 30\npress 5005\nframes 30\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        TempDir dir;
        const std::string out = dir.File("shot.png");
        const std::string script = dir.Write("shot.txt", c.script);
        const ToolResult r = RunZptool("screens", "shot MainMenu --bare --size 640x512 --frames 5 --script " +
                                                      ShellQuote(script) + " --program " + SampleProgram() +
                                                      " --out " + ShellQuote(out));
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        PngImage shot, expected;
        std::string error;
        // Reading the picture back shows that a valid file was written, which the exit code alone
        // does not.
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/" + c.reference, expected, error)) << error;
        const int difference = MaxChannelDifference(shot, expected);
        EXPECT_GE(difference, 0);
        // Small drawing differences are tolerated: a channel may be off by up to 8 of its 255
        // steps. A negative result is refused by the check above, so it cannot pass as a small
        // difference.
        EXPECT_LE(difference, 8);
    }
}
