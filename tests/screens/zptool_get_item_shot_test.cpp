// The found-items box drawn headless over the sample data (gl on llvmpipe):
// its texts are the item's, not text ids, and the dialog matches its
// reference picture without a blank white area.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The lines in this order (others may come between them).
void ExpectBoxLinesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted,
                   const std::string& out)
{
    auto at = lines.begin();
    for (const std::string& want : wanted)
    {
        at = std::find(at, lines.end(), want);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << want << "\n" << out;
    }
}

// Where the dialog lands at 640 x 512 (its layout rectangle halved).
constexpr uint32_t kGetItemBoxLeft = 220;
constexpr uint32_t kGetItemBoxTop = 150;

bool IsWhitePixel(uint32_t argb)
{
    return ((argb >> 16) & 0xff) > 240 && ((argb >> 8) & 0xff) > 240 && (argb & 0xff) > 240;
}

// Whether any 8 x 8 square of the area is white all over.
bool HasWhiteBlock(const PngImage& image, uint32_t left, uint32_t top, uint32_t width, uint32_t height)
{
    for (uint32_t y = top; y + 8 <= top + height; y += 4)
        for (uint32_t x = left; x + 8 <= left + width; x += 4)
        {
            bool white = true;
            for (uint32_t dy = 0; dy < 8 && white; ++dy)
                for (uint32_t dx = 0; dx < 8 && white; ++dx)
                    white = IsWhitePixel(PngPixel(image, x + dx, y + dy));
            if (white)
                return true;
        }
    return false;
}

} // namespace

TEST(ZptoolGetItemShot, TheBoxNamesTheItemAndDrawsAsItsReference)
{
    TempDir dir;
    const std::string script = dir.Write("texts.txt", "text 24434134\ntext 65445008\ntext 24434135\nquery 65445009\n");
    const std::string out = dir.File("box.png");
    const ToolResult r = RunZptool("screens", "shot GetItemInterface --bare --size 640x512 --program " + SampleProgram() +
                                                  " --msg sb sword_of_dawn 0 --script " + ShellQuote(script) +
                                                  " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectBoxLinesInOrder(OutputLines(r.out),
                  {"open GetItemInterface", "text 24434134 \"Sword of Dawn\"", "text 65445008 \"Type: Weapon\"",
                   "text 24434135 \"Damage +3\"", "query 65445009 shown 0 enabled 0", "top GetItemInterface"},
                  r.out);

    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/get_item_200x150.png", expected, error)) << error;
    ASSERT_GE(shot.width, kGetItemBoxLeft + expected.width);
    ASSERT_GE(shot.height, kGetItemBoxTop + expected.height);
    EXPECT_FALSE(HasWhiteBlock(shot, kGetItemBoxLeft, kGetItemBoxTop, expected.width, expected.height));
    PngImage box;
    box.width = expected.width;
    box.height = expected.height;
    for (uint32_t y = 0; y < box.height; ++y)
        for (uint32_t x = 0; x < box.width; ++x)
        {
            const uint32_t argb = PngPixel(shot, kGetItemBoxLeft + x, kGetItemBoxTop + y);
            for (int c : {16, 8, 0, 24})
                box.rgba.push_back(uint8_t(argb >> c));
        }
    const int difference = MaxChannelDifference(box, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}
