// Reads any input as a cliff brush set file: a read replaces the list, a
// written set of what was read reads back to as many brushes with the same
// flags and heights.
#include "fuzz/fuzz_terrain_set_harness.h"
#include "fuzz_registry.h"

#include <cmath>
#include <cstring>

namespace fuzz_terrain_cliff_set {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static FuzzTerrainSets sets;
    ZPTerrain& t = sets.Fresh();
    sets.Write("in.cliffs", data, size);
    FuzzSetCheck(t.LoadCliffBrushSet("in.cliffs"));
    // Names holding quotes or line breaks do not survive the writer's
    // format; the numbers are checked for sets without them.
    bool plain = true;
    for (const auto& b : t.cliffBrushes)
        for (const CString* text : {&b->name, &b->modelFile, &b->auxFile, &b->soundName, &b->techniqueName})
            plain = plain && !std::strpbrk(text->GetText(), "\"\r\n;,{}/ \t") && text->GetText()[0];
    if (!plain || t.cliffBrushes.empty())
        return 0;
    FuzzSetCheck(t.SaveCliffBrushSet((sets.Folder() + "/out.cliffs").c_str()));
    std::vector<std::pair<uint32_t, float>> before;
    for (const auto& b : t.cliffBrushes)
        before.push_back({b->flags, b->height});
    FuzzSetCheck(t.LoadCliffBrushSet("out.cliffs"));
    FuzzSetCheck(t.cliffBrushes.size() == before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        FuzzSetCheck(t.cliffBrushes[i]->flags == before[i].first);
        const float h = before[i].second;
        FuzzSetCheck(!std::isfinite(h) || std::fabs(t.cliffBrushes[i]->height - h) <= 1e-5f * (1.0f + std::fabs(h)));
    }
    return 0;
}

} // namespace fuzz_terrain_cliff_set

ZP_FUZZ_TARGET(fuzz_terrain_cliff_set)
