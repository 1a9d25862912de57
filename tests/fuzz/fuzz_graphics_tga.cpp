// Reads any bytes as a TGA memory image through the graphics service
// (ZP_GRAPHICS::LoadTgaFile, as zptool image tga and glyph-table fonts do). A
// file is either refused or gives a whole image of its power-of-two sides,
// no larger than its data can fill (AddressSanitizer watches the buffers).
#include "fuzz/fuzz_texture_harness.h"
#include "fuzz_registry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_heap.h"

#include <memory>

namespace fuzz_graphics_tga {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    static std::unique_ptr<ZP_GRAPHICS> graphics = std::make_unique<ZP_GRAPHICS>();
    textures.Write("fuzz.tga", data, size);
    uint8_t* image = nullptr;
    int32_t width = 0, height = 0, bpp = 0;
    if (!graphics->LoadTgaFile("fuzz.tga", &image, &width, &height, &bpp, (size & 1) != 0))
    {
        if (image)
            std::abort();
        return 0;
    }
    // A repeat packet, the densest data, gives 128 texels for 4 bytes.
    uint64_t texels = uint64_t(width) * uint64_t(height);
    if (!image || width < 2 || height < 2 || (width & (width - 1)) != 0 || (height & (height - 1)) != 0 ||
        (bpp != 24 && bpp != 32) || texels > uint64_t(size) * 32)
        std::abort();
    // Every byte of the image is there to be read.
    static volatile uint32_t sum = 0;
    for (uint64_t i = 0; i < texels * 4; ++i)
        sum = sum + image[i];
    MemFree(image);
    return 0;
}

} // namespace fuzz_graphics_tga

ZP_FUZZ_TARGET(fuzz_graphics_tga)
