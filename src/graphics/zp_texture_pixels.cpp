// The pixel operations of GENERAL_TEXTURE: mip generation, fills, filters,
// noise, channel changes, alpha shaping, upload and read-back, the mirror
// copy and format conversion. All of them lock whole levels of lockable
// textures; 32-bit pixels are little-endian B, G, R, A.

#include "graphics/zp_general_texture.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"
#include "base/crt_rand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Size of one scratch image in bytes: 4 MiB holds 1,048,576 pixels of 4 bytes, so a 1024 x 1024
// level just fits, while a 2048 x 1024 level makes Filter allocate buffers of its own.
constexpr uint32_t kScratchBytes = 4u * 1024u * 1024u;

// A handle counts as live when it is set and still resolves to an object; a null handle is turned
// away before GetObject is asked.
bool IsLivePixelHandle(const ZPUID& id) { return !id.IsNull() && id.GetObject() != nullptr; }

// The cast is unchecked, so the handle must hold a 2D texture and not a cube. Callers treat the
// pointer as borrowed and do not release it.
IDirect3DTexture9* PixelTextureOf(const ZPUID& id)
{
    return IsLivePixelHandle(id) ? static_cast<IDirect3DTexture9*>(static_cast<IDirect3DBaseTexture9*>(id.GetObject()))
                      : nullptr;
}

uint32_t* Row(const D3DLOCKED_RECT& locked, uint32_t y)
{
    // Rows are reached through Pitch and not through width * 4, because Direct3D may pad a row.
    // Pitch counts bytes, hence the step on a byte pointer before the cast to pixels.
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch));
}

// Shift 0 gives blue, 8 green, 16 red and 24 alpha: 0x80402010 with shift 16 gives 0x40.
uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xffu; }

D3DCOLOR OpaqueColorKey()
{
    // D3DX turns source pixels equal to the key, alpha included, into transparent black; a key of
    // 0 switches that off. With the variable set, opaque black therefore becomes transparent in a
    // copy. It is read on each call, so a change takes hold with the next CopyLevel.
    return g_kernel && g_kernel->GetIntVar("gOpaqueColorKey", nullptr) != 0 ? 0xff000000u : 0u;
}

// Loads every level of source into dest (level by level, whole surfaces).
HRESULT CopyLevel(IDirect3DTexture9* dest, IDirect3DTexture9* source, uint32_t level)
{
    // Both start as null so that the releases at the end are right whichever call failed.
    // GetSurfaceLevel adds a reference to the surface, which has to be given back here.
    IDirect3DSurface9* to = nullptr;
    IDirect3DSurface9* from = nullptr;
    HRESULT result = dest->GetSurfaceLevel(level, &to);
    if (SUCCEEDED(result))
        result = source->GetSurfaceLevel(level, &from);
    // The null palettes and rectangles mean whole surfaces. D3DX converts the pixel format and
    // scales where the two sides differ, which is what lets MakeMirror and ConvertFormat change
    // formats through this one call.
    if (SUCCEEDED(result))
        result = D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_TRIANGLE,
                                            OpaqueColorKey());
    if (to)
        to->Release();
    if (from)
        from->Release();
    return result;
}

// The two scratch images of the glow and blur filters, kept for the process.
std::vector<uint32_t>& Scratch(int which)
{
    static std::vector<uint32_t> buffers[2];
    // Allocated on first use. Later calls get the same memory with the last filter's pixels still
    // in it, so a user must write a pixel before reading it, as both passes of Filter do.
    if (buffers[which].empty())
        buffers[which].resize(kScratchBytes / 4);
    return buffers[which];
}

// Calls fn(pixel, x, y) for each 32-bit pixel of a level with the level
// locked; false where it cannot be locked.
template <class F>
bool ForEachPixel(IDirect3DTexture9* texture, uint32_t level, uint32_t width, uint32_t height, F fn)
{
    // fn receives a reference into the locked memory, so assigning to the pixel is the write. The
    // width and height given must not exceed the sides of the level, since nothing here checks
    // them against it.
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits)
        return false;
    for (uint32_t y = 0; y < height; ++y)
    {
        uint32_t* row = Row(locked, y);
        for (uint32_t x = 0; x < width; ++x)
            fn(row[x], x, y);
    }
    texture->UnlockRect(level);
    return true;
}

