#pragma once
// The process-wide texture category and the start mip level of each of the
// four categories: 0 interface (2D) textures, 1 unit textures, 3 the general
// start mip; 2 gets no setting. The texture manager asks for the start mip of
// the current category whenever it creates or loads a texture.

#include <cstdint>

constexpr int32_t TEXTURE_CATEGORY_COUNT = 4;

struct TextureCategories
{
    static void SetCurrent(int32_t category);
    static int32_t GetCurrent();
    // 0 while the current category lies outside 0 to 3.
    static int32_t GetCurrentStartMip();
    // Categories outside 0 to 3 are ignored.
    static void SetStartMip(int32_t category, int32_t level);
    // 0 for a category outside 0 to 3.
    static int32_t GetStartMip(int32_t category);
    // The three start-mip settings (dwStartMip2D, dwStartMipUnits,
    // dwStartMip), each only when the variable exists.
    static void ReadSettings();
    // Back to category 0 and start mips 0.
    static void Reset();
};
