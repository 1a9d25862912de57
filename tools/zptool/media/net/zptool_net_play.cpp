// zptool net play: one headless network game. The game core with its
// screens, lobby manager and transport plays on the lobby server named by
// ZP_LOBBY_SERVER, auto-play on from the start; the frames follow the clock
// as the game's do. The tool answers the screens for the player and prints
// what the game reports of the lobby, the rounds and the players.
#include "zptool.h"
#include "ai/zptool_ai_world_game.h"
#include "core/zptool_core_game.h"

#include "game/ai/gmMRVWorldPlanner.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_steam.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

extern int (*g_netPlayRun)(const ZpToolArgs& args);

namespace {

FILE* g_runLog = nullptr;

void WriteRunLog(const std::string& line)
{
    if (g_runLog)
    {
        std::fprintf(g_runLog, "%s\n", line.c_str());
        std::fflush(g_runLog);
    }
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    WriteRunLog("[net play] " + line);
}

struct PlayOptions
{
    std::string user, create, join, program = "data";
    bool back = false;
    int32_t turns = 0;
    int32_t timeout = 600;
    std::vector<std::pair<std::string, std::string>> sets;
};

bool ParsePlayArgs(const ZpToolArgs& args, PlayOptions& options)
{
    int modes = 0;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--user" && hasValue)
            options.user = args[++i];
        else if (args[i] == "--turns" && hasValue && ToolParseInt(args[i + 1], 1, 1000, options.turns))
            ++i;
        else if (args[i] == "--timeout" && hasValue && ToolParseInt(args[i + 1], 1, 86400, options.timeout))
            ++i;
        else if (args[i] == "--create" && hasValue)
        {
            options.create = args[++i];
            ++modes;
        }
        else if (args[i] == "--join" && hasValue)
        {
            options.join = args[++i];
            ++modes;
        }
        else if (args[i] == "--return")
        {
            options.back = true;
            ++modes;
        }
        else if (args[i] == "--program" && hasValue)
            options.program = args[++i];
        else if (args[i] == "--set" && hasValue)
        {
            const std::string& setting = args[++i];
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            options.sets.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        }
        else
            return false;
    }
    return modes == 1 && !options.user.empty() && options.turns > 0;
}

volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int)
{
    g_stop = 1;
}

ZP_NET_STEAM* NetService()
{
    return g_kernel ? dynamic_cast<ZP_NET_STEAM*>(g_kernel->GetService("ZP_NET_STEAM")) : nullptr;
}

// The answers a player would give: the start-battle screen fights (every
// machine that plays one of the battle's sides confirms; once all did, the
// acting machine opens the arena and each machine's battle opponent plays
// its own side's units there), boxes take their first button, full-screen
// messages close.
void AnswerScreens(GMMRVCORE& core)
{
    if (core.gameMode == MRV_GAME_MODE_START_BATTLE && core.Net().netBattleStartPending && !core.Net().netLocalBattleAnswered)
    {
        bool fighter = false;
        for (uint32_t i = 0; i < core.Battle().battle.netSides.GetCount(); ++i)
            if (const MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(core.Battle().battle.netSides[i].GetText()))
                fighter = fighter || side->playerType == 1;
        if (fighter)
            core.Net().Net_SendArenaReady();
    }
    if (core.Screens().IsInterfaceOpen("MessageBoxInterface"))
        core.Screens().CloseInterface("MessageBoxInterface");
}

