// The game core's network game: the lobby manager and the start-up lobby
// chooser, the notices of the transport, the per-frame network step, which
// machine acts, and the timers of the acting machine.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "game/core/gmMRVInterface.h"
#include "game/core/gmMRVMapSources.h"
#include "game/core/gmMRVUnitCheck.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"
#include "net/zp_net_turn.h"
#include "platform/steam/steam_api.h"
#include "platform/win32/win_time.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The transport's phase that takes in what arrived.
constexpr int32_t kNetReceivePhase = 2;

// Notice types of the game core. In the notices built below, the type is at byte 0, the whole
// length in bytes at byte 4 and the sender's id at byte 16, all little-endian. Both ends rely on
// these offsets, so a change must be made in the senders and in Net_HandleMessage together.
constexpr uint32_t kNmArenaPartyLayout = 9988;
constexpr uint32_t kNmClockSync = 9989;
constexpr uint32_t kNmArenaOut = 9991;
constexpr uint32_t kNmArenaStarted = 9992;
constexpr uint32_t kNmStartBattleRetreat = 9993;
constexpr uint32_t kNmArenaReady = 9994;
constexpr uint32_t kNmTurnTimerSync = 9995;
constexpr uint32_t kNmMissionStarted = 9996;
constexpr uint32_t kNmGameState = 126;
// Length of the plain notices. Net_HandleMessage reads a sender id only from a message of at least
// this length; a shorter one counts as sent by id 0.
constexpr uint32_t kNoticeSize = 32;
// A timer sync carries a player id at 32, the value at 40 and the mode at 44, which ends at 44 + 4
// = 48. A clock sync has only its float at 32, so it ends at 36.
constexpr uint32_t kTurnTimerSyncSize = 48;
constexpr uint32_t kClockSyncSize = 36;

