// The network game's timer syncs and the game clock's catch-up.

#include "net/zp_net_timers.h"

#include "base/binary_io.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"

#include <algorithm>
#include <cstring>

bool TurnTimerSync::Take(float value, uint32_t mode)
{
    const float d = lastSent - value;
    const bool pause = mode == NET_TIMER_PAUSE;
    if (!(d >= 1.0f || d < 0.0f || pause != lastPause))
        return false;
    lastSent = value;
    lastPause = pause;
    return true;
}

bool GameClockSync::StepActing(float dt)
{
    gameClock += dt;
    if (gameClock - lastClockSent < kClockPeriod)
        return false;
    lastClockSent = gameClock;
    return true;
}

float GameClockSync::StepFollowing(float dt, float newest, float scale)
{
    gameClock += dt;
    const float lag = newest > 0.0f && gameClock > newest ? gameClock - newest : 0.0f;
    if (gameClock <= lastSpeedChange + kChangeSpacing)
        return scale;
    if (lag < kCaughtUp && scale > baseScale)
    {
        lastSpeedChange = gameClock;
        return std::max(baseScale, scale / kStep);
    }
    if (lag > kFarBehind && scale < kCap)
    {
        lastSpeedChange = gameClock;
        return std::min(kCap, scale * kStep);
    }
    return scale;
}

float NewestCommandClock(const NetMessageQueue& queue)
{
    float newest = -1.0f;
    const uint32_t end = queue.GetUsedBytes();
    for (uint32_t offset = 0; offset < end; offset = queue.NextRecord(offset))
    {
        const uint8_t* message = queue.MessageAt(offset);
        const uint32_t size = LoadU32LE(message + 4);
        if (LoadU32LE(message) != GMMRV_NM_UNIT_CMD_ID || size < NM_UNIT_CMD_HEADER_SIZE)
            continue;
        const uint32_t bits = LoadU32LE(message + 48);
        float clock = 0.0f;
        std::memcpy(&clock, &bits, sizeof clock);
        newest = std::max(newest, clock);
    }
    return newest;
}