// The same over every level of a texture whose top level has the sides
// given, up to the first level that cannot be locked.
template <class F>
void ForEachPixelOfLevels(IDirect3DTexture9* texture, uint32_t levels, uint32_t width, uint32_t height, F fn)
{
    // Sides are halved by shifting: a 256 x 64 texture is walked as 64 x 16 at level 2. Levels
    // done before a failed lock keep their new pixels.
    for (uint32_t level = 0; level < levels; ++level)
        if (!ForEachPixel(texture, level, width >> level, height >> level, fn))
            return;
}

} // namespace

// Unlike ForEachPixelOfLevels this hands fn the lock itself, for work that needs neighbouring
// pixels. A return inside fn leaves just that level, and the unlock below still runs, so fn must
// not unlock. Sides come from m_width and m_height, which must describe the handle's texture.
template <class F>
void GENERAL_TEXTURE::ForEachLevel(const ZPUID& handle, F fn)
{
    IDirect3DTexture9* texture = PixelTextureOf(handle);
    if (!texture)
        return;
    for (uint32_t level = 0; level < m_levels; ++level)
    {
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits)
            return;
        fn(locked, m_width >> level, m_height >> level);
        texture->UnlockRect(level);
    }
}

// Formats 4 and 5 are the ones the TGA reader picks for 24-bit pictures (X8R8G8B8) and 32-bit
// pictures (A8R8G8B8); both take 4 bytes per pixel.
bool GENERAL_TEXTURE::Is32Bit() { return (m_format == 4 || m_format == 5) && IsLivePixelHandle(m_main); }

bool GENERAL_TEXTURE::GenerateMipmaps(const ZPUID& handle)
{
    if (!IsLivePixelHandle(handle) || (m_format != 4 && m_format != 5))
        return false;
    // Each level is averaged from the one above it, so the loop has to climb from 1. Running it in
    // another order would average stale pixels. With a single level there is nothing to do.
    for (uint32_t level = 1; level < m_levels; ++level)
        BuildMipLevel(handle, level);
    return true;
}

void GENERAL_TEXTURE::BuildMipLevel(const ZPUID& handle, uint32_t level)
{
    IDirect3DTexture9* texture = PixelTextureOf(handle);
    // Level 0 has no larger level to read from, and other formats do not have the 4-byte pixels
    // that the loops below assume.
    if (!texture || (m_format != 4 && m_format != 5) || level == 0 || level >= m_levels)
        return;
    D3DLOCKED_RECT source{};
    D3DLOCKED_RECT dest{};
    if (FAILED(texture->LockRect(level - 1, &source, nullptr, 0)))
        return;
    // The source is locked already, so this exit has to unlock it or level - 1 would stay locked.
    if (FAILED(texture->LockRect(level, &dest, nullptr, 0)))
    {
        texture->UnlockRect(level - 1);
        return;
    }
    // Sides round down: a source level 5 pixels wide gives 2, made from columns 0 to 3, and column
    // 4 is not used. That keeps 2 * x + 1 inside the source row.
    uint32_t width = m_width >> level;
    uint32_t height = m_height >> level;
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint32_t* top = Row(source, 2 * y);
        const uint32_t* bottom = Row(source, 2 * y + 1);
        uint32_t* out = Row(dest, y);
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            uint32_t pixel = 0;
            // Channels are summed apart so that no carry spills into a neighbour. Values 10, 20,
            // 30 and 41 give 101 / 4 = 25, rounded down. Alpha is averaged in the same way as the
            // colours.
            for (int shift = 0; shift < 32; shift += 8)
                pixel |= ((Channel(a, shift) + Channel(b, shift) + Channel(c, shift) + Channel(d, shift)) / 4)
                         << shift;
            out[x] = pixel;
        }
    }
    texture->UnlockRect(level);
    texture->UnlockRect(level - 1);
}

void GENERAL_TEXTURE::FillChecker()
{
    IDirect3DTexture9* texture = PixelTextureOf(m_main);
    if (!texture || m_format != 4)
        return;
    float halfW = float(m_width) / 2.0f;
    float halfH = float(m_height) / 2.0f;
    bool filled = ForEachPixel(texture, 0, m_width, m_height, [&](uint32_t& pixel, uint32_t x, uint32_t y) {
        float fx = float(x), fy = float(y);
        // Black goes to the top right and bottom left quarters. Both tests are strict: with 8 x 8
        // pixels the half is 4, so (5, 3) is black, while a pixel with x or y equal to 4 is white.
        bool black = (fx > halfW && fy < halfH) || (fx < halfW && fy > halfH);
        pixel = black ? 0xff000000u : 0xffffffffu;
    });
    if (filled)
        GenerateMipmaps(m_main);
}

