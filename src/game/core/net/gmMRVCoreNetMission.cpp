// The life of a network mission: every machine loads the same map and gives
// its objects the same network ids, the machine of the first acting side
// starts the first turn, turns pass from side to side with the state of the
// side that acted, the mission ends, and players that leave or come back.

#include "game/core/gmMRVCore.h"
#include "game/core/missions/gmMRVCoreMissions.h"

#include "base/binary_io.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_replay.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"
#include "platform/win32/win_time.h"
#include "scene/zp_scene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// These are the fixed parts of the messages; lists and strings are appended behind them. The start
// turn's last field is the land reference at 68, which takes 8 bytes and so ends at 76.
constexpr uint32_t kStartTurnSize = 76;
constexpr uint32_t kMapCompleteSize = 44;
constexpr uint32_t kActiveSideNeutralsSize = 44;

// Begins a message in a pooled page that the caller must release. The word at offset 32 starts as
// all ones; on arrival Net_ApplyStartTurn and Net_ApplyNextTurn read the message's sequence number
// from there.
NetPage* BeginNumberedPage(uint32_t id, uint32_t size)
{
    NetPage* page = NetPagePool::Global().GetPage();
    NetPagePool::Begin(*page, id, size);
    StoreU32LE(page->data.get() + 32, 0xFFFFFFFFu);
    return page;
}

// Net_StartMission and Net_StartReplay install this as the hook that passes game messages to the
// session. The length is taken from the word at offset 4, so that word must already cover
// everything appended to the message. Without a session the message is dropped.
void SendSessionGameMessage(GMMRVCORE& core, const uint8_t* message)
{
    LobbyInterface* session = core.Net().lobbyManager ? core.Net().lobbyManager->GetSession() : nullptr;
    if (!session)
        return;
    // The session numbers the message in place: a copy is sent.
    std::vector<uint8_t> copy(message, message + LoadU32LE(message + 4));
    session->SendGameMessage(copy.data());
}

// The fallback serves when there is no translator and also when the translation is empty, so with
// a non-empty fallback the caller always has a text to show.
const char* TranslatedOr(const char* id, const char* fallback)
{
    const char* text = g_translate ? g_translate->GetText(id, fallback) : nullptr;
    return text && *text ? text : fallback;
}

} // namespace

// ---------------------------------------------------------------------------
// Mission start

void CoreNetGame::Net_PrepareMissionStart(uint32_t level)
{
    // Resets what the last game left in the journal, the objectives and the path arrows. It has to
    // run before Net_MissionAfterLoad, which loads the map under the difficulty set here.
    Net_CloseScreens();
    netMissionStarting = true;
    LogTrace("Network mission prepare start, difficulty %d\n", int32_t(level));
    // The limit is applied while the value is still unsigned. A level of 7 becomes 3, and so does
    // 0xFFFFFFFF, which would be -1 if it were converted first.
    core.difficulty = int32_t(std::min<uint32_t>(level, 3));
    CoreMissions::MarkMapStart();
    core.ClearPathArrows();
    core.Tell(JournalClear{});
    core.view.Objectives().Clear();
    core.gameKind = 4;
    core.timeOfDay = 1;
}

