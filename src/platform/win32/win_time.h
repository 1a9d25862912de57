#pragma once
// The Windows clock calls the engine makes, over CLOCK_MONOTONIC: the
// performance counter counts nanoseconds, the tick count milliseconds.

#include "platform/win32/win_types.h"

#include <cstdint>

struct LARGE_INTEGER
{
    int64_t QuadPart;
};

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
// 1e9: the counter's unit is the nanosecond.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Milliseconds since an arbitrary start; wraps after about 49.7 days.
DWORD GetTickCount();

// The millisecond clock behind GetTickCount and GetMillisecondTime: null is
// the monotonic clock; tests and tools put their own in.
using MillisecondClock = uint64_t (*)();
void SetMillisecondClock(MillisecondClock clock);
// Milliseconds of the clock above (the C run time's time with milliseconds).
uint64_t GetMillisecondTime();
