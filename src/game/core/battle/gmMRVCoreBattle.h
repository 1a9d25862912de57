#pragma once
// The core's battle: the arena list and the choice of an arena and of its
// loading picture, the arena options, the battle's set-up from an attack to
// the pending battle, the arena's start and exit, the battle camera, the
// arena's turn loop, cover in battle, the battle end with its experience,
// the battle opponent, and the battle log with its lines sent to the arena
// screen. The core owns one (GMMRVCORE::Battle()).
//
// Files: gmMRVArenaList.cpp (the arena list, the arena's choice, the arena
// options), gmMRVCoreBattleSetup.cpp (the set-up), gmMRVCoreArena.cpp (the
// arena's start and exit), gmMRVCoreArenaCamera.cpp (the battle camera),
// gmMRVCoreArenaLoop.cpp (the turn loop), gmMRVCoreCover.cpp (cover),
// gmMRVCoreBattleEnd.cpp (the battle end and the experience table),
// gmMRVCoreBattleOpponent.cpp (the battle opponent), gmMRVBattleLog.cpp (the
// log lines and the hit and heal texts).

#include "game/core/battle/gmMRVBattleInfo.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArenaBanner;
class ArenaCamera;
class ArenaCameraWorld;
class ArenaOpponentCore;
class GMMRVActionClass;
class GMMRVCORE;
class GMMRVLOGIC;
class MRVTOWN;
class MRVUNIT;

class CoreBattle
{
public:
    explicit CoreBattle(GMMRVCORE& core);
    ~CoreBattle();
    CoreBattle(const CoreBattle&) = delete;
    CoreBattle& operator=(const CoreBattle&) = delete;

    // --- The arena list (gmMRVArenaList.cpp) ---
    // The arena list "system\DEDOziziVi.ini": the arenas (emptied before the
    // read), battle music, loading pictures, side icons (appended in file
    // order), daytime lighting, the music table (replaced after a successful
    // read), the difficulty rows and the town defence effects. False with a
    // log line when the file cannot be read.
    void ReadArenaList();
    bool ReadArenaList(const char* fileName);
    // The scene file of an arena for the race name and land type (the code
    // and time only when given); the first arena, with the error lines, when
    // none matches.
    CString SelectArena(const char* playside, const char* landType, int32_t* code, const char* time);
    // The loading picture of an arena for the unit's side and arena type.
    bool ArenaSplashScreen(const ZPUID& unitId, int32_t arenaType);
    void ReadArenaOptions();
    void WriteArenaOptions();
    // The arena list's tables.
    std::vector<MRVARENAENTRY> arenaList;
    std::vector<CString> battleMusic;
    std::vector<MRVARENASPLASHSIDE> arenaSplashes;
    std::vector<CString> townDefenceEffects;

    // --- Cover (gmMRVCoreCover.cpp) ---
    // The candidates of the active unit leaving hexLeft (-1 with the attack
    // flag: striking where it stands), the choice and its end.
    bool RequestCover(MRVUNIT& unit, int32_t hexLeft, bool attack);
    bool CollectCoverCandidates(CDynamicArray<ZPUID>& out, MRVUNIT& unit, int32_t hex, int32_t hexLeft,
                                bool attack) const;
    bool ChooseCoverUnit(MRVUNIT* active);
    void FinishCover(bool accept);
    void ClearCoverCandidates();
    void ApplyCover(bool accept);
    bool StartCoverStrike();
    void ClearCoverState();
    CDynamicArray<ZPUID> coverCandidates;
    uint32_t coverCursor = 0;
    ZPUID declinedCoverUnit;
    // The units that covered or declined in this turn.
    CDynamicArray<ZPUID> coveredThisTurn;

