// A frame of a 128 x 128 hex map at 1024 x 768 (llvmpipe where the gl back
// end is built in), each frame finished before the next begins:
//   Hexmap/Frame128/engine: the map's whole frame, its own pass (fog
//     textures, the dark quad, terrain blocks) and the two passes it draws
//     itself outside a scene (border blends, water);
//   Hexmap/Frame128/floor: the same buffers (the dark quad, the land blocks,
//     the border lists, the water blocks) culled the same way and drawn
//     straight to the device, each kind with its programs, constants and
//     technique set once;
//   Hexmap/Frame128Terrain/engine: the map's terrain pass alone, beside
//   Hexmap/Frame128Terrain/floor: the same terrain blocks culled and drawn
//     straight to the device with one program pair and one technique;
//   Hexmap/Frame128Water/engine: the map's water pass alone (its surface
//     under the fog technique, as the map's second pass draws it), beside
//   Hexmap/Frame128Water/floor: the same water blocks culled and drawn
//     straight to the device under the water material, begun once.
// The first, untimed frame of each case counts the pixels it covered, to see
// that the cases draw the same view.
#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_water_params.h"
#include "Headers/zpx_shaderclass.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "hexmap/zp_hexmap_water.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9_gl_probe.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

constexpr D3DCOLOR kClearColour = 0xFF0096FFu;

// The pixels of the back buffer not of the clear colour.
uint32_t CoveredPixels(IDirect3DDevice9* device)
{
    uint32_t covered = 0;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && SUCCEEDED(back->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy)) && SUCCEEDED(copy->LockRect(&locked, nullptr, 0)))
    {
        for (UINT y = 0; y < desc.Height; ++y)
        {
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
            {
                const uint32_t pixel = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 |
                                       uint32_t(row[4 * x + 2]) << 16;
                covered += pixel != (kClearColour & 0xFFFFFFu) ? 1 : 0;
            }
        }
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    if (back)
        back->Release();
    return covered;
}

// One frame in the service's scene bracket, which the map's own fog
// drawing nests in (a bare device BeginScene would be ended by it, and every
// draw after refused).
template <class Draw>
void DrawFrame(ZP_GRAPHICS& graphics, ZPHexmap& map, const Draw& draw)
{
    graphics.BeginScene();
    graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    draw(graphics, map);
    graphics.EndScene();
}

// Headless, a present waits for nothing: each frame is finished (glFinish)
// so that the time is the frame's drawing, not the queueing of it.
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
        DrawFrame(graphics, *map, draw);
        const uint32_t covered = CoveredPixels(device);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        if (covered == 0)
            state.SkipWithError("the frame drew nothing");
        for (auto _ : state)
        {
            DrawFrame(graphics, *map, draw);
            device->Present(nullptr, nullptr, nullptr, nullptr);
            FinishGlDevice(device);
        }
        state.counters["covered"] = double(covered);
        map.reset();
    });
}

// The map outside a scene has no render proxies: its Render draws their
// passes itself.
void HexmapFrame128(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS&, ZPHexmap& map) {
        map.Render();
        // What a frame drew, to see that the cases compare the same view.
        state.counters["blocks"] = double(map.lastDrawnBlocks);
        state.counters["borders"] = double(map.lastDrawnBorders);
        state.counters["water"] = double(map.lastDrawnWater);
        state.counters["foam"] = double(map.lastDrawnFoam);
    });
}

bool InView(ZP_GRAPHICS& graphics, const ZPHexmap& map, const OrientedBox& bounds)
{
    OrientedBox placed = bounds;
    placed.SetTransform(map.worldMatrix);
    return graphics.GetFrustum().TestBox(placed, false);
}

// The land blocks in view with the first terrain programs, each paint set's
// texture on stage 0.
uint32_t DrawLandBlocksStraight(ZP_GRAPHICS& graphics, ZPHexmap& map)
{
    HexDeviceResources& r = *map.deviceResources;
    IDirect3DDevice9* device = graphics.GetDevice();
    graphics.SetVertexShader(r.terrainVertex[0].program);
    graphics.SetPixelShader(r.terrainPixel[0].program);
    map.SetupDrawConstants(r.terrainVertex[0].program, r.terrainPixel[0].program);
    device->SetVertexDeclaration(r.declarations[0]);
    graphics.BeginTechnique(nullptr, r.techniques[2]);
    uint32_t blocks = 0;
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        if (GetLandKind(set).water)
            continue;
        GENERAL_TEXTURE* texture = map.paintSetTextures[set];
        graphics.SetTexture(texture ? texture : graphics.GetDefaultTexture(), 0);
        for (HexTerrainBlock& block : map.terrain->blocks[set])
        {
            if (block.buffers.IsEmpty() || block.buffers.triangleCount == 0 || !InView(graphics, map, block.bounds))
                continue;
            block.buffers.Apply();
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, block.buffers.vertexCount, 0,
                                         block.buffers.triangleCount);
            ++blocks;
        }
    }
    graphics.EndTechnique(nullptr, r.techniques[2]);
    return blocks;
}

