// The SDL-backed window layer, run on SDL's offscreen driver.

#include "platform/win32/win_instance.h"
#include "platform/win32/win_window.h"
#include "support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::vector<MSG> g_seen;
std::string g_copied;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
    {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData != 2)
            return 0;
        g_copied.assign(static_cast<const char*>(data->lpData), data->cbData);
        return 1;
    }
    g_seen.push_back(MSG{window, message, wParam, lParam, 0});
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
        WNDCLASSA windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "Test Window";
        ASSERT_TRUE(RegisterClassA(&windowClass));
        window = CreateWindowExA(0, "Test Window", "Test", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
        Drain();
        g_seen.clear();
        g_copied.clear();
    }
    void TearDown() override { WinPlatformShutdown(); }

    // Dispatches everything waiting; returns the messages in order.
    std::vector<MSG> Drain()
    {
        g_seen.clear();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return g_seen;
    }

    static void PushKey(uint32_t type, SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    HWND window = nullptr;
};

TEST_F(WindowLayer, KeysBecomeKeyMessagesWithVirtualKeys)
{
    struct Case
    {
        SDL_Keycode key;
        UINT downMessage;
        WPARAM vk;
    };
    const Case cases[] = {
        {SDLK_a, WM_KEYDOWN, 'A'},          {SDLK_7, WM_KEYDOWN, '7'},
        {SDLK_F1, WM_KEYDOWN, VK_F1},       {SDLK_F10, WM_SYSKEYDOWN, VK_F10},
        {SDLK_LEFT, WM_KEYDOWN, VK_LEFT},   {SDLK_KP_5, WM_KEYDOWN, VK_NUMPAD0 + 5},
        {SDLK_LSHIFT, WM_KEYDOWN, VK_SHIFT}, {SDLK_BACKQUOTE, WM_KEYDOWN, VK_OEM_3},
    };
    for (const Case& c : cases)
    {
        PushKey(SDL_KEYDOWN, c.key);
        PushKey(SDL_KEYUP, c.key);
        std::vector<MSG> seen = Drain();
        ASSERT_EQ(seen.size(), 2u) << c.key;
        EXPECT_EQ(seen[0].message, c.downMessage) << c.key;
        EXPECT_EQ(seen[0].wParam, c.vk) << c.key;
        EXPECT_EQ(seen[1].wParam, c.vk) << c.key;
        EXPECT_NE(uint32_t(seen[1].lParam) & 0x80000000u, 0u) << "key-up carries the transition bit";
    }
}

TEST_F(WindowLayer, EscapeGetsItsCharacterFromTranslation)
{
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    std::vector<MSG> seen = Drain();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(seen[1].message, WM_CHAR);
    EXPECT_EQ(seen[1].wParam, 27u);
}

TEST_F(WindowLayer, KeyPressedAndReleasedBetweenReadsIsSeenOnce)
{
    GetAsyncKeyState('Q');
    PushKey(SDL_KEYDOWN, SDLK_q);
    PushKey(SDL_KEYUP, SDLK_q);
    Drain();
    EXPECT_EQ(uint16_t(GetAsyncKeyState('Q')), 0x8001u);
    EXPECT_EQ(GetAsyncKeyState('Q'), 0);

    PushKey(SDL_KEYDOWN, SDLK_q);
    Drain();
    EXPECT_EQ(uint16_t(GetAsyncKeyState('Q')), 0x8001u);
    EXPECT_EQ(uint16_t(GetAsyncKeyState('Q')), 0x8000u) << "held: down without the pressed bit";
}

TEST_F(WindowLayer, WheelAndDoubleClickUseTheWindowsEncoding)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    for (int i = 0; i < 2; ++i)
    {
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.x = 10;
        click.button.y = 20;
        click.button.timestamp = 1000 + i * 100;
        SDL_PushEvent(&click);
        click.type = click.button.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&click);
    }
    std::vector<MSG> seen = Drain();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(int16_t(seen[0].wParam >> 16), -240);
    EXPECT_EQ(seen[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[1].lParam, LPARAM(10 | (20 << 16)));
    EXPECT_EQ(seen[3].message, WM_LBUTTONDBLCLK);
}

