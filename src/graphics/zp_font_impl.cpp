// The two font implementations: the glyph table over a prepared texture, and
// the TrueType atlas whose glyphs GDI draws on demand.

#include "graphics/zp_font.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_log.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <vector>

// BITMAP_IMPL

BITMAP_IMPL::BITMAP_IMPL(const FontGlyphCell* cells)
{
    std::memcpy(m_cells, cells, sizeof m_cells);
}

BITMAP_IMPL::~BITMAP_IMPL() { ReleaseTexture(); }

void BITMAP_IMPL::GetGlyphUV(uint32_t code, float uv[4])
{
    const FontGlyphCell& c = Cell(code);
    uv[0] = c.u0;
    uv[1] = c.v0;
    uv[2] = c.u1;
    uv[3] = c.v1;
}

void BITMAP_IMPL::GetGlyphRect(uint32_t code, int32_t rect[4])
{
    const FontGlyphCell& c = Cell(code);
    rect[0] = c.left;
    rect[1] = c.top;
    rect[2] = c.right;
    rect[3] = c.bottom;
}

bool BITMAP_IMPL::GetGlyph(uint32_t code, float rect[4], float uv[4])
{
    const FontGlyphCell& c = Cell(code);
    rect[0] = float(c.left);
    rect[1] = float(c.top);
    rect[2] = float(c.right);
    rect[3] = float(c.bottom);
    GetGlyphUV(code, uv);
    return true;
}

// Taken from the cell of the letter 'd', not from the file header: top 2 and bottom 20 give 18.
int32_t BITMAP_IMPL::GetLineHeight()
{
    // The table reader keeps cells within the 16-bit range; the difference
    // is taken in 64 bits all the same.
    return int32_t(std::clamp<int64_t>(int64_t(m_cells[uint8_t('d')].bottom) - m_cells[uint8_t('d')].top, INT32_MIN, INT32_MAX));
}

bool BITMAP_IMPL::PrepareTexture()
{
    // Loads only while no texture is held, so repeated calls are cheap; a failed load is tried
    // again on the next call, and an empty name gives false.
    if (!m_texture && !m_textureName.IsEmpty())
        m_texture = GetFontDevice()->LoadTexture(m_textureName.GetText());
    return m_texture != nullptr;
}

void BITMAP_IMPL::ReleaseTexture()
{
    if (m_texture)
        GetFontDevice()->ReleaseTexture(m_texture);
    // Null makes a second release do nothing and lets PrepareTexture load again.
    m_texture = nullptr;
}

// Zero means that no texture is held; FontList::CreateFont takes it as the sign to call
// PrepareTexture.
uint32_t BITMAP_IMPL::GetTextureMemory() { return m_texture ? m_texture->GetMemorySize() : 0; }

// TTF_IMPL

