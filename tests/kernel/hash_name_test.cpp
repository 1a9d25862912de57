/*
 * Pins two name hashes and a checksum to fixed values, then checks a general property of the
 * case-blind hash and of the checksum. The tables cover plain, signed-byte, empty and null input.
 * The loops tie the case-blind hash to the exact hash of a lowered copy, and flip single bits of a
 * message to see the checksum move. The tests share no state, so they can run in any order.
 */
#include "kernel/zp_hash.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(ElfHash, TableOfNames)
{
    struct Case
    {
        const char* name;
        uint32_t exact;
        uint32_t noCase;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"a", 0x61, 0x61},
        // Values of the System V ELF hash.
        {"main", 0x000737fe, 0x000737fe},
        {"printf", 0x077905a6, 0x077905a6},
        {"TRANSLATE", 0x06385fe5, 0x085a5325},
        {"translate", 0x085a5325, 0x085a5325},
        // Signed bytes: 0xE9 counts -23, so the top bits fill at once.
        {"\xE9", 0x0fffff19, 0x0fffff19},
        {"caf\xE9", 0x00069749, 0x00069749},
        // Only A-Z fold; 0xC9 is not a letter to the hash.
        {"Caf\xC9", 0x00049729, 0x00069729},
        {"@[`{", 0x0004617b, 0x0004617b},
        {"ZP_GRAPHICS", 0x063bae43, 0x08078a43},
        {"ZP_TEXTURE_MANAGER_WITH_A_LONG_NAME", 0x0c156055, 0x08eb6c75},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ElfHash(c.name), c.exact) << c.name;
        EXPECT_EQ(ElfHashNoCase(c.name), c.noCase) << c.name;
    }
    EXPECT_EQ(ElfHash(nullptr), 0u);
    EXPECT_EQ(ElfHashNoCase(nullptr), 0u);
}

TEST(ElfHash, NoCaseEqualsExactHashOfTheLowerCaseName)
{
    for (const char* name : {"TRANSLATE", "sMRVStartModeArg", "ZP_GRAPHICS", "MixedCase\xE9Name_With_Digits_0123"})
    {
        char lower[64];
        std::strcpy(lower, name);
        // Folds A-Z by hand, so that neither the locale nor the byte 0xE9 can alter the expected
        // name: 'T' (0x54) becomes 't' (0x74).
        for (char* p = lower; *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                *p = static_cast<char>(*p + 32);
        EXPECT_EQ(ElfHashNoCase(name), ElfHash(lower)) << name;
    }
}

TEST(Crc32Mixed, KnownValuesAndEmptyRanges)
{
    struct Case
    {
        const char* data;
        // Given explicitly because the data may hold zero bytes; signed, so that -1 can be tried
        // and must give 0 like an empty range.
        int32_t length;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"abc", -1, 0},
        {"\0", 1, CRC32_MIXED_KEY},
        {"a", 1, 0xa4822877},
        {"abc", 3, 0xfaaf9f66},
        {"\0\0\0\0", 4, 0xbc05a507},
        {"123456789", 9, 0xab3cd24f},
        {"\xFF\xFF\xFF", 3, 0x307421a4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc32Mixed(c.data, c.length), c.crc) << c.data << " " << c.length;
    EXPECT_EQ(Crc32Mixed(nullptr, 10), 0u);
}

TEST(Crc32Mixed, EverySingleBitChangeChangesTheSum)
{
    unsigned char message[24];
    for (int i = 0; i < 24; ++i)
        message[i] = static_cast<unsigned char>(i * 29 + 3);
    const uint32_t original = Crc32Mixed(message, sizeof message);
    for (int bit = 0; bit < 24 * 8; ++bit)
    {
        // Bit 13 is mask 0x20 of byte 1. The same XOR after the check restores it, so each pass
        // differs from the original by one bit.
        message[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
        EXPECT_NE(Crc32Mixed(message, sizeof message), original) << bit;
        message[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
    }
}
