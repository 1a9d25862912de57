#pragma once
// The services a hex map lives among in the tests: the object registry, a
// file service on a program folder, the geometry service and the scene, each
// made the process's own while it lives, in the order the map needs them.

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/temp_dir.h"

#include <string>

struct HexSceneWorld
{
    explicit HexSceneWorld(const std::string& programFolder) : files(programFolder.c_str()) {}

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
};

// A fixture's program folder, made before the world that reads it: a base
// listed before HexSceneWorld.
struct HexSceneFolder
{
    TempDir dir;
};
