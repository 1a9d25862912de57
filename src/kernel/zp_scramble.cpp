/*
 * Scrambles and descrambles blocks by XOR with a generated key stream; as XOR undoes itself, both
 * directions share ApplyKeyStream and differ only in where the seed comes from.
 */
#include "kernel/zp_scramble.h"

#include "base/binary_io.h"

#include <cstring>

namespace {
// The same key stream scrambles and descrambles; from and to may be the same
// bytes or to may lie before from.
void ApplyKeyStream(uint32_t state, const unsigned char* from, unsigned char* to, uint32_t size)
{
    // Must run upwards: descrambling in place writes byte i over one that was read eight steps
    // earlier.
    for (uint32_t i = 0; i < size; ++i)
    {
        state = state * SCRAMBLE_MULTIPLIER + SCRAMBLE_INCREMENT;
        to[i] = from[i] ^ static_cast<unsigned char>(state >> SCRAMBLE_KEY_SHIFT);
    }
}
} // namespace

bool DescrambleBlock(unsigned char* buffer, uint32_t& size)
{
    if (!buffer || size < SCRAMBLE_HEADER_SIZE || std::memcmp(buffer, SCRAMBLE_TAG, sizeof SCRAMBLE_TAG) != 0)
        return false;
    uint32_t seed = LoadU32LE(buffer + 4);
    size -= SCRAMBLE_HEADER_SIZE;
    ApplyKeyStream(seed, buffer + SCRAMBLE_HEADER_SIZE, buffer, size);
    return true;
}

bool ScrambleBlock(const unsigned char* plain, uint32_t size, uint32_t seed, unsigned char* out)
{
    // The upper limit keeps size + 8 within 32 bits. Size 0 is valid and writes only the header.
    if (!out || (!plain && size > 0) || size > UINT32_MAX - SCRAMBLE_HEADER_SIZE)
        return false;
    std::memcpy(out, SCRAMBLE_TAG, sizeof SCRAMBLE_TAG);
    StoreU32LE(out + 4, seed);
    ApplyKeyStream(seed, plain, out + SCRAMBLE_HEADER_SIZE, size);
    return true;
}
