#pragma once
// The core's network game: the transport service and its notices, the lobby
// manager and the start-up lobby chooser, the network ids and the ordered
// application of numbered game messages, the machine each message comes
// from, the network battle (its start, its unit-state checks and covers),
// the mission start and turns of a network game, the returning player's
// game state, the wait box and wait messages, and the network timers. The
// core owns one (GMMRVCORE::Net()).
//
// Files: gmMRVCoreNet.cpp (transport, unit commands), gmMRVCoreNetArena.cpp
// (checks and covers of a network battle), gmMRVCoreNetIds.cpp and
// gmMRVCoreNetMapObjects.cpp (network ids, objects' synchronisation),
// gmMRVCoreNetApply.cpp and gmMRVCoreNetApplyArena.cpp (ordered
// application), gmMRVCoreNetOrigin.cpp (a message's machine),
// gmMRVCoreNetGame.cpp (lobby manager, notices, frame step, timers),
// gmMRVCoreNetGameState.cpp (returning players), gmMRVCoreNetWaitBox.cpp,
// gmMRVCoreNetMission.cpp (mission start, turns, players leaving and
// returning), gmMRVCoreNetBattle.cpp (a network battle's start).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "net/zp_net_timers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct BattleInfo;
class GameMessageStream;
class GMMRVActionClass;
class GMMRVCORE;
class LobbyChooser;
class LobbyInterface;
class LobbyManager;
class MissionLobby;
class MRVUNIT;
class NetMessageQueue;
class ZP_NET_STEAM;
class GMMRV_LOGIC_MAP;
struct LobbyGameSetup;
struct LobbySide;
struct MRV_PLAYSIDE;
struct MRVSKILL;
struct NetActionClassPart;
struct NetPage;
struct UnitCheckRecord;

class CoreNetGame
{
public:
    explicit CoreNetGame(GMMRVCORE& core);
    ~CoreNetGame();
    CoreNetGame(const CoreNetGame&) = delete;
    CoreNetGame& operator=(const CoreNetGame&) = delete;

