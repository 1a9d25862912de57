#pragma once
// What the game tells whoever watches it: tools print it and tests check it.
// The game calls its listener at the points where it acts; a listener only
// observes (the one answer it gives is for a screen message that no screen
// object takes). Every notice has an empty default, so a listener takes the
// ones it wants. The game without a listener calls a silent one.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>

struct InterfaceSoundRecord
{
    int32_t event = 0;
    float volume = 0.0f;
};

struct ScriptEventRecord
{
    CString first;
    CString second;
    CString eventName;
    int32_t value = 0;
};

// One value of a screen message: its type letter ("b" bool, "u" unsigned,
// "l" long, "s" text, "n" ZPUID, "p" pointer, "f" float) and the value.
struct InterfaceValue
{
    char type = 0;
    uintptr_t number = 0;
    double real = 0.0;
    CString text;
    ZPUID id;
};

// A screen call of the core: "show", "close-all", "mode", "msg" (with the
// screen, format and values) or "item-info".
struct InterfaceCallRecord
{
    CString call;
    CString screen;
    CString format;
    CDynamicArray<InterfaceValue> values;
    int32_t mode = 0;
    ZPUID id;
};

// The battle's and the network game's notices name units and the unit
// commands a machine sends.
class MRVUNIT;

// A unit command as it goes to the other machines: its sub-command, the
// acting unit's network id and the message size; a skill command also its
// target's network id, the struck hex and the skill's name, a teleport its
// hex.
struct UnitCommandRecord
{
    uint32_t subCommand = 0;
    int32_t unit = -1;
    uint32_t size = 0;
    int32_t target = -1;
    int32_t hex = -1;
    const char* skill = nullptr;
};

class GameListener
{
public:
    virtual ~GameListener() = default;

    // The game's operation and its arguments as one text, for the
    // operations that have no notice of their own yet.
    virtual void OnRecord(const char* operation, const std::string& args)
    {
        (void)operation, (void)args;
    }

    // --- Screens, interface sounds and script events ---
    virtual void OnInterfaceCall(const InterfaceCallRecord& call) { (void)call; }
    virtual void OnInterfaceSound(const InterfaceSoundRecord& sound) { (void)sound; }
    virtual void OnScriptEvent(const ScriptEventRecord& event) { (void)event; }
    // The answer to a screen message that no screen object takes (0).
    virtual intptr_t AnswerUnheardScreen(const char* screen)
    {
        (void)screen;
        return 0;
    }

    // --- Units and the scene ---

    // --- Battle ---

