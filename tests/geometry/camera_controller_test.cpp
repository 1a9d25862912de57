// The world-map camera controller: queued moves, yaw rules, the ground check,
// zoom latches and scroll speed, without a graphics service.
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// One flat height everywhere inside a square of cells 1 unit wide.
class FlatGround : public CameraGround
{
public:
    float height = 0.0f;
    // Cells are numbered by column times 100 plus row, so (0, 0) is 50 * 100 + 50 = 5050. The
    // upper limits are excluded, which keeps the numbers within 0 to 9999; a point outside gives
    // -1.
    int32_t CellAt(float x, float z) const override
    {
        if (x < -50.0f || x >= 50.0f || z < -50.0f || z >= 50.0f)
            return -1;
        return int32_t(std::floor(x + 50.0f)) * 100 + int32_t(std::floor(z + 50.0f));
    }
    float CellHeight(int32_t) const override { return height; }
    // A difference of 100 is one step in x and a difference of 1 is one step in z. Diagonal cells,
    // 99 or 101 apart, do not count as neighbours.
    bool AreNeighbours(int32_t a, int32_t b) const override { return std::abs(a - b) == 1 || std::abs(a - b) == 100; }
};

class Host : public CameraHost
{
public:
    // Name and argument are joined into one string, so a single comparison checks the events,
    // their arguments and their order.
    std::vector<std::string> events;
    std::vector<int32_t> cursors;
    bool windowUnderCursor = false;
    void SetCursor(int32_t number) override { cursors.push_back(number); }
    bool IsWindowUnderCursor() override { return windowUnderCursor; }
    // Starts at the centre of the 1280 by 1024 screen, clear of the edge zones. Both position
    // getters read this pair and SetCursorPos writes it, so the controller reads back whatever
    // position it sets.
    int32_t cursor[2] = {640, 512};
    void RaiseScriptEvent(const char* name, const char* argument) override
    {
        events.push_back(std::string(name) + ":" + argument);
    }
    void GetGuiCursor(int32_t& x, int32_t& y) override { x = cursor[0], y = cursor[1]; }
    void GetGuiScreen(int32_t& w, int32_t& h) override { w = 1280, h = 1024; }
    void GetCursorPos(int32_t& x, int32_t& y) override { x = cursor[0], y = cursor[1]; }
    void SetCursorPos(int32_t x, int32_t y) override { cursor[0] = x, cursor[1] = y; }
    void GetScreenSize(int32_t& w, int32_t& h) override { w = 1280, h = 1024; }
};

class ControllerInput : public ZP_INPUT
{
public:
    std::map<int32_t, int32_t> states;
    // An action without an entry gets a default state. Entries stay until a test changes them:
    // PRESSED does not turn into HELD after a step.
    InputActionState GetState(int32_t index) override
    {
        InputActionState s;
        if (auto it = states.find(index); it != states.end())
            s.state = it->second;
        return s;
    }
    // The action is looked up by name, so the test and the key bindings meet at the same index.
    void Set(const char* action, int32_t state) { states[FindOrAddAction(action, nullptr, false)] = state; }
};

