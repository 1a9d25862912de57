// The road from an attack on the world map to the arena: the attack and the
// town attack, the script take-over through "On Attack", the automatic
// resolution, the units that take part, the side that commands the neutral
// party, the choice of the arena, the start-battle tests, the retreat and
// the fight; the arena parameters of a map node and the arena load.
#include "game/core/gmMRVCore.h"

#include "base/crt_rand.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "scene/zp_arena_camera.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Indexed by the core's timeOfDay. GetArenaParams checks for 0 to 3 before it reads the table and
// uses an empty name for other values.
const char* const kSetupDaytimeNames[4] = {"morning", "noon", "evening", "night"};

// A battle setting by name: its value when the kernel has it, else the
// default it is registered with.
int32_t BattleSetting(const char* name, int32_t fallback)
{
    // The flag tells a stored 0 from a missing setting: a stored 0 is returned as it is, and the
    // fallback is used only when neither the kernel nor the store has the name.
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    // A setting a library registered lives in the process store.
    if (!found && g_settingsStore)
        found = g_settingsStore->ReadInt(name, value);
    return found ? value : fallback;
}

// The town a unit stands in, or null.
MRVTOWN* TownOfInsideUnit(const MRVUNIT& unit)
{
    if (!unit.IsInside())
        return nullptr;
    // Standing in the town, or held in its garrison.
    for (const ZPUID& id : {unit.insideObject, unit.holder})
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            if (object->GetKind() == MRV_ACTION_KIND_TOWN)
                return static_cast<MRVTOWN*>(object);
    return nullptr;
}

// The unit forgets what it was about to do.
void StopForBattle(MRVUNIT& unit)
{
    unit.target = ZPUID();
    unit.interaction = ZPUID();
    unit.ResetStates(false);
    unit.ClearPath();
}

// The leader, then its party members that resolve.
void CollectParty(MRVUNIT& leader, CDynamicArray<MRVUNIT*>& out)
{
    // The leader goes in unconditionally, so the list has at least one unit, and the test below
    // keeps it from being entered twice when it is also listed as a member. Dead members are
    // included; callers that care test the hit points themselves.
    out.Add(&leader);
    for (const ZPUID& id : leader.partyMembers)
        if (MRVUNIT* member = MRVUNIT::FromId(id))
            if (member != &leader)
                out.Add(member);
}

// A battle costs the unit half its world-map movement, unless its top
// state costs nothing (an ordered state).
void PayBattleMovement(MRVUNIT& unit)
{
    if (unit.IsOrderedState())
        return;
    unit.SpendMovePoints(0, unit.GetModeMovePoints(0) / 2);
}

} // namespace

// Gives the share of hit points the winner keeps. Above 1 in size the balance decides and its sign
// does not matter: 4 gives 1 - 1/4 = 0.75, and -2 gives 0.5. For closer fights the random value
// decides: 0 gives 1.0 and 32767 about 0.9, so a close fight costs at most about a tenth.
float GetAutoBattleSurvivalFactor(float balance, int32_t randValue)
{
    float f = 0.0f;
    if (std::fabs(balance) > 1.0f)
        f = 1.0f - 1.0f / std::fabs(balance);
    else
        f = float(1.0 - double(randValue & 0x7FFF) * 0.000003051851);
    // Written as a negated range test so that a NaN would fail it too and become 1.
    if (!(f > 0.0f && f <= 1.0f))
        f = 1.0f;
    return f;
}

// A NaN fails every comparison, so it is replaced before the winner is chosen. With 0 the attacker
// wins and the survival factor comes from the random value.
float CheckBattleBalance(float balance, const char* attacker, const char* defender)
{
    if (!std::isnan(balance))
        return balance;
    LogWarning("GMMRVCORE::AutoResolveBattle : no balance between '%s' and '%s', taken as 0", attacker ? attacker : "",
               defender ? defender : "");
    return 0.0f;
}

// Weighs the stat sum for the choice of champion, with integer division. A sum of 50 becomes 50 -
// 12 = 38 for a race leader, 75 for a unit with a leadership cost of 2 or more, and stays 50
// otherwise. The race leader test comes first, so its cost is not looked at.
int32_t GetChampionValue(int32_t statSum, bool raceLeader, int32_t leadershipCost)
{
    if (raceLeader)
        return statSum - statSum / 4;
    if (leadershipCost >= 2)
        return statSum + statSum / 2;
    return statSum;
}

