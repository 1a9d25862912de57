// The planner's turn-start work: whether a new team is formed, the garrison
// units hired for the weakest towns, and a side spell.
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVTeamBuilding.h"
#include "game/ai/gmMRVWorldPlanner.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexgrid.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include "base/crt_rand.h"
#include <vector>

namespace {
bool IsLandGuardianUnit(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->landguardian;
}

// The hex test comes last but matters most to FindSideSpellTarget: it casts the hex to unsigned
// for the grid query, so a unit without a hex has to be dropped before that.
bool IsOnWorldMap(const MRVUNIT& unit)
{
    return !unit.removed && !unit.insideFlag && !unit.IsInside() && unit.hex >= 0;
}

// The side-spell situations.
enum : int32_t
{
    SPELL_SITUATION_NONE = 0,
    SPELL_SITUATION_WOUNDED = 1,
    SPELL_SITUATION_DEAD = 2,
    SPELL_SITUATION_ENEMY = 5,
};

// The effect pointer may be null, and then the spell's kind alone decides. A kind 1 spell without
// an effect fits the wounded case, while the dead case needs an effect with a resurrect value
// above 0.
bool SpellFitsSituation(const MRVSPELL& spell, int32_t situation)
{
    const MRVEFFECT* effect = spell.game_effect;
    // Refused before the situation is looked at: a spell that heals and also summons is not
    // offered for a wounded unit.
    if (spell.kind == 4 || (effect && !effect->summon.IsEmpty()))
        return false;
    switch (situation)
    {
    case SPELL_SITUATION_WOUNDED:
        return spell.kind == 1 || (effect && effect->heal > 0);
    case SPELL_SITUATION_DEAD:
        return effect && effect->resurrect > 0;
    case SPELL_SITUATION_ENEMY:
        return spell.kind == 3 || (effect && (effect->damage > 0 || effect->damage_per > 0));
    default:
        return false;
    }
}

int32_t CurrentTurn()
{
    const UnitGame* game = GetUnitGame();
    return game ? game->GetTurnNumber() : 0;
}
} // namespace

// The situation that asks for a side spell and its target unit: 2 a unit of
// the side on the map with a dead party unit, 1 one wounded, 5 a unit of
// another, non-neutral side within the view radius of one of the side's
// units, 0 none.
int32_t FindSideSpellTarget(GMMRV_ARENA_SCENE& scene, const char* sideName, ZPUID& target)
{
    // Cleared first, so the caller gets the null id together with situation 0.
    target = ZPUID();
    // The side's units are gathered once and then searched in three passes. The passes set the
    // priority for the whole side: a dead party member anywhere is preferred to a wound on a unit
    // that comes earlier in the scene's list.
    std::vector<MRVUNIT*> own;
    for (const ZPUID& unitId : scene.Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && IsOnWorldMap(*unit) && !IsLandGuardianUnit(*unit) &&
                                                     LogicNamesEqual(unit->side.GetText(), sideName))
            own.push_back(unit);
    for (MRVUNIT* unit : own)
    {
        int32_t dead = 0;
        unit->GetPartyHpPercent(false, &dead, nullptr);
        // The unit itself has to be alive. The comma expression stores the target first and then
        // returns the situation; the other two passes return the same way.
        if (dead && unit->hp > 0)
            return target = unit->id, SPELL_SITUATION_DEAD;
    }
    for (MRVUNIT* unit : own)
        if (unit->hp > 0 && unit->GetPartyHpPercent(false, nullptr, nullptr) < 100)
            return target = unit->id, SPELL_SITUATION_WOUNDED;
    // The graph is needed for the enemy search alone, so a scene without one can still report dead
    // and wounded units.
    const HexGraph* graph = scene.GetGraph();
    if (!graph)
        return SPELL_SITUATION_NONE;
    for (MRVUNIT* unit : own)
        for (const ZPUID& otherId : scene.Units)
        {
            MRVUNIT* other = MRVUNIT::FromId(otherId);
            if (!other || !IsOnWorldMap(*other) || other->hp <= 0 || LogicNamesEqual(other->side.GetText(), sideName) ||
                LogicNamesEqual(other->side.GetText(), "neutral"))
                continue;
            // A negative radius is tested before the cast, which would turn it into a huge
            // unsigned one.
            const int32_t radius = unit->stats.GetViewRadius();
            if (radius >= 0 && graph->grid.IsCellWithinRadius(uint32_t(unit->hex), uint32_t(other->hex), uint32_t(radius)))
                return target = other->id, SPELL_SITUATION_ENEMY;
        }
    return SPELL_SITUATION_NONE;
}

