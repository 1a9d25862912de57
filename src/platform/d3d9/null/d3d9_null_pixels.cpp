// Pixel work of the null device: clears, colour fills and copies move real
// bytes so that read-back shows what a card would hold.

#include "platform/d3d9/null/d3d9_null_internal.h"

#include "platform/d3d9/d3d9_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Widens an n-bit channel to 8 bits, rounding to nearest, so that 0 stays 0 and the largest value
// becomes exactly 255. A 5-bit 16 gives (16 * 255 + 15) / 31 = 132.
DWORD Expand(DWORD value, unsigned bits)
{
    const DWORD max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

// The inverse of Expand, also rounded to nearest: 132 at 5 bits gives (132 * 31 + 127) / 255 = 16,
// so a stored channel survives being read and written again.
DWORD Reduce(DWORD value, unsigned bits)
{
    const DWORD max = (1u << bits) - 1;
    return (value * max + 127) / 255;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00);
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

// Mirrors FloatToHalf: an exponent of zero reads as signed zero whatever the mantissa holds, and
// exponent 31 keeps its mantissa, so infinity and NaN stay what they are.
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    uint32_t bits = sign;
    if (exponent == 31)
        bits |= 0x7F800000 | (mantissa << 13);
    else if (exponent != 0)
        bits |= ((exponent - 15 + 127) << 23) | (mantissa << 13);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Writes the low byte first by shifts, so the layout does not depend on the host's byte order or
// on the alignment of out. Bits above the low 16 are dropped.
void Store16(uint8_t* out, DWORD value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

void Store32(uint8_t* out, DWORD value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
    out[3] = uint8_t(value >> 24);
}

DWORD Load16(const uint8_t* in)
{
    return DWORD(in[0]) | (DWORD(in[1]) << 8);
}

DWORD Load32(const uint8_t* in)
{
    return DWORD(in[0]) | (DWORD(in[1]) << 8) | (DWORD(in[2]) << 16) | (DWORD(in[3]) << 24);
}

// The rectangle clipped to the image; false when nothing is left.
bool Clip(const MemoryImage& image, const RECT& rect, UINT& left, UINT& top, UINT& right, UINT& bottom)
{
    // Negative edges are raised to 0 before the cast, since as UINT they would turn into huge
    // values. Left and top need no upper limit: beyond the image they fail the final comparison.
    left = UINT(std::max<LONG>(rect.left, 0));
    top = UINT(std::max<LONG>(rect.top, 0));
    right = UINT(std::clamp<LONG>(rect.right, 0, LONG(image.Width())));
    bottom = UINT(std::clamp<LONG>(rect.bottom, 0, LONG(image.Height())));
    return left < right && top < bottom;
}

// Blends the four channels separately; t must lie in 0 to 1, or a result could leave its 8 bits
// and spill into the next channel. From 0 to 255 at t = 0.5 gives 127.5, rounded to 128.
D3DCOLOR Lerp(D3DCOLOR a, D3DCOLOR b, float t)
{
    D3DCOLOR out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float x = float((a >> shift) & 0xFF);
        const float y = float((b >> shift) & 0xFF);
        out |= DWORD(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
}

}  // namespace

// Lists the same formats that PackNullColor and UnpackNullColor handle, so a render target can
// always be filled and converted. Keep the three switches in step.
bool IsNullRenderTargetFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_R16F:
    case D3DFMT_R32F: return true;
    default: return false;
    }
}

// Writes one pixel of 1, 2 or 4 bytes; out needs room for the format's size and is left untouched
// on false. The float formats keep red alone, scaled to 0..1, and A8 keeps alpha alone.
bool PackNullColor(D3DFORMAT format, D3DCOLOR color, uint8_t* out)
{
    const DWORD a = color >> 24;
    const DWORD r = (color >> 16) & 0xFF;
    const DWORD g = (color >> 8) & 0xFF;
    const DWORD b = color & 0xFF;
    switch (format)
    {
    case D3DFMT_A8R8G8B8: Store32(out, color); return true;
    case D3DFMT_X8R8G8B8: Store32(out, color | 0xFF000000u); return true;
    case D3DFMT_R5G6B5: Store16(out, (Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5)); return true;
    case D3DFMT_A1R5G5B5:
        Store16(out, ((a >= 128 ? 1u : 0u) << 15) | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5));
        return true;
    case D3DFMT_A4R4G4B4:
        Store16(out, (Reduce(a, 4) << 12) | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4));
        return true;
    case D3DFMT_A8: out[0] = uint8_t(a); return true;
    case D3DFMT_R16F: Store16(out, FloatToHalf(float(r) / 255.0f)); return true;
    case D3DFMT_R32F:
    {
        const float value = float(r) / 255.0f;
        std::memcpy(out, &value, 4);
        return true;
    }
    default: return false;
    }
}

