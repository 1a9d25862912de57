#pragma once
// The clipboard as text (CF_TEXT). A process-local clipboard until the window
// layer puts the desktop's in its place; headless the local one stays.

#include <string>

bool SetClipboardTextA(const char* text);
bool GetClipboardTextA(std::string& text);

// The desktop clipboard's calls; null puts the process-local one back.
struct ClipboardBackend
{
    bool (*set)(const char* text);
    bool (*get)(std::string& text);
};
void SetClipboardBackend(const ClipboardBackend* backend);
