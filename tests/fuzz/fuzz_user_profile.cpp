// Reads any input as a user profile file "default.user" (see
// fuzz_input_files.h). A second read gives the same profiles; every profile
// read keeps the reader's rules (bare map names, each once in any case);
// a profile whose texts hold no quote, backslash or line end (and whose map
// names no dot) is written and read back as the same profile.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/core/profiles/gmMRVUserProfile.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace fuzz_user_profile {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Plain(const CString& text)
{
    return std::strpbrk(text.GetText(), "\"\r\n\\") == nullptr;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    FuzzInputFiles files("default.user", data, size);
    UserProfiles first, second;
    std::vector<UserProfile> a, b;
    const bool read = first.ReadFile("default.user", a);
    Check(second.ReadFile("default.user", b) == read);
    Check(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        Check(a[i].Format() == b[i].Format());
        const UserProfile& p = a[i];
        for (uint32_t m = 0; m < p.completedMaps.GetCount(); ++m)
        {
            const char* map = p.completedMaps[m].GetText();
            Check(*map && !std::strpbrk(map, "\\/"));
            for (uint32_t n = m + 1; n < p.completedMaps.GetCount(); ++n)
                Check(strcasecmp(map, p.completedMaps[n].GetText()) != 0);
        }
        bool plain = Plain(p.name) && Plain(p.currentCampaign) && Plain(p.highestCampaign) && Plain(p.achievements);
        // A stored map name keeps its dots, but reading it again would take
        // the last part for an extension.
        for (const CString& map : p.completedMaps)
            plain = plain && Plain(map) && !std::strchr(map.GetText(), '.');
        if (!plain)
            continue;
        std::vector<UserProfile> back;
        UserProfiles reader;
        const std::string text = p.Format();
        reader.ReadText(text.c_str(), "back.user", back);
        Check(back.size() == 1 && back[0].Format() == text);
    }
    return 0;
}

} // namespace fuzz_user_profile

ZP_FUZZ_TARGET(fuzz_user_profile)
