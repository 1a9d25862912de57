// Reads any bytes as a ".t" texture file: 2D, animated or cube. A file either
// is refused or gives a texture within the side and level bounds, its levels
// read without a byte outside the file or the locked level.
#include "fuzz/fuzz_texture_harness.h"
#include "fuzz_registry.h"

namespace fuzz_t_file {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    textures.Load("fuzz.t", data, size);
    return 0;
}

} // namespace fuzz_t_file

ZP_FUZZ_TARGET(fuzz_t_file)
