// Road strips and road junctions: curve samples and widths, edges, the
// ground probes, end tangents, the editing clicks with the mended empty pick,
// picking while roads are edited, and a junction's arms and links, on the
// null device with a flat test ground.
#include "grass_road_test_support.h"

#include "kernel/math/zp_spline.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

#include <cmath>
#include <string>
#include <vector>

using namespace scenery_test;

namespace {

// Builds roads and junctions on a test host and checks the geometry, links and flags they leave
// behind. The host stands in for the ground, the mouse and the window state: a test sets its
// fields, calls Rebuild, Process or LinkRoad, and then reads samples, vertices, control points or
// the host's ray count. Rebuild(true) keeps the curve's heights, while Rebuild(false) probes the
// ground. RoadPickEnabled is a global shared by roads and junctions, so several tests check that
// it is back at 1 when the work is done.
class RoadStrip : public GrassRoadTest
{
protected:
    // Gives null when no road could be made, so callers check the result first. It calls no
    // Rebuild itself, which lets a test set tangents or the ground's answers before the strip is
    // built.
    ZPGoRoad* Road(const std::vector<RoadControlPoint>& points)
    {
        ZPGoRoad* road = MakeRoad();
        if (road)
            for (const RoadControlPoint& p : points)
                road->AppendControlPoint(p);
        return road;
    }
};

Vector3 Pos(const RoadVertex& v)
{
    return Vector3(v.x, v.y, v.z);
}

// Steps are counted per segment: 7 for a length of 10, 2 for a length of 3, none for 1 or less,
// and one closing sample for the whole road. Lengths 10, 10 and 3 give 7 + 7 + 2 + 1 = 17 samples
// and 2 * 16 = 32 triangles. Two points are not enough for a curve, whatever their distance.
TEST_F(RoadStrip, SampleCountsFollowSegmentLengths)
{
    const struct
    {
        const char* what;
        std::vector<RoadControlPoint> points;
        size_t samples;
        int32_t triangles;
    } cases[] = {
        {"no point", {}, 1, 0},
        {"one point", {{0, 0, 0, 2}}, 1, 0},
        {"two points", {{0, 0, 0, 2}, {10, 0, 0, 2}}, 1, 0},
        {"three short segments", {{0, 0, 0, 2}, {1, 0, 0, 2}, {1.4f, 0, 0, 2}}, 1, 0},
        {"two segments of 10", {{0, 0, 0, 2}, {10, 0, 0, 2}, {20, 0, 0, 2}}, 15, 28},
        {"one short, one long", {{0, 0, 0, 2}, {1, 0, 0, 2}, {11, 0, 0, 2}}, 8, 14},
        {"three segments", {{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}, {23, 0, 0, 1}}, 17, 32},
        {"four segments", {{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}, {30, 0, 0, 1}, {40, 0, 0, 1}}, 29, 56},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZPGoRoad* road = Road(c.points);
        ASSERT_NE(road, nullptr);
        road->Rebuild(true);
        EXPECT_EQ(road->GetSamples().size(), c.samples);
        EXPECT_EQ(road->GetTriangleCount(), c.triangles);
        // Triangles share no vertices, so there are three for each, and the collision mesh has to
        // hold the same triangles as the drawn one.
        EXPECT_EQ(road->GetVertices().size(), size_t(3 * c.triangles));
        EXPECT_EQ(road->GetCollision().GetTriangleCount(), uint32_t(c.triangles));
        // The closing sample is the last control point itself, even on a road too short for
        // triangles. The case without points has no last point to compare with.
        if (!c.points.empty())
        {
            EXPECT_TRUE(Close(road->GetSamples().back(),
                              Vector3(c.points.back().x, c.points.back().y, c.points.back().z)));
        }
    }
}

// Each step of the road is six vertices, so 14 steps give 84. In step k, vertices 6k and 6k + 1
// are the two edges at its near end, and 6k + 2 lies at its far end.
TEST_F(RoadStrip, EdgesLieHalfTheWidthToEachSide)
{
    ZPGoRoad* road = Road({{0, 0, 0, 2}, {10, 0, 0, 2}, {20, 0, 0, 4}});
    ASSERT_NE(road, nullptr);
    road->Rebuild(true);
    const auto& v = road->GetVertices();
    ASSERT_EQ(v.size(), 84u);
    // The first segment keeps width 2: v = 0 at z - 1, v = 1 at z + 1.
    for (size_t k = 0; k < 7; ++k)
    {
        EXPECT_NEAR(v[6 * k].z, -1.0f, 1e-4f) << k;
        EXPECT_FLOAT_EQ(v[6 * k].v, 0.0f);
        EXPECT_NEAR(v[6 * k + 1].z, 1.0f, 1e-4f) << k;
        EXPECT_FLOAT_EQ(v[6 * k + 1].v, 1.0f);
    }
    // Halfway along the second segment the width is 3.
    const RoadVertex& mid = v[6 * 10 + 1];
    EXPECT_NEAR(mid.z, 1.5f, 0.11f);
    // u grows with the distance along the road.
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    // The far end of the last step, number 13, carries the whole length of the road, 10 + 10.
    EXPECT_NEAR(v[6 * 13 + 2].u, 20.0f, 1e-3f);
    // The two triangles of a segment share their diagonal.
    EXPECT_TRUE(Close(Pos(v[2]), Pos(v[3])));
    EXPECT_TRUE(Close(Pos(v[0]), Pos(v[5])));
}

// A corner that finds ground is set 0.2 above it: -3 becomes -2.8 and 5 becomes 5.2. A probe that
// finds nothing within reach leaves the corner at the curve's height, 0 here.
TEST_F(RoadStrip, StripCornersDropOntoTheGroundOrKeepTheCurve)
{
    const struct
    {
        bool skipTerrain, groundHits;
        float groundY, wantY;
    } cases[] = {
        {false, true, -3.0f, -2.8f},
        {false, true, 5.0f, 5.2f},
        {false, false, -3.0f, 0.0f},
        {false, true, -30.0f, 0.0f}, // beyond the probe's reach
        {true, true, -3.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        ZPGoRoad* road = Road({{0, 0, 0, 2}, {5, 0, 0, 2}, {10, 0, 0, 2}});
        ASSERT_NE(road, nullptr);
        host.groundHits = c.groundHits;
        host.groundY = c.groundY;
        // Reset right before the rebuild, so that only its own probes are counted. There is one
        // for each vertex, and corners shared by two triangles are probed again.
        host.rays = 0;
        road->Rebuild(c.skipTerrain);
        EXPECT_EQ(host.rays, c.skipTerrain ? 0 : int32_t(road->GetVertices().size()));
        for (const RoadVertex& v : road->GetVertices())
            EXPECT_NEAR(v.y, c.wantY, 1e-4f) << "ground " << c.groundY;
        // The box follows the centre line only.
        EXPECT_NEAR(road->GetBoundingBox()->worldCentre.x, 5.0f, 1e-4f);
        // The centre stays at height 0 even where the corners have dropped to -2.8.
        EXPECT_NEAR(road->GetBoundingBox()->worldCentre.y, 0.0f, 1e-4f);
    }
}

// The tangent has to be set before Rebuild, which is where the samples are computed.
TEST_F(RoadStrip, AStartTangentBendsTheFirstSegment)
{
    const Vector3 p0(0, 0, 0), p1(10, 0, 0), p2(20, 0, 0);
    for (bool enabled : {false, true})
    {
        ZPGoRoad* road = Road({{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}});
        ASSERT_NE(road, nullptr);
        road->startTangent = RoadEndTangent{0.0f, 0.0f, 1.5f, enabled};
        road->Rebuild(true);
        // An enabled end tangent is used at 20 times its stored length, 1.5 becoming 30. Otherwise
        // the first segment starts along the line to the second point. The sample at index 1 lies
        // at 1/7 because a segment of 10 has seven steps.
        const Vector3 t0 = enabled ? Vector3(0, 0, 30) : p1 - p0;
        const Vector3 want = HermitePoint(p0, t0, p1, p2 - p0, 1.0f / 7.0f);
        EXPECT_TRUE(Close(road->GetSamples()[1], want)) << Text(road->GetSamples()[1]) << " " << Text(want);
        // At 1/7 the start tangent has a weight of about 0.105, so 30 pushes the sample about 3.1
        // sideways. Without the tangent the road stays on the x axis.
        EXPECT_EQ(road->GetSamples()[1].z > 0.5f, enabled);
    }
}

// One road goes through all three modes in turn, each step building on the points left by the one
// before. Adding acts on a press, moving while the button is held, and widening on release.
TEST_F(RoadStrip, EditingClicksAddMoveAndWidenPoints)
{
    ZPGoRoad* road = MakeRoad();
    ASSERT_NE(road, nullptr);
    road->editMode = ROAD_EDIT_ADD;
    road->currentWidth = 3.0f;
    host.clickState = INPUT_STATE_PRESSED;
    // A click that picks nothing adds nothing.
    host.pickHits = false;
    road->Process();
    EXPECT_TRUE(road->ControlPoints().empty());
    host.pickHits = true;
    const Vector3 clicks[3] = {{0, 0, 0}, {6, 1, 0}, {12, 0, 0}};
    for (const Vector3& at : clicks)
    {
        host.pickPoint = at;
        road->Process();
    }
    ASSERT_EQ(road->ControlPoints().size(), 3u);
    // A picked point is lifted by 0.1, so a click at height 1 is stored as 1.1.
    EXPECT_FLOAT_EQ(road->ControlPoints()[1].y, 1.1f);
    EXPECT_FLOAT_EQ(road->ControlPoints()[1].width, 3.0f);
    EXPECT_GT(road->GetTriangleCount(), 0);
    // Editing turns off the normal selection, so that the same click does not also select an
    // object.
    EXPECT_FALSE(host.selectionEnabled);
    // Over a window nothing changes.
    host.overWindow = true;
    host.pickPoint = Vector3(30, 0, 0);
    road->Process();
    EXPECT_EQ(road->ControlPoints().size(), 3u);
    host.overWindow = false;
    // Held in move mode: the nearest point (the earlier of a tie) follows.
    road->editMode = ROAD_EDIT_MOVE;
    host.clickState = INPUT_STATE_HELD;
    // The pick, lifted by 0.1, lies 3 from points 0 and 1.
    host.pickPoint = Vector3(3, -0.1f, 0);
    // Both heights are levelled to make the tie exact: the points at x 0 and x 6 are then each 3
    // from the lifted pick at (3, 0, 0).
    road->ControlPoints()[0].y = 0.0f;
    road->ControlPoints()[1].y = 0.0f;
    host.rays = 0;
    road->Process();
    EXPECT_EQ(road->GetNearestIndex(), 0);
    EXPECT_TRUE(Close(Vector3(road->ControlPoints()[0].x, road->ControlPoints()[0].y, road->ControlPoints()[0].z),
                      Vector3(3, 0, 0)));
    EXPECT_EQ(host.rays, 0) << "dragging casts no ground probe";
    // Released in width mode: the nearest point takes the current width.
    road->editMode = ROAD_EDIT_WIDTH;
    road->currentWidth = 5.0f;
    host.clickState = INPUT_STATE_RELEASED;
    host.pickPoint = Vector3(12, 0, 0);
    road->Process();
    EXPECT_FLOAT_EQ(road->ControlPoints()[2].width, 5.0f);
    EXPECT_FLOAT_EQ(road->ControlPoints()[0].width, 3.0f);
    // The count was still 0 after the drag, so these probes come from the release, which lays the
    // road on the ground again.
    EXPECT_GT(host.rays, 0);
    EXPECT_EQ(RoadPickEnabled, 1);
}

// The result is a distance, not a fraction of the ray: from height 5 down to the road at 0 is 5,
// on a ray 10 long. A miss is -1.
TEST_F(RoadStrip, RoadsAreNotPickedWhileRoadsAreEdited)
{
    ZPGoRoad* road = Road({{0, 0, 0, 4}, {5, 0, 0, 4}, {10, 0, 0, 4}});
    ASSERT_NE(road, nullptr);
    // The probes find no ground, so the strip keeps height 0 and the expected distance is exact.
    host.groundHits = false;
    road->Rebuild(false);
    const Vector3 from(5, 5, 0), to(5, -5, 0);
    ZPUID hit;
    EXPECT_NEAR(road->PickByRay(hit, from, to, nullptr), 5.0f, 1e-3f);
    EXPECT_EQ(hit, road->uid);
    EXPECT_NEAR(road->RayHitDistance(from, to, nullptr), 5.0f, 1e-3f);
    RoadPickEnabled = 0;
    EXPECT_FLOAT_EQ(road->PickByRay(hit, from, to, nullptr), -1.0f);
    EXPECT_FLOAT_EQ(road->RayHitDistance(from, to, nullptr), -1.0f);
    // Set back to 1 first, so that the 0 found after the next step can only come from Process.
    RoadPickEnabled = 1;
    // Over a window the editing step stops with picking off until a step
    // runs to its end.
    host.overWindow = true;
    road->Process();
    EXPECT_EQ(RoadPickEnabled, 0);
    host.overWindow = false;
    road->Process();
    EXPECT_EQ(RoadPickEnabled, 1);
}

// Points are stored as x, y, z and width, with commas inside a point and spaces between points.
// The road read back already has triangles, although the test calls no Rebuild on it.
TEST_F(RoadStrip, PointsComeBackFromTheBlock)
{
    ZPGoRoad* road = Road({{-2, 0, 0, 1.5f}, {3, 0.5f, 1, 2}, {9, 0, 2, 2.5f}});
    ASSERT_NE(road, nullptr);
    road->name = "saved";
    const std::string text = Written(*road);
    EXPECT_NE(text.find("attr \"roadpoints\" \"-2,0,0,1.5 3,0.5,1,2 9,0,2,2.5\""), std::string::npos) << text;
    auto* back = dynamic_cast<ZPGoRoad*>(Load(text, "saved"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->ControlPoints().size(), 3u);
    EXPECT_FLOAT_EQ(back->ControlPoints()[1].y, 0.5f);
    EXPECT_FLOAT_EQ(back->ControlPoints()[2].width, 2.5f);
    EXPECT_GT(back->GetTriangleCount(), 0);
    // A broken point ends the list with a log line.
    log.Clear();
    auto* broken = dynamic_cast<ZPGoRoad*>(
        Load("goclass \"ZPGoRoad\" \"broken\" \n{\n attr \"roadpoints\" \"1,2,3,4 5,x,7,8 9,9,9,9\"\n}\n", "broken"));
    ASSERT_NE(broken, nullptr);
    // Reading stops at "5,x,7,8": the point before it is kept, and the valid 9,9,9,9 after it is
    // not.
    EXPECT_EQ(broken->ControlPoints().size(), 1u);
    EXPECT_TRUE(log.Contains("a broken point")) << log.Text();
}

// Adds nothing of its own. It gives the junction tests their own suite name while they keep the
// Road helper.
class RoadJunction : public RoadStrip
{
};

// Arms count from 1 and come in opposite pairs, 1 with 4 and 2 with 3. Without rotation arm 1
// points along +z, arm 2 along +x, arm 3 along -x and arm 4 along -z.
TEST_F(RoadJunction, ArmsFollowTheRotation)
{
    const struct
    {
        float angle;
    } cases[] = {{0.0f}, {0.3f}, {1.5707963f}, {-2.0f}};
    for (const auto& c : cases)
    {
        ZPGoRoadFork* fork = MakeFork();
        ASSERT_NE(fork, nullptr);
        fork->SetRotation(Vector3(0.0f, c.angle, 0.0f));
        const Matrix4& m = fork->worldMatrix;
        const Vector3 want[4] = {m.GetRow(2), m.GetRow(0), -m.GetRow(0), -m.GetRow(2)};
        for (int32_t arm = 1; arm <= 4; ++arm)
            EXPECT_TRUE(Close(fork->ArmDirection(arm), want[arm - 1])) << c.angle << " arm " << arm;
        EXPECT_NEAR(Vec3Length(fork->ArmDirection(1)), 1.0f, 1e-4f);
        if (c.angle == 0.0f)
        {
            EXPECT_TRUE(Close(fork->ArmDirection(1), Vector3(0, 0, 1)));
        }
    }
}

// Linking moves the chosen end of the road to 1.5 from the junction's centre. For arm 3 without
// rotation that is (4, 0, -2) + 1.5 * (-1, 0, 0) = (2.5, 0, -2), with tangent (1.5, 0, 0) for a
// last point. The junction is placed and turned before the link, since the expected point depends
// on both.
TEST_F(RoadJunction, LinkedEndsSitOnTheArmsWithTheirTangents)
{
    const struct
    {
        int32_t arm, end;
        float angle;
    } cases[] = {{1, ROADFORK_FIRST, 0.0f}, {3, ROADFORK_LAST, 0.0f}, {2, ROADFORK_LAST, 0.7f}, {4, ROADFORK_FIRST, -1.2f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("arm " + std::to_string(c.arm));
        ZPGoRoadFork* fork = MakeFork();
        ZPGoRoad* road = Road({{20, 0, 20, 2}, {25, 0, 20, 2}, {30, 0, 20, 2}});
        ASSERT_TRUE(fork && road);
        fork->SetPosition(Vector3(4, 0, -2));
        fork->SetRotation(Vector3(0, c.angle, 0));
        ASSERT_TRUE(fork->LinkRoad(c.arm, road->uid, c.end));
        const Vector3 dir = fork->ArmDirection(c.arm);
        const Vector3 want = Vector3(4, 0, -2) + dir * 1.5f;
        const RoadControlPoint& p = c.end == ROADFORK_FIRST ? road->ControlPoints().front() : road->ControlPoints().back();
        EXPECT_TRUE(Close(Vector3(p.x, p.y, p.z), want)) << Text(Vector3(p.x, p.y, p.z));
        EXPECT_FLOAT_EQ(p.width, 2.0f);
        const RoadEndTangent& t = c.end == ROADFORK_FIRST ? road->startTangent : road->endTangent;
        EXPECT_TRUE(t.enabled);
        // Away from the junction for a first point, towards it for a last.
        const Vector3 wantTangent = dir * (c.end == ROADFORK_FIRST ? 1.5f : -1.5f);
        EXPECT_TRUE(Close(Vector3(t.x, t.y, t.z), wantTangent));
        // The test never calls Rebuild on the road, so triangles here show that linking built the
        // strip.
        EXPECT_GT(road->GetTriangleCount(), 0);
    }
}

TEST_F(RoadJunction, ClicksLinkOnlyRoads)
{
    ZPGoRoadFork* fork = MakeFork();
    ZPGoRoad* road = Road({{0, 0, 5, 2}, {0, 0, 10, 2}, {0, 0, 15, 2}});
    ASSERT_TRUE(fork && road);
    fork->linkingArm = 1;
    host.clickState = INPUT_STATE_PRESSED;
    // A click on anything but a road leaves the arm waiting.
    host.pickObject = host.ground;
    fork->Process();
    EXPECT_EQ(fork->linkingArm, 1);
    EXPECT_TRUE(fork->armRoads[0].IsNull());
    host.pickHits = false;
    fork->Process();
    EXPECT_EQ(fork->linkingArm, 1);
    // On the road, nearer its last point: the last point is linked.
    host.pickHits = true;
    host.pickObject = road->uid;
    // The pick is 1 from the last point at z 15 and 9 from the first at z 5.
    host.pickPoint = Vector3(0, 0, 14);
    fork->Process();
    EXPECT_EQ(fork->linkingArm, 0);
    EXPECT_EQ(fork->armRoads[0], road->uid);
    EXPECT_EQ(fork->armEnds[0], ROADFORK_LAST);
    // A count of one also shows that the two fruitless clicks before caused no refresh.
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(Close(Vector3(road->ControlPoints().back().x, 0, road->ControlPoints().back().z), Vector3(0, 0, 1.5f)));
    // A tie takes the last point too.
    fork->linkingArm = 2;
    // The first link moved the road's last point to z 1.5, while its first is still at 5. The
    // midpoint, 3.25, is 1.75 from each.
    host.pickPoint = Vector3(0, 0, (5.0f + 1.5f) / 2.0f);
    fork->Process();
    EXPECT_EQ(fork->armEnds[1], ROADFORK_LAST);
}

// Linking a road without points succeeds and the arm remembers it, but no point is made up and no
// tangent is switched on. An arm whose road has been deleted must not keep the junction from
// building its full surface.
TEST_F(RoadJunction, EmptyOrDeletedRoadsAreLeftAlone)
{
    ZPGoRoadFork* fork = MakeFork();
    ZPGoRoad* empty = MakeRoad();
    ASSERT_TRUE(fork && empty);
    ASSERT_TRUE(fork->LinkRoad(2, empty->uid, ROADFORK_FIRST));
    EXPECT_EQ(fork->armRoads[1], empty->uid);
    EXPECT_TRUE(empty->ControlPoints().empty());
    EXPECT_FALSE(empty->startTangent.enabled);
    ZPGoRoad* gone = Road({{0, 0, 5, 2}, {0, 0, 10, 2}, {0, 0, 15, 2}});
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(fork->LinkRoad(1, gone->uid, ROADFORK_FIRST));
    // Copied before the deletion, because the road pointer must not be read afterwards.
    const ZPUID goneId = gone->uid;
    geometry->DeleteObject(goneId);
    ASSERT_EQ(RoadFromUid(goneId), nullptr);
    fork->Rebuild();
    EXPECT_EQ(fork->GetVertices().size(), size_t(ROADFORK_VERTICES));
}

// The surface is a square of side 3 around the junction, so with its centre at x 2 it spans 0.5 to
// 3.5. Its rim is 1.5 from the centre, the same distance at which linked roads end. The height is
// the ground's 1 plus 0.2.
TEST_F(RoadJunction, TheSurfaceLiesOnTheGround)
{
    host.groundY = 1.0f;
    ZPGoRoadFork* fork = MakeFork();
    ASSERT_NE(fork, nullptr);
    fork->SetPosition(Vector3(2, 0, 3));
    fork->Rebuild();
    const auto& v = fork->GetVertices();
    ASSERT_EQ(v.size(), size_t(ROADFORK_VERTICES));
    float lowX = 1e9f, highX = -1e9f;
    for (const RoadVertex& r : v)
    {
        EXPECT_NEAR(r.y, 1.2f, 1e-4f);
        EXPECT_GE(r.u, 0.0f);
        EXPECT_LE(r.u, 1.0f);
        lowX = std::min(lowX, r.x);
        highX = std::max(highX, r.x);
    }
    EXPECT_NEAR(lowX, 0.5f, 1e-4f);
    EXPECT_NEAR(highX, 3.5f, 1e-4f);
    // The first cell: corners (0,0), (0,1), (1,1), (1,1), (1,0), (0,0).
    EXPECT_NEAR(v[1].z - v[0].z, 1.0f, 1e-4f);
    EXPECT_NEAR(v[2].x - v[0].x, 1.0f, 1e-4f);
    EXPECT_TRUE(Close(Pos(v[0]), Pos(v[5])));
    EXPECT_EQ(RoadPickEnabled, 1);
}

} // namespace
