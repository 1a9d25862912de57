#pragma once
// A digest as lower-case hex digits in byte order, for the digest tests.

#include <cstddef>
#include <string>

namespace digest_test {

inline std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace digest_test
