#include "platform/d3d9/gl/gl_formats.h"

#include "platform/d3d9/gl/gl_api.h"

namespace {

#define ZP_SWIZZLE(r, g, b, a) {r, g, b, a}
#define ZP_IDENTITY ZP_SWIZZLE(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA)

// On a little-endian machine Direct3D's A8R8G8B8 is the bytes B, G, R, A:
// GL's BGRA with unsigned bytes. The 16-bit formats keep red in the high bits,
// as the packed GL types with BGRA (or RGB for 5-6-5) read them.
// The eight-bit formats ask for an unsized RGBA: GL may then keep the texels in
// the order they are uploaded in (B, G, R, A), so uploads and read-backs are
// plain copies; a sized GL_RGBA8 makes Mesa swap red and blue on every texel
// both ways.
const GlFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, ZP_IDENTITY, false, false, false, true, true},
    {D3DFMT_X8R8G8B8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, ZP_SWIZZLE(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), false,
     false, false, true, true},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, ZP_IDENTITY, false, false, false, true, true},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, ZP_IDENTITY, false, false, false, true,
     true},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, ZP_IDENTITY, false, false, false, true,
     true},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, ZP_SWIZZLE(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED), false, false, false,
     false, true},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, ZP_IDENTITY, false, true, true, false,
     false},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, ZP_IDENTITY, false, true, false, false,
     false},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, ZP_SWIZZLE(GL_RED, GL_ONE, GL_ONE, GL_ONE), false, false, false,
     true, true},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, ZP_SWIZZLE(GL_RED, GL_ONE, GL_ONE, GL_ONE), false, false, false, true,
     true},
    {D3DFMT_DXT1, kGlCompressedRgbaS3tcDxt1, 0, 0, ZP_IDENTITY, true, false, false, false, true},
    {D3DFMT_DXT3, kGlCompressedRgbaS3tcDxt3, 0, 0, ZP_IDENTITY, true, false, false, false, true},
    {D3DFMT_DXT5, kGlCompressedRgbaS3tcDxt5, 0, 0, ZP_IDENTITY, true, false, false, false, true},
};

#undef ZP_SWIZZLE
#undef ZP_IDENTITY

} // namespace

const GlFormat* FindGlFormat(D3DFORMAT format)
{
    for (const GlFormat& entry : kFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

const GlFormat* GlFormats(size_t& count)
{
    count = sizeof kFormats / sizeof kFormats[0];
    return kFormats;
}
