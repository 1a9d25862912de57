#pragma once
// The campaigns of the game: each campaign info file under
// "resources/campaigns" names campaigns with their missions, the campaign
// that follows and what happens at the end.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_PARSER;

struct MRVCAMPAIGN
{
    int32_t index = 0;
    CString id;
    CString name;
    CString camera;
    CString notReachedMessage;
    CString nextCampaign;
    // 0 none, 1 back to the campaign selection, 2 the credits.
    int32_t endAction = 0;
    uint8_t enabled = 1;
    CDynamicArray<CString> missions;
};

class CampaignList
{
public:
    CampaignList() = default;
    ~CampaignList() { Clear(); }
    CampaignList(const CampaignList&) = delete;
    CampaignList& operator=(const CampaignList&) = delete;

    // Every "ini" file of the folder ("resources/campaigns" by default),
    // then the warning for each unknown next campaign.
    void Load(const char* folder = nullptr);
    // One file's campaigns appended; a file that cannot be read warns.
    void ReadFile(ZP_PARSER& parser, const char* fileName);
    // The same over a text in memory (text[length] must be 0).
    void ReadText(ZP_PARSER& parser, const char* text, int32_t length, const char* fileName);
    MRVCAMPAIGN* Find(const char* id) const;
    // The campaign listing the mission (lower case, "\" folders, any case),
    // and the mission's index in it; null when none.
    MRVCAMPAIGN* FindMission(const char* missionPath, int32_t& missionIndex) const;
    // The index of a minus the index of b, each its last place in the list
    // or -1 when absent.
    int32_t CompareOrder(const char* a, const char* b) const;
    void Clear() { m_campaigns.clear(); }
    uint32_t GetCount() const { return uint32_t(m_campaigns.size()); }
    MRVCAMPAIGN* Get(uint32_t index) const { return index < m_campaigns.size() ? m_campaigns[index].get() : nullptr; }
    // The keywords of campaign files.
    static void AddKeywords(ZP_PARSER& parser);

private:
    void ReadCampaigns(ZP_PARSER& parser);
    void CheckNextCampaigns() const;

    std::vector<std::unique_ptr<MRVCAMPAIGN>> m_campaigns;
};

// A path from its parts: "D:" for a drive letter, the folder, "\" and the
// file name (unless the folder ends in a separator), "." and the extension.
CString MakePath(char drive, const char* folder, const char* fileName, const char* extension);
