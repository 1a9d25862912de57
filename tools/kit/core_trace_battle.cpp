// The battle's notices kept as the operations' records, with their arguments
// written as the game wrote them.
#include "kit/core_trace.h"

#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <string>

namespace {

std::string BattleUnit(const MRVUNIT* unit)
{
    return unit ? unit->unitId.GetText() : "none";
}

std::string BattleText(const char* text)
{
    return text ? text : "";
}

std::string BattleFlag(bool flag)
{
    return flag ? "1" : "0";
}

// A floating text's record: the font and the colour shown, then the text.
std::string BattleShownText(const char* font, uint32_t colour, const char* text)
{
    char shade[16];
    std::snprintf(shade, sizeof shade, "%08X", colour);
    return BattleText(font) + " " + shade + " " + BattleText(text);
}

} // namespace

void CoreTrace::OnTryAttack(const MRVUNIT& attacker, const MRVUNIT& target, bool duelA, bool duelB)
{
    AddRecord("TryAttack", BattleUnit(&attacker) + " " + BattleUnit(&target) + " " + std::to_string(attacker.hex) + " " +
                               BattleFlag(duelA) + " " + BattleFlag(duelB));
}

void CoreTrace::OnAttackEvent(const char* first, const char* second, const MRVUNIT& attacker, const MRVUNIT& target)
{
    AddRecord("OnAttackEvent", BattleText(first) + " " + BattleText(second) + " attacker=" + attacker.unitId.GetText() +
                                   " attackerplayside=" + attacker.side.GetText() + " target=" + target.unitId.GetText() +
                                   " targetplayside=" + target.side.GetText());
}

void CoreTrace::OnPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, int32_t hex, int32_t approachHex,
                                const char* arena)
{
    AddRecord("PendingBattle", BattleUnit(attacker) + " " + BattleUnit(defender) + " hex " + std::to_string(hex) + " approach " +
                                   std::to_string(approachHex) + " arena \"" + BattleText(arena) + "\"");
}

void CoreTrace::OnBattleBalance(const MRVUNIT& attacker, const MRVUNIT& defender, float balance, float survival)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.6f %.6f", double(balance), double(survival));
    AddRecord("BattleBalance", std::string(attacker.unitId.GetText()) + " " + defender.unitId.GetText() + " " + numbers);
}

void CoreTrace::OnAutoResolveBattle(const MRVUNIT* winner, const MRVUNIT* loser, bool loserKilled)
{
    AddRecord("AutoResolveBattle",
              "winner " + BattleUnit(winner) + " loser " + BattleUnit(loser) + (loserKilled ? " killed" : " spared"));
}

void CoreTrace::OnUpdateShips()
{
    AddRecord("UpdateShips", "");
}

void CoreTrace::OnBattleResult(const MRVUNIT& winner, int32_t hex)
{
    AddRecord("BattleResult", std::string(winner.unitId.GetText()) + " " + std::to_string(hex));
}

void CoreTrace::OnSaveBattleGame()
{
    AddRecord("SaveGame", "battlesave.dat");
}

void CoreTrace::OnBeginPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, const char* arena)
{
    AddRecord("BeginPendingBattle", BattleUnit(attacker) + " " + BattleUnit(defender) + " \"" + BattleText(arena) + "\"");
}

void CoreTrace::OnArenaStrategyTarget(const char* side, int32_t target)
{
    AddRecord("ArenaStrategyTarget", BattleText(side) + " " + std::to_string(target));
}

void CoreTrace::OnArenaLoadFailedMessage(const char* text)
{
    AddRecord("ShowBattleMessage", BattleText(text));
}

void CoreTrace::OnDrawLoadingFrame(const char* picture)
{
    AddRecord("DrawLoadingFrame", "\"" + BattleText(picture) + "\"");
}

void CoreTrace::OnCenterArenaCamera(bool reset)
{
    AddRecord("CenterArenaCamera", BattleFlag(reset));
}

void CoreTrace::OnShowCapturedLoot(const MRVUNIT& winner)
{
    AddRecord("ShowGetItem", winner.unitId.GetText());
}

void CoreTrace::OnCapitalDestroyed(const char* town)
{
    AddRecord("CaptureTown", "destroy " + BattleText(town));
}

void CoreTrace::OnTownCaptured(const MRVUNIT& winner, int32_t hex)
{
    AddRecord("CaptureTown", std::string(winner.unitId.GetText()) + " " + std::to_string(hex));
}

