// The battle screens' calls of the core's arena actions, in one place (see
// the header). They use the core's targeting state and the units' own
// operations as the core offers them now.

#include "game/screens/gmMRVArenaActionLink.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitSkills.h"
#include "kernel/zp_translate.h"

#include <string>

int32_t ArenaActionLink::TargetMode(const GMMRVCORE& core)
{
    return core.targetingKind;
}

void ArenaActionLink::EnterTargetMode(GMMRVCORE& core, int32_t mode)
{
    core.ResetTargeting();
    core.targetingKind = mode;
}

void ArenaActionLink::ClearTargetingAndItem(GMMRVCORE& core)
{
    core.ClearTargeting();
    core.SetUsedItem(nullptr);
}

const MRVSKILL* ArenaActionLink::SelectedSkill(const GMMRVCORE& core)
{
    return core.chosenSkill;
}

void ArenaActionLink::SelectSkill(GMMRVCORE& core, const char* skillName)
{
    MRVUNIT* unit = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    MRVUNITSKILLITERATOR it;
    if (!unit || !MRVUNITSKILLS::Find(skillName, unit->skills, MRV_SKILL_FILTER_BATTLE, it) || !it.skill)
        return;
    core.Record("SelectSkill", std::string(unit->unitId.GetText()) + " " + (skillName ? skillName : ""));
    core.BeginSkillTargeting(it.skill);
}

void ArenaActionLink::UnitDefend(GMMRVCORE& core, MRVUNIT* unit)
{
    if (!unit)
        return;
    core.Record("UnitDefend", unit->unitId.GetText());
    unit->Defend();
}

void ArenaActionLink::SelectSummonPoint(GMMRVCORE& core, MRVUNIT* caster, const char* area, const char* itemName,
                                        const MRVSKILL* skill)
{
    core.Record("SelectSummonPoint", std::string(caster ? caster->unitId.GetText() : "-") + " " + (area ? area : "") +
                                         " " + (itemName ? itemName : "-") + " " +
                                         (skill ? skill->id.GetText() : "-"));
    core.targetingKind = 3;
}

void ArenaActionLink::SelectResurrectPoint(GMMRVCORE& core, MRVUNIT* target, const char* effect)
{
    core.Record("SelectResurrectPoint",
                std::string(target ? target->unitId.GetText() : "-") + " " + (effect ? effect : ""));
    core.targetingKind = 4;
}

void ArenaActionLink::Attack(GMMRVCORE& core, MRVUNIT* attacker, const MRVSKILL* skill, MRVUNIT* target)
{
    if (!attacker || !target)
        return;
    if (skill)
        core.UseSkill(skill, attacker, attacker->hex, target, target->hex);
    else
        attacker->StartAttack(target->hex, true);
}

bool ArenaActionLink::CanUseItemOn(const GMMRVCORE& core, const MRVUNIT* target)
{
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    const MRVITEM* item = core.GetUsedItem();
    if (!active || !item || !target)
        return false;
    MRVUNIT* leader = core.arenaScene.GetBattleUnitOfSide(active->side.GetText());
    return leader && active->CanUseItem(active, leader, item, const_cast<MRVUNIT*>(target), nullptr);
}

bool ArenaActionLink::CanUseSkillOn(const GMMRVCORE& core, const MRVUNIT* target)
{
    const MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    return active && target && core.chosenSkill && target->IsValidTarget(active, target, core.chosenSkill);
}

bool ArenaActionLink::SkillHasTargetsAt(const GMMRVCORE& core, int32_t hex)
{
    const MRVUNIT* unit = hex >= 0 ? core.arenaScene.GetUnitAtHex(hex) : nullptr;
    return unit && CanUseSkillOn(core, unit);
}

void ArenaActionLink::ShowActionHint(GMMRVCORE& core, const char* text)
{
    core.ShowActionHint(text);
    if (auto* hud = dynamic_cast<GMMRV_ARENA_INTERFACE*>(core.GetInterfaceByName("ArenaInterface")))
        hud->ShowHint(TranslateText(text, text));
}
