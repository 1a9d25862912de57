#pragma once
// Texture files in zptool gfx (zptool_gfx_files.cpp): the fog lookup texels
// and the "files" scene of gfx shot.

#include "zptool.h"

class ZP_GRAPHICS;

// gfx fog MODE START END DENSITY NEAR FAR RRGGBB TEXEL...
int RunGfxFog(const ZpToolArgs& args);
// The sample textures, cube faces, the frames of an animated texture and a
// fog strip, each drawn as a textured rectangle (the picture needs at least
// 528 x 320); false when one cannot be loaded or drawn.
bool DrawFilesScene(ZP_GRAPHICS& graphics);
