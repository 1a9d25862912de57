// The debug grid's lines and the shadow camera's markers.

#include "geometry/render_test_support.h"
#include "geometry/zp_debug_grid.h"

#include <cmath>
#include <map>

using namespace geometry_test;

namespace {

// Checks the line list that BuildDebugGrid makes and what the geometry service draws of it. The
// builder tests call BuildDebugGrid directly, sort its lines by colour through Count and hold the
// hex edges against UniqueEdges, a separate count taken from cell distances. The GridDrawing tests
// start the service on LineGraphics, which records line and marker calls before the results are
// compared. Those records add up from frame to frame, so each case clears them before it draws.
struct GridCount
{
    uint32_t axis = 0, square = 0, hex = 0;
};

// A line in neither the axis nor the square colour counts as hex, so the three counts add up to
// lines.size().
GridCount Count(const DebugGridParams& p, const std::vector<DebugGridLine>& lines)
{
    GridCount c;
    for (const DebugGridLine& line : lines)
        (line.colour == p.axisColour ? c.axis : line.colour == p.squareColour ? c.square : c.hex) += 1;
    return c;
}

// Edges of an N x N grid of offset columns: each cell's six, less the shared
// ones, counted independently of the builder from the cells' centres.
uint32_t UniqueEdges(int32_t n, float r)
{
    // Two hexagons of radius r share an edge when their centres lie sqrt(3) * r apart. For n = 2
    // there are 4 cells with 24 sides, and 5 of the 6 centre pairs are neighbours, which leaves 24
    // - 5 = 19 edges.
    std::vector<Vector3> centres;
    for (int32_t row = 0; row < n; ++row)
        for (int32_t column = 0; column < n; ++column)
            centres.emplace_back(float(column) * 1.5f * r, 0.0f,
                                 (float(row) + (column & 1 ? 0.5f : 0.0f)) * 1.7320508f * r);
    uint32_t shared = 0;
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = i + 1; j < centres.size(); ++j)
        {
            const Vector3 d = centres[i] - centres[j];
            // The tolerance only takes up float rounding: the next larger distance between centres
            // is 3r, far from 1.732r.
            if (std::fabs(std::sqrt(Vec3Dot(d, d)) - 1.7320508f * r) < 1e-3f)
                ++shared;
        }
    return uint32_t(6 * centres.size()) - shared;
}

TEST(DebugGrid, HexGridsDrawACrossPerCellAndEveryEdgeOnce)
{
    for (int32_t n : {1, 2, 5, 32})
    {
        DebugGridParams p;
        p.size = n;
        std::vector<DebugGridLine> lines;
        BuildDebugGrid(p, lines);
        const GridCount c = Count(p, lines);
        EXPECT_EQ(c.axis, 2u) << n;
        // A cell's cross is two lines, and the centre cell's two are in the axis colour, so 2n² -
        // 2 remain; for n = 1 that is 0.
        EXPECT_EQ(c.square, uint32_t(2 * n * n - 2)) << n;
        EXPECT_EQ(c.hex, UniqueEdges(n, p.radius)) << n;
        // The centre cell's cross stands at the origin, whatever N is.
        for (const DebugGridLine& line : lines)
            if (line.colour == p.axisColour)
            {
                const Vector3 mid = (line.from + line.to) * 0.5f;
                EXPECT_NEAR(mid.x, 0.0f, 1e-4f) << n;
                EXPECT_NEAR(mid.z, 0.0f, 1e-4f) << n;
                EXPECT_EQ(line.from.y, 0.0f);
            }
    }
    DebugGridParams one;
    one.size = 1;
    std::vector<DebugGridLine> lines;
    BuildDebugGrid(one, lines);
    // One cell gives 2 cross lines and 6 edges.
    EXPECT_EQ(lines.size(), 8u);
}

TEST(DebugGrid, TheAngleTurnsTheHexGridAboutTheVerticalAxis)
{
    DebugGridParams p;
    p.size = 1;
    p.angle = 0.0f;
    std::vector<DebugGridLine> flat, turned;
    BuildDebugGrid(p, flat);
    p.angle = 1.5707964f;
    BuildDebugGrid(p, turned);
    ASSERT_EQ(flat.size(), turned.size());
    // The first outline corner (R, 0, 0) turns a quarter round.
    EXPECT_NEAR(flat[2].from.x, 1.5f, 1e-4f);
    EXPECT_NEAR(flat[2].from.z, 0.0f, 1e-4f);
    // The absolute value accepts a turn in either sense.
    EXPECT_NEAR(std::fabs(turned[2].from.z), 1.5f, 1e-4f);
    EXPECT_NEAR(turned[2].from.x, 0.0f, 1e-4f);
}

