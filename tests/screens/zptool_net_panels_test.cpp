// The in-game network panels through zptool: the turn timer's texts and
// ticks over a countdown, the chat panels of a lobby room's members, and the
// pause box and a chat panel drawn as their references.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZptoolTurnTimer, ShowsEachNewTextAndTicksOnlyOnTheLocalTurn)
{
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"--from 16.5 --dt 0.5 --frames 5",
         "show 0:17\nshow 0:16\nshow 0:15\ntick 0.1000\n"},
        {"--from 16.5 --dt 0.5 --frames 5 --remote", "show 0:17\nshow 0:16\nshow 0:15\n"},
        {"--from 61 --dt 1 --frames 3", "show 1:01\nshow 1:00\nshow 0:59\n"},
        // No limit (a negative time) shows nothing and does not tick.
        {"--from 0.5 --dt 1 --frames 3", "show 0:01\ntick 1.0000\nshow 0:00\ntick 1.0000\nshow -\n"},
        {"--from 12 --dt 1 --frames 2 --set NetworkTimerWarnBgn=12 --set NetworkTimerWarnEnd=8",
         "show 0:12\ntick 0.1000\nshow 0:11\ntick 0.3250\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("turntimer ") + c.args);
        ASSERT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    EXPECT_NE(RunZptool("screens", "turntimer --from 3 --frames 2").code, 0) << "--dt is needed";
    EXPECT_NE(RunZptool("screens", "turntimer --from 3 --dt 1 --frames 2 --set NoSuch=1").code, 0);
}

TEST(ZptoolPauseBox, DrawsWithAndWithoutTheContinueButtonAsTheReferences)
{
    const struct
    {
        const char* flag;
        const char* reference;
    } cases[] = {{"1", "pausebox_continue_640x512.png"}, {"0", "pausebox_nobutton_640x512.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        TempDir dir;
        const std::string out = dir.File("shot.png");
        const ToolResult r = RunZptool("screens", std::string("shot PauseBoxInterface --program ") + SampleProgram() +
                                                      " --size 640x512 --msg ssu Pause " +
                                                      ShellQuote("The game is paused.") + " " + c.flag +
                                                      " --out " + ShellQuote(out));
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\ntop PauseBoxInterface\n"), std::string::npos) << r.out;
        PngImage shot, expected;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/" + c.reference, expected, error)) << error;
        const int difference = MaxChannelDifference(shot, expected);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, 8);
    }
}

const char kChatScript[] = "user ann empire\n"
                           "user bob elves\n"
                           "user cid -\n"
                           "show ann\n"
                           "frames 30\n"
                           "chat bob \"hello there\"\n"
                           "chat cid \"who am I\"\n"
                           "type ann \"  hi bob  \"\n"
                           "enter ann\n"
                           "show bob one\n"
                           "frames 30\n"
                           "type bob bye\n"
                           "enter bob\n"
                           "frames 30\n"
                           "view ann\n"
                           "view bob\n";

TEST(ZptoolChat, MembersSeeColouredLinesAndAOneMessagePanelClosesAfterEnter)
{
    TempDir dir;
    const std::string script = dir.Write("chat.txt", kChatScript);
    const std::string out = dir.File("chat.png");
    const ToolResult r = RunZptool("screens", "chat " + ShellQuote(script) + " --program " + SampleProgram() +
                                                  " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string lines = "line FF60FF80 bob: hello there\n"
                              "line FFFFFFFF net_unknown: who am I\n"
                              "line FF6080FF ann: hi bob\n"
                              "line FF60FF80 bob: bye\n";
    // ann's panel stays open; bob's one-message panel read cid's line while
    // shown and closed after his Enter; his own line sets no unread flag.
    EXPECT_EQ(r.out, lines + "unread 0\nstate 2\n" + lines + "unread 0\nstate 0\n");
    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/chatview_1280x1024.png", expected, error)) << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);

    const ToolResult bad = RunZptool("screens", "chat " + ShellQuote(dir.Write("bad.txt", "user ann empire\nshow zed\n")) +
                                                    " --program " + SampleProgram());
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("error line 2: no user zed"), std::string::npos) << bad.out;
}

} // namespace
