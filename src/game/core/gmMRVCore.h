#pragma once
// The game core: the single game object, the kernel's start entity
// "GMMRVCORE". It owns both game scenes and the game databases, steps the
// game once per frame, switches the game modes and owns the parts of the
// game, each a class of its own folder reached through an accessor: the
// battle (Battle(), and acting in battle, Actions()), the network game
// (Net()), the saved games (Saves()), the screens (Screens()), the view,
// the one part that draws (View()), what the player keeps (Kept()), the
// world map (World()), the mission scripts' commands (Script()), the sound
// (Sound()), the game turns and the time of day's lighting (Turns()) and
// the start modes and the mission life cycle (Missions()). The
// scene reaches it only through SceneGame, the units through UnitGame, the
// GUI through GuiGame and WidgetGame.
//
// What it does is told, in order, to its listener (GameListener) when one
// is attached, so tools and tests can see it.
//
// Files: gmMRVCore.cpp (construction, Init, destruction, cursors, lookups),
// gmMRVCoreUpdate.cpp (frame update, kernel events), gmMRVCoreModes.cpp
// (game modes, towns), gmMRVCoreUnitServices.cpp (the units' requests),
// gmMRVCoreSceneRequests.cpp (the scene's requests), gmMRVCoreSelection.cpp
// (sides, selection, targeting state, trade), gmMRVCoreControl.cpp (who
// controls a side or a unit).

#include "game/core/gmMRVGameListener.h"
#include "game/core/battle/gmMRVBattleActions.h"
#include "game/core/battle/gmMRVBattleInfo.h"
#include "game/core/battle/gmMRVCoreBattle.h"
#include "game/core/missions/gmMRVCoreMissions.h"
#include "game/core/net/gmMRVCoreNet.h"
#include "game/core/profiles/gmMRVCoreProfiles.h"
#include "game/core/saves/gmMRVCoreSaves.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "game/core/screens/gmMRVCoreScreens.h"
#include "game/core/script/gmMRVCoreScript.h"
#include "game/core/sound/gmMRVCoreSound.h"
#include "game/core/turns/gmMRVCoreTurns.h"
#include "game/core/view/gmMRVCoreView.h"
#include "game/core/world/gmMRVCoreWorldMap.h"
#include "game/core/world/gmMRVWorldMapHud.h"
#include "game/scene/gmMRVTown.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "hexmap/zp_hexmap_arena.h"
#include "gui/game/zp_widget_game.h"
#include "gui/gui_game.h"
#include "kernel/zp_array.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_random.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "net/zp_net_timers.h"
#include "script/zp_parser.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AchievementList;
class NetMessageQueue;
class GameMessageStream;
struct NetPage;

// The action-class part of a placed map object as a network message carries
// it: kind name (empty: the object has none), network id, name, description
// name, map-object profile name and save text.
struct NetActionClassPart
{
    std::string kind;
    uint32_t id = 0;
    std::string name;
    std::string description;
    std::string profile;
    std::string text;
};
class LobbyManager;
class LobbyInterface;
class LobbyChooser;
struct LobbyGameSetup;
class MissionLobby;
struct LobbySide;
class CameraController;
class SteamStats;
class UserProfiles;
class ArenaCamera;
class ArenaCameraWorld;
class CampaignList;
class GameDatabases;
class GENERAL_TEXTURE;
class ZP_GRAPHICS;
class ZP_ATTRIBUTES;
class gmMRVEffectManager;
class GMMRV_INTERFACE;
class GMMRVActionClass;
class MESSAGE;
class MRVUNIT;
class PathArrows;
class ArenaBanner;
class ArenaOpponentCore;
class GMMRVLOGIC;
struct MRVEFFECT;
struct UnitCheckRecord;
struct MRVITEM;
struct MRVSKILL;
struct MRVSPELL;
struct MRVUNITDESC;
struct VideoNotification;

// The plain callback every screen and the core's own panels get: it passes
// the window event to the live core's command handler (0 without a core).
int32_t CoreCommandCallback(int32_t window, int32_t code, int32_t control, intptr_t value);
intptr_t CoreWindowCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value);

// The event parser's keywords of "cam_shake" and "grasswave".
enum MRVEVENTPARSER_TOKEN : int32_t
{
    MRVEVENTPARSER_AMP = 50,
    MRVEVENTPARSER_TIME = 51,
    MRVEVENTPARSER_RADIUS = 52,
    MRVEVENTPARSER_SPEED = 53,
};

// The parameters of a camera shake or a grass wave read from an event text.
struct CoreEventParams
{
    float amplitude = 1.0f;
    float time = 1.0f;
    float radius = 10.0f;
    float speed = -1.0f;
};

// What the map's building level limit asks of a building profile.
struct MRVBUILDINGLEVEL
{
    bool disabled = false;
    bool locked = false;
    int32_t level = 0;
};

constexpr float kCoreMaxFrameStep = 1.0f;
// The message of a message box's answer to its result window.
constexpr uint32_t GMMRV_MSGBOX_ANSWER = 7012;

class ZP_NET_STEAM;

class GMMRVCORE final : public ZP_MEL_OBJECT, public SceneGame, public GuiGame, public WidgetGame
{
public:
    GMMRVCORE();
    ~GMMRVCORE() override;
    GMMRVCORE(const GMMRVCORE&) = delete;
    GMMRVCORE& operator=(const GMMRVCORE&) = delete;