void CoreTrace::OnDungeonReward(const MRVUNIT& winner)
{
    AddRecord("ProcessRewardAfterDungeonBattle", winner.unitId.GetText());
}

void CoreTrace::OnTakeGuardObject(const MRVUNIT& winner)
{
    AddRecord("TakeGuardObject", winner.unitId.GetText());
}

void CoreTrace::OnTakeItemObjectAfterBattle(const MRVUNIT& winner)
{
    AddRecord("TakeItemObjectAfterBattle", winner.unitId.GetText());
}

void CoreTrace::OnBattleDurationWarning()
{
    AddRecord("BattleDuration", "warning");
}

void CoreTrace::OnBattleDurationDamage(const MRVUNIT& unit, int32_t damage)
{
    AddRecord("BattleDurationDamage", std::string(unit.unitId.GetText()) + " " + std::to_string(damage));
}

void CoreTrace::OnArenaAiDebugView(const MRVUNIT& unit)
{
    AddRecord("ArenaAiDebugView", unit.unitId.GetText());
}

void CoreTrace::OnArenaClick(const MRVUNIT& unit, int32_t hex, int32_t targetingMode, bool selectKey)
{
    AddRecord("ArenaClick", std::string(unit.unitId.GetText()) + " " + std::to_string(hex) + " mode " +
                                std::to_string(targetingMode) + (selectKey ? " key" : ""));
}

void CoreTrace::OnArenaCancel(const MRVUNIT& unit)
{
    AddRecord("ArenaCancel", unit.unitId.GetText());
}

void CoreTrace::OnTeleportUnit(const MRVUNIT& unit, int32_t hex, const char* effect)
{
    AddRecord("TeleportUnit", std::string(unit.unitId.GetText()) + " " + std::to_string(hex) + " " + BattleText(effect));
}

void CoreTrace::OnSelectSkill(const char* skill, const MRVUNIT* unit)
{
    AddRecord("SelectSkill", std::string(skill ? skill : "-") + " " + BattleUnit(unit));
}

void CoreTrace::OnAttackWithSkill(const MRVUNIT& attacker, const char* skill, const MRVUNIT* target, int32_t hex)
{
    AddRecord("Attack", BattleUnit(&attacker) + " " + BattleText(skill) + " " + BattleUnit(target) + " " + std::to_string(hex));
}

void CoreTrace::OnSelectSummonPoint(const MRVUNIT& caster, const char* profile, const char* effect)
{
    AddRecord("SelectSummonPoint", BattleUnit(&caster) + " " + BattleText(profile) + " " + BattleText(effect));
}

void CoreTrace::OnChooseSummonArea(const char* profile, const char* effect)
{
    AddRecord("ChooseSummonArea", BattleText(profile) + " " + BattleText(effect));
}

void CoreTrace::OnUnitDefend(const MRVUNIT& unit)
{
    AddRecord("UnitDefend", BattleUnit(&unit));
}

void CoreTrace::OnShowActionHint(const char* text)
{
    AddRecord("ShowActionHint", BattleText(text));
}

void CoreTrace::OnUseSkill(const char* skill, const MRVUNIT* user, int32_t hex, const MRVUNIT* other, int32_t otherHex,
                           int32_t code, uint32_t entries)
{
    AddRecord("UseSkill", BattleText(skill) + " " + BattleUnit(user) + " " + std::to_string(hex) + " " + BattleUnit(other) + " " +
                              std::to_string(otherHex) + " " + std::to_string(code) + " " + std::to_string(entries));
}

void CoreTrace::OnSkillEffect(const MRVUNIT& unit, const char* effect, bool resisted)
{
    AddRecord("SkillEffect",
              std::string(unit.unitId.GetText()) + " " + (effect ? effect : "-") + (resisted ? " resisted" : ""));
}

void CoreTrace::OnCastSpellOnMap(const char* spell, const char* side, int32_t hex, const MRVUNIT* target)
{
    AddRecord("CastSpellOnMap", BattleText(spell) + " " + BattleText(side) + " " + std::to_string(hex) + " " +
                                    (target ? target->unitId.GetText() : "-"));
}

void CoreTrace::OnCastSpellOnUnit(const char* skill, const MRVUNIT& caster, const MRVUNIT& target)
{
    AddRecord("CastSpellOnUnit", BattleText(skill) + " " + caster.unitId.GetText() + " " + target.unitId.GetText());
}

