// The graphics service's texture operations: forwards to its texture
// manager.

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_manager.h"

GENERAL_TEXTURE* ZP_GRAPHICS::CreateTexture(int32_t format, int32_t width, int32_t height, int32_t levels,
                                            bool renderTarget, bool cube, bool systemMemory, bool dynamic)
{
    return m_textureManager->CreateTexture(uint32_t(format), uint32_t(width), uint32_t(height), uint32_t(levels),
                                           renderTarget, cube, systemMemory, dynamic);
}

GENERAL_TEXTURE* ZP_GRAPHICS::LoadTexture(const char* name, const char* folder, bool noMipMaps, bool shareCheck)
{
    return m_textureManager->LoadTexture(name, folder, noMipMaps, shareCheck);
}

GENERAL_TEXTURE* ZP_GRAPHICS::CreateCubeTexture(const char* const* files, int32_t levels, bool renderTarget,
                                                int32_t format)
{
    return m_textureManager->CreateCubeTexture(files, uint32_t(levels), renderTarget, uint32_t(format));
}

HRESULT ZP_GRAPHICS::SetTexture(GENERAL_TEXTURE* texture, uint32_t stage)
{
    if (stage >= GRAPHICS_STAGES)
        return D3DERR_INVALIDCALL;
    m_textureManager->SetTexture(texture, stage);
    return D3D_OK;
}

GENERAL_TEXTURE* ZP_GRAPHICS::GetStageTexture(uint32_t stage) { return m_textureManager->GetStageTexture(stage); }

void ZP_GRAPHICS::ReleaseAllPooledTextures() { m_textureManager->ReleaseAllPooledTextures(); }
