// The arena camera: presets, limits, free mode, tracking, accents and the
// refused accent view, without a graphics service.
#include "base/crt_rand.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "scene/zp_arena_camera.h"
#include "script/zp_compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Input that the test sets by action name. A state stays in force until it is set again, so one
// HELD counts for every Update that follows.
class Input : public ZP_INPUT
{
public:
    std::map<int32_t, InputActionState> states;
    InputActionState GetState(int32_t index) override
    {
        // An action that was never set answers with a default state, so a test names only the keys
        // it needs.
        auto it = states.find(index);
        return it == states.end() ? InputActionState() : it->second;
    }
    void Set(const char* action, int32_t state, int32_t value = 0)
    {
        InputActionState s;
        s.state = state;
        s.intValue = value;
        // The state is stored under the index that the name is registered with, since the camera
        // asks by index and not by name.
        states[FindOrAddAction(action, nullptr, false)] = s;
    }
};

// The arena as the camera sees it, held in plain public fields. Tests change them between calls,
// for example to refuse every view or to switch accents off.
class World : public ArenaCameraWorld
{
public:
    std::map<int32_t, ArenaCameraUnit> units;
    std::set<int32_t> hidden;
    bool kinemat = true;
    bool autoTrack = false;
    bool clear = true;
    bool GetUnit(int32_t id, ArenaCameraUnit& out) override
    {
        auto it = units.find(id);
        // An unknown id answers false and leaves the out unit as it was.
        if (it == units.end())
            return false;
        out = it->second;
        return true;
    }
    void GetUnitIds(CDynamicArray<int32_t>& out) override
    {
        // The map is ordered, so the ids come out ascending and the camera sees the units in the
        // same order on each run.
        for (const auto& [id, unit] : units)
            out.Add(id);
    }
    // The two set calls return different types, so both are cast to void to make the conditional
    // expression valid.
    void SetUnitVisible(int32_t id, bool on) override { on ? (void)hidden.erase(id) : (void)hidden.insert(id); }
    bool GetArenaOption(const char* name) override
    {
        // Every option name other than CameraKinemat gets the autoTrack answer.
        return std::string(name) == "CameraKinemat" ? kinemat : autoTrack;
    }
    bool IsBattleShown() override { return true; }
    // The two points are ignored: one flag decides for every line of sight.
    bool IsSegmentClear(const Vector3&, const Vector3&) override { return clear; }
};

class ArenaCameraTest : public ::testing::Test
{
protected:
    ArenaCameraTest()
    {
        // A fixed step of 0.1 makes the distance covered depend on the number of updates and not
        // on the speed of the machine.
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.1f;
        ArenaCameraUnit a;
        a.position = Vector3(0.0f, 0.0f, 0.0f);
        a.hitPoints = 10.0f;
        a.boxExtent = 0.0002f;
        a.boxTop = 2.0f;
        world.units[1] = a;
        // The same unit is reused with a new position, so all three are alike in hit points and
        // box. Unit 2 stands 5 away from unit 1, by the 3-4-5 triangle.
        a.position = Vector3(3.0f, 0.0f, 4.0f);
        world.units[2] = a;
        a.position = Vector3(1.0f, 0.0f, -6.0f);
        world.units[3] = a;
    }
    std::unique_ptr<ArenaCamera> Make()
    {
        auto camera = std::make_unique<ArenaCamera>();
        // The camera keeps a plain pointer to the fixture's world. A camera held by the test body
        // is destroyed before the fixture, so the pointer stays valid.
        camera->world = &world;
        camera->BindKeys();
        return camera;
    }

    // Members are built in this order, and it matters: the kernel takes the compiler's address,
    // and each guard needs the object it installs. The constructor body runs after all of them.
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    Input input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    World world;
};

