// Picking on the hex map's ground: rays at the terrain blocks' collision
// meshes, the cell under a ray and the map's own pick.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/zp_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kDwarves = 5;

// A 20 x 12 map (several blocks wide) on flat land with a raised dwarf cell.
struct PickMap
{
    PickMap()
    {
        map.config.paintSets[kDwarves].raisedGround = 1;
        map.SetSize(20, 12);
        map.RebuildCellLinks();
        map.cells[raised].paintSet = kDwarves;
        map.Rebuild();
    }
    Vector3 Centre(uint32_t cell) const
    {
        Vector3 c;
        map.GetCellCenter(cell, c);
        return c;
    }
    const uint32_t raised = 3 + 4 * 20;
    ZPHexmap map;
};

} // namespace

TEST(HexmapPicking, RaysFindTheCellTheyHit)
{
    PickMap f;
    ASSERT_GT(g_hexmapSettings.DwarvesGroundLiftUp, 0.0f);
    struct Row
    {
        uint32_t cell;
        Vector3 offset;  // from the cell centre, where a ray from above lands
        Vector3 from;    // the ray's start relative to the landing point
    } rows[] = {
        {0, Vector3(0.2f, 0.0f, 0.1f), Vector3(0.0f, 10.0f, 0.0f)},
        {21, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 10.0f, 0.0f)},
        {9 + 6 * 20, Vector3(-0.4f, 0.0f, 0.3f), Vector3(0.0f, 5.0f, 0.0f)},      // another block
        {19 + 11 * 20, Vector3(0.0f, 0.0f, -0.2f), Vector3(-6.0f, 8.0f, -6.0f)},  // the last cell, slanted
        {12 + 3 * 20, Vector3(0.3f, 0.0f, 0.0f), Vector3(4.0f, 12.0f, -3.0f)},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cell);
        const Vector3 land = f.Centre(r.cell) + r.offset;
        const Vector3 p = land + r.from;
        // q lies beyond the ground, as a far-plane point does.
        const Vector3 q = land - r.from * 3.0f;
        int32_t cell = 77;
        EXPECT_TRUE(f.map.CellUnderRay(p, q, cell));
        EXPECT_EQ(cell, int32_t(r.cell));
        Vector3 hit;
        const float d = f.map.GroundRayTest(p, q, &hit);
        EXPECT_NEAR(d, Vec3Length(r.from), 1e-3f);
        EXPECT_NEAR(hit.x, land.x, 1e-3f);
        EXPECT_NEAR(hit.z, land.z, 1e-3f);
        ZPUID out;
        Vector3 picked;
        EXPECT_NEAR(f.map.PickByRay(out, p, q, &picked), d, 1e-5f);
        EXPECT_EQ(out, f.map.uid);
        EXPECT_NEAR(picked.y, hit.y, 1e-5f);
    }
}

TEST(HexmapPicking, TheNearestGroundWins)
{
    PickMap f;
    // Straight down on the raised cell: its lifted top is hit first.
    const Vector3 c = f.Centre(f.raised);
    Vector3 hit;
    const float d = f.map.GroundRayTest(c + Vector3(0.0f, 10.0f, 0.0f), c - Vector3(0.0f, 10.0f, 0.0f), &hit);
    EXPECT_NEAR(d, 10.0f - g_hexmapSettings.DwarvesGroundLiftUp, 1e-3f);
    EXPECT_NEAR(hit.y, g_hexmapSettings.DwarvesGroundLiftUp, 1e-3f);
    // A slanted ray that would reach the flat ground beyond stops on the top.
    const Vector3 top = c + Vector3(0.0f, g_hexmapSettings.DwarvesGroundLiftUp, 0.0f);
    const Vector3 along(-3.0f, 3.0f, 0.5f);
    int32_t cell = -5;
    EXPECT_TRUE(f.map.CellUnderRay(top + along, top - along * 20.0f, cell));
    EXPECT_EQ(cell, int32_t(f.raised));
    EXPECT_NEAR(f.map.GroundRayTest(top + along, top - along * 20.0f, &hit), Vec3Length(along), 1e-3f);
}

TEST(HexmapPicking, MissesTable)
{
    PickMap f;
    const Vector3 c = f.Centre(21);
    struct Row
    {
        const char* what;
        Vector3 p, q;
    } rows[] = {
        {"pointing up", c + Vector3(0, 1, 0), c + Vector3(0, 20, 0)},
        {"stopping above the ground", c + Vector3(0, 10, 0), c + Vector3(0, 1, 0)},
        {"beside the map", Vector3(-40, 10, -40), Vector3(-40, -10, -40)},
        {"parallel above it", Vector3(-5, 3, 2), Vector3(60, 3, 2)},
        {"no length", c + Vector3(0, 1, 0), c + Vector3(0, 1, 0)},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        int32_t cell = 5;
        EXPECT_FALSE(f.map.CellUnderRay(r.p, r.q, cell));
        EXPECT_EQ(cell, -1);
        ZPUID out;
        EXPECT_EQ(f.map.PickByRay(out, r.p, r.q, nullptr), -1.0f);
        EXPECT_TRUE(out.IsNull());
    }
}

TEST(HexmapPicking, HiddenOrUnpickableMapsAreNeverHit)
{
    PickMap f;
    const Vector3 c = f.Centre(30);
    for (uint32_t flags : {uint32_t(HEXGROUP_HIDDEN), uint32_t(HEXGROUP_NO_PICK)})
    {
        f.map.dwflags = flags;
        ZPUID out;
        Vector3 hit(7.0f, 7.0f, 7.0f);
        EXPECT_EQ(f.map.PickByRay(out, c + Vector3(0, 5, 0), c - Vector3(0, 5, 0), &hit), -1.0f);
        EXPECT_TRUE(out.IsNull());
        EXPECT_EQ(hit.x, 7.0f);
        // The ground itself is still there for the cursor.
        int32_t cell = -1;
        EXPECT_TRUE(f.map.CellUnderRay(c + Vector3(0, 5, 0), c - Vector3(0, 5, 0), cell));
        EXPECT_EQ(cell, 30);
    }
}
