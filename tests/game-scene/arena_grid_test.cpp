// The arena grid: start-slot assignment by locator order, the six
// neighbours of a cell, the move markers per display mode and their cache,
// and the marker objects shown only where their bit changed.
#include "game/scene/gmMRVArenaScene.h"
#include "geometry/zp_go_plain.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Slots(std::initializer_list<int32_t> orders)
{
    CDynamicArray<MRVARENASTART> starts;
    for (int32_t order : orders)
    {
        MRVARENASTART start;
        start.order = order;
        starts.Add(start);
    }
    int32_t slots[8];
    GMMRV_ARENA_SCENE::AssignStartSlots(starts, slots);
    std::string text;
    for (int32_t slot : slots)
        text += (text.empty() ? "" : " ") + std::to_string(slot);
    return text;
}

TEST(ArenaStartSlots, EachSlotTakesTheNearestOrderAtOrAboveItsOwn)
{
    struct Case
    {
        std::initializer_list<int32_t> orders;
        const char* records; // the record index per formation slot 0..7
    };
    const Case cases[] = {
        // Slot k wants order k / 2 + 4 * (k % 2): front row 0-3, back row 4-7.
        {{0, 1, 2, 3, 4, 5, 6, 7}, "0 4 1 5 2 6 3 7"},
        {{7, 6, 5, 4, 3, 2, 1, 0}, "7 3 6 2 5 1 4 0"},
        // Only 0, 1, 2: the back row and the fourth column get nothing.
        {{0, 1, 2}, "0 -1 1 -1 2 -1 -1 -1"},
        // The same order twice: the record found first takes the slot.
        {{1, 1, 0}, "2 -1 0 -1 -1 -1 -1 -1"},
        // Gaps: the nearest order above, the first on a tie.
        {{5, 3, 9, 9}, "1 0 2 3 -1 -1 -1 -1"},
        {{}, "-1 -1 -1 -1 -1 -1 -1 -1"},
        // Orders at the ends of the range neither overflow nor take a slot
        // they do not reach.
        {{INT_MIN, INT_MAX, 2}, "2 1 -1 -1 -1 -1 -1 -1"},
        {{INT_MAX, INT_MAX - 1}, "1 0 -1 -1 -1 -1 -1 -1"},
    };
    for (const Case& c : cases)
    {
        std::string orders;
        for (int32_t o : c.orders)
            orders += std::to_string(o) + ",";
        EXPECT_EQ(Slots(c.orders), c.records) << orders;
    }
}

TEST(ArenaCellNeighbours, ByColumnParityWithMinusOneOutsideTheField)
{
    struct Case
    {
        int32_t cell;
        std::vector<int32_t> neighbours;
    };
    // A 16 x 11 field.
    const Case cases[] = {
        {0, {1, 16, -1, -1, -1, -1}},          // top-left corner, even column
        {15, {-1, 31, 30, 14, -1, -1}},        // top-right corner, odd column
        {160, {161, -1, -1, -1, 144, 145}},    // bottom-left corner
        {175, {-1, -1, -1, 174, 159, -1}},     // bottom-right corner
        {18, {19, 34, 17, 1, 2, 3}},           // even column inside
        {17, {34, 33, 32, 16, 1, 18}},         // odd column inside
        {16, {17, 32, -1, -1, 0, 1}},          // left edge
        {176, {-1, -1, -1, -1, -1, -1}},       // beyond the field
        {-1, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        int32_t out[6];
        MRVARENACELL::ComputeNeighbours(c.cell, 16, 11, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 6), c.neighbours) << c.cell;
    }
}

class ArenaMarkers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(8, 6);
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        // The empire plays on this machine.
        world.AddSide("empire", 1, 0);
        scene().BuildArenaGrid();
    }
    void TearDown() override
    {
        // The arena lists the units it fights with; the test made them.
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        return unit;
    }
    uint32_t CountBit(uint32_t bit) const
    {
        uint32_t n = 0;
        for (const MRVARENACELL& cell : world.core.arenaScene.ArenaCells)
            n += (cell.markerMask >> bit) & 1u;
        return n;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
};

