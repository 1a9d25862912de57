#include "graphics/zp_fog_textures.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "platform/d3d9/d3d9_states.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{

float AsFloat(uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool Fill(GENERAL_TEXTURE* texture, const FogTextureKey& key)
{
    void* bits = nullptr;
    if (!texture->Lock(&bits) || !bits)
        return false;
    auto* texels = static_cast<uint32_t*>(bits);
    uint32_t count = texture->GetWidth();
    for (uint32_t i = 0; i < count; ++i)
        texels[i] = FogTexel(key, i, count);
    texture->Unlock();
    return true;
}

} // namespace

uint32_t FogTexel(const FogTextureKey& key, uint32_t index, uint32_t count)
{
    if (key.mode < 1 || key.mode > 3 || count == 0)
        return 0xff000000u;
    float d = key.nearPlane + float(index) * (key.farPlane - key.nearPlane) / float(count);
    float f = 0.0f;
    if (key.mode == 1)
        f = std::exp(-(key.density * d));
    else if (key.mode == 2)
        f = std::exp(-((key.density * d) * (key.density * d)));
    else
        f = key.end > key.start ? (d - key.start) / (key.end - key.start) : 0.0f;
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    uint32_t alpha = 255u - uint32_t(255.0f * f);
    uint32_t red = uint32_t(float((key.colour >> 16) & 0xff) * f);
    uint32_t green = uint32_t(float((key.colour >> 8) & 0xff) * f);
    uint32_t blue = uint32_t(float(key.colour & 0xff) * f);
    return alpha << 24 | red << 16 | green << 8 | blue;
}

bool ZP_GRAPHICS::SetFogTexture(uint32_t stage)
{
    if (!m_fogTextures)
        m_fogTextures = std::make_unique<FogTextures>();
    FogTextures& cache = *m_fogTextures;
    FogTextureKey key;
    uint32_t enabled = 0;
    if (GetRenderStateCached(D3DRS_FOGENABLE, enabled) == 0 && enabled)
    {
        uint32_t value = 0;
        GetRenderStateCached(D3DRS_FOGTABLEMODE, key.mode);
        GetRenderStateCached(D3DRS_FOGCOLOR, key.colour);
        GetRenderStateCached(D3DRS_FOGSTART, value);
        key.start = AsFloat(value);
        GetRenderStateCached(D3DRS_FOGEND, value);
        key.end = AsFloat(value);
        GetRenderStateCached(D3DRS_FOGDENSITY, value);
        key.density = AsFloat(value);
        key.nearPlane = m_params.nearPlane;
        key.farPlane = m_params.farPlane;
    }
    std::vector<FogTextureEntry>& entries = cache.entries;
    size_t found = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key == key)
        {
            found = i;
            break;
        }
    if (found == entries.size())
    {
        FogTextureEntry entry;
        entry.key = key;
        entries.push_back(entry);
    }
    if (found != 0)
        std::swap(entries[0], entries[found]);
    FogTextureEntry& first = entries[0];
    bool valid = true;
    if (!first.texture || !first.texture->IsReady())
    {
        ReleaseTextureRef(first.texture);
        first.texture = CreateTexture(5, int32_t(FOG_TEXTURE_WIDTH), 1, 1, false, false, false, false);
        if (first.texture)
            ++cache.created;
        valid = first.texture && Fill(first.texture, first.key);
    }
    first.lastUse = cache.frame;
    SetTexture(first.texture, stage);
    return valid;
}

void ZP_GRAPHICS::AgeFogTextures()
{
    if (!m_fogTextures)
        return;
    FogTextures& cache = *m_fogTextures;
    std::vector<FogTextureEntry>& entries = cache.entries;
    for (size_t i = 0; i < entries.size();)
    {
        if (cache.frame - entries[i].lastUse >= FOG_TEXTURE_MAX_AGE)
        {
            ReleaseTextureRef(entries[i].texture);
            entries[i] = entries.back();
            entries.pop_back();
            continue;
        }
        ++i;
    }
    ++cache.frame;
}

void ZP_GRAPHICS::ReleaseFogTextures()
{
    if (m_fogTextures)
        for (FogTextureEntry& entry : m_fogTextures->entries)
            ReleaseTextureRef(entry.texture);
}
