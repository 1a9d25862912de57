// The ranged unit task: chooses a firing position by a flag word (safety,
// firing now, approach, summoners, melee threat, zones, cover), walks there,
// then chooses the hex to shoot at and waits for the attack.

#include "game/ai/gmMRVArenaTasks.h"

#include "base/crt_rand.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"

#include <strings.h>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT> s_rangeUnitRegistrar(
    "MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT", LOGIC_RANK_PROCESS_ARENA_RANGE_UNIT);

GMMRV_ARENA_SCENE* RangeArena()
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    return core ? core->GetArena() : nullptr;
}

// The stats are updated first so that the range is not read from old values.
int32_t AttackRangeOf(MRVUNIT& unit)
{
    unit.UpdateStats();
    return unit.stats.GetAtckRange();
}
} // namespace

// Flags are compared as one number, so a higher bit outweighs all lower ones together. Equal flags
// need a higher count, or the same count with a shorter walk. Two approaches must first pass a
// stricter test on safety and walk. An approach with equal flags, walk 3 and count 1 thus loses to
// walk 5 and count 2: it passes the first test but fails on count.
bool OfferRangedChoice(RangedChoice& best, uint32_t flags, uint32_t walk, uint32_t count,
                       const CDynamicArray<uint32_t>& path)
{
    if ((flags & kRangedApproach) && (best.flags & kRangedApproach))
    {
        const uint32_t mine = flags & (kRangedSafe | kRangedSafeRoute);
        const uint32_t theirs = best.flags & (kRangedSafe | kRangedSafeRoute);
        if (mine < theirs || (mine == theirs && walk >= best.walk))
            return false;
    }
    if (flags < best.flags)
        return false;
    if (flags == best.flags && (count < best.count || (count == best.count && walk >= best.walk)))
        return false;
    best.flags = flags;
    best.walk = walk;
    best.count = count;
    best.path = path;
    return true;
}

// For a healer the targets are hurt units of its own side, without itself; for others they are
// units of the opposing side that it can damage. Walls are left out in both cases.
void CollectRangedTargets(MRVUNIT& unit, CDynamicArray<RangedTarget>& out)
{
    out.RemoveAll();
    GMMRV_ARENA_SCENE* arena = RangeArena();
    if (!arena)
        return;
    const bool healer = unit.IsHealer();
    CString enemySide;
    arena->GetOpponentSide(unit.side.GetText(), enemySide);
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* t = MRVUNIT::FromId(id);
        if (!t || t == &unit || !IsFieldUnit(*t) || (t->desc && t->desc->wall))
            continue;
        if (healer)
        {
            if (strcasecmp(t->side.GetText(), unit.side.GetText()) != 0 || t->hp >= t->GetMaxHp())
                continue;
        }
        else if (strcasecmp(t->side.GetText(), enemySide.GetText()) != 0 || EstimateArenaDamage(unit, *t) <= 0)
            continue;
        out.Add(RangedTarget{t, uint8_t(CountSummonsOf(*arena, *t) > 0)});
    }
}

// Range is measured straight across the grid, not along a path, so obstacles do not shorten it.
// outSummoner is set if at least one counted target has summons.
uint32_t CountTargetsInRange(uint32_t cell, uint32_t range, const HexGrid& grid,
                             const CDynamicArray<RangedTarget>& targets, bool& outSummoner)
{
    outSummoner = false;
    uint32_t count = 0;
    for (const RangedTarget& t : targets)
        if (t.unit && t.unit->hex >= 0 && grid.IsCellWithinRadius(cell, uint32_t(t.unit->hex), range))
        {
            ++count;
            if (t.summoner)
                outSummoner = true;
        }
    return count;
}

