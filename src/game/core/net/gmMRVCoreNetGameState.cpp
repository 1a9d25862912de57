// The whole game state of a running network game for a machine that comes
// back into it: written from the running game on a peer (the saved game, the
// last game sequence, the game clock and the game random stream), applied on
// the returning machine, and the per-frame steps that move a returning
// session from the permitted return to the loaded state.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "kernel/zp_random.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_message.h"
#include "net/zp_net_return.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

bool CoreNetGame::Net_CaptureGameState(std::vector<uint8_t>& message, uint32_t sequence)
{
    std::string text;
    if (!core.Saves().SaveGameToBuffer(text, "NetGameState", true))
    {
        LogError("Can't write the game state");
        return false;
    }
    NetGameState state;
    state.sequence = sequence;
    state.clock = netClock.gameClock;
    RANDOM_STATE random;
    core.gameRandom.GetState(random);
    SetGameStateRandom(state, random);
    state.bytes.assign(text.begin(), text.end());
    return BuildGameStateMessage(message, state);
}

namespace {

void ListNetUnit(const ZPUID& id, CDynamicArray<ZPUID>& list, std::set<const MRVUNIT*>& seen)
{
    const MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit || !seen.insert(unit).second)
        return;
    if (unit->networkId != -1)
        list.Add(id);
    for (const CDynamicArray<ZPUID>* members : {&unit->partyMembers, &unit->reserve})
        for (const ZPUID& member : *members)
            ListNetUnit(member, list, seen);
}

bool IsListedNetObject(const CDynamicArray<ZPUID>& list, const ZPUID& id)
{
    for (const ZPUID& listed : list)
        if (listed == id)
            return true;
    return false;
}

} // namespace

void CoreNetGame::Net_RelistNetObjects()
{
    // The loaded objects keep the network ids the serving machine gave them.
    netUnits.RemoveAll();
    netActionClasses.RemoveAll();
    std::set<const MRVUNIT*> seen;
    for (const ZPUID& id : core.worldScene.Units)
        ListNetUnit(id, netUnits, seen);
    for (const ZPUID& id : core.worldScene.Towns)
        if (const MRVTOWN* town = MRVTOWN::FromId(id))
        {
            for (const ZPUID& member : town->garrison)
                ListNetUnit(member, netUnits, seen);
            ListNetUnit(town->leader, netUnits, seen);
        }
    uint32_t highest = 0;
    for (const ZPUID& id : netUnits)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            highest = std::max(highest, uint32_t(unit->networkId));
    for (const CDynamicArray<ZPUID>* objects : {&core.worldScene.MapObjects, &core.worldScene.Towns})
        for (const ZPUID& id : *objects)
            if (const GMMRVActionClass* object = GMMRVActionClass::FromId(id);
                object && object->networkId != -1 && !IsListedNetObject(netActionClasses, id))
            {
                netActionClasses.Add(id);
                highest = std::max(highest, uint32_t(object->networkId));
            }
    netIdCounter = std::max(netIdCounter, highest);
}

bool CoreNetGame::Net_ApplyGameState(const uint8_t* message, uint32_t size)
{
    NetGameState state;
    std::string reason;
    if (!ReadGameStateMessage(message, size, state, reason))
    {
        LogError("refused game state: %s", reason.c_str());
        return false;
    }
    netClock.Receive(state.clock);
    LogTrace("Set game state");
    if (!core.Saves().LoadGame(reinterpret_cast<const char*>(state.bytes.data()), state.bytes.size(), "NetGameState",
                               true))
    {
        LogError("Can't load the game state");
        return false;
    }
    Net_RelistNetObjects();
    // The saved sides are the serving machine's view: who plays which side
    // here comes from the session (a replay's set-up when a replay begins
    // from the state: its watcher plays none).
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
    {
        const uint64_t local = Net_LocalId();
        for (const LobbySide& record : session->GetGameSetup().sides)
            if (MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(record.side.c_str()))
            {
                const bool player = IsValidNetId(record.playerId);
                side->playerType = player && record.playerId == local ? 1 : (player && record.connected ? 2 : 0);
            }
    }
    if (LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr)
        session->OpenReplayFile(message);
    if (const MRV_PLAYSIDE* acting = core.GetActivePlayside())
        core.playerRaceName = acting->raceName;
    core.gameRandom.SetState(GameStateRandom(state));
    Net_ShowMissionStart(true);
    // Go on with what the saved core was doing.
    switch (core.pendingLoad)
    {
    case 1:
        core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        core.pendingLoad = 0;
        core.Saves().LoadArena();
        break;
    case 2:
        core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        core.pendingLoad = 0;
        if (core.Battle().battle.attacker && core.Battle().battle.defender)
            core.SetGameMode(MRV_GAME_MODE_START_BATTLE);
        break;
    case 0: core.SetGameMode(MRV_GAME_MODE_WORLD_MAP); break;
    default: break;
    }
    return true;
}

