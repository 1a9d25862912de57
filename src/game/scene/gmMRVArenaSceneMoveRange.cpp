// The world map's move range: the hexes the active unit can still walk to
// this turn, kept as the hex map's area "Move Area" for its move-area
// overlay.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_go_hexmaparea.h"

#include <strings.h>

namespace {

const char* const kMoveAreaName = "Move Area";
// The selected unit's highlight colour on the world map.
constexpr uint32_t kMoveAreaColour = 0xff00ff80u;

int32_t FindMoveArea(const ZPHexmap& map)
{
    for (uint32_t i = 0; i < map.areas.GetCount(); ++i)
        if (map.areas[i] && map.areas[i]->name == kMoveAreaName)
            return int32_t(i);
    return -1;
}

bool SameCells(const CDynamicArray<uint32_t>& a, const CDynamicArray<uint32_t>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (uint32_t i = 0; i < a.GetCount(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

void GMMRV_ARENA_SCENE::ShowMoveRange()
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    SceneGame* game = GetSceneGame();
    MRVUNIT* unit = MRVUNIT::FromId(ActiveUnitId);
    const MRV_PLAYSIDE* acting = game ? game->GetActivePlayside() : nullptr;
    // Only the local player's own unit on its turn shows its range; a unit
    // walking on an order (points without limit) or standing nowhere shows
    // none.
    const bool show = IsWorldMap && unit && unit->hp > 0 && unit->hex >= 0 && acting && game->IsLocalSide(acting) &&
                      strcasecmp(unit->side.GetText(), acting->raceName.GetText()) == 0 && !unit->IsOrderedState();
    CDynamicArray<uint32_t> cells;
    if (show)
        GetUnitMoveArea(unit, cells);
    if (cells.IsEmpty())
    {
        ClearMoveRange();
        return;
    }
    const int32_t index = FindMoveArea(*map);
    HexArea* area = index >= 0 ? map->areas[uint32_t(index)] : nullptr;
    if (!area)
    {
        area = new HexArea;
        area->name = kMoveAreaName;
        area->colour = kMoveAreaColour;
        map->areas.Add(area);
    }
    if (!SameCells(area->cells, cells))
        area->cells = cells;
}

void GMMRV_ARENA_SCENE::ClearMoveRange()
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    const int32_t index = FindMoveArea(*map);
    if (index < 0)
        return;
    // Nothing fills an area's device buffers; the record goes with its cells.
    delete map->areas[uint32_t(index)];
    map->areas.RemoveAt(uint32_t(index));
}

void GMMRV_ARENA_SCENE::GetShownMoveRange(CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    const ZPHexmap* map = GetHexmap();
    const int32_t index = map ? FindMoveArea(*map) : -1;
    if (index >= 0)
        out = map->areas[uint32_t(index)]->cells;
}
