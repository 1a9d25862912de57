#pragma once
// The network game's timers: the acting machine counts the turn, action,
// battle and pause timers down and tells the others the remaining time at
// most once per second of countdown (at once for a reset or a pause change);
// in the arena it keeps the game clock that the others follow, speeding up
// their own game time while they lag behind the acting machine's commands.

#include <cstdint>

class NetMessageQueue;

// Timer modes of the turn-timer sync.
enum NetTimerMode : uint32_t
{
    NET_TIMER_TURN = 0,
    NET_TIMER_ACTION = 1,
    NET_TIMER_BATTLE = 2,
    NET_TIMER_PAUSE = 3,
};

// When a turn-timer sync is due.
struct TurnTimerSync
{
    float lastSent = 0.0f;
    bool lastPause = false;

    // Whether a sync of the value in that mode goes out now; when it does,
    // the value and the pause state are remembered.
    bool Take(float value, uint32_t mode);
};

// The game clock and the time scale of one machine.
struct GameClockSync
{
    static constexpr float kClockPeriod = 1.0f;
    static constexpr float kCaughtUp = 3.0f;
    static constexpr float kFarBehind = 10.0f;
    static constexpr float kChangeSpacing = 5.0f;
    static constexpr float kStep = 1.5f;
    static constexpr float kCap = 10.0f;

    float gameClock = 0.0f;
    float lastClockSent = 0.0f;
    float lastSpeedChange = 0.0f;
    float baseScale = 1.0f;

    // The acting machine's step: true when a clock sync goes out now.
    bool StepActing(float dt);
    // Another machine's step with the newest game clock stamped on a waiting
    // unit command (-1 when none) and the current time scale; answers the
    // time scale to use (the same value when unchanged).
    float StepFollowing(float dt, float newest, float scale);
    // A received clock sync.
    void Receive(float clock) { gameClock = lastClockSent = clock; }
    // Every player reported the start: the clock starts again at 0.
    void Reset() { gameClock = lastClockSent = lastSpeedChange = 0.0f; }
};

// The largest game clock stamped on a unit command in a queue of numbered
// game messages (-1 when none).
float NewestCommandClock(const NetMessageQueue& queue);