// Walks the list with one running best shared by both kinds and notes the index, by kind, of each
// candidate that beats it. A fighter that ever raised the best is preferred to a healer: fighter
// 40, healer 80, fighter 60 gives index 0. Ties keep the earlier candidate, values of 0 or less
// are passed over, and -1 means nobody qualified.
int32_t ChooseChampionIndex(const std::vector<ChampionCandidate>& candidates)
{
    int32_t best = 0;
    int32_t lastFighter = -1;
    int32_t lastHealer = -1;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (candidates[i].value <= best)
            continue;
        best = candidates[i].value;
        (candidates[i].healer ? lastHealer : lastFighter) = int32_t(i);
    }
    return lastFighter >= 0 ? lastFighter : lastHealer;
}

// Sets the battleReserve flag across the party. The all mode clears it for everyone, the champion
// mode leaves it clear for one chosen unit, and other modes leave only the leader out of the
// reserve. A null leader is accepted, which CancelStartBattle may rely on.
void SFSelectUnitsForBattle(MRVUNIT* leader, TSelectUnitsMode mode)
{
    if (!leader)
        return;
    CDynamicArray<MRVUNIT*> party;
    CollectParty(*leader, party);
    if (mode == SELECT_UNITS_ALL)
    {
        for (MRVUNIT* unit : party)
            unit->battleReserve = false;
        return;
    }
    for (MRVUNIT* unit : party)
        if (mode == SELECT_UNITS_CHAMPION || unit != leader)
        {
            unit->battleReserve = true;
            unit->attackerRecords.clear();
        }
    if (mode != SELECT_UNITS_CHAMPION)
    {
        leader->battleReserve = false;
        return;
    }
    std::vector<ChampionCandidate> candidates;
    CDynamicArray<MRVUNIT*> units;
    for (MRVUNIT* unit : party)
    {
        // Dead and dying units cannot be champion. If nobody is left, the choice returns -1 and
        // the whole party stays in reserve.
        if (unit->hp <= 0 || unit->deathStarted)
            continue;
        // Refreshed before the five stats are summed, so the comparison uses current values.
        unit->UpdateStats();
        const int32_t* s = unit->stats.stats;
        const int32_t sum = s[MRV_STAT_STR] + s[MRV_STAT_SPD] + s[MRV_STAT_DEX] + s[MRV_STAT_AGI] + s[MRV_STAT_VIT];
        const MRVUNITDESC* desc = unit->desc;
        candidates.push_back({GetChampionValue(sum, desc && desc->race_leader, desc ? desc->leadership_cost : 1),
                              desc && desc->healer != 0});
        // Added in step with the candidates, so the index that ChooseChampionIndex returns fits
        // both lists.
        units.Add(unit);
    }
    const int32_t champion = ChooseChampionIndex(candidates);
    if (champion >= 0)
        units[uint32_t(champion)]->battleReserve = false;
}

// Picks the kind of battle. A town around the target comes first, then a town around the attacker,
// and only when neither stands in one is a field battle recorded. The result is false when no
// attack came about.
bool CoreBattle::TryAttack(MRVUNIT& target, MRVUNIT& attacker, bool flag1, bool flag2, GMMRVActionClass* guard)
{
    if (&target == &attacker || !attacker.HasHitPointsOrAliveMembers() || !target.HasHitPointsOrAliveMembers())
        return false;
    core.Listener().OnTryAttack(attacker, target, flag1, flag2);
    MRVTOWN* targetTown = TownOfInsideUnit(target);
    MRVTOWN* attackerTown = targetTown ? nullptr : TownOfInsideUnit(attacker);
    if (targetTown)
        return AttackTown(*targetTown, attacker);
    // The roles turn round here: the attacker's town is the one attacked, and the target becomes
    // the attacking party.
    if (attackerTown)
        return AttackTown(*attackerTown, target);
    BattleInfo record;
    record.attacker = &attacker;
    record.defender = &target;
    record.node = target.hex;
    record.flags[BATTLE_FLAG_DUEL_A] = flag1;
    record.flags[BATTLE_FLAG_DUEL_B] = flag2;
    record.target = guard;
    // This is the hex RetreatFromBattle sends the attacker back to, so the one it came from is
    // preferred. With a guard object and no previous hex the field is left as the record was
    // created.
    if (attacker.prevHex != -1)
        record.attackerHex = attacker.prevHex;
    else if (!guard)
        record.attackerHex = attacker.hex;
    const bool result = OnAttack(record);
    record.Clear();
    return result;
}

