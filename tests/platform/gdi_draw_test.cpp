// ExtTextOutW into a DIB section: coverage, placement, alignment, clipping
// and colours. The face is pinned to DejaVu Sans regular.
#include "gdi_test_canvas.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Draws text into 32-bit bitmaps in memory and checks the pixels. Few expected images are stored:
// most tests draw a reference on one canvas and compare it with a second drawing that must match
// it, shifted, clipped or aligned differently. Others check rules that hold for every pixel, such
// as equal colour channels or an untouched surrounding. All of this depends on one known typeface,
// so the font helper checks which file was really chosen.
constexpr int kFontHeight = 32;

// The quality selects smooth or hard edges. The font mapper may substitute another face without
// failing, so the chosen file is checked here; otherwise a missing font would show up only as
// puzzling pixel differences.
HFONT PinnedFont(BYTE quality = ANTIALIASED_QUALITY, bool underline = false)
{
    HFONT font = CreateFontA(kFontHeight, 0, 0, 0, FW_NORMAL, 0, underline ? 1 : 0, 0, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, VARIABLE_PITCH, "DejaVu Sans");
    GdiFontDetails details;
    EXPECT_TRUE(GdiGetFontDetails(font, &details));
    EXPECT_EQ(FileName(details.file), "DejaVuSans.ttf") << "the pixel checks assume this face";
    return font;
}

// The image inside a window of the canvas, as rows of pixels.
std::vector<uint32_t> Window(const Canvas& canvas, int left, int top, int width, int height)
{
    // Collected row by row, so windows of equal size can be compared wherever they lie on their
    // canvases.
    std::vector<uint32_t> out;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            out.push_back(canvas.At(x, y));
    return out;
}

} // namespace

TEST(GdiDraw, WhiteOnBlackGivesGreyCoverageInTheColourBytes)
{
    Canvas canvas(160, 48, PinnedFont());
    ASSERT_TRUE(canvas.Draw(4, 4, u"Hag&"));
    std::set<int> levels;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            uint32_t pixel = canvas.At(x, y);
            uint8_t blue = pixel & 0xFF;
            uint8_t green = (pixel >> 8) & 0xFF;
            uint8_t red = (pixel >> 16) & 0xFF;
            // The pixel layout is 0x00RRGGBB, and drawing must leave the top byte at zero.
            ASSERT_EQ(pixel >> 24, 0u) << x << "," << y;
            ASSERT_EQ(blue, green);
            ASSERT_EQ(green, red);
            levels.insert(red);
        }
    EXPECT_TRUE(levels.count(255)) << "stems are fully covered";
    EXPECT_TRUE(levels.count(0));
    // Hard edges would give just the two levels 0 and 255, so many levels prove partial coverage.
    EXPECT_GT(levels.size(), 20u) << "edges are antialiased";
}

TEST(GdiDraw, NonAntialiasedQualityDrawsWholePixels)
{
    Canvas canvas(160, 48, PinnedFont(NONANTIALIASED_QUALITY));
    ASSERT_TRUE(canvas.Draw(4, 4, u"Hag&"));
    // Collects the distinct values of the whole bitmap; exactly black and white must remain, with
    // nothing between.
    std::set<uint32_t> values(canvas.pixels, canvas.pixels + canvas.width * canvas.height);
    EXPECT_EQ(values, (std::set<uint32_t>{0x00000000u, 0x00FFFFFFu}));
}

TEST(GdiDraw, TopLeftAlignmentPutsTheCellAtThePoint)
{
    Canvas canvas(80, 60, PinnedFont());
    TEXTMETRICW metrics = canvas.Metrics();
    ASSERT_TRUE(canvas.Draw(7, 5, u"H"));
    InkBox ink = canvas.Ink();
    ASSERT_FALSE(ink.empty);
    // H stands on the baseline, one ascent below the top of the cell.
    const int baseline = 5 + metrics.tmAscent;
    // The ink box's bottom is exclusive, so the last inked row is the one just above the baseline.
    EXPECT_EQ(ink.bottom, baseline);
    EXPECT_GT(ink.top, 5);
    EXPECT_LT(ink.top, baseline - kFontHeight / 2);
    // H has some empty space on its left, so its ink starts after the drawing point.
    EXPECT_GT(ink.left, 7);
    EXPECT_LE(ink.right, 7 + canvas.Extent(u"H").cx);

    // A descender goes below the baseline, the underscore to the cell's foot.
    canvas.FillWith(0);
    ASSERT_TRUE(canvas.Draw(7, 5, u"g"));
    EXPECT_GT(canvas.Ink().bottom, baseline + 3);
    EXPECT_LE(canvas.Ink().bottom, 5 + metrics.tmHeight + 1);
}

