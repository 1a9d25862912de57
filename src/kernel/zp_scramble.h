#pragma once
// Scrambled data blocks: a tag, a seed and the bytes combined with a key stream
// from a linear congruential generator, so that data files are not plain text.
// Readers pass every loaded file through DescrambleBlock; plain files stay as
// they are.

#include <cstdint>

// The four bytes that open a scrambled block.
constexpr unsigned char SCRAMBLE_TAG[4] = {'Z', 'P', 'S', 'B'};
constexpr uint32_t SCRAMBLE_HEADER_SIZE = 8;
// Key stream: state = state x multiplier + increment (mod 2^32), advanced once
// per byte; the key byte is the top byte of the new state.
constexpr uint32_t SCRAMBLE_MULTIPLIER = 1664525u;
constexpr uint32_t SCRAMBLE_INCREMENT = 1013904223u;
constexpr int SCRAMBLE_KEY_SHIFT = 24;

// When buffer holds a scrambled block, turns it into the plain bytes at the
// start of the buffer, lowers size by 8 and returns true. Otherwise (null
// buffer, fewer than 8 bytes, another tag) returns false and changes nothing.
bool DescrambleBlock(unsigned char* buffer, uint32_t& size);

// Writes the block of size plain bytes (tag, seed, scrambled bytes: size + 8
// bytes) to out, which must not overlap plain. False for a null out, a null
// plain with a size above 0, or a size whose block would not fit 32 bits.
bool ScrambleBlock(const unsigned char* plain, uint32_t size, uint32_t seed, unsigned char* out);
