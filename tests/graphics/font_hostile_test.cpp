// Hostile font data: a list of many TrueType fonts, a description whose
// border and outline passes ask for more than they can draw, and glyph tables
// whose numbers would overflow the layout's sums.

#include "graphics/font_test_support.h"
#include "graphics/zp_font_file.h"
#include "graphics/zp_font_list.h"
#include "platform/gdi/gdi_objects.h"
#include "support/log_capture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace font_test;

namespace {

class FontHostile : public FontTest
{
protected:
    static size_t LiveGdiObjects()
    {
        auto lock = gdi::GdiLock();
        return gdi::LiveObjects();
    }
};

TEST_F(FontHostile, TenThousandTrueTypeEntriesOpenFacesOnlyWhenDrawn)
{
    WriteFile("Fonts\\tt.fd", TrueTypeFontBytes("DejaVu Sans", 18, 1));
    // Written in falling order, so a list kept by sorted insertion would
    // move every entry; the last line repeats an id.
    std::string text;
    char line[64];
    for (int i = 9999; i >= 0; --i)
    {
        std::snprintf(line, sizeof line, "f%05d \"Fonts\\tt.fd\", %d\n", i, i % 7);
        text += line;
    }
    text += "f00042 \"Fonts\\tt.fd\"\n";
    size_t objects = LiveGdiObjects();
    FontList list;
    LogCapture log;
    list.ReadEntries(text.c_str(), "Fonts\\fonts.list");
    ASSERT_EQ(list.GetCount(), 10000u);
    EXPECT_EQ(log.Count("ZP_GRAPHICS::LoadFontsList - dublicate font name 'f00042' in 'Fonts\\fonts.list'."), 1u);
    EXPECT_STREQ(list.GetFont(0)->GetName(), "f00000");
    EXPECT_STREQ(list.GetFont(9999)->GetName(), "f09999");
    for (uint32_t i = 1; i < list.GetCount(); ++i)
        ASSERT_LT(std::strcmp(list.GetFont(i - 1)->GetName(), list.GetFont(i)->GetName()), 0) << i;
    EXPECT_EQ(list.GetFont(42)->unloadOrder, 0);
    EXPECT_EQ(LiveGdiObjects(), objects) << "no font is realised before it draws";
    LogCapture drawing;

    ZP_FONTX* a = list.CreateFont("F00042");
    ZP_FONTX* b = list.CreateFont("f09998");
    ASSERT_EQ(a, list.GetFont(42));
    ASSERT_EQ(b, list.GetFont(9998));
    auto* implA = static_cast<TTF_IMPL*>(a->GetImpl());
    auto* implB = static_cast<TTF_IMPL*>(b->GetImpl());
    EXPECT_FALSE(implA->HasFont());
    EXPECT_GT(a->GetCharWidth('W'), 0);
    EXPECT_GT(b->GetCharWidth('W'), 0);
    EXPECT_TRUE(implA->HasFont());
    EXPECT_TRUE(implB->HasFont());
    EXPECT_FALSE(static_cast<TTF_IMPL*>(list.GetFont(43)->GetImpl())->HasFont());
    EXPECT_EQ(LiveGdiObjects(), objects + 2);
    EXPECT_FALSE(drawing.HasErrorOrWarning()) << drawing.Text();
}

// 64 bytes: the header and a description asking for 255 outline passes and
// a 255-pixel border around an 18-pixel glyph.
TEST_F(FontHostile, BorderAndOutlinePassesAreBoundedToWhatTheyCanDraw)
{
    struct Case
    {
        uint8_t height, border, passes;
        bool outline;
        uint8_t keptBorder, keptPasses;
        std::vector<std::string> lines;
    } cases[] = {
        {18, 255, 255, true, 18, 19,
         {"ZP_FONTX::TTF_IMPL::Init : border 255 of font 'DejaVu Sans' exceeds its cell height 18; 18 used.",
          "ZP_FONTX::TTF_IMPL::Init : 255 outline passes of font 'DejaVu Sans' exceed its border of 18 pixels; "
          "19 used."}},
        // A large cell still bounds its border to what any font uses.
        {255, 255, 255, true, 32, 33,
         {"ZP_FONTX::TTF_IMPL::Init : border 255 of font 'DejaVu Sans' exceeds the largest border of 32 pixels; 32 "
          "used.",
          "ZP_FONTX::TTF_IMPL::Init : 255 outline passes of font 'DejaVu Sans' exceed its border of 32 pixels; "
          "33 used."}},
        {255, 32, 33, true, 32, 33, {}},
        {0, 40, 3, true, 16, 3,
         {"ZP_FONTX::TTF_IMPL::Init : border 40 of font 'DejaVu Sans' exceeds its cell height 16; 16 used."}},
        {24, 2, 9, true, 2, 3,
         {"ZP_FONTX::TTF_IMPL::Init : 9 outline passes of font 'DejaVu Sans' exceed its border of 2 pixels; 3 "
          "used."}},
        // Values the font can draw stay as they are; passes without an
        // outline are not used at all.
        {30, 2, 2, true, 2, 2, {}},
        {24, 0, 200, false, 0, 200, {}},
    };
    for (const Case& c : cases)
    {
        std::string bytes = TrueTypeFontBytes("DejaVu Sans", c.height, c.border, c.outline, c.passes);
        ASSERT_EQ(bytes.size(), 64u);
        WriteFile("Fonts\\tt.fd", bytes);
        LogCapture log;
        ZP_FONTX font("tt", "Fonts\\tt.fd", false);
        auto* impl = static_cast<TTF_IMPL*>(font.GetImpl());
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(impl->GetDescription().border, c.keptBorder) << int(c.border);
        EXPECT_EQ(impl->GetDescription().passes, c.keptPasses) << int(c.passes);
        EXPECT_EQ(impl->GetLineHeight(), int32_t(c.height) + 2 * c.keptBorder);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.Contains(line.c_str())) << line << "\n" << log.Text();
        if (c.lines.empty())
        {
            EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
        }
    }
    // The bounded font lays out ten glyphs.
    WriteFile("Fonts\\tt.fd", TrueTypeFontBytes("DejaVu Sans", 18, 255, true, 255));
    ZP_FONTX font("tt", "Fonts\\tt.fd", false);
    ASSERT_TRUE(font.GetImpl()->PrepareTexture());
    int32_t end[2] = {0, 0};
    EXPECT_EQ(font.LayoutText(0, 0, "Wandering!", 100000, 0, 1, 0xFFFFFFFF, false, -1, end, nullptr, nullptr, nullptr),
              18 + 2 * 18);
    EXPECT_GT(end[0], 10 * 36);