// Returns true on every path, also when an id does not resolve or no battle starts, so the result
// tells the caller nothing about the outcome.
bool CoreBattle::StartTownAttack(const ZPUID& unitId, const ZPUID& townId)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    MRVTOWN* town = MRVTOWN::FromId(townId);
    if (!unit || !town || AttackTown(*town, *unit))
        return true;
    // No battle could start (a garrison without a leader to lead it): a
    // unit the computer plays gives up its movement instead of asking again
    // every frame.
    LogWarning("GMMRVCORE::StartTownAttack : no battle for '%s' at '%s'", unit->unitId.GetText(),
               town->uniqueName.GetText());
    if (core.IsComputerUnit(unit) || core.autoGameMode)
        unit->SpendMovePoints(0, unit->GetRemainingMovePoints(0));
    return true;
}

// Tries two defenders in turn: the hostile party standing in the town, then the garrison. If
// OnAttack refuses the first, the garrison is still tried. The result is true as soon as one of
// them is accepted.
bool CoreBattle::AttackTown(MRVTOWN& town, MRVUNIT& attacker)
{
    const int32_t townHex = town.hex;
    // The party standing in the town defends it first.
    if (town.HasHostileLeader(attacker.side.GetText()))
    {
        BattleInfo record;
        record.attacker = &attacker;
        record.defender = town.GetLeader();
        record.town = &town;
        record.node = townHex;
        record.attackerHex = attacker.prevHex != -1 ? attacker.prevHex : attacker.hex;
        const bool started = OnAttack(record);
        record.Clear();
        if (started)
            return true;
    }
    // A side does not attack its own town once no living garrison unit is left there.
    if (town.owner.EqualNoCase(attacker.side.GetText()) && !town.HasLivingGarrisonUnit())
        return false;
    if (!town.IsDefendedAgainst(attacker.side.GetText()))
        return false;
    if (core.networkGame)
        core.Net_SendObjectsSync();
    // The leader is taken out of the garrison to fight as a map unit, and its id is remembered so
    // that RestoreGarrisonLeader can put it back. A null leader is caught by OnAttack, which then
    // returns false.
    MRVUNIT* leader = town.TakeGarrisonLeader();
    garrisonLeaderId = leader ? leader->id : ZPUID();
    BattleInfo record;
    record.attacker = &attacker;
    record.defender = leader;
    record.town = &town;
    record.node = townHex;
    record.attackerHex = attacker.prevHex != -1 ? attacker.prevHex : attacker.hex;
    record.flags[BATTLE_FLAG_GARRISON] = true;
    battleHex = townHex;
    const bool started = OnAttack(record);
    record.Clear();
    // Only a refused attack is undone here. After an accepted one, AutoResolveBattle or
    // CancelStartBattle returns the leader.
    if (!started)
        RestoreGarrisonLeader(townHex);
    return started;
}

