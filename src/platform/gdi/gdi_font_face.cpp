/*
 * Opens a scalable font file through FreeType at the size a LOGFONTA asks for, then measures its
 * glyphs and draws them as spans of coverage. Open comes first: it lets ComputeMetrics set the
 * face's size and decide on made bold and italic, which later outline loads apply. Measuring and
 * drawing share LoadOutline, which overwrites the face's one glyph slot, so an outline must be
 * used before the next load. Character lookups and glyph measures are cached, while drawing loads
 * the outline again. Nothing here takes a lock, so callers must serialise their use of a face.
 */
#include "platform/gdi/gdi_font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gdi {

namespace {

// The largest cell or character size a font is realised at; outlines of that
// size still fit the rasteriser's 16-bit span columns.
constexpr int kMaxPixelsPerEm = 16384;
// Entries each cache of a font holds at most (texts of any characters must
// not grow it without end).
constexpr size_t kMaxCachedGlyphs = 8192;
// Slant of a made italic: tan(12 degrees) in 16.16.
constexpr FT_Fixed kObliqueShear = 0x0366A;

// One library serves all faces and is never released. A failed start is remembered as null and not
// tried again, so Open then fails each time.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            return FT_Library(nullptr);
        return made;
    }();
    return library;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int RoundToInt(double value)
{
    return static_cast<int>(std::lround(value));
}

// Font tables are big-endian. The caller must make sure that at + 1 lies inside the data.
uint16_t ReadU16(const std::vector<FT_Byte>& data, size_t at)
{
    return static_cast<uint16_t>((data[at] << 8) | data[at + 1]);
}

} // namespace

// Owns the FreeType face, so the early returns in Open release it by dropping the font.
struct FontFace::FaceHolder
{
    FT_Face face = nullptr;
    ~FaceHolder()
    {
        if (face)
            FT_Done_Face(face);
    }
};

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Open(const FontFileChoice& file, const LOGFONTA& request)
{
    FT_Library library = Library();
    if (!library)
        return nullptr;
    std::unique_ptr<FontFace> font(new FontFace);
    font->m_face = std::make_unique<FaceHolder>();
    if (FT_New_Face(library, file.path.c_str(), file.index, &font->m_face->face) != 0)
        return nullptr;
    FT_Face face = font->m_face->face;
    // Bitmap-only fonts have no outlines to scale, and a zero em would be divided by in
    // ComputeMetrics.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    font->m_file = file;
    font->ComputeMetrics(request);
    // ComputeMetrics returns nothing; a positive pixelsPerEm is the sign that the size was
    // accepted.
    if (font->m_metrics.pixelsPerEm <= 0)
        return nullptr;
    return font;
}