void GENERAL_TEXTURE::FillAlpha(uint8_t alpha)
{
    if (m_format != 5)
    {
        LogError("FillAlpha - operation not supported for : %s", m_name.GetText());
        return;
    }
    // Writing the same alpha into every level replaces a mip rebuild: a constant averages to
    // itself, and the colours of the smaller levels stay as they were.
    ForEachPixelOfLevels(PixelTextureOf(m_main), m_levels, m_width, m_height, [&](uint32_t& pixel, uint32_t, uint32_t) {
        pixel = (pixel & 0x00ffffffu) | (uint32_t(alpha) << 24);
    });
}

void GENERAL_TEXTURE::FillRGB(uint32_t colour)
{
    if (!IsLivePixelHandle(m_main))
        return;
    m_modified = true;
    if (m_format != 4 && m_format != 5)
    {
        LogError("FillRGB() operation not supported for : %s", m_name.GetText());
        return;
    }
    ForEachPixelOfLevels(PixelTextureOf(m_main), m_levels, m_width, m_height, [&](uint32_t& pixel, uint32_t, uint32_t) {
        pixel = (pixel & 0xff000000u) | (colour & 0x00ffffffu);
    });
}

void GENERAL_TEXTURE::FillMipsWithColorDepth()
{
    IDirect3DTexture9* mirror = PixelTextureOf(m_mirror);
    if (!mirror)
        return;
    if (m_mirrorFormat != 4 && m_mirrorFormat != 5)
    {
        LogError("FillMipsWithColorDepth() operation not supported for : %s", m_name.GetText());
        return;
    }
    // Paints the mirror so that the level being sampled shows on screen: red for level 1, green
    // for 2, blue for 3 and dark blue beyond. Level 0 keeps its picture, and the alpha of the
    // painted levels is kept too.
    static const uint32_t kColours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};
    for (uint32_t level = 1; level < m_levels; ++level)
    {
        uint32_t colour = level <= 3 ? kColours[level - 1] : 0xff000080u;
        bool filled = ForEachPixel(mirror, level, m_width >> level, m_height >> level,
                                   [&](uint32_t& pixel, uint32_t, uint32_t) {
                                       pixel = (pixel & 0xff000000u) | (colour & 0x00ffffffu);
                                   });
        if (!filled)
            return;
    }
}

