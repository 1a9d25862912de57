// The sample text inputs drawn by zptool gui shot on llvmpipe after text was
// typed into them, compared with their reference image.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int MaxDifference(const PngImage& a, const PngImage& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

} // namespace

// Typed text in each field: the numeric field keeps "-12.53", the password
// field shows stars, the limited one the first eight characters, the notes
// wrap; the chat shows three messages at its bottom, one without a name; the
// plain field, focused last, shows its caret after the text.
TEST(EditShot, TypedTextAppearsInTheSampleFields)
{
    TempDir dir;
    std::ifstream in(SourceDir() + "/data/System/Gui/edit_events.txt", std::ios::binary);
    std::stringstream settings;
    settings << in.rdbuf();
    ASSERT_FALSE(settings.str().empty());
    const std::string events =
        dir.Write("edit.txt", settings.str() + "send ID_E_NUMBER 13 1 0\ntext \"-12.5.3x\"\n"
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
    ToolResult result = RunZptool("gui", "shot 'System\\Gui\\edit.rs' --styles 'System\\Gui\\styles.txt'"
                                         " --size 640x512 --frames 3 --events " +
                                             ShellQuote(events) + " --program " +
                                             ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot, reference, empty;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gui/edit_640x512.png", reference, error)) << error;
    const int difference = MaxDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    // Without the typing the fields differ from the reference: the text is
    // what the image shows.
    const std::string plain = dir.Write("plain.txt", settings.str());
    const std::string plainOut = dir.File("plain.png");
    result = RunZptool("gui", "shot 'System\\Gui\\edit.rs' --styles 'System\\Gui\\styles.txt' --size 640x512"
                              " --frames 3 --events " +
                                  ShellQuote(plain) + " --program " + ShellQuote(SourceDir() + "/data") +
                                  " --out " + ShellQuote(plainOut));
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_TRUE(ReadPngFile(plainOut, empty, error)) << error;
    EXPECT_GT(MaxDifference(empty, reference), 8);
}