void FontFace::ComputeMetrics(const LOGFONTA& request)
{
    FT_Face face = m_face->face;
    const double unitsPerEm = face->units_per_EM;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // FreeType marks a missing OS/2 table with this version number, so its fields must not be
    // read.
    if (os2 && os2->version == 0xFFFF)
        os2 = nullptr;

    // The Windows cell: the OS/2 table's Windows ascent and descent.
    double winAscent = os2 ? os2->usWinAscent : face->ascender;
    // FreeType's descender is negative below the baseline while the Windows descent is positive,
    // hence the sign change.
    double winDescent = os2 ? os2->usWinDescent : -face->descender;
    // The sum is a divisor below, so it must end up positive: the bounding box is tried next, then
    // the bare em.
    if (winAscent + winDescent <= 0)
    {
        winAscent = face->bbox.yMax;
        winDescent = -face->bbox.yMin;
    }
    if (winAscent + winDescent <= 0)
    {
        winAscent = unitsPerEm;
        winDescent = 0;
    }

    long height = request.lfHeight == 0 ? 16 : request.lfHeight;
    // Scale is pixels per font unit. With an em of 1000, ascent 900 and descent 300, height 24
    // gives 0.02 and an em of 20 pixels; height -24 gives 0.024 and an em of 24.
    double scale = height > 0 ? double(height) / (winAscent + winDescent) : double(-height) / unitsPerEm;
    // Glyphs are drawn at the cell's own scale, fractional sizes included,
    // so that they stay inside the cell.
    double emPixels = std::clamp(scale * unitsPerEm, 1.0, double(kMaxPixelsPerEm));
    double xEmPixels = emPixels;
    double averageUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : unitsPerEm / 2;
    // A requested width is that of the average character and stretches only the horizontal size.
    // Width 8 with an average of 500 units in an em of 1000 gives 16 pixels across; the sign is
    // ignored.
    if (request.lfWidth != 0)
        xEmPixels = std::clamp(std::abs(double(request.lfWidth)) * unitsPerEm / averageUnits, 1.0,
                               double(kMaxPixelsPerEm));
    // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel, so 20 pixels are passed as
    // 1280.
    if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(xEmPixels * 64)), FT_F26Dot6(std::lround(emPixels * 64)), 72,
                         72) != 0)
        return;
    int ppem = RoundToInt(emPixels);

    FaceMetrics& m = m_metrics;
    m.pixelsPerEm = ppem;
    m.ascent = RoundToInt(winAscent * scale);
    m.descent = RoundToInt(winDescent * scale);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - ppem);
    if (hhea)
    {
        // The line gap shrinks by what the Windows cell already adds over the hhea cell. A gap of
        // 100 with cells of 1200 and 1150 leaves 50 units; a negative rest becomes 0.
        double lineGap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.externalLeading = std::max(0, RoundToInt(lineGap * scale));
    }
    const double xScale = xEmPixels / unitsPerEm;
    const double yScale = emPixels / unitsPerEm;
    m.aveCharWidth = std::max(1, RoundToInt(averageUnits * xScale));
    m.maxCharWidth = std::max(1, RoundToInt(double(face->bbox.xMax - face->bbox.xMin) * xScale));

    int faceWeight = os2 && os2->usWeightClass > 0 ? os2->usWeightClass : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL);
    int wanted = request.lfWeight == FW_DONTCARE ? FW_NORMAL : int(request.lfWeight);
    // Bold is made only when the face itself is lighter than semibold. The widening grows with
    // size: 1 pixel at 20 pixels per em, 2 at 64, 3 at 128.
    if (wanted >= FW_SEMIBOLD && faceWeight < FW_SEMIBOLD)
        m_boldPixels = 1 + ppem / 64;
    m.weight = m_boldPixels > 0 ? FW_BOLD : faceWeight;
    // The italic mark of the file choice counts as well, so a face already slanted is not slanted
    // twice.
    bool faceItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 || m_file.italic;
    m_oblique = request.lfItalic != 0 && !faceItalic;

    double underlinePosition = face->underline_position != 0 ? face->underline_position : -unitsPerEm / 10;
    double underlineThickness = face->underline_thickness > 0 ? face->underline_thickness : unitsPerEm / 20;
    m.underlineThickness = std::max(1, RoundToInt(underlineThickness * yScale));
    // The position is the middle of the line, so half the thickness is taken off to reach its top
    // edge, counted downward. A middle 4 pixels down and a thickness of 2 give 3.
    m.underlineOffset = std::max(1, RoundToInt(-underlinePosition * yScale - m.underlineThickness / 2.0));
    double strikePosition = os2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition : unitsPerEm * 0.26;
    double strikeSize = os2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : underlineThickness;
    m.strikeThickness = std::max(1, RoundToInt(strikeSize * yScale));
    // Counted upward from the baseline, and at least the thickness, so the line does not sink
    // below the baseline.
    m.strikeOffset = std::max(m.strikeThickness, RoundToInt(strikePosition * yScale));

    if (os2)
    {
        m.firstChar = os2->usFirstCharIndex;
        m.lastChar = os2->usLastCharIndex;
        // The default and break characters exist in the OS/2 table only from version 2; before
        // that 0 and the space stand in.
        m.defaultChar = os2->version >= 2 ? os2->usDefaultChar : 0;
        m.breakChar = os2->version >= 2 ? os2->usBreakChar : 0x20;
    }
    bool fixed = FT_IS_FIXED_WIDTH(face) != 0;
    // Fixed width decides before PANOSE is looked at. Among Latin text faces, serif styles 11 to
    // 13 are the sans serif ones.
    BYTE family = FF_DONTCARE;
    if (fixed)
        family = FF_MODERN;
    else if (os2 && os2->panose[0] == 2)
        family = (os2->panose[1] >= 11 && os2->panose[1] <= 13) ? FF_SWISS : FF_ROMAN;
    else if (os2 && os2->panose[0] == 3)
        family = FF_SCRIPT;
    else if (os2 && os2->panose[0] == 4)
        family = FF_DECORATIVE;
    // A proportional sans face gives 0x27 and a fixed one 0x36.
    m.pitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | family);
}

