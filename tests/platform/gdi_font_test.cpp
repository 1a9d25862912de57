// Fonts: which face a request gets, the cell height, metrics and extents.
#include "gdi_test_canvas.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/win32/win_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Holds copies of what one request produced, so a test can read them after the canvas that Choose
// built is gone.
struct Chosen
{
    std::string face; // GetTextFaceA
    GdiFontDetails details;
    TEXTMETRICW metrics{};
};

// Realises one font request on a throwaway 4 by 4 canvas and reads the result from three sides:
// the face name the DC reports, the details kept for the font handle, and the text metrics. The
// checks here are EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so
// do not compile in a function that returns one.
Chosen Choose(int height, const char* face, int weight = FW_NORMAL, bool italic = false)
{
    Chosen chosen;
    Canvas canvas(4, 4, MakeFont(height, face, weight, italic));
    EXPECT_NE(canvas.font, nullptr) << face;
    // LF_FACESIZE counts the terminating zero, so this buffer takes the longest face name GDI can
    // report.
    char name[LF_FACESIZE] = {};
    EXPECT_GT(GetTextFaceA(canvas.dc, LF_FACESIZE, name), 0);
    chosen.face = name;
    EXPECT_TRUE(GdiGetFontDetails(canvas.font, &chosen.details));
    chosen.metrics = canvas.Metrics();
    return chosen;
}

// Horizontal centre of the ink in a band of rows.
double InkCentre(const Canvas& canvas, int top, int bottom)
{
    // Each column is weighted by the red value of its pixels, so faint antialiased edges count
    // only in part. Two pixels of 255 at x = 10 and x = 12 give 11; with 85 at x = 12 instead, the
    // centre moves to 10.5.
    double sum = 0;
    double weight = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            sum += double(canvas.Red(x, y)) * x;
            weight += canvas.Red(x, y);
        }
    // A band without ink has no centre. The -1 avoids a division by zero and cannot be mistaken
    // for a result, since real centres are never below 0.
    return weight > 0 ? sum / weight : -1;
}

// Takes the path from the details of an ordinary request, so the private font test needs no fixed
// install directory.
std::string DejaVuSansFile()
{
    return Choose(16, "DejaVu Sans").details.file;
}

} // namespace