// Counts the side's map units by aiRole and picks the role that is short. No unit of role 0 gives
// role 0; otherwise no unit of role 1, or fewer of them than the largest human army, gives role 1.
// With counts 2 and 3, a human army of 4 asks for role 1 and one of 3 asks for no team.
bool MRVLOGICNODE_PROCESS_UNITS::DecideTeamRole(MRV_PLAYSIDE& side, int32_t& role)
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!scene || CurrentTurn() < side.nextTeamTurn)
        return false;
    int32_t byRole[2] = {0, 0};
    for (const ZPUID& unitId : scene->Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !IsOnWorldMap(*unit) || IsLandGuardianUnit(*unit) || unit->summon ||
            !LogicNamesEqual(unit->side.GetText(), side.raceName.GetText()))
            continue;
        // A role of 2 or more is not decided yet: it is drawn here and stays with the unit. A draw
        // of 16383 gives 32766 / 32767 = 0, 16384 gives 1, and the top draw 32767 gives 2, which
        // is lowered to 1 because the role indexes the two counters.
        if (unit->aiRole >= 2)
        {
            unit->aiRole = (2 * crt_rand()) / 32767;
            if (unit->aiRole >= 2)
                unit->aiRole = 1;
        }
        ++byRole[unit->aiRole];
    }
    if (byRole[0] == 0)
        return role = 0, true;
    // The largest army of one human side.
    int32_t largest = 0;
    for (uint32_t i = 0; i < scene->Sides.GetCount(); ++i)
    {
        const MRV_PLAYSIDE* other = scene->Sides.Get(i);
        if (!other || other->playerType == 0 || LogicNamesEqual(other->raceName.GetText(), "neutral"))
            continue;
        // This count is wider than the one above: units inside something or without a hex are
        // included, as long as they are not removed.
        int32_t count = 0;
        for (const ZPUID& unitId : scene->Units)
            if (const MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && !unit->removed && !unit->summon &&
                                                             !IsLandGuardianUnit(*unit) &&
                                                             LogicNamesEqual(unit->side.GetText(), other->raceName.GetText()))
                ++count;
        if (count > largest)
            largest = count;
    }
    if (byRole[1] == 0 || largest > byRole[1])
        return role = 1, true;
    return false;
}

// The role is decided before the other conditions are tested, so units may have had their roles
// drawn even when no team task follows.
void MRVLOGICNODE_PROCESS_UNITS::PlanBuildTeam(MRV_PLAYSIDE& side)
{
    int32_t role = 2;
    if (!DecideTeamRole(side, role))
        return;
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    CDynamicArray<ZPUID> towns;
    if (FindNode("MRVLOGICNODE_BUILD_TEAM", nullptr, nullptr) || !scene ||
        !scene->GetSideTowns(towns, side.raceName.GetText(), true) || towns.IsEmpty())
        return;
    auto* team = static_cast<MRVLOGICNODE_BUILD_TEAM*>(AddTask("MRVLOGICNODE_BUILD_TEAM"));
    if (!team)
        return;
    team->role = role;
    // Run at once, because the state tested next decides about the delay. If the task does not
    // finish, nextTeamTurn keeps its value. With the default settings, a team finished on turn 10
    // puts the next one off to turn 13 to 16.
    team->Process();
    if (team->GetState() == MRV_LOGIC_FINISHED)
        side.nextTeamTurn = CurrentTurn() + LogicRandomBetween(LogicIntSetting("AIBuildTeamDelayMin", 3),
                                                               LogicIntSetting("AIBuildTeamDelayMax", 6));
}

