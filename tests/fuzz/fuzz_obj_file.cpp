// Reads any input as a Wavefront OBJ file into a mesh entry, one compiled
// mesh per group built on the null device, then checked and drawn.
#include "fuzz/fuzz_mesh_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics;
    MeshEntry entry;
    const bool ok = ReadObjFile(entry, data, uint32_t(size), "Resources\\fuzz.obj");
    CheckMeshEntry(entry, ok);
    return 0;
}
