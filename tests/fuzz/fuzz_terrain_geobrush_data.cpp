// Reads any input as a tile terrain's block of the scene text whose
// geometry-brush set holds two entries with three copies each: the
// geobrush_data entries replace the copies of an entry or are refused, and a
// refusal keeps the entry's copies whole. The written block reads back into
// a terrain with the same set to the same copies, byte for byte.
#include "fuzz_registry.h"
#include "terrain/tile_terrain_world.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace fuzz_terrain_geobrush_data {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void FillSet(ZPTerrain& t)
{
    t.geobrushLibrary.RemoveAll();
    for (const char* name : {"rocks", "shrubs"})
    {
        GeobrushEntry* entry = t.geobrushLibrary.Append(name);
        for (uint32_t k = 0; k < 3; ++k)
        {
            auto node = std::make_unique<GeobrushNode>();
            node->part = 1000 + k;
            node->position = Vector3(float(k), 0.0f, 1.0f);
            node->scale = Vector3(1.0f, 1.0f, 1.0f);
            entry->nodes.push_back(std::move(node));
        }
    }
}

std::vector<uint8_t> Bytes(const GeobrushEntry& entry)
{
    std::vector<uint8_t> out(entry.nodes.size() * kGeobrushNodeBytes);
    for (size_t k = 0; k < entry.nodes.size(); ++k)
    {
        Check(entry.nodes[k] != nullptr);
        WriteGeobrushNode(*entry.nodes[k], &out[k * kGeobrushNodeBytes]);
    }
    return out;
}

} // namespace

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
        FillSet(*made);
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
    Check(t.geobrushLibrary.GetCount() == 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const GeobrushEntry& entry = *t.geobrushLibrary.Get(i);
        // Either the three copies it had, untouched, or copies read whole.
        if (entry.nodes.size() == 3 && entry.nodes[0]->part == 1000)
            for (uint32_t k = 0; k < 3; ++k)
                Check(entry.nodes[k]->part == 1000 + k && entry.nodes[k]->reserved == -1);
        // A batch per patch at most.
        Check(entry.batches.size() <= size_t(t.patchesX) * t.patchesZ || entry.nodes.empty());
    }
    const std::string written = world.Write();
    Check(world.ReadSecond(written));
    for (uint32_t i = 0; i < 2; ++i)
    {
        const GeobrushEntry& a = *t.geobrushLibrary.Get(i);
        const GeobrushEntry& b = *world.second->geobrushLibrary.Get(i);
        // An entry with no copies writes nothing: the second keeps its own.
        if (!a.nodes.empty())
            Check(Bytes(a) == Bytes(b));
    }
    return 0;
}

} // namespace fuzz_terrain_geobrush_data

ZP_FUZZ_TARGET(fuzz_terrain_geobrush_data)