    // --- The network game (net/gmMRVCoreNet.cpp) ---
    // Takes the transport service and installs the core's message callback;
    // run once by the constructor.
    void Net_Init();
    // At the end: logs off the lobby server (its last frames drain what is
    // queued) and closes the connections; run by the destructor.
    void Net_Shutdown();
    // The transport service, or null when the kernel has none.
    ZP_NET_STEAM* GetNetService() const { return m_netService; }
    // Whether a network game is under way (the core's network-game flag).
    bool Net_IsNetworkGame() const;
    // Sends a built game message to the players of the network game; nothing
    // outside one. A unit command gets the game clock at offset 48.
    void SendNetworkMessage(uint32_t reserved, uint8_t* message);
    // Every message and notice the transport delivers.
    static void Net_OnMessage(uint32_t type, const uint8_t* message);
    // Unit commands sent after the action was done on this machine (nothing
    // outside a network game, but for the item taken by Net_SendDeleteItem).
    void Net_SendMove(const MRVUNIT* unit, uint32_t hex);
    // On the acting machine: SPENT_SKILL with the points and the skill's
    // name (none without a skill) for a spending already made here.
    void Net_SendSpentSkillCommand(const MRVUNIT& unit, const MRVSKILL* skill, int32_t points);
    // Sends a unit made on this machine that has no network id yet to the
    // other machines (a party member after its leader, a garrison unit with
    // its town, a world-map unit on its hex); false when it cannot be placed.
    bool Net_SendUnknownUnit(MRVUNIT& unit, uint32_t depth);
    // The network pause, not built yet: it tells the listener.
    void Net_SetPause(bool paused);
    void Net_SendInteract(const MRVUNIT* unit, int32_t actionClassNetId);
    void Net_SendDeleteItem(MRVUNIT* unit, const char* item);
    void Net_SendAddEffect(const MRVUNIT* unit, const MRVUNIT* source, int32_t sourceSideNetId, const char* skill,
                           const char* effect, bool resisted, uint8_t param1, uint8_t param2);
    void Net_SendRessurect(const MRVUNIT* unit, const MRVUNIT* other, uint32_t hex, const char* effect);
    void Net_SendSpentUp(const MRVUNIT* unit, uint32_t points);
    // The unit commands of an item used and of a unit's event skills (the
    // units' senders above record them first).
    void Net_SendUseItemCommand(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                                bool flag);
    void Net_SendOnEventSkillsCommand(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                      bool removeMode, const MRVUNIT* other);
    // Where SendNetworkMessage hands a game message in a network game: the
    // lobby session's game-message sending (null: the message goes nowhere).
    void (*netSendGameMessage)(GMMRVCORE& core, const uint8_t* message) = nullptr;
    // --- The arena's unit-state check and cover messages of a network
    // battle (net/gmMRVCoreNetArena.cpp) ---
    // Sends GMMRV_NM_ARENA_NEXT_UNIT for the change code (1, 2, 4, 5); true.
    bool Net_SendUnitDataCheck(int32_t changeCode);
    // Applies a received check: the units' order and values, the active
    // unit, the turn start; each unit whose save text differs is logged.
    void Net_OnUnitDataCheck(int32_t activeNetId, int32_t changeCode, uint32_t count,
                             const UnitCheckRecord* records);
    // The ordered processing's entries: the message read with its checks
    // (a bad one is logged and counts as done) and applied; false from the
    // cover request while this machine takes the decision.
    bool Net_ProcessUnitDataCheck(const uint8_t* message, uint32_t size);
    void Net_SendCoverReq();
    // The player slot that decides the covers of a side's units, and this
    // machine's own slot (-1 when it has none).
    int32_t Net_CoverSideSlot(const MRV_PLAYSIDE& side);
    int32_t Net_CoverLocalSlot();
    bool Net_OnCoverReq(const uint8_t* message, uint32_t size);
    void Net_SendArenaUnitState(bool cover);
    void Net_OnArenaUnitState(const uint8_t* message, uint32_t size);
    bool Net_SendArenaCoverUnit();
    bool Net_UpdateArenaTimer(float frameTime);
    // The arena action timer (seconds, -1 stopped), the battle turn time
    // (the lobby's "aturntime"), the remaining time saved while a cover
    // answer is awaited, the last change code and the turn's start (ms).
    float arenaActionTimer = -1.0f;
    float battleTurnTime = 60.0f;
    float savedActionTime = -1.0f;
    // How long this machine has waited for the answer to its cover request:
    // past the decision's time and a margin the cover counts as declined
    // (a machine that left answers nothing; only this machine acts on it).
    float netCoverWait = 0.0f;
    int32_t unitChangeCode = 0;
    uint32_t arenaTurnStart = 0;
    // What the check and cover messages need of the lobby session, in one
    // place: the network slot of a side and of this machine (-1 without a
    // lobby), the sending of a notice and of the timer sync. Unset, a side's
    // slot is its race id, there is no lobby, notices go where game
    // messages go and no timer sync is sent.
    struct NetArenaLobby
    {
        int32_t (*sideSlot)(GMMRVCORE& core, const MRV_PLAYSIDE& side) = nullptr;
        int32_t (*localSlot)(GMMRVCORE& core) = nullptr;
        void (*sendNotice)(GMMRVCORE& core, const uint8_t* message) = nullptr;
        void (*sendTimerSync)(GMMRVCORE& core, int32_t mode, float remaining) = nullptr;
    };
    NetArenaLobby netArenaLobby;
    ZP_NET_STEAM* m_netService = nullptr;
    bool m_startedNetBackend = false;