// Goes through the integer bits because the offset need not be aligned for a float and the wire
// order is little-endian whatever the machine's own order is.
float FloatAt(const uint8_t* message, uint32_t offset)
{
    const uint32_t bits = LoadU32LE(message + offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void StoreFloat(uint8_t* message, uint32_t offset, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32LE(message + offset, bits);
}

// Closing callback of the error box when Net_Update decided that the error leads to the menu.
// Clearing netExitAsked matters for any result: while it is set, Net_Update stops before the game
// part of its step. Only result 1 leaves for the main menu.
void OnNetErrorBoxClosed(int32_t result)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    core->Net().netExitAsked = false;
    core->Net().netLocalDisconnected = false;
    if (result == 1)
    {
        core->Net().Net_CloseScreens();
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    }
}

// The box at the end of a replay: its button leaves the replay for the main
// menu.
void OnReplayEndBoxClosed(int32_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // The reset goes first: it clears networkGame and replay and leaves the lobby, so the next
    // Net_Update no longer runs the replay's part of its step.
    core->Net().Net_Reset();
    core->Net().Net_CloseScreens();
    core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
}

// Counterpart of OnNetErrorBoxClosed for errors that leave the player where he is. It ignores the
// result and changes no mode; it just lets the network step run on.
void OnNetErrorBoxStay(int32_t)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Net().netExitAsked = false;
        core->Net().netLocalDisconnected = false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Start

void CoreNetGame::Net_StartLobbyManager()
{
    // The manager reaches the game through these callbacks alone. They capture this object by
    // pointer, so it must stay at its address for as long as the manager may call them. The host
    // is moved into the manager below, so a new callback has to be filled in before that.
    LobbyManagerHost host;
    host.waitBox = [this](const char* text) {
        // One callback serves both directions: a null or empty text takes the box down.
        if (text && *text)
            Net_ShowWaitBox(text);
        else
            Net_HideWaitBox();
    };
    host.waitBoxCancelled = [this] { return Net_IsWaitBoxCancelled(); };
    // The mode crosses this border as a plain int32_t, so the manager's constant and the game's
    // must have the same value. If the game's modes are renumbered, the build stops here.
    static_assert(LOBBY_GAME_MODE_NET_LOBBY == MRV_GAME_MODE_NET_LOBBY);
    host.setGameMode = [this](int32_t mode) { core.SetGameMode(mode); };
    host.netReset = [this] { Net_Reset(); };
    // Does less than netReset: this callback itself clears just the two flags that keep the game
    // in network play, then closes the screens and goes to the menu.
    host.kicked = [this] {
        core.networkGame = 0;
        netWaitingPlayers = false;
        Net_CloseScreens();
        core.SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    };
    host.fatal = [this] { Net_Fatal(); };
    host.localIdentity = [] { return std::string(GetModifications().GetIdentityText().GetText()); };
    // A 32-bit millisecond count that wraps to 0 after about 49.7 days. Unsigned differences of
    // two readings stay right across the wrap; comparing two readings by size does not.
    host.clockMs = [] { return uint32_t(GetTickCount()); };
    lobbyManager = std::make_unique<LobbyManager>(m_netService, std::move(host));
    InstallMapCatalogueSources();
    MapCatalogue::Load(lobbyManager->Maps());
}

// Builds the start-up task that Net_Update then runs once per frame until it is finished. Creating
// passes the argument on; joining without an argument uses the bookmark file, and joining with one
// uses the number in it.
void CoreNetGame::Net_StartChooser(bool create, const char* argument)
{
    // The chooser is built on a reference to the manager, so the manager has to exist before any
    // of the branches below.
    if (!lobbyManager)
        Net_StartLobbyManager();
    bool found = false;
    const char* setting = g_kernel ? g_kernel->GetStringVar("NetworkLobbyFile", &found) : nullptr;
    // Only the found flag tells whether the variable exists. Without it the path function gets
    // null, whatever pointer came back.
    if (!found)
        setting = nullptr;
    const std::string bookmark = LobbyBookmarkPath(setting);
    const std::string arg = argument ? argument : "";
    LogTrace("Lobby chooser: %s %s", create ? "create" : "join", arg.c_str());
    if (create)
        netTask = std::make_unique<LobbyChooser>(*lobbyManager, arg, bookmark);
    else if (arg.empty())
        netTask = std::make_unique<LobbyChooser>(*lobbyManager, bookmark);
    else
    {
        // Only an argument that is all digits names a lobby; any other reads
        // the bookmark.
        const bool digits = arg.find_first_not_of("0123456789") == std::string::npos;
        // For example "1234" is parsed as a lobby number, while "12a4" passes 0 along with the
        // bookmark path.
        netTask = std::make_unique<LobbyChooser>(*lobbyManager, digits ? ParseLobbyBookmark(arg) : 0, bookmark);
    }
    netTask->showBox = [this](const char* caption, const char* text) {
        core.Screens().ShowMessageBoxById(caption, text, 0, -1);
    };
}

// Gives 0 when there is no transport service. Callers use the result as sender id and to find this
// machine's own record among the players.
uint64_t CoreNetGame::Net_LocalId() const
{
    uint64_t id = 0;
    if (m_netService)
        m_netService->GetLocalId(id);
    return id;
}

// ---------------------------------------------------------------------------
// Notices

void CoreNetGame::Net_HandleMessage(uint32_t type, const uint8_t* message)
{
    // Offers a message to its possible takers in a fixed order: the game state first, then the
    // lobby list, then the lobby manager, and last the notices of the game core. The first taker
    // keeps the later ones from handling it, but the start-up task and the open screens are told
    // afterwards in either case, except for a game state.
    if (!message)
        return;
    const uint32_t size = LoadU32LE(message + 4);
    if (type == kNmGameState)
    {
        LogTrace("Receive game state");
        // The state is kept only for a session whose room is a loaded game or that asks for one;
        // otherwise it is dropped. The whole message is stored, header included, so a reader of
        // the holder must skip the header itself.
        MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
        if (session && (session->GetRoom().loadedGame || session->WantsGameState()))
            netGameStateHolder.assign(message, message + size);
        // Returns before the notifications at the end, so neither the start-up task nor a screen
        // sees a game state.
        return;
    }
    bool taken = false;
    if (lobbyManager && m_netService)
        taken = OnLobbyListMessage(*m_netService, message, lobbyManager->GetLobbyList());
    if (!taken && lobbyManager)
        taken = lobbyManager->OnMessage(type, message);
    if (!taken)
    {
        LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr;
        // Stays 0 for a message too short to hold the id; the name is then left empty and the log
        // lines show ''.
        const uint64_t sender = size >= kNoticeSize ? LoadU64LE(message + 16) : 0;
        std::string name;
        if (m_netService && sender)
            m_netService->GetPersonaName(name, sender);
        switch (type)
        {
        case ZP_NM_LOBBY_JOIN_REQUEST:
            if (size >= NM_LOBBY_JOIN_REQUEST_SIZE)
                Net_TryJoin(LoadU64LE(message + 28), true);
            break;
        case kNmTurnTimerSync:
            Net_OnTimerSync(message);
            break;
        case kNmClockSync:
            Net_OnClockSync(message);
            break;
        case kNmMissionStarted:
        case kNmArenaStarted:
        case kNmArenaOut:
            LogTrace(type == kNmMissionStarted  ? "GMMRV_NM_MISSION_CLN_STARTED : '%s'"
                     : type == kNmArenaStarted ? "GMMRV_NM_MISSION_CLN_ARENA_STARTED : '%s'"
                                               : "GMMRV_NM_MISSION_CLN_ARENA_OUT : '%s'",
                     name.c_str());
            // The three steps share one list, which Net_Update empties when a wait ends. The slot
            // is stored unsigned, the same way Net_HaveWaitedPlayersReported compares it: a slot
            // of -1 becomes 4294967295 and matches no record, since that check looks only at slots
            // from 0 up. A slot listed twice does no harm, as the list is just searched.
            if (session && size >= kNoticeSize)
                netStartedPlayers.push_back(uint32_t(session->GetSlotByPlayerId(sender)));
            break;
        case kNmArenaReady:
            LogTrace("GMMRV_NM_MISSION_CLN_ARENA_READY : '%s'", name.c_str());
            if (size >= kNoticeSize)
                Net_OnArenaReady(sender);
            break;
        case kNmStartBattleRetreat:
            LogTrace("GMMRV_NM_MISSION_CLN_START_BATTLE_RETREAT : '%s'", name.c_str());
            Net_OnStartBattleRetreat();
            break;
        case kNmArenaPartyLayout:
            Net_OnPartyLayout(message, size);
            break;
        case GMMRV_NM_ARENA_UNIT_STATE:
            Net_OnArenaUnitState(message, size);
            break;
        default:
            break;
        }
    }
    // Runs for taken messages too, so the chooser can follow the answers that the lobby list or
    // the manager has already used.
    if (netTask)
        netTask->OnMessage(type, message);
    Net_NotifyScreens(type, message);
}

void CoreNetGame::Net_NotifyScreens(uint32_t type, const uint8_t* message)
{
    // A screen may open, close or even delete screens while it reads the
    // notice: the open ones are listed first, and each is looked for again
    // (still on the list, still open) before it is asked.
    std::vector<GMMRV_INTERFACE*> open;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (screen->isOpen)
            open.push_back(screen);
    for (GMMRV_INTERFACE* wanted : open)
    {
        // Until it is found on the list again, the remembered pointer is only compared and never
        // followed, because the screen behind it may be deleted by now.
        GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst();
        while (screen && screen != wanted)
            screen = screen->GetNext();
        if (screen && screen->isOpen)
            screen->OnNetworkMessage(int32_t(type), reinterpret_cast<intptr_t>(message));
    }
}

void CoreNetGame::Net_OnTimerSync(const uint8_t* message)
{
    // The machine that acts owns the timers, so it ignores syncs from others; otherwise a late one
    // could set its own countdown back.
    if (LoadU32LE(message + 4) < kTurnTimerSyncSize || Net_DecideLocalTurn())
        return;
    const float value = FloatAt(message, 40);
    const uint32_t mode = LoadU32LE(message + 44);
    // A NaN would do harm later, when this machine acts: in Net_UpdateTurnTimer it passes the "<=
    // 0" check, then fails the "> 0" check after the subtraction, and the turn would end at once.
    if (!std::isfinite(value))
    {
        LogError("timer sync of mode %u with no number refused", mode);
        return;
    }
    switch (mode)
    {
    case NET_TIMER_TURN:
        core.Turns().turnTimeLeft = value;
        break;
    case NET_TIMER_ACTION:
        netActionTimer = value;
        break;
    case NET_TIMER_BATTLE:
        netBattleTimer = value;
        break;
    case NET_TIMER_PAUSE:
        // The pause time belongs to the player named at byte 32, not to the acting side as such,
        // so it is stored in the session under that id.
        if (MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr)
            session->SetPlayerPauseTime(LoadU64LE(message + 32), value);
        // Must return here: the line after the switch would lift the pause again.
        netPaused = true;
        return;
    default:
        break;
    }
    // A sync of any other mode means that the acting machine counts something else now, so the
    // pause is over here as well. No separate notice for the end of a pause is needed.
    netPaused = false;
}

// Takes the acting machine's game clock. Net_UpdateTimeSync then lets this machine follow it
// through the time scale.
void CoreNetGame::Net_OnClockSync(const uint8_t* message)
{
    if (LoadU32LE(message + 4) < kClockSyncSize || Net_DecideLocalTurn())
        return;
    const float clock = FloatAt(message, 32);
    if (!std::isfinite(clock))
    {
        LogError("clock sync with no number refused");
        return;
    }
    netClock.Receive(clock);
}

// ---------------------------------------------------------------------------
// The acting machine

bool CoreNetGame::Net_IsMainMachine() const
{
    // The lobby manager's session says, or the hook of a machine a tool drives.
    return (lobbyManager && lobbyManager->IsMainMachine(Net_LocalId())) || (netIsMainMachine && netIsMainMachine());
}

// Tells whether the game stands still for other players: a step not yet reported, a hold by the
// lobby manager, or a session whose wait timer has reached 1.0. A shorter wait, such as 0.5, does
// not count. The turn, battle and pause timers do not run while this is true.
bool CoreNetGame::IsNetworkWaiting() const
{
    if (!core.networkGame)
        return false;
    if (netWaitingPlayers || (lobbyManager && lobbyManager->IsGameOnHold()))
        return true;
    const MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    return session && session->waitPlayersTimer >= 1.0f;
}

bool CoreNetGame::Net_FinishLeftRoundEnd()
{
    // The machine that ends a round sends the neutrals' turn, the new
    // round's state and the next turn in one go; when its player left in
    // between, the others stay in the neutrals' turn with nobody to end it.
    // The main machine ends it, once nothing of that player is to come.
    if (!core.networkGame || core.replay || core.gameMode != MRV_GAME_MODE_WORLD_MAP || netWaitingPlayers)
        return false;
    // The side's name doubles as the mark that a neutrals' turn of another machine is still open.
    // When it is empty there is nothing to finish.
    if (!core.worldScene.CurrentSide.EqualNoCase("neutral") || netNeutralsSide.IsEmpty())
        return false;
    const MRV_PLAYSIDE* ending = core.GetPlaysideByRaceName(netNeutralsSide.GetText());
    // Type 1 is a human here and type 2 a human elsewhere, as Net_DecideLocalTurn reads them. A
    // side of either type still has its player, who ends the round himself.
    if (!ending || ending->playerType != 0)
        return false;
    // One machine alone may do this, and only with an empty queue: a message still waiting there
    // could be the very turn change that is missing.
    if (!Net_IsMainMachine() || (lobbyManager && lobbyManager->IsGameOnHold()) || (netQueue && !netQueue->IsEmpty()))
        return false;
    LogTrace("The round's end of '%s' is finished here", netNeutralsSide.GetText());
    // Once: a new neutrals' turn from another machine names its side again.
    netNeutralsSide = "";
    // StartTurn has to run as the acting machine. The flag feeds inEndTurn in Net_DecideLocalTurn,
    // so it is raised and localTurn refreshed before the call. Afterwards the old value is put
    // back and localTurn refreshed again, or this machine would go on acting on the strength of a
    // raised flag.
    const bool neutralLocal = core.Turns().neutralCountsAsLocal;
    core.Turns().neutralCountsAsLocal = true;
    Net_RefreshLocalTurn();
    core.Turns().StartTurn(false);
    core.Turns().neutralCountsAsLocal = neutralLocal;
    Net_RefreshLocalTurn();
    return true;
}

// Gathers the facts and leaves the verdict to DecideLocalTurn. It changes nothing, so the sync
// handlers and timers can ask for a fresh answer at any time, while core.localTurn holds the
// answer of the last refresh.
bool CoreNetGame::Net_DecideLocalTurn() const
{
    NetTurnFacts facts;
    facts.networkGame = core.networkGame != 0;
    facts.waitingForPlayers = netWaitingPlayers;
    facts.arena = core.gameMode == MRV_GAME_MODE_ARENA;
    facts.inStartTurn = core.Turns().forceLocalTurn;
    facts.inEndTurn = core.Turns().neutralCountsAsLocal;
    // The lobby manager's session says, or the hook of a machine a tool drives.
    facts.mainMachine = Net_IsMainMachine();
    const MRV_PLAYSIDE* acting = core.GetActivePlayside();
    if (!facts.arena)
    {
        // Messages received and not applied yet, or known and still on
        // their way: the session holds the game while it fetches what a
        // player who left sent before he went.
        facts.receivedWaiting =
            (netQueue && !netQueue->IsEmpty()) || (lobbyManager && lobbyManager->IsGameOnHold());
        // The race is tested before the player type, so a neutral side counts as neutral whatever
        // its type. Among the others, type 1 gives a local human, type 2 a remote one, and any
        // other value a computer. Without an active side the default of the facts stands.
        if (acting && acting->race == MRV_RACE_NEUTRAL)
            facts.actingSide = NET_SIDE_NEUTRAL;
        else if (acting)
            facts.actingSide = NetSideKind(acting->playerType == 1   ? NET_SIDE_LOCAL_HUMAN
                                           : acting->playerType == 2 ? NET_SIDE_REMOTE_HUMAN
                                                                     : NET_SIDE_COMPUTER);
        return DecideLocalTurn(facts);
    }
    // The banners of a round's start and end belong to the arena's first
    // (states 0 and 4) and second side (1 and 5); a unit's turn to the side
    // of the active unit. A neutral side is played by its controller.
    const MRV_PLAYSIDE* side = nullptr;
    if (core.Battle().arenaState == 0 || core.Battle().arenaState == 4)
        side = core.GetControllingSide(core.GetPlaysideByRaceName(core.arenaScene.PlayerBannerSide.GetText()));
    else if (core.Battle().arenaState == 1 || core.Battle().arenaState == 5)
        side = core.GetControllingSide(core.GetPlaysideByRaceName(core.arenaScene.EnemyBannerSide.GetText()));
    else if (const MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit()))
        side = core.GetControllingSide(core.GetPlaysideByRaceName(active->side.GetText()));
    // Stays false when no side was found, for instance when the active unit's id leads to no unit.
    facts.actingSideLocalHuman = side && side->playerType == 1;
    // Both leaders are asked as local and as remote, because the two answers are not opposites: a
    // leader can be neither, for example when a computer leads him.
    facts.firstLeaderLocal = core.IsLocalUnit(core.Battle().battle.attacker);
    facts.firstLeaderRemote = core.IsRemoteUnit(core.Battle().battle.attacker);
    facts.secondLeaderLocal = core.IsLocalUnit(core.Battle().battle.defender);
    facts.secondLeaderRemote = core.IsRemoteUnit(core.Battle().battle.defender);
    // A cover decision that runs (here, or on the machine of the covering
    // unit whose answer this one waits for) holds the arena everywhere.
    facts.coverActive = (core.coreFlags & (0x20u | 0x100u)) != 0;
    return DecideLocalTurn(facts);
}

