// Types any codes, keys and pastes into an edit field over UTF-8 texts, with
// any limit, numeric and password mode: the text is always whole UTF-8
// characters, within the limit a paste or typing respects, and the caret
// stays within the text.

#include "fuzz_registry.h"
#include "gui/zp_wndedit.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_gui_edit_typing {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool WholeUtf8(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        int length = *p < 0x80 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : (*p & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0)
            return false;
        for (int i = 1; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

uint32_t Take(const uint8_t*& at, const uint8_t* end, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(at < end ? *at++ : 0) << (8 * i);
    return value;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x2000)
        return 0;
    g_fontUtf8Texts = true;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    zpwndtextedit field;
    int32_t limit = int32_t(Take(at, end, 1)) - 1;   // -1: none
    uint32_t modes = Take(at, end, 1);
    field.WindowProc(9008, limit, 0);
    field.WindowProc(9001, modes & 1, 0);
    field.WindowProc(9003, (modes >> 1) & 1, 0);
    field.WindowProc(13, 1, 0);
    while (at < end)
    {
        uint32_t op = Take(at, end, 1);
        switch (op & 3)
        {
        case 0:   // a typed code
            field.highlighted = 1;
            field.WindowProc(WNDMSG_CHAR, Take(at, end, 3), 0);
            break;
        case 1:   // End, Home, Left, Right or Delete
        {
            static const uint32_t kKeys[] = {0x23, 0x24, 0x25, 0x27, 0x2e};
            field.highlighted = 1;
            field.WindowProc(WNDMSG_KEYDOWN, kKeys[(op >> 2) % 5], 0);
            break;
        }
        case 2:   // a paste of the next bytes
        {
            size_t n = std::min<size_t>((op >> 2) & 0x1F, size_t(end - at));
            ZP_CPU::SetClipboardText(std::string(reinterpret_cast<const char*>(at), n).c_str());
            at += n;
            field.highlighted = 1;
            field.WindowProc(WNDMSG_CHAR, 0x16, 0);
            break;
        }
        default:   // Backspace or Enter
            field.highlighted = 1;
            field.WindowProc(WNDMSG_CHAR, (op & 4) ? 0x08 : 0x0d, 0);
            break;
        }
        const char* text = field.text.GetText();
        Check(WholeUtf8(text));
        int32_t count = field.CharCount();
        Check(field.caret >= 0 && field.caret <= count);
        // Typing and pasting respect the limit; a longer text comes only from
        // SetText, which this run never calls.
        if (limit >= 0)
            Check(count <= limit);
    }
    return 0;
}

} // namespace fuzz_gui_edit_typing

ZP_FUZZ_TARGET(fuzz_gui_edit_typing)