TEST(GdiDraw, EveryAlignmentDrawsTheSameImageAtItsReferencePoint)
{
    const std::u16string text = u"Wag!";
    Canvas reference(200, 120, PinnedFont());
    TEXTMETRICW metrics = reference.Metrics();
    SIZE size = reference.Extent(text);
    const int x = 40;
    const int y = 30;
    ASSERT_TRUE(reference.Draw(x, y, text));
    // The image every alignment below has to reproduce exactly.
    const std::vector<uint32_t> expected = reference.Copy();

    struct Case
    {
        UINT align;
        int x;
        int y;
    };
    // Each entry moves the reference point by as much as its alignment shifts the text, so the two
    // cancel out. Right-aligned text, for example, gets x plus the full width.
    const Case cases[] = {
        {TA_TOP | TA_LEFT, x, y},
        {TA_BASELINE | TA_LEFT, x, y + metrics.tmAscent},
        {TA_BOTTOM | TA_LEFT, x, y + metrics.tmHeight},
        {TA_TOP | TA_RIGHT, x + size.cx, y},
        {TA_BASELINE | TA_RIGHT, x + size.cx, y + metrics.tmAscent},
        {TA_BOTTOM | TA_CENTER, x + size.cx / 2, y + metrics.tmHeight},
    };
    // With an odd width, size.cx / 2 would round down and the centred text could land one pixel
    // off.
    ASSERT_EQ(size.cx % 2, 0) << "the centred case needs an even width";
    for (const Case& c : cases)
    {
        Canvas canvas(200, 120, PinnedFont());
        // The setter returns the former alignment, which also confirms the default of a new
        // canvas.
        EXPECT_EQ(SetTextAlign(canvas.dc, c.align), TA_TOP | TA_LEFT);
        EXPECT_EQ(GetTextAlign(canvas.dc), c.align);
        ASSERT_TRUE(canvas.Draw(c.x, c.y, text));
        EXPECT_TRUE(canvas.Copy() == expected) << "alignment " << c.align;
    }
}

TEST(GdiDraw, MovingThePointMovesTheImageByWholePixels)
{
    Canvas a(120, 80, PinnedFont());
    Canvas b(120, 80, PinnedFont());
    ASSERT_TRUE(a.Draw(10, 8, u"Kx"));
    ASSERT_TRUE(b.Draw(10 + 13, 8 + 21, u"Kx"));
    SIZE size = a.Extent(u"Kx");
    // The second drawing is shifted by 13 and 21, so the window at 10, 8 is compared with the one
    // at 23, 29.
    EXPECT_EQ(Window(a, 10, 8, size.cx, size.cy), Window(b, 23, 29, size.cx, size.cy));
}