// Hands the attack to the first taker: a script listening for it, the automatic resolution, or the
// pending battle with its start screen. True means the attack was dealt with, which includes a
// script taking over with no battle at all. Missing parties and parties of the same side are
// refused before anything changes.
bool CoreBattle::OnAttack(BattleInfo& record)
{
    MRVUNIT* attacker = record.attacker;
    MRVUNIT* defender = record.defender;
    if (!attacker || !defender || attacker->side.EqualNoCase(defender->side.GetText()))
        return false;
    // Both parties drop their orders before the script check, so they also stand still when a
    // quest takes over.
    StopForBattle(*attacker);
    StopForBattle(*defender);
    core.ClearTargeting();

    // From the narrowest pair to the widest, so a script can listen for two given units, for a
    // unit against a side, or for two sides.
    const CString keys[4][2] = {{attacker->unitId, defender->unitId},
                                {attacker->unitId, defender->side},
                                {attacker->side, defender->unitId},
                                {attacker->side, defender->side}};
    bool listened = false;
    for (const auto& key : keys)
        listened =
            listened || core.worldScene.HasEventListener("On Attack", key[0].GetText(), key[1].GetText(), 0, true);
    if (listened)
    {
        // The quest reads who attacked whom from the event's values.
        ZP_ATTRIBUTES values;
        values.SetString("attacker", attacker->unitId.GetText());
        values.SetString("attackerplayside", attacker->side.GetText());
        values.SetString("target", defender->unitId.GetText());
        values.SetString("targetplayside", defender->side.GetText());
        // Once one pair has a listener, the event is posted for all four, so scripts listening on
        // different pairs all hear of the same attack.
        for (const auto& key : keys)
        {
            core.worldScene.PostEvent("On Attack", key[0].GetText(), key[1].GetText(), 0, &values);
            core.Listener().OnAttackEvent(key[0].GetText(), key[1].GetText(), *attacker, *defender);
        }
        return true;
    }
    if (IsBattleAutoResolved(attacker, defender))
        return AutoResolveBattle(record);

    battle.Assign(record);
    // The ids are kept beside the record because WriteBattleSave resets it after starting the
    // battle, while GetBattleResultUnit still hands them out in the arena.
    battleAttacker = attacker->id;
    battleDefender = defender->id;
    battleHex = record.node;
    battle.neutralsSide = ChooseNeutralsController(battle);
    if (!battle.neutralsSide.IsEmpty())
        core.neutralsController = core.GetPlaysideByRaceName(battle.neutralsSide.GetText());
    // Has to come before the listener and the network message, which both take the arena from the
    // pending battle.
    ChooseBattleArena();
    core.Listener().OnPendingBattle(attacker, defender, battle.node, battle.attackerHex, battle.arenaName.GetText());
    if (core.networkGame)
    {
        core.Listener().OnSendStartBattle(attacker, defender);
        core.Net().Net_SendStartBattle(battle);
    }
    // A duel skips the start-battle mode and goes straight to WriteBattleSave, which begins the
    // battle or, in a network game, reports ready.
    if (battle.IsDuel())
    {
        core.Listener().OnOpenStartBattle(attacker->side.GetText(), defender->side.GetText());
        if (core.networkGame)
            core.Net().Net_OpenStartBattle();
        WriteBattleSave();
        return true;
    }
    core.SetGameMode(MRV_GAME_MODE_START_BATTLE);
    core.Listener().OnOpenStartBattle(attacker->side.GetText(), defender->side.GetText());
    if (core.networkGame)
        core.Net().Net_OpenStartBattle();
    return true;
}

// In a network game only the two parties count and the settings are not read. Otherwise, with both
// settings at their default of 0, a fight between two computer units is resolved and one with a
// human is played; a nonzero AutoResolveAllBattles resolves every one.
bool CoreBattle::IsBattleAutoResolved(const MRVUNIT* attacker, const MRVUNIT* defender) const
{
    const bool bothComputer = core.IsComputerUnit(attacker) && core.IsComputerUnit(defender);
    if (core.networkGame)
        return bothComputer;
    return (bothComputer && BattleSetting("PlayNPCBattles", 0) == 0) ||
           BattleSetting("AutoResolveAllBattles", 0) != 0;
}

