// Reads any bytes as a ".t" texture file: 2D, animated or cube. A file either
// is refused or gives a texture within the side and level bounds, its levels
// read without a byte outside the file or the locked level.
#include "fuzz/fuzz_texture_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    textures.Load("fuzz.t", data, size);
    return 0;
}
