// The turn-timer syncs of the acting machine and the game clock's catch-up of
// the others.

#include "base/binary_io.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_timers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The values at which a countdown sends its syncs.
std::vector<float> SyncsOfCountdown(float start, float dt, int frames, TurnTimerSync& sync)
{
    // The timer is lowered before it is offered, so the start value is never a candidate, and a
    // value at or below zero ends the loop without being offered. Starting at 2.0 with steps of
    // 0.7 the offers are 1.3 and 0.6. The first is sent, and the second is held back because it
    // lies just 0.7 below it.
    std::vector<float> sent;
    float timer = start;
    for (int i = 0; i < frames && timer > 0.0f; ++i)
    {
        timer -= dt;
        if (timer > 0.0f && sync.Take(timer, NET_TIMER_TURN))
            sent.push_back(timer);
    }
    return sent;
}

// The frame counts stop short of one more sync. With 30.5 and 0.25, twelve frames end at 27.5,
// while the fourth sync would need 27.25. The run from 3.0 ends through the timer instead: its
// sixth step reaches 0, which is not offered, so 0.5 is the last value sent.
TEST(TurnTimerSync, ACountdownSyncsOncePerSecondCrossed)
{
    struct Case
    {
        float start, dt;
        int frames;
        std::vector<float> expected;
    };
    const Case cases[] = {
        // The first value goes out at once (it went up from the last 0), then
        // one per whole second below the last sent.
        {30.5f, 0.25f, 12, {30.25f, 29.25f, 28.25f}},
        {30.4f, 0.1f, 29, {30.3f, 29.3f, 28.3f}},
        {3.0f, 0.5f, 10, {2.5f, 1.5f, 0.5f}},
        {2.0f, 0.7f, 10, {1.3f}},
    };
    for (const Case& c : cases)
    {
        // Each case needs its own sync object, because the last value sent is remembered. One left
        // over from the case before could make the first value look like an ordinary small step
        // down.
        TurnTimerSync sync;
        const std::vector<float> sent = SyncsOfCountdown(c.start, c.dt, c.frames, sync);
        ASSERT_EQ(sent.size(), c.expected.size()) << c.start;
        // The timer is built up by repeated float subtraction, so the values are compared within a
        // thousandth and not exactly.
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_NEAR(sent[i], c.expected[i], 1e-3) << c.start << " #" << i;
    }
}

// One sync object runs through the whole table, so each row depends on the rows above it. The
// value 18.8 is sent because it is a full second below the 19.8 sent on entering the pause. Going
// from turn to battle is no reason to send by itself: 59.5 stays silent, and 59.0 goes out for
// being a second below 60.0.
TEST(TurnTimerSync, PauseChangesAndResetsGoOutAtOnce)
{
    struct Step
    {
        float value;
        uint32_t mode;
        bool sent;
    };
    const Step steps[] = {
        {20.0f, NET_TIMER_TURN, true},   // up from 0
        {19.9f, NET_TIMER_TURN, false},  // less than a second
        {19.8f, NET_TIMER_PAUSE, true},  // into the pause
        {19.7f, NET_TIMER_PAUSE, false}, // pause counting down
        {18.8f, NET_TIMER_PAUSE, true},  // a second of pause
        {18.7f, NET_TIMER_TURN, true},   // out of the pause
        {60.0f, NET_TIMER_TURN, true},   // reset of the turn
        {59.5f, NET_TIMER_BATTLE, false},
        {59.0f, NET_TIMER_BATTLE, true},
    };
    TurnTimerSync sync;
    for (const Step& s : steps)
        EXPECT_EQ(sync.Take(s.value, s.mode), s.sent) << s.value << " mode " << s.mode;
}

