// ZP_FONTX: loading, the registry, the text cache, glyph placement, runs and
// the box layout.

#include "graphics/zp_font.h"

#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/win32/win_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Turns text into coloured, textured quads in the device's sprite batches, and measures and wraps
// it by the same rules. A font's constructor registers it, reads its bytes and lets Parse choose
// the glyph source, m_impl; after a failed load that stays null, so public calls test it first.
// Box text goes through LayoutLines, which cuts it into lines and hands them to Run, and Run steps
// the pen through PlaceGlyph; single-line text goes to Run directly. Looking up glyphs can rebuild
// the glyph texture midway, which makes quads already placed stale. The drawing calls therefore
// ask TakeChanged after a pass, drop the text cache and lay the text out again.
int32_t ClampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Truncates towards zero like a cast, within the 32-bit range (NaN gives 0).
int32_t ClampToInt32(float value)
{
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31, so it and everything above it become INT32_MAX.
    // A plain cast of a float outside the int32 range is undefined, which is why both ends are
    // tested before the cast.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

std::vector<ZP_FONTX*>& Registry()
{
    // Built on first use, so a font constructed during static initialisation still finds a live
    // vector. A null slot marks a font that has gone, and whoever walks the list has to skip it.
    static std::vector<ZP_FONTX*> s_fonts;
    return s_fonts;
}

void EnterRegistry(ZP_FONTX* font)
{
    std::vector<ZP_FONTX*>& fonts = Registry();
    // A freed slot is taken before the vector grows, so registry order is not creation order: with
    // slots A, null, C a new font lands between A and C.
    for (ZP_FONTX*& slot : fonts)
        if (!slot)
        {
            slot = font;
            return;
        }
    if (fonts.size() == fonts.capacity())
        fonts.reserve(fonts.size() + 16);
    fonts.push_back(font);
}

void LeaveRegistry(ZP_FONTX* font)
{
    // The slot is nulled rather than erased, so the other fonts keep their places and
    // EnterRegistry can fill the gap.
    for (ZP_FONTX*& slot : Registry())
        if (slot == font)
            slot = nullptr;
}

float SettingFloat(const char* name, float fallback)
{
    bool present = false;
    // Without a kernel, present stays false and the fallback is returned. A setting stored as 0
    // still counts, because the choice rests on present and not on the value.
    float value = g_kernel ? g_kernel->GetFloatVar(name, &present) : 0.0f;
    return present ? value : fallback;
}

// A text drawing may be redone when the atlas is rebuilt under it, and is
// not redone once the atlas cannot hold the text at all; the bound is the
// last guard against a text that rebuilds it for ever.
constexpr int kMaxRedraws = 8;

// Newline is not listed: LayoutLines deals with it before it looks for break spaces, and in wrap
// mode -1 it is an ordinary character.
bool IsBreakSpace(uint32_t code) { return code == 32 || code == 9; }

} // namespace

FontStyleSettings FontStyleSettings::Read()
{
    FontStyleSettings s;
    // Each member's initialiser in the struct serves as the fallback, so a setting that is absent
    // leaves the default in place.
    s.ascentFactor1 = SettingFloat("FontAscentFactor1", s.ascentFactor1);
    s.ascentFactor2 = SettingFloat("FontAscentFactor2", s.ascentFactor2);
    s.ascentShrink = SettingFloat("FontAscentShrink", s.ascentShrink);
    s.midFactor1 = SettingFloat("FontMidFactor1", s.midFactor1);
    s.midFactor2 = SettingFloat("FontMidFactor2", s.midFactor2);
    s.midShrink = SettingFloat("FontMidShrink", s.midShrink);
    s.fractionAscent = SettingFloat("FontFractionAscent", s.fractionAscent);
    s.shortSpaceWidth = SettingFloat("FontShortSpaceWidth", s.shortSpaceWidth);
    return s;
}

// Character stepping.

