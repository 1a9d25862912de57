// The input map over a scripted device: states through press and release,
// double clicks, axes, debug-key gating and the key-name table.

#include "cpu_test_support.h"
#include "kernel/zp_input.h"

#include <gtest/gtest.h>

namespace {

// Keys as the window layer reports them: down now, or pressed since the last
// read (cleared by the read).
struct FakeDevice
{
    // The state is static because kFake holds plain function pointers, which carry no object.
    // Every test therefore shares these arrays, and Reset() has to clear them between uses.
    static bool down[256];
    static bool latched[256];
    static bool swapped;
    static int32_t cursorX, cursorY, originX, originY;
    // Counts how often Key() was asked for each code since Reset(), so a test can prove that one
    // poll reads a shared key once.
    static int reads[256];

    static void Reset()
    {
        for (int i = 0; i < 256; ++i)
        {
            down[i] = latched[i] = false;
            reads[i] = 0;
        }
        swapped = false;
        cursorX = cursorY = originX = originY = 0;
    }
    // Builds the answer from two bits: the sign bit of the 16-bit result for "down now" and bit 0
    // for "pressed since the last read". A held key with no latch gives 0x8000, a key tapped and
    // let go gives 0x0001, and both together give 0x8001.
    static int16_t Key(int32_t vk)
    {
        // Codes outside 0 to 255 answer "up" before any array is touched, because the arrays have
        // 256 entries.
        if (vk < 0 || vk > 255)
            return 0;
        ++reads[vk];
        int16_t result = int16_t((down[vk] ? 0x8000 : 0) | (latched[vk] ? 1 : 0));
        // The read uses up the latch, so a second read of the same key would miss a short press.
        latched[vk] = false;
        return result;
    }
    static bool Swapped() { return swapped; }
    static void Cursor(int32_t& x, int32_t& y)
    {
        x = cursorX;
        y = cursorY;
    }
    static void Origin(int32_t& x, int32_t& y)
    {
        x = originX;
        y = originY;
    }
};
bool FakeDevice::down[256];
bool FakeDevice::latched[256];
bool FakeDevice::swapped;
int32_t FakeDevice::cursorX, FakeDevice::cursorY, FakeDevice::originX, FakeDevice::originY;
int FakeDevice::reads[256];

const InputDevice kFake{&FakeDevice::Key, &FakeDevice::Swapped, &FakeDevice::Cursor, &FakeDevice::Origin};

class InputTest : public kernel_test::KernelTest
{
protected:
    // Resets the fake before installing it, so a test's first poll starts with no key down, no
    // latch and the cursor at the origin. The step is fixed because the double-click cases measure
    // their gap in polls rather than in real time.
    InputTest()
    {
        FakeDevice::Reset();
        SetInputDevice(&kFake);
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.02f;
    }
    // Takes the fake out again, so the next fixture is the one to install it.
    ~InputTest() override { SetInputDevice(nullptr); }

    // Runs one whole frame and then reads one action. Each call moves every action of the map
    // forward, so a test that needs two actions from the same frame calls Poll() once and
    // GetState() for both.
    int32_t PollState(ZP_INPUT& input, int32_t action)
    {
        input.Poll();
        return input.GetState(action).state;
    }

