// Walking on the hex graph: the path curve, path searches, the walk frame by
// frame with its points, orders and instant moves, and the ship morph.
#include "game/units/gmMRVUnitPathCurve.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_hexgraph.h"
#include "unit_grass_support.h"
#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// An open graph of W x H cells of size 2 with every node at its cell centre.
struct OpenGraph
{
    HexGraph graph;
    // The grid comes first because the graph takes its size from it, and the nodes must exist
    // before they can be given positions.
    OpenGraph(uint32_t w, uint32_t h)
    {
        graph.grid.Init({w, h, 2.0f});
        graph.SizeToGrid();
        for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
            graph.SetCellPosition(cell, HexCellCenter(graph.grid, cell));
    }
};

// Lets a test write a path as a braced list of cell numbers, in walking order.
CDynamicArray<uint32_t> Cells(std::initializer_list<uint32_t> list)
{
    CDynamicArray<uint32_t> out;
    for (uint32_t cell : list)
        out.Add(cell);
    return out;
}

bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Straight distance between two points, for comparing positions within a tolerance.
float Gap(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(Vec3Dot(d, d));
}

// The curve has the start plus one point for each cell that counts. From two points on, it has one
// segment more than points, and 20 samples a segment plus a closing one: 4 points give 5 segments
// and 5 * 20 + 1 = 101 samples.
TEST(UnitPathCurve, PointAndSampleCounts)
{
    OpenGraph g(8, 6);
    const struct
    {
        // The cases cover a path cut by the limit (five cells, three allowed), leading repeats
        // counted once, and a limit of zero or an empty path, where the start stands alone and
        // there are no segments at all.
        std::initializer_list<uint32_t> path;
        uint32_t max;
        uint32_t points, segments, samples;
    } cases[] = {
        {{9}, 10, 2, 3, 61},
        {{9, 10, 11}, 10, 4, 5, 101},
        {{9, 10, 11, 12, 13}, 3, 4, 5, 101},
        {{9, 9, 9, 10}, 10, 3, 4, 81},
        {{9}, 0, 1, 0, 0},
        {{}, 10, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        MRVUNITPATHCURVE curve;
        curve.Build(Vector3(0, 0, 0), Cells(c.path), g.graph, c.max);
        EXPECT_EQ(curve.GetPoints().GetCount(), c.points) << c.path.size() << " " << c.max;
        EXPECT_EQ(curve.GetSegmentCount(), int32_t(c.segments)) << c.path.size();
        EXPECT_EQ(curve.GetSamples().GetCount(), c.samples) << c.path.size();
        // Samples carry the running length from the start, so the last one holds the length of the
        // whole curve.
        if (c.samples)
            EXPECT_FLOAT_EQ(curve.GetLength(), curve.GetSamples()[c.samples - 1].length);
        else
            EXPECT_EQ(curve.GetLength(), 0.0f);
    }
}

TEST(UnitPathCurve, RepeatedLeadingCellsStartAtTheFirstThatDiffers)
{
    OpenGraph g(8, 6);
    MRVUNITPATHCURVE curve;
    curve.Build(Vector3(0, 0, 0), Cells({9, 9, 9, 10}), g.graph, 10);
    // The start, cell 9 once and cell 10: the two extra nines add no points.
    ASSERT_EQ(curve.GetPoints().GetCount(), 3u);
    // The last point is not smoothed: it is cell 10's centre; the inner one
    // is cell 9 pulled towards its neighbours.
    const Vector3 c9 = g.graph.GetCellPosition(9), c10 = g.graph.GetCellPosition(10);
    EXPECT_EQ(curve.GetPoints()[2], c10);
    // Inner points are smoothed with weights 1, 5 and 1, divided by their sum of 7, so the point
    // stays mostly on its own cell. The start is the origin and adds nothing here, but it still
    // counts in the divisor.
    const Vector3 expect = (Vector3(0, 0, 0) + 5.0f * c9 + c10) * (1.0f / 7.0f);
    EXPECT_LT(Gap(curve.GetPoints()[1], expect), 1e-5f);
}

TEST(UnitPathCurve, OneCellRunsFromTheStartToTheCentreWithALinearHeight)
{
    HexGraph graph;
    graph.grid.Init({4, 4, 2.0f});
    graph.SizeToGrid();
    // Cell 5 is raised to height 2 while the start is at height 0, so the climb can be read off
    // directly.
    graph.SetCellPosition(5, Vector3(6.0f, 2.0f, 4.0f));
    MRVUNITPATHCURVE curve;
    const Vector3 start(1.0f, 0.0f, 1.0f);
    curve.Build(start, Cells({5}), graph, 5);
    EXPECT_LT(Gap(curve.GetPosition(curve.Locate(0.0f)), start), 1e-5f);
    EXPECT_LT(Gap(curve.GetPosition(curve.Locate(curve.GetLength())), Vector3(6.0f, 2.0f, 4.0f)), 1e-4f);
    // Segment 1 runs from point 0 to point 1: the height is 2t there.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_NEAR(curve.CurvePoint(1, t).y, 2.0f * t, 1e-6f) << t;
    // The tangent is a unit vector, so its dot product with itself is 1.
    const Vector3 tangent = curve.CurveTangent(1, 0.5f);
    EXPECT_NEAR(Vec3Dot(tangent, tangent), 1.0f, 1e-5f);
}

// Locate clamps a distance to the curve and returns the first sample at or beyond it. NextWaypoint
// then moves from such a place to the next control point's stretch.
TEST(UnitPathCurve, LocateBoundsAndNextWaypoint)
{
    OpenGraph g(8, 6);
    MRVUNITPATHCURVE curve;
    curve.Build(Vector3(0, 0, 0), Cells({1, 2, 3}), g.graph, 10);
    const int32_t last = int32_t(curve.GetSamples().GetCount()) - 1;
    const struct
    {
        float distance;
        float expectDistance;
        int32_t expectSample;
    } cases[] = {{-3.0f, 0.0f, 0}, {0.0f, 0.0f, 0}, {curve.GetLength() + 5.0f, curve.GetLength(), last}};
    for (const auto& c : cases)
    {
        const MRVPATHPOS at = curve.Locate(c.distance);
        EXPECT_EQ(at.distance, c.expectDistance) << c.distance;
        EXPECT_EQ(at.sample, c.expectSample) << c.distance;
    }
    const MRVPATHPOS middle = curve.Locate(curve.GetLength() / 2);
    // The place lies between the sample before and the one returned. Reading the sample before is
    // fine because half the length is above zero, so the index is at least 1.
    EXPECT_GE(curve.GetSamples()[uint32_t(middle.sample)].length, middle.distance);
    EXPECT_LT(curve.GetSamples()[uint32_t(middle.sample - 1)].length, middle.distance);

    // Walking from waypoint to waypoint reaches the last one, then -1.
    MRVPATHPOS at = curve.Locate(0.0f);
    int32_t steps = 0;
    // The limit of ten turns a search that does not end into a failed step count instead of a
    // hang.
    for (; steps < 10; ++steps)
    {
        const MRVPATHPOS next = curve.NextWaypoint(at);
        if (next.sample == -1)
        {
            // The end mark is a whole reset place: sample -1 with waypoint and distance at zero. A
            // caller has to test the sample, as the distance alone looks like the start.
            EXPECT_EQ(next.waypoint, 0);
            EXPECT_EQ(next.distance, 0.0f);
            break;
        }
        EXPECT_GT(next.waypoint, at.waypoint);
        at = next;
    }
    // The waypoint grows as a sample moves away from the next control point:
    // the way into the last point never does, so 3 cells give waypoints 1, 2.
    EXPECT_EQ(at.waypoint, 2);
    EXPECT_EQ(steps, 2);
}

TEST(UnitPathCurve, AdvanceMovesByDistanceBothWays)
{
    OpenGraph g(8, 6);
    MRVUNITPATHCURVE curve;
    curve.Build(Vector3(0, 0, 0), Cells({1, 2, 3, 4}), g.graph, 10);
    const float length = curve.GetLength();
    const MRVPATHPOS start = curve.Locate(0.0f);
    // Moving from the start must land where Locate finds the same distance, so the two ways of
    // reaching a place agree.
    const MRVPATHPOS half = curve.Advance(start, length / 2);
    EXPECT_FLOAT_EQ(half.distance, length / 2);
    EXPECT_EQ(half.sample, curve.Locate(length / 2).sample);
    // Going back further than the distance already walked stops at the first sample with distance
    // 0.
    const MRVPATHPOS back = curve.Advance(half, -length);
    EXPECT_EQ(back.distance, 0.0f);
    EXPECT_EQ(back.sample, 0);
    const MRVPATHPOS beyond = curve.Advance(half, length);
    EXPECT_EQ(beyond.distance, length);
    // Running off the end leaves the sample one past the last, where Locate would give the last
    // itself. The index must not be used on the sample list without a check.
    EXPECT_EQ(beyond.sample, int32_t(curve.GetSamples().GetCount()));
    // A step of zero leaves the place as it was.
    const MRVPATHPOS same = curve.Advance(half, 0.0f);
    EXPECT_EQ(same.sample, half.sample);
    EXPECT_EQ(same.distance, half.distance);
}

// NextWaypoint leaves sample -1 at the end; advancing from there starts at
// the first sample instead of reading before the list.
TEST(UnitPathCurve, AdvanceFromAnEndedWaypointSearchStartsAtTheFirstSample)
{
    OpenGraph g(8, 6);
    MRVUNITPATHCURVE curve;
    curve.Build(Vector3(0, 0, 0), Cells({1, 2}), g.graph, 10);
    MRVPATHPOS ended;
    // This is the sample value that marks an ended search.
    ended.sample = -1;
    for (float delta : {0.5f, -0.5f, 2.0f})
    {
        const MRVPATHPOS from = curve.Advance(ended, delta);
        MRVPATHPOS zero = curve.Locate(0.0f);
        // The end mark has waypoint 0, so the place to compare with gets the same waypoint before
        // both are advanced by the same distance.
        zero.waypoint = 0;
        const MRVPATHPOS expect = curve.Advance(zero, delta);
        EXPECT_EQ(from.sample, expect.sample) << delta;
        EXPECT_EQ(from.distance, expect.distance) << delta;
        EXPECT_EQ(from.waypoint, expect.waypoint) << delta;
        EXPECT_TRUE(Finite(curve.GetPosition(from))) << delta;
    }
}

// A start on the first cell's centre gives samples of equal length: their
// positions and directions stay finite (the later sample's t is taken).
TEST(UnitPathCurve, EqualSampleLengthsGiveFinitePlaces)
{
    // Every node of a fresh graph sits at the origin, like the start.
    HexGraph graph;
    graph.grid.Init({4, 4, 2.0f});
    graph.SizeToGrid();
    MRVUNITPATHCURVE curve;
    const Vector3 centre;
    curve.Build(centre, Cells({1, 2}), graph, 10);
    // The case depends on this: with all lengths at zero, a share taken between two neighbouring
    // samples would be 0 / 0 and spread NaN into the position.
    ASSERT_EQ(curve.GetLength(), 0.0f);
    // Three points give 81 samples; every seventh, from 0 to 77, covers all four segments and the
    // first sample, which has none before it.
    for (int32_t i = 0; i < int32_t(curve.GetSamples().GetCount()); i += 7)
    {
        MRVPATHPOS at;
        at.sample = i;
        const Vector3 p = curve.GetPosition(at);
        EXPECT_TRUE(Finite(p)) << i;
        EXPECT_LT(Gap(p, centre), 1e-4f) << i;
        EXPECT_TRUE(Finite(curve.GetDirection(at))) << i;
    }
}

// A curve that was not built has no samples to read, so each query has to answer with zeros or
// with the end mark.
TEST(UnitPathCurve, EmptyCurvesAnswerZero)
{
    MRVUNITPATHCURVE curve;
    MRVPATHPOS at;
    EXPECT_EQ(curve.GetPosition(at), Vector3());
    EXPECT_EQ(curve.GetDirection(at), Vector3());
    EXPECT_EQ(curve.Locate(3.0f).distance, 0.0f);
    EXPECT_EQ(curve.NextWaypoint(at).sample, -1);
}

// ---------------------------------------------------------------------------
// Units on an open world map.

struct WalkWorld : UnitWorld
{
    // This member is gone before the base class with its core is destroyed, which is why the
    // destructor has to clear the scene's pointer to the graph.
    OpenGraph map{8, 6};
    WalkWorld()
    {
        core.gameMode = 2;
        core.worldScene.graph = &map.graph;
        // The scene's flags are indexed by cell, so there must be one entry for each cell before a
        // test marks water by number.
        for (uint32_t cell = 0; cell < map.graph.grid.cellCount; ++cell)
            core.worldScene.cellFlags.Add(0);
    }
    // The units leave the scene while they still exist, and the graph pointer is cleared before
    // the map it points to goes away.
    ~WalkWorld()
    {
        for (auto& unit : units)
            core.worldScene.RemoveUnit(unit->id);
        core.worldScene.graph = nullptr;
    }
    // Adds a description, makes a unit from it, puts it on the map and makes it the active one.
    // Tests that make a second "walker" rely on the description added here, so this call has to
    // come first.
    MRVUNIT& Walker(int32_t movwm, int32_t at, const char* ship = "")
    {
        MRVUNITDESC& d = AddDesc(ship[0] ? "sailor" : "walker");
        d.stats.stats[MRV_STAT_MOVWM] = movwm;
        d.move_speed = 4.0f;
        d.ship = ship;
        MRVUNIT& unit = Make(d.id.GetText(), "w");
        unit.hp = 10;
        unit.SetMap(&map.graph);
        unit.SetHex(at);
        core.worldScene.AddUnit(unit.id);
        core.activeUnit = unit.id;
        return unit;
    }
    // Frames of dt until the stack settles or the limit; the cells entered.
    std::vector<int32_t> Run(MRVUNIT& unit, int32_t frames, float dt)
    {
        std::vector<int32_t> entered;
        // All the frames run, even after the unit has stopped, so late frames would show a second
        // "Unit Stop" or an unwanted step.
        for (int32_t i = 0; i < frames; ++i)
        {
            // The cell is compared once a frame, so the list holds the cells in the order of entry
            // as long as a frame enters at most one.
            const int32_t before = unit.hex;
            // The world map's frame: the move checks, then the units' step.
            core.worldScene.CheckPendingMoves();
            core.worldScene.UpdateUnits(dt, true);
            if (unit.hex != before)
                entered.push_back(unit.hex);
        }
        return entered;
    }
    // Counts the "Unit Stop" script events recorded so far in this world; a fresh world starts
    // from zero.
    int32_t StopEvents() const
    {
        int32_t n = 0;
        for (const ScriptEventRecord& e : TraceOf(core).GetScriptEvents())
            n += strcmp(e.eventName.GetText(), "Unit Stop") == 0;
        return n;
    }
};

// A path leaves out the unit's own cell, so 8 to 11 takes three cells, and a stop of 1 or 2 drops
// that many from the end. The grid has cells 0 to 47, which makes 48 the first number outside it.
TEST(UnitWalk, PathSearchesStopShortAndFailQuietly)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(10, 8);
    const struct
    {
        int32_t target, stop;
        bool found;
        uint32_t cells;
    } cases[] = {{11, 0, true, 3}, {11, 1, true, 2}, {11, 2, true, 1}, {8, 0, false, 0}, {-1, 0, false, 0},
                 {48, 0, false, 0}, {100000, 0, false, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(unit.BuildPathTo(c.target, c.stop, 0), c.found) << c.target << " " << c.stop;
        // The failing cases come after successful ones, so this also shows that a failed search
        // empties the old path.
        EXPECT_EQ(unit.path.GetCount(), c.cells) << c.target << " " << c.stop;
        // The target stays the cell that was asked for even when the path stops short of it.
        EXPECT_EQ(unit.pathTarget, c.found ? c.target : -1);
    }
    unit.SetMap(nullptr);
    EXPECT_FALSE(unit.BuildPathTo(11, 0, 0));
    EXPECT_EQ(unit.GetPathLength(11), -1);
}

TEST(UnitWalk, AUnitWithThreePointsWalksThreeCellsAndWaits)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(3, 8);
    ASSERT_TRUE(unit.BuildPathTo(13, 0, 0));
    ASSERT_EQ(unit.path.GetCount(), 5u);
    // The plan is copied because walking changes the unit's own path.
    const CDynamicArray<uint32_t> planned = unit.path;
    // State 9 walks the unit along its path. Pushed directly, without an order, it pays a point
    // for each cell: three points cover three of the five.
    unit.PushState(9, -1);
    const std::vector<int32_t> entered = world.Run(unit, 200, 0.05f);
    ASSERT_EQ(entered.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(entered[i], int32_t(planned[uint32_t(i)]));
    EXPECT_EQ(unit.movesSpent[0], 3);
    // State 10 is the wait for more points. The walk has not ended, so no "Unit Stop" has been
    // fired.
    EXPECT_EQ(unit.GetState(), 10);
    EXPECT_EQ(world.StopEvents(), 0);
    // A new turn gives points back: the waiting state goes.
    unit.movesSpent[0] = 0;
    world.Run(unit, 1, 0.05f);
    EXPECT_EQ(unit.GetState(), 0);
}

TEST(UnitWalk, OrderedWalksIgnorePointsAndFireUnitStopOnce)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(2, 8);
    // An order walks without paying: six cells are crossed with two points, and none are spent.
    unit.MoveToHex(14);
    EXPECT_EQ(unit.GetState(), 2);
    EXPECT_TRUE(unit.IsOrderedState());
    const std::vector<int32_t> entered = world.Run(unit, 400, 0.05f);
    EXPECT_EQ(unit.hex, 14);
    EXPECT_EQ(entered.size(), 6u);
    EXPECT_EQ(unit.movesSpent[0], 0);
    EXPECT_EQ(world.StopEvents(), 1);
    EXPECT_EQ(unit.actionStates.GetCount(), 0u);
    // It stands exactly on the centre of the last cell.
    const Vector3 centre = world.map.graph.GetCellPosition(14);
    EXPECT_LT(Gap(Vector3(unit.position[0], unit.position[1], unit.position[2]), centre), 1e-4f);
}

