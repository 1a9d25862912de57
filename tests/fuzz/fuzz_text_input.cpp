// Converts any bytes as committed text input, in both text encodings: every
// code is a character of the encoding (a Unicode scalar value, or a byte of
// Windows-1252 other than 0), never more codes than bytes.

#include "fuzz_registry.h"
#include "platform/window/win_text_input.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz_text_input {

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    for (bool utf8 : {false, true})
    {
        SetTextInputUtf8(utf8);
        std::vector<uint32_t> codes;
        TextInputToChars(reinterpret_cast<const char*>(data), size, codes);
        Check(codes.size() <= size);
        for (uint32_t code : codes)
        {
            Check(code != 0);
            if (utf8)
                Check(code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF));
            else
                Check(code <= 0xFF);
        }
    }
    return 0;
}

} // namespace fuzz_text_input

ZP_FUZZ_TARGET(fuzz_text_input)
