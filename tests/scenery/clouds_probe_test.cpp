// The cloud layer's disc, drift and shadow planes, and the cube-map probe's
// face cameras.
#include "objects/scenery/zp_go_clouds.h"
#include "objects/scenery/zp_go_cubemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

TEST(CloudDisc, TrianglesFanOutFromTheCentreAndCloseTheRing)
{
    std::array<CloudVertex, CLOUD_DISC_VERTICES> vertices;
    std::array<uint16_t, CLOUD_DISC_TRIANGLES * 3> indices;
    BuildCloudDisc(100.0f, 0.25f, vertices, indices);
    // Every vertex is used, every index in range, the last step wraps to the
    // first rim pair.
    std::set<uint16_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.size(), size_t(CLOUD_DISC_VERTICES));
    EXPECT_EQ(*used.rbegin(), CLOUD_DISC_VERTICES - 1);
    const uint16_t lastStep[9] = {0, 31, 1, 31, 2, 1, 31, 32, 2};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(indices[45 * 3 + i], lastStep[i]) << i;
    const uint16_t firstStep[9] = {0, 1, 3, 1, 4, 3, 1, 2, 4};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(indices[i], firstStep[i]) << i;
    // Each edge between two rim points is shared by exactly two triangles or
    // lies on the outer rim: the disc has no holes.
    std::set<std::pair<int, int>> once, twice;
    for (size_t t = 0; t < CLOUD_DISC_TRIANGLES; ++t)
        for (int e = 0; e < 3; ++e)
        {
            int a = indices[t * 3 + e], b = indices[t * 3 + (e + 1) % 3];
            if (a > b)
                std::swap(a, b);
            if (!once.insert({a, b}).second)
                twice.insert({a, b});
        }
    for (const auto& edge : once)
    {
        if (!twice.count(edge))
        {
            EXPECT_TRUE(edge.first % 2 == 0 && edge.second % 2 == 0 && edge.first > 0)
                << edge.first << " " << edge.second;
        }
    }
}

