// Reads any input as a mesh file into a mesh entry: the chunk records and
// the compiled meshes of chunk 1, built on the null device, then checked and
// drawn.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"

namespace fuzz_mesh_file {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics;
    {
        MeshEntry entry;
        const bool ok = ReadMeshFile(entry, data, uint32_t(size), "Resources\\fuzz.g", false, false);
        CheckMeshEntry(entry, ok);
    }
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_mesh_file

ZP_FUZZ_TARGET(fuzz_mesh_file)
