// Reads the input as scene text through the scene (groups with LOD lines, a
// settings block, objects of a plain class and of unknown classes, children,
// links, raw blocks, the mesh class with its mesh and part and the light class
// with its colours), writes the tree back and reads that again; then releases
// everything.

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class FuzzObject : public PlainSceneObject
{
public:
    explicit FuzzObject(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "FuzzObject") {}
};

ZPGoClassRegistrarOf<FuzzObject> s_fuzzClass("FuzzObject", nullptr);

std::string ReadAndWrite(const std::string& text)
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    std::string written;
    {
        ZP_SCENE scene;
        scene.Start();
        scene.ParseSceneBuffer(text.c_str(), int32_t(text.size()), "fuzz.scene");
        char* buffer = nullptr;
        uint32_t length = 0;
        scene.WriteSceneText(buffer, length);
        if (buffer && buffer[length] != 0)
            std::abort();
        written.assign(buffer ? buffer : "", length);
        MemFree(buffer);
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_merged = MergeRegistrarList(&s_fuzzClass);
    (void)s_merged;
    if (size > (1u << 20))
        return 0;
    QuietLog quiet;
    std::string written = ReadAndWrite(std::string(reinterpret_cast<const char*>(data), size));
    // What the writer makes must read again.
    if (!written.empty())
        ReadAndWrite(written);
    return 0;
}
