// Reads the input as a material list, writes the list and reads the written
// text back: the second reading must give the same materials whenever every
// name is a plain word (the writer quotes names as they stand).

#include "fuzz_registry.h"
#include "graphics/zp_materials.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_materials {

namespace {

bool PlainName(const CString& name)
{
    const char* text = name.GetText();
    if (!*text)
        return false;
    for (; *text; ++text)
        if (!std::isalnum(static_cast<unsigned char>(*text)) && *text != '_')
            return false;
    return true;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    MaterialList list;
    list.Parse(reinterpret_cast<const char*>(data), uint32_t(size), "fuzz.s");
    bool plain = true;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        plain = plain && PlainName(list.Get(i).name);
        list.GetFlags(int32_t(i));
    }
    std::string written = list.Write();
    MaterialList again;
    again.Parse(written.data(), uint32_t(written.size()), "written.s");
    if (!plain)
        return 0;
    if (again.GetCount() != list.GetCount())
        std::abort();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const MaterialRecord& a = list.Get(i);
        const MaterialRecord& b = again.Get(i);
        if (a.diffuse != b.diffuse || a.specular != b.specular || a.ambient != b.ambient || a.emissive != b.emissive)
            std::abort();
    }
    return 0;
}

} // namespace fuzz_materials

ZP_FUZZ_TARGET(fuzz_materials)
