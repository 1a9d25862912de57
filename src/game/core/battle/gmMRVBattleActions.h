#pragma once
// Acting in battle: the targeting state that links a chosen skill to the
// next click, the unit actions, the skill and item targets and the local
// unit's clicks, with the unit command message these actions send to the
// network peers. The targeting fields the world map's spells share
// (targeting mode, chosen skill, pending target) stay on the core. The core
// owns one (GMMRVCORE::Actions()).
//
// Files: gmMRVCoreArenaActions.cpp (the targeting state and the unit
// actions), gmMRVSkillTargets.cpp (skill and item targets, the skill use),
// gmMRVCoreArenaInput.cpp (the local unit's clicks and the calls into the
// battle HUD).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GMMRVCORE;
class MRVUNIT;
struct MRVEFFECT;
struct MRVSKILL;

// One effect application of a skill: the unit that receives it (all -1 for
// an entry that names only a hex), the effect, the hex of a hex-only entry,
// whether the effect's visuals show on it and whether it is the clicked
// unit or hex.
struct SkillTargetEntry
{
    ZPUID unit;
    const MRVEFFECT* effect = nullptr;
    int32_t hex = -1;
    bool showEffect = false;
    bool mainTarget = false;
};

// The sub-commands of the unit command message and its builder: the fixed
// part of the sub-command with the message id, size, sub-command, the acting
// unit's network id and the network time -1 (a SKILL command's target,
// hex and name reference -1); fields are set by offset, the skill name is
// appended after the fixed part.
constexpr uint32_t kUnitCmdDefend = 30;
constexpr uint32_t kUnitCmdSkill = 31;
constexpr uint32_t kUnitCmdTeleport = 33;
constexpr uint32_t kUnitCmdPass = 38;
std::vector<uint8_t> BuildUnitCommand(uint32_t subCommand, int32_t unitNetworkId);
void SetUnitCommandField(std::vector<uint8_t>& page, size_t offset, int32_t value);
void AppendUnitCommandName(std::vector<uint8_t>& page, const char* name);

class BattleActions
{
public:
    explicit BattleActions(GMMRVCORE& core);
    BattleActions(const BattleActions&) = delete;
    BattleActions& operator=(const BattleActions&) = delete;

    // --- The targeting state and the unit actions (gmMRVCoreArenaActions.cpp) ---
    // The arena's targeting mode: 0 none, 1 the target of the item chosen
    // for use, 2 the target of the selected skill, 3 the hex of a summoned
    // unit, 4 the hex of a resurrection, 5 the hex of a teleport.
    int32_t GetTargetingMode() const;
    // Enters the mode with the target values cleared (the HUD's item use).
    void SetTargetingMode(int32_t mode);
    // Forgets the selected skill, the target and the point requests; the
    // mode stays.
    void ClearTargetValues();
    const MRVSKILL* GetSelectedSkill() const;
    // Whether a point is awaited: targeting mode 3, 4 or 5.
    bool IsPointTargeting() const;
    // The HUD's skill button: a single-target skill waits for its target
    // (mode 2); any other skill is used at once.
    void SelectSkill(const char* skillName);
    // The attack or skill use of a unit on a unit or a hex (-1 for none);
    // the out serial is the state serial of a plain attack (0 otherwise).
    bool Attack(MRVUNIT* attacker, const MRVSKILL* skill, MRVUNIT* target, int32_t hex, uint32_t* serial = nullptr);
    // Placing a summoned unit: the player's click (mode 3) for a local
    // caster of a shown battle, else a hex chosen at once.
    void SelectSummonPoint(MRVUNIT* caster, const char* profile, const char* effect, const MRVSKILL* skill);
    // The same for the arena's active unit (an item's or skill's area).
    void SelectSkillArea(const char* profile, const char* effect, const MRVSKILL* skill);
    // An effect's arena summon: the active unit's point choice.
    void ChooseSummonArea(const char* profile, const char* effect);
    void SelectResurrectPoint(const ZPUID& unit, const char* effect, const MRVSKILL* skill);
    void SelectTeleportPoint(const ZPUID& unit, const char* effect, const MRVSKILL* skill);
    void UnitDefend(MRVUNIT* unit);
    // The active unit gives up the rest of its turn; false for a remote or
    // computer unit and for a unit on its way ("sid_cant_in_motion").
    bool GiveUpTurn();
    // A refusal or prompt: the HUD's hint line in the arena, else a
    // floating text over the unit (the selected unit when null).
    void ShowActionHint(const char* text, const MRVUNIT* unit, bool negative);
    // The skill's cost paid by the unit (1 action point without a skill),
    // its use counted and announced.
    void SpendSkill(MRVUNIT& unit, const MRVSKILL* skill);
    // A built unit command to the peers (network games only).
    void SendUnitCommand(const std::vector<uint8_t>& page);

