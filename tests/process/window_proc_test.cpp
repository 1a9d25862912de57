// The window procedure, the main loop and the nested pump, over the offscreen
// window with a kernel of the test's own.

#include "kernel/zp_cpu.h"
#include "graphics/zp_fps_meter.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_start_params.h"
#include "main/zp_startup.h"
#include "script/zp_compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
        GetProcessState() = ProcessState();
        g_processFlags = ProcessFlags();
        GetStartParams().Clear();
        kernel.CreateScriptVariable("sMRVStartMode", "string", 1, 0);
        kernel.CreateScriptVariable("sMRVStartModeArg", "string", 1, 0);
        kernel.SetStringVar("sMRVStartMode", "before");
        WNDCLASSA windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = MainWindowProc;
        windowClass.lpszClassName = "Morvain Oreth";
        ASSERT_TRUE(RegisterClassA(&windowClass));
        window = CreateWindowExA(0, "Morvain Oreth", "Morvain Oreth", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
        GetProcessState().window = window;
        kernel.SetWindow(window);
        // The activation the desktop posts for the new window.
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, WM_ACTIVATE);
        DispatchMessageA(&msg);
        ASSERT_TRUE(g_processFlags.windowActive);
    }
    void TearDown() override
    {
        WinPlatformShutdown();
        GetProcessState() = ProcessState();
        g_processFlags = ProcessFlags();
    }

    // WM_QUIT waiting, i.e. the window was destroyed.
    static bool QuitPosted()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT)
                return true;
        return false;
    }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    HWND window = nullptr;
};

TEST_F(MainWindow, CopyDataStoresOnlySingleOrHotseat)
{
    struct Case
    {
        uintptr_t value;
        const char* text;
        LRESULT result;
        const char* mode;
        const char* argument;
    };
    const Case cases[] = {
        {3, "x", 0, "before", ""},
        {0, "x", 0, "before", ""},
        {2, "hot.sav", 1, "Hotseat", "hot.sav"},
        {1, "", 1, "Single", ""},
    };
    for (const Case& c : cases)
    {
        std::string text(c.text);
        COPYDATASTRUCT data;
        data.dwData = c.value;
        data.cbData = DWORD(text.size());
        data.lpData = text.data();
        EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), c.result) << c.value;
        EXPECT_STREQ(kernel.GetStringVar("sMRVStartMode", nullptr), c.mode) << c.value;
        EXPECT_STREQ(kernel.GetStringVar("sMRVStartModeArg", nullptr), c.argument) << c.value;
        EXPECT_EQ(GetProcessState().startRequest, c.result == 1) << c.value;
    }
    EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, 0), 0) << "no data";
}

TEST_F(MainWindow, EscapeClosesOnlyWithQuickExit)
{
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(IsWindow(window));
    GetProcessState().quickExit = true;
    GetProcessState().outsideNestedPump = false;
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(IsWindow(window)) << "keys are ignored inside the nested pump";
    GetProcessState().outsideNestedPump = true;
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetProcessState().window, nullptr);
    EXPECT_EQ(kernel.GetWindow(), nullptr);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MainWindow, NestedPumpTurnsCloseIntoAFlagThatTheLoopActsOn)
{
    PostMessageA(window, WM_CLOSE, 0, 0);
    PostMessageA(window, WM_USER, 0, 0);
    PumpMessages();
    EXPECT_TRUE(GetProcessState().closeSeen);
    EXPECT_TRUE(GetProcessState().outsideNestedPump);
    EXPECT_TRUE(IsWindow(window));
    PumpMessages();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER) << "a pump after the close flag takes nothing";

    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(GetProcessState().closeSeen);
}

TEST_F(MainWindow, NestedPumpTurnsQuitIntoAFlagThatEndsTheLoop)
{
    PostQuitMessage(7);
    PumpMessages();
    EXPECT_TRUE(GetProcessState().quitSeen);
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(MainWindow, LoopEndsWithTheQuitCodeOnClose)
{
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MainWindow, TerminateClosesWithoutTheQuestion)
{
    PostMessageA(window, WM_ZP_TERMINATE, 0, 0);
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_TRUE(GetProcessState().closeConfirmed);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MainWindow, KernelQuitClosesTheWindowAfterAFrame)
{
    kernel.Quit();
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_TRUE(GetProcessState().closeConfirmed);
    EXPECT_FALSE(IsWindow(window));
}

int16_t CtrlAndF10(int32_t key) { return key == 17 || key == 0x79 ? int16_t(0x8000) : 0; }
bool NoSwap() { return false; }
void AtOrigin(int32_t& x, int32_t& y) { x = y = 0; }

// F10 with the debug keys (Ctrl held) switches the frame-rate meter on in
// the frame the main loop runs.
TEST_F(MainWindow, F10WithTheDebugKeysShowsTheFrameRateMeter)
{
    kernel.CreateScriptVariable("EnableDebugKeys", "int", 1, 0);
    kernel.SetIntVar("EnableDebugKeys", 1);
    InputDevice keys;
    keys.getAsyncKeyState = CtrlAndF10;
    keys.buttonsSwapped = NoSwap;
    keys.getCursorPos = AtOrigin;
    keys.getClientOrigin = AtOrigin;
    SetInputDevice(&keys);
    ZP_INPUT input;
    ScopedGlobal<ZP_INPUT> useInput(g_input, &input);
    FpsMeterShutdown();
    // Ctrl went down a frame earlier, so it is held in the loop's frame.
    input.Poll();
    g_processFlags.framesRunning = true;
    kernel.Quit();
    EXPECT_EQ(RunMainLoop(), 0);
    EXPECT_TRUE(GetFpsMeter().visible);
    FpsMeterShutdown();
    SetInputDevice(nullptr);
}

TEST_F(MainWindow, RestartKeepsItsArgumentsAndClosesWithoutTheQuestion)
{
    const char* arguments[] = {"+connect", nullptr, "42"};
    RequestRestart(true, 3, arguments);
    const StartParams& params = GetStartParams();
    EXPECT_TRUE(params.restart);
    ASSERT_EQ(params.restartArguments.GetCount(), 3u);
    EXPECT_STREQ(params.restartArguments[0].GetText(), "+connect");
    EXPECT_STREQ(params.restartArguments[1].GetText(), "");
    EXPECT_STREQ(params.restartArguments[2].GetText(), "42");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
}

TEST_F(MainWindow, ActivationFollowsTheWindow)
{
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(g_processFlags.windowActive);
    EXPECT_FALSE(g_processFlags.framesRunning);
    EXPECT_FALSE(kernel.IsActive());
    SendMessageA(window, WM_ACTIVATE, 0x00010000 | WA_ACTIVE, 0);
    EXPECT_TRUE(g_processFlags.windowActive);
    EXPECT_TRUE(kernel.IsActive());
}

} // namespace
