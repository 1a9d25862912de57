// The planar map: one texture laid over the world from straight above, with
// the world rectangle it covers. The hex map registers its fog of war here,
// so that effects drawn over the map (particles, shock waves) darken under
// the fog as the ground does.

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <cmath>

namespace {

// A rectangle the mapping can divide by: finite, with width and depth.
bool IsPlanarRect(const float rect[4])
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(rect[i]))
            return false;
    return rect[2] - rect[0] > 0.0f && rect[3] - rect[1] > 0.0f;
}

} // namespace

void ZP_GRAPHICS::SetPlanarMap(const ZPUID& texture, const float rect[4])
{
    if (!texture.IsNull() && (!rect || !IsPlanarRect(rect)))
    {
        LogWarning("planar map: the rectangle (%g, %g, %g, %g) covers nothing; no planar map",
                   rect ? double(rect[0]) : 0.0, rect ? double(rect[1]) : 0.0, rect ? double(rect[2]) : 0.0,
                   rect ? double(rect[3]) : 0.0);
        m_planarMap = ZPUID();
        return;
    }
    m_planarMap = texture;
    for (int i = 0; i < 4; ++i)
        m_planarRect[i] = texture.IsNull() ? 0.0f : rect[i];
}

bool ZP_GRAPHICS::GetPlanarMap(ZPUID& texture, float rect[4])
{
    if (!g_kernel || m_planarMap.kind != GENERAL_TEXTURE_OBJECT_KIND || !g_kernel->IsObjectValid(m_planarMap))
        return false;
    texture = m_planarMap;
    for (int i = 0; i < 4; ++i)
        rect[i] = m_planarRect[i];
    return true;
}

bool ZP_GRAPHICS::ApplyPlanarMap(uint32_t stage)
{
    ZPUID id;
    float r[4];
    GENERAL_TEXTURE* texture = GetPlanarMap(id, r) ? static_cast<GENERAL_TEXTURE*>(id.GetObject()) : nullptr;
    if (!texture)
    {
        SetTexture(GetDefaultTexture(), stage);
        SetShaderConstant(SHADER_CONSTANT_TERRAIN_DATA, ZPShaderValue::Vector(0.0f, 0.0f, 0.0f, 0.0f));
        return false;
    }
    SetTexture(texture, stage);
    const float du = 1.0f / (r[2] - r[0]);
    const float dv = 1.0f / (r[3] - r[1]);
    SetShaderConstant(SHADER_CONSTANT_TERRAIN_DATA, ZPShaderValue::Vector(du, dv, -r[0] * du, -r[1] * dv));
    return true;
}
