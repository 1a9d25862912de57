#pragma once
// The process: start-up, the main window and its procedure, the main loop
// with the nested pump, the quit question, the ordered shutdown and the
// restart.

#include "kernel/zp_globals.h"
#include "platform/window/win_window.h"

#include <cstdint>

struct StartParams;
class WindowExtension;

// The process flags beyond those the kernel reads (zp_globals.h).
struct ProcessState
{
    bool quickExit = false;
    bool fullScreen = false;
    bool borderless = false;
    bool centreWindow = false;
    bool startRequest = false;
    bool closeConfirmed = false;
    bool quitSeen = false;
    bool closeSeen = false;
    bool outsideNestedPump = true;
    // The mods and maps are loaded: text folders are listed through them.
    bool modsLoaded = false;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    HWND window = nullptr;
};
ProcessState& GetProcessState();

// The window size for the settings: borderless when the requested client
// size is the desktop's and the frame is not kept; full screen and borderless
// windows take the desktop size.
struct WindowGeometry
{
    int32_t width = 0;
    int32_t height = 0;
    bool borderless = false;
};
WindowGeometry ComputeWindowGeometry(int32_t desktopWidth, int32_t desktopHeight, int32_t requestedWidth,
                                     int32_t requestedHeight, bool fullScreen, bool keepFrame, bool objectViewer);
// Where CentreMainWindow puts the window.
POINT ComputeWindowPosition(int32_t desktopWidth, int32_t desktopHeight, int32_t width, int32_t height,
                            bool fullScreen, bool borderless, bool centre);
// The splash: 84% of the client height, full width, vertically centred; the
// source keeps the bitmap's height and takes a centred part of its width.
void ComputeSplashRects(int32_t clientWidth, int32_t clientHeight, int32_t bitmapWidth, int32_t bitmapHeight,
                        RECT& destination, RECT& source);

// Fills every subsystem's hook record (crash, kernel, files, graphics, hex
// map, the quest scripts' error box, the game's restart request) with the
// process's functions, once, before anything else runs.
void InstallSubsystemHooks();
// Start-up, main loop and shutdown; the loop's exit code, or 0 when start-up
// stopped early.
int RunGame();
// The whole process after the command line was read: start lock, RunGame,
// pending moves, restart. The process's exit code.
int WinMain(int argc, char** argv);

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The main loop; returns the exit code of the WM_QUIT it took (0 otherwise).
int RunMainLoop();
// Drains the queue during long loads; WM_QUIT and WM_CLOSE become flags.
void PumpMessages();
void RequestQuit();
void OnQuitConfirmed(int32_t button);
// Remembers a restart (flag true) with its arguments and closes the window
// without the question.
void RequestRestart(bool restart, int32_t argumentCount, const char* const* arguments);
// Replaces the process by a new start with the restart arguments; returns
// only when that fails.
void RestartProcess();
void ShutdownGame();
// Deletes the object viewer's window extension after shutdown.
void ReleaseWindowExtension();
// Confines the cursor to a full-screen or borderless window while active.
void ClipCursorToWindow();
int32_t GetMinFrameTime();
