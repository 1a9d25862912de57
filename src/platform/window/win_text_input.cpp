/*
 * Turns committed UTF-8 text into character codes for WM_CHAR messages: code points as they are,
 * or Windows-1252 bytes, depending on a process-wide flag. TextInputToChars decodes one sequence
 * at a time and, for the byte encoding, looks the code point up in a table built once on first
 * use. Zero stands for "no character" throughout, so a NUL in the text is dropped too.
 */
#include "platform/window/win_text_input.h"

#include "platform/gdi/gdi_codepage.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::atomic<bool> s_utf8Texts{false};

// Code points of Windows-1252's bytes 0x80..0xFF, from the code-page
// conversion of the GDI layer.
const std::array<uint32_t, 128>& AnsiCodePoints()
{
    static std::array<uint32_t, 128> table{};
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t byte = 0x80; byte < 0x100; ++byte)
        {
            char in = char(byte);
            std::string utf8 = gdi::AnsiToUtf8(&in, 1);
            const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
            uint32_t value = 0;
            // The euro sign comes as E2 82 AC, which gives 0x20AC. Other lengths leave 0.
            if (utf8.size() == 2)
                value = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            else if (utf8.size() == 3)
                value = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            table[byte - 0x80] = value;
        }
    });
    return table;
}

uint32_t AnsiByteOf(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint;
    const std::array<uint32_t, 128>& table = AnsiCodePoints();
    // An empty slot (0) cannot match, since code points below 0x80 have returned already.
    for (uint32_t i = 0; i < table.size(); ++i)
        if (table[i] == codePoint)
            return 0x80 + i;
    return 0;
}

// One code point from p (at most `left` bytes); the bytes used, with 0 as the
// code of a malformed sequence.
std::pair<uint32_t, size_t> DecodeUtf8(const unsigned char* p, size_t left)
{
    uint32_t lead = p[0];
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0)
        return {0, 1};
    if (length == 1)
        return {lead, 1};
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i)
    {
        // The byte that breaks the sequence is not consumed: in E2 41 one byte is skipped and 41
        // still gives 'A'.
        if (i >= left || (p[i] & 0xC0) != 0x80)
            return {0, i};
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms too: C1 81 decodes to 0x41, below the 0x80 a two-byte sequence must
    // reach.
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, length};
    return {code, length};
}

} // namespace

void SetTextInputUtf8(bool utf8Texts)
{
    s_utf8Texts = utf8Texts;
}

bool IsTextInputUtf8()
{
    return s_utf8Texts;
}

void TextInputToChars(const char* text, size_t length, std::vector<uint32_t>& codes)
{
    if (!text)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const bool utf8 = s_utf8Texts;
    for (size_t at = 0; at < length;)
    {
        auto [code, used] = DecodeUtf8(p + at, length - at);
        at += used;
        if (code == 0)
            continue;
        uint32_t out = utf8 ? code : AnsiByteOf(code);
        if (out != 0)
            codes.push_back(out);
    }
}

uint32_t ControlCharOfKey(uint32_t virtualKey)
{
    // Letters have their upper-case codes as virtual keys; 0x61 is VK_NUMPAD1, not 'a'.
    return virtualKey >= 'A' && virtualKey <= 'Z' ? virtualKey - 'A' + 1 : 0;
}