    // The core's state stays open to its owners, the tools and the tests;
    // the units, the scene and the computer opponent read it by its getters.
    using UnitGameState::gameMode, UnitGameState::timeOfDay, UnitGameState::difficulty,
        UnitGameState::sceneStartKind, UnitGameState::turnNumber, UnitGameState::gameKind,
        UnitGameState::battleFinishState, UnitGameState::applyingReceivedCommand, UnitGameState::replay,
        UnitGameState::autoGameMode, UnitGameState::unitsLevelCap, UnitGameState::databases,
        UnitGameState::unitDescDatabase, UnitGameState::itemDatabase, UnitGameState::shipDatabase,
        UnitGameState::mapObjectDatabase, UnitGameState::gameRandom, UnitGameState::worldMapGroup,
        UnitGameState::arenaGroup, UnitGameState::worldmapRunSpeed, UnitGameState::instantMove,
        UnitGameState::cursorHex, UnitGameState::godMode, UnitGameState::suppressBubbles,
        UnitGameState::networkGame, UnitGameState::localTurn, UnitGameState::activeUnit, UnitGameState::sideHuman,
        UnitGameState::attackWithoutMove, UnitGameState::rightClickInfo, UnitGameState::coverUnit,
        UnitGameState::arenaCamera;

    // The live game core, or null before its construction and after its
    // destruction.
    static GMMRVCORE* Get();

    // --- The entity (gmMRVCore.cpp, gmMRVCoreUpdate.cpp) ---
    bool Init() override;
    int32_t Process(int32_t phase) override { return Update(phase); }
    const char* GetKind() override { return "entity"; }
    // The frame step; always 0.
    int32_t Update(int32_t phase);
    // The kernel's broadcast events.
    void OnEvent(const char* eventName, MESSAGE& message);
    bool SetAllowOpponentLeaderTrack(bool allow)
    {
        allowOpponentLeaderTrack = allow;
        return true;
    }
    bool SetAllowPlayerLeaderTrack(bool allow)
    {
        allowPlayerLeaderTrack = allow;
        return true;
    }
    bool GetAllowOpponentLeaderTrack() const { return allowOpponentLeaderTrack; }
    bool GetAllowPlayerLeaderTrack() const { return allowPlayerLeaderTrack; }

    // Who watches the game: the requests, screen calls, sounds and events
    // go to it; null detaches. An adopted listener belongs to the core and
    // goes at Init, as does the one a new core starts with (see
    // SetListenerMaker); the started game keeps none unless its program
    // attaches one.
    void AttachListener(GameListener* listener);
    void AdoptListener(std::unique_ptr<GameListener> listener);
    GameListener* GetListener() const { return m_listener; }
    GameListener* GetOwnListener() const { return m_ownListener.get(); }
    // The attached listener, or a silent one.
    GameListener& Listener() const;
    // What every new core starts with a listener of (null: none).
    using ListenerMaker = std::unique_ptr<GameListener> (*)();
    static void SetListenerMaker(ListenerMaker maker);

    // The view: everything that draws (the minimap, the cursors, the HUD
    // pieces) and the calls into the graphics service.
    CoreView& View() { return view; }
    const CoreView& View() const { return view; }

    // --- Cursors and small services (gmMRVCore.cpp) ---
    // An index at or above the cursor count changes nothing.
    void SetCursor(int32_t cursor) override { view.SetCursor(cursor); }
    void ResetCursor();
    void PreloadUnitFx(const CDynamicArray<ZPUID>& units, bool preload);
    bool IsGodModeUnit(const MRVUNIT* unit) const;
    bool IsWithinMapLevelLimit(const MRVBUILDINGLEVEL* profile) const;
    // The text of a "cam_shake" or "grasswave" event into the parameters:
    // each name is followed by its number, with or without "=" between
    // ("amp = 2", "amp 2"); false (after the warning) when the text does not
    // parse, with the parameters as they were.
    bool ParseEventParams(const char* text, bool grassWave, CoreEventParams& params);
    // The settings a constructed core read.
    float GetArenaTimeScale() const { return arenaTimeScale; }
    float GetWorldmapRunSpeedSetting() const { return worldmapRunSpeed; }
    int32_t GetNeutralTownUpgradeTurn(uint32_t index) const;
    // The steps of a game turn's end (gmMRVCoreTurns.cpp; each tells the
    // listener first): every land guardian of a side that is not the
    // neutrals gains its turn's experience; every town that is not a capital
    // counts a turn towards its next level, and the side that holds one that
    // rose hears of it on the status line when it is played here.
    void GiveLandGuardianExperience();
    void AnnounceTownUpgrades();

