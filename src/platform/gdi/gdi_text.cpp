// Text measured and drawn with the font of a DC into its DIB section.
#include "platform/gdi/gdi_codepage.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace gdi;

namespace {

// Measures text, paints it into the bitmap of a DC and reports the metrics of the DC's font.
// Drawing and extent queries share Layout, so text drawn without explicit spacing is as wide as
// measuring says. The public functions look up the DC and its font under the GDI lock and keep the
// lock while they use them. That lock is a plain std::mutex, so the helpers expect it to be held,
// and a public function that forwards to another leaves the locking to it. DrawText paints
// backgrounds, then glyphs, then lines, because glyph edges blend with the pixels already there.
bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

struct PlacedGlyph
{
    uint32_t glyph;
    int64_t x; // pen position relative to the start of the text
};

// The glyphs of a text and its width; each surrogate pair is one character,
// and a pair's two spacing values add up.
int64_t Layout(FontFace& face, const WCHAR* text, size_t count, const int* dx, bool glyphIndices,
               std::vector<PlacedGlyph>* glyphs)
{
    // The pen is 64 bits wide so that a long text or large spacing values cannot overflow it;
    // callers clamp it where a LONG is needed.
    int64_t pen = 0;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t code = text[i];
        int64_t advance = dx ? dx[i] : 0;
        // Only character text is paired up; with glyph indices each unit is a glyph of its own. A
        // surrogate without its partner goes to GlyphIndex as it stands.
        if (!glyphIndices && IsHighSurrogate(code) && i + 1 < count && IsLowSurrogate(text[i + 1]))
        {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
            if (dx)
                advance += dx[i];
        }
        uint32_t glyph = glyphIndices ? code : face.GlyphIndex(code);
        if (!dx)
            advance = face.Advance(glyph);
        if (glyphs)
            glyphs->push_back({glyph, pen});
        pen += advance;
    }
    return pen;
}

// Ink or background for one drawing call. The bitmap is borrowed, so a Painter must not outlive
// the lock under which the bitmap was found.
struct Painter
{
    BitmapObject* bitmap;
    BYTE red, green, blue;
};

// The box is half open and must already lie inside the bitmap, since Row does no range check.
// Pixels are stored blue, green, red, and the fourth byte is set to 0.
void Fill(const Painter& painter, const PixelBox& box)
{
    if (box.Empty())
        return;
    for (int64_t y = box.top; y < box.bottom; ++y)
    {
        uint8_t* pixel = painter.bitmap->Row(y) + box.left * 4;
        for (int64_t x = box.left; x < box.right; ++x, pixel += 4)
        {
            pixel[0] = painter.blue;
            pixel[1] = painter.green;
            pixel[2] = painter.red;
            pixel[3] = 0;
        }
    }
}

uint8_t Blend(uint8_t under, uint8_t over, uint8_t coverage)
{
    // Adding 127 towards the sign of the difference rounds to the nearest value in both
    // directions. From 200 to 100 at coverage 128: (-12800 - 127) / 255 = -50, giving 150.
    // Coverage 0 keeps the old value and 255 gives exactly the new one.
    int difference = int(over) - int(under);
    return uint8_t(under + (difference * coverage + (difference >= 0 ? 127 : -127)) / 255);
}

// Callback that DrawText hands to face.Render, with the ink Painter as user. It writes without a
// range check, so it relies on spans staying inside the clip box given to Render.
void BlendSpan(void* user, int64_t y, int64_t x, int64_t length, uint8_t coverage)
{
    const auto& painter = *static_cast<const Painter*>(user);
    uint8_t* pixel = painter.bitmap->Row(y) + x * 4;
    for (int64_t i = 0; i < length; ++i, pixel += 4)
    {
        pixel[0] = Blend(pixel[0], painter.blue, coverage);
        pixel[1] = Blend(pixel[1], painter.green, coverage);
        pixel[2] = Blend(pixel[2], painter.red, coverage);
        pixel[3] = 0;
    }
}

