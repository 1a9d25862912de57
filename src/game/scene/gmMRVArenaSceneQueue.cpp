// The battle turn queue: the arena's unit list in the order the units act.
// Every unit carries a cycle counter; the units of the current cycle stand
// first by initiative, the units that already acted behind them as the next
// cycle. The operations take a unit out and put it back in: each insertion
// point is a position in the list without that unit.

#include "game/scene/gmMRVArenaScene.h"

#include "base/crt_rand.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_log.h"
#include "kernel/zp_random.h"

#include <algorithm>
#include <vector>

namespace {

const char kQueueSource[] = "gmMRVArenaScene";

// The cycle counter lives in the unit's second arena counter.
int32_t& QueueCycle(MRVUNIT& unit)
{
    return unit.arenaCounters[1];
}

bool IsQueueWall(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->wall;
}

// Narrower than the fighting group of RebuildTurnQueue: a living wall or a unit inside another can
// stand among the fighters there, but is passed over when positions are worked out.
bool TakesTurns(const MRVUNIT& unit)
{
    return unit.hp > 0 && !unit.outOfBattle && !unit.IsInside() && !IsQueueWall(unit);
}

// A draw of 0..32767 as one of n choices.
uint32_t QueueChoice(uint32_t draw, uint32_t n)
{
    // The result stays below n because the draw is below 32768. With n = 3 a draw of 16384 gives
    // 49152 / 32768 = 1. The 64-bit product cannot overflow.
    return uint32_t(uint64_t(draw) * n / 32768u);
}

void ChangeIniPenalty(MRVUNIT& unit, int32_t change)
{
    // The change goes through the unit's own clamp, so the penalty may move by less than was
    // asked.
    unit.iniPenalty += unit.ClampIniChange(change);
}

std::vector<ZPUID> QueueIds(const CDynamicArray<ZPUID>& list)
{
    return std::vector<ZPUID>(list.begin(), list.end());
}

void StoreQueue(CDynamicArray<ZPUID>& list, const std::vector<ZPUID>& ids)
{
    list.RemoveAll();
    list.Reserve(uint32_t(ids.size()));
    for (const ZPUID& id : ids)
        list.Add(id);
}

// A position past the end appends instead of writing outside the list.
void InsertQueueId(std::vector<ZPUID>& ids, size_t at, const ZPUID& id)
{
    ids.insert(ids.begin() + std::ptrdiff_t(std::min(at, ids.size())), id);
}

// An active unit after the acting one, with its position in the list
// without the acting unit.
struct QueueEntry
{
    MRVUNIT* unit;
    // Valid only until ids changes; an insertion or removal shifts the later positions.
    size_t at;
};

// The v of a queue step: the decrement when it is not negative, else the
// initiative of the unit passed.
int32_t StepValue(int32_t decrement, MRVUNIT& passed)
{
    return decrement >= 0 ? decrement : passed.GetInitiative();
}

} // namespace

// Insertion sort, highest initiative first, with ties placed at random. Ids that resolve to no
// unit drop out of the list.
void GMMRV_ARENA_SCENE::SortUnitsByInitiative(RANDOM& stream)
{
    std::vector<ZPUID> sorted;
    std::vector<int32_t> initiatives;
    sorted.reserve(Units.GetCount());
    for (const ZPUID& id : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        const int32_t ini = unit->GetInitiative();
        size_t p = 0;
        while (p < sorted.size() && initiatives[p] > ini)
            ++p;
        size_t q = p;
        while (q < sorted.size() && initiatives[q] == ini)
            ++q;
        // Positions p to q are the q - p + 1 slots around the equal units. For 9, 7, 7, 4 and a
        // new 7, p = 1 and q = 3; a draw of 20000 gives choice 1 of 3, so position 2. The stream
        // is read only on a tie, so the number of draws depends on the units.
        const size_t at = p == q ? p : p + QueueChoice(stream.Next(), uint32_t(q - p + 1));
        sorted.insert(sorted.begin() + std::ptrdiff_t(at), unit->id);
        initiatives.insert(initiatives.begin() + std::ptrdiff_t(at), ini);
    }
    StoreQueue(Units, sorted);
}