// Stores the answer for code that reads core.localTurn. Call it after changing anything
// Net_DecideLocalTurn looks at, such as netWaitingPlayers, the cover flags or
// neutralCountsAsLocal; until then the stored answer is out of date.
void CoreNetGame::Net_RefreshLocalTurn()
{
    core.localTurn = Net_DecideLocalTurn();
}

// Looks at both sides of the arena, not just the one whose unit moves: true when the first side's
// controller is a human on this machine or the second side is a local one.
bool CoreNetGame::IsActingSideHuman() const
{
    const MRV_PLAYSIDE* first =
        core.GetControllingSide(core.GetPlaysideByRaceName(core.arenaScene.PlayerBannerSide.GetText()));
    if (first && first->playerType == 1)
        return true;
    return core.IsLocalSide(core.GetPlaysideByRaceName(core.arenaScene.EnemyBannerSide.GetText()));
}

// A battle is hidden from a machine that plays neither side, unless the lobby's setup allows
// beholders. A replay has no player here, so a variable decides instead, and outside network games
// nothing is hidden.
bool CoreNetGame::Net_IsBattleHidden() const
{
    if (!core.networkGame)
        return false;
    if (core.replay)
        return g_kernel && g_kernel->GetIntVar("InvisibleReplayBattles", nullptr) != 0;
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    if (!session)
        return false;
    if (session->GetGameSetup().allowbeholders)
        return false;
    return !IsActingSideHuman();
}

