#pragma once
// What a device of this layer can do, as one table for every back end. The
// shader versions are those of the compiled-program record (vs_2_0 and ps_2_0,
// what the HLSL path compiles programs to); a back end only tells what its
// hardware limits are.

#include "platform/d3d9/d3d9.h"

// The limits a back end learns from its hardware.
struct D3DAdapterLimits
{
    DWORD maxTextureSize = 4096;
    DWORD maxAnisotropy = 16; // 1: no anisotropic filtering
};

D3DCAPS9 D3DDeviceCaps(const D3DAdapterLimits& limits);