// Regroups without sorting: fighters, then fallen or absent walls, then the remaining units, each
// group in its previous order. Ids without a unit are dropped.
void GMMRV_ARENA_SCENE::RebuildTurnQueue()
{
    std::vector<ZPUID> fighting, walls, others;
    for (const ZPUID& id : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        if (unit->hp > 0 && !unit->outOfBattle)
            fighting.push_back(id);
        else if (IsQueueWall(*unit))
            walls.push_back(id);
        else
            others.push_back(id);
    }
    fighting.insert(fighting.end(), walls.begin(), walls.end());
    fighting.insert(fighting.end(), others.begin(), others.end());
    StoreQueue(Units, fighting);
}

// Moves the acting unit back after a step. If its lowered initiative still reaches that of a unit
// left in the current cycle, it is queued before that unit and acts again this cycle; otherwise
// its turn ends and it joins the next cycle.
void GMMRV_ARENA_SCENE::AdvanceTurnQueue(const ZPUID& unitId, int32_t decrement)
{
    int32_t found = IndexOfUid(Units, unitId);
    // After a morph the list may still hold the id the unit had before, so that one is tried as
    // well.
    if (found < 0)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            found = IndexOfUid(Units, unit->morphedFrom);
    MRVUNIT* acting = found >= 0 ? MRVUNIT::FromId(Units[uint32_t(found)]) : nullptr;
    if (!acting)
    {
        ZP_LOG_CHECK_FAILED(kQueueSource);
        return;
    }
    const size_t i0 = size_t(found);
    std::vector<ZPUID> ids = QueueIds(Units);
    // With the unit taken out, i0 is the position of the unit that followed it, and so the start
    // of the walk below.
    ids.erase(ids.begin() + std::ptrdiff_t(i0));

    // The rest of the current cycle (S) and the next cycle (N).
    std::vector<QueueEntry> rest, next;
    int32_t lowest = QueueCycle(*acting);
    int32_t highest = lowest;
    // Units go to rest as long as every cycle seen equals the acting unit's. The first different
    // one starts next, and all later units follow it there: acting in cycle 3 before 3, 3, 4, 4
    // gives two in each.
    for (size_t at = i0; at < ids.size(); ++at)
    {
        MRVUNIT* unit = MRVUNIT::FromId(ids[at]);
        if (!unit || !TakesTurns(*unit))
            continue;
        lowest = std::min(lowest, QueueCycle(*unit));
        highest = std::max(highest, QueueCycle(*unit));
        (lowest == highest && next.empty() ? rest : next).push_back({unit, at});
    }

    const int32_t actingIni = acting->GetInitiative();
    for (size_t k = 0; k < rest.size(); ++k)
    {
        MRVUNIT& passed = *rest[k].unit;
        const int32_t v = StepValue(decrement, passed);
        // With initiative 10 and a decrement of 4, t is 6: a unit with 8 is passed, one with 5 is
        // not. With a negative decrement t changes for each unit passed: 10 against 8 gives 2 and
        // moves on, 10 against 4 gives 6 and stops there.
        const int32_t t = std::max(0, actingIni - v);
        const int32_t passedIni = passed.GetInitiative();
        if (t < passedIni)
            continue;
        size_t insertAt = rest[k].at;
        if (t == passedIni)
        {
            // Equal units share the tie: a run of 2 offers 3 slots, before the first, before the
            // second or behind the last.
            size_t run = 1;
            while (k + run < rest.size() && rest[k + run].unit->GetInitiative() == t)
                ++run;
            const uint32_t choice = QueueChoice(uint32_t(crt_rand()), uint32_t(run + 1));
            insertAt = choice < run ? rest[k + choice].at : rest[k + run - 1].at + 1;
        }
        // The penalty takes the same v that found the place; the cycle counter stays, since the
        // unit still acts in this cycle.
        ChangeIniPenalty(*acting, v);
        InsertQueueId(ids, insertAt, acting->id);
        StoreQueue(Units, ids);
        RebuildTurnQueue();
        return;
    }

    // The end of the unit's turn.
    const int32_t lead = rest.empty() ? 0 : std::max(0, actingIni - rest.back().unit->GetInitiative());
    acting->iniPenalty = 0;
    ChangeIniPenalty(*acting, -lead);
    // Read again because the penalty has just changed; the place in the next cycle depends on the
    // new value.
    const int32_t ini = acting->GetInitiative();
    size_t insertAt = i0;
    if (!next.empty())
    {
        // The unit goes before the first one with a lower initiative and behind its equals: 7
        // among 9, 7, 5 lands before the 5.
        insertAt = next.back().at + 1;
        for (const QueueEntry& entry : next)
            if (entry.unit->GetInitiative() < ini)
            {
                insertAt = entry.at;
                break;
            }
        QueueCycle(*acting) = highest;
    }
    else
    {
        if (!rest.empty())
            insertAt = rest.back().at + 1;
        // With no later cycle queued, highest is still the acting unit's own cycle, so this opens
        // a new one behind the rest.
        QueueCycle(*acting) = highest + 1;
    }
    InsertQueueId(ids, insertAt, acting->id);
    StoreQueue(Units, ids);
    RebuildTurnQueue();
}