TEST(UnitWalk, AnOrderToBlockedOrOwnCellsEndsQuietly)
{
    // An order to the unit's own cell or to no cell is dropped without an event, while one to a
    // closed-off cell fails in three places.
    const struct
    {
        int32_t target;
        bool block;
        int32_t events;
    } cases[] = {{8, false, 0}, {-1, false, 0}, {12, true, 3}};
    for (const auto& c : cases)
    {
        WalkWorld world;
        MRVUNIT& unit = world.Walker(5, 8);
        if (c.block)
            for (uint32_t cell : {3u, 4u, 5u, 11u, 13u, 19u, 20u, 21u, 12u})
                world.map.graph.AddCellFlags(cell, HEXNODE_IMPASSABLE);
        unit.MoveToHex(c.target);
        // The failure runs through several states, so it needs some frames before the stack is
        // empty.
        world.Run(unit, 20, 0.05f);
        EXPECT_EQ(unit.hex, 8) << c.target;
        // A failed order fires "Unit Stop" at the order, at its path state and
        // at its empty walk, and leaves nothing on the stack.
        EXPECT_EQ(world.StopEvents(), c.events) << c.target;
        EXPECT_EQ(unit.actionStates.GetCount(), 0u) << c.target;
        EXPECT_TRUE(unit.path.GetCount() == 0) << c.target;
    }
}

