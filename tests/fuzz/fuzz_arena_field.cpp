// Reads the input's text (up to its first NUL) as the arena list of the hex
// map configuration (arena zones, group ratios, power-node terrains and
// limits, object types with their zone references), and the bytes after it
// as the field to furnish: the map's size, the paint set, the ratio and test
// settings, the stream's seed, the key and kept cells and the objects already
// standing. One map is furnished twice from the same seed: both give the
// same placements, every placement is a configured type on a cell of the map
// that is neither a key nor a kept cell, and the scheme text of the layout
// is composed.
#include "fuzz_registry.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_random.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fuzz_arena_field {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Markers on the row of the object's cell, one of them off the map, as a
// placed object's locators give them.
class RowMarkers : public HexMarkerSource
{
public:
    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override
    {
        if (map.GetCell(cell).objectType % 3 != 0)
            return;
        for (int32_t dx : {0, 1, -1})
        {
            HexMarker& m = out.AddNew();
            Vector3 centre;
            const int64_t at = int64_t(cell) + dx;
            m.position = at >= 0 && map.GetCellCenter(uint32_t(at), centre) ? centre : Vector3(-1000.0f, 0.0f, -1000.0f);
        }
    }
};

int32_t g_maxPowerNodes = 0;
CString g_namePowerNode;

ZP_SCRIPT_VALUE* Setting(const char* name)
{
    ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    return FindGlobalVariable(table, name) >= 0 ? GetGlobalVariable(table, name) : nullptr;
}

void RegisterSettings()
{
    ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    if (FindGlobalVariable(table, "ArenaTestMaxPowerNodes") < 0)
        RegisterGlobalVariable(table, "ArenaTestMaxPowerNodes", GLOBAL_CODE_INT_REF, &g_maxPowerNodes, 1, 1, 0);
    if (FindGlobalVariable(table, "ArenaTestNamePowerNode") < 0)
        RegisterGlobalVariable(table, "ArenaTestNamePowerNode", GLOBAL_CODE_STRING_REF, &g_namePowerNode, 1, 1, 0);
}

class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next(uint8_t missing) { return m_at < m_size ? m_data[m_at++] : missing; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Field
{
    uint32_t w = 0, h = 0;
    int32_t paintSet = 0;
    uint32_t seed = 0;
    std::vector<int32_t> objects;
    CDynamicArray<uint32_t> keyCells, keptCells;
};

Field ReadField(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    Field f;
    f.w = 1 + in.Next(15) % 12;
    f.h = 1 + in.Next(11) % 10;
    const uint8_t paint = in.Next(3);
    f.paintSet = paint < 0xF0 ? int32_t(paint % 9) - 1 : int32_t(int8_t(paint));
    Setting("ArenaRandomObjectRatioPerHex")->SetInt(int32_t(int8_t(in.Next(10))));
    Setting("ArenaTestMaxPowerNodes")->SetInt(int32_t(int8_t(in.Next(0))) / 16);
    Setting("ArenaTestNamePowerNode")->SetFromText(in.Next(0) & 1 ? "power_elves" : "");
    f.seed = in.Next(1) | uint32_t(in.Next(0)) << 8;
    const uint32_t count = f.w * f.h;
    auto cell = [&] {
        const uint32_t v = in.Next(0) | uint32_t(in.Next(0)) << 8;
        return v < 0xF000 ? v % count : v;
    };
    const uint32_t keys = in.Next(2) % 6, kept = in.Next(1) % 6;
    for (uint32_t k = 0; k < keys; ++k)
        f.keyCells.Add(cell());
    for (uint32_t k = 0; k < kept; ++k)
        f.keptCells.Add(cell());
    f.objects.assign(count, -1);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t o = in.Next(0xFF);
        f.objects[i] = o < 0x10 ? int32_t(o) : -1;
    }
    return f;
}

std::vector<HexArenaPlacement> Furnish(ZPHexmap* map, const ZPHexmapConfig& config, const Field& f,
                                       RowMarkers& markers, std::string* scheme)
{
    map->config = config;
    map->hexSize = 1.0f;
    map->SetSize(f.w, f.h);
    map->markers = &markers;
    map->arenaFileName = "Arenas\\arena_back_land_elves_01_noon";
    map->arenaLayout.RemoveAll();
    for (uint32_t i = 0; i < map->cells.GetCount(); ++i)
    {
        map->cells[i].objectType = f.objects[i] < int32_t(config.objectTypes.GetCount()) ? f.objects[i] : -1;
        map->cells[i].savedPaintSet = int32_t(i % 9) - 1;
    }
    map->RebuildCellLinks();
    RANDOM random("arena");
    random.Sync(f.seed);
    CDynamicArray<HexArenaPlacement> out;
    HexArenaReport report;
    map->GenerateArenaField(random, out, f.keyCells, f.keptCells, f.paintSet, &report);
    std::vector<HexArenaPlacement> placed(out.begin(), out.end());
    for (const HexArenaPlacement& p : placed)
    {
        Check(p.cell >= 0 && uint32_t(p.cell) < map->cells.GetCount());
        Check(p.type >= 0 && uint32_t(p.type) < config.objectTypes.GetCount());
        for (uint32_t k : f.keyCells)
            Check(uint32_t(p.cell) != k);
        for (uint32_t k : f.keptCells)
            Check(uint32_t(p.cell) != k);
    }
    if (scheme)
    {
        HexArenaSchemeName name;
        if (ParseArenaSchemeName(map->arenaFileName.GetText(), name))
            *scheme = ComposeArenaScheme(name, map->arenaLayout.GetData(), map->arenaLayout.GetCount());
    }
    return placed;
}

bool Same(const std::vector<HexArenaPlacement>& a, const std::vector<HexArenaPlacement>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].cell != b[i].cell || a[i].type != b[i].type || a[i].angle != b[i].angle ||
            a[i].paintSet != b[i].paintSet)
            return false;
    return true;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static ZP_COMPILER compiler;
    static ZP_CPU kernel{&compiler};
    static ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    static const bool registered = (RegisterSettings(), true);
    (void)registered;
    if (size > 0x4000)
        return 0;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = nul ? size_t(nul - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textSize);
    ZPHexmapConfig config;
    ReadHexmapIni(config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    const Field field = nul ? ReadField(nul + 1, size - textSize - 1) : ReadField(nullptr, 0);
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    // One map furnished twice: a map of its own for each furnishing would
    // allocate and clear a second terrain record, half a megabyte, an input.
    const auto map = std::make_unique<ZPHexmap>();
    RowMarkers markers;
    std::string scheme;
    const auto first = Furnish(map.get(), config, field, markers, &scheme);
    const auto second = Furnish(map.get(), config, field, markers, nullptr);
    Check(Same(first, second));
    return 0;
}

} // namespace fuzz_arena_field

ZP_FUZZ_TARGET(fuzz_arena_field)
