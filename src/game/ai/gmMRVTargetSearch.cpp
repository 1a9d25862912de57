#include "game/ai/gmMRVTargetSearch.h"

#include "game/ai/gmMRVZoneOfControl.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_hexgraph.h"

namespace {

// Lets the search leave an avoided start and enter an avoided goal.
constexpr uint32_t kAvoidingPathQuery = 0x101f;

bool IsHumanUnit(const MRVUNIT& unit)
{
    const UnitGame* game = GetUnitGame();
    const MRV_PLAYSIDE* side = game ? game->GetPlaysideByRaceName(unit.side.GetText()) : nullptr;
    return side && side->playerType != 0;
}

bool IsAttackCandidate(GMMRV_ARENA_SCENE& scene, const MRVUNIT& unit, const MRVUNIT& other, bool playersOnly)
{
    if (&other == &unit || other.removed || other.story || other.immortal)
        return false;
    if (playersOnly && !IsHumanUnit(other))
        return false;
    if (!other.HasHitPointsOrAliveMembers() || other.side.EqualNoCase(unit.side.GetText()))
        return false;
    return scene.IsHexSeenByHumanSide(other.hex) || !other.WasBattleWith(unit.side.GetText());
}

} // namespace

bool FindPathAvoidingHexes(GMMRV_ARENA_SCENE& worldScene, int32_t from, int32_t to,
                           const CDynamicArray<uint32_t>& avoided, CDynamicArray<uint32_t>& path)
{
    path.RemoveAll();
    HexGraph* graph = worldScene.GetGraph();
    const uint32_t cells = graph ? graph->GetNodes().GetCount() : 0;
    if (!graph || from < 0 || to < 0 || uint32_t(from) >= cells || uint32_t(to) >= cells)
        return false;
    if (from == to)
        return true;
    // Blocked for this search only: the flag goes again from exactly the
    // hexes that did not have it.
    CDynamicArray<uint32_t> marked;
    for (uint32_t hex : avoided)
        if (hex < cells && !(graph->GetNode(hex).flags & HEXNODE_IMPASSABLE))
        {
            graph->AddCellFlags(hex, HEXNODE_IMPASSABLE);
            marked.Add(hex);
        }
    const bool found = graph->FindPath(path, uint32_t(from), uint32_t(to), false, kAvoidingPathQuery);
    for (uint32_t hex : marked)
        graph->ClearCellFlags(hex, HEXNODE_IMPASSABLE);
    if (!found)
        path.RemoveAll();
    return found;
}

void FindAttackTarget(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, bool playersOnly, bool needBalance,
                      const ZOCMAP& map, LogicCandidate& out)
{
    out = LogicCandidate();
    if (!worldScene.GetGraph())
        return;
    CDynamicArray<uint32_t> avoided;
    CDynamicArray<uint32_t> path;
    for (const ZPUID& id : worldScene.Units)
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || !IsAttackCandidate(worldScene, unit, *other, playersOnly))
            continue;
        int32_t length = 0;
        if (!unit.IsNextTo(other))
        {
            GetZoneOfControlHexes(map, unit, other, avoided);
            if (!FindPathAvoidingHexes(worldScene, unit.hex, other->hex, avoided, path))
                continue;
            length = int32_t(path.GetCount());
        }
        if (needBalance && !(unit.GetBattleBalance(other->id, false) > 0.0f))
            continue;
        if (out.value < 0 || length < out.value)
        {
            out.target = other->id;
            out.value = length;
        }
    }
}
