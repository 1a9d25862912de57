// The window procedure, the main loop, the nested pump, the quit question and
// the restart.

#include "main/zp_startup.h"

#include "graphics/zp_fps_meter.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_diagnostics.h"
#include "kernel/zp_frame_timer.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_start_params.h"
#include "kernel/zp_viewer_mode.h"
#include "platform/automation/open_automate.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_time.h"

#include <string>
#include <vector>

namespace {

// Gate for keyboard and wheel input in MainWindowProc: what PumpMessages dispatches while it runs
// does not reach the GUI through these cases.
bool IsActiveOutsidePump()
{
    return g_processFlags.windowActive && GetProcessState().outsideNestedPump;
}

void DestroyMainWindow()
{
    ProcessState& state = GetProcessState();
    // The handle is taken out of the state and the kernel is told before the window goes, so code
    // that runs on WM_DESTROY finds no window, and a second call has nothing to destroy.
    // WM_DESTROY then posts the quit message that ends RunMainLoop.
    HWND window = state.window;
    state.window = nullptr;
    if (g_kernel)
        g_kernel->SetWindow(nullptr);
    if (window)
        DestroyWindow(window);
}

// "Single" or "Hotseat" from another process, as the start mode of the next
// frame.
LRESULT OnCopyData(LPARAM lParam)
{
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || !g_kernel)
        return 0;
    const char* name = nullptr;
    if (data->dwData == 1)
        name = "Single";
    else if (data->dwData == 2)
        name = "Hotseat";
    else
        return 0;
    std::string text;
    // The sender's text is taken by its byte count, as it need not end in a zero; without data the
    // argument is empty.
    if (data->lpData && data->cbData)
        text.assign(static_cast<const char*>(data->lpData), data->cbData);
    g_kernel->SetStringVar("sMRVStartMode", name);
    g_kernel->SetStringVar("sMRVStartModeArg", text.c_str());
    GetProcessState().startRequest = true;
    LogTrace("Start request: %s \"%s\"", name, EscapeForLog(text.data(), text.size()).GetText());
    return 1;
}

// One frame of the main loop, after the message queue ran empty; false
// when a benchmark run ended.
bool RunFrame(DWORD& lastFrameTime)
{
    ProcessState& state = GetProcessState();
    DiagMainLoopTick();
    // The game core's restart into a requested start mode joins here with
    // the core; until then a start request waits.
    if (OpenAutomateIsRunning() && OpenAutomateBenchmarkStep(g_kernel ? g_kernel->GetTimeStep() : 0.0f))
        return false;
    // The icon blink joins here with the network game.
    if (g_kernel)
        g_kernel->GetFrameTimer().Update();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32. A minimum of 0 never waits.
    while (GetTickCount() - lastFrameTime < DWORD(GetMinFrameTime()))
        Sleep(1);
    lastFrameTime = GetTickCount();
    // An inactive window without background execution gets no input poll and no kernel step; the
    // short sleep keeps the idle loop from spinning. True keeps the main loop going.
    if (!g_processFlags.framesRunning && !g_processFlags.backgroundExecution)
    {
        Sleep(1);
        return true;
    }
    if (g_input)
        g_input->Poll();
    if (g_kernel && !g_kernel->Process())
    {
        // A kernel step that returns false ends the run, so the close is marked as confirmed first
        // and WM_CLOSE destroys the window without going through RequestQuit.
        state.closeConfirmed = true;
        SendMessageA(state.window, WM_CLOSE, 0, 0);
    }
    FpsMeterUpdate();
    // The typed character and the wheel delta were set while messages were handled, before this
    // frame. They are cleared after the kernel's step so that the next frame does not see them
    // again.
    if (g_processFlags.framesRunning && g_processFlags.windowActive && g_input)
    {
        g_input->SetTypedChar(0);
        g_input->SetWheel(0);
    }
    return true;
}

} // namespace

