// Reads any input as a tile terrain's block of the scene text (from its
// "terrain" keyword on): the map data and octree runs it holds are taken or
// refused, never read past. Whatever was read, the grid is whole (its arrays
// fit its size, the size is whole patches), answers queries anywhere, and
// its written block reads back to the same size.
#include "fuzz_registry.h"
#include "terrain/tile_terrain_world.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <utility>
#include <limits>

namespace fuzz_tile_terrain_block {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckWhole(ZPTerrain& t)
{
    Check(t.width % 16 == 0 && t.height % 16 == 0);
    Check(t.width <= kTerrainMaxCells && t.height <= kTerrainMaxCells);
    const size_t nodes = size_t(t.width + 1) * (t.height + 1);
    Check(t.nodePositions.size() == nodes);
    Check(t.nodeHeights.size() == nodes);
    Check(t.nodeNormals.size() == nodes);
    Check(t.cellRecords.size() == size_t(t.width) * t.height * 5);
    Check(t.patches.size() == size_t(t.width / 16) * (t.height / 16));
}

} // namespace

// One world for every input (a second would take over the registry): each
// input reads into a new terrain, and its written block into another.
struct FuzzWorld : TileTerrainWorld
{
    ZPUID secondId;
    ZPTerrain* second = nullptr;

    void Renew()
    {
        for (ZPUID* at : {&id, &secondId})
            if (g_objectRegistry->IsValid(*at))
                geometry.DeleteObject(*at);
        terrain = Make(id);
        second = Make(secondId);
    }
    ZPTerrain* Make(ZPUID& out)
    {
        ZPTerrain* made = nullptr;
        if (geometry.CreateObjectByType(out, int32_t(kTerrainType), "ground", nullptr))
            made = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(out));
        Check(made != nullptr);
        return made;
    }
    bool ReadSecond(const std::string& text)
    {
        std::swap(terrain, second);
        std::swap(id, secondId);
        const bool read = Read(text);
        std::swap(terrain, second);
        std::swap(id, secondId);
        return read;
    }
    ~FuzzWorld()
    {
        if (g_objectRegistry->IsValid(secondId))
            geometry.DeleteObject(secondId);
    }
};

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static FuzzWorld world;
    world.Renew();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!world.Read(text))
        return 0;
    ZPTerrain& t = *world.terrain;
    CheckWhole(t);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float points[][2] = {{0, 0}, {-1e30f, 5}, {nan, 0}, {3.5f, -7.25f}, {1e9f, 1e9f}};
    for (const auto& p : points)
    {
        const Vector3 at(p[0], 0.0f, p[1]);
        const int32_t cell = t.GetCellAtPosition(at);
        Check(cell >= -1 && cell < int32_t(t.width * t.height));
        (void)t.GetHeightAt(at);
    }
    if (t.width && t.height)
    {
        std::vector<uint32_t> path;
        if (t.FindPath(path, 0, 0, int32_t(t.width - 1), int32_t(t.height - 1)))
            Check(path.size() <= 129);
    }
    const std::string written = world.Write();
    Check(world.ReadSecond(written));
    CheckWhole(*world.second);
    Check(world.second->width == t.width && world.second->height == t.height);
    return 0;
}

} // namespace fuzz_tile_terrain_block

ZP_FUZZ_TARGET(fuzz_tile_terrain_block)
