// A sculpt block's lightmap: the image kept in memory while the editor
// works on it, its upload into the block's texture, the layer-blend bake and
// the stamping of lightmap tiles; and the block's part of the height import.
#include "zp_pmsblock.h"

#include "zp_go_progressive_mesh.h"
#include "zp_pmsblock_subdivision.h"

#include "base/crt_rand.h"
#include "graphics/zp_general_texture.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cstdlib>
#include <new>

bool ZPPmsBlock::AllocLightmapBuffer(uint32_t width, uint32_t height)
{
    try
    {
        lightmapPixels.assign(size_t(width) * height, 0u);
    }
    catch (const std::bad_alloc&)
    {
        ReleaseLightmapBuffer();
        return false;
    }
    lightmapWidth = width;
    lightmapHeight = height;
    return true;
}

void ZPPmsBlock::ReleaseLightmapBuffer()
{
    lightmapPixels = {};
    lightmapWidth = lightmapHeight = 0;
}

void ZPPmsBlock::SetLightmapTextureObject(GENERAL_TEXTURE* texture)
{
    if (lightmapTexture == texture)
        return;
    if (lightmapTexture && g_graphics)
        lightmapTexture->Release();
    lightmapTexture = texture;
}

bool ZPPmsBlock::UploadLightmap()
{
    if (lightmapPixels.empty() || !lightmapTexture || lightmapTexture->GetWidth() != lightmapWidth ||
        lightmapTexture->GetHeight() != lightmapHeight)
        return false;
    return lightmapTexture->SetPixels(lightmapPixels.data(), lightmapWidth, lightmapHeight, true);
}

void ZPPmsBlock::BakeLayerBlend()
{
    const ZPPmsBlockSubdivision* level = Active();
    if (lightmapPixels.empty() || !level || level->paint.empty() || level->cellsX == 0)
        return;
    const uint32_t t = lightmapWidth / level->cellsX;
    // A tile of one texel has no blend to show.
    if (t < 2)
        return;
    const float span = float(t - 1);
    const auto jitter = [&](uint32_t at) {
        const float r = float(crt_rand()) / 32767.0f;
        const int32_t v = int32_t(float(at) + (r - 0.5f) * span * 0.7f);
        return std::clamp(v, 0, int32_t(t - 1));
    };
    for (uint32_t row = 0; row < level->cellsZ; ++row)
        for (uint32_t col = 0; col < level->cellsX; ++col)
        {
            const uint32_t v0 = row * level->vertsX + col;
            const uint8_t p[4] = {level->GetEffectivePaint(v0), level->GetEffectivePaint(v0 + level->vertsX),
                                  level->GetEffectivePaint(v0 + level->vertsX + 1),
                                  level->GetEffectivePaint(v0 + 1)};
            if (p[0] == p[1] && p[1] == p[2] && p[2] == p[3])
                continue;
            uint8_t set[4];
            const uint32_t count = SortLayerSet(p, set);
            for (uint32_t entry = 1; entry < count; ++entry)
            {
                float w[4];
                for (int k = 0; k < 4; ++k)
                    w[k] = p[k] == set[entry] ? 1.0f : 0.0f;
                for (uint32_t ty = 0; ty < t; ++ty)
                    for (uint32_t tx = 0; tx < t; ++tx)
                    {
                        const float jy = float(jitter(ty));
                        const float jx = float(jitter(tx));
                        if (entry != 1)
                            continue;
                        const uint32_t x = col * t + tx, y = row * t + ty;
                        if (x >= lightmapWidth || y >= lightmapHeight)
                            continue;
                        const float weight = (jy * (jx * w[2] + (span - jx) * w[1]) +
                                              (span - jy) * ((span - jx) * w[0] + jx * w[3])) /
                                             (span * span);
                        uint32_t& texel = lightmapPixels[size_t(y) * lightmapWidth + x];
                        const uint32_t green = uint32_t(std::clamp(weight, 0.0f, 1.0f) * 255.0f);
                        texel = (texel & 0xFFFF00FFu) | (green << 8);
                    }
            }
        }
}

bool ZPPmsBlock::StampLightmap(const uint32_t* image, uint32_t imageWidth, uint32_t imageHeight, uint32_t mode,
                               const int32_t dest[4], const int32_t source[4])
{
    if (lightmapPixels.empty() || cellsX == 0 || cellsZ == 0 || (mode == 0 && (!image || !imageWidth || !imageHeight)))
        return false;
    const int32_t left = int32_t(cellOffsetX) * int32_t(lightmapWidth) / int32_t(cellsX);
    const int32_t top = int32_t(cellOffsetZ) * int32_t(lightmapHeight) / int32_t(cellsZ);
    const int32_t right = left + int32_t(lightmapWidth) - 1, bottom = top + int32_t(lightmapHeight) - 1;
    const int32_t x0 = std::max(left, dest[0]), y0 = std::max(top, dest[1]);
    const int32_t x1 = std::min(right, dest[2]), y1 = std::min(bottom, dest[3]);
    if (x0 > x1 || y0 > y1)
        return false;
    // The source follows the destination in proportion: an integer step
    // when the source is a whole multiple of it, and no single texel blown
    // up over the whole tile when it is smaller.
    const int64_t dw = std::max(1, dest[2] - dest[0]), dh = std::max(1, dest[3] - dest[1]);
    const int64_t sw = source[2] - source[0], sh = source[3] - source[1];
    for (int32_t y = y0; y <= y1; ++y)
    {
        uint32_t* row = &lightmapPixels[size_t(y - top) * lightmapWidth];
        const int64_t sy = std::clamp<int64_t>(source[1] + (y - dest[1]) * sh / dh, 0, int64_t(imageHeight) - 1);
        for (int32_t x = x0; x <= x1; ++x)
        {
            if (mode == 1)
            {
                row[x - left] = 0xFFFFFFFFu;
                continue;
            }
            const int64_t sx = std::clamp<int64_t>(source[0] + (x - dest[0]) * sw / dw, 0, int64_t(imageWidth) - 1);
            row[x - left] = image[size_t(sy) * imageWidth + size_t(sx)];
        }
    }
    return true;
}

bool ZPPmsBlock::ImportHeights(const void* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t tx,
                               uint32_t tz, float scale, int32_t mode)
{
    if (!source)
        return false;
    bool any = false;
    for (auto& level : levels)
        any = level->ImportHeights(source, sourceWidth, sourceHeight, tx, tz, scale, mode) || any;
    if (Active())
        RefreshCollision(activeLevel);
    return any;
}
