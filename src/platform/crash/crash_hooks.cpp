/*
 * Keeps the crash hooks given at start-up and passes them to the report.
 */
#include "platform/crash/crash_hooks.h"

namespace {

CrashHooks s_hooks;

} // namespace

const CrashHooks& GetCrashHooks()
{
    return s_hooks;
}

void SetCrashHooks(const CrashHooks& hooks)
{
    s_hooks = hooks;
    SetCrashOutOfMemoryQuery(hooks.outOfMemory);
    SetCrashRestoreHook(hooks.restore);
}
