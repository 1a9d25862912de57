#pragma once
// How a texture request is corrected to what a device with the given caps
// makes (the rules D3DXCheckTextureRequirements applies once the format is
// settled); apart so that the rules are seen without a device.

#include "platform/d3d9/d3d9.h"

struct TextureShape
{
    UINT width = 0;
    UINT height = 0;
    UINT levels = 0;
};

// width, height and levels as the caller gave them (D3DX_DEFAULT allowed) for
// a texture of the settled format.
TextureShape CorrectTextureShape(const D3DCAPS9& caps, D3DFORMAT format, UINT width, UINT height, UINT levels);