TEST_F(ArenaCameraTest, PresetVariablesAndTheConstructionPitch)
{
    // The number of the preset is the end of the variable's name. Only a distance is defined for
    // preset 2, so its pitch has to come from elsewhere.
    ASSERT_TRUE(kernel.CreateScriptVariable("ArenaCameraDistance2", "float", 1, 0));
    ASSERT_TRUE(kernel.SetFloatVar("ArenaCameraDistance2", 11.5f));
    // The preset is a global that outlives the test, so it is saved here and put back at the end.
    const int32_t savedPreset = ArenaCameraPreset;
    ArenaCameraPreset = 2;
    auto camera = Make();
    // A new camera already has the preset's distance, but its pitch is a fixed 0.5. Only ResetView
    // brings in the pitch setting, which is why the preset is chosen before Make and the pitch is
    // checked twice.
    EXPECT_EQ(camera->angles.x, 0.5f);
    EXPECT_EQ(camera->distance, 11.5f);
    camera->ResetView(true);
    EXPECT_EQ(camera->distance, 11.5f);
    EXPECT_FLOAT_EQ(camera->angles.x, ArenaCameraPitch); // no numbered pitch: the base setting
    EXPECT_FLOAT_EQ(camera->angles.y, -camera->PresetYaw());
    ArenaCameraPreset = savedPreset;
}

TEST_F(ArenaCameraTest, KeyZoomStopsAtTheLimitsAndTheWheelAtNineOnceTracked)
{
    auto camera = Make();
    input.Set("gmMRV_CameraUp", INPUT_STATE_PRESSED);
    // The key stays down for 60 updates, more than the way to the far limit takes, so the exact
    // value 19 shows a stop and not a chance position.
    for (int i = 0; i < 60; ++i)
        camera->Update();
    EXPECT_FLOAT_EQ(camera->distance, 19.0f);
    // The first key has to be let go, or both zoom keys would act in the same update.
    input.Set("gmMRV_CameraUp", INPUT_STATE_UP);
    input.Set("gmMRV_CameraDn", INPUT_STATE_PRESSED);
    for (int i = 0; i < 200; ++i)
        camera->Update();
    EXPECT_FLOAT_EQ(camera->distance, 0.7f);
    input.Set("gmMRV_CameraDn", INPUT_STATE_UP);
    CDynamicArray<int32_t> units;
    units.Add(1);
    // One Track call is enough to change the wheel's stop: the large wheel value ends at 9, not at
    // the 0.7 or 19 where the keys stop.
    camera->Track(units);
    input.Set("gmMRV_CameraDistanceWheel", INPUT_STATE_HELD, -5000);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->distance, 9.0f);
}

TEST_F(ArenaCameraTest, FreeModeScrollIgnoresTheBounds)
{
    for (bool free : {false, true})
    {
        auto camera = Make();
        // With both axes held within -1 and 1, the absolute values of x and z add up to at most 2.
        // A sum above 2 therefore proves that at least one axis left the bounds.
        camera->minX = camera->minZ = -1.0f;
        camera->maxX = camera->maxZ = 1.0f;
        if (free)
        {
            input.Set("gmMRV_CameraNoBound", INPUT_STATE_PRESSED);
            camera->Update();
            // The press is seen by exactly one update. It is taken back before scrolling so that
            // later updates do not read it as another press.
            input.Set("gmMRV_CameraNoBound", INPUT_STATE_UP);
        }
        EXPECT_EQ(camera->freeMode, free);
        input.Set("gmMRV_CameraScrollLeft", INPUT_STATE_HELD);
        for (int i = 0; i < 20; ++i)
            camera->Update();
        input.Set("gmMRV_CameraScrollLeft", INPUT_STATE_UP);
        const float reach = std::fabs(camera->target.x) + std::fabs(camera->target.z);
        if (free)
            EXPECT_GT(reach, 2.0f);
        else
            EXPECT_LE(reach, 2.0f);
    }
}

