// The tile terrain edited in place: the tool-radius keys, picking cells on
// the octree and the zone meshes, the height tool's modes and reach, and the
// editor step that applies the height tool once per node entered.
#include "tile_terrain_world.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A ray straight down onto the point (x, z).
TerrainToolInput DownAt(float x, float z, int32_t button)
{
    TerrainToolInput in;
    in.hasRay = true;
    in.rayFrom = Vector3(x, 50.0f, z);
    in.rayTo = Vector3(x, -50.0f, z);
    in.leftButton = button;
    in.leftDown = button == INPUT_STATE_PRESSED || button == INPUT_STATE_HELD;
    return in;
}

float HeightOf(ZPTerrain& t, uint32_t x, uint32_t z)
{
    return t.nodeHeights[t.NodeIndex(x, z)];
}

// A graphics service that keeps the 3D line lists it is asked to draw.
class LineRecordingGraphics final : public ZP_GRAPHICS
{
public:
    struct Segment
    {
        Vector3 a, b;
        uint32_t colour;
    };
    std::vector<Segment> segments;
    int32_t calls = 0;

    void DrawLineList3D(const float* lines, uint32_t count, uint32_t colour) override
    {
        ++calls;
        for (uint32_t i = 0; i < count; ++i)
        {
            const float* p = lines + size_t(i) * 6;
            segments.push_back({Vector3(p[0], p[1], p[2]), Vector3(p[3], p[4], p[5]), colour});
        }
    }
};

} // namespace

TEST(TileTerrainInput, ToolRadiusKeysGrowAndShrinkByCellSize)
{
    const struct
    {
        float cellSize, radius;
        std::vector<char> keys;
        std::vector<float> radii;
    } cases[] = {
        {1.0f, 4.0f, {']'}, {5.0f}},
        {1.0f, 4.0f, {'[', '[', '[', '[', '['}, {3.0f, 2.0f, 1.0f, 0.0f, 0.0f}},
        {2.0f, 3.0f, {'['}, {0.0f}},
        {2.0f, 0.0f, {']', ']', '['}, {2.0f, 4.0f, 2.0f}},
    };
    for (const auto& c : cases)
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        world.MakeFlat(16, 16, c.cellSize);
        t.toolRadius = c.radius;
        for (size_t i = 0; i < c.keys.size(); ++i)
        {
            TerrainToolInput in;
            (c.keys[i] == ']' ? in.grow : in.shrink) = INPUT_STATE_PRESSED;
            t.ProcessInput(in);
            EXPECT_FLOAT_EQ(t.toolRadius, c.radii[i]) << "cell " << c.cellSize << " key " << i;
        }
        // A held key does not step again.
        TerrainToolInput held;
        held.grow = held.shrink = INPUT_STATE_HELD;
        const float before = t.toolRadius;
        t.ProcessInput(held);
        EXPECT_FLOAT_EQ(t.toolRadius, before);
    }
}

