/*
 * Keeps a small cache of fog lookup textures, one entry for each distinct set of fog parameters.
 * Bind finds or adds the entry, moves it to the front and, where needed, has the device make a
 * texture that is filled texel by texel through FogTexel. Age must run once a frame, since its
 * counter is what lastUse is measured against.
 */
#include "graphics/zp_fog_textures.h"

#include "graphics/zp_general_texture.h"

#include <cmath>
#include <utility>

namespace
{

bool Fill(GENERAL_TEXTURE* texture, const FogTextureKey& key)
{
    void* bits = nullptr;
    if (!texture->Lock(&bits) || !bits)
        return false;
    auto* texels = static_cast<uint32_t*>(bits);
    // Writes one row of 32-bit texels, as wide as the texture says it is.
    uint32_t count = texture->GetWidth();
    for (uint32_t i = 0; i < count; ++i)
        texels[i] = FogTexel(key, i, count);
    texture->Unlock();
    return true;
}

} // namespace

uint32_t FogTexel(const FogTextureKey& key, uint32_t index, uint32_t count)
{
    // Opaque black, the same texel that f = 0 gives below.
    if (key.mode < 1 || key.mode > 3 || count == 0)
        return 0xff000000u;
    // Dividing by count leaves the last texel one step short of the far plane.
    float d = key.nearPlane + float(index) * (key.farPlane - key.nearPlane) / float(count);
    float f = 0.0f;
    if (key.mode == 1)
        f = std::exp(-(key.density * d));
    else if (key.mode == 2)
        f = std::exp(-((key.density * d) * (key.density * d)));
    else
        f = key.end > key.start ? (d - key.start) / (key.end - key.start) : 0.0f;
    // Written as a negation so that NaN becomes 0 as well; converting NaN to an integer is
    // undefined.
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    // Linear fog from 0 to 100 at distance 50 has f = 0.5: alpha 255 - 127 = 128, and a red of 255
    // becomes 127.
    uint32_t alpha = 255u - uint32_t(255.0f * f);
    uint32_t red = uint32_t(float((key.colour >> 16) & 0xff) * f);
    uint32_t green = uint32_t(float((key.colour >> 8) & 0xff) * f);
    uint32_t blue = uint32_t(float(key.colour & 0xff) * f);
    return alpha << 24 | red << 16 | green << 8 | blue;
}

bool FogTextures::Bind(const FogTextureKey& key, uint32_t stage, FogTextureDevice& device)
{
    size_t found = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key == key)
        {
            found = i;
            break;
        }
    // The old size is the index of the entry appended here, so found is valid afterwards.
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
        // A texture that is no longer ready is let go before its replacement takes the pointer.
        if (first.texture)
            first.texture->Release();
        first.texture = device.CreateFogTexture();
        if (first.texture)
            ++created;
        valid = first.texture && Fill(first.texture, first.key);
    }
    first.lastUse = frame;
    device.BindTexture(first.texture, stage);
    return valid;
}

void FogTextures::Age()
{
    for (size_t i = 0; i < entries.size();)
    {
        // An entry last used in frame 5 goes when frame is 15. The unsigned difference stays right
        // when the counter wraps.
        if (frame - entries[i].lastUse >= FOG_TEXTURE_MAX_AGE)
        {
            if (entries[i].texture)
                entries[i].texture->Release();
            // The last entry fills the hole, so the same index is checked again.
            entries[i] = entries.back();
            entries.pop_back();
            continue;
        }
        ++i;
    }
    ++frame;
}

void FogTextures::Release()
{
    for (FogTextureEntry& entry : entries)
    {
        if (entry.texture)
            entry.texture->Release();
        // Null makes the next Bind create the texture anew from the kept key.
        entry.texture = nullptr;
    }
}
