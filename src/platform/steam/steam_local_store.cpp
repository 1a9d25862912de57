// The local achievement store.

#include "platform/steam/steam_local_store.h"

#include "platform/win32/win_file.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMaxNameLength = 127;
constexpr char kHeader[] = "[achievements]";

bool KeepableName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (char c : name)
        if (c == '=' || c == '\r' || c == '\n' || c == '\0' || c == '[')
            return false;
    return true;
}

} // namespace

SteamLocalStore::SteamLocalStore(std::string realPath) : m_path(std::move(realPath)) {}

bool SteamLocalStore::Parse(const std::string& text, std::set<std::string>& out, std::string& why)
{
    out.clear();
    std::istringstream lines(text);
    std::string line;
    bool header = false;
    uint32_t number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!header)
        {
            if (line != kHeader)
            {
                why = "line " + std::to_string(number) + " is not the header";
                out.clear();
                return false;
            }
            header = true;
            continue;
        }
        const size_t equal = line.find('=');
        const std::string name = line.substr(0, equal);
        if (equal == std::string::npos || line.substr(equal + 1) != "1" || !KeepableName(name))
        {
            why = "line " + std::to_string(number) + " is not an achievement";
            out.clear();
            return false;
        }
        out.insert(name);
    }
    if (!header && !text.empty())
    {
        why = "no header";
        return false;
    }
    return true;
}

std::string SteamLocalStore::Format(const std::set<std::string>& achievements)
{
    std::string text = std::string(kHeader) + "\r\n";
    for (const std::string& name : achievements)
        text += name + "=1\r\n";
    return text;
}

bool SteamLocalStore::NextCallback(SteamPendingCallback& out)
{
    if (m_pending.empty())
        return false;
    out = m_pending.front();
    m_pending.pop_front();
    return true;
}

bool SteamLocalStore::RequestCurrentStats()
{
    std::set<std::string> read;
    std::ifstream file(m_path, std::ios::binary);
    if (file)
    {
        std::ostringstream text;
        text << file.rdbuf();
        std::string why;
        if (!Parse(text.str(), read, why))
            SteamAPI_Warn("achievement store '" + m_path + "' is damaged (" + why + "): it starts empty");
    }
    // What was set before stays set.
    m_achievements.insert(read.begin(), read.end());
    m_requested = true;
    SteamPendingCallback callback;
    callback.id = k_iUserStatsReceived;
    callback.received.m_nGameID = GameId();
    callback.received.m_eResult = k_EResultOK;
    callback.received.m_steamIDUser = kSteamId;
    m_pending.push_back(callback);
    return true;
}

bool SteamLocalStore::SetAchievement(const char* name)
{
    if (!m_requested || !name || !KeepableName(name))
        return false;
    if (m_achievements.insert(name).second)
        m_unstored.push_back(name);
    return true;
}

bool SteamLocalStore::StoreStats()
{
    if (!m_requested)
        return false;
    const std::string text = Format(m_achievements);
    std::string reason;
    const bool written = ReplaceFileContents(m_path.c_str(), text, &reason);
    SteamPendingCallback stored;
    stored.id = k_iUserStatsStored;
    stored.stored.m_nGameID = GameId();
    stored.stored.m_eResult = written ? k_EResultOK : k_EResultFail;
    m_pending.push_back(stored);
    if (!written)
    {
        SteamAPI_Warn("achievement store '" + m_path + "' cannot be written: " + reason);
        return true;
    }
    ++m_stores;
    for (const std::string& name : m_unstored)
    {
        SteamPendingCallback unlocked;
        unlocked.id = k_iUserAchievementStored;
        unlocked.achievement.m_nGameID = GameId();
        std::strncpy(unlocked.achievement.m_rgchAchievementName, name.c_str(),
                     sizeof unlocked.achievement.m_rgchAchievementName - 1);
        m_pending.push_back(unlocked);
    }
    m_unstored.clear();
    return true;
}
