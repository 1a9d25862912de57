#pragma once
// How each format of the layer lives in GL: the texture's internal format,
// the upload format and type that read Direct3D 9's bytes as they are, and the
// swizzle that makes sampling give Direct3D 9's colours (X8 formats read alpha
// 1, A8 reads (0, 0, 0, a), R16F and R32F read (r, 1, 1, 1)).

#include "platform/d3d9/d3d9_types.h"

#include <GL/glcorearb.h>

#include <cstddef>

struct GlFormat
{
    D3DFORMAT format;
    GLenum internalFormat;
    GLenum uploadFormat;   // 0 for a compressed format
    GLenum uploadType;     // 0 for a compressed format
    GLint swizzle[4];      // sources of red, green, blue, alpha
    bool compressed;
    bool depth;            // a depth (and maybe stencil) format
    bool stencil;
    bool renderTarget;     // may be bound as a colour target
    bool texture;          // may be sampled
};

// The GL form of a format, null for a format the back end does not keep.
const GlFormat* FindGlFormat(D3DFORMAT format);
// Every format the back end keeps, in the layer's format order.
const GlFormat* GlFormats(size_t& count);
