// Mesh files on the null device: loading the sample crate 1,000 times as
// unique mesh files through the mesh manager, and 10,000 Render calls of its
// compiled mesh.

#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "mesh/zp_mesh_manager.h"
#include "platform/d3d9/d3d9.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Shared by both benchmarks, so the load and the render figures concern the same mesh.
constexpr const char* kCrate = "Resources\\Props\\crate.g";

void BM_MeshFileLoad1000(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ZP_MESH_MANAGER meshes;
        // Sized once; the ids of one round are overwritten by the next.
        std::vector<int32_t> ids(1000);
        for (auto _ : state)
        {
            for (int32_t& id : ids)
                id = meshes.LoadMeshFile(kCrate, nullptr, true);
            // Checking and releasing stay outside the clock, so loading alone is measured. The
            // releases are still needed, or each round would start with a thousand more meshes
            // held by the manager.
            state.PauseTiming();
            for (int32_t id : ids)
            {
                // A negative id marks a failed load.
                if (id < 0)
                {
                    state.SkipWithError("the crate did not load");
                    return;
                }
                meshes.ReleaseMesh(id);
            }
            state.ResumeTiming();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
    });
}
BENCHMARK(BM_MeshFileLoad1000)->Unit(benchmark::kMillisecond);

void BM_MeshRender10000(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        ZP_MESH_MANAGER meshes;
        const int32_t id = meshes.LoadMeshFile(kCrate, nullptr, false);
        // Pairs the mesh id with index 0. The id is not tested on its own; a failed load has to
        // show up as a null part below.
        const int32_t ref[2] = {id, 0};
        ZPMeshResource* mesh = meshes.GetMeshPart(ref);
        if (!mesh)
        {
            state.SkipWithError("the crate did not load");
            return;
        }
        graphics.SetCameraLookAt(Vector3(0.0f, 2.0f, -4.0f), Vector3(0.0f, 0.5f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
        const Matrix4 world;
        for (auto _ : state)
        {
            // Direct3D expects draws between BeginScene and EndScene, so each iteration opens one
            // scene around its 10,000 calls. The pair is timed too, but its cost is spread over
            // all of them.
            graphics.GetDevice()->BeginScene();
            for (int i = 0; i < 10000; ++i)
                mesh->Render(world, nullptr, -1, true, nullptr, nullptr);
            graphics.GetDevice()->EndScene();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
        meshes.ReleaseMesh(id);
    });
}
BENCHMARK(BM_MeshRender10000)->Unit(benchmark::kMillisecond);

} // namespace
