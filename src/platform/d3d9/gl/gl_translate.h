#pragma once
// Direct3D 9's state values in GL's terms. Values outside Direct3D 9's range
// give false (the caller keeps the state it had), never a GL error.

#include "platform/d3d9/d3d9.h"

#include <GL/glcorearb.h>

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
