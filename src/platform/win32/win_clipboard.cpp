/*
 * Keeps clipboard text in a process string unless an installed backend takes the call, with one
 * mutex over both.
 */
#include "platform/win32/win_clipboard.h"

#include <mutex>

namespace {

std::mutex s_lock;
std::string s_local;
const ClipboardBackend* s_backend = nullptr;

} // namespace

bool SetClipboardTextA(const char* text)
{
    if (!text)
        return false;
    // Held during the backend's call too, so a backend must not call back into these functions.
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_backend && s_backend->set(text))
        return true;
    s_local = text;
    return true;
}

bool GetClipboardTextA(std::string& text)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_backend && s_backend->get(text))
        return true;
    text = s_local;
    return true;
}

void SetClipboardBackend(const ClipboardBackend* backend)
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_backend = backend;
}
