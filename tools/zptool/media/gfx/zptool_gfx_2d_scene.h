#pragma once
// The "2d" scene (zptool_gfx_2d_scene.cpp), shared by zptool gfx shot and
// zpbench.

class ZP_GRAPHICS;

// Draws the scene into the open frame; false when a part cannot be made.
bool Draw2DScene(ZP_GRAPHICS& graphics);
