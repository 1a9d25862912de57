// Fonts: loading the file kinds, measuring, glyph placement with the
// fraction styles, the box layout, the text cache and character codes.

#include "graphics/font_test_support.h"
#include "support/log_capture.h"

#include <memory>

using namespace font_test;

namespace {

// The expected numbers below rest on the test glyphs: letters such as 'a' are 8 pixels wide, 'W'
// is 12, the space 4 and the newline glyph 5, and a line is 16 high.
class FontLayout : public FontTest
{
protected:
    // The file must exist before the font is constructed, since the constructor reads it. The
    // capital in the name and the doubled backslash in the path are there to be normalised: the
    // loading test expects "test" and a single separator.
    std::unique_ptr<ZP_FONTX> TableFont()
    {
        WriteFile("Fonts\\test.fd", TableFontBytes());
        return std::make_unique<ZP_FONTX>("Test", "Fonts\\\\test.fd", false);
    }

    // Copies into standard strings so that whole line lists can be compared with == and printed
    // when a test fails.
    std::vector<std::string> Lines(const CDynamicArray<CString>& lines)
    {
        std::vector<std::string> out;
        for (const CString& line : lines)
            out.emplace_back(line.GetText());
        return out;
    }
};

TEST_F(FontLayout, TableFontLoadsWithItsHeaderAndTextureName)
{
    auto font = TableFont();
    ASSERT_NE(font->GetImpl(), nullptr);
    EXPECT_STREQ(font->GetName(), "test");
    EXPECT_STREQ(font->GetPath(), "Fonts\\test.fd");
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 16.0f);
    EXPECT_EQ(font->GetImpl()->GetLineHeight(), 16);
    // PrepareTexture has the image loaded; its name is the font's own path with the extension
    // replaced by "tga".
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    ASSERT_EQ(fonts.loads.size(), 1u);
    EXPECT_EQ(fonts.loads[0], "Fonts\\test.tga");
}

TEST_F(FontLayout, FontFileHeaderStartsWithTheKindMagic)
{
    std::string table = TableFontBytes();
    std::string truetype = TrueTypeFontBytes("DejaVu Sans", 20, 1);
    // The length is given because the magic contains zero bytes; without it the string would end
    // after two characters and the comparison would fail.
    EXPECT_EQ(table.substr(0, 4), std::string("zp\0\0", 4));
    EXPECT_EQ(truetype.substr(0, 4), std::string("{p\0\0", 4));
    EXPECT_EQ(table.size(), FONT_HEADER_BYTES + FONT_TABLE_BYTES);
    EXPECT_EQ(truetype.size(), FONT_HEADER_BYTES + FONT_DESCRIPTION_BYTES);
}

// An unknown extension is no error: the font exists without an implementation and logs nothing.
// Each drawing and measuring call must therefore cope with a null implementation and return zero.
TEST_F(FontLayout, OtherExtensionLoadsWithoutImplementationAndMeasuresZero)
{
    WriteFile("Fonts\\odd.fnt", TableFontBytes());
    LogCapture log;
    ZP_FONTX font("odd", "Fonts\\odd.fnt", false);
    EXPECT_EQ(font.GetImpl(), nullptr);
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    EXPECT_EQ(font.DrawText(0, 0, "abc", 0xFFFFFFFF, false, true), 0.0f);
    EXPECT_EQ(font.DrawTextBox(0, 0, "abc", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr), 0);
    EXPECT_EQ(font.GetTextWidth("abc"), 0.0f);
    EXPECT_EQ(font.GetCharAdvance('a'), 0);
    EXPECT_EQ(font.GetCharWidth('a'), 0);
    // Starts at 5 so that the zeros checked below must have been written by MeasureBox, not left
    // over.
    int32_t end[2] = {5, 5};
    int32_t box[4] = {0, 0, 100, 100};
    EXPECT_EQ(font.MeasureBox(box, "abc", end), 0);
    EXPECT_EQ(end[0], 0);
    EXPECT_EQ(end[1], 0);
    EXPECT_TRUE(fonts.draws.empty());
}

