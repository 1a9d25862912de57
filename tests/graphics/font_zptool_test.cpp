// zptool font and gfx fps-text: the list of the sample program, file
// contents, layouts, fractions and the two writers.

#include "graphics/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tool can print log lines ahead of its real output, so tests cut the text from a known marker
// on. The marker stays in the result. A missing marker gives an empty string, which fails the
// caller's comparison, where substr with npos would throw.
std::string After(const std::string& text, const std::string& marker)
{
    size_t at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at);
}

TEST(FontZptool, ListOfTheSampleProgramInListOrder)
{
    ToolResult result = RunZptool("font", "list --program " + ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(result.code, 0) << result.err;
    // Compared up to the very end of the output, so nothing may follow the last line. The order is
    // that of the font ids, not of the number closing each line: std_large with 3 comes before
    // std_normal with 1.
    EXPECT_EQ(After(result.out, "linotype_30_border"),
              "linotype_30_border Resources\\Fonts\\Linotype_30_border.fd 5\n"
              "linotype_32_border Resources\\Fonts\\Linotype_32_border.fd 6\n"
              "std_bold Resources\\Fonts\\DejaVuSans_18_bold.fd 0\n"
              "std_large Resources\\Fonts\\DejaVuSans_24.fd 3\n"
              "std_normal Resources\\Fonts\\DejaVuSans_18.tga 1\n"
              "std_small Resources\\Fonts\\DejaVuSans_14.tga 2\n"
              "times_18_border Resources\\Fonts\\Linotype_24_border.fd 10\n");
    // Searches the whole output, including the part After cut off, because a font error would be
    // printed ahead of the list.
    EXPECT_EQ(result.out.find("ZP_FONTX"), std::string::npos) << result.out;
}

TEST(FontZptool, ListWithDuplicatesPrintsTheErrorFirst)
{
    TempDir dir;
    dir.Write("System/system.ini", "string Fonts = \"F\";\n");
    // The file names b, then a, then b again with another path. The first b is kept, an entry
    // without a number lists as 0, and a moves ahead of b. None of the named font files is created
    // here, so listing has to work without them.
    dir.Write("F/fonts.list", "b \"F\\b.fd\"\na \"F\\a.fd\", 4\nb \"F\\c.fd\"\n");
    ToolResult result = RunZptool("font", "list --program " + ShellQuote(dir.Path()));
    // A repeated id is reported in the output but does not make the command fail.
    ASSERT_EQ(result.code, 0) << result.err;
    size_t error = result.out.find("dublicate font name 'b'");
    size_t first = result.out.find("a F\\a.fd 4\nb F\\b.fd 0\n");
    EXPECT_NE(error, std::string::npos) << result.out;
    EXPECT_NE(first, std::string::npos) << result.out;
    EXPECT_LT(error, first);
}

TEST(FontZptool, MakeFdWritesADescriptionThatInfoReads)
{
    TempDir dir;
    std::string out = dir.File("o.fd");
    ToolResult made = RunZptool("font", "make-fd " + ShellQuote(out) +
                                            " --face 'DejaVu Serif' --height 30 --border 2 --italic "
                                            "--outline 102030 3");
    ASSERT_EQ(made.code, 0) << made.err;
    ToolResult info = RunZptool("font", "info " + ShellQuote(out));
    ASSERT_EQ(info.code, 0) << info.err;
    // The line height is derived: height 30 plus a border of 2 above and below gives 34. Bold
    // stays 0 because only --italic was passed.
    EXPECT_EQ(info.out, "kind truetype\n"
                        "header magic 0x0000707B line-height 34 spacing 0 reserved -1 overlap 4\n"
                        "face \"DejaVu Serif\" height 30 border 2 bold 0 italic 1 outline 1 colour 102030 "
                        "passes 3\n");
    // The description keeps the height in one byte, so 300 has to be refused; cut to a byte it
    // would become 44. The next command gives an outline colour of two digits where the accepted
    // one above has six.
    EXPECT_NE(RunZptool("font", "make-fd " + ShellQuote(out) + " --face F --height 300").code, 0);
    EXPECT_NE(RunZptool("font", "make-fd " + ShellQuote(out) + " --face F --height 3 --outline 12 1").code, 0);
}

TEST(FontZptool, BakedFontLaysOutWithItsGlyphWidths)
{
    TempDir dir;
    std::string out = dir.File("sans.tga");
    ToolResult baked = RunZptool("font", "bake 'DejaVu Sans' 16 " + ShellQuote(out) + " --kerning");
    ASSERT_EQ(baked.code, 0) << baked.err;
    ToolResult info = RunZptool("font", "info " + ShellQuote(out));
    ASSERT_EQ(info.code, 0) << info.err;
    // The first "kind" in the output must be the start of this whole header, so lines printed
    // before it do no harm.
    EXPECT_EQ(info.out.find("kind glyph-table\nheader magic 0x0000707A line-height 16 "), info.out.find("kind"));
    // Code 65 is 'A'. Code 3 is a fraction code and gets no glyph line; the newline and the
    // trailing space in the pattern keep it from matching a longer code such as 30.
    EXPECT_NE(info.out.find("\nglyph 65 "), std::string::npos);
    EXPECT_EQ(info.out.find("\nglyph 3 "), std::string::npos);
    // "AV" kerns in DejaVu Sans.
    EXPECT_NE(info.out.find("\npair 65 86 -"), std::string::npos) << info.out.substr(0, 400);
    // Fifty pixels hold two of the three words, so the third starts a new line. The 14 characters
    // compared are the first quoted line, its newline and the start of the second; two lines of 16
    // give the height 32.
    ToolResult layout = RunZptool("font", "layout " + ShellQuote(out) + " 'iiii iiii iiii' --width 50");
    ASSERT_EQ(layout.code, 0) << layout.err;
    EXPECT_EQ(layout.out.substr(0, 14), "\"iiii iiii\"\n\"i");
    EXPECT_NE(layout.out.find("height 32 end "), std::string::npos) << layout.out;
    // Wrap mode 1 does not break at the spaces: at the same width of 50 the text stays on one
    // line, 17 characters with its quotes and newline.
    ToolResult never = RunZptool("font", "layout " + ShellQuote(out) + " 'iiii iiii iiii' --width 50 --wrap 1");
    EXPECT_EQ(never.out.substr(0, 17), "\"iiii iiii iiii\"\n");
}

TEST(FontZptool, LayoutOfTheSampleFontsBothKinds)
{
    std::string fonts = SourceDir() + "/data/Resources/Fonts/";
    for (const char* file : {"DejaVuSans_18.tga", "DejaVuSans_24.fd"})
    {
        // At width 1000 only the newline in the text breaks a line. It counts as a character, so 7
        // + 1 + 5 gives the 13 checked below. The comparison stops at "he", the start of "height",
        // because the numbers after it depend on the font.
        ToolResult result =
            RunZptool("font", "layout " + ShellQuote(fonts + file) + " 'one two\nthree' --width 1000 --offset 5");
        ASSERT_EQ(result.code, 0) << file << result.err;
        EXPECT_EQ(result.out.substr(0, 20), "\"one two\"\n\"three\"\nhe") << file;
        EXPECT_NE(result.out.find(" chars 13\n"), std::string::npos) << file << result.out;
    }
    EXPECT_NE(RunZptool("font", "layout " + ShellQuote(fonts + "missing.fd") + " x --width 10").code, 0);
}

TEST(FontZptool, FractionTexts)
{
    // The arguments are whole part, numerator and denominator. The tool prints control codes as
    // readable escapes, hence the doubled backslashes. Code 1 appears only behind a whole part, 3
    // and 2 stand before numerator and denominator, and 5 ends the fraction. A zero numerator
    // leaves just the whole part.
    struct Case
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"fraction 2 1 3", "2\\x01\\x031\\x023\\x05\n"},
        {"fraction 2 1 3 --sign", "+2\\x01\\x031\\x023\\x05\n"},
        {"fraction 0 -1 2", "-\\x031\\x022\\x05\n"},
        {"fraction 4 0 3 --sign", "+4\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("font", c.args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
    EXPECT_NE(RunZptool("font", "fraction 1 2").code, 0);
}

TEST(FontZptool, BadFontFileIsRefused)
{
    TempDir dir;
    // Eighteen zero bytes take the place of the TGA header, and "zp" is only the low half of the
    // four-byte magic 0x0000707A, so the file ends inside the font header.
    std::string path = dir.Write("bad.tga", std::string(18, '\0') + "zp");
    ToolResult result = RunZptool("font", "info " + ShellQuote(path));
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.err.find("is not a valid font file"), std::string::npos) << result.err;
}

