// The campaign list and its reader.

#include "game/core/profiles/gmMRVCampaigns.h"

#include "files/zp_modifications.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Reads campaign descriptions into an ordered list and answers searches by campaign id or mission
// path. AddKeywords prepares a parser, ReadFile or ReadText gives it a text, and ReadCampaigns
// appends one entry per campaign block. Load runs this over a folder with one shared parser and
// checks the links between campaigns at the end. Mission paths are stored in the form MissionKey
// gives them, and searches convert their argument the same way. The place in the list is the
// campaign's order, which CompareOrder uses.
enum CampaignToken : int32_t
{
    TOKEN_ID = 50,
    TOKEN_NAME = 51,
    TOKEN_CAMERA_ID = 52,
    TOKEN_NOT_REACHED_MSG = 53,
    TOKEN_ON_END_ACTION = 54,
    TOKEN_MISSION = 55,
    TOKEN_DISABLED = 56,
    TOKEN_CAMPAIGN_SELECT = 57,
    TOKEN_CREDITS = 58,
    TOKEN_NEXT_CAMPAIGN = 59,
};

bool CampaignTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

// Words and keywords draw the warning; numbers, strings and punctuation
// are passed over.
bool CampaignWordToken(int32_t token)
{
    return token == UNKNOWN || token == TOKEN_DOLLAR_WORD || token >= FIRST_FORMAT_KEYWORD;
}

// Takes whatever token comes next, so a brace or keyword standing where a value belongs becomes
// the value. At the end of the text the result is empty.
CString CampaignNextText(ZP_PARSER& parser)
{
    if (CampaignTextEnd(parser.GetToken()))
        return CString();
    return CString(parser.GetTokenText());
}

// Gives one spelling per path, so that different slashes and letter cases compare equal:
// "Maps/One.MAP" becomes "maps\one.map". A null path gives an empty key.
std::string MissionKey(const char* path)
{
    std::string key = path ? path : "";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // letters beyond ASCII have where char is signed.
    for (char& c : key)
        c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool SameCampaignId(const CString& id, const char* other)
{
    return TextEqualNoCase(id.GetText(), other);
}

} // namespace

// Must run once on a parser before it is passed to ReadFile or ReadText. Neither registers
// keywords, and without them no campaign header is recognised.
void CampaignList::AddKeywords(ZP_PARSER& parser)
{
    // Line ends are no tokens of campaign files.
    parser.SetLineMode(true);
    parser.AddKeyword(TOKEN_ID, "campaign", "TOKEN_ID");
    parser.AddKeyword(TOKEN_NAME, "name", "TOKEN_NAME");
    parser.AddKeyword(TOKEN_CAMERA_ID, "camera", "TOKEN_CAMERA_ID");
    parser.AddKeyword(TOKEN_NOT_REACHED_MSG, "not_reached_msg", "TOKEN_NOT_REACHED_MSG");
    parser.AddKeyword(TOKEN_ON_END_ACTION, "on_end", "TOKEN_ON_END_ACTION");
    parser.AddKeyword(TOKEN_MISSION, "mission", "TOKEN_MISSION");
    parser.AddKeyword(TOKEN_DISABLED, "disabled", "TOKEN_DISABLED");
    parser.AddKeyword(TOKEN_CAMPAIGN_SELECT, "campaign_select", "TOKEN_CAMPAIGN_SELECT");
    parser.AddKeyword(TOKEN_CREDITS, "credits", "TOKEN_CREDITS");
    parser.AddKeyword(TOKEN_NEXT_CAMPAIGN, "next_campaign", "TOKEN_NEXT_CAMPAIGN");
}

// Campaigns are appended; the list is not cleared first. An unreadable file is passed over and the
// next one is still read.
void CampaignList::Load(const char* folder)
{
    ZP_PARSER parser(true);
    AddKeywords(parser);
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder ? folder : "resources/campaigns", "ini", files, false);
    for (const CString& file : files)
        ReadFile(parser, file.GetText());
    // Waits until the last file is read, because a campaign may name a successor that a later file
    // defines.
    CheckNextCampaigns();
}

// Only reports. The unknown name stays in the campaign, so users of nextCampaign must expect Find
// to return null.
void CampaignList::CheckNextCampaigns() const
{
    for (const auto& campaign : m_campaigns)
        if (!campaign->nextCampaign.IsEmpty() && !Find(campaign->nextCampaign.GetText()))
            LogWarning("campaign '%s' : unknown next campaign '%s'", campaign->id.GetText(),
                       campaign->nextCampaign.GetText());
}

void CampaignList::ReadFile(ZP_PARSER& parser, const char* fileName)
{
    char* buffer = nullptr;
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        LogWarning("can't read campaigns info from '%s'", fileName ? fileName : "");
        return;
    }
    ReadCampaigns(parser);
    // Released after ReadCampaigns, since the parser works on this buffer until then.
    MemFree(buffer);
}

void CampaignList::ReadText(ZP_PARSER& parser, const char* text, int32_t length, const char* fileName)
{
    parser.SetText(text, length, CString(fileName ? fileName : ""));
    ReadCampaigns(parser);
}

