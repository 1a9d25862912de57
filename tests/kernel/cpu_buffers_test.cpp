/*
 * Tests the kernel's append calls, which grow a buffer and its length, both held by the caller, as
 * text, raw bytes or a framed block. The buffer starts as null with length 0, and successive calls
 * add to the end. A terminating zero follows the contents and is not counted in the length.
 * Refused input must leave the length as it was.
 */
#include "kernel/zp_heap.h"

#include "kernel/cpu_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace kernel_test;

namespace {

class BufferTest : public KernelTest
{
protected:
    // The appends supply the storage, so it goes back through the kernel's own MemFree.
    ~BufferTest() override { MemFree(buffer); }
    // Built from the length and not from the terminator, so zero bytes inside are kept.
    std::string Bytes() const { return std::string(buffer, length); }

    char* buffer = nullptr;
    uint32_t length = 0;
};

} // namespace

TEST_F(BufferTest, AppendTextTakesTheWholeTextOrItsFirstCharacters)
{
    EXPECT_EQ(kernel.AppendText("abc", buffer, length, 0), buffer);
    // A count of 0 took the whole text above; 2 takes just "de".
    EXPECT_NE(kernel.AppendText("defgh", buffer, length, 2), nullptr);
    // A count past the text's end stops at its end.
    EXPECT_NE(kernel.AppendText("xy", buffer, length, 50), nullptr);
    EXPECT_EQ(Bytes(), "abcdexy");
    EXPECT_EQ(buffer[length], 0);

    // Nothing to append gives null, even though the buffer already has contents.
    EXPECT_EQ(kernel.AppendText("", buffer, length, 0), nullptr);
    EXPECT_EQ(kernel.AppendText(nullptr, buffer, length, 3), nullptr);
    EXPECT_EQ(length, 7u);
}

TEST_F(BufferTest, AppendBytesKeepsZeroBytesAndATerminator)
{
    const char bytes[] = {'a', 0, 'b'};
    EXPECT_TRUE(kernel.AppendBytes(bytes, buffer, length, 3));
    EXPECT_EQ(Bytes(), std::string(bytes, 3));
    EXPECT_EQ(buffer[length], 0);
    EXPECT_FALSE(kernel.AppendBytes(nullptr, buffer, length, 3));
    // For raw bytes a count of 0 is refused; it does not mean "up to the terminator" as it does
    // for AppendText.
    EXPECT_FALSE(kernel.AppendBytes(bytes, buffer, length, 0));
    EXPECT_EQ(length, 3u);
}

TEST_F(BufferTest, AppendBlockFramesTheBytesWithTheirCount)
{
    EXPECT_TRUE(kernel.AppendText("h", buffer, length, 0));
    EXPECT_TRUE(kernel.AppendBlock("xyz", buffer, length, 3));
    // One byte for "h", then two fixed bytes, a four-byte count and the three bytes of data.
    EXPECT_EQ(length, 1u + 9u);
    EXPECT_EQ(Bytes(), std::string("h\x40\x20\x03\x00\x00\x00xyz", 10));
    EXPECT_EQ(buffer[length], 0);

    // 258 bytes need two bytes of the count, which shows its order: 02 01 00 00.
    std::string big(0x0102, 'q');
    EXPECT_TRUE(kernel.AppendBlock(big.data(), buffer, length, uint32_t(big.size())));
    // The second block starts at offset 10, after "h" and the nine bytes of the first block.
    EXPECT_EQ(Bytes().substr(10, 6), std::string("\x40\x20\x02\x01\x00\x00", 6));
    EXPECT_FALSE(kernel.AppendBlock(nullptr, buffer, length, 3));
    EXPECT_FALSE(kernel.AppendBlock("x", buffer, length, 0));
    EXPECT_EQ(length, 10u + 6u + 0x0102u);
}