// Channels the format lacks come back fixed: alpha 255 where there is none, black for A8, zero
// green and blue for the float formats. On false, color is left as it was.
bool UnpackNullColor(D3DFORMAT format, const uint8_t* in, D3DCOLOR& color)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8: color = Load32(in); return true;
    case D3DFMT_X8R8G8B8: color = Load32(in) | 0xFF000000u; return true;
    case D3DFMT_R5G6B5:
    {
        const DWORD v = Load16(in);
        color = 0xFF000000u | (Expand(v >> 11, 5) << 16) | (Expand((v >> 5) & 0x3F, 6) << 8) | Expand(v & 0x1F, 5);
        return true;
    }
    case D3DFMT_A1R5G5B5:
    {
        const DWORD v = Load16(in);
        color = ((v >> 15) != 0 ? 0xFF000000u : 0u) | (Expand((v >> 10) & 0x1F, 5) << 16) |
                (Expand((v >> 5) & 0x1F, 5) << 8) | Expand(v & 0x1F, 5);
        return true;
    }
    case D3DFMT_A4R4G4B4:
    {
        const DWORD v = Load16(in);
        color = (Expand(v >> 12, 4) << 24) | (Expand((v >> 8) & 0xF, 4) << 16) | (Expand((v >> 4) & 0xF, 4) << 8) |
                Expand(v & 0xF, 4);
        return true;
    }
    case D3DFMT_A8: color = DWORD(in[0]) << 24; return true;
    case D3DFMT_R16F:
    case D3DFMT_R32F:
    {
        float value = 0.0f;
        if (format == D3DFMT_R16F)
            value = HalfToFloat(uint16_t(Load16(in)));
        else
            std::memcpy(&value, in, 4);
        // Float targets may hold more than 8 bits can show, so values below 0 read as 0 and those
        // above 1 as 255.
        const DWORD red = DWORD(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
        color = 0xFF000000u | (red << 16);
        return true;
    }
    default: return false;
    }
}

bool FillNullImage(MemoryImage& image, const RECT& rect, D3DCOLOR color)
{
    uint8_t pixel[4] = {};
    // The colour is packed once and then repeated. The format is tested before the rectangle, so a
    // format without colour fails even when nothing is left to fill, while an empty rectangle in a
    // colour format succeeds.
    if (!PackNullColor(image.Format(), color, pixel))
        return false;
    UINT left, top, right, bottom;
    if (!Clip(image, rect, left, top, right, bottom))
        return true;
    const UINT bytes = image.BlockBytes();
    for (UINT y = top; y < bottom; ++y)
    {
        uint8_t* row = image.At(left, y);
        if (row == nullptr)
            return false;
        for (UINT x = left; x < right; ++x, row += bytes)
            std::memcpy(row, pixel, bytes);
    }
    return true;
}

// Depth and stencil share a word in D24S8, so each pixel is read, changed in the selected part and
// written back. Any other format is handled as 16-bit depth, where the stencil request has no
// effect.
void ClearNullDepth(MemoryImage& image, const RECT& rect, bool depth, float z, bool stencil, DWORD value)
{
    UINT left, top, right, bottom;
    if (!Clip(image, rect, left, top, right, bottom))
        return;
    const float clamped = std::clamp(z, 0.0f, 1.0f);
    for (UINT y = top; y < bottom; ++y)
    {
        uint8_t* row = image.At(left, y);
        if (row == nullptr)
            return;
        for (UINT x = left; x < right; ++x)
        {
            if (image.Format() == D3DFMT_D24S8)
            {
                // Depth in the high 24 bits, stencil in the low 8.
                DWORD word = Load32(row);
                // Scaling in double keeps all 24 bits exact: depth 1.0 gives 0xFFFFFF and 0.5
                // gives 0x800000, shifted above the stencil byte that the mask preserves.
                if (depth)
                    word = (word & 0xFF) | (DWORD(std::lround(double(clamped) * 0xFFFFFF)) << 8);
                if (stencil)
                    word = (word & ~0xFFu) | (value & 0xFF);
                Store32(row, word);
                row += 4;
            }
            else
            {
                if (depth)
                    Store16(row, DWORD(std::lround(double(clamped) * 0xFFFF)));
                row += 2;
            }
        }
    }
}

