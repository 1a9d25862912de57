// zptool font: the font list of a program folder, what a font file holds, the
// box layout of a text, mixed fractions, and the two font writers (a glyph
// table baked from an installed face, a TrueType description).

#include "zptool.h"
#include "zptool_engine.h"

#include "files/zp_io_service.h"
#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A log sink that writes one line to stdout. The text comes with a length rather than a
// terminator, so the print is bounded by "%.*s". Trailing CR and LF are cut first, so a line
// logged as "text\r\n" and one logged as "text" both come out with a single newline.
void PrintFontLogLine(const char* line, size_t length, void*)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    std::printf("%.*s\n", int(length), line);
}

// Joins a relative path to the working folder and leaves a path that starts with '/' alone: "a.fd"
// in /work becomes "/work/a.fd". When the working folder cannot be read it falls back to "./a.fd".
std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char here[4096];
    return std::string(getcwd(here, sizeof here) ? here : ".") + "/" + path;
}

// The file service over a folder while it lives.
struct ProgramFiles
{
    // The member start is declared below but is initialised before this body runs, so the file
    // service is started on a finished object. It lives exactly as long as the ProgramFiles that
    // holds it.
    explicit ProgramFiles(const std::string& folder) { ToolStartFiles(start, AbsolutePath(folder)); }
    EngineStart start{ToolOwnServices()};
};

// `font list`: the list as the graphics service reads it at start-up.
int RunList(const ZpToolArgs& args)
{
    std::string program = "data";
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i];
        else
            return ToolUsage("font");
    }
    // The kernel and the file service over the program folder, as the
    // graphics service finds them at start-up.
    ToolEngine session("font");
    // Handed over before the kernel opens, so the sink is in place for what opening and the list
    // reading log. It is taken off again right after the reading, before the results are printed.
    session.SetLogSink(&PrintFontLogLine, nullptr);
    if (!session.OpenKernel(program))
        return 1;
    FontList list;
    bool found = list.LoadFontsList();
    LogSetSink(nullptr, nullptr);
    int result = 0;
    // A missing list only sets the exit code. The loop below still runs and prints whatever
    // entries the list object holds.
    if (!found)
        result = ToolFail("no font list in '%s'", program.c_str());
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        ZP_FONTX* font = list.GetFont(i);
        std::printf("%s %s %d\n", font->GetName(), font->GetPath(), font->unloadOrder);
    }
    return result;
}

// `font info`: what the reader takes from a font file.
int RunFontInfo(const ZpToolArgs& args)
{
    // args[0] is the verb itself, so two arguments mean exactly one file name.
    if (args.size() != 2)
        return ToolUsage("font");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(args[1], bytes))
        return 1;
    FontFileContents contents;
    const char* extension = FontFileExtension(args[1].c_str());
    FontFileStatus status = ParseFontFile(bytes.data(), bytes.size(), extension, true, contents);
    if (status != FontFileStatus::Ok)
        return ToolFail("'%s' is not a valid font file", args[1].c_str());
    // The parser accepted the file but found no font data in it. That counts as an answer, not as
    // a failure, hence exit code 0.
    if (contents.kind == FontFileKind::None)
    {
        std::printf("kind none (extension '%s')\n", extension);
        return 0;
    }
    const FontHeader& h = contents.header;
    if (std::strcmp(extension, "tga") == 0)
        std::printf("image %ux%u bits %u\n", contents.imageWidth, contents.imageHeight, contents.imageBits);
    std::printf("kind %s\n", contents.kind == FontFileKind::GlyphTable ? "glyph-table" : "truetype");
    std::printf("header magic 0x%08X line-height %u spacing %u reserved %d overlap %g\n", h.magic, h.lineHeight,
                h.spacing, h.reserved, double(h.overlap));
    if (contents.kind == FontFileKind::TrueType)
    {
        const TrueTypeDescription& d = contents.description;
        std::printf("face \"%s\" height %u border %u bold %u italic %u outline %u colour %06X passes %u\n", d.face,
                    d.height, d.border, d.bold, d.italic, d.outline, d.outlineColour & 0xFFFFFF, d.passes);
        return 0;
    }
    for (uint32_t c = 0; c < 256; ++c)
    {
        const FontGlyphCell& g = contents.cells[c];
        // A code is left out only when both its rectangle and its texture span have no width; a
        // cell with just one of the two is still listed. For a code without a glyph RunBake fills
        // in nothing but bottom, which is why the height is not tested here.
        if (g.right == g.left && g.u0 == g.u1)
            continue;
        std::printf("glyph %u uv %.5f %.5f %.5f %.5f rect %d %d %d %d\n", c, double(g.u0), double(g.v0),
                    double(g.u1), double(g.v1), g.left, g.top, g.right, g.bottom);
    }
    std::printf("kerning %u\n", contents.kerning.GetCount());
    for (const FontKerningPair& pair : contents.kerning)
        std::printf("pair %u %u %g\n", pair.first, pair.second, double(pair.adjustment));
    return 0;
}

