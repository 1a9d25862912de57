// The hex map's block of scene files on a 128 x 128 map with content: writing
// the block, and reading it back (per-hex data, the steps after it and the
// game content lines).
#include "hexmap/zp_go_hexmap.h"

#include "kernel/zp_heap.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr uint32_t kBlockMapSide = 128;

const char* kConfig = "hexmap_object \"house\" { container }\n"
                      "hexmap_object \"rock\" { nohide }\n"
                      "hexmap_object \"cliff\" { clifftiles tile \"a\" tile \"b\", pass }\n"
                      "hexgrass \"meadow\" { }\n";

// Fills the map from the cell index alone, without random numbers, so the saved and the loaded
// block have the same content on each run.
void MakeMap(ZPHexmap& map)
{
    std::string text = kConfig;
    ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    map.SetSize(kBlockMapSide, kBlockMapSide);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        ZPHexCell& c = map.cells[i];
        c.paintSet = int32_t(i % 6);
        c.tileRotation = int32_t(i % 6);
        // Changes every five cells, while the tile rotation changes with each one, so the two
        // occur in different combinations.
        c.objectAngle = int32_t((i / 5) % 6);
        c.grassSet = i % 4 == 0 ? 0 : -1;
        // Cells 0, 14, 28 get type 0 and cells 7, 21, 35 get type 1; the others keep their
        // default.
        if (i % 7 == 0)
            c.objectType = int32_t(i % 2);
    }
    for (uint32_t u = 0; u < 64; ++u)
    {
        HexmapUnitEntry& unit = map.unitEntries.AddNew();
        // Distinct cells, the last being 63 * 97 = 6111, within the 16384 of the map.
        unit.cell = int32_t(u * 97);
        unit.uniqueId = "unit";
        unit.profile = "knight";
        unit.side = "empire";
        for (int m = 0; m < 3; ++m)
            unit.party.AddNew().profile = "archer";
        unit.items.AddNew().name = "gold";
    }
    for (uint32_t q = 0; q < 16; ++q)
    {
        HexmapQuest& quest = map.quests.AddNew();
        quest.links.AddNew().script = "Quest.Complete();";
    }
    // 49 is a multiple of 7, so each of these 335 containers is on a cell that was given an object
    // above.
    for (uint32_t i = 0; i < map.GetCellCount(); i += 49)
        map.cells[i].container.AddNew().name = "gold";
}

// WriteBlockText hands back a heap buffer, which is copied by its length and then released here
// with MemFree. The copy and the release are therefore part of the save timing.
std::string Block(ZPHexmap& map)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    map.WriteBlockText(buffer, length, nullptr, true);
    std::string out(buffer ? buffer : "", length);
    MemFree(buffer);
    return out;
}

void SaveBlock128(benchmark::State& state)
{
    ZPHexmap map;
    MakeMap(map);
    for (auto _ : state)
        benchmark::DoNotOptimize(Block(map).size());
}

void LoadBlock128(benchmark::State& state)
{
    ZPHexmap source;
    MakeMap(source);
    const std::string head = "goclass \"ZPHexmap\" ";
    // The head is cut off by length without being compared, so it must match the start of what
    // WriteBlockText writes, down to the last space.
    const std::string text = Block(source).substr(head.size());
    // Gets the same configuration as the source but no size. It is reused, so passes after the
    // first read into a map that already has content.
    ZPHexmap map;
    std::string config = kConfig;
    ReadHexmapIni(map.config, config.c_str(), int32_t(config.size()), "hexmap.ini");
    for (auto _ : state)
    {
        // A new parser for each pass, with its keywords registered before it gets the text. This
        // setup is timed along with the reading.
        ZP_PARSER parser(true);
        RegisterSceneKeywords(parser);
        AddGoKeywords(parser);
        parser.SetLineMode(true);
        parser.SetText(text.c_str(), int32_t(text.size()));
        CDynamicArray<GoLinkRecord> links;
        map.ReadFromScript(map.uid, parser, links, nullptr);
        benchmark::DoNotOptimize(map.unitEntries.GetCount());
    }
}

} // namespace

BENCHMARK(SaveBlock128)->Name("Hexmap/SaveBlock128")->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadBlock128)->Name("Hexmap/LoadBlock128")->Unit(benchmark::kMicrosecond);
