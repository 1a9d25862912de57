/*
 * Checks the conversions between hex text and bytes, words and dwords. The writers put lower-case
 * digits into the caller's buffer, add no terminator and return the position after the last digit.
 * The readers take either letter case, insist on the exact number of digits and leave the output
 * untouched when they refuse. Buffers are filled with a marker beforehand so that stray writes
 * show.
 */
#include "kernel/zp_hash.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(HexText, BytesToHexInOrderAndLastByteFirst)
{
    const unsigned char bytes[] = {0x01, 0xAB, 0xF0, 0x7E};
    char text[16];
    std::memset(text, '#', sizeof text);
    char* end = BytesToHex(bytes, 4, text, false);
    EXPECT_EQ(end, text + 8);
    // The ninth character is still the marker, so nothing was written after the eight digits.
    EXPECT_EQ(std::string(text, 9), "01abf07e#");
    end = BytesToHex(bytes, 4, text, true);
    // Only the order of the bytes is reversed; the two digits of a byte keep theirs, so 0x7E still
    // reads "7e".
    EXPECT_EQ(std::string(text, end), "7ef0ab01");
    EXPECT_EQ(BytesToHex(bytes, 0, text, false), text);
}

TEST(HexText, HexToBytesTable)
{
    struct Case
    {
        const char* text;
        uint32_t count;
        bool lastByteFirst;
        bool ok;
        unsigned char expect[4];
    };
    // "0x01ab" and "01ab f07" have exactly the right length for their counts, so they are refused
    // for their characters alone. "a" with a count of 0 fails because even one digit is too many.
    const Case cases[] = {
        {"01abf07e", 4, false, true, {0x01, 0xAB, 0xF0, 0x7E}},
        {"01ABF07E", 4, false, true, {0x01, 0xAB, 0xF0, 0x7E}},
        {"01abf07e", 4, true, true, {0x7E, 0xF0, 0xAB, 0x01}},
        {"", 0, false, true, {}},
        {"01abf07e0", 4, false, false, {}},  // one digit too many
        {"01abf07", 4, false, false, {}},    // one too few
        {"01abg07e", 4, false, false, {}},   // not a digit
        {"01ab f07", 4, false, false, {}},
        {"0x01ab", 3, false, false, {}},
        {"a", 0, false, false, {}},
    };
    for (const Case& c : cases)
    {
        // 0xEE occurs in none of the expected bytes, so an untouched byte can be told from a
        // written one.
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(HexToBytes(c.text, c.count, out, c.lastByteFirst), c.ok) << c.text;
        for (uint32_t i = 0; i < 4; ++i)
        {
            // A refused text leaves the output as it was.
            unsigned char want = c.ok && i < c.count ? c.expect[i] : 0xEE;
            EXPECT_EQ(out[i], want) << c.text << " byte " << i;
        }
    }
    unsigned char out[2] = {};
    EXPECT_FALSE(HexToBytes(nullptr, 2, out, false));
}

TEST(HexText, RoundTripOfEveryByteValue)
{
    unsigned char bytes[256], back[256];
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // 512 digits and one terminator, which the test itself stores at the returned position because
    // HexToBytes reads up to it.
    char text[513];
    *BytesToHex(bytes, 256, text, true) = '\0';
    ASSERT_TRUE(HexToBytes(text, 256, back, true));
    EXPECT_EQ(std::memcmp(bytes, back, 256), 0);
}

TEST(HexText, WordsAndDwords)
{
    char text[16];
    std::memset(text, '#', sizeof text);
    // The highest digit comes first and leading zeros stay, whatever the byte order of the
    // machine.
    EXPECT_EQ(DwordToHex(0x0123ABCDu, text), text + 8);
    EXPECT_EQ(std::string(text, 9), "0123abcd#");
    // The call is evaluated as an argument, so the digits are in the buffer before the string is
    // built from it.
    EXPECT_EQ(std::string(text, DwordToHex(0, text)), "00000000");
    EXPECT_EQ(std::string(text, WordToHex(0xBEEF, text)), "beef");
    EXPECT_EQ(std::string(text, WordToHex(0x000A, text)), "000a");

    struct Case
    {
        const char* text;
        bool ok;
        uint16_t value;
    };
    const Case cases[] = {
        {"beef", true, 0xBEEF}, {"BEEF", true, 0xBEEF}, {"000a", true, 0x000A}, {"1234", true, 0x1234},
        {"12345", false, 0},    {"123", false, 0},      {"12g4", false, 0},     {"", false, 0},
    };
    for (const Case& c : cases)
    {
        // No row expects 0x5555, so finding it afterwards means a refused text did not touch the
        // value.
        uint16_t value = 0x5555;
        EXPECT_EQ(HexToWord(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 0x5555) << c.text;
    }
    uint16_t value = 0;
    EXPECT_FALSE(HexToWord(nullptr, value));
}