int32_t FontCharLength(const char* text)
{
    // Looks only at the lead byte's pattern and the continuation bytes after it; anything
    // malformed counts as one single-byte character. A terminating zero is no continuation byte
    // and && stops there, so a sequence cut off by the end of the text is not read past. The
    // terminator itself also gives 1, so callers must test for it before stepping.
    if (!g_fontUtf8Texts)
        return 1;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if ((p[0] & 0xE0) == 0xC0 && cont(p[1]))
        return 2;
    if ((p[0] & 0xF0) == 0xE0 && cont(p[1]) && cont(p[2]))
        return 3;
    if ((p[0] & 0xF8) == 0xF0 && cont(p[1]) && cont(p[2]) && cont(p[3]))
        return 4;
    return 1;
}

uint32_t FontDecodeChar(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int32_t length = FontCharLength(text);
    uint32_t code = 0;
    // The raw bytes are packed with the first one lowest; this is not the Unicode code point. The
    // UTF-8 pair C3 A9 gives 0xA9C3. Glyph lookups and kerning pairs are compared in this form.
    for (int32_t i = 0; i < length; ++i)
        code |= uint32_t(p[i]) << (8 * i);
    return code;
}

uint32_t FontCountChars(const char* text)
{
    uint32_t count = 0;
    // A null text counts as 0. The steps must match those of LayoutLines, which sizes its
    // rectangle array from this count and then indexes it by character.
    for (const char* p = text; p && *p; p += FontCharLength(p))
        ++count;
    return count;
}

void FormatMixedFraction(int32_t whole, int32_t numerator, int32_t denominator, bool showSign, CString& out)
{
    // No fraction to show: a denominator below 2 or a zero numerator leaves just the whole number.
    if (denominator < 2 || numerator == 0)
    {
        out.Format(showSign ? "%+d" : "%d", whole);
        return;
    }
    int32_t n = numerator < 0 ? -numerator : numerator;
    int32_t d = denominator;
    // The control bytes are the ones Run acts on: 1 narrow space, 3 numerator, 2 bar and then
    // denominator, 5 back to normal. 1 1/2 becomes "1", 1, 3, "1", 2, "2", 5. The numerator loses
    // its sign here because the whole number carries it; with a whole of 0 the next branch has to
    // write the minus itself, as -3/4 does.
    if (whole != 0)
        out.Format(showSign ? "%+d%c%c%d%c%d%c" : "%d%c%c%d%c%d%c", whole, 1, 3, n, 2, d, 5);
    else if (numerator < 0)
        out.Format("-%c%d%c%d%c", 3, n, 2, d, 5);
    else
        out.Format(showSign ? "+%c%d%c%d%c" : "%c%d%c%d%c", 3, n, 2, d, 5);
}

void ResetAllFonts()
{
    for (ZP_FONTX* font : Registry())
        if (font)
            font->OnDeviceReset();
}

uint32_t GetFontRegistryCount()
{
    uint32_t n = 0;
    for (ZP_FONTX* font : Registry())
        n += font != nullptr;
    return n;
}

// Construction and loading.

ZP_FONTX::ZP_FONTX(const char* id, const char* path, bool filePath) : m_id(id), m_path(path)
{
    // No batch has been allocated yet, so there is nothing to hand back to the device.
    ClearCache(false);
    m_id.MakeLower();
    m_path.CollapseSlashes();
    EnterRegistry(this);
    if (filePath)
        Load();
    else
        Init();
}

ZP_FONTX::~ZP_FONTX()
{
    m_impl.reset();
    // Leaving the slot filled would make ResetAllFonts call through a dangling pointer.
    LeaveRegistry(this);
}

