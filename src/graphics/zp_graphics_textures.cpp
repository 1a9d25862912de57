// The graphics service's texture operations: forwards to its texture
// manager, and the manager's narrow view of the service
// (TextureGraphicsContext).

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_manager.h"

namespace
{

// Gives the texture manager a small interface back into the graphics service and hands the
// service's own texture calls to that manager. Control runs both ways: the service calls the
// manager to create, load and bind textures, and the manager calls this adapter for targets,
// techniques and states, which lands in the service's ordinary methods and so keeps its caches and
// saved targets in step.
class GraphicsTextureContext final : public TextureGraphicsContext
{
public:
    explicit GraphicsTextureContext(ZP_GRAPHICS& graphics) : m_graphics(graphics) {}

    int32_t GetCurrentStartMip() override { return m_graphics.GetCurrentStartMip(); }
    int32_t GetTextureCategory() override { return m_graphics.GetTextureCategory(); }
    int32_t GetCategoryStartMip(int32_t category) override { return m_graphics.GetCategoryStartMip(category); }
    bool SaveRenderTarget() override { return m_graphics.SaveRenderTarget(); }
    bool RestoreRenderTarget() override { return m_graphics.RestoreRenderTarget(); }
    void SetViewport(const RECT& rect) override { m_graphics.SetViewport(rect); }
    int32_t BeginTechnique(const char* name, int32_t id) override { return m_graphics.BeginTechnique(name, id); }
    int32_t EndTechnique(const char* name, int32_t id) override { return m_graphics.EndTechnique(name, id); }
    void SetRenderState(uint32_t state, uint32_t value) override { m_graphics.SetRenderState(state, value); }
    void SetVertexDeclById(int32_t id) override { m_graphics.SetVertexDeclById(id); }

private:
    // Not owned. The service must outlive the adapter, which keeps no state of its own.
    ZP_GRAPHICS& m_graphics;
};

} // namespace

std::unique_ptr<ZP_TEXTURE_MANAGER> ZP_GRAPHICS::MakeTextureManager()
{
    // The manager takes ownership of the adapter, and the adapter points back at this service, so
    // the manager must not be used after the service is gone.
    return std::make_unique<ZP_TEXTURE_MANAGER>(std::make_unique<GraphicsTextureContext>(*this));
}

GENERAL_TEXTURE* ZP_GRAPHICS::CreateTexture(int32_t format, int32_t width, int32_t height, int32_t levels,
                                            bool renderTarget, bool cube, bool systemMemory, bool dynamic)
{
    // The casts do no range check: a negative size or level count turns into a very large unsigned
    // one, -1 into 0xFFFFFFFF.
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
    // Stages from GRAPHICS_STAGES up are refused before the manager sees them. A null texture is
    // accepted, and the target code uses it to empty a stage.
    if (stage >= GRAPHICS_STAGES)
        return D3DERR_INVALIDCALL;
    m_textureManager->SetTexture(texture, stage);
    return D3D_OK;
}

GENERAL_TEXTURE* ZP_GRAPHICS::GetStageTexture(uint32_t stage) { return m_textureManager->GetStageTexture(stage); }

void ZP_GRAPHICS::ReleaseAllPooledTextures() { m_textureManager->ReleaseAllPooledTextures(); }