    // --- Lockstep: network ids and object synchronisation
    //     (net/gmMRVCoreNetIds.cpp) and the ordered application of numbered game
    //     messages (net/gmMRVCoreNetApply.cpp) ---
    // Network ids: a unit keeps its first id; all answer false outside a
    // network game. A check of the acting machine that fails is fatal.
    bool Net_AddNetUnit(const ZPUID& unit, bool withParty, bool checkActing);
    bool Net_RmNetUnit(const ZPUID& unit);
    bool Net_ReplaceNetUnit(const ZPUID& oldUnit, const ZPUID& newUnit);
    MRVUNIT* Net_FindUnit(uint32_t id) const;
    bool Net_AddNetActionClass(const ZPUID& object, bool checkActing);
    bool Net_RmNetActionClass(const ZPUID& object);
    void Net_AddActionClassHandle(const ZPUID& object);
    GMMRVActionClass* Net_FindActionClass(uint32_t id) const;
    MRV_PLAYSIDE* FindPlaysideByNetId(uint32_t id, bool activeOnly) const;
    // The start of a network mission: the lists and the counter cleared, then
    // every unit (with its party) and every action class of the world map
    // (a town with its leader and units) registered in the same order on
    // every machine.
    void Net_RegisterMapObjects();
    void Net_MarkTreeChanged(const ZPUID& object);
    // Senders of the numbered messages that create and delete objects.
    void Net_SendMakeUnit(MRVUNIT& unit, uint32_t flags, const ZPUID& owner, const char* effect);
    void Net_SendMakeParty(MRVUNIT& leader, uint32_t flags, const ZPUID& owner);
    void Net_SendDeleteUnit(MRVUNIT& unit);
    void Net_SendCleanupDeadUnits(const CDynamicArray<ZPUID>& units);
    void Net_SendTownDestroy(const ZPUID& town, const char* sideRace);
    void Net_SendLightHistoryArea(const MRV_PLAYSIDE& side, uint32_t hex, uint32_t radius, uint8_t flag);
    // The world map's next turn: the turn number, the side whose turn begins
    // and the new seed of the game's stream (sent and applied alike).
    void Net_SendNextTurn(int32_t turn, const char* sideRace, uint32_t seed);
    void Net_BeginNextTurn(int32_t turn, const char* sideRace, uint32_t seed);
    // Appliers (each message's size checked; false: refused, logged).
    bool Net_ApplyObjectsSync(const uint8_t* message, uint32_t size);
    bool Net_MakeUnit(const uint8_t* message, uint32_t size);
    // A received guard taken in by the map object (false: no object).
    bool Net_PlaceGuard(MRVUNIT& unit, GMMRVActionClass* place);
    bool Net_PutUnitData(MRVUNIT& unit, const char* text);
    bool Net_PutPlaysideData(MRV_PLAYSIDE& side, const char* text);
    bool Net_PutActionClassData(GMMRVActionClass& object, const char* text);
    // The world map's land layers (sent at a turn's start) and a map object
    // placed on a hex with its action class; the appliers refuse a layer of
    // another size than the map or a field that leaves the message.
    void Net_SendTerrainSync();
    // One {byte count, self-relative offset} slot per land layer and each
    // layer's bytes appended, the array reference stored at fieldOffset.
    static bool Net_WriteLandLayers(NetPage& page, uint32_t fieldOffset, const GMMRV_LOGIC_MAP& land);
    bool Net_ApplyTerrainSync(const uint8_t* message, uint32_t size, uint32_t fieldOffset = 40);
    void Net_SendMakeMapObject(int32_t hex);
    bool Net_MakeMapObject(const uint8_t* message, uint32_t size);
    // Null when the kind is empty or cannot be made (then the game ends).
    GMMRVActionClass* Net_MakeActionClass(int32_t hex, const NetActionClassPart& part);
    // The unit command's battle sub-commands (skill, effect, teleport,
    // resurrection, event skills, skill spending): the result as for one
    // entry, -1 for a sub-command that is none of them.
    int32_t Net_ApplyArenaUnitCommand(MRVUNIT& unit, uint32_t sub, NetMessageQueue& queue, uint32_t offset,
                                      const uint8_t* message, uint32_t size);
    // A side uncovers an area of the world map.
    bool Net_ApplyLightHistoryArea(const uint8_t* message, uint32_t size);
    // The per-frame runner of the session's pending queue and one entry's
    // application: 0 applied, 1 applied and stop for this frame, 2 wait.
    void Net_ProcessGameMessages();
    int32_t Net_ProcessGameMessage(NetMessageQueue& queue, uint32_t offset);
    // Whether the core applies the numbered message of that id (a unit
    // command: of that sub-command) with a row of its table.
    static bool Net_AppliesGameMessage(uint32_t id, int32_t subCommand = -1);
    // A divergence: "Fatal for net game", the network game state ends and
    // the error box is shown once. Returns true.
    bool Net_Fatal();
    // The session's queue of pending numbered messages (null: no session) and
    // whether the local user is its main machine; set by whoever owns the
    // session.
    NetMessageQueue* netQueue = nullptr;
    std::function<bool()> netIsMainMachine;
    // The session's stream behind netQueue when its messages carry the
    // machine that sent them (null: a replay's or a tool's queue, taken as
    // it is). Each is applied only when that machine may send it now.
    GameMessageStream* netStream = nullptr;
    // The machine whose numbered message was applied or sent here last; a
    // turn handed to a side clears it. It may go on with what it began.
    uint64_t netLastOrigin = 0;
    // The first acting side of the mission, before any turn began.
    CString netFirstSide;
    // Who plays a side and which machine is the main one, for a core that
    // a test or a tool drives without a session (unset: the session's).
    struct NetPlayers
    {
        std::function<bool(const MRV_PLAYSIDE& side, uint64_t machine)> plays;
        std::function<bool(const MRV_PLAYSIDE& side)> gone;
        std::function<bool(uint64_t machine)> isMain;
    };
    NetPlayers netPlayers;
    // Whether the machine may send a numbered message now, seen from here:
    // it goes on with what it sent last, or the rule of the acting machine
    // names it (its own human side, the computer sides and the neutrals'
    // turn for the main machine, in the arena the side of the banner or
    // the active unit).
    bool Net_OriginActs(uint64_t machine) const;
    // Checks the queue's head against its sender; false when it was refused
    // (and taken off the queue).
    bool Net_AdmitHead();
    // Installs the origin check on the session's stream.
    void Net_LinkStream(MissionLobby* session);
    // Every "process @" and id line of the lockstep, besides the log.
    std::function<void(const char*)> netTrace;
    CDynamicArray<ZPUID> netUnits;
    CDynamicArray<ZPUID> netActionClasses;
    uint32_t netIdCounter = 0;
    bool netApplying = false;
    bool netGuard = false;
    bool netUnitWait = false;
    bool netFatalBoxOpen = false;
    bool netNeutralsHanded = false;
    void Net_Trace(const char* format, ...);