// Boxes that do not overlap give crossed edges: 0 to 10 with 20 to 30 gives left 20 and right 10.
// Callers therefore test Empty() before they use the result.
PixelBox Intersect(const PixelBox& a, const PixelBox& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Painter PainterOf(BitmapObject* bitmap, COLORREF colour)
{
    return {bitmap, GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

BOOL DrawText(DcObject* dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, size_t count,
              const int* dx)
{
    FontObject* font = DcFont(dc);
    if (!font)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FontFace& face = *font->face;
    const FaceMetrics& metrics = face.Metrics();
    std::vector<PlacedGlyph> glyphs;
    glyphs.reserve(count);
    // The layout comes before any positioning because centre and right alignment need the full
    // width.
    int64_t width = Layout(face, text, count, dx, (options & ETO_GLYPH_INDEX) != 0, &glyphs);

    // With TA_UPDATECP the text starts at the DC's current position, and the x and y arguments are
    // ignored.
    const bool updateCp = (dc->align & TA_UPDATECP) != 0;
    int64_t originX = updateCp ? dc->position.x : x;
    int64_t originY = updateCp ? dc->position.y : y;
    int64_t left = originX;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it serves as the mask and the masked
    // value is compared whole; testing single bits would take centred text for right-aligned.
    switch (dc->align & TA_CENTER)
    {
    case TA_CENTER:
        left = originX - width / 2;
        break;
    case TA_RIGHT:
        left = originX - width;
        break;
    default:
        break;
    }
    int64_t baseline = originY + metrics.ascent;
    // TA_BASELINE (24) likewise contains TA_BOTTOM (8). Without either, y is the top of the cell
    // and the baseline lies one ascent below it.
    if ((dc->align & TA_BASELINE) == TA_BASELINE)
        baseline = originY;
    else if ((dc->align & TA_BASELINE) == TA_BOTTOM)
        baseline = originY - metrics.descent;
    // The position moves by the text width, forwards for left and backwards for right alignment;
    // centred text leaves it alone. This happens before the bitmap is looked up, so a DC that
    // holds only the placeholder still advances.
    if (updateCp)
    {
        if ((dc->align & TA_CENTER) == TA_LEFT)
            dc->position.x = LONG(std::clamp<int64_t>(originX + width, INT32_MIN, INT32_MAX));
        else if ((dc->align & TA_CENTER) == TA_RIGHT)
            dc->position.x = LONG(std::clamp<int64_t>(originX - width, INT32_MIN, INT32_MAX));
    }

    BitmapObject* bitmap = DcBitmap(dc);
    if (!bitmap)
        return TRUE;
    PixelBox clip{0, 0, bitmap->width, bitmap->height};
    PixelBox box;
    if (rect)
        box = {rect->left, rect->top, rect->right, rect->bottom};
    // The opaque rectangle is filled whatever the background mode is, and also for an empty text,
    // which makes this a way to fill a plain box.
    if (rect && (options & ETO_OPAQUE))
        Fill(PainterOf(bitmap, dc->bkColour), Intersect(clip, box));
    if (rect && (options & ETO_CLIPPED))
        clip = Intersect(clip, box);
    if (clip.Empty())
        return TRUE;

    // Negative spacing can make the width negative, so the edges are sorted. With baseline 20,
    // ascent 12 and descent 4 the cells cover rows 8 to 23.
    PixelBox cells{std::min(left, left + width), baseline - metrics.ascent, std::max(left, left + width),
                   baseline + metrics.descent};
    if (dc->bkMode == OPAQUE)
        Fill(PainterOf(bitmap, dc->bkColour), Intersect(clip, cells));

    Painter ink = PainterOf(bitmap, dc->textColour);
    const bool antialiased = font->logFont.lfQuality != NONANTIALIASED_QUALITY;
    // Glyphs that cannot reach the clip box are not rasterised.
    const int64_t reach = int64_t(metrics.maxCharWidth) + 2 * metrics.height + 2;
    // The reach is a generous margin around the pen. With maxCharWidth 20 and height 16 it is 20 +
    // 32 + 2 = 54, so for a clip of rows 0 to 99 baselines from -53 to 153 go on to the glyph
    // loop.
    if (baseline + reach > clip.top && baseline - reach < clip.bottom)
    {
        for (const PlacedGlyph& placed : glyphs)
        {
            int64_t penX = left + placed.x;
            if (penX + reach <= clip.left || penX - reach >= clip.right)
                continue;
            face.Render(placed.glyph, penX, baseline, clip, antialiased, BlendSpan, &ink);
        }
    }
    // The line runs across the whole text cell rather than glyph by glyph, so it also passes under
    // spaces and widened gaps.
    if (font->logFont.lfUnderline)
    {
        int64_t top = baseline + metrics.underlineOffset;
        Fill(ink, Intersect(clip, {cells.left, top, cells.right, top + metrics.underlineThickness}));
    }
    if (font->logFont.lfStrikeOut)
    {
        int64_t top = baseline - metrics.strikeOffset;
        Fill(ink, Intersect(clip, {cells.left, top, cells.right, top + metrics.strikeThickness}));
    }
    return TRUE;
}

} // namespace

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count, const int* dx)
{
    // ETO_PDY would make dx hold pairs of values, while Layout reads one value per unit, so it is
    // refused.
    if ((count > 0 && !text) || (options & ETO_PDY))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    if (!object)
        return FALSE;
    return DrawText(object, x, y, options, rect, text, count, dx);
}

BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count)
{
    // A negative count must stop here, because the cast to UINT would turn it into a huge length.
    if (count < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

// The height is that of the font and does not depend on the text, so an empty text gives width 0
// and the full height.
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size)
{
    if (count < 0 || (count > 0 && !text) || !size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = GdiLock();
    DcObject* object = FindDc(dc);
    FontObject* font = object ? DcFont(object) : nullptr;
    if (!font)
        return FALSE;
    int64_t width = Layout(*font->face, text, size_t(count), nullptr, false, nullptr);
    size->cx = LONG(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    size->cy = font->face->Metrics().height;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size)
{
    if (count < 0 || (count > 0 && !text) || !size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The extra element keeps the buffer non-empty when count is 0. The lock is left to the wide
    // version, which would block for good if it were already held here.
    std::vector<WCHAR> wide(size_t(count) + 1);
    int units = count > 0 ? MultiByteToWideChar(CP_ACP, 0, text, count, wide.data(), count) : 0;
    return GetTextExtentPoint32W(dc, wide.data(), units, size);
}

namespace {

FontObject* FontOfDc(HDC dc)
{
    DcObject* object = FindDc(dc);
    return object ? DcFont(object) : nullptr;
}

// A template because TEXTMETRICA and TEXTMETRICW differ only in the type of their four character
// fields, which GetTextMetricsOf fills in.
template <typename Metrics>
void FillCommonMetrics(const FontObject& font, Metrics* out)
{
    const FaceMetrics& m = font.face->Metrics();
    out->tmHeight = m.height;
    out->tmAscent = m.ascent;
    out->tmDescent = m.descent;
    out->tmInternalLeading = m.internalLeading;
    out->tmExternalLeading = m.externalLeading;
    out->tmAveCharWidth = m.aveCharWidth;
    out->tmMaxCharWidth = m.maxCharWidth;
    out->tmWeight = m.weight;
    out->tmOverhang = 0;
    out->tmDigitizedAspectX = 96;
    out->tmDigitizedAspectY = 96;
    // Italic, underline, strike-out and character set are reported from the font request, while
    // the sizes and the weight come from the realised face.
    out->tmItalic = font.logFont.lfItalic ? 1 : 0;
    out->tmUnderlined = font.logFont.lfUnderline ? 1 : 0;
    out->tmStruckOut = font.logFont.lfStrikeOut ? 1 : 0;
    out->tmPitchAndFamily = m.pitchAndFamily;
    out->tmCharSet = font.logFont.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font.logFont.lfCharSet;
}

} // namespace

namespace {

// Both character widths: the character fields hold the face's first, last,
// default and break characters clamped to what the field can carry.
template <class Char, class Metrics>
BOOL GetTextMetricsOf(HDC dc, Metrics* metrics)
{
    if (!metrics)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = GdiLock();
    FontObject* font = FontOfDc(dc);
    if (!font)
        return FALSE;
    FillCommonMetrics(*font, metrics);
    const FaceMetrics& m = font->face->Metrics();
    // Clamping keeps the order of the values where a bare cast would cut off high bits: a last
    // character of 0xFFFD becomes 0xFF in a BYTE field, not 0xFD.
    constexpr uint32_t kMax = sizeof(Char) == 1 ? 0xFF : 0xFFFF;
    metrics->tmFirstChar = Char(std::min<uint32_t>(m.firstChar, kMax));
    metrics->tmLastChar = Char(std::min<uint32_t>(m.lastChar, kMax));
    metrics->tmDefaultChar = Char(std::min<uint32_t>(m.defaultChar, kMax));
    metrics->tmBreakChar = Char(std::min<uint32_t>(m.breakChar, kMax));
    return TRUE;
}

} // namespace

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) { return GetTextMetricsOf<WCHAR>(dc, metrics); }

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) { return GetTextMetricsOf<BYTE>(dc, metrics); }

int GetTextFaceA(HDC dc, int size, char* name)
{
    auto lock = GdiLock();
    FontObject* font = FontOfDc(dc);
    if (!font)
        return 0;
    const std::string& family = font->face->Family();
    // A null name asks for the buffer size needed, terminator included, and size is not looked at.
    if (!name)
        return int(family.size()) + 1;
    if (size <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One byte is kept for the terminator. "Arial" with size 4 copies "Ari" and returns 4.
    size_t copied = std::min(family.size(), size_t(size) - 1);
    std::memcpy(name, family.data(), copied);
    name[copied] = '\0';
    return int(copied) + 1;
}

namespace {

// The steps both width queries share: the arguments checked, the DC's font
// under the lock, then measure(font, code, width) for each code from first to
// last (last may be the greatest code there is).
template <class Width, class Measure>
BOOL MeasureChars(HDC dc, UINT first, UINT last, Width* widths, Measure measure)
{
    if (!widths || last < first)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = GdiLock();
    FontObject* font = FontOfDc(dc);
    if (!font)
        return FALSE;
    // The end is tested after measuring because code <= last would hold for ever with last at
    // 0xFFFFFFFF. The caller's array needs last - first + 1 elements.
    for (UINT code = first;; ++code)
    {
        measure(*font->face, code, widths[code - first]);
        if (code == last)
            break;
    }
    return TRUE;
}

} // namespace

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths)
{
    return MeasureChars(dc, first, last, widths, [](FontFace& face, UINT code, int& width) {
        width = face.Advance(face.GlyphIndex(code));
    });
}

BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths)
{
    return MeasureChars(dc, first, last, widths, [](FontFace& face, UINT code, ABC& abc) {
        uint32_t glyph = face.GlyphIndex(code);
        int inkLeft = 0;
        int inkWidth = 0;
        face.InkExtent(glyph, &inkLeft, &inkWidth);
        int advance = face.Advance(glyph);
        abc.abcA = inkLeft;
        abc.abcB = UINT(inkWidth);
        // The three widths add up to the advance, so C turns negative when ink passes it: advance
        // 10, left -1 and ink 12 give C = -1.
        abc.abcC = advance - inkLeft - inkWidth;
    });
}

DWORD GetKerningPairsW(HDC dc, DWORD count, KERNINGPAIR* pairs)
{
    auto lock = GdiLock();
    FontObject* font = FontOfDc(dc);
    if (!font)
        return 0;
    const std::vector<KERNINGPAIR>& all = font->face->KerningPairs();
    // A null array asks for the number of pairs; otherwise at most count pairs are copied and the
    // number copied is returned.
    if (!pairs)
        return DWORD(all.size());
    DWORD copied = std::min<DWORD>(count, DWORD(all.size()));
    std::copy_n(all.begin(), copied, pairs);
    return copied;
}