// Loads the map of the set-up and ties its sides to the session's players. replayArgument allows a
// machine without a side of its own. gameState tells the steps that make units and update map
// objects that a saved game state goes with this start. False means that the mission cannot go on.
bool CoreNetGame::Net_MissionAfterLoad(const LobbyGameSetup& setup, bool replayArgument, bool gameState)
{
    core.networkGame = 1;
    core.Turns().worldTurnTimeLimit = setup.wturntime;
    core.Turns().turnTimeLeft = setup.wturntime;
    // All ones is turned into a timer of 0; converted directly it would become a duration of about
    // 4.29 billion.
    netBattleTimer = setup.battleduration == 0xFFFFFFFFu ? 0.0f : float(setup.battleduration);
    netTimerSync = TurnTimerSync();
    core.Screens().CloseInterface("PauseBoxInterface");
    core.lastFrameTime = GetTickCount();

    const std::string file = setup.map.path;
    LogTrace("Start scene '%s'", file.c_str());
    core.gameType = 4;
    core.gameKind = 4;
    core.missionFile = file.c_str();
    core.turnNumber = 0;
    core.missionVictory = false;
    core.worldScene.Clear();
    if (g_scene)
        g_scene->Clear();
    // An empty path counts as a failed load without asking the scene. The failure is kept in a
    // flag and reported further down, after the sides were looked at.
    const bool loaded = !file.empty() && core.worldScene.LoadScene(file.c_str());
    if (loaded)
    {
        core.worldMapGroup = core.worldScene.SceneGroupId;
        core.worldScene.InitPlaySides();
    }

    // The side set-ups of the session's players.
    const uint64_t local = Net_LocalId();
    std::string localRace;
    for (const LobbySide& record : setup.sides)
    {
        MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(record.side.c_str());
        if (!side)
            continue;
        // The player type is relative to this machine: 1 is its own side, 2 a connected player
        // elsewhere, 0 a side with no connected player. The same side is thus 1 on one machine and
        // 2 on another, so code that must run alike everywhere cannot depend on it.
        if (IsValidNetId(record.playerId) && record.playerId == local)
        {
            side->playerType = 1;
            localRace = side->raceName.GetText();
        }
        else if (IsValidNetId(record.playerId) && record.connected)
            side->playerType = 2;
        else
            side->playerType = 0;
        side->pauseTime = record.pauseTime;
    }
    if (loaded)
    {
        // The order matters: the sides have their player types by now and run their scripts, then
        // the units are made, then the map objects are set up and brought to the current turn.
        for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
            core.worldScene.Sides.Get(i)->RunUnitScript();
        core.worldScene.CreateMapUnits(gameState);
        core.worldScene.InitMapObjects();
        core.worldScene.UpdateMapObjectsTurn(gameState);
    }

    LogTrace("Network mission start as '%s'\n", localRace.c_str());
    // A machine that plays must own one of the sides, as its race name drives the turn and the
    // view. A replay only watches and may go on with an empty name.
    if (!replayArgument && localRace.empty())
    {
        LogError("Fatal for net game");
        Net_Reset();
        core.Screens().ShowMessageBoxById("str_error", "msg_InternalError", 0, -1);
        return false;
    }
    if (!loaded || !core.worldScene.GetHexmap())
    {
        LogError("CoreNetGame::Net_MissionAfterLoad : hexmap not found in scene '%s'", file.c_str());
        return false;
    }
    core.turnNumber = 0;
    core.playerRaceName = localRace.c_str();
    core.worldScene.PlayerSide = localRace.c_str();
    // Numbering starts from zero with empty lists just before the objects are registered. Each
    // machine loaded the same map and walks it the same way, so equal objects get equal ids. A
    // leftover count here would make the id check in Net_MakeActionClass fail.
    netIdCounter = 0;
    netUnits.RemoveAll();
    netActionClasses.RemoveAll();
    core.View().InitDeviceResources();
    core.Missions().sceneStarted = true;
    core.Missions().missionStartPending = false;
    return true;
}

void CoreNetGame::Net_RegisterMissionObjects()
{
    Net_RegisterMapObjects();
}

// Brings the loaded mission onto the screen, at a fresh start or, with returning set, from a
// received or recorded game state. The sides must have their player types, and playerRaceName must
// be set, before it is called.
void CoreNetGame::Net_ShowMissionStart(bool returning)
{
    // The first town of the player's race becomes the selected one; without such a town the
    // selection stays empty.
    core.worldScene.SelectedTownId = ZPUID();
    for (const ZPUID& id : core.worldScene.Towns)
        if (const MRVTOWN* town = MRVTOWN::FromId(id); town && town->side.EqualNoCase(core.playerRaceName.GetText()))
        {
            core.worldScene.SelectedTownId = id;
            break;
        }
    core.View().RenderMinimap();
    core.View().UpdateMinimap(true);
    core.worldScene.LinkUnitsToHexmap();
    core.worldScene.PlaceUnitsOnHexes(true);
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        core.worldScene.Sides.Get(i)->RunUnitScript();
    if (!returning)
        core.AssignNeutralTownsByLand();
    // A returning machine took the sides' explored ground whole with the
    // game state: its view is rebuilt and shown from it, and nothing is
    // explored here that the machines that stayed did not explore.
    bool viewed = false;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (const MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i); side && side->playerType == 1)
        {
            // The explored ground is shown before visibility is updated, so the update works on
            // top of what the side already knew.
            if (returning)
                core.World().ShowExploredGround(*side);
            core.World().UpdateSideVisibility(side->raceName.GetText(), true, !returning);
            viewed = true;
        }
    // Without a side of its own the machine still takes the loaded units'
    // places, or its next view update would see every unit as moved.
    if (returning && !viewed)
        core.World().UpdateSideVisibility(core.GetActiveSideName(), true, false);
    core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    core.Tell(LoadingClose{});
    if (g_kernel)
        g_kernel->SetIntVar("MRVGameMapStart", 0);
    core.loading = false;
}