// A step of 0.25 is exact in binary, so the clock reaches a whole second on frames 4, 8 and 12.
// Frames 13 and 14 bring it to 3.5, which is why the last clock sent still reads 3.0.
TEST(GameClockSync, TheActingMachineSendsItsClockOncePerSecond)
{
    GameClockSync clock;
    std::vector<int> sentAt;
    for (int frame = 1; frame <= 14; ++frame)
        if (clock.StepActing(0.25f))
            sentAt.push_back(frame);
    EXPECT_EQ(sentAt, (std::vector<int>{4, 8, 12}));
    EXPECT_NEAR(clock.lastClockSent, 3.0f, 1e-3);
    // A received clock replaces both values. If the last sent one stayed at 3.0, the next second
    // would be counted from a clock this machine no longer has.
    clock.Receive(7.5f);
    EXPECT_EQ(clock.gameClock, 7.5f);
    EXPECT_EQ(clock.lastClockSent, 7.5f);
}

// The time scale of a follower whose newest waiting command stays lag seconds
// behind its clock, sampled at each change.
std::vector<std::pair<float, float>> ScaleChanges(float lag, float seconds, float from, float base)
{
    GameClockSync clock;
    // The base is the floor for slowing down. The starting scale is given separately, so a case
    // can begin above it.
    clock.baseScale = base;
    float scale = from;
    std::vector<std::pair<float, float>> changes;
    // Rounding keeps the frame count whole even when the float division lands just under an
    // integer, where truncation would lose a frame.
    const int frames = int(std::lround(seconds / 0.1f));
    for (int i = 0; i < frames; ++i)
    {
        // The newest clock is taken relative to where this step will bring the game clock, so the
        // lag is constant after each step. Until the clock has passed the lag this value is
        // negative, which stands for no waiting command.
        const float newest = clock.gameClock + 0.1f - lag;
        const float next = clock.StepFollowing(0.1f, newest, scale);
        if (next != scale)
            changes.emplace_back(clock.gameClock, next);
        // The scale is handed in on each call, so the result has to be fed back or the steps would
        // not build on each other.
        scale = next;
    }
    return changes;
}

TEST(GameClockSync, ALaggingMachineSpeedsUpInStepsAndSlowsDownOnceCaughtUp)
{
    struct Case
    {
        const char* name;
        float lag, seconds, from, base;
        std::vector<float> scales;
    };
    // With a lag of 12 the newest clock is negative for about 12 seconds and nothing changes. Then
    // come six increases 5 seconds apart, the last at about 37 seconds, which fits into 40. The
    // sixth would be 11.39 and is cut to 10. On the way down from 4, the fourth division gives
    // 0.79 and is raised to the base of 1.
    const Case cases[] = {
        {"12 s behind: up by 1.5 every 5 s to the cap", 12.0f, 40.0f, 1.0f, 1.0f,
         {1.5f, 2.25f, 3.375f, 5.0625f, 7.59375f, 10.0f}},
        {"caught up: down by 1.5 every 5 s to the base", 1.0f, 30.0f, 4.0f, 1.0f, {4.0f / 1.5f, 4.0f / 2.25f, 4.0f / 3.375f, 1.0f}},
        {"caught up with a base of 2", 0.0f, 30.0f, 4.0f, 2.0f, {4.0f / 1.5f, 2.0f}},
        {"between 3 and 10 s behind: kept", 6.0f, 30.0f, 1.0f, 1.0f, {}},
        {"no waiting command yet counts as caught up", 30.0f, 12.0f, 2.0f, 1.0f, {2.0f / 1.5f, 1.0f}},
        {"exactly 10 s behind: kept", 10.0f, 30.0f, 1.0f, 1.0f, {}},
    };
    for (const Case& c : cases)
    {
        const auto changes = ScaleChanges(c.lag, c.seconds, c.from, c.base);
        ASSERT_EQ(changes.size(), c.scales.size()) << c.name;
        float previousClock = 0.0f;
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_NEAR(changes[i].second, c.scales[i], 1e-3) << c.name << " #" << i;
            // Since the previous clock starts at 0, the first change must also wait 5 seconds. The
            // small tolerance absorbs the rounding of the summed steps.
            EXPECT_GT(changes[i].first, previousClock + 5.0f - 1e-3) << c.name << " #" << i;
            previousClock = changes[i].first;
        }
    }
}