// A character the font lacks gives glyph 0, and that answer is cached too.
uint32_t FontFace::GlyphIndex(uint32_t codePoint)
{
    auto found = m_charToGlyph.find(codePoint);
    if (found != m_charToGlyph.end())
        return found->second;
    uint32_t glyph = FT_Get_Char_Index(m_face->face, codePoint);
    if (m_charToGlyph.size() >= kMaxCachedGlyphs)
        m_charToGlyph.clear();
    m_charToGlyph.emplace(codePoint, glyph);
    return glyph;
}

// Loads the hinted outline of a glyph with the made bold and italic applied;
// false when the glyph has no outline.
bool FontFace::LoadOutline(uint32_t glyph)
{
    FT_Face face = m_face->face;
    // Indexes outside the font draw the missing-character glyph 0.
    if (glyph >= FT_UInt(face->num_glyphs))
        glyph = 0;
    // Embedded bitmaps are skipped, since the widening, the slant and the span drawing all need an
    // outline.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    if (m_boldPixels > 0)
    {
        FT_Pos strength = FT_Pos(m_boldPixels) * 64;
        // Wider to the right only: the left edge stays where it was.
        FT_Outline_EmboldenXY(&slot->outline, strength, 0);
    }
    // Moves points right by about 0.21 of their height: 100 units up shifts 21, and the baseline
    // stays put.
    if (m_oblique)
    {
        FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
}

// The reference lasts until the cache is next cleared, which a later call may do, so read it
// before asking for another glyph. A glyph that fails to load is cached with default values.
const FontFace::GlyphInfo& FontFace::Info(uint32_t glyph)
{
    auto found = m_glyphs.find(glyph);
    if (found != m_glyphs.end())
        return found->second;
    GlyphInfo info;
    if (LoadOutline(glyph))
    {
        FT_GlyphSlot slot = m_face->face->glyph;
        // Rounds 64ths to whole pixels (650 gives 10, 672 gives 11). The made bold is added by
        // hand because widening the outline leaves the slot's advance unchanged.
        info.advance = int((slot->advance.x + 32) >> 6) + m_boldPixels;
        if (slot->outline.n_points > 0)
        {
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            // The ink box is rounded outward to whole pixels: -10 to 600 in 64ths becomes -1 to
            // 10, a width of 11.
            long left = long(box.xMin >> 6);
            long right = long((box.xMax + 63) >> 6);
            info.inkLeft = int(left);
            info.inkWidth = int(right - left);
        }
    }
    // Clearing must come before the insertion, or the returned reference would point to a removed
    // entry.
    if (m_glyphs.size() >= kMaxCachedGlyphs)
        m_glyphs.clear();
    return m_glyphs.emplace(glyph, info).first->second;
}

int FontFace::Advance(uint32_t glyph)
{
    return Info(glyph).advance;
}

void FontFace::InkExtent(uint32_t glyph, int* left, int* width)
{
    const GlyphInfo& info = Info(glyph);
    *left = info.inkLeft;
    *width = info.inkWidth;
}

namespace {

struct RenderContext
{
    int64_t originX;
    int64_t originY;
    PixelBox clip;
    bool antialiased;
    SpanSink sink;
    void* user;
};

// FreeType gives rows upward from the baseline and columns from the origin.
void ForwardSpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* context = static_cast<RenderContext*>(user);
    // Row 0 lies just above the baseline. With the origin at 100, y 0 is device row 99 and y -1 is
    // row 100.
    int64_t row = context->originY - 1 - y;
    if (row < context->clip.top || row >= context->clip.bottom)
        return;
    for (int i = 0; i < count; ++i)
    {
        uint8_t coverage = spans[i].coverage;
        // Without antialiasing, a pixel at least half covered is drawn fully and the others are
        // dropped.
        if (!context->antialiased)
            coverage = coverage >= 128 ? 255 : 0;
        if (coverage == 0)
            continue;
        int64_t left = std::max(context->originX + spans[i].x, context->clip.left);
        int64_t right = std::min(context->originX + spans[i].x + spans[i].len, context->clip.right);
        if (left < right)
            context->sink(context->user, row, left, right - left, coverage);
    }
}

} // namespace