class CameraControllerTest : public ::testing::Test
{
protected:
    // The fixed step makes one Update last 0.1 s, so Steps(10) is one second. BindKeys runs in the
    // body, when the members below, including the global input, are already set up.
    CameraControllerTest()
    {
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.1f;
        camera.host = &host;
        camera.BindKeys(0);
        camera.minX = camera.minZ = -100.0f;
        camera.maxX = camera.maxZ = 100.0f;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            camera.Update();
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so an object outlives the scoped global that points to it, and the camera goes
    // first.
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ControllerInput input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    Host host;
    CameraController camera;
};

TEST_F(CameraControllerTest, QueuedYawRules)
{
    // A yaw above a full turn is wrapped: 7.0 - 6.2832 is about 0.7168. A yaw of -1 is no angle
    // but a request to keep the current one, which is -0.1 here.
    const struct
    {
        float yaw;
        float expected;
    } cases[] = {
        {7.0f, 7.0f - 2.0f * kPi},
        {-1.0f, -0.1f}, // keeps the start yaw
        {1.5f, 1.5f},
    };
    for (const auto& c : cases)
    {
        // Without the reset, moves[0] would still be the move of the case before.
        camera.ResetMoves();
        camera.QueueMove("m", nullptr, 1.0f, 0.0f, -1.0f, c.yaw);
        EXPECT_NEAR(camera.moves[0]->endAngles.y, c.expected, 1e-5f) << c.yaw;
    }
}

TEST_F(CameraControllerTest, YawBetweenMovesTurnsTheShorterWay)
{
    CameraMove m;
    m.startAngles = Vector3(1.0f, 0.1f, 0.0f);
    m.endAngles = Vector3(1.0f, 6.0f, 0.0f);
    m.duration = 2.0f;
    Vector3 t, a;
    float d = 0.0f;
    // The difference of 5.9 exceeds pi, so a full turn is taken off, leaving about -0.383. Half of
    // that added to 0.1 gives about -0.092; the result may go below zero.
    m.Interpolate(1.0f, t, a, d);
    // Halfway along 6.0 - 0.1 - 2 pi, not along +5.9.
    EXPECT_NEAR(a.y, 0.1f + (6.0f - 0.1f - 2.0f * kPi) * 0.5f, 1e-5f);
}

TEST_F(CameraControllerTest, ZeroDurationJumpsWithoutStopButUnlocksAfterTheHold)
{
    const Vector3 to(3.0f, 0.0f, 4.0f);
    // The duration is 0 and the hold 0.15 s. After one step 0.1 s have passed and nothing is
    // raised; the second step reaches 0.2 s and raises the unlock, with no stop event before it.
    camera.QueueMove("jump", &to, 0.0f, 0.15f, -1.0f, -1.0f);
    Steps(1);
    EXPECT_TRUE(host.events.empty());
    Steps(1);
    EXPECT_EQ(host.events, std::vector<std::string>{"Camera Unlock:jump"});
    EXPECT_NEAR(camera.target.x, 3.0f, 1e-5f);
    EXPECT_NEAR(camera.target.z, 4.0f, 1e-5f);
}

TEST_F(CameraControllerTest, AHeldMoveIsReleasedByTheNextRequest)
{
    const Vector3 a(2.0f, 0.0f, 0.0f), b(5.0f, 0.0f, 0.0f);
    camera.QueueMoveTo("locked", &a, 0.2f, "cam", -1.0f, -1.0f);
    // Half a second is well past the duration of 0.2 s, yet the move is still queued: it is held
    // until another request arrives.
    Steps(5);
    EXPECT_EQ(camera.moves.GetCount(), 1u);
    EXPECT_STREQ(camera.GetLastCameraId(), "cam");
    camera.QueueMove("next", &b, 0.2f, 0.0f, -1.0f, -1.0f);
    // Queueing a move clears the hold of the one before it, and the new move starts from that
    // one's end at x = 2.
    EXPECT_EQ(camera.moves[0]->hold, 0.0f);
    EXPECT_EQ(camera.moves[1]->startTarget.x, 2.0f);
    Steps(4);
    EXPECT_TRUE(camera.moves.IsEmpty());
    // The held move raises a stop but no unlock; only the move that ends by itself raises both.
    EXPECT_EQ(host.events, (std::vector<std::string>{"Camera Stop:locked", "Camera Stop:next", "Camera Unlock:next"}));
}

TEST_F(CameraControllerTest, GroundPushesTheDistanceOutByAtMostFivePerSecond)
{
    FlatGround ground;
    ground.height = 30.0f;
    camera.ground = &ground;
    const float before = camera.distance;
    Steps(1);
    // One step of 0.1 s at 5 units per second allows 0.5.
    EXPECT_NEAR(camera.distance, before + 0.5f, 1e-4f);
    // Ten more seconds would allow 50 units, so it is the maximum distance that ends the growth
    // here.
    Steps(100);
    EXPECT_NEAR(camera.distance, camera.maxDistance, 1e-4f);
}

TEST_F(CameraControllerTest, LookingLevelOrOffTheGridNeverCorrects)
{
    FlatGround ground;
    ground.height = 30.0f;
    camera.ground = &ground;
    float d = 10.0f;
    // With a pitch of 0, moving the eye along the view does not change its height, so the distance
    // is left alone. The second call has a pitch but lies off the grid, where CellAt returns -1.
    EXPECT_TRUE(camera.KeepAboveGround(Vector3(), Vector3(0.0f, 0.0f, 0.0f), 22.0f, d, nullptr));
    EXPECT_EQ(d, 10.0f);
    EXPECT_TRUE(camera.KeepAboveGround(Vector3(500.0f, 0.0f, 500.0f), Vector3(1.0f, 0.0f, 0.0f), 22.0f, d, nullptr));
    EXPECT_EQ(d, 10.0f);
}

TEST_F(CameraControllerTest, PageUpLatchesUntilTheMaximum)
{
    input.Set("gmMRV_CameraUp", INPUT_STATE_PRESSED);
    Steps(1);
    // The key is down for a single step. The remaining 50 steps zoom on the latch alone, and the
    // latch is still set once the distance has stopped at its maximum.
    input.Set("gmMRV_CameraUp", INPUT_STATE_UP);
    Steps(50);
    EXPECT_TRUE(camera.zoomOutLatch);
    EXPECT_EQ(camera.distance, camera.maxDistance);
}

TEST_F(CameraControllerTest, DiagonalScrollIsSqrtTwoFaster)
{
    const struct
    {
        std::vector<const char*> keys;
        float factor;
    } cases[] = {{{"gmMRV_CameraScrollUp"}, 1.0f}, {{"gmMRV_CameraScrollUp", "gmMRV_CameraScrollLeft"}, std::sqrt(2.0f)}};
    for (const auto& c : cases)
    {
        camera.Reset();
        // The speed grows with the scroll time, so it must start from 0 for both cases to be
        // comparable. The two axes are not normalised: 0.1 along each gives a length of about
        // 0.141.
        camera.scrollTime = 0.0f;
        input.states.clear();
        for (const char* key : c.keys)
            input.Set(key, INPUT_STATE_HELD);
        const Vector3 before = camera.target;
        Steps(1);
        const Vector3 moved = camera.target - before;
        // Speed 1.0 at the start, 0.1 s.
        EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.z * moved.z), 0.1f * c.factor, 1e-4f);
    }
}

