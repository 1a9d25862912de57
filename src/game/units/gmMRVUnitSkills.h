#pragma once
// MRVUNITSKILLS: the skills a unit can use, in one list: first one entry per
// cell of its skill grid, then the skills that items and effects grant it for
// the time being. Re-merging the granted skills keeps the use state of those
// whose source still grants them.

#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

struct MRVSKILL;
struct MRVSKILLGRID;

// One entry: the skill (null for an empty cell), the cost still to pay for it
// (0 = learned, "ready" in the filters), the battle uses left (-1 unlimited),
// the uses it starts a battle or turn with, and for a granted entry the item
// or effect instance that grants it.
struct MRVUNITSKILL
{
    const MRVSKILL* skill = nullptr;
    int32_t cost = 0;
    int32_t usesLeft = -1;
    int32_t uses = -1;
    ZPUID source;
};

// A skill that a source grants while the stats are built.
struct MRVGRANTEDSKILL
{
    ZPUID source;
    const MRVSKILL* skill = nullptr;
    int32_t uses = -1;
};

struct MRVUNITSKILLITERATOR
{
    int32_t index = -1;
    const MRVSKILL* skill = nullptr;
    MRVUNITSKILL* entry = nullptr;
};

enum MRV_SKILL_FILTER : uint32_t
{
    MRV_SKILL_FILTER_LEARNED = 0x01,
    MRV_SKILL_FILTER_NOT_LEARNED = 0x02,
    MRV_SKILL_FILTER_WORLD_MAP = 0x04,
    MRV_SKILL_FILTER_BATTLE = 0x08,
    MRV_SKILL_FILTER_READY = 0x10,
    MRV_SKILL_FILTER_GRID = 0x20,
};

struct MRVUNITSKILLS
{
    const MRVSKILLGRID* grid = nullptr;
    CDynamicArray<MRVUNITSKILL> entries;
    uint32_t revision = 0;

    // The grid's entries, one per cell in cell order (uses left = uses); a
    // null grid gives the empty grid.
    void InitFromGrid(const MRVSKILLGRID* grid);
    uint32_t GetGridCount() const;
    // Learned, uses left (unlimited counts) and bound to no time of day or to
    // the core's current one.
    static bool IsReady(const MRVUNITSKILL& entry);
    // Steps the iterator to the next entry that passes every filter flag.
    static bool Next(MRVUNITSKILLITERATOR& it, MRVUNITSKILLS& list, uint32_t flags);
    // The first entry passing the flags whose skill is named so (any case; a
    // null name takes the first that passes).
    static bool Find(const char* name, MRVUNITSKILLS& list, uint32_t flags, MRVUNITSKILLITERATOR& it);
    // Cuts the list back to the grid entries and appends the granted ones,
    // keeping an old entry (and its uses left) whose skill and source match.
    static void MergeGranted(const CDynamicArray<MRVGRANTEDSKILL>& granted, MRVUNITSKILLS& list);
};
