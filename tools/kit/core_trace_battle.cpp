// The battle's notices kept as the operations' records, with their arguments
// written as the game wrote them.
#include "kit/core_trace.h"
#include "kit/core_trace_text.h"

#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <string>

namespace {

// A floating text's record: the font and the colour shown, then the text.
std::string BattleShownText(const char* font, uint32_t colour, const char* text)
{
    // Eight hex digits and the terminator need nine of the 16 bytes. The zero padding keeps the
    // colour at a fixed width, so 0xFF00AA is written as "00FF00AA", and the text starts at a
    // steady distance after the font.
    char shade[16];
    std::snprintf(shade, sizeof shade, "%08X", colour);
    return TraceText(font) + " " + shade + " " + TraceText(text);
}

} // namespace

void CoreTrace::OnTryAttack(const MRVUNIT& attacker, const MRVUNIT& target, bool duelA, bool duelB)
{
    // The hex written is the attacker's own, read from the unit when the notice runs, so a call
    // made after the unit has moved would record the new hex.
    AddRecord("TryAttack", TraceUnit(&attacker) + " " + TraceUnit(&target) + " " + std::to_string(attacker.hex) + " " +
                               TraceFlag(duelA) + " " + TraceFlag(duelB));
}

void CoreTrace::OnAttackEvent(const char* first, const char* second, const MRVUNIT& attacker, const MRVUNIT& target)
{
    // The first text must be a std::string for the chain of + to work, since every later piece is
    // appended to it. The unit ids and sides carry labels, while the two leading texts are told
    // apart by position alone.
    AddRecord("OnAttackEvent", TraceText(first) + " " + TraceText(second) + " attacker=" + attacker.unitId.GetText() +
                                   " attackerplayside=" + attacker.side.GetText() + " target=" + target.unitId.GetText() +
                                   " targetplayside=" + target.side.GetText());
}

void CoreTrace::OnPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, int32_t hex, int32_t approachHex,
                                const char* arena)
{
    // The quotes show where the arena's name begins and ends, even when it is empty or holds
    // spaces. OnBeginPendingBattle quotes it the same way but leaves out both hexes.
    AddRecord("PendingBattle", TraceUnit(attacker) + " " + TraceUnit(defender) + " hex " + std::to_string(hex) + " approach " +
                                   std::to_string(approachHex) + " arena \"" + TraceText(arena) + "\"");
}

void CoreTrace::OnBattleBalance(const MRVUNIT& attacker, const MRVUNIT& defender, float balance, float survival)
{
    // Two very large floats can need more than 64 bytes at six decimals. snprintf then cuts the
    // text at 63 characters instead of writing past the buffer.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.6f %.6f", double(balance), double(survival));
    // The std::string around the first id is needed because two plain character pointers can't be
    // joined with +. The same wrapping recurs wherever a record starts with a raw id.
    AddRecord("BattleBalance", std::string(attacker.unitId.GetText()) + " " + defender.unitId.GetText() + " " + numbers);
}

void CoreTrace::OnAutoResolveBattle(const MRVUNIT* winner, const MRVUNIT* loser, bool loserKilled)
{
    // The brackets around the choice matter: + binds tighter than ?:, so without them the whole
    // joined text would become the condition and the line would not compile.
    AddRecord("AutoResolveBattle",
              "winner " + TraceUnit(winner) + " loser " + TraceUnit(loser) + (loserKilled ? " killed" : " spared"));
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
    // The file name is a fixed text here, not an argument of the notice, so it has to be changed
    // by hand if the game's save name changes.
    AddRecord("SaveGame", "battlesave.dat");
}

void CoreTrace::OnBeginPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, const char* arena)
{
    AddRecord("BeginPendingBattle", TraceUnit(attacker) + " " + TraceUnit(defender) + " \"" + TraceText(arena) + "\"");
}

void CoreTrace::OnArenaStrategyTarget(const char* side, int32_t target)
{
    AddRecord("ArenaStrategyTarget", TraceText(side) + " " + std::to_string(target));
}

void CoreTrace::OnArenaLoadFailedMessage(const char* text)
{
    // Shares its record name with OnShowBattleMessage but writes the text alone, with no font or
    // colour before it. Anything that reads ShowBattleMessage records has to accept both shapes.
    AddRecord("ShowBattleMessage", TraceText(text));
}

void CoreTrace::OnDrawLoadingFrame(const char* picture)
{
    AddRecord("DrawLoadingFrame", "\"" + TraceText(picture) + "\"");
}

void CoreTrace::OnCenterArenaCamera(bool reset)
{
    AddRecord("CenterArenaCamera", TraceFlag(reset));
}

void CoreTrace::OnShowCapturedLoot(const MRVUNIT& winner)
{
    // Writes the winner's id alone. OnMapObjectItemsFound uses the same record name and adds the
    // items after the unit.
    AddRecord("ShowGetItem", winner.unitId.GetText());
}