namespace {

// The outline filter's two byte planes; they only grow.
std::vector<uint8_t>& PlaneA()
{
    // One buffer serves every TrueType font and is overwritten by each OutlineFilter call, so the
    // filter must not run on two threads at once.
    static std::vector<uint8_t> s_plane;
    return s_plane;
}
std::vector<uint8_t>& PlaneB()
{
    static std::vector<uint8_t> s_plane;
    return s_plane;
}

// Spreads the glyph's coverage into an outline of colour C over `passes`
// passes; the glyph pixels are tinted towards C and take the spread as alpha.
void OutlineFilter(uint32_t* pixels, int32_t cx, int32_t cy, uint32_t colour, int32_t passes)
{
    if (passes == 0 || cx < 4 || cy < 4)
        return;
    // The planes leave out the first column and the last two, and likewise for rows: a 16 x 22
    // cell gives planes of 13 x 19.
    int32_t n = cx - 3;
    int32_t rows = cy - 3;
    size_t len = size_t(n) * size_t(rows);
    std::vector<uint8_t>& a = PlaneA();
    std::vector<uint8_t>& b = PlaneB();
    if (a.size() < len)
        a.resize(len);
    if (b.size() < len)
        b.resize(len);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            // The text is drawn white on black, so blue and green carry the same coverage. Both
            // planes are seeded because the passes skip entries near the plane's start and end,
            // and either plane may be the final one.
            uint32_t p = pixels[size_t(y + 1) * cx + size_t(x + 1)];
            a[size_t(y) * n + x] = uint8_t(p & 0xFF);
            b[size_t(y) * n + x] = uint8_t((p >> 8) & 0xFF);
        }
    // These limits keep all nine neighbours inside the plane: the first entry reads down to index
    // 0, the last up to len - 3. The values must be signed, as `last` is negative for the smallest
    // cells (-4 for 4 x 4) and the loop then does not run.
    int64_t first = int64_t(n) + 1;
    int64_t last = int64_t(len) - n - 4;
    for (int32_t k = 0; k < passes; ++k)
    {
        // The planes swap roles on every pass, so a pass never reads what it has just written.
        const std::vector<uint8_t>& src = (k % 2 == 0) ? a : b;
        std::vector<uint8_t>& dst = (k % 2 == 0) ? b : a;
        for (int64_t i = first; i <= last; ++i)
        {
            uint32_t sum = 0;
            for (int64_t dy = -n; dy <= n; dy += n)
                for (int64_t dx = -1; dx <= 1; ++dx)
                    sum += src[size_t(i + dy + dx)];
            // The nine values are divided by 4, not 9, so coverage spreads instead of fading: a
            // lone full pixel leaves 63 around it, while a solid area sums to 2295 and is held at
            // 255.
            dst[size_t(i)] = uint8_t(std::min<uint32_t>(255, sum >> 2));
        }
    }
    // The plane written last counts: one pass ends in b, two end in a.
    const std::vector<uint8_t>& result = passes % 2 == 0 ? a : b;
    uint32_t cb = colour & 0xFF, cg = (colour >> 8) & 0xFF, cr = (colour >> 16) & 0xFF;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            uint32_t& p = pixels[size_t(y + 1) * cx + size_t(x + 1)];
            uint32_t pb = p & 0xFF, pg = (p >> 8) & 0xFF, pr = (p >> 16) & 0xFF;
            // Each channel moves towards 255 in proportion to the colour byte: a black pixel with
            // a byte of 128 becomes 127, while a white glyph pixel stays 255.
            pb += ((255 - pb) * cb) >> 8;
            pg += ((255 - pg) * cg) >> 8;
            pr += ((255 - pr) * cr) >> 8;
            p = (uint32_t(result[size_t(y) * n + x]) << 24) | (pr << 16) | (pg << 8) | pb;
        }
}

} // namespace

TTF_IMPL::TTF_IMPL(const TrueTypeDescription& description) : m_description(description)
{
    m_description.face[FONT_FACE_BYTES - 1] = 0;
    m_glyphs.reserve(64);
}

TTF_IMPL::~TTF_IMPL()
{
    if (m_atlas)
        GetFontDevice()->ReleaseTexture(m_atlas);
    m_atlas = nullptr;
    if (m_font)
        DeleteObject(static_cast<HGDIOBJ>(m_font));
}

bool TTF_IMPL::Init()
{
    // The outline spreads one pixel per pass into the padding around the
    // glyph, so passes beyond the padding draw nothing more; a padding wider
    // than the glyph cell itself pads nothing. Larger values only cost time:
    // the outline's passes grow with the border and each filters the whole cell.
    uint32_t cell = m_description.height ? m_description.height : kDefaultCellHeight;
    // The lower of the two limits wins: this branch applies the cell height, the next one
    // kLargestBorder when the cell is larger than that.
    if (m_description.border > cell && cell <= kLargestBorder)
    {
        LogWarning("ZP_FONTX::TTF_IMPL::Init : border %u of font '%s' exceeds its cell height %u; %u used.",
                   unsigned(m_description.border), m_description.face, unsigned(cell), unsigned(cell));
        m_description.border = uint8_t(cell);
    }
    else if (m_description.border > kLargestBorder)
    {
        LogWarning("ZP_FONTX::TTF_IMPL::Init : border %u of font '%s' exceeds the largest border of %u pixels; %u "
                   "used.",
                   unsigned(m_description.border), m_description.face, unsigned(kLargestBorder),
                   unsigned(kLargestBorder));
        m_description.border = uint8_t(kLargestBorder);
    }
    // Derived from the border as already cut, so this step must come second. A border of 2 allows
    // 3 passes, the same distance as the text origin of border + 1 in Render.
    uint32_t passes = uint32_t(m_description.border) + 1;
    if (m_description.outline && m_description.passes > passes)
    {
        LogWarning("ZP_FONTX::TTF_IMPL::Init : %u outline passes of font '%s' exceed its border of %u pixels; %u "
                   "used.",
                   unsigned(m_description.passes), m_description.face, unsigned(m_description.border),
                   unsigned(passes));
        m_description.passes = uint8_t(passes);
    }
    return true;
}

