// Beams: the band's triangles, finished beams, device loss.

#include "geometry/render_test_support.h"
#include "geometry/zp_beam.h"

#include <cmath>

using namespace geometry_test;

namespace {

// Half the length of the cross product of two sides. The result has no sign, so the order of the
// corners does not matter, and corners that coincide give 0.
float Area(const BeamVertex& a, const BeamVertex& b, const BeamVertex& c)
{
    const Vector3 ab(b.x - a.x, b.y - a.y, b.z - a.z), ac(c.x - a.x, c.y - a.y, c.z - a.z);
    const Vector3 n = Vec3Cross(ab, ac);
    return 0.5f * std::sqrt(Vec3Dot(n, n));
}

Matrix4 ViewFrom(const Vector3& eye, const Vector3& target)
{
    Matrix4 view;
    MatrixLookAt(view, eye, target, Vector3(0.0f, 1.0f, 0.0f));
    return view;
}

TEST(BeamTriangles, TheBandFacesTheCameraWithItsEndsOnTheEndPoints)
{
    BeamVertex v[12];
    // The call fills 12 vertices, which are four separate triangles of three; no vertex is shared
    // through an index.
    ZPBeam::BuildTriangles(Vector3(-1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f),
                           ViewFrom(Vector3(0.0f, 0.0f, -5.0f), Vector3()), v);
    // The band gives 2 x 0.1 = 0.2 and each end triangle 0.05 x 0.1 / 2 = 0.0025, so the four
    // areas add up to 0.205.
    float total = 0.0f;
    for (int t = 0; t < 4; ++t)
        total += Area(v[3 * t], v[3 * t + 1], v[3 * t + 2]);
    // Two ends of 0.05 x 0.1 triangles and the band between: about 2 x 0.1.
    EXPECT_NEAR(total, 2.0f * 0.1f + 2.0f * 0.05f * 0.05f, 1e-3f);
    for (const BeamVertex& x : v)
    {
        EXPECT_EQ(x.colour, 0xFFFFFFFFu);
        // Facing a camera on -z, the band lies in the plane z = 0.
        EXPECT_NEAR(x.z, 0.0f, 1e-5f);
    }
    // The tips lie on the line through the end points, 0.05 from them.
    EXPECT_NEAR(std::fabs(v[0].x), 1.05f, 1e-5f);
    // Vertices 0 and 5 are the two tips. The absolute value leaves open which one lies on the
    // left; the texture coordinate u tells them apart, 1 at one and 0 at the other.
    EXPECT_NEAR(std::fabs(v[5].x), 1.05f, 1e-5f);
    EXPECT_NEAR(v[0].y, 0.0f, 1e-5f);
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[5].u, 0.0f);
}

TEST(BeamTriangles, ABeamOfZeroLengthHasNoArea)
{
    BeamVertex v[12];
    const Vector3 at(2.0f, 1.0f, 3.0f);
    // With equal end points the beam has no direction, so even the 0.05 tips must vanish and each
    // vertex must land on the point itself.
    ZPBeam::BuildTriangles(at, at, ViewFrom(Vector3(0.0f, 0.0f, -5.0f), Vector3()), v);
    for (int t = 0; t < 4; ++t)
        EXPECT_FLOAT_EQ(Area(v[3 * t], v[3 * t + 1], v[3 * t + 2]), 0.0f) << t;
    for (const BeamVertex& x : v)
        EXPECT_EQ(Vector3(x.x, x.y, x.z), at);
}

class Beams : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    size_t DrawCalls()
    {
        size_t n = 0;
        // Counts the lines that begin with this text. The opening bracket keeps out calls whose
        // names merely start the same way.
        for (const std::string& line : Controls()->TraceLines())
            n += line.rfind("DrawPrimitive(", 0) == 0;
        return n;
    }
};

TEST_F(Beams, FinishedBeamsGoAtTheNextSceneDrawAndTheOthersStillDraw)
{
    ZPBeam* a = geometry->CreateBeam(0);
    ZPBeam* b = geometry->CreateBeam(0);
    ZPBeam* c = geometry->CreateBeam(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->vertexBuffer, nullptr);
    ASSERT_NE(a->texture, nullptr);
    for (ZPBeam* beam : {a, b, c})
        beam->SetEndpoints(Vector3(-1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    Controls()->SetTraceEnabled(true);
    // Cleared before each scene, so the count covers that scene's draws alone.
    Controls()->ClearTrace();
    graphics->Process(1);
    EXPECT_TRUE(geometry->RenderScene());
    EXPECT_EQ(DrawCalls(), 3u);
    // The first and last beams finish while the middle one goes on, so removing them must neither
    // skip b nor draw it twice.
    a->finished = 1;
    c->finished = 1;
    Controls()->ClearTrace();
    EXPECT_TRUE(geometry->RenderScene());
    graphics->Process(2);
    EXPECT_EQ(geometry->beams.GetCount(), 1u);
    EXPECT_EQ(geometry->beams.beams[0], b);
    // Beam b was drawn in both scenes, but the trace was cleared in between and shows only the
    // second draw.
    EXPECT_EQ(b->drawCount, 2u);
    EXPECT_EQ(DrawCalls(), 1u);
}

TEST_F(Beams, DeviceLossReleasesTheBufferAndTheRestoreBuildsItAgain)
{
    ZPBeam* beam = geometry->CreateBeam(0);
    beam->SetEndpoints(Vector3(), Vector3(0.0f, 1.0f, 0.0f));
    geometry->Process_DeviceLost();
    EXPECT_EQ(beam->vertexBuffer, nullptr);
    EXPECT_EQ(beam->texture, nullptr);
    // Without its buffer the beam answers false and draws nothing, so this attempt is missing from
    // drawCount, which is 1 after the restore.
    EXPECT_FALSE(beam->Render());
    geometry->Process_DeviceRestored();
    ASSERT_NE(beam->vertexBuffer, nullptr);
    EXPECT_NE(beam->texture, nullptr);
    graphics->Process(1);
    EXPECT_TRUE(beam->Render());
    graphics->Process(2);
    EXPECT_EQ(beam->drawCount, 1u);
    // A finished beam answers true without drawing.
    beam->finished = 1;
    EXPECT_TRUE(beam->Render());
    EXPECT_EQ(beam->drawCount, 1u);
}

TEST(BeamWithoutGraphics, HasNoBufferAndDrawsNothing)
{
    ZPBeam beam(nullptr);
    EXPECT_EQ(beam.vertexBuffer, nullptr);
    EXPECT_FALSE(beam.Render());
    // Asking for the buffer again without graphics changes nothing: Render still answers false.
    beam.CreateBuffer();
    EXPECT_FALSE(beam.Render());
}

} // namespace
