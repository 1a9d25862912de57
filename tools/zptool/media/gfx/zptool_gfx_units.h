#pragma once
// zptool gfx shot units: the sample race leaders in a row on a stage, shown
// through their character scenes, the second half faded out and the third
// dead.

#include "zptool_gfx_options.h"

int RunUnitsShot(const GfxOptions& options);
