/*
 * Keeps one process-wide handler pointer and calls it directly in the firing thread; setting a new
 * handler replaces the old one.
 */
#include "kernel/zp_script_events.h"

namespace {
ScriptEventHandler s_handler = nullptr;
}

void SetScriptEventHandler(ScriptEventHandler handler)
{
    s_handler = handler;
}

ScriptEventHandler GetScriptEventHandler()
{
    return s_handler;
}

void FireScriptEvent(const char* first, const char* second, const char* eventName, int32_t value)
{
    if (s_handler)
        s_handler(first, second, eventName, value);
}
