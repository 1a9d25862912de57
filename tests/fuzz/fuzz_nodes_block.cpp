// Reads the input as the body of a nodes-grid block ("goclass \"ZPGoNodes\""
// with its sizex, sizez, nodesize, stack, nodesmap and nodegeometry lines and
// their raw data), writes the object back and reads that again. The node map
// always matches its columns and rows, and the cells their grid.

#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_nodes.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_nodes_block {

namespace {

void Check(ZP_SCENE& scene)
{
    ZPUID root;
    scene.GetRoot(root);
    ZPIGObject* top = ZPIGObject::FromUid(root);
    for (uint32_t i = 0; top && i < top->children.GetCount(); ++i)
        if (auto* nodes = dynamic_cast<ZPGoNodes*>(ZPIGObject::FromUid(top->children[i])))
        {
            if (nodes->nodeMap.size() != size_t(nodes->nodeColumns) * nodes->nodeRows)
                std::abort();
            if (!nodes->cells.empty() && nodes->cells.size() != size_t(nodes->cellColumns) * nodes->cellRows)
                std::abort();
        }
}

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
        Check(scene);
        char* buffer = nullptr;
        uint32_t length = 0;
        scene.WriteSceneText(buffer, length);
        written.assign(buffer ? buffer : "", length);
        MemFree(buffer);
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    return written;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QuietLog quiet;
    std::string text = "\tgoclass \"ZPGoNodes\" \"n\" \n{\r\n";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "\r\n}\r\n";
    ReadAndWrite(ReadAndWrite(text));
    return 0;
}

} // namespace fuzz_nodes_block

ZP_FUZZ_TARGET(fuzz_nodes_block)