    // --- The network game's lobby manager, start-up task, notices, per-frame
    //     step and timers (net/gmMRVCoreNetGame.cpp) ---
    // The lobby manager (made by Net_Init, with or without a transport) and
    // the start-up lobby chooser while it runs.
    std::unique_ptr<LobbyManager> lobbyManager;
    std::unique_ptr<LobbyChooser> netTask;
    // Makes the lobby manager and loads the multiplayer map catalogue.
    void Net_StartLobbyManager();
    // The start modes "Multiplayer" and "Connect": the lobby chooser.
    void Net_StartChooser(bool create, const char* argument);
    // One notice of the transport (Net_OnMessage's work on this core).
    void Net_HandleMessage(uint32_t type, const uint8_t* message);
    void Net_Update();
    // What a blocking load keeps running (the mission loading screen's
    // frame): the transport's receive phase, the lobby manager's step and the
    // Steam callbacks; nothing while a unit command is being applied.
    void Net_ServiceDuringLoad();
    // Sets localTurn by the rule of the acting machine.
    void Net_RefreshLocalTurn();
    bool Net_DecideLocalTurn() const;
    void Net_Reset();
    void Net_CloseScreens();
    // Every open screen's OnNetworkMessage with the notice.
    void Net_NotifyScreens(uint32_t type, const uint8_t* message);
    // The name of the player of a side (empty without a session or player).
    std::string Net_PlayerNameOfSide(const MRV_PLAYSIDE& side);
    void Net_JoinLobby(uint64_t lobby);
    void Net_TryJoin(uint64_t lobby, bool invited);
    void Net_WriteLobbyToReturn();
    // The game state for a returning player (net/gmMRVCoreNetGameState.cpp):
    // ZP_NM_GAME_STATE of this game as it stands, with the last game
    // sequence it contains; and that message applied to this core.
    bool Net_CaptureGameState(std::vector<uint8_t>& message, uint32_t sequence);
    bool Net_ApplyGameState(const uint8_t* message, uint32_t size);
    // The network unit and object lists of a loaded game state, from the
    // network ids the objects carry.
    void Net_RelistNetObjects();
    // A returning session's frame: the mission prepared once the return is
    // permitted, the received game state loaded.
    void Net_UpdateReturningSession(MissionLobby& session);
    // The game state for the players that asked for it, when the game can
    // be saved now and no battle is under way.
    void Net_ServeGameState(MissionLobby& session);
    // A battle is being started or fought. A game saved then holds the
    // battle only as one to start (it begins anew when loaded), not the
    // battle the others are fighting: no game state is written for a
    // returning machine, and the main machine tells it to try again.
    bool Net_IsBattleUnderWay() const;
    // This machine reported a mission start, an arena start or an arena exit
    // and waits until the players in the game now reported the same.
    void Net_BeginWaitForPlayers();
    // The players waited for, noted from the session's side records; and
    // whether each of them still in the game reported.
    void Net_NoteWaitedPlayers(const std::vector<LobbySide>& sides);
    bool Net_HaveWaitedPlayersReported(const std::vector<LobbySide>& sides) const;
    // What the last asked-for game state waited for (empty: nothing).
    std::string netStateWait;
    // Seconds until the asking players are told again that their state is
    // held here.
    float netStateHeldTimer = 0.f;
    // The full-screen message as the wait box of the network game: a
    // returning machine waits for its game state ("msg_WaitGameState"), the
    // others hold the game while a player is brought back in
    // ("msg_syncronization_mode" with the returning players' names).
    // Showing the text shown already does nothing; hiding closes only a
    // message shown here.
    static std::string NetWaitGameStateText();
    static std::string NetSynchronizationText(const std::string& names);
    void Net_ShowWaitMessage(const std::string& text);
    void Net_HideWaitMessage();
    std::string netWaitMessage;
    // The lobby's wait box (creating, joining or searching a lobby, waiting
    // for the answer to a return): the full-screen message with the
    // translated text id and the translated "tips_DontGive" on its button,
    // opened when closed; hiding closes it only while it shows the wait box.
    // Cancelled: the wait box is up and its button was pressed.
    void Net_ShowWaitBox(const char* textId);
    void Net_HideWaitBox();
    bool Net_IsWaitBoxCancelled() const;
    // The lobbies show their wait box through this core (false: no more).
    void Net_InstallWaitBox(bool install);
    bool netWaitBoxShown = false;
    // The full-screen message's text and button caption, and whether its
    // button was pressed since it opened: the screens install them (null:
    // none installed).
    static void (*netFullscreenSetText)(const char* text, const char* caption);
    static bool (*netFullscreenPressed)();
    // The returning machine has loaded the game state it waited for.
    bool netReturnStateLoaded = false;
    void Net_SendMissionStarted();
    void Net_SendArenaStarted();
    // A machine leaving the arena of a battle reports it (delivery 1) and
    // waits until every player left.
    void Net_SendArenaOut();
    // The acting machine's end of a battle (numbered): the others finish
    // their arena when it reaches the head of their queue.
    void Net_SendBattleEnd();
    bool Net_IsBattleHidden() const;
    bool IsActingSideHuman() const;
    // The local user's id (0 without a transport).
    uint64_t Net_LocalId() const;
    // Timers: the sync of the acting machine, the countdowns and the game
    // clock; Net_UpdateTimers is the per-mode dispatch of the frame.
    void Net_SendTurnTimerSync(float value, uint32_t mode);
    bool Net_UpdateTurnTimer(float dt);
    bool Net_UpdateBattleTimer(float dt);
    void Net_UpdatePauseTimer(float dt);
    float Net_GetPauseTime() const;
    void Net_UpdateTimeSync(float dt);
    void Net_UpdateTimers(float dt);
    // A received timer or clock sync (only on a machine that is not acting).
    void Net_OnTimerSync(const uint8_t* message);
    void Net_OnClockSync(const uint8_t* message);
    TurnTimerSync netTimerSync;
    GameClockSync netClock;
    // The turn timer is turnTimeLeft, its length worldTurnTimeLimit.
    float netActionTimer = -1.0f;
    float netBattleTimer = -1.0f;
    bool netPaused = false;
    bool netWaitingPlayers = false;
    bool netMissionStarting = false;
    bool netExitAsked = false;
    bool netLocalDisconnected = false;
    bool netBattleStartPending = false;
    std::vector<uint32_t> netStartedPlayers;
    // The players a wait for the others began with (connected and not being
    // brought back then): only they are waited for.
    std::vector<uint64_t> netWaitedPlayers;
    std::vector<uint8_t> netGameStateHolder;
    // Each side's connection as last seen by the connection watch.
    std::vector<uint8_t> netSlotPresent;
    // What the tools and tests see of the network game ("left 3", ...).
    std::function<void(const std::string&)> netEvents;