bool TTF_IMPL::OpenFont()
{
    // A failure is remembered, so it is neither retried nor logged again for every further glyph.
    if (m_font || m_fontFailed)
        return m_font != nullptr;
    // Made on first use: a list of many fonts realises only those drawn.
    HFONT font = CreateFontA(m_description.height, 0, 0, 0, m_description.bold ? FW_BOLD : 0, m_description.italic,
                             0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             VARIABLE_PITCH, m_description.face);
    if (!font)
    {
        LogError("ZP_FONTX::TTF_IMPL::Init : can't create system font '%s'.", m_description.face);
        m_fontFailed = true;
        return false;
    }
    m_font = font;
    return true;
}

bool TTF_IMPL::TakeChanged(bool clear)
{
    // Set by Restart, after which texture coordinates fetched earlier are stale. Without `clear`
    // the flag stays up for the next caller.
    bool changed = m_changed;
    if (clear)
        m_changed = false;
    return changed;
}

void TTF_IMPL::Restart()
{
    // Forgets every glyph and packs from the top left corner again; glyphs are redrawn when next
    // looked up. From here on the atlas fills only with glyphs of the current text, hence
    // m_onlyText.
    m_cursorX = 0;
    m_cursorY = 0;
    m_glyphs.clear();
    m_changed = true;
    m_onlyText = true;
}

void TTF_IMPL::BeginText()
{
    // An atlas that already holds glyphs may be full of other texts' glyphs, and dropping those
    // can make room without growth. Grow tells the two cases apart by this flag.
    m_onlyText = m_glyphs.empty();
    m_cannotHoldText = false;
}

bool TTF_IMPL::PrepareTexture()
{
    if (m_atlas)
        return true;
    m_width = kFirstWidth;
    m_height = kFirstHeight;
    m_atlas = GetFontDevice()->CreateAtlas(m_width, m_height);
    if (!m_atlas)
    {
        LogError("ZP_FONTX::TTF_IMPL : can't create texture.");
        return false;
    }
    LogTrace("font texture crt: %X", uint32_t(reinterpret_cast<uintptr_t>(m_atlas)));
    // Glyphs measured before the atlas existed were never drawn into it.
    Restart();
    return true;
}

void TTF_IMPL::ReleaseTexture()
{
    if (m_atlas)
        GetFontDevice()->ReleaseTexture(m_atlas);
    m_atlas = nullptr;
    // The stored glyphs hold coordinates in the atlas just released, so they go with it.
    Restart();
}

uint32_t TTF_IMPL::GetTextureMemory() { return m_atlas ? m_atlas->GetMemorySize() : 0; }

void TTF_IMPL::Grow()
{
    // Doubles the shorter side, or the width when both are equal: 256 x 256 becomes 512 x 256,
    // then 512 x 512. Grown or not, the glyph list ends up empty.
    uint32_t width = m_width, height = m_height;
    if (height < width)
        height *= 2;
    else
        width *= 2;
    bool grew = false;
    if (width <= kLargestSide && height <= kLargestSide)
    {
        // Without an atlas glyphs are only measured, so the new size alone is enough.
        if (!m_atlas)
            grew = true;
        else if (GENERAL_TEXTURE* grown = GetFontDevice()->CreateAtlas(width, height))
        {
            // The old atlas goes only once the larger one exists, so a failed creation leaves the
            // current one in use.
            GetFontDevice()->ReleaseTexture(m_atlas);
            m_atlas = grown;
            grew = true;
        }
    }
    if (grew)
    {
        m_width = width;
        m_height = height;
    }
    else if (m_onlyText)
    {
        // Full of the text's own glyphs and no larger atlas to be had: the
        // text does not fit, and drawing it again would only fill it again.
        m_cannotHoldText = true;
        if (!m_overflowLogged)
            LogWarning("ZP_FONTX::TTF_IMPL : a text of %u px font '%s' has more glyphs than its largest texture "
                       "(%u x %u) holds; it is drawn in part.",
                       unsigned(m_description.height), m_description.face, unsigned(m_width), unsigned(m_height));
        m_overflowLogged = true;
    }
    Restart();
}