// Looks only at the direct neighbour behind: it must be alive and active, no wall and not in a
// later cycle. The last unit in the list cannot wait.
bool GMMRV_ARENA_SCENE::CanWaitInTurnQueue(const ZPUID& unitId) const
{
    const int32_t at = IndexOfUid(Units, unitId);
    MRVUNIT* unit = at >= 0 ? MRVUNIT::FromId(Units[uint32_t(at)]) : nullptr;
    if (!unit || uint32_t(at) + 1 >= Units.GetCount())
        return false;
    MRVUNIT* after = MRVUNIT::FromId(Units[uint32_t(at) + 1]);
    return after && after->IsAliveAndActive() && !IsQueueWall(*after) && QueueCycle(*after) <= QueueCycle(*unit);
}

// Waiting changes only the position, neither the penalty nor the cycle counter, and does not
// regroup the list.
void GMMRV_ARENA_SCENE::WaitInTurnQueue(const ZPUID& unitId, int32_t decrement)
{
    if (!CanWaitInTurnQueue(unitId))
        return;
    const size_t from = size_t(IndexOfUid(Units, unitId));
    MRVUNIT* waiting = MRVUNIT::FromId(unitId);
    std::vector<ZPUID> ids = QueueIds(Units);
    ids.erase(ids.begin() + std::ptrdiff_t(from));
    const int32_t waitingIni = waiting->GetInitiative();
    size_t insertAt = ids.size();
    for (size_t at = from; at < ids.size(); ++at)
    {
        MRVUNIT* unit = MRVUNIT::FromId(ids[at]);
        if (!unit || !TakesTurns(*unit))
            continue;
        const int32_t t = std::max(0, waitingIni - StepValue(decrement, *unit));
        // Stops at the first unit of a later cycle or one that the lowered initiative reaches, and
        // ties go before it without a draw. Initiative 10 with decrement 3 among 8, 7, 5 passes
        // the 8 and lands before the 7.
        if (QueueCycle(*unit) > QueueCycle(*waiting) || t >= unit->GetInitiative())
        {
            insertAt = at;
            break;
        }
    }
    InsertQueueId(ids, insertAt, unitId);
    StoreQueue(Units, ids);
}

