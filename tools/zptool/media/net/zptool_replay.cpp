// zptool replay: the replay file a network game writes. dump lists its
// records, new writes one for a map of the local catalogue, check loads one
// into a replay lobby as the game would, and play plays one back headless
// through the game core to a round or to its end.
#include "kernel/zp_cpu.h"
#include "zptool.h"
#include "ai/zptool_ai_world_game.h"
#include "core/zptool_core_game.h"
#include "units/zptool_units_data.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVMapSources.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_replay.h"
#include "platform/win32/win_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A path of the caller's, made whole before a session moves the current
// folder to the program folder.
std::string WholePath(const std::string& path)
{
    // The error_code form reports failure without throwing; the path is then used as the caller
    // gave it.
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.string();
}

// Reads at most 1 GiB. The message is printed here, so callers just return their own failure
// value.
bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    std::string reason;
    if (!ReadWholeFile(path.c_str(), bytes, 1024ull * 1024ull * 1024ull, &reason))
    {
        ToolFail("cannot read '%s': %s", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// The map catalogue of a program folder, as the game builds it.
struct CatalogueSession
{
    // The destructor body runs before the members are destroyed, so the catalogue's static sources
    // are cleared while units still exists. That also covers an Open that failed half-way.
    UnitsData units;
    MapCatalogueList list;

    // The order matters: the program folder is opened first, the modifications are loaded from it,
    // and the sources have to be in place before MapCatalogue::Load asks them for maps.
    bool Open(const std::string& program)
    {
        UnitsOptions options;
        options.program = program;
        if (!units.Open(options))
            return false;
        CString accepted;
        GetModifications().Load(true, accepted, false, "", "", "", "Resources\\", "System\\");
        InstallMapCatalogueSources();
        if (!MapCatalogue::Load(list))
        {
            ToolFail("no map sources");
            return false;
        }
        return true;
    }
    ~CatalogueSession()
    {
        MapCatalogue::SetSources(nullptr, nullptr);
        MapCatalogue::SetDigester(nullptr);
    }
};

// Walks the file in memory without opening a program folder, so the path needs no WholePath and no
// game data has to be present.
int ReplayDump(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("replay");
    std::string bytes;
    if (!ReadFileBytes(args[1], bytes))
        return 1;
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = begin + bytes.size();
    const uint8_t* cursor = begin;
    std::string why;
    // NextReplayRecord moves the cursor on and returns null both at the end and at a record it
    // cannot take; a filled why tells the two apart.
    while (const uint8_t* record = NextReplayRecord(end, cursor, &why))
    {
        // A record begins with its type and then its whole size, both little-endian 32-bit values,
        // so the offset printed is that of the type field.
        const uint32_t type = LoadU32LE(record);
        const uint32_t size = LoadU32LE(record + 4);
        std::printf("record %u type %u size %u", uint32_t(record - begin), type, size);
        std::string reason;
        // The size is checked before the sequence at offset 32 is read; a numbered record that is
        // too short is listed without seq.
        if (type >= NM_NUMBERED_FIRST && size >= NM_GAME_HEADER_SIZE + 4)
            std::printf(" seq %u", LoadU32LE(record + 32));
        else if (type == ZP_NM_PLAYERS_INFO)
        {
            NetPlayersInfo info;
            // A record whose contents are refused is reported on its own line and the walk
            // continues, since the next record is found by size and not by contents.
            if (ReadPlayersInfo(record, size, info, reason))
                std::printf(" players %zu", info.records.size());
            else
                std::printf(" refused %s", reason.c_str());
        }
        else if (type == ZP_NM_GAME_STATE)
        {
            NetGameState state;
            if (ReadGameStateMessage(record, size, state, reason))
                std::printf(" state-seq %u bytes %zu", state.sequence, state.bytes.size());
            else
                std::printf(" refused %s", reason.c_str());
        }
        std::printf("\n");
    }
    // A truncated file still exits 0; a caller has to look at the flag to notice it.
    std::printf("end %u truncated %d\n", uint32_t(cursor - begin), why.empty() ? 0 : 1);
    return 0;
}

// Builds the whole file in memory, header first and players info after it, and writes it at the
// very end. A map that is not found or a player list that is refused therefore leaves an existing
// output file as it was.
int ReplayNew(const ZpToolArgs& args)
{
    std::string out, map, program = "data";
    int32_t difficulty = 0;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--map" && hasValue)
            map = args[++i];
        else if (args[i] == "--difficulty" && hasValue && ToolParseInt(args[i + 1], 0, 1000000, difficulty))
            ++i;
        else if (args[i] == "--program" && hasValue)
            program = args[++i];
        else if (out.empty() && args[i].rfind("--", 0) != 0)
            out = args[i];
        else
            return ToolUsage("replay");
    }
    if (out.empty() || map.empty())
        return ToolUsage("replay");
    // Has to come before the catalogue is opened, or a relative name would be resolved against the
    // program folder.
    out = WholePath(out);
    CatalogueSession catalogue;
    if (!catalogue.Open(program))
        return 1;
    const LobbyMapEntry* found = MapCatalogue::FindMap(catalogue.list, map);
    if (!found)
        return ToolFail("no map '%s' in the catalogue", map.c_str());
    // A copy, so that fresh digests can be put in without touching the catalogue's own entry. If
    // they cannot be computed, the copy keeps the ones it came with.
    LobbyMapEntry entry = *found;
    ModDigests digests;
    if (MapCatalogue::FileDigests(entry, digests))
        entry.digests = digests;
    std::vector<uint8_t> file =
        BuildReplayHeader(GetStartTimeText(), MapCatalogue::FormatMapValue(entry), uint32_t(difficulty));
    NetPlayersInfo info;
    // Sorted so that player numbers do not depend on the order in which the map lists its races:
    // races 4 and 1 give player 1 to race 1 and player 2 to race 4.
    std::vector<int32_t> races = entry.races;
    std::sort(races.begin(), races.end());
    uint64_t computer = 1;
    for (int32_t race : races)
    {
        NetPlayerRecord player;
        // A race outside 0 to 5 still gets a player record, with an empty side name, so the player
        // count stays equal to the map's race count.
        player.side = race >= 0 && race <= 5 ? RaceKeys[race] : "";
        player.playerId = computer++;
        player.kind = 1;
        info.records.push_back(player);
    }
    std::vector<uint8_t> players;
    if (!BuildPlayersInfo(players, info))
        return ToolFail("too many players");
    file.insert(file.end(), players.begin(), players.end());
    std::string reason;
    if (!ReplaceFileContents(out.c_str(), file.data(), file.size(), &reason))
        return ToolFail("cannot write '%s': %s", out.c_str(), reason.c_str());
    std::printf("wrote %s bytes %zu players %zu\n", out.c_str(), file.size(), info.records.size());
    return 0;
}

// Loads the file without starting the game core; the catalogue is needed because the lobby is
// given the local map list.
int ReplayCheck(const ZpToolArgs& args)
{
    std::string file, program = "data";
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i];
        else if (file.empty() && args[i].rfind("--", 0) != 0)
            file = args[i];
        else
            return ToolUsage("replay");
    }
    if (file.empty())
        return ToolUsage("replay");
    file = WholePath(file);
    CatalogueSession catalogue;
    if (!catalogue.Open(program))
        return 1;
    // Declared after the catalogue whose list it points to, so it is destroyed first.
    ReplayLobby lobby(&catalogue.list);
    if (!lobby.LoadReplayFile(file))
    {
        // The lobby's own error text goes to standard output as the result of the check, unlike
        // the ToolFail messages for a bad program folder.
        std::printf("error %s\n", lobby.LoadError().c_str());
        return 1;
    }
    std::printf("ok queue %u first %u last %u state %d\n", lobby.GetRoom().stream.processing.GetCount(),
                lobby.FirstSequence(), lobby.LastSequence(), lobby.GetGameStateRecord() ? 1 : 0);
    return 0;
}