void TTF_IMPL::CopyCell(const uint32_t* cell, int32_t cx, int32_t cy, bool outline)
{
    if (!m_atlas)
        return;
    void* bits = nullptr;
    if (!m_atlas->Lock(&bits) || !bits)
        return;
    auto* texels = static_cast<uint32_t*>(bits);
    // Texels outside the atlas are never written: a cell larger than the
    // atlas, or one placed after a refused growth, is cut at its edges.
    int32_t w = std::min<int32_t>(cx, int32_t(m_width) - m_cursorX);
    int32_t h = std::min<int32_t>(cy, int32_t(m_height) - m_cursorY);
    for (int32_t y = 0; y < h; ++y)
    {
        // Rows are addressed as m_width texels of 32 bits, so the locked memory must be packed
        // without row padding.
        uint32_t* row = texels + size_t(m_cursorY + y) * m_width + size_t(m_cursorX);
        const uint32_t* src = cell + size_t(y) * cx;
        for (int32_t x = 0; x < w; ++x)
        {
            uint32_t p = src[x];
            // Without an outline the red byte, the coverage of the white text, becomes alpha:
            // 0x00808080 is stored as 0x80808080. An outlined cell is copied as it stands.
            row[x] = outline ? p : (((p >> 16) & 0xFF) << 24) | (p & 0x00FFFFFF);
        }
    }
    m_atlas->Unlock();
}

// Draws one glyph into a memory bitmap, copies it to the atlas at the cursor and records it at
// index `at` of m_glyphs, the place Lookup found for it. OpenFont must have succeeded before. With
// no atlas CopyCell does nothing and the glyph is merely measured.
bool TTF_IMPL::Render(uint32_t code, uint32_t at)
{
    // Control codes have no glyph of their own: the fraction codes only
    // switch styles, and the face would draw its missing-glyph box. A tab
    // draws as the space it is measured as.
    uint32_t drawn = code == 9 ? 32 : code;
    if (drawn < 32)
        return false;
    char bytes[5] = {};
    int32_t length = 0;
    // A code holds its text bytes lowest first and ends at a zero byte: 0xA9C3 gives C3 A9, which
    // as UTF-8 is U+00E9.
    for (; length < 4 && ((drawn >> (8 * length)) & 0xFF); ++length)
        bytes[length] = char((drawn >> (8 * length)) & 0xFF);
    if (length == 0)
        return false;
    WCHAR wide[4] = {};
    int units = MultiByteToWideChar(g_fontUtf8Texts ? CP_UTF8 : CP_THREAD_ACP, 0, bytes, length, wide, 4);
    // Two UTF-16 units leave room for a surrogate pair; a failed conversion returns 0 and yields
    // no glyph.
    if (units < 1 || units > 2)
        return false;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    SetMapMode(dc, MM_TEXT);
    HGDIOBJ oldFont = SelectObject(dc, static_cast<HGDIOBJ>(m_font));
    // White on black turns the colour channels into coverage values, which CopyCell and
    // OutlineFilter rely on.
    SetTextColor(dc, 0xFFFFFF);
    SetBkColor(dc, 0);
    SetTextAlign(dc, TA_LEFT);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide, units, &size);
    int32_t cx = int32_t(size.cx);
    int32_t cy = int32_t(size.cy);
    // The measured extent does not cover the overhang of slanted letters, so a quarter of the
    // height is added: 5 pixels for 20.
    if (m_description.italic)
        cx += m_description.height / 4;
    // The border plus one spare pixel on each side. With border 2, a measured 10 x 16 becomes a 16
    // x 22 cell, the text starts at 3, and the recorded rectangle is 14 x 20 because the outermost
    // pixels are left out.
    int32_t pad = 2 * int32_t(m_description.border) + 2;
    cx += pad;
    cy += pad;

    // The wrap to a new row moves the cursor down, so it must come before the height test.
    if (m_cursorX + cx > int32_t(m_width))
    {
        m_cursorX = 0;
        m_cursorY += cy;
    }
    if (m_cursorY + cy > int32_t(m_height))
    {
        Grow();
        // Grow has emptied m_glyphs, so the index found earlier no longer applies.
        at = 0;
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = cx;
    // A negative height makes the bitmap top-down, the row order CopyCell expects.
    info.bmiHeader.biHeight = -cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* dibBits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &dibBits, nullptr, 0);
    if (dib && dibBits)
    {
        HGDIOBJ oldBitmap = SelectObject(dc, dib);
        auto* pixels = static_cast<uint32_t*>(dibBits);
        std::fill(pixels, pixels + size_t(cx) * size_t(cy), 0u);
        int32_t origin = int32_t(m_description.border) + 1;
        ExtTextOutW(dc, origin, origin, ETO_OPAQUE, nullptr, wide, UINT(units), nullptr);
        // GDI may batch its drawing; the flush puts the text into the bitmap before the pixels are
        // read directly.
        GdiFlush();
        bool outline = m_description.outline != 0;
        if (outline)
            OutlineFilter(pixels, cx, cy, m_description.outlineColour, m_description.passes);
        CopyCell(pixels, cx, cy, outline);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, oldBitmap);
        DeleteObject(dib);
    }
    SelectObject(dc, oldFont);
    DeleteDC(dc);

    TrueTypeGlyph glyph;
    // Stored under the requested code, not the drawn one, so that a tab is found again as 9.
    glyph.code = code;
    // Read after a possible Grow, so the coordinates match the atlas the cell was copied to.
    float W = float(m_width), H = float(m_height);
    glyph.uv[0] = float(m_cursorX + 1) / W;
    glyph.uv[1] = float(m_cursorY + 1) / H;
    glyph.uv[2] = float(m_cursorX + cx - 1) / W;
    glyph.uv[3] = float(m_cursorY + cy - 1) / H;
    glyph.rect[0] = 0;
    glyph.rect[1] = 0;
    glyph.rect[2] = cx - 2;
    glyph.rect[3] = cy - 2;
    m_glyphs.insert(m_glyphs.begin() + std::min<size_t>(at, m_glyphs.size()), glyph);
    m_cursorX += cx;
    ++m_glyphsDrawn;
    return true;
}

