// The notions the battle nodes share: the registered core, class zones,
// summons, movement, hazard and covered cells, and blocked danger cells.

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace {
// Not owned: nothing here deletes it. Whoever registers a core must register null before
// destroying it. Null means no core, and the functions here test for that.
ArenaOpponentCore* g_arenaOpponentCore = nullptr;
} // namespace

void SetArenaOpponentCore(ArenaOpponentCore* core)
{
    g_arenaOpponentCore = core;
}

ArenaOpponentCore* GetArenaOpponentCore()
{
    return g_arenaOpponentCore;
}

void ArenaDecision(const MRVUNIT& unit, const char* format, ...)
{
    // Without a core the text is not even formatted. With one, it is cut to 511 characters.
    if (!g_arenaOpponentCore)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_arenaOpponentCore->Decision(unit, text);
}

bool IsHexInClassZone(const MRVUNIT& unit, int32_t hex)
{
    const UnitGame* game = GetUnitGame();
    if (!game || !unit.desc || hex < 0)
        return false;
    switch (unit.desc->unit_class)
    {
    case 0:
        return game->IsHexInZone("sn_melee", hex);
    case 1:
        return game->IsHexInZone("sn_magic", hex);
    case 2:
        return game->IsHexInZone("sn_range", hex);
    // Class 3 may stand in either of two zones; the other known classes have one each, and an
    // unknown class has none.
    case 3:
        return game->IsHexInZone("sn_melee", hex) || game->IsHexInZone("sn_range", hex);
    default:
        return false;
    }
}

// The test for a hex of 0 or more matters to callers: GetSideCoveredCells casts the hex to
// unsigned right after it.
bool IsFieldUnit(const MRVUNIT& unit)
{
    return unit.hp > 0 && !unit.disabled && !unit.removed && !unit.outOfBattle && unit.hex >= 0;
}

uint32_t CountSummonsOf(const GMMRV_ARENA_SCENE& arena, const MRVUNIT& unit)
{
    uint32_t count = 0;
    // A summon counts only while it is on the field and on its summoner's side, so one that has
    // changed sides drops out. Walls are left out; a unit without a description is not taken for a
    // wall.
    for (const ZPUID& id : arena.GetUnits())
        if (const MRVUNIT* other = MRVUNIT::FromId(id))
            if (IsFieldUnit(*other) && other->summon && other->summoner == unit.id &&
                !(other->desc && other->desc->wall) && strcasecmp(other->side.GetText(), unit.side.GetText()) == 0)
                ++count;
    return count;
}

bool IsRangedUnit(const MRVUNIT& unit)
{
    return unit.desc && (unit.desc->unit_class == 1 || unit.desc->unit_class == 2);
}

int32_t ArenaMoveLeft(MRVUNIT& unit)
{
    return GetLogicMovePointsLeft(unit);
}

int32_t ArenaFullMove(MRVUNIT& unit)
{
    // A unit in an ordered state gets this fixed value and its mode's points are not looked up.
    // For other units a negative number of points becomes 0.
    if (!unit.actionStates.IsEmpty() && unit.IsOrderedState())
        return 10000;
    const int32_t points = unit.GetModeMovePoints(1);
    return points > 0 ? points : 0;
}

// Gives the hazards in two forms: the core's list as it came, and one flag per grid cell for quick
// lookup. A listed cell outside the grid stays in the list but gets no flag. Without a core the
// list is empty and all flags are 0.
void GetUnitHazards(MRVUNIT& unit, const HexGrid& grid, CDynamicArray<uint32_t>& cells, CDynamicArray<uint8_t>& bits)
{
    cells.RemoveAll();
    bits.RemoveAll();
    if (ArenaOpponentCore* core = GetArenaOpponentCore())
        core->GetHazardCells(unit, cells);
    for (uint32_t i = 0; i < grid.cellCount; ++i)
        bits.Add(0);
    for (uint32_t cell : cells)
        if (cell < grid.cellCount)
            bits[cell] = 1;
}

bool IsSafeCell(const CDynamicArray<uint8_t>& bits, uint32_t cell)
{
    // A cell past the end answers false, and so does a negative hex cast to unsigned.
    return cell < bits.GetCount() && bits[cell] == 0;
}