// The replay a machine that came back into the game would have written: the
// file's header and players records, the game state captured now as of the
// sequence last, then the file's numbered messages after last.
bool WriteStateReplay(GMMRVCORE& game, const std::string& source, uint32_t last, const std::string& out)
{
    std::string bytes;
    if (!ReadFileBytes(source, bytes))
        return false;
    std::vector<uint8_t> state;
    // The comparison with 0 turns ToolFail's non-zero exit code into false for this bool function.
    if (!game.Net().Net_CaptureGameState(state, last))
        return ToolFail("the game state could not be written") == 0;
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* cursor = begin;
    std::vector<uint8_t> file;
    // Tells whether the new state has gone in. It is placed once, before the first numbered
    // message or old game state, which keeps the header and players records ahead of it.
    bool stateWritten = false;
    while (const uint8_t* record = NextReplayRecord(begin + bytes.size(), cursor, nullptr))
    {
        const uint32_t type = LoadU32LE(record);
        const uint32_t size = LoadU32LE(record + 4);
        const bool numbered = type >= NM_NUMBERED_FIRST;
        if (numbered || type == ZP_NM_GAME_STATE)
        {
            if (!stateWritten)
                file.insert(file.end(), state.begin(), state.end());
            stateWritten = true;
            // Drops what the new state already contains. With last at 40, message 40 is skipped
            // and message 41 is copied; an old game state record is dropped whatever its sequence,
            // and so is a numbered record too short to hold one.
            if (!numbered || size < NM_GAME_HEADER_SIZE + 4 || LoadU32LE(record + 32) <= last)
                continue;
        }
        file.insert(file.end(), record, record + size);
    }
    // A file with neither numbered messages nor a game state gets the new state at its end.
    if (!stateWritten)
        file.insert(file.end(), state.begin(), state.end());
    std::string reason;
    if (!ReplaceFileContents(out.c_str(), file.data(), file.size(), &reason))
        return ToolFail("cannot write '%s': %s", out.c_str(), reason.c_str()) == 0;
    return true;
}

