#pragma once
// Direct3D 9's state values in GL's terms. Values outside Direct3D 9's range
// give false (the caller keeps the state it had), never a GL error.

#include "platform/d3d9/d3d9.h"

#include <GL/glcorearb.h>

#include <cstring>

// A float render state or texture stage state: the DWORD holds its bits.
inline float GlFloatFromBits(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A D3DCOLOR (A8R8G8B8) as red, green, blue and alpha from 0 to 1.
inline void GlColorToFloats(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float((color >> 24) & 0xFF) / 255.0f;
}

bool GlBlendFactor(DWORD blend, GLenum& out);
bool GlBlendEquation(DWORD blendOp, GLenum& out);
bool GlCompareFunc(DWORD cmp, GLenum& out);
bool GlStencilOp(DWORD op, GLenum& out);
bool GlPolygonMode(DWORD fill, GLenum& out);
bool GlAddressMode(DWORD address, GLenum& out);

// Minifying filter from Direct3D 9's minification and mip filters (mip NONE
// samples level 0 only); anisotropic counts as linear.
GLenum GlMinFilter(DWORD minFilter, DWORD mipFilter);
GLenum GlMagFilter(DWORD magFilter);

// The GL primitive and the number of vertices (or indices) a draw of count
// primitives takes. False for an unknown type or a count of 0.
bool GlPrimitive(D3DPRIMITIVETYPE type, UINT count, GLenum& mode, UINT& vertices);

// Culling as Direct3D 9 has it: clockwise triangles (as seen on screen) are
// the GL front faces. False with enable false for D3DCULL_NONE.
bool GlCullFace(DWORD cull, GLenum& face);

// An attribute format of a declaration element: component count (or GL_BGRA
// for D3DCOLOR), component type and whether integers are normalised.
struct GlVertexFormat
{
    GLint size;
    GLenum type;
    GLboolean normalized;
    unsigned bytes;
};
bool GlVertexElementFormat(BYTE declType, GlVertexFormat& out);
