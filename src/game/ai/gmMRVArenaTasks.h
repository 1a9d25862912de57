#pragma once
// The computer opponent in battle: the turn driver that plays the arena's
// active unit, the wait for an ordered attack, the melee and ranged unit
// tasks and the special actions (retreat, healing item, skill) the driver
// considers first. The core the nodes act through is the small interface
// ArenaOpponentCore, which the game core implements and registers.

#include "game/ai/gmMRVLogicNode.h"

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRV_ARENA_SCENE;
class HexGraph;
struct HexGrid;
class MRVUNIT;
struct MRVSKILL;
struct MRVEFFECT;
struct MRVUNITSKILL;

// One unit a skill use would affect, with the effect profile it would get.
struct ArenaSkillEffect
{
    ZPUID unit;
    const MRVEFFECT* effect = nullptr;
};

// What the battle nodes need of the game core.
class ArenaOpponentCore
{
public:
    virtual ~ArenaOpponentCore() = default;
    virtual GMMRV_ARENA_SCENE* GetArena() = 0;
    // A cover decision waits for its answer.
    virtual bool IsCoverPending() const = 0;
    // Counts every unit activation of the battle: it changes whenever a
    // unit becomes active, also the same unit again.
    virtual uint32_t GetActivationCount() const = 0;
    // The unit gives up the rest of its turn (peers are told in a network
    // game).
    virtual void UnitPass(MRVUNIT& unit) = 0;
    // The cells whose zone effects would take hit points from the unit.
    virtual void GetHazardCells(MRVUNIT& unit, CDynamicArray<uint32_t>& out) = 0;
    // Whether either side's banner forbids items.
    virtual bool AreItemsForbidden() const { return false; }
    // Whether either side's banner forbids skills.
    virtual bool AreSkillsForbidden() const { return false; }
    // The units the skill would affect, each with its effect profile, when
    // the caster used it from the hex on the target (null: the skill's own
    // choice); false when the core refuses that use.
    virtual bool GetSkillEffects(const MRVSKILL& skill, MRVUNIT& caster, int32_t hex, MRVUNIT* target,
                                 CDynamicArray<ArenaSkillEffect>& out)
    {
        (void)skill, (void)caster, (void)hex, (void)target;
        out.RemoveAll();
        return false;
    }
    // The unit uses the skill on the target unit or hex through the core's
    // battle action; false when refused. keepsActing tells whether the
    // unit's activity goes on after it.
    virtual bool UseSkill(MRVUNIT& unit, const MRVSKILL& skill, MRVUNIT* target, int32_t hex, bool& keepsActing)
    {
        (void)unit, (void)skill, (void)target, (void)hex;
        keepsActing = false;
        return false;
    }
    // A skill the opponent applied itself (a self-buff or a resurrection):
    // its cost, the battle log and the peers' messages.
    virtual void SkillApplied(MRVUNIT& unit, const MRVSKILL& skill, MRVUNIT& target, int32_t hex, const char* effect)
    {
        (void)unit, (void)skill, (void)target, (void)hex, (void)effect;
    }
    // One line of the opponent's decisions (tools print them).
    virtual void Decision(const MRVUNIT& unit, const char* text) { (void)unit, (void)text; }
};

void SetArenaOpponentCore(ArenaOpponentCore* core);
ArenaOpponentCore* GetArenaOpponentCore();
// Writes one decision line through the registered core.
void ArenaDecision(const MRVUNIT& unit, const char* format, ...);

// Shared battle notions.
// The unit's class zone holds the hex ("sn_melee", "sn_magic", "sn_range").
bool IsHexInClassZone(const MRVUNIT& unit, int32_t hex);
// Living, placed, not disabled summons of the unit on its own side.
uint32_t CountSummonsOf(const GMMRV_ARENA_SCENE& arena, const MRVUNIT& unit);
// Class 1 (caster) or 2 (range).
bool IsRangedUnit(const MRVUNIT& unit);
int32_t ArenaMoveLeft(MRVUNIT& unit);
int32_t ArenaFullMove(MRVUNIT& unit);
// The hazard cells of the unit and a bit set over the grid marking them.
void GetUnitHazards(MRVUNIT& unit, const HexGrid& grid, CDynamicArray<uint32_t>& cells, CDynamicArray<uint8_t>& bits);
// Whether the cell is safe: inside the bit set and its bit clear.
bool IsSafeCell(const CDynamicArray<uint8_t>& bits, uint32_t cell);
// The cells next to living units of the side that still have cover points,
// the excluded unit left out.
void GetSideCoveredCells(const GMMRV_ARENA_SCENE& arena, const HexGrid& grid, const char* side,
                         const MRVUNIT* excluded, CDynamicArray<uint32_t>& out);
// The unit's damage estimate on the target, -1 when it fails or is blocked.
int32_t EstimateArenaDamage(MRVUNIT& attacker, MRVUNIT& target);
// A placed, living, active unit of the arena list.
bool IsFieldUnit(const MRVUNIT& unit);
// Replaces the node's children by one wait for the unit's ordered attack at
// the hex to take its action points.
void StartApChangeWait(MRVLOGICNODE& node, const ZPUID& unitId, int32_t hex);