TEST(CloudDisc, RimsByFadePart)
{
    struct Case
    {
        float fade;
        float inner;
    } cases[] = {{0.1f, 90.0f}, {0.0f, 100.0f}, {1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        std::array<CloudVertex, CLOUD_DISC_VERTICES> v;
        std::array<uint16_t, CLOUD_DISC_TRIANGLES * 3> indices;
        BuildCloudDisc(100.0f, c.fade, v, indices);
        EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
        for (uint32_t k = 0; k < 16; ++k)
        {
            const CloudVertex& in = v[1 + 2 * k];
            const CloudVertex& out = v[2 + 2 * k];
            EXPECT_NEAR(std::hypot(in.x, in.z), c.inner, 1e-3f) << c.fade;
            EXPECT_NEAR(std::hypot(out.x, out.z), 100.0f, 1e-3f) << c.fade;
            EXPECT_EQ(in.colour, 0xFFFFFFFFu);
            EXPECT_EQ(out.colour, 0x00FFFFFFu);
        }
    }
}

TEST(CloudScroll, StaysInUnitRangeOverALongRun)
{
    struct Case
    {
        float direction, speed, scale, dt;
    } cases[] = {{315.0f, 3.0f, 1000.0f, 1.0f / 30.0f}, {90.0f, 500.0f, 7.0f, 0.1f}, {0.0f, -2.0f, 1.0f, 0.05f},
                 {200.0f, 1e-6f, 1000.0f, 1.0f / 60.0f}};
    for (const Case& c : cases)
    {
        float u = 0.0f, v = 0.0f;
        for (int i = 0; i < 100000; ++i)
        {
            AdvanceCloudScroll(u, v, c.direction, c.speed, c.scale, c.dt);
            ASSERT_GE(u, 0.0f) << c.direction << " frame " << i;
            ASSERT_LT(u, 1.0f) << c.direction << " frame " << i;
            ASSERT_GE(v, 0.0f) << c.direction << " frame " << i;
            ASSERT_LT(v, 1.0f) << c.direction << " frame " << i;
        }
    }
}

TEST(CloudScroll, DriftsAgainstTheWindAndStopsWithoutScale)
{
    struct Case
    {
        float direction, scale;
        float u, v;
    } cases[] = {
        // Drift along (cos a, sin a): the offsets run the other way.
        {0.0f, 10.0f, 0.9f, 0.0f},
        {90.0f, 10.0f, 0.0f, 0.9f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, -5.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        float u = 0.0f, v = 0.0f;
        AdvanceCloudScroll(u, v, c.direction, 1.0f, c.scale, 1.0f);
        EXPECT_NEAR(u, c.u, 1e-5f) << c.direction << " " << c.scale;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.direction << " " << c.scale;
    }
}

TEST(CloudShadow, PlanesFollowTheSunDirection)
{
    const float noLight[3] = {0, 0, 0};
    const float fromAbove[3] = {0.0f, -2.0f, 0.0f};
    const float slanted[3] = {1.0f, -1.0f, 0.0f};
    const float fromBelow[3] = {3.0f, 4.0f, 0.0f};
    struct Case
    {
        const char* name;
        const float* sun;
        float u[4], v[4];
    } cases[] = {
        // No light: (1, -1, 1) normalised, divided by its y: (-1, 1, -1).
        {"none", nullptr, {0.1f, -0.1f, 0.0f, -0.1f * 50.0f - 0.25f}, {0.0f, -0.1f, 0.1f, -0.1f * 50.0f - 0.5f}},
        {"above", fromAbove, {0.1f, 0.0f, 0.0f, -0.25f}, {0.0f, 0.0f, 0.1f, -0.5f}},
        {"slanted", slanted, {0.1f, -0.1f, 0.0f, -5.25f}, {0.0f, 0.0f, 0.1f, -0.5f}},
        // A sun from below is used normalised, not divided.
        {"below", fromBelow, {0.1f, 0.06f, 0.0f, 0.06f * 50.0f - 0.25f}, {0.0f, 0.0f, 0.1f, -0.5f}},
        // A zero row stays zero (nothing to normalise).
        {"zero", noLight, {0.1f, 0.0f, 0.0f, -0.25f}, {0.0f, 0.0f, 0.1f, -0.5f}},
    };
    for (const Case& c : cases)
    {
        float u[4], v[4];
        CloudShadowPlanes(0.25f, 0.5f, 10.0f, 50.0f, c.sun, u, v);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(u[i], c.u[i], 1e-5f) << c.name << " u" << i;
            EXPECT_NEAR(v[i], c.v[i], 1e-5f) << c.name << " v" << i;
        }
    }
}

TEST(CubeMapFaces, CamerasLookAlongTheAxesWithTheirUpVectors)
{
    struct Case
    {
        Vector3 direction, up;
    } cases[6] = {
        {Vector3(1, 0, 0), Vector3(0, 1, 0)},  {Vector3(-1, 0, 0), Vector3(0, 1, 0)},
        {Vector3(0, 1, 0), Vector3(0, 0, -1)}, {Vector3(0, -1, 0), Vector3(0, 0, 1)},
        {Vector3(0, 0, 1), Vector3(0, 1, 0)},  {Vector3(0, 0, -1), Vector3(0, 1, 0)},
    };
    for (int face = 0; face < 6; ++face)
    {
        const CubeFaceView view = CubeMapFaceView(face);
        EXPECT_EQ(view.direction.x, cases[face].direction.x) << face;
        EXPECT_EQ(view.direction.y, cases[face].direction.y) << face;
        EXPECT_EQ(view.direction.z, cases[face].direction.z) << face;
        EXPECT_EQ(view.up.x, cases[face].up.x) << face;
        EXPECT_EQ(view.up.y, cases[face].up.y) << face;
        EXPECT_EQ(view.up.z, cases[face].up.z) << face;
        // The up vector is never along the view: the face camera is defined.
        EXPECT_EQ(view.direction.x * view.up.x + view.direction.y * view.up.y + view.direction.z * view.up.z, 0.0f);
    }
}

} // namespace
