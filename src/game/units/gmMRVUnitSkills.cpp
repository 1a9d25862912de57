/*
 * Keeps a unit's skill list and walks it through filters. InitFromGrid lays down one entry per
 * grid cell, and MergeGranted replaces only the tail behind them, so the grid part must stay first
 * and keep its length. Next applies the filters through Passes, and Find is built on Next. The
 * revision number rises when the list is rebuilt or its granted skills change.
 */
#include "game/units/gmMRVUnitSkills.h"

#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVSkillDatabase.h"

#include <strings.h>

namespace {

// Without a game the time of day counts as 0, so skills bound to time 0 can still be ready.
int32_t CurrentDaytime()
{
    UnitGame* game = GetUnitGame();
    return game ? game->GetTimeOfDay() : 0;
}

// Each flag only narrows the result, so asking for learned and not learned together passes
// nothing. The grid flag is not tested here; Next applies it by shortening the range.
bool Passes(const MRVUNITSKILL& entry, uint32_t flags)
{
    if (!entry.skill)
        return false;
    if ((flags & MRV_SKILL_FILTER_LEARNED) && entry.cost != 0)
        return false;
    if ((flags & MRV_SKILL_FILTER_NOT_LEARNED) && entry.cost == 0)
        return false;
    if ((flags & MRV_SKILL_FILTER_WORLD_MAP) && !entry.skill->globalskill)
        return false;
    if ((flags & MRV_SKILL_FILTER_BATTLE) && !entry.skill->battle)
        return false;
    if ((flags & MRV_SKILL_FILTER_READY) && !MRVUNITSKILLS::IsReady(entry))
        return false;
    return true;
}

} // namespace

void MRVUNITSKILLS::InitFromGrid(const MRVSKILLGRID* from)
{
    grid = from ? from : &MRVSKILLGRID::GetEmptyGrid();
    // Drops granted entries and use counts as well; the granted ones return with the next
    // MergeGranted.
    entries.RemoveAll();
    for (const MRVSKILLGRIDCELL& cell : grid->cells)
    {
        MRVUNITSKILL& entry = entries.AddNew();
        entry.skill = cell.skill;
        entry.cost = cell.cost;
        entry.usesLeft = cell.uses;
        entry.uses = cell.uses;
        entry.source = ZPUID();
    }
    ++revision;
}

uint32_t MRVUNITSKILLS::GetGridCount() const
{
    const uint32_t cells = grid ? grid->cells.GetCount() : 0;
    // Taking the smaller count keeps index loops inside both arrays even if their lengths differ.
    return cells < entries.GetCount() ? cells : entries.GetCount();
}

bool MRVUNITSKILLS::IsReady(const MRVUNITSKILL& entry)
{
    // Uses left are unsigned in the record: -1 (unlimited) counts as above 0.
    return entry.skill && entry.cost == 0 && uint32_t(entry.usesLeft) > 0 &&
           (entry.skill->activity_cycle == -1 || entry.skill->activity_cycle == CurrentDaytime());
}

bool MRVUNITSKILLS::Next(MRVUNITSKILLITERATOR& it, MRVUNITSKILLS& list, uint32_t flags)
{
    const uint32_t end = (flags & MRV_SKILL_FILTER_GRID) ? list.GetGridCount() : list.entries.GetCount();
    // A fresh iterator has index -1 and so starts at entry 0. After the end is reached, further
    // calls keep returning false. The entry pointer refers into the list's array, so do not hold
    // it across a merge.
    for (uint32_t i = uint32_t(it.index + 1); i < end; ++i)
        if (Passes(list.entries[i], flags))
        {
            it.index = int32_t(i);
            it.entry = &list.entries[i];
            it.skill = it.entry->skill;
            return true;
        }
    it.index = int32_t(end);
    it.skill = nullptr;
    it.entry = nullptr;
    return false;
}

bool MRVUNITSKILLS::Find(const char* name, MRVUNITSKILLS& list, uint32_t flags, MRVUNITSKILLITERATOR& it)
{
    // The search restarts from the front. After a hit, the caller can go on with Next from the
    // same iterator; after a miss, its skill and entry are null.
    it = MRVUNITSKILLITERATOR();
    while (Next(it, list, flags))
        if (!name || strcasecmp(it.skill->name.GetText(), name) == 0)
            return true;
    return false;
}

void MRVUNITSKILLS::MergeGranted(const CDynamicArray<MRVGRANTEDSKILL>& granted, MRVUNITSKILLS& list)
{
    const uint32_t gridCount = list.GetGridCount();
    CDynamicArray<MRVUNITSKILL> scratch;
    for (uint32_t i = gridCount; i < list.entries.GetCount(); ++i)
        scratch.Add(list.entries[i]);
    // Old granted entries are saved in scratch before this cut. With A (1 use left) and C in the
    // old tail and A and B granted now, A returns with its 1 use, B is added fresh, and C stays in
    // scratch.
    list.entries.SetSize(gridCount);
    bool changed = false;
    for (const MRVGRANTEDSKILL& record : granted)
    {
        if (!record.skill)
            continue;
        bool kept = false;
        for (uint32_t i = 0; i < scratch.GetCount();)
            if (scratch[i].skill == record.skill && scratch[i].source == record.source)
            {
                list.entries.Add(scratch[i]);
                // The index stays put because another entry now sits at i.
                scratch.RemoveAt(i);
                kept = true;
            }
            else
                ++i;
        if (!kept)
        {
            MRVUNITSKILL& entry = list.entries.AddNew();
            entry.skill = record.skill;
            entry.cost = 0;
            entry.usesLeft = record.uses;
            entry.uses = record.uses;
            entry.source = record.source;
            changed = true;
        }
    }
    // Whatever is left in scratch has lost its source, which counts as a change even if nothing
    // new was added.
    if (scratch.GetCount())
        changed = true;
    if (changed)
        ++list.revision;
}