TEST(UnitWalk, RunSpeedTenWalksOneCellAFrame)
{
    WalkWorld world;
    // At this run speed a step is instant. The frames of 0.001 prove it: at move_speed 4 such a
    // frame covers 0.004, far less than a cell of size 2, and even ten times that would not be
    // enough.
    world.core.worldmapRunSpeed = 10.0f;
    MRVUNIT& unit = world.Walker(10, 8);
    ASSERT_TRUE(unit.BuildPathTo(13, 0, 0));
    const CDynamicArray<uint32_t> planned = unit.path;
    unit.PushState(9, -1);
    // The first frame names the next cell and waits for its grant.
    world.Run(unit, 1, 0.001f);
    EXPECT_EQ(unit.hex, 8);
    for (uint32_t i = 0; i < planned.GetCount(); ++i)
    {
        world.Run(unit, 1, 0.001f);
        EXPECT_EQ(unit.hex, int32_t(planned[i])) << i;
    }
    // Instant steps still cost one point each.
    EXPECT_EQ(unit.movesSpent[0], int32_t(planned.GetCount()));
}

TEST(UnitWalk, NetworkGamesSendEachEnteredCellOnTheLocalTurn)
{
    for (bool localTurn : {true, false})
    {
        WalkWorld world;
        // The same order runs with and without the local turn. The unit arrives in both, but the
        // cells are sent just from the side whose turn it is, as the network id followed by the
        // cell.
        world.core.networkGame = 1;
        world.core.localTurn = localTurn;
        MRVUNIT& unit = world.Walker(10, 8);
        unit.networkId = 7;
        unit.MoveToHex(10);
        world.Run(unit, 200, 0.05f);
        ASSERT_EQ(unit.hex, 10);
        std::vector<std::string> sent;
        for (const CoreRecord& record : TraceOf(world.core).GetRecords())
            if (record.operation == "Net_SendUnitPath")
                sent.push_back(record.args);
        if (localTurn)
            EXPECT_EQ(sent, (std::vector<std::string>{"7 9", "7 10"}));
        else
            EXPECT_TRUE(sent.empty());
    }
}

