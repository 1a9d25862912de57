// Water wakes: sources and their feeds, the turn limit, ageing and expiry,
// the quads drawn, and what the map forwards to its wake.
#include "hexmap/zp_hexmap_wake.h"

#include "base/crt_rand.h"
#include "hexmap/zp_go_hexmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Holds the mover's reference like a unit does, and lets it go at the end.
struct Held
{
    // Takes over the caller's reference without adding one, so a source may be wrapped by one
    // holder at a time.
    explicit Held(WaterTraceSource* s) : source(s) {}
    ~Held()
    {
        if (source)
            source->Release();
    }
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Lets go early; the null keeps the destructor from releasing again. The source must still be
    // held when this is called.
    void Drop()
    {
        source->Release();
        source = nullptr;
    }
    WaterTraceSource* source;
};

// Heading in degrees, 0 along +x and 90 along +z. It jumps from 180 to -180, so differences
// between two headings have to be wrapped.
float Angle(const WaterTracePoint& p)
{
    return std::atan2(p.dz, p.dx) * 180.0f / 3.14159265f;
}

TEST(WaterWake, FirstPositionOnlyRecordsAndTheSecondMakesThePointThere)
{
    // A fixed seed makes the spacings drawn for the source the same in every run.
    crt_srand(7);
    WaterTrace wake;
    Held ship(wake.CreateSource());
    // One reference belongs to the wake and one to the caller; when the wake dies first, the
    // caller's is the one left.
    EXPECT_EQ(ship.source->GetReferences(), 2);
    wake.AddTrace(Vector3(2.0f, 5.0f, 3.0f), ship.source);
    EXPECT_TRUE(wake.GetPoints().empty());
    EXPECT_EQ(ship.source->reset, 0);
    EXPECT_GE(ship.source->nextSpacing, WATER_TRACE_MIN_SPACING);
    EXPECT_LE(ship.source->nextSpacing, WATER_TRACE_MAX_SPACING);
    // Any movement starts the wake at the recorded position.
    wake.AddTrace(Vector3(2.0f, 5.0f, 3.1f), ship.source);
    // The ship moved 0.1, well under the smallest spacing, yet a point appears: the start of a
    // wake does not wait for a full spacing. It lies at z 3.0, the recorded position, not at 3.1.
    ASSERT_EQ(wake.GetPoints().size(), 1u);
    const WaterTracePoint& first = wake.GetPoints()[0];
    EXPECT_FLOAT_EQ(first.x, 2.0f);
    EXPECT_FLOAT_EQ(first.z, 3.0f);
    EXPECT_FLOAT_EQ(first.dx, 0.0f);
    EXPECT_FLOAT_EQ(first.dz, 1.0f);
    EXPECT_GE(first.alpha, 128);
    EXPECT_EQ(ship.source->started, 1);
    // The source remembers the point laid, not the position fed, so the next spacing counts from
    // 3.0.
    EXPECT_FLOAT_EQ(ship.source->lastPosition.z, 3.0f);
    // Less than one spacing further adds nothing.
    wake.AddTrace(Vector3(2.0f, 5.0f, 3.0f + WATER_TRACE_MIN_SPACING * 0.9f), ship.source);
    EXPECT_EQ(wake.GetPoints().size(), 1u);
}

TEST(WaterWake, PointsFollowTheCourseAtTheSpacingsDrawn)
{
    crt_srand(11);
    WaterTrace wake;
    Held ship(wake.CreateSource());
    wake.AddTrace(Vector3(0.0f, 0.0f, 0.0f), ship.source);
    wake.AddTrace(Vector3(0.1f, 0.0f, 0.0f), ship.source);
    wake.AddTrace(Vector3(10.0f, 0.0f, 0.0f), ship.source);
    const std::vector<WaterTracePoint>& points = wake.GetPoints();
    // 10 units at 0.5 to 0.8 apart: 12 to 20 points after the first.
    ASSERT_GE(points.size(), 13u);
    ASSERT_LE(points.size(), 21u);
    for (size_t i = 1; i < points.size(); ++i)
    {
        const float step = points[i].x - points[i - 1].x;
        // Neighbouring positions are rounded floats, so their difference may miss the drawn
        // spacing by a little.
        EXPECT_GE(step, WATER_TRACE_MIN_SPACING - 1e-4f) << i;
        EXPECT_LE(step, WATER_TRACE_MAX_SPACING + 1e-4f) << i;
        EXPECT_FLOAT_EQ(points[i].z, 0.0f);
        EXPECT_FLOAT_EQ(points[i].dx, 1.0f);
    }
    EXPECT_LE(points.back().x, 10.0f);
    // If the last point lay a full largest spacing or more behind the ship, another one would have
    // fitted.
    EXPECT_GT(points.back().x + WATER_TRACE_MAX_SPACING, 10.0f);
}