TEST(GdiDraw, TextIsClippedToTheBitmap)
{
    const std::u16string text = u"MWgj@";
    // Large enough to hold the whole text with space around it, so every pixel the small bitmap
    // may show has a counterpart.
    Canvas big(300, 200, PinnedFont());
    SIZE size = big.Extent(text);
    ASSERT_TRUE(big.Draw(100, 100, text));
    ASSERT_FALSE(big.Ink().empty);

    // A small bitmap whose four edges cut the text: what it keeps is the
    // matching window of the whole drawing.
    const int width = size.cx / 2;
    const int height = size.cy / 2;
    struct Offset
    {
        int x;
        int y;
    };
    // The first offsets cut the text at different edges. The rest put it far outside, up to the
    // limits of int, where careless position arithmetic would overflow.
    for (const Offset& at : {Offset{-size.cx / 4, -size.cy / 4}, Offset{-size.cx + 3, 2}, Offset{width - 3, -size.cy + 4},
                             Offset{-5000, 7}, Offset{3, 100000}, Offset{INT32_MIN, INT32_MIN}, Offset{INT32_MAX, 0}})
    {
        Canvas small(width, height, PinnedFont());
        ASSERT_TRUE(small.Draw(at.x, at.y, text));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Maps a pixel of the small bitmap to the large one, where the text starts at 100.
                // With an offset of -5000, pixel 0 maps to 5100, outside the large canvas, so
                // black is expected. The sum is done in 64 bits because subtracting INT32_MIN
                // would overflow an int.
                int64_t bx = 100 + int64_t(x) - at.x;
                int64_t by = 100 + int64_t(y) - at.y;
                uint32_t want = (bx >= 0 && bx < big.width && by >= 0 && by < big.height) ? big.At(int(bx), int(by)) : 0;
                ASSERT_EQ(small.At(x, y), want) << "offset " << at.x << "," << at.y << " pixel " << x << "," << y;
            }
    }
}

TEST(GdiDraw, ClippedRectangleKeepsEverythingOutsideIt)
{
    Canvas reference(160, 60, PinnedFont());
    ASSERT_TRUE(reference.Draw(5, 5, u"Clip me"));

    Canvas canvas(160, 60, PinnedFont());
    // The top byte is set too, so the comparison shows that pixels outside the rectangle keep all
    // 32 bits.
    const uint32_t pattern = 0x5A123456;
    canvas.FillWith(pattern);
    // The rectangle lies wholly within the text's cells. The opaque background therefore replaces
    // the pattern everywhere inside it, and the reference's black pixels match too.
    RECT rect{20, 12, 70, 30};
    ASSERT_TRUE(canvas.Draw(5, 5, u"Clip me", ETO_CLIPPED, &rect));
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            // Right and bottom are exclusive: columns 20 to 69 and rows 12 to 29.
            bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            ASSERT_EQ(canvas.At(x, y), inside ? reference.At(x, y) : pattern) << x << "," << y;
        }

    // An upside-down rectangle clips everything away.
    canvas.FillWith(pattern);
    RECT inverted{70, 30, 20, 12};
    ASSERT_TRUE(canvas.Draw(5, 5, u"Clip me", ETO_CLIPPED, &inverted));
    // Passing the pattern makes it count as background, so any changed pixel would appear as ink.
    EXPECT_TRUE(canvas.Ink(pattern).empty);
}

TEST(GdiDraw, ColoursBlendTheTextOverTheBackground)
{
    Canvas canvas(120, 50, PinnedFont());
    // RGB() keeps red in the lowest byte, while the bitmap keeps it in bits 16 to 23. Red on blue
    // would reveal a missing swap.
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    EXPECT_EQ(SetBkColor(canvas.dc, RGB(0, 0, 255)), RGB(0, 0, 0));
    ASSERT_TRUE(canvas.Draw(2, 2, u"Hi"));
    SIZE size = canvas.Extent(u"Hi");
    bool full = false;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            uint32_t pixel = canvas.At(x, y);
            uint32_t red = (pixel >> 16) & 0xFF;
            uint32_t green = (pixel >> 8) & 0xFF;
            uint32_t blue = pixel & 0xFF;
            bool inCell = x >= 2 && x < 2 + size.cx && y >= 2 && y < 2 + size.cy;
            if (!inCell)
            {
                ASSERT_EQ(pixel, 0u) << "outside the cells nothing is drawn " << x << "," << y;
                continue;
            }
            // In the cells: text colour over background colour by coverage.
            ASSERT_EQ(green, 0u);
            // Coverage splits 255 between the two colours: at 100 of 255, red is 100 and blue 155.
            // The tolerance of 1 allows for rounding.
            ASSERT_NEAR(int(red + blue), 255, 1) << x << "," << y;
            full = full || pixel == 0x00FF0000u;
        }
    // At least one pixel must be the pure text colour, or the blend never reaches full coverage.
    EXPECT_TRUE(full);
}