// `font layout`: the box layout of a text in a font file.
int RunLayout(const ZpToolArgs& args)
{
    // Words and options may be mixed in any order. An option that lacks its value, such as a final
    // "--width", lands among the words, and the check after the loop then refuses the command:
    // either there are not exactly two words or width is still -1.
    std::vector<std::string> words;
    int32_t width = -1, wrap = 0, offset = 0;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool more = i + 1 < args.size();
        if (args[i] == "--width" && more)
        {
            if (!ToolParseInt(args[++i], 1, 1 << 20, width))
                return ToolUsage("font");
        }
        else if (args[i] == "--wrap" && more)
        {
            if (!ToolParseInt(args[++i], -1, 2, wrap))
                return ToolUsage("font");
        }
        else if (args[i] == "--offset" && more)
        {
            if (!ToolParseInt(args[++i], -(1 << 20), 1 << 20, offset))
                return ToolUsage("font");
        }
        else
            words.push_back(args[i]);
    }
    if (words.size() != 2 || width < 0)
        return ToolUsage("font");
    std::string path = AbsolutePath(words[0]);
    // The font path is absolute, so the file service is opened over the root folder. It has to
    // stand before the font is read, and being declared first it is also destroyed after the font.
    ProgramFiles files("/");
    LogSetSink(&PrintFontLogLine, nullptr);
    ZP_FONTX font("layout", path.c_str(), true);
    LogSetSink(nullptr, nullptr);
    if (!font.GetImpl())
        return ToolFail("'%s' holds no font", words[0].c_str());
    CDynamicArray<CString> lines;
    int32_t end[2] = {0, 0};
    int32_t count = 0;
    int32_t height = font.LayoutText(0, 0, words[1].c_str(), int32_t(width), int32_t(offset), int32_t(wrap),
                                     0xFFFFFFFF, false, -1, end, &lines, &count, nullptr);
    for (const CString& line : lines)
        std::printf("\"%s\"\n", line.GetText());
    std::printf("height %d end %d %d chars %d\n", height, end[0], end[1], count);
    return 0;
}

// `font fraction`: FormatMixedFraction's text, control codes as \xNN.
int RunFraction(const ZpToolArgs& args)
{
    // Negative numbers are valid input, so "--sign" is compared before the number parse. The
    // accepted range starts at -2147483647, which leaves out the one 32-bit value that cannot be
    // negated.
    std::vector<int32_t> numbers;
    bool sign = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        int32_t value = 0;
        if (args[i] == "--sign")
            sign = true;
        else if (ToolParseInt(args[i], -2147483647, 2147483647, value))
            numbers.push_back(value);
        else
            return ToolUsage("font");
    }
    if (numbers.size() != 3)
        return ToolUsage("font");
    CString text;
    FormatMixedFraction(int32_t(numbers[0]), int32_t(numbers[1]), int32_t(numbers[2]), sign, text);
    for (const char* p = text.GetText(); *p; ++p)
    {
        // Without the unsigned cast a byte of 128 or more would be negative where char is signed,
        // pass the "less than 32" test and print as an escape. Byte 1 prints as \x01, byte 0xE9 as
        // itself.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32)
            std::printf("\\x%02X", c);
        else
            std::putchar(c);
    }
    std::putchar('\n');
    return 0;
}

// GDI drawing of one character into a white-on-black cell.
struct Glyph
{
    // Zero means that nothing was drawn for the code; the packing and copying loops of RunBake
    // skip such glyphs. The height is not kept because all cells of a font share one cell height.
    int32_t width = 0;
    std::vector<uint32_t> pixels;
};