TEST(DebugGrid, SquareGridsSpanTheirSizeWithTheMiddleLinesInTheAxisColour)
{
    struct
    {
        // Line i of a direction stands at (i - n / 2) * step with whole-number division. For n = 5
        // the lines run from -2 to 3 and index 2 is at 0, so an odd size has its extra cell on the
        // high side.
        int32_t n;
        float step;
        float axisAt;
        float low, high;
    } cases[] = {{32, 1.0f, 0.0f, -16.0f, 16.0f}, {5, 1.0f, 0.0f, -2.0f, 3.0f}, {1, 2.0f, 0.0f, 0.0f, 2.0f}};
    for (const auto& c : cases)
    {
        DebugGridParams p;
        p.hex = false;
        p.size = c.n;
        p.step = c.step;
        std::vector<DebugGridLine> lines;
        BuildDebugGrid(p, lines);
        // N cells need N + 1 lines in each of the two directions.
        ASSERT_EQ(lines.size(), size_t(2 * (c.n + 1))) << c.n;
        const GridCount count = Count(p, lines);
        EXPECT_EQ(count.axis, 2u);
        EXPECT_EQ(count.square, uint32_t(2 * c.n));
        // Lines along z first, from the lowest x; their length is N steps.
        EXPECT_FLOAT_EQ(lines[0].from.x, c.low) << c.n;
        EXPECT_FLOAT_EQ(lines[size_t(c.n)].from.x, c.high) << c.n;
        EXPECT_FLOAT_EQ(lines[0].to.z - lines[0].from.z, float(c.n) * c.step);
        EXPECT_EQ(lines[size_t(c.n / 2)].colour, p.axisColour);
        EXPECT_FLOAT_EQ(lines[size_t(c.n / 2)].from.x, c.axisAt);
    }
}

// Counts the lines and markers the service draws.
class LineGraphics : public TraceGraphics
{
public:
    void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t colour) override
    {
        // Counted here and then passed on, so the call still reaches the base class.
        ++lines[colour];
        TraceGraphics::DrawLine3D(x1, y1, z1, x2, y2, z2, colour);
    }
    void DrawCross3D(float x, float y, float z, uint32_t colour, float size) override
    {
        // Markers are only recorded, in call order, which lets a test tell the first from the
        // second.
        markers.push_back({Vector3(x, y, z), colour});
        EXPECT_EQ(size, 1.0f);
    }
    std::map<uint32_t, uint32_t> lines;
    std::vector<std::pair<Vector3, uint32_t>> markers;
};

class GridDrawing : public RenderTest
{
protected:
    void SetUp() override
    {
        drawn = StartWith<LineGraphics>();
        ASSERT_NE(drawn, nullptr);
        SetCamera(Vector3(0.0f, 10.0f, -10.0f), Vector3());
    }
    uint32_t Lines()
    {
        uint32_t n = 0;
        for (const auto& [colour, count] : drawn->lines)
            n += count;
        return n;
    }
    LineGraphics* drawn = nullptr;
};

TEST_F(GridDrawing, TheSceneDrawsTheShownGridExceptInTheGlowPass)
{
    // The expected number comes from the builder run on the service's settings. It must not be
    // zero, or the shown case would look the same as the hidden ones.
    std::vector<DebugGridLine> expected;
    BuildDebugGrid(DebugGridSettings(), expected);
    ASSERT_FALSE(expected.empty());
    struct
    {
        bool shown;
        bool glow;
        size_t lines;
    } cases[] = {{false, false, 0}, {true, true, 0}, {true, false, expected.size()}};
    for (const auto& c : cases)
    {
        drawn->lines.clear();
        *geometry->DebugGridShownFlag() = c.shown;
        geometry->SetGlowPass(c.glow);
        graphics->Process(1);
        EXPECT_TRUE(geometry->RenderScene());
        graphics->Process(2);
        EXPECT_EQ(Lines(), c.lines) << c.shown << c.glow;
    }
    geometry->SetGlowPass(false);
}

TEST_F(GridDrawing, TheShadowCameraMarkersShowWhenTheParametersAsk)
{
    geometry->SetShadowCamera(Vector3(1.0f, 8.0f, 2.0f), Vector3(3.0f, 0.0f, 4.0f));
    for (uint8_t shown : {0, 1})
    {
        // The current parameters are read first, so that only the one flag differs between the two
        // rounds.
        GLOBALSETTINGS params;
        graphics->GetRenderParams(params);
        params.extraFlags[0] = shown;
        graphics->SetRenderParams(params, true);
        drawn->lines.clear();
        drawn->markers.clear();
        Frame();
        if (!shown)
        {
            EXPECT_TRUE(drawn->markers.empty());
            continue;
        }
        ASSERT_EQ(drawn->markers.size(), 2u);
        // The first marker stands at the camera's position and the second at its target, each in
        // its own colour.
        EXPECT_EQ(drawn->markers[0].first, Vector3(1.0f, 8.0f, 2.0f));
        EXPECT_EQ(drawn->markers[0].second, 0xFF0000FFu);
        EXPECT_EQ(drawn->markers[1].first, Vector3(3.0f, 0.0f, 4.0f));
        EXPECT_EQ(drawn->markers[1].second, 0xFFFFFF00u);
        EXPECT_EQ(drawn->lines[0xFFFFFFFFu], 1u);
    }
}

} // namespace
