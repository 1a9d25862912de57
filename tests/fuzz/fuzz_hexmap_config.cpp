// Reads any text as the hex map configuration file (mods ship their own).
// Whatever it holds, every object type has its models all named or all empty,
// one part mesh per part name and no pass mark beyond its parts; every grass
// set has its eight land-kind slots and every layer's total weight is the sum
// of its sprites'.
#include "fuzz_registry.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace fuzz_hexmap_config {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static ZP_COMPILER compiler;
    static ZP_CPU kernel{&compiler};
    static ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    if (size > 0x10000)
        return 0;
    // The parser reads text up to its closing NUL, as the file service loads it.
    std::string text(reinterpret_cast<const char*>(data), size);
    ZPHexmapConfig config;
    ReadHexmapIni(config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    for (const ZPHexObjectType& t : config.objectTypes)
    {
        bool named = !t.models[0].IsEmpty();
        for (const CString& m : t.models)
            if (m.IsEmpty() == named)
                std::abort();
        if (t.partMeshes.GetCount() != t.partNames.GetCount())
            std::abort();
        if (t.partNames.GetCount() < 32 && (t.partPassMask >> t.partNames.GetCount()) != 0)
            std::abort();
        if (t.forcedPaintSet < -1 || t.forcedPaintSet >= int32_t(HEX_LAND_KIND_COUNT))
            std::abort();
    }
    for (const ZPHexGrassSet& g : config.grassSets)
    {
        if (g.layers.GetCount() < HEX_PAINT_SET_COUNT)
            std::abort();
        for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
            if (strcasecmp(g.layers[k].landKind.GetText(), GetLandKind(k).name) != 0)
                std::abort();
        for (const ZPHexGrassLayer& l : g.layers)
        {
            int64_t sum = 0;
            for (const ZPHexGrassSprite& s : l.sprites)
                sum += s.weight;
            if (int32_t(uint32_t(uint64_t(sum))) != l.totalWeight)
                std::abort();
        }
    }
    for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
        if (config.paintSets[k].landKind != -1 && config.paintSets[k].landKind != int32_t(k))
            std::abort();
    return 0;
}

} // namespace fuzz_hexmap_config

ZP_FUZZ_TARGET(fuzz_hexmap_config)