    // --- The network mission: start, turns, end, players leaving and
    //     returning (net/gmMRVCoreNetMission.cpp) ---
    void Net_StartMission();
    // The play-back of the replay file (the lobby manager's replay file):
    // the replay lobby is made and loaded, the mission loads from its set-up
    // as a replay (with its game state when it has one), the network-game
    // and replay flags are set and the ordered queue applies its messages;
    // "End of replay" when they are done. False (nothing started) when the
    // file does not load or the map cannot be started.
    bool Net_StartReplay();
    bool netReplayEnded = false;
    void Net_PrepareMissionStart(uint32_t difficulty);
    bool Net_MissionAfterLoad(const LobbyGameSetup& setup, bool replayArgument, bool gameState);
    void Net_RegisterMissionObjects();
    void Net_ShowMissionStart(bool returning);
    void Net_SendStartTurn(uint32_t seed);
    bool Net_ApplyStartTurn(const uint8_t* message, uint32_t size);
    // The acting machine's state as creations, deletions and one objects
    // sync: what its side's turn changed reaches every machine.
    void Net_SendWholeState();
    // The turn passes to the side (the acting machine): its state, a fresh
    // seed and GMMRV_NM_MISSION_NEXT_TURN.
    void Net_SendTurnChange(const char* sideRace);
    bool Net_ApplyNextTurn(const uint8_t* message, uint32_t size);
    void Net_SendActiveSideNeutrals();
    bool Net_ApplyActiveSideNeutrals(const uint8_t* message, uint32_t size);
    void Net_SendMapComplete(const char* winner);
    bool Net_ApplyMapComplete(const uint8_t* message, uint32_t size);
    // The map's end for the winner's side name (the local-win flag, then
    // the map-complete mode), as a received message applies it.
    void Net_ApplyMapCompleteWinner(const char* winner);
    void Net_OnPlayerLeft(int32_t sideId);
    // On the main machine: the end of a round that a player who left began
    // and never finished (the neutrals' turn shown, no next turn sent) is
    // finished here. True when it was.
    bool Net_FinishLeftRoundEnd();
    // Whether this machine is the main machine of the session.
    bool Net_IsMainMachine() const;
    // In a network game: whether the game waits for its peers (all players
    // awaited, the game on hold, or the mission session's wait for players
    // showing at least one whole second); false otherwise.
    bool IsNetworkWaiting() const;
    void Net_OnPlayerReturned(int32_t sideId);
    void Net_WatchConnections();
    // A new round reported to netEvents ("round T", then "turnmessage T SEQ"
    // with the game sequence of the message that began it).
    void Net_OnTurnBegun();
    int32_t netRoundShown = 0;
    uint32_t netLastTurnSequence = 0;
    bool netLocalWin = false;
    CString netNeutralsSide;