TEST_F(ArenaMarkers, GridHasOneRecordPerCellWithItsNeighbours)
{
    ASSERT_EQ(scene().ArenaCells.GetCount(), 48u);
    const MRVARENACELL& corner = scene().ArenaCells[0];
    EXPECT_EQ(corner.neighbours[0], 1);
    EXPECT_EQ(corner.neighbours[1], 8);
    EXPECT_EQ(corner.neighbours[2], -1);
    EXPECT_EQ(scene().MarkerCache.gridMode, 2);
    EXPECT_EQ(scene().MarkerCache.cursorHex, -1);
    // Outside the list: the shared empty record, whatever was written to it.
    scene().GetArenaCell(-1).markerMask = 0xFF;
    scene().GetArenaCell(48).neighbours[0] = 7;
    EXPECT_EQ(scene().GetArenaCell(1000).markerMask, 0u);
    EXPECT_EQ(scene().GetArenaCell(1000).neighbours[0], -1);
}

TEST_F(ArenaMarkers, DisplayModesDecideWhichCellsGetMoveMarkers)
{
    world.AddDesc("walker").stats.stats[MRV_STAT_MOV] = 1;
    MRVUNIT& unit = Place("walker", "empire", 19);
    ASSERT_TRUE(world.core.IsLocalUnit(unit.id)) << "the test side must play here";
    scene().ActiveUnitId = unit.id;

    scene().MarkerInputs.gridDisplayMode = 2;
    scene().UpdateMoveMarkers();
    EXPECT_EQ(CountBit(ARENA_MARK_BASE), 0u) << "mode 2 draws no move markers";

    scene().MarkerInputs.gridDisplayMode = 1;
    scene().UpdateMoveMarkers();
    const uint32_t area = CountBit(ARENA_MARK_BASE);
    EXPECT_GT(area, 1u);
    EXPECT_LT(area, 48u) << "mode 1: only the unit's areas";
    // The unit's own hex lies inside its move area: no edge toward a
    // neighbour that is inside too.
    const uint32_t own = scene().ArenaCells[19].markerMask;
    EXPECT_EQ(own & (0x3Fu << ARENA_MARK_SIDE), 0u);
    EXPECT_EQ(own & (1u << ARENA_MARK_MOVE), 0u) << "no range mark on its own hex";
    // Some cell of the area borders a cell outside it.
    uint32_t edges = 0;
    for (uint32_t d = 0; d < 6; ++d)
        edges += CountBit(ARENA_MARK_SIDE + d);
    EXPECT_GT(edges, 0u);

    scene().MarkerInputs.gridDisplayMode = 0;
    scene().UpdateMoveMarkers();
    EXPECT_EQ(CountBit(ARENA_MARK_BASE), 48u) << "mode 0: every cell's base plate";
}

TEST_F(ArenaMarkers, UnchangedInputsSkipTheMoveUpdate)
{
    MRVUNIT& unit = Place("walker", "empire", 19);
    scene().ActiveUnitId = unit.id;
    scene().MarkerInputs.gridDisplayMode = 0;
    scene().UpdateMoveMarkers();
    ASSERT_EQ(CountBit(ARENA_MARK_BASE), 48u);
    scene().ArenaCells[3].markerMask = 0;
    scene().UpdateMoveMarkers();
    EXPECT_EQ(scene().ArenaCells[3].markerMask, 0u) << "nothing changed: the cache stops the update";
    scene().MarkerInputs.gridDisplayMode = 1;
    scene().UpdateMoveMarkers();
    scene().MarkerInputs.gridDisplayMode = 0;
    scene().UpdateMoveMarkers();
    EXPECT_EQ(CountBit(ARENA_MARK_BASE), 48u) << "a changed mode recomputes every cell";
    // The active unit walking to another hex needs its markers again.
    scene().ArenaCells[3].markerMask = 0;
    unit.hex = 20;
    scene().UpdateMoveMarkers();
    EXPECT_EQ(CountBit(ARENA_MARK_BASE), 48u);
    // Without an active unit nothing shows.
    scene().ActiveUnitId = ZPUID();
    scene().UpdateMoveMarkers();
    EXPECT_EQ(CountBit(ARENA_MARK_BASE), 0u);
}

