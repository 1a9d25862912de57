/*
 * Checks a timer that turns the ticks of a counter into frame steps, rounded down to whole 1/4096
 * seconds. Most tests supply their own counter function, its user pointer and a frequency, move
 * the counter by hand and call Update once per frame, so results can be compared exactly. The
 * first Update only sets the reference point; steps exist from the second on.
 */
#include "kernel/zp_frame_timer.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// A counter that the test moves by hand.
struct FakeCounter
{
    // Not zero, so a timer that measured from zero would be noticed.
    uint64_t now = 1000;
    static uint64_t Read(void* user) { return static_cast<FakeCounter*>(user)->now; }
};

constexpr uint64_t kNanoseconds = 1000000000u;

} // namespace

TEST(FrameTimer, FirstUpdateOnlyStartsTheClock)
{
    FakeCounter counter;
    // At 4096 ticks per second one tick is one unit, so 100 ticks give 100 / 4096.
    FrameTimer timer(FakeCounter::Read, &counter, 4096);
    EXPECT_EQ(timer.GetStep(), 0.0f);
    // Time that passes before the first Update must not count as a frame.
    counter.now += 5000;
    timer.Update();
    EXPECT_EQ(timer.GetStep(), 0.0f);
    EXPECT_EQ(timer.GetAverageStep(), 0.0f);
    counter.now += 100;
    timer.Update();
    EXPECT_EQ(timer.GetStep(), 100.0f / 4096.0f);
}

TEST(FrameTimer, LongFramesCountAsATenthOfASecond)
{
    FakeCounter counter;
    FrameTimer timer(FakeCounter::Read, &counter, kNanoseconds);
    // A tenth of a second is 409.6 units, which is why capped steps read 409.
    EXPECT_EQ(timer.GetMaxFrameTicks(), kNanoseconds / 10);
    timer.Update();
    struct Case
    {
        uint64_t ticks;
        float step;
    };
    // Steps are floor(ticks x 4096 / frequency) / 4096 seconds.
    const Case cases[] = {
        {2 * kNanoseconds, 409.0f / 4096.0f},    // a two-second pause
        {kNanoseconds / 10 + 1, 409.0f / 4096.0f},
        {kNanoseconds / 10, 409.0f / 4096.0f},
        {kNanoseconds / 60, 68.0f / 4096.0f},   // 68.27 units
        {244141, 1.0f / 4096.0f},
        {244140, 0.0f},  // 0.99999 units
        {0, 0.0f},
    };
    // One timer runs through all rows, which also shows that fractions are dropped, not carried
    // over: with the 0.27 left from the 1/60 row, 244140 ticks would reach a full unit.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ticks);
        counter.now += c.ticks;
        timer.Update();
        EXPECT_EQ(timer.GetStep(), c.step);
    }
}

TEST(FrameTimer, AverageCountsUnwrittenEntriesAsZeroAndForgetsOldFrames)
{
    FakeCounter counter;
    FrameTimer timer(FakeCounter::Read, &counter, 4096);
    timer.Update();
    for (int frame = 1; frame <= 3; ++frame)
    {
        counter.now += 100;
        timer.Update();
    }
    // 300 ticks over 32 entries: 9.375 units, floored.
    EXPECT_EQ(timer.GetAverageStep(), 9.0f / 4096.0f);

    for (int frame = 4; frame <= 32; ++frame)
    {
        counter.now += 100;
        timer.Update();
    }
    // Now all 32 entries hold 100, so the average equals the step.
    EXPECT_EQ(timer.GetAverageStep(), 100.0f / 4096.0f);

    // The 33rd frame replaces the first entry.
    counter.now += 132;
    timer.Update();
    // (31 x 100 + 132) / 32 = 101. Had the oldest entry stayed in the sum, the result would be
    // 104.
    EXPECT_EQ(timer.GetAverageStep(), 101.0f / 4096.0f);
    EXPECT_EQ(timer.GetStep(), 132.0f / 4096.0f);
}

TEST(FrameTimer, ZeroFrequencyCountsAsOne)
{
    FakeCounter counter;
    FrameTimer timer(FakeCounter::Read, &counter, 0);
    EXPECT_EQ(timer.GetFrequency(), 1u);
    // The integer division 1 / 10 gives 0, so every frame is capped to nothing and the 7 ticks
    // below yield no step.
    EXPECT_EQ(timer.GetMaxFrameTicks(), 0u);
    timer.Update();
    counter.now += 7;
    timer.Update();
    EXPECT_EQ(timer.GetStep(), 0.0f);
}

// Real time varies between runs, so only the bounds are checked. An average of capped steps cannot
// exceed the cap either.
TEST(FrameTimer, PlatformCounterGivesNonNegativeClampedSteps)
{
    FrameTimer timer;
    EXPECT_EQ(timer.GetFrequency(), kNanoseconds);
    for (int i = 0; i < 3; ++i)
        timer.Update();
    EXPECT_GE(timer.GetStep(), 0.0f);
    EXPECT_LE(timer.GetStep(), 409.0f / 4096.0f);
    EXPECT_LE(timer.GetAverageStep(), 409.0f / 4096.0f);
}
