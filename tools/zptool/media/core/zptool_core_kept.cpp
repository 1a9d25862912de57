// zptool core profiles / achievements, and the run lines of the veterans
// and the local achievement store.

#include "zptool_core_kept.h"

#include "kernel/zp_globals.h"
#include "zptool_core_game.h"

#include "game/core/profiles/gmMRVAchievements.h"
#include "game/core/gmMRVCore.h"
#include "game/core/profiles/gmMRVUserProfile.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/screens/gmMRVMissionEnd.h"
#include "platform/steam/steam_local_store.h"
#include "platform/win32/path_resolver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The run line "profile" and RunCoreProfiles both print through here, so their layout is the same.
// The label tells a listed profile from "current", the one in use after the changes. Text fields
// stand in quotes so that an empty one still shows, while an empty map list prints as "-".
void PrintProfile(const char* label, const UserProfile& profile)
{
    std::string maps;
    for (const CString& map : profile.completedMaps)
        maps += (maps.empty() ? "" : ",") + std::string(map.GetText());
    std::printf("%s \"%s\" name \"%s\" current \"%s\" highest \"%s\" achievements \"%s\" maps %s\n", label,
                profile.filePath.GetText(), profile.name.GetText(), profile.currentCampaign.GetText(),
                profile.highestCampaign.GetText(), profile.achievements.GetText(), maps.empty() ? "-" : maps.c_str());
}

// A value outside the three named rules, whatever it is, prints as "none".
const char* RuleName(AchievementRule rule)
{
    switch (rule)
    {
    case AchievementRule::Range: return "range";
    case AchievementRule::Percentage: return "percentage";
    case AchievementRule::Presence: return "presence";
    default: return "none";
    }
}

const char* LevelName(int32_t level)
{
    static const char* const kNames[4] = {"bronze", "silver", "gold", "none"};
    // Index 3 serves both level 3 and everything out of range: -1 and 7 read kNames[3] and print
    // "none", so the array is not read past its ends.
    return kNames[level >= 0 && level <= 3 ? level : 3];
}

// "ID=VALUE" with ID 0..44.
bool ParseStatistic(const std::string& text, int32_t& id, long long& value)
{
    // Both sides of the '=' must hold something: "=5" has no ID and "3=" has no value, and both
    // fail before a number is read.
    const size_t equal = text.find('=');
    if (equal == std::string::npos || equal == 0 || equal + 1 >= text.size())
        return false;
    char* end = nullptr;
    // The ID must end exactly at the '=': for "3x=5" strtol stops at the x and the line fails. The
    // range check matters because RunCoreAchievements uses the ID as an array index. id is written
    // even when the check fails, so callers may use it only after true.
    id = int32_t(std::strtol(text.c_str(), &end, 10));
    if (end != text.c_str() + equal || id < 0 || id >= ACHIEVEMENT_TYPE_COUNT)
        return false;
    // Whatever strtoll leaves over makes the pair fail, so "3=5x" is refused, while "3=-5" gives
    // ID 3 and value -5.
    value = std::strtoll(text.c_str() + equal + 1, &end, 10);
    return *end == 0;
}

} // namespace