    // --- Skill and item targets (gmMRVSkillTargets.cpp) ---
    // The effect applications of a skill cast by the caster on the unit or
    // hex: 0 targets found (the list may be empty), 1 not applicable, 2 out
    // of range, 3 invalid target.
    int32_t BuildSkillTargets(const MRVSKILL* skill, MRVUNIT* caster, int32_t casterHex, MRVUNIT* target,
                              int32_t hex, CDynamicArray<SkillTargetEntry>& out) const;
    // Whether the active unit's selected skill may be used on the unit.
    bool CanUseSkillOn(const MRVUNIT* target) const;
    // The zone preview of the selected skill at the hex: its cells and the
    // units it would reach (either output may be null).
    bool CollectSkillTargets(int32_t hex, CDynamicArray<uint32_t>* cells, CDynamicArray<ZPUID>* ids) const;
    // Whether the active unit may use the chosen item on the unit.
    bool CanUseItemOn(const MRVUNIT* target) const;
    // The skill used by the user from its hex on the other unit or hex: the
    // built targets get their effects (each may resist).
    bool UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex);

    // --- The local unit's clicks (gmMRVCoreArenaInput.cpp) ---
    // The input step of a local acting unit (the arena turn loop's), and
    // its click handling.
    void UpdateLocalUnitInput(MRVUNIT* unit);
    void HandleArenaClick(MRVUNIT* unit);
    // A click handed over by a tool or test for the next input step: the
    // hex (-1 none), the select-target key, and the right button.
    struct ArenaClick
    {
        bool left = false;
        int32_t hex = -1;
        bool selectKey = false;
        bool right = false;
    };
    ArenaClick pendingArenaClick;
    // The orders of a click by targeting mode (the living unit on the hex,
    // null for none).
    void ClickWithoutTargeting(MRVUNIT& unit, MRVUNIT* living, int32_t hex, bool selectKey);
    void ClickItemTarget(MRVUNIT& unit, MRVUNIT* living);
    void ClickSkillTarget(MRVUNIT* onHex, int32_t hex, bool selectKey);
    void ClickSummonPoint(MRVUNIT& unit, MRVUNIT* living, int32_t hex);
    void ClickResurrectPoint(MRVUNIT& unit, MRVUNIT* onHex, int32_t hex);
    void ClickTeleportPoint(MRVUNIT& unit, MRVUNIT* living, int32_t hex);
    // The calls into the battle HUD: its hint line, whether its bottom pane
    // shows the fallen units, the flip back, and the player's cover choice.
    void ArenaHudShowHint(const char* text);
    bool ArenaHudShowsFallen();
    void ArenaHudFlipBottomPane();
    void ArenaHudAskCover(MRVUNIT& candidate);

    // The point requests of modes 3 to 5.
    struct ArenaPointRequest
    {
        ZPUID unit;
        CString profile;
        CString side;
        CString effect;
    };
    ArenaPointRequest summonRequest;
    ArenaPointRequest resurrectRequest;
    ArenaPointRequest teleportRequest;
    // No click places a summon while set (the summon point is chosen at once).
    bool summonLock = false;
    // The cursor stays as it is while set.
    bool cursorLock = false;
    bool aiDebug = false;

private:
    GMMRVCORE& core;
};