void CoreTrace::OnCapitalDestroyed(const char* town)
{
    // The word "destroy" separates this record from the one OnTownCaptured writes under the same
    // name, which holds the winner's id and a hex.
    AddRecord("CaptureTown", "destroy " + TraceText(town));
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
    // The word "key" is added only when selectKey is set, so its absence means false. Hex 12 in
    // mode 2 with the key gives the id followed by "12 mode 2 key".
    AddRecord("ArenaClick", std::string(unit.unitId.GetText()) + " " + std::to_string(hex) + " mode " +
                                std::to_string(targetingMode) + (selectKey ? " key" : ""));
}

void CoreTrace::OnArenaCancel(const MRVUNIT& unit)
{
    AddRecord("ArenaCancel", unit.unitId.GetText());
}

void CoreTrace::OnTeleportUnit(const MRVUNIT& unit, int32_t hex, const char* effect)
{
    AddRecord("TeleportUnit", std::string(unit.unitId.GetText()) + " " + std::to_string(hex) + " " + TraceText(effect));
}

void CoreTrace::OnSelectSkill(const char* skill, const MRVUNIT* unit)
{
    // A null skill has to be caught before the std::string is built, as building one from a null
    // pointer is undefined. An empty name is not replaced, so it stays distinct from the "-" of a
    // null one.
    AddRecord("SelectSkill", std::string(skill ? skill : "-") + " " + TraceUnit(unit));
}

void CoreTrace::OnAttackWithSkill(const MRVUNIT& attacker, const char* skill, const MRVUNIT* target, int32_t hex)
{
    // The hex is written whether or not there is a target, so it stays the last value of the
    // record.
    AddRecord("Attack", TraceUnit(&attacker) + " " + TraceText(skill) + " " + TraceUnit(target) + " " + std::to_string(hex));
}

void CoreTrace::OnSelectSummonPoint(const MRVUNIT& caster, const char* profile, const char* effect)
{
    AddRecord("SelectSummonPoint", TraceUnit(&caster) + " " + TraceText(profile) + " " + TraceText(effect));
}

void CoreTrace::OnChooseSummonArea(const char* profile, const char* effect)
{
    AddRecord("ChooseSummonArea", TraceText(profile) + " " + TraceText(effect));
}

void CoreTrace::OnUnitDefend(const MRVUNIT& unit)
{
    AddRecord("UnitDefend", TraceUnit(&unit));
}

void CoreTrace::OnShowActionHint(const char* text)
{
    AddRecord("ShowActionHint", TraceText(text));
}

void CoreTrace::OnUseSkill(const char* skill, const MRVUNIT* user, int32_t hex, const MRVUNIT* other, int32_t otherHex,
                           int32_t code, uint32_t entries)
{
    // Each hex follows the unit it was passed with: user and hex, then other and otherHex. Both
    // are int32_t, so swapping them in a call would compile and only show in the record.
    AddRecord("UseSkill", TraceText(skill) + " " + TraceUnit(user) + " " + std::to_string(hex) + " " + TraceUnit(other) + " " +
                              std::to_string(otherHex) + " " + std::to_string(code) + " " + std::to_string(entries));
}

void CoreTrace::OnSkillEffect(const MRVUNIT& unit, const char* effect, bool resisted)
{
    // A null effect becomes "-", because appending a null pointer to a std::string is undefined.
    // "resisted" is added only when it applies.
    AddRecord("SkillEffect",
              std::string(unit.unitId.GetText()) + " " + (effect ? effect : "-") + (resisted ? " resisted" : ""));
}

void CoreTrace::OnCastSpellOnMap(const char* spell, const char* side, int32_t hex, const MRVUNIT* target)
{
    // The target is optional, and "-" holds its place when there is none. The null test must stay
    // ahead of the id, which is read through the pointer.
    AddRecord("CastSpellOnMap", TraceText(spell) + " " + TraceText(side) + " " + std::to_string(hex) + " " +
                                    (target ? target->unitId.GetText() : "-"));
}

void CoreTrace::OnCastSpellOnUnit(const char* skill, const MRVUNIT& caster, const MRVUNIT& target)
{
    AddRecord("CastSpellOnUnit", TraceText(skill) + " " + caster.unitId.GetText() + " " + target.unitId.GetText());
}

void CoreTrace::OnArenaUnitPass(const MRVUNIT& unit)
{
    AddRecord("ArenaUnitPass", unit.unitId.GetText());
}

void CoreTrace::OnArenaSkillApplied(const MRVUNIT& unit, const char* skill, const MRVUNIT& target, int32_t hex)
{
    AddRecord("ArenaSkillApplied", std::string(unit.unitId.GetText()) + " " + TraceText(skill) + " " +
                                       target.unitId.GetText() + " " + std::to_string(hex));
}