// An empty queue gives -1, which no real clock can be. Otherwise the largest clock wins and not
// the last one: 1.0 is appended after 7.25 and does not replace it.
TEST(GameClockSync, NewestCommandClockReadsOnlyUnitCommands)
{
    NetMessageQueue queue;
    EXPECT_EQ(NewestCommandClock(queue), -1.0f);
    auto add = [&](uint32_t id, float clock) {
        uint8_t m[60] = {};
        StoreU32LE(m, id);
        StoreU32LE(m + 4, sizeof m);
        // The float's bits are copied into an integer first, so that the clock at offset 48 is
        // stored little-endian like the other fields.
        uint32_t bits = 0;
        std::memcpy(&bits, &clock, sizeof bits);
        StoreU32LE(m + 48, bits);
        queue.Append(m);
    };
    add(GMMRV_NM_UNIT_CMD_ID, 3.5f);
    add(10005, 99.0f); // not a unit command: its bytes at 48 are no clock
    add(GMMRV_NM_UNIT_CMD_ID, 7.25f);
    add(GMMRV_NM_UNIT_CMD_ID, 1.0f);
    EXPECT_EQ(NewestCommandClock(queue), 7.25f);
}

} // namespace

#include "net/zp_net_turn.h"

namespace {

TEST(NetLocalTurn, DecidesWhichMachineActs)
{
    auto world = [](NetSideKind side) {
        NetTurnFacts f;
        f.networkGame = true;
        f.actingSide = side;
        return f;
    };
    // A leader with neither flag set belongs to the computer. The acting side keeps its default
    // here, so these cases are decided by the leaders alone.
    auto arena = [](bool firstLocal, bool firstRemote, bool secondLocal, bool secondRemote) {
        NetTurnFacts f;
        f.networkGame = true;
        f.arena = true;
        f.firstLeaderLocal = firstLocal;
        f.firstLeaderRemote = firstRemote;
        f.secondLeaderLocal = secondLocal;
        f.secondLeaderRemote = secondRemote;
        return f;
    };
    struct Case
    {
        const char* name;
        NetTurnFacts facts;
        bool local;
    };
    std::vector<Case> cases = {
        {"not a network game", NetTurnFacts{}, true},
        {"local human's side", world(NET_SIDE_LOCAL_HUMAN), true},
        {"remote human's side", world(NET_SIDE_REMOTE_HUMAN), false},
        {"computer side, not main", world(NET_SIDE_COMPUTER), false},
        {"neutral side outside EndTurn", world(NET_SIDE_NEUTRAL), false},
        {"computer vs computer battle, not main", arena(false, false, false, false), false},
        {"own leader against the computer", arena(true, false, false, false), true},
        {"own leader against a remote human", arena(true, false, false, true), false},
        {"computer attacks own leader", arena(false, false, true, false), true},
        {"remote human against own leader", arena(false, true, true, false), false},
        {"remote human against the computer", arena(false, true, false, false), false},
    };
    {
        // These cases need facts the two helpers do not set. The variable is reused and each push
        // copies it, so flags pile up until it is assigned again: the case with unapplied messages
        // still has the main machine flag, and the one in cover state still has the local human's.
        NetTurnFacts f = world(NET_SIDE_LOCAL_HUMAN);
        f.waitingForPlayers = true;
        cases.push_back({"waiting for players, even on the acting machine", f, false});
        f = world(NET_SIDE_REMOTE_HUMAN);
        f.inStartTurn = true;
        cases.push_back({"inside StartTurn", f, true});
        f = world(NET_SIDE_NEUTRAL);
        f.inEndTurn = true;
        cases.push_back({"neutral side inside EndTurn", f, true});
        f = world(NET_SIDE_COMPUTER);
        f.mainMachine = true;
        cases.push_back({"computer side on the main machine", f, true});
        f.receivedWaiting = true;
        cases.push_back({"computer side on the main machine, others' messages not applied yet", f, false});
        f = arena(false, false, false, false);
        f.mainMachine = true;
        cases.push_back({"computer vs computer battle on the main machine", f, true});
        f = arena(false, true, false, false);
        f.actingSideLocalHuman = true;
        cases.push_back({"acting side is the local human's", f, true});
        f.coverActive = true;
        cases.push_back({"cover state", f, false});
    }
    for (const Case& c : cases)
        EXPECT_EQ(DecideLocalTurn(c.facts), c.local) << c.name;
}

} // namespace
