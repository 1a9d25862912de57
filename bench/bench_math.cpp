/*
 * Times three pieces of the math code: a chained matrix product, a frustum test over 10,000 boxes,
 * and the clipping of triangles by six planes. Each benchmark prepares its inputs ahead of its
 * timed loop, the last two from their own Lcg starting at the same seed. Results pass through
 * DoNotOptimize so that the compiler cannot remove the work.
 */
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_plane.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {
// A small fixed generator keeps the inputs identical from run to run.
struct Lcg
{
    uint32_t state = 12345;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a
        // fraction from 0 to just under 1. A state of 0x80000000 with the range -2 to 2 gives 0.5
        // and so returns 0.
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

void MatrixMultiplyBench(benchmark::State& state)
{
    Matrix4 a, b;
    MatrixFromEuler(a, 0.3f, 1.1f, -0.4f, 1, 2, 3);
    MatrixFromEuler(b, -0.9f, 0.2f, 2.0f, -4, 5, 6);
    for (auto _ : state)
    {
        // The product is fed back into a, so each multiplication has to wait for the one before
        // it.
        a = MatrixMultiply(a, b);
        benchmark::DoNotOptimize(a);
    }
}

void FrustumCullBoxes(benchmark::State& state)
{
    Frustum frustum;
    frustum.SetPerspective(1.0f, ZP_PI / 3, 0.75f, 500.0f);
    MatrixLookAt(frustum.view, {0, 20, -50}, {0, 0, 100}, {0, 1, 0});
    Lcg rng;
    std::vector<OrientedBox> boxes(10000);
    for (OrientedBox& box : boxes)
    {
        Matrix4 m;
        MatrixFromEuler(m, rng.Next(-1, 1), rng.Next(-3, 3), rng.Next(-1, 1), rng.Next(-400, 400), rng.Next(-20, 40),
                        rng.Next(-200, 600));
        Vector3 e(rng.Next(0.5f, 5), rng.Next(0.5f, 5), rng.Next(0.5f, 5));
        ObbFromMinMax(box, m, -e, e);
    }
    for (auto _ : state)
    {
        int visible = 0;
        for (const OrientedBox& box : boxes)
            visible += frustum.TestBox(box, false) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}

void ClipTriangles(benchmark::State& state)
{
    // A box of six offset-form planes; triangles straddle its faces.
    const Plane planes[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    Lcg rng;
    std::vector<Vector3> corners(3 * 256);
    // Corners reach from -2 to 2 on each axis while the planes lie at -1 and 1.
    for (Vector3& v : corners)
        v = {rng.Next(-2, 2), rng.Next(-2, 2), rng.Next(-2, 2)};
    size_t i = 0;
    for (auto _ : state)
    {
        const ClipTriangle* fragments = nullptr;
        uint32_t n = ClipTriangleByPlanes(corners[i], corners[i + 1], corners[i + 2], planes, &fragments);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(fragments);
        // Steps one triangle at a time and wraps at 768 corners. As 768 is a multiple of 3, i + 2
        // stays within the array.
        i = (i + 3) % corners.size();
    }
}
} // namespace

BENCHMARK(MatrixMultiplyBench)->Name("Math/MatrixMultiply");
BENCHMARK(FrustumCullBoxes)->Name("Math/FrustumTestBox/10000");
BENCHMARK(ClipTriangles)->Name("Math/ClipTriangleByPlanes");
