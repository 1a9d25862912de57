#pragma once
// The window calls the engine makes, over SDL2: one top-level window with a
// window procedure, a message queue that SDL's events feed as (message,
// wParam, lParam) with the platform's numbers, the asynchronous key state with
// key presses latched between two reads, the cursor, the clipboard, the
// desktop gamma ramp and message boxes.
//
// Without a display the layer runs headless: SDL's offscreen video and the
// dummy audio driver, and message boxes become lines on stderr.

#include "platform/win32/win_clipboard.h"
#include "platform/win32/win_messages.h"
#include "platform/win32/win_types.h"

#include <cstdint>
#include <string>

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

// WM_COPYDATA's lParam points at one.
struct COPYDATASTRUCT
{
    uintptr_t dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};

struct WNDCLASSA
{
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    const char* lpszClassName = nullptr;
};

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_SWAPBUTTON = 23;

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_SYSTEMMODAL = 0x1000;

// Starts SDL's video (offscreen and dummy audio when there is no display).
// False, with a line on stderr, when SDL cannot start.
bool WinPlatformInit();
void WinPlatformShutdown();
// True when no DISPLAY or WAYLAND_DISPLAY is set, or SDL_VIDEODRIVER says
// "offscreen" or "dummy".
bool IsHeadless();

BOOL RegisterClassA(const WNDCLASSA* windowClass);
// One window per process. The procedure receives WM_CREATE before this
// returns; a visible window is then activated (WM_ACTIVATE is posted), as a
// desktop gives a new window the focus.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height);
// Sends WM_DESTROY, then the window is gone.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
// SM_CXSCREEN and SM_CYSCREEN give the desktop: the display's, or headless
// the stand-in below.
int GetSystemMetrics(int index);

// Without a display the desktop is a stand-in: 1920 x 1080 (SDL's offscreen
// driver reports 1024 x 768, which would cut every larger window), grown on
// each side to hold every size offered here, so that the screen size the
// settings or a tool ask is never cut to it. With a display the call changes
// nothing. Sides outside 1 to 16384 are not taken. WinPlatformShutdown
// forgets what was offered.
void OfferHeadlessDesktop(int width, int height);
// The headless stand-in as it stands (also when a display is present).
void GetHeadlessDesktop(int& width, int& height);

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Takes waiting SDL events and signals into the queue first. The window
// filter is not used; the range filter is not supported (pass 0, 0).
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlag);
// Key-downs of keys without a text (Escape, Return, Backspace, Tab) post
// their WM_CHAR; the others come from the text input.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);

// Confines the cursor to the window while set.
void ClipCursorToWindowRect(HWND window, bool confine);

// Bit 15: the key is down or went down since the last read of it; bit 0: it
// went down since the last read.
int16_t GetAsyncKeyState(int32_t virtualKey);
// Client coordinates of the main window (screen = client in this layer).
BOOL GetCursorPos(POINT* point);
// Whether the cursor has come over the window and not left it since.
bool IsCursorInWindow();
// The virtual key of an SDL key code, 0 for keys without one.
uint32_t VirtualKeyFromSdlKey(int32_t sdlKey);

// Headless, or when no dialog can open: "<caption>: <text>" on stderr.
// Shown through the message-box host (SDL's dialogs unless replaced); the
// call returns when the player has closed the box.
int MessageBoxA(HWND window, const char* text, const char* caption, UINT type);

// Where message boxes go: canShow tells whether a box can open at all (SDL's
// host: not headless), show opens one and waits for its answer (0 when it
// could not open). Tests put a recording host in its place.
struct MessageBoxHost
{
    bool (*canShow)() = nullptr;
    int (*show)(HWND window, const char* text, const char* caption, UINT type) = nullptr;
};
// The host in use; null restores SDL's. Returns the one replaced.
const MessageBoxHost* SetMessageBoxHost(const MessageBoxHost* host);
// Whether MessageBoxA would open a box now (false headless).
bool CanShowMessageBox();

// The clipboard (platform/win32/win_clipboard.h): SDL's while SDL runs with
// a display.

// The desktop gamma ramp: 3 x 256 entries (red, green, blue). Reads the
// identity ramp when the display has none.
BOOL GetDeviceGammaRamp(uint16_t ramp[768]);
BOOL SetDeviceGammaRamp(const uint16_t ramp[768]);
// Puts back the ramp read first, when the process changed it. For the crash
// handler: no allocation, no lock.
void RestoreDeviceGammaRamp();
// The ramp of a gamma value: 0.5 is neutral, smaller values darken, larger
// ones brighten.
void BuildGammaRamp(float gamma, uint16_t ramp[256]);

// SIGINT posts WM_CLOSE to the window (a desktop's close button); SIGTERM
// posts WM_ZP_TERMINATE (close without the question). Installed first thing:
// a signal that comes before the window is kept until the window exists.
void InstallCloseSignals();
// Blocks SIGINT and SIGTERM until InstallCloseSignals takes them: called by
// the program before its static initialisers run, so that a close request
// made during them waits instead of killing the process where it stands.
void HoldCloseSignals();
// True once SIGTERM has arrived: long work outside the message loop (the
// start-up's shader compiles) stops early so that the run ends in order.
bool TerminateRequested();

// Bitmaps for the splash: a BMP file, painted once into the window.
struct WinBitmap;
WinBitmap* LoadBitmapFile(const char* path);
void DeleteBitmap(WinBitmap* bitmap);
void GetBitmapSize(const WinBitmap* bitmap, int& width, int& height);
// Stretches the source rectangle of the bitmap onto the destination
// rectangle of the window's client area.
BOOL StretchBitmapToWindow(HWND window, const WinBitmap* bitmap, const RECT& destination, const RECT& source);

// Window style and placement, the cursor's display count and position, and
// the conversions between client and screen coordinates (one and the same in
// this layer: the cursor is read in client coordinates).
constexpr int GWL_STYLE = -16;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

// GWL_STYLE only: a caption gives the window a frame. Returns the previous
// style, 0 for another index or no window.
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG GetWindowLongA(HWND window, int index);
// insertAfter HWND_TOPMOST / HWND_NOTOPMOST keeps the window above others or
// not; SWP_NOMOVE and SWP_NOSIZE keep position and size.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Raises (show) or lowers the display count and returns the new count; the
// cursor is visible while the count is at least 0.
int ShowCursor(BOOL show);
// Moves the cursor to a point of the main window's client area.
BOOL SetCursorPos(int x, int y);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

// Whether the windows made from now on can carry a GL context (they can from
// the start, and again after WinPlatformShutdown). A program that draws only
// through the null device makes plain windows and never loads the GL driver,
// which costs more to load than such a program's whole work.
void SetWindowsUseGl(bool useGl);

// The GL back end draws into the window (created with SDL_WINDOW_OPENGL):
// splash bitmaps go through its painter, and its context of the window must
// go before the window does. Without hooks bitmaps are blitted through SDL's
// window surface.
struct WindowGlHooks
{
    BOOL (*paintBitmap)(HWND window, const WinBitmap* bitmap, const RECT& destination, const RECT& source) = nullptr;
    void (*windowClosing)(HWND window) = nullptr;
};
void SetWindowGlHooks(const WindowGlHooks& hooks);

// The SDL objects behind a window and a bitmap, for the GL glue.
struct SDL_Window;
struct SDL_Surface;
SDL_Window* GetSdlWindow(HWND window);
SDL_Surface* GetBitmapSurface(const WinBitmap* bitmap);