    // Set before the constructor body runs and held for the whole test, since key queries can
    // depend on the window being active. One test overrides it in an inner scope.
    ScopedValue<bool> active{g_processFlags.windowActive, true};
};

// The state depends on this poll and the one before: the first poll down gives 2, further ones 1,
// the first poll up 3, then 0. The integer value follows the key alone, so at poll 4 the state is
// 3 while the value is already 0.
TEST_F(InputTest, HoldAndReleaseGiveTheStateSequence)
{
    ZP_INPUT input;
    int32_t fire = input.FindOrAddAction("Fire", nullptr, false);
    ASSERT_TRUE(input.BindKey(fire, 'F'));
    const bool keyDown[] = {false, true, true, true, false, false, true};
    const int32_t expected[] = {0, 2, 1, 1, 3, 0, 2};
    for (size_t i = 0; i < std::size(keyDown); ++i)
    {
        FakeDevice::down[unsigned('F')] = keyDown[i];
        EXPECT_EQ(PollState(input, fire), expected[i]) << "poll " << i;
        EXPECT_EQ(input.GetState(fire).intValue, keyDown[i] ? 1 : 0) << "poll " << i;
    }
}

TEST_F(InputTest, ShortPressBetweenPollsCountsOnceForEveryActionOnTheKey)
{
    ZP_INPUT input;
    int32_t a = input.FindOrAddAction("A", nullptr, false);
    int32_t b = input.FindOrAddAction("B", nullptr, false);
    input.BindKey(a, 'Q');
    input.BindKey(b, 'Q');
    // Only the latch is set, as for a key tapped and released between two polls. The map must read
    // the key once and share the answer between both actions: a read per action would give the
    // press to the first and nothing to the second. The next poll finds the key up, hence
    // "released".
    FakeDevice::latched[unsigned('Q')] = true;
    input.Poll();
    EXPECT_EQ(input.GetState(a).state, INPUT_STATE_PRESSED);
    EXPECT_EQ(input.GetState(b).state, INPUT_STATE_PRESSED);
    EXPECT_EQ(FakeDevice::reads[unsigned('Q')], 1);
    EXPECT_EQ(PollState(input, a), INPUT_STATE_RELEASED);
}

// One row is a full press and release, a gap of pollsUp polls, a cursor move, and a second press
// of the same button.
struct ClickCase
{
    const char* name;
    int32_t button;
    int32_t moveBetween; // cursor move in x between release and second press
    int pollsUp;         // polls with the button up between the clicks
    int32_t expected;    // state at the second press
};

// The limits lie between the rows: a move of 1 pixel still counts as a double click and 2 does
// not; a gap of 1 poll counts and 6 does not. Codes 1 and 4 are mouse buttons and qualify, while a
// keyboard key gives a plain press with the same timing.
TEST_F(InputTest, DoubleClickNeedsAMouseButtonAStillCursorAndTheWindow)
{
    const ClickCase cases[] = {
        {"quick left click", 1, 0, 1, INPUT_STATE_DOUBLE_CLICK},
        {"one pixel off", 1, 1, 1, INPUT_STATE_DOUBLE_CLICK},
        {"two pixels off", 1, 2, 1, INPUT_STATE_PRESSED},
        {"too slow", 1, 0, 6, INPUT_STATE_PRESSED},
        {"middle button", 4, 0, 1, INPUT_STATE_DOUBLE_CLICK},
        {"keyboard key", 'K', 0, 1, INPUT_STATE_PRESSED},
    };
    for (const ClickCase& c : cases)
    {
        // The button is still down and the cursor may have moved at the end of the previous row,
        // so the device is cleared. The new map likewise knows nothing of earlier clicks.
        FakeDevice::Reset();
        ZP_INPUT input;
        int32_t click = input.FindOrAddAction("Click", nullptr, false);
        input.BindKey(click, c.button);
        FakeDevice::down[c.button] = true;
        input.Poll();
        FakeDevice::down[c.button] = false;
        ASSERT_EQ(PollState(input, click), INPUT_STATE_RELEASED) << c.name;
        // The release poll above was already the first poll with the button up, so the loop starts
        // at 1: pollsUp 1 adds none, pollsUp 6 adds five.
        for (int i = 1; i < c.pollsUp; ++i)
            input.Poll();
        // The cursor moves after the last poll with the button up, so the poll of the second press
        // is the first to see the new position.
        FakeDevice::cursorX += c.moveBetween;
        FakeDevice::down[c.button] = true;
        EXPECT_EQ(PollState(input, click), c.expected) << c.name;
        // A double click lasts one frame and then is an ordinary hold.
        EXPECT_EQ(PollState(input, click), INPUT_STATE_HELD) << c.name;
    }
}

// Only code 2 is down and the action is bound to code 1, so a press can come only from the
// exchange of the two buttons. IsKeyDown() has to make the same exchange as Poll().
TEST_F(InputTest, SwappedButtonsReadTheOtherButton)
{
    ZP_INPUT input;
    int32_t left = input.FindOrAddAction("Left", nullptr, false);
    input.BindKey(left, 1);
    FakeDevice::swapped = true;
    FakeDevice::down[2] = true;
    EXPECT_EQ(PollState(input, left), INPUT_STATE_PRESSED);
    EXPECT_NE(input.IsKeyDown(1, false, false), 0);
}

// Cursor axes are the cursor minus the window origin: 300 - 100 = 200 and 250 - 40 = 210. The
// wheel keeps its sign and counts as held while its value is not 0.
TEST_F(InputTest, AxesReportClientCursorAndWheel)
{
    ZP_INPUT input;
    int32_t x = input.FindOrAddAction("X", nullptr, false);
    int32_t y = input.FindOrAddAction("Y", nullptr, false);
    int32_t wheel = input.FindOrAddAction("Wheel", nullptr, false);
    input.BindKey(x, INPUT_CODE_CURSOR_X);
    input.BindKey(y, INPUT_CODE_CURSOR_Y);
    input.BindKey(wheel, INPUT_CODE_WHEEL);
    FakeDevice::cursorX = 300;
    FakeDevice::cursorY = 250;
    FakeDevice::originX = 100;
    FakeDevice::originY = 40;
    // The wheel comes from SetWheel() and not from the device, and the value has to be set before
    // the poll that should report it.
    input.SetWheel(-120);
    input.Poll();
    InputActionState sx = input.GetState(x);
    EXPECT_EQ(sx.state, INPUT_STATE_HELD);
    EXPECT_EQ(sx.intValue, 200);
    EXPECT_FLOAT_EQ(sx.floatValue, 200.0f);
    EXPECT_EQ(input.GetState(y).intValue, 210);
    EXPECT_EQ(input.GetState(wheel).state, INPUT_STATE_HELD);
    EXPECT_EQ(input.GetState(wheel).intValue, -120);
    input.SetWheel(0);
    EXPECT_EQ(PollState(input, wheel), INPUT_STATE_UP);
    EXPECT_EQ(input.GetState(x).state, INPUT_STATE_HELD);
}

// GetActionState() filters what it hands out, while GetState() shows what the last poll stored. An
// unknown action normally returns false, but a blocked map or an inactive window returns true with
// a zeroed result even for action 99, so that check comes before the lookup.
TEST_F(InputTest, GetActionStateZeroesWhenDisabledBlockedOrInactive)
{
    ZP_INPUT input;
    int32_t fire = input.FindOrAddAction("Fire", nullptr, false);
    input.BindKey(fire, 'F');
    input.SetActionParams(fire, 9, 1, 2, 3.0f, 4.0f);
    FakeDevice::down[unsigned('F')] = true;
    input.Poll();

    InputActionState out;
    // 77 is a marker: if it survives the call, the output was not written.
    out.state = 77;
    EXPECT_FALSE(input.GetActionState(99, out));
    EXPECT_EQ(out.state, 77);
    ASSERT_TRUE(input.GetActionState(fire, out));
    EXPECT_EQ(out.state, INPUT_STATE_PRESSED);
    EXPECT_EQ(out.user1, 2);
    EXPECT_FLOAT_EQ(out.user3, 4.0f);

    // Disabling finds the action without regard to case, and it clears the user values as well as
    // the state while the call still returns true.
    input.SetActionDisabled("FIRE", true);
    EXPECT_TRUE(input.GetActionState(fire, out));
    EXPECT_EQ(out.state, 0);
    EXPECT_EQ(out.user1, 0);
    input.SetActionDisabled("fire", false);

    input.SetBlocked(true);
    out.state = 77;
    EXPECT_TRUE(input.GetActionState(99, out));
    EXPECT_EQ(out.state, 0);
    input.SetBlocked(false);
    {
        ScopedValue<bool> inactive(g_processFlags.windowActive, false);
        out.state = 77;
        EXPECT_TRUE(input.GetActionState(99, out));
        EXPECT_EQ(out.state, 0);
        // The last argument makes the query depend on the active window: with true the held key
        // reads as up, with false it still reads as down.
        EXPECT_EQ(input.IsKeyDown('F', false, true), 0);
        EXPECT_NE(input.IsKeyDown('F', false, false), 0);
    }
    // There was no poll since the press, and none of the three filters changed the stored state.
    EXPECT_EQ(input.GetState(fire).state, INPUT_STATE_PRESSED);
}

// With the setting on, the action reads 0, then held, then 0 as Ctrl goes from pressed to held to
// up, although C stays down throughout. With the setting off it reads 0 at all three polls.
TEST_F(InputTest, DebugActionsNeedTheSettingAndAHeldCtrl)
{
    kernel.CreateScriptVariable("EnableDebugKeys", "int", 1, 0);
    for (int32_t enabled : {0, 1})
    {
        kernel.SetIntVar("EnableDebugKeys", enabled);
        FakeDevice::Reset();
        // A new map for each pass makes Ctrl start from "up" again, so the first poll sees a press
        // and not a hold carried over.
        ZP_INPUT input;
        int32_t cheat = input.FindOrAddAction("Cheat", nullptr, true);
        input.BindKey(cheat, 'C');
        FakeDevice::down[unsigned('C')] = true;
        // Code 17 is the key that action 0, DebugKeyControl, is bound to from the start.
        FakeDevice::down[17] = true;
        input.Poll();
        // The first frame with Ctrl down reports "pressed", not "held".
        EXPECT_EQ(input.GetState(cheat).state, 0) << enabled;
        EXPECT_EQ(input.IsKeyDown('C', true, false), 0) << enabled;
        input.Poll();
        // C was already down at the first poll, so once Ctrl counts as held the action appears as
        // held and its press is not reported.
        EXPECT_EQ(input.GetState(cheat).state, enabled ? INPUT_STATE_HELD : 0) << enabled;
        EXPECT_EQ(input.IsKeyDown('C', true, false) != 0, enabled == 1) << enabled;
        FakeDevice::down[17] = false;
        input.Poll();
        EXPECT_EQ(input.GetState(cheat).state, 0) << enabled;
    }
}

TEST_F(InputTest, SkippedPollSeesNoKeyDown)
{
    ZP_INPUT input;
    int32_t fire = input.FindOrAddAction("Fire", nullptr, false);
    input.BindKey(fire, 'F');
    FakeDevice::down[unsigned('F')] = true;
    // The skip lasts for one poll. The key then looks newly pressed at the next one, although it
    // was down all along.
    input.SkipNextPoll();
    EXPECT_EQ(PollState(input, fire), INPUT_STATE_UP);
    EXPECT_EQ(PollState(input, fire), INPUT_STATE_PRESSED);
    // Clears the state of the press but leaves the integer value at 1.
    input.ResetPressed();
    EXPECT_EQ(input.GetState(fire).state, INPUT_STATE_UP);
    EXPECT_EQ(input.GetState(fire).intValue, 1);
}

TEST_F(InputTest, ActionsAreFoundWithoutRegardToCaseAndKeepTheirBindings)
{
    ZP_INPUT input;
    EXPECT_EQ(input.GetActionCount(), 1u); // DebugKeyControl
    EXPECT_TRUE(input.IsKeyBound(0, 17));
    int32_t a = input.FindOrAddAction("InterfaceClick", "Second", false);
    EXPECT_EQ(input.FindOrAddAction("interfaceCLICK", nullptr, true), a);
    EXPECT_EQ(input.GetActionCount(), 2u);
    // a is the newest action, so a + 1 does not exist and the bind is refused. Binding the same
    // key twice, as below, succeeds.
    EXPECT_FALSE(input.BindKey(a + 1, 'A'));
    EXPECT_TRUE(input.BindKey(a, 'A'));
    EXPECT_TRUE(input.BindKey(a, 'A'));
    EXPECT_TRUE(input.IsKeyBound(a, 'A'));
    EXPECT_FALSE(input.IsKeyBound(a, 'B'));
    // The second lookup did not make the action debug-only.
    FakeDevice::down[unsigned('A')] = true;
    // Ctrl is up here, so the press would read as 0 if the second lookup had turned on the debug
    // flag.
    EXPECT_EQ(PollState(input, a), INPUT_STATE_PRESSED);
}

// An action is named after its first binding. Each case also binds 'Z', which must not show, not
// even when the first code is an axis and its name is empty.
TEST_F(InputTest, KeyNamesOfActions)
{
    struct Case
    {
        int32_t code;
        const char* name;
    };
    const Case cases[] = {
        {'A', "A"}, {'7', "7"}, {17, "CTRL"}, {27, "ESC"}, {96, "NUM 0"}, {105, "NUM 9"}, {106, "NUM *"},
        {112, "F1"}, {135, "F24"}, {188, ","}, {220, "\\"}, {222, "'"}, {254, "OEM_CLEAR"},
        {INPUT_CODE_CURSOR_Y, ""}, {INPUT_CODE_WHEEL, ""},
    };
    ZP_INPUT input;
    for (const Case& c : cases)
    {
        // The code is part of the name, so each case gets an action of its own instead of adding
        // keys to an earlier one.
        int32_t action = input.FindOrAddAction(("k" + std::to_string(c.code)).c_str(), nullptr, false);
        input.BindKey(action, c.code);
        input.BindKey(action, 'Z');
        EXPECT_STREQ(input.GetActionKeyName(action).GetText(), c.name) << c.code;
    }
    int32_t none = input.FindOrAddAction("NoKeys", nullptr, false);
    EXPECT_TRUE(input.GetActionKeyName(none).IsEmpty());
    EXPECT_TRUE(input.GetActionKeyName(-1).IsEmpty());
    // The table itself has no entry for the letter 65, though an action bound to 'A' is named "A",
    // so a missing entry does not mean that the action has no name. Codes beyond the table also
    // give null.
    EXPECT_EQ(GetKeyName(65), nullptr);
    EXPECT_EQ(GetKeyName(22), nullptr);
    EXPECT_EQ(GetKeyName(300), nullptr);
}

TEST_F(InputTest, CreateAndDestroyKeepTheOneInstance)
{
    // Starts from a null g_input, so the first CreateInput() has to make the instance and the
    // second has to leave it alone.
    ScopedGlobal<ZP_INPUT> restore(g_input, nullptr);
    CreateInput();
    ZP_INPUT* first = g_input;
    ASSERT_NE(first, nullptr);
    CreateInput();
    EXPECT_EQ(g_input, first);
    DestroyInput();
    EXPECT_EQ(g_input, nullptr);
}

} // namespace
