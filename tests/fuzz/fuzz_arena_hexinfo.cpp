// Reads the input as scene text into a scene beside a 16 x 11 arena map and
// reads the arena's "hexinfo" locators from it: nothing crashes, start
// places keep the orders of their attributes (never negative), the banner
// places and the centre lie on the map or are the defaults, and the start
// slots name records of the lists they were given.
#include "fuzz_registry.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_arena_hexinfo {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 65536)
        return 0;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    {
        ZP_SCENE scene;
        ScopedGlobal<ZP_SCENE> useScene(g_scene, &scene);
        scene.Start();
        const std::string text(reinterpret_cast<const char*>(data), size);
        scene.ParseSceneBuffer(text.c_str(), int32_t(text.size()), "fuzz.scene");
        GMMRVCORE core;
        GMMRV_ARENA_SCENE& arena = core.arenaScene;
        ZPHexmap map;
        map.SetSize(16, 11);
        arena.hexmap = &map;
        CDynamicArray<uint32_t> hexes;
        CDynamicArray<MRVARENASTART> second, first;
        MRVARENASTART secondBanner, firstBanner;
        int32_t centre = -1;
        arena.ReadArenaHexInfo(&scene, hexes, second, first, secondBanner, firstBanner, centre);
        if (hexes.GetCount() > second.GetCount() + first.GetCount())
            std::abort();
        for (const CDynamicArray<MRVARENASTART>* list : {&second, &first})
        {
            for (const MRVARENASTART& start : *list)
                if (start.order < 0 || start.hex != -1)
                    std::abort();
            int32_t slots[8];
            GMMRV_ARENA_SCENE::AssignStartSlots(*list, slots);
            for (int32_t slot : slots)
                if (slot < -1 || (slot >= 0 && uint32_t(slot) >= list->GetCount()))
                    std::abort();
        }
        for (uint32_t hex : hexes)
            if (hex >= 176)
                std::abort();
        for (int32_t hex : {secondBanner.hex, firstBanner.hex, centre})
            if (hex < -1 || hex >= 176)
                std::abort();
        arena.hexmap = nullptr;
        scene.Shutdown();
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    return 0;
}

} // namespace fuzz_arena_hexinfo

ZP_FUZZ_TARGET(fuzz_arena_hexinfo)
