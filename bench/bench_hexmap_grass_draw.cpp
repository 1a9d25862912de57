// The grass on the gl back end (Mesa llvmpipe headless), each frame finished
// before the next: 60,000 visible blades of a 50 x 50 meadow uploaded into
// their slots and drawn in one frame (HexGrass/Draw60000/engine) beside its
// floor, a loop that fills the same 60,000 four-vertex slots of a buffer of
// the grass's size, writes their indices and draws them with the grass
// programs (HexGrass/Draw60000/floor); and the same blades drawn again
// without upload (HexGrass/DrawResident60000/engine) beside its floor, the
// filled buffer drawn again with the grass programs.
#include "base/crt_rand.h"
#include "bench_graphics_service.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_grass.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_gl_probe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

// Four timed cases draw the same meadow view and report a covered-pixel count, so that an engine
// case and its floor can be compared. The engine cases build a Meadow and let its grass render
// itself. The floor cases render one such frame too, then take over the constants and textures it
// left on the device and draw hand-filled buffers under them. Both kinds raise the global
// GrassVisibilityDistance for their run and put it back, and each draws an untimed frame before
// its loop.
constexpr uint32_t kSide = 50;      // 2,500 cells of 24 blades
constexpr uint32_t kBlades = 60000;

BenchServiceOptions GlOptions()
{
    BenchServiceOptions options;
    options.width = 320;
    options.height = 240;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// A file that cannot be opened gives an empty string, not an error. Meadow::Make checks afterwards
// whether any grass sets were read.
std::string SampleConfig()
{
    std::ifstream in(ZP_SOURCE_DIR "/data/Resources/Hexagons/hexmap.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The grass is handed addresses inside the map (grass sets, object types, cells), so the map is
// declared first: members are destroyed in reverse order and the grass goes before what it was
// pointed at.
struct Meadow
{
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    std::unique_ptr<HexmapGrass> grass;
    bool Make()
    {
        const std::string config = SampleConfig();
        ReadHexmapIni(map->config, config.c_str(), int32_t(config.size()), "hexmap.ini");
        // The cells are laid out before the loop that gives each of them grass set 0, and before
        // SetMap takes their address.
        map->SetSize(kSide, kSide);
        for (ZPHexCell& c : map->cells)
        {
            c.grassSet = 0;
            c.paintSet = 0;
        }
        // A fixed seed ahead of SetGrassSets starts the random sequence at the same point in each
        // case, so an engine case and its floor begin from equal meadows.
        crt_srand(1);
        grass = std::make_unique<HexmapGrass>();
        grass->SetGrassSets(&map->config.grassSets);
        grass->SetMap(&map->config.objectTypes, map->height, map->width, map->hexSize, &map->cells);
        // False when the grass has no buffers or the ini gave no grass sets; the callers then skip
        // the case with an error.
        return grass->HasBuffers() && !map->config.grassSets.IsEmpty();
    }
};

// The pixels of the back buffer not of its most common colour (the clear
// colour round the blades), to see that a case and its floor draw alike.
uint32_t GrassCoveredPixels(IDirect3DDevice9* device)
{
    // Both start null because the chain of calls below stops at its first failure, and the
    // releases at the end must know which surfaces were made.
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    // Keyed by the 24 bits of blue, green and red; the fourth byte of a pixel is left out so that
    // it cannot split one colour into two.
    std::unordered_map<uint32_t, uint32_t> counts;
    uint32_t pixels = 0;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && SUCCEEDED(back->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy)) && SUCCEEDED(copy->LockRect(&locked, nullptr, 0)))
    {
        for (UINT y = 0; y < desc.Height; ++y)
        {
            // Rows are stepped by the surface's pitch, which may be larger than four bytes times
            // the width.
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
                ++counts[uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16];
        }
        pixels = desc.Width * desc.Height;
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    if (back)
        back->Release();
    // With 76,800 pixels (320 x 240) of which 70,000 share one colour, the result is 6,800. A
    // frame of a single colour gives 0, and so does a failed readback, since both numbers are then
    // still 0.
    uint32_t background = 0;
    for (const auto& [colour, count] : counts)
        background = std::max(background, count);
    return pixels - background;
}

void LookAtMeadow(ZP_GRAPHICS& graphics)
{
    // The whole meadow in view from above its middle.
    graphics.SetCameraLookAt(Vector3(56.0f, 150.0f, 20.0f), Vector3(56.0f, 0.0f, 65.0f), Vector3(0.0f, 1.0f, 0.0f));
}

// With upload, each round first drops the blades from the device, so Render has to write them
// again; without it, the untimed first frame has already placed them and the rounds only draw.
void GrassUploadAndDraw(benchmark::State& state, bool upload)
{
    WithGraphicsService(state, GlOptions(), [&](ZP_GRAPHICS& graphics) {
        // The distance is a global shared with the other cases, so the early return and the normal
        // end both restore it.
        const float saved = GrassVisibilityDistance;
        GrassVisibilityDistance = 400.0f;
        Meadow meadow;
        if (!meadow.Make())
        {
            state.SkipWithError("no grass buffers or no sample grass sets");
            GrassVisibilityDistance = saved;
            return;
        }
        LookAtMeadow(graphics);
        graphics.Process(1);
        meadow.grass->Render(nullptr);
        // Read between the frame's two Process calls, after the grass has drawn and before the
        // frame is closed.
        state.counters["covered"] = double(GrassCoveredPixels(graphics.GetDevice()));
        graphics.Process(2);
        uint32_t drawn = 0;
        for (auto _ : state)
        {
            if (upload)
            {
                // Every blade goes back to memory only, as after a device loss.
                state.PauseTiming();
                // Lost comes before restored, and both run with the clock stopped, so that the
                // timing holds the upload made by the next Render but not this bookkeeping.
                meadow.grass->OnDeviceLost();
                meadow.grass->OnDeviceRestored();
                state.ResumeTiming();
            }
            graphics.Process(1);
            meadow.grass->Render(nullptr);
            // Overwritten each round, so the counter shows the blades of the last frame, not a
            // sum.
            drawn = meadow.grass->GetBladesDrawn();
            graphics.Process(2);
            FinishGlDevice(graphics.GetDevice());
        }
        state.counters["blades"] = double(drawn);
        GrassVisibilityDistance = saved;
    });
}

void GrassUpload60000(benchmark::State& state)
{
    GrassUploadAndDraw(state, true);
}

void GrassDraw60000(benchmark::State& state)
{
    GrassUploadAndDraw(state, false);
}

// The same vertex layout as the grass's.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
    {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 20, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// Fills the slots and their indices.
void FillGrassFloorBuffers(IDirect3DVertexBuffer9* vertices, IDirect3DIndexBuffer9* indices, uint32_t vertexBytes)
{
    void* data = nullptr;
    // No-overwrite promises that no pending draw still reads these vertices; the timed loop keeps
    // that promise by finishing each frame before the next fill. The lock spans the whole buffer
    // but only kBlades * 4 vertices are written, so kGrassSlots must not be less than kBlades.
    if (vertices->Lock(0, vertexBytes, &data, D3DLOCK_NOOVERWRITE) >= 0 && data)
    {
        GrassVertex* v = static_cast<GrassVertex*>(data);
        for (uint32_t i = 0; i < kBlades * 4; ++i)
        {
            // i >> 2 is the blade and i & 3 its corner. Blades stand half a unit apart in rows of
            // 240: blade 241 is at x 0.5, z 0.5, and 60,000 blades fill 250 rows.
            v[i].x = float((i >> 2) % 240) * 0.5f;
            v[i].z = float((i >> 2) / 240) * 0.5f;
            std::memset(v[i].colour0, 128, 4);
            std::memset(v[i].colour1, 127, 4);
            v[i].indices[0] = uint8_t(i & 3);
            v[i].indices[1] = 16;
            v[i].indices[2] = 0;
            v[i].indices[3] = 0;
            v[i].impulseTime = -1000.0f;
        }
        vertices->Unlock();
    }
    // Six 4-byte indices make 24 bytes a blade. Discard gives up the old contents, so every index
    // the draw reads has to be written again here.
    if (indices->Lock(0, kBlades * 24, &data, D3DLOCK_DISCARD) >= 0 && data)
    {
        uint32_t* out = static_cast<uint32_t*>(data);
        for (uint32_t b = 0; b < kBlades; ++b, out += 6)
        {
            // Two triangles share the edge between corners 1 and 2: blade 2 starts at vertex 8 and
            // gets 8, 9, 10 and 9, 11, 10, both wound the same way.
            const uint32_t f = b * 4;
            out[0] = f;
            out[1] = f + 1;
            out[2] = f + 2;
            out[3] = f + 1;
            out[4] = f + 3;
            out[5] = f + 2;
        }
        indices->Unlock();
    }
}

// With refill, every frame fills the buffers before it draws them; without,
// they are filled once before the timing.
void GrassFloor60000(benchmark::State& state, bool refill)
{
    WithGraphicsService(state, GlOptions(), [&](ZP_GRAPHICS& graphics) {
        IDirect3DDevice9* device = graphics.GetDevice();
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        // Sized by the grass's slot count, not by the 60,000 blades drawn, to match the size of
        // the grass's own buffers.
        const uint32_t vertexBytes = kGrassSlots * 4 * sizeof(GrassVertex);
        const uint32_t indexBytes = kGrassSlots * 6 * 4;
        graphics.CreateVertexBuffer(vertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, vertices,
                                    __FILE__, __LINE__);
        graphics.CreateIndexBuffer(indexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT,
                                   indices, __FILE__, __LINE__);
        // One frame of the meadow's own grass leaves its constants (camera,
        // sprite corners and axes, wind, colour) and its textures on the
        // device; the floor's blades are drawn under them.
        const float saved = GrassVisibilityDistance;
        GrassVisibilityDistance = 400.0f;
        Meadow meadow;
        const bool made = meadow.Make();
        LookAtMeadow(graphics);
        if (made)
        {
            graphics.Process(1);
            meadow.grass->Render(nullptr);
            graphics.Process(2);
        }
        // GetTexture adds a reference to each texture it returns, which the loop after the drawing
        // gives back. An unused stage leaves its entry null.
        IDirect3DBaseTexture9* textures[2] = {};
        for (uint32_t stage = 0; stage < 2 && device; ++stage)
            device->GetTexture(stage, &textures[stage]);
        ShaderProgram* vs = graphics.LoadVertexShader("System\\Shaders\\GrassVS.fx", "");
        ShaderProgram* ps = graphics.LoadPixelShader("System\\Shaders\\GrassPS.fx", "");
        ZPVertexDecl declaration;
        declaration.Create(kElements);
        // All that the drawing needs is tested in one place, and a failure falls through to the
        // cleanup below instead of returning early.
        if (!made || !device || !vertices || !indices || !vs || !ps || !declaration.GetDeclaration())
            state.SkipWithError("no meadow, buffers, programs or declaration");
        else
        {
            // Sets programs, textures, declaration and buffers anew on each call, because it
            // clears the programs at its end and cannot count on state from the frame before.
            auto draw = [&]() {
                graphics.SetVertexShader(vs);
                graphics.SetPixelShader(ps);
                for (uint32_t stage = 0; stage < 2; ++stage)
                    device->SetTexture(stage, textures[stage]);
                declaration.Apply();
                device->SetIndices(indices);
                device->SetStreamSource(0, vertices, 0, sizeof(GrassVertex));
                graphics.BeginTechnique("HexmapGrass", -1);
                // Two triangles a blade, 120,000 in all, read from the first 360,000 indices; the
                // slots past kBlades are never indexed.
                graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kGrassSlots * 4, 0, kBlades * 2);
                graphics.EndTechnique("HexmapGrass", -1);
                graphics.SetVertexShader(nullptr);
                graphics.SetPixelShader(nullptr);
            };
            // Needed with and without refill: the untimed frame that counts pixels draws from it,
            // and without refill it is the only fill.
            FillGrassFloorBuffers(vertices, indices, vertexBytes);
            graphics.Process(1);
            draw();
            state.counters["covered"] = double(GrassCoveredPixels(device));
            graphics.Process(2);
            for (auto _ : state)
            {
                graphics.Process(1);
                if (refill)
                    FillGrassFloorBuffers(vertices, indices, vertexBytes);
                draw();
                graphics.Process(2);
                FinishGlDevice(device);
            }
        }
        for (IDirect3DBaseTexture9* texture : textures)
            if (texture)
                texture->Release();
        GrassVisibilityDistance = saved;
        device = graphics.GetDevice();
        if (device)
        {
            // The buffers come off the device before they are released, so that no binding refers
            // to them afterwards.
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
        }
        graphics.ReleaseVertexBuffer(vertices);
        graphics.ReleaseIndexBuffer(indices);
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
    });
}

void FillAndDrawFloor60000(benchmark::State& state)
{
    GrassFloor60000(state, true);
}

void DrawFloor60000(benchmark::State& state)
{
    GrassFloor60000(state, false);
}

} // namespace

BENCHMARK(GrassUpload60000)->Name("HexGrass/Draw60000/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(FillAndDrawFloor60000)->Name("HexGrass/Draw60000/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(GrassDraw60000)->Name("HexGrass/DrawResident60000/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(DrawFloor60000)->Name("HexGrass/DrawResident60000/floor")->Unit(benchmark::kMillisecond);
