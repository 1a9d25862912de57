// Collision queries over 20,000 triangles (a 100 x 100 grid of quads, gently
// waved): segments through the collision object's linear test, through the
// octree (fresh segments, so the cache never answers) and through a naive
// loop that rebuilds every triangle's plane; box queries with and without
// clipping; the octree build.
#include "mesh/zp_collision_object.h"
#include "geometry/zp_go_plain.h"
#include "geometry/zp_octree_builder.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

// Compares ways of asking a triangle mesh what a segment or box touches, with a plain loop as the
// yardstick. One waved grid object holds the mesh, and a scene registers it and lists its id for
// the octree builder. The query benchmarks build their tree before the timed loop and draw their
// positions from one shared sequence, so the methods are measured on the same input. With 100
// quads a side the mesh has 101 x 101 = 10201 vertices and 20000 triangles.
constexpr int kSide = 100;

class GridObject : public PlainSceneObject
{
public:
    GridObject() : PlainSceneObject(nullptr)
    {
        dwflags = 0x1001;
        const uint32_t v = (kSide + 1) * (kSide + 1);
        collision.Reserve(v, 2 * kSide * kSide);
        for (int z = 0; z <= kSide; ++z)
            for (int x = 0; x <= kSide; ++x)
                collision.SetVertex(uint32_t(z * (kSide + 1) + x), float(x), 0.3f * std::sin(0.2f * float(x + z)),
                                    float(z));
        uint32_t t = 0;
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
            {
                // Corner indices follow the vertex order z * 101 + x. For x = 3, z = 2 they are a
                // = 205, b = 206, c = 306, d = 307. The two triangles share the edge b-c and are
                // wound alike, so both normals point up.
                const uint32_t a = uint32_t(z * (kSide + 1) + x), b = a + 1, c = a + kSide + 1, d = c + 1;
                collision.SetTriangle(t++, a, c, b);
                collision.SetTriangle(t++, b, c, d);
            }
    }
    ZPCollisionObject* BuildCollisionData(int32_t index) override { return index == 0 ? &collision : nullptr; }
    int32_t GetCollisionCount() override { return 1; }
    ZPCollisionObject collision;
};