void GENERAL_TEXTURE::Filter(uint32_t size, uint32_t type)
{
    if (!IsLivePixelHandle(m_main))
        return;
    if (m_format != 4 && m_format != 5)
    {
        LogError("Filter - operation not supported for : %s", m_name.GetText());
        return;
    }
    size = std::min<uint32_t>(std::max<uint32_t>(size, 1), 16);
    // The window runs from -half to half - 1. With size 4 that is -2, -1, 0 and 1, four samples
    // that lean one pixel to the left and upwards.
    const int32_t half = int32_t(size / 2);
    ForEachLevel(m_main, [&](const D3DLOCKED_RECT& locked, uint32_t width, uint32_t height) {
        if (width == 0 || height == 0)
            return;
        // A sample outside the picture is replaced by the centre pixel, not by the nearest edge
        // pixel: at x = 1 an offset of -2 reads column 1 again.
        auto clampX = [&](int32_t x, int32_t centre) { return x < 0 || x >= int32_t(width) ? centre : x; };
        auto clampY = [&](int32_t y, int32_t centre) { return y < 0 || y >= int32_t(height) ? centre : y; };
        if (type == 1 || type == 2)
        {
            // These types blur in two passes, along rows into first and then along columns into
            // second. The work per pixel thus grows with size and not with its square, and neither
            // pass reads pixels it has already changed.
            size_t pixels = size_t(width) * height;
            std::vector<uint32_t> ownA, ownB;
            uint32_t* first;
            uint32_t* second;
            // The shared buffers serve levels of up to kScratchBytes. A larger level uses the two
            // local vectors, which are freed when the level is done.
            if (pixels * 4 <= kScratchBytes)
            {
                first = Scratch(0).data();
                second = Scratch(1).data();
            }
            else
            {
                ownA.resize(pixels);
                ownB.resize(pixels);
                first = ownA.data();
                second = ownB.data();
            }
            for (int32_t y = 0; y < int32_t(height); ++y)
            {
                const uint32_t* row = Row(locked, uint32_t(y));
                for (int32_t x = 0; x < int32_t(width); ++x)
                {
                    uint32_t sums[4] = {0, 0, 0, 0};
                    for (int32_t k = -half; k < half; ++k)
                    {
                        uint32_t pixel = row[clampX(x + k, x)];
                        for (int c = 0; c < 4; ++c)
                            sums[c] += Channel(pixel, c * 8);
                    }
                    uint32_t out = 0;
                    for (int c = 0; c < 4; ++c)
                        out |= std::min<uint32_t>(sums[c] / size, 255u) << (c * 8);
                    first[size_t(y) * width + uint32_t(x)] = out;
                }
            }
            // Type 1 doubles the result for a glow, type 2 leaves a plain blur. An average of 200
            // becomes 400 and is capped at 255; without the cap it would spill into the next
            // channel.
            uint32_t factor = type == 1 ? 2 : 1;
            for (int32_t y = 0; y < int32_t(height); ++y)
                for (int32_t x = 0; x < int32_t(width); ++x)
                {
                    uint32_t sums[4] = {0, 0, 0, 0};
                    for (int32_t k = -half; k < half; ++k)
                    {
                        uint32_t pixel = first[size_t(clampY(y + k, y)) * width + uint32_t(x)];
                        for (int c = 0; c < 4; ++c)
                            sums[c] += Channel(pixel, c * 8);
                    }
                    uint32_t out = 0;
                    for (int c = 0; c < 4; ++c)
                        out |= std::min<uint32_t>(factor * (sums[c] / size), 255u) << (c * 8);
                    second[size_t(y) * width + uint32_t(x)] = out;
                }
            // Scratch rows are packed without gaps while locked rows follow Pitch, so the copy
            // goes row by row.
            for (uint32_t y = 0; y < height; ++y)
                std::memcpy(Row(locked, y), second + size_t(y) * width, size_t(width) * 4);
            // Leaves the lambda for this level only; ForEachLevel then unlocks it and goes on to
            // the next.
            return;
        }
        uint32_t divisor = size * size;
        for (int32_t y = 0; y < int32_t(height); ++y)
            for (int32_t x = 0; x < int32_t(width); ++x)
            {
                uint32_t sums[4] = {0, 0, 0, 0};
                for (int32_t j = -half; j < half; ++j)
                {
                    const uint32_t* row = Row(locked, uint32_t(clampY(y + j, y)));
                    for (int32_t k = -half; k < half; ++k)
                    {
                        uint32_t pixel = row[clampX(x + k, x)];
                        for (int c = 0; c < 4; ++c)
                            sums[c] += Channel(pixel, c * 8);
                    }
                }
                uint32_t out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= std::min<uint32_t>(sums[c] / divisor, 255u) << (c * 8);
                Row(locked, uint32_t(y))[x] = out;
            }
    });
}

void GENERAL_TEXTURE::FillNoise(uint32_t colour, float amount)
{
    if (!Is32Bit())
        return;
    ForEachPixel(PixelTextureOf(m_main), 0, m_width, m_height, [&](uint32_t& pixel, uint32_t, uint32_t) {
        // One offset is drawn per pixel and added to the three colours, so the noise changes
        // brightness more than hue. For draws from 0 to 32767 it runs from about -128 * amount to
        // +128 * amount: with amount 0.5, from -64 to +64.
        float n = float(crt_rand()) * amount * 0.007812738f - amount * 128.0f;
        pixel = 0;
        for (int shift = 16; shift >= 0; shift -= 8)
        {
            float value = std::clamp(float(Channel(colour, shift)) + n, 0.0f, 255.0f);
            pixel |= uint32_t(value) << shift;
        }
    });
}

void GENERAL_TEXTURE::FillRandom()
{
    if (!Is32Bit())
        return;
    ForEachPixel(PixelTextureOf(m_main), 0, m_width, m_height, [](uint32_t& pixel, uint32_t, uint32_t) {
        // A draw of 32767 gives 255 and one of 16384 gives 127. The high byte is left at 0, and
        // just level 0 is written.
        uint32_t r = uint32_t(crt_rand()) * 255u / 32767u;
        uint32_t g = uint32_t(crt_rand()) * 255u / 32767u;
        uint32_t b = uint32_t(crt_rand()) * 255u / 32767u;
        pixel = (r << 16) | (g << 8) | b;
    });
}