// The border blocks in view: every main list under the border programs,
// then every land list under the blending land programs.
uint32_t DrawBordersStraight(ZP_GRAPHICS& graphics, ZPHexmap& map)
{
    HexDeviceResources& r = *map.deviceResources;
    IDirect3DDevice9* device = graphics.GetDevice();
    std::vector<HexBorderBlock*> seen;
    for (HexBorderBlock& border : map.terrain->borders)
        if (!border.buffers.IsEmpty() && border.buffers.triangleCount > 0 && InView(graphics, map, border.bounds))
            seen.push_back(&border);
    uint32_t lists = 0;
    device->SetVertexDeclaration(r.declarations[1]);
    graphics.BeginTechnique(nullptr, r.techniques[2]);
    graphics.BeginTechnique(nullptr, r.techniques[0]);
    graphics.SetVertexShader(r.borderVertex.program);
    graphics.SetPixelShader(r.borderPixel.program);
    map.SetupDrawConstants(r.borderVertex.program, r.borderPixel.program);
    graphics.SetTexture(graphics.GetDefaultTexture(), 0);
    graphics.SetTexture(map.hexBorderTextures[0], 1);
    graphics.SetTexture(map.hexBorderTextures[0], 2);
    for (HexBorderBlock* border : seen)
    {
        if (border->mainTriangles == 0)
            continue;
        border->buffers.Apply();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, border->buffers.vertexCount, 0, border->mainTriangles);
        ++lists;
    }
    graphics.BeginTechnique(nullptr, r.techniques[1]);
    graphics.SetVertexShader(r.terrainVertex[1].program);
    graphics.SetPixelShader(r.terrainPixel[1].program);
    map.SetupDrawConstants(r.terrainVertex[1].program, r.terrainPixel[1].program);
    graphics.SetTexture(map.hexBorderTextures[1], 1);
    for (HexBorderBlock* border : seen)
    {
        border->buffers.Apply();
        uint32_t start = border->mainTriangles;
        for (uint32_t land = 0; land < 8; ++land)
        {
            const uint32_t count = border->landTriangles[land];
            if (count == 0)
                continue;
            GENERAL_TEXTURE* texture = map.paintSetTextures[land];
            graphics.SetTexture(texture ? texture : graphics.GetDefaultTexture(), 0);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, border->buffers.vertexCount, start * 3, count);
            start += count;
            ++lists;
        }
    }
    graphics.EndTechnique(nullptr, r.techniques[1]);
    graphics.EndTechnique(nullptr, r.techniques[0]);
    graphics.EndTechnique(nullptr, r.techniques[2]);
    for (uint32_t stage : {1u, 2u})
        graphics.SetTexture(nullptr, stage);
    return lists;
}

// The water blocks in view under the water material, begun once.
uint32_t DrawWaterStraight(ZP_GRAPHICS& graphics, ZPHexmap& map)
{
    if (!map.waterRecords || !map.waterMaterial)
        return 0;
    IDirect3DDevice9* device = graphics.GetDevice();
    const Vector3 span = map.GetGridSpan();
    WaterParams params;
    GENERAL_TEXTURE* fog = map.FogStageTexture();
    params.texture = fog ? fog : graphics.GetDefaultTexture();
    params.extentX = span.x > 0.0f ? span.x : 1.0f;
    params.extentZ = span.z > 0.0f ? span.z : 1.0f;
    params.worldTransform = 0;
    GeometryNodeRecord record;
    record.water = &params;
    map.SetHexMetricConstants(map.hexSize);
    graphics.BeginTechnique("fog", -1);
    auto* material = static_cast<ZPXShaderClass*>(map.waterMaterial);
    material->Begin(&record, true);
    device->SetVertexDeclaration(map.deviceResources->declarations[3]);
    uint32_t blocks = 0;
    for (HexWaterRecord& water : map.waterRecords->blocks)
    {
        if (water.water.IsEmpty() || water.water.triangleCount == 0 || !InView(graphics, map, water.waterBounds))
            continue;
        water.water.Apply();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, water.water.vertexCount, 0, water.water.triangleCount);
        ++blocks;
    }
    material->End();
    graphics.EndTechnique("fog", -1);
    return blocks;
}

