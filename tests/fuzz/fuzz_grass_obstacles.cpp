// Reads any bytes as a grass-obstacle file: a file that loads gives every
// record it names (or none for a broken one) without reading past its end; a
// raster holds exactly width x height bytes, a distance lies in 0..1, and a
// file that does not load leaves no table.
#include "fuzz_registry.h"
#include "hexmap/zp_hexmap_obstacles.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz_grass_obstacles {

int TestOneInput(const uint8_t* data, size_t size)
{
    GrassObstacleTable table;
    const bool loaded = table.LoadGrassObstacles(std::vector<uint8_t>(data, data + size));
    if (loaded != table.IsOpen())
        std::abort();
    if (!loaded)
    {
        if (table.GetMeshRecordCount() != 0 || table.GetGroupRecordCount() != 0 || !table.GetNames().empty())
            std::abort();
        return 0;
    }
    // Every mesh record, probed at points around its raster.
    for (uint32_t i = 0; i < table.GetMeshRecordCount() && i < 64; ++i)
    {
        auto entry = table.ReadMeshRecord(i);
        if (!entry)
            continue;
        if (entry->HasData() && entry->raster.size() != size_t(entry->width) * entry->height)
            std::abort();
        if (entry->raster.size() > size)
            std::abort();
        for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 2.0f})
        {
            const float x = entry->originX + t * float(entry->width) * entry->cellSize;
            const float z = entry->originZ + t * float(entry->height) * entry->cellSize;
            const float d = entry->GetDistance(x, z);
            if (!(d >= 0.0f && d <= 1.0f))
                std::abort();
        }
    }
    for (uint32_t i = 0; i < table.GetGroupRecordCount() && i < 64; ++i)
        if (auto outline = table.ReadGroupRecord(i); outline && size_t(outline->points.GetCount()) * 12 > size)
            std::abort();
    // Requests by name agree with the records they point at.
    uint32_t asked = 0;
    for (const auto& [name, index] : table.GetNames())
    {
        if (++asked > 64)
            break;
        const GrassObstacleIndex* found = table.Find(name.c_str());
        auto entry = table.AttachToMesh(name.c_str());
        if (entry && (!found || found->mesh < 0 || uint32_t(found->mesh) >= table.GetMeshRecordCount()))
            std::abort();
        auto outline = table.AttachToGroup(name.c_str());
        if (outline && (!found || found->group < 0 || uint32_t(found->group) >= table.GetGroupRecordCount()))
            std::abort();
    }
    return 0;
}

} // namespace fuzz_grass_obstacles

ZP_FUZZ_TARGET(fuzz_grass_obstacles)
