// zptool screens over the headless core with the GUI: the list of the game's
// screens, the lookup by name, a yes/no box answered through a script, the
// popup rule and the set-up verbs, bad lines, and one screen drawn.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ToolResult RunScreensScript(const std::string& script, const std::string& options = "")
{
    TempDir dir;
    const std::string file = dir.Write("screens.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() +
                                    (options.empty() ? "" : " " + options));
}

} // namespace

TEST(ZptoolScreens, ListShowsEveryScreenWithTheOrderOnePairLast)
{
    const ToolResult r = RunZptool("screens", "list --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 59u) << r.out;
    // The lobby screens, the boxes and the pause box come last in the game's
    // table, so first here.
    EXPECT_EQ(lines.front(), "WaitPlayerBoxInterface");
    EXPECT_EQ(lines[5], "NetMissionLobbyInterface");
    EXPECT_EQ(lines[6], "PauseBoxInterface");
    EXPECT_EQ(lines[7], "WorldMapInterface");
    EXPECT_EQ(lines[55], "AdvSoundInterface");
    EXPECT_EQ(lines[56], "SkillInfo2");
    EXPECT_EQ(lines[57], "SkillInfo");
    EXPECT_EQ(lines[58], "screens 58");
}

TEST(ZptoolScreens, FindAnswersWithTheRegisteredName)
{
    struct Case
    {
        const char* name;
        int code;
        const char* out;
    } cases[] = {
        {"messageboxinterface", 0, "found MessageBoxInterface\n"},
        {"SKILLINFO2", 0, "found SkillInfo2\n"},
        {"SkillInfo", 0, "found SkillInfo\n"},
        {"NoSuchScreen", 1, "none\n"},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("find ") + c.name + " --program " + SampleProgram());
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

TEST(ZptoolScreens, AYesNoBoxAnswersThroughTheScript)
{
    const ToolResult r = RunScreensScript("msg MessageBoxInterface ssuu \"Quit?\" \"Really quit?\" 2 0\n"
                                          "open MessageBoxInterface\n"
                                          "text 10005\n"
                                          "query 10002\n"
                                          "answer 0\n"
                                          "msg MessageBoxInterface ssuu \"Again?\" \"Once more?\" 2 0\n"
                                          "open MessageBoxInterface\n"
                                          "answer 1\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    const std::vector<std::string> expected = {
        "open MainMenu", "top MainMenu", "mode 1",
        "= 1",
        "open MessageBoxInterface", "top MessageBoxInterface", "box 2 \"Quit?\" \"Really quit?\"",
        "text 10005 \"Really quit?\"",
        "query 10002 shown 1 enabled 1",
        "close MessageBoxInterface", "top MainMenu", "boxanswer 0",
    };
    ASSERT_GE(lines.size(), expected.size()) << r.out;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i << "\n" << r.out;
    // The second box is asked and answered yes once the first has closed.
    bool asked = false, answered = false;
    for (const std::string& line : lines)
    {
        asked = asked || line == "box 2 \"Again?\" \"Once more?\"";
        answered = answered || (asked && line == "boxanswer 1");
    }
    EXPECT_TRUE(answered) << r.out;
}

TEST(ZptoolScreens, ASecondRequestWhileABoxIsShownIsRefusedWithAWarning)
{
    const ToolResult r = RunScreensScript("msg MessageBoxInterface ssuu \"First\" \"One\" 1 0\n"
                                          "open MessageBoxInterface\n"
                                          "msg MessageBoxInterface ssuu \"Second\" \"Two\" 1 0\n"
                                          "text 10004\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_GE(lines.size(), 4u);
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail[0], "= 0") << r.out;
    EXPECT_EQ(tail[1].rfind("warn \"message box:", 0), 0u) << r.out;
    EXPECT_EQ(tail[2], "text 10004 \"First\"") << r.out;
}

TEST(ZptoolScreens, TheBusyWorldMapOpensOnlyThePopups)
{
    const ToolResult r = RunScreensScript("mode 2\n"
                                          "busy 1\n"
                                          "openi OptionsInterface 1\n"
                                          "openi HelpInterface 1\n"
                                          "escape\n"
                                          "openi OptionsInterface 0\n",
                                          "--bare");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string expected = "open WorldMapInterface\ntop WorldMapInterface\nmode 2\n"
                                 "close MainMenu\nclose WorldMapInterface\ntop none\n"
                                 "= 0\n"
                                 "= 1\nopen HelpInterface\ntop HelpInterface\n"
                                 "close HelpInterface\ntop none\n"
                                 // The help played its first topic; closing stops it.
                                 "script \"Video Complete\" \"\" \"Intro.wmv\" 0\n"
                                 "= 1\nopen OptionsInterface\ntop OptionsInterface\n";
    ASSERT_NE(r.out.find(expected), std::string::npos) << r.out;
}

TEST(ZptoolScreens, SetUpVerbsChangeTheGameTheStateShows)
{
    const ToolResult r = RunScreensScript("gold 250\nturn 4\nunit hero empire_knight hex 5\nhp hero 3\n"
                                          "select hero\nmode 2\nstate\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("state mode 2 turn 4 side empire gold 250\n"), std::string::npos) << r.out;
}

TEST(ZptoolScreens, BadLinesStopTheRun)
{
    for (const char* line : {"open", "msg MessageBoxInterface sq \"a\" 1", "click 99999", "answer 7", "frobnicate",
                             "msg MessageBoxInterface ss \"only one\"", "unit hero no_such_description"})
    {
        const ToolResult r = RunScreensScript(std::string("echo before\n") + line + "\necho after\n");
        EXPECT_EQ(r.code, 1) << line;
        EXPECT_NE(r.out.find("error line 2: "), std::string::npos) << line << ": " << r.out;
        EXPECT_EQ(r.out.find("after"), std::string::npos) << line;
    }
}

TEST(ZptoolScreens, ShotDrawsTheBoxTheMessageFilled)
{
    TempDir dir;
    const std::string png = dir.Path() + "/box.png";
    const ToolResult r = RunZptool("screens", "shot MessageBoxInterface --program " + SampleProgram() +
                                                  " --size 640x512 --msg ssuu Quit? " + ShellQuote("Really quit?") +
                                                  " 2 0 --out " + ShellQuote(png));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("= 1\nopen MessageBoxInterface\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("box 2 \"Quit?\" \"Really quit?\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ntop MessageBoxInterface\n"), std::string::npos) << r.out;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(png, picture, error)) << error;
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 512u);
    // The box stands in the middle: its pixels differ from the corner's
    // clear colour.
    EXPECT_NE(PngPixel(picture, 320, 256), PngPixel(picture, 2, 2));
}

TEST(ZptoolScreens, AScreenThatRefusesToOpenIsNamed)
{
    TempDir dir;
    const ToolResult r = RunZptool("screens", "shot MessageBoxInterface --program " + SampleProgram() +
                                                  " --size 320x256 --out " + ShellQuote(dir.Path() + "/none.png"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // A box without a request has type 1 and no texts: it opens empty.
    EXPECT_NE(r.out.find("MessageBoxInterface"), std::string::npos) << r.out;
    const ToolResult bad = RunZptool("screens", "shot MessageBoxInterface --program " + SampleProgram() +
                                                    " --msg ssuu A B 9 0 --out " + ShellQuote(dir.Path() + "/bad.png"));
    ASSERT_EQ(bad.code, 0) << bad.out << bad.err;
    EXPECT_NE(bad.out.find("refused MessageBoxInterface\n"), std::string::npos) << bad.out;
}