void FontFace::Render(uint32_t glyph, int64_t x, int64_t y, const PixelBox& clip, bool antialiased, SpanSink sink,
                      void* user)
{
    if (clip.Empty() || !LoadOutline(glyph))
        return;
    FT_Outline* outline = &m_face->face->glyph->outline;
    if (outline->n_points == 0)
        return;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    // The glyph's pixels in local coordinates (y up), met with the clip box.
    int64_t left = std::max<int64_t>(box.xMin >> 6, clip.left - x);
    int64_t right = std::min<int64_t>((box.xMax + 63) >> 6, clip.right - x);
    // The vertical axis is turned over, so the clip's bottom bounds the glyph's bottom. A baseline
    // at 100 and clip rows 90 to 105 give -5 to 10.
    int64_t bottom = std::max<int64_t>(box.yMin >> 6, y - clip.bottom);
    int64_t top = std::min<int64_t>((box.yMax + 63) >> 6, y - clip.top);
    if (left >= right || bottom >= top)
        return;
    // FreeType's spans carry 16-bit columns, so the box is held to that range and tested for
    // emptiness again.
    left = std::max<int64_t>(left, -32768);
    right = std::min<int64_t>(right, 32767);
    bottom = std::max<int64_t>(bottom, -32768);
    top = std::min<int64_t>(top, 32767);
    if (left >= right || bottom >= top)
        return;

    RenderContext context{x, y, clip, antialiased, sink, user};
    FT_Raster_Params params{};
    params.source = outline;
    // Direct mode sends spans to ForwardSpans instead of a bitmap, and the clip flag makes
    // clip_box count. Rasterising is antialiased in both modes; the callback makes the two-level
    // choice.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = ForwardSpans;
    params.user = &context;
    params.clip_box = {FT_Pos(left), FT_Pos(bottom), FT_Pos(right), FT_Pos(top)};
    FT_Outline_Render(Library(), outline, &params);
}

const std::vector<KERNINGPAIR>& FontFace::KerningPairs()
{
    if (m_kerningRead)
        return m_kerning;
    // Set before reading, so a font without a usable table gives an empty list and is not read
    // again.
    m_kerningRead = true;
    FT_Face face = m_face->face;
    FT_ULong length = 0;
    // A null buffer asks for the length alone; under 4 bytes there is not even room for the
    // version and table count.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return m_kerning;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0)
        return m_kerning;

    // First character of every glyph of the Basic Multilingual Plane.
    std::unordered_map<uint32_t, uint16_t> charOfGlyph;
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
    {
        // Codes come in rising order and KERNINGPAIR holds 16-bit characters, so the walk can end
        // here. When characters share a glyph, emplace keeps the lowest.
        if (code > 0xFFFF)
            break;
        charOfGlyph.emplace(glyph, uint16_t(code));
    }

    // Version 0 table: subtables of format 0 for horizontal kerning.
    if (ReadU16(table, 0) != 0)
        return m_kerning;
    // Undoes the 16.16 scale and the 64ths to get pixels per font unit. At 0.02 a kern of -80
    // units is -1.6 and rounds to -2.
    const double xScale = double(face->size->metrics.x_scale) / 65536.0 / 64.0;
    size_t tables = ReadU16(table, 2);
    size_t at = 4;
    for (size_t t = 0; t < tables && at + 6 <= table.size(); ++t)
    {
        size_t subLength = ReadU16(table, at + 2);
        uint16_t coverage = ReadU16(table, at + 4);
        // Counting at least the 6-byte header moves the loop forward even when the stated length
        // is 0.
        size_t end = std::min(table.size(), at + std::max<size_t>(subLength, 6));
        bool horizontal = (coverage & 1) != 0 && (coverage & 4) == 0;
        if ((coverage >> 8) == 0 && horizontal && at + 14 <= end)
        {
            size_t pairs = ReadU16(table, at + 6);
            // The pairs follow the 6-byte header and 8 bytes of pair count and search fields. Each
            // takes 6 bytes: left glyph, right glyph, signed value.
            size_t p = at + 14;
            // A long table may wrap its 16-bit length: the pair count rules.
            size_t pairEnd = std::min(table.size(), p + pairs * 6);
            for (; p + 6 <= pairEnd; p += 6)
            {
                auto first = charOfGlyph.find(ReadU16(table, p));
                auto second = charOfGlyph.find(ReadU16(table, p + 2));
                if (first == charOfGlyph.end() || second == charOfGlyph.end())
                    continue;
                int value = int16_t(ReadU16(table, p + 4));
                m_kerning.push_back({first->second, second->second, RoundToInt(value * xScale)});
            }
            // Goes past whichever end is later. 11000 pairs need 66014 bytes, but the 16-bit
            // length says 478, which would land inside the pairs.
            at = std::max(end, pairEnd);
            continue;
        }
        at = end;
    }
    return m_kerning;
}

} // namespace gdi