// The dark quad under the map with its programs.
void DrawDarkQuadStraight(ZP_GRAPHICS& graphics, ZPHexmap& map)
{
    HexDeviceResources& r = *map.deviceResources;
    if (!map.fogBorderQuad || map.fogBorderQuad->IsEmpty())
        return;
    graphics.SetVertexShader(r.fogBorderVertex.program);
    graphics.SetPixelShader(r.fogBorderPixel.program);
    map.SetupDrawConstants(r.fogBorderVertex.program, r.fogBorderPixel.program);
    graphics.GetDevice()->SetVertexDeclaration(r.declarations[0]);
    graphics.BeginTechnique("hexmap_fog_border", -1);
    map.fogBorderQuad->Apply();
    graphics.GetDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    graphics.EndTechnique("hexmap_fog_border", -1);
}

// The floor of the whole frame. The fog texture is composed once, before
// the timing (the map's frame keeps it while nothing changes).
void HexmapFrame128Floor(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS& graphics, ZPHexmap& map) {
        if (!map.deviceResources || !map.deviceResources->made)
        {
            map.CreateDeviceResources();
            map.LoadPaintSetTextures();
            map.RenderFogTextures();
        }
        DrawDarkQuadStraight(graphics, map);
        state.counters["blocks"] = double(DrawLandBlocksStraight(graphics, map));
        state.counters["borders"] = double(DrawBordersStraight(graphics, map));
        state.counters["water"] = double(DrawWaterStraight(graphics, map));
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
        graphics.SetTexture(nullptr, 0);
    });
}

// The map's terrain pass alone, with what it needs made once.
void HexmapFrame128Terrain(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS&, ZPHexmap& map) {
        if (!map.deviceResources || !map.deviceResources->made)
            map.CreateDeviceResources();
        if (!map.paintSetTexturesLoaded)
            map.LoadPaintSetTextures();
        map.lastDrawnBlocks = map.DrawTerrainBlocks();
        state.counters["blocks"] = double(map.lastDrawnBlocks);
    });
}

// The floor of the terrain pass.
void HexmapFrame128TerrainFloor(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS& graphics, ZPHexmap& map) {
        if (!map.deviceResources || !map.deviceResources->made)
        {
            map.CreateDeviceResources();
            map.LoadPaintSetTextures();
        }
        state.counters["blocks"] = double(DrawLandBlocksStraight(graphics, map));
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
    });
}

// The water pass and its floor start from the same map: device resources,
// paint-set textures and the fog texture the surface samples, made once.
void PrepareWater(ZPHexmap& map)
{
    if (map.deviceResources && map.deviceResources->made)
        return;
    map.CreateDeviceResources();
    map.LoadPaintSetTextures();
    map.RenderFogTextures();
}

// The map's water pass alone.
void HexmapFrame128Water(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS& graphics, ZPHexmap& map) {
        PrepareWater(map);
        graphics.BeginTechnique("fog", -1);
        state.counters["water"] = double(map.RenderWater());
        graphics.EndTechnique("fog", -1);
        state.counters["foam"] = double(map.lastDrawnFoam);
    });
}

// The floor of the water pass.
void HexmapFrame128WaterFloor(benchmark::State& state)
{
    RunFrames(state, [&state](ZP_GRAPHICS& graphics, ZPHexmap& map) {
        PrepareWater(map);
        state.counters["water"] = double(DrawWaterStraight(graphics, map));
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
    });
}

} // namespace

BENCHMARK(HexmapFrame128)->Name("Hexmap/Frame128/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapFrame128Floor)->Name("Hexmap/Frame128/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapFrame128Terrain)->Name("Hexmap/Frame128Terrain/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapFrame128TerrainFloor)->Name("Hexmap/Frame128Terrain/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapFrame128Water)->Name("Hexmap/Frame128Water/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapFrame128WaterFloor)->Name("Hexmap/Frame128Water/floor")->Unit(benchmark::kMillisecond);