void ClipCursorToWindow()
{
    ProcessState& state = GetProcessState();
    bool confine = (state.fullScreen || state.borderless) && g_processFlags.windowActive;
    ClipCursorToWindowRect(state.window, confine);
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ProcessState& state = GetProcessState();
    // The window extension and the kernel see a message before the switch below does, but not
    // while PumpMessages runs, when the caller may be in the middle of loading.
    if (state.outsideNestedPump)
    {
        if (g_windowExtension)
            g_windowExtension->OnWindowMessage(window, message, wParam, lParam);
        if (g_kernel)
            g_kernel->OnWindowMessage(message, wParam, lParam);
    }
    switch (message)
    {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_ACTIVATE:
    {
        // The low word of wParam is the activation state, 0 meaning inactive; the high word tells
        // whether the window is minimised and is masked off.
        bool active = (wParam & 0xFFFF) != 0;
        g_processFlags.windowActive = active;
        g_processFlags.framesRunning = active;
        if (g_kernel)
            g_kernel->SetActive(active);
        // Must follow the change of windowActive, which decides whether the cursor is confined.
        ClipCursorToWindow();
        break;
    }
    case WM_CLOSE:
        // PumpMessages keeps a queued WM_CLOSE for the main loop itself; one sent directly during
        // the pump arrives here and is dropped.
        if (!state.outsideNestedPump)
            return 0;
        if (state.closeConfirmed)
            DestroyMainWindow();
        else
            RequestQuit();
        return 0;
    case WM_ZP_TERMINATE:
        // Ends the run without a question. Inside the nested pump the window must outlive the
        // caller, so a WM_CLOSE is posted instead: PumpMessages notes it in closeSeen, and
        // RunMainLoop, finding closeConfirmed set, destroys the window.
        state.closeConfirmed = true;
        if (state.outsideNestedPump)
            DestroyMainWindow();
        else
            PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_COPYDATA:
        return OnCopyData(lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (IsActiveOutsidePump())
        {
            if (g_gui)
                g_gui->ProcessKeyboard(message, wParam);
            if (message == WM_KEYDOWN && wParam == VK_ESCAPE && state.quickExit)
                SendMessageA(window, WM_CLOSE, 0, 0);
        }
        break;
    case WM_CHAR:
        if (IsActiveOutsidePump())
        {
            if (g_input)
                g_input->SetTypedChar(int32_t(wParam));
            if (g_gui)
                g_gui->ProcessKeyboard(WM_CHAR, wParam);
        }
        break;
    case WM_SYSKEYDOWN:
        // Windows delivers F10 as a system key; the GUI gets it as an ordinary key press.
        if (IsActiveOutsidePump() && wParam == VK_F10 && g_gui)
            g_gui->ProcessKeyboard(WM_KEYDOWN, VK_F10);
        break;
    case WM_MOUSEWHEEL:
        // Only the GUI is served here; g_input already got its delta in RunMainLoop, before the
        // dispatch.
        if (IsActiveOutsidePump() && g_gui)
            g_gui->ProcessKeyboard(WM_MOUSEWHEEL, wParam);
        break;
    case WM_CAPTURECHANGED:
        if (state.outsideNestedPump && g_input)
            g_input->SkipNextPoll();
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each pass first settles what a nested pump left behind, then handles one message; a frame runs
// only when the queue is empty. Returns the exit code of WM_QUIT, or 0 after a quit seen by the
// pump or the end of a benchmark.
int RunMainLoop()
{
    ProcessState& state = GetProcessState();
    DWORD lastFrameTime = GetTickCount();
    FpsMeterInit();
    for (;;)
    {
        // A logged-on network service keeps frames running here once it
        // exists.
        if (state.quitSeen)
            return 0;
        if (state.closeSeen)
        {
            // Cleared before acting, so one request is handled once and PumpMessages, which
            // returns early while it is set, can work again.
            state.closeSeen = false;
            if (state.closeConfirmed)
                DestroyMainWindow();
            else
                RequestQuit();
        }
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
                return int(intptr_t(msg.wParam));
            if (msg.message == WM_MOUSEWHEEL && g_processFlags.windowActive && g_input)
            {
                // The delta is the signed high word of wParam: 0xFF88 becomes -120, which an
                // inverted wheel turns into 120.
                int32_t delta = int16_t(uint16_t(msg.wParam >> 16));
                if (g_kernel && g_kernel->GetIntVar("bWheelInversion", nullptr) != 0)
                    delta = -delta;
                g_input->SetWheel(delta);
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!RunFrame(lastFrameTime))
            return 0;
    }
}

// Keeps the window answering during loading, where it is installed as the file service's loading
// hook. Quit and close are only noted here, as acting on them would take the window away from
// under the caller; RunMainLoop acts on them later.
void PumpMessages()
{
    ProcessState& state = GetProcessState();
    // With an end already noted, further messages stay queued until the main loop has dealt with
    // it.
    if (state.quitSeen || state.closeSeen)
        return;
    state.outsideNestedPump = false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // The quit message is now off the queue, so this flag is all that tells RunMainLoop to
            // stop.
            state.quitSeen = true;
            break;
        }
        if (msg.message == WM_CLOSE)
        {
            state.closeSeen = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    state.outsideNestedPump = true;
}

void RequestQuit()
{
    // The game core asks "Msg_Quit" through its message box once it exists;
    // without it the window closes at once.
    DestroyMainWindow();
}

void OnQuitConfirmed(int32_t button)
{
    // Any button other than 1 leaves the window open and the game running.
    if (button == 1)
        DestroyMainWindow();
}

void RequestRestart(bool restart, int32_t argumentCount, const char* const* arguments)
{
    StartParams& params = GetStartParams();
    params.restart = restart;
    // Arguments of an earlier request are dropped, so the list holds just this call's; a null
    // entry becomes an empty string and keeps its position.
    params.restartArguments.RemoveAll();
    for (int32_t i = 0; i < argumentCount; ++i)
        params.restartArguments.Add(CString(arguments && arguments[i] ? arguments[i] : ""));
    ProcessState& state = GetProcessState();
    // Set before the message is sent, because SendMessageA has WM_CLOSE handled before it returns,
    // and the handler reads this flag to skip RequestQuit.
    state.closeConfirmed = true;
    SendMessageA(state.window, WM_CLOSE, 0, 0);
}

void RestartProcess()
{
    // The program file, relative to the working directory (the program
    // folder), started directly: no shell sees the arguments.
    static const char kProgram[] = "./MorvainOreth";
    const StartParams& params = GetStartParams();
    std::vector<std::string> texts;
    texts.push_back(kProgram);
    for (const CString& argument : params.restartArguments)
        texts.push_back(argument.GetText());
    std::vector<char*> argv;
    // Pointers are taken only once texts is complete: adding a string could move the others and
    // leave earlier pointers dangling. One argument "-a" gives "./MorvainOreth", "-a" and the
    // closing null.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    RunInPlace(kProgram, argv.data());
    LogError("Restart: cannot start %s", kProgram);
}