TEST_F(CameraControllerTest, ScrollSpeedReachesTheTopAfterThreeSeconds)
{
    input.Set("gmMRV_CameraScrollUp", INPUT_STATE_HELD);
    Steps(30);
    EXPECT_FLOAT_EQ(camera.scrollTime, 3.0f);
    const Vector3 before = camera.target;
    Steps(1);
    const Vector3 moved = camera.target - before;
    // The top speed of 20 units per second moves the target 2 units in one step.
    EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.z * moved.z), 20.0f * 0.1f, 1e-3f);
    input.states.clear();
    Steps(5);
    // The time stays at 3.0 during the extra step, then falls twice as fast as it rose: five steps
    // of 0.2 leave 2.0.
    EXPECT_NEAR(camera.scrollTime, 2.0f, 1e-4f);
}

TEST_F(CameraControllerTest, EdgeZonesChooseFlagsAndCursors)
{
    // The flags are bits: 1 left, 2 right, 4 top, 8 bottom, and a corner adds two of them, as 4 +
    // 1 = 5 at the top left. The cursors run clockwise from 13 at the left edge to 20 at the
    // bottom left.
    const struct
    {
        int32_t x, y;
        uint32_t flags;
        int32_t cursor;
    } cases[] = {
        {4, 500, 1, 13},     {4, 4, 5, 14},        {640, 4, 4, 15},     {1276, 4, 6, 16},
        {1276, 500, 2, 17},  {1276, 1020, 10, 18}, {640, 1020, 8, 19},  {4, 1020, 9, 20},
    };
    for (const auto& c : cases)
    {
        host.cursors.clear();
        host.cursor[0] = c.x;
        host.cursor[1] = c.y;
        Steps(1);
        EXPECT_EQ(camera.scrollFlags, c.flags) << c.x << "," << c.y;
        // This has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(host.cursors.empty());
        EXPECT_EQ(host.cursors.back(), c.cursor) << c.x << "," << c.y;
        EXPECT_TRUE(camera.edgeCursorShown);
    }
    host.cursors.clear();
    host.cursor[0] = 640;
    host.cursor[1] = 512;
    Steps(1);
    EXPECT_EQ(host.cursors, std::vector<int32_t>{0});
    EXPECT_EQ(camera.scrollTime, 0.0f);
}

