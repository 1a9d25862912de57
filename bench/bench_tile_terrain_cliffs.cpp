// The tile terrain's cliff pieces on 256 x 256 cells with a quarter of the
// groups painted: every piece built, and after one stroke only the pieces of
// the patches it marked.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_rc_mesh.h"
#include "terrain/zp_go_terrain.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A tile of 7 x 7 points: 72 triangles, as a sample cliff tile has.
class BenchCliffTile : public ZPMeshResource
{
public:
    int32_t GetPartCount() const override { return 1; }
    int32_t GetPartVertexCount(int32_t) const override { return 49; }
    void GetVertex(int32_t, int32_t v, Vector3& position, Vector3& normal) override
    {
        position = Vector3(-1.0f + float(v % 7) / 3.0f, 0.1f * float(v % 3), -1.0f + float(v / 7) / 3.0f);
        normal = Vector3(0.0f, 1.0f, 0.0f);
    }
    int32_t GetPartIndexCount(int32_t) const override { return 216; }
    int32_t GetPartIndex(int32_t, int32_t i) const override
    {
        const int32_t quad = i / 6, x = quad % 6, z = quad / 6, base = x + z * 7;
        const int32_t corner[6] = {0, 8, 7, 0, 1, 8};
        return base + corner[i % 6];
    }
};

struct BenchCliffTerrain
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPUID id;
    ZPTerrain* t = nullptr;

    BenchCliffTerrain()
    {
        geometry.CreateObjectByType(id, 14, "bench", nullptr);
        t = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(id));
        t->CreateGrid(nullptr, 1.0f, 256, 256);
        t->RefreshTerrain();
        t->CompleteRead(false, true, true);
        const int32_t model = geometry.meshes.CreateVirtualMesh();
        for (int32_t c = 0; c < 15; ++c)
        {
            auto part = std::make_unique<BenchCliffTile>();
            part->attributes.SetInt("gtile", c);
            geometry.meshes.AddResource(model, std::move(part));
        }
        CliffBrush* brush = t->AddCliffBrush("bench");
        brush->flags = kCliffFullPieces;
        brush->modelHandle[0] = model;
        brush->modelHandle[1] = 0;
        brush->modelLoaded = true;
        CollectGeometryTiles(brush->modelHandle, brush->tiles, brush->tileWeights, brush->stubs);
        // Every second group of every second row, one corner each: a
        // quarter of the groups get pieces.
        t->cliffSingleGroupMode = 1;
        for (int32_t gz = 0; gz < 32; gz += 2)
            for (int32_t gx = 0; gx < 32; gx += 2)
                t->PaintCliffAtGroupNode(0, gx + gz * 33, false);
    }
    ~BenchCliffTerrain() { geometry.DeleteObject(id); }
};

void BM_TileTerrainCliffPiecesWhole(benchmark::State& state)
{
    BenchCliffTerrain bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.t->BuildCliffPieces(0));
    state.counters["instances"] = double(bench.t->lastCliffInstances);
}
BENCHMARK(BM_TileTerrainCliffPiecesWhole)->Unit(benchmark::kMillisecond);

// One stroke at a group node: the patches around it marked and rebuilt.
void BM_TileTerrainCliffPiecesDirtyStroke(benchmark::State& state)
{
    BenchCliffTerrain bench;
    ZPTerrain& t = *bench.t;
    t.BuildCliffPieces(0);
    const int32_t node = 9 + 9 * 33;
    for (auto _ : state)
    {
        t.MarkAllPatches(0);
        for (int32_t dz = -1; dz <= 1; ++dz)
            for (int32_t dx = -1; dx <= 1; ++dx)
                t.MarkPatchesAroundGroupCorner(node + dx + dz * 33);
        t.PaintCliffAtGroupNode(0, node, false);
        t.dirtyZonesOnly = 1;
        benchmark::DoNotOptimize(t.BuildCliffPieces(0));
        t.dirtyZonesOnly = 0;
    }
}
BENCHMARK(BM_TileTerrainCliffPiecesDirtyStroke)->Unit(benchmark::kMillisecond);

} // namespace