TEST(WaterWake, TurnsAreLimitedAndAReversalStaysOnTheLine)
{
    struct Case
    {
        const char* what;
        float toX, toZ;        // the new heading after sailing along +x
        float firstAngle;      // the first new point's direction
        bool lastReachesHeading;
    };
    // 11.309932 degrees is atan(0.2 / 1), below the limit of 20, so that turn needs one point. The
    // right angle needs five: 20, 40, 60, 80, 90.
    const Case cases[] = {
        {"a right angle turns by 20 degrees a point", 0.0f, 1.0f, 20.0f, true},
        {"the other way", 0.0f, -1.0f, -20.0f, true},
        {"a small turn is taken whole", 1.0f, 0.2f, 11.309932f, true},
        {"a reversal stays on the line", -1.0f, 0.0f, 180.0f, false},
    };
    for (const Case& c : cases)
    {
        crt_srand(3);
        WaterTrace wake;
        Held ship(wake.CreateSource());
        wake.AddTrace(Vector3(0.0f, 0.0f, 0.0f), ship.source);
        wake.AddTrace(Vector3(0.1f, 0.0f, 0.0f), ship.source);
        wake.AddTrace(Vector3(3.0f, 0.0f, 0.0f), ship.source);
        const size_t before = wake.GetPoints().size();
        // The new leg is measured from the last point laid, which may lie short of x 3. Starting
        // from the fed position instead would tilt the heading away from toX, toZ.
        const Vector3 at = ship.source->lastPosition;
        wake.AddTrace(Vector3(at.x + c.toX * 6.0f, 0.0f, at.z + c.toZ * 6.0f), ship.source);
        const std::vector<WaterTracePoint>& points = wake.GetPoints();
        // At least six new points, enough for the five that a right angle takes; 6 units at no
        // more than 0.8 apart give seven.
        ASSERT_GT(points.size(), before + 5) << c.what;
        const float first = Angle(points[before]);
        EXPECT_NEAR(first, c.firstAngle, 1e-3f) << c.what;
        // Starts one past the first new point, whose direction is checked above: in the reversal
        // that point turns by 180 degrees at once, beyond the limit.
        for (size_t i = before + 1; i < points.size(); ++i)
        {
            // The remainder brings the difference into -180 to 180, so going from 179 to -179
            // counts as a turn of 2 degrees, not 358.
            const float turn = std::remainder(Angle(points[i]) - Angle(points[i - 1]), 360.0f);
            EXPECT_LE(std::fabs(turn), 20.0f + 1e-3f) << c.what << " point " << i;
            if (!c.lastReachesHeading)
            {
                // The direction has unit length, so dx of 1 or -1 leaves nothing for dz: the point
                // still heads along the old line, one way or the other.
                EXPECT_NEAR(std::fabs(points[i].dx), 1.0f, 1e-6f) << c.what << " point " << i;
            }
        }
        if (c.lastReachesHeading)
        {
            EXPECT_NEAR(Angle(points.back()), std::atan2(c.toZ, c.toX) * 180.0f / 3.14159265f, 1e-3f) << c.what;
        }
    }
}