    // A 255-pixel glyph keeps its height; only its border is bounded.
    WriteFile("Fonts\\tt.fd", TrueTypeFontBytes("DejaVu Sans", 255, 255, true, 255));
    ZP_FONTX large("tt", "Fonts\\tt.fd", false);
    ASSERT_EQ(static_cast<TTF_IMPL*>(large.GetImpl())->GetDescription().border, 32);
    ASSERT_TRUE(large.GetImpl()->PrepareTexture());
    EXPECT_EQ(large.LayoutText(0, 0, "ABCDEFGHIJ", 100000, 0, 1, 0xFFFFFFFF, false, -1, end, nullptr, nullptr,
                               nullptr),
              255 + 2 * 32);
}

// 68 glyphs of 255 pixels with the widest border: more than a 2048 x 2048
// atlas holds at once. The atlas grows, then fills with the text's own
// glyphs; drawing the text again would only fill it again. (Without an
// outline, which changes nothing here but the time each glyph takes.)
TEST_F(FontHostile, ATextTheLargestAtlasCannotHoldIsNotDrawnAgainAndAgain)
{
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!?#%&@";
    const uint32_t count = uint32_t(std::strlen(letters));
    WriteFile("Fonts\\tt.fd", TrueTypeFontBytes("DejaVu Sans", 255, 32));
    ZP_FONTX font("tt", "Fonts\\tt.fd", false);
    auto* impl = static_cast<TTF_IMPL*>(font.GetImpl());
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->PrepareTexture());
    LogCapture log;
    const std::string line = "ZP_FONTX::TTF_IMPL : a text of 255 px font 'DejaVu Sans' has more glyphs than its "
                             "largest texture (2048 x 2048) holds; it is drawn in part.";
    int32_t end[2] = {0, 0};
    EXPECT_EQ(font.LayoutText(0, 0, letters, 100000, 0, 1, 0xFFFFFFFF, false, -1, end, nullptr, nullptr, nullptr),
              255 + 2 * 32);
    EXPECT_EQ(impl->GetAtlasWidth(), TTF_IMPL::kLargestSide);
    EXPECT_EQ(impl->GetAtlasHeight(), TTF_IMPL::kLargestSide);
    EXPECT_LT(impl->GetCachedGlyphs().size(), size_t(count));
    // Two passes over the text at most: one grows the atlas to its largest,
    // the next overflows it holding nothing but the text's own glyphs.
    EXPECT_LE(impl->GetGlyphsDrawn(), 2 * count);
    EXPECT_EQ(log.Count(line.c_str()), 1u) << log.Text();
    // Drawn again (frame after frame) it stops as soon, with no second line.
    const uint32_t drawn = impl->GetGlyphsDrawn();
    for (int frame = 0; frame < 2; ++frame)
    {
        font.DrawText(0, 0, letters, 0xFFFFFFFF, false, false);
        font.DrawTextBox(0, 0, letters, 100000, 0, 1, 0xFFFFFFFF, false, true, nullptr);
    }
    EXPECT_LE(impl->GetGlyphsDrawn() - drawn, 4 * 2 * count);
    EXPECT_EQ(log.Count(line.c_str()), 1u) << log.Text();
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    log.Clear();

    // A text that fits is still drawn again after the atlas grew under it:
    // every one of its glyphs stands in the atlas afterwards.
    ZP_FONTX fitting("tt", "Fonts\\tt.fd", false);
    auto* fits = static_cast<TTF_IMPL*>(fitting.GetImpl());
    ASSERT_TRUE(fits->PrepareTexture());
    EXPECT_EQ(fitting.LayoutText(0, 0, "ABCDEFGHIJ", 100000, 0, 1, 0xFFFFFFFF, false, -1, end, nullptr, nullptr,
                                 nullptr),
              255 + 2 * 32);
    EXPECT_EQ(fits->GetCachedGlyphs().size(), 10u);
    EXPECT_GT(fits->GetGlyphsDrawn(), 10u);
    EXPECT_FALSE(log.Contains("has more glyphs than")) << log.Text();
}