void CoreNetGame::Net_UpdateReturningSession(MissionLobby& session)
{
    // The return was permitted: the mission is prepared and the main machine
    // asked for this machine's place.
    if (session.state == 2)
    {
        core.Screens().CloseInterface("FullScreenMessageInterface");
        netGameStateHolder.clear();
        netReturnStateLoaded = false;
        Net_PrepareMissionStart(session.GetGameSetup().difficultylevel);
        session.StartReconnect();
    }
    if (!session.WantsGameState() || session.state == 4)
        return;
    if (netGameStateHolder.empty())
    {
        // The game goes on elsewhere; this machine waits for its state.
        if (!netReturnStateLoaded)
            Net_ShowWaitMessage(NetWaitGameStateText());
        return;
    }
    Net_HideWaitMessage();
    core.Screens().CloseInterface("FullScreenMessageInterface");
    const std::vector<uint8_t> holder = std::move(netGameStateHolder);
    netGameStateHolder.clear();
    const uint32_t size = uint32_t(holder.size());
    NetGameState state;
    std::string reason;
    if (!ReadGameStateMessage(holder.data(), size, state, reason))
    {
        LogError("refused game state: %s", reason.c_str());
        return;
    }
    netSendGameMessage = [](GMMRVCORE& core, const uint8_t* message) {
        LobbyInterface* lobby = core.Net().lobbyManager ? core.Net().lobbyManager->GetSession() : nullptr;
        if (!lobby)
            return;
        std::vector<uint8_t> copy(message, message + LoadU32LE(message + 4));
        lobby->SendGameMessage(copy.data());
    };
    if (!Net_MissionAfterLoad(session.GetGameSetup(), false, true) || !Net_ApplyGameState(holder.data(), size))
    {
        LogError("Fatal for net game");
        session.GetRoom().errorText = "net_cant_return_to_game";
        session.state = 4;
        return;
    }
    netMissionStarting = true;
    netReturnStateLoaded = true;
    Net_WriteLobbyToReturn();
    if (netEvents)
        netEvents("loaded " + std::to_string(state.sequence));
    session.OnGameStateLoaded(state.sequence);
}

bool CoreNetGame::Net_IsBattleUnderWay() const
{
    return core.gameMode == MRV_GAME_MODE_ARENA || core.gameMode == MRV_GAME_MODE_START_BATTLE || netBattleStartPending;
}

namespace {

// Seconds between two notices to a player whose asked-for state is held.
constexpr float kStateHeldInterval = 10.f;

} // namespace