// Gives each cell within the movement left a set of flags and offers it either as a place to fire
// from now or as a stop on the way to a farther firing cell. An empty outPath means staying,
// because the own hex won or because nothing was found; StartMove then tries to shoot from there.
void ChooseFiringPosition(MRVUNIT& unit, bool blockDanger, CDynamicArray<uint32_t>& outPath)
{
    outPath.RemoveAll();
    GMMRV_ARENA_SCENE* arena = RangeArena();
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!graph || unit.hex < 0)
        return;
    const HexGrid& grid = graph->grid;
    CDynamicArray<uint32_t> hazards;
    CDynamicArray<uint8_t> bits;
    GetUnitHazards(unit, grid, hazards, bits);
    BlockedDangerCells blocks(unit, hazards, blockDanger);
    // The threat area of the enemy melee units and the own cover.
    CDynamicArray<uint8_t> threat;
    for (uint32_t i = 0; i < grid.cellCount; ++i)
        threat.Add(0);
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* t = MRVUNIT::FromId(id);
        if (!t || !IsFieldUnit(*t) || !t->desc || strcasecmp(t->side.GetText(), unit.side.GetText()) == 0 ||
            (t->desc->unit_class != 0 && t->desc->unit_class != 3))
            continue;
        graph->FloodFill(uint32_t(t->hex), HEX_NO_CELL, HEX_NO_LIMIT, HEXQUERY_IMPASSABLE_ONLY);
        // The extra 1 is the hex the enemy strikes from its last step: a full move of 4 threatens
        // cells up to graph distance 5.
        const uint32_t reach = uint32_t(ArenaFullMove(*t)) + 1;
        for (uint32_t i = 0; i < grid.cellCount; ++i)
            if (graph->GetDistance(i) != HEX_UNREACHED && graph->GetDistance(i) <= reach)
                threat[i] = 1;
    }
    CDynamicArray<uint32_t> cover;
    GetSideCoveredCells(*arena, grid, unit.side.GetText(), &unit, cover);
    CDynamicArray<RangedTarget> targets;
    CollectRangedTargets(unit, targets);
    const int32_t moveLeft = ArenaMoveLeft(unit);
    // A negative range is raised to 0, since the conversion to unsigned would turn it into a huge
    // one.
    const uint32_t range = uint32_t(std::max(AttackRangeOf(unit), 0));
    CDynamicArray<uint32_t> reachable, firing, counts;
    CDynamicArray<uint8_t> summoner;
    // Has to follow the threat floods, because the loop below reads this flood's distances. Cells
    // reached beyond the movement left can still become firing cells to approach.
    graph->FloodFill(uint32_t(unit.hex), HEX_NO_CELL, HEX_NO_LIMIT, 0);
    for (uint32_t i = 0; i < grid.cellCount; ++i)
    {
        bool s = false;
        uint32_t n = 0;
        const uint32_t distance = graph->GetDistance(i);
        if (distance != HEX_UNREACHED)
        {
            if (int64_t(distance) <= moveLeft)
                reachable.Add(i);
            n = CountTargetsInRange(i, range, grid, targets, s);
            if (n)
                firing.Add(i);
        }
        // Added for unreached cells too, with 0, so that counts and summoner can be indexed by
        // cell number.
        counts.Add(n);
        summoner.Add(uint8_t(s));
    }
    const bool attackAll = unit.desc && unit.desc->atck_all;
    // The walk from the unit's hex to each firing cell does not depend on
    // the candidate: found once. A candidate whose straight distance to the
    // firing cell already exceeds what is left of that walk is a detour
    // without searching its path.
    CDynamicArray<uint32_t> directLength;
    for (uint32_t q : firing)
    {
        CDynamicArray<uint32_t> r2;
        // HEX_NO_CELL marks a firing cell without a walk; it keeps directLength in step with
        // firing.
        directLength.Add(graph->FindPath(r2, uint32_t(unit.hex), q, false, 0) ? r2.GetCount() : HEX_NO_CELL);
    }
    RangedChoice best;
    for (uint32_t p : reachable)
    {
        CDynamicArray<uint32_t> pPath;
        if (p != uint32_t(unit.hex) && !graph->FindPath(pPath, uint32_t(unit.hex), p, false, 0))
            continue;
        if (int32_t(pPath.GetCount()) > moveLeft)
            continue;
        uint32_t base = 0;
        if (hazards.Find(p) < 0)
            base |= kRangedSafe;
        if (!threat[p])
            base |= kRangedOutOfThreat;
        if (cover.Find(p) >= 0)
            base |= kRangedCovered;
        if (IsHexInClassZone(unit, int32_t(p)))
            base |= kRangedZone;
        // A cell with targets in range is offered for firing only, never as an approach. Unless
        // the unit hits all targets the count is set to 1, so more targets in range bring no gain
        // and the shorter walk decides.
        if (counts[p])
        {
            OfferRangedChoice(best, base | kRangedFireNow | (summoner[p] ? kRangedSummoner : 0), pPath.GetCount(),
                              attackAll ? counts[p] : 1, pPath);
            continue;
        }
        for (uint32_t k = 0; k < firing.GetCount(); ++k)
        {
            const uint32_t q = firing[k];
            const uint32_t direct = directLength[k];
            // With a direct walk of 6 and 2 steps to p, q must lie within 4 of p. The check on
            // direct comes first, as the subtraction would wrap around if pPath were longer.
            if (direct == HEX_NO_CELL || pPath.GetCount() > direct ||
                !grid.IsCellWithinRadius(p, q, direct - pPath.GetCount()))
                continue;
            CDynamicArray<uint32_t> r1;
            if (!graph->FindPath(r1, p, q, false, 0) || pPath.GetCount() + r1.GetCount() > direct)
                continue;
            bool safe = true;
            for (uint32_t cell : r1)
                if (!IsSafeCell(bits, cell))
                    safe = false;
            // The walk passed on is what remains from p to q, so among equal approaches the one
            // that gets closest wins.
            OfferRangedChoice(best,
                              base | kRangedApproach | (summoner[q] ? kRangedSummoner : 0) |
                                  (safe ? kRangedSafeRoute : 0),
                              r1.GetCount(), counts[q], pPath);
        }
    }
    if (!best.path.IsEmpty())
        outPath = best.path;
}