// A glyph table (".fd" with the table magic) with one value changed.
std::string TableWith(const char* field, int64_t value)
{
    FontFileContents contents;
    std::string bytes = TableFontBytes();
    EXPECT_EQ(ParseFontFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "fd", false, contents),
              FontFileStatus::Ok);
    FontGlyphCell* d = &contents.cells[unsigned('d')];
    if (!std::strcmp(field, "top"))
        d->top = int32_t(value);
    else if (!std::strcmp(field, "bottom"))
        d->bottom = int32_t(value);
    else if (!std::strcmp(field, "right"))
        contents.cells[unsigned('W')].right = int32_t(value);
    else if (!std::strcmp(field, "left"))
        contents.cells[unsigned('W')].left = int32_t(value);
    else if (!std::strcmp(field, "spacing"))
        contents.header.spacing = uint32_t(value);
    CDynamicArray<unsigned char> out;
    AppendFontHeader(out, contents.header);
    AppendFontTable(out, contents.cells);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetCount());
}

TEST_F(FontHostile, GlyphTablesWithValuesBeyondTheLayoutsRangeAreRefused)
{
    struct Case
    {
        const char* field;
        int64_t value;
        bool valid;
    } cases[] = {
        {"top", INT32_MIN, false},       {"bottom", INT32_MAX, false},    {"right", INT32_MAX, false},
        {"left", INT32_MIN, false},      {"spacing", 0xFFFFFFFFll, false}, {"spacing", 32768, false},
        {"bottom", FONT_MAX_PIXELS, true}, {"top", -FONT_MAX_PIXELS, true}, {"right", FONT_MAX_PIXELS, true},
        {"spacing", FONT_MAX_PIXELS, true},
    };
    for (const Case& c : cases)
    {
        std::string name = WriteFile("Fonts\\wide.fd", TableWith(c.field, c.value));
        LogCapture log;
        ZP_FONTX font("wide", name.c_str(), false);
        EXPECT_EQ(font.GetImpl() != nullptr, c.valid) << c.field << " " << c.value;
        if (!c.valid)
        {
            EXPECT_TRUE(log.Contains("ZP_FONTX::Init - file 'Fonts\\wide.fd' is not valid font.")) << log.Text();
        }
    }
    // Overlap and kerning adjustments are floats: non-finite and huge ones go.
    for (float overlap : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f})
    {
        std::string bytes = TableFontBytes();
        uint32_t bits = std::bit_cast<uint32_t>(overlap);
        for (int i = 0; i < 4; ++i)
            bytes[16 + i] = char(bits >> (8 * i));
        FontFileContents contents;
        EXPECT_EQ(ParseFontFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "fd", false,
                                contents),
                  FontFileStatus::NotValid)
            << overlap;
    }
    std::string kerned = TgaFontBytes({{'A', 'V', std::numeric_limits<float>::infinity()}});
    FontFileContents contents;
    EXPECT_EQ(ParseFontFile(reinterpret_cast<const unsigned char*>(kerned.data()), kerned.size(), "tga", true, contents),
              FontFileStatus::NotValid);
}

