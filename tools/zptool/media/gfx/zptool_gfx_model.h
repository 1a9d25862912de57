#pragma once
// zptool gfx shot MODEL --desc DESC: a model file's model meshes made under a
// mesh-effect description, given vertex frames when asked, and drawn through
// the description's effect into a picture.

#include "zptool_gfx_options.h"

int RunGfxModelShot(const GfxOptions& options);