void CoreTrace::OnArenaDecision(const MRVUNIT& unit, const char* text)
{
    AddRecord("ArenaDecision", std::string(unit.unitId.GetText()) + " " + TraceText(text));
}

void CoreTrace::OnRequestCover(const MRVUNIT& unit, int32_t hexLeft, bool attack,
                               const CDynamicArray<ZPUID>& candidates)
{
    std::string names;
    // Ids that FromId can't resolve are skipped, so the list can be shorter than the array passed
    // in. The comma goes before a name once the list has text: candidates A, a missing one and C
    // give "A,C".
    for (const ZPUID& id : candidates)
        if (const MRVUNIT* candidate = MRVUNIT::FromId(id))
            names += (names.empty() ? "" : ",") + TraceUnit(candidate);
    // The flag's text carries the spaces on both sides. With 3 hexes left, an attack and the list
    // "A,C" the record ends in "3 1 A,C"; with no candidates it ends in the space after the flag.
    AddRecord("RequestCover", TraceUnit(&unit) + " " + std::to_string(hexLeft) + (attack ? " 1 " : " 0 ") + names);
}

void CoreTrace::OnChooseCoverUnit(const MRVUNIT& active, const MRVUNIT* candidate)
{
    AddRecord("ChooseCoverUnit", TraceUnit(&active) + " " + TraceUnit(candidate));
}

void CoreTrace::OnAskCover(const MRVUNIT& candidate)
{
    AddRecord("AskCover", candidate.unitId.GetText());
}

void CoreTrace::OnFinishCover(bool accept)
{
    AddRecord("FinishCover", TraceFlag(accept));
}

void CoreTrace::OnApplyCover(const MRVUNIT& active, const MRVUNIT& cover)
{
    AddRecord("ApplyCover", TraceUnit(&active) + " " + TraceUnit(&cover));
}

void CoreTrace::OnDeclineCover(const MRVUNIT& active, const MRVUNIT* cover)
{
    // The cover is a pointer here, unlike in OnApplyCover, so a decline can be reported without a
    // unit that was chosen.
    AddRecord("DeclineCover", TraceUnit(&active) + " " + TraceUnit(cover));
}

void CoreTrace::OnStartCoverStrike(const MRVUNIT& cover, const MRVUNIT& active)
{
    // The cover comes first and the active unit second, the reverse of OnApplyCover and
    // OnDeclineCover. The parameters have the same type, so the compiler won't notice a swap.
    AddRecord("StartCoverStrike", TraceUnit(&cover) + " " + TraceUnit(&active));
}

void CoreTrace::OnBattleEnd(const char* winner)
{
    // The pointer is tested before its first character is read, and both a null and an empty
    // winner end up as "-".
    AddRecord("BattleEnd", winner && *winner ? winner : "-");
}

void CoreTrace::OnBattleExperience(const MRVUNIT& unit, int32_t given, int32_t bonus, int32_t gained)
{
    // The three amounts are written as passed in. Nothing here adds them up or checks gained
    // against the other two.
    AddRecord("BattleExperience", std::string(unit.unitId.GetText()) + " given " + std::to_string(given) + " bonus " +
                                      std::to_string(bonus) + " gained " + std::to_string(gained));
}

void CoreTrace::OnPostBattleHealing(const MRVUNIT& healer, const MRVUNIT& patient)
{
    AddRecord("PostBattleHealing", std::string(healer.unitId.GetText()) + " " + patient.unitId.GetText());
}

void CoreTrace::OnOpenArenaInventory(const MRVUNIT* active)
{
    // Writes the unit's name field, where the neighbouring records use its id. Without an active
    // unit the arguments are empty.
    AddRecord("OpenArenaInventory", active ? active->name.GetText() : "");
}

void CoreTrace::OnLogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit)
{
    // A normal hit has no marker, so the dealt amount is the last value unless "crit" follows it.
    AddRecord("LogDamage", TraceUnit(attacker) + " " + TraceUnit(target) + " " + std::to_string(dealt) + (crit ? " crit" : ""));
}

void CoreTrace::OnLogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount)
{
    AddRecord("LogHeal", TraceUnit(healer) + " " + TraceUnit(target) + " " + std::to_string(amount));
}

void CoreTrace::OnArenaPrintf(const char* line)
{
    AddRecord("ArenaPrintf", TraceText(line));
}

void CoreTrace::OnShowBattleMessage(const char* font, uint32_t colour, const char* text)
{
    // The font, colour and text are put together by BattleShownText, which
    // OnShowArenaScreenMessage uses too, so a change to that layout alters both records.
    AddRecord("ShowBattleMessage", BattleShownText(font, colour, text));
}

void CoreTrace::OnShowArenaScreenMessage(const char* font, uint32_t colour, const char* text)
{
    AddRecord("ShowArenaScreenMessage", BattleShownText(font, colour, text));
}