// The rectangles are not clipped here, so both must be non-empty and lie inside their images.
// Scaling or converting passes each pixel through A8R8G8B8, which limits float formats to 8 bits
// of red.
bool StretchNullImage(MemoryImage& source, const RECT& sourceRect, MemoryImage& dest, const RECT& destRect,
                      D3DTEXTUREFILTERTYPE filter)
{
    const UINT sourceWidth = UINT(sourceRect.right - sourceRect.left);
    const UINT sourceHeight = UINT(sourceRect.bottom - sourceRect.top);
    const UINT destWidth = UINT(destRect.right - destRect.left);
    const UINT destHeight = UINT(destRect.bottom - destRect.top);
    // The plain copy comes first because it never decodes pixels: compressed and depth formats,
    // which the conversion below refuses, can still be copied at equal size.
    if (source.Format() == dest.Format() && sourceWidth == destWidth && sourceHeight == destHeight)
    {
        CopyNullImage(source, sourceRect, dest, UINT(destRect.left), UINT(destRect.top));
        return true;
    }
    // One dummy pixel is unpacked and packed to learn whether both formats hold colour, so a
    // refusal leaves the destination unwritten.
    D3DCOLOR probe = 0;
    uint8_t scratch[4] = {};
    if (source.Bits() == nullptr || dest.Bits() == nullptr || !UnpackNullColor(source.Format(), scratch, probe) ||
        !PackNullColor(dest.Format(), 0, scratch))
        return false;
    const auto sample = [&](UINT x, UINT y) {
        D3DCOLOR color = 0;
        UnpackNullColor(source.Format(), source.At(x, y), color);
        return color;
    };
    for (UINT y = 0; y < destHeight; ++y)
    {
        uint8_t* row = dest.At(UINT(destRect.left), UINT(destRect.top) + y);
        for (UINT x = 0; x < destWidth; ++x, row += dest.BlockBytes())
        {
            // Pixel centres of the destination mapped into the source.
            const float u = (float(x) + 0.5f) * float(sourceWidth) / float(destWidth) - 0.5f;
            const float v = (float(y) + 0.5f) * float(sourceHeight) / float(destHeight) - 0.5f;
            D3DCOLOR color;
            if (filter == D3DTEXF_LINEAR)
            {
                // Clamping keeps the samples inside the source rectangle. Shrinking 4 pixels to 2
                // puts destination pixel 0 at u = 0.5 * 4 / 2 - 0.5 = 0.5, halfway between texels
                // 0 and 1; enlarging 2 to 4 gives u = -0.25, which becomes 0.
                const float fu = std::clamp(u, 0.0f, float(sourceWidth - 1));
                const float fv = std::clamp(v, 0.0f, float(sourceHeight - 1));
                const UINT x0 = UINT(fu);
                const UINT y0 = UINT(fv);
                // At the last column or row the second neighbour is the same texel, so the blend
                // never reads past the rectangle.
                const UINT x1 = std::min(x0 + 1, sourceWidth - 1);
                const UINT y1 = std::min(y0 + 1, sourceHeight - 1);
                const UINT sx = UINT(sourceRect.left);
                const UINT sy = UINT(sourceRect.top);
                const D3DCOLOR topColor = Lerp(sample(sx + x0, sy + y0), sample(sx + x1, sy + y0), fu - float(x0));
                const D3DCOLOR bottomColor =
                    Lerp(sample(sx + x0, sy + y1), sample(sx + x1, sy + y1), fu - float(x0));
                color = Lerp(topColor, bottomColor, fv - float(y0));
            }
            else
            {
                // Adding 0.5 back and truncating picks the texel that contains the mapped centre:
                // u = 0.5 selects texel 1.
                const UINT px = std::min(UINT(std::max(0.0f, u + 0.5f)), sourceWidth - 1);
                const UINT py = std::min(UINT(std::max(0.0f, v + 0.5f)), sourceHeight - 1);
                color = sample(UINT(sourceRect.left) + px, UINT(sourceRect.top) + py);
            }
            PackNullColor(dest.Format(), color, row);
        }
    }
    return true;
}

// Formats must match and both areas must fit, as nothing is clipped here. For compressed images
// the positions should fall on block corners, since whole blocks are moved.
void CopyNullImage(MemoryImage& source, const RECT& sourceRect, MemoryImage& dest, UINT destX, UINT destY)
{
    const UINT side = source.BlockSide();
    const UINT width = UINT(sourceRect.right - sourceRect.left);
    const UINT height = UINT(sourceRect.bottom - sourceRect.top);
    // Partial blocks count as whole ones: 5 pixels with 4-pixel blocks need (5 + 3) / 4 = 2
    // blocks. With a side of 1 this is simply width times pixel size.
    const size_t rowBytes = size_t((width + side - 1) / side) * source.BlockBytes();
    for (UINT y = 0; y < height; y += side)
    {
        const uint8_t* from = source.At(UINT(sourceRect.left), UINT(sourceRect.top) + y);
        uint8_t* to = dest.At(destX, destY + y);
        if (from == nullptr || to == nullptr)
            return;
        std::memcpy(to, from, rowBytes);
    }
}