// Puts a joining unit into the latest cycle, or opens a new one when the units taking turns all
// share one cycle. A unit already listed is taken out first, so it is never doubled.
void GMMRV_ARENA_SCENE::InsertIntoTurnQueue(const ZPUID& unitId)
{
    MRVUNIT* joining = MRVUNIT::FromId(unitId);
    if (!joining)
    {
        ZP_LOG_CHECK_FAILED(kQueueSource);
        return;
    }
    std::vector<ZPUID> ids = QueueIds(Units);
    // Used only if no other unit takes turns; a unit that was not listed then goes to the front.
    size_t remembered = 0;
    const int32_t was = IndexOfUid(Units, unitId);
    if (was >= 0)
    {
        remembered = size_t(was);
        ids.erase(ids.begin() + was);
    }
    bool any = false;
    int32_t lowest = 0, highest = 0;
    // The cycles are measured over the whole list, not just behind the acting unit as in
    // AdvanceTurnQueue.
    for (const ZPUID& id : ids)
        if (MRVUNIT* unit = MRVUNIT::FromId(id); unit && TakesTurns(*unit))
        {
            lowest = any ? std::min(lowest, QueueCycle(*unit)) : QueueCycle(*unit);
            highest = any ? std::max(highest, QueueCycle(*unit)) : QueueCycle(*unit);
            any = true;
        }
    std::vector<QueueEntry> latest;
    for (size_t at = 0; at < ids.size(); ++at)
        if (MRVUNIT* unit = MRVUNIT::FromId(ids[at]); unit && TakesTurns(*unit) && QueueCycle(*unit) == highest)
            latest.push_back({unit, at});

    size_t insertAt = remembered;
    if (latest.empty())
        QueueCycle(*joining) = highest + 1;
    else if (lowest == highest)
    {
        insertAt = latest.back().at + 1;
        QueueCycle(*joining) = highest + 1;
    }
    else
    {
        // Two or more cycles are queued, so the unit is sorted into the last one, behind equals: 6
        // joining 9 and 4 goes between them.
        const int32_t ini = joining->GetInitiative();
        insertAt = latest.back().at + 1;
        for (const QueueEntry& entry : latest)
            if (entry.unit->GetInitiative() < ini)
            {
                insertAt = entry.at;
                break;
            }
        QueueCycle(*joining) = highest;
    }
    InsertQueueId(ids, insertAt, unitId);
    StoreQueue(Units, ids);
    // Only a wall causes regrouping here; another unit keeps the position just worked out.
    if (IsQueueWall(*joining))
        RebuildTurnQueue();
}

// Finds a new place for a unit within its own cycle, as after a change of initiative. The cycle
// counter is left alone, and the unit whose turn it is does not move.
void GMMRV_ARENA_SCENE::UpdateTurnQueueForUnit(const ZPUID& unitId, int32_t direction)
{
    MRVUNIT* moved = MRVUNIT::FromId(unitId);
    if (!moved)
    {
        ZP_LOG_CHECK_FAILED(kQueueSource);
        return;
    }
    const SceneGame* game = GetSceneGame();
    const ZPUID acting = game ? game->GetActiveUnitId() : ZPUID();
    if (!acting.IsNull() && acting == moved->id)
        return;
    std::vector<ZPUID> ids = QueueIds(Units);
    size_t p0 = 0;
    const int32_t was = IndexOfUid(Units, unitId);
    if (was >= 0)
    {
        p0 = size_t(was);
        ids.erase(ids.begin() + was);
    }
    std::vector<QueueEntry> cycle;
    for (size_t at = 0; at < ids.size(); ++at)
    {
        MRVUNIT* unit = MRVUNIT::FromId(ids[at]);
        if (unit && TakesTurns(*unit) && !(unit->id == acting) && QueueCycle(*unit) == QueueCycle(*moved))
            cycle.push_back({unit, at});
    }
    size_t insertAt = p0;
    if (!cycle.empty())
    {
        const int32_t ini = moved->GetInitiative();
        insertAt = cycle.back().at + 1;
        // Unlike in InsertIntoTurnQueue, equals count here: the unit goes before those with the
        // same initiative.
        for (const QueueEntry& entry : cycle)
            if (entry.unit->GetInitiative() <= ini)
            {
                insertAt = entry.at;
                break;
            }
    }
    // A positive direction lets the unit move only forward, a negative one only back, and 0 either
    // way. From position 2 with 4 worked out, direction 1 keeps it at 2 and -1 moves it to 4.
    if (direction > 0)
        insertAt = std::min(insertAt, p0);
    else if (direction < 0)
        insertAt = std::max(insertAt, p0);
    InsertQueueId(ids, insertAt, unitId);
    StoreQueue(Units, ids);
    if (IsQueueWall(*moved))
        RebuildTurnQueue();
}

int32_t GMMRV_ARENA_SCENE::IndexOfUnit(const ZPUID& unitId) const
{
    return IndexOfUid(Units, unitId);
}
