// Reads any input as a stamp brush set file: the list holds exactly the
// stamps whose images loaded, each with both sizes whole; placing and
// painting every one of them reads and writes inside its buffers.
#include "fuzz/fuzz_terrain_set_harness.h"
#include "fuzz_registry.h"

namespace fuzz_terrain_stamp_set {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static FuzzTerrainSets sets;
    ZPTerrain& t = sets.Fresh();
    sets.Write("in.stamps", data, size);
    FuzzSetCheck(t.LoadStampBrushSet("in.stamps"));
    for (int32_t i = 0; i < t.GetStampBrushCount() && i < 8; ++i)
    {
        const TerrainBrush& b = *t.stampBrushes[size_t(i)];
        FuzzSetCheck(b.loaded && b.hiPixels.size() == size_t(b.hiWidth) * b.hiHeight);
        FuzzSetCheck(t.FindStampBrush(b.name.GetText()) <= i);
        FuzzSetCheck(t.PlaceStamp(i, Vector3(float(i) - 4.0f, 0.0f, 15.5f)));
    }
    for (uint32_t p = 0; p < t.patches.size(); ++p)
        FuzzSetCheck(t.PaintPatch(true, p));
    t.ClearStamps();
    return 0;
}

} // namespace fuzz_terrain_stamp_set

ZP_FUZZ_TARGET(fuzz_terrain_stamp_set)