TEST(GdiDraw, TransparentModeBlendsOverWhatIsThere)
{
    Canvas canvas(120, 50, PinnedFont());
    EXPECT_EQ(SetBkMode(canvas.dc, TRANSPARENT), OPAQUE);
    SetTextColor(canvas.dc, RGB(0, 0, 0));
    const uint32_t grey = 0x00808080;
    canvas.FillWith(grey);
    ASSERT_TRUE(canvas.Draw(2, 2, u"Hi", 0));
    InkBox ink = canvas.Ink(grey);
    ASSERT_FALSE(ink.empty);
    bool black = false;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            uint32_t pixel = canvas.At(x, y);
            // Black over grey can only darken, so no pixel may rise above the starting 0x80.
            ASSERT_LE(pixel & 0xFF, 0x80u);
            black = black || pixel == 0;
        }
    EXPECT_TRUE(black);
    EXPECT_GT(ink.top, 2) << "the cell around the glyphs keeps its pixels";
}

TEST(GdiDraw, OpaqueRectangleIsFilledWithTheBackground)
{
    Canvas canvas(100, 60, PinnedFont());
    canvas.FillWith(0x00112233);
    SetBkColor(canvas.dc, RGB(0x44, 0x55, 0x66));
    RECT rect{-10, 40, 30, 1000};
    // A null text with a count of zero is valid here, because the call still fills the rectangle.
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr));
    // The rectangle reaches beyond the bitmap on three sides and must be cut to columns 0 to 29
    // and rows 40 to 59.
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            ASSERT_EQ(canvas.At(x, y), (x < 30 && y >= 40) ? 0x00445566u : 0x00112233u) << x << "," << y;
}

TEST(GdiDraw, SpacingArrayPlacesEveryCharacter)
{
    Canvas spaced(200, 50, PinnedFont());
    const int dx[3] = {40, 40, 40};
    // The array replaces the font's own advances, so the letters start at 0, 40 and 80.
    ASSERT_TRUE(ExtTextOutW(spaced.dc, 0, 0, 0, nullptr, u"III", 3, dx));
    Canvas single(200, 50, PinnedFont());
    ASSERT_TRUE(single.Draw(0, 0, u"I", 0));
    InkBox one = single.Ink();
    ASSERT_FALSE(one.empty);
    // Each window is as wide as the ink of a single letter and must equal that letter drawn alone.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Window(spaced, one.left + 40 * i, 0, one.right - one.left, 50),
                  Window(single, one.left, 0, one.right - one.left, 50))
            << "character " << i;
}

TEST(GdiDraw, UnderlineRunsBelowTheBaselineAcrossTheText)
{
    Canvas canvas(200, 50, PinnedFont(ANTIALIASED_QUALITY, true));
    TEXTMETRICW metrics = canvas.Metrics();
    EXPECT_EQ(metrics.tmUnderlined, 1);
    ASSERT_TRUE(canvas.Draw(3, 0, u"o o"));
    SIZE size = canvas.Extent(u"o o");
    int lineRow = -1;
    // Looks from the baseline down for a row that is white in both the first and the last column
    // of the text, where the letters themselves have no ink.
    for (int y = metrics.tmAscent; y < metrics.tmHeight && lineRow < 0; ++y)
        if (canvas.At(3, y) == 0x00FFFFFFu && canvas.At(3 + size.cx - 1, y) == 0x00FFFFFFu)
            lineRow = y;
    EXPECT_GE(lineRow, metrics.tmAscent);
    // The line must end with the text's width. Row 0 stands in when no line was found, which keeps
    // the lookup inside the bitmap after the check above has failed.
    EXPECT_EQ(canvas.At(3 + size.cx, lineRow < 0 ? 0 : lineRow), 0u);
}