// Blocks the hazard cells covered by the enemy side with graph flag 1 while
// it lives; restores what it changed.
class BlockedDangerCells
{
public:
    BlockedDangerCells(MRVUNIT& unit, const CDynamicArray<uint32_t>& hazards, bool active);
    ~BlockedDangerCells();
    BlockedDangerCells(const BlockedDangerCells&) = delete;
    BlockedDangerCells& operator=(const BlockedDangerCells&) = delete;
    bool Blocked(uint32_t cell) const;
    // No cell is blocked.
    bool IsEmpty() const { return m_cells.IsEmpty(); }
    void Release(uint32_t cell);
    void Block(uint32_t cell);

private:
    HexGraph* m_graph = nullptr;
    CDynamicArray<uint32_t> m_cells;
};

class MRVLOGICNODE_PROCESS_UNITS_ARENA final : public MRVLOGICNODE
{
public:
    MRVLOGICNODE_PROCESS_UNITS_ARENA() { typeText = "process units arena"; }
    ~MRVLOGICNODE_PROCESS_UNITS_ARENA() override;
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId) override;

    ZPUID activeUnitId;
    uint32_t activationCount = 0;
    int32_t spentPoints = 0;
    ZPUID unitId;
    uint8_t skillsChecked = 0;
    uint8_t unitTaskStarted = 0;
    uint8_t onceSkillUsed = 0;
    int32_t pendingAction = 0;
    CString itemName;
    ZPUID itemOwnerId;
    const MRVSKILL* chosenSkill = nullptr;
    CDynamicArray<ZPUID> skillTargets;
    int32_t skillTargetHex = -1;

private:
    bool RunPendingAction(MRVUNIT& unit);
};

class MRVLOGICNODE_WAIT_FOR_AP_CHANGE final : public MRVLOGICNODE
{
public:
    MRVLOGICNODE_WAIT_FOR_AP_CHANGE() { typeText = "wait for ap change"; }
    bool Setup(const ZPUID& unit, int32_t hex);
    int32_t Process() override;

    ZPUID unitId;
    int32_t spentPoints = 0;
    int32_t targetHex = -1;
    // The unit was seen attacking since the wait began.
    uint8_t attackSeen = 0;
};

// The running best of the melee ranking.
struct MeleeChoice
{
    uint32_t grade = 0xFFFFFFFFu;
    MRVUNIT* target = nullptr;
    uint32_t walk = 0xFFFFFFFFu;
    uint32_t interception = 0;
    uint32_t summons = 0;
    CDynamicArray<uint32_t> path;
};

// Offers a candidate to the best: lower grade, then higher interception,
// then more summons, then the shorter walk; equal keeps the best.
bool OfferMeleeChoice(MeleeChoice& best, uint32_t grade, uint32_t interception, uint32_t summons, uint32_t walk,
                      MRVUNIT* target, const CDynamicArray<uint32_t>& path);

class MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT final : public MRVLOGICNODE
{
public:
    MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT() { typeText = "arena melee unit"; }
    int32_t Process() override;
    virtual bool StartMove(const ZPUID& unit);
    virtual bool StartWait(const ZPUID& target);

    ZPUID unitId;
    ZPUID targetId;
};

MRVUNIT* ChooseMeleeTarget(MRVUNIT& unit, const CDynamicArray<ZPUID>& candidates,
                           const CDynamicArray<uint8_t>& hazardBits, const CDynamicArray<uint32_t>& hazards,
                           bool blockDanger, CDynamicArray<uint32_t>& outPath);
MRVUNIT* ChooseWallToBreak(MRVUNIT& unit, const CDynamicArray<uint8_t>& hazardBits,
                           CDynamicArray<uint32_t>& outPath);
void FallbackMeleeMove(MRVUNIT& unit, const CDynamicArray<uint32_t>& hazards, bool blockDanger,
                       CDynamicArray<uint32_t>& outPath);
void BuildInterceptionMap(HexGraph& graph, MRVUNIT& unit, CDynamicArray<uint32_t>& outMap);
uint32_t InterceptionValue(uint32_t cell, const CDynamicArray<uint32_t>& map, const HexGrid& grid);
void AttackRing(const MRVUNIT& enemy, const HexGrid& grid, CDynamicArray<uint32_t>& outCells);
void ReachableCells(MRVUNIT& unit, HexGraph& graph, CDynamicArray<uint32_t>& outCells);

// The running best of the firing-position search.
struct RangedChoice
{
    uint32_t flags = 0;
    uint32_t walk = 0xFFFFFFFFu;
    uint32_t count = 0;
    CDynamicArray<uint32_t> path;
};

inline constexpr uint32_t kRangedSafe = 0x400;
inline constexpr uint32_t kRangedFireNow = 0x200;
inline constexpr uint32_t kRangedApproach = 0x100;
inline constexpr uint32_t kRangedSummoner = 0x80;
inline constexpr uint32_t kRangedOutOfThreat = 0x40;
inline constexpr uint32_t kRangedZone = 0x20;
inline constexpr uint32_t kRangedSafeRoute = 0x10;
inline constexpr uint32_t kRangedCovered = 0x8;