TEST_F(FontLayout, BadFontFilesFailWithTheirMessages)
{
    std::string truncatedImage = TgaFontBytes({});
    // Byte 12 of a TGA header is the low byte of the image width.
    truncatedImage[12] = char(0xFF); // width 255: the image runs past the file
    std::string wrongMagic = TableFontBytes(0x1234);
    std::string shortTable = TableFontBytes().substr(0, 100);
    std::string shortDescription = TrueTypeFontBytes("DejaVu Sans", 20, 0).substr(0, 30);
    struct Case
    {
        const char* name;
        std::string bytes;
        // Null means that the font must fail without any error or warning, as the table cut to 100
        // bytes does.
        const char* message;
    } cases[] = {
        {"Fonts\\image.tga", truncatedImage, "ZP_FONTX::Init - file 'Fonts\\image.tga' is not valid font."},
        {"Fonts\\magic.fd", wrongMagic, "ZP_FONTX::Init - file 'Fonts\\magic.fd' is not valid font."},
        {"Fonts\\short.fd", shortTable, nullptr},
        {"Fonts\\desc.fd", shortDescription, "ZP_FONTX::TTF_IMPL::Init : wrong font description format."},
        {"Fonts\\none.fd", "", "ZP_FONTX::Init - font 'Fonts\\none.fd' not found."},
    };
    for (const Case& c : cases)
    {
        // Skips writing only for the empty case whose message says "not found", so that "none.fd"
        // really is absent. An empty file would take another path through the loader.
        if (c.bytes.size() || !c.message || std::string(c.message).find("not found") == std::string::npos)
            WriteFile(c.name, c.bytes);
        // The capture has to be in place before the font is made, because the messages come from
        // its constructor.
        LogCapture log;
        ZP_FONTX font("x", c.name, false);
        EXPECT_EQ(font.GetImpl(), nullptr) << c.name;
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        else
            EXPECT_FALSE(log.HasErrorOrWarning()) << c.name << ": " << log.Text();
    }
}

// Both fonts read the same bytes. The last constructor argument says that the path is a plain file
// path, and only that font keeps the pairs. All three are stored, the duplicate included, since
// lookup takes the first match.
TEST_F(FontLayout, TgaFontReadsKerningOnlyFromAFilePath)
{
    WriteFile("Fonts\\kern.tga", TgaFontBytes({{'A', 'V', -3.7f}, {'A', 'V', 5.0f}, {'V', 'A', -1.0f}}));
    ZP_FONTX resource("kern", "Fonts\\kern.tga", false);
    ZP_FONTX file("kern", (dir.Path() + "/Fonts/kern.tga").c_str(), true);
    ASSERT_NE(resource.GetImpl(), nullptr);
    ASSERT_NE(file.GetImpl(), nullptr);
    EXPECT_EQ(resource.GetKerning().GetCount(), 0u);
    ASSERT_EQ(file.GetKerning().GetCount(), 3u);
    // The first pair in file order counts, truncated towards zero.
    EXPECT_FLOAT_EQ(file.DrawText(0, 0, "AV", 0xFFFFFFFF, true, false), 13.0f);
    // Kerning applies only when the fifth argument asks for it: 8 + 8 - 3 = 13 with it, 16
    // without. Rounding -3.7 would give 12, and the second pair 21. GetTextWidth leaves kerning
    // out.
    EXPECT_FLOAT_EQ(file.DrawText(0, 0, "AV", 0xFFFFFFFF, false, false), 16.0f);
    EXPECT_FLOAT_EQ(file.GetTextWidth("AV"), 16.0f);
    EXPECT_FLOAT_EQ(resource.DrawText(0, 0, "AV", 0xFFFFFFFF, true, false), 16.0f);
}

