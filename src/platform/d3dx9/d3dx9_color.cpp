/*
 * Converts texels of the plain colour formats to and from 32-bit ARGB words, one row at a time.
 * The row functions ask PlainColorBytes for the texel size, refuse a size of 0, then step through
 * the bytes and hand each texel to DecodeTexel or EncodeTexel. Those two unpack or pack the
 * channels, with Widen and Narrow changing the channel depth. The half-float pair at the end works
 * on raw IEEE bits and also serves the R16F case. No state is kept between calls.
 */
#include "platform/d3dx9/d3dx9_color.h"

#include <cmath>
#include <cstring>

namespace {
uint16_t Load16(const uint8_t* p)
{
    // Putting the value together byte by byte, low byte first, works at odd addresses and on a
    // host of either byte order.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Store16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t Load32(const uint8_t* p)
{
    // Each byte becomes uint32_t before its shift; a plain byte would promote to int, and a top
    // byte of 128 or more shifted by 24 would not fit in it.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Store32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// An n-bit channel to 8 bits by repeating its high bits below it.
uint32_t Widen(uint32_t value, unsigned bits)
{
    // For 5 bits, 22 (10110) becomes 176, and OR-ing in 176 >> 5 = 5 gives 181 (10110101).
    uint32_t out = value << (8 - bits);
    for (unsigned filled = bits; filled < 8; filled += bits)
        out |= out >> filled;
    return out & 0xff;
}

// An 8-bit channel to n bits, nearest step.
uint32_t Narrow(uint32_t value, unsigned bits)
{
    // Adding 127 before the division rounds to the nearest step: 128 to 5 bits is (128 * 31 + 127)
    // / 255 = 16, where plain division would give 15.
    uint32_t top = (1u << bits) - 1;
    return (value * top + 127) / 255;
}

uint32_t Channel(uint32_t argb, unsigned shift)
{
    return (argb >> shift) & 0xff;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A float channel to 8 bits: 0..1 maps to 0..255, NaN to 0.
uint32_t FloatToByte(float value)
{
    // Written as a negated test because a comparison with NaN is false; NaN and negatives leave
    // here and never reach the cast to unsigned.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

uint32_t DecodeTexel(D3DFORMAT format, const uint8_t* p)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        return Load32(p);
    case D3DFMT_X8R8G8B8:
        // The unused byte may hold anything, so alpha is forced to 255.
        return Load32(p) | 0xff000000u;
    case D3DFMT_R5G6B5:
    {
        uint32_t v = Load16(p);
        return Argb(255, Widen(v >> 11, 5), Widen((v >> 5) & 0x3f, 6), Widen(v & 0x1f, 5));
    }
    case D3DFMT_A1R5G5B5:
    {
        uint32_t v = Load16(p);
        return Argb((v & 0x8000) ? 255 : 0, Widen((v >> 10) & 0x1f, 5), Widen((v >> 5) & 0x1f, 5), Widen(v & 0x1f, 5));
    }
    case D3DFMT_A4R4G4B4:
    {
        uint32_t v = Load16(p);
        return Argb(Widen(v >> 12, 4), Widen((v >> 8) & 0xf, 4), Widen((v >> 4) & 0xf, 4), Widen(v & 0xf, 4));
    }
    case D3DFMT_A8:
        return uint32_t(p[0]) << 24;
    case D3DFMT_R16F:
        return Argb(255, FloatToByte(HalfToFloat(Load16(p))), 255, 255);
    case D3DFMT_R32F:
    {
        float value;
        uint32_t bits = Load32(p);
        std::memcpy(&value, &bits, sizeof value);
        return Argb(255, FloatToByte(value), 255, 255);
    }
    default:
        // The row functions reject other formats before they get here.
        return 0;
    }
}

void EncodeTexel(D3DFORMAT format, uint32_t argb, uint8_t* p)
{
    uint32_t a = Channel(argb, 24), r = Channel(argb, 16), g = Channel(argb, 8), b = Channel(argb, 0);
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        Store32(p, argb);
        break;
    case D3DFMT_X8R8G8B8:
        Store32(p, argb | 0xff000000u);
        break;
    case D3DFMT_R5G6B5:
        Store16(p, (Narrow(r, 5) << 11) | (Narrow(g, 6) << 5) | Narrow(b, 5));
        break;
    case D3DFMT_A1R5G5B5:
        // One bit of alpha is left, set from 128 upwards; decoding gives 255 or 0, so such a texel
        // survives a round trip.
        Store16(p, ((a >= 128) ? 0x8000u : 0u) | (Narrow(r, 5) << 10) | (Narrow(g, 5) << 5) | Narrow(b, 5));
        break;
    case D3DFMT_A4R4G4B4:
        Store16(p, (Narrow(a, 4) << 12) | (Narrow(r, 4) << 8) | (Narrow(g, 4) << 4) | Narrow(b, 4));
        break;
    case D3DFMT_A8:
        p[0] = static_cast<uint8_t>(a);
        break;
    case D3DFMT_R16F:
        // Red alone is stored; the other three channels are dropped.
        Store16(p, FloatToHalf(float(r) / 255.0f));
        break;
    case D3DFMT_R32F:
    {
        float value = float(r) / 255.0f;
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Store32(p, bits);
        break;
    }
    default:
        break;
    }
}
}  // namespace

bool IsPlainColorFormat(D3DFORMAT format)
{
    return PlainColorBytes(format) != 0;
}

// A format added here also needs a case in DecodeTexel and EncodeTexel, or its texels would decode
// to 0 and encoding would leave dst unwritten.
unsigned PlainColorBytes(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R32F:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R16F:
        return 2;
    case D3DFMT_A8:
        return 1;
    default:
        return 0;
    }
}

