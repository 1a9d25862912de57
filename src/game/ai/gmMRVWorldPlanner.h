#pragma once
// The world-map planner of a computer side: the capital's development (a
// building or a spell research at a time), the side spells, the turn-start
// work (teams, garrisons, a side spell) and the node that hands the side's
// turn from unit to unit and ends it.

#include "game/ai/gmMRVLogicNode.h"

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <map>
#include <string>

class MRVTOWN;
class MRVUNIT;
struct MRV_PLAYSIDE;
struct MRVSPELL;
struct TownBuilding;
struct ZOCMAP;
class gmMRVSpellDatabase;

// What the planner asks of the game beyond the units' interface: the
// running game installs one (the game core in play, a tool in its runs).
class LogicWorldGame
{
public:
    virtual ~LogicWorldGame() = default;
    // The acting side's turn is over (autosave, end of turn).
    virtual void FinishSideTurn() = 0;
    // The unit becomes the scene's active unit (the null id clears it).
    virtual void SetSceneSelection(const ZPUID& unit) = 0;
    // The side spell cast on the target unit.
    virtual bool BeginSpellCast(const char* spellName, MRVUNIT& target) = 0;
    // Whether the building may be put up on this map (its disable flags and
    // the map's level limit).
    virtual bool IsWithinMapLevelLimit(const TownBuilding& building) const = 0;
    // The side spells, null when there are none.
    virtual const gmMRVSpellDatabase* GetSpellDatabase() const = 0;
    // The difficulty's rule of attack side spells: allowed, fewest and most
    // turns between two.
    virtual void GetSpellCastRule(bool& allowed, int32_t& minTurns, int32_t& maxTurns) const = 0;
    // Whether the acting side is played by a human and whether auto-play
    // lets the computer play it anyway.
    virtual bool IsActingSideHuman() const = 0;
    virtual bool IsAutoPlay() const = 0;
    // A network or hot-seat game (the planner then also takes any item,
    // resource heaps and dungeons).
    virtual bool IsNetworkOrHotseat() const = 0;
};

// Watches the planner's decisions: a tool prints them, a test records them.
class LogicDecisionObserver
{
public:
    virtual ~LogicDecisionObserver() = default;
    virtual void OnPlan(MRVUNIT& unit, int32_t slot, const char* className, const ZPUID& target, int32_t length)
    {
        (void)unit, (void)slot, (void)className, (void)target, (void)length;
    }
    virtual void OnStepOff(MRVUNIT& unit, int32_t hex) { (void)unit, (void)hex; }
    virtual void OnItem(MRVUNIT& unit, const char* item) { (void)unit, (void)item; }
    virtual void OnHire(MRVTOWN& town, const char* description) { (void)town, (void)description; }
    virtual void OnBuild(MRVTOWN& town, const char* building) { (void)town, (void)building; }
    virtual void OnResearch(const char* spell) { (void)spell; }
    virtual void OnCast(const char* spell, MRVUNIT& target) { (void)spell, (void)target; }
};

// A random index below n from the C library generator: rand() x n / 32768.
int32_t LogicRandomIndex(int32_t n);
// A random count between min and max: min + rand() x (max - min + 1) / 32768.
int32_t LogicRandomBetween(int32_t min, int32_t max);

// The capital of the side (its town with the capital mask), or null.
MRVTOWN* FindLogicCapital(const MRV_PLAYSIDE& side);

// --- Capital development and side spells ---

class MRVLOGICNODE_UPGRADECAPITAL final : public MRVLOGICNODE
{
public:
    // upgradeAlert from "MRVCapitalUpgradeAlert" when a settings file
    // defines it.
    MRVLOGICNODE_UPGRADECAPITAL();
    int32_t Process() override;
    void PlanBuilding();
    void PlanSpell();

    float upgradeAlert = 0.9f;
};

class MRVLOGICNODE_CREATE_CAPITAL_BUILDING final : public MRVLOGICNODE
{
public:
    bool Init(const char* building, const ZPUID& town);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;

    ZPUID townId;
    CString buildingName;
};

class MRVLOGICNODE_RESEARCH_SPELL final : public MRVLOGICNODE
{
public:
    bool Init(const char* spell);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;

    CString spellName;
};

class MRVLOGICNODE_CAST_SIDE_SPELL final : public MRVLOGICNODE
{
public:
    bool Init(const char* spell, const ZPUID& target);
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;

    CString spellName;
    ZPUID targetId;
};

// The debug view's line "<type> - <text>" of a capital or spell task, 16
// right and 20 down, then its children.
void DebugRenderNamedTask(MRVLOGICNODE& node, LogicDebugPos& pos, const CString& text);

// Every cost of the spell above 0 reserved under the node (resource order).
void ReserveSpellCost(MRVLOGICNODE& node, const MRVSPELL& spell);
// The spell's price in the resource (its first price).
int32_t LogicSpellCost(const MRVSPELL& spell, uint32_t resource);

// --- The world-map planner ---

class MRVLOGICNODE_PROCESS_UNITS final : public MRVLOGICNODE
{
public:
    int32_t Process() override;
    MRVUNIT* FindNextUnitToAct(MRV_PLAYSIDE& side);
    // Every task of this tree that the unit carries out, removed (deferred).
    void DropTasksOfUnit(const ZPUID& unitId);
    void PlanUnit(MRVUNIT& unit, MRV_PLAYSIDE& side, const ZOCMAP& map);
    bool UseRevivalItems(MRVUNIT& unit);
    bool UseHealingItems(MRVUNIT& unit);
    bool StartTownTask(const char* className, MRVUNIT& unit, MRV_PLAYSIDE& side);

    // The turn-start work.
    bool DecideTeamRole(MRV_PLAYSIDE& side, int32_t& role);
    void PlanBuildTeam(MRV_PLAYSIDE& side);
    void ReinforceGarrisons(MRV_PLAYSIDE& side);
    void PlanSideSpell(MRV_PLAYSIDE& side);

    int32_t lastTurn = -1;

private:
    // The town slots (bits 1-4) whose task each unit was given this turn: a
    // town task that ran once is not repeated in the same turn (it would
    // find the unit as it left it and never let the turn end).
    std::map<uint64_t, uint32_t> townTasksThisTurn;

    bool StartSlotTask(int32_t slot, MRVUNIT& unit, MRV_PLAYSIDE& side, const ZPUID& target);
    // A new child of the class under this node, or null.
    MRVLOGICNODE* AddTask(const char* className);
};

// Whether the unit may still move this turn: an ordered action state, or
// movement points left.
bool CanLogicUnitMove(MRVUNIT& unit);

// A digest of the game: every unit in unique-id order (hex, hit points,
// experience, party, items) and every side (resources, spells, its towns'
// buildings and garrisons); 16 hex digits.
std::string ComputeLogicGameDigest();
// The 64-bit FNV-1a hash of a text as 16 hex digits: the digests' form.
std::string DigestOfText(const std::string& text);