// ---------------------------------------------------------------------------
// Lobbies

void CoreNetGame::Net_JoinLobby(uint64_t lobby)
{
    if (!lobbyManager || !lobbyManager->FetchAndJoin(lobby, true, false))
        core.Screens().ShowMessageBoxById("Msg_HLError", "net_cant_join_lobby", 0, -1);
}

// Moves this machine into another lobby from wherever the game stands, first leaving the lobby it
// is in. An invitation arrives here through Net_HandleMessage with invited set.
void CoreNetGame::Net_TryJoin(uint64_t lobby, bool invited)
{
    LogTrace(invited ? "Try join by invite" : "Try join after restart");
    if (!lobbyManager)
        Net_StartLobbyManager();
    // A repeated request for the lobby already joined must not leave and rejoin it.
    if (lobbyManager->GetSession() && lobbyManager->GetSession()->GetLobbyId() == lobby)
        return;
    lobbyManager->LeaveLobby();
    Net_LinkScreensLobby();
    // From these modes there is no running game to take down, so the join goes on behind the
    // current screen. From any other mode the game is closed first and a joining mode is shown.
    const bool direct = core.gameMode == MRV_GAME_MODE_MAIN_MENU || core.gameMode == MRV_GAME_MODE_LOGO_VIDEO ||
                        core.gameMode == MRV_GAME_MODE_INTRO_VIDEO || core.gameMode == MRV_GAME_MODE_CREDITS;
    if (!direct)
    {
        Net_CloseScreens();
        // Has to come before FetchAndJoin, because the reset leaves the manager's lobby and would
        // drop the one just being joined.
        Net_Reset();
        core.SetGameMode(MRV_GAME_MODE_NET_JOINING);
    }
    // Covers a join that fails at once. An error that comes later is picked up by Net_Update,
    // which also leads from the joining mode to the main menu. In the direct case the mode was not
    // changed, so there is nothing to take back.
    if (!lobbyManager->FetchAndJoin(lobby, false, invited) && !direct)
        core.SetGameMode(MRV_GAME_MODE_MAIN_MENU);
}