void GENERAL_TEXTURE::SwapBlueGreen()
{
    if (!Is32Bit())
        return;
    ForEachPixelOfLevels(PixelTextureOf(m_main), m_levels, m_width, m_height, [](uint32_t& p, uint32_t, uint32_t) {
        p = (p & 0xffff0000u) | ((p & 0xffu) << 8) | ((p >> 8) & 0xffu);
    });
    // The mirror is a separate copy, so it is made again from the changed pixels, in the format of
    // the main texture.
    if (IsLivePixelHandle(m_mirror))
        MakeMirror(m_format);
}

bool GENERAL_TEXTURE::ToGrayscale()
{
    if (!IsLivePixelHandle(m_main))
        Reload();
    if (!IsLivePixelHandle(m_main))
        return false;
    // Remembered because ConvertFormat changes m_format. Other formats are taken to format 5 for
    // the pixel work, and the comparison at the end tells whether the texture has to be taken back
    // to its former format.
    uint32_t former = m_format;
    if (former != 4 && former != 5 && !ConvertFormat(5))
        return false;
    ForEachPixelOfLevels(PixelTextureOf(m_main), m_levels, m_width, m_height, [](uint32_t& p, uint32_t, uint32_t) {
        uint32_t gray = (Channel(p, 16) + Channel(p, 8) + Channel(p, 0)) / 3;
        p = (p & 0xff000000u) | (gray << 16) | (gray << 8) | gray;
    });
    if (former != m_format)
        ConvertFormat(former);
    return true;
}

bool GENERAL_TEXTURE::ToGrayscaleWeighted()
{
    if (!IsLivePixelHandle(m_main))
        return false;
    uint32_t former = m_format;
    if (former != 4 && former != 5 && !ConvertFormat(5))
        return false;
    ForEachPixel(PixelTextureOf(m_main), 0, m_width, m_height, [](uint32_t& p, uint32_t, uint32_t) {
        // Red, green and blue weigh 0.3, 0.59 and 0.11: values 100, 200 and 50 give 30 + 118 +
        // 5.5, stored as 153. The alpha byte is kept.
        uint32_t gray =
            uint32_t(0.3f * float(Channel(p, 16)) + 0.59f * float(Channel(p, 8)) + 0.11f * float(Channel(p, 0)));
        gray = std::min(gray, 255u);
        p = (p & 0xff000000u) | (gray << 16) | (gray << 8) | gray;
    });
    if (former != m_format)
        ConvertFormat(former);
    return true;
}

void GENERAL_TEXTURE::RadialAlpha(float centreX, float centreY, float innerRadius, float outerRadius,
                                  uint8_t innerAlpha, uint8_t outerAlpha)
{
    if (m_format != 5 || !IsLivePixelHandle(m_main))
        return;
    // Distances are compared as squares, which saves a root per pixel. Centre and radii are in
    // texture coordinates from 0 to 1, so on a texture that is not square the circle covers an
    // ellipse of pixels.
    float r0 = innerRadius * innerRadius;
    float r1 = outerRadius * outerRadius;
    float span = std::fabs(r1 - r0);
    bool shaped = ForEachPixel(PixelTextureOf(m_main), 0, m_width, m_height, [&](uint32_t& pixel, uint32_t x, uint32_t y) {
        float v = (float(y) + 0.5f) / float(m_height) - centreY;
        float u = (float(x) + 0.5f) / float(m_width) - centreX;
        float d = u * u + v * v;
        // Pixels beyond the outer radius keep the alpha they had; they are not set to outerAlpha.
        if (d > r1)
            return;
        int32_t alpha;
        // The span test avoids a division by zero when both radii are equal. Otherwise alpha is
        // linear in the squared distance: radii 0 and 0.5 with alpha 255 to 0 give, at d = 0.125,
        // 255 - 127 = 128.
        if (d < r0 || span == 0.0f)
            alpha = innerAlpha;
        else
            alpha = innerAlpha + int32_t((float(outerAlpha) - float(innerAlpha)) * (d - r0) / span);
        pixel = (pixel & 0x00ffffffu) | (uint32_t(alpha & 0xff) << 24);
    });
    if (shaped)
        GenerateMipmaps(m_main);
}

