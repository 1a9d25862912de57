#pragma once
// The time source of the video decoders. A decoder asks it for the time and
// waits through it, so tests step time by hand instead of sleeping.

#include <cstdint>

class VideoClock
{
public:
    virtual ~VideoClock() = default;
    // Microseconds since an arbitrary start; never goes back.
    virtual uint64_t NowMicroseconds() = 0;
    // Lets the given time pass.
    virtual void Wait(uint64_t microseconds) = 0;
};

// The monotonic system clock; Wait sleeps.
VideoClock& SystemVideoClock();

// A clock that moves only when told: Wait and Advance add to its time.
class SteppedVideoClock final : public VideoClock
{
public:
    uint64_t NowMicroseconds() override { return m_now; }
    void Wait(uint64_t microseconds) override
    {
        m_now += microseconds;
        m_waited += microseconds;
    }
    void Advance(uint64_t microseconds) { m_now += microseconds; }
    // All the time that passed through Wait.
    uint64_t Waited() const { return m_waited; }

private:
    uint64_t m_now = 1000000;
    uint64_t m_waited = 0;
};