// The outer loop looks for campaign headers, the inner one reads a block up to its closing brace.
// Both share the variable token, which tells the outer loop whether the block was closed or the
// text ran out.
void CampaignList::ReadCampaigns(ZP_PARSER& parser)
{
    for (int32_t token = parser.GetToken(); !CampaignTextEnd(token); token = parser.GetToken())
    {
        if (token != TOKEN_ID)
        {
            if (CampaignWordToken(token))
                parser.Warning("unrecognized token '%s'", parser.GetTokenText());
            continue;
        }
        auto campaign = std::make_unique<MRVCAMPAIGN>();
        campaign->id = CampaignNextText(parser);
        for (token = parser.GetToken(); !CampaignTextEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
        {
            switch (token)
            {
            // The opening brace is passed over without being required; only the closing one ends a
            // campaign.
            case BLOCK_IN: break;
            case TOKEN_NAME:
            {
                const CString id = CampaignNextText(parser);
                const char* text = TranslateText(id.GetText(), "");
                // A translation equal to its own id counts as missing, so the name stays empty
                // instead of showing the raw id.
                campaign->name = text && std::strcmp(text, id.GetText()) != 0 ? text : "";
                break;
            }
            case TOKEN_CAMERA_ID: campaign->camera = CampaignNextText(parser); break;
            case TOKEN_NOT_REACHED_MSG: campaign->notReachedMessage = CampaignNextText(parser); break;
            case TOKEN_NEXT_CAMPAIGN: campaign->nextCampaign = CampaignNextText(parser); break;
            case TOKEN_ON_END_ACTION:
            {
                const int32_t action = parser.GetToken();
                if (action == TOKEN_CAMPAIGN_SELECT)
                    campaign->endAction = 1;
                else if (action == TOKEN_CREDITS)
                    campaign->endAction = 2;
                else if (CampaignTextEnd(action))
                    parser.UngetToken();
                else if (CampaignWordToken(action))
                    parser.Warning("unrecognized token '%s'", parser.GetTokenText());
                break;
            }
            // The word alone switches the campaign off; no value follows it.
            case TOKEN_DISABLED: campaign->enabled = 0; break;
            case TOKEN_MISSION:
            {
                // Converted before storing, so the list holds the same form that FindMission
                // compares with. A mission that an earlier campaign already lists is refused,
                // which keeps the search from mission to campaign unambiguous between them.
                const std::string path = MissionKey(CampaignNextText(parser).GetText());
                int32_t index = 0;
                if (path.empty())
                    parser.Warning("invalid mission file");
                else if (FindMission(path.c_str(), index))
                    parser.Warning("duplicate mission file : '%s'", path.c_str());
                else
                    campaign->missions.Add(CString(path.c_str()));
                break;
            }
            default:
                if (CampaignWordToken(token))
                    parser.Warning("unrecognized token '%s'", parser.GetTokenText());
                break;
            }
        }
        // Taken before the append, so it equals the entry's position: the third campaign gets 2. A
        // campaign cut off by the end of the text is still added.
        campaign->index = int32_t(m_campaigns.size());
        m_campaigns.push_back(std::move(campaign));
        // The inner loop has already consumed the end token, so going round again would read past
        // it.
        if (CampaignTextEnd(token))
            break;
    }
}

// With repeated ids the first campaign is returned, whereas CompareOrder goes by the last.
MRVCAMPAIGN* CampaignList::Find(const char* id) const
{
    for (const auto& campaign : m_campaigns)
        if (SameCampaignId(campaign->id, id))
            return campaign.get();
    return nullptr;
}

// missionIndex is written only on success, so the caller must not use it after a null result. The
// path may come with either slash.
MRVCAMPAIGN* CampaignList::FindMission(const char* missionPath, int32_t& missionIndex) const
{
    const std::string key = MissionKey(missionPath);
    for (const auto& campaign : m_campaigns)
        for (uint32_t i = 0; i < campaign->missions.GetCount(); ++i)
            if (strcasecmp(campaign->missions[i].GetText(), key.c_str()) == 0)
            {
                missionIndex = int32_t(i);
                return campaign.get();
            }
    return nullptr;
}

int32_t CampaignList::CompareOrder(const char* a, const char* b) const
{
    auto lastIndex = [&](const char* id) {
        int32_t index = -1;
        // Runs through the whole list without stopping, so a later campaign with the same id
        // replaces the earlier index.
        for (size_t i = 0; i < m_campaigns.size(); ++i)
            if (SameCampaignId(m_campaigns[i]->id, id))
                index = int32_t(i);
        return index;
    };
    // Negative when a comes first: places 1 and 4 give -3. An absent id counts as -1 and so sorts
    // before the campaign at 0, and two absent ones compare as equal.
    return lastIndex(a) - lastIndex(b);
}

// Null or empty parts are left out. For example, 'D', "\maps", "one" and "map" give
// "D:\maps\one.map". No separator is put between drive and folder, so the folder has to bring its
// own.
CString MakePath(char drive, const char* folder, const char* fileName, const char* extension)
{
    std::string path;
    if (drive)
    {
        path += drive;
        path += ':';
    }
    if (folder)
        path += folder;
    if (fileName && *fileName)
    {
        // The folder test comes first because back() is undefined on an empty string; it also
        // means that no separator is added when there is no folder.
        if (folder && *folder && path.back() != '\\' && path.back() != '/')
            path += '\\';
        path += fileName;
    }
    if (extension && *extension)
    {
        if (*extension != '.')
            path += '.';
        path += extension;
    }
    return CString(path.c_str());
}
