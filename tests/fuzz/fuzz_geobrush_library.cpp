// Reads any input as a geometry-brush library file: every brush it makes has
// its name, a flag is only ever set, and reading the same bytes again gives
// the same brushes (the library is emptied first each time).
#include "fuzz_registry.h"

#include "geometry/zp_geobrush_library.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_geobrush_library {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Summary(const GeobrushLibrary& library)
{
    std::string out;
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry* e = library.Get(i);
        Check(e != nullptr);
        Check(e->randomYaw <= 1 && e->snap <= 1 && e->inOctree <= 1 && e->castShadow <= 1);
        Check(e->nodes.empty() && e->batches.empty() && e->mesh[0] == -1);
        out += std::string(e->name.GetText() ? e->name.GetText() : "") + "|" +
               (e->modelFile.GetText() ? e->modelFile.GetText() : "") + "|" + std::to_string(e->nodeSize) + "\n";
    }
    return out;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    // The parser reads up to a NUL at the length given.
    const std::string text(reinterpret_cast<const char*>(data), size);
    GeobrushLibrary library;
    Check(library.ParseBrushLibrary(text.c_str(), int32_t(text.size()), "fuzz.gbs"));
    const std::string first = Summary(library);
    Check(library.ParseBrushLibrary(text.c_str(), int32_t(text.size()), "fuzz.gbs"));
    Check(Summary(library) == first);
    return 0;
}

} // namespace fuzz_geobrush_library

ZP_FUZZ_TARGET(fuzz_geobrush_library)