TEST_F(FontLayout, KerningCountBeyondTheFileIsRefused)
{
    std::string bytes = TgaFontBytes({{'A', 'V', -3.0f}});
    // With a single pair the count begins 12 bytes before the end of the file. Setting its first
    // two bytes to 0xFF claims at least 65,535 pairs where one follows, and the whole font is
    // refused instead of being loaded with the pairs that exist.
    size_t countAt = bytes.size() - 12;
    bytes[countAt] = char(0xFF);
    bytes[countAt + 1] = char(0xFF);
    WriteFile("Fonts\\count.tga", bytes);
    LogCapture log;
    ZP_FONTX font("count", (dir.Path() + "/Fonts/count.tga").c_str(), true);
    EXPECT_EQ(font.GetImpl(), nullptr);
    EXPECT_TRUE(log.Contains("is not valid font.")) << log.Text();
    // Without the pair count at all the font loads with no pairs.
    WriteFile("Fonts\\nocount.tga", TgaFontBytes({}, false));
    ZP_FONTX bare("bare", (dir.Path() + "/Fonts/nocount.tga").c_str(), true);
    ASSERT_NE(bare.GetImpl(), nullptr);
    EXPECT_EQ(bare.GetKerning().GetCount(), 0u);
}

TEST_F(FontLayout, TableFontDrawsCodesAbove255WithTheQuestionMark)
{
    auto font = TableFont();
    EXPECT_EQ(font->GetCharWidth(300), TestGlyphWidth('?'));
    // A test cell's left texture coordinate is its code divided by 256, so the first UV value
    // tells which glyph was chosen. Later tests use the same trick.
    EXPECT_EQ(font->GetGlyphUV(300)[0], float('?') / 256.0f);
    EXPECT_EQ(font->GetGlyphRect(300)[2], TestGlyphWidth('?'));
}

TEST_F(FontLayout, FourByteUtf8CharacterIsOneCode)
{
    // This switch is global and governs the free functions as well as the layout. The last check
    // turns it off and gets four characters from the same four bytes.
    g_fontUtf8Texts = true;
    const char* text = "\xF0\x9F\x98\x80";
    EXPECT_EQ(FontCharLength(text), 4);
    // The code is the raw UTF-8 bytes packed with the first byte lowest, not the Unicode code
    // point: C3 A9 becomes 0xA9C3, not 0xE9.
    EXPECT_EQ(FontDecodeChar(text), 0x80989FF0u);
    EXPECT_EQ(FontCountChars("a\xC3\xA9\xF0\x9F\x98\x80z"), 4u);
    EXPECT_EQ(FontDecodeChar("\xC3\xA9"), 0xA9C3u);
    // A broken sequence steps one byte at a time.
    EXPECT_EQ(FontCountChars("\xF0\x9F" "a"), 3u);
    auto font = TableFont();
    CDynamicArray<FontGlyphQuad> rects;
    int32_t count = 0;
    font->LayoutText(0, 0, text, 100, 0, 0, 0xFFFFFFFF, false, -1, nullptr, nullptr, &count, &rects);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(rects.GetCount(), 1u);
    // The packed code is far above 255, so the table font falls back to the question mark, once
    // for the whole character.
    EXPECT_FLOAT_EQ(rects[0].rect[2], float(TestGlyphWidth('?')));
    g_fontUtf8Texts = false;
    EXPECT_EQ(FontCountChars(text), 4u);
}

