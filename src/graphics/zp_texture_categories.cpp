/*
 * Keeps the current category and one start mip per category in file-level variables that the
 * static functions of TextureCategories share, with the ZP_GRAPHICS methods forwarding to them.
 * ReadSettings fills the table from kernel variables, and textures pick the values up when they
 * are next created or reloaded.
 */
#include "graphics/zp_texture_categories.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

namespace
{

int32_t g_category = 0;
int32_t g_startMips[TEXTURE_CATEGORY_COUNT] = {0, 0, 0, 0};

bool InRange(int32_t category) { return category >= 0 && category < TEXTURE_CATEGORY_COUNT; }

void ReadStartMip(const char* name, int32_t category)
{
    // A missing variable, or no kernel yet, leaves found false, so the start mip set earlier stays
    // instead of falling to 0.
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    if (found)
        g_startMips[category] = value;
}

} // namespace

// Stored without a range check: with category 7 current, GetStartMip fails InRange and answers 0.
void TextureCategories::SetCurrent(int32_t category) { g_category = category; }
int32_t TextureCategories::GetCurrent() { return g_category; }
int32_t TextureCategories::GetCurrentStartMip() { return GetStartMip(g_category); }

void TextureCategories::SetStartMip(int32_t category, int32_t level)
{
    if (InRange(category))
        g_startMips[category] = level;
}

int32_t TextureCategories::GetStartMip(int32_t category) { return InRange(category) ? g_startMips[category] : 0; }

void TextureCategories::ReadSettings()
{
    ReadStartMip("dwStartMip2D", 0);
    ReadStartMip("dwStartMipUnits", 1);
    ReadStartMip("dwStartMip", 3);
}

void TextureCategories::Reset()
{
    g_category = 0;
    for (int32_t& mip : g_startMips)
        mip = 0;
}

void ZP_GRAPHICS::SetTextureCategory(int32_t category) { TextureCategories::SetCurrent(category); }
int32_t ZP_GRAPHICS::GetTextureCategory() { return TextureCategories::GetCurrent(); }
int32_t ZP_GRAPHICS::GetCurrentStartMip() { return TextureCategories::GetCurrentStartMip(); }
void ZP_GRAPHICS::SetCategoryStartMip(int32_t category, int32_t mip) { TextureCategories::SetStartMip(category, mip); }
int32_t ZP_GRAPHICS::GetCategoryStartMip(int32_t category) { return TextureCategories::GetStartMip(category); }

void ZP_GRAPHICS::ReloadTextureSettings()
{
    // The settings must be read first, because the reload takes its start mips from the table.
    TextureCategories::ReadSettings();
    if (m_textureManager)
        m_textureManager->ReloadAllTextures();
}
