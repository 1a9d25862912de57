// The sample text inputs drawn by zptool gui shot on llvmpipe after text was
// typed into them, compared with their reference image.

#include "gui_shot_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

// Typed text in each field: the numeric field keeps "-12.53", the password
// field shows stars, the limited one the first eight characters, the notes
// wrap; the chat shows three messages at its bottom, one without a name; the
// plain field, focused last, shows its caret after the text.
TEST(EditShot, TypedTextAppearsInTheSampleFields)
{
    TempDir dir;
    const std::string settings = SampleGuiEvents("edit_events.txt");
    ASSERT_FALSE(settings.empty());
    const std::string events =
        dir.Write("edit.txt", settings + "send ID_E_NUMBER 13 1 0\ntext \"-12.5.3x\"\n"
                                         "send ID_E_SECRET 13 1 0\ntext \"hidden\"\n"
                                         "send ID_E_SHORT 13 1 0\ntext \"overlong text\"\n"
                                         "call SetActiveWindowByIndex ID_E_NOTES 0\n"
                                         "text \"Notes wrap at the edge of the box and never break on their "
                                         "own.\"\n"
                                         "chat ID_E_CHAT \"Ana\" \"Hello there.\"\n"
                                         "chat ID_E_CHAT \"\" \"A message without a name.\"\n"
                                         "chat ID_E_CHAT \"Bo\" \"A longer message under the name of its "
                                         "speaker.\"\n"
                                         "send ID_E_PLAIN 13 1 0\ntext \"Morvain \xC3\xA9\"\n");
    const std::string out = dir.File("edit.png");
    ToolResult result = RunGuiShot("edit.rs", "640x512", events, out);
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_NO_FATAL_FAILURE(ExpectShotMatchesReference(out, "edit_640x512.png"));
    // Without the typing the fields differ from the reference: the text is
    // what the image shows.
    const std::string plain = dir.Write("plain.txt", settings);
    const std::string plainOut = dir.File("plain.png");
    result = RunGuiShot("edit.rs", "640x512", plain, plainOut);
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage reference, empty;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gui/edit_640x512.png", reference, error)) << error;
    ASSERT_TRUE(ReadPngFile(plainOut, empty, error)) << error;
    EXPECT_GT(MaxChannelDifference(empty, reference), 8);
}
