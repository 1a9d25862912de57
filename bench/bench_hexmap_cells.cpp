// The hex map's cell edits on a 64 x 64 map: placing and removing a two-cell
// object (each edit rebuilds the links of every cell), the link rebuild alone,
// and building a map: reading a configuration and sizing the cells.
#include "hexmap/zp_go_hexmap.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr uint32_t kCellsMapSide = 64;

const char* kCellsConfig = "hexmap_object \"house\" { paintset all, \"house.scene\" }\n"
                           "hexmap_object \"rock\" { pass }\n"
                           "hexmap_object \"cliff\" { clifftiles tile \"a\" tile \"b\", pass }\n";

// A marker on the object's cell and one on the next row.
class TwoCellMarkers : public HexMarkerSource
{
public:
    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override
    {
        const ZPHexCell& c = map.GetCell(cell);
        HexMarker& a = out.AddNew();
        a.position = Vector3(c.center[0], 0.5f, c.center[2]);
        HexMarker& b = out.AddNew();
        b.position = Vector3(c.center[0], 0.25f, c.center[2] + map.graph.grid.rowStep);
        b.attributes = HEX_MARKER_PASS;
    }
};

void MakeMap(ZPHexmap& map, TwoCellMarkers& markers)
{
    std::string text = kCellsConfig;
    ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    map.SetSize(kCellsMapSide, kCellsMapSide);
    map.markers = &markers;
    for (uint32_t i = 0; i < map.GetCellCount(); i += 7)
        map.cells[i].objectType = int32_t(i % 3);
    map.RebuildCellLinks();
}

void SetCellObject64(benchmark::State& state)
{
    ZPHexmap map;
    TwoCellMarkers markers;
    MakeMap(map, markers);
    const uint32_t cell = 30 + 30 * kCellsMapSide;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.SetCellObject(cell, "house", 1));
        map.RemoveCellObject(cell);
    }
}

void RebuildCellLinks64(benchmark::State& state)
{
    ZPHexmap map;
    TwoCellMarkers markers;
    MakeMap(map, markers);
    for (auto _ : state)
    {
        map.RebuildCellLinks();
        benchmark::DoNotOptimize(map.graph.GetNode(0).flags);
    }
}

void Construct64(benchmark::State& state)
{
    for (auto _ : state)
    {
        ZPHexmap map;
        std::string text = kCellsConfig;
        ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map.SetSize(kCellsMapSide, kCellsMapSide);
        benchmark::DoNotOptimize(map.GetCellCount());
    }
}

} // namespace

BENCHMARK(SetCellObject64)->Name("Hexmap/SetCellObject64")->Unit(benchmark::kMicrosecond);
BENCHMARK(RebuildCellLinks64)->Name("Hexmap/RebuildCellLinks64")->Unit(benchmark::kMicrosecond);
BENCHMARK(Construct64)->Name("Hexmap/Construct64")->Unit(benchmark::kMicrosecond);
