// The light manager: the lights nearest each of 1,000 objects among 8 and
// 64 lights (the quadratic exchange sort every call pays), and the colour
// the lights give each vertex of a 10,000-vertex mesh.
#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Point lights scattered over a 40 x 40 square (one in four directional),
// each listed by the service's light manager.
struct LitWorld
{
    explicit LitWorld(int lightCount)
    {
        for (int i = 0; i < lightCount; ++i)
        {
            // Held by pointer, because the registry keeps each light's address and the vector
            // moves its elements when it grows.
            lights.push_back(std::make_unique<ZPLight>(&geometry));
            ZPLight& light = *lights.back();
            registry.Add(static_cast<ZPRenderable*>(&light), 4, light.uid);
            // Every fourth light is directional: lights 3 and 7 of 8, or 16 of 64.
            light.light.Type = D3DLIGHTTYPE(i % 4 == 3 ? ZPLIGHT_DIRECTIONAL : ZPLIGHT_POINT);
            light.light.Range = 15.0f;
            // Both coordinates run from -20 to 19; light 5 lands at x 5, z 5. The pattern repeats
            // after 40 lights, so with 64 of them light 40 stands where light 0 does.
            light.SetPosition(Vector3(float((i * 37) % 40) - 20.0f, 3.0f, float((i * 53) % 40) - 20.0f));
            light.SetRotation(Vector3(1.0f + float(i) * 0.1f, float(i) * 0.3f, 0.0f));
            geometry.lights.AddLight(light.uid);
        }
    }
    // Empties the manager's list while the lights it names still exist; the members are destroyed
    // only after this body.
    ~LitWorld() { static_cast<HandleList&>(geometry.lights).Clear(); }

    // The order of these members matters: the lights, declared last, go first, while the geometry
    // they were built with and the registry are still alive.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    std::vector<std::unique_ptr<ZPLight>> lights;
};

void BM_CollectNearestLights(benchmark::State& state)
{
    LitWorld world(int(state.range(0)));
    std::vector<Vector3> objects;
    // Positions run from -25 to 24, so some objects lie outside the lights' square. Both
    // coordinates depend on i modulo 50, so the 1,000 objects share 50 distinct places.
    for (int i = 0; i < 1000; ++i)
        objects.emplace_back(float((i * 7) % 50) - 25.0f, 0.0f, float((i * 11) % 50) - 25.0f);
    CDynamicArray<ZPUID> chosen;
    for (auto _ : state)
        for (const Vector3& at : objects)
        {
            // The array is reused, so it is emptied to keep one object's lights out of the next
            // one's result.
            chosen.SetSize(0);
            world.geometry.CollectNearestLights(chosen, ZPUID(), at, 3);
            benchmark::DoNotOptimize(chosen.GetCount());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects.size()));
}
BENCHMARK(BM_CollectNearestLights)->Arg(8)->Arg(64);

void BM_ComputeLightColorPerVertex(benchmark::State& state)
{
    LitWorld world(8);
    struct Vertex
    {
        Vector3 at, normal;
    };
    std::vector<Vertex> mesh;
    for (int i = 0; i < 10000; ++i)
    {
        // The vertices wind round a cylinder of radius 10 with unit normals pointing outwards.
        // Vertex 157, at 1.57 radians, is near (0, 2.85, 10).
        const float a = float(i) * 0.01f;
        mesh.push_back(Vertex{Vector3(std::cos(a) * 10.0f, float(i % 100) * 0.05f, std::sin(a) * 10.0f),
                              Vector3(std::cos(a), 0.0f, std::sin(a))});
    }
    for (auto _ : state)
    {
        // The sum may wrap, which is harmless for unsigned values: it only keeps the colours in
        // use.
        uint32_t sum = 0;
        for (const Vertex& v : mesh)
            sum += world.geometry.ComputeLightColor(v.at, v.normal, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.size()));
}
BENCHMARK(BM_ComputeLightColorPerVertex);

} // namespace
