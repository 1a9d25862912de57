// The SDL-backed window layer, run on SDL's offscreen driver.

#include "platform/win32/platform_notice.h"
#include "platform/window/win_instance.h"
#include "platform/window/win_window.h"
#include "offscreen_window.h"
#include "support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// These are globals because a window procedure, a clock and a notice sink are plain function
// pointers and cannot carry a test object.
std::vector<MSG> g_seen;
std::string g_copied;
uint64_t g_now = 0;
std::vector<std::string> g_reports;

uint64_t TestClock()
{
    return g_now;
}

void CatchReport(const char* line)
{
    g_reports.push_back(line);
}

// A start request as the socket expects it: value and text length (both u32,
// little endian), then the text.
std::string RequestBytes(uint32_t value, const std::string& text)
{
    std::string bytes;
    // The value 2 with "slow.sav" becomes 02 00 00 00, 08 00 00 00 and eight characters, 16 bytes
    // in all.
    for (uint32_t field : {value, uint32_t(text.size())})
        for (int i = 0; i < 4; ++i)
            bytes += char(field >> (8 * i));
    return bytes + text;
}

// A client connected to the folder's socket; -1 when it cannot connect.
int Connect(const std::string& folder)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/MorvainOreth.sock";
    // std::string::copy adds no terminator; the zeroed address and the one byte held back supply
    // it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        fd = -1;
    }
    return fd;
}

// What the server sent without waiting: the answer, "closed" or "nothing".
std::string Answer(int fd)
{
    unsigned char reply[4];
    // A result of 0 means the server closed its end. With no data waiting recv returns -1, which
    // falls through to "nothing", as does a partial answer.
    ssize_t n = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
    if (n == 0)
        return "closed";
    if (n != 4)
        return "nothing";
    return std::to_string(reply[0] | reply[1] << 8 | reply[2] << 16 | uint32_t(reply[3]) << 24);
}

// Records what is dispatched, except WM_COPYDATA, whose text goes to g_copied. The return value
// there becomes the answer the client gets: 1 for a dwData of 2, 0 for any other, which also
// leaves g_copied untouched.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
    {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData != 2)
            return 0;
        // The length is passed explicitly, so the copy does not rely on a terminator and an empty
        // text still replaces the old content.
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
        // SDL reads the driver name when its video part starts, so this has to come before
        // WinPlatformInit.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
        WNDCLASSA windowClass;
        // Windows sends WM_LBUTTONDBLCLK only to classes with this style; others get a second
        // WM_LBUTTONDOWN.
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "Test Window";
        ASSERT_TRUE(RegisterClassA(&windowClass));
        window = CreateWindowExA(0, "Test Window", "Test", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
        ASSERT_NE(window, nullptr);
        // Creating the window may queue messages of its own; they are dispatched here so that a
        // test sees only what it caused.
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
            // Translation comes before dispatch and can queue a character message, which a later
            // turn of this loop then picks up.
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return g_seen;
    }

    static void PushKey(uint32_t type, SDL_Keycode key)
    {
        // SDL copies the event into its queue, so a local is enough. Only the key code is filled
        // in, so the mapping is tested without a scan code.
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
        // Exactly two messages means that TranslateMessage adds no WM_CHAR for these keys, letters
        // and digits included; Escape is the case tested separately below.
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
    // A read clears the pressed-since-last-read bit, so this one discards whatever is left from
    // before.
    GetAsyncKeyState('Q');
    PushKey(SDL_KEYDOWN, SDLK_q);
    PushKey(SDL_KEYUP, SDLK_q);
    Drain();
    // The key is already up, yet the first read still reports it as down so that a quick tap is
    // not lost; the second read gives 0. The cast keeps the signed 16-bit result from comparing as
    // a negative number.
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
        // The clicks field stays 0, so the double click below cannot come from SDL's own click
        // count.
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
    // The wheel, then down, up, double click, up: the second press replaces its button-down
    // message instead of adding to it.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].message, WM_MOUSEWHEEL);
    // The high word holds the signed distance, 120 for one notch, so two notches towards the user
    // give -240.
    EXPECT_EQ(int16_t(seen[0].wParam >> 16), -240);
    EXPECT_EQ(seen[1].message, WM_LBUTTONDOWN);
    // The position is packed with x in the low word and y in the high word: 10 + 20 * 65536 =
    // 1310730.
    EXPECT_EQ(seen[1].lParam, LPARAM(10 | (20 << 16)));
    EXPECT_EQ(seen[3].message, WM_LBUTTONDBLCLK);
}