TEST(TileTerrainInput, HeightToolModesAndReach)
{
    // 16 x 16 cells of size 1 at heights 0; the tool at node (8, 8).
    struct Case
    {
        int32_t mode;
        float radius, strength, setHeight;
        // Expected heights at distance 0, 1, 2, 4 and 5 along the row.
        float expected[5];
    };
    const float f1 = std::cos(1.0f / 16.0f * 1.5707964f), f2 = std::cos(4.0f / 16.0f * 1.5707964f);
    const Case cases[] = {
        {1, 4.0f, 0.1f, 0.0f, {0.1f, 0.1f * f1, 0.1f * f2, 0.0f, 0.0f}},
        {0, 4.0f, 0.5f, 0.0f, {-0.5f, -0.5f * f1, -0.5f * f2, 0.0f, 0.0f}},
        {6, 2.0f, 0.1f, 3.5f, {3.5f, 3.5f, 3.5f, 0.0f, 0.0f}},
        // Radius 0 still edits the centre; a negative radius behaves as 0.
        {1, 0.0f, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {1, -3.0f, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {6, -0.5f, 1.0f, 2.0f, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        // Modes 3, 4 and 5 and no tool change nothing.
        {3, 4.0f, 1.0f, 0.0f, {0, 0, 0, 0, 0}},
        {5, 4.0f, 1.0f, 0.0f, {0, 0, 0, 0, 0}},
        {-1, 4.0f, 1.0f, 0.0f, {0, 0, 0, 0, 0}},
    };
    const uint32_t offsets[5] = {0, 1, 2, 4, 5};
    for (const Case& c : cases)
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        world.MakeFlat(16, 16, 1.0f);
        t.SetToolMode(c.mode);
        t.toolRadius = c.radius;
        t.toolStrength = c.strength;
        t.toolSetHeight = c.setHeight;
        t.ApplyHeightTool(int32_t(t.NodeIndex(8, 8)));
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(HeightOf(t, 8 + offsets[i], 8), c.expected[i], 1e-5f)
                << "mode " << c.mode << " radius " << c.radius << " offset " << offsets[i];
            // The tool reaches the same in z as in x.
            EXPECT_NEAR(HeightOf(t, 8, 8 - offsets[i]), c.expected[i], 1e-5f);
        }
        // The node positions follow the heights of the refreshed zones.
        EXPECT_NEAR(t.nodePositions[t.NodeIndex(8, 8)].y, c.expected[0], 1e-5f);
        EXPECT_EQ(t.dirtyZonesOnly, 0);
    }
}

TEST(TileTerrainInput, LevellingPullsNodesTowardsTheMiddleWithoutCrossingIt)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    // A slope in x: height x / 4 over 16 x 16 cells.
    world.MakeGrid(16, 16, 1.0f, [](uint32_t x, uint32_t) { return float(x) * 0.25f; });
    t.SetToolMode(2);
    t.toolRadius = 2.0f;
    t.toolStrength = 8.0f; // q = 1: larger than any gap to the middle
    const std::vector<float> before(t.nodeHeights);
    t.ApplyHeightTool(int32_t(t.NodeIndex(8, 8)));
    // In range: x 6..10 on row 8; middle (1.5 + 2.5) / 2 = 2.
    for (uint32_t x = 6; x <= 10; ++x)
    {
        const float old = before[t.NodeIndex(x, 8)];
        const float now = HeightOf(t, x, 8);
        const float dx = float(x) - 8.0f;
        const float falloff = std::cos(dx * dx / 4.0f * 1.5707964f);
        if (old > 2.0f)
        {
            // Lowered by q x falloff, then raised back when it went below.
            const float lowered = old - falloff;
            EXPECT_NEAR(now, lowered < 2.0f ? old : lowered, 1e-5f) << x;
        }
        else if (old < 2.0f)
            EXPECT_NEAR(now, old + falloff, 1e-5f) << x;
        else
            EXPECT_NEAR(now, old, 1e-5f) << x;
    }
    // Outside the square nothing moves.
    EXPECT_FLOAT_EQ(HeightOf(t, 11, 8), before[t.NodeIndex(11, 8)]);
    EXPECT_FLOAT_EQ(HeightOf(t, 8, 11), before[t.NodeIndex(8, 11)]);
}

TEST(TileTerrainInput, HeightToolIgnoresNodesOutsideTheGridAndAZeroCellSize)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.SetToolMode(1);
    t.toolStrength = 1.0f;
    const std::vector<float> before(t.nodeHeights);
    for (int32_t node : {-1, 289, 1000000})
        t.ApplyHeightTool(node);
    EXPECT_EQ(t.nodeHeights, before);
    // At the corner node the square is clipped to the grid.
    t.toolRadius = 1.0f;
    t.ApplyHeightTool(0);
    EXPECT_FLOAT_EQ(HeightOf(t, 0, 0), 1.0f);
    EXPECT_NEAR(HeightOf(t, 1, 0), 0.0f, 1e-6f);
}

TEST(TileTerrainInput, PicksTheCellUnderTheRayOnTheOctreeAndTheZones)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 2.0f);
    t.BuildOctree(true);
    ZP_GRAPHICS graphics;
    t.graphics = &graphics;
    const struct
    {
        float x, z;
        int32_t cell;
    } cases[] = {
        {-15.0f, -15.0f, 0}, {-13.0f, -15.0f, 1}, {15.0f, 15.0f, 255}, {1.0f, -1.0f, 7 * 16 + 8},
        // Outside the grid: nothing.
        {17.0f, 0.0f, -1}, {0.0f, 17.0f, -1}, {-17.0f, -17.0f, -1},
    };
    for (int octree = 1; octree >= 0; --octree)
    {
        t.useOctreeHeights = uint8_t(octree);
        t.RefreshTerrain();
        for (const auto& c : cases)
        {
            t.pickFrom = Vector3(c.x, 20.0f, c.z);
            t.pickTo = Vector3(c.x, -20.0f, c.z);
            float distance = -2.0f;
            EXPECT_EQ(t.PickCellOnZones(distance), c.cell) << octree << " " << c.x << " " << c.z;
            EXPECT_EQ(t.GetHoverCell(), c.cell);
            if (c.cell >= 0)
            {
                EXPECT_NEAR(distance, 20.0f, 1e-3f);
            }
            EXPECT_EQ(t.PickCell(), c.cell);
        }
    }
    // A blocked cell is no pick, but stays the hovered cell.
    t.cellMap.assign(size_t(256) * kCellMapBytes, 0);
    t.cellMap[size_t(1) * kCellMapBytes + 2] |= 1;
    t.pickFrom = Vector3(-13.0f, 20.0f, -15.0f);
    t.pickTo = Vector3(-13.0f, -20.0f, -15.0f);
    EXPECT_EQ(t.PickCell(), -1);
    EXPECT_EQ(t.GetHoverCell(), 1);
    // Without graphics nothing is picked.
    t.graphics = nullptr;
    EXPECT_EQ(t.PickCell(), -1);
}