    // --- Services of the screens, the units and the frame update
    //     (gmMRVCoreSmallServices.cpp) ---
    // Whether the world map takes the player's input: no world-map quest
    // script suspended, no script holding the game, no screen fade, the
    // scene input on, no screen holding the camera and no script camera.
    bool IsWorldMapInputFree() const;
    // In a network game: the game is held (here or by the session), waits
    // for its peers, or the mission lobby's wait for players shows at least
    // a whole second.
    bool IsNetworkWaiting() const;
    // The capital of the side (null: the acting side) among its towns the
    // world map lets the side see; null without one.
    MRVTOWN* GetTown(const char* sideName) const;
    // Sound on or off (the options' "no sound" inverted): the sound
    // service, the world map's land sounds and the music follow.
    void SetSoundEnabled(bool on);
    bool IsSoundEnabled() const { return soundEnabled; }
    // The battle log's line of a skill used on a target, and the skill's
    // name over the target.
    void LogSkillUse(const MRVUNIT* target, const MRVUNIT* caster, const char* skill);
    // A unit of 1 hit point the core makes once: the town screens' holder
    // of an empty slot.
    ZPUID GetPlaceholderUnitId();
    // A unit took another's place: the cover unit and the computer
    // opponent's trees follow.
    void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId) override;

    // --- Game modes (gmMRVCoreModes.cpp) ---
    void SetGameMode(int32_t mode) override;
    bool IsCurrentPlaySideHuman() const;
    bool IsCurrentSideComputer() const;
    bool ShowMainMenu(bool show);
    bool OpenTown(const ZPUID& unitId, MRVTOWN* town, bool openScreens);
    bool OpenTownOfUnit(const ZPUID& unitId, bool openScreens);
    // A town's visit by the local player's unit (UnitRequests).
    bool OpenTownScreens(const ZPUID& unitId, const ZPUID& townId) override;
    // A unit reached a town held against it: the battle's AttackTown.
    bool StartTownAttack(const ZPUID& unitId, const ZPUID& townId) override
    {
        return combat.StartTownAttack(unitId, townId);
    }
    bool LeaveTown(const ZPUID& unitId, bool selectOnMap);
    bool IsHotSeatGame() const override { return gameType == 2; }
    // In a network battle, whether neither battle side is played here.
    bool Net_IsForeignBattle() const override;

    // --- Sides, selection and targeting (gmMRVCoreSelection.cpp) ---
    // The acting side: in the arena the side of the arena's active unit,
    // elsewhere the world map's side of its current side name.
    MRV_PLAYSIDE* GetActivePlayside() const override;
    // Its name, "" when there is none (never null).
    const char* GetActiveSideName() const;
    // The local player's side: the observed side in a replay; in a hot-seat
    // game the acting side unless a computer side acts; else the world
    // map's first side of type 1.
    MRV_PLAYSIDE* GetPlayerPlayside() const override;
    // The world map's first side of that race (null for 6 and above).
    MRV_PLAYSIDE* GetPlaysideByRace(int32_t race) const;
    // By race name (a null name: the player race name).
    MRV_PLAYSIDE* GetPlaysideByRaceName(const char* name) const override;
    MRV_PLAYSIDE* FindPlaysideByName(const char* name) const;
    // A statistic of the side of that race name (the acting side for null):
    // false for a slot outside 0..44; else true, the slot set when the side
    // exists.
    bool SetSideStatistic(const char* sideName, int32_t index, int32_t value);
    int32_t GetRaceIdByName(const char* name) const override { return ::GetRaceIdByName(name); }
    bool GetActiveUnitId(ZPUID& out) const;
    // The units' view of it: the arena's active unit in a battle, else the
    // selected unit.
    ZPUID GetActiveUnitId() const override;
    MRVUNIT* GetActiveUnit() const;
    bool SetSceneSelection(const ZPUID& id, bool flag);
    MRVUNIT* GetArenaActiveUnit() const override;
    bool GetOpenTownId(ZPUID& out) const;
    bool SetOpenTownId(const ZPUID& id);
    // Whether the town screens' town may trade in its shop: false without a
    // town; a town without a leader refuses with a box (its answers go to
    // the window of the context).
    bool CanOpenShop(int32_t context);
    // The living placed units of the side in the world map (mode 2) or the
    // arena (mode 3); false and none in other modes.
    bool CollectSceneObjects(CDynamicArray<ZPUID>& out, const char* sideName, bool aliveOnly, bool exploredOnly) const;
    // Hides or shows the scene of the mode; the world-map and battle steps
    // are suspended while hidden.
    void SetSceneHidden(bool hidden);
    // Places the units of the current scene on their hexes again.
    void ReplaceUnitsOnHexes();
    // The map control: returns the value before; the camera takes input only
    // with the control on, no screen holding it and no focus on a unit.
    bool SetCameraControl(bool enabled);
    // The targeting state: a skill to aim.
    void BeginSkillTargeting(const MRVSKILL* skill);

    // --- Side control (gmMRVCoreControl.cpp) ---
    // The side whose player commands the side's units now: in modes 3 and 9
    // the neutrals' controller for the neutral side when one is set.
    MRV_PLAYSIDE* GetControllingSide(MRV_PLAYSIDE* side) const;
    bool IsLocalSide(const MRV_PLAYSIDE* side) const override;
    bool IsRemoteSide(const MRV_PLAYSIDE* side) const;
    bool IsComputerSide(const MRV_PLAYSIDE* side) const;
    bool IsLocalUnit(const MRVUNIT* unit) const;
    bool IsRemoteUnit(const MRVUNIT* unit) const;
    bool IsComputerUnit(const MRVUNIT* unit) const;
    bool IsLocalUnit(const ZPUID& unit) const override;
    bool IsComputerUnit(const ZPUID& unit) const override;
    // Whether the local player may act for the side now.
    bool IsControlledSide(const MRV_PLAYSIDE* side, bool useActiveSide) const;
    bool IsNetworkOrHotseat() const { return networkGame != 0 || gameType == 2; }
    bool IsNetworkOrAnyHotseat() const { return networkGame != 0 || gameType == 2 || gameType == 3; }

    // --- Turns (game/core/turns) ---
    // A new game turn, the end of a side's turn, the next-side lock, the
    // turn timer and the difficulty rows.
    CoreTurns& Turns() { return turns; }
    const CoreTurns& Turns() const { return turns; }
    int32_t GetComputerIncomePercent() const override { return turns.GetComputerIncomePercent(); }
    int32_t GetRespawnPercent() const override { return turns.GetRespawnPercent(); }
    CoreTurns turns{*this};
    // The sides whose resources changed in a network game's turn.
    CDynamicArray<ZPUID> changedSides;
    MRV_PLAYSIDE* cachedPlayerSide = nullptr;
    // The side a replay shows, null outside replays.
    MRV_PLAYSIDE* replaySide = nullptr;
    // The targeting state.
    int32_t targetingKind = 0;
    int32_t mapTargetingMode = 0;
    const MRVSKILL* chosenSkill = nullptr;
    const MRVSPELL* chosenSpell = nullptr;
    ZPUID pendingTarget;
    bool focusFlag = false;
    // --- Start modes and the mission life cycle (game/core/missions) ---
    CoreMissions& Missions() { return missions; }
    const CoreMissions& Missions() const { return missions; }

    // --- Saved games (game/core/saves) ---
    CoreSaves& Saves() { return saves; }
    const CoreSaves& Saves() const { return saves; }
    // The pending battle after a load: 0 none, 1 the arena, 2 the
    // start-battle screen.
    int32_t GetLoadedBattleState() const { return pendingLoad; }

    // --- The sound (game/core/sound) ---
    // The music, the units' voices and the interface sounds.
    CoreSound& Sound() { return audio; }
    const CoreSound& Sound() const { return audio; }
    CoreSound audio{*this};

    // --- Side icons and side logic (gmMRVCoreSideLogic.cpp) ---
    // Appends a side's icon (the side name in lower case).
    void SetPlaySideIcon(const char* sideName, const char* icon);
    bool GetPlaySideIcon(const char* sideName, CString& icon) const override;
    // The computer opponent's owner and tree of a side (gmMRVCoreSideLogic.cpp).
    void InitSideLogic(MRV_PLAYSIDE& side) const override;
    // The acting side's tree drawn (AI debug view) and stepped (computer side
    // or auto-play) in the world-map step.
    void StepSideLogic();
    // The AI debug view alone, for a frame that draws its scene after the
    // step (the tool's headless frames).
    void DrawSideLogicDebugView();
    // The computer opponent's requests go to the running core (installed
    // with the first side tree).
    static void InstallLogicWorldGame();
    // A computer-played side ends its turn: autosave, end of turn, the wait
    // cursor.
    void FinishSideTurn();
    // Auto-play (F6): the trees play the local side on the world map and
    // the battle opponent its units in battle.
    void SetAutoGameMode(bool on);
    // Under auto-play nobody answers the start-battle screen: the pending
    // battle is fought (alone only; a network game keeps its confirmations).
    void StepAutoPlayStartBattle();

    // --- The screens (game/core/screens) ---
    // The screen registry and stack, the notices, the message boxes, the
    // camera lock, the screen fade, the window commands and key bindings.
    CoreScreens& Screens() { return screenStack; }
    const CoreScreens& Screens() const { return screenStack; }
    // What the units and the GUI ask of the screens.
    bool ShowInterface(const char* name, bool force) override { return screenStack.ShowInterface(name, force); }
    void ShowInterface(const char* name, int32_t arg) override { screenStack.ShowInterface(name, arg != 0); }
    void CloseAllInterfaces(const char* spare) override { screenStack.CloseAllInterfaces(spare); }
    bool IsMouseOverInterface() const override { return screenStack.IsMouseOverInterface(); }
    intptr_t TellScreen(const ScreenNoticeCall& call) override { return screenStack.TellScreen(call); }
    void ShowMessageBox(const char* caption, const char* text, int32_t type) override
    {
        screenStack.ShowMessageBox(caption, text, type);
    }
    void OnNotify(const char* name) override { screenStack.OnNotify(name); }
    // The scenes, the map signs and textures and the status window released
    // at shutdown.
    void ReleaseGameData();
    // Whether the game may be saved now, by game mode.
    bool CanSaveGame() const;

    // --- The game state ---
    UnitMap& WorldMap() override { return worldScene; }
    UnitMap& ArenaMap() override { return arenaScene; }

    CString GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc) const override;
    bool IsUnitBuildingMissing(const char* sideName, const char* profile) const override;
    // The description a unit of the side upgrades to: a land guardian's next
    // guardian, else what the side's capital builds from the building that
    // provides it (builtOnly: only built buildings); empty for none.
    CString GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc, bool builtOnly) const;
    void SetUnitUpgrade(const char* from, const char* to);
    // The kept veteran of that unique name (empty: any) and profile (empty:
    // any).
    bool FindVeteranUnit(ZPUID& out, const char* name, const char* descriptionId) const override
    {
        return kept.FindVeteranUnit(out, name, descriptionId);
    }
    void TakeVeteranUnit(const ZPUID& unit) override { kept.TakeVeteran(unit); }

    // What the player keeps (game/core/profiles): the user profiles, the
    // campaigns, the achievements, the Steam bridge and the veterans.
    CoreProfiles& Kept() { return kept; }
    const CoreProfiles& Kept() const { return kept; }
    bool CreateUnit(const char* profile, ZPUID& out, bool loadScene = false, bool noVeteran = false,
                    bool storyVeteransOnly = false) override;
    ZPUID FindUnitByName(const char* textId) const override;

    // --- The units' requests (gmMRVCoreUnitServices.cpp) ---
    void SelectUnit(const ZPUID& unit, bool flag) override;
    void ShowBattleMessage(const char* font, uint32_t colour, const float* position, const char* text) override;
    void PlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume) override
    {
        audio.PlayUnitVoice(unit, voiceEvent, volume);
    }
    void ShowActionHint(const char* text) override;
    void Net_SendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag) override;
    void Net_SendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells) override;
    void Net_MarkObjectChanged(const ZPUID& id) override;
    void Net_SendObjectsSync() override;
    // In a battle on the acting machine: the attack goes to the others as
    // PROCESSATTACK with the attacker's draws so far, so that every machine
    // strikes the same blow from the same point of the attacker's stream.
    void Net_SendUnitAttack(const MRVUNIT* unit, int32_t hex) override;
    void Net_SendUnitRetreat(const MRVUNIT* unit) override;
    void Net_SendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                         bool flag) override;
    void UpdateTurnQueueForUnit(const ZPUID& unit, int32_t initiativeChange) override;
    void RevertMorph(const ZPUID& replaced) override;
    void KillSummonedUnits(const ZPUID& summoner) override;
    void CountKillStatistics(const char* sideName, const MRVUNIT* victim) override;
    bool UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex) override;
    void Net_SendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                               bool removeMode, const MRVUNIT* other) override;
    void LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit) override;
    void LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount) override;
    void ArenaPrintf(const char* text) override;
    // Outside the arena always; in the arena not while the battle is unseen
    // or hidden, else when ArenaShowBattleMessageAlways is set or the
    // arena's messages are not switched off.
    bool CanShowBattleMessage() const override;
    void AddResource(MRV_PLAYSIDE* playside, int32_t resource, int32_t amount) override;
    MRVUNIT* ReplaceByMorph(MRVUNIT& replaced, const char* profile) override;
    // Deletes the kept morph copies whose morph was reverted.
    void DeleteEndedMorphs();
    void CheckTriggers(const ZPUID& unit) override;
    // The world map's trade button refreshed when a local human acts.
    void RefreshTradeButton();
    void ShowMoveRange(const MRVUNIT& unit, int32_t points) override;
    void ShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points) override;
    void ClearPathArrows() override;
    bool SummonUnit(const char* profile, const char* sideName, int32_t hex) override;
    bool SummonMapObjectUnit(const char* profile, const char* sideName, int32_t hex, float angle) override;
    void AddZone(const char* name, const CDynamicArray<uint32_t>& cells);
    bool IsHexInZone(const char* name, int32_t hex) const override;
    void SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value) override;
    // The same with attributes the quests read with the event ("killer").
    void SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value,
                         const ZP_ATTRIBUTES* attributes);
    void PlayInterfaceSound(int32_t event, float volume) override { audio.PlayGEISSound(event, volume); }
    void PlayGEISSound(int32_t event, float volume) override { audio.PlayGEISSound(event, volume); }
    void ResetCoverForActivation() override;
    CDynamicArray<ZPUID> netSyncUnits;
    void QueueNetworkSync(const ZPUID& unit) override;
    UnitGame& Game() override { return *this; }
    void ShowItemInfo(const ZPUID& item, const ZPUID&, int32_t) override { RecordItemInfo(item); }
    void RecordItemInfo(const ZPUID& item);
    bool RequestCover(MRVUNIT& attacker, int32_t hex) override;
    void ChooseCoverUnit(MRVUNIT& attacker, int32_t hex) override;
    const MRVITEM* usedItem = nullptr;
    const MRVITEM* GetUsedItem() const override { return usedItem; }
    void SetUsedItem(const MRVITEM* item) override;
    void ResetTargeting() override;
    void ClearTargeting() override;
    void OnUnitEvent(const MRVUNIT& unit, const char* eventName, MESSAGE& message) override;
    ZPUID casterBones;
    int32_t FindFirstHexInHostileZone(const CDynamicArray<uint32_t>& hexes, const MRVUNIT& unit) override;
    void AddGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                       float speed) override;
    // What map objects ask: achievement progress and the target of the
    // screen they open (gmMRVCoreUnitServices.cpp).
    void SetInterfaceTarget(const char* screen, const ZPUID& object) override;
    void SetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer) override;
    // The shop screen's message: a shop of the world map, its type, the
    // buyer's id.
    void SendShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer);
    // The found-items box for what the unit received (item names, or
    // "@resource amount"): only for a unit of a side played here while this
    // machine acts, outside the automatic game, when a local human plays
    // now. An open box takes the names behind the one it shows.
    void ShowGetItem(const MRVUNIT* unit, const CDynamicArray<CString>& items);
    // One given item, the box bringing the world map back when it closes.
    void ShowGetItemForUnit(const MRVUNIT& unit, const char* item);
    // The credits video, played by the graphics service's video player.
    void PlayCreditsVideo();
    // A video in the game mode given (11 a script's, 12 a mission's): the
    // world map hidden, the music stopped and every screen closed first;
    // false when the video cannot start (the rest has happened).
    bool PlayVideo(int32_t mode, const char* name,
                   void (*callback)(void* user, int32_t code, const VideoNotification* record), void* user);
    // The world map's camera (game mode 2) or the arena's (mode 3) shaken
    // by the amplitude for the seconds given; nothing in other modes.
    void CameraShake(const Vector3& amplitude, float seconds);
    // The test keys' messages on the arena screen (as the game writes them:
    // "God Mode On"); the world-map or arena camera shaken by lastShake
    // for lastShakeTime (gmMRVCoreUpdate.cpp).
    void ShowTestKeyMessage(const char* text);
    void ShakeCamera(bool arena);
    // A unit a script deletes is deleted on the other machines too
    // (gmMRVCoreUnitServices.cpp).
    void SendDeletedUnit(MRVUNIT& unit) override;

    // --- The map objects', towns', scene's and effects' requests
    //     (gmMRVCoreSceneRequests.cpp) ---
    // Each tells the listener, then does what the game has for it.
    void Net_SendMapObjectParty(const MRVUNIT& leader, const GMMRVActionClass& place, int32_t reason) override;
    void Net_SendMapObjectInteract(const MRVUNIT& unit, const GMMRVActionClass& object) override;
    void Net_ForgetMapObject(const ZPUID& object) override;
    void Net_AddLoadedMapObject(const GMMRVActionClass& object) override;
    void CleanupDeadUnitsOfZone() override;
    void CleanupDeadUnitsOfSideTurn() override;
    // A side's turn begins in the world-map scene (gmMRVCoreSceneRequests.cpp).
    void ForgetCachedPlayerSide() override { cachedPlayerSide = nullptr; }
    void PlayModeMusic() override;
    void ShowSideTurnView(const MRV_PLAYSIDE& side) override;
    bool AreUnitDecisionsHeld() const override;
    void ShowFoundItems(const MRVUNIT& unit, const CDynamicArray<CString>& items) override;
    void CountAchievement(int32_t type, int32_t count) override;
    void ReportDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                             const GMMRVActionClass& dungeon) override;
    void UpdateFogAfterLandChange() override;
    void CountSideTown(const char* sideName, int32_t delta) override;
    void CountSideBuilding(const char* sideName) override;
    void RefreshWorldMapAfterBuild() override;
    void ReportTownAttack(const MRVUNIT& unit, const GMMRVActionClass& town) override;
    void Net_SendTownDestroyed(const GMMRVActionClass& town, const char* sideName) override;
    void ReportDebugPrint(int32_t x, int32_t y, const char* text) override;
    // The frame blocks for the time (the arena scheme's saved line stays up).
    void HoldFrame(int32_t milliseconds) override;
    void Net_ReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to) override;
    void ForgetMorphUnit(const MRVUNIT& unit) override;
    void ForgetNetUnit(const ZPUID& unit) override;
    void ReportUnitOrder(const MRVUNIT& unit, bool attack) override;
    void SetQuestGameMode(int32_t mode) override;
    void SetQuestMissionVictory(bool victory) override;
    void SetQuestSaveBlocked(bool blocked) override;
    void ChooseResurrectHex(const MRVUNIT& unit, const char* effect, const MRVSKILL* skill) override;
    void ChooseTeleportHex(const MRVUNIT& unit, const char* fx, const MRVSKILL* skill) override;
    // The world map's scene gives the orders.
    void OrderUnitActionOn(MRVUNIT& actor, MRVUNIT& target, bool value1, bool value2) override;
    void OrderUnitAttackOn(MRVUNIT& attacker, MRVUNIT& target, int32_t hex, bool value1, bool value2) override;
    void ShowReceivedItem(const MRVUNIT& unit, const char* item) override;
    void ReportUnitAttackSent(const MRVUNIT& unit, int32_t hex) override;
    void ReportAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                          const CDynamicArray<ZPUID>& targets) override;
    void PlayUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume) override;
    void ReportUnitFadeOut(const MRVUNIT& unit, float seconds) override;
    void Net_SendUnitPass(const MRVUNIT& unit) override;
    void CloseScreensForMapObject() override;
    const MRVSKILL* GetSkillAwaitingTarget() const override { return targetingKind == 2 ? chosenSkill : nullptr; }
    void PlayMapObjectFX(const char* fx, int32_t hex) override;
    void RefreshMinimap() override;
    void Net_SendPickUp(const MRVUNIT& unit, const GMMRVActionClass& object) override;
    void CountPickedItem(const char* sideName) override;
    void AddChangedShop(const ZPUID& shop) override;
    void PlayUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed) override;
    void PlayUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent) override;
    void SetUnitOverrideShader(const MRVUNIT& unit, const char* shader) override;
    void ReportFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target) override;
    void ReportScriptOperation(const char* operation, const std::vector<QuestCallArg>& args) override;
    // The pause buttons of the battle screens ask for the network game's
    // pause.
    void Net_RequestPause();

    // --- The world map (game/core/world): its step and clicks, spells, camera
    // and the sides' view ---
    CoreWorldMap& World() { return world; }
    const CoreWorldMap& World() const { return world; }
    CoreWorldMap world{*this};
    // What the world-map HUD reaches: the minimap, the fog mode, the map
    // camera (installed for the HUD when the core is made).
    CoreWorldMapHud worldMapHud{*this};

    bool AttackGuard(MRVUNIT& guard, MRVUNIT& unit, GMMRVActionClass* object) override
    {
        return combat.TryAttack(guard, unit, false, false, object);
    }

    // The selected unit's world-map skill cast on another unit, done by the
    // world map.
    bool CastSpellOnUnit(MRVUNIT* target, const MRVSKILL* skill) override
    {
        return world.CastSpellOnUnit(target, skill);
    }

    // --- Mission-script command targets (game/core/script) ---
    // What the quest scripts' commands do in the core; the status line is
    // the units' request too.
    CoreScript& Script() { return script; }
    const CoreScript& Script() const { return script; }
    bool ShowStatusLine(const char* text) override { return script.ShowStatusLine(text); }
    CoreScript script{*this};
    // --- Unit life events, creation and triggers (gmMRVCoreUnits.cpp) ---
    void CleanupDeadUnits();
    void UpdateUnitsToMap(const CDynamicArray<ZPUID>& units);
    void CheckSideDestroyed();
    // The running battle's third flag as the core keeps it.
    bool battleFlag3 = false;
    // The random-loot chance per difficulty.
    float randomLootChance[3] = {0.5f, 0.5f, 0.5f};
    void DropLoot(MRVUNIT& unit, bool randomLoot) override;
    // A unit made and placed on a world-map hex; with the summon flag only on
    // a free hex (else the selected unit's voice event 13 and false), and
    // the unit carries "summon_suicide_wm".
    bool SummonWorldUnit(const char* profile, const char* sideName, int32_t hex, const float (&rotation)[3],
                         ZPUID& out, bool summonFlag, const ZPUID& summoner);
    void FadeInUnit(const ZPUID& unit, float seconds);
    void AddLandGuardian(MRVUNIT& unit);

    // --- Fog, resources and map queries (gmMRVCoreFog.cpp) ---
    // The fog an effect opens, opened by the world map.
    void OpenFog(int32_t hex, int32_t radius) override { world.OpenFog(hex, radius); }
    // Resource index 0..7 of the side's resource records.
    bool AddResourceToSide(const char* sideName, int32_t index, int32_t amount);
    bool AddResource(const char* sideName, const char* resource, int32_t amount);
    // Neutral towns without garrison or leader go to the race of their land.
    bool AssignNeutralTownsByLand();
    // The zone names of the object type on (or covering) the hex, of the
    // world map in mode 2 and the arena in mode 3.
    bool GetHexZoneNames(int32_t hex, CDynamicArray<CString>& out) const;
    bool IsHexInZone(int32_t hex, const char* zone) const;
    MRV_PLAYSIDE* GetCurrentPlayside() const;

    // --- The battle (game/core/battle) ---
    CoreBattle& Battle() { return combat; }
    const CoreBattle& Battle() const { return combat; }
    // The view (game/core/view): the minimap, the cursors, the path arrows,
    // the floating battle texts, the objectives and the turn-timer panel.
    CoreView view{*this};

    // --- Acting in battle (game/core/battle/gmMRVBattleActions.h) ---
    // An effect's arena summon: the active unit's point choice.
    void ChooseSummonArea(const char* profile, const char* effect) override { arena.ChooseSummonArea(profile, effect); }

    // --- Members, in the game's order ---
    MelHandle handle;
    ZPUID deathFxUid;
    ZP_PARSER eventParser;
    bool allowOpponentLeaderTrack = true;
    bool allowPlayerLeaderTrack = true;
    // Mirrors bNoSound inverted.
    bool soundEnabled = true;
    std::unique_ptr<MRVUNIT> placeholderUnit;
    ZPUID projectorUid;
    bool actionsSuspended = false;
    bool cursorHeld = false;
    CString playerRaceName;
    GMMRV_ARENA_SCENE arenaScene{false, "Battle Arena"};
    GMMRV_ARENA_SCENE worldScene{true, "Worldmap"};
    bool missionVictory = false;
    std::unique_ptr<gmMRVEffectManager> ownEffects;
    std::unique_ptr<GameDatabases> ownDatabases;
    CDynamicArray<int32_t> startWindows;
    bool selectionParked = false;
    ZPUID parkedSelection;
    CString missionFile;
    bool gameLoading = false;
    CString briefingName;
    int32_t statusWindow = -1;
    bool screensClosing = false;
    // No message box takes the error of a broken game data or mod set: it
    // was logged once and is not asked again.
    bool modErrorBoxMissing = false;
    float mapScreenDelay = -1.0f;
    ZPUID loadingScreenUid;
    uint32_t coreFlags = 0x86;
    bool debugToggle = false;
    // The AI debug view: the acting side's logic tree drawn on the world map.
    bool aiDebugView = false;
    MRV_PLAYSIDE* neutralsController = nullptr;
    bool cameraControlEnabled = false;
    bool scriptedCamera = false;
    // Set by the battle screens when no scripted camera runs: the world-map
    // camera's saved view is put back (once) when its control is given back.
    bool freeCamera = false;
    // The world map's quest scripts are suspended (a dialog or a scripted
    // scene runs): only the popup screens open.
    bool worldScriptSuspended = false;
    bool gameRunning = true;
    bool saveBlocked = false;
    bool deathFxDone = true;
    ZPUID arenaBackPanel;
    ZPUID arenaLoadingText;
    int32_t pendingLoad = 0;
    // The start modes and the mission life cycle.
    CoreMissions missions{*this};
    // The saved games: writing, reading, the battle in the save.
    CoreSaves saves{*this};
    // The battle: its set-up, the arena, its turns and end, and its log.
    CoreBattle combat{*this};
    BattleActions arena{*this};
    BattleActions& Actions() { return arena; }
    const BattleActions& Actions() const { return arena; }
    uint32_t lastFrameTime = 0;
    float frameStep = 0.0f;
    CDynamicArray<ZPUID> deleteQueue;
    // The side icons of the arena list: side name (lower case) and icon.
    std::vector<std::pair<CString, CString>> playSideIcons;
    // The header of the mission scene being started.
    SaveInfo saveInfo;
    // The network layer's flag of a joined lobby.
    bool netJoined = false;
    // What the player keeps: profiles, campaigns, achievements, veterans.
    CoreProfiles kept{*this};
    bool loading = false;
    bool loadingTransition = true;
    RANDOM random{"core"};
    RANDOM randomFree{"core_free"};
    bool gameplayTestKeys = false;
    int32_t gameType = 0;
    bool useGEUS = false;
    float arenaTimeScale = 1.0f;
    bool mapSpots = false;
    // The skip and credits flags.
    bool videoSkipped = false;
    bool creditsShown = false;
    // The intro's fade timer, the last camera shake and grass wave.
    float introFade = 0.3f;
    float lastShake[3] = {0.0f, 0.0f, 0.0f};
    float lastShakeTime = 0.0f;
    CoreEventParams lastGrassWave;
    // A mission briefing is shown and waits for its end.
    bool briefingPending = false;
    // No help screen is open (cleared while the video help shows).
    bool helpClosed = true;
    // The neutral side is played by the computer (saved as
    // "ai_neutrals_control").
    bool aiNeutralsControl = false;
    float IntroFadeOpacity() const;

    // The network game (net/gmMRVCoreNet.h).
    CoreNetGame& Net() { return net; }
    const CoreNetGame& Net() const { return net; }
    MRVUNIT* FindNetUnit(uint32_t id) override;
    CoreNetGame net{*this};
    // The screens: the registry, the open stack, the message boxes.
    CoreScreens screenStack{*this};

