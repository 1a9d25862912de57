// The in-game network panels through zptool: the turn timer's texts and
// ticks over a countdown, and the pause box drawn as its references.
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

} // namespace
