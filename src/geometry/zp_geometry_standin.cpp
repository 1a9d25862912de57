#include "geometry/zp_geometry_standin.h"

ZP_MEL_REGISTER_CLASS(ZP_GEOMETRY, "ZP_GEOMETRY");
