// "zptool core" verbs of starting games: the campaign list, a save or
// mission header, a resource-string table, the save folder's list and the
// scene path of a map name. They join the "core" group as a part of it.
#include "zptool.h"
#include "zptool_engine.h"

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "game/core/saves/gmMRVSaveLists.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_strings.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The arguments after the verb: --program DIR (default "data"),
// --documents DIR (a documents folder whose user folder, saves included,
// the game's files may be read from) and the rest in order.
struct CoreStartArgs
{
    std::string program = "data";
    std::string documents;
    std::vector<std::string> rest;
};

// Begins at 1 because args[0] is the verb. Only --program and --documents are taken out; other
// options stay in rest with their values, in order, for the verb to take apart. Given twice, the
// last value holds. False means that one of the two stood last without a value.
bool SplitCoreStartArgs(const ZpToolArgs& args, CoreStartArgs& out)
{
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--program")
        {
            if (i + 1 >= args.size())
                return false;
            out.program = args[++i];
        }
        else if (args[i] == "--documents")
        {
            if (i + 1 >= args.size())
                return false;
            out.documents = args[++i];
        }
        else
            out.rest.push_back(args[i]);
    }
    return true;
}

// All words are read before the kernel opens, so a usage error costs no start-up. The answer has a
// fixed order: campaigns, missions, collected log lines, then the --find and --order results.
int RunCampaigns(const ZpToolArgs& args)
{
    CoreStartArgs parsed;
    if (!SplitCoreStartArgs(args, parsed))
        return ToolUsage("core");
    std::string find;
    std::vector<std::pair<std::string, std::string>> orders;
    bool hasFind = false;
    for (size_t i = 0; i < parsed.rest.size(); ++i)
    {
        // The test for enough words is part of the match, so a "--find" at the end, or an
        // "--order" with one value, ends in the usage text. A second --find replaces the first,
        // while --order pairs add up.
        if (parsed.rest[i] == "--find" && i + 1 < parsed.rest.size())
        {
            find = parsed.rest[++i];
            hasFind = true;
        }
        else if (parsed.rest[i] == "--order" && i + 2 < parsed.rest.size())
        {
            orders.emplace_back(parsed.rest[i + 1], parsed.rest[i + 2]);
            // Moves to the second value; the loop's own step then goes past it. With "--order" at
            // 0 the values are at 1 and 2, and the next round starts at 3.
            i += 2;
        }
        else
            return ToolUsage("core");
    }
    ToolEngine session("core");
    if (!session.OpenKernel(parsed.program))
        return 1;
    // The kernel's own start lines are no part of the answer.
    ToolEngine::Lines().clear();
    CampaignList list;
    list.Load();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const MRVCAMPAIGN& c = *list.Get(i);
        std::printf("campaign %d %s end %d enabled %d next %s missions %u\n", c.index, c.id.GetText(), c.endAction,
                    int(c.enabled), c.nextCampaign.IsEmpty() ? "-" : c.nextCampaign.GetText(), c.missions.GetCount());
    }
    // A second pass over the same list, so that every campaign line stands before the first
    // mission line.
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const MRVCAMPAIGN& c = *list.Get(i);
        for (uint32_t m = 0; m < c.missions.GetCount(); ++m)
            std::printf("mission %d %u %s\n", c.index, m, c.missions[m].GetText());
    }
    // The collected lines were cleared after the kernel start, so these come from the work since
    // then, which is loading the list.
    ToolEngine::PrintLines();
    if (hasFind)
    {
        // index is printed only when a campaign was found; without one the line is "found none".
        int32_t index = -1;
        if (const MRVCAMPAIGN* c = list.FindMission(find.c_str(), index))
            std::printf("found %s %d\n", c->id.GetText(), index);
        else
            std::printf("found none\n");
    }
    // The pairs are answered in the order typed, but after --find, wherever that stood among the
    // words.
    for (const auto& [a, b] : orders)
        std::printf("order %d\n", list.CompareOrder(a.c_str(), b.c_str()));
    session.Close();
    return 0;
}

int RunSaveInfo(const ZpToolArgs& args)
{
    CoreStartArgs parsed;
    if (!SplitCoreStartArgs(args, parsed) || parsed.rest.size() != 1)
        return ToolUsage("core");
    ToolEngine session("core");
    // Set before OpenKernel, as RunSaves does too, so that the kernel starts with this documents
    // folder. Without the option nothing is set.
    if (!parsed.documents.empty())
        session.SetDocuments(parsed.documents);
    if (!session.OpenKernel(parsed.program))
        return 1;
    // The kernel's own start lines are no part of the answer.
    ToolEngine::Lines().clear();
    SaveInfo info;
    const bool read = ReadSaveInfo(parsed.rest[0].c_str(), info);
    ToolEngine::PrintLines();
    // A header that could not be read gives "saveinfo 0", but the field lines still print what
    // info then holds, and the exit code stays 0. A caller has to look at this number.
    std::printf("saveinfo %d\n", read ? 1 : 0);
    // The file's time prints only as "set" or "0", so the output does not change with the date of
    // the file.
    std::printf("player \"%s\" briefing \"%s\" icon \"%s\" video \"%s\" mission \"%s\" scene \"%s\" kind %d turn %d "
                "time %s\n",
                info.playerSide.GetText(), info.briefing.GetText(), info.iconPath.GetText(), info.openVideo.GetText(),
                info.missionName.GetText(), info.sceneName.GetText(), info.gameKind, info.turn,
                info.fileTime ? "set" : "0");
    // The cast gives %llu exactly the type it needs, whichever integer type net_id has.
    for (const PlaySideSetup& player : info.networkPlayers)
        std::printf("network_player \"%s\" \"%s\" %llu %d\n", player.name.GetText(), player.race.GetText(),
                    static_cast<unsigned long long>(player.net_id), player.lord_type);
    for (const auto& [key, value] : info.lobbyAttributes)
        std::printf("lobby \"%s\" \"%s\"\n", key.GetText(), value.GetText());
    session.Close();
    return 0;
}

