/*
 * Serves the performance counter and the millisecond calls from one monotonic nanosecond clock. A
 * clock put in with SetMillisecondClock replaces only the millisecond side; the performance
 * counter keeps running on real time.
 */
#include "platform/win32/win_time.h"

#include <time.h>

namespace {
int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}
MillisecondClock s_clock = nullptr;
} // namespace

void SetMillisecondClock(MillisecondClock clock)
{
    s_clock = clock;
}

uint64_t GetMillisecondTime()
{
    return s_clock ? s_clock() : uint64_t(MonotonicNanoseconds()) / 1000000u;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (!counter)
        return FALSE;
    counter->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000000;
    return TRUE;
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits; a DWORD difference stays right across one wrap: 5 - 4294967290 gives
    // 11.
    return DWORD(GetMillisecondTime());
}
