// A frame of a 128 x 128 hex map at 1024 x 768 (llvmpipe where the gl back
// end is built in): the map's own pass and its two proxy passes (terrain,
// borders, batches, water), against its floor, the same terrain block
// buffers drawn with one program pair and one technique and no fog.
#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/zp_globals.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr uint32_t kSide = 128;

BenchServiceOptions FrameOptions()
{
    BenchServiceOptions options;
    options.width = 1024;
    options.height = 768;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// Bands of the land kinds with a river down the middle and a sea corner.
void PaintMap(ZPHexmap& map)
{
    map.SetSize(kSide, kSide);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        const uint32_t col = i % kSide, row = i / kSide;
        int32_t paint = int32_t((col / 16 + row / 32) % 6);
        if (col == kSide / 2)
            paint = 6;
        if (col < 20 && row < 20)
            paint = 7;
        map.cells[i].paintSet = paint;
    }
    map.RebuildCellLinks();
    map.Rebuild();
}

// The camera over the middle of the map, looking ahead and down.
void LookAtMiddle(ZP_GRAPHICS& graphics, ZPHexmap& map)
{
    Vector3 middle;
    map.GetCellCenter(kSide / 2 * kSide + kSide / 2, middle);
    graphics.SetCameraLookAt(middle + Vector3(0.0f, 30.0f, -30.0f), middle, Vector3(0, 1, 0));
}

void EndFrame(IDirect3DDevice9* device)
{
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

template <class Draw>
void RunFrames(benchmark::State& state, const Draw& draw)
{
    WithGraphicsService(state, FrameOptions(), [&](ZP_GRAPHICS& graphics) {
        graphics.RegisterXShaderClasses();
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
        std::unique_ptr<ZPHexmap> map(new ZPHexmap(&geometry));
        PaintMap(*map);
        LookAtMiddle(graphics, *map);
        IDirect3DDevice9* device = graphics.GetDevice();
        for (auto _ : state)
        {
            device->BeginScene();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0096FFu, 1.0f, 0);
            draw(graphics, *map);
            EndFrame(device);
        }
        map.reset();
    });
}

void HexmapFrame128(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS&, ZPHexmap& map) {
        map.Render();
        map.RenderProxyPass(0);
        map.RenderProxyPass(1);
        // What a frame drew, to see that the frame and its floor compare
        // the same view.
        state.counters["blocks"] = double(map.lastDrawnBlocks);
        state.counters["water"] = double(map.lastDrawnWater);
    });
}

// The floor: every land block in view with the first terrain programs, one
// technique, one texture and no fog, border and water passes.
void HexmapFrame128Floor(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS& graphics, ZPHexmap& map) {
        if (!map.deviceResources || !map.deviceResources->made)
            map.CreateDeviceResources();
        HexDeviceResources& r = *map.deviceResources;
        IDirect3DDevice9* device = graphics.GetDevice();
        graphics.SetVertexShader(r.terrainVertex[0].program);
        graphics.SetPixelShader(r.terrainPixel[0].program);
        map.SetupDrawConstants(r.terrainVertex[0].program, r.terrainPixel[0].program);
        device->SetVertexDeclaration(r.declarations[0]);
        graphics.SetTexture(graphics.GetDefaultTexture(), 0);
        graphics.BeginTechnique(nullptr, r.techniques[2]);
        Frustum& frustum = graphics.GetFrustum();
        uint32_t blocks = 0;
        for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
        {
            if (GetLandKind(set).water)
                continue;
            for (HexTerrainBlock& block : map.terrain->blocks[set])
            {
                if (block.buffers.IsEmpty() || block.buffers.triangleCount == 0)
                    continue;
                OrientedBox placed = block.bounds;
                placed.SetTransform(map.worldMatrix);
                if (!frustum.TestBox(placed, false))
                    continue;
                block.buffers.Apply();
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, block.buffers.vertexCount, 0,
                                             block.buffers.triangleCount);
                ++blocks;
            }
        }
        state.counters["blocks"] = double(blocks);
        graphics.EndTechnique(nullptr, r.techniques[2]);
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
    });
}

} // namespace

BENCHMARK(HexmapFrame128)->Name("Hexmap/Frame128")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapFrame128Floor)->Name("Hexmap/Frame128Floor")->Unit(benchmark::kMillisecond);