TEST_F(ArenaMarkers, AHealerMarksTheAllyItAimsAtAndAFighterNothingWithoutTheSelectKey)
{
    MRVUNITDESC& healer = world.AddDesc("healer");
    healer.healer = 1;
    healer.stats.stats[MRV_STAT_AP] = 1;
    world.AddDesc("fighter").stats.stats[MRV_STAT_AP] = 1;
    MRVUNIT& active = Place("healer", "empire", 19);
    MRVUNIT& ally = Place("ally", "empire", 20);
    Place("foe", "undead", 27);
    scene().ActiveUnitId = active.id;
    scene().HighlightUnitId = ally.id;
    scene().MarkerInputs.coreFlags = 0;
    scene().UpdateTargetMarkers();
    EXPECT_NE(scene().ArenaCells[20].markerMask & (1u << ARENA_MARK_AHILIGHT), 0u);
    EXPECT_EQ(CountBit(ARENA_MARK_AHILIGHT), 1u);
    EXPECT_EQ(CountBit(ARENA_MARK_EHILIGHT), 0u);
    EXPECT_EQ(scene().MarkerCache.cursorHex, 20) << "the highlighted unit's hex is the cursor";

    // A fighter aiming at a foe marks nothing unless the select key is held.
    MRVUNIT& fighter = Place("fighter", "empire", 26);
    scene().ActiveUnitId = fighter.id;
    scene().HighlightUnitId = MRVUNIT::FindByUnitId("foe")->id;
    scene().UpdateTargetMarkers();
    EXPECT_EQ(CountBit(ARENA_MARK_AHILIGHT) + CountBit(ARENA_MARK_EHILIGHT), 0u);
}

TEST_F(ArenaMarkers, ApplyShowsAndHidesOnlyChangedObjects)
{
    std::vector<std::unique_ptr<PlainSceneObject>> objects;
    for (uint32_t slot : {1u, 20u, 25u})
    {
        objects.push_back(std::make_unique<PlainSceneObject>(nullptr));
        objects.back()->SetFlags(0x1000000, false);
        scene().ArenaCells[5].slots[slot] = objects.back().get();
    }
    PlainSceneObject& base = *objects[0];
    PlainSceneObject& banner = *objects[2];
    scene().ArenaCells[5].markerMask = 1u << ARENA_MARK_BASE;
    EXPECT_EQ(scene().ApplyHexMarkers(), 1u);
    EXPECT_EQ(base.GetFlags() & 0x1000000, 0u);
    EXPECT_EQ(scene().ApplyHexMarkers(), 0u) << "nothing changed";
    // A banner byte brings the banner mark; setting a bit without an
    // object shows nothing.
    scene().ArenaCells[5].banner[1] = 1;
    scene().ArenaCells[6].markerMask = 1u << ARENA_MARK_BASE;
    EXPECT_EQ(scene().ApplyHexMarkers(), 1u);
    EXPECT_EQ(banner.GetFlags() & 0x1000000, 0u);
    scene().ArenaCells[5].banner[1] = 0;
    scene().ArenaCells[5].markerMask = 0;
    EXPECT_EQ(scene().ApplyHexMarkers(), 2u);
    EXPECT_NE(base.GetFlags() & 0x1000000, 0u);
    EXPECT_NE(banner.GetFlags() & 0x1000000, 0u);
    for (uint32_t slot : {1u, 20u, 25u})
        scene().ArenaCells[5].slots[slot] = nullptr;
}

} // namespace