TEST_F(ArenaCameraTest, KeyTurnStopsAtTheYawLimitUnlessFree)
{
    for (bool free : {false, true})
    {
        auto camera = Make();
        camera->freeMode = free;
        // A turn needs the key states in order: PRESSED starts it, HELD carries it on and RELEASED
        // ends it, which the rotating flag follows.
        input.Set("gmMRV_CameraTurnLeft", INPUT_STATE_PRESSED);
        camera->Update();
        EXPECT_TRUE(camera->rotating);
        input.Set("gmMRV_CameraTurnLeft", INPUT_STATE_HELD);
        for (int i = 0; i < 40; ++i)
            camera->Update();
        if (free)
            EXPECT_GT(camera->angles.y, 2.0f);
        else
        {
            // Slowed down inside the soft zone, never past the limit.
            EXPECT_LE(camera->angles.y, 1.0471976f);
            // The lower bound, about 0.747, makes sure the turn really came close to the limit and
            // did not merely stay small.
            EXPECT_GT(camera->angles.y, 1.0471976f - 0.3f);
        }
        input.Set("gmMRV_CameraTurnLeft", INPUT_STATE_RELEASED);
        camera->Update();
        EXPECT_FALSE(camera->rotating);
        // The fixture's input outlives the camera of this pass, so it is emptied to keep the
        // released key out of the next one.
        input.states.clear();
    }
}

TEST_F(ArenaCameraTest, AccentRatioAndNeverTwiceForOneAttacker)
{
    // A fixed seed gives the same random choices on each run, so the ratio below does not vary.
    crt_srand(7);
    auto camera = Make();
    int accents = 0;
    // With 4000 tries, the tolerance of 0.05 around 0.51 allows from 1840 to 2240 accents.
    const int tries = 4000;
    // Each try gets its own attacker, from 100 to 4099, so the rule against repeating an attacker
    // does not lower the ratio. Ids from 100 leave the fixture's units 1 to 3 alone.
    for (int i = 0; i < tries; ++i)
        world.units[100 + i] = world.units[1];
    for (int i = 0; i < tries; ++i)
    {
        const int32_t attacker = 100 + i;
        const int32_t target = 3;
        // Ends whatever the last round left running, so accentActive speaks for this hit alone.
        camera->StopAccent();
        camera->AccentOnHit(attacker, target);
        accents += camera->accentActive ? 1 : 0;
        // The same attacker twice in a row never gets a second accent.
        const bool before = camera->accentActive;
        camera->StopAccent();
        camera->AccentOnHit(camera->lastHitAttacker, target);
        // The repeat is refused only after a hit that did begin an accent. Otherwise the second
        // hit may begin one, and it is not counted in the ratio.
        if (before)
        {
            EXPECT_FALSE(camera->accentActive);
        }
    }
    // Ratio 50: about 51 in 100 of the tries that may begin one.
    EXPECT_NEAR(double(accents) / tries, 0.51, 0.05);
}

TEST_F(ArenaCameraTest, WithoutCameraKinematNoAccentButTheRequestIsKept)
{
    world.kinemat = false;
    auto camera = Make();
    // The hit is still recorded with its attacker, target and kind, although no accent view
    // begins.
    camera->AccentOnHit(1, 2);
    EXPECT_FALSE(camera->accentActive);
    EXPECT_TRUE(camera->accentRequested);
    EXPECT_EQ(camera->attacker, 1);
    EXPECT_EQ(camera->targetUnit, 2);
    EXPECT_EQ(camera->accentKind, 1);
}

