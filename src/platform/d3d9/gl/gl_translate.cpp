/*
 * Turns Direct3D 9 state values, primitive types and vertex element types into their GL
 * counterparts. Runs of consecutive values go through tables indexed by one shared lookup, and the
 * rest through comparisons and switches. The functions keep no state and make no GL calls, so they
 * can be called in any order and without a context. Those returning bool give false for a value
 * they have no counterpart for and leave their outputs untouched, so the caller must test the
 * result before using them. The two filter functions have an answer for every input.
 */
#include "platform/d3d9/gl/gl_translate.h"

#include <cstddef>

namespace {

// Each table must list its entries in the order of the Direct3D values, starting at first. In
// kCompare, D3DCMP_LESSEQUAL (4) less D3DCMP_NEVER (1) is index 3, GL_LEQUAL, while a value of 9
// gives 8, past the 8 entries, and is refused.
template <size_t N>
bool Lookup(const GLenum (&table)[N], DWORD first, DWORD value, GLenum& out)
{
    if (value < first || value - first >= N)
        return false;
    out = table[value - first];
    return true;
}

// D3DBLEND_ZERO (1) .. D3DBLEND_INVBLENDFACTOR (15). The "both" factors stand
// for the source factor; their destination half is set by the caller.
const GLenum kBlend[] = {
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA_SATURATE,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR,
};

const GLenum kBlendOp[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};

const GLenum kCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// The names cross over here: Direct3D's INCRSAT and DECRSAT (4, 5) are GL's clamping GL_INCR and
// GL_DECR, while its plain INCR and DECR (7, 8) wrap around.
const GLenum kStencil[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

const GLenum kFill[] = {GL_POINT, GL_LINE, GL_FILL};

// The mirror-once mode is core since GL 4.4 and an extension before it.
constexpr GLenum kMirrorClampToEdge = 0x8743;
const GLenum kAddress[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, kMirrorClampToEdge};

} // namespace

bool GlBlendFactor(DWORD blend, GLenum& out)
{
    // D3DBLEND_BLENDFACTOR (14) becomes index 13, GL_CONSTANT_COLOR. Values from 16 up lie past
    // the table and give false.
    return Lookup(kBlend, D3DBLEND_ZERO, blend, out);
}

bool GlBlendEquation(DWORD blendOp, GLenum& out)
{
    return Lookup(kBlendOp, D3DBLENDOP_ADD, blendOp, out);
}

bool GlCompareFunc(DWORD cmp, GLenum& out)
{
    return Lookup(kCompare, D3DCMP_NEVER, cmp, out);
}

bool GlStencilOp(DWORD op, GLenum& out)
{
    return Lookup(kStencil, D3DSTENCILOP_KEEP, op, out);
}

bool GlPolygonMode(DWORD fill, GLenum& out)
{
    return Lookup(kFill, D3DFILL_POINT, fill, out);
}

bool GlAddressMode(DWORD address, GLenum& out)
{
    return Lookup(kAddress, D3DTADDRESS_WRAP, address, out);
}

GLenum GlMinFilter(DWORD minFilter, DWORD mipFilter)
{
    // Anisotropic and the other filters numbered above linear count as linear too; none and point
    // give nearest.
    bool linear = minFilter >= D3DTEXF_LINEAR;
    // Without a mip filter GL must get a mode that reads the base level only, whatever other
    // levels the texture has.
    if (mipFilter == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    // Any mip filter other than none and point ends up here and blends between two levels.
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Takes no mip filter, since GL has no mipmap modes for magnification.
GLenum GlMagFilter(DWORD magFilter)
{
    return magFilter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
}

// Turns a primitive count into the vertex count GL draws by: 4 triangles take 12 vertices as a
// list but 6 as a strip or fan. A count of 0 gives false, because the strip formulas would still
// yield 1 or 2 vertices.
bool GlPrimitive(D3DPRIMITIVETYPE type, UINT count, GLenum& mode, UINT& vertices)
{
    if (count == 0)
        return false;
    switch (type)
    {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        vertices = count;
        return true;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        vertices = count * 2;
        return true;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        vertices = count + 1;
        return true;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        vertices = count * 3;
        return true;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        vertices = count + 2;
        return true;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        vertices = count + 2;
        return true;
    }
    return false;
}

// The mapping holds only while GL's front face is the winding Direct3D calls clockwise, so it must
// change together with the front-face setting. D3DCULL_NONE gives false, as there is no face to
// cull.
bool GlCullFace(DWORD cull, GLenum& face)
{
    if (cull == D3DCULL_CW)
    {
        face = GL_FRONT;
        return true;
    }
    if (cull == D3DCULL_CCW)
    {
        face = GL_BACK;
        return true;
    }
    return false;
}

// Each entry holds the component count, the component type, whether integers are scaled to the
// unit range, and the size in bytes, such as 4 shorts of 2 bytes making 8.
bool GlVertexElementFormat(BYTE declType, GlVertexFormat& out)
{
    switch (declType)
    {
    case D3DDECLTYPE_FLOAT1: out = {1, GL_FLOAT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_FLOAT2: out = {2, GL_FLOAT, GL_FALSE, 8}; return true;
    case D3DDECLTYPE_FLOAT3: out = {3, GL_FLOAT, GL_FALSE, 12}; return true;
    case D3DDECLTYPE_FLOAT4: out = {4, GL_FLOAT, GL_FALSE, 16}; return true;
    // Bytes B, G, R, A read as (r, g, b, a) in 0..1.
    case D3DDECLTYPE_D3DCOLOR: out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    // Not normalised, so a byte of 255 reads as 255.0; the UBYTE4N form below reads it as 1.0.
    case D3DDECLTYPE_UBYTE4: out = {4, GL_UNSIGNED_BYTE, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_SHORT2: out = {2, GL_SHORT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_SHORT4: out = {4, GL_SHORT, GL_FALSE, 8}; return true;
    case D3DDECLTYPE_UBYTE4N: out = {4, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT2N: out = {2, GL_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT4N: out = {4, GL_SHORT, GL_TRUE, 8}; return true;
    case D3DDECLTYPE_USHORT2N: out = {2, GL_UNSIGNED_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_USHORT4N: out = {4, GL_UNSIGNED_SHORT, GL_TRUE, 8}; return true;
    case D3DDECLTYPE_FLOAT16_2: out = {2, GL_HALF_FLOAT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_FLOAT16_4: out = {4, GL_HALF_FLOAT, GL_FALSE, 8}; return true;
    default: return false;
    }
}