// Plays the file through the game core. The outcome is decided in the event callback, which fills
// line and sets finished or failed while Net_StartReplay or a frame runs; the loop below just
// drives frames until one of the flags is set or the time is up.
int ReplayPlay(const ZpToolArgs& args)
{
    std::string file, stateOut;
    int32_t turns = 0, timeout = 600;
    CoreOptions core;
    std::string user;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--turns" && hasValue && ToolParseInt(args[i + 1], 1, 1000, turns))
            ++i;
        else if (args[i] == "--timeout" && hasValue && ToolParseInt(args[i + 1], 1, 86400, timeout))
            ++i;
        else if (args[i] == "--program" && hasValue)
            core.program = args[++i];
        else if (args[i] == "--user" && hasValue)
            user = args[++i];
        else if (args[i] == "--state-replay" && hasValue)
            stateOut = WholePath(args[++i]);
        else if (args[i] == "--set" && hasValue)
        {
            const std::string& setting = args[++i];
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                return ToolUsage("replay");
            core.sets.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        }
        else if (file.empty() && args[i].rfind("--", 0) != 0)
            file = args[i];
        else
            return ToolUsage("replay");
    }
    if (file.empty() || turns <= 0)
        return ToolUsage("replay");
    std::error_code error;
    const std::string path = std::filesystem::absolute(file, error).string();
    // Checked before the core starts, so a missing file is reported without loading the game.
    if (error || !IsRegularFile(path.c_str()))
    {
        std::printf("error Can't open replay file\n");
        return 1;
    }

    CoreGame session;
    if (!user.empty())
    {
        const std::filesystem::path folder = std::filesystem::absolute(user, error);
        if (error || (!std::filesystem::is_directory(folder) && !std::filesystem::create_directories(folder, error)))
            return ToolFail("cannot use the user folder '%s'", user.c_str());
        // The documents folder has to be set before Start, which comes next.
        session.SetDocuments(folder.string());
    }
    if (!session.Start(core))
        return 1;
    GMMRVCORE& game = session.Core();
    if (!game.Net().lobbyManager)
        return ToolFail("the game core has no lobby manager");
    // The lobby manager has to know the file before Net_StartReplay is called.
    game.Net().lobbyManager->SetReplayFile(path);

    bool failed = false, finished = false;
    std::string line;
    // The callback holds references to locals of this function, so it is taken out again before
    // the session closes on the paths that return after this point.
    game.Net().netEvents = [&](const std::string& event) {
        // The first outcome stands: later events from the same frame cannot replace the line or
        // the digest.
        if (finished || failed)
            return;
        if (event.rfind("error ", 0) == 0)
        {
            line = event;
            failed = true;
        }
        else if (event.rfind("turnmessage ", 0) == 0)
        {
            int turn = 0;
            unsigned last = 0;
            // Round N is complete once the message of round N + 1 arrives, so --turns 3 stops at
            // "turnmessage 4". The digest is taken inside the callback, before the frame can go on
            // and change the game.
            if (std::sscanf(event.c_str(), "turnmessage %d %u", &turn, &last) == 2 && turn == turns + 1)
            {
                char text[96];
                std::snprintf(text, sizeof text, "state turn %d last %u digest %s", turn, last,
                              ComputeLogicGameDigest().c_str());
                line = text;
                finished = true;
                // Written from inside the event as well, so the captured state belongs to the same
                // moment as the digest and to the sequence in last.
                if (!stateOut.empty() && !WriteStateReplay(game, path, last, stateOut))
                {
                    line = "error the state replay could not be written";
                    // finished is already set, so failed is what turns the exit code to 1 here.
                    failed = true;
                }
            }
        }
        else if (event == "replayend")
        {
            // The replay ran out before the wanted round. This counts as success and prints an
            // "end" line in place of the "state" line.
            LobbyInterface* lobby = game.Net().lobbyManager ? game.Net().lobbyManager->GetSession() : nullptr;
            // The type is tested before the cast, as GetSession returns the general lobby
            // interface; without a replay lobby the sequence is printed as 0.
            const uint32_t last =
                lobby && lobby->GetType() == 3 ? static_cast<ReplayLobby*>(lobby)->LastSequence() : 0;
            char text[96];
            std::snprintf(text, sizeof text, "end %u digest %s", last, ComputeLogicGameDigest().c_str());
            line = text;
            finished = true;
        }
    };
    if (!game.Net().Net_StartReplay())
    {
        // An error event raised during the start has already filled line, and its text is kept
        // over the lobby manager's.
        if (!failed)
            line = "error " + game.Net().lobbyManager->ReplayError();
        std::printf("%s\n", line.c_str());
        game.Net().netEvents = nullptr;
        session.Close();
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    while (!finished && !failed)
    {
        // The limit is real time, not game time, and it is tested between frames, so a long frame
        // can overrun it.
        if (Clock::now() - begin > std::chrono::seconds(timeout))
        {
            line = "error net_timeout";
            failed = true;
            break;
        }
        // Game time moves by a fixed 50 ms per call with no sleep, so 20 calls make one second of
        // play and the replay runs as fast as the machine allows.
        session.Frame(50);
        // The attacks the replay carries out strike as the recording
        // machines' did (headless, no animation sends the strike).
        if (game.gameMode == MRV_GAME_MODE_ARENA)
            StrikeForUnanimatedUnits(game.arenaScene);
    }
    std::printf("%s\n", line.c_str());
    // Removed before Close, so that events raised while the session shuts down do not reach the
    // callback.
    game.Net().netEvents = nullptr;
    session.Close();
    // Both flags count, because a failed state replay leaves finished and failed set together.
    return finished && !failed ? 0 : 1;
}

