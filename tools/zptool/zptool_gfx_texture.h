#pragma once
// The "textures" scene of zptool gfx shot (zptool_gfx_texture.cpp), and the
// texture copy the scenes of texture files draw with.

#include <cstdint>

class GENERAL_TEXTURE;
class ZP_GRAPHICS;

// Draws the texture as a rectangle of its own size (rows high, when not 0)
// at pixel (x, y) with point sampling, texel centres on pixel centres;
// false when there is no texture or it cannot be bound.
bool DrawTextureCopy(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* texture, int32_t x, int32_t y, int32_t rows = 0);

// Places the checker and a procedural texture after each pixel operation on
// the back buffer; false when a texture cannot be made or copied.
bool DrawTexturesScene(ZP_GRAPHICS& graphics);
