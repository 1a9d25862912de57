// The network game's notices kept as the operations' records, with their
// arguments written as the game wrote them.
#include "kit/core_trace.h"
#include "kit/core_trace_text.h"

#include "game/units/gmMRVUnit.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_settings.h"

#include <string>

void CoreTrace::OnSendUnitCommand(const UnitCommandRecord& command)
{
    // The sub-command, the acting unit and the size; a skill's target, hex
    // and name, a teleport's hex.
    std::string args = std::to_string(command.subCommand) + " " + std::to_string(command.unit) + " " +
                       std::to_string(command.size);
    // The further fields are read only when the command's size says they are there: 72 or more for
    // a skill, 60 or more for a teleport. A skill command of size 64 therefore gets just the first
    // three numbers, as does any other sub-command.
    if (command.subCommand == kUnitCmdSkill && command.size >= 72)
        args += " " + std::to_string(command.target) + " " + std::to_string(command.hex) + " " + TraceText(command.skill);
    else if (command.subCommand == kUnitCmdTeleport && command.size >= 60)
        args += " " + std::to_string(command.hex);
    // OnSendBattleEnd records under the same name with a single number, whereas a unit command has
    // at least three.
    AddRecord("SendNetworkMessage", args);
}

void CoreTrace::OnSendUnitDataCheck(int32_t changeCode)
{
    AddRecord("Net_SendUnitDataCheck", std::to_string(changeCode));
}

void CoreTrace::OnSendStartBattle(const MRVUNIT* attacker, const MRVUNIT* defender)
{
    // Names the two units, while OnOpenStartBattle records the two sides. In both the attacker
    // comes first.
    AddRecord("Net_SendStartBattle", TraceUnit(attacker) + " " + TraceUnit(defender));
}

void CoreTrace::OnOpenStartBattle(const char* attackerSide, const char* defenderSide)
{
    AddRecord("Net_OpenStartBattle", TraceText(attackerSide) + " " + TraceText(defenderSide));
}

void CoreTrace::OnSendStartBattleRetreat(const MRVUNIT* attacker)
{
    AddRecord("Net_SendStartBattleRetreat", TraceUnit(attacker));
}

void CoreTrace::OnSendArenaReady()
{
    AddRecord("Net_SendArenaReady", "");
}

void CoreTrace::OnSendArenaOut()
{
    // The argument is the message's number taken from its constant, so the record follows along if
    // the constant is renumbered.
    AddRecord("Net_SendArenaOut", std::to_string(GMMRV_NM_MISSION_CLN_ARENA_OUT));
}

void CoreTrace::OnSendBattleEnd()
{
    AddRecord("SendNetworkMessage", std::to_string(GMMRV_NM_BATTLE_END));
}

void CoreTrace::OnSendCoverReq(const MRVUNIT* candidate)
{
    AddRecord("Net_SendCoverReq", TraceUnit(candidate));
}

void CoreTrace::OnSendArenaUnitState(bool cover)
{
    // OnArenaUnitStateReceived writes the flag in the same form under a name of its own, which
    // keeps a sent state apart from a received one.
    AddRecord("Net_SendArenaUnitState", TraceFlag(cover));
}

void CoreTrace::OnSendSpellEffect(const MRVUNIT& target, const char* effect, bool resisted)
{
    // OnNetSendShopEffect uses this record name too, but writes its unit through TraceUnit and has
    // no "resisted" marker.
    AddRecord("Net_SendAddEffect",
              std::string(target.unitId.GetText()) + " " + TraceText(effect) + (resisted ? " resisted" : ""));
}

void CoreTrace::OnSendRessurect(const MRVUNIT& unit, const MRVUNIT& fallen, int32_t hex, const char* effect)
{
    // The acting unit comes before the fallen one. Both are MRVUNIT references, so a call with
    // them swapped would still compile.
    AddRecord("Net_SendRessurect", std::string(unit.unitId.GetText()) + " " + fallen.unitId.GetText() + " " +
                                       std::to_string(hex) + " " + TraceText(effect));
}

void CoreTrace::OnMarkObjectChanged(const MRVUNIT* unit)
{
    AddRecord("Net_MarkObjectChanged", TraceUnit(unit));
}

void CoreTrace::OnSendObjectsSync()
{
    AddRecord("Net_SendObjectsSync", "");
}

void CoreTrace::OnArenaUnitStateReceived(bool cover)
{
    AddRecord("Net_OnArenaUnitState", TraceFlag(cover));
}

void CoreTrace::OnShowWaitBox(const char* textId)
{
    // Records the text's id as passed in. OnHideWaitBox has no arguments, so its record doesn't
    // say which box was closed.
    AddRecord("ShowWaitBox", TraceText(textId));
}

void CoreTrace::OnHideWaitBox()
{
    AddRecord("HideWaitBox", "");
}

void CoreTrace::OnBattleTimerOut()
{
    // The record is named after the save, not the timer, and is separate from the SaveGame record
    // of OnSaveBattleGame.
    AddRecord("WriteBattleSave", "");
}