    // --- The network battle: the start handshake, the party layouts, the
    //     retreat and the arena start on every machine
    //     (net/gmMRVCoreNetBattle.cpp) ---
    // The acting machine: the battle record to every machine (after an
    // objects sync), then the confirmation opened.
    void Net_SendStartBattle(const BattleInfo& record);
    bool Net_ApplyStartBattle(const uint8_t* message, uint32_t size);
    // The battle-start pending flag and the two confirmations (the
    // controlling sides of attacker and defender, none confirmed).
    void Net_OpenStartBattle();
    // The local player fought on the start-battle screen.
    void Net_SendArenaReady();
    // The local player retreated on the start-battle screen.
    void Net_SendStartBattleRetreat();
    // The acting machine's retreat: every machine reopens the world map.
    void Net_SendRetreatBattle();
    bool Net_ApplyRetreatBattle();
    // The local battle party's places (a machine that does not act).
    void Net_SendArenaPartyLayout();
    // The GMMRV_NM_ARENA_PARTY_LAYOUT notice of the leader's party.
    std::vector<uint8_t> Net_BuildPartyLayout(const MRVUNIT& leader) const;
    // Records of 16 bytes: {unit id, two party places, 1 party / 0 reserve}.
    void Net_ApplyPartyLayout(const std::vector<uint8_t>& layout);
    // A received layout kept for the attacker's or the defender's party.
    void Net_OnPartyLayout(const uint8_t* message, uint32_t size);
    // A confirmation of the side playing in the sender's slot.
    void Net_OnArenaReady(uint64_t sender);
    void Net_OnStartBattleRetreat();
    // Whether every battle confirmation is given (unknown and computer
    // sides count as given).
    bool Net_BattleConfirmed() const;
    // The acting machine starts the arena once everyone confirmed.
    bool Net_StartArenaBattle(BattleInfo& record);
    bool Net_ApplyArenaIn(const uint8_t* message, uint32_t size);
    // Step 9 of the frame: the pending battle start on the acting machine.
    void Net_UpdateBattleStart();
    // The lobby the screens see follows the lobby manager's session: the
    // screens install the receiver (null: none installed).
    static void (*netScreensLobby)(LobbyInterface* lobby);
    void Net_LinkScreensLobby();
    LobbyInterface* netScreensLobbyShown = nullptr;
    std::vector<uint8_t> netAttackerLayout;
    std::vector<uint8_t> netDefenderLayout;
    bool netLocalBattleAnswered = false;

private:
    GMMRVCORE& core;
    friend struct CoreNetApply;
};