// Draws the text into a temporary 32-bit bitmap and copies its pixels into out, row by row from
// the top. When the bitmap cannot be made it returns false and leaves out as it was, so a fresh
// Glyph keeps width 0 and RunBake treats that code as empty.
bool DrawGlyph(HDC dc, const WCHAR* text, int units, int32_t width, int32_t height, int32_t border, Glyph& out)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    // A negative height asks GDI for a top-down bitmap: row 0 is the top row, as the copying loop
    // in RunBake and the top-left origin of its TGA expect.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits)
        return false;
    HGDIOBJ old = SelectObject(dc, dib);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + size_t(width) * size_t(height), 0u);
    ExtTextOutW(dc, border, border, ETO_OPAQUE, nullptr, text, UINT(units), nullptr);
    // GDI may batch drawing calls. The flush makes sure the text has reached the bitmap before its
    // memory is read directly.
    GdiFlush();
    out.width = width;
    out.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    // The bitmap's memory goes with it, so the pixels are copied out first. A bitmap must also be
    // out of the device context before it is deleted, hence the old one is selected back.
    SelectObject(dc, old);
    DeleteObject(dib);
    return true;
}

// Appends the low 16 bits, low byte first, as TGA headers store them: 512 (0x0200) becomes 00 02.
void PutU16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// `font bake`: the 256 codes of the face drawn into a TGA image followed by
// the font header, the glyph table and (with --kerning) the kerning pairs.
int RunBake(const ZpToolArgs& args)
{
    std::vector<std::string> words;
    int32_t border = 0;
    bool kerning = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--border" && i + 1 < args.size())
        {
            if (!ToolParseInt(args[++i], 0, 16, border))
                return ToolUsage("font");
        }
        else if (args[i] == "--kerning")
            kerning = true;
        else
            words.push_back(args[i]);
    }
    // The words are the face, the height and the output file. Their count is tested first, so
    // words[1] is only read when it exists.
    int32_t height = 0;
    if (words.size() != 3 || !ToolParseInt(words[1], 4, 128, height))
        return ToolUsage("font");
    // A positive height asks GDI for a font whose whole cell, ascent plus descent, has that
    // height. The drawn text therefore fits the height + 2 * border rows that each cell gets.
    HFONT font = CreateFontA(int(height), 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, words[0].c_str());
    if (!font)
        return ToolFail("cannot make the font '%s'", words[0].c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_TEXT);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // White on black makes the grey level of a pixel its coverage, which the copying loop below
    // turns into alpha.
    SetTextColor(dc, 0xFFFFFF);
    SetBkColor(dc, 0);
    SetTextAlign(dc, TA_LEFT);

    const int32_t b = int32_t(border);
    const int32_t cellHeight = int32_t(height) + 2 * b;
    std::vector<Glyph> glyphs(256);
    WCHAR wideOf[256] = {};
    for (uint32_t code = 32; code < 256; ++code)
    {
        char byte = char(code);
        WCHAR wide[2] = {};
        // Each code is read as a single byte in the thread's code page. A byte that does not give
        // exactly one UTF-16 unit is skipped; its entry in wideOf stays 0 and its glyph stays
        // empty.
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, &byte, 1, wide, 2) != 1)
            continue;
        wideOf[code] = wide[0];
        SIZE size{};
        GetTextExtentPoint32W(dc, wide, 1, &size);
        DrawGlyph(dc, wide, 1, int32_t(size.cx) + 2 * b, cellHeight, b, glyphs[code]);
    }
    // Codes 9 (tab) draws as a space; the other control codes stay empty.
    glyphs[9] = glyphs[32];

    // Rows of cells 256 texels wide (wider for large faces), one texel apart.
    uint32_t imageWidth = height > 40 ? 512 : 256;
    std::vector<FontGlyphCell> cells(256);
    int32_t x = 0, y = 0;
    std::vector<std::pair<int32_t, int32_t>> at(256, {0, 0});
    for (uint32_t code = 0; code < 256; ++code)
    {
        if (glyphs[code].width == 0)
            continue;
        // A glyph that ends exactly at the right edge still fits. At height 20 without a border
        // the image is 256 wide: with x at 250 a glyph 10 wide would end at 260, so it goes to x 0
        // one row lower, 21 texels down, and the next one starts at x 11.
        if (x + glyphs[code].width > int32_t(imageWidth))
        {
            x = 0;
            y += cellHeight + 1;
        }
        at[code] = {x, y};
        x += glyphs[code].width + 1;
    }
    // y is the top of the last row, so y + cellHeight texels are in use, and the height is doubled
    // until they fit. With y 63 and cells of 20 that is 83 used rows in an image 128 high.
    uint32_t imageHeight = 1;
    while (imageHeight < uint32_t(y + cellHeight))
        imageHeight *= 2;
    std::vector<uint32_t> image(size_t(imageWidth) * imageHeight, 0u);
    for (uint32_t code = 0; code < 256; ++code)
    {
        const Glyph& g = glyphs[code];
        FontGlyphCell& cell = cells[code];
        cell.bottom = cellHeight;
        if (g.width == 0)
            continue;
        auto [gx, gy] = at[code];
        for (int32_t row = 0; row < cellHeight; ++row)
            for (int32_t col = 0; col < g.width; ++col)
            {
                // The pixel is grey, so its lowest byte is the coverage. Texels are white with
                // that coverage as alpha: 0x80 becomes 0x80FFFFFF. The gaps between cells stay 0,
                // fully transparent.
                uint32_t coverage = g.pixels[size_t(row) * g.width + col] & 0xFF;
                image[size_t(gy + row) * imageWidth + size_t(gx + col)] = (coverage << 24) | 0xFFFFFFu;
            }
        cell.u0 = float(gx) / float(imageWidth);
        cell.v0 = float(gy) / float(imageHeight);
        cell.u1 = float(gx + g.width) / float(imageWidth);
        cell.v1 = float(gy + cellHeight) / float(imageHeight);
        cell.right = g.width;
    }

    CDynamicArray<FontKerningPair> pairs;
    if (kerning)
    {
        // The first call only asks for the number of pairs, the second fills the array. The font
        // must still be selected into the device context here.
        DWORD count = GetKerningPairsW(dc, 0, nullptr);
        std::vector<KERNINGPAIR> found(count);
        if (count)
            GetKerningPairsW(dc, count, found.data());
        for (const KERNINGPAIR& pair : found)
        {
            // Kerning pairs name UTF-16 units, while the font file names single-byte codes, so
            // both halves are looked up in wideOf. The index counts from the start of the array:
            // 'A' is found at 65. Pairs with a character outside the table or with no adjustment
            // are dropped.
            const WCHAR* first = std::find(wideOf + 32, wideOf + 256, WCHAR(pair.wFirst));
            const WCHAR* second = std::find(wideOf + 32, wideOf + 256, WCHAR(pair.wSecond));
            if (first == wideOf + 256 || second == wideOf + 256 || pair.iKernAmount == 0)
                continue;
            FontKerningPair out;
            out.first = uint16_t(first - wideOf);
            out.second = uint16_t(second - wideOf);
            out.adjustment = float(pair.iKernAmount);
            pairs.Add(out);
        }
    }
    // A font must not be deleted while a device context has it selected, so the old font goes back
    // first.
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    DeleteObject(font);

    // TGA: uncompressed true colour, 32 bits, top-left origin, 8 alpha bits.
    std::vector<unsigned char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU16(file, imageWidth);
    PutU16(file, imageHeight);
    file.push_back(32);
    file.push_back(0x28);
    // Low byte first gives blue, green, red, alpha, the order of a 32-bit TGA: 0x80FFFFFF is
    // written as FF FF FF 80.
    for (uint32_t texel : image)
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(texel >> (8 * i)));
    CDynamicArray<unsigned char> font_bytes;
    FontHeader header;
    header.magic = FONT_MAGIC_TABLE;
    header.lineHeight = uint32_t(cellHeight);
    header.overlap = float(2 * b);
    AppendFontHeader(font_bytes, header);
    AppendFontTable(font_bytes, cells.data());
    AppendFontKerning(font_bytes, pairs);
    // The font data follows the last texel, as header, glyph table and kerning pairs in that
    // order. A plain image reader takes the picture's size from the TGA header and does not get as
    // far as these bytes.
    file.insert(file.end(), font_bytes.begin(), font_bytes.end());
    if (!ToolWriteFile(words[2], file))
        return 1;
    std::printf("baked %s: %ux%u, line height %d, %u kerning pairs\n", words[2].c_str(), imageWidth, imageHeight,
                cellHeight, pairs.GetCount());
    return 0;
}

