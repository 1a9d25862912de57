/*
 * Tests the bounded little-endian reader and writer, first apart and then by reading back what was
 * written. Both walk a caller's buffer in order and refuse a field that does not fit. A refusal is
 * sticky: later calls fail too, even when they would fit, so a caller can chain calls with && or
 * check Failed() once at the end.
 */
#include "base/binary_io.h"

#include <gtest/gtest.h>

TEST(BinaryReader, ReadsLittleEndianFieldsInOrder)
{
    const unsigned char bytes[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC,
                                   0x9A, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF};
    BinaryReader in(bytes, sizeof bytes);
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    uint64_t d = 0;
    int32_t e = 0;
    EXPECT_TRUE(in.ReadU8(a) && in.ReadU16(b) && in.ReadU32(c) && in.ReadU64(d) && in.ReadI32(e));
    EXPECT_EQ(a, 0x01);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, 0x12345678u);
    EXPECT_EQ(d, 0x123456789ABCDEF0ull);
    // FE FF FF FF is 0xFFFFFFFE, which is -2 as a signed 32-bit value.
    EXPECT_EQ(e, -2);
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FALSE(in.Failed());
}

TEST(BinaryReader, AFieldPastTheEndFailsAndSticks)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    BinaryReader in(bytes, sizeof bytes);
    uint16_t v = 0xAAAA;
    uint64_t w = 7;
    EXPECT_TRUE(in.Skip(3));
    // Skipping three of the six bytes leaves three, too few for a 64-bit field, and w keeps its 7
    // because a failed read leaves its output alone.
    EXPECT_FALSE(in.ReadU64(w));
    EXPECT_EQ(w, 7u);
    EXPECT_TRUE(in.Failed());
    // Four bytes remain, but a failed reader reads nothing more.
    EXPECT_FALSE(in.ReadU16(v));
    EXPECT_EQ(v, 0xAAAA);
    EXPECT_EQ(in.ReadSpan(1), nullptr);
    // Offset 0 is in range, but a seek does not clear the failure.
    EXPECT_FALSE(in.Seek(0));
}

TEST(BinaryReader, SeeksAndHugeCountsStayInside)
{
    const unsigned char bytes[] = {9, 8, 7};
    BinaryReader in(bytes, sizeof bytes);
    // The end itself is a legal position with nothing left to read; one step further, as in
    // Seek(4) below, is not.
    EXPECT_TRUE(in.Seek(3));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_TRUE(in.Seek(1));
    // Position 1 plus SIZE_MAX wraps to 0, so the check has to compare the count with what
    // remains.
    EXPECT_FALSE(in.Skip(SIZE_MAX));
    BinaryReader again(bytes, sizeof bytes);
    EXPECT_FALSE(again.Seek(4));
    // A null buffer counts as empty, whatever size is passed with it.
    BinaryReader none(nullptr, 100);
    EXPECT_EQ(none.GetSize(), 0u);
    uint8_t b = 0;
    EXPECT_FALSE(none.ReadU8(b));
}

TEST(BinaryWriter, WritesFieldsTheReaderReadsBack)
{
    // The fields below take 1 + 2 + 4 + 8 + 4 + 2 + 1 = 22 bytes, so the buffer is filled exactly.
    unsigned char buffer[22];
    BinaryWriter out(buffer, sizeof buffer);
    EXPECT_TRUE(out.WriteU8(0xAB) && out.WriteU16(0xBEEF) && out.WriteU32(0xDEADBEEFu) &&
                out.WriteU64(0x0102030405060708ull) && out.WriteI32(-5) && out.WriteZeros(2) &&
                out.WriteBytes("z", 1));
    EXPECT_EQ(out.GetPosition(), sizeof buffer);
    EXPECT_EQ(buffer[1], 0xEF);
    // The 64-bit field starts at 1 + 2 + 4 = 7, and its lowest byte comes first.
    EXPECT_EQ(buffer[7], 0x08);
    BinaryReader in(buffer, sizeof buffer);
    uint8_t a;
    uint16_t b;
    uint32_t c;
    uint64_t d;
    int32_t e;
    ASSERT_TRUE(in.ReadU8(a) && in.ReadU16(b) && in.ReadU32(c) && in.ReadU64(d) && in.ReadI32(e));
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(c, 0xDEADBEEFu);
    EXPECT_EQ(d, 0x0102030405060708ull);
    EXPECT_EQ(e, -5);
}

TEST(BinaryWriter, NothingIsWrittenPastTheCapacity)
{
    unsigned char buffer[8] = {0, 0, 0, 0, 0, 0, 0x11, 0x22};
    // The capacity is two bytes short of the array, which leaves the last two as markers that must
    // survive.
    BinaryWriter out(buffer, 6);
    EXPECT_TRUE(out.WriteU32(1));
    EXPECT_FALSE(out.WriteU32(2));
    EXPECT_TRUE(out.Failed());
    // Two bytes are still free, but the writer has already failed.
    EXPECT_FALSE(out.WriteU8(3));
    // The refused field did not write even the part that would have fitted.
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[6], 0x11);
    EXPECT_EQ(buffer[7], 0x22);
}