// Tries each cell as the aim of an area attack and scores the units it would hit. Returns -1 for a
// unit without atck_zone, or when no cell hits anyone.
int32_t ChooseZoneAttackHex(MRVUNIT& unit, bool preferHealers)
{
    GMMRV_ARENA_SCENE* arena = RangeArena();
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!unit.desc || !unit.desc->atck_zone || !graph)
        return -1;
    int32_t bestHex = -1;
    int64_t bestScore = 0;
    bool bestDirect = false;
    for (uint32_t c = 0; c < graph->grid.cellCount; ++c)
    {
        CDynamicArray<uint32_t> path, cells;
        CDynamicArray<ZPUID> hit;
        if (!unit.FindPath(int32_t(c), path, cells, hit) || hit.IsEmpty())
            continue;
        int64_t score = 0;
        // Notes whether a hit unit stands on the aimed hex itself, which breaks ties between equal
        // positive scores.
        bool direct = false;
        for (const ZPUID& id : hit)
        {
            MRVUNIT* t = MRVUNIT::FromId(id);
            if (!t)
                continue;
            if (uint32_t(t->hex) == c)
                direct = true;
            // A healer scores missing health: units at 40 and 90 percent give 60 + 10 = 70.
            // Otherwise damage counts, and fourfold on a healer when preferHealers is set, so 5
            // damage becomes 20.
            if (unit.IsHealer())
                score += 100 - t->GetHpPercent();
            else
            {
                const int32_t damage = EstimateArenaDamage(unit, *t);
                if (damage > 0)
                    score += damage + ((t->IsHealer() && preferHealers) ? 3 * damage : 0);
            }
        }
        if (score > bestScore || score == 0 || (score == bestScore && score > 0 && direct && !bestDirect))
        {
            bestHex = int32_t(c);
            bestScore = score;
            bestDirect = direct;
        }
    }
    return bestHex;
}

// Reads the order from the side in the arena, or from the same side in the world scene if the
// arena has none. Without either the order is 8.
uint32_t PreferredTargetOrder(const GMMRV_ARENA_SCENE& arena, const MRVUNIT& unit)
{
    const MRV_PLAYSIDE* side = arena.FindPlaySide(unit.side.GetText());
    if (!side)
        if (const GMMRV_ARENA_SCENE* world = GetLogicWorldScene())
            side = world->FindPlaySide(unit.side.GetText());
    // Only the order bits: a stray filter bit (own side, healers) would turn
    // the shot against the wrong units.
    return side ? uint32_t(side->arenaStrategyTarget) & kPreferredTargetOrderBits : 8u;
}