// The registry is made global before the grid is constructed, and is taken down after it. The
// destructor empties the static renderable lists, which outlive a scene and would otherwise carry
// entries into the next benchmark.
struct Scene
{
    Scene()
    {
        registry.Add(static_cast<ZPRenderable*>(&grid), 3, grid.uid);
        ids.Add(grid.uid);
    }
    ~Scene()
    {
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> use{g_objectRegistry, &registry};
    GridObject grid;
    CDynamicArray<ZPUID> ids;
};

// Steps x by 1 and z by 7 with different wraps, so a start returns only after 97 * 89 = 8633
// calls. For i = 100 it gives x = 3.37 and z = 77.61. Starts stay below 97 and 89, so a segment
// falling from y = 5 to -5 stays over the grid and crosses the wave, which is at most 0.3 high.
Vector3 Start(int i)
{
    return {float(i % 97) + 0.37f, 5.0f, float((i * 7) % 89) + 0.61f};
}

void SegmentsLinear(benchmark::State& state)
{
    Scene scene;
    int i = 0;
    for (auto _ : state)
    {
        const Vector3 s = Start(i++);
        benchmark::DoNotOptimize(scene.grid.collision.IntersectSegment(s, s + Vector3(0.5f, -10.0f, 0.3f), nullptr,
                                                                       false, false));
    }
}
BENCHMARK(SegmentsLinear)->Name("Collision/IntersectSegment20kTriangles")->Unit(benchmark::kMicrosecond);

void SegmentsOctree(benchmark::State& state)
{
    Scene scene;
    ZPOctreeBuilder builder;
    builder.Build(scene.ids, OCTREE_STOP_AT_TRIANGLES | OCTREE_STOP_AT_DEPTH, 64, 6);
    int i = 0;
    for (auto _ : state)
    {
        const Vector3 s = Start(i++);
        benchmark::DoNotOptimize(builder.RayTestCached(s, s + Vector3(0.5f, -10.0f, 0.3f), nullptr, false));
    }
}
BENCHMARK(SegmentsOctree)->Name("Collision/RayTestCached20kTrianglesFresh")->Unit(benchmark::kMicrosecond);

// Every triangle's plane rebuilt per query, then the same crossing test.
void SegmentsNaive(benchmark::State& state)
{
    Scene scene;
    const ZPCollisionObject& c = scene.grid.collision;
    int i = 0;
    for (auto _ : state)
    {
        const Vector3 s = Start(i++), e = s + Vector3(0.5f, -10.0f, 0.3f);
        Vector3 d = e - s;
        // Normalizing d makes t below a distance along the segment, to be compared with this
        // length of about 10.02.
        const float length = Vec3Normalize(d);
        // A negative value means no hit yet; later hits replace it only when nearer.
        float best = -1.0f;
        for (uint32_t k = 0; k < 2 * kSide * kSide; ++k)
        {
            // Worked on as a copy, so the rebuilt edges and plane don't reach the mesh.
            CollisionTriangle tri = c.Triangles()[k];
            const Vector3* v = c.Vertices();
            tri.edge1 = v[tri.i1] - v[tri.i0];
            tri.edge2 = v[tri.i2] - v[tri.i0];
            tri.normal = Vec3Normalized(Vec3Cross(tri.edge1, tri.edge2));
            tri.planeD = -Vec3Dot(tri.normal, v[tri.i0]);
            const float denom = Vec3Dot(tri.normal, d);
            // The segment runs parallel to the plane, and the division below would have no usable
            // result.
            if (denom == 0.0f)
                continue;
            const float t = -(Vec3Dot(tri.normal, s) + tri.planeD) / denom;
            float A[3], B[3];
            // The cheap range tests come first, so the triangle test runs only for a crossing that
            // could become the nearest.
            if (t >= 0.0f && t <= length && (best < 0.0f || t < best) &&
                CollisionPointInTriangle(tri, s + d * t - v[tri.i0], A, B))
                best = t;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(SegmentsNaive)->Name("Collision/NaiveSegmentLoop20kTriangles")->Unit(benchmark::kMicrosecond);

void Collect(benchmark::State& state)
{
    Scene scene;
    ZPOctreeBuilder builder;
    builder.Build(scene.ids, OCTREE_STOP_AT_TRIANGLES | OCTREE_STOP_AT_DEPTH, 64, 6);
    // Three corners for each of the 4096 triangles that CollectTriangles is allowed to return
    // below.
    std::unique_ptr<Vector3[]> out(new Vector3[3 * 4096]);
    const bool clip = state.range(0) != 0;
    int i = 0;
    for (auto _ : state)
    {
        const Vector3 c = Start(i++);
        OrientedBox box;
        // A box wholly over the grid touches 5 x 5 quads, or 50 triangles, and its height of -1 to
        // 1 encloses the wave.
        box.SetMinMax({c.x - 2, -1, c.z - 2}, {c.x + 2, 1, c.z + 2});
        benchmark::DoNotOptimize(builder.CollectTriangles(box, out.get(), 4096, nullptr, clip, false));
    }
}
BENCHMARK(Collect)->Name("Collision/CollectTriangles4x4Box")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(Collect)->Name("Collision/CollectTriangles4x4BoxClipped")->Arg(1)->Unit(benchmark::kMicrosecond);

void Build(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        // Made inside the loop so that no build starts from an earlier tree; the builder's
        // destruction is timed too.
        ZPOctreeBuilder builder;
        benchmark::DoNotOptimize(builder.Build(scene.ids, OCTREE_STOP_AT_TRIANGLES | OCTREE_STOP_AT_DEPTH, 64, 6));
    }
}
BENCHMARK(Build)->Name("Collision/OctreeBuild20kTriangles")->Unit(benchmark::kMillisecond);

} // namespace