    // --- The battle's experience by side (gmMRVCoreBattleEnd.cpp) ---
    struct BattleExpEntry
    {
        CString side;
        int32_t experience = 0;
    };
    void ClearBattleExp();
    void AddBattleExp(const char* sideName, int32_t amount);
    int32_t GetBattleExp(const char* sideName) const;
    CString SaveArenaBattleExp() const;
    CDynamicArray<BattleExpEntry> battleExp;

    // --- Battle set-up (gmMRVCoreBattleSetup.cpp) ---
    // The attack of a unit on another (a town's when either stands in one),
    // with the attacker's two attack flags and the map object whose guardian
    // fights; true when a battle started or was resolved.
    bool TryAttack(MRVUNIT& target, MRVUNIT& attacker, bool flag1, bool flag2, GMMRVActionClass* guard = nullptr);
    // A unit reached a town held against it: AttackTown; a unit the
    // computer plays gives up its movement when no battle could start.
    bool StartTownAttack(const ZPUID& unitId, const ZPUID& townId);
    // The garrison battle, then the battle against the garrison's leader.
    bool AttackTown(MRVTOWN& town, MRVUNIT& attacker);
    // Taken over by an "On Attack" quest, resolved at once, or made the
    // pending battle (game mode 9, or the fight at once for a duel).
    bool OnAttack(BattleInfo& record);
    bool IsBattleAutoResolved(const MRVUNIT* attacker, const MRVUNIT* defender) const;
    bool AutoResolveBattle(BattleInfo& record);
    // The race name of the human side drawn to command the neutral party,
    // empty when none.
    CString ChooseNeutralsController(const BattleInfo& record);
    const CString& ChooseBattleArena();
    bool HasBattleParties() const;
    bool CanRetreatFromBattle() const;
    bool IsLocalPlayerInBattle() const;
    void RetreatFromBattle();
    // Leaves the start battle: both parties take part again, the garrison
    // leader goes home, mode 2, the pending battle cleared.
    void CancelStartBattle();
    // The fight: the battle save, then the arena (or the network's
    // hand-shake).
    void WriteBattleSave();
    void BeginPendingBattle();
    bool GetBattleResultUnit(ZPUID& first, ZPUID& second) const;
    void RestoreGarrisonLeader(int32_t hex);
    // The race, arena kind ("plane", "water", "town", "dungeon"), arena
    // type, neutral-town number and daytime name of a map node.
    void GetArenaParams(uint32_t node, int32_t& race, CString& kind, int32_t& type, uint32_t& neutralTown,
                        CString& daytime) const;
    bool LoadBattleArena(const char* arenaFile, MRVUNIT* attacker, MRVUNIT* defender, int32_t node);
    // The one call that loads the arena scene for a battle.
    bool LoadArenaField(const char* arenaFile, int32_t race, int32_t arenaType, MRVUNIT& attacker, MRVUNIT& defender);
    // The objects the arena's field generator placed for the running battle.
    CDynamicArray<HexArenaPlacement> arenaFieldObjects;
    // The pending battle and what the battle set-up keeps.
    BattleInfo battle;
    // The two parties of the pending battle, its arena's scene file and the
    // race name of its winner.
    ZPUID battleAttacker;
    ZPUID battleDefender;
    CString arenaFile;
    CString battleWinner;
    int32_t battleHex = -1;
    int32_t lastArenaType = 0;
    ZPUID battleGuardObject;
    CString battleGuardSide;
    ZPUID garrisonLeaderId;
    // The last automatic battle's winner and loser (unique names).
    CString autoBattleWinner;
    CString autoBattleLoser;
    bool battleLoaded = false;
    int32_t gridMode = 2;
    int32_t initiativeDecrement = -1;

