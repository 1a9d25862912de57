#pragma once
// The "textures" scene of zptool gfx shot (zptool_gfx_texture.cpp), the
// texture copy the scenes of texture files draw with, and the windowless
// device the texture commands work on.

#include <cstdint>

class GENERAL_TEXTURE;
class IDirect3D9;
class IDirect3DDevice9;
class ZP_GRAPHICS;

// The null back end's Direct3D object and a 64 x 64 windowed device on it,
// for the texture manager without a window; false when either does not
// start (d3d may be set then, for the caller to release).
bool OpenNullTextureDevice(IDirect3D9*& d3d, IDirect3DDevice9*& device);

// Draws the texture as a rectangle of its own size (rows high, when not 0)
// at pixel (x, y) with point sampling, texel centres on pixel centres;
// false when there is no texture or it cannot be bound.
bool DrawTextureCopy(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* texture, int32_t x, int32_t y, int32_t rows = 0);

// Places the checker and a procedural texture after each pixel operation on
// the back buffer; false when a texture cannot be made or copied.
bool DrawTexturesScene(ZP_GRAPHICS& graphics);
