// The tile terrain's ground drawn on the gl back end: RenderPatches of 256 x
// 256 cells (256 patches of merged rectangles, a patch texture each and the
// 16 detail textures settled) per frame, beside one plain indexed mesh of
// the same triangles drawn with one texture; and the settled slot choice
// alone on the null back end (16 rounds over 256 patches, no repaint).
// The cliffs of the sample model on every group of the same terrain:
// RenderCliffs per frame (a merged piece a patch) beside the same tile
// instances drawn one draw each.
#include "bench_graphics_service.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "terrain/zp_go_terrain.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>


namespace {

BenchServiceOptions TerrainGlOptions()
{
    BenchServiceOptions options;
    options.width = 320;
    options.height = 240;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// 256 x 256 cells of 1 with rolling heights, four in-memory brushes.
struct DrawBench
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPUID id;
    ZPTerrain* t = nullptr;

    DrawBench()
    {
        geometry.CreateObjectByType(id, 14, "bench", nullptr);
        t = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(id));
        t->hilowParams[0] = t->hilowParams[1] = 64;
        t->hilowParams[2] = t->hilowParams[3] = 256;
        t->CreateGrid(nullptr, 1.0f, 256, 256);
        for (uint32_t z = 0; z <= 256; ++z)
            for (uint32_t x = 0; x <= 256; ++x)
                t->nodeHeights[t->NodeIndex(x, z)] =
                    (x / 16 + z / 16) % 3 == 0 ? 0.0f : 1.5f * std::sin(0.2f * float(x)) * std::cos(0.15f * float(z));
        t->RefreshTerrain();
        t->CompleteRead(false, true, true);
        for (uint32_t b = 0; b < 4; ++b)
        {
            auto brush = std::make_unique<TerrainBrush>();
            brush->hiWidth = brush->hiHeight = 256;
            brush->hiPixels.assign(256 * 256, 0x00304020u * (b + 1));
            brush->loPixels.assign(64 * 64, 0x00203010u * (b + 1));
            brush->loaded = true;
            t->terrainBrushes.push_back(std::move(brush));
        }
        for (uint32_t z = 0; z <= 256; ++z)
            for (uint32_t x = 0; x <= 256; ++x)
                t->nodeMarks[t->NodeIndex(x, z)] = uint8_t((x / 8 + z / 8) % 4);
        t->PaintAllPatches();
    }
    ~DrawBench() { geometry.DeleteObject(id); }
};

void Look(ZP_GRAPHICS& graphics)
{
    graphics.SetCameraLookAt(Vector3(0.0f, 90.0f, -150.0f), Vector3(0.0f, 0.0f, -10.0f), Vector3(0.0f, 1.0f, 0.0f));
}

void BM_TileTerrainRenderPatches(benchmark::State& state)
{
    WithGraphicsService(state, TerrainGlOptions(), [&](ZP_GRAPHICS& graphics) {
        DrawBench bench;
        Look(graphics);
        // Two still frames hand out the detail textures before timing.
        for (int i = 0; i < 3; ++i)
        {
            graphics.Process(1);
            bench.t->Render();
            graphics.Process(2);
        }
        for (auto _ : state)
        {
            graphics.Process(1);
            bench.t->Render();
            graphics.Process(2);
            FinishGlDevice(graphics.GetDevice());
        }
        state.counters["patches"] = double(bench.t->lastPatchesDrawn);
        state.counters["triangles"] = double(bench.t->lastTrianglesDrawn);
    });
}
BENCHMARK(BM_TileTerrainRenderPatches)->Unit(benchmark::kMillisecond);

// The same triangles as one indexed mesh with one texture.
void BM_TileTerrainPlainMesh(benchmark::State& state)
{
    WithGraphicsService(state, TerrainGlOptions(), [&](ZP_GRAPHICS& graphics) {
        DrawBench bench;
        std::vector<TerrainVertex> vertices;
        std::vector<uint32_t> indices;
        for (const auto& patch : bench.t->patches)
        {
            const uint32_t base = uint32_t(vertices.size());
            vertices.insert(vertices.end(), patch->vertices.begin(), patch->vertices.end());
            for (uint32_t i : patch->indices)
                indices.push_back(base + i);
        }
        GENERAL_TEXTURE* texture = graphics.CreateTexture(4, 256, 256, 8, false, false, false, false);
        Look(graphics);
        // The ground's own programs, declaration and constants: one frame of
        // the terrain sets them.
        graphics.Process(1);
        bench.t->Render();
        graphics.Process(2);
        auto* declaration = static_cast<ZPVertexDecl*>(bench.t->terrainVertexDecl);
        for (auto _ : state)
        {
            graphics.Process(1);
            graphics.BeginTechnique("diffuse", -1);
            graphics.SetVertexShader(static_cast<ShaderProgram*>(bench.t->terrainShaders.vertex));
            if (declaration)
                declaration->Apply();
            graphics.SetPixelShader(static_cast<ShaderProgram*>(bench.t->terrainShaders.pixel));
            graphics.SetTexture(texture, 0);
            graphics.DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(vertices.size()),
                                            uint32_t(indices.size() / 3), indices.data(), true, vertices.data(),
                                            kTerrainVertexBytes);
            graphics.SetTexture(nullptr, 0);
            graphics.SetVertexShader(nullptr);
            graphics.SetPixelShader(nullptr);
            graphics.EndTechnique("diffuse", -1);
            graphics.Process(2);
            FinishGlDevice(graphics.GetDevice());
        }
        if (texture)
            texture->Release();
        state.counters["triangles"] = double(indices.size() / 3);
    });
}
BENCHMARK(BM_TileTerrainPlainMesh)->Unit(benchmark::kMillisecond);