    // --- The arena: start and exit (gmMRVCoreArena.cpp), the turn loop
    // (gmMRVCoreArenaLoop.cpp), the battle end and its experience
    // (gmMRVCoreBattleEnd.cpp) ---
    void LogStartBattle(BattleInfo& record);
    // True when the arena runs (game mode 3); a failed load leaves the
    // parties on the world map in mode 2.
    bool StartArena(BattleInfo& record);
    // The arena's battle state from its start, game mode 3, the world map's
    // screen closed and its scene hidden.
    void EnterArenaMode();
    // Back on the world map after an arena that could not be loaded (why, or
    // null, goes to the log line).
    void FailArenaLoad(const char* why);
    // The FX manager told that the battle's field is shown or left: it keeps
    // the main light the arena starts with, so that its casting fades come
    // back to that light and leave it as it was.
    void TellFxArenaEnter();
    void TellFxArenaLeave();
    void ExitArena();
    void ShowArenaSplash(const char* arenaName, MRVUNIT* attacker, MRVUNIT* defender);
    // Where the units of both parties go back to when the battle is over:
    // their world-map hex, position and facing (a battle's start, and a
    // battle restored from a save, whose unit blocks carry them).
    void RememberArenaWorldPlaces(MRVUNIT* a, MRVUNIT* d);
    void CenterArenaCamera(bool reset);
    // The battle camera: made with the first battle and kept; bound to the
    // battle's units (by their place in battleUnits).
    ArenaCamera& CreateArenaCamera();
    // The battle camera reset (mirrored for a local human defender), kept in
    // the arena map's camera bounds and aimed at their centre.
    void AimArenaCamera(bool mirrored);
    // The battle camera's frame step in game mode 3: its view applied over
    // the battle's units, unless the battle runs unseen.
    void UpdateBattleCamera();
    // The arena options the battle camera reads ("CameraAutoTrack",
    // "CameraKinemat"); false for any other name.
    bool GetArenaCameraOption(const char* name) const;
    void CaptureTown(MRVTOWN& town, MRVUNIT* winner);
    void InitBattleStatistics(MRVUNIT* attacker, MRVUNIT* defender);
    void SumBattleStatistics();
    void ProcessRewardAfterDungeonBattle(MRVUNIT* winner);
    void TakeGuardObject(MRVUNIT* winner);
    void TakeItemObjectAfterBattle(int32_t hex, MRVUNIT* winner);
    // "Failed to load arena file" floating over the battle hex.
    void ShowArenaLoadFailure();
    // Steps of a battle's road that this game does not take yet: each only
    // tells the listener. The found-items screen for a captured town's
    // loot, the ships' forms after a battle, the node's battle-result
    // bookkeeping (bonus, loot, rewards, the node object), the frame drawn
    // under the arena's loading picture, and the end of an arena action
    // whose time ran out.
    void ShowCapturedLoot(MRVUNIT& winner);
    void UpdateShips();
    void ProcessBattleResult(MRVUNIT& winner, int32_t hex);
    void DrawLoadingFrame(const CString& picture);
    void OpenArenaInventory(MRVUNIT* active);
    // The arena frame step (game mode 3 only).
    void UpdateArenaBattle();
    bool PlayBannerAction(ArenaBanner* banner, bool roundStart);
    bool StartFirstUnitTurn();
    int32_t UpdateActiveUnitTurn();
    bool UpdateCoverAction();
    int32_t EndUnitTurn();
    MRVUNIT* PickNextUnit();
    void BeginUnitTurn();
    void RunComputerUnit(MRVUNIT* unit);
    // The grid markers and the path arrows of the frame: the move areas of
    // the active and the highlighted unit, the targets and the way to the
    // hex under the cursor, from the core's state of the frame.
    void RefreshArenaMarkers();
    // The battle opponent (gmMRVCoreBattleOpponent.cpp): the two battle
    // owners (the local one plays the local person's units under auto-play,
    // the computer one the computer sides' units), built once with their
    // driver trees, and the count of unit activations of the battles.
    void BuildBattleLogic();
    void StepBattleLogic(MRVUNIT& unit);
    std::shared_ptr<GMMRVLOGIC> battleLogicLocal;
    std::shared_ptr<GMMRVLOGIC> battleLogicComputer;
    std::shared_ptr<ArenaOpponentCore> battleOpponentCore;
    uint32_t battleActivations = 0;
    // Receives the opponent's decision lines (a tool prints them); without
    // one they go to the core's records as "ArenaDecision".
    std::function<void(const MRVUNIT& unit, const char* text)> battleDecisionSink;
    void KillSummonsOf(const ZPUID& summoner);
    void ApplyBattleDurationDamage();
    void SetArenaInvisible(bool unseen);
    void EndUnseenBattle();
    // The kernel's unseen-battle mode: 1.0 s of game time a frame and no
    // sound; leaving it gives the kernel back the step it had before.
    void SetKernelUnseen(bool on);
    // The battle's screen at its start or restore: "ArenaInvisibleInterface"
    // for a battle hidden on this machine (in the kernel's unseen mode),
    // else "ArenaInterface".
    void OpenBattleScreen();
    bool IsArenaBannerPhase() const;
    // The arena's state as the screens read it: bit 0 the arena is busy (a
    // unit moves or strikes, or a cover is being decided), bit 1 the
    // battle runs unseen, bit 2 it is hidden on this machine; 0 outside it.
    int32_t GetArenaStateFlags() const;
    // Whether the unit can do nothing more in its turn.
    static bool IsUnitTurnOver(MRVUNIT& unit);
    // What the battle waits for on this machine: nothing (it plays on by
    // itself), a local unit idle on its turn, the player's cover answer,
    // or nothing more once it is over.
    enum class PlayerWait
    {
        none,
        unit,
        cover,
        over,
    };
    PlayerWait WaitsForLocalPlayer() const;
    // The run.log line of each new wait for the player: who acts, on which
    // hex, with how many action points, and where every fighter stands;
    // or whose cover answer is awaited.
    void LogPlayerWait();
    // The battle end inside the frame step: false when it left the arena.
    bool RunBattleEnd(const CString& winner);
    void AwardBattleExperience(const char* winner);
    void StartPostBattleHealing(const char* winner);
    bool IsBattleWonLocally() const;
    struct PendingBattleAction
    {
        ZPUID unit;
        uint32_t serial = 0;
    };
    struct BattleStatisticsParty
    {
        CString side;
        ZPUID leader;
        int32_t totals[9] = {};
    };
    // A unit's world-map place kept while it fights.
    struct ArenaWorldPlace
    {
        ZPUID unit;
        int32_t hex = -1;
        float position[3] = {};
        float rotation[3] = {};
    };
    CDynamicArray<PendingBattleAction> pendingBattleActions;
    BattleStatisticsParty battleStatistics[2];
    bool battleStatisticsReady = false;
    std::vector<ArenaWorldPlace> arenaWorldPlaces;
    CDynamicArray<ZPUID> battleUnits;
    // The units that had a turn in this battle.
    CDynamicArray<ZPUID> battleActedUnits;
    ZPUID battleLeaders[2];
    int32_t arenaState = 0;
    bool arenaPhaseDone = false;
    int32_t battleRound = 0;
    float arenaExitCountdown = -1.0f;
    bool battleDecided = false;
    bool battleDuel = false;
    bool battleScripted = false;
    bool battleHidden = false;
    bool arenaInvisible = false;
    bool battleUnseen = false;
    bool battleVisiblePending = false;
    // The kernel's step while the battle runs unseen (kept to be given back).
    struct KernelStep
    {
        bool set = false;
        bool fixed = false;
        float step = 0.0f;
    } kernelStepBeforeUnseen;
    bool battleResultCounts = true;
    bool noEndScreens = false;
    bool observerMode = false;
    bool networkHold = false;
    bool coverPending = false;
    // Set while the machine acting at an arena step's start hands the
    // arena over (the next side's banner, the next unit): what it sends
    // then is still its own, though the arena now names another side.
    bool netArenaHandOver = false;
    ZPUID battleTownId;
    CString battleAttackerSide;
    int32_t battleApproachHex = -1;
    uint32_t battleStartTime = 0;
    float arenaTurnTimers[2] = {-1.0f, -1.0f};
    // Seconds the running banner action has taken.
    float bannerActionTime = 0.0f;
    // The arena's side strengths handed over at the start.
    uint32_t arenaSideStrength[2] = {0, 0};

