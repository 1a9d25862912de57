#pragma once
// Frame timer: the length of each frame from the performance counter,
// clamped to a tenth of a second (a breakpoint or a loading pause must not
// throw the game forward) and averaged over the last 32 frames. Both values
// are whole multiples of 1/4096 second.

#include <cstdint>

constexpr uint32_t FRAME_TIMER_HISTORY = 32;

class FrameTimer
{
public:
    // A counter reading in ticks.
    using CounterFn = uint64_t (*)(void* user);

    // The performance counter of the platform.
    FrameTimer();
    // Another counter (tests, replays); a frequency of 0 counts as 1.
    FrameTimer(CounterFn counter, void* user, uint64_t frequency);

    void Update();

    // Seconds; 0 until the second update.
    float GetStep() const { return m_step; }
    float GetAverageStep() const { return m_averageStep; }
    uint64_t GetFrequency() const { return m_frequency; }
    uint64_t GetMaxFrameTicks() const { return m_maxFrameTicks; }

private:
    uint64_t ReadCounter() const;

    uint64_t m_history[FRAME_TIMER_HISTORY] = {};
    uint64_t m_lastCounter = 0;
    uint64_t m_frequency = 1;
    float m_step = 0.0f;
    float m_averageStep = 0.0f;
    uint32_t m_position = 0;
    // A tenth of a second in ticks. Per timer, as each may have its own counter.
    uint64_t m_maxFrameTicks = 0;
    CounterFn m_counter = nullptr;
    void* m_counterUser = nullptr;
};