// Settles a battle without an arena: picks the winner, takes its losses, kills or spares the
// loser, shares out experience, then cleans up and applies the result. The steps are ordered
// around CleanupDeadUnits, after which unit pointers may no longer be good.
bool CoreBattle::AutoResolveBattle(BattleInfo& record)
{
    MRVUNIT* a = record.attacker;
    MRVUNIT* d = record.defender;
    if (!a || !d)
        return false;
    int32_t race = 0;
    CString kind;
    int32_t type = 0;
    uint32_t neutralTown = 0;
    CString daytime;
    GetArenaParams(uint32_t(record.node), race, kind, type, neutralTown, daytime);
    lastArenaType = type;
    battleHex = record.node;
    if (record.target)
        if (const MRVUNIT* guardian = MRVUNIT::FromId(record.target->guard))
        {
            battleGuardObject = record.target->GetId();
            battleGuardSide = guardian->side;
        }

    bool killLoser = true;
    MRVUNIT* winner = nullptr;
    MRVUNIT* loser = nullptr;
    CDynamicArray<MRVUNIT*> survivors;
    // A neutral party spared further down carries the winner's side in its list. When it next
    // meets a computer unit of that side it loses outright: killLoser stays true, so this time it
    // dies, and with no survivors listed the winner loses no hit points and gains no experience.
    if (a->WasBattleWith(d->side.GetText()) && core.IsComputerUnit(d))
        winner = d, loser = a;
    else if (d->WasBattleWith(a->side.GetText()) && core.IsComputerUnit(a))
        winner = a, loser = d;
    else
    {
        // Seen from the attacker: a negative balance means that the defender wins, and 0 goes to
        // the attacker.
        float balance = a->GetBattleBalance(d->id, false);
        // God mode forces the local party to win. A balance of 2 in size gives a factor of 0.5, so
        // its living members still lose about half their hit points.
        if (core.godMode)
        {
            if (core.IsLocalUnit(a))
                balance = 2.0f;
            else if (core.IsLocalUnit(d))
                balance = -2.0f;
        }
        balance = CheckBattleBalance(balance, a->unitId.GetText(), d->unitId.GetText());
        winner = balance < 0.0f ? d : a;
        loser = balance < 0.0f ? a : d;
        // A random number is drawn only for a close fight, so a clear one leaves the random
        // sequence where it was.
        const float f = GetAutoBattleSurvivalFactor(balance, std::fabs(balance) > 1.0f ? 0 : crt_rand());
        core.Listener().OnBattleBalance(*a, *d, balance, f);
        CDynamicArray<MRVUNIT*> party;
        CollectParty(*winner, party);
        for (MRVUNIT* unit : party)
        {
            // A member already dead stays dead: the floor of one hit point
            // is for the living.
            if (unit->hp <= 0)
                continue;
            // Rounded down, but never to zero: with a factor of 0.75, 37 hit points become 27, and
            // 1 would become 0 and is kept at 1.
            unit->hp = std::max(1, int32_t(double(unit->hp) * double(f)));
            core.Net_MarkObjectChanged(unit->id);
            survivors.Add(unit);
        }
        const bool hotSeat = core.gameType == 2 || core.gameType == 3;
        // A neutral party beaten by a computer unit out of human sight is left alive, except in
        // network and hot-seat games or at a town. The winner's side is noted on it, which decides
        // their next meeting above.
        if (loser->side.EqualNoCase("neutral") && core.IsComputerUnit(winner) && !core.networkGame && !hotSeat &&
            !core.worldScene.IsHexSeenByHumanSide(winner->hex) && !record.town)
        {
            loser->AddWasBattleWith(winner->side.GetText());
            killLoser = false;
        }
    }

    int32_t lost = 0;
    CDynamicArray<MRVUNIT*> beaten;
    CollectParty(*loser, beaten);
    for (MRVUNIT* unit : beaten)
    {
        // Summed before the hit points are zeroed below, as the winner's experience is worked out
        // from this total. A spared party counts as well.
        lost += unit->hp;
        if (killLoser)
        {
            // The beaten party falls to the winner (a member dead before
            // keeps the unit that killed it).
            if (unit->hp > 0)
                unit->killer = winner->id;
            unit->hp = 0;
            core.Net_MarkObjectChanged(unit->id);
        }
    }
    loser->ResetStates(false);

    // Also keeps the division by the number of survivors from dividing by zero.
    if (survivors.GetCount() > 0)
    {
        const MRV_PLAYSIDE* side = winner->GetPlayside();
        const int64_t percent = side ? side->experiencePercent : 100;
        // A quarter of the lost hit points, scaled by the side's percentage: 200 lost at 150
        // percent gives 50, then 75, so three survivors get 25 each. The 64-bit type keeps the
        // products from overflowing, and any remainder of the split is dropped.
        const int64_t e = int64_t(lost) * 25 / 100 * percent / 100;
        const uint32_t share = uint32_t(e) / survivors.GetCount();
        for (MRVUNIT* unit : survivors)
        {
            // The statistics below count what AddExperience returned, not the share offered, and
            // only for units marked as leader.
            const int32_t gained = unit->AddExperience(int32_t(share), false, false, false);
            if (unit->leader && side)
                if (MRV_PLAYSIDE* counted = core.GetPlaysideByRaceName(unit->side.GetText()))
                    counted->statistics[unit->story ? 4 : 5] += gained;
        }
    }

    PayBattleMovement(*a);
    PayBattleMovement(*d);
    if (killLoser)
        loser->battleRef = winner->id;
    // The id and names are taken while both units surely exist. After the cleanup the winner is
    // used only if this id still resolves.
    const ZPUID winnerId = winner->id;
    autoBattleWinner = winner->unitId;
    autoBattleLoser = loser->unitId;
    core.Listener().OnAutoResolveBattle(winner, loser, killLoser);
    // The garrison leader goes back before the sync and the cleanup. Nothing happens when none was
    // taken out.
    RestoreGarrisonLeader(record.node);
    core.Net_SendObjectsSync();
    core.CleanupDeadUnits();
    UpdateShips();
    if (killLoser && MRVUNIT::FromId(winnerId))
    {
        ProcessBattleResult(*winner, record.node);
        if (record.town)
            CaptureTown(*record.town, winner);
    }
    // Held until the result and the town capture are done, then dropped so that it does not carry
    // over to the next battle.
    battleGuardObject = ZPUID();
    return true;
}