TEST(UnitWalk, NonOrderedStepsWaitForTheirGrant)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(10, 8);
    ASSERT_TRUE(unit.BuildPathTo(10, 0, 0));
    unit.PushState(9, -1);
    // The move checks are left out on purpose. For all 50 frames the unit names the first cell of
    // its path as its move target and stays where it is.
    for (int i = 0; i < 50; ++i)
        world.core.worldScene.UpdateUnits(0.05f, false);
    EXPECT_EQ(unit.hex, 8);
    EXPECT_EQ(unit.GetMoveTarget(), int32_t(unit.path[0]));
    // A walking unit keeps the scene busy, so the units' step grants nothing;
    // the move checks let its next step go.
    world.core.worldScene.UpdateUnits(0.05f, true);
    EXPECT_EQ(unit.GetMoveTarget(), int32_t(unit.path[0]));
    world.core.worldScene.CheckPendingMoves();
    // Granting the step clears the move target. Run makes these checks ahead of the units' step,
    // so a newly named cell gets its grant a frame later.
    EXPECT_EQ(unit.GetMoveTarget(), -1);
}

TEST(UnitWalk, TurningTakesTheShorterWayAtTheRate)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(1, 8);
    // A reference to the unit's own position, so the targets below lie one unit to either side of
    // it along x.
    const float (&at)[3] = unit.position;
    // The heading towards +x is three quarters of a turn. From 0 the shorter way is backwards, and
    // 0.1 s at rate 7 turns 0.7, which wraps to 2 pi - 0.7. Towards -x the heading is a quarter
    // turn, so 0.2 grows to 0.9.
    const struct
    {
        float heading;
        Vector3 towards;
        float time;
        float expect;
        bool faced;
    } cases[] = {
        // Straight ahead along -z is heading 0 in this convention.
        {0.0f, Vector3(at[0] + 1.0f, at[1], at[2]), 10.0f, 4.71238898f, true},
        {0.0f, Vector3(at[0] + 1.0f, at[1], at[2]), 0.1f, 6.28318531f - 0.7f, false},
        {0.2f, Vector3(at[0] - 1.0f, at[1], at[2]), 0.1f, 0.9f, false},
    };
    for (const auto& c : cases)
    {
        const float start[3] = {0.0f, c.heading, 0.0f};
        unit.SetDirection(start);
        EXPECT_EQ(unit.TurnTowards(c.towards, 7.0f, c.time), c.faced) << c.heading;
        EXPECT_NEAR(unit.rotation[1], c.expect, 1e-4f) << c.heading;
    }
}