// Finds a glyph or draws it on first request. The pointer leads into m_glyphs, so use it before
// the next Lookup or Restart; null means that the font could not be opened or the code gave no
// glyph.
const TrueTypeGlyph* TTF_IMPL::Lookup(uint32_t code)
{
    FontDevice* device = GetFontDevice();
    // A texture that is no longer valid is replaced by one of the same size. This comes before the
    // search because Restart clears the list being searched.
    if (m_atlas && !device->IsTextureValid(m_atlas))
    {
        GENERAL_TEXTURE* fresh = device->CreateAtlas(m_width, m_height);
        device->ReleaseTexture(m_atlas);
        m_atlas = fresh;
        Restart();
    }
    auto found = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), code,
                                  [](const TrueTypeGlyph& g, uint32_t c) { return g.code < c; });
    if (found != m_glyphs.end() && found->code == code)
        return &*found;
    if (!OpenFont())
        return nullptr;
    uint32_t at = uint32_t(found - m_glyphs.begin());
    if (!Render(code, at))
        return nullptr;
    // Searched again because the insertion may have moved the vector's storage and Grow may have
    // changed the position.
    found = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), code,
                             [](const TrueTypeGlyph& g, uint32_t c) { return g.code < c; });
    return found != m_glyphs.end() && found->code == code ? &*found : nullptr;
}

void TTF_IMPL::GetGlyphUV(uint32_t code, float uv[4])
{
    const TrueTypeGlyph* g = Lookup(code);
    for (int i = 0; i < 4; ++i)
        uv[i] = g ? g->uv[i] : 0.0f;
}

void TTF_IMPL::GetGlyphRect(uint32_t code, int32_t rect[4])
{
    const TrueTypeGlyph* g = Lookup(code);
    for (int i = 0; i < 4; ++i)
        rect[i] = g ? g->rect[i] : 0;
}

bool TTF_IMPL::GetGlyph(uint32_t code, float rect[4], float uv[4])
{
    const TrueTypeGlyph* g = Lookup(code);
    // The arrays stay untouched for a missing glyph, whereas GetGlyphUV and GetGlyphRect write
    // zeros.
    if (!g)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        rect[i] = float(g->rect[i]);
        uv[i] = g->uv[i];
    }
    return true;
}
