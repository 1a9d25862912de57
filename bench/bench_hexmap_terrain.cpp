// The hex map's meshes: the full rebuild of a 128 x 128 map with objects on
// the null device (terrain blocks, collision, borders and shore groups), and
// the map's device resources made again once the shaders are compiled. The
// terrain blocks of the same map built alone (Hexmap/TerrainBlocks128/engine:
// each paint set's cells of each block through the map's block builder, the
// raised land made flat)
// beside their floor: the same cells' hexes (a centre and six corners, six
// triangles) written straight into a vertex and an index buffer per block.
#include "bench_graphics_service.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "graphics/zp_graphics.h"

#include "hexmap/zp_hexmap_terrain.h"
#include "platform/d3d9/d3d9.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Times the building of a hex map's meshes on the null device, so the results hold processor work
// and no drawing. The helpers stack up: MakeMap paints the cells, MakeFlatMap levels the land and
// rebuilds, and TerrainBlockLists then sorts the cells by the block numbers they carry. The block
// builder and its plain floor both walk those lists, and each reports the vertices of one round,
// so that their outputs can be compared.
constexpr uint32_t kSide = 128;

// The order of the two objects matters: MakeMap stores 0 for a rock and 1 for a bridge.
const char* kConfig = "paintset dwarves { paintset_texture \"d.t\" }\n"
                      "hexmap_object \"rock\" { pass }\n"
                      "hexmap_object \"bridge\" { keep_land_nodes }\n";

// Bands of every land kind, a rock on every 11th cell and a bridge on every 13th.
void MakeMap(ZPHexmap& map)
{
    std::string text = kConfig;
    ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    // Set 5 is the highest the bands below produce, so one of the six kinds is raised; MakeFlatMap
    // clears this again.
    map.config.paintSets[5].raisedGround = 1;
    map.SetSize(kSide, kSide);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        ZPHexCell& c = map.cells[i];
        // Bands are 16 columns wide and shift by one kind every 32 rows. Cell 4200 is column 104,
        // row 32: 6 + 1 = 7, which wraps to kind 1.
        c.paintSet = int32_t((i % kSide / 16 + i / kSide / 32) % 6);
        // The rock is tested first, so a cell that is a multiple of both, such as 0 or 143, gets a
        // rock.
        if (i % 11 == 0)
            c.objectType = 0;
        else if (i % 13 == 0)
            c.objectType = 1;
    }
}

void HexmapRebuild128(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        MakeMap(map);
        for (auto _ : state)
        {
            // MakeMap only paints the cells and leaves this call to the loop, so the set-up stays
            // out of the timing.
            map.Rebuild();
            benchmark::DoNotOptimize(map.terrain.get());
        }
    });
}

void HexmapDeviceResourcesWarm(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        // Compiled once; every round then takes the programs from the cache.
        HexDeviceResources warm;
        // Made before the clock starts, and alive until the loop is over. A failure here skips the
        // case.
        if (!warm.Create())
        {
            state.SkipWithError("the device resources cannot be made");
            return;
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(map.CreateDeviceResources());
    });
}

// The same map with every land flat (no raised ground), rebuilt once.
void MakeFlatMap(ZPHexmap& map)
{
    MakeMap(map);
    map.config.paintSets[5].raisedGround = 0;
    // Runs after the flag is cleared, so that the blocks are built flat. Its results are needed by
    // what follows: the lists read each cell's block, and the engine case writes into map.terrain.
    map.Rebuild();
}

// The cells of each paint set in each block, as the rebuild lists them.
struct TerrainBlockLists
{
    explicit TerrainBlockLists(const ZPHexmap& map)
    {
        for (uint32_t i = 0; i < map.cells.GetCount(); ++i)
        {
            const ZPHexCell& c = map.cells[i];
            // Cells without a valid block or paint set are left out. The sign is tested before the
            // cast, since a negative set would turn into a huge unsigned number.
            if (c.block < kHexBlockSlots && c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT)
                lists[c.paintSet][c.block].push_back(i);
        }
    }
    std::vector<uint32_t> lists[HEX_PAINT_SET_COUNT][kHexBlockSlots];
};

void HexmapTerrainBlocks128(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        MakeFlatMap(map);
        // Sorted once outside the clock; neither the engine case nor its floor pays for it.
        const TerrainBlockLists cells(map);
        uint32_t vertices = 0;
        for (auto _ : state)
        {
            // Reset each round, so the counter holds the vertices of one whole build however many
            // rounds are run.
            vertices = 0;
            for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
                for (uint32_t b = 0; b < kHexBlockSlots; ++b)
                {
                    const std::vector<uint32_t>& list = cells.lists[set][b];
                    HexTerrainBlock& block = map.terrain->blocks[set][b];
                    // Rebuilds the block in place. Empty lists are passed on too, where the floor
                    // skips them.
                    map.BuildTerrainBlock(list.data(), uint32_t(list.size()), block, 0.0f, nullptr);
                    vertices += block.buffers.vertexCount;
                }
        }
        state.counters["vertices"] = double(vertices);
    });
}

// One block's buffers as the floor keeps them.
struct FloorBlockBuffers
{
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // Either pointer may be null, as for a block without cells. Clearing both makes a second call
    // harmless, which the floor relies on when it releases before each build and again at the end.
    void Release()
    {
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        vertices = nullptr;
        indices = nullptr;
    }
};