TEST(GdiDraw, CurrentPositionAdvancesWithUpdateCp)
{
    Canvas canvas(200, 50, PinnedFont());
    SetTextAlign(canvas.dc, TA_UPDATECP);
    ASSERT_TRUE(MoveToEx(canvas.dc, 5, 3, nullptr));
    // With this alignment the text starts at the current position and the coordinates passed are
    // ignored; 999 would lie outside the bitmap.
    ASSERT_TRUE(canvas.Draw(999, 999, u"ab"));
    ASSERT_TRUE(canvas.Draw(999, 999, u"c"));
    POINT at;
    // Moving the position hands back the old one, which is how the test reads where the text
    // ended.
    ASSERT_TRUE(MoveToEx(canvas.dc, 0, 0, &at));
    EXPECT_EQ(at.x, 5 + canvas.Extent(u"abc").cx);
    EXPECT_EQ(at.y, 3);

    Canvas whole(200, 50, PinnedFont());
    ASSERT_TRUE(whole.Draw(5, 3, u"abc"));
    EXPECT_TRUE(canvas.Copy() == whole.Copy());
}

TEST(GdiDraw, AtlasCellDrawingFitsTheCell)
{
    // The way the font atlas renders one character: a DIB of the extent plus
    // a border and one pixel, the character at (border + 1, border + 1).
    const int border = 1;
    for (bool italic : {false, true})
    {
        HFONT font = MakeFont(18, "DejaVu Sans", FW_NORMAL, italic);
        for (char16_t c : std::u16string(u"AMWgjy@%\u00C9\u00E7\u20AC"))
        {
            SIZE size;
            {
                // A one-pixel canvas is enough, because measuring draws nothing. The inner scope
                // ends it before the real cell is made.
                Canvas probe(1, 1, MakeFont(18, "DejaVu Sans", FW_NORMAL, italic));
                size = probe.Extent(std::u16string(1, c));
            }
            // Italic letters lean beyond their advance, so the cell gets a quarter of the font
            // height more: 18 / 4 = 4. An italic letter 10 wide thus gets 10 + 4 + 2 + 2 = 18
            // columns.
            int cx = size.cx + (italic ? 18 / 4 : 0) + 2 * border + 2;
            int cy = size.cy + 2 * border + 2;
            Canvas cell(cx, cy);
            SelectObject(cell.dc, font);
            SetTextAlign(cell.dc, TA_LEFT);
            ASSERT_TRUE(cell.Draw(border + 1, border + 1, std::u16string(1, c)));
            InkBox ink = cell.Ink();
            ASSERT_FALSE(ink.empty) << int(c);
            EXPECT_GE(ink.left, 0);
            EXPECT_LE(ink.right, cx);
            // A font must not be deleted while it is selected into a device context, so a stock
            // font takes its place before the deletion after the loop.
            SelectObject(cell.dc, GetStockObject(SYSTEM_FONT));
        }
        DeleteObject(font);
    }
}

TEST(GdiDraw, DrawingIsRepeatable)
{
    // Separate canvases with separate font handles, so the image must not depend on what was drawn
    // before.
    Canvas a(150, 50, PinnedFont());
    Canvas b(150, 50, PinnedFont());
    ASSERT_TRUE(a.Draw(1, 1, u"Same text"));
    ASSERT_TRUE(b.Draw(1, 1, u"Same text"));
    EXPECT_TRUE(a.Copy() == b.Copy());
}

TEST(GdiDraw, BadCallsFail)
{
    Canvas canvas(10, 10, PinnedFont());
    // Null text is refused once the count is not zero.
    EXPECT_FALSE(ExtTextOutW(canvas.dc, 0, 0, 0, nullptr, nullptr, 3, nullptr));
    EXPECT_FALSE(ExtTextOutW(nullptr, 0, 0, 0, nullptr, u"a", 1, nullptr));
    // A font handle passed as a device context must be recognised as the wrong kind of object.
    EXPECT_FALSE(ExtTextOutW(reinterpret_cast<HDC>(canvas.font), 0, 0, 0, nullptr, u"a", 1, nullptr));
    SIZE size;
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc, u"a", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32W(canvas.dc, u"a", 1, nullptr));
    // None of the refused calls may have left a mark on the bitmap.
    EXPECT_TRUE(canvas.Ink().empty);
}