bool ZP_FONTX::Parse(const unsigned char* data, size_t size, bool fromPath, const char* reportedName)
{
    const char* extension = FontFileExtension(m_path.GetText());
    FontFileContents contents;
    FontFileStatus status = ParseFontFile(data, size, extension, fromPath, contents);
    const char* who = fromPath ? "ZP_FONTX::Load" : "ZP_FONTX::Init";
    if (status == FontFileStatus::NotValid)
    {
        LogError("%s - file '%s' is not valid font.", who, reportedName);
        return false;
    }
    if (status == FontFileStatus::DescriptionShort)
    {
        if (!fromPath)
            LogError("ZP_FONTX::TTF_IMPL::Init : wrong font description format.");
        return false;
    }
    if (status == FontFileStatus::TableShort)
        return false;
    // The header is kept before the glyph source exists. If TTF_IMPL::Init then fails, the font
    // holds a header but no m_impl.
    m_header = contents.header;
    if (contents.kind == FontFileKind::GlyphTable)
    {
        auto impl = std::make_unique<BITMAP_IMPL>(contents.cells);
        // The glyph image is looked for beside the font under the same name: "a/b.ext" leads to
        // "a/b.tga". Only the name is stored here; the drawing calls ask for the texture when they
        // first need it.
        CString texture(m_path);
        texture.RemoveExtension();
        texture += ".tga";
        impl->SetTextureName(texture.GetText());
        m_impl = std::move(impl);
        m_kerning = std::move(contents.kerning);
    }
    else if (contents.kind == FontFileKind::TrueType)
    {
        auto impl = std::make_unique<TTF_IMPL>(contents.description);
        if (!impl->Init())
            return false;
        m_impl = std::move(impl);
    }
    return true;
}

bool ZP_FONTX::Init()
{
    const char* name = m_path.GetText();
    CDynamicArray<unsigned char> bytes;
    CString reported;
    ResourceReadResult read = GetResourceReader()->ReadWholeResource(name, bytes, reported);
    if (read == ResourceReadResult::NotFound)
    {
        LogError("ZP_FONTX::Init - font '%s' not found.", name);
        return false;
    }
    // A read that fails for a reason other than NotFound ends here without a log line of its own.
    // The font object lives on without m_impl, and its measuring and drawing calls then return
    // defaults or zero.
    if (read != ResourceReadResult::Ok || !Parse(bytes.GetData(), bytes.GetCount(), false, name))
    {
        m_impl.reset();
        return false;
    }
    return true;
}

bool ZP_FONTX::Load()
{
    const char* name = m_path.GetText();
    // A file path, not a resource: the file operations open it, so it is
    // neither served from a background load nor copied in file-copy mode.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (g_ioService)
        file = g_ioService->CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Covers both failure values, and also the case of no I/O service, where the handle keeps its
    // initial value. Past this point g_ioService is known to be set.
    if (file == INVALID_HANDLE_VALUE || !file)
    {
        LogError("ZP_FONTX::Load - font '%s' not found.", name);
        return false;
    }
    DWORD size = g_ioService->GetFileSize(file, nullptr);
    // 0xFFFFFFFF is how GetFileSize reports failure; it is turned into an empty buffer instead of
    // a 4 GB allocation. An empty buffer skips ReadFile and goes to Parse with size 0, while a
    // short read counts as a failure.
    std::vector<unsigned char> bytes(size == 0xFFFFFFFFu ? 0 : size);
    DWORD got = 0;
    bool read = bytes.empty() || (g_ioService->ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) &&
                                  got == bytes.size());
    // The name is asked of the open handle, so this must come before CloseHandle.
    CString reported = g_ioService->GetFileName(file);
    g_ioService->CloseHandle(file);
    if (!read || !Parse(bytes.data(), bytes.size(), true, reported.GetText()))
    {
        m_impl.reset();
        return false;
    }
    return true;
}

// The text cache.

void ZP_FONTX::ClearCache(bool freeBatches)
{
    m_cacheCursor = -1;
    FontDevice* device = GetFontDevice();
    // Batch numbers are given back only while a device exists, but the entries forget them either
    // way. Old text, colour and result stay behind; kind -1 is what keeps such an entry from
    // matching.
    bool release = freeBatches && device && device->HasDevice();
    for (FontCacheEntry& entry : m_cache)
    {
        if (release && entry.batch != -1)
            device->ReleaseBatch(entry.batch);
        entry.kind = -1;
        entry.x = -1;
        entry.y = -1;
        entry.zero[0] = entry.zero[1] = -1;
        entry.batch = -1;
    }
}