TEST(UnitWalk, ABigUnitCoversTheCellOnTheSideItFaces)
{
    const struct
    {
        // Heading -1 is the same direction as 2 pi - 1, about 5.28, so it has to cover the same
        // side as 5.
        float heading;
        int32_t covered, free;
    } cases[] = {{1.0f, 1, 17}, {5.0f, 17, 1}, {-1.0f, 17, 1}};
    for (const auto& c : cases)
    {
        WalkWorld world;
        // The footprint counts in mode 1, which needs the arena scene's graph; the world map's
        // graph is lent to it.
        world.core.arenaScene.graph = &world.map.graph;
        MRVUNIT& unit = world.Walker(5, 9);
        unit.mode = 1;
        // One offset of a row step makes the unit two cells big: its own cell and one beside it,
        // chosen by the heading.
        unit.footprint.Add(Vector3(world.map.graph.grid.rowStep, 0.0f, 0.0f));
        const float turn[3] = {0.0f, c.heading, 0.0f};
        unit.SetDirection(turn);
        EXPECT_TRUE(unit.CoversHex(9)) << c.heading;
        EXPECT_TRUE(unit.CoversHex(c.covered)) << c.heading;
        EXPECT_FALSE(unit.CoversHex(c.free)) << c.heading;
        EXPECT_FALSE(unit.CoversHex(-1));
        CDynamicArray<uint32_t> cells;
        EXPECT_EQ(unit.GetCellsAt(9, cells), 2u);
        // The unit's own cell comes first in the list and the covered neighbour second.
        EXPECT_EQ(cells[1], uint32_t(c.covered));
        // On the world map the footprint does not count.
        unit.mode = 0;
        EXPECT_FALSE(unit.CoversHex(c.covered));
        // The destructor clears just the world scene's pointer, so the arena's has to be cleared
        // here before the map goes.
        world.core.arenaScene.graph = nullptr;
    }
}

