// Save headers, campaign files and resource-string tables from any input.
// The first byte picks the reader. A save header keeps only network players
// with a race and a known game kind; a campaign list numbers its records by
// place and keeps only non-empty lower-case mission paths with "\"
// folders, each in one campaign at most; a resource-string table never holds
// an id twice.
#include "fuzz_registry.h"
#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "kernel/zp_resource_strings.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_game_headers {

namespace {

void FuzzSaveHeader(const std::string& text)
{
    SaveInfo info;
    if (!ReadSaveInfoText(text.c_str(), int32_t(text.size()), "saves\\fuzz.dat", info))
        std::abort();
    if (info.gameKind < 0 || info.gameKind > 4)
        std::abort();
    for (const PlaySideSetup& player : info.networkPlayers)
        if (player.race.IsEmpty())
            std::abort();
}

void FuzzCampaigns(const std::string& text)
{
    CampaignList list;
    ZP_PARSER parser(true);
    CampaignList::AddKeywords(parser);
    list.ReadText(parser, text.c_str(), int32_t(text.size()), "fuzz.ini");
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const MRVCAMPAIGN& campaign = *list.Get(i);
        if (campaign.index != int32_t(i))
            std::abort();
        for (const CString& mission : campaign.missions)
        {
            const char* path = mission.GetText();
            if (!*path)
                std::abort();
            for (const char* p = path; *p; ++p)
                if (*p == '/' || std::isupper(static_cast<unsigned char>(*p)))
                    std::abort();
            int32_t index = -1;
            const MRVCAMPAIGN* owner = list.FindMission(path, index);
            if (owner != &campaign)
                std::abort();
        }
    }
    list.CompareOrder(text.c_str(), "");
}

void FuzzResourceStrings(const std::string& text)
{
    CDynamicArray<ResourceStringRecord> table;
    ParseResourceStrings(text.data(), text.size(), table);
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        for (uint32_t j = i + 1; j < table.GetCount(); ++j)
            if (table[i].id == table[j].id)
                std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3)
    {
    case 0: FuzzSaveHeader(text); break;
    case 1: FuzzCampaigns(text); break;
    default: FuzzResourceStrings(text); break;
    }
    return 0;
}

} // namespace fuzz_game_headers

ZP_FUZZ_TARGET(fuzz_game_headers)