    // From the world map into the arena and back.
    virtual void OnTryAttack(const MRVUNIT& attacker, const MRVUNIT& target, bool duelA, bool duelB)
    {
        (void)attacker, (void)target, (void)duelA, (void)duelB;
    }
    // "On Attack" posted under the key pair (first, second).
    virtual void OnAttackEvent(const char* first, const char* second, const MRVUNIT& attacker, const MRVUNIT& target)
    {
        (void)first, (void)second, (void)attacker, (void)target;
    }
    virtual void OnPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, int32_t hex, int32_t approachHex,
                                 const char* arena)
    {
        (void)attacker, (void)defender, (void)hex, (void)approachHex, (void)arena;
    }
    virtual void OnBattleBalance(const MRVUNIT& attacker, const MRVUNIT& defender, float balance, float survival)
    {
        (void)attacker, (void)defender, (void)balance, (void)survival;
    }
    virtual void OnAutoResolveBattle(const MRVUNIT* winner, const MRVUNIT* loser, bool loserKilled)
    {
        (void)winner, (void)loser, (void)loserKilled;
    }
    virtual void OnUpdateShips() {}
    virtual void OnBattleResult(const MRVUNIT& winner, int32_t hex) { (void)winner, (void)hex; }
    // The battle save is written before the fight.
    virtual void OnSaveBattleGame() {}
    virtual void OnBeginPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, const char* arena)
    {
        (void)attacker, (void)defender, (void)arena;
    }
    virtual void OnArenaStrategyTarget(const char* side, int32_t target) { (void)side, (void)target; }
    // The floating text of an arena that could not be loaded.
    virtual void OnArenaLoadFailedMessage(const char* text) { (void)text; }
    virtual void OnDrawLoadingFrame(const char* picture) { (void)picture; }
    virtual void OnCenterArenaCamera(bool reset) { (void)reset; }
    // The found-items screen for the loot of a captured town.
    virtual void OnShowCapturedLoot(const MRVUNIT& winner) { (void)winner; }
    virtual void OnCapitalDestroyed(const char* town) { (void)town; }
    virtual void OnTownCaptured(const MRVUNIT& winner, int32_t hex) { (void)winner, (void)hex; }
    virtual void OnDungeonReward(const MRVUNIT& winner) { (void)winner; }
    virtual void OnTakeGuardObject(const MRVUNIT& winner) { (void)winner; }
    virtual void OnTakeItemObjectAfterBattle(const MRVUNIT& winner) { (void)winner; }

    // The arena's turns, input and actions.
    virtual void OnBattleDurationWarning() {}
    virtual void OnBattleDurationDamage(const MRVUNIT& unit, int32_t damage) { (void)unit, (void)damage; }
    virtual void OnArenaAiDebugView(const MRVUNIT& unit) { (void)unit; }
    virtual void OnArenaClick(const MRVUNIT& unit, int32_t hex, int32_t targetingMode, bool selectKey)
    {
        (void)unit, (void)hex, (void)targetingMode, (void)selectKey;
    }
    virtual void OnArenaCancel(const MRVUNIT& unit) { (void)unit; }
    virtual void OnTeleportUnit(const MRVUNIT& unit, int32_t hex, const char* effect)
    {
        (void)unit, (void)hex, (void)effect;
    }
    virtual void OnSelectSkill(const char* skill, const MRVUNIT* unit) { (void)skill, (void)unit; }
    virtual void OnAttackWithSkill(const MRVUNIT& attacker, const char* skill, const MRVUNIT* target, int32_t hex)
    {
        (void)attacker, (void)skill, (void)target, (void)hex;
    }
    virtual void OnSelectSummonPoint(const MRVUNIT& caster, const char* profile, const char* effect)
    {
        (void)caster, (void)profile, (void)effect;
    }
    virtual void OnChooseSummonArea(const char* profile, const char* effect) { (void)profile, (void)effect; }
    virtual void OnUnitDefend(const MRVUNIT& unit) { (void)unit; }
    virtual void OnShowActionHint(const char* text) { (void)text; }
    // A skill used: its targets' check code and how many entries it built.
    virtual void OnUseSkill(const char* skill, const MRVUNIT* user, int32_t hex, const MRVUNIT* other, int32_t otherHex,
                            int32_t code, uint32_t entries)
    {
        (void)skill, (void)user, (void)hex, (void)other, (void)otherHex, (void)code, (void)entries;
    }
    // An effect of a skill reaching a unit (null effect: none).
    virtual void OnSkillEffect(const MRVUNIT& unit, const char* effect, bool resisted)
    {
        (void)unit, (void)effect, (void)resisted;
    }
    virtual void OnCastSpellOnMap(const char* spell, const char* side, int32_t hex, const MRVUNIT* target)
    {
        (void)spell, (void)side, (void)hex, (void)target;
    }
    virtual void OnCastSpellOnUnit(const char* skill, const MRVUNIT& caster, const MRVUNIT& target)
    {
        (void)skill, (void)caster, (void)target;
    }

    // The battle's computer opponent.
    virtual void OnArenaUnitPass(const MRVUNIT& unit) { (void)unit; }
    virtual void OnArenaSkillApplied(const MRVUNIT& unit, const char* skill, const MRVUNIT& target, int32_t hex)
    {
        (void)unit, (void)skill, (void)target, (void)hex;
    }
    virtual void OnArenaDecision(const MRVUNIT& unit, const char* text) { (void)unit, (void)text; }

    // Cover: the candidates of a request, the choice, the decision and the
    // strike.
    virtual void OnRequestCover(const MRVUNIT& unit, int32_t hexLeft, bool attack,
                                const CDynamicArray<ZPUID>& candidates)
    {
        (void)unit, (void)hexLeft, (void)attack, (void)candidates;
    }
    virtual void OnChooseCoverUnit(const MRVUNIT& active, const MRVUNIT* candidate) { (void)active, (void)candidate; }
    virtual void OnAskCover(const MRVUNIT& candidate) { (void)candidate; }
    virtual void OnFinishCover(bool accept) { (void)accept; }
    virtual void OnApplyCover(const MRVUNIT& active, const MRVUNIT& cover) { (void)active, (void)cover; }
    virtual void OnDeclineCover(const MRVUNIT& active, const MRVUNIT* cover) { (void)active, (void)cover; }
    virtual void OnStartCoverStrike(const MRVUNIT& cover, const MRVUNIT& active) { (void)cover, (void)active; }

    // The battle's end.
    virtual void OnBattleEnd(const char* winner) { (void)winner; }
    virtual void OnBattleExperience(const MRVUNIT& unit, int32_t given, int32_t bonus, int32_t gained)
    {
        (void)unit, (void)given, (void)bonus, (void)gained;
    }
    virtual void OnPostBattleHealing(const MRVUNIT& healer, const MRVUNIT& patient) { (void)healer, (void)patient; }
    // The active unit's action time ran out.
    virtual void OnOpenArenaInventory(const MRVUNIT* active) { (void)active; }

    // The battle log and the floating texts (the font and colour shown).
    virtual void OnLogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit)
    {
        (void)attacker, (void)target, (void)dealt, (void)crit;
    }
    virtual void OnLogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount)
    {
        (void)healer, (void)target, (void)amount;
    }
    virtual void OnArenaPrintf(const char* line) { (void)line; }
    virtual void OnShowBattleMessage(const char* font, uint32_t colour, const char* text)
    {
        (void)font, (void)colour, (void)text;
    }
    virtual void OnShowArenaScreenMessage(const char* font, uint32_t colour, const char* text)
    {
        (void)font, (void)colour, (void)text;
    }

    // --- Network game ---

    // What this machine sends (in a network game; some notices come in
    // any game, where the game asks for the message).
    virtual void OnSendUnitCommand(const UnitCommandRecord& command) { (void)command; }
    virtual void OnSendUnitDataCheck(int32_t changeCode) { (void)changeCode; }
    virtual void OnSendStartBattle(const MRVUNIT* attacker, const MRVUNIT* defender)
    {
        (void)attacker, (void)defender;
    }
    virtual void OnOpenStartBattle(const char* attackerSide, const char* defenderSide)
    {
        (void)attackerSide, (void)defenderSide;
    }
    virtual void OnSendStartBattleRetreat(const MRVUNIT* attacker) { (void)attacker; }
    virtual void OnSendArenaReady() {}
    virtual void OnSendArenaOut() {}
    virtual void OnSendBattleEnd() {}
    virtual void OnSendCoverReq(const MRVUNIT* candidate) { (void)candidate; }
    virtual void OnSendArenaUnitState(bool cover) { (void)cover; }
    // A spell's or a skill's effect on a unit.
    virtual void OnSendSpellEffect(const MRVUNIT& target, const char* effect, bool resisted)
    {
        (void)target, (void)effect, (void)resisted;
    }
    virtual void OnSendRessurect(const MRVUNIT& unit, const MRVUNIT& fallen, int32_t hex, const char* effect)
    {
        (void)unit, (void)fallen, (void)hex, (void)effect;
    }
    virtual void OnMarkObjectChanged(const MRVUNIT* unit) { (void)unit; }
    virtual void OnSendObjectsSync() {}

    // What this machine takes from the others, waits for and runs out of.
    virtual void OnArenaUnitStateReceived(bool cover) { (void)cover; }
    virtual void OnShowWaitBox(const char* textId) { (void)textId; }
    virtual void OnHideWaitBox() {}
    // The start-battle screen's time ran out: the battle save is written.
    virtual void OnBattleTimerOut() {}

    // --- World map, turns and the mission ---
};