// Runs on every machine when the lobby starts the game. All of them load the map and register its
// objects; then the machine of the first acting side opens the turn and sends it, while the others
// return and wait for the start-turn message, which Net_ApplyStartTurn handles.
void CoreNetGame::Net_StartMission()
{
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    if (!session)
        return;
    const LobbyGameSetup setup = session->GetGameSetup();
    core.changedSides.RemoveAll();
    Net_PrepareMissionStart(setup.difficultylevel);
    netSendGameMessage = &SendSessionGameMessage;
    if (!Net_MissionAfterLoad(setup, false, false))
        return;
    Net_RegisterMissionObjects();
    Net_WriteLobbyToReturn();
    session->OpenReplayFile(nullptr);
    if (netEvents)
        netEvents("started");

    // The first acting side: the first living side in turn order.
    const CString first = core.worldScene.FindLivingRivalSide(1, false);
    const MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(first.GetText());
    // Its machine sends the first messages, before any turn began.
    netFirstSide = first;
    netLastOrigin = 0;
    // A side of type 0 has no player, so the main machine acts for it. With a first side of type
    // 0, the main machine goes on and every other one stops here.
    const bool mine = side && (side->playerType == 1 ||
                               (side->playerType == 0 && lobbyManager->IsMainMachine(Net_LocalId())));
    if (!mine)
    {
        LogTrace("First turn is NOT mine\n");
        return;
    }
    LogTrace("First turn is mine\n");
    // Init yields a seed, Sync puts the local stream on it, and the same seed goes out with the
    // message. From here on the acting machine and the receivers draw the same random numbers.
    const uint32_t seed = core.gameRandom.Init();
    core.gameRandom.Sync(seed);
    // StartTurn comes before the message, which therefore carries the turn number as it stands
    // after it. Net_ShowMissionStart follows the seeding here and in Net_ApplyStartTurn alike.
    core.Turns().StartTurn(true);
    Net_SendStartTurn(seed);
    Net_ShowMissionStart(false);
    Net_SendWholeState();
    Net_SendMissionStarted();
    Net_OnTurnBegun();
}

// Starts a recorded game through a lobby session of the replay kind. The recording begins either
// at the map's start, where the objects are registered as in a live mission, or from a game state,
// which is applied over the loaded map. Each failure is reported through netEvents when a listener
// is set.
bool CoreNetGame::Net_StartReplay()
{
    if (!lobbyManager)
        Net_StartLobbyManager();
    if (!lobbyManager->CreateLobby(LOBBY_KIND_REPLAY))
    {
        if (netEvents)
            netEvents("error " + lobbyManager->ReplayError());
        return false;
    }
    LobbyInterface* session = lobbyManager->GetSession();
    const LobbyGameSetup setup = session->GetGameSetup();
    core.changedSides.RemoveAll();
    Net_PrepareMissionStart(setup.difficultylevel);
    netSendGameMessage = &SendSessionGameMessage;
    const uint8_t* state = session->GetGameStateRecord();
    // A present state record is passed on as gameState, so that units and map objects are prepared
    // for a saved game and not for a new one.
    if (!Net_MissionAfterLoad(setup, true, state != nullptr))
    {
        Net_Reset();
        if (netEvents)
            netEvents("error Error map name in replay");
        return false;
    }
    if (!state)
        Net_RegisterMissionObjects();
    else
    {
        // The game the recording began from (a machine that returned into a
        // running game records from the state it received): the saved game
        // with its network objects, the game clock and the game's random
        // stream as they were, applied as that machine applied them.
        NetGameState game;
        std::string reason;
        const uint32_t size = LoadU32LE(state + 4);
        bool loaded = ReadGameStateMessage(state, size, game, reason);
        // With save bytes the state is applied whole. Without them it still holds the random
        // stream, so the objects are registered from the map, the stream is set, and the view is
        // shown as for a returning machine.
        if (loaded && !game.bytes.empty())
            loaded = Net_ApplyGameState(state, size);
        else if (loaded)
        {
            Net_RegisterMissionObjects();
            core.gameRandom.SetState(GameStateRandom(game));
            Net_ShowMissionStart(true);
        }
        if (!loaded)
        {
            // The reader fills in a reason when it refuses the record. An empty reason means the
            // record was read but could not be applied, hence the general text.
            LogError("replay game state not loaded: %s", reason.empty() ? "damaged save" : reason.c_str());
            Net_Reset();
            if (netEvents)
                netEvents("error Error in game state in replay");
            return false;
        }
        netLastTurnSequence = game.sequence;
    }
    core.replay = true;
    core.networkGame = 1;
    netReplayEnded = false;
    // This is a pointer into the session's room, not a copy, so the session has to stay alive for
    // as long as the queue is in use.
    netQueue = &session->GetRoom().stream.processing;
    // A replay follows recorded messages. Answering false keeps this machine from taking the main
    // machine's part for sides without a player.
    netIsMainMachine = [] { return false; };
    LogTrace("Replay start");
    if (netEvents)
        netEvents("started");
    return true;
}

