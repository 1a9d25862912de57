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

// The members of a lobby on the hub, started so that each has a network
// slot (before the start a sender has none and is shown as net_unknown).
const char kChatScript[] = "user ann\n"
                           "user bob\n"
                           "user cid\n"
                           "create ann mp_sample\n"
                           "join bob\n"
                           "join cid\n"
                           "request ann playside empire\n"
                           "request bob playside elves\n"
                           "request cid playside undead\n"
                           "chat cid who am I\n"
                           "ready bob\n"
                           "ready cid\n"
                           "start ann\n"
                           "wait 12\n"
                           "show ann\n"
                           "frames 30\n"
                           "chat bob hello   there\n"
                           "chat cid \"  a #1 \"\n"
                           "type ann \"  hi bob  \"\n"
                           "enter ann\n"
                           "show bob one\n"
                           "frames 30\n"
                           "type bob bye for now\n"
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
    // The session's own lines, then the panels: the lobby's notices in the
    // system colour, the texts whole (blanks kept, a quoted one's too).
    const std::string session = "created ann mp_sample\n"
                                "joined bob\n"
                                "joined cid\n"
                                "started ann side empire slot 1 main cid\n"
                                "started bob side elves slot 2 main cid\n"
                                "started cid side undead slot 0 main cid\n";
    const std::string lines = "line FFFFFFFF net_unknown: who am I\n"
                              "line FFFF00FF : ann started the game.\n"
                              "line FF60FF80 bob: hello   there\n"
                              "line FFB080FF cid:   a #1 \n"
                              "line FF6080FF ann: hi bob\n"
                              "line FF60FF80 bob: bye for now\n";
    // ann's panel stays open; bob's one-message panel read the lines while
    // shown and closed after his Enter; his own line sets no unread flag.
    // ann saw bob and cid join, bob only cid.
    EXPECT_EQ(r.out, session + "line FFFF00FF : bob joined the lobby.\nline FFFF00FF : cid joined the lobby.\n" +
                         lines + "unread 0\nstate 2\nline FFFF00FF : cid joined the lobby.\n" + lines +
                         "unread 0\nstate 0\n");
    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/chatview_1280x1024.png", expected, error)) << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);

    const struct
    {
        const char* script;
        const char* error;
    } bad[] = {
        {"user ann\nshow zed\n", "error line 2: no user zed"},
        // A member's side comes from the lobby, not from its user line.
        {"user ann empire\n", "error line 1: user NAME"},
        {"user ann\nchat ann hello\n", "error line 2: ann is in no lobby"},
        {"user ann\njump ann\n", "error line 2: unknown line: jump ann"},
    };
    for (const auto& c : bad)
    {
        const std::string file = dir.Write("bad.txt", c.script);
        const ToolResult result = RunZptool("screens", "chat " + ShellQuote(file) + " --program " + SampleProgram());
        EXPECT_EQ(result.code, 1) << c.script;
        EXPECT_NE(result.out.find(c.error), std::string::npos) << c.script << result.out;
    }
}

} // namespace