FontCacheEntry& ZP_FONTX::TakeEntry(bool cached)
{
    FontDevice* device = GetFontDevice();
    // Entries without a batch are used up first. Once all 32 own one, the cursor goes round and
    // the entry it reaches is refilled, keeping its batch; from -1 the first one reused is entry
    // 0. The batch may still hold old quads, so the caller has to clear it. Kind stays -1 until
    // the caller has drawn and fills in the entry, so a half-built one cannot be matched.
    if (cached && m_cacheEnabled)
    {
        for (FontCacheEntry& entry : m_cache)
            if (entry.batch == -1)
            {
                entry.batch = device->NewBatch();
                entry.kind = -1;
                return entry;
            }
        m_cacheCursor = (m_cacheCursor + 1) % kCacheSize;
        FontCacheEntry& entry = m_cache[m_cacheCursor];
        entry.kind = -1;
        return entry;
    }
    // An uncached drawing refills entry 0: whatever it recorded no longer
    // matches its batch.
    FontCacheEntry& entry = m_cache[0];
    if (entry.batch == -1)
        entry.batch = device->NewBatch();
    entry.kind = -1;
    return entry;
}

void ZP_FONTX::SetCacheEnabled(bool enabled)
{
    m_cacheEnabled = enabled;
    if (!enabled)
        ClearCache(true);
}

void ZP_FONTX::SetScale(float scale)
{
    // A tiny change is dropped without being stored, so small steps add up against the last
    // accepted scale until they pass 0.0001. The cache has to go on a real change, because its
    // quads were placed at the old scale.
    if (std::fabs(scale - m_scale) < 0.0001f)
        return;
    m_scale = scale;
    ClearCache(true);
}

void ZP_FONTX::OnDeviceReset() { ClearCache(true); }

// Measures.