TEST_F(CameraControllerTest, RotationStartsOnlyWithoutAWindowUnderTheCursor)
{
    // The blocked case comes first so that the loop ends with the rotation running. No step
    // follows the last UP, so the controller does not see it and the part below continues the same
    // rotation.
    for (bool window : {true, false})
    {
        host.windowUnderCursor = window;
        input.Set("gmMRV_RMB2", INPUT_STATE_PRESSED);
        Steps(1);
        EXPECT_EQ(camera.rotating, !window);
        input.Set("gmMRV_RMB2", INPUT_STATE_UP);
    }
    // Held with the mouse moved right by 100 pixels from the centre: yaw + 0.5.
    const float yaw = camera.angles.y;
    input.Set("gmMRV_RMB2", INPUT_STATE_HELD);
    host.cursor[0] += 100;
    Steps(1);
    EXPECT_NEAR(camera.angles.y, yaw + 0.5f, 1e-5f);
    input.Set("gmMRV_RMB2", INPUT_STATE_RELEASED);
    Steps(1);
    EXPECT_FALSE(camera.rotating);
}

TEST_F(CameraControllerTest, AMoveOverHighGroundRisesToCruiseHeight)
{
    FlatGround ground;
    ground.height = 40.0f;
    camera.ground = &ground;
    CameraMove move;
    // The path covers 120 units in 4 s and starts 10 units outside the grid, where there is no
    // ground height. At an even pace the target enters the grid after about 0.33 s.
    move.startTarget = Vector3(-60.0f, 0.0f, 0.0f);
    move.endTarget = Vector3(60.0f, 0.0f, 0.0f);
    move.startAngles = move.endAngles = Vector3(1.0f, 0.0f, 0.0f);
    move.startDistance = move.endDistance = 10.0f;
    move.duration = 4.0f;
    // The plan is stored in the camera, not in the move, so it must be made before MoveTransform
    // is asked for a position along this move.
    camera.PlanMoveHeights(move);
    ASSERT_TRUE(camera.heightProfile);
    EXPECT_EQ(camera.cruiseHeight, 40.0f);
    // The climb is over by the time the eye first reaches the high ground.
    EXPECT_GT(camera.riseTime, 0.0f);
    EXPECT_LT(camera.riseTime, 1.0f);
    move.elapsed = 2.0f;
    Vector3 eye, target, angles;
    camera.MoveTransform(move, eye, target, angles);
    EXPECT_EQ(eye.y, 40.0f);
    move.elapsed = camera.riseTime * 0.5f;
    camera.MoveTransform(move, eye, target, angles);
    // The climb is linear in time: halfway through it the eye is midway between its start height
    // and 40.
    EXPECT_NEAR(eye.y, camera.startHeight + (40.0f - camera.startHeight) * 0.5f, 1e-4f);
}

} // namespace