// Draws the side that will play the neutral party. An empty name means that nobody was drawn: both
// sides have a nonzero race id, the computer is set to control neutrals, or no side of player type
// 1 or 2 stands outside the fight.
CString CoreBattle::ChooseNeutralsController(const BattleInfo& record)
{
    if (!record.attacker || !record.defender)
        return CString();
    const char* first = record.attacker->side.GetText();
    const char* second = record.defender->side.GetText();
    if (GetRaceIdByName(first) != 0 && GetRaceIdByName(second) != 0)
        return CString();
    if (core.aiNeutralsControl)
        return CString();
    CDynamicArray<MRV_PLAYSIDE*> candidates;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            if ((side->playerType == 1 || side->playerType == 2) && !side->raceName.EqualNoCase(first) &&
                !side->raceName.EqualNoCase(second))
                candidates.Add(side);
    // Nobody to draw from: the computer keeps the neutrals.
    if (candidates.GetCount() == 0)
        return CString();
    return candidates[RandIndex(crt_rand(), candidates.GetCount())]->raceName;
}

const CString& CoreBattle::ChooseBattleArena()
{
    // A name already set is kept, so repeated calls agree on the arena and no new choice is made.
    if (!battle.arenaName.IsEmpty())
        return battle.arenaName;
    int32_t race = 0;
    CString kind;
    int32_t type = 0;
    uint32_t neutralTown = 0;
    CString daytime;
    GetArenaParams(uint32_t(battle.node), race, kind, type, neutralTown, daytime);
    // The neutral towns keep arenas of their own by code; the other places
    // go by the time of day when they have one.
    int32_t code = int32_t(neutralTown);
    // GetArenaParams marks "no neutral town" with 0xFFFFFFFF and not with 0, so a town of level 0
    // still selects by code.
    const bool byCode = neutralTown != 0xFFFFFFFFu;
    // A race outside 0 to 5 is passed on as an empty name.
    const char* raceName = race >= 0 && race <= 5 ? RaceNameFromId(race) : "";
    battle.arenaName = SelectArena(raceName, kind.GetText(), byCode ? &code : nullptr,
                                   daytime.IsEmpty() ? nullptr : daytime.GetText());
    return battle.arenaName;
}

// Besides both parties being set, at least one of them has to belong to a local side.
bool CoreBattle::HasBattleParties() const
{
    if (!battle.attacker || !battle.defender)
        return false;
    return core.IsLocalSide(battle.attacker->GetPlayside()) || core.IsLocalSide(battle.defender->GetPlayside());
}

// Retreat is open only to a local attacker in an unscripted battle, against a side that has player
// type 0 or cannot be found. The second duel flag forbids it; the first does not.
bool CoreBattle::CanRetreatFromBattle() const
{
    if (!battle.attacker || !battle.defender || battle.flags[BATTLE_FLAG_SCRIPTED])
        return false;
    if (!core.IsLocalUnit(battle.attacker))
        return false;
    const MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(battle.defender->side.GetText());
    if (side && side->playerType != 0)
        return false;
    return !battle.flags[BATTLE_FLAG_DUEL_B];
}

bool CoreBattle::IsLocalPlayerInBattle() const
{
    if (!battle.attacker || !battle.defender)
        return false;
    if (!core.IsLocalUnit(battle.attacker))
        return core.IsLocalUnit(battle.defender);
    // With a local attacker and a remote defender in a network game, the answer stays false while
    // the side controlling the defender has a ready entry of 0. The two lists run in parallel, so
    // the loop stops at the shorter one.
    if (core.networkGame && battle.netSides.GetCount() > 0 && core.IsRemoteUnit(battle.defender))
    {
        const MRV_PLAYSIDE* controller = core.GetControllingSide(battle.defender->GetPlayside());
        for (uint32_t i = 0; i < battle.netSides.GetCount() && i < battle.netReady.GetCount(); ++i)
            if (controller && battle.netSides[i].EqualNoCase(controller->raceName.GetText()) && battle.netReady[i] == 0)
                return false;
    }
    return true;
}