    // The battle camera (the core's arenaCamera points at it once made) and
    // what it sees of the battle.
    std::unique_ptr<ArenaCamera> ownArenaCamera;
    std::unique_ptr<ArenaCameraWorld> ownArenaCameraWorld;

    // --- The battle log (gmMRVBattleLog.cpp) ---
    CString& LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t damage, bool critical, CString& out);
    CString& LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount, CString& out);
    void ArenaPrintf(int32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ShowArenaScreenMessage(const char* text, const char* font, uint32_t colour, int32_t x, int32_t y);
    // The texts of the floating heal and hit bubbles ("buble_hit_heal",
    // "buble_hit") with the amount.
    CString ShowHealBubble(int32_t amount) const;
    CString ShowHitBubble(int32_t amount) const;
    // The line last sent to the arena screen.
    const char* LastLogLine() const { return logLine; }

    // The arena's battle messages switched off (the options), the seconds
    // the start-battle screen waits and has waited, and the rounds after
    // which a battle hurts its units (-1: never).
    bool arenaMessagesOff = false;
    float battleStartTimeLimit = 60.0f;
    float startBattleTimer = 0.0f;
    int32_t battleDurationLimit = -1;

private:
    GMMRVCORE& core;
    // The wait LogPlayerWait wrote last.
    std::string loggedWait;
    char logLine[1021] = {};
};

