// Reads any input as a lightmap buffer file of a small sculpted terrain
// (2 x 2 blocks of 2 x 2 cells, lightmap size 2): a file that is read fills
// every block image from it in block order and names the file as the
// terrain's buffer store; any other leaves every image and the store as
// they were.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "support/log_capture.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <cstring>

namespace fuzz_pmesh_lightmap_buffer {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.lmb");
    const std::string path = folder.Write(data, size);
    // One terrain for every input (making one is the slow part); each input
    // starts from the same images and no buffer store.
    static ZPProgressiveMesh mesh(nullptr);
    static const bool grid = mesh.InitGrid(2, 2, 2, 2, 1.0f);
    Check(grid);
    mesh.lightmapSize = 2;
    mesh.lmBufferStore = "";
    Check(mesh.AllocLightmapBuffers(2));
    mesh.FillLightmapBuffers(0xA5A5A5A5u);
    if (!mesh.ReadLightmapBufferFile(path.c_str()))
    {
        for (auto& block : mesh.blocks)
        {
            Check(block->lightmapPixels.size() == 16);
            for (uint32_t t : block->lightmapPixels)
                Check(t == 0xA5A5A5A5u);
        }
        Check(mesh.lmBufferStore.IsEmpty());
        return 0;
    }
    Check(size >= 16 + 4 * 16 * 4);
    for (size_t b = 0; b < 4; ++b)
    {
        const auto& block = *mesh.blocks[b];
        Check(block.lightmapPixels.size() == 16);
        Check(std::memcmp(block.lightmapPixels.data(), data + 16 + b * 64, 64) == 0);
    }
    Check(mesh.lmBufferStore == path.c_str());
    return 0;
}

} // namespace fuzz_pmesh_lightmap_buffer

ZP_FUZZ_TARGET(fuzz_pmesh_lightmap_buffer)
