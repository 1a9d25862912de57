// The frame-rate meter: the F10 latch, the 16-frame average and its text.

#include "graphics/zp_fps_meter.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "script/zp_compiler.h"

#include <gtest/gtest.h>

namespace {

// The first Update presses the key, which shows the meter and sets the counter the first frame is
// measured from. Sixteen further calls, each one duration later, complete one average, so the text
// returned is the first one made.
std::string TextAfter(uint64_t frequency, uint64_t duration)
{
    FpsMeter meter;
    meter.Init(frequency);
    uint64_t counter = 1000;
    meter.Update(true, counter);
    for (int i = 0; i < 16; ++i)
        meter.Update(false, counter += duration);
    return meter.text;
}

TEST(FpsMeter, SixteenFramesGiveTheAverageRate)
{
    // The expected text is frequency / duration to one decimal: 1000000 / 16667 is 59.9988 and
    // rounds to 60.0, while 1000 / 3 gives 333.3.
    struct Case
    {
        uint64_t frequency;
        uint64_t duration;
        const char* text;
    } cases[] = {
        {60000, 1000, "60.0"},
        {1000000, 16667, "60.0"},
        {1000, 3, "333.3"},
        {3, 1, "3.0"},
        {1000000000, 33333333, "30.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAfter(c.frequency, c.duration), c.text) << c.frequency << " / " << c.duration;
}

TEST(FpsMeter, TextWaitsForSixteenFramesAndChangesEverySixteen)
{
    FpsMeter meter;
    meter.Init(1000);
    uint64_t counter = 5;
    meter.Update(true, counter);
    EXPECT_TRUE(meter.visible);
    for (int i = 0; i < 15; ++i)
    {
        meter.Update(false, counter += 10);
        EXPECT_STREQ(meter.text, "") << i;
    }
    meter.Update(false, counter += 10);
    EXPECT_STREQ(meter.text, "100.0");
    // The old text stays while the next sixteen frames are gathered. They are averaged on their
    // own: 1000 / 20 gives 50.0, with nothing left of the 10-tick frames.
    for (int i = 0; i < 15; ++i)
    {
        meter.Update(false, counter += 20);
        EXPECT_STREQ(meter.text, "100.0") << i;
    }
    meter.Update(false, counter += 20);
    EXPECT_STREQ(meter.text, "50.0");
}

TEST(FpsMeter, HeldKeyTogglesOnceUntilReleased)
{
    FpsMeter meter;
    meter.Init(1000);
    meter.Update(true, 10);
    EXPECT_TRUE(meter.visible);
    // Only the change from up to down toggles, so these calls with the key still down leave the
    // meter on. The release at 40 is what lets the press at 50 switch it off.
    meter.Update(true, 20);
    meter.Update(true, 30);
    EXPECT_TRUE(meter.visible);
    meter.Update(false, 40);
    meter.Update(true, 50);
    EXPECT_FALSE(meter.visible);
    // Switching on again starts afresh.
    meter.Update(false, 60);
    meter.Update(true, 70);
    EXPECT_TRUE(meter.visible);
    EXPECT_STREQ(meter.text, "");
    EXPECT_EQ(meter.next, 0u);
    // The call that shows the meter supplies the new starting counter, so time spent hidden does
    // not enter the first average.
    EXPECT_EQ(meter.previous, 70u);
}

TEST(FpsMeter, ZeroFrequencyIsTakenAsOne)
{
    FpsMeter meter;
    meter.Init(0);
    EXPECT_EQ(meter.frequency, 1u);
    char text[16];
    // Sixteen ticks over sixteen frames is one tick a frame, which at frequency 1 reads 1.0.
    FpsMeterFormat(1, 16, text, sizeof text);
    EXPECT_STREQ(text, "1.0");
}

// F10 reaches the meter through the input service's debug-key rule: the
// meter toggles only while the debug keys are on and Ctrl is held.
int16_t s_keys[256];
int16_t KeyState(int32_t key) { return key >= 0 && key < 256 ? s_keys[key] : 0; }
bool NotSwapped() { return false; }
void Origin(int32_t& x, int32_t& y) { x = y = 0; }

TEST(FpsMeter, F10WithTheDebugKeysTogglesTheProcessMeter)
{
    ZP_COMPILER compiler;
    ZP_CPU kernel(&compiler);
    ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);
    kernel.CreateScriptVariable("EnableDebugKeys", "int", 1, 0);
    kernel.SetIntVar("EnableDebugKeys", 1);
    InputDevice device;
    device.getAsyncKeyState = KeyState;
    device.buttonsSwapped = NotSwapped;
    device.getCursorPos = Origin;
    device.getClientOrigin = Origin;
    SetInputDevice(&device);
    bool wasActive = g_processFlags.windowActive;
    g_processFlags.windowActive = true;
    {
        ZP_INPUT input;
        ScopedGlobal<ZP_INPUT> useInput(g_input, &input);
        // The process meter outlives a single test, so it is shut down and set up again before
        // use.
        FpsMeterShutdown();
        FpsMeterInit();
        auto frame = [&](bool ctrl, bool f10) {
            // 17 and 0x79 are the Windows virtual keys for Ctrl and F10, and the high bit means
            // down. Poll has to run before FpsMeterUpdate, or the meter would see the keys of the
            // frame before.
            s_keys[17] = ctrl ? int16_t(0x8000) : 0;
            s_keys[0x79] = f10 ? int16_t(0x8000) : 0;
            input.Poll();
            FpsMeterUpdate();
        };
        frame(false, true);
        EXPECT_FALSE(GetFpsMeter().visible);
        // F10 goes up here, so the next frame is a fresh press, this time with Ctrl.
        frame(true, false);
        frame(true, true);
        EXPECT_TRUE(GetFpsMeter().visible);
        frame(true, true);
        EXPECT_TRUE(GetFpsMeter().visible);
        frame(true, false);
        frame(true, true);
        EXPECT_FALSE(GetFpsMeter().visible);
        FpsMeterShutdown();
    }
    g_processFlags.windowActive = wasActive;
    SetInputDevice(nullptr);
}

} // namespace