// A line that exactly fills the box still fits: "ab cd " is 16 + 4 + 16 + 4 = 40 pixels and stays
// whole in mode 2 at width 40, while mode 0 goes back to the space and drops it from the line.
TEST_F(FontLayout, BoxLayoutFollowsTheWrapModes)
{
    auto font = TableFont();
    struct Case
    {
        const char* text;
        int32_t maxWidth;
        // Shifts the first line only. With offset 30 and width 40, 'a' ends at 38 and 'b' would
        // end at 46, so "b cd" moves down and starts at 0, ending at 8 + 4 + 16 = 28.
        int32_t xOffset;
        int32_t wrap;
        std::vector<std::string> lines;
        int32_t endX;
        // Top of the last line, not its bottom: four lines give 48 while the returned height is
        // 64.
        int32_t endY;
        // Counts characters consumed, including newlines and spaces dropped at a break, so "abc
        // d" gives 6 although its lines hold 4.
        int32_t count;
    } cases[] = {
        // Words: the line ends before the last space that fits.
        {"ab cd ef", 40, 0, 0, {"ab cd", "ef"}, 16, 16, 8},
        // Characters: the line ends before the character that overflows.
        {"ab cd ef", 40, 0, 2, {"ab cd ", "ef"}, 16, 16, 8},
        // Never: one line, however long.
        {"ab cd ef", 20, 0, 1, {"ab cd ef"}, 56, 0, 8},
        // A newline still breaks in mode 1 ...
        {"ab\ncd", 100, 0, 1, {"ab", "cd"}, 16, 16, 5},
        // ... and is an ordinary glyph in mode -1.
        {"ab\ncd", 10, 0, -1, {"ab\ncd"}, 37, 0, 5},
        // A word longer than the box breaks before the first misfit.
        {"abcdefg", 20, 0, 0, {"ab", "cd", "ef", "g"}, 8, 48, 7},
        // A tab is measured as a space and is a break opportunity.
        {"ab\tcd", 20, 0, 0, {"ab", "cd"}, 16, 16, 5},
        {"a\tb", 100, 0, 0, {"a\tb"}, 20, 0, 3},
        // The first line starts at the offset.
        {"ab cd", 40, 30, 0, {"a", "b cd"}, 28, 16, 5},
        // After a break at a space a second space is dropped.
        {"abc  d", 24, 0, 0, {"abc", "d"}, 8, 16, 6},
        // An overflowing space is itself the break.
        {"ab  cd", 20, 0, 0, {"ab ", "cd"}, 16, 16, 6},
        // A text ending in a newline has an empty last line.
        {"ab\n", 100, 0, 0, {"ab", ""}, 0, 16, 3},
        // A first character wider than the box still takes a line.
        {"W", 5, 0, 0, {"W"}, 12, 0, 1},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<CString> lines;
        // Starting at -1 exposes a result that the layout fails to write, since several cases
        // expect 0.
        int32_t end[2] = {-1, -1};
        int32_t count = -1;
        int32_t height = font->LayoutText(0, 0, c.text, c.maxWidth, c.xOffset, c.wrap, 0xFFFFFFFF, false, -1, end,
                                          &lines, &count, nullptr);
        EXPECT_EQ(Lines(lines), c.lines) << c.text << " wrap " << c.wrap;
        // An empty last line counts too: "ab" followed by a newline is 32 pixels high.
        EXPECT_EQ(height, int32_t(c.lines.size()) * 16) << c.text;
        EXPECT_EQ(end[0], c.endX) << c.text << " wrap " << c.wrap;
        EXPECT_EQ(end[1], c.endY) << c.text << " wrap " << c.wrap;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

TEST_F(FontLayout, BreakWordsTurnsEveryWrappingModeIntoCharacters)
{
    auto font = TableFont();
    g_fontBreakWords = true;
    CDynamicArray<CString> lines;
    font->LayoutText(0, 0, "ab cd ef", 40, 0, 0, 0, false, -1, nullptr, &lines, nullptr, nullptr);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"ab cd ", "ef"}));
    // Mode -1 does not wrap, so the switch leaves it alone and the text stays on one line in a box
    // of 10. The same array is passed again, which shows that the layout replaces its contents
    // instead of appending.
    font->LayoutText(0, 0, "ab\ncd", 10, 0, -1, 0, false, -1, nullptr, &lines, nullptr, nullptr);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"ab\ncd"}));
}

