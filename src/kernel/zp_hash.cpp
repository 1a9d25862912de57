/*
 * Hashes names, checksums byte ranges and converts bytes and integers to and from hex text. Both
 * name hashes share one template, and the checksum reads a table built at compile time. The hex
 * readers rest on HexDigitValue, whose -1 stops them at the first character that is not a digit.
 */
#include "kernel/zp_hash.h"

#include "base/binary_io.h"

#include <array>

namespace {
template <bool FoldCase>
uint32_t ElfHashOf(const char* name)
{
    if (!name)
        return 0;
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    {
        // Sign extension makes byte 0xE9 count as -23, whatever the signedness of plain char.
        int32_t c = static_cast<signed char>(*p);
        if (FoldCase && c >= 'A' && c <= 'Z')
            c += 32;
        h = (h << 4) + static_cast<uint32_t>(c);
        uint32_t g = h & 0xF0000000u;
        if (g)
        {
            // Folds the top nibble into bits 4 to 7, then clears it, so h stays below 2^28 and the
            // next shift loses no bits.
            h ^= g >> 24;
            h ^= g;
        }
    }
    return h;
}

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Eight shift steps work out the effect of one byte value, so the checksum needs one
        // lookup per byte.
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr char kDigits[] = "0123456789abcdef";

} // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint32_t ElfHashNoCase(const char* name)
{
    return ElfHashOf<true>(name);
}

uint32_t ElfHash(const char* name)
{
    return ElfHashOf<false>(name);
}

uint32_t Crc32Mixed(const void* data, int32_t length)
{
    if (!data || length <= 0)
        return 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t r = 0;
    // The key makes even zero bytes change the register: a single 0x00 yields 0x9E3779B9, not 0.
    for (int32_t i = 0; i < length; ++i)
        r = kCrcTable[(p[i] ^ r) & 0xFFu] ^ (r >> 8) ^ CRC32_MIXED_KEY;
    return r;
}

char* BytesToHex(const unsigned char* bytes, uint32_t count, char* out, bool lastByteFirst)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        unsigned char b = bytes[lastByteFirst ? count - 1 - i : i];
        *out++ = kDigits[b >> 4];
        *out++ = kDigits[b & 0x0F];
    }
    return out;
}

bool HexToBytes(const char* text, uint32_t count, unsigned char* out, bool lastByteFirst)
{
    if (!text)
        return false;
    // Checked in full first so that a bad text leaves out untouched; a short
    // text stops at its terminator, which is not a digit.
    uint64_t digits = 2ull * count;
    // The 64-bit digit count cannot wrap for counts of 2^31 and above.
    for (uint64_t i = 0; i < digits; ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;
    if (text[digits] != '\0')
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* pair = text + 2 * static_cast<uint64_t>(i);
        unsigned char b = static_cast<unsigned char>(HexDigitValue(pair[0]) << 4 | HexDigitValue(pair[1]));
        out[lastByteFirst ? count - 1 - i : i] = b;
    }
    return true;
}

char* DwordToHex(uint32_t value, char* out)
{
    for (int shift = 28; shift >= 0; shift -= 4)
        *out++ = kDigits[(value >> shift) & 0x0F];
    return out;
}

char* WordToHex(uint16_t value, char* out)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        *out++ = kDigits[(value >> shift) & 0x0F];
    return out;
}

bool HexToWord(const char* text, uint16_t& out)
{
    // For "12ab" the reversed order stores 0xAB, then 0x12, which the little-endian load joins to
    // 0x12AB.
    unsigned char bytes[2];
    if (!HexToBytes(text, 2, bytes, true))
        return false;
    out = LoadU16LE(bytes);
    return true;
}
