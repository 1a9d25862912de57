// Reads the input as scene text through the scene (groups with LOD lines, a
// settings block, objects of a plain class and of unknown classes, children,
// links, raw blocks, the mesh class with its mesh and part and the light class
// with its colours), writes the tree back and reads that again; then releases
// everything. An input whose first byte is 1 becomes a binary scene: the
// marker, then one token record per input byte picked from the scene's own
// ids (numbers, reals and strings take their payload from the bytes after),
// cut off anywhere.

#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "script/zp_binary_tokens.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_scene_reader {

namespace {

class FuzzObject : public PlainSceneObject
{
public:
    explicit FuzzObject(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "FuzzObject") {}
};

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

// Token ids a scene stream is made of: braces, comma, line feed, number,
// real, string, the object and block keywords and a few line keywords.
const int32_t kIds[] = {BLOCK_IN, BLOCK_OUT, COMMA, LINEFEED, NUMBER, FLOAT_NUMBER, STRING, RAWDATA, 51, 52, 53,
                        54, 55, 56, 57, 58, 60, 61, 62, 63, 64, 66, 67, 70, 72, GOKEY_GOCLASS, 1000, 7777};

std::string BinaryScene(const uint8_t* data, size_t size)
{
    BinaryTokenWriter out;
    out.WriteBytes("\"BIN\"", 5);
    size_t at = 0;
    auto take = [&](size_t count) {
        uint32_t value = 0;
        for (size_t i = 0; i < count && at < size; ++i)
            value |= uint32_t(data[at++]) << (8 * i);
        return value;
    };
    while (at < size)
    {
        int32_t id = kIds[data[at++] % (sizeof kIds / sizeof kIds[0])];
        if (id == NUMBER)
            out.WriteNumber(int32_t(take(4)));
        else if (id == FLOAT_NUMBER)
        {
            uint32_t bits = take(4);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            out.WriteFloat(value);
        }
        else if (id == STRING || id == RAWDATA)
        {
            size_t length = take(1) % 16;
            length = length < size - at ? length : size - at;
            std::string text(reinterpret_cast<const char*>(data + at), length);
            at += length;
            if (id == STRING)
                out.WriteString(text.c_str(), uint32_t(text.size()));
            else
                out.WriteRawData(text.data(), uint32_t(text.size()));
        }
        else
            out.WriteToken(id);
    }
    // Most streams end properly; every seventh is cut inside its last record.
    out.WriteEnd();
    std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    if (size % 7 == 0 && bytes.size() > 7)
        bytes.resize(bytes.size() - 3);
    return bytes;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    // Made with the first input, not at start-up: the program's other
    // targets run without it.
    static ZPGoClassRegistrarOf<FuzzObject> s_fuzzClass("FuzzObject", nullptr);
    static bool s_merged = MergeRegistrarList(&s_fuzzClass);
    (void)s_merged;
    if (size > (1u << 20))
        return 0;
    QuietLog quiet;
    std::string input = size > 0 && data[0] == 1 ? BinaryScene(data + 1, size - 1)
                                                 : std::string(reinterpret_cast<const char*>(data), size);
    std::string written = ReadAndWrite(input);
    // What the writer makes must read again.
    if (!written.empty())
        ReadAndWrite(written);
    return 0;
}

} // namespace fuzz_scene_reader

ZP_FUZZ_TARGET(fuzz_scene_reader)
