#pragma once
// The hex command's minimap pictures: the territory texture after reveals
// and the caption pass of a scene's map.

#include "zptool.h"

struct GfxOptions;

// "minimap SCENE --reveal HEX,R[,hide]... [--select LIST] [--time T] --out
// FILE.png": the territory texture after the reveals, north up, with the
// selection's outline laid over it.
int RunHexMinimapReveal(GfxOptions& options);

// "captions SCENE [--reveal HEX,R[,hide]]... [--colour 0xAARRGGBB] --out
// FILE.png": the caption pass over the shown cells (every cell without
// --reveal).
int RunHexCaptions(const ZpToolArgs& args);