void CoreBattle::RetreatFromBattle()
{
    // In a network game only the request is sent; the attacker is not moved and the battle is not
    // cancelled here.
    if (core.networkGame)
    {
        core.Listener().OnSendStartBattleRetreat(battle.attacker);
        core.Net().Net_SendStartBattleRetreat();
        return;
    }
    // Must come before CancelStartBattle, which resets the record holding both the attacker and
    // its hex.
    if (battle.attacker)
        battle.attacker->MoveToHex(battle.attackerHex);
    CancelStartBattle();
}

// Undoes a pending battle. The reserve flags and the garrison leader are restored first because
// they need the units and the node from the record, which is reset afterwards.
void CoreBattle::CancelStartBattle()
{
    SFSelectUnitsForBattle(battle.attacker, SELECT_UNITS_ALL);
    SFSelectUnitsForBattle(battle.defender, SELECT_UNITS_ALL);
    RestoreGarrisonLeader(battle.node);
    if (core.gameMode == MRV_GAME_MODE_START_BATTLE)
    {
        core.Screens().CloseInterface("StartBattleInterface");
        core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    }
    battle.Reset();
    battleAttacker = ZPUID();
    battleDefender = ZPUID();
    core.neutralsController = nullptr;
}

void CoreBattle::WriteBattleSave()
{
    MRV_PLAYSIDE* side = core.GetActivePlayside();
    // On the neutral side's turn, the side drawn to command it stands in, so the test for an
    // automatic save looks at that player.
    if ((core.gameMode == MRV_GAME_MODE_ARENA || core.gameMode == MRV_GAME_MODE_START_BATTLE) && side &&
        side->raceName.EqualNoCase("neutral") && core.neutralsController)
        side = core.neutralsController;
    if (side && side->playerType == 1 && core.Turns().IsAutoSaveOn())
    {
        core.Listener().OnSaveBattleGame();
        core.Saves().SaveIfAutoSaveOn("battlesave");
    }
    // A network game stops after reporting ready, so the pending record is neither started nor
    // reset here.
    if (core.networkGame)
    {
        core.Listener().OnSendArenaReady();
        core.Net().Net_SendArenaReady();
        return;
    }
    BeginPendingBattle();
    battle.Reset();
}

// Outside the arena it returns false and leaves both outputs untouched.
bool CoreBattle::GetBattleResultUnit(ZPUID& first, ZPUID& second) const
{
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        return false;
    first = battleAttacker;
    second = battleDefender;
    return true;
}

void CoreBattle::RestoreGarrisonLeader(int32_t hex)
{
    if (garrisonLeaderId.IsNull())
        return;
    MRVUNIT* leader = MRVUNIT::FromId(garrisonLeaderId);
    // Cleared before the lookups can fail, so each leader is put back at most once and further
    // calls do nothing.
    garrisonLeaderId = ZPUID();
    GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(hex);
    if (!leader || !object || object->GetKind() != MRV_ACTION_KIND_TOWN)
        return;
    static_cast<MRVTOWN*>(object)->MoveUnitToGarrison(*leader);
}

