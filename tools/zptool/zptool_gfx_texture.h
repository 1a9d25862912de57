#pragma once
// The "textures" scene of zptool gfx shot (zptool_gfx_texture.cpp).

class ZP_GRAPHICS;

// Places the checker and a procedural texture after each pixel operation on
// the back buffer; false when a texture cannot be made or copied.
bool DrawTexturesScene(ZP_GRAPHICS& graphics);