bool OfferRangedChoice(RangedChoice& best, uint32_t flags, uint32_t walk, uint32_t count,
                       const CDynamicArray<uint32_t>& path);

struct RangedTarget
{
    MRVUNIT* unit = nullptr;
    uint8_t summoner = 0;
};

class MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT final : public MRVLOGICNODE
{
public:
    MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT() { typeText = "arena range unit"; }
    int32_t Process() override;
    virtual bool StartMove(const ZPUID& unit);
    bool StartWait(int32_t hex);

    ZPUID unitId;
};

void ChooseFiringPosition(MRVUNIT& unit, bool blockDanger, CDynamicArray<uint32_t>& outPath);
int32_t ChooseRangedTargetHex(MRVUNIT& unit);
// The order bits of the target picking (0 the first, 0x8, 0x10, 0x20, 0x40,
// 0x200) and the unit's side's preferred order among them, 8 without a side.
inline constexpr uint32_t kPreferredTargetOrderBits = 0x278;
uint32_t PreferredTargetOrder(const GMMRV_ARENA_SCENE& arena, const MRVUNIT& unit);
int32_t ChooseZoneAttackHex(MRVUNIT& unit, bool preferHealers);
void CollectRangedTargets(MRVUNIT& unit, CDynamicArray<RangedTarget>& out);
uint32_t CountTargetsInRange(uint32_t cell, uint32_t range, const HexGrid& grid,
                             const CDynamicArray<RangedTarget>& targets, bool& outSummoner);

// The special actions.
bool ShouldRetreat(MRVUNIT& unit, bool justReset);
// The retreat threshold of a lone unit at or below half its hit points, -1
// when none applies.
int32_t RetreatThreshold(int32_t maxHp, int32_t hp, uint32_t livingOfSide);
bool IsSideAllHealers(const GMMRV_ARENA_SCENE& arena, const char* side);
bool ChooseHealingPotion(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit);
bool ChooseSkill(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit, int32_t plannedHex);
bool ExecutePendingAction(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit);

// The skill choice's parts.
inline constexpr uint32_t kSkillScoreLater = 1000;
// A skill entry the unit may use in battle now: battle skill, ready, with
// an effect profile.
bool IsUsableSkillEntry(const MRVUNITSKILL& entry);
// Whether the best skill found is used now: always once the unit task has
// ended; before it score 0 always, score 1000 never, any other score s with
// the draw (0..32767) when draw x s x 100 < 1638350.
bool DecideSkillUse(uint32_t score, bool unitTaskStarted, int32_t draw);
// A candidate target of a skill: its unit, hex and summoner count.
struct ArenaSkillTarget
{
    ZPUID unit;
    int32_t hex = -1;
    uint32_t summons = 0;
};
// Narrows the targets by the skill's target mode (1 all, 3 an area whose
// cell becomes the hex and empties the list, 5 the ones next to the planned
// hex, else one target, the most summoning first for kinds 4 and 7).
void ApplySkillTargetMode(int32_t mode, int32_t aiKind, int32_t plannedHex, uint32_t areaRadius, const HexGrid& grid,
                          CDynamicArray<ArenaSkillTarget>& targets, int32_t& hex);
bool ChooseSelfBuff(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit, int32_t plannedHex);
int32_t FindUsableSkillOfKind(MRVUNIT& unit, int32_t aiKind);
bool CollectSkillTargets(const MRVSKILL& skill, const MRVEFFECT& profile, MRVUNIT& unit, int32_t plannedHex,
                         const CDynamicArray<MRVUNIT*>& all, const CDynamicArray<MRVUNIT*>& allies,
                         const CDynamicArray<MRVUNIT*>& enemies, uint32_t depth, uint32_t& score,
                         CDynamicArray<ZPUID>& targets, int32_t& hex);
bool IsTargetInSkillRange(const MRVSKILL& skill, int32_t plannedHex, const MRVUNIT& target);
bool IsSkillUseful(const MRVSKILL& skill, MRVUNIT& unit, int32_t plannedHex, MRVUNIT& target, bool enemy,
                   const CDynamicArray<MRVUNIT*>& all, const CDynamicArray<MRVUNIT*>& allies,
                   const CDynamicArray<MRVUNIT*>& enemies, uint32_t depth);
bool IsEffectUseful(const MRVSKILL& skill, const MRVEFFECT& effect, bool enemy, MRVUNIT& unit,
                    const CDynamicArray<MRVUNIT*>& otherCamp);
bool IsElementUsedAgainst(MRVUNIT& unit, const CDynamicArray<MRVUNIT*>& otherCamp, int32_t element);
bool HasDamagingSkillOfElement(MRVUNIT& attacker, MRVUNIT& unit, int32_t element);
// The hex a resurrected unit is put on: index draw x count / 32768 of the
// hexes; -1 without hexes.
int32_t PickResurrectHex(const CDynamicArray<uint32_t>& hexes, int32_t draw);