// Sends the opening of the mission: turn and acting race, the main seed, a seed for each
// registered unit, the save text of the sides and the land layers. The lists are appended behind
// the fixed part and found through a count and an offset relative to their own field.
void CoreNetGame::Net_SendStartTurn(uint32_t seed)
{
    NetPage* page = BeginNumberedPage(GMMRV_NM_MISSION_START_TURN, kStartTurnSize);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 40, uint32_t(core.turnNumber));
    StoreU32LE(m + 44, uint32_t(RaceIndexOfKey(core.playerRaceName.GetText())));
    StoreU32LE(m + 48, seed);
    const uint32_t units = netUnits.GetCount();
    if (units)
    {
        // Each unit takes two words, its network id and its seed. Appending may move the buffer,
        // so the pointer is fetched again. If the block starts at 76, the word at 56 holds 76 - 52
        // = 24.
        const int32_t at = NetPagePool::AddZeroWords(*page, units * 2);
        m = page->data.get();
        if (at >= 0)
        {
            StoreU32LE(m + 52, units);
            StoreU32LE(m + 56, uint32_t(at - 52));
            for (uint32_t i = 0; i < units; ++i)
            {
                MRVUNIT* unit = MRVUNIT::FromId(netUnits[i]);
                // The sender puts its own unit on the seed it sends, or its stream would part from
                // the receivers'. An id whose unit no longer exists still fills its slot, so the
                // table matches the count written above.
                const uint32_t unitSeed = unit ? unit->random.Init() : 0;
                if (unit)
                    unit->random.Sync(unitSeed);
                StoreU32LE(m + uint32_t(at) + 8 * i, unit ? uint32_t(unit->networkId) : 0xFFFFFFFFu);
                StoreU32LE(m + uint32_t(at) + 8 * i + 4, unitSeed);
            }
        }
    }
    // Every side's save text, as an objects-sync record of kind 3.
    std::vector<std::pair<uint32_t, std::string>> sides;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (const MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            if (const int32_t race = RaceIndexOfKey(side->raceName.GetText()); race >= 0)
            {
                // The texts are gathered first because the table needs the final number of sides.
                // A side whose race has no index is left out, since the index is how the receiver
                // finds the side.
                CString block;
                side->Save(block, false);
                sides.emplace_back(uint32_t(race), block.GetText());
            }
    if (!sides.empty())
    {
        const int32_t at = NetPagePool::AddZeroWords(*page, uint32_t(sides.size()) * 3);
        m = page->data.get();
        if (at >= 0)
        {
            StoreU32LE(m + 60, uint32_t(sides.size()));
            StoreU32LE(m + 64, uint32_t(at - 60));
            for (uint32_t i = 0; i < sides.size(); ++i)
            {
                const uint32_t record = uint32_t(at) + 12 * i;
                // The buffer address is taken anew for each write, as the string appended for the
                // side before may have moved the page. Each record is 12 bytes: the kind, the race
                // index and the string reference.
                StoreU32LE(page->data.get() + record, 3);
                StoreU32LE(page->data.get() + record + 4, sides[i].first);
                if (!NetPagePool::AddStringRef(*page, record + 8, sides[i].second.c_str()))
                    LogWarning("GMMRV_NM_MISSION_START_TURN: the text of side %u does not fit", sides[i].first);
            }
        }
    }
    if (!Net_WriteLandLayers(*page, 68, core.worldScene.LogicMap))
        LogWarning("GMMRV_NM_MISSION_START_TURN: the land layers do not fit in one message");
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

// The receiving end of Net_SendStartTurn. It takes seeds, land and side data from the message,
// then begins the acting side's turn and shows the mission. False means that the message was
// refused.
bool CoreNetGame::Net_ApplyStartTurn(const uint8_t* message, uint32_t size)
{
    uint32_t turn = 0, race = 0, seed = 0, count = 0, first = 0;
    // The race is used as an index into RaceKeys, which is why 6 and above are refused before
    // anything is applied.
    if (!ReadMessageU32(message, size, 40, turn) || !ReadMessageU32(message, size, 44, race) ||
        !ReadMessageU32(message, size, 48, seed) || race >= 6)
    {
        LogWarning("refused GMMRV_NM_MISSION_START_TURN: a field leaves the message");
        return false;
    }
    // The lists are optional. A message shorter than the full fixed part, or one with a zero
    // count, goes on without them; the size test comes first so that the count is not read beyond
    // the end.
    if (size >= kStartTurnSize && LoadU32LE(message + 52) != 0)
    {
        if (!ReadMessageArray(message, size, 52, 8, count, first))
        {
            LogWarning("refused GMMRV_NM_MISSION_START_TURN: its seeds leave the message");
            return false;
        }
        // Units are matched by network id and not by position, and an id that finds no unit here
        // is skipped.
        for (uint32_t i = 0; i < count; ++i)
            if (MRVUNIT* unit = Net_FindUnit(LoadU32LE(message + first + 8 * i)))
                unit->random.Sync(LoadU32LE(message + first + 8 * i + 4));
    }
    uint32_t sideCount = 0, firstSide = 0;
    if (size >= kStartTurnSize && LoadU32LE(message + 60) != 0 &&
        !ReadMessageArray(message, size, 60, 12, sideCount, firstSide))
    {
        LogWarning("refused GMMRV_NM_MISSION_START_TURN: its sides leave the message");
        return false;
    }
    if (size >= kStartTurnSize && LoadU32LE(message + 68) != 0 && !Net_ApplyTerrainSync(message, size, 68))
    {
        LogWarning("refused GMMRV_NM_MISSION_START_TURN: its land layers leave the message");
        return false;
    }
    for (uint32_t i = 0; i < sideCount; ++i)
    {
        const uint32_t record = firstSide + 12 * i;
        const uint32_t sideRace = LoadU32LE(message + record + 4);
        std::string text;
        bool present = false;
        // The record must be of kind 3 with a race below 6. A side that this map lacks, or a
        // record without a text, is passed over without refusing the message.
        if (LoadU32LE(message + record) != 3 || sideRace >= 6 ||
            !ReadMessageString(message, size, record + 8, text, present))
        {
            LogWarning("refused GMMRV_NM_MISSION_START_TURN: side record %u does not read", i);
            return false;
        }
        if (MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(RaceKeys[sideRace]); side && present)
            Net_PutPlaysideData(*side, text.c_str());
    }
    // The main stream is set after the side data is in and before the turn begins, so that random
    // draws made by the turn's start agree with the sender's.
    core.gameRandom.Sync(seed);
    core.turnNumber = ClampTurnNumber(int32_t(turn));
    core.worldScene.BeginSideTurn(RaceKeys[race], core.turnNumber, false);
    core.playerRaceName = RaceKeys[race];
    Net_ShowMissionStart(false);
    Net_SendMissionStarted();
    // The number has to be stored before Net_OnTurnBegun, which reports it together with the
    // round.
    netLastTurnSequence = LoadU32LE(message + 32);
    Net_OnTurnBegun();
    return true;
}

// ---------------------------------------------------------------------------
// Turns

void CoreNetGame::Net_SendWholeState()
{
    if (!Net_IsNetworkGame())
        return;
    // Registered units that left the map are deleted on every machine.
    for (uint32_t i = netUnits.GetCount(); i-- > 0;)
    {
        // The list is walked from its end because deleting a unit can shorten it. A unit is
        // deleted if it is marked removed, is still in the scene's list and has no living holder;
        // one that moved into a holder is kept.
        MRVUNIT* unit = MRVUNIT::FromId(netUnits[i]);
        if (unit && unit->removed && core.worldScene.Units.Find(unit->id) >= 0 && !MRVUNIT::FromId(unit->holder))
        {
            Net_SendDeleteUnit(*unit);
            core.worldScene.DeleteUnit(unit, true);
        }
    }
    // Makes the members of a leader's party and reserve that are not registered yet. They are sent
    // with the leader's id as their holder, so the leader must have been made first. The test
    // against the leader keeps it from being sent as its own member.
    const auto makeParty = [&](MRVUNIT& leader) {
        for (const CDynamicArray<ZPUID>* list : {&leader.partyMembers, &leader.reserve})
            for (const ZPUID& memberId : *list)
                if (MRVUNIT* member = MRVUNIT::FromId(memberId);
                    member && member != &leader && netUnits.Find(memberId) < 0)
                    Net_SendMakeUnit(*member, 0x110, leader.id, nullptr);
    };
    // A copy is walked, so changes to the scene's list while units are being made cannot disturb
    // the loop.
    const CDynamicArray<ZPUID> units = core.worldScene.Units;
    for (const ZPUID& unitId : units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            if (netUnits.Find(unitId) < 0)
                Net_SendMakeUnit(*unit, 0x13, ZPUID(), nullptr);
            makeParty(*unit);
        }
    // Garrison units are reached through their towns and sent with the town as holder. A unit that
    // was already met in the loop above is registered by then and is not made twice.
    for (const ZPUID& townId : core.worldScene.Towns)
        if (MRVTOWN* town = MRVTOWN::FromId(townId))
            for (const ZPUID& unitId : town->garrison)
                if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
                {
                    if (netUnits.Find(unitId) < 0)
                        Net_SendMakeUnit(*unit, 2, town->ownId, nullptr);
                    makeParty(*unit);
                }
    // Marking comes after all units were made, so the one sync at the end covers the new units
    // too, along with the towns and the sides.
    for (const ZPUID& unitId : netUnits)
        core.Net_MarkObjectChanged(unitId);
    for (const ZPUID& townId : core.worldScene.Towns)
        if (MRVTOWN* town = MRVTOWN::FromId(townId))
            core.Net_MarkObjectChanged(town->ownId);
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            core.Net_MarkObjectChanged(side->id);
    core.Net_SendObjectsSync();
}

// Ends the local turn for the other machines. The state goes out first, so that they hold what
// this turn left before the next-turn message starts the new one with a fresh seed.
void CoreNetGame::Net_SendTurnChange(const char* sideRace)
{
    if (!Net_IsNetworkGame())
        return;
    Net_Trace("Turn %d", core.turnNumber);
    Net_SendWholeState();
    const uint32_t seed = core.gameRandom.Init();
    core.gameRandom.Sync(seed);
    Net_SendNextTurn(core.turnNumber, sideRace, seed);
    // Read right after sending, the session's last number is that of the turn message itself.
    // Without a session it is 0.
    LobbyInterface* session = lobbyManager ? lobbyManager->GetSession() : nullptr;
    netLastTurnSequence = session ? session->GetLastSequence() : 0;
}

// Reports a round once, although each side's turn calls it. When turn number 3 begins with 2
// shown, both events go out; the next side's turn in round 3 finds 3 shown and stays silent.
// netLastTurnSequence must be up to date before the call.
void CoreNetGame::Net_OnTurnBegun()
{
    if (core.turnNumber > netRoundShown)
    {
        netRoundShown = core.turnNumber;
        if (netEvents)
        {
            netEvents("round " + std::to_string(core.turnNumber));
            netEvents("turnmessage " + std::to_string(core.turnNumber) + " " + std::to_string(netLastTurnSequence));
        }
    }
}

// Applies a turn change on the machines that did not act, then works out whether the new turn
// belongs to this one.
bool CoreNetGame::Net_ApplyNextTurn(const uint8_t* message, uint32_t size)
{
    uint32_t turn = 0, race = 0, seed = 0, daytime = 0;
    if (!ReadMessageU32(message, size, 40, turn) || !ReadMessageU32(message, size, 44, race) ||
        !ReadMessageU32(message, size, 48, seed) || !ReadMessageU32(message, size, 52, daytime) || race >= 6)
    {
        LogWarning("refused GMMRV_NM_MISSION_NEXT_TURN: a field leaves the message");
        return false;
    }
    Net_Trace("Turn %d", int32_t(turn));
    // The comparison needs the old turn number, so it is made before Net_BeginNextTurn receives
    // the new one.
    const bool grew = int32_t(turn) > core.turnNumber;
    // The mask keeps the time of day within 0 to 3 whatever the message holds: 6 becomes 2.
    core.timeOfDay = int32_t(daytime & 3);
    Net_BeginNextTurn(int32_t(turn), RaceKeys[race], seed);
    core.playerRaceName = RaceKeys[race];
    if (grew)
        core.Turns().RestoreCursor();
    Net_RefreshLocalTurn();
    // When the turn falls to this machine, its clock starts from the full limit, a pause box left
    // open is closed, and the frame time is reset so that the time spent waiting does not count
    // against the turn.
    if (Net_DecideLocalTurn())
    {
        core.Turns().turnTimeLeft = core.Turns().worldTurnTimeLimit;
        netTimerSync = TurnTimerSync();
        core.Screens().CloseInterface("PauseBoxInterface");
        core.lastFrameTime = GetTickCount();
    }
    netLastTurnSequence = LoadU32LE(message + 32);
    Net_OnTurnBegun();
    return true;
}

// Tells the other machines which side controls the neutrals' turn. Without an active side the
// index is -1, which travels as all ones.
void CoreNetGame::Net_SendActiveSideNeutrals()
{
    if (!Net_IsNetworkGame())
        return;
    const MRV_PLAYSIDE* controller = core.GetActivePlayside();
    NetPage* page = BeginNumberedPage(GMMRV_NM_ACTIVE_SIDE_NEUTRALS, kActiveSideNeutralsSize);
    StoreU32LE(page->data.get() + 40,
               uint32_t(controller ? RaceIndexOfKey(controller->raceName.GetText()) : -1));
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

bool CoreNetGame::Net_ApplyActiveSideNeutrals(const uint8_t* message, uint32_t size)
{
    uint32_t id = 0;
    if (!ReadMessageU32(message, size, 40, id))
    {
        LogWarning("refused GMMRV_NM_ACTIVE_SIDE_NEUTRALS: its side leaves the message");
        return false;
    }
    // An unknown side leaves netNeutralsSide as it was, while the side's turn is ended in either
    // case. The name is stored first, so it is in place when EndSideTurn runs.
    if (MRV_PLAYSIDE* side = FindPlaysideByNetId(id, true))
        netNeutralsSide = side->raceName;
    core.worldScene.EndSideTurn();
    return true;
}

// ---------------------------------------------------------------------------
// Mission end

void CoreNetGame::Net_SendMapComplete(const char* winner)
{
    if (!Net_IsNetworkGame())
        return;
    NetPage* page = BeginNumberedPage(GMMRV_NM_MAP_COMPLETE, kMapCompleteSize);
    // A null winner is sent as an empty string.
    NetPagePool::AddStringRef(*page, 40, winner ? winner : "");
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

bool CoreNetGame::Net_ApplyMapComplete(const uint8_t* message, uint32_t size)
{
    std::string winner;
    bool present = false;
    if (!ReadMessageString(message, size, 40, winner, present))
    {
        LogWarning("refused GMMRV_NM_MAP_COMPLETE: its winner leaves the message");
        return false;
    }
    Net_ApplyMapCompleteWinner(winner.c_str());
    return true;
}

// Each machine judges the result for itself: the message names the winning race, and netLocalWin
// is true where that side has player type 1.
void CoreNetGame::Net_ApplyMapCompleteWinner(const char* winner)
{
    const MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(winner ? winner : "");
    // In a battle the neutral race is played by a controlling side, so a neutral win is credited
    // to that side. In other modes the neutral side stays the winner and is replaced by no one.
    if (side && side->race == MRV_RACE_NEUTRAL &&
        (core.gameMode == MRV_GAME_MODE_ARENA || core.gameMode == MRV_GAME_MODE_START_BATTLE))
        side = core.GetControllingSide(const_cast<MRV_PLAYSIDE*>(side));
    // The result is set before the mode changes, so whatever SetGameMode starts can already read
    // it.
    netLocalWin = side && side->playerType == 1;
    core.SetGameMode(MRV_GAME_MODE_MAP_COMPLETE);
}

// ---------------------------------------------------------------------------
// Players leaving and returning

std::string CoreNetGame::Net_PlayerNameOfSide(const MRV_PLAYSIDE& side)
{
    // A side's network id is its race id while the session numbers its
    // players by their slots: the name goes by the side's set-up record.
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    const LobbySide* record = session ? FindSideByName(session->GetGameSetup(), side.raceName.GetText()) : nullptr;
    // The name is empty when there is no session, no record for the side, or no slot in the
    // record.
    return record && record->slot >= 0 ? session->GetPlayerNameBySlot(record->slot) : std::string();
}

// Handles the loss of a player, given by race index. For a remote player the side is handed over
// to type 0 and the journal gets a line; for the local player a message box is shown and the rest
// is skipped.
void CoreNetGame::Net_OnPlayerLeft(int32_t sideId)
{
    bool localLeft = false, actingLeft = false;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i);
        if (!side || RaceIndexOfKey(side->raceName.GetText()) != sideId)
            continue;
        if (side->playerType == 1)
            localLeft = true;
        else
        {
            const std::string name = Net_PlayerNameOfSide(*side);
            std::string line = TranslatedOr("msg_OpponentLeftGame", "%s left the game");
            // A translation without the placeholder is shown as it stands; replacing at npos would
            // throw. With several placeholders the first one is filled.
            if (const size_t at = line.find("%s"); at != std::string::npos)
                line.replace(at, 2, name);
            core.view.Objectives().AddLine(false, "NetDisconnect", line.c_str(), 0xFFFFFFFFu, nullptr);
            // From now on the side counts as one without a player, for which the main machine
            // acts. Outside the arena its units also drop the states they were in.
            side->playerType = 0;
            if (core.gameMode != MRV_GAME_MODE_ARENA)
                for (const ZPUID& unitId : core.worldScene.Units)
                    if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && unit->side.EqualNoCase(side->raceName.GetText()))
                        unit->ResetStates(false);
        }
        actingLeft = actingLeft || core.GetActivePlayside() == side;
        if (netEvents)
            netEvents("left " + std::string(side->raceName.GetText()));
    }
    if (localLeft)
    {
        core.Screens().CloseInterface("FullScreenMessageInterface");
        core.Screens().ShowMessageBoxById("Network", "msg_LocalPlayerLeftGame", 1, -1);
        return;
    }
    // The turn is decided anew only if the side that left was acting. If it now falls to this
    // machine, a pause is lifted, since otherwise the turn taken over would stand still.
    if (actingLeft && Net_DecideLocalTurn() && netPaused)
    {
        netPaused = false;
        core.Screens().CloseInterface("PauseBoxInterface");
    }
    core.Tell(StartBattleRefreshButtons{});
}

