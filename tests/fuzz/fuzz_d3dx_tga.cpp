// Reads any bytes as a TGA picture; one that reads writes back and reads
// again to the same texels.
#include "fuzz_registry.h"
#include "platform/d3dx9/d3dx9_tga.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_d3dx_tga {

int TestOneInput(const uint8_t* data, size_t size)
{
    TgaPicture picture;
    std::string error;
    if (!ReadTga(data, size, picture, error))
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    if (picture.texels.size() != size_t(picture.width) * picture.height)
        std::abort();
    std::vector<uint8_t> file = WriteTga(picture);
    TgaPicture again;
    if (!ReadTga(file.data(), file.size(), again, error) || again.texels != picture.texels)
        std::abort();
    return 0;
}

} // namespace fuzz_d3dx_tga

ZP_FUZZ_TARGET(fuzz_d3dx_tga)
