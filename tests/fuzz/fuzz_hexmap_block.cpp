// Reads the input as the hex map's block of a scene file (what follows
// `goclass "ZPHexmap" "map" {`, raw-data blocks included), writes the scene
// back and reads that again, twice: the second and third writings must be the
// same bytes. An input whose first byte is 1 becomes a binary scene: the
// marker, the head of the map's block, then one token record per input byte
// picked from the block's own ids (numbers, reals, strings and raw blocks take
// their payload from the bytes after), cut off anywhere.

#include "fuzz_registry.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_block.h"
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

namespace fuzz_hexmap_block {

namespace {

std::string ReadAndWrite(const std::string& text)
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    std::string written;
    {
        ZP_SCENE scene;
        ScopedGlobal<ZP_SCENE> useScene(g_scene, &scene);
        scene.Start();
        scene.ParseSceneBuffer(text.c_str(), int32_t(text.size()), "fuzz.scene");
        char* buffer = nullptr;
        uint32_t length = 0;
        scene.WriteSceneText(buffer, length);
        if (buffer && buffer[length] != 0)
            std::abort();
        written.assign(buffer ? buffer : "", length);
        MemFree(buffer);
        scene.Shutdown();
    }
    ZPRenderable::GetSceneList().SetSize(0);
    ZPRenderable::GetChangedList().SetSize(0);
    return written;
}

const int32_t kIds[] = {BLOCK_IN, BLOCK_OUT, COMMA, SEPARATOR, MINUS, NUMBER, NUMBER, NUMBER, FLOAT_NUMBER, STRING,
                        STRING, RAWDATA, RAWDATA, GOKEY_CHILD, GOKEY_GOCLASS, 52, 54, 58, 153, 154, 155, 156, 157,
                        158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 169, 170, 171, 172, 173, 174, 175, 176,
                        177, 178, 179, 180, 181, 182, 183, 185, 187, 188, 189, 492, 493, 494, 495, 496, 497, 498,
                        499, 526, 528, 529};

std::string BinaryBlock(const uint8_t* data, size_t size)
{
    BinaryTokenWriter out;
    out.WriteBytes("\"BIN\"", 5);
    out.WriteToken(GOKEY_GOCLASS);
    out.WriteString("ZPHexmap");
    out.WriteString("map");
    out.WriteToken(BLOCK_IN);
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
        {
            // Mostly small numbers: sizes and cells of a small map.
            uint32_t v = take(1);
            out.WriteNumber(v & 0x80 ? int32_t(take(4)) : int32_t(v & 0x3F));
        }
        else if (id == FLOAT_NUMBER)
        {
            uint32_t bits = take(4);
            float value = 0.0f;
            std::memcpy(&value, &bits, sizeof value);
            out.WriteFloat(value);
        }
        else if (id == STRING || id == RAWDATA)
        {
            size_t length = take(1) % 64;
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
    out.WriteEnd();
    std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    if (size % 7 == 0 && bytes.size() > 7)
        bytes.resize(bytes.size() - 3);
    return bytes;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    QuietLog quiet;
    std::string input = size > 0 && data[0] == 1
                            ? BinaryBlock(data + 1, size - 1)
                            : "goclass \"ZPHexmap\" \"map\" \n{\r\n" +
                                  std::string(reinterpret_cast<const char*>(data), size) + "\r\n}\r\n";
    std::string first = ReadAndWrite(input);
    if (first.empty())
        return 0;
    // Reading settles what the block allows (a level 0 reads as -1, a
    // negative item count loses its sign); from then on it must hold.
    std::string second = ReadAndWrite(first);
    // A writing that reads back as itself has settled: reading it again would
    // load the same map a third time for the same bytes.
    if (second == first)
        return 0;
    std::string third = ReadAndWrite(second);
    if (second != third)
        std::abort();
    return 0;
}

} // namespace fuzz_hexmap_block

ZP_FUZZ_TARGET(fuzz_hexmap_block)