// The log sink of RunStrings. Line ends that come with the text are cut, so exactly one newline
// goes out: "bad\r\n" with length 5 prints as "bad". The length is passed as the precision, so the
// text needs no terminator.
void PrintLogLine(const char* line, size_t length, void*)
{
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    std::printf("%.*s\n", int(length), line);
}

// Runs without a ToolEngine: the file is read directly and parsed into a local table. The first
// free word is the file and a second one is a usage error; --get may stand before or after it and
// may be repeated.
int RunStrings(const ZpToolArgs& args)
{
    std::string file;
    std::vector<std::string> gets;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--get" && i + 1 < args.size())
            gets.push_back(args[++i]);
        else if (file.empty())
            file = args[i];
        else
            return ToolUsage("core");
    }
    if (file.empty())
        return ToolUsage("core");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(file, bytes))
        return 1;
    CDynamicArray<ResourceStringRecord> table;
    // The sink is set just around the parsing, so the reader's messages print as they come, ahead
    // of the first "string" line, and it is taken off again right after.
    LogSetSink(&PrintLogLine, nullptr);
    ParseResourceStrings(reinterpret_cast<const char*>(bytes.data()), bytes.size(), table);
    LogSetSink(nullptr, nullptr);
    for (const ResourceStringRecord& record : table)
        std::printf("string \"%s\" \"%s\"\n", record.id.GetText(), record.text.GetText());
    // The lookups over this table, by the rule of the process table.
    ClearResourceStrings();
    for (const std::string& id : gets)
    {
        // The first record that matches wins: if "ok" stands before "OK", then --get OK prints the
        // text of "ok". The pointer into the table stays good because the table no longer changes.
        const ResourceStringRecord* found = nullptr;
        for (const ResourceStringRecord& record : table)
            if (record.id.EqualNoCase(id.c_str()))
            {
                found = &record;
                break;
            }
        if (found)
            std::printf("get \"%s\" \"%s\"\n", id.c_str(), found->text.GetText());
        else
            std::printf("get \"%s\" none\n", id.c_str());
    }
    return 0;
}

int RunSaves(const ZpToolArgs& args)
{
    CoreStartArgs parsed;
    // The one free word is itself the documents folder, so --documents would name a second one and
    // is refused.
    if (!SplitCoreStartArgs(args, parsed) || parsed.rest.size() != 1 || !parsed.documents.empty())
        return ToolUsage("core");
    ToolEngine session("core");
    session.SetDocuments(parsed.rest[0]);
    if (!session.OpenKernel(parsed.program))
        return 1;
    // The kernel's own start lines are no part of the answer.
    ToolEngine::Lines().clear();
    std::vector<SaveInfo> saves;
    ScanSaveFolder(saves, "dat");
    ToolEngine::PrintLines();
    for (const SaveInfo& save : saves)
    {
        std::string name = save.filePath.GetText();
        // Either kind of slash may part the path, so the last of both is looked for: "a\b/c.dat"
        // leaves "c.dat". A name without a slash stays whole.
        const size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        std::printf("save %s time \"%s\" kind \"%s\" turn \"%s\"\n", name.c_str(), FormatSaveTime(save).GetText(),
                    FormatSaveGameKind(save).GetText(), FormatSaveTurn(save).GetText());
    }
    session.Close();
    return 0;
}

// Works from the name alone: no kernel is opened, and the exit code does not tell whether the
// scene file exists.
int RunMapName(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("core");
    std::printf("map \"%s\"\n", CoreMissions::MapFileToScenePath(args[1].c_str()).GetText());
    return 0;
}

// Each row holds the verb, its arguments, a summary, the function and, where there is more to say,
// the details; "mapname" leaves the last out. The details describe the lines that the functions
// above print, so a change of output has to be made in both places.
const ZpToolVerb kCoreStartVerbs[] = {
    {"campaigns", "[--program DIR] [--find PATH] [--order A B]...",
     "the campaigns of the program folder's campaign files and their missions", RunCampaigns,
     "prints campaign INDEX ID end ACTION enabled 0|1 next ID|- missions N per campaign,\n"
     "then mission CAMPAIGN I PATH per mission and the reader's warnings\n"
     "--find PATH: found ID INDEX (the campaign holding the mission) or found none\n"
     "--order A B: order N, the place of A minus the place of B"},
    {"saveinfo", "PATH [--program DIR] [--documents DIR]", "the header of a saved game (.dat) or mission scene (.scene)",
     RunSaveInfo,
     "PATH is read as typed, from the program folder (default data); a save of a user folder\n"
     "reads with --documents naming the documents folder it is in\n"
     "prints saveinfo 0|1, the header's fields, network_player and lobby lines"},
    {"strings", "FILE [--get ID]...", "the pairs of a resource-string file and lookups in them", RunStrings,
     "prints string \"ID\" \"TEXT\" per pair in table order, the reader's error lines,\n"
     "then get \"ID\" \"TEXT\" or get \"ID\" none per --get (any letter case)"},
    {"saves", "DIR [--program DIR]", "the saved games of a documents folder's save folder, newest first", RunSaves,
     "DIR: the documents folder; its user folder's save folder is listed\n"
     "prints save FILE time \"TIME\" kind \"KIND\" turn \"TURN\" per save whose header reads"},
    {"mapname", "NAME", "the scene file a map name starts", RunMapName},
};

} // namespace

ZPTOOL_GROUP_PART("core", "the game core: starting games, campaigns, headers and lists", kCoreStartVerbs);