// Stores the current lobby's id as text. Without a session, a valid id or a kernel nothing is
// written, and an id stored earlier stays.
void CoreNetGame::Net_WriteLobbyToReturn()
{
    LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr;
    if (!session || !IsValidNetId(session->GetLobbyId()) || !g_kernel)
        return;
    g_kernel->WriteRegistryString("LobbyToReturn", NetIdToText(session->GetLobbyId()).c_str());
}

// Brings the network state back to that of a game without network. The lobby manager itself is
// kept, so a new lobby can be joined afterwards; the hooks and the queue are set again by
// Net_Update once there is a session.
void CoreNetGame::Net_Reset()
{
    core.Screens().CloseInterface("PauseBoxInterface");
    core.networkGame = 0;
    netWaitingPlayers = false;
    netBattleStartPending = false;
    netLocalBattleAnswered = false;
    netAttackerLayout.clear();
    netDefenderLayout.clear();
    netMissionStarting = false;
    netExitAsked = false;
    netLocalDisconnected = false;
    core.replay = false;
    netReplayEnded = false;
    netUnitWait = false;
    netGameStateHolder.clear();
    netReturnStateLoaded = false;
    netWaitMessage.clear();
    netStartedPlayers.clear();
    netWaitedPlayers.clear();
    netSlotPresent.clear();
    netRoundShown = 0;
    netLastTurnSequence = 0;
    netLastOrigin = 0;
    netFirstSide = "";
    // Has to be done before LeaveLobby, while the session can still be reached through the
    // manager.
    if (MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr)
        session->GetRoom().stream.verifier = nullptr;
    netStream = nullptr;
    if (lobbyManager)
        lobbyManager->LeaveLobby();
    Net_LinkScreensLobby();
    if (m_netService)
        m_netService->RemoveAllPeers();
    // Points into the room of a session, so it must not be kept once the lobby is left. Its
    // readers test it for null first.
    netQueue = nullptr;
    netIsMainMachine = nullptr;
    netSendGameMessage = nullptr;
}

void CoreNetGame::Net_CloseScreens()
{
    core.Missions().ResetGame();
    core.Screens().CloseInterface("FullScreenMessageInterface");
    core.Screens().CloseInterface("MessageBoxInterface");
    core.Screens().CloseInterface("ArenaInvisibleInterface");
    core.CloseAllInterfaces(nullptr);
}

// Starts a common step of all players; Net_Update ends it. netStartedPlayers is deliberately not
// emptied here: the notice of a faster machine may arrive before this one gets to the step, and
// without it the wait would never end.
void CoreNetGame::Net_BeginWaitForPlayers()
{
    netWaitingPlayers = true;
    // The players in the game now report the same step. A player being
    // brought back meanwhile has nothing to report: the game state it takes
    // is written past this step.
    if (MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr)
        Net_NoteWaitedPlayers(session->GetGameSetup().sides);
    else
        netWaitedPlayers.clear();
}

// Takes down who is in the game at this moment. Somebody who connects later is not on the list and
// so holds up nobody.
void CoreNetGame::Net_NoteWaitedPlayers(const std::vector<LobbySide>& sides)
{
    netWaitedPlayers.clear();
    for (const LobbySide& record : sides)
        if (IsValidNetId(record.playerId) && record.connected && !record.returning)
            netWaitedPlayers.push_back(record.playerId);
}

// True when no player is left to wait for, also when nobody was noted. Say this machine has slot 0
// and players in slots 1 and 2 were noted: with only slot 1 reported the answer is false, and it
// turns true when slot 2 reports or its player disconnects.
bool CoreNetGame::Net_HaveWaitedPlayersReported(const std::vector<LobbySide>& sides) const
{
    // This machine reported when it began to wait; a player who left is
    // not waited for.
    for (const LobbySide& record : sides)
        if (IsValidNetId(record.playerId) && record.connected && record.slot >= 0 &&
            record.playerId != Net_LocalId() &&
            std::find(netWaitedPlayers.begin(), netWaitedPlayers.end(), record.playerId) != netWaitedPlayers.end() &&
            std::find(netStartedPlayers.begin(), netStartedPlayers.end(), uint32_t(record.slot)) ==
                netStartedPlayers.end())
            return false;
    return true;
}

// Starts this machine's wait and then tells the others that it has reached the mission. A replay
// has nobody to wait for and sends nothing.
void CoreNetGame::Net_SendMissionStarted()
{
    if (core.replay)
        return;
    Net_BeginWaitForPlayers();
    uint8_t notice[kNoticeSize] = {};
    StoreU32LE(notice, kNmMissionStarted);
    StoreU32LE(notice + 4, kNoticeSize);
    StoreU64LE(notice + 16, Net_LocalId());
    notice[24] = 1;
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->SendGameMessage(notice);
}

