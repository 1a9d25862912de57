// Builds a hex map from a loaded block: the input gives the map's size and,
// cell by cell, its object, paint set, tile and grass bytes (then object
// angles), which become the block's per-hex data; the map reads it with a
// configuration of meshed water, scene-model and tiled objects on the null
// device, builds its cells, terrain, paint-set meshes, water and object
// groups, then rebuilds, steps and answers ray and cell questions. Every
// cell keeps its block and centre.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_block.h"
#include "hexmap/zp_hexmap_config.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <string>

namespace fuzz_hexmap_build {

namespace {

const char kConfig[] =
    "paintset neutral { paintset_texture \"n.t\" }\n"
    "paintset empire { paintset_texture \"e.t\" }\n"
    "paintset legions { paintset_shader_am }\n"
    "paintset elves { }\n"
    "paintset undead { }\n"
    "paintset dwarves { }\n"
    "paintset river { water paintset_mesh \"box\" paintset_mesh \"plane\" paintset_mesh \"sphere\" "
    "paintset_mesh \"box\" paintset_mesh \"missing.g\" }\n"
    "paintset sea { water paintset_mesh \"plane\" paintset_mesh \"box\" }\n"
    "hexgroup \"roads\" { roadtiles tile 0, 1 tile 2, 3 }\n"
    "hexmap_object \"house\" { container paintset all, \"house.scene\" }\n"
    "hexmap_object \"gate\" { reference_object pass keep_land_nodes paintset all, \"plane\" }\n"
    "hexmap_object \"rock\" { nohide paintset all, \"sphere\" paintset sea, \"box\" }\n"
    "hexmap_object \"tree\" { tree invisible underground lockpaintset elves paintset elves, \"box\" }\n"
    "hexmap_object \"cliff\" { clifftiles lock_ps_by_object_node tile \"box\" tile \"plane\" pass "
    "paintset all, \"box\" }\n"
    "hexmap_object \"bridge\" { bridge pass allow_land_transfer paintset river, \"plane\" }\n"
    "hexmap_object \"moorage\" { moorage draw_water paintset all, \"box\" }\n"
    "hexmap_object \"sea_rock\" { water lockpaintset sea paintset sea, \"sphere\" }\n"
    "hexmap_object \"pool\" { water clifftiles tile \"box\" }\n"
    "hexgrass \"meadow\" { }\n"
    "hexgrass \"reeds\" { }\n";
constexpr uint32_t kTypes = 9;

const char kHouse[] = "group \"Scene Root\" \n{\n\tdwflags 1\n\tchild gobj \"walls\" \n{\n\tdwflags 1\n"
                      "\tmesh_lods 1\n\t\"box\" 0 0.000000\n\tcoords 0,0,0,0,0,0\n}\n}\n";

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Raw(const std::string& bytes)
{
    std::string out = "@ ";
    const uint32_t n = uint32_t(bytes.size());
    for (int k = 0; k < 4; ++k)
        out += char((n >> (8 * k)) & 0xFF);
    return out + bytes;
}

class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next(uint8_t missing)
    {
        return m_at < m_size ? m_data[m_at++] : missing;
    }
    bool Left() const { return m_at < m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The block after the class word, from the input.
std::string Block(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    const uint32_t w = 1 + in.Next(7) % 20, h = 1 + in.Next(5) % 14;
    const uint8_t flags = in.Next(0);
    std::string block = "\"map\" {\r\n";
    if (flags & 1)
        block += "hex_waterlevel " + std::to_string(int(int8_t(in.Next(0))) / 8.0) + ";\r\n";
    block += "mapdata " + std::to_string(w) + "," + std::to_string(h) + " \r\n";
    if (flags & 2)
        block += "object_decode_table 9 \r\n\"pool\" \"sea_rock\" \"moorage\" \"bridge\" \"cliff\" \"tree\" "
                 "\"rock\" \"gate\" \"house\" \r\n";
    const bool word = (flags & 4) != 0;
    std::string objects, paint, tiles, grass;
    for (uint32_t i = 0; i < w * h; ++i)
    {
        // Mostly types and paint sets of the configuration, now and then any byte.
        const uint8_t o = in.Next(0xFF);
        const uint8_t object = o < 0x80 ? uint8_t(o % kTypes) : o;
        objects += char(object);
        if (word)
            objects += char(object == 0xFF ? 0xFF : 0);
        const uint8_t p = in.Next(0);
        paint += char(p < 0xC0 ? p % 8 : p);
        for (int k = 0; k < 4; ++k)
            tiles += char(in.Next(0));
        grass += char(in.Next(0xFF));
    }
    block += word ? "hex_objects_word \r\n" : "hex_objects \r\n";
    block += Raw(objects) + "hex_paintset \r\n" + Raw(paint) + "hex_tiles \r\n" + Raw(tiles);
    block += "\r\nhex_grass_sets \"meadow\" \"reeds\" ;\r\nhex_grass \r\n" + Raw(grass) + "\r\n";
    for (int lines = 0; lines < 16 && in.Left(); ++lines)
    {
        const uint32_t cell = in.Next(0);
        const int32_t angle = int8_t(in.Next(0));
        block += "obj_angle " + std::to_string(cell) + "," + std::to_string(angle) + " \r\n";
    }
    return block + "}\r\n";
}

void Read(ZPHexmap& map, const std::string& block)
{
    ZP_PARSER parser(true);
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(block.c_str(), int32_t(block.size()));
    CDynamicArray<GoLinkRecord> links;
    map.ReadFromScript(map.uid, parser, links, nullptr);
}

void CheckCells(const ZPHexmap& map)
{
    Check(map.cells.GetCount() == map.width * map.height);
    for (uint32_t i = 0; i < map.cells.GetCount(); ++i)
    {
        Vector3 centre;
        Check(map.GetCellCenter(i, centre));
        Check(map.GetCell(i).block < kHexBlockSlots);
    }
}

void Exercise(ZPHexmap& map)
{
    CheckCells(map);
    map.Rebuild();
    map.RebuildPaintSetMeshBlocks();
    map.RebuildCellLinks();
    CheckCells(map);
    for (int step = 0; step < 3; ++step)
        map.Step(0.05f);
    const uint32_t count = map.cells.GetCount();
    for (uint32_t i = 0; i < count; i += 1 + count / 8)
    {
        Vector3 centre;
        map.GetCellCenter(i, centre);
        const Vector3 above(centre.x, centre.y + 50.0f, centre.z), below(centre.x, centre.y - 50.0f, centre.z);
        Vector3 hit;
        map.GroundRayTest(above, below, &hit);
        int32_t cell = -1;
        if (map.CellUnderRay(above, below, cell))
            Check(cell >= 0 && uint32_t(cell) < count);
    }
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_hexmap_build");
    static const ZPHexmapConfig config = [] {
        const std::string house = graphics.Folder().File("house.scene");
        FILE* out = std::fopen(house.c_str(), "wb");
        Check(out != nullptr);
        std::fputs(kHouse, out);
        std::fclose(out);
        ZPHexmapConfig read;
        ReadHexmapIni(read, kConfig, int32_t(sizeof kConfig - 1), "hexmap.ini");
        return read;
    }();
    if (size > 4096)
        return 0;
    const std::string block = Block(data, size);
    // One geometry service, scene and map for the run: each input loads the
    // map from the configuration as read and clears it again. Their ids go
    // to the kernel's id table, the one the graphics service's textures are
    // registered in and looked up through: a table of the target's own in
    // its place would leave every texture's id unknown, so each bind made
    // the texture again and none was ever released.
    static ZP_GEOMETRY geometry;
    static ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    static ZP_SCENE scene;
    static ScopedGlobal<ZP_SCENE> useScene(g_scene, &scene);
    static ZPHexmap* const map = [] {
        scene.Start();
        ZPUID id;
        Check(scene.CreateObject("ZPHexmap", id, nullptr));
        auto* made = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(id));
        Check(made != nullptr);
        return made;
    }();
    map->config = config;
    Read(*map, block);
    Exercise(*map);
    // What the load built goes again before the input ends, as when the
    // game leaves a map: an input gives back what it took, so libFuzzer's
    // leak check (made after any input whose allocations and frees differ)
    // is not run after every one.
    map->ClearContent();
    map->DeleteSpotSources();
    map->config = ZPHexmapConfig();
    return 0;
}

} // namespace fuzz_hexmap_build

ZP_FUZZ_TARGET(fuzz_hexmap_build)