const ZpToolVerb kReplayVerbs[] = {
    {"dump", "FILE", "the records of a replay file", ReplayDump,
     "prints record <offset> type <t> size <s> per record (numbered messages add seq <n>,\n"
     "players info players <n>, game state state-seq <n> bytes <n>), then end <offset> truncated <0|1>"},
    {"new", "OUT --map ID [--difficulty N] [--program DIR]", "a replay file for a map of the local catalogue",
     ReplayNew,
     "the header holds the map's identity text with its digests computed now, the players info one\n"
     "computer side per race of the map; prints wrote <file> bytes <n> players <n>"},
    {"check", "FILE [--program DIR]", "a replay file loaded into a replay lobby as the game loads it",
     ReplayCheck,
     "prints ok queue <messages> first <seq> last <seq> state <0|1>, or error <log text> and exits 1"},
    {"play", "FILE --turns N [--program DIR] [--user DIR] [--set N=V]... [--timeout S] [--state-replay F]",
     "a replay played back headless by the game core", ReplayPlay,
     "the replay lobby loads FILE, the mission loads from its set-up, the messages apply in order;\n"
     "prints state turn <t> last <seq> digest <16 hex> as net play does once round N + 1 begins,\n"
     "or end <seq> digest <16 hex> at the end of the replay when it comes first; exit 0\n"
     "a load that fails prints error <log text> and exits 1 (so does the timeout, 600 s by default)\n"
     "--state-replay F: once round N + 1 begins, F is written as the replay of a machine that came\n"
     "back then: FILE's header and players records, the game state of that moment as of the turn's\n"
     "message, and FILE's numbered messages after it"},
};

} // namespace

ZPTOOL_GROUP("replay", "replay files: records, a new file for a map, loading and play-back", kReplayVerbs, nullptr);
