#include "graphics/zp_graphics_standin.h"

ZP_MEL_REGISTER_CLASS(ZP_GRAPHICS, "ZP_GRAPHICS");
