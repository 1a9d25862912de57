/*
 * Checks the scrambled block format in both directions. ScrambleBlock writes a four-byte tag and
 * the seed, then the data mixed with a key stream grown from that seed; DescrambleBlock restores
 * the data in place and lowers the size by the header. The generator is also checked on its own,
 * since a round trip alone would still pass if both sides changed together.
 */
#include "kernel/zp_scramble.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Gives repeatable bytes modulo 256: 7, 138, 13 and so on. As 131 is odd, 256 bytes in a row are
// all different.
std::vector<unsigned char> Pattern(uint32_t size)
{
    std::vector<unsigned char> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    return bytes;
}
} // namespace

TEST(ScrambleBlock, RoundTripRestoresThePlainBytes)
{
    for (uint32_t size : {0u, 1u, 7u, 8u, 1000u})
    {
        std::vector<unsigned char> plain = Pattern(size);
        std::vector<unsigned char> block(size + SCRAMBLE_HEADER_SIZE);
        ASSERT_TRUE(ScrambleBlock(plain.data(), size, 0xC0FFEE11u, block.data()));
        // The seed follows the tag with its lowest byte first, so 0xC0FFEE11 is stored as 11 EE FF
        // C0.
        EXPECT_EQ(std::memcmp(block.data(), "ZPSB\x11\xEE\xFF\xC0", 8), 0);
        // A very short block could match its plain bytes by chance, when the key stream happens to
        // leave them unchanged.
        if (size >= 8)
        {
            EXPECT_NE(std::memcmp(block.data() + 8, plain.data(), size), 0) << size;
        }

        uint32_t blockSize = static_cast<uint32_t>(block.size());
        ASSERT_TRUE(DescrambleBlock(block.data(), blockSize)) << size;
        EXPECT_EQ(blockSize, size);
        // The plain bytes now start at the front, so the last eight bytes are leftovers and are
        // cut off.
        block.resize(blockSize);
        EXPECT_EQ(block, plain) << size;
    }
}

TEST(ScrambleBlock, KeyStreamIsTheTopByteOfTheGenerator)
{
    // Scrambling zeros shows the key stream itself.
    const uint32_t seed = 12345;
    unsigned char zeros[4] = {};
    unsigned char block[12];
    ASSERT_TRUE(ScrambleBlock(zeros, 4, seed, block));
    uint32_t state = seed;
    for (int i = 0; i < 4; ++i)
    {
        // The state advances before the first byte is taken, and wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        EXPECT_EQ(block[8 + i], state >> 24) << i;
    }
}

TEST(ScrambleBlock, DifferentSeedsGiveDifferentBlocks)
{
    std::vector<unsigned char> plain = Pattern(64);
    unsigned char a[72], b[72];
    ASSERT_TRUE(ScrambleBlock(plain.data(), 64, 1, a));
    ASSERT_TRUE(ScrambleBlock(plain.data(), 64, 2, b));
    // Skips the headers, which differ by their seeds anyway and would make this check pass on
    // their own.
    EXPECT_NE(std::memcmp(a + 8, b + 8, 64), 0);
}

TEST(ScrambleBlock, RefusesNullPointersAndOversizedBlocks)
{
    unsigned char out[16];
    EXPECT_FALSE(ScrambleBlock(nullptr, 1, 0, out));
    EXPECT_FALSE(ScrambleBlock(out, 1, 0, nullptr));
    // Adding the 8 header bytes to this size gives exactly 2^32, which wraps to 0 in 32 bits.
    EXPECT_FALSE(ScrambleBlock(out, UINT32_MAX - 7, 0, out));
    // Null data is accepted when there is nothing to read.
    EXPECT_TRUE(ScrambleBlock(nullptr, 0, 0, out));
}

TEST(DescrambleBlock, ShortOrUntaggedBuffersStayAsTheyAre)
{
    const unsigned char tagged[8] = {'Z', 'P', 'S', 'B', 1, 2, 3, 4};
    // From size 4 on the tag is complete, but the seed is cut short, so the buffer is still
    // refused.
    for (uint32_t size = 0; size < 8; ++size)
    {
        unsigned char buffer[8];
        std::memcpy(buffer, tagged, 8);
        uint32_t n = size;
        EXPECT_FALSE(DescrambleBlock(buffer, n)) << size;
        EXPECT_EQ(n, size);
        EXPECT_EQ(std::memcmp(buffer, tagged, 8), 0) << size;
    }
    for (int wrong = 0; wrong < 4; ++wrong)
    {
        unsigned char buffer[12] = {'Z', 'P', 'S', 'B', 1, 2, 3, 4, 'p', 'l', 'a', 'n'};
        // Flips the letter case, such as 'Z' to 'z', so each tag byte has to match exactly.
        buffer[wrong] ^= 0x20;
        unsigned char before[12];
        std::memcpy(before, buffer, 12);
        uint32_t n = 12;
        EXPECT_FALSE(DescrambleBlock(buffer, n)) << wrong;
        EXPECT_EQ(n, 12u);
        EXPECT_EQ(std::memcmp(buffer, before, 12), 0) << wrong;
    }
    uint32_t n = 100;
    EXPECT_FALSE(DescrambleBlock(nullptr, n));
    EXPECT_EQ(n, 100u);
}

TEST(DescrambleBlock, TagAndSeedAloneBecomeAnEmptyBuffer)
{
    unsigned char buffer[8] = {'Z', 'P', 'S', 'B', 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t n = 8;
    EXPECT_TRUE(DescrambleBlock(buffer, n));
    EXPECT_EQ(n, 0u);
}