void CoreNetGame::Net_ServeGameState(MissionLobby& session)
{
    session.returnsHeld = Net_IsBattleUnderWay() ? 1 : 0;
    if (!session.IsAnyPlayerRequestingState())
    {
        netStateWait.clear();
        netStateHeldTimer = 0.f;
        return;
    }
    // A unit's hit points set on the world map (healing, a battle's result)
    // leave a change record that only a battle works off with its event
    // skills; on the world map nothing answers it and the unit would count
    // as busy for good. Worked off here as the world map does (dropped).
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP && !session.returnsHeld)
        for (const ZPUID& id : core.worldScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id); unit && !unit->attackerRecords.empty() && !unit->applyingEffect)
                unit->ProcessEventSkills();
    // A message begun and not done (an attack that ended the battle runs on)
    // is in the game already but not counted as applied: the returning
    // machine would apply it once more.
    const bool applying = netQueue && !netQueue->IsEmpty() && netQueue->StateAt(0) != 0;
    // Why an asked-for state waits, logged when it changes.
    const char* wait = session.returnsHeld          ? "a battle is under way"
                       : applying                     ? "a game message is being applied"
                       : !session.CanServeGameState() ? "own messages wait for their numbers"
                       : core.CanSaveGame()                ? ""
                       : core.gameMode != MRV_GAME_MODE_WORLD_MAP ? "the game cannot be saved in this mode"
                       : core.worldScriptSuspended || core.saveBlocked ? "a script holds the game"
                       : core.worldScene.IsAnyUnitBusy()          ? "a unit is busy"
                                                             : "the game cannot be saved now";
    if (netStateWait != wait)
    {
        netStateWait = wait;
        if (*wait)
            LogTrace("Game state waits: %s", wait);
        if (netStateWait == "a unit is busy")
            for (const ZPUID& id : core.worldScene.Units)
                if (MRVUNIT* unit = MRVUNIT::FromId(id);
                    unit && (unit->HasRunningFx(true) || !unit->attackerRecords.empty()))
                    LogTrace("   busy: '%s'%s%s", unit->unitId.GetText(), unit->HasRunningFx(true) ? " fx" : "",
                             unit->attackerRecords.empty() ? "" : " strikes");
    }
    if (*wait)
    {
        // A battle may hold the state for longer than the asking machine
        // waits: it is told every few seconds that the state is held.
        netStateHeldTimer -= core.frameStep;
        if (netStateHeldTimer <= 0.f)
        {
            session.SendGameStateHeldToRequesters();
            netStateHeldTimer = kStateHeldInterval;
        }
        return;
    }
    netStateHeldTimer = 0.f;
    // The acting machine's game may hold units it has not announced yet
    // (they reach the others with its next whole state): announced now, they
    // are numbered before the state and the returning machine's copies carry
    // their network ids like everyone else's.
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP && core.Net_IsLocalTurn())
        Net_SendWholeState();
    std::vector<uint8_t> message;
    if (!Net_CaptureGameState(message, session.GetLastAppliedSequence()))
        return;
    session.SendGameStateToRequesters(message.data());
}

std::string CoreNetGame::NetWaitGameStateText()
{
    return FormatTextParams("msg_WaitGameState", nullptr, nullptr);
}

std::string CoreNetGame::NetSynchronizationText(const std::string& names)
{
    // The names go in place of "%1"; a text without that place gets them
    // after it.
    const std::string plain = FormatTextParams("msg_syncronization_mode", nullptr, nullptr);
    if (plain.find("%1") != std::string::npos)
        return FormatTextParams("msg_syncronization_mode", names.c_str(), nullptr);
    return names.empty() ? plain : plain + " " + names;
}

void CoreNetGame::Net_ShowWaitMessage(const std::string& text)
{
    const bool open = core.Screens().IsInterfaceOpen("FullscreenMessageInterface");
    if (open && text == netWaitMessage)
        return;
    if (text != netWaitMessage)
        LogTrace("Wait message: %s", text.c_str());
    netWaitMessage = text;
    // The message's text shows when it opens: an open one opens again (on
    // top of what came since).
    core.Tell(FullscreenMessageSetText{text.c_str()});
    if (open)
        core.Screens().CloseInterface("FullscreenMessageInterface");
    core.ShowInterface("FullscreenMessageInterface", true);
}

void CoreNetGame::Net_HideWaitMessage()
{
    if (netWaitMessage.empty())
        return;
    netWaitMessage.clear();
    core.Screens().CloseInterface("FullscreenMessageInterface");
}
