/*
 * Feeds hand-built byte streams to the attribute list's Load and checks what it appends, how far
 * it reads and how it fails. PutU32 and Pair build the bytes, and the fixture's Load wraps them in
 * a stream and records what is left unread. A load either appends all the announced pairs as text
 * items or leaves the list as it was and logs the pair that failed.
 */
#include "kernel/zp_attr.h"
#include "kernel/zp_log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

void PutU32(std::string& out, uint32_t value)
{
    // Least significant byte first: 640 becomes 80 02 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// One pair as the stream holds it: each text with its NUL and its length.
std::string Pair(const std::string& name, const std::string& value)
{
    // The lengths count the NUL, so Pair("a", "1") takes 4 + 2 + 4 + 2 = 12 bytes.
    std::string out;
    PutU32(out, uint32_t(name.size() + 1));
    out += name;
    out.push_back('\0');
    PutU32(out, uint32_t(value.size() + 1));
    out += value;
    out.push_back('\0');
    return out;
}

class AttrLoadTest : public ::testing::Test
{
protected:

    bool Load(uint32_t count, const std::string& bytes)
    {
        AttributeMemoryStream stream(bytes.data(), uint32_t(bytes.size()));
        bool ok = list.Load(count, stream);
        // Recorded whether or not the load worked, so a test can tell how many bytes it used.
        remaining = stream.GetRemaining();
        return ok;
    }

    LogCapture log;
    ZP_ATTRIBUTES list;
    uint64_t remaining = 0;
};

} // namespace

TEST_F(AttrLoadTest, AppendsPairsAsTextItems)
{
    list.SetInt("kept", 1);
    std::string bytes = Pair("Width", "640") + Pair("name", "stone wall") + Pair("width", "") + "tail";
    ASSERT_TRUE(Load(3, bytes));
    // The four bytes of "tail" stay unread: the count ends the load, not the end of the stream.
    EXPECT_EQ(remaining, 4u);
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_STREQ(list.GetNameAt(1), "Width");
    EXPECT_EQ(list.GetAt(1)->type, ATTRIBUTE_STRING);
    EXPECT_EQ(list.GetInt("width"), 640);
    EXPECT_STREQ(list.GetString("NAME"), "stone wall");
    // Load appends without looking for existing names.
    EXPECT_STREQ(list.GetNameAt(3), "width");
    EXPECT_STREQ(list.GetStringAt(3, "width"), "");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(AttrLoadTest, TextEndsAtItsFirstZero)
{
    std::string bytes;
    // The length covers all six bytes. The name stops at "ab", but the stream must still move past
    // "cd" or the value's length would be read from the wrong place.
    PutU32(bytes, 6);
    bytes += std::string("ab\0cd\0", 6);
    PutU32(bytes, 3);
    bytes += std::string("7\0\0", 3);
    ASSERT_TRUE(Load(1, bytes));
    EXPECT_STREQ(list.GetNameAt(0), "ab");
    EXPECT_STREQ(list.GetString("ab"), "7");
}

TEST_F(AttrLoadTest, BrokenStreamsFailAndLeaveTheListAsItWas)
{
    std::string good = Pair("a", "1");
    std::string hugeName;
    // Adding 16 or more to this length wraps around in 32 bits, so a bounds check made by such a
    // sum could let it through.
    PutU32(hugeName, 0xFFFFFFF0u);
    hugeName += "abc";
    std::string zeroLength;
    PutU32(zeroLength, 0);
    std::string noZero;
    PutU32(noZero, 3);
    noZero += "abc";
    PutU32(noZero, 2);
    noZero += std::string("1\0", 2);
    std::string valueTooLong = good;
    // The first pair is good and the second value claims 50 bytes where two follow, so the failure
    // comes after a pair has already been read.
    PutU32(valueTooLong, 1);
    valueTooLong += std::string("b\0", 2);
    PutU32(valueTooLong, 50);
    valueTooLong += std::string("2\0", 2);
    struct Case
    {
        const char* label;
        uint32_t count;
        std::string bytes;
    };
    // The cut at six bytes keeps the name's length and "a" with its NUL, and ends where the
    // value's length should start.
    const Case cases[] = {
        {"empty stream", 1, ""},
        {"cut inside the length", 1, std::string("\x05\x00", 2)},
        {"length past the end", 1, hugeName},
        {"zero length", 1, zeroLength},
        {"name without its zero", 1, noZero},
        {"second value past the end", 2, valueTooLong},
        {"more pairs announced than present", 3, good + good},
        {"value length missing", 1, good.substr(0, 6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        log.Clear();
        list.Clear();
        // This item shows that a failed load neither clears the list nor leaves part of its pairs
        // behind.
        list.SetInt("kept", 1);
        EXPECT_FALSE(Load(c.count, c.bytes));
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_STREQ(list.GetNameAt(0), "kept");
        // With a start position of 0, rfind can match only at the beginning, so the message has to
        // open the log.
        EXPECT_EQ(log.Text().rfind("[EE] Attribute list: pair ", 0), 0u) << log.Text();
    }
}

TEST_F(AttrLoadTest, CountZeroReadsNothing)
{
    EXPECT_TRUE(Load(0, "junk"));
    EXPECT_EQ(remaining, 4u);
    EXPECT_EQ(list.GetCount(), 0);
}