// The same step for the start of an arena. Its reports land in the same list as those of the
// mission start, so one step has to be finished before the next begins.
void CoreNetGame::Net_SendArenaStarted()
{
    if (core.replay)
        return;
    Net_BeginWaitForPlayers();
    uint8_t notice[kNoticeSize] = {};
    StoreU32LE(notice, kNmArenaStarted);
    StoreU32LE(notice + 4, kNoticeSize);
    StoreU64LE(notice + 16, Net_LocalId());
    notice[24] = 1;
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->SendGameMessage(notice);
}

void CoreNetGame::Net_SendArenaOut()
{
    // The listener is told before the replay check, so it hears of the arena's end in a replay
    // too, where no notice is sent and no wait begins.
    core.Listener().OnSendArenaOut();
    if (core.replay)
        return;
    Net_BeginWaitForPlayers();
    uint8_t notice[kNoticeSize] = {};
    StoreU32LE(notice, kNmArenaOut);
    StoreU32LE(notice + 4, kNoticeSize);
    StoreU64LE(notice + 16, Net_LocalId());
    notice[24] = 1;
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->SendGameMessage(notice);
}

// ---------------------------------------------------------------------------
// The per-frame step

void CoreNetGame::Net_ServiceDuringLoad()
{
    // A reduced network step: it receives, updates the lobby manager and runs Steam's callbacks,
    // but applies no ordered game message. Those stay in the queue until Net_Update gets to them.
    // While netGuard is set it does nothing.
    if (netGuard)
        return;
    if (m_netService)
        m_netService->Process(kNetReceivePhase);
    if (lobbyManager)
        lobbyManager->Update();
    SteamAPI_RunCallbacks();
}

void CoreNetGame::Net_Update()
{
    // 1-2: the start-up task, the lobby manager and its session.
    if (netTask)
    {
        // The task is dropped one call after it finished, not inside its own Run, which would
        // delete it while it is still working.
        if (netTask->IsFinished())
            netTask.reset();
        else
            netTask->Run(g_kernel ? g_kernel->GetTimeStep() : core.frameStep);
    }
    if (!lobbyManager)
        return;
    lobbyManager->Update();
    Net_LinkScreensLobby();

    // 3: an error of the lobbies.
    std::string error;
    bool failed = false;
    if (lobbyManager->TakeError(error, failed))
    {
        LogTrace("Network error box: %s", error.c_str());
        core.Screens().CloseInterface("FullScreenMessageInterface");
        LobbyInterface* session = lobbyManager->GetSession();
        // Must be worked out before Net_Reset below, which clears netMissionStarting and
        // networkGame and leaves the session. The menu is the target for a failure while a mission
        // starts or mods are exchanged, for an error while joining, and for one in a game mode
        // whose network game is already gone.
        const bool toMenu = (failed && (netMissionStarting || (session && !session->IsModExchangeIdle()))) ||
                            core.gameMode == MRV_GAME_MODE_NET_JOINING ||
                            (core.gameMode != MRV_GAME_MODE_NET_LOBBY && core.gameMode != MRV_GAME_MODE_MAIN_MENU && !core.networkGame);
        if (failed)
        {
            LogError("Fatal for net game");
            Net_Reset();
        }
        if (netEvents)
            netEvents("error " + error);
        // The mode does not change here but in the callback, once the player has closed the box.
        core.Screens().ShowMessageBoxEx("Msg_HLError", error.c_str(), 0,
                                        toMenu ? OnNetErrorBoxClosed : OnNetErrorBoxStay, false, true);
    }

    // Fetched only now, because the error branch above may have left the lobby, and a pointer
    // taken before it could be stale.
    MissionLobby* session = lobbyManager->GetMissionLobby();
    if (session)
    {
        // Linked anew in each frame, so a session that was replaced, or a reset that cleared the
        // pointers, is made good by the next call.
        netQueue = &session->GetRoom().stream.processing;
        netIsMainMachine = [this] { return lobbyManager && lobbyManager->IsMainMachine(Net_LocalId()); };
        Net_LinkStream(session);
    }
    else if (LobbyInterface* watched = lobbyManager->GetSession(); watched && watched->GetType() == 3 && core.replay)
    {
        // A replay: its messages are applied, this machine acts for nobody.
        netQueue = &watched->GetRoom().stream.processing;
        netIsMainMachine = [] { return false; };
        Net_LinkStream(nullptr);
    }

    // 4-5: a machine that returns into the running game loads its state.
    if (session && session->IsReturningMachine())
        Net_UpdateReturningSession(*session);
    // 4: the mission starts once the session gave this machine a slot.
    else if (session && !netMissionStarting && !lobbyManager->IsGameOnHold())
    {
        // All three are needed: a slot of this machine, that slot connected, and the session
        // started. Until then the check is simply repeated in the next frame.
        const int32_t slot = session->GetSlotByPlayerId(Net_LocalId());
        if (slot >= 0 && session->IsSlotConnected(slot) && session->IsStarted())
            Net_StartMission();
    }
    // All that follows belongs to a running network game. In the menu and the lobby the step ends
    // here, as it does while netExitAsked is set.
    if (!core.networkGame || netExitAsked)
        return;

    // 7: the end of a replay.
    if (core.replay && !netReplayEnded && (!netQueue || netQueue->IsEmpty()))
    {
        // Set before the box is shown, so that the empty queue does not open a new box in each
        // following frame.
        netReplayEnded = true;
        Net_HideWaitBox();
        LogTrace("End of replay");
        if (netEvents)
            netEvents("replayend");
        core.Screens().ShowMessageBoxEx("Msg_HLError", "End of replay", 0, OnReplayEndBoxClosed, false, true);
    }
    // The parts below depend on who acts, and the lobby manager's update may have changed the main
    // machine or the hold.
    Net_RefreshLocalTurn();

    // 9: a battle start once every fighting human confirmed.
    Net_UpdateBattleStart();

    // 10: waiting until every active side reported the start.
    if (netWaitingPlayers && session)
    {
        const bool all = Net_HaveWaitedPlayersReported(session->GetGameSetup().sides);
        if (all)
        {
            // Both lists are emptied so that the next step starts without old reports, and the
            // clock starts afresh for everyone. Waiting is one of the facts of the local turn,
            // hence the refresh right after it.
            netWaitingPlayers = false;
            netStartedPlayers.clear();
            netWaitedPlayers.clear();
            netClock.Reset();
            Net_RefreshLocalTurn();
        }
    }

    // 11: while a player is brought back in, the game holds and says so (a
    // returning machine that still waits for its state shows that instead).
    const bool awaitingState = session && session->IsReturningMachine() && !netReturnStateLoaded;
    // While waiting for players the message is left alone, unless this machine itself was
    // disconnected; in that case it is hidden.
    if (!awaitingState && (!netWaitingPlayers || netLocalDisconnected))
    {
        if (session && lobbyManager->IsGameOnHold() && !netLocalDisconnected)
            Net_ShowWaitMessage(NetSynchronizationText(session->GetReturningPlayerNames()));
        else
            Net_HideWaitMessage();
    }

    // 8: the game state for returning players.
    if (session)
        Net_ServeGameState(*session);

    // 12: players that left or came back.
    Net_WatchConnections();

    // 13: the ordered game messages.
    if (!lobbyManager->IsGameOnHold())
        Net_ProcessGameMessages();
    // Comes after the messages have been applied, because it acts only on an empty queue; asked
    // earlier, it would have to wait another frame.
    Net_FinishLeftRoundEnd();
    core.Tell(WaitPlayerBoxUpdate{});

    // The timers of the mode.
    Net_UpdateTimers(core.frameStep);

    // 15: changes of the acting machine reach the others in this frame.
    Net_RefreshLocalTurn();
    // The refresh above is needed first: messages and timers of this frame may have passed the
    // turn on, and objects must be sent by the machine that acts now.
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP && core.Net_IsLocalTurn())
        core.Net_SendObjectsSync();
}

