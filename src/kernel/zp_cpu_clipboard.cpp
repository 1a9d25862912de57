// The kernel's clipboard calls over the platform clipboard.

#include "kernel/zp_cpu.h"

#include "platform/win32/win_clipboard.h"

#include <string>

bool ZP_CPU::GetClipboardText(CString& text)
{
    std::string data;
    if (!GetClipboardTextA(data))
        return false;
    text = data.c_str();
    return true;
}

bool ZP_CPU::SetClipboardText(const char* text)
{
    return SetClipboardTextA(text ? text : "");
}
