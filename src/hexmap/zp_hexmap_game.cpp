// What the game asks of the hex map beyond drawing and editing it: the cells a
// map object covers and its entrance, the explored marks units leave on cells
// (which hold a rod plant's effect), the water paint sets of water objects and
// the fog bytes of every cell.

#include "hexmap/zp_go_hexmap.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cstring>
#include <strings.h>

namespace {

bool HasType(const ZPHexmap& map, int32_t cell)
{
    if (cell < 0 || !map.IsInside(uint32_t(cell)))
        return false;
    const int32_t type = map.cells[uint32_t(cell)].objectType;
    return type >= 0 && uint32_t(type) < map.config.objectTypes.GetCount();
}

bool IsAlive(const ZPUID& id)
{
    return g_objectRegistry && g_objectRegistry->IsValid(id);
}

} // namespace

void ZPHexmap::GetHexInfo(int32_t cell, CDynamicArray<int32_t>& list)
{
    if (!HasType(*this, cell))
        return;
    list.Add(cell);
    CDynamicArray<HexMarker> found;
    CollectObjectMarkers(uint32_t(cell), found);
    for (const HexMarker& m : found)
    {
        const uint32_t at = GetCellAtPoint(m.position);
        if (at != HEX_NO_CELL && list.Find(int32_t(at)) < 0)
            list.Add(int32_t(at));
    }
}

int32_t ZPHexmap::GetGateInfo(int32_t cell)
{
    if (!HasType(*this, cell))
        return -1;
    CDynamicArray<HexMarker> found;
    CollectObjectMarkers(uint32_t(cell), found);
    for (const HexMarker& m : found)
    {
        if (!(m.attributes & HEX_MARKER_GATE))
            continue;
        const uint32_t at = GetCellAtPoint(m.position);
        return at == HEX_NO_CELL ? -1 : int32_t(at);
    }
    return -1;
}

void ZPHexmap::MarkCellExplored(const ZPUID& unit, int32_t cell)
{
    if (cell < 0 || !IsInside(uint32_t(cell)) || cells[uint32_t(cell)].explored == 1)
        return;
    cells[uint32_t(cell)].explored = 1;
    UpdateRodPlantEffect(cell);
    HexExploredRecord& record = exploredRecords.AddNew();
    record.unit = unit;
    record.cell = cell;
}

void ZPHexmap::ExpireExploredCells()
{
    for (uint32_t i = 0; i < exploredRecords.GetCount(); ++i)
    {
        if (IsAlive(exploredRecords[i].unit))
            continue;
        const int32_t cell = exploredRecords[i].cell;
        if (cell >= 0 && IsInside(uint32_t(cell)))
            cells[uint32_t(cell)].explored = 0;
        UpdateRodPlantEffect(cell);
        // The last record takes this place and is looked at next frame.
        const uint32_t last = exploredRecords.GetCount() - 1;
        if (i != last)
            exploredRecords[i] = exploredRecords[last];
        exploredRecords.SetSize(last);
    }
}

void ZPHexmap::UpdateRodPlantEffect(int32_t cell)
{
    if (!HasType(*this, cell))
        return;
    const ZPHexCell& c = cells[uint32_t(cell)];
    if (!config.objectTypes[uint32_t(c.objectType)].name.EqualNoCase("rod_plant"))
        return;
    if (!ZPIGObject::FromUid(c.modelObject) || !g_sceneGraph)
        return;
    ZPUID effect;
    g_sceneGraph->FindObject(effect, "ZPGroup_FX", c.modelObject);
    if (ZPIGObject* object = ZPIGObject::FromUid(effect))
        object->SetActive(c.explored == 0, true);
}

void ZPHexmap::AssignWaterPaintSets()
{
    for (ZPHexCell& c : cells)
    {
        if (c.objectType < 0 || uint32_t(c.objectType) >= config.objectTypes.GetCount())
            continue;
        const ZPHexObjectType& type = config.objectTypes[uint32_t(c.objectType)];
        if (!(type.flags & HEXOBJ_WATER))
            continue;
        // Land kinds 6 and 7 are river and sea.
        if (c.paintSet != 6 && c.paintSet != 7)
            c.paintSet = std::strstr(type.tags.GetText(), "sea") ? 7 : 6;
        if (type.severalParts)
            c.objectType = -1;
    }
}