TEST(FpsTextZptool, MeterTextAfterSixteenFrames)
{
    // The arguments are the counter frequency and the ticks per frame: 60000 / 1000 gives 60.0. A
    // frequency of 0 is taken as 1, so one tick per frame reads 1.0.
    struct Case
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"fps-text 60000 1000", "60.0\n"},
        {"fps-text 1000 20", "50.0\n"},
        {"fps-text 0 1", "1.0\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("gfx", c.args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

} // namespace

namespace {

// The service's start-up reads the sample font list and makes the four
// standard fonts: the two TrueType ones create their atlases, and no font
// error is logged.
TEST(FontZptool, ServiceStartUpLoadsTheStandardFonts)
{
    ToolResult result =
        RunZptool("gfx", "init --backend null --program " + ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.find("ZP_FONTX"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("CreateFont"), std::string::npos) << result.out;
    size_t atlases = 0;
    for (size_t at = result.out.find("font texture crt: "); at != std::string::npos;
         at = result.out.find("font texture crt: ", at + 1))
        ++atlases;
    // The two .fd files among the standard fonts, std_bold and std_large, need an atlas to draw
    // glyphs into; the two .tga fonts bring their own image.
    EXPECT_EQ(atlases, 2u) << result.out;
}

} // namespace

namespace {

// Both font kinds, the wrap modes, kerning, fractions, an outlined font and
// the frame-rate meter drawn by the OpenGL back end (headless, llvmpipe) with
// the packaged DejaVu faces.
TEST(FontZptool, TextSceneMatchesItsReferenceImageOnGl)
{
    TempDir folder;
    std::string out = folder.File("text.png");
    ToolResult result = RunZptool("gfx", "shot text --size 960x540 --backend gl --out " + ShellQuote(out) +
                                             " --program " + ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/text_960x540.png", reference));
    // Each colour channel may differ by up to 2, which leaves room for rounding in the renderer.
    EXPECT_LE(MaxChannelDifference(shot, reference), 2);
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // Somewhere in the meter's "50.0" at (8, 8) and in the first text line
    // the clear colour gives way to text.
    auto inked = [&](uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x)
                if (pixel(x, y) != 0x0096ffu)
                    return true;
        return false;
    };
    // These checks do not depend on the reference image, so a blank shot fails even against a
    // blank reference. The last area must stay empty, which also shows that 0x0096ff really is the
    // clear colour.
    EXPECT_TRUE(inked(8, 8, 80, 40));
    EXPECT_TRUE(inked(20, 50, 300, 68));
    EXPECT_FALSE(inked(700, 480, 960, 540));
}

} // namespace

namespace {

// The 64-byte TrueType font file: header and description, little endian.
std::string TrueTypeFile(uint8_t height, uint8_t border, uint8_t passes)
{
    std::string bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char(v >> (8 * i));
    };
    put32(0x707B);
    // The sum is wider than a byte: height 18 with border 255 gives 528 instead of wrapping.
    put32(height + 2u * border);
    put32(0);
    put32(0xFFFFFFFF);
    put32(0);
    put32(0);
    bytes += char(1);
    bytes += char(passes);
    bytes += char(height);
    bytes += char(border);
    bytes += char(0);
    bytes += char(0);
    std::string face = "DejaVu Sans";
    // Pads the 11-character name to its fixed field. Six 32-bit values, six single bytes and these
    // 34 make the 64 bytes.
    face.resize(34, '\0');
    return bytes + face;
}

// A list of 10,000 TrueType fonts (one id twice) lists at once, sorted.
TEST(FontZptool, ListOfTenThousandTrueTypeFonts)
{
    TempDir dir;
    dir.Write("System/system.ini", "string Fonts = \"F\";\n");
    dir.Write("F/tt.fd", TrueTypeFile(18, 1, 0));
    std::string list;
    // Written from the highest id down, so the file order cannot pass for the sorted one.
    for (int i = 9999; i >= 0; --i)
        list += "font" + std::to_string(i) + " \"F\\tt.fd\", " + std::to_string(i % 5) + "\n";
    list += "font77 \"F\\tt.fd\"\n";
    dir.Write("F/fonts.list", list);
    ToolResult result = RunZptool("font", "list --program " + ShellQuote(dir.Path()));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("dublicate font name 'font77'"), std::string::npos);
    std::vector<std::string> lines = OutputLines(After(result.out, "font0 "));
    // The repeated font77 adds no line of its own.
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines[0], "font0 F\\tt.fd 0");
    EXPECT_EQ(lines[1], "font1 F\\tt.fd 1");
    // Ids sort as text, so font10 comes before font2; its number is 10 % 5 = 0.
    EXPECT_EQ(lines[2], "font10 F\\tt.fd 0");
    // Whole lines sort like their ids because the space after an id is lower than any digit.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

// 255 outline passes and a 255-pixel border around 18-pixel glyphs are held
// to what they can draw, said in the log, and the text lays out.
TEST(FontZptool, LayoutBoundsBorderAndOutlinePasses)
{
    TempDir dir;
    std::string file = dir.Write("wide.fd", TrueTypeFile(18, 255, 255));
    ToolResult result = RunZptool("font", "layout " + ShellQuote(file) + " Wandering! --width 100000 --wrap 1");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("border 255 of font 'DejaVu Sans' exceeds its cell height 18; 18 used."),
              std::string::npos)
        << result.out;
    // The limit for passes follows from the border already cut to 18: one more than that, 19.
    EXPECT_NE(result.out.find("255 outline passes of font 'DejaVu Sans' exceed its border of 18 pixels; 19 used."),
              std::string::npos)
        << result.out;
    // The height uses the limited border, 18 + 2 x 18 = 54, not the 528 stored in the file's
    // header.
    EXPECT_NE(result.out.find("\"Wandering!\"\nheight 54 end "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(" chars 10\n"), std::string::npos) << result.out;
}

} // namespace
