// The game's message box drawn headless by zptool's GUI events (gl on
// llvmpipe) over the sample data, compared with reference images, and
// answered by a click on the drawn button.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the events on the sample data at 640 x 512 with a picture written to
// out.
ToolResult RunBoxEvents(TempDir& dir, const std::string& events, const std::string& out)
{
    const std::string script = dir.Write("events.txt", events);
    return RunZptool("gui", "events " + ShellQuote(script) + " --backend gl --size 640x512 --program " +
                                SampleProgram() + " --shot " + ShellQuote(out));
}

void ExpectMatchesReference(const std::string& out, const std::string& reference)
{
    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/" + reference, expected, error)) << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0) << reference;
    EXPECT_LE(difference, 8) << reference;
}

} // namespace

TEST(ZptoolMessageBox, BoxesDrawAsTheirReferences)
{
    const struct
    {
        const char* reference;
        const char* line;
    } cases[] = {
        {"msgbox_yesno_640x512.png", "box 2 \"Quit\" \"Do you really want to quit the game?\""},
        {"msgbox_picture_640x512.png",
         "box 6 \"A merchant\" \"He offers a star for 40 gold. You could also try to take it.\" "
         "\"Resources\\Interface\\Gui\\image_button.t\" \"A star\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        TempDir dir;
        const std::string out = dir.File("box.png");
        const ToolResult result = RunBoxEvents(dir, std::string(c.line) + "\nframe 2\n", out);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("box taken 1 open 1\n"), std::string::npos) << result.out;
        ExpectMatchesReference(out, c.reference);
    }
}

TEST(ZptoolMessageBox, AClickOnTheDrawnButtonAnswersAndTheBoxGoes)
{
    TempDir dir;
    const std::string out = dir.File("after.png");
    // "No" of the yes/no box, at half the virtual size; then a box of its
    // own type is no longer drawn.
    const ToolResult result = RunBoxEvents(dir,
                                           "box 2 \"Quit\" \"Really?\"\n"
                                           "frame 2\n"
                                           "cursor 361 297\n"
                                           "click\n"
                                           "frame 2\n",
                                           out);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("box answer 0\n"), std::string::npos) << result.out;
    PngImage after;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, after, error)) << error;
    // Where the box was, the clear colour shows again.
    EXPECT_EQ(PngPixel(after, 320, 256), PngPixel(after, 10, 10));
}