// On the target cell or next to it the approach is replaced by state 14. Further away state 29
// stays at the bottom, with the walk and state 21 above it.
TEST(UnitWalk, TargetHexStatesApproachOrArrive)
{
    const struct
    {
        int32_t target;
        std::vector<int32_t> stack;
    } cases[] = {{9, {14}}, {8, {14}}, {10, {29, 9, 21}}, {12, {29, 9, 21}}};
    for (const auto& c : cases)
    {
        WalkWorld world;
        MRVUNIT& unit = world.Walker(10, 8);
        unit.moveTargetHex = c.target;
        unit.PushState(29, -1);
        world.core.activeUnit = ZPUID();
        // A step of no time shows what the state itself decides, without any walking mixed in.
        unit.Update(0.0f);
        std::vector<int32_t> stack;
        for (const MRVACTIONSTATE& entry : unit.actionStates)
            stack.push_back(entry.type);
        EXPECT_EQ(stack, c.stack) << c.target;
    }
}

TEST(UnitWalk, SteppingAsideCutsThePathAfterTheFirstFreeCell)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(10, 8);
    MRVUNIT& other = world.Make("walker", "other");
    other.hp = 5;
    // The other unit stands on the first cell of the path set below, so the first free cell is 10.
    other.hex = 9;
    world.core.worldScene.AddUnit(other.id);
    // The path is set by hand instead of searched, so the cells to be cut are known: 9 and 10
    // stay, 11 and 12 go.
    unit.SetPath(Cells({9, 10, 11, 12}));
    unit.PushState(17, -1);
    unit.PushState(9, -1);
    unit.PushState(27, -1);
    // One step takes state 27 off the top, turns 17 at the bottom into 18 and leaves the walk
    // between them in place, with a curve built for the shorter path.
    unit.StepMovement(0.0f);
    EXPECT_EQ(unit.path.GetCount(), 2u);
    EXPECT_EQ(unit.path[1], 10u);
    ASSERT_EQ(unit.actionStates.GetCount(), 2u);
    EXPECT_EQ(unit.actionStates[0].type, 18);
    EXPECT_EQ(unit.actionStates[1].type, 9);
    EXPECT_GT(unit.curve.GetLength(), 0.0f);
}

// FindApproachPath returns the cell to attack from and fills in the way to it; the two must agree
// on the last cell.
TEST(UnitWalk, ApproachPathsEndInAttackRange)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(10, 8);
    MRVUNIT& enemy = world.Make("walker", "enemy");
    enemy.hp = 5;
    enemy.SetSide("orcs");
    enemy.hex = 13;
    world.core.worldScene.AddUnit(enemy.id);
    CDynamicArray<uint32_t> way;
    const int32_t end = unit.FindApproachPath(13, way);
    ASSERT_NE(end, -1);
    EXPECT_TRUE(world.map.graph.grid.AreCellsNeighbours(uint32_t(end), 13u) || end == 13);
    ASSERT_GT(way.GetCount(), 0u);
    EXPECT_EQ(way[way.GetCount() - 1], uint32_t(end));
    EXPECT_EQ(unit.FindApproachPath(1000, way), -1);
    // A failed search also clears the way left over from the successful one.
    EXPECT_EQ(way.GetCount(), 0u);
    // Too far for the points left: no reach.
    unit.movesSpent[0] = 9;
    CDynamicArray<uint32_t> cells;
    CDynamicArray<ZPUID> found;
    EXPECT_FALSE(unit.FindPath(13, way, cells, found));
    EXPECT_EQ(found.GetCount(), 0u);
}

TEST(UnitWalk, TrimmingDropsOccupiedEndCells)
{
    WalkWorld world;
    MRVUNIT& unit = world.Walker(10, 8);
    MRVUNIT& other = world.Make("walker", "other");
    other.hp = 5;
    other.hex = 11;
    world.core.worldScene.AddUnit(other.id);
    ASSERT_TRUE(unit.BuildPathTo(11, 0, 0));
    ASSERT_EQ(unit.path.GetCount(), 3u);
    // Read before the trim, since this cell is to become both the end of the path and its target.
    const uint32_t lastFree = unit.path[1];
    unit.TrimPathToFreeEnd();
    ASSERT_EQ(unit.path.GetCount(), 2u);
    EXPECT_EQ(unit.path[1], lastFree);
    EXPECT_EQ(unit.pathTarget, int32_t(lastFree));
    // Now the one cell of the path is taken, so trimming goes all the way to an empty path.
    other.hex = 9;
    unit.SetPath(Cells({9}));
    unit.TrimPathToFreeEnd();
    EXPECT_EQ(unit.path.GetCount(), 0u);
}

// ---------------------------------------------------------------------------
// Ship mode

struct MorphTime
{
    // The initializer runs before the constructor's body, so it keeps the value from before the
    // change.
    float saved = UnitRules::UnitToShipMorphTime;
    explicit MorphTime(float value) { UnitRules::UnitToShipMorphTime = value; }
    // Puts the shared rule back when the scope ends, also when a failed ASSERT leaves the test
    // early, so later tests see the old time.
    ~MorphTime() { UnitRules::UnitToShipMorphTime = saved; }
};