// The units of a party that fight (SFSelectUnitsForBattle): all, one
// champion, or the leader alone; the others go to the reserve.
enum TSelectUnitsMode : int32_t
{
    SELECT_UNITS_ALL = 0,
    SELECT_UNITS_CHAMPION = 1,
    SELECT_UNITS_LEADER = 2,
};
void SFSelectUnitsForBattle(MRVUNIT* leader, TSelectUnitsMode mode);
// A champion candidate: its value and whether it heals.
struct ChampionCandidate
{
    int32_t value = 0;
    bool healer = false;
};
// The value of a unit for the champion choice from the sum of its str, spd,
// dex, agi and vit.
int32_t GetChampionValue(int32_t statSum, bool raceLeader, int32_t leadershipCost);
// The last non-healer that raised the running maximum, else the last healer
// that did; -1 when none did.
int32_t ChooseChampionIndex(const std::vector<ChampionCandidate>& candidates);
// The share of its hit points the winner of an automatic battle keeps for
// the balance (the random draw used when |balance| <= 1).
float GetAutoBattleSurvivalFactor(float balance, int32_t randValue);
// The balance of an automatic battle as used: a balance that is no number
// (a unit without stats) counts as 0, with a warning.
float CheckBattleBalance(float balance, const char* attacker, const char* defender);

// One member of the battle experience's share list: its weight, the
// experience it can still take and its bonusexp percent.
struct BattleExpShare
{
    int64_t weight = 0;
    int32_t room = 0;
    int32_t bonusPercent = 0;
    int32_t given = 0;
    int32_t bonus = 0;
};
// Shares the pool in rounds by weight (64-bit), each share cut to the
// member's room, until a round gives nothing; then each member's bonus
// (given x bonus percent / 100, within -given and room - given). Answers
// what is left of the pool. A total weight of 0 gives nothing.
int32_t DistributeBattleExp(int32_t pool, std::vector<BattleExpShare>& shares);
// What a unit loses to a battle that lasts too long: max hit points x
// percent / 100, at least 1 and at most its hit points.
int32_t GetBattleDurationDamage(int32_t maxHp, int32_t hp, int32_t percent);