int NetPlay(const ZpToolArgs& args)
{
    PlayOptions options;
    if (!ParsePlayArgs(args, options))
        return ToolUsage("net");
    std::error_code error;
    const std::filesystem::path user = std::filesystem::absolute(options.user, error);
    if (error || (!std::filesystem::is_directory(user) && !std::filesystem::create_directories(user, error)))
        return ToolFail("cannot use the user folder '%s'", options.user.c_str());
    g_runLog = std::fopen((user / "run.log").string().c_str(), "w");
    if (!g_runLog)
        return ToolFail("cannot write '%s'", (user / "run.log").string().c_str());

    CoreOptions core;
    core.program = options.program;
    core.sets = options.sets;
    CoreGame session;
    session.SetDocuments(user.string());
    session.SetLogHook(&WriteRunLog);
    if (!session.Start(core))
    {
        std::fclose(g_runLog);
        g_runLog = nullptr;
        return 1;
    }
    GMMRVCORE& game = session.Core();
    game.SetAutoGameMode(true);
    // The lobby bookmark lives in the user folder unless a setting names
    // another file: games of one program folder keep their own.
    bool named = false;
    session.Kernel().GetStringVar("NetworkLobbyFile", &named);
    if (!named)
    {
        const std::string bookmark = (user / "steam_lobby.txt").string();
        if (!session.Kernel().SetStringVar("NetworkLobbyFile", bookmark.c_str()))
        {
            session.Kernel().CreateScriptVariable("NetworkLobbyFile", "string", 1, 0);
            session.Kernel().SetStringVar("NetworkLobbyFile", bookmark.c_str());
        }
    }

    bool failed = false, finished = false;
    std::string stateLine;
    game.Net().netEvents = [&](const std::string& event) {
        if (event.rfind("error ", 0) == 0)
        {
            Say(event);
            failed = true;
        }
        else if (event == "started" || event.rfind("left ", 0) == 0 || event.rfind("returned ", 0) == 0)
            Say(event);
        else if (event.rfind("round ", 0) == 0)
        {
            if (!finished)
                Say(event);
        }
        else if (event.rfind("turnmessage ", 0) == 0 && !finished)
        {
            int turn = 0;
            unsigned last = 0;
            if (std::sscanf(event.c_str(), "turnmessage %d %u", &turn, &last) == 2 && turn == options.turns + 1)
            {
                finished = true;
                char line[96];
                std::snprintf(line, sizeof line, "state turn %d last %u digest %s", turn, last,
                              ComputeLogicGameDigest().c_str());
                stateLine = line;
            }
        }
    };

    if (!options.create.empty() || !options.join.empty())
    {
        session.Kernel().SetStringVar("sMRVStartMode", options.create.empty() ? "Connect" : "Multiplayer");
        session.Kernel().SetStringVar("sMRVStartModeArg",
                                      options.create.empty() ? options.join.c_str() : options.create.c_str());
        game.Missions().RunStartMode();
    }
    else
    {
        char text[32] = {};
        uint64_t lobby = 0;
        if (session.Kernel().ReadRegistryString("LobbyToReturn", text, sizeof text))
            lobby = ParseLobbyBookmark(text);
        if (!lobby)
        {
            Say("error net_no_lobby_to_return");
            failed = true;
        }
        else
            game.Net().Net_JoinLobby(lobby);
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin;
    uint64_t shownLobby = 0;
    while (!failed && !finished && !g_stop)
    {
        if (Clock::now() - begin > std::chrono::seconds(options.timeout))
        {
            Say("error net_timeout");
            failed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = Clock::now();
        const uint64_t ms =
            uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        if (ms == 0)
            continue;
        last = now;
        if (ZP_NET_STEAM* net = NetService())
            net->Process(1);
        session.Frame(std::min<uint64_t>(ms, 100));
        // Every machine strikes for the attacks it carries out, its own and
        // those that came from the network.
        if (game.gameMode == MRV_GAME_MODE_ARENA)
            StrikeForUnanimatedUnits(game.arenaScene);
        // A divergence ends the network game on this machine ("Fatal for
        // net game" and its box): nothing more would be applied or sent.
        if (game.Net().netFatalBoxOpen)
        {
            Say("error msg_InternalError");
            failed = true;
            break;
        }
        AnswerScreens(game);
        LobbyInterface* lobby = game.Net().lobbyManager ? game.Net().lobbyManager->GetSession() : nullptr;
        if (lobby && lobby->GetLobbyId() != shownLobby && IsValidNetId(lobby->GetLobbyId()))
        {
            shownLobby = lobby->GetLobbyId();
            Say("lobby " + NetIdToText(shownLobby));
        }
    }
    if (finished)
        Say(stateLine);

    // What this machine sent reaches the others before it leaves; then it
    // leaves the lobby in order.
    game.SetAutoGameMode(false);
    for (int i = 0; i < 150; ++i)
    {
        if (ZP_NET_STEAM* net = NetService())
            net->Process(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    game.Net().netEvents = nullptr;
    if (game.Net().lobbyManager)
        game.Net().lobbyManager->LeaveLobby();
    for (int i = 0; i < 25; ++i)
    {
        if (ZP_NET_STEAM* net = NetService())
            net->Process(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    session.Close();
    std::fclose(g_runLog);
    g_runLog = nullptr;
    return finished && !failed ? 0 : 1;
}

struct InstallNetPlay
{
    InstallNetPlay() { g_netPlayRun = &NetPlay; }
} s_installNetPlay;

} // namespace