TEST_F(WindowLayer, SignalsBecomeCloseMessages)
{
    InstallCloseSignals();
    const std::pair<int, UINT> cases[] = {{SIGINT, WM_CLOSE}, {SIGTERM, WM_ZP_TERMINATE}};
    for (const auto& [signalNumber, message] : cases)
    {
        // raise returns only after the handler has run, so the message can be read without
        // waiting.
        std::raise(signalNumber);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << signalNumber;
        EXPECT_EQ(msg.message, message);
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "one message per signal";
    }
    // The handlers are process-wide; with the defaults back, these signals end the process again
    // during later tests.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

TEST_F(WindowLayer, DestroyPostsQuitWithTheExitCode)
{
    // Posted before the window goes, this message is still in the queue afterwards and comes out
    // ahead of WM_QUIT.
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
    // The rows follow two straight lines that meet at gamma 0.5: 2 - 2 * gamma below it (0.25
    // gives 1.5) and 1.5 - gamma above it (0.75 gives 0.75). Values outside 0 to 1 act like the
    // nearer end, so 2.0 gives the same exponent as 1.0.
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
    // The index is divided by 256, not 255, and the result is cut, not rounded: 128 / 256 * 65535
    // = 32767.5 becomes 32767, and the last entry stops at 65279, short of 65535.
    EXPECT_EQ(linear[128], 32767);
    EXPECT_EQ(linear[255], 65279);
}

TEST(StartLock, SecondHolderWaitsAndFailsUntilReleased)
{
    TempDir dir;
    std::string folder = dir.File("user/sub");
    HANDLE first = AcquireStartLock(folder, "GlbStartMutex", 0);
    ASSERT_NE(first, nullptr);
    // The second attempt comes from the same process and thread, so a lock that its owner may take
    // twice would fail this test.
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
    // Connecting to a socket file on Linux needs write permission on it, so this mode keeps other
    // ordinary users out.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    struct Case
    {
        uint32_t value;
        std::string text;
        int32_t result;
    };
    // The window procedure turns down the value 3, which shows that a refusal travels back as 0.
    // The empty text is a valid request and must replace "unchanged" with "".
    const Case cases[] = {{2, "hotseat.sav", 1}, {3, "refused", 0}, {2, "", 1}};
    for (const Case& c : cases)
    {
        g_copied = "unchanged";
        int32_t result = -2;
        // The sender waits for the window's answer, which comes only when this thread pumps
        // messages, so it needs a thread of its own.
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
    // With nobody listening the result is -1, distinct from the 0 of a window that refused.
    EXPECT_EQ(SendStartRequest(dir.Path(), 2, "x"), -1);
}

// The main loop's frames are the pump's polls; the clock is the test's, so
// the deadline is met by counting polls, not by waiting.
TEST_F(WindowLayer, ADrippingClientNeitherHoldsUpAValidRequestNorOutlivesItsDeadline)
{
    TempDir dir;
    g_now = 1000;
    g_reports.clear();
    // The clock is replaced before the socket opens, so the connections are timed by g_now from
    // the start.
    SetStartRequestTiming(START_REQUEST_DEADLINE_MS, &TestClock);
    ScopedPlatformNoticeSink reports(&CatchReport);
    ASSERT_TRUE(OpenStartRequestSocket(dir.Path()));

    const std::string slow = RequestBytes(2, "slow.sav");
    int dripping = Connect(dir.Path());
    ASSERT_GE(dripping, 0);
    ASSERT_EQ(send(dripping, slow.data(), 1, MSG_NOSIGNAL), 1);
    // This poll takes in the connection at time 1000 with one byte read, too little even for the
    // header, so it stays pending.
    Drain();
    EXPECT_EQ(GetPendingStartRequestCount(), 1u);

    // The valid request is served in the frame its bytes arrive.
    int valid = Connect(dir.Path());
    ASSERT_GE(valid, 0);
    const std::string fast = RequestBytes(2, "hotseat.sav");
    ASSERT_EQ(send(valid, fast.data(), fast.size(), MSG_NOSIGNAL), ssize_t(fast.size()));
    Drain();
    EXPECT_EQ(g_copied, "hotseat.sav");
    EXPECT_EQ(Answer(valid), "1");
    // The one still pending is the dripping client; serving the later, complete request neither
    // ended it nor waited for it.
    EXPECT_EQ(GetPendingStartRequestCount(), 1u);

    // One byte every 0.4 s: the connection is dropped at its deadline, without
    // an answer and without reaching the window.
    int frames = 0;
    // The clock reads 1400, 1800, 2200, 2600 and 3000, so the fifth frame reaches the 2000 ms
    // deadline. By then 1 + 5 = 6 of the 16 bytes have been sent, so the loop ends through the
    // drop and not because the text ran out.
    for (size_t sent = 1; sent < slow.size() && GetPendingStartRequestCount() > 0; ++sent)
    {
        g_now += 400;
        ASSERT_EQ(send(dripping, slow.data() + sent, 1, MSG_NOSIGNAL), 1);
        Drain();
        ++frames;
    }
    EXPECT_EQ(frames, int(START_REQUEST_DEADLINE_MS / 400));
    EXPECT_EQ(GetPendingStartRequestCount(), 0u);
    EXPECT_EQ(Answer(dripping), "closed");
    EXPECT_EQ(g_copied, "hotseat.sav");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("no whole request within 2000 ms (6 bytes came); dropped"), std::string::npos)
        << g_reports[0];

    close(valid);
    close(dripping);
    CloseStartRequestSocket();
    // A null clock ends the use of TestClock, whose time stands still unless a test moves it.
    SetStartRequestTiming(START_REQUEST_DEADLINE_MS, nullptr);
}

TEST_F(WindowLayer, ARequestSentInPiecesIsServedInTheFrameItCompletes)
{
    TempDir dir;
    g_now = 5000;
    SetStartRequestTiming(START_REQUEST_DEADLINE_MS, &TestClock);
    ASSERT_TRUE(OpenStartRequestSocket(dir.Path()));
    const std::string request = RequestBytes(2, "pieces.sav");
    int fd = Connect(dir.Path());
    ASSERT_GE(fd, 0);
    // The 18 bytes are cut inside the value, one byte into the text, and again within the text, so
    // neither field arrives alone in one piece. Four steps of 400 ms make 1600 ms, which stays
    // below the deadline.
    const size_t cuts[] = {0, 3, 9, 12, request.size()};
    for (size_t i = 0; i + 1 < sizeof cuts / sizeof cuts[0]; ++i)
    {
        g_copied = "unchanged";
        ASSERT_EQ(send(fd, request.data() + cuts[i], cuts[i + 1] - cuts[i], MSG_NOSIGNAL), ssize_t(cuts[i + 1] - cuts[i]));
        g_now += 400;
        Drain();
        bool last = cuts[i + 1] == request.size();
        EXPECT_EQ(g_copied, last ? "pieces.sav" : "unchanged") << i;
        EXPECT_EQ(Answer(fd), last ? "1" : "nothing") << i;
        EXPECT_EQ(GetPendingStartRequestCount(), last ? 0u : 1u) << i;
    }
    close(fd);
    CloseStartRequestSocket();
    SetStartRequestTiming(START_REQUEST_DEADLINE_MS, nullptr);
}

TEST(StartRequestSocket, FailuresSayWhy)
{
    TempDir dir;
    dir.Write("file", "in the way");
    // A folder with a file in it sits at the socket's path, so clearing the way for a new socket
    // cannot simply unlink it. The check at the end makes sure its content survives the failed
    // attempt.
    dir.Write("taken/MorvainOreth.sock/keep", "a folder where the socket goes");
    struct Case
    {
        std::string folder;
        std::string reason;
    };
    // The 120 letters alone pass the limit of 107 bytes; the 18 added below are the length of
    // "/MorvainOreth.sock".
    const std::string deep = dir.Path() + "/" + std::string(120, 'd');
    const Case cases[] = {
        {dir.File("file/user"), "cannot create the folder \"" + dir.File("file") + "\": Not a directory"},
        {deep, "the socket path \"" + deep + "/MorvainOreth.sock\" has " + std::to_string(deep.size() + 18) +
                   " bytes, more than a socket address holds (107)"},
        {dir.File("taken"), "cannot listen on \"" + dir.File("taken") + "/MorvainOreth.sock\": "},
        {"", "no user folder is known"},
    };
    for (const Case& c : cases)
    {
        std::string failure;
        EXPECT_FALSE(OpenStartRequestSocket(c.folder, &failure)) << c.folder;
        // rfind with position 0 matches only at the start, so the system's own error text may
        // follow the reason.
        EXPECT_EQ(failure.rfind(c.reason, 0), 0u) << failure;
    }
    EXPECT_TRUE(ReadWholeFile(dir.File("taken/MorvainOreth.sock/keep")).size() > 0);
}

TEST_F(WindowLayer, StartRequestsOverTheSizeLimitOrCutShortAreRefused)
{
    TempDir dir;
    g_reports.clear();
    ScopedPlatformNoticeSink reports(&CatchReport);
    ASSERT_TRUE(OpenStartRequestSocket(dir.Path()));
    struct Case
    {
        const char* what;
        std::string bytes;
        bool hangUp;
        const char* answer;
    };
    // The bytes 01 10 00 00 are 0x1001 = 4097, one over the limit, and no text follows, so the
    // refusal rests on the header alone. The explicit length 4 keeps the zero bytes, where a plain
    // literal would end at the first. The second request stops two characters into its text.
    const Case cases[] = {
        {"text longer than the limit", RequestBytes(2, "").substr(0, 4) + std::string("\x01\x10\x00\x00", 4), false,
         "0"},
        {"client gone before the end", RequestBytes(2, "cut.sav").substr(0, 10), true, "closed"},
    };
    for (const Case& c : cases)
    {
        g_copied = "unchanged";
        int fd = Connect(dir.Path());
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size())) << c.what;
        // Only the sending side is closed, so the server sees the end of the data while the test
        // can still read its reaction.
        if (c.hangUp)
            shutdown(fd, SHUT_WR);
        Drain();
        EXPECT_EQ(GetPendingStartRequestCount(), 0u) << c.what;
        EXPECT_EQ(Answer(fd), c.answer) << c.what;
        EXPECT_EQ(g_copied, "unchanged") << c.what;
        close(fd);
    }
    // Only the oversized request is reported; the client that hung up is dropped without a notice.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("4097 bytes of text is more than 4096; refused"), std::string::npos) << g_reports[0];
    CloseStartRequestSocket();
}

