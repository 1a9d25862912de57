#pragma once
// zptool mesh linker | drape | bake-lightmap: the batching and baking meshes
// from the tool.

#include "zptool.h"

int RunMeshLinker(const ZpToolArgs& args);
int RunMeshDrape(const ZpToolArgs& args);
int RunMeshBakeLightmap(const ZpToolArgs& args);