void HexmapTerrainBlocks128Plain(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS& graphics) {
        ZPHexmap map;
        MakeFlatMap(map);
        const TerrainBlockLists cells(map);
        IDirect3DDevice9* device = graphics.GetDevice();
        const float s = map.hexSize;
        // Corner offsets in half steps: x in halves of the hex size, z in halves of the size times
        // the square root of 3. Corner 1 is thus (s / 2, 0.866 s), at distance s from the centre
        // like the others. Whole numbers let neighbouring hexes reach exactly the same position
        // for a shared corner.
        const int32_t cornerX[6] = {2, 1, -1, -2, -1, 1};
        const int32_t cornerZ[6] = {0, 1, 1, 0, -1, -1};
        std::vector<FloorBlockBuffers> buffers(size_t(HEX_PAINT_SET_COUNT) * kHexBlockSlots);
        uint32_t vertices = 0;
        for (auto _ : state)
        {
            vertices = 0;
            for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
                for (uint32_t b = 0; b < kHexBlockSlots; ++b)
                {
                    const std::vector<uint32_t>& list = cells.lists[set][b];
                    FloorBlockBuffers& out = buffers[size_t(set) * kHexBlockSlots + b];
                    // Last round's buffers go first, inside the timing and before the empty test,
                    // so that creation never overwrites a live pointer.
                    out.Release();
                    if (list.empty())
                        continue;
                    const uint32_t count = uint32_t(list.size()) * 7;
                    // The highest index is count - 1 and must fit in 16 bits: 9,362 cells give
                    // 65,534 vertices and short indices, one cell more gives 65,541 and long ones.
                    const bool small = count < 65536;
                    void* vp = nullptr;
                    void* ip = nullptr;
                    // The tests stop at the first failure, so no lock is tried on a buffer that
                    // was not made. Each cell takes 18 indices: 100 cells need 3,600 bytes when
                    // short, 7,200 when long.
                    if (FAILED(device->CreateVertexBuffer(count * sizeof(HexTerrainVertex), D3DUSAGE_WRITEONLY, 0,
                                                          D3DPOOL_MANAGED, &out.vertices, nullptr)) ||
                        FAILED(device->CreateIndexBuffer(uint32_t(list.size()) * 18 * (small ? 2 : 4),
                                                         D3DUSAGE_WRITEONLY, small ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                                         D3DPOOL_MANAGED, &out.indices, nullptr)) ||
                        FAILED(out.vertices->Lock(0, 0, &vp, 0)) || FAILED(out.indices->Lock(0, 0, &ip, 0)))
                    {
                        state.SkipWithError("no block buffers");
                        return;
                    }
                    auto* v = static_cast<HexTerrainVertex*>(vp);
                    // Both pointers view the same locked memory; only the one that fits the chosen
                    // index format is written through.
                    auto* i16 = static_cast<uint16_t*>(ip);
                    auto* i32 = static_cast<uint32_t*>(ip);
                    // Starts inside out, so the first vertex sets both ends.
                    Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
                    uint32_t first = 0;
                    for (uint32_t cell : list)
                    {
                        const ZPHexCell& c = map.cells[cell];
                        const uint32_t col = cell % map.width, row = cell / map.width;
                        // Step -1 writes the centre and steps 0 to 5 the corners, so each cell
                        // fills seven vertices in a row from first.
                        for (int32_t k = -1; k < 6; ++k, ++v)
                        {
                            const float x = k < 0 ? c.center[0] : float(int32_t(3 * col) + cornerX[k]) * s * 0.5f;
                            // Odd columns sit half a row further along z. With s = 1, corner 0 of
                            // column 1, row 0 is at x 2.5, z 0.866. The casts to signed keep the
                            // negative offsets of column 0 and row 0 from wrapping round.
                            const float z = k < 0 ? c.center[2]
                                                  : float(int32_t((col & 1) + 2 * row) + cornerZ[k]) * s * 1.7320508f * 0.5f;
                            *v = HexTerrainVertex{{x, 0.0f, z}, {0.0f, 1.0f, 0.0f}, 0xFFFFFFFFu,
                                                  k < 0 ? 0.0f : 1.0f, {x / s, z / s}};
                            lo = Vector3(std::min(lo.x, x), 0.0f, std::min(lo.z, z));
                            hi = Vector3(std::max(hi.x, x), 0.0f, std::max(hi.z, z));
                        }
                        for (uint32_t k = 0; k < 6; ++k)
                        {
                            // Centre, corner k and the corner before it; adding 5 modulo 6 steps
                            // back without going negative. For first = 7 and k = 0 this gives 7,
                            // 8, 13.
                            const uint32_t corners[3] = {first, first + 1 + k, first + 1 + (k + 5) % 6};
                            for (uint32_t index : corners)
                                if (small)
                                    *i16++ = uint16_t(index);
                                else
                                    *i32++ = index;
                        }
                        first += 7;
                    }
                    out.vertices->Unlock();
                    out.indices->Unlock();
                    // Nothing else reads the bounds, so this keeps the compiler from dropping the
                    // work on hi.
                    benchmark::DoNotOptimize(hi);
                    vertices += count;
                }
        }
        // The buffers of the last round are still held here and are released while the device
        // exists.
        for (FloorBlockBuffers& out : buffers)
            out.Release();
        state.counters["vertices"] = double(vertices);
    });
}

} // namespace

BENCHMARK(HexmapTerrainBlocks128)->Name("Hexmap/TerrainBlocks128/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapTerrainBlocks128Plain)->Name("Hexmap/TerrainBlocks128/floor")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapRebuild128)->Name("Hexmap/Rebuild128")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapDeviceResourcesWarm)->Name("Hexmap/CreateDeviceResourcesWarm")->Unit(benchmark::kMicrosecond);