// Whether the process has the software GL driver loaded.
bool GlDriverLoaded()
{
    // Linux lists the files mapped into the process here, including libraries loaded at run time.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("swrast_dri") != std::string::npos || line.find("libEGL_mesa") != std::string::npos)
            return true;
    return false;
}

// A program that draws only through the null device asks for plain windows:
// neither making nor closing one loads the GL driver, which the process never
// uses. After the layer stops, windows can carry GL again.
TEST(PlainWindow, NeitherMakingNorClosingItLoadsTheGlDriver)
{
    // With the driver already mapped, the checks below would fail whatever the plain window does.
    if (GlDriverLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the GL driver";
    SetWindowsUseGl(false);
    HWND window = OpenOffscreenWindow("PlainWindow", "plain", 64, 48);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(GetSdlWindow(window)) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(GlDriverLoaded());
    // Stopping the layer is checked separately, since tearing down video could load the driver as
    // well. It also ends the plain-window setting: the next window has GL without another call to
    // SetWindowsUseGl.
    WinPlatformShutdown();
    EXPECT_FALSE(GlDriverLoaded());

    window = OpenOffscreenWindow("PlainWindowAgain", "gl", 64, 48);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(GetSdlWindow(window)) & SDL_WINDOW_OPENGL, 0u);
    DestroyWindow(window);
    WinPlatformShutdown();
}

} // namespace