// Returns the hex to shoot at, or -1 for none. A healer tries an area heal, then a single unit
// below 100 percent. Others first look for a kill, then an area attack, then a single target.
int32_t ChooseRangedTargetHex(MRVUNIT& unit)
{
    GMMRV_ARENA_SCENE* arena = RangeArena();
    if (!arena)
        return -1;
    if (unit.IsHealer())
    {
        const int32_t zone = ChooseZoneAttackHex(unit, false);
        if (zone >= 0)
            return zone;
        MRVUNIT* t = arena->PickUnit(&unit, 0x280a);
        return t && t->GetHpPercent() < 100 ? t->hex : -1;
    }
    if (MRVUNIT* t = arena->PickUnit(&unit, 0x380c))
    {
        // The picked unit is shot at once only if the computed damage covers all its hp and it is
        // not immune.
        MRVDAMAGERESULT result;
        if (t->CalcDamage(-1, result, &unit, IsHexInClassZone(unit, unit.hex), nullptr, false) && !result.immune &&
            result.damage >= t->hp)
            return t->hex;
    }
    // Draws below 16383 keep order 0x80; the others use the side's own order. The 0x80 bit also
    // makes the area attack favour healers.
    uint32_t order = 0x80;
    if (crt_rand() >= 16383)
        order = PreferredTargetOrder(*arena, unit);
    const int32_t zone = ChooseZoneAttackHex(unit, (order & 0x80) != 0);
    if (zone >= 0)
        return zone;
    MRVUNIT* t = arena->PickUnit(&unit, order | 0x3804);
    // Tries again without the order bits, so that a preference nobody matches does not cost the
    // shot. With order 0 the second call would repeat the first.
    if (!t && order != 0)
        t = arena->PickUnit(&unit, 0x3804);
    return t ? t->hex : -1;
}

// Walks first if a better position was found, else shoots from the present hex. False means that
// neither was started and the task is being removed.
bool MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT::StartMove(const ZPUID& unitIdIn)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitIdIn);
    if (!RangeArena() || !unit)
        return false;
    unitId = unitIdIn;
    CDynamicArray<uint32_t> path;
    ChooseFiringPosition(*unit, true, path);
    if (!path.IsEmpty())
    {
        ZPUID walkId;
        if (owner && owner->AddNode(id, walkId, "MRVLOGICNODE_GOTONODE"))
        {
            auto* walk = dynamic_cast<MRVLOGICNODE_GOTONODE*>(MRVLOGICNODE::FromId(walkId));
            if (walk && walk->Start(unit, path))
            {
                std::string text;
                for (uint32_t hex : path)
                    text += (text.empty() ? "" : " ") + std::to_string(hex);
                ArenaDecision(*unit, "walk %s", text.c_str());
                return true;
            }
            // A walking node that did not start must go before the shot is ordered, or Process
            // would find it and take it for a finished walk.
            owner->RemoveNode(walkId, false);
        }
    }
    if (StartWait(ChooseRangedTargetHex(*unit)))
        return true;
    RemoveLogicNodeDeferred(*this);
    return false;
}

// A negative hex is the "no target" answer of ChooseRangedTargetHex and starts nothing.
bool MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT::StartWait(int32_t hex)
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || hex < 0)
        return false;
    // The unit is looked up for the log line only. The aimed hex may be empty, as an area attack
    // can be centred between its targets.
    MRVUNIT* target = RangeArena() ? RangeArena()->GetUnitAtHex(hex) : nullptr;
    ArenaDecision(*unit, "attack %s hex %d", target ? target->unitId.GetText() : "-", hex);
    unit->PushState(MRV_STATE_ATTACK_AT_HEX, hex);
    StartApChangeWait(*this, unitId, hex);
    return true;
}

// Runs the same steps as the melee task: wait for the children, shoot after the walk, and end
// after the attack or when the unit is gone, finished or out of action points.
int32_t MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT::Process()
{
    if (dead)
        return state;
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || !unit->IsAliveAndActive() || unit->GetState() == MRV_STATE_FINISHED)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (!AreChildrenFinished())
        return MRVLOGICNODE::Process();
    if (unit->GetActionPoints() <= 0)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (FindNode("MRVLOGICNODE_GOTONODE", nullptr, nullptr))
    {
        // The target is chosen only now, from the hex where the walk ended, so it takes in
        // whatever changed on the way.
        if (StartWait(ChooseRangedTargetHex(*unit)))
            MRVLOGICNODE::Process();
        else
            RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (FindNode("MRVLOGICNODE_WAIT_FOR_AP_CHANGE", nullptr, nullptr))
    {
        unit->ResetStates(true);
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    LogError("ERROR: %s, %d", "gmMRVLogicNode_ProcessArenaRangeUnit", 83);
    RemoveLogicNodeDeferred(*this);
    return state;
}
