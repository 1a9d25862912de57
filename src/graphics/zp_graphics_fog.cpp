// The graphics service's fog textures: the key of the fog render states it
// caches, and the cache's narrow view of the service (zp_fog_textures.h).

#include "graphics/zp_graphics.h"

#include "graphics/zp_fog_textures.h"
#include "platform/d3d9/d3d9_states.h"

#include <bit>

namespace
{

// Binds a fog texture that matches the current fog settings to a texture stage. SetFogTexture
// gathers the settings into a key and hands it to the cache, which reaches the service through
// this adapter, made on the stack for that one call. Ageing and releasing go straight to the
// cache.
class GraphicsFogDevice final : public FogTextureDevice
{
public:
    explicit GraphicsFogDevice(ZP_GRAPHICS& graphics) : m_graphics(graphics) {}

    GENERAL_TEXTURE* CreateFogTexture() override
    {
        return m_graphics.CreateTexture(5, int32_t(FOG_TEXTURE_WIDTH), 1, 1, false, false, false, false);
    }
    void BindTexture(GENERAL_TEXTURE* texture, uint32_t stage) override { m_graphics.SetTexture(texture, stage); }

private:
    ZP_GRAPHICS& m_graphics;
};

} // namespace

bool ZP_GRAPHICS::SetFogTexture(uint32_t stage)
{
    // The cache is made on first use, which is why ageing and releasing check for it.
    if (!m_fogTextures)
        m_fogTextures = std::make_unique<FogTextures>();
    // The key keeps its default values when fog is off or its state cannot be read.
    FogTextureKey key;
    uint32_t enabled = 0;
    if (GetRenderStateCached(D3DRS_FOGENABLE, enabled) == 0 && enabled)
    {
        uint32_t value = 0;
        GetRenderStateCached(D3DRS_FOGTABLEMODE, key.mode);
        GetRenderStateCached(D3DRS_FOGCOLOR, key.colour);
        GetRenderStateCached(D3DRS_FOGSTART, value);
        // Direct3D carries float states as raw bits in a 32-bit value, so the bits are
        // reinterpreted, not converted: 0x3f000000 becomes 0.5.
        key.start = std::bit_cast<float>(value);
        GetRenderStateCached(D3DRS_FOGEND, value);
        key.end = std::bit_cast<float>(value);
        GetRenderStateCached(D3DRS_FOGDENSITY, value);
        key.density = std::bit_cast<float>(value);
        key.nearPlane = m_params.nearPlane;
        key.farPlane = m_params.farPlane;
    }
    GraphicsFogDevice device(*this);
    return m_fogTextures->Bind(key, stage, device);
}

void ZP_GRAPHICS::AgeFogTextures()
{
    if (m_fogTextures)
        m_fogTextures->Age();
}

void ZP_GRAPHICS::ReleaseFogTextures()
{
    if (m_fogTextures)
        m_fogTextures->Release();
}