void GetSideCoveredCells(const GMMRV_ARENA_SCENE& arena, const HexGrid& grid, const char* side,
                         const MRVUNIT* excluded, CDynamicArray<uint32_t>& out)
{
    out.RemoveAll();
    for (const ZPUID& id : arena.GetUnits())
    {
        const MRVUNIT* other = MRVUNIT::FromId(id);
        // The excluded unit is matched by address. A null side is compared as an empty name.
        if (!other || other == excluded || !IsFieldUnit(*other) || other->coverPoints == 0 ||
            strcasecmp(other->side.GetText(), side ? side : "") != 0)
            continue;
        CDynamicArray<uint32_t> around;
        grid.GetNeighbours(uint32_t(other->hex), around);
        // Units standing close together share neighbours; the search keeps each cell in the result
        // once.
        for (uint32_t cell : around)
            if (cell < grid.cellCount && out.Find(cell) < 0)
                out.Add(cell);
    }
}

// Returns -1 when the calculation fails or the target is immune, which keeps both apart from a hit
// for 0. Callers must test the sign before adding or comparing.
int32_t EstimateArenaDamage(MRVUNIT& attacker, MRVUNIT& target)
{
    MRVDAMAGERESULT result;
    if (!target.CalcDamage(-1, result, &attacker, false, nullptr, false) || result.immune)
        return -1;
    return result.damage;
}

// Marks hazard cells covered by the opposing side as impassable in the shared graph for as long as
// this object lives. The graph must outlive it, since the destructor clears the flags there.
BlockedDangerCells::BlockedDangerCells(MRVUNIT& unit, const CDynamicArray<uint32_t>& hazards, bool active)
{
    UnitGame* game = GetUnitGame();
    auto* arena = game ? dynamic_cast<GMMRV_ARENA_SCENE*>(&game->ArenaMap()) : nullptr;
    if (!active || !arena || hazards.IsEmpty())
        return;
    m_graph = arena->GetGraph();
    if (!m_graph)
        return;
    CString enemySide;
    arena->GetOpponentSide(unit.side.GetText(), enemySide);
    CDynamicArray<uint32_t> covered;
    GetSideCoveredCells(*arena, m_graph->grid, enemySide.GetText(), nullptr, covered);
    // Cells that are already impassable are skipped, or the destructor would open them. With
    // hazards 12, 20 and 31, cover on 20 and 31, and 31 impassable beforehand, only 20 is blocked.
    for (uint32_t cell : hazards)
        if (covered.Find(cell) >= 0 && cell < m_graph->GetNodes().GetCount() &&
            !(m_graph->GetNode(cell).flags & HEXNODE_IMPASSABLE))
            Block(cell);
}

BlockedDangerCells::~BlockedDangerCells()
{
    if (m_graph)
        for (uint32_t cell : m_cells)
            m_graph->ClearCellFlags(cell, HEXNODE_IMPASSABLE);
}

bool BlockedDangerCells::Blocked(uint32_t cell) const
{
    // Answers from the list, not from the graph's flag, so it stays true for a cell after Release.
    return m_cells.Find(cell) >= 0;
}

// Opens a cell early, and only one that this object blocked. The cell stays listed, so a later
// Block sets the flag again without a second entry.
void BlockedDangerCells::Release(uint32_t cell)
{
    if (m_graph && Blocked(cell))
        m_graph->ClearCellFlags(cell, HEXNODE_IMPASSABLE);
}

void BlockedDangerCells::Block(uint32_t cell)
{
    if (!m_graph)
        return;
    m_graph->AddCellFlags(cell, HEXNODE_IMPASSABLE);
    if (!Blocked(cell))
        m_cells.Add(cell);
}

void StartApChangeWait(MRVLOGICNODE& node, const ZPUID& unitId, int32_t hex)
{
    // Old children go first, so the wait becomes the only child. If the node has no owner or the
    // wait cannot be added, it is left with none.
    node.RemoveAllChildren();
    ZPUID waitId;
    if (node.owner && node.owner->AddNode(node.id, waitId, "MRVLOGICNODE_WAIT_FOR_AP_CHANGE"))
        if (auto* wait = dynamic_cast<MRVLOGICNODE_WAIT_FOR_AP_CHANGE*>(MRVLOGICNODE::FromId(waitId)))
            wait->Setup(unitId, hex);
}
