// User profiles: the "*.user" reader, selection, writing and the records of
// maps and campaigns.

#include "game/core/profiles/gmMRVUserProfile.h"

#include "files/zp_io_service.h"
#include "game/core/profiles/gmMRVCampaigns.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "script/zp_parser.h"

#include <cctype>

namespace {

// Turns profile text into UserProfile records and back again. Load passes each matching file
// through the parser to ReadTokens, which appends records to the caller's list; Select copies one
// of them into the current profile, and WriteFile formats the profile in use and replaces its
// file. These numbers are registered as parser keywords and come back as the tokens ReadTokens
// switches on. The open record and the brace state live in the reader between calls, and Load
// resets them before its first file.
enum UserProfileToken : int32_t
{
    USERPROFILE_USER = 50,
    USERPROFILE_NAME = 51,
    USERPROFILE_ACHIEVEMENTS = 52,
    USERPROFILE_HIGHEST_CAMPAIGN = 53,
    USERPROFILE_CURRENT_CAMPAIGN = 54,
    USERPROFILE_COMPLETED_MAP = 55,
};

void AddUserProfileKeywords(ZP_PARSER& parser)
{
    parser.AddKeyword(USERPROFILE_USER, "user", "USERPROFILE_USER");
    parser.AddKeyword(USERPROFILE_NAME, "name", "USERPROFILE_NAME");
    parser.AddKeyword(USERPROFILE_ACHIEVEMENTS, "achievements", "USERPROFILE_ACHIEVEMENTS");
    parser.AddKeyword(USERPROFILE_HIGHEST_CAMPAIGN, "highest_campaign", "USERPROFILE_HIGHEST_CAMPAIGN");
    parser.AddKeyword(USERPROFILE_CURRENT_CAMPAIGN, "current_campaign", "USERPROFILE_CURRENT_CAMPAIGN");
    parser.AddKeyword(USERPROFILE_COMPLETED_MAP, "map", "USERPROFILE_COMPLETED_MAP");
}

CString ExpandedText(const char* text)
{
    CString out;
    // Without a kernel the text passes through unchanged, so a variable such as $(UserFolder)
    // stays in it.
    if (g_kernel)
        g_kernel->ExpandVariables(out, text);
    else
        out = text;
    return out;
}

bool SameName(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

// A name as the comparison without regard to case sees it.
std::string LowerName(const char* name)
{
    std::string lower = name ? name : "";
    // The cast matters: std::tolower is undefined for a negative char, which letters outside ASCII
    // can be.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

UserProfile::UserProfile()
{
    Reset();
}

void UserProfile::Reset()
{
    // A reset profile also loses the file it came from, so its next write goes to default.user.
    filePath = ExpandedText("$(UserFolder)\\default.user");
    name = "";
    currentCampaign = "tutorial";
    highestCampaign = "";
    achievements = "";
    // List and index are emptied together, because AddCompletedMap compares their sizes to tell
    // whether the index is still good.
    completedMaps.RemoveAll();
    m_completedNames.clear();
}

std::string UserProfile::Format() const
{
    std::string text = "// user profile\r\nuser {\r\n";
    const auto field = [&text](const char* key, const CString& value) {
        text += "\t";
        text += key;
        text += " \"";
        text += value.GetText();
        text += "\";\r\n";
    };
    // The keys must stay the words AddUserProfileKeywords registers, or a written profile could
    // not be read back.
    field("name", name);
    field("current_campaign", currentCampaign);
    field("highest_campaign", highestCampaign);
    field("achievements", achievements);
    for (const CString& map : completedMaps)
        field("map", map);
    text += "};\r\n";
    return text;
}

void UserProfile::AddCompletedMap(UserProfile& profile, const char* mapName)
{
    std::string bare = mapName ? mapName : "";
    // The folder goes first so that a dot in a folder name is not taken for the extension:
    // "maps.old\Foo.map" becomes "Foo.map", then "Foo".
    const size_t slash = bare.find_last_of("\\/");
    if (slash != std::string::npos)
        bare.erase(0, slash + 1);
    const size_t dot = bare.rfind('.');
    if (dot != std::string::npos)
        bare.erase(dot);
    // Null, a path ending in a separator and a bare extension such as ".map" all end up here and
    // add nothing.
    if (bare.empty())
        return;
    // A list changed by hand gets its index again.
    std::unordered_set<std::string>& names = profile.m_completedNames;
    if (names.size() != profile.completedMaps.GetCount())
    {
        names.clear();
        for (const CString& map : profile.completedMaps)
            names.insert(LowerName(map.GetText()));
    }
    // The insert is test and record in one: with "Foo" in the list, "FOO" finds "foo" in the index
    // and is dropped, so the first spelling stays.
    if (!names.insert(LowerName(bare.c_str())).second)
        return;
    profile.completedMaps.Add(CString(bare.c_str()));
}

UserProfiles::UserProfiles() : current(std::make_unique<UserProfile>()) {}

void UserProfiles::ReadTokens(ZP_PARSER& parser, const char* filePath, std::vector<UserProfile>& out)
{
    const char* path = filePath ? filePath : "";
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
    {
        // The open record is looked up by index for each token, since emplace_back may move the
        // records. The size test covers an index left from a longer list.
        UserProfile* open = m_open >= 0 && size_t(m_open) < out.size() ? &out[size_t(m_open)] : nullptr;
        switch (token)
        {
        case USERPROFILE_USER:
            // The record is added at the keyword, before its brace. Its path replaces the default
            // one, so WriteFile goes back to the file it was read from.
            out.emplace_back();
            out.back().filePath = path;
            m_open = int32_t(out.size() - 1);
            break;
        case BLOCK_IN: m_inside = true; break;
        case BLOCK_OUT:
            // A block that closes without a name also becomes the fallback, the last such block
            // winning. It stays in the list as well.
            if (open && open->name.IsEmpty())
                fallback = *open;
            m_open = -1;
            if (!m_inside)
                LogError("expected { (file %s)", path);
            else
                m_inside = false;
            break;
        case USERPROFILE_NAME:
        case USERPROFILE_CURRENT_CAMPAIGN:
        case USERPROFILE_HIGHEST_CAMPAIGN:
        case USERPROFILE_ACHIEVEMENTS:
        case USERPROFILE_COMPLETED_MAP:
        {
            if (!open || !m_inside)
            {
                LogError("`%s' directive can appear only inside { and } (file %s)", parser.GetTokenText(), path);
                break;
            }
            // The value is the next token, while token still holds the keyword it belongs to. Text
            // that ends here stops the reading with the block still open.
            const int32_t next = parser.GetToken();
            if (next == TOKEN_END || next == END_OF_DATA)
                return;
            const char* value = parser.GetTokenText();
            if (token == USERPROFILE_NAME)
                open->name = value;
            else if (token == USERPROFILE_CURRENT_CAMPAIGN)
                open->currentCampaign = value;
            else if (token == USERPROFILE_HIGHEST_CAMPAIGN)
                open->highestCampaign = value;
            else if (token == USERPROFILE_ACHIEVEMENTS)
                open->achievements = value;
            else
                UserProfile::AddCompletedMap(*open, value);
            break;
        }
        default: break;
        }
    }
}

void UserProfiles::ReadText(const char* text, const char* filePath, std::vector<UserProfile>& out)
{
    ZP_PARSER parser(true);
    AddUserProfileKeywords(parser);
    parser.SetLineMode(true);
    const std::string copy = text ? text : "";
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString(filePath ? filePath : ""));
    ReadTokens(parser, filePath, out);
}

bool UserProfiles::Load(const char* folder, std::vector<UserProfile>& out)
{
    out.clear();
    ZP_PARSER parser(true);
    AddUserProfileKeywords(parser);
    std::string base = ExpandedText(folder ? folder : "").GetText();
    if (base.empty() || (base.back() != '\\' && base.back() != '/'))
        base += '\\';
    if (!g_ioService)
        return false;
    WIN32_FIND_DATAA entry{};
    HANDLE search = g_ioService->FindFirstFile((base + "*.user").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // The reset comes once, before the first file and not for each, so a block left open in one
    // file goes on in the next.
    m_open = -1;
    m_inside = false;
    do
    {
        // In a do loop, continue jumps to the condition, so the next file is still fetched after
        // one is passed over.
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN))
            continue;
        // The result is not looked at: a file that cannot be loaded is passed over and Load still
        // returns true.
        ReadFile(parser, (base + entry.cFileName).c_str(), out);
    } while (g_ioService->FindNextFile(search, &entry));
    g_ioService->FindClose(search);
    return true;
}

bool UserProfiles::ReadFile(ZP_PARSER& parser, const char* path, std::vector<UserProfile>& out)
{
    char* buffer = nullptr;
    if (!path || !parser.LoadFile(path, &buffer, true))
        return false;
    parser.SetLineMode(true);
    ReadTokens(parser, path, out);
    // LoadFile hands the buffer to the caller, who frees it once the last token is read.
    MemFree(buffer);
    return true;
}

bool UserProfiles::ReadFile(const char* path, std::vector<UserProfile>& out)
{
    ZP_PARSER parser(true);
    AddUserProfileKeywords(parser);
    return ReadFile(parser, path, out);
}

bool UserProfiles::Select(const std::vector<UserProfile>& list, const char* name)
{
    const char* wanted = name ? name : "";
    for (const UserProfile& profile : list)
        if (SameName(profile.name, wanted))
        {
            // The current profile gets a copy, so later changes to it do not reach the list.
            if (!current)
                current = std::make_unique<UserProfile>();
            *current = profile;
            return true;
        }
    // The write must come before Reset, which would replace both the values and the path they
    // belong to.
    WriteFile();
    if (current)
        current->Reset();
    return true;
}

bool UserProfiles::WriteFile()
{
    const UserProfile& profile = InUse();
    const std::string real = ResolvePath(profile.filePath.GetText());
    std::string reason;
    // An empty path fails before any write is tried, and the warning then carries no reason.
    if (real.empty() || !ReplaceFileContents(real.c_str(), profile.Format(), &reason))
    {
        LogWarning("user profile '%s' cannot be written: %s", profile.filePath.GetText(), reason.c_str());
        return false;
    }
    return true;
}

bool UserProfiles::SetCampaign(const CampaignList& campaigns, const char* name)
{
    UserProfile& profile = InUse();
    const char* given = name ? name : "";
    // The highest campaign only moves forward in the list's order: choosing the second campaign
    // after reaching the third changes the current one alone.
    if (campaigns.CompareOrder(given, profile.highestCampaign.GetText()) > 0)
        profile.highestCampaign = given;
    if (*given)
        profile.currentCampaign = given;
    return true;
}
