// Reads any input as a ".t" texture file and, when it gives an animated
// texture, runs its frame updates over a range of frame times: the frame
// number stays below the frame count and the cross-fade factor a fraction.
#include "fuzz/fuzz_texture_harness.h"
#include "fuzz_registry.h"

#include <cmath>

namespace fuzz_t_animated {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzTextures textures;
    textures.Write("anim.t", data, size);
    GENERAL_TEXTURE* texture = textures.Manager().LoadTexture("anim.t", nullptr, false, false);
    if (!texture)
        return 0;
    ZP_CPU& kernel = textures.Kernel();
    kernel.fixedStepEnabled = true;
    for (float step : {0.0f, 0.016f, 0.5f, 3.0f, 1e6f, 0.001f})
    {
        kernel.fixedStep = step;
        for (int i = 0; i < 4; ++i)
            texture->Update();
        if (!texture->IsAnimated())
            continue;
        if (texture->GetFrameCount() && texture->GetCurrentFrame() >= texture->GetFrameCount())
            std::abort();
        float fade = texture->GetBlendFactor();
        if (!(fade >= 0.0f && fade <= 1.0f))
            std::abort();
    }
    texture->Release();
    return 0;
}

} // namespace fuzz_t_animated

ZP_FUZZ_TARGET(fuzz_t_animated)
