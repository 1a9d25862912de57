#pragma once
// The crash report's seams the process fills at start-up (kernel/zp_hooks.h):
// whether a fault came from running out of memory, and what a crash puts back
// (the desktop's gamma ramp). Null fields give the module its default.

#include "platform/crash/crash_report.h"

struct CrashHooks
{
    CrashOutOfMemoryQuery outOfMemory = nullptr;
    CrashRestoreHook restore = nullptr;
};

const CrashHooks& GetCrashHooks();
// Hands every field to its module (SetCrashOutOfMemoryQuery,
// SetCrashRestoreHook).
void SetCrashHooks(const CrashHooks& hooks);