TEST_F(ArenaCameraTest, ARefusedAccentViewKeepsTheLastGoodOne)
{
    ASSERT_TRUE(kernel.CreateScriptVariable("ArenaCheckObbWithDamageEffect", "int", 1, 0));
    ASSERT_TRUE(kernel.SetIntVar("ArenaCheckObbWithDamageEffect", 1));
    auto camera = Make();
    camera->AccentOnObject(Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(camera->accentActive);
    CDynamicArray<int32_t> units;
    // No units are tracked, only the accent. This first call, while lines of sight are clear,
    // supplies the good eye position used below.
    camera->Track(units);
    const Vector3 goodEye = camera->goodEye;
    // Every later view is refused: the camera stays where it was.
    world.clear = false;
    for (int i = 0; i < 3; ++i)
    {
        // The accent's time is moved on by hand, so each Track call is asked for a later view and
        // has to fall back to the kept one.
        camera->accentTime += 0.1f;
        camera->Track(units);
        EXPECT_EQ(camera->eye.x, goodEye.x);
        EXPECT_EQ(camera->eye.z, goodEye.z);
    }
}

TEST_F(ArenaCameraTest, SaveSettingsWritesTheAccentValues)
{
    // The variables are created first so that SaveSettings has somewhere to write and the test can
    // read them back.
    for (const char* name : {"ArenaCameraAccentHPMin", "ArenaCameraAccentHPMax", "ArenaCameraAccentD",
                             "ArenaCameraAccentH", "ArenaCameraDefaultZoomScale", "ArenaRangeAttackMinDistance"})
        ASSERT_TRUE(kernel.CreateScriptVariable(name, "float", 1, 0)) << name;
    ASSERT_TRUE(kernel.CreateScriptVariable("ArenaDramaticCameraRotationChoiseRatio", "int", 1, 0));
    // Starting from 0.9 shows that the save overwrites an existing value: 0.55 is read afterwards.
    ASSERT_TRUE(kernel.SetFloatVar("ArenaCameraDefaultZoomScale", 0.9f));
    auto camera = Make();
    camera->SaveSettings();
    bool found = false;
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("ArenaCameraDefaultZoomScale", &found), 0.55f);
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("ArenaCameraAccentD", &found), 7.0f);
    EXPECT_EQ(kernel.GetIntVar("ArenaDramaticCameraRotationChoiseRatio", &found), 10);
}

} // namespace

namespace {

// A 1280 x 1024 screen whose cursor the test places; the cursor numbers
// the camera shows are kept, starting from the one shown before.
class EdgeHost : public CameraHost
{
public:
    // The cursor starts in the middle of the 1280 x 1024 screen, away from every edge.
    int32_t cursor[2] = {640, 512};
    int32_t shown = 7;
    std::vector<int32_t> cursors;
    bool windowUnderCursor = false;
    void SetCursor(int32_t number) override
    {
        // Each call is kept, even with a number already shown, so a test can check how often the
        // cursor was set as well as which one.
        cursors.push_back(number);
        shown = number;
    }
    int32_t GetCursor() override { return shown; }
    bool IsWindowUnderCursor() override { return windowUnderCursor; }
    void GetGuiCursor(int32_t& x, int32_t& y) override { x = cursor[0], y = cursor[1]; }
    void GetGuiScreen(int32_t& w, int32_t& h) override { w = 1280, h = 1024; }
    void GetCursorPos(int32_t& x, int32_t& y) override { x = cursor[0], y = cursor[1]; }
    // The camera moves the same pair of numbers that the test sets, so a jump of the cursor can be
    // read back from it.
    void SetCursorPos(int32_t x, int32_t y) override { cursor[0] = x, cursor[1] = y; }
    void GetScreenSize(int32_t& w, int32_t& h) override { w = 1280, h = 1024; }
};

} // namespace