TEST(WaterWake, ASailingSourceLeavesAWakeThatFadesWithinFourSeconds)
{
    crt_srand(5);
    WaterTrace wake;
    Held ship(wake.CreateSource());
    // Two seconds of sailing at 3 units a second in steps of 0.1 s.
    float x = 0.0f;
    size_t most = 0;
    for (int step = 0; step <= 20; ++step)
    {
        // A step of 0.3 is shorter than the smallest spacing, so some feeds lay no point and the
        // distance has to add up over several of them.
        wake.AddTrace(Vector3(x, 0.0f, 1.0f), ship.source);
        wake.Update(0.1f);
        x += 0.3f;
        most = std::max(most, wake.GetPoints().size());
        for (const WaterTracePoint& p : wake.GetPoints())
            EXPECT_LT(p.age, WATER_TRACE_LIFETIME);
    }
    // The ship covers 6 units, at least seven spacings of 0.8, and the run is too short for the
    // first points to expire.
    EXPECT_GE(most, 7u);
    // The ship stops: no new points, and the old ones fade.
    const size_t stopped = wake.GetPoints().size();
    // x was already moved on after the last feed, so x - 0.3 is where the ship stands; feeding the
    // same place twice is no movement.
    wake.AddTrace(Vector3(x - 0.3f, 0.0f, 1.0f), ship.source);
    wake.AddTrace(Vector3(x - 0.3f, 0.0f, 1.0f), ship.source);
    EXPECT_EQ(wake.GetPoints().size(), stopped);
    // Forty steps make 4 seconds. Even the newest point was aged once in the loop above, so
    // rounding in the sum of 0.1 steps cannot keep it alive.
    for (int step = 0; step < 40; ++step)
    {
        const size_t before = wake.GetPoints().size();
        wake.Update(0.1f);
        EXPECT_LE(wake.GetPoints().size(), before);
        for (const WaterTracePoint& p : wake.GetPoints())
            EXPECT_LT(p.age, WATER_TRACE_LIFETIME);
    }
    EXPECT_TRUE(wake.GetPoints().empty());
    EXPECT_EQ(wake.GetSourceCount(), 1u);  // the ship still holds its source
}

TEST(WaterWake, PointsLiveUntilExactlyTheirLifetime)
{
    struct Case
    {
        std::vector<float> steps;
        bool kept;
    };
    // A point goes when its age reaches 4, not when it passes it: 2 + 2 is exactly 4 and removes
    // it, 1 + 2.5 = 3.5 keeps it.
    const Case cases[] = {
        {{3.99f}, true}, {{4.0f}, false}, {{2.0f, 2.0f}, false}, {{1.0f, 2.5f}, true}, {{0.0f}, true}, {{5.0f}, false},
    };
    for (const Case& c : cases)
    {
        WaterTrace wake;
        Held ship(wake.CreateSource());
        wake.AddTrace(Vector3(0.0f, 0.0f, 0.0f), ship.source);
        wake.AddTrace(Vector3(1.0f, 0.0f, 0.0f), ship.source);
        // The feed that starts a wake lays the starting point alone, even when the movement is
        // longer than a spacing.
        ASSERT_EQ(wake.GetPoints().size(), 1u);
        for (float dt : c.steps)
            wake.Update(dt);
        EXPECT_EQ(wake.GetPoints().size(), c.kept ? 1u : 0u) << c.steps.size() << " " << c.steps[0];
    }
}

TEST(WaterWake, ADroppedSourceGoesAtTheNextUpdateAndItsPointsFadeNormally)
{
    WaterTrace wake;
    Held ship(wake.CreateSource());
    Held other(wake.CreateSource());
    wake.AddTrace(Vector3(0.0f, 0.0f, 0.0f), ship.source);
    wake.AddTrace(Vector3(2.0f, 0.0f, 0.0f), ship.source);
    wake.AddTrace(Vector3(4.0f, 0.0f, 0.0f), ship.source);
    const size_t points = wake.GetPoints().size();
    ASSERT_GE(points, 3u);
    ship.Drop();
    // Dropping the reference does not tell the wake; it still counts the source until Update finds
    // that nobody else holds it.
    EXPECT_EQ(wake.GetSourceCount(), 2u);
    wake.Update(1.0f);
    EXPECT_EQ(wake.GetSourceCount(), 1u);
    EXPECT_EQ(wake.GetPoints().size(), points);
    // 1 + 3 seconds reach the lifetime, so the points go by age and not because their source has
    // gone.
    wake.Update(3.0f);
    EXPECT_TRUE(wake.GetPoints().empty());
    EXPECT_EQ(other.source->owner, &wake);
}