// A verb matches only with its exact number of words, so "win now" runs through all the tests and
// ends at "-" like an unknown verb. The words must not be empty, since w[0] is read at once.
std::string RunKeptVerb(CoreGame& session, const std::vector<std::string>& w)
{
    GMMRVCORE& core = session.Core();
    if (w[0] == "veterans" && w.size() == 1)
    {
        // An ID with no unit behind it is left out, so fewer lines may print than the list has
        // entries.
        for (const ZPUID& id : core.Kept().GetVeteranList())
            if (const MRVUNIT* unit = MRVUNIT::FromId(id))
                std::printf("veteran %s %s\n", unit->unitId.GetText(), unit->profileName.GetText());
        return "";
    }
    if (w[0] == "profile" && w.size() == 1)
    {
        // The profile in use and its file as written (CR LF kept apart).
        const UserProfile& profile = core.Kept().Profiles().InUse();
        PrintProfile("profile", profile);
        // Opened as binary because text mode may turn CR LF into LF, and the check below could
        // then no longer tell the two apart.
        std::ifstream file(ResolvePath(profile.filePath.GetText()), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The iterators read the stream's buffer directly and leave the stream's state alone, so
        // !file here means that the open failed, not that the end was reached. One CR LF anywhere
        // is enough for "crlf"; an empty file that exists prints "lf".
        std::printf("file %s\n", !file ? "none" : text.find("\r\n") != std::string::npos ? "crlf" : "lf");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
        {
            // getline takes off only the LF, so the CR of a CR LF line is still there and would
            // end up in the output.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::printf("file %s\n", line.c_str());
        }
        return "";
    }
    if (w[0] == "continue" && w.size() == 1)
    {
        // The mission end screen's continue button, open or not.
        if (!g_missionEndInterface)
            return "no mission end screen";
        SfEndMissionContinue(*g_missionEndInterface, core);
        std::printf("continue mode %d\n", core.gameMode);
        return "";
    }
    if (w[0] == "items" && w.size() == 2)
    {
        // A kept veteran first, else a unit of the game.
        ZPUID id;
        // id is used only when FindVeteranUnit returns true. A veteran whose ID leads to no unit
        // also falls through to the search by unit ID.
        MRVUNIT* unit = core.FindVeteranUnit(id, w[1].c_str(), nullptr) ? MRVUNIT::FromId(id) : nullptr;
        if (!unit)
            unit = MRVUNIT::FindByUnitId(w[1].c_str());
        if (!unit)
            return "no unit " + w[1];
        std::string names;
        // IDs without an item behind them are skipped. The others are joined as name:count, so two
        // items a and b could print as "a:2,b:1".
        for (const ZPUID& itemId : unit->inventory)
            if (const MRVUNITITEM* item = MRVUNITITEM::FromId(itemId))
                names += (names.empty() ? "" : ",") + std::string(item->name.GetText()) + ":" +
                         std::to_string(item->count);
        std::printf("items %s %s\n", w[1].c_str(), names.empty() ? "-" : names.c_str());
        return "";
    }
    if (w[0] == "restart" && w.size() == 1)
    {
        core.Screens().RestartMap();
        std::printf("restart mode %d\n", core.gameMode);
        return "";
    }
    if (w[0] == "win" && w.size() == 1)
    {
        // Only the flag is set. No frame runs here, so its effect can show only in what runs after
        // this line.
        core.missionVictory = true;
        return "";
    }
    if (w[0] == "steam" && w.size() == 1)
    {
        // dynamic_cast gives null both for a null backend and for one of another class, so both
        // cases report that there is no local store.
        const auto* store = dynamic_cast<SteamLocalStore*>(SteamAPI_GetBackend());
        if (!store)
            return "no local achievement store";
        std::string names;
        // Each name brings its own leading space, which is why the format below has none after
        // "set" and the "-" for an empty list carries one.
        for (const std::string& name : store->GetAchievements())
            names += " " + name;
        std::printf("steam set%s\n", names.empty() ? " -" : names.c_str());
        std::printf("steam stores %u\n", store->GetStoreCount());
        return "";
    }
    return "-";
}

// Takes out its own options and hands the rest, with args[0] kept in front, to ParseCoreOptions,
// which must leave exactly one word, the one given to Load. The profile work runs on a local
// UserProfiles; from the session's core only the campaign list is used.
int RunCoreProfiles(const ZpToolArgs& args)
{
    ZpToolArgs rest{args.empty() ? std::string() : args[0]};
    std::string select;
    bool selectGiven = false, write = false;
    std::vector<std::string> campaigns, maps;
    for (size_t i = 1; i < args.size(); ++i)
    {
        // An option standing last has no value. It then goes into rest unchanged, and
        // ParseCoreOptions decides what to make of it.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--select" && hasValue)
            select = args[++i], selectGiven = true;
        else if (args[i] == "--campaign" && hasValue)
            campaigns.push_back(args[++i]);
        else if (args[i] == "--map" && hasValue)
            maps.push_back(args[++i]);
        else if (args[i] == "--write")
            write = true;
        else
            rest.push_back(args[i]);
    }
    CoreOptions options;
    if (!ParseCoreOptions(rest, options) || options.words.size() != 1)
        return ToolUsage("core");
    CoreGame session;
    if (!session.Start(options))
        return 1;
    // Switched on only after Start, so the "log" lines printed live are those of the profile work
    // below and not those of the start-up.
    session.SetLive(true);
    UserProfiles profiles;
    std::vector<UserProfile> list;
    const bool found = profiles.Load(options.words[0].c_str(), list);
    std::printf("load %d\n", found ? 1 : 0);
    for (const UserProfile& profile : list)
        PrintProfile("profile", profile);
    // The selection has to come first, since the campaigns and maps below are put into the profile
    // in use. Null stands for no --select, which keeps that apart from an empty name.
    profiles.Select(list, selectGiven ? select.c_str() : nullptr);
    for (const std::string& campaign : campaigns)
        profiles.SetCampaign(session.Core().Kept().Campaigns(), campaign.c_str());
    for (const std::string& map : maps)
        UserProfile::AddCompletedMap(profiles.InUse(), map.c_str());
    PrintProfile("current", profiles.InUse());
    // A failed write shows only as "write 0"; the exit code stays 0.
    if (write)
        std::printf("write %d\n", profiles.WriteFile() ? 1 : 0);
    session.Close();
    std::fflush(stdout);
    return 0;
}

// Works on the core's own achievement list, unlike RunCoreProfiles, which makes its own profiles.
// All statistics go into one array, against which every achievement and then the letters are
// evaluated. No free words may be left over.
int RunCoreAchievements(const ZpToolArgs& args)
{
    ZpToolArgs rest{args.empty() ? std::string() : args[0]};
    std::vector<std::pair<int32_t, long long>> stats, maxima;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        int32_t id = 0;
        long long value = 0;
        if ((args[i] == "--stat" || args[i] == "--max") && hasValue)
        {
            // Pairs are checked while the words are read, so a malformed one ends the command
            // before the engine is started.
            if (!ParseStatistic(args[i + 1], id, value))
                return ToolUsage("core");
            (args[i] == "--stat" ? stats : maxima).emplace_back(id, value);
            ++i;
        }
        else
            rest.push_back(args[i]);
    }
    CoreOptions options;
    if (!ParseCoreOptions(rest, options) || !options.words.empty())
        return ToolUsage("core");
    CoreGame session;
    if (!session.Start(options))
        return 1;
    session.SetLive(true);
    AchievementList& list = session.Core().Kept().Achievements();
    // The acting side's statistics: the given ones, the rest 0.
    int32_t statistics[ACHIEVEMENT_TYPE_COUNT] = {};
    // A repeated ID overwrites the earlier value: "--stat 3=5 --stat 3=8" leaves 8 in
    // statistics[3]. The index is in range because ParseStatistic accepted it.
    for (const auto& [id, value] : stats)
        statistics[id] = int32_t(value);
    // The maxima go in before any level is worked out, so the levels and the letters below both
    // come from the changed list.
    for (const auto& [id, value] : maxima)
        list.SetMaximum(id, uint32_t(value));
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const Achievement* achievement = list.Get(i);
        std::printf("achievement %s type %d rule %s level %s\n", achievement->name.GetText(), achievement->typeId,
                    RuleName(achievement->rule), LevelName(AchievementList::Evaluate(*achievement, statistics)));
    }
    std::printf("letters %s\n", list.LevelLetters(statistics).GetText());
    session.Close();
    std::fflush(stdout);
    return 0;
}