void GENERAL_TEXTURE::SetAlphaFromBytes(const uint8_t* bytes)
{
    if (!bytes || m_format != 5 || !IsLivePixelHandle(m_main))
        return;
    bool set = ForEachPixel(PixelTextureOf(m_main), 0, m_width, m_height, [&](uint32_t& pixel, uint32_t x, uint32_t y) {
        // The array needs m_width * m_height bytes, top row first, without padding between rows.
        pixel = (pixel & 0x00ffffffu) | (uint32_t(bytes[size_t(y) * m_width + x]) << 24);
    });
    if (set)
        GenerateMipmaps(m_main);
}

bool GENERAL_TEXTURE::SetPixels(const uint32_t* pixels, uint32_t width, uint32_t height, bool buildMips)
{
    if (!pixels || width != m_width || height != m_height || !Is32Bit())
        return false;
    IDirect3DTexture9* texture = PixelTextureOf(m_main);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return false;
    // The caller's rows are packed, width * 4 bytes each; the texture's rows follow Pitch, so one
    // copy of the whole block would shear the picture on a padded level.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(Row(locked, y), pixels + size_t(y) * width, size_t(width) * 4);
    // Unlock before building mips, because BuildMipLevel locks level 0 again as its source.
    texture->UnlockRect(0);
    if (buildMips)
        GenerateMipmaps(m_main);
    SetModified();
    return true;
}

bool GENERAL_TEXTURE::ReadPixels(uint32_t* out, uint32_t width, uint32_t height)
{
    if (!out || width != m_width || height != m_height || !Is32Bit())
        return false;
    IDirect3DTexture9* texture = PixelTextureOf(m_main);
    D3DLOCKED_RECT locked{};
    // The read-only flag keeps Direct3D from marking the level as changed, which would cause a
    // needless upload.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits)
        return false;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * width, Row(locked, y), size_t(width) * 4);
    texture->UnlockRect(0);
    return true;
}

bool GENERAL_TEXTURE::WriteRect(const uint32_t* pixels, uint32_t imageWidth, uint32_t imageHeight, int32_t dstLeft,
                                int32_t dstTop, int32_t dstRight, int32_t dstBottom, int32_t srcLeft, int32_t srcTop,
                                int32_t srcRight, int32_t srcBottom, bool buildMips)
{
    if (!pixels || !Is32Bit())
        return false;
    if (dstLeft < 0 || dstTop < 0 || srcLeft < 0 || srcTop < 0)
        return false;
    if (uint32_t(dstLeft) >= m_width || uint32_t(dstTop) >= m_height)
        return false;
    // Right and bottom are inclusive, so the last valid column is m_width - 1. The source shrinks
    // by the same amount: with width 64 and dstRight 70, both right edges move by 7.
    if (dstRight >= int32_t(m_width))
    {
        srcRight -= dstRight - (int32_t(m_width) - 1);
        dstRight = int32_t(m_width) - 1;
    }
    if (dstBottom >= int32_t(m_height))
    {
        srcBottom -= dstBottom - (int32_t(m_height) - 1);
        dstBottom = int32_t(m_height) - 1;
    }
    // Checked after the clipping, so a source that reaches past its image only in the clipped part
    // is still accepted.
    if (srcRight >= int32_t(imageWidth) || srcBottom >= int32_t(imageHeight))
        return false;
    // A source smaller than the destination would read past the image.
    if (srcRight - srcLeft < dstRight - dstLeft || srcBottom - srcTop < dstBottom - dstTop)
        return false;
    IDirect3DTexture9* texture = PixelTextureOf(m_main);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return false;
    for (int32_t y = dstTop; y <= dstBottom; ++y)
    {
        uint32_t* row = Row(locked, uint32_t(y));
        // Pixels are copied one to one from the top left corner of the source; a larger source
        // rectangle is cropped, not scaled.
        const uint32_t* source = pixels + size_t(srcTop + (y - dstTop)) * imageWidth;
        for (int32_t x = dstLeft; x <= dstRight; ++x)
            row[x] = source[srcLeft + (x - dstLeft)];
    }
    texture->UnlockRect(0);
    if (buildMips)
        GenerateMipmaps(m_main);
    return true;
}