// ---------------------------------------------------------------------------
// Timers

void CoreNetGame::Net_SendTurnTimerSync(float value, uint32_t mode)
{
    // The timers call this in each frame they run; Take decides which values really go out. Hot
    // seat games use the same timers and end here, having nobody to tell.
    if (!core.networkGame || !netTimerSync.Take(value, mode))
        return;
    uint8_t message[kTurnTimerSyncSize] = {};
    StoreU32LE(message, kNmTurnTimerSync);
    StoreU32LE(message + 4, kTurnTimerSyncSize);
    StoreU64LE(message + 16, Net_LocalId());
    // This machine's id goes in twice: at 16 as the sender, and at 32 as the player whose pause
    // time Net_OnTimerSync sets in the pause mode.
    StoreU64LE(message + 32, Net_LocalId());
    StoreFloat(message, 40, value);
    StoreU32LE(message + 44, mode);
    if (netEvents)
    {
        char line[48];
        std::snprintf(line, sizeof line, "sync %.2f", double(value));
        netEvents(line);
    }
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->SendGameMessage(message);
}

// Counts the world turn down on the machine that acts and ends the turn at zero. Returns true just
// in the call that ends it. The others do not count; they take the value from the syncs.
bool CoreNetGame::Net_UpdateTurnTimer(float dt)
{
    // A limit of 0 or less means turns without a time limit. A running world script stops the
    // clock too, so it cannot be cut off by the end of the turn.
    if (!(core.networkGame || core.IsHotSeatGame()) || core.Turns().worldTurnTimeLimit <= 0.0f ||
        core.IsNetworkWaiting() || core.IsWorldScriptBusy())
        return false;
    if (core.networkGame && !Net_DecideLocalTurn())
        return false;
    // Keeps a used-up timer from ending a turn again before a new time is set.
    if (core.Turns().turnTimeLeft <= 0.0f)
        return false;
    // With 0.01 left and a step of 0.016 this gives -0.006, so the turn ends in this call and no
    // sync is sent for it.
    core.Turns().turnTimeLeft -= dt;
    if (core.Turns().turnTimeLeft > 0.0f)
    {
        Net_SendTurnTimerSync(core.Turns().turnTimeLeft, NET_TIMER_TURN);
        return false;
    }
    // Screens are closed and the world map restored before the turn is passed on, since time can
    // also run out in a town or an inventory.
    core.CloseAllInterfaces("WorldMapInterface");
    core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    if (netEvents)
        netEvents("end-turn");
    core.FinishSideTurn();
    return true;
}

bool CoreNetGame::Net_UpdateBattleTimer(float dt)
{
    if (!(core.networkGame || core.IsHotSeatGame()) || core.IsNetworkWaiting() ||
        (core.networkGame && !Net_DecideLocalTurn()))
        return false;
    // Kept to notice the one step that crosses zero: from 0.02 with a step of 0.05 the timer goes
    // to -0.03 and the battle starts. In the next call the value before is already -0.03, so
    // nothing happens a second time.
    const float before = netBattleTimer;
    netBattleTimer -= dt;
    if (netBattleTimer > 0.0f)
    {
        Net_SendTurnTimerSync(netBattleTimer, NET_TIMER_BATTLE);
        return false;
    }
    if (before > 0.0f)
    {
        // Time is up: the battle starts as if the fight were chosen.
        core.Listener().OnBattleTimerOut();
        core.Battle().WriteBattleSave();
        return true;
    }
    return false;
}