// The counterpart of Net_OnPlayerLeft for a remote player: the side goes back to type 2 and the
// journal gets a line. Unit states are not touched.
void CoreNetGame::Net_OnPlayerReturned(int32_t sideId)
{
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i);
        if (!side || RaceIndexOfKey(side->raceName.GetText()) != sideId)
            continue;
        side->playerType = 2;
        const std::string name = Net_PlayerNameOfSide(*side);
        std::string line = TranslatedOr("msg_OpponentReconnectGame", "%s returned to the game");
        if (const size_t at = line.find("%s"); at != std::string::npos)
            line.replace(at, 2, name);
        core.view.Objectives().AddLine(false, "NetDisconnect", line.c_str(), 0xFFFFFFFFu, nullptr);
        if (netEvents)
            netEvents("returned " + std::string(side->raceName.GetText()));
    }
}

// Compares the session's slots with what the game knows and turns changes into calls of
// Net_OnPlayerLeft and Net_OnPlayerReturned. It is meant to be called repeatedly and does nothing
// for slots without news.
void CoreNetGame::Net_WatchConnections()
{
    MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr;
    if (!session)
        return;
    const uint64_t local = Net_LocalId();
    // The records are copied, so the calls made inside the loop cannot change the list being
    // walked. Sides without a slot have no connection to watch.
    for (const LobbySide& record : std::vector<LobbySide>(session->GetGameSetup().sides))
    {
        if (record.slot < 0)
            continue;
        const int32_t sideId = RaceIndexOfKey(record.side.c_str());
        const bool connected = session->IsSlotConnected(record.slot);
        const bool changed = session->TakeSlotLeftFlag(record.slot);
        if (record.playerId == local)
        {
            // The local loss is read from the connection itself and not from the slot's flag.
            // netLocalDisconnected makes sure it is reported once, although the slot stays
            // disconnected on later calls.
            if (!connected && !netLocalDisconnected)
            {
                netLocalDisconnected = true;
                LogTrace("Local client disconnected");
                Net_OnPlayerLeft(sideId);
            }
            continue;
        }
        if (!changed)
            continue;
        // The flag says that something happened and the connection says what: flagged and
        // connected is a return, flagged and not connected is a loss.
        if (connected)
        {
            LogTrace("Client [%llu] reconnected", static_cast<unsigned long long>(record.playerId));
            Net_OnPlayerReturned(sideId);
        }
        else
        {
            LogTrace("Client [%llu] disconnected", static_cast<unsigned long long>(record.playerId));
            Net_OnPlayerLeft(sideId);
        }
    }
}