TEST(TileTerrainInput, PickByRayHitsTheCellMeshUnlessNotPickable)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.AllocCellData();
    t.cellMap.assign(size_t(256) * kCellMapBytes, 0);
    t.useOctreeHeights = 0;
    t.RefreshTerrain();
    ZPUID hit;
    EXPECT_NEAR(t.PickByRay(hit, Vector3(0.5f, 10.0f, 0.5f), Vector3(0.5f, -10.0f, 0.5f), nullptr), 10.0f, 1e-3f);
    EXPECT_EQ(hit, world.id);
    ZPUID none;
    EXPECT_FLOAT_EQ(t.PickByRay(none, Vector3(20.0f, 10.0f, 0.5f), Vector3(20.0f, -10.0f, 0.5f), nullptr), -1.0f);
    EXPECT_TRUE(none.IsNull());
    t.dwflags |= 1u << 18;
    ZPUID blocked;
    EXPECT_FLOAT_EQ(t.PickByRay(blocked, Vector3(0.5f, 10.0f, 0.5f), Vector3(0.5f, -10.0f, 0.5f), nullptr), -1.0f);
    EXPECT_TRUE(blocked.IsNull());
}

TEST(TileTerrainInput, AHeldButtonRaisesEachNodeEnteredOnce)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.BuildOctree(true);
    ZP_GRAPHICS graphics;
    t.graphics = &graphics;
    t.SetHeightEditMode(true);
    t.SetToolMode(1);
    t.toolRadius = 0.0f;
    t.toolStrength = 0.25f;
    // Node (8, 8) is at (0, 0); nodes (9, 8) and (10, 8) at x 1 and 2.
    const struct
    {
        float x;
        int32_t button;
    } frames[] = {
        {0.05f, INPUT_STATE_PRESSED}, {0.05f, INPUT_STATE_HELD}, {0.1f, INPUT_STATE_HELD},
        {0.1f, INPUT_STATE_HELD},     {0.95f, INPUT_STATE_HELD}, {1.05f, INPUT_STATE_HELD},
        {2.0f, INPUT_STATE_HELD},     {2.0f, INPUT_STATE_RELEASED}, {2.0f, INPUT_STATE_UP},
    };
    for (const auto& f : frames)
        t.RunEditorStep(DownAt(f.x, 0.05f, f.button));
    EXPECT_FLOAT_EQ(HeightOf(t, 8, 8), 0.25f);
    EXPECT_FLOAT_EQ(HeightOf(t, 9, 8), 0.25f);
    EXPECT_FLOAT_EQ(HeightOf(t, 10, 8), 0.25f);
    EXPECT_FLOAT_EQ(HeightOf(t, 11, 8), 0.0f);
    // A new press starts over: the node under the cursor is raised again.
    t.RunEditorStep(DownAt(2.0f, 0.05f, INPUT_STATE_PRESSED));
    t.RunEditorStep(DownAt(2.0f, 0.05f, INPUT_STATE_HELD));
    EXPECT_FLOAT_EQ(HeightOf(t, 10, 8), 0.5f);
    // Over a GUI window, or without a tool mode, nothing happens.
    TerrainToolInput over = DownAt(-2.0f, 0.05f, INPUT_STATE_HELD);
    over.overGui = true;
    t.RunEditorStep(over);
    t.SetToolMode(-1);
    t.RunEditorStep(DownAt(-2.0f, 0.05f, INPUT_STATE_HELD));
    EXPECT_FLOAT_EQ(HeightOf(t, 6, 8), 0.0f);
}

TEST(TileTerrainInput, OneShotCellPickEndsWithAClick)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.BuildOctree(true);
    t.SetCellPickMode(true);
    t.RunEditorStep(DownAt(0.5f, 0.5f, INPUT_STATE_UP));
    EXPECT_EQ(t.GetHoverCell(), 8 * 16 + 8);
    EXPECT_TRUE(t.GetCellPickMode());
    t.RunEditorStep(DownAt(-3.5f, 0.5f, INPUT_STATE_PRESSED));
    EXPECT_EQ(t.GetHoverCell(), 8 * 16 + 4);
    EXPECT_FALSE(t.GetCellPickMode());
    // No longer picking: the hovered cell stays.
    t.RunEditorStep(DownAt(2.5f, 2.5f, INPUT_STATE_UP));
    EXPECT_EQ(t.GetHoverCell(), 8 * 16 + 4);
}

