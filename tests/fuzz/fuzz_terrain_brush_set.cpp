// Reads any input as a terrain brush set file: brushes are appended after
// those already held, never removed; painting with them afterwards (their
// images mostly missing) leaves every cell it cannot paint as it was.
#include "fuzz/fuzz_terrain_set_harness.h"
#include "fuzz_registry.h"

#include <algorithm>

namespace fuzz_terrain_brush_set {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static FuzzTerrainSets sets;
    ZPTerrain& t = sets.Fresh();
    sets.Write("in.brushes", data, size);
    FuzzSetCheck(t.LoadTerrainBrushSet("in.brushes"));
    FuzzSetCheck(t.GetTerrainBrushCount() >= 1);
    FuzzSetCheck(std::string(t.terrainBrushes[0]->fileName.GetText()) == "first.tga");
    // Every node names the last brush read.
    std::fill(t.nodeMarks.begin(), t.nodeMarks.end(), uint8_t(std::min(t.GetTerrainBrushCount() - 1, 255)));
    std::fill(t.loResMap.begin(), t.loResMap.end(), 0x12345678u);
    FuzzSetCheck(t.PaintPatch(false, 0));
    FuzzSetCheck(t.loResMap[0] == 0x12345678u);
    CString types[5];
    FuzzSetCheck(t.GetCellTerrainTypes(0, types));
    return 0;
}

} // namespace fuzz_terrain_brush_set

ZP_FUZZ_TARGET(fuzz_terrain_brush_set)
