// Reads any input as packed octree data (what follows the length field of an
// `octreedata` block). Data that is taken packs again into the same bytes;
// data that is refused leaves the builder empty.
#include "fuzz_registry.h"
#include "geometry/zp_octree_builder.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_octree_packed {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    ZPOctreeBuilder builder;
    if (!builder.BuildCollision(data, uint32_t(size)))
    {
        if (builder.collision.GetTriangleCount() != 0 || !builder.root.IsLeaf() || !builder.stamps.empty())
            std::abort();
        return 0;
    }
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    if (!builder.SerializeData(packed, packedSize) || packedSize < 6)
        std::abort();
    uint32_t length = 0;
    std::memcpy(&length, packed + 2, 4);
    if (length != packedSize - 6 || length > size)
        std::abort();
    ZPOctreeBuilder again;
    if (!again.BuildCollision(packed + 6, length))
        std::abort();
    std::string a, b;
    builder.WriteBytes(a);
    again.WriteBytes(b);
    std::free(packed);
    if (a != b)
        std::abort();
    return 0;
}

} // namespace fuzz_octree_packed

ZP_FUZZ_TARGET(fuzz_octree_packed)