TEST_F(WindowLayer, SignalsBecomeCloseMessages)
{
    InstallCloseSignals();
    const std::pair<int, UINT> cases[] = {{SIGINT, WM_CLOSE}, {SIGTERM, WM_ZP_TERMINATE}};
    for (const auto& [signalNumber, message] : cases)
    {
        std::raise(signalNumber);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << signalNumber;
        EXPECT_EQ(msg.message, message);
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "one message per signal";
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

TEST_F(WindowLayer, DestroyPostsQuitWithTheExitCode)
{
    PostMessageA(window, WM_USER, 0, 0);
    DestroyWindow(window);
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&msg), 0) << "a message for a destroyed window goes nowhere";
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowLayer, ClipboardKeepsTextHeadless)
{
    std::string text;
    EXPECT_FALSE(SetClipboardTextA(nullptr));
    ASSERT_TRUE(SetClipboardTextA("Ruzudod 12"));
    ASSERT_TRUE(GetClipboardTextA(text));
    EXPECT_EQ(text, "Ruzudod 12");
}

TEST(GammaRamp, ExponentFollowsTheGammaValue)
{
    struct Case
    {
        float gamma;
        double exponent;
    };
    const Case cases[] = {{0.5f, 1.0}, {1.0f, 0.5}, {0.0f, 2.0}, {-1.0f, 2.0}, {0.25f, 1.5}, {0.75f, 0.75}, {2.0f, 0.5}};
    for (const Case& c : cases)
    {
        uint16_t ramp[256];
        BuildGammaRamp(c.gamma, ramp);
        for (int i : {0, 1, 64, 128, 255})
            EXPECT_EQ(ramp[i], uint16_t(std::pow(i / 256.0, c.exponent) * 65535.0)) << c.gamma << " " << i;
    }
    uint16_t linear[256];
    BuildGammaRamp(0.5f, linear);
    EXPECT_EQ(linear[128], 32767);
    EXPECT_EQ(linear[255], 65279);
}

TEST(StartLock, SecondHolderWaitsAndFailsUntilReleased)
{
    TempDir dir;
    std::string folder = dir.File("user/sub");
    HANDLE first = AcquireStartLock(folder, "GlbStartMutex", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AcquireStartLock(folder, "GlbStartMutex", 120), nullptr);
    ReleaseStartLock(first);
    HANDLE again = AcquireStartLock(folder, "GlbStartMutex", 0);
    EXPECT_NE(again, nullptr);
    ReleaseStartLock(again);
}

TEST_F(WindowLayer, StartRequestsReachTheWindowAsCopyData)
{
    TempDir dir;
    ASSERT_TRUE(OpenStartRequestSocket(dir.Path()));
    struct stat info;
    ASSERT_EQ(stat(dir.File("MorvainOreth.sock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    struct Case
    {
        uint32_t value;
        std::string text;
        int32_t result;
    };
    const Case cases[] = {{2, "hotseat.sav", 1}, {3, "refused", 0}, {2, "", 1}};
    for (const Case& c : cases)
    {
        g_copied = "unchanged";
        int32_t result = -2;
        std::thread client([&] { result = SendStartRequest(dir.Path(), c.value, c.text); });
        while (result == -2)
        {
            Drain();
            std::this_thread::yield();
        }
        client.join();
        EXPECT_EQ(result, c.result) << c.value;
        EXPECT_EQ(g_copied, c.result ? c.text : "unchanged");
    }
    CloseStartRequestSocket();
    EXPECT_EQ(SendStartRequest(dir.Path(), 2, "x"), -1);
}

} // namespace
