// Descrambles any input; a recognised block must scramble back to the input
// with its own seed.
#include "fuzz_registry.h"
#include "kernel/zp_scramble.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_descramble {

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    // Descrambling works in place, so it gets a copy and the input stays intact for the
    // comparisons.
    std::vector<unsigned char> buffer(data, data + size);
    uint32_t n = static_cast<uint32_t>(size);
    if (!DescrambleBlock(buffer.data(), n))
    {
        // A refusal must change neither length nor bytes; the size test keeps memcmp away from an
        // empty input's pointers.
        if (n != size || (size && std::memcmp(buffer.data(), data, size) != 0))
            std::abort();
        return 0;
    }
    if (n != size - SCRAMBLE_HEADER_SIZE)
        std::abort();
    // The seed is stored low byte first: bytes 78 56 34 12 in hex give 0x12345678.
    uint32_t seed = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    std::vector<unsigned char> again(size);
    if (!ScrambleBlock(buffer.data(), n, seed, again.data()) || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}

} // namespace fuzz_descramble

ZP_FUZZ_TARGET(fuzz_descramble)