const float* ZP_FONTX::GetGlyphUV(uint32_t code)
{
    static float s_default[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // One static buffer serves all fonts and is overwritten by the next call, so a caller that
    // needs two results must copy the first. GetGlyphRect works the same way.
    static float s_uv[4];
    if (!m_impl)
        return s_default;
    m_impl->GetGlyphUV(code, s_uv);
    return s_uv;
}

const int32_t* ZP_FONTX::GetGlyphRect(uint32_t code)
{
    static int32_t s_default[4] = {0, 0, 1, 1};
    static int32_t s_rect[4];
    if (!m_impl)
        return s_default;
    m_impl->GetGlyphRect(code, s_rect);
    return s_rect;
}

int32_t ZP_FONTX::GetCharAdvance(uint32_t code)
{
    if (!m_impl)
        return 0;
    int32_t rect[4];
    m_impl->GetGlyphRect(code, rect);
    // Starts from the right edge, not the width, so a left bearing is included. A right edge of
    // 10, spacing 1, overlap 2 and scale 1 give 11 - 2 + 1 = 10. The sum of edge and spacing is
    // taken in 64 bits so that it cannot wrap.
    float advance = float(int64_t(rect[2]) + m_header.spacing) - m_scale * m_header.overlap + 0.5f * m_header.overlap;
    return ClampToInt32(advance);
}

int32_t ZP_FONTX::GetCharWidth(uint32_t code)
{
    if (!m_impl)
        return 0;
    int32_t rect[4];
    m_impl->GetGlyphRect(code, rect);
    return rect[2] - rect[0];
}

bool ZP_FONTX::HitTestChar(uint32_t code, int32_t ox, int32_t oy, int32_t px, int32_t py)
{
    const int32_t* r = GetGlyphRect(code);
    int32_t right = r[2] + ox + int32_t(0.5f * m_header.overlap) + int32_t(m_header.spacing) -
                    int32_t(m_scale * m_header.overlap);
    // Both edges are inclusive, so a point on the border of two touching characters can hit either
    // of them.
    return r[0] + ox <= px && px <= right && r[1] + oy <= py && py <= r[3] + oy;
}

int32_t ZP_FONTX::KerningOf(uint32_t first, uint32_t second) const
{
    // A linear search in which the first matching pair wins; a pair that is not listed adjusts by
    // 0.
    for (const FontKerningPair& pair : m_kerning)
        if (pair.first == first && pair.second == second)
            return ClampToInt32(pair.adjustment);
    return 0;
}

// Placement and runs.

float ZP_FONTX::PlaceGlyph(uint32_t code, uint32_t next, float px, float py, int32_t style, float bar,
                           uint32_t colour, bool kerning, int32_t batch, FontGlyphQuad* quad,
                           const FontStyleSettings& s)
{
    float r[4];
    float uv[4];
    // A glyph that cannot be had leaves the pen where it was, with no spacing, no kerning and no
    // sprite.
    if (!m_impl->GetGlyph(code, r, uv))
        return px;
    float L = r[0], T = r[1];
    float Rs = r[2] * m_scale, Bs = r[3] * m_scale;
    float w = Rs - L, h = Bs - T;
    float top = T, bottom = Bs, right = Rs, a = w;
    // Style 1 is the numerator, 2 the denominator, 3 the bar, 4 the narrow space, and 5 a shrunken
    // form with its own factors. With the default factors, a glyph 10 wide and 20 high from (0,0)
    // at scale 1 becomes, as a numerator, top -4, bottom 10, right 8, and still advances 10; as a
    // denominator it gets top 10, bottom 24, right 8, and advances 8.
    switch (style)
    {
    case 1:
        top = T - s.ascentFactor1 * h;
        bottom = Bs - s.ascentFactor2 * h;
        right = Rs - s.ascentShrink * w;
        break;
    case 2:
        top = T + s.ascentFactor2 * h;
        bottom = Bs + s.ascentFactor1 * h;
        right = Rs - s.ascentShrink * w;
        a = right - L;
        break;
    case 3:
        top = T + s.fractionAscent * h;
        bottom = Bs + s.fractionAscent * h;
        right = L + bar;
        a = bar;
        break;
    case 4:
        right = L + s.shortSpaceWidth * w;
        a = s.shortSpaceWidth * w;
        break;
    case 5:
        top = T - s.midFactor1 * h;
        bottom = Bs - s.midFactor2 * h;
        right = Rs - s.midShrink * w;
        break;
    default:
        break;
    }
    float q[4] = {px + L, py + top, px + right, py + bottom};
    if (quad)
        std::memcpy(quad->rect, q, sizeof q);
    if (batch != -1)
        GetFontDevice()->AddSprite(batch, q, colour, uv);
    int32_t kern = kerning ? KerningOf(code, next) : 0;
    // The quad's own advance is already scaled; kerning, spacing and overlap are in font units and
    // are scaled here.
    return px + a + m_scale * (float(kern) + float(m_header.spacing) - m_header.overlap);
}

float ZP_FONTX::Run(float x, float y, const char* text, int32_t count, uint32_t colour, bool kerning, int32_t batch,
                    FontGlyphQuad* quads, const FontStyleSettings& styles)
{
    float px = x;
    float remembered = x;
    int32_t style = 0;
    uint32_t previous = 0;
    const char* p = text;
    // A negative count runs to the terminator, while a count of 0 places nothing.
    for (int32_t n = 0; *p && (count < 0 || n < count); ++n)
    {
        int32_t length = FontCharLength(p);
        uint32_t code = FontDecodeChar(p);
        bool last = count >= 0 && n + 1 >= count;
        // The last character of a counted run sees 0 as its neighbour, so it is not kerned against
        // the first character of the following line.
        uint32_t next = last || !p[length] ? 0 : FontDecodeChar(p + length);
        // The character after the bar goes back to where the numerator began, so the denominator
        // sits under it. This has to wait one character, because the bar glyph itself still needs
        // style 3.
        if (previous == 2)
        {
            px = remembered;
            style = 2;
        }
        else if (previous == 1)
            style = 0;
        uint32_t glyph = code;
        float bar = 0.0f;
        switch (code)
        {
        case 1:
            glyph = 32;
            style = 4;
            break;
        case 2:
            glyph = '-';
            // The bar is as long as the pen has moved since code 3: a numerator begun at 100 that
            // left the pen at 120 gets a 20-wide bar drawn from 100. The length must be taken
            // before px is moved back.
            bar = px - remembered;
            px = remembered;
            style = 3;
            break;
        case 3:
            remembered = px;
            style = 1;
            break;
        case 4:
            style = 2;
            break;
        case 5:
            style = 0;
            break;
        case 6:
            style = 5;
            break;
        default:
            break;
        }
        FontGlyphQuad* quad = quads ? &quads[n] : nullptr;
        // Preset to an empty box at the pen, so that a character whose glyph is unavailable still
        // has a position.
        if (quad)
            *quad = FontGlyphQuad{{px, y, px, y}};
        px = PlaceGlyph(glyph, next, px, y, style, bar, colour, kerning, batch, quad, styles);
        previous = code;
        p += length;
    }
    return px - x;
}

float ZP_FONTX::GetTextWidth(const char* text)
{
    if (!m_impl || !text || !*text)
        return 0.0f;
    return Run(0.0f, 0.0f, text, -1, 0, false, -1, nullptr, FontStyleSettings::Read());
}

// The box layout.

int32_t ZP_FONTX::LayoutLines(int32_t x, int32_t y, const char* text, int32_t maxWidth, int32_t xOffset,
                              int32_t wrapMode, uint32_t colour, bool kerning, int32_t batch, int32_t* endPosition,
                              CDynamicArray<CString>* lines, int32_t* charCount,
                              CDynamicArray<FontGlyphQuad>* rects)
{
    // Returns before the batch is cleared or any output is written, so callers must not read
    // endPosition, lines, charCount or rects after an empty text or a zero width.
    if (!text || !*text || maxWidth == 0 || !m_impl)
        return 0;
    FontDevice* device = GetFontDevice();
    if (batch != -1)
        device->ClearBatch(batch);
    if (lines)
        lines->RemoveAll();
    uint32_t total = FontCountChars(text);
    if (rects)
    {
        rects->SetSize(total);
        for (FontGlyphQuad& q : *rects)
            q = FontGlyphQuad();
    }
    FontStyleSettings styles = FontStyleSettings::Read();
    int32_t lh = m_impl->GetLineHeight();
    // In both modes width never breaks a line. They differ in newlines: mode 1 ends the line
    // there, mode -1 treats them as ordinary characters.
    bool alwaysAccept = wrapMode == -1 || wrapMode == 1;

    const char* lineStart = text;
    uint32_t lineStartIndex = 0;
    // Sums in 64 bits: many wide glyphs may pass the 32-bit range.
    int64_t lineX = int64_t(x) + xOffset;
    int64_t width = xOffset;
    int64_t lineCount = 0;
    uint32_t index = 0;
    const char* breakSpace = nullptr;
    uint32_t breakIndex = 0;

    // Gives a character that is not drawn, such as a newline or a dropped space, a zero-width box
    // at the right edge of the one before it. The line must be finished first, since Run fills
    // that earlier box. The pen position matters only for index 0, which is why calls made after a
    // break space can pass zeros.
    auto gapRect = [&](uint32_t at, int64_t penX, int64_t penY) {
        if (!rects)
            return;
        FontGlyphQuad q;
        if (at > 0 && at - 1 < rects->GetCount())
        {
            q = (*rects)[at - 1];
            q.rect[0] = q.rect[2];
        }
        else
            q = FontGlyphQuad{{float(penX), float(penY), float(penX), float(penY + lh)}};
        (*rects)[at] = q;
    };
    auto finish = [&](const char* end, uint32_t chars) {
        int64_t lineY = y + lineCount * lh;
        // An empty line takes no pointer: after a trailing newline lineStartIndex equals the
        // array's size, one past its last element.
        FontGlyphQuad* quads = rects && chars ? &(*rects)[lineStartIndex] : nullptr;
        Run(float(lineX), float(lineY), lineStart, int32_t(chars), colour, kerning, batch, quads, styles);
        if (lines)
            lines->Add(CString(lineStart, end));
        ++lineCount;
    };
    auto startLine = [&](const char* at, uint32_t atIndex) {
        lineStart = at;
        lineStartIndex = atIndex;
        lineX = x;
        width = 0;
        breakSpace = nullptr;
    };

    const char* p = text;
    while (*p)
    {
        int32_t length = FontCharLength(p);
        uint32_t code = FontDecodeChar(p);
        if (code == 10 && wrapMode != -1)
        {
            finish(p, index - lineStartIndex);
            // finish has already raised lineCount, so the line just ended is lineCount - 1.
            gapRect(index, lineX + width, y + (lineCount - 1) * lh);
            p += length;
            ++index;
            startLine(p, index);
            continue;
        }
        width += GetCharAdvance(code == 9 ? 32 : code);
        if (IsBreakSpace(code))
        {
            breakSpace = p;
            breakIndex = index;
        }
        if (width <= maxWidth || alwaysAccept)
        {
            p += length;
            ++index;
            continue;
        }
        // Ends the line at the last space, drops that space and goes back to measure the rest
        // afresh. With 10-wide characters and a width of 40, "ab cd" overflows at d (50); "ab" is
        // drawn and the next line starts at c. A space that opens the line is no use as a break,
        // since it would leave an empty line.
        if (wrapMode != 2 && breakSpace && breakIndex > lineStartIndex)
        {
            finish(breakSpace, breakIndex - lineStartIndex);
            gapRect(breakIndex, 0, 0);
            p = breakSpace + FontCharLength(breakSpace);
            index = breakIndex + 1;
            // One further space or tab is swallowed as well; any beyond that open the new line.
            if (*p && IsBreakSpace(FontDecodeChar(p)))
            {
                gapRect(index, 0, 0);
                p += FontCharLength(p);
                ++index;
            }
            startLine(p, index);
            continue;
        }
        // Without this, a width smaller than one glyph would finish empty lines for ever without
        // moving p.
        if (index == lineStartIndex)
        {
            // A line that would be empty keeps the character that overflows.
            p += length;
            ++index;
            continue;
        }
        // Breaks in front of the overflowing character, which is not consumed and is measured
        // again on the new line: 10-wide "abc" in a width of 25 gives "ab" and "c".
        finish(p, index - lineStartIndex);
        startLine(p, index);
    }
    // The last line is closed even when it is empty, so "a" followed by a newline counts as two
    // lines.
    finish(p, index - lineStartIndex);
    int64_t height = lineCount * lh;
    if (charCount)
        *charCount = int32_t(index);
    if (endPosition)
    {
        // The end of the last line: its measured width, and its top relative to y rather than the
        // full height.
        endPosition[0] = ClampToInt32(width);
        endPosition[1] = ClampToInt32(height - lh);
    }
    return ClampToInt32(height);
}

int32_t ZP_FONTX::LayoutText(int32_t x, int32_t y, const char* text, int32_t maxWidth, int32_t xOffset,
                             int32_t wrapMode, uint32_t colour, bool kerning, int32_t batch, int32_t* endPosition,
                             CDynamicArray<CString>* lines, int32_t* charCount, CDynamicArray<FontGlyphQuad>* rects)
{
    if (wrapMode != -1 && g_fontBreakWords)
        wrapMode = 2;
    int32_t height = 0;
    if (m_impl)
        m_impl->BeginText();
    for (int attempt = 0; attempt < kMaxRedraws; ++attempt)
    {
        height = LayoutLines(x, y, text, maxWidth, xOffset, wrapMode, colour, kerning, batch, endPosition, lines,
                             charCount, rects);
        // A rebuilt glyph texture invalidates the quads just placed and those of all cached texts,
        // so both are dropped before the next try. If the text can never fit, or the tries run
        // out, the caller's batch is left empty while the height and the other outputs keep the
        // last pass.
        if (!m_impl || !m_impl->TakeChanged(true))
            break;
        if (batch != -1)
            GetFontDevice()->ClearBatch(batch);
        ClearCache(true);
        if (m_impl->CannotHoldText())
            break;
    }
    return height;
}

int32_t ZP_FONTX::MeasureBox(const int32_t rect[4], const char* text, int32_t endPosition[2])
{
    if (!m_impl)
    {
        if (endPosition)
            endPosition[0] = endPosition[1] = 0;
        return 0;
    }
    // Wraps by characters and draws nothing, so no redo loop is needed. Any glyph texture change
    // caused by measuring stays flagged for the next drawing call to pick up.
    return LayoutLines(rect[0], rect[1], text, rect[2] - rect[0], 0, 2, 0, false, -1, endPosition, nullptr, nullptr,
                       nullptr);
}

// Drawing.

void ZP_FONTX::DrawBatchWithTexture(int32_t batch, void* vertexShader, bool reuse)
{
    FontDevice* device = GetFontDevice();
    // The texture is fetched at this point, after layout, because layout may have rebuilt it. The
    // technique id that comes back is kept and passed in on the next draw.
    device->SetTexture(m_impl->GetTexture());
    m_technique = device->BeginTechnique("font_clamp", m_technique);
    device->DrawBatch(batch, vertexShader, reuse);
    device->EndTechnique("font_clamp", m_technique);
}

float ZP_FONTX::DrawText(int32_t x, int32_t y, const char* text, uint32_t colour, bool kerning, bool cached)
{
    if (!m_impl || !text || !*text)
        return 0.0f;
    if (!m_impl->GetTexture())
        m_impl->PrepareTexture();
    if (!m_impl->GetTexture())
        return 0.0f;
    FontStyleSettings styles = FontStyleSettings::Read();
    FontCacheEntry* entry = nullptr;
    float width = 0.0f;
    m_impl->BeginText();
    for (int attempt = 0; attempt < kMaxRedraws; ++attempt)
    {
        // The cache is emptied before an entry is taken; the other way round, the entry would lose
        // its batch.
        if (m_impl->TakeChanged(true))
            ClearCache(true);
        entry = &TakeEntry(cached);
        GetFontDevice()->ClearBatch(entry->batch);
        width = Run(float(x), float(y), text, -1, colour, kerning, entry->batch, nullptr, styles);
        // The flag is only looked at, not cleared, so the next pass, or the next drawing call if
        // this was the last one, still sees it and empties the cache.
        if (!m_impl->TakeChanged(false) || m_impl->CannotHoldText())
            break;
    }
    DrawBatchWithTexture(entry->batch, nullptr, false);
    if (m_cacheEnabled && cached)
    {
        // Kind 2 keeps a single line from being taken for a box, since DrawTextBox matches kind 3
        // only.
        entry->kind = 2;
        entry->x = x;
        entry->y = y;
        entry->colour = colour;
        entry->text = text;
        entry->result = ClampToInt32(width);
    }
    return width;
}

int32_t ZP_FONTX::DrawTextBox(int32_t x, int32_t y, const char* text, int32_t maxWidth, int32_t xOffset,
                              int32_t wrapMode, uint32_t colour, bool kerning, bool draw, void* vertexShader)
{
    if (!m_impl || !text || !*text)
        return 0;
    if (wrapMode != -1 && g_fontBreakWords)
        wrapMode = 2;
    // Measuring alone needs neither a texture nor a cache entry.
    if (!draw)
        return LayoutLines(x, y, text, maxWidth, xOffset, wrapMode, colour, kerning, -1, nullptr, nullptr, nullptr,
                           nullptr);
    if (!m_impl->GetTexture())
        m_impl->PrepareTexture();
    if (!m_impl->GetTexture())
        return 0;
    // Checked before the search, because after a texture change the cached quads point at the
    // wrong places in it.
    bool changed = m_impl->TakeChanged(true);
    if (changed)
        ClearCache(true);
    else if (m_cacheEnabled)
        for (FontCacheEntry& entry : m_cache)
            if (entry.kind == 3 && entry.x == x && entry.y == y && entry.colour == colour && entry.text == text)
            {
                // A hit skips layout altogether, tells the device that the batch is being reused,
                // and returns the height stored with it.
                DrawBatchWithTexture(entry.batch, vertexShader, true);
                return entry.result;
            }
    FontCacheEntry* entry = nullptr;
    int32_t height = 0;
    m_impl->BeginText();
    for (int attempt = 0; attempt < kMaxRedraws; ++attempt)
    {
        entry = &TakeEntry(true);
        height = LayoutLines(x, y, text, maxWidth, xOffset, wrapMode, colour, kerning, entry->batch, nullptr, nullptr,
                             nullptr, nullptr);
        if (!m_impl->TakeChanged(true))
            break;
        ClearCache(true);
        if (m_impl->CannotHoldText())
            break;
    }
    DrawBatchWithTexture(entry->batch, vertexShader, false);
    if (m_cacheEnabled)
    {
        entry->kind = 3;
        entry->x = x;
        entry->y = y;
        entry->colour = colour;
        entry->text = text;
        entry->result = height;
    }
    return height;
}