bool DecodeColorRow(D3DFORMAT format, const uint8_t* src, uint32_t count, uint32_t* argb)
{
    unsigned bytes = PlainColorBytes(format);
    if (bytes == 0)
        return false;
    // src must hold count * bytes bytes, so 3 texels of R5G6B5 read 6; a count of 0 succeeds and
    // touches nothing.
    for (uint32_t i = 0; i < count; ++i, src += bytes)
        argb[i] = DecodeTexel(format, src);
    return true;
}

bool EncodeColorRow(D3DFORMAT format, const uint32_t* argb, uint32_t count, uint8_t* dst)
{
    unsigned bytes = PlainColorBytes(format);
    if (bytes == 0)
        return false;
    for (uint32_t i = 0; i < count; ++i, dst += bytes)
        EncodeTexel(format, argb[i], dst);
    return true;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint32_t sign = (bits >> 16) & 0x8000;
    uint32_t exponent = (bits >> 23) & 0xff;
    uint32_t mantissa = bits & 0x7fffff;
    // Infinity keeps a zero fraction; for NaN one fraction bit is set so that it cannot turn into
    // infinity.
    if (exponent == 0xff)
        return static_cast<uint16_t>(sign | 0x7c00 | (mantissa ? 0x200 : 0));
    // Swaps the exponent bias of 127 for 15: 1.0 has exponent 127, so e is 15 and the result
    // 0x3c00.
    int e = int(exponent) - 127 + 15;
    if (e >= 31)
        return static_cast<uint16_t>(sign | 0x7c00);
    if (e <= 0)
    {
        // Below the normal range: shift the full mantissa into a subnormal.
        if (e < -10)
            return static_cast<uint16_t>(sign);
        // The implied leading 1 has to be made explicit, since subnormals have none. With e = 0
        // the shift is 14, and 2^-15 becomes 0x800000 >> 14 = 0x200.
        mantissa |= 0x800000;
        unsigned shift = unsigned(14 - e);
        uint32_t half = mantissa >> shift;
        uint32_t rest = mantissa & ((1u << shift) - 1);
        uint32_t halfway = 1u << (shift - 1);
        // Ties go to the even neighbour; a carry to 0x400 is already the correct encoding of the
        // smallest normal half.
        if (rest > halfway || (rest == halfway && (half & 1)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
    uint32_t rest = mantissa & 0x1fff;
    // A carry out of the mantissa steps the exponent, up to infinity.
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half;
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t half)
{
    uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    float magnitude;
    // Subnormals have no implied 1 and count in steps of 2^-24; zero falls out of the same
    // formula.
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // The sign goes in as a bit, which also keeps negative zero.
    bits |= sign;
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}