void GENERAL_TEXTURE::FillRectWhite(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    IDirect3DTexture9* texture = PixelTextureOf(m_main);
    if (!texture)
        return;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return;
    // Here right and bottom are exclusive, unlike in WriteRect. Clipping both ends makes a
    // rectangle that lies outside the texture, or is empty, write nothing.
    int32_t right = std::min(int32_t(m_width), x1);
    int32_t bottom = std::min(int32_t(m_height), y1);
    for (int32_t y = std::max(y0, 0); y < bottom; ++y)
    {
        uint32_t* row = Row(locked, uint32_t(y));
        for (int32_t x = std::max(x0, 0); x < right; ++x)
            row[x] = 0xffffffffu;
    }
    texture->UnlockRect(0);
}

bool GENERAL_TEXTURE::MakeMirror(uint32_t format)
{
    // Cleared first so that any failure below leaves 0, which FillMipsWithColorDepth and SaveTga
    // refuse. The real format is stored after the last level has been copied.
    m_mirrorFormat = 0;
    m_manager->ReleaseD3DTexture(m_mirror);
    IDirect3DTexture9* main = PixelTextureOf(m_main);
    if (!main)
    {
        LogCopyError(__LINE__);
        return false;
    }
    m_isCube = false;
    if (!RenewD3DTexture(m_mirror, m_width, m_height, m_levels, 0, format, D3DPOOL_MANAGED, m_name.GetText()))
    {
        LogError("cant create texture mirror : %s", m_name.GetText());
        return false;
    }
    IDirect3DTexture9* mirror = PixelTextureOf(m_mirror);
    for (uint32_t level = 0; level < m_levels; ++level)
        if (FAILED(CopyLevel(mirror, main, level)))
        {
            LogError("D3DXLoadSurfaceFromSurface() error : %s  %d x %d", m_name.GetText(), int(m_width),
                     int(m_height));
            m_manager->ReleaseD3DTexture(m_mirror);
            return false;
        }
    m_mirrorFormat = format;
    if (m_pool == D3DPOOL_MANAGED)
        mirror->SetLOD(m_lod);
    return true;
}

bool GENERAL_TEXTURE::CopyLevelsToNewTexture(const ZPUID& source, ZPUID& destination, uint32_t format,
                                             uint32_t width, uint32_t height, uint32_t levels)
{
    IDirect3DTexture9* from = PixelTextureOf(source);
    if (!from)
        return false;
    m_isCube = false;
    if (!RenewD3DTexture(destination, width, height, levels, 0, format, D3DPOOL_MANAGED, ""))
    {
        LogCopyError(__LINE__);
        return false;
    }
    IDirect3DTexture9* to = PixelTextureOf(destination);
    // The count is that of this object, not the levels argument, so the new texture needs at least
    // m_levels levels or CopyLevel fails.
    for (uint32_t level = 0; level < m_levels; ++level)
        if (FAILED(CopyLevel(to, from, level)))
        {
            LogCopyError(__LINE__);
            return false;
        }
    return true;
}

bool GENERAL_TEXTURE::ConvertFormat(uint32_t format)
{
    // The new texture is built in a local handle, so a failed conversion leaves m_main and
    // m_format untouched. The half-made texture is released here, as CopyLevelsToNewTexture leaves
    // that to its caller.
    ZPUID converted;
    if (!CopyLevelsToNewTexture(m_main, converted, format, m_width, m_height, m_levels))
    {
        m_manager->ReleaseD3DTexture(converted);
        return false;
    }
    m_format = format;
    // The old texture is released before its handle is overwritten, since afterwards nothing here
    // could reach it.
    m_manager->ReleaseD3DTexture(m_main);
    m_main = converted;
    return true;
}

bool GENERAL_TEXTURE::CopyFrom(GENERAL_TEXTURE* other)
{
    IDirect3DTexture9* to = PixelTextureOf(m_main);
    if (!to || m_animated || !other)
        return false;
    IDirect3DTexture9* from = PixelTextureOf(other->m_main);
    // Sides must match, but the other texture may have more levels, as the loop reads just the
    // first m_levels. Formats may differ, because CopyLevel converts them.
    if (!from || other->m_width != m_width || other->m_height != m_height || other->m_levels < m_levels)
        return false;
    for (uint32_t level = 0; level < m_levels; ++level)
        if (FAILED(CopyLevel(to, from, level)))
        {
            LogError("D3DXLoadSurfaceFromSurface() error : %s  %d x %d", m_name.GetText(), int(m_width),
                     int(m_height));
            return false;
        }
    return true;
}