// Each character gets a rectangle, even one that is not drawn, so a rectangle's index is the
// character's index in the text. Code that maps a position back to a character can rely on this.
TEST_F(FontLayout, BoxLayoutRectanglesGiveNewlinesAndBreakSpacesZeroWidth)
{
    auto font = TableFont();
    CDynamicArray<FontGlyphQuad> rects;
    font->LayoutText(10, 20, "ab cd ef\ng", 40, 0, 0, 0xFFFFFFFF, false, -1, nullptr, nullptr, nullptr, &rects);
    ASSERT_EQ(rects.GetCount(), 10u);
    auto expect = [&](uint32_t i, float l, float t, float r, float b) {
        EXPECT_FLOAT_EQ(rects[i].rect[0], l) << i;
        EXPECT_FLOAT_EQ(rects[i].rect[1], t) << i;
        EXPECT_FLOAT_EQ(rects[i].rect[2], r) << i;
        EXPECT_FLOAT_EQ(rects[i].rect[3], b) << i;
    };
    expect(0, 10, 20, 18, 36);  // a
    // The pen before 'd' is 8 + 8 + 4 + 8 = 28, plus the box's left edge of 10.
    expect(4, 38, 20, 46, 36);  // d
    expect(5, 46, 20, 46, 36);  // the break space: zero width after d
    expect(6, 10, 36, 18, 52);  // e starts the second line
    expect(8, 26, 36, 26, 52);  // the newline: zero width after f
    expect(9, 10, 52, 18, 68);  // g on the third line
}

TEST_F(FontLayout, BoxIsDrawnIntoTheBatchLineByLine)
{
    auto font = TableFont();
    int32_t batch = fonts.NewBatch();
    // Given a batch number, the layout adds its quads to that batch and leaves the drawing to the
    // caller, which is why no draw is recorded below. The calls that only measure pass -1.
    int32_t height = font->LayoutText(5, 7, "ab cd", 20, 0, 0, 0xFF00FF00, false, batch, nullptr, nullptr, nullptr,
                                      nullptr);
    EXPECT_EQ(height, 32);
    // The break space is not drawn.
    ASSERT_EQ(fonts.batches[size_t(batch)].size(), 4u);
    // With the space left out, quad 2 is 'c', the first glyph of the second line: back at x 5,
    // with its top at 7 + 16 = 23.
    const Sprite& c = fonts.batches[size_t(batch)][2];
    EXPECT_FLOAT_EQ(c.rect[0], 5.0f);
    EXPECT_FLOAT_EQ(c.rect[1], 23.0f);
    EXPECT_EQ(c.colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(c.uv[0], float('c') / 256.0f);
    EXPECT_TRUE(fonts.draws.empty());
}

TEST_F(FontLayout, MeasuringAddsNoQuads)
{
    auto font = TableFont();
    // The texture is prepared first so that a missing one cannot be the reason why no quads
    // appear.
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    int32_t box[4] = {0, 0, 40, 100};
    int32_t end[2] = {0, 0};
    EXPECT_EQ(font->MeasureBox(box, "ab cd ef", end), 32);
    EXPECT_EQ(end[0], 16);
    // The ninth argument is false here, which makes DrawTextBox measure only; the height is the
    // same as MeasureBox gives.
    EXPECT_EQ(font->DrawTextBox(0, 0, "ab cd ef", 40, 0, 0, 0xFFFFFFFF, false, false, nullptr), 32);
    for (const auto& batch : fonts.batches)
        EXPECT_TRUE(batch.empty());
    EXPECT_TRUE(fonts.draws.empty());
}

// Two different widths are at work. GetCharAdvance starts from the unscaled glyph width, so it
// falls from 9 to 8 when the scale doubles, while GetTextWidth scales the glyph and grows from 9
// to 18 per letter. One cannot stand in for the other.
TEST_F(FontLayout, AdvanceSpacingAndOverlapFollowTheScale)
{
    CDynamicArray<unsigned char> bytes;
    FontHeader header;
    header.magic = FONT_MAGIC_TABLE;
    header.lineHeight = 16;
    header.spacing = 2;
    header.overlap = 1.0f;
    AppendFontHeader(bytes, header);
    FontGlyphCell cells[256];
    MakeTestCells(cells);
    AppendFontTable(bytes, cells);
    WriteFile("Fonts\\spaced.fd", std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount()));
    ZP_FONTX font("spaced", "Fonts\\spaced.fd", false);
    ASSERT_NE(font.GetImpl(), nullptr);
    // trunc((8 + 2) - 1 x 1 + 0.5 x 1) = 9
    EXPECT_EQ(font.GetCharAdvance('a'), 9);
    // Pen: 8 + 1 x (2 - 1) per glyph.
    EXPECT_FLOAT_EQ(font.GetTextWidth("aa"), 18.0f);
    font.SetScale(2.0f);
    EXPECT_FLOAT_EQ(font.GetLineHeight(), 32.0f);
    // trunc(10 - 2 + 0.5) = 8; the pen: 16 + 2 x (2 - 1).
    EXPECT_EQ(font.GetCharAdvance('a'), 8);
    EXPECT_FLOAT_EQ(font.GetTextWidth("a"), 18.0f);
    // Hit test: left .. right + trunc(0.5) + 2 - trunc(2) = 8.
    EXPECT_TRUE(font.HitTestChar('a', 10, 10, 18, 26));
    EXPECT_FALSE(font.HitTestChar('a', 10, 10, 19, 20));
    EXPECT_FALSE(font.HitTestChar('a', 10, 10, 9, 20));
}

