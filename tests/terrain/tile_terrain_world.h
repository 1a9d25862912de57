#pragma once
// A tile terrain in an object registry and geometry service of its own, and
// terrain block texts for the reader.

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "terrain/zp_go_terrain.h"

#include <cstring>
#include <string>
#include <vector>

struct TileTerrainWorld
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPUID id;
    ZPTerrain* terrain = nullptr;

    TileTerrainWorld()
    {
        if (geometry.CreateObjectByType(id, int32_t(kTerrainType), "ground", nullptr))
            terrain = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(id));
    }
    ~TileTerrainWorld()
    {
        if (terrain)
            geometry.DeleteObject(id);
    }

    // A grid of w x h cells made whole as a read block makes it, with the
    // heights height(x, z) and no octree.
    template <class Heights>
    void MakeGrid(uint32_t w, uint32_t h, float cellSize, Heights height)
    {
        terrain->CreateGrid(nullptr, cellSize, w, h);
        for (uint32_t z = 0; z <= h; ++z)
            for (uint32_t x = 0; x <= w; ++x)
                terrain->nodeHeights[terrain->NodeIndex(x, z)] = height(x, z);
        terrain->RefreshTerrain();
        terrain->CompleteRead(false, true, true);
    }
    void MakeFlat(uint32_t w, uint32_t h, float cellSize)
    {
        MakeGrid(w, h, cellSize, [](uint32_t, uint32_t) { return 0.0f; });
    }

    // Reads a block text (from its "terrain" keyword on) into the terrain.
    bool Read(const std::string& text, ZPSceneReader* reader = nullptr)
    {
        ZP_PARSER parser(true);
        parser.SetLineMode(true);
        parser.AddKeyword(TKEY_TERRAIN, "terrain", "TERRAIN");
        terrain->RegisterKeywords(parser);
        parser.SetText(text.data(), int32_t(text.size()));
        if (parser.GetToken() != TKEY_TERRAIN)
            return false;
        CDynamicArray<GoLinkRecord> links;
        return terrain->ReadFromScript(id, parser, links, reader);
    }

    std::string Write()
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        terrain->WriteToScript(buffer, length, nullptr);
        std::string out(buffer ? buffer : "", length);
        MemFree(buffer);
        return out;
    }
};

// A binary run: "@ ", the count, the bytes.
inline std::string RawRun(const std::vector<uint8_t>& bytes)
{
    std::string out("@ ");
    const uint32_t n = uint32_t(bytes.size());
    for (int b = 0; b < 4; ++b)
        out += char(uint8_t(n >> (8 * b)));
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out;
}

inline std::vector<uint8_t> FloatBytes(const std::vector<float>& values)
{
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}
