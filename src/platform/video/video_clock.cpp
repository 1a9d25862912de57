/*
 * Reads std::chrono::steady_clock in microseconds and waits by putting the calling thread to
 * sleep; SystemVideoClock hands out one static object, built on the first call and shared by its
 * callers.
 */
#include "platform/video/video_clock.h"

#include <chrono>
#include <thread>

namespace {

class MonotonicVideoClock final : public VideoClock
{
public:
    uint64_t NowMicroseconds() override
    {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
    void Wait(uint64_t microseconds) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }
};

} // namespace

VideoClock& SystemVideoClock()
{
    static MonotonicVideoClock s_clock;
    return s_clock;
}