TEST(TileTerrainInput, NodeMarkersCoverTheNodesTheToolReaches)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    const struct
    {
        float radius;
        size_t markers;
    } cases[] = {{0.0f, 1}, {1.0f, 5}, {1.5f, 9}, {2.0f, 13}, {-1.0f, 1}};
    for (const auto& c : cases)
    {
        t.toolRadius = c.radius;
        t.DrawNodeMarkers(int32_t(t.NodeIndex(8, 8)));
        EXPECT_EQ(t.markerPoints.size(), c.markers) << c.radius;
    }
    // Group corners: 16 x 16 cells make four groups and nine corners.
    t.toolRadius = 1.0f;
    t.DrawGroupMarkers(0);
    EXPECT_EQ(t.markerPoints.size(), 3u);
    t.DrawGroupMarkers(99);
    EXPECT_TRUE(t.markerPoints.empty());
}

TEST(TileTerrainInput, MarkersAreDrawnAsRedBoxesAtTheirPoints)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 2.0f);
    LineRecordingGraphics graphics;
    t.graphics = &graphics;
    const struct
    {
        bool group;
        int32_t at;
        float radius;
    } cases[] = {{false, int32_t(t.NodeIndex(8, 8)), 2.0f}, {false, 0, 4.0f}, {true, 4, 2.0f}, {true, 0, 0.0f}};
    for (const auto& c : cases)
    {
        graphics.segments.clear();
        graphics.calls = 0;
        t.toolRadius = c.radius;
        if (c.group)
            t.DrawGroupMarkers(c.at);
        else
            t.DrawNodeMarkers(c.at);
        ASSERT_FALSE(t.markerPoints.empty());
        t.DrawMarkerBoxes();
        EXPECT_EQ(graphics.calls, 1);
        ASSERT_EQ(graphics.segments.size(), t.markerPoints.size() * 12) << c.at;
        // Each marker: twelve edges of length 0.2 x cellSize along one axis,
        // every end 0.2 units from the point on each axis, the box's eight
        // corners all used.
        for (size_t m = 0; m < t.markerPoints.size(); ++m)
        {
            const Vector3 centre = t.markerPoints[m];
            std::vector<Vector3> ends;
            for (size_t e = 0; e < 12; ++e)
            {
                const auto& s = graphics.segments[m * 12 + e];
                EXPECT_EQ(s.colour, 0xFFFF0000u);
                const Vector3 d = s.b - s.a;
                EXPECT_NEAR(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 0.4f, 1e-5f);
                for (const Vector3& p : {s.a, s.b})
                {
                    EXPECT_NEAR(std::fabs(p.x - centre.x), 0.2f, 1e-5f);
                    EXPECT_NEAR(std::fabs(p.y - centre.y), 0.2f, 1e-5f);
                    EXPECT_NEAR(std::fabs(p.z - centre.z), 0.2f, 1e-5f);
                    bool known = false;
                    for (const Vector3& q : ends)
                        known = known || (Vec3Length(q - p) < 1e-5f);
                    if (!known)
                        ends.push_back(p);
                }
            }
            EXPECT_EQ(ends.size(), 8u);
        }
    }
    // A node outside the grid, or no graphics: nothing is drawn.
    graphics.calls = 0;
    t.DrawNodeMarkers(-1);
    t.DrawMarkerBoxes();
    t.DrawGroupMarkers(99);
    t.DrawMarkerBoxes();
    EXPECT_EQ(graphics.calls, 0);
    t.graphics = nullptr;
    t.DrawNodeMarkers(0);
    EXPECT_FALSE(t.markerPoints.empty());
    t.DrawMarkerBoxes();
}

TEST(TileTerrainInput, TheEditorStepDrawsTheMarkersOfTheActiveTool)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.BuildOctree(true);
    LineRecordingGraphics graphics;
    t.graphics = &graphics;
    t.toolRadius = 1.0f;
    const struct
    {
        bool brush, cliff, overGui;
        size_t boxes;
    } cases[] = {
        // The brush marks the five nodes around the nearest corner node.
        {true, false, false, 5},
        // The cliff tool the group corner nearest to the point and the four
        // next to it, one group (eight cells) away.
        {false, true, false, 5},
        // Over a GUI window nothing is drawn.
        {true, false, true, 0},
        {false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        graphics.segments.clear();
        t.SetBrushPaintMode(c.brush);
        t.SetCliffPaintMode(c.cliff);
        TerrainToolInput in = DownAt(0.1f, 0.1f, INPUT_STATE_UP);
        in.overGui = c.overGui;
        t.RunEditorStep(in);
        t.DrawMarkerBoxes();
        size_t red = 0;
        for (const auto& s : graphics.segments)
            red += s.colour == 0xFFFF0000u;
        EXPECT_EQ(red, c.boxes * 12) << c.brush << c.cliff << c.overGui;
    }
}
