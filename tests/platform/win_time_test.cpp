/*
 * Checks the performance counter, the tick count and the replaceable millisecond clock against one
 * another. Real-clock results are bracketed between two counter readings, so no test depends on
 * how fast the machine runs. The replaced clock is process-wide state and has to be put back by
 * the test that sets it.
 */
#include "platform/win32/win_time.h"

#include <gtest/gtest.h>

TEST(WinTime, CounterNeverRunsBackwardsAndCountsNanoseconds)
{
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    LARGE_INTEGER previous{};
    ASSERT_TRUE(QueryPerformanceCounter(&previous));
    EXPECT_GT(previous.QuadPart, 0);
    for (int i = 0; i < 1000; ++i)
    {
        LARGE_INTEGER now{};
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        ASSERT_GE(now.QuadPart, previous.QuadPart);
        previous = now;
    }
}

TEST(WinTime, TickCountFollowsTheCounterInMilliseconds)
{
    LARGE_INTEGER before{};
    LARGE_INTEGER after{};
    QueryPerformanceCounter(&before);
    DWORD ticks = GetTickCount();
    QueryPerformanceCounter(&after);
    // Dividing nanoseconds by 1000000 gives milliseconds, and the DWORD cast drops the same high
    // bits as the tick count does.
    EXPECT_GE(ticks, DWORD(uint64_t(before.QuadPart) / 1000000u));
    EXPECT_LE(ticks, DWORD(uint64_t(after.QuadPart) / 1000000u));
}

TEST(WinTime, NullOutputsFail)
{
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

namespace {
uint64_t s_fixedMs = 0;
uint64_t FixedClock()
{
    return s_fixedMs;
}
} // namespace

TEST(WinTime, ReplacedClockDrivesTickCountAndMillisecondTime)
{
    s_fixedMs = 0x100000005ull;   // past 32 bits: the tick count wraps
    SetMillisecondClock(FixedClock);
    EXPECT_EQ(GetMillisecondTime(), 0x100000005ull);
    EXPECT_EQ(GetTickCount(), DWORD(5));
    s_fixedMs += 20;
    EXPECT_EQ(GetTickCount(), DWORD(25));
    // Null brings back the counter-based clock, which the bracket below confirms; otherwise later
    // tests would read the fixed time.
    SetMillisecondClock(nullptr);
    LARGE_INTEGER before{}, after{};
    QueryPerformanceCounter(&before);
    uint64_t now = GetMillisecondTime();
    QueryPerformanceCounter(&after);
    EXPECT_GE(now, uint64_t(before.QuadPart) / 1000000u);
    EXPECT_LE(now, uint64_t(after.QuadPart) / 1000000u);
}