// The widest table the reader takes, laid out over a long line: the sums
// leave the 32-bit range and are held at its end.
TEST_F(FontHostile, LayoutOfTheWidestGlyphsKeepsItsSumsInRange)
{
    std::string bytes = TableWith("spacing", FONT_MAX_PIXELS);
    FontFileContents contents;
    ASSERT_EQ(ParseFontFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "fd", false, contents),
              FontFileStatus::Ok);
    for (FontGlyphCell& cell : contents.cells)
    {
        cell.left = -FONT_MAX_PIXELS;
        cell.top = -FONT_MAX_PIXELS;
        cell.right = FONT_MAX_PIXELS;
        cell.bottom = FONT_MAX_PIXELS;
    }
    CDynamicArray<unsigned char> out;
    AppendFontHeader(out, contents.header);
    AppendFontTable(out, contents.cells);
    std::string name = WriteFile("Fonts\\widest.fd", std::string(reinterpret_cast<const char*>(out.GetData()), out.GetCount()));
    ZP_FONTX font("widest", name.c_str(), false);
    ASSERT_NE(font.GetImpl(), nullptr);
    EXPECT_EQ(font.GetImpl()->GetLineHeight(), 2 * FONT_MAX_PIXELS);
    EXPECT_EQ(font.GetCharAdvance('W'), 2 * FONT_MAX_PIXELS);
    std::string text(40000, 'W');
    int32_t end[2] = {0, 0};
    int32_t chars = 0;
    // Never wrapped: one line of 40,000 x 65,534 pixels.
    EXPECT_EQ(font.LayoutText(0, 0, text.c_str(), 100, 0, 1, 0xFFFFFFFF, false, -1, end, nullptr, &chars, nullptr),
              2 * FONT_MAX_PIXELS);
    EXPECT_EQ(end[0], INT32_MAX);
    EXPECT_EQ(chars, 40000);
    // Wrapped at every character: 40,000 lines of 65,534 pixels.
    EXPECT_EQ(font.LayoutText(0, 0, text.c_str(), 100, 0, 2, 0xFFFFFFFF, false, -1, end, nullptr, nullptr, nullptr),
              INT32_MAX);
    EXPECT_EQ(end[1], INT32_MAX);
}

} // namespace