// `font make-fd`: a TrueType description file.
int RunMakeFd(const ZpToolArgs& args)
{
    std::string out, face;
    int32_t height = -1, border = 0, passes = 0;
    long colour = 0;
    bool bold = false, italic = false, outline = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool more = i + 1 < args.size();
        if (args[i] == "--face" && more)
            face = args[++i];
        else if (args[i] == "--height" && more)
        {
            if (!ToolParseInt(args[++i], 1, 255, height))
                return ToolUsage("font");
        }
        else if (args[i] == "--border" && more)
        {
            if (!ToolParseInt(args[++i], 0, 255, border))
                return ToolUsage("font");
        }
        else if (args[i] == "--bold")
            bold = true;
        else if (args[i] == "--italic")
            italic = true;
        else if (args[i] == "--outline" && i + 2 < args.size())
        {
            // The option takes two values, which is why two more arguments are required above. The
            // colour must be six characters that all parse as hex: "FF00" fails on its length,
            // "12345G" because parsing stops before the end. The pass count is only read once the
            // colour has passed.
            const std::string& rgb = args[++i];
            auto [end, error] = std::from_chars(rgb.data(), rgb.data() + rgb.size(), colour, 16);
            if (rgb.size() != 6 || error != std::errc() || end != rgb.data() + rgb.size() ||
                !ToolParseInt(args[++i], 0, 255, passes))
                return ToolUsage("font");
            outline = true;
        }
        else if (out.empty() && args[i][0] != '-')
            out = args[i];
        else
            return ToolUsage("font");
    }
    if (out.empty() || face.empty() || height < 0)
        return ToolUsage("font");
    // The face field holds FONT_FACE_BYTES bytes with the terminator, so a name of that length is
    // already too long. The memcpy below relies on this when it copies size + 1 bytes.
    if (face.size() >= FONT_FACE_BYTES)
        return ToolFail("the face name '%s' is longer than %d bytes", face.c_str(), int(FONT_FACE_BYTES - 1));
    FontHeader header;
    header.magic = FONT_MAGIC_TRUETYPE;
    // The same sums as in RunBake: height 20 with border 2 gives a line height of 24 and an
    // overlap of 4.
    header.lineHeight = uint32_t(height + 2 * border);
    // Glyphs sit one border apart: the padding overlaps the neighbours.
    header.overlap = float(2 * border);
    TrueTypeDescription d;
    d.outlineColour = uint32_t(colour);
    d.outline = outline ? 1 : 0;
    d.passes = uint8_t(passes);
    // Height, border and passes were limited to 255 when they were parsed, so the casts to a byte
    // lose nothing.
    d.height = uint8_t(height);
    d.border = uint8_t(border);
    d.italic = italic ? 1 : 0;
    d.bold = bold ? 1 : 0;
    std::memcpy(d.face, face.c_str(), face.size() + 1);
    CDynamicArray<unsigned char> bytes;
    AppendFontHeader(bytes, header);
    AppendFontDescription(bytes, d);
    std::vector<unsigned char> file(bytes.begin(), bytes.end());
    return ToolWriteFile(out, file) ? 0 : 1;
}

} // namespace

namespace {
const ZpToolVerb kFontVerbs[] = {
    {"list", "[--program DIR]", "a program's font list", RunList},
    {"info", "FILE", "a font file's kind, height and glyphs", RunFontInfo},
    {"layout", "FONT TEXT --width W [--wrap MODE] [--offset O]", "a text laid out in a font", RunLayout},
    {"fraction", "WHOLE NUM DEN [--sign]", "the fraction codes of a number", RunFraction},
    {"bake", "FACE HEIGHT OUT.tga [--border N] [--kerning]", "a glyph-table font baked from a TrueType face",
     RunBake},
    {"make-fd", "OUT.fd --face NAME --height H [--border B] [--bold] [--italic] [--outline RRGGBB PASSES]",
     "a TrueType font description written", RunMakeFd},
};
} // namespace

// Each row of the table carries its own handler, so the group needs no common function and passes
// null.
ZPTOOL_GROUP("font", "fonts: lists, font files, layout, glyph tables", kFontVerbs, nullptr);