TEST_F(ArenaCameraTest, EdgeZonesShowTheirCursorAndGiveBackTheOneShownBefore)
{
    auto camera = Make();
    EdgeHost host;
    camera->host = &host;
    // The flags add up by side: 1 left, 2 right, 4 top, 8 bottom. The top left corner is 1 + 4 = 5
    // and the bottom right 2 + 8 = 10. The cursor numbers run clockwise from 13 at the left.
    const struct
    {
        int32_t x, y;
        uint32_t flags;
        int32_t cursor;
    } cases[] = {
        {4, 500, 1, 13},    {4, 4, 5, 14},        {640, 4, 4, 15},   {1276, 4, 6, 16},
        {1276, 500, 2, 17}, {1276, 1020, 10, 18}, {640, 1020, 8, 19}, {4, 1020, 9, 20},
    };
    for (const auto& c : cases)
    {
        host.cursors.clear();
        host.cursor[0] = c.x;
        host.cursor[1] = c.y;
        camera->Update();
        EXPECT_EQ(camera->edgeFlags, c.flags) << c.x << "," << c.y;
        // One entry per zone means the cursor changes once on entering. The cases go straight from
        // zone to zone, so cursor 7 has to be remembered from before the first one.
        EXPECT_EQ(host.cursors, std::vector<int32_t>{c.cursor}) << c.x << "," << c.y;
    }
    // Off the edges, and a cursor that is not over the window: the cursor
    // shown before the first edge comes back, once.
    for (const int32_t at : {640, -1})
    {
        host.cursors.clear();
        host.cursor[0] = host.cursor[1] = at;
        camera->Update();
        EXPECT_EQ(camera->edgeFlags, 0u) << at;
        // At 640 the cursor 7 is given back. At -1 no edge cursor is showing any more, so nothing
        // may be set again.
        EXPECT_EQ(host.cursors, at == 640 ? std::vector<int32_t>{7} : std::vector<int32_t>{}) << at;
    }
}

TEST_F(ArenaCameraTest, ADragTurnsTheViewAndTheEdgesWaitUntilItEnds)
{
    auto camera = Make();
    EdgeHost host;
    camera->host = &host;
    camera->Update();
    const Vector3 before = camera->angles;
    // Pressed: the cursor goes to the middle of the screen.
    host.cursor[0] = 300;
    // The drag starts at (300, 400), and that place has to be remembered, since the cursor is
    // moved away at once.
    host.cursor[1] = 400;
    input.Set("gmMRV_MMB", INPUT_STATE_PRESSED);
    camera->Update();
    ASSERT_TRUE(camera->rotating);
    EXPECT_EQ(host.cursor[0], 640);
    // Dragged right and down, held at the left edge: the view turns, the
    // edge does not scroll while the drag lasts.
    input.Set("gmMRV_MMB", INPUT_STATE_HELD);
    const Vector3 target = camera->target;
    // Measured from the middle (640, 512), this is 20 to the right and 4 down, so both angles must
    // grow.
    host.cursor[0] = 660;
    host.cursor[1] = 516;
    camera->Update();
    EXPECT_GT(camera->angles.y, before.y);
    EXPECT_GT(camera->angles.x, before.x);
    // An x of 2 lies in the left edge zone, so flags of 0 and an unmoved target show that the drag
    // holds the edge back.
    host.cursor[0] = 2;
    camera->Update();
    EXPECT_EQ(camera->edgeFlags, 0u);
    EXPECT_NEAR(camera->target.x, target.x, 1e-5f);
    EXPECT_NEAR(camera->target.z, target.z, 1e-5f);
    // Released: the cursor goes back where the drag began.
    input.Set("gmMRV_MMB", INPUT_STATE_RELEASED);
    camera->Update();
    EXPECT_FALSE(camera->rotating);
    EXPECT_EQ(host.cursor[0], 300);
    EXPECT_EQ(host.cursor[1], 400);
}

TEST_F(ArenaCameraTest, TheWheelIsIgnoredOverAWindow)
{
    auto camera = Make();
    EdgeHost host;
    camera->host = &host;
    camera->Update();
    // The same wheel value is sent twice to one camera, so the window under the cursor is the only
    // difference between the passes.
    for (const bool window : {true, false})
    {
        host.windowUnderCursor = window;
        const float before = camera->distance;
        input.Set("gmMRV_CameraDistanceWheel", INPUT_STATE_HELD, 1200);
        camera->Update();
        // The wheel is reset so that its value acts on one update only.
        input.Set("gmMRV_CameraDistanceWheel", INPUT_STATE_UP);
        if (window)
            EXPECT_EQ(camera->distance, before);
        else
            EXPECT_GT(camera->distance, before);
    }
}
