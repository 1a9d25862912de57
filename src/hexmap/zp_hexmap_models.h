#pragma once
// The models of placed objects: a type's model for a paint set is a scene
// file (extension "scene") built once per cell as a scene group "HO:<cell>"
// below the map, or a mesh loaded once per type and paint set (or per part of
// a type with several parts) from the geometry service. The objects below a
// "hexinfo" object of a group, or the "hexinfo" locators of a mesh, are the
// object's markers.

#include "hexmap/zp_go_hexmap.h"

// True when the model name is a scene file (extension "scene").
bool IsSceneModel(const char* modelName);