TEST(WaterWake, ASourceOutlivingItsWakeFeedsNothing)
{
    WaterTraceSource* kept = nullptr;
    {
        WaterTrace wake;
        kept = wake.CreateSource();
        // Gives the source a recorded position, so that a later feed with movement would lay a
        // point if the wake accepted it.
        wake.AddTrace(Vector3(0.0f, 0.0f, 0.0f), kept);
    }
    // The wake's destructor clears the owner and gives back its own reference. The feeds to
    // another wake below are ignored, since the source does not belong to it.
    EXPECT_EQ(kept->owner, nullptr);
    EXPECT_EQ(kept->GetReferences(), 1);
    WaterTrace another;
    another.AddTrace(Vector3(5.0f, 0.0f, 0.0f), kept);
    another.AddTrace(Vector3(9.0f, 0.0f, 0.0f), kept);
    EXPECT_TRUE(another.GetPoints().empty());
    kept->Release();
}

TEST(WaterWake, AJumpAddsABoundedNumberOfPointsAndTheWakeGoesOnFromThere)
{
    struct Case
    {
        float to;
        size_t most;
        bool sailsOn;  // far enough from float's limits to sail on from there
    };
    // The extra one is the starting point laid by the second feed. Near 1e9 neighbouring floats
    // are 64 apart, so adding 2 would not move the ship at all; an infinite or NaN position adds
    // no point.
    const Case cases[] = {{1e3f, WATER_TRACE_MAX_POINTS_PER_FEED + 1, true},
                          {1e5f, WATER_TRACE_MAX_POINTS_PER_FEED + 1, true},
                          {1e9f, WATER_TRACE_MAX_POINTS_PER_FEED + 1, false},
                          {INFINITY, 1, false},
                          {NAN, 1, false}};
    for (const Case& c : cases)
    {
        WaterTrace wake;
        Held ship(wake.CreateSource());
        wake.AddTrace(Vector3(0.0f, 0.0f, 0.0f), ship.source);
        wake.AddTrace(Vector3(0.5f, 0.0f, 0.0f), ship.source);
        wake.AddTrace(Vector3(c.to, 0.0f, 0.0f), ship.source);
        EXPECT_LE(wake.GetPoints().size(), c.most) << c.to;
        if (c.sailsOn)
        {
            // Sailing on from the landing point lays points there.
            wake.AddTrace(Vector3(c.to + 2.0f, 0.0f, 0.0f), ship.source);
            // The last point must lie between the landing place and the ship, 2 units on. A wake
            // still working its way along the jump would end far behind.
            EXPECT_NEAR(wake.GetPoints().back().x, c.to + 1.0f, 1.0f) << c.to;
        }
    }
}