TEST(GdiFont, KnownFamiliesAreFoundWhateverTheirCase)
{
    struct Case
    {
        const char* request;
        const char* family;
        const char* file;
    };
    // The last row mixes upper and lower case in the request, yet the family must come back in the
    // font's own spelling, because the comparison below is exact.
    const Case cases[] = {
        {"DejaVu Sans", "DejaVu Sans", "DejaVuSans.ttf"},
        {"DejaVu Serif", "DejaVu Serif", "DejaVuSerif.ttf"},
        {"dejavu sans MONO", "DejaVu Sans Mono", "DejaVuSansMono.ttf"},
    };
    for (const Case& c : cases)
    {
        Chosen chosen = Choose(16, c.request);
        EXPECT_EQ(chosen.face, c.family) << c.request;
        EXPECT_EQ(FileName(chosen.details.file), c.file) << c.request;
        EXPECT_FALSE(chosen.details.syntheticBold);
        EXPECT_FALSE(chosen.details.syntheticItalic);
    }
    EXPECT_EQ(Choose(16, "DejaVu Sans Mono").metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0)
        << "a fixed-pitch font clears the bit";
    // In Win32 this bit, despite its name, is set for variable-pitch fonts, hence the check for
    // non-zero here.
    EXPECT_NE(Choose(16, "DejaVu Sans").metrics.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
}

TEST(GdiFont, UnknownFamiliesFallBackToThePackagedSansFont)
{
    for (const char* request : {"No Such Face 4711", "", "Dejavu  Sans", "MS Sans Serif"})
    {
        Chosen chosen = Choose(16, request);
        EXPECT_EQ(chosen.face, "DejaVu Sans") << '"' << request << '"';
        EXPECT_EQ(FileName(chosen.details.file), "DejaVuSans.ttf") << '"' << request << '"';
    }
    // A null face name counts as empty.
    HFONT font = CreateFontA(16, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, nullptr);
    // The details are read from the font handle alone; no DC is needed and the font is never
    // selected.
    GdiFontDetails details;
    ASSERT_TRUE(GdiGetFontDetails(font, &details));
    EXPECT_EQ(details.family, "DejaVu Sans");
    DeleteObject(font);
}

TEST(GdiFont, BoldPicksTheFamilysBoldFace)
{
    struct Case
    {
        const char* request;
        const char* file;
    };
    // The third row shows that the fallback for an unknown family still honours the weight: it
    // ends at the bold sans file, not at the regular one.
    for (const Case& c : {Case{"DejaVu Sans", "DejaVuSans-Bold.ttf"}, Case{"DejaVu Serif", "DejaVuSerif-Bold.ttf"},
                          Case{"Unknown Face", "DejaVuSans-Bold.ttf"}})
    {
        Chosen chosen = Choose(20, c.request, FW_BOLD);
        EXPECT_EQ(FileName(chosen.details.file), c.file) << c.request;
        // A real bold file must not be emboldened a second time, so the synthetic flag stays clear
        // even though bold was asked for.
        EXPECT_FALSE(chosen.details.syntheticBold) << c.request;
        EXPECT_EQ(chosen.metrics.tmWeight, FW_BOLD) << c.request;
    }
    // FW_DONTCARE is 0, but the metrics must report the weight of the face that was chosen, 400.
    EXPECT_EQ(Choose(20, "DejaVu Sans", FW_DONTCARE).metrics.tmWeight, FW_NORMAL);
    // A weight of 500 still takes the regular file, so the switch to the bold face lies somewhere
    // above it.
    EXPECT_EQ(FileName(Choose(20, "DejaVu Sans", FW_MEDIUM).details.file), "DejaVuSans.ttf");
}

TEST(GdiFont, ItalicTextLeansToTheRight)
{
    for (bool italic : {false, true})
    {
        // The upright pass is the control: it shows that the measurement below reads close to zero
        // when nothing leans.
        Canvas canvas(40, 60, MakeFont(48, "DejaVu Sans", FW_NORMAL, italic));
        TEXTMETRICW metrics = canvas.Metrics();
        EXPECT_EQ(metrics.tmItalic, italic ? 1 : 0);
        GdiFontDetails details;
        ASSERT_TRUE(GdiGetFontDetails(canvas.font, &details));
        if (italic)
        {
            // Either the family's oblique face or the upright one slanted.
            EXPECT_TRUE(details.syntheticItalic || FileName(details.file) == "DejaVuSans-Oblique.ttf")
                << details.file;
        }
        // A lower-case l is close to a plain vertical stem, so any sideways shift between its top
        // and its bottom comes from the slant and not from the letter's shape.
        ASSERT_TRUE(canvas.Draw(10, 0, u"l"));
        InkBox ink = canvas.Ink();
        ASSERT_FALSE(ink.empty);
        // Only the outer thirds are compared. Ink in rows 10 to 48 (bottom 49) gives a third of
        // 13, so the bands are rows 10 to 22 and 36 to 48.
        int third = (ink.bottom - ink.top) / 3;
        // Top centre minus bottom centre: positive means the stem leans to the right. The italic
        // must differ by more than 3 pixels, while the upright letter may be off by half a pixel.
        double lean = InkCentre(canvas, ink.top, ink.top + third) - InkCentre(canvas, ink.bottom - third, ink.bottom);
        if (italic)
            EXPECT_GT(lean, 3.0);
        else
            EXPECT_NEAR(lean, 0.0, 0.5);
    }
}

TEST(GdiFont, PrivateFontFilesComeFirstAndLackingStylesAreMade)
{
    // The path is read before anything is registered, so it names the packaged file. The same file
    // is then added as a private font, which makes the two sources differ only in precedence.
    const std::string file = DejaVuSansFile();
    ASSERT_EQ(FileName(file), "DejaVuSans.ttf");
    // The call answers the number of faces added, here the single regular one. The registration
    // outlives the canvases, so it must be undone below or later tests would get made bold faces
    // instead of the packaged ones.
    EXPECT_EQ(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr), 1);

    // Only the regular face is private: bold and italic are made from it.
    Chosen bold = Choose(20, "DejaVu Sans", FW_BOLD);
    // The family has a packaged bold file, as the bold test shows, yet the private regular file
    // wins. Precedence of the private font thus comes before the closeness of the style.
    EXPECT_EQ(bold.details.file, file);
    EXPECT_TRUE(bold.details.syntheticBold);
    EXPECT_EQ(bold.metrics.tmWeight, FW_BOLD);
    // The lower-case name shows that private families are also matched without regard to case.
    Chosen italic = Choose(20, "dejavu sans", FW_NORMAL, true);
    EXPECT_EQ(italic.details.file, file);
    EXPECT_TRUE(italic.details.syntheticItalic);

    // The made bold is wider than the regular face.
    SIZE regularSize;
    SIZE boldSize;
    {
        // Each canvas lives only in its own block, so neither exists any more when the private
        // file is removed below.
        Canvas regular(4, 4, MakeFont(20));
        regularSize = regular.Extent(u"Hello");
    }
    {
        Canvas widened(4, 4, MakeFont(20, "DejaVu Sans", FW_BOLD));
        boldSize = widened.Extent(u"Hello");
    }
    // "Hello" has five letters, so the bound amounts to an average of at least one extra pixel of
    // advance for each emboldened letter.
    EXPECT_GE(boldSize.cx, regularSize.cx + 5);

    // One add is balanced by one remove; the second remove finds nothing and fails.
    EXPECT_TRUE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
    EXPECT_FALSE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
    // With the private face gone the same request finds the packaged bold file again, so an
    // earlier answer must not stick to the request.
    EXPECT_FALSE(Choose(20, "DejaVu Sans", FW_BOLD).details.syntheticBold);
    EXPECT_EQ(AddFontResourceExA("/no/such/font.ttf", FR_PRIVATE, nullptr), 0);
}