// The settled choice: every frame checks the camera, measures the visible
// patches and keeps the 16 slots where they are.
void BM_TileTerrainSettledSlotChoice(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        DrawBench bench;
        Look(graphics);
        bench.t->CreateDetailTextures();
        for (int i = 0; i < 3; ++i)
            bench.t->RenderPatches();
        for (auto _ : state)
            bench.t->RenderPatches();
        state.counters["slot0"] = double(bench.t->detailSlots[0].patch);
    });
}
BENCHMARK(BM_TileTerrainSettledSlotChoice);

// Every group given one corner of the sample cliff model's plain brush (a
// piece per patch merges the tiles of its 2 x 2 groups), the pieces built.
struct CliffDrawBench : DrawBench
{
    bool ready = false;

    CliffDrawBench()
    {
        t->CreateDetailTextures();
        CliffBrush* brush = t->AddCliffBrush("rocks");
        if (!brush)
            return;
        brush->flags = kCliffFullPieces;
        brush->SetModel(true, "Resources\\Maps\\Terrain\\cliff_rock.g");
        brush->SetTechnique("modelalphatest");
        if (brush->modelHandle[0] < 0)
            return;
        CollectGeometryTiles(brush->modelHandle, brush->tiles, brush->tileWeights, brush->stubs);
        t->cliffSingleGroupMode = 1;
        const int32_t corners = int32_t(256 / t->groupSize) + 1;
        for (int32_t gz = 0; gz + 1 < corners; ++gz)
            for (int32_t gx = 0; gx + 1 < corners; ++gx)
                t->PaintCliffAtGroupNode(0, gx + gz * corners, false);
        ready = t->BuildCliffPieces(0) && !brush->pieces.empty();
    }
};

void CliffFrames(benchmark::State& state, bool merged)
{
    WithGraphicsService(state, TerrainGlOptions(), [&](ZP_GRAPHICS& graphics) {
        CliffDrawBench bench;
        if (!bench.ready)
        {
            state.SkipWithError("no cliff pieces (sample model missing?)");
            return;
        }
        ZPTerrain& t = *bench.t;
        Look(graphics);
        // One whole frame loads the terrain's programs.
        graphics.Process(1);
        t.Render();
        graphics.Process(2);
        ZPTerrain::CliffInstances tiles, stubs;
        t.CollectCliffInstances(0, tiles, stubs);
        const CliffBrush& brush = *t.cliffBrushes[0];
        const uint32_t flags = t.dwflags & ~(1u << 6);
        uint32_t draws = 0;
        for (auto _ : state)
        {
            graphics.Process(1);
            if (merged)
            {
                t.RenderCliffs();
                draws = t.lastCliffDraws;
            }
            else
            {
                // What RenderCliffs does for a plain piece, once per tile.
                graphics.SetVertexShader(static_cast<ShaderProgram*>(t.cliffStubShaders.vertex));
                graphics.SetPixelShader(static_cast<ShaderProgram*>(t.cliffStubShaders.pixel));
                for (size_t i = 0; i < tiles.parts.size(); ++i)
                    bench.geometry.DrawMeshPartWithFlags(tiles.parts[i].data(), tiles.matrices[i], flags,
                                                         brush.technique, 0.0f);
                graphics.SetVertexShader(nullptr);
                graphics.SetPixelShader(nullptr);
                draws = uint32_t(tiles.parts.size());
            }
            graphics.Process(2);
            FinishGlDevice(graphics.GetDevice());
        }
        state.counters["draws"] = double(draws);
        state.counters["instances"] = double(tiles.parts.size());
    });
}

void BM_TileTerrainRenderCliffsMerged(benchmark::State& state)
{
    CliffFrames(state, true);
}
BENCHMARK(BM_TileTerrainRenderCliffsMerged)->Unit(benchmark::kMillisecond);

void BM_TileTerrainCliffTilesUnmerged(benchmark::State& state)
{
    CliffFrames(state, false);
}
BENCHMARK(BM_TileTerrainCliffTilesUnmerged)->Unit(benchmark::kMillisecond);

} // namespace