TEST(WaterWake, QuadsLieAlongTheDirectionWithTheirCornersAndAge)
{
    WaterTrace wake;
    Held ship(wake.CreateSource());
    wake.AddTrace(Vector3(1.0f, 0.0f, 2.0f), ship.source);
    wake.AddTrace(Vector3(1.0f, 0.0f, 3.0f), ship.source);  // heading +z
    wake.Update(1.0f);
    ASSERT_EQ(wake.GetPoints().size(), 1u);
    const uint8_t alpha = wake.GetPoints()[0].alpha;
    std::vector<WaterTraceVertex> vertices;
    std::vector<uint16_t> indexes;
    // Asks for ten points where one exists; the count is cut to what is there.
    wake.BuildQuads(0, 10, vertices, indexes);
    ASSERT_EQ(vertices.size(), 4u);
    // Direction (0, 1): half length 2 along z, half width 3 across x.
    struct Corner
    {
        float x, z;
        uint8_t green, red;
    };
    // The point is at (1, 2), so x is 1 - 3 or 1 + 3 and z is 2 + 2 or 2 - 2. The front pair comes
    // first; green tells the two sides apart and red the front from the back.
    const Corner corners[] = {{-2.0f, 4.0f, 0, 0}, {4.0f, 4.0f, 255, 0}, {-2.0f, 0.0f, 0, 255}, {4.0f, 0.0f, 255, 255}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(vertices[i].x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(vertices[i].z, corners[i].z) << i;
        EXPECT_EQ(vertices[i].colour, uint32_t(alpha) << 24 | uint32_t(corners[i].red) << 16 |
                                          uint32_t(corners[i].green) << 8)
            << i;
        // Age is passed as a share of the lifetime: 1 second of 4.
        EXPECT_FLOAT_EQ(vertices[i].age, 0.25f) << i;
    }
    EXPECT_EQ(indexes, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // A later batch starts its indexes at 0 again.
    wake.AddTrace(Vector3(1.0f, 0.0f, 9.0f), ship.source);
    ASSERT_GE(wake.GetPoints().size(), 3u);
    // The vectors are refilled, not appended to, so one point again gives four vertices. This
    // point was laid after the update, hence its age of 0.
    wake.BuildQuads(2, 1, vertices, indexes);
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(indexes.front(), 0u);
    EXPECT_FLOAT_EQ(vertices[0].age, 0.0f);
}

TEST(WaterWake, TerrainDataSpansTheMapAndIsZeroForASingleColumn)
{
    struct Case
    {
        uint32_t width, height;
        float x, y;
    };
    // The spans count steps between centres, one fewer than the cells: 5 columns span 4 * 2.25. A
    // single column or row spans nothing, and gives 0 instead of a division by zero.
    const Case cases[] = {{5, 3, 1.0f / (4 * 2.25f), 1.0f / (2 * 2.598076f)}, {1, 1, 0.0f, 0.0f}, {1, 2, 0.0f, 1.0f / 2.598076f}};
    for (const Case& c : cases)
    {
        WaterTrace wake;
        wake.SetGeometry(c.width, c.height, c.width * c.height, 1.5f, 2.25f, 2.598076f, 1.299038f);
        // Filled with 9 to show that all four values are written, the two unused zeros included.
        float data[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        wake.GetTerrainData(data);
        EXPECT_FLOAT_EQ(data[0], c.x);
        EXPECT_FLOAT_EQ(data[1], c.y);
        EXPECT_EQ(data[2], 0.0f);
        EXPECT_EQ(data[3], 0.0f);
    }
}

TEST(WaterWake, TheMapMakesAgesAndPlacesItsWake)
{
    // On the heap so that it can be destroyed before the ship; by order of declaration the ship
    // would go first.
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    ASSERT_NE(map->waterTrace, nullptr);
    Held ship(map->AddWaterTrace());
    ASSERT_NE(ship.source, nullptr);
    EXPECT_EQ(ship.source->owner, map->waterTrace.get());
    ASSERT_TRUE(map->SetSize(4, 3));
    map->waterLevel = -0.5f;
    map->Rebuild();
    // The wake lies 0.2 above the water level: -0.5 + 0.2.
    EXPECT_FLOAT_EQ(map->waterTrace->GetHeight(), -0.3f);
    float data[4];
    map->waterTrace->GetTerrainData(data);
    EXPECT_FLOAT_EQ(data[0], 1.0f / (3 * map->graph.grid.columnStep));
    map->waterTrace->AddTrace(Vector3(0.0f, 0.0f, 0.0f), ship.source);
    map->waterTrace->AddTrace(Vector3(1.0f, 0.0f, 0.0f), ship.source);
    ASSERT_EQ(map->waterTrace->GetPoints().size(), 1u);
    // The map's step passes its time on to the wake, so 1.5 + 2.5 seconds end the point's life.
    map->Step(1.5f);
    EXPECT_FLOAT_EQ(map->waterTrace->GetPoints()[0].age, 1.5f);
    map->Step(2.5f);
    EXPECT_TRUE(map->waterTrace->GetPoints().empty());
    // The map goes first; the ship's source stays safe to let go.
    map.reset();
    EXPECT_EQ(ship.source->owner, nullptr);
}

} // namespace
