// Reads any input as a sculpted terrain's macros file (.pmm): every macro
// kept holds only steps of the three kinds, and the file written from them
// reads back to the same macros.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "support/log_capture.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <cstring>

namespace fuzz_pmesh_macros {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.pmm");
    const std::string path = folder.Write(data, size);
    ZPProgressiveMesh mesh(nullptr);
    Check(mesh.ReadMacrosFile(path.c_str(), false));
    for (const auto& macro : mesh.macros)
        for (const MacroStep& step : macro->steps)
            Check(step.kind == MACRO_SCULPT || step.kind == MACRO_PAINT || step.kind == MACRO_BRUSH_IMAGE);
    const std::string copy = folder.folder.File("copy.pmm");
    if (!mesh.WriteMacrosFile(copy.c_str()))
    {
        Check(mesh.macros.empty());
        return 0;
    }
    ZPProgressiveMesh back(nullptr);
    Check(back.ReadMacrosFile(copy.c_str(), false));
    Check(back.macros.size() == mesh.macros.size());
    for (size_t i = 0; i < mesh.macros.size(); ++i)
    {
        Check(back.macros[i]->steps.size() == mesh.macros[i]->steps.size());
        for (size_t s = 0; s < mesh.macros[i]->steps.size(); ++s)
        {
            const MacroStep& a = mesh.macros[i]->steps[s];
            const MacroStep& b = back.macros[i]->steps[s];
            Check(a.kind == b.kind && a.mode == b.mode && a.textureIndex == b.textureIndex);
            Check(std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0);
        }
    }
    return 0;
}

} // namespace fuzz_pmesh_macros

ZP_FUZZ_TARGET(fuzz_pmesh_macros)