// Describes the place of a battle for SelectArena. Defaults are set first, then a map object at
// the hex decides, and only without one does the water test count. Every path ends with a race
// other than -1.
void CoreBattle::GetArenaParams(uint32_t node, int32_t& race, CString& kind, int32_t& type, uint32_t& neutralTown,
                                CString& daytime) const
{
    kind = "plane";
    type = MRV_ARENA_FIELD;
    neutralTown = 0xFFFFFFFFu;
    daytime = core.timeOfDay >= 0 && core.timeOfDay < 4 ? kSetupDaytimeNames[core.timeOfDay] : "";
    race = 0;
    const ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    const int32_t hex = int32_t(node);
    // An owner name without a race may give -1 here; the branches below turn that into 0.
    if (hex != -1)
        race = RaceIdFromName(core.worldScene.LogicMap.GetHexOwner(hex));
    if (GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(hex))
    {
        if (object->GetKind() == MRV_ACTION_KIND_TOWN)
        {
            const MRVTOWN* town = static_cast<const MRVTOWN*>(object);
            type = MRV_ARENA_TOWN;
            kind = "town";
            // A capital takes its owner's race and has no time of day. Other towns keep the time
            // of day, use race 0 and are told apart by their level.
            if (town->capital)
            {
                daytime = "";
                race = RaceIdFromName(town->owner.GetText());
                if (race == -1)
                    race = 0;
            }
            else
            {
                neutralTown = town->level;
                race = 0;
            }
        }
        else if (object->GetKind() == MRV_ACTION_KIND_DUNGEON)
        {
            type = MRV_ARENA_DUNGEON;
            kind = "dungeon";
            daytime = "";
            race = 0;
        }
        else if (race == -1)
            race = 0;
        return;
    }
    if (hex >= 0 && map->IsWaterCell(uint32_t(hex)))
    {
        kind = "water";
        type = MRV_ARENA_FIELD;
        race = 0;
    }
    else if (race == -1)
        race = 0;
}

bool CoreBattle::LoadArenaField(const char* fileName, int32_t race, int32_t arenaType, MRVUNIT& attacker,
                                MRVUNIT& defender)
{
    // The arena scene loads the battle with the land of the node's race and
    // the core's stream; an arena of another type keeps its own paint sets.
    // The generated field objects are the battle's, kept for its save.
    core.arenaScene.coreRandom = &core.random;
    arenaFieldObjects.RemoveAll();
    return core.arenaScene.CreateBattleArenaEx(fileName, g_scene, core.random, GMMRV_LOGIC_MAP::RaceToLandLayer(race),
                                               &attacker, &defender, arenaType != 0, arenaFieldObjects);
}

// Loads the field and readies the units for it. The arena file, the type and the initiative order
// are set only after the field has loaded, so a failed load returns false before them.
bool CoreBattle::LoadBattleArena(const char* fileName, MRVUNIT* attacker, MRVUNIT* defender, int32_t node)
{
    core.Turns().SetDaytimeFrozen(true);
    if (!attacker || !defender)
        return false;
    core.arenaScene.PlayerSide = core.worldScene.PlayerSide;
    battleLoaded = false;
    int32_t race = 0;
    CString kind;
    int32_t type = 0;
    uint32_t neutralTown = 0;
    CString daytime;
    GetArenaParams(uint32_t(node), race, kind, type, neutralTown, daytime);
    const CString file = CollapseSeparators(fileName);
    if (g_kernel)
        g_kernel->SetIntVar("MRVBattleArenaLoading", 0);
    if (!LoadArenaField(file.GetText(), race, type, *attacker, *defender))
        return false;
    arenaFile = file;
    core.arenaScene.SetActiveUnitId(ZPUID());
    core.arenaScene.ArenaType = type;
    core.arenaScene.SortUnitsByInitiative(core.random);
    // A copy taken after sorting, so preloading and the loop below work on a fixed list.
    CDynamicArray<ZPUID> units = core.arenaScene.Units;
    core.PreloadUnitFx(units, true);
    AimArenaCamera(core.IsLocalUnit(defender) && core.IsCurrentPlaySideHuman());
    // Orders from the world map are dropped so that nobody carries them into the arena. Units
    // marked as out of battle are passed over and keep theirs.
    for (const ZPUID& id : units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            if (!unit->outOfBattle)
            {
                unit->target = ZPUID();
                unit->ResetStates(false);
                unit->ClearPath();
                // A fade into the world map's fog does not follow the unit
                // into the arena (its end would take the unit off the field).
                if (unit->fadeMode == 2 && unit->fadeHide)
                    unit->FadeTo(false, 0, 0.0f, false);
            }
    core.PlayUnitVoice(crt_rand() > 16383 ? attacker : defender, 6, 1.0f);
    return true;
}

// Keeps the first separator of each run and drops the rest, without converting between the two
// kinds: "a//b" becomes "a/b", and a backslash followed by a slash stays a backslash. A leading
// pair also shrinks to one, and a null path gives an empty string.
CString CollapseSeparators(const char* path)
{
    std::string out;
    for (const char* p = path ? path : ""; *p; ++p)
    {
        const bool separator = *p == '\\' || *p == '/';
        if (separator && !out.empty() && (out.back() == '\\' || out.back() == '/'))
            continue;
        out += *p;
    }
    return CString(out.c_str());
}
