#pragma once
// The battle screens' one way into the core's arena actions: the targeting
// mode, the selected skill, defending, the point selections and the target
// tests. Every call the skill bar, the unit actions and the arena inventory
// make of those core operations goes through here, so that they live in one
// place: the core's battle actions (game/core/battle/gmMRVBattleActions.h,
// GMMRVCORE::Actions()).

#include <cstdint>

class GMMRVCORE;
class MRVUNIT;
struct MRVSKILL;

namespace ArenaActionLink {

// 0 none, 1 the used item's target, 2 the selected skill's target, 3..5 a
// hex for a summoned unit, a resurrection, a teleport.
int32_t TargetMode(const GMMRVCORE& core);
// Enters the mode with the target values cleared.
void EnterTargetMode(GMMRVCORE& core, int32_t mode);
// Clears the targeting state (mode 0) and the used item.
void ClearTargetingAndItem(GMMRVCORE& core);
const MRVSKILL* SelectedSkill(const GMMRVCORE& core);
// The skill button's request: the core selects the skill of that name for
// the arena's active unit.
void SelectSkill(GMMRVCORE& core, const char* skillName);
// The unit defends for the rest of its turn.
void UnitDefend(GMMRVCORE& core, MRVUNIT* unit);
// The area choice of an item's or skill's effect.
void SelectSummonPoint(GMMRVCORE& core, MRVUNIT* caster, const char* area, const char* itemName,
                       const MRVSKILL* skill);
void SelectResurrectPoint(GMMRVCORE& core, MRVUNIT* target, const char* effect);
// A unit's attack (or skill use) on a unit.
void Attack(GMMRVCORE& core, MRVUNIT* attacker, const MRVSKILL* skill, MRVUNIT* target);
bool CanUseItemOn(const GMMRVCORE& core, const MRVUNIT* target);
bool CanUseSkillOn(const GMMRVCORE& core, const MRVUNIT* target);
bool SkillHasTargetsAt(const GMMRVCORE& core, int32_t hex);
// The arena's hint line (through the core).
void ShowActionHint(GMMRVCORE& core, const char* text);

} // namespace ArenaActionLink
