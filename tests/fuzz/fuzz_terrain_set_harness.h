#pragma once
// The tile terrain's set file readers on any input: a terrain in a world of
// its own, with a folder the file service reads (a small stamp image in it),
// and the lists as a set that loads fills them.

#include "files/zp_io_service.h"
#include "fuzz/fuzz_temp_dir.h"
#include "support/log_capture.h"
#include "terrain/tile_terrain_world.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

class FuzzTerrainSets
{
public:
    FuzzTerrainSets() : m_folder("zp_fuzz_terrain_sets")
    {
        m_files = std::make_unique<ZP_IO_SERVICE>(m_folder.Path().c_str());
        g_ioService = m_files.get();
        // A 16 x 16 32-bit stamp image: 2 x 2 at the detail size of 128.
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = tga[14] = 16;
        tga[16] = 32;
        tga[17] = 0x28;
        for (int i = 0; i < 256; ++i)
            tga += std::string("\x10\x20\x30\x80", 4);
        Write("s.tga", tga.data(), tga.size());
    }
    ~FuzzTerrainSets() { g_ioService = nullptr; }

    void Write(const char* name, const void* data, size_t size)
    {
        FILE* f = std::fopen((m_folder.Path() + "/" + name).c_str(), "wb");
        if (!f)
            std::abort();
        if (size && std::fwrite(data, 1, size, f) != size)
            std::abort();
        std::fclose(f);
    }
    // A fresh terrain of 32 x 32 cells holding one brush, stamp brush and
    // cliff brush.
    ZPTerrain& Fresh()
    {
        if (m_world && m_world->terrain)
            m_world->geometry.DeleteObject(m_world->id);
        m_world.reset();
        m_world = std::make_unique<TileTerrainWorld>();
        ZPTerrain& t = *m_world->terrain;
        t.hilowParams[0] = t.hilowParams[1] = 32;
        t.hilowParams[2] = t.hilowParams[3] = 128;
        m_world->MakeFlat(32, 32, 1.0f);
        t.AddTerrainBrush("first.tga", false);
        t.LoadStampBrush("s.tga");
        t.AddCliffBrush("first");
        return t;
    }
    std::string Folder() const { return m_folder.Path(); }

private:
    FuzzTempDir m_folder;
    std::unique_ptr<ZP_IO_SERVICE> m_files;
    std::unique_ptr<TileTerrainWorld> m_world;
};

inline void FuzzSetCheck(bool condition)
{
    if (!condition)
        std::abort();
}
