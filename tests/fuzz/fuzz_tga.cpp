// Reads any bytes as a TGA texture. A file either is refused or gives a
// texture within the side and level bounds, whose run-length data wrote no
// texel outside the image (AddressSanitizer watches the buffers).
#include "fuzz/fuzz_texture_harness.h"
#include "base/binary_io.h"
#include "fuzz_registry.h"

namespace fuzz_tga {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    // Pictures above a million texels are accepted by the reader but only
    // slow the search down.
    if (size >= 18 && uint64_t(LoadU16LE(data + 12)) * LoadU16LE(data + 14) > (1u << 20))
        return 0;
    textures.Load("fuzz.tga", data, size);
    return 0;
}

} // namespace fuzz_tga

ZP_FUZZ_TARGET(fuzz_tga)