// Every character yields a sprite, control codes included, so the seven characters give seven
// sprites. The width is 8 for '2', 2 for the short space and 8 x 0.8 = 6.4 for the fraction.
// Numerator and denominator share the same x range, so the fraction counts once: 16.4, not 22.8.
TEST_F(FontLayout, FractionCodesDrawTheSmallNumbersOverTheBar)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    CString text;
    FormatMixedFraction(2, 1, 3, false, text);
    // The literals are split because a digit directly after \x03 or \x02 would be read as part of
    // the escape.
    ASSERT_EQ(std::string(text.GetText()), std::string("2\x01\x03" "1\x02" "3\x05"));
    float width = font->DrawText(0, 0, text.GetText(), 0xFFFFFFFF, false, false);
    EXPECT_FLOAT_EQ(width, 16.4f);
    ASSERT_EQ(fonts.draws.size(), 1u);
    const std::vector<Sprite>& sprites = fonts.batches[size_t(fonts.draws[0].batch)];
    ASSERT_EQ(sprites.size(), 7u);
    auto expect = [&](size_t i, float l, float t, float r, float b, uint32_t glyph) {
        EXPECT_NEAR(sprites[i].rect[0], l, 1e-4) << i;
        EXPECT_NEAR(sprites[i].rect[1], t, 1e-4) << i;
        EXPECT_NEAR(sprites[i].rect[2], r, 1e-4) << i;
        EXPECT_NEAR(sprites[i].rect[3], b, 1e-4) << i;
        EXPECT_FLOAT_EQ(sprites[i].uv[0], float(glyph) / 256.0f) << i;
    };
    expect(0, 0, 0, 8, 16, '2');
    expect(1, 8, 0, 10, 16, ' ');          // short space: half the space glyph
    expect(3, 10, -3.2f, 16.4f, 8, '1');   // numerator: raised and narrowed
    expect(4, 10, -1.92f, 18, 14.08f, '-'); // bar: as wide as the numerator's run
    expect(5, 10, 8, 16.4f, 19.2f, '3');   // denominator: lowered, back at the remembered x
    expect(6, 16.4f, 0, 16.4f, 16, 5);     // code 5 back to normal
}

TEST_F(FontLayout, FractionStylesReadTheSettings)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    // Set after the font is made, so the styles must take the values when drawing. A factor of 1
    // gives the short space the full 4 pixels instead of 2.
    SetFloatVar("FontShortSpaceWidth", 1.0f);
    SetFloatVar("FontMidFactor1", 0.5f);
    font->DrawText(0, 0, "\x01\x06" "a", 0xFFFFFFFF, false, false);
    const std::vector<Sprite>& sprites = fonts.batches[size_t(fonts.draws.back().batch)];
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_FLOAT_EQ(sprites[0].rect[2], 4.0f);
    // Middle style: top = T - 0.5 h, right = Rs - 0.2 w.
    EXPECT_FLOAT_EQ(sprites[2].rect[1], -8.0f);
    EXPECT_FLOAT_EQ(sprites[2].rect[2] - sprites[2].rect[0], 6.4f);
}

