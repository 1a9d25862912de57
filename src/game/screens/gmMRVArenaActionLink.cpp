// The battle screens' calls of the core's arena actions, in one place (see
// the header).

#include "game/screens/gmMRVArenaActionLink.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"

// Forwards the battle screens' requests to the core and keeps no state of its own. Apart from
// ClearTargetingAndItem, which acts on the core itself, the functions go through the actions
// object the core returns from Actions(). The core is passed in by reference, so callers must
// already hold a valid one.
int32_t ArenaActionLink::TargetMode(const GMMRVCORE& core)
{
    return core.Actions().GetTargetingMode();
}

void ArenaActionLink::EnterTargetMode(GMMRVCORE& core, int32_t mode)
{
    core.Actions().SetTargetingMode(mode);
}

void ArenaActionLink::ClearTargetingAndItem(GMMRVCORE& core)
{
    core.ClearTargeting();
    // Reset by its own call, so the outcome does not depend on whether ClearTargeting touches the
    // item.
    core.SetUsedItem(nullptr);
}

const MRVSKILL* ArenaActionLink::SelectedSkill(const GMMRVCORE& core)
{
    return core.Actions().GetSelectedSkill();
}

void ArenaActionLink::SelectSkill(GMMRVCORE& core, const char* skillName)
{
    core.Actions().SelectSkill(skillName);
}

void ArenaActionLink::UnitDefend(GMMRVCORE& core, MRVUNIT* unit)
{
    core.Actions().UnitDefend(unit);
}

void ArenaActionLink::SelectSummonPoint(GMMRVCORE& core, MRVUNIT* caster, const char* area, const char* itemName,
                                        const MRVSKILL* skill)
{
    core.Actions().SelectSummonPoint(caster, area, itemName, skill);
}

void ArenaActionLink::SelectResurrectPoint(GMMRVCORE& core, MRVUNIT* target, const char* effect)
{
    // The action takes the unit's id, not its pointer, so a null target has to be stopped here;
    // the request is then dropped silently.
    if (target)
        core.Actions().SelectResurrectPoint(target->id, effect, nullptr);
}

void ArenaActionLink::Attack(GMMRVCORE& core, MRVUNIT* attacker, const MRVSKILL* skill, MRVUNIT* target)
{
    core.Actions().Attack(attacker, skill, target, -1);
}

bool ArenaActionLink::CanUseItemOn(const GMMRVCORE& core, const MRVUNIT* target)
{
    return core.Actions().CanUseItemOn(target);
}

bool ArenaActionLink::CanUseSkillOn(const GMMRVCORE& core, const MRVUNIT* target)
{
    return core.Actions().CanUseSkillOn(target);
}

bool ArenaActionLink::SkillHasTargetsAt(const GMMRVCORE& core, int32_t hex)
{
    // Both pointer arguments are null, as just the returned value is wanted for the yes or no
    // answer.
    return core.Actions().CollectSkillTargets(hex, nullptr, nullptr);
}

void ArenaActionLink::ShowActionHint(GMMRVCORE& core, const char* text)
{
    core.Actions().ShowActionHint(text, nullptr, false);
}