// Hires one unit per round for the weakest town that still has room. The work ends when no town
// has room, when nothing suits the chosen town, when a hire fails, or after 1000 rounds.
void MRVLOGICNODE_PROCESS_UNITS::ReinforceGarrisons(MRV_PLAYSIDE& side)
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    UnitGame* game = GetUnitGame();
    if (!scene || !game)
        return;
    // Each hire changes the garrisons: the weakest town is chosen again.
    for (int32_t guard = 0; guard < 1000; ++guard)
    {
        CDynamicArray<ZPUID> towns;
        scene->GetSideTowns(towns, side.raceName.GetText(), true);
        MRVTOWN* weakest = nullptr;
        for (const ZPUID& townId : towns)
        {
            MRVTOWN* town = MRVTOWN::FromId(townId);
            // Leadership is the garrison's limit here: a town with leadership 3 and three units
            // inside is full.
            if (!town || town->locked || town->leadership <= town->GetGarrisonSize())
                continue;
            // The comparison is strict, so of equally strong garrisons the first town in the list
            // is kept.
            if (!weakest || CompareArmyStrength(town->garrison, weakest->garrison) < 0.0f)
                weakest = town;
        }
        if (!weakest)
            return;
        // A garrison that already has a healer is not given a second one by the draw below.
        bool hasHealer = false;
        for (const ZPUID& unitId : weakest->garrison)
            if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
                hasHealer = hasHealer || unit->IsHealer();
        // A copy, since refused profiles are struck from it; the side's own list has to stay whole
        // for the next round.
        std::vector<CString> candidates(side.townUnitProfiles.begin(), side.townUnitProfiles.end());
        const gmMRVUnitDescDatabase* descs = game->GetUnitDescs();
        CString taken;
        int32_t price = 0;
        // Draws without repeats: a refused name is overwritten by the last one and the list
        // shortened. If B of A, B, C is refused, A and C remain, so the loop ends after at most as
        // many draws as there are names.
        while (!candidates.empty())
        {
            const size_t at = size_t(LogicRandomIndex(int32_t(candidates.size())));
            const CString name = candidates[at];
            const MRVUNITDESC* desc = descs ? descs->Find(name.GetText()) : nullptr;
            int32_t cost = 0;
            if (desc && (!desc->healer || !hasHealer) && side.CanHireUnit(nullptr, name.GetText(), cost) &&
                weakest->CanGarrisonAccept(name.GetText()))
            {
                taken = name;
                // The price is kept from the check that allowed the hire and is charged once the
                // unit is in place.
                price = cost;
                break;
            }
            candidates[at] = candidates.back();
            candidates.pop_back();
        }
        if (taken.IsEmpty())
            return;
        ZPUID made;
        // A stored story veteran of the description comes back first.
        if (!game->CreateUnit(taken.GetText(), made, false, false, true) || !MRVUNIT::FromId(made))
        {
            LogError("invalid unit id: %s", taken.GetText());
            return;
        }
        MRVUNIT* unit = MRVUNIT::FromId(made);
        unit->removed = false;
        // The slots are worked on apart from the town: the unit is inserted and the party arranged
        // here, then ApplyToTown hands over the result.
        MRVPARTYSLOTS slots;
        slots.LoadFromTown(weakest);
        CString reason;
        const int32_t slot = MRVPARTYSLOTS::InsertUnit(weakest->ownId, made, slots, reason);
        if (slot < 0 || !slots.SetSlot(uint32_t(slot), made))
        {
            delete unit;
            return;
        }
        slots.AutoArrange();
        MRVPARTYSLOTS::ApplyToTown(slots, weakest, nullptr);
        // The garrison is asked again before anything is paid. Up to this point a failure deletes
        // the new unit and leaves the gold alone.
        if (!weakest->IsInGarrison(made))
        {
            delete unit;
            return;
        }
        unit->side = side.raceName;
        // The unit, the side and the town have all changed by the end of the hire, so each of them
        // is marked.
        MarkLogicObjectChanged(made);
        side.ChangeResource("gold", -price, true);
        MarkLogicObjectChanged(side.id);
        MarkLogicObjectChanged(weakest->ownId);
        if (g_logicDecisions)
            g_logicDecisions->OnHire(*weakest, taken.GetText());
    }
}

// Picks a random learned and affordable spell for the situation found and leaves the casting to a
// task. One such task may exist at a time, and the capital needs its magic tower.
void MRVLOGICNODE_PROCESS_UNITS::PlanSideSpell(MRV_PLAYSIDE& side)
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    MRVTOWN* capital = FindLogicCapital(side);
    if (!scene || FindNode("MRVLOGICNODE_CAST_SIDE_SPELL", nullptr, nullptr) || !capital ||
        !capital->FindBuilding("magic tower", true))
        return;
    ZPUID target;
    const int32_t situation = FindSideSpellTarget(*scene, side.raceName.GetText(), target);
    if (situation == SPELL_SITUATION_NONE)
        return;
    bool allowed = true;
    int32_t least = 4, most = 9;
    if (g_logicWorldGame)
        g_logicWorldGame->GetSpellCastRule(allowed, least, most);
    // These limits hold for attack spells alone; help for dead or wounded units is not delayed.
    // The turn has to be past nextSpellTurn, not equal to it, and the draw then lets about three
    // attempts in ten through.
    if (situation == SPELL_SITUATION_ENEMY &&
        (!allowed || CurrentTurn() <= side.nextSpellTurn || float(crt_rand()) / 32767.0f > 0.3f))
        return;
    const gmMRVSpellDatabase* spells = g_logicWorldGame ? g_logicWorldGame->GetSpellDatabase() : nullptr;
    if (!spells)
        return;
    // The pointers refer to the names inside side.spells, so that list must not change until Init
    // has been called.
    std::vector<const char*> usable;
    for (const MRVSIDESPELL& entry : side.spells)
    {
        const MRVSPELL* spell = entry.learned ? spells->FindSpell(entry.id.GetText()) : nullptr;
        if (!spell || !SpellFitsSituation(*spell, situation))
            continue;
        // One resource that falls short is enough to rule the spell out.
        bool affordable = true;
        for (uint32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
            affordable = affordable && LogicSpellCost(*spell, r) <= side.GetResourceAmount(int32_t(r));
        if (affordable)
            usable.push_back(entry.id.GetText());
    }
    if (usable.empty())
        return;
    const char* chosen = usable[size_t(LogicRandomIndex(int32_t(usable.size())))];
    if (auto* cast = static_cast<MRVLOGICNODE_CAST_SIDE_SPELL*>(AddTask("MRVLOGICNODE_CAST_SIDE_SPELL")))
        cast->Init(chosen, target);
    // Set after a helping spell too, which therefore also puts off the next attack spell. A cast
    // on turn 10 with limits 4 and 9 gives 14 to 19, so an attack is possible again from turn 15
    // to 20.
    side.nextSpellTurn = CurrentTurn() + LogicRandomBetween(least, most);
}