// The sign is written once, in front: a minus on either part shows there, and a plus only on
// request. A numerator of 0 or a denominator of 1 leaves just the whole number, and a whole part
// of 0 is left out when a fraction follows.
TEST(FontFraction, MixedFractionTexts)
{
    struct Case
    {
        int32_t whole, numerator, denominator;
        bool sign;
        std::string text;
    } cases[] = {
        {2, 1, 3, false, "2\x01\x03" "1\x02" "3\x05"},
        {2, 1, 3, true, "+2\x01\x03" "1\x02" "3\x05"},
        {-2, -1, 4, false, "-2\x01\x03" "1\x02" "4\x05"},
        {5, 0, 3, false, "5"},
        {5, 0, 3, true, "+5"},
        {7, 2, 1, false, "7"},
        {0, -1, 2, false, "-\x03" "1\x02" "2\x05"},
        {0, -1, 2, true, "-\x03" "1\x02" "2\x05"},
        {0, 3, 4, true, "+\x03" "3\x02" "4\x05"},
        {0, 3, 4, false, "\x03" "3\x02" "4\x05"},
        {0, 0, 4, true, "+0"},
    };
    for (const Case& c : cases)
    {
        CString out;
        FormatMixedFraction(c.whole, c.numerator, c.denominator, c.sign, out);
        EXPECT_EQ(std::string(out.GetText()), c.text) << c.whole << " " << c.numerator << "/" << c.denominator;
    }
}

// Texts 0 to 31 fill the 32 entries in order, then text 32 takes entry 0 and text 33 entry 1. A
// replaced entry keeps its batch, so no more than 32 are made. The cursor names the entry written
// last, not the next one.
TEST_F(FontLayout, CacheTakesEntriesRoundRobinAfterThe32nd)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    for (int i = 0; i < 34; ++i)
    {
        std::string text = "t" + std::to_string(i);
        EXPECT_EQ(font->DrawTextBox(0, 0, text.c_str(), 100, 0, 0, 0xFFFFFFFF, false, true, nullptr), 16);
    }
    EXPECT_EQ(fonts.batchesMade, 32u);
    EXPECT_STREQ(font->GetCacheEntry(0).text.GetText(), "t32");
    EXPECT_STREQ(font->GetCacheEntry(1).text.GetText(), "t33");
    EXPECT_STREQ(font->GetCacheEntry(2).text.GetText(), "t2");
    EXPECT_EQ(font->GetCacheCursor(), 1);
    // Kind 3 marks a recorded text box; -1, seen in later tests, marks an entry that must not be
    // reused.
    EXPECT_EQ(font->GetCacheEntry(1).kind, 3);
}

// A caller that changes nothing but the width gets the earlier layout back, height included.
// Position, text and colour are the same in the first two calls, so the second returns 16 although
// a fresh layout at width 20 takes three lines.
TEST_F(FontLayout, SameBoxDrawnAgainReusesItsVertices)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    EXPECT_EQ(font->DrawTextBox(3, 4, "ab cd ef", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr), 16);
    // Width is not part of the key: the first layout comes back.
    EXPECT_EQ(font->DrawTextBox(3, 4, "ab cd ef", 20, 0, 0, 0xFFFFFFFF, false, true, nullptr), 16);
    ASSERT_EQ(fonts.draws.size(), 2u);
    EXPECT_FALSE(fonts.draws[0].reuse);
    EXPECT_TRUE(fonts.draws[1].reuse);
    EXPECT_EQ(fonts.draws[0].batch, fonts.draws[1].batch);
    EXPECT_EQ(fonts.draws[1].texture, font->GetImpl()->GetTexture());
    // Another colour is another drawing.
    EXPECT_EQ(font->DrawTextBox(3, 4, "ab cd ef", 20, 0, 0, 0xFF000000, false, true, nullptr), 48);
    EXPECT_FALSE(fonts.draws[2].reuse);
}