void CoreTrace::OnArenaUnitPass(const MRVUNIT& unit)
{
    AddRecord("ArenaUnitPass", unit.unitId.GetText());
}

void CoreTrace::OnArenaSkillApplied(const MRVUNIT& unit, const char* skill, const MRVUNIT& target, int32_t hex)
{
    AddRecord("ArenaSkillApplied", std::string(unit.unitId.GetText()) + " " + BattleText(skill) + " " +
                                       target.unitId.GetText() + " " + std::to_string(hex));
}

void CoreTrace::OnArenaDecision(const MRVUNIT& unit, const char* text)
{
    AddRecord("ArenaDecision", std::string(unit.unitId.GetText()) + " " + BattleText(text));
}

void CoreTrace::OnRequestCover(const MRVUNIT& unit, int32_t hexLeft, bool attack,
                               const CDynamicArray<ZPUID>& candidates)
{
    std::string names;
    for (const ZPUID& id : candidates)
        if (const MRVUNIT* candidate = MRVUNIT::FromId(id))
            names += (names.empty() ? "" : ",") + BattleUnit(candidate);
    AddRecord("RequestCover", BattleUnit(&unit) + " " + std::to_string(hexLeft) + (attack ? " 1 " : " 0 ") + names);
}

void CoreTrace::OnChooseCoverUnit(const MRVUNIT& active, const MRVUNIT* candidate)
{
    AddRecord("ChooseCoverUnit", BattleUnit(&active) + " " + BattleUnit(candidate));
}

void CoreTrace::OnAskCover(const MRVUNIT& candidate)
{
    AddRecord("AskCover", candidate.unitId.GetText());
}

void CoreTrace::OnFinishCover(bool accept)
{
    AddRecord("FinishCover", BattleFlag(accept));
}

void CoreTrace::OnApplyCover(const MRVUNIT& active, const MRVUNIT& cover)
{
    AddRecord("ApplyCover", BattleUnit(&active) + " " + BattleUnit(&cover));
}

void CoreTrace::OnDeclineCover(const MRVUNIT& active, const MRVUNIT* cover)
{
    AddRecord("DeclineCover", BattleUnit(&active) + " " + BattleUnit(cover));
}

void CoreTrace::OnStartCoverStrike(const MRVUNIT& cover, const MRVUNIT& active)
{
    AddRecord("StartCoverStrike", BattleUnit(&cover) + " " + BattleUnit(&active));
}

void CoreTrace::OnBattleEnd(const char* winner)
{
    AddRecord("BattleEnd", winner && *winner ? winner : "-");
}

void CoreTrace::OnBattleExperience(const MRVUNIT& unit, int32_t given, int32_t bonus, int32_t gained)
{
    AddRecord("BattleExperience", std::string(unit.unitId.GetText()) + " given " + std::to_string(given) + " bonus " +
                                      std::to_string(bonus) + " gained " + std::to_string(gained));
}

void CoreTrace::OnPostBattleHealing(const MRVUNIT& healer, const MRVUNIT& patient)
{
    AddRecord("PostBattleHealing", std::string(healer.unitId.GetText()) + " " + patient.unitId.GetText());
}

void CoreTrace::OnOpenArenaInventory(const MRVUNIT* active)
{
    AddRecord("OpenArenaInventory", active ? active->name.GetText() : "");
}

void CoreTrace::OnLogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit)
{
    AddRecord("LogDamage", BattleUnit(attacker) + " " + BattleUnit(target) + " " + std::to_string(dealt) + (crit ? " crit" : ""));
}

void CoreTrace::OnLogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount)
{
    AddRecord("LogHeal", BattleUnit(healer) + " " + BattleUnit(target) + " " + std::to_string(amount));
}

void CoreTrace::OnArenaPrintf(const char* line)
{
    AddRecord("ArenaPrintf", BattleText(line));
}

void CoreTrace::OnShowBattleMessage(const char* font, uint32_t colour, const char* text)
{
    AddRecord("ShowBattleMessage", BattleShownText(font, colour, text));
}

void CoreTrace::OnShowArenaScreenMessage(const char* font, uint32_t colour, const char* text)
{
    AddRecord("ShowArenaScreenMessage", BattleShownText(font, colour, text));
}
