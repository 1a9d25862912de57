// Reads any bytes as a font file. The first byte chooses the extension
// ("tga" or "fd", or another) and whether kerning pairs follow. A file that
// reads holds no more kerning pairs than its bytes allow, writes back to the
// same header and table, and its glyph table answers every code.
#include "fuzz_registry.h"
#include "graphics/zp_font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz_font_file {

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* extensions[] = {"tga", "fd", "fnt"};
    const char* extension = extensions[(data[0] & 3) % 3];
    bool kerning = (data[0] & 4) != 0;
    FontFileContents contents;
    FontFileStatus status = ParseFontFile(data + 1, size - 1, extension, kerning, contents);
    if (status != FontFileStatus::Ok)
        return 0;
    if (contents.kerning.GetCount() > (size - 1) / 8)
        std::abort();
    if (contents.kind != FontFileKind::GlyphTable)
        return 0;
    CDynamicArray<unsigned char> again;
    AppendFontHeader(again, contents.header);
    AppendFontTable(again, contents.cells);
    FontFileContents reread;
    if (ParseFontFile(again.GetData(), again.GetCount(), "fd", false, reread) != FontFileStatus::Ok ||
        reread.kind != FontFileKind::GlyphTable ||
        std::memcmp(reread.cells, contents.cells, sizeof contents.cells) != 0 ||
        reread.header.lineHeight != contents.header.lineHeight)
        std::abort();
    BITMAP_IMPL impl(contents.cells);
    float rect[4];
    float uv[4];
    for (uint32_t code = 0; code < 300; ++code)
        if (!impl.GetGlyph(code, rect, uv))
            std::abort();
    int32_t height = impl.GetLineHeight();
    (void)height;
    return 0;
}

} // namespace fuzz_font_file

ZP_FUZZ_TARGET(fuzz_font_file)
