// Reads any input as a raw 16-bit heightmap of 3 x 2 values: an input of at
// least 12 bytes gives its first six little-endian values, a shorter one
// gives nothing.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "support/log_capture.h"
#include "terrain/zp_go_progressive_mesh.h"

namespace fuzz_raw16 {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.raw");
    const std::string path = folder.Write(data, size);
    std::vector<uint16_t> values{1, 2, 3};
    const bool read = ZPProgressiveMesh::LoadRaw16Heightmap(path.c_str(), values, 3, 2);
    Check(read == (size >= 12));
    if (!read)
    {
        Check(values.empty());
        return 0;
    }
    Check(values.size() == 6);
    for (size_t i = 0; i < 6; ++i)
        Check(values[i] == uint16_t(data[i * 2] | data[i * 2 + 1] << 8));
    return 0;
}

} // namespace fuzz_raw16

ZP_FUZZ_TARGET(fuzz_raw16)
