/*
 * Turns successive counter readings into two frame lengths in seconds, the latest and a running
 * average. Each Update clamps the tick difference, stores it in a ring and recomputes both from
 * integer ticks, so rounding errors don't build up.
 */
#include "kernel/zp_frame_timer.h"

#include "platform/win32/win_time.h"

namespace {

uint64_t PerformanceCounter(void*)
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart);
}

uint64_t PerformanceFrequency()
{
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    return uint64_t(frequency.QuadPart);
}

// floor(ticks x 4096 / divisor) / 4096 in full precision before the float.
float QuantisedSeconds(unsigned __int128 ticks, unsigned __int128 divisor)
{
    // With 10000000 ticks per second, 166667 ticks give 68 units, or 0.0166015625 s.
    unsigned __int128 units = ticks * 4096u / divisor;
    return float(double(units) / 4096.0);
}

} // namespace

FrameTimer::FrameTimer() : FrameTimer(PerformanceCounter, nullptr, PerformanceFrequency())
{
}

FrameTimer::FrameTimer(CounterFn counter, void* user, uint64_t frequency)
    : m_frequency(frequency ? frequency : 1), m_counter(counter), m_counterUser(user)
{
    m_maxFrameTicks = m_frequency / 10;
}

uint64_t FrameTimer::ReadCounter() const
{
    return m_counter ? m_counter(m_counterUser) : 0;
}

void FrameTimer::Update()
{
    uint64_t reading = ReadCounter();
    // Zero marks that no reading exists yet, so this call only sets the baseline.
    if (m_lastCounter == 0)
    {
        m_lastCounter = reading;
        return;
    }
    // A reading that went backwards wraps to a huge value, which the clamp cuts down.
    uint64_t delta = reading - m_lastCounter;
    m_lastCounter = reading;
    if (delta > m_maxFrameTicks)
        delta = m_maxFrameTicks;
    m_history[m_position] = delta;
    m_position = (m_position + 1) % FRAME_TIMER_HISTORY;

    unsigned __int128 sum = 0;
    for (uint64_t entry : m_history)
        sum += entry;
    // Unfilled entries count as zero, so the average climbs over the first 32 measured frames.
    m_averageStep = QuantisedSeconds(sum, (unsigned __int128)m_frequency * FRAME_TIMER_HISTORY);
    m_step = QuantisedSeconds(delta, m_frequency);
}
