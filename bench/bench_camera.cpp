// The world-map camera: free-camera steps over a hex ground with the scroll
// flags set, and the height plan of a long queued move across it.
#include "hexmap/zp_hexgrid.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times the camera controller over uneven ground, both stepping freely and planning the heights of
// a long move. The ground turns a position into a cell and a cell into a height, which is how the
// camera reads the terrain. A fixture ties the camera to that ground and to a global kernel with a
// fixed time step, so results don't depend on the real frame time.
class HexGround : public CameraGround
{
public:
    explicit HexGround(uint32_t side)
    {
        HexGridSource source;
        source.width = side;
        source.height = side;
        source.size = 2.0f;
        grid.Init(source);
        heights.resize(size_t(side) * side);
        // As 7919 leaves 2 when divided by 13, heights run 0, 2, 4 up to 12, then 1, 3 and so on:
        // uneven but the same on each run.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = float((i * 7919u) % 13u);
    }
    int32_t CellAt(float x, float z) const override
    {
        const uint32_t cell = grid.CellIndexFromPosition(x, z);
        // An index past the last cell becomes -1. CellHeight does no check of its own, so callers
        // must test for -1 first.
        return cell < heights.size() ? int32_t(cell) : -1;
    }
    float CellHeight(int32_t cell) const override { return heights[size_t(cell)]; }
    bool AreNeighbours(int32_t a, int32_t b) const override
    {
        return grid.AreCellsNeighbours(uint32_t(a), uint32_t(b));
    }
    HexGrid grid;
    std::vector<float> heights;
};

struct CameraBench
{
    // The camera keeps a pointer to ground, so ground is declared before it and outlives it.
    CameraBench() : ground(64)
    {
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 1.0f / 60.0f;
        camera.ground = &ground;
        camera.minX = camera.minZ = 0.0f;
        camera.maxX = camera.maxZ = 100.0f;
        camera.ApplyTransform(Vector3(50.0f, 0.0f, 50.0f));
    }
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    HexGround ground;
    CameraController camera;
};

void BM_WorldMapCameraSteps(benchmark::State& state)
{
    CameraBench bench;
    for (auto _ : state)
    {
        // The flag changes every 500 steps through 1, 2, 4 and 8, so 10000 steps make five rounds.
        // The camera isn't put back between iterations.
        for (int i = 0; i < 10000; ++i)
        {
            // Scroll a circle's worth of directions so the ground check runs.
            bench.camera.scrollFlags = 1u << ((i / 500) % 4);
            bench.camera.Update();
        }
        benchmark::DoNotOptimize(bench.camera.eye);
    }
}
BENCHMARK(BM_WorldMapCameraSteps)->Unit(benchmark::kMillisecond);

void BM_WorldMapCameraMoveHeightPlan(benchmark::State& state)
{
    CameraBench bench;
    CameraMove move;
    move.startTarget = Vector3(5.0f, 0.0f, 5.0f);
    move.endTarget = Vector3(95.0f, 0.0f, 95.0f);
    move.startAngles = move.endAngles = Vector3(1.0f, 0.5f, 0.0f);
    move.startDistance = move.endDistance = 18.0f;
    move.duration = 20.0f;
    for (auto _ : state)
    {
        bench.camera.PlanMoveHeights(move);
        benchmark::DoNotOptimize(bench.camera.cruiseHeight);
    }
}
BENCHMARK(BM_WorldMapCameraMoveHeightPlan)->Unit(benchmark::kMillisecond);

} // namespace