TEST(UnitShip, MorphProgressFollowsTheTimer)
{
    // Progress is the timer divided by the morph time: 0.5 of 2 gives 0.25. The timer stops at the
    // morph time, so 1.5 of 1 gives a full 1. A time of zero or less must not reach the division.
    const struct
    {
        float morphTime;
        bool on;
        float dt;
        float timer, m;
    } cases[] = {
        {1.0f, true, 0.25f, 0.25f, 0.25f}, {1.0f, true, 1.5f, 1.0f, 1.0f}, {2.0f, true, 0.5f, 0.5f, 0.25f},
        // Without a cross-fade time the switch is whole at once.
        {0.0f, true, 0.25f, 0.0f, 1.0f}, {-1.0f, true, 0.25f, 0.0f, 1.0f}, {0.0f, false, 0.25f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        MorphTime time(c.morphTime);
        WalkWorld world;
        MRVUNIT& unit = world.Walker(5, 8);
        unit.SwitchShip(c.on);
        unit.PushState(28, -1);
        unit.UpdateShipMorph(c.dt);
        EXPECT_FLOAT_EQ(unit.shipTimer, c.timer) << c.morphTime << " " << c.dt;
        EXPECT_FLOAT_EQ(unit.GetShipMorph(), c.m) << c.morphTime << " " << c.dt;
        EXPECT_TRUE(std::isfinite(unit.GetShipMorph()));
    }
}

TEST(UnitShip, LeavingWaterHalfwayReversesAndEndsTheSwitchState)
{
    MorphTime time(1.0f);
    WalkWorld world;
    MRVUNIT& unit = world.Walker(5, 8);
    unit.SwitchShip(true);
    unit.PushState(28, -1);
    unit.UpdateShipMorph(0.5f);
    // The switch back starts from the progress reached, not from an end: 0.5 falls by 0.2 to 0.3,
    // and state 28 stays because the morph is still running.
    unit.SwitchShip(false);
    unit.UpdateShipMorph(0.2f);
    EXPECT_NEAR(unit.GetShipMorph(), 0.3f, 1e-6f);
    EXPECT_TRUE(unit.FindState(28));
    // More time than is left: the progress stops at 0 instead of going below it.
    unit.UpdateShipMorph(0.5f);
    EXPECT_EQ(unit.GetShipMorph(), 0.0f);
    // The progress has reached its end, and after this further update the switch state must be
    // gone.
    unit.UpdateShipMorph(0.1f);
    EXPECT_FALSE(unit.FindState(28));
}

TEST(UnitShip, SetShipAndTheCellStateJumpToTheEnd)
{
    MorphTime time(1.0f);
    WalkWorld world;
    // Flag 0x20 is what makes the unit a ship on a cell.
    world.core.worldScene.cellFlags[9] = 0x20;
    MRVUNIT& unit = world.Walker(5, 9);
    unit.UpdateShipState();
    EXPECT_TRUE(unit.shipMode);
    EXPECT_EQ(unit.GetShipMorph(), 1.0f);
    // With a morph time of 1 a normal switch would take a second; this one puts the timer at its
    // end at once.
    unit.SetShip(false);
    EXPECT_FALSE(unit.shipMode);
    EXPECT_EQ(unit.shipTimer, 0.0f);
}

TEST(UnitShip, WalkingOverWaterSwitchesUnlessTheShipIsNone)
{
    for (const char* ship : {"", "NONE"})
    {
        WalkWorld world;
        // These cells are eight apart and form a full column of the grid, so there is no way from
        // 8 to 12 around the water.
        for (uint32_t cell : {3u, 11u, 19u, 27u, 35u, 43u})
            world.core.worldScene.cellFlags[cell] = 0x20;
        MRVUNIT& unit = world.Walker(20, 8, ship);
        unit.MoveToHex(12);
        bool wasShip = false;
        for (int i = 0; i < 400; ++i)
        {
            world.Run(unit, 1, 0.05f);
            // The unit is back on land at the end, so its time as a ship has to be noted while it
            // walks.
            wasShip = wasShip || unit.shipMode;
        }
        EXPECT_EQ(unit.hex, 12) << ship;
        EXPECT_EQ(wasShip, ship[0] == 0) << ship;
        EXPECT_FALSE(unit.shipMode) << ship;
    }
}

// ---------------------------------------------------------------------------
// The hex map's grass and wake under walking and sailing units

TEST(UnitGrass, WalkingPushesTheGrassAlongItsWayOnly)
{
    // An instant move must push the grass like a walked one. Without a grass set or without a map
    // nothing is pushed, and the walk still has to arrive.
    const struct
    {
        const char* what;
        bool map;
        int32_t grassSet;
        bool instant;
        bool pushed;
    } cases[] = {
        {"meadow", true, 0, false, true},
        {"meadow, instant moves", true, 0, true, true},
        {"a map without grass", true, -1, false, false},
        {"no map", false, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WalkWorld world;
        GrassMeadow meadow(8, 6, 2.0f, c.grassSet);
        if (c.map)
            world.core.worldScene.hexmap = &meadow.map;
        world.core.instantMove = c.instant;
        MRVUNIT& unit = world.Walker(10, 8);
        // The counter is shared by all grass and runs on from case to case, so only its growth
        // during this walk counts.
        const uint64_t hits = HexmapGrass::HitCount();
        unit.MoveToHex(13);
        // Where the unit stood after each frame.
        std::vector<Vector3> track;
        for (int i = 0; i < 200 && unit.hex != 13; ++i)
        {
            world.Run(unit, 1, 0.05f);
            track.emplace_back(unit.position[0], unit.position[1], unit.position[2]);
        }
        EXPECT_EQ(unit.hex, 13);
        EXPECT_EQ(HexmapGrass::HitCount() > hits, c.pushed);
        uint32_t moved = 0;
        meadow.ForEachBlade([&](const GrassBlade& b) {
            // A blade without amplitude has not been touched.
            if (b.moveAmplitude == 0)
                return;
            ++moved;
            // Only blades within 0.5 of a place the unit stepped to.
            float nearest = 1e9f;
            // Height is left out: the distance is taken on the ground, in x and z, to the nearest
            // place on the track.
            for (const Vector3& p : track)
                nearest = std::fmin(nearest, std::hypot(b.x - p.x, b.z - p.z));
            EXPECT_LE(nearest, 0.5f + 1e-4f) << b.x << " " << b.z;
        });
        EXPECT_EQ(moved > 0, c.pushed);
        // The meadow was made after the world and is destroyed before it, so the scene must let go
        // of its map first.
        world.core.worldScene.hexmap = nullptr;
        world.core.instantMove = false;
    }
}

TEST(UnitGrass, ASailingUnitLeavesAWakeThatFadesAfterItLands)
{
    for (const char* ship : {"", "NONE"})
    {
        SCOPED_TRACE(ship);
        WalkWorld world;
        auto meadow = std::make_unique<GrassMeadow>(8, 6, 2.0f);
        world.core.worldScene.hexmap = &meadow->map;
        for (uint32_t cell : {3u, 11u, 19u, 27u, 35u, 43u})
            world.core.worldScene.cellFlags[cell] = 0x20;
        // A reference into the meadow's map, so it is valid just as long as the meadow is.
        WaterTrace& wake = *meadow->map.waterTrace;
        MRVUNIT& unit = world.Walker(20, 8, ship);
        unit.MoveToHex(12);
        bool sailed = false;
        size_t most = 0;
        for (int i = 0; i < 400 && unit.hex != 12; ++i)
        {
            world.Run(unit, 1, 0.05f);
            wake.Update(0.05f);
            // The unit holds a wake source exactly while it is a ship; the "NONE" unit crosses the
            // same water and gets none.
            EXPECT_EQ(unit.waterWake != nullptr, unit.shipMode);
            if (unit.shipMode)
            {
                sailed = true;
                EXPECT_EQ(wake.GetSourceCount(), 1u);
            }
            // Points fade during the walk, so the largest count is kept instead of the last.
            most = std::max(most, wake.GetPoints().size());
        }
        EXPECT_EQ(unit.hex, 12);
        EXPECT_EQ(sailed, ship[0] == 0);
        EXPECT_EQ(most > 0, ship[0] == 0) << "a ship sailing over cell 11 lays foam points";
        EXPECT_EQ(unit.waterWake, nullptr);
        // The source the unit let go goes with the next update; the points
        // fade within their lifetime.
        wake.Update(0.0f);
        // An update of no time is enough to drop a source that no unit holds, as this does not
        // depend on its age.
        EXPECT_EQ(wake.GetSourceCount(), 0u);
        wake.Update(WATER_TRACE_LIFETIME + 0.01f);
        EXPECT_TRUE(wake.GetPoints().empty());
        world.core.worldScene.hexmap = nullptr;
    }
}

TEST(UnitGrass, WakesNeedAMapAndOutliveItSafely)
{
    WalkWorld world;
    world.core.worldScene.cellFlags[9] = 0x20;
    MRVUNIT& unit = world.Walker(5, 9);
    // Without a map the unit sails with no wake.
    unit.SetShip(true);
    EXPECT_TRUE(unit.shipMode);
    EXPECT_EQ(unit.waterWake, nullptr);
    unit.SetShip(false);
    auto meadow = std::make_unique<GrassMeadow>(8, 6, 2.0f);
    world.core.worldScene.hexmap = &meadow->map;
    unit.SetShip(true);
    WaterTraceSource* held = unit.waterWake;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetReferences(), 2) << "the unit's and the wake's";
    // Switching to the mode it has keeps the same wake; going to the arena
    // drops it.
    unit.SetShip(true);
    // The same pointer means the source was not dropped and made again, which would break the
    // trail.
    EXPECT_EQ(unit.waterWake, held);
    unit.SetArenaMode(unit.mode);
    EXPECT_EQ(unit.waterWake, held);
    const int32_t worldMode = unit.mode;
    unit.SetArenaMode(1);
    EXPECT_EQ(unit.waterWake, nullptr);
    // The wake's own reference keeps the source alive, so it can still be read through the old
    // pointer.
    EXPECT_EQ(held->GetReferences(), 1) << "only the wake holds it now";
    unit.SetArenaMode(worldMode);
    unit.SetShip(false);
    unit.SetShip(true);
    // The pointer is read again because switching off and on gives the unit a new hold on a wake.
    held = unit.waterWake;
    ASSERT_NE(held, nullptr);
    // The map goes first: the unit keeps a source without a wake, feeds
    // it harmlessly and lets it go on land.
    world.core.worldScene.hexmap = nullptr;
    meadow.reset();
    // The destroyed wake has cut its link and given up its reference; the one left is the unit's.
    EXPECT_EQ(held->owner, nullptr);
    EXPECT_EQ(held->GetReferences(), 1);
    unit.MoveToHex(11);
    world.Run(unit, 100, 0.05f);
    // This gives up the last reference, so the held pointer is not used from here on.
    unit.SetShip(false);
    EXPECT_EQ(unit.waterWake, nullptr);
}

} // namespace
