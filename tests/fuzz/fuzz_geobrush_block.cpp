// Reads any input as the block of a geometry-brush object (after its class
// name) whose library holds two brushes without models: the geobrush_data
// runs replace a brush's nodes or are dropped whole, octreedata is taken
// only when the octree reader accepts it. The written block reads back into
// a second object to the same text, byte for byte.
#include "fuzz_registry.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "objects/scenery/zp_go_geobrush.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace fuzz_geobrush_block {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::unique_ptr<ZPGeobrush> Made()
{
    auto object = std::make_unique<ZPGeobrush>(nullptr);
    const std::string library = "geobrush \"rocks\" inoctree random_ay geobrush \"fences\" snap\n";
    object->library.ParseBrushLibrary(library.c_str(), int32_t(library.size()), "fuzz.gbs");
    return object;
}

bool Read(ZPGeobrush& object, const std::string& text)
{
    ZP_PARSER parser(true);
    object.RegisterKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz.scene"));
    CDynamicArray<GoLinkRecord> links;
    return object.ReadFromScript(ZPUID(), parser, links, nullptr);
}

std::string Written(ZPGeobrush& object)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    Check(object.WriteToScript(buffer, length, nullptr));
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    return text;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    {
        std::unique_ptr<ZPGeobrush> object = Made();
        Read(*object, std::string(reinterpret_cast<const char*>(data), size));
        Check(object->library.GetCount() == 2);
        for (uint32_t i = 0; i < 2; ++i)
            for (const auto& node : object->library.Get(i)->nodes)
                Check(node != nullptr);
        // Without models nothing is merged.
        Check(object->library.Get(0)->batches.empty() || object->library.Get(0)->nodes.size() > 0);
        // Written as a whole block: the reader starts after the class name.
        std::string written = Written(*object);
        // An object the block marks as not saved writes nothing at all.
        if (object->dwflags & GOFLAG_NOT_SAVED)
            Check(written.empty());
        else
        {
            const size_t start = written.find("\"ZPGeobrush\"");
            Check(start != std::string::npos);
            std::unique_ptr<ZPGeobrush> again = Made();
            Check(Read(*again, written.substr(start + 12)));
            again->uid = object->uid;
            Check(Written(*again) == written);
        }
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    return 0;
}

} // namespace fuzz_geobrush_block

ZP_FUZZ_TARGET(fuzz_geobrush_block)