// Gives the pause time left to the side that acts, taken through its controlling side. A hot seat
// game keeps it in the playside, a network game in the lobby's record with the same race name.
// Where neither is found the answer is 0, which Net_UpdatePauseTimer treats as no pause time.
float CoreNetGame::Net_GetPauseTime() const
{
    const MRV_PLAYSIDE* side = core.GetControllingSide(core.GetActivePlayside());
    if (!side)
        return 0.0f;
    if (core.IsHotSeatGame())
        return side->pauseTime;
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    if (!core.networkGame || !session)
        return 0.0f;
    for (const LobbySide& record : session->GetGameSetup().sides)
        if (record.side == side->raceName.GetText())
            return record.pauseTime;
    return 0.0f;
}

void CoreNetGame::Net_UpdatePauseTimer(float dt)
{
    const float pause = Net_GetPauseTime();
    if (pause <= 0.0f || core.IsNetworkWaiting() || (core.networkGame && !Net_DecideLocalTurn()))
        return;
    float left = pause - dt;
    // The others learn each remaining time from this sync. For the end none is sent: their pause
    // is lifted by the next sync of another timer.
    if (left > 0.0f)
        Net_SendTurnTimerSync(left, NET_TIMER_PAUSE);
    else
    {
        // Cut to 0 so that an overshoot, say 0.01 - 0.016, is not stored as a negative time.
        left = 0.0f;
        netPaused = false;
        core.Screens().CloseInterface("PauseBoxInterface");
    }
    // Written back to the place Net_GetPauseTime reads from. In a network game it is stored under
    // this machine's id, which fits because the check above let only the acting machine through.
    if (core.IsHotSeatGame())
    {
        if (MRV_PLAYSIDE* side = core.GetControllingSide(core.GetActivePlayside()))
            side->pauseTime = left;
    }
    else if (MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr)
        session->SetPlayerPauseTime(Net_LocalId(), left);
}

// Keeps the arena's clocks together. The acting machine advances its clock and sends it when
// StepActing says so; the others adjust their time scale to follow.
void CoreNetGame::Net_UpdateTimeSync(float dt)
{
    if (!core.networkGame)
        return;
    if (Net_DecideLocalTurn())
    {
        if (netClock.StepActing(dt))
        {
            uint8_t message[kClockSyncSize] = {};
            StoreU32LE(message, kNmClockSync);
            StoreU32LE(message + 4, kClockSyncSize);
            StoreU64LE(message + 16, Net_LocalId());
            StoreFloat(message, 32, netClock.gameClock);
            if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
                session->SendGameMessage(message);
        }
        return;
    }
    // Without a session or a kernel there is nothing to follow or to steer, so the clock just runs
    // on with the frame time.
    if (!lobbyManager || !lobbyManager->GetMissionLobby() || !g_kernel)
    {
        netClock.gameClock += dt;
        return;
    }
    netClock.baseScale = core.arenaTimeScale;
    const float scale = g_kernel->GetTimeScale();
    // The step also gets the clock of the newest command still waiting in the queue, so the pace
    // can take account of commands not applied yet.
    const float next =
        netClock.StepFollowing(dt, NewestCommandClock(lobbyManager->GetMissionLobby()->GetRoom().stream.processing),
                               scale);
    if (next != scale)
        g_kernel->SetTimeScale(next);
}

// Chooses the timer by game mode. In the world and town modes a pause replaces the turn timer, and
// in the arena the time sync, so the two never count in the same frame.
void CoreNetGame::Net_UpdateTimers(float dt)
{
    if (!core.networkGame && !core.IsHotSeatGame())
        return;
    switch (core.gameMode)
    {
    case MRV_GAME_MODE_WORLD_MAP:
    case MRV_GAME_MODE_TOWN_VIEW:
    case MRV_GAME_MODE_TOWN_UNITS:
    case MRV_GAME_MODE_PARTY_INVENTORY:
    case MRV_GAME_MODE_INVENTORY:
        if (netPaused)
            Net_UpdatePauseTimer(dt);
        else
            Net_UpdateTurnTimer(dt);
        break;
    case MRV_GAME_MODE_ARENA:
        if (netPaused)
            Net_UpdatePauseTimer(dt);
        else
            Net_UpdateTimeSync(dt);
        // A cover decision whose time runs out is declined.
        if (core.coreFlags & 0x20u)
            Net_UpdateArenaTimer(dt);
        // So is a cover request nobody answers in time.
        if ((core.coreFlags & 0x100u) && !netWaitingPlayers)
        {
            // Counts how long the request has gone unanswered. The answering machine has
            // battleTurnTime for its own decision, and 5 more are allowed on top: with a turn time
            // of 30 the cover is declined once the wait passes 35.
            netCoverWait += dt;
            if (netCoverWait > battleTurnTime + 5.0f)
            {
                LogWarning("no answer to the cover request: the cover is declined");
                // The order matters: the flag holds the arena everywhere through coverActive, so
                // it is cleared first, then the local turn is worked out again, and only then is
                // the refusal applied with the right machine acting.
                core.coreFlags &= ~0x100u;
                Net_RefreshLocalTurn();
                core.Battle().ApplyCover(false);
            }
        }
        break;
    case MRV_GAME_MODE_START_BATTLE:
        Net_UpdateBattleTimer(dt);
        break;
    default:
        break;
    }
}
