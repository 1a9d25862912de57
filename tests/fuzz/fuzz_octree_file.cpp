// Reads any input as an octree file. A file that loads writes back bytes that
// load again and write the same bytes, and the loaded octree answers a
// segment and a box query from the input without reading outside its data.
#include "fuzz_registry.h"
#include "fuzz_temp_dir.h"
#include "geometry/zp_octree_builder.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzz_octree_file {

namespace {

std::string ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static FuzzTempDir dir("fuzz_octree_file");
    if (size > (1u << 20))
        return 0;
    const std::string input = dir.Path() + "/input.oct", output = dir.Path() + "/output.oct";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    ZPOctreeBuilder builder;
    if (!builder.LoadFromFile(input.c_str()))
    {
        if (builder.collision.GetTriangleCount() != 0 || !builder.root.IsLeaf())
            std::abort();
        return 0;
    }
    if (builder.stamps.size() != builder.header.triangleCount)
        std::abort();
    float values[12] = {};
    std::memcpy(values, data, std::min(size, sizeof values));
    for (float& v : values)
        if (!(v > -1e6f && v < 1e6f))
            v = 0.0f;
    builder.RayTestCached({values[0], values[1], values[2]}, {values[3], values[4], values[5]}, nullptr, false);
    OrientedBox box;
    box.SetMinMax({values[6] - 1, values[7] - 1, values[8] - 1}, {values[6] + 1, values[7] + 1, values[8] + 1});
    Vector3 out[3 * 16];
    builder.CollectTriangles(box, out, 16, nullptr, (values[9] > 0.0f), false);
    if (!builder.SaveToFile(output.c_str()))
        std::abort();
    const std::string first = ReadBack(output);
    ZPOctreeBuilder again;
    if (!again.LoadFromFile(output.c_str()) || !again.SaveToFile(output.c_str()) || ReadBack(output) != first)
        std::abort();
    return 0;
}

} // namespace fuzz_octree_file

ZP_FUZZ_TARGET(fuzz_octree_file)
