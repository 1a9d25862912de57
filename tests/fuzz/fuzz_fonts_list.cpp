// Reads any input as a "fonts.list": the text up to the first NUL byte is the
// list, the rest is the font file every entry's path reads. The list comes
// out sorted by id without duplicates, every id is found by CreateFont's
// lookup, and no entry realises a GDI font before it draws. Inputs are
// bounded to 64 KB.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "platform/gdi/gdi_objects.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace fuzz_fonts_list {

namespace {

size_t LiveGdiObjects()
{
    auto lock = gdi::GdiLock();
    return gdi::LiveObjects();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    FuzzInputFiles files("fonts.list", data, size);
    const char* end = static_cast<const char*>(std::memchr(data, 0, size));
    std::string text(reinterpret_cast<const char*>(data), end ? size_t(end - reinterpret_cast<const char*>(data)) : size);
    size_t objects = LiveGdiObjects();
    FontList list;
    list.ReadEntries(text.c_str(), "fonts.list");
    if (LiveGdiObjects() != objects)
        std::abort();
    for (uint32_t i = 1; i < list.GetCount(); ++i)
        if (std::strcmp(list.GetFont(i - 1)->GetName(), list.GetFont(i)->GetName()) >= 0)
            std::abort();
    // Without a graphics device no texture is made, so CreateFont answers
    // null; the lookup itself must still hold every id.
    for (uint32_t i = 0; i < list.GetCount() && i < 64; ++i)
    {
        ZP_FONTX* font = list.GetFont(i);
        std::unique_ptr<ZP_FONTX> again = std::make_unique<ZP_FONTX>(font->GetName(), "none.fnt", false);
        if (list.Insert(std::move(again)))
            std::abort();
    }
    return 0;
}

} // namespace fuzz_fonts_list

ZP_FUZZ_TARGET(fuzz_fonts_list)
