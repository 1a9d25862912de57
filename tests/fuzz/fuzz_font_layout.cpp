// Lays text out over any font: the input up to the first NUL byte is the text
// (at most 1 KB), the rest a font file read as ".fd". Glyph tables are laid
// out in every wrap mode, at two widths and two scales, with the quads and
// lines collected; TrueType descriptions are left to the font readers' own
// target, as their glyphs come from the system's fonts. The layout must
// count every character and give one rectangle each.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "graphics/zp_font.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_font_layout {

int TestOneInput(const uint8_t* data, size_t size)
{
    const void* nul = std::memchr(data, 0, size);
    if (!nul)
        return 0;
    size_t textBytes = size_t(static_cast<const uint8_t*>(nul) - data);
    if (textBytes > 1024 || size - textBytes - 1 > (1u << 16))
        return 0;
    FontFileContents contents;
    if (ParseFontFile(data + textBytes + 1, size - textBytes - 1, "fd", false, contents) != FontFileStatus::Ok ||
        contents.kind != FontFileKind::GlyphTable)
        return 0;
    FuzzInputFiles files("text", data, size);
    std::string text(reinterpret_cast<const char*>(data), textBytes);
    ZP_FONTX font("fuzz", "Fonts\\fuzz.fd", false);
    if (!font.GetImpl())
        std::abort();
    uint32_t characters = FontCountChars(text.c_str());
    for (float scale : {1.0f, 2.5f})
    {
        font.SetScale(scale);
        for (int32_t wrap : {-1, 0, 1, 2})
            for (int32_t width : {100, 1})
            {
                int32_t end[2] = {0, 0};
                int32_t count = 0;
                CDynamicArray<CString> lines;
                CDynamicArray<FontGlyphQuad> rects;
                font.LayoutText(3, 5, text.c_str(), width, 7, wrap, 0xFFFFFFFF, true, -1, end, &lines, &count, &rects);
                if (!text.empty() && (uint32_t(count) != characters || rects.GetCount() != characters))
                    std::abort();
            }
        font.GetTextWidth(text.c_str());
        int32_t rect[4] = {0, 0, 50, 50};
        int32_t end[2];
        font.MeasureBox(rect, text.c_str(), end);
    }
    return 0;
}

} // namespace fuzz_font_layout

ZP_FUZZ_TARGET(fuzz_font_layout)