// Uncached drawing borrows entry 0 and overwrites its quads. Unless the entry is marked as unused
// at the same time, the next request for "box" would match its old key and draw "other".
TEST_F(FontLayout, UncachedDrawingForgetsWhatEntryZeroRecorded)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    font->DrawTextBox(0, 0, "box", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    ASSERT_EQ(font->GetCacheEntry(0).kind, 3);
    font->DrawText(50, 50, "other", 0xFFFFFFFF, false, false);
    EXPECT_EQ(font->GetCacheEntry(0).kind, -1);
    // The box is laid out again instead of drawing entry 0's new contents.
    font->DrawTextBox(0, 0, "box", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    EXPECT_FALSE(fonts.draws.back().reuse);
    // Three quads are "box"; the five of "other" are gone from the batch.
    EXPECT_EQ(fonts.batches[size_t(fonts.draws.back().batch)].size(), 3u);
}

TEST_F(FontLayout, ScaleChangesBelowTheToleranceKeepTheCache)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    font->DrawTextBox(0, 0, "box", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    font->SetScale(1.00005f);
    // A change of 0.00005 is dropped, not stored, so the scale stays exactly 1 and the cached
    // quads still match it. A real change makes them wrong, so entries are cleared and their
    // batches given back.
    EXPECT_EQ(font->GetScale(), 1.0f);
    EXPECT_EQ(font->GetCacheEntry(0).kind, 3);
    font->SetScale(1.5f);
    EXPECT_EQ(font->GetScale(), 1.5f);
    EXPECT_EQ(font->GetCacheEntry(0).kind, -1);
    EXPECT_EQ(font->GetCacheEntry(0).batch, -1);
    EXPECT_TRUE(fonts.freeBatches[0]);
}

TEST_F(FontLayout, DisablingTheCacheAndResetsFreeTheBatches)
{
    auto font = TableFont();
    ASSERT_TRUE(font->GetImpl()->PrepareTexture());
    font->DrawTextBox(0, 0, "one", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    font->DrawTextBox(0, 0, "two", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    // The call names no font, yet this one's entries lose their batches. The drawing after it
    // shows that the font remains usable and fills entry 0 again.
    ResetAllFonts();
    EXPECT_EQ(font->GetCacheEntry(1).batch, -1);
    EXPECT_TRUE(fonts.freeBatches[0]);
    EXPECT_TRUE(fonts.freeBatches[1]);
    font->DrawTextBox(0, 0, "one", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    // Turning the cache off gives back the batches at once, without waiting for the next drawing.
    font->SetCacheEnabled(false);
    EXPECT_FALSE(font->IsCacheEnabled());
    EXPECT_EQ(font->GetCacheEntry(0).batch, -1);
    // With the cache off every drawing lays out again in entry 0.
    font->DrawTextBox(0, 0, "one", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    font->DrawTextBox(0, 0, "one", 100, 0, 0, 0xFFFFFFFF, false, true, nullptr);
    EXPECT_FALSE(fonts.draws.back().reuse);
    // The entry is used as working space only, so it is not marked as holding anything reusable.
    EXPECT_EQ(font->GetCacheEntry(0).kind, -1);
}

TEST_F(FontLayout, RegistryHoldsLiveFontsOnly)
{
    // Compared with the count at the start because fonts outside this test may be registered. Two
    // fonts made from the same file count separately, and leaving the inner scope destroys both
    // and takes them off the registry.
    uint32_t before = GetFontRegistryCount();
    {
        auto a = TableFont();
        auto b = TableFont();
        EXPECT_EQ(GetFontRegistryCount(), before + 2);
    }
    EXPECT_EQ(GetFontRegistryCount(), before);
}

} // namespace
