// Reads any input as the text of active modifications ("mod:A, map:B") and
// as a pack's description file. The names read are trimmed and free of
// commas; the text written from them reads back as the same names; the
// description stops at the first zero byte.
#include "fuzz_registry.h"
#include "game/screens/gmMRVModsPage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace fuzz_mod_texts {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<std::string> Sorted(const std::vector<CString>& names)
{
    std::vector<std::string> out;
    for (const CString& name : names)
        out.push_back(name.GetText());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const CString description = ModDescriptionFromBytes(bytes, size);
    Check(std::strlen(description.GetText()) <= size);
    Check(std::memcmp(description.GetText(), bytes, std::strlen(description.GetText())) == 0);

    const std::string text(bytes, size);
    std::vector<CString> mods, maps;
    ParseActiveModifications(text.c_str(), mods, maps);
    std::vector<ModListEntry> entries;
    for (int32_t kind = 0; kind < 2; ++kind)
        for (const CString& name : kind == 0 ? mods : maps)
        {
            const std::string n = name.GetText();
            Check(!n.empty() && n.find(',') == std::string::npos);
            Check(n.front() != ' ' && n.front() != '\t' && n.back() != ' ' && n.back() != '\t');
            ModListEntry entry;
            entry.packName = name;
            entry.kind = kind;
            entry.state = 1;
            entries.push_back(std::move(entry));
        }
    const CString written = BuildModificationsText(entries);
    std::vector<CString> mods2, maps2;
    ParseActiveModifications(written.GetText(), mods2, maps2);
    Check(Sorted(mods) == Sorted(mods2));
    Check(Sorted(maps) == Sorted(maps2));
    return 0;
}

} // namespace fuzz_mod_texts

ZP_FUZZ_TARGET(fuzz_mod_texts)
