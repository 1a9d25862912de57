// Reads any bytes as a run of point arrays (the outline records of the grass
// obstacles). A record that reads took exactly its count's points from the
// stream; one that fails leaves the record as it was and the stream failed.
#include "base/binary_io.h"
#include "fuzz_registry.h"
#include "hexmap/zp_hexgrid.h"

#include <cstdint>
#include <cstdlib>

namespace fuzz_hex_points {

int TestOneInput(const uint8_t* data, size_t size)
{
    BinaryReader stream(data, size);
    GrassObstacleOutline record;
    record.points.Add({1.0f, 2.0f, 3.0f});
    while (!stream.Failed())
    {
        size_t before = stream.GetPosition();
        uint32_t count = stream.GetRemaining() >= 4 ? LoadU32LE(data + before) : 0;
        uint32_t kept = record.points.GetCount();
        if (!ReadPointArray(stream, record, "outline"))
        {
            if (!stream.Failed() || record.points.GetCount() != kept || stream.GetPosition() > size)
                std::abort();
            break;
        }
        if (stream.GetPosition() != before + 4 + size_t(count) * 12)
            std::abort();
        if (count != 0 && record.points.GetCount() != count)
            std::abort();
    }
    return 0;
}

} // namespace fuzz_hex_points

ZP_FUZZ_TARGET(fuzz_hex_points)