TEST(GdiFont, PositiveHeightIsTheCellHeight)
{
    for (int height : {6, 8, 11, 12, 13, 16, 18, 20, 24, 32, 48, 64, 100})
    {
        for (const char* face : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"})
        {
            TEXTMETRICW metrics = Choose(height, face).metrics;
            // Rounding of the scaled font may miss the requested cell by one pixel: a request for
            // 13 may give 12, 13 or 14. The sum on the next line has no such slack and must match
            // tmHeight exactly.
            EXPECT_LE(std::abs(metrics.tmAscent + metrics.tmDescent - height), 1) << face << " " << height;
            EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
            EXPECT_GT(metrics.tmDescent, 0);
            EXPECT_GE(metrics.tmInternalLeading, 0);
        }
    }
}

TEST(GdiFont, NegativeHeightIsTheCharacterHeight)
{
    for (int height : {8, 12, 16, 24, 40})
    {
        TEXTMETRICW metrics = Choose(-height, "DejaVu Sans").metrics;
        // Cell height less internal leading is the character height. For -16 the difference must
        // be 15 to 17.
        EXPECT_LE(std::abs(metrics.tmHeight - metrics.tmInternalLeading - height), 1) << height;
        // The whole cell must be larger than the characters; this is what tells a negative height
        // from a positive one of the same size.
        EXPECT_GT(metrics.tmHeight, height);
    }
    // Zero asks for the default cell.
    EXPECT_EQ(Choose(0, "DejaVu Sans").metrics.tmHeight, 16);
}

TEST(GdiFont, TheCellHoldsAccentsAndDescendersWithinAPixel)
{
    // Hinting may round an edge one pixel out of the cell, no further: the
    // font atlas leaves one pixel around every cell.
    for (int height : {12, 16, 24, 37})
    {
        // The canvas is far larger than the cell, so ink that leaves the cell is still recorded
        // and not clipped away.
        Canvas canvas(200, 80, MakeFont(height));
        TEXTMETRICW metrics = canvas.Metrics();
        // The accented capitals reach for the top of the cell; the descenders, the bar and the
        // underscore reach for its bottom. Starting at y = 10 leaves rows above in which an
        // overshoot can show.
        ASSERT_TRUE(canvas.Draw(2, 10, u"\u00C9\u00C5gjpq|_"));
        InkBox ink = canvas.Ink();
        ASSERT_FALSE(ink.empty);
        // For a cell of 16 the ink may start at row 9 at the earliest and its bottom must lie
        // between 25 and 27.
        EXPECT_GE(ink.top, 10 - 1) << height;
        EXPECT_LE(ink.bottom, 10 + metrics.tmHeight + 1) << height;
        EXPECT_GE(ink.bottom, 10 + metrics.tmHeight - 1) << "descenders reach the bottom of the cell";
    }
}

TEST(GdiFont, ExtentsGrowWithTheTextAndCarryNoKerning)
{
    Canvas canvas(4, 4, MakeFont(24));
    TEXTMETRICW metrics = canvas.Metrics();
    const std::u16string text = u"Hello, World! AVAV";
    LONG previous = 0;
    // The loop runs up to and including size(), so it measures the empty prefix first and the
    // whole text last. The empty prefix has no width but still the full cell height.
    for (size_t n = 0; n <= text.size(); ++n)
    {
        SIZE size = canvas.Extent(text.substr(0, n));
        EXPECT_EQ(size.cy, metrics.tmHeight);
        if (n == 0)
            EXPECT_EQ(size.cx, 0);
        else
            EXPECT_GT(size.cx, previous) << "after " << n << " characters";
        // Growth is strict, so blanks and punctuation must advance as well.
        previous = size.cx;
    }

    // The font's kerning table pulls A and V together; extents ignore it.
    DWORD count = GetKerningPairsW(canvas.dc, 0, nullptr);
    ASSERT_GT(count, 0u);
    std::vector<KERNINGPAIR> pairs(count);
    ASSERT_EQ(GetKerningPairsW(canvas.dc, count, pairs.data()), count);
    // Stays 0 if the pair is not listed, so the check for a negative amount also proves that the
    // font does kern A and V. Without that the extent check below would show nothing.
    int av = 0;
    for (const KERNINGPAIR& pair : pairs)
        if (pair.wFirst == u'A' && pair.wSecond == u'V')
            av = pair.iKernAmount;
    EXPECT_LT(av, 0);
    EXPECT_EQ(canvas.Extent(u"AV").cx, canvas.Extent(u"A").cx + canvas.Extent(u"V").cx);

    // The extent is the sum of the advances.
    int widths[3] = {};
    // Both ends of the range are included: A to C fills three entries.
    ASSERT_TRUE(GetCharWidth32W(canvas.dc, u'A', u'C', widths));
    EXPECT_EQ(canvas.Extent(u"ABC").cx, widths[0] + widths[1] + widths[2]);
    ABC abc[1];
    ASSERT_TRUE(GetCharABCWidthsW(canvas.dc, u'W', u'W', abc));
    // abcB is unsigned while abcA and abcC may be negative where a glyph overhangs. The cast keeps
    // the sum signed.
    EXPECT_EQ(abc[0].abcA + int(abc[0].abcB) + abc[0].abcC, canvas.Extent(u"W").cx);
    EXPECT_GT(abc[0].abcB, 0u);
}

TEST(GdiFont, ExtentsScaleWithTheHeight)
{
    LONG previous = 0;
    for (int height : {10, 16, 24, 40, 64})
    {
        Canvas canvas(4, 4, MakeFont(height));
        SIZE size = canvas.Extent(u"Morvain");
        // Only the order of the widths is checked, not their proportion, since rounding keeps them
        // from scaling exactly.
        EXPECT_GT(size.cx, previous) << height;
        previous = size.cx;
    }
}

TEST(GdiFont, SurrogatePairMeasuresAsOneCharacter)
{
    Canvas canvas(4, 4, MakeFont(20));
    // U+1D400 is not in the font: one default glyph, not two.
    std::u16string pair{char16_t(0xD835), char16_t(0xDC00)};
    // A private-use code in a single unit gives the width of one default glyph to compare with.
    std::u16string missing{char16_t(0xE000)};
    EXPECT_EQ(canvas.Extent(pair).cx, canvas.Extent(missing).cx);
    // Keeps the equality above from passing because both widths are zero.
    EXPECT_GT(canvas.Extent(pair).cx, 0);
}

TEST(GdiFont, MetricsOfTheAnsiCallMatchTheWideOne)
{
    Canvas canvas(4, 4, MakeFont(18, "DejaVu Serif", FW_BOLD));
    TEXTMETRICW wide = canvas.Metrics();
    TEXTMETRICA ansi{};
    ASSERT_TRUE(GetTextMetricsA(canvas.dc, &ansi));
    EXPECT_EQ(ansi.tmHeight, wide.tmHeight);
    EXPECT_EQ(ansi.tmAscent, wide.tmAscent);
    EXPECT_EQ(ansi.tmAveCharWidth, wide.tmAveCharWidth);
    EXPECT_EQ(ansi.tmWeight, FW_BOLD);
    EXPECT_EQ(ansi.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(ansi.tmBreakChar, ' ');
    SIZE a;
    // The byte E9 is é in the Windows Western code page, so four bytes must measure like the four
    // wide characters below.
    ASSERT_TRUE(GetTextExtentPoint32A(canvas.dc, "caf\xE9", 4, &a));
    EXPECT_EQ(a.cx, canvas.Extent(u"caf\u00E9").cx);
}

TEST(GdiFont, RefusedRequests)
{
    struct Bad
    {
        int height;
        int width;
        int escapement;
        int orientation;
    };
    // Each row breaks one rule: a turned baseline, turned characters (900 tenths of a degree is 90
    // degrees), a height too large in either direction, and a width too large.
    for (const Bad& bad : {Bad{16, 0, 900, 0}, Bad{16, 0, 0, 900}, Bad{100000, 0, 0, 0}, Bad{-100000, 0, 0, 0},
                           Bad{16, 40000, 0, 0}})
    {
        // Cleared for every row, so an error left by the row before cannot satisfy the check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFontA(bad.height, bad.width, bad.escapement, bad.orientation, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              "DejaVu Sans"),
                  nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

TEST(GdiFont, LogFontComesBackAsGiven)
{
    const char* longName = "A face name that is far longer than thirty-one characters";
    HFONT font = CreateFontA(-17, 3, 0, 0, FW_SEMIBOLD, 1, 1, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, longName);
    ASSERT_NE(font, nullptr);
    // With no buffer the call answers the size it needs.
    EXPECT_EQ(GetObjectA(font, 0, nullptr), int(sizeof(LOGFONTA)));
    LOGFONTA logFont;
    ASSERT_EQ(GetObjectA(font, sizeof(logFont), &logFont), int(sizeof(LOGFONTA)));
    // The request itself comes back, not what was realised from it: the height keeps its sign and
    // the face name is not replaced by the fallback's.
    EXPECT_EQ(logFont.lfHeight, -17);
    EXPECT_EQ(logFont.lfWidth, 3);
    EXPECT_EQ(logFont.lfWeight, FW_SEMIBOLD);
    EXPECT_EQ(logFont.lfItalic, 1);
    EXPECT_EQ(logFont.lfUnderline, 1);
    EXPECT_EQ(logFont.lfQuality, ANTIALIASED_QUALITY);
    // The name is cut to LF_FACESIZE - 1 = 31 characters, which leaves room for the terminating
    // zero.
    EXPECT_EQ(std::string(logFont.lfFaceName), std::string(longName, LF_FACESIZE - 1));
    EXPECT_EQ(GetObjectType(font), OBJ_FONT);
    EXPECT_TRUE(DeleteObject(font));
}

TEST(GdiFont, WidthSetsTheAverageCharacterWidth)
{
    for (int width : {4, 8, 15})
    {
        HFONT font = CreateFontA(20, width, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
        Canvas canvas(4, 4, font);
        EXPECT_LE(std::abs(canvas.Metrics().tmAveCharWidth - width), 1) << width;
        // The width stretches the glyphs sideways only; the cell must keep its 20 rows whichever
        // width is asked for.
        EXPECT_EQ(canvas.Metrics().tmHeight, 20);
    }
}

// Both width queries: a missing array, a range that ends before it begins and
// a handle that is no DC fail; a range up to the greatest code ends there;
// each character's A + B + C is its advance.
TEST(GdiFont, WidthQueriesCheckTheirRangeAndAgree)
{
    Canvas canvas(4, 4, MakeFont(20));
    // Creating and deleting a DC yields a handle that was once valid, which tests the lookup with
    // a stale value.
    HDC notADc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(notADc));
    // Four entries cover the widest range in the table, a to d.
    int widths[4] = {};
    ABC abc[4] = {};
    const struct
    {
        HDC dc;
        bool withArrays;
        UINT first, last;
        DWORD error; // 0: succeeds
    } cases[] = {
        {canvas.dc, true, u'a', u'd', 0},
        {canvas.dc, true, 0xFFFFFFFEu, 0xFFFFFFFFu, 0},
        {canvas.dc, true, u'b', u'a', ERROR_INVALID_PARAMETER},
        {canvas.dc, false, u'a', u'b', ERROR_INVALID_PARAMETER},
        {notADc, true, u'a', u'b', ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases)
    {
        SetLastError(0);
        BOOL byWidth = GetCharWidth32W(c.dc, c.first, c.last, c.withArrays ? widths : nullptr);
        EXPECT_EQ(GetLastError(), c.error) << c.first;
        SetLastError(0);
        BOOL byAbc = GetCharABCWidthsW(c.dc, c.first, c.last, c.withArrays ? abc : nullptr);
        EXPECT_EQ(GetLastError(), c.error) << c.first;
        EXPECT_EQ(byWidth, c.error == 0) << c.first;
        EXPECT_EQ(byAbc, c.error == 0) << c.first;
        if (c.error)
            continue;
        // Counting offsets instead of codes lets the loop end: with last at 0xFFFFFFFF, a counter
        // running over the codes would wrap to 0 and never pass it.
        for (UINT i = 0; i <= c.last - c.first; ++i)
        {
            EXPECT_GT(widths[i], 0) << c.first + i;
            EXPECT_EQ(abc[i].abcA + int(abc[i].abcB) + abc[i].abcC, widths[i]) << c.first + i;
        }
    }
}

// Fonts asked for with the same face, size and style share one realised face
// (a list of many fonts costs one face, not one each); another size or style
// realises its own, and a face nobody holds any more goes.
TEST(GdiFont, EqualRequestsShareOneRealisedFace)
{
    auto make = [](int height, int weight) {
        return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, VARIABLE_PITCH, "DejaVu Sans");
    };
    // The lookup runs under the GDI lock. The face is returned as a shared pointer of its own, so
    // it stays valid after the lock is released.
    auto face = [](HFONT font) {
        auto lock = gdi::GdiLock();
        gdi::FontObject* object = gdi::FindFont(font);
        return object ? object->face : nullptr;
    };
    HFONT a = make(18, 0);
    HFONT b = make(18, 0);
    HFONT taller = make(24, 0);
    HFONT bold = make(18, FW_BOLD);
    ASSERT_TRUE(a && b && taller && bold);
    // Sharing stops at the face: every request still gets its own handle and is deleted on its
    // own.
    EXPECT_NE(a, b);
    EXPECT_EQ(face(a), face(b));
    EXPECT_EQ(face(a).use_count(), 3); // a, b and this test's copy
    EXPECT_NE(face(a), face(taller));
    EXPECT_NE(face(a), face(bold));
    // A weak pointer watches the face without holding it. A shared one would keep it alive and the
    // last expiry check could not succeed.
    std::weak_ptr<gdi::FontFace> held = face(a);
    DeleteObject(a);
    EXPECT_FALSE(held.expired());
    DeleteObject(b);
    // With b gone no owner is left, so whatever finds equal faces must not hold a counting
    // reference itself.
    EXPECT_TRUE(held.expired());
    DeleteObject(taller);
    DeleteObject(bold);
}