private:
    friend class CoreMissions;
    friend class CoreNetGame;
    friend class CoreScreens;
    // The first step of the frame update after the clock: the step in
    // seconds, the difference of the millisecond clock read unsigned and
    // held at one second.
    float AdvanceClock();
    void WorldMapStep();
    void WorldMapTail();
    void ModeStep();
    void TestKeys();
    void ShowModErrorBox();
    void DestroyQueuedUnits();
    bool IsWorldScriptBusy() const;
    void ShowStatusWindow(bool show);
    void ClearFloatingTexts();
    void UpdateMapSpots();
    void CloseWindows(CDynamicArray<int32_t>& windows);

    GameListener* m_listener = nullptr;
    std::unique_ptr<GameListener> m_ownListener;
    int32_t m_neutralTownUpgrade[5] = {0, 4, 8, 16, 32};
    // The morph copies the game keeps; one that a scene deleted meanwhile
    // (a death, a banishment) no longer resolves and is not deleted again.
    std::vector<ZPUID> m_morphs;
    std::vector<std::pair<CString, CString>> m_upgrades;
    std::vector<std::pair<CString, CDynamicArray<uint32_t>>> m_zones;
};

// What a side of the lord type pays of a spell's cost: lord type 0 pays
// 70 % rounded to a multiple of 5, the others the whole cost.
int32_t GetWorldSpellCharge(int32_t lordType, int32_t cost);

// The level of a random loot item of the type (rune, potion or gem) for a
// party of the weight.
int32_t GetRandomLootLevel(int32_t itemType, int32_t partyWeight);
// A free cell of the list for a summon placed by chance (rand() x count /
// 32768 over the free cells); -1 when no cell is free.
int32_t ChooseFreeSummonHex(const GMMRV_ARENA_SCENE& scene, const CDynamicArray<uint32_t>& cells);

// The setting iDifficultyLevel when it exists and lies in 0..2, else the
// default.
int32_t GetDifficultyLevel(int32_t defaultLevel);

// A file name with repeated path separators collapsed.
CString CollapseSeparators(const char* path);

// Opens the item information screen for the item profile's id.
void ShowItemInfo(const ZPUID& item, const ZPUID& second, int32_t arg);

// The program's restart without arguments that the box of a broken game data
// or mod set asks for when it closes; the program installs it, tests their
// own. Null: the request is dropped.
using RestartRequestHook = std::function<void()>;
void SetRestartRequestHook(RestartRequestHook hook);
