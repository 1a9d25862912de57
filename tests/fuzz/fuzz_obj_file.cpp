// Reads any input as a Wavefront OBJ file into a mesh entry, one compiled
// mesh per group built on the null device, then checked and drawn.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"

namespace fuzz_obj_file {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics;
    {
        MeshEntry entry;
        const bool ok = ReadObjFile(entry, data, uint32_t(size), "Resources\\fuzz.obj");
        CheckMeshEntry(entry, ok);
    }
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_obj_file

ZP_FUZZ_TARGET(fuzz_obj_file)
