/*
 * Carries a Win32-style window, message queue, key state, gamma ramp and message box on SDL, with
 * one window at a time. WinPlatformInit and RegisterClassA must have succeeded before
 * CreateWindowExA. From then on PeekMessageA does the driving: it turns SDL events and caught
 * signals into queued messages, lets waiting start requests be served and hands out the front of
 * the queue, and DispatchMessageA passes a message to the window procedure. SDL's key and cursor
 * changes are taken in during that pumping, so GetAsyncKeyState and GetCursorPos are as fresh as
 * the last PeekMessageA.
 */
#include "platform/window/win_window.h"

#include "platform/window/win_cursor.h"
#include "platform/window/win_instance.h"
#include "platform/window/win_text_input.h"
#include "platform/win32/win_time.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The procedure and class style are copied from the class at creation, so registering the class
// again does not change a living window. width and height hold the size last asked for;
// GetClientRect asks SDL for the real one.
struct WinWindow
{
    SDL_Window* sdl = nullptr;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    int width = 0;
    int height = 0;
};

// Owns its surface from LoadBitmapFile until DeleteBitmap.
struct WinBitmap
{
    SDL_Surface* surface = nullptr;
};

namespace {

std::map<std::string, WNDCLASSA> s_classes;
// Unguarded, so it belongs to the thread that pumps. The signal handler sets atomic flags instead
// of pushing here.
std::deque<MSG> s_queue;
// The one window, or null. IsWindow compares handles with it, so it decides which handles count as
// valid.
HWND s_window = nullptr;
bool s_sdlStarted = false;
bool s_glDriverKept = false;
bool s_headless = false;
// The headless desktop: a common one, grown by the sizes offered.
constexpr int kHeadlessDesktopWidth = 1920;
constexpr int kHeadlessDesktopHeight = 1080;
constexpr int kLargestOfferedSide = 16384;
int s_offeredWidth = 0;
int s_offeredHeight = 0;

// Key state: down now, and went down since the last read.
bool s_keyDown[256];
bool s_keyLatched[256];
int32_t s_cursorX = 0;
int32_t s_cursorY = 0;
// The cursor came over the window (a motion or a button there) and has not
// left it since; before that s_cursorX, s_cursorY say nothing.
bool s_cursorInWindow = false;

// Three runs of 256 entries: red, green, blue.
uint16_t s_savedRamp[768];
bool s_rampSaved = false;
std::atomic<bool> s_rampChanged{false};

WindowGlHooks s_glHooks;
bool s_windowsUseGl = true;

// One flag per signal: several SIGINTs between two pumps become a single WM_CLOSE.
std::atomic<int> s_sigint{0};
std::atomic<int> s_sigterm{0};
// Set by SIGTERM and never cleared: the process is ending.
std::atomic<int> s_terminating{0};

// Last click for the double-click messages (class style CS_DBLCLKS).
uint32_t s_lastClickButton = 0;
uint32_t s_lastClickTime = 0;
constexpr uint32_t kDoubleClickMs = 500;

// The 16-bit casts keep a negative x from flooding the high half: x = -5, y = 10 give 0x000AFFFB.
LPARAM MakeLParam(int32_t low, int32_t high)
{
    return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

// With no window the message carries a null hwnd, and DispatchMessageA lets it fall.
void Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    s_queue.push_back(MSG{s_window, message, wParam, lParam, GetTickCount()});
}

// Reads the key table, so a button event has to go through SetKey first for its own flag to be
// right in its message.
WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    if (s_keyDown[VK_LBUTTON])
        flags |= MK_LBUTTON;
    if (s_keyDown[VK_RBUTTON])
        flags |= MK_RBUTTON;
    if (s_keyDown[VK_MBUTTON])
        flags |= MK_MBUTTON;
    if (s_keyDown[VK_SHIFT])
        flags |= MK_SHIFT;
    if (s_keyDown[VK_CONTROL])
        flags |= MK_CONTROL;
    return flags;
}

// A release clears the down state but leaves the latch, which GetAsyncKeyState clears when it
// reads the key.
void SetKey(uint32_t vk, bool down)
{
    if (vk == 0 || vk > 255)
        return;
    s_keyDown[vk] = down;
    if (down)
        s_keyLatched[vk] = true;
}

// Left and right modifier keys also count as the generic one.
uint32_t GenericModifier(uint32_t vk)
{
    switch (vk)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return 0;
    }
}

// Posts one key message per SDL event, with the generic code for a left or right modifier, while
// the key table records both codes. Keys without a virtual key code are dropped.
void OnKey(const SDL_KeyboardEvent& key)
{
    uint32_t vk = VirtualKeyFromSdlKey(key.keysym.sym);
    if (vk == 0)
        return;
    bool down = key.type == SDL_KEYDOWN;
    // Has to be read before SetKey overwrites it: it tells a repeat from a first press.
    bool wasDown = s_keyDown[vk];
    SetKey(vk, down);
    if (uint32_t generic = GenericModifier(vk))
    {
        SetKey(generic, down);
        vk = generic;
    }
    // Alt, a key pressed with Alt held, and F10 go out as WM_SYSKEY messages, as on Windows.
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU || vk == VK_F10;
    // Bit 0 is a repeat count of 1 and bits 16 to 23 hold SDL's scancode number, not a PC
    // keyboard's. For the A key (scancode 4) a press gives 0x00040001, a repeat 0x40040001 and a
    // release 0xC0040001.
    uint32_t lParam = 1u | (uint32_t(key.keysym.scancode & 0xFF) << 16);
    if (wasDown)
        lParam |= 1u << 30;
    if (!down)
        lParam |= (1u << 30) | (1u << 31);
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    Post(message, vk, LPARAM(lParam));
    // Text input gives no text for Ctrl with a letter: the key-down brings the
    // control character a desktop posts (Ctrl+C 0x03, Ctrl+V 0x16), decided by
    // the keys held when the key went down.
    if (down && !alt && ((key.keysym.mod & KMOD_CTRL) != 0 || s_keyDown[VK_CONTROL]))
        if (uint32_t control = ControlCharOfKey(vk))
            Post(WM_CHAR, control, LPARAM(lParam));
}

void OnMouseButton(const SDL_MouseButtonEvent& button)
{
    uint32_t vk = 0;
    UINT downMessage = 0;
    if (button.button == SDL_BUTTON_LEFT)
    {
        vk = VK_LBUTTON;
        downMessage = WM_LBUTTONDOWN;
    }
    else if (button.button == SDL_BUTTON_RIGHT)
    {
        vk = VK_RBUTTON;
        downMessage = WM_RBUTTONDOWN;
    }
    else if (button.button == SDL_BUTTON_MIDDLE)
    {
        vk = VK_MBUTTON;
        downMessage = WM_MBUTTONDOWN;
    }
    else
        return;
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    s_cursorX = button.x;
    s_cursorY = button.y;
    s_cursorInWindow = true;
    SetKey(vk, down);
    // The Win32 numbers run down, up, double-click for each button: 0x201, 0x202 and 0x203 for the
    // left one. Hence + 1 here and + 2 for the double click.
    UINT message = down ? downMessage : downMessage + 1;
    if (down && s_window && (s_window->classStyle & CS_DBLCLKS))
    {
        uint32_t now = button.timestamp;
        // The unsigned difference stays right when the millisecond counter wraps.
        if (s_lastClickButton == vk && now - s_lastClickTime <= kDoubleClickMs)
        {
            message = downMessage + 2;
            // Forgetting the pair makes a third quick click start afresh: clicks at 1000, 1400 and
            // 1700 ms give down, double-click, down.
            s_lastClickButton = 0;
        }
        else
        {
            s_lastClickButton = vk;
            s_lastClickTime = now;
        }
    }
    Post(message, MouseKeyFlags(), MakeLParam(button.x, button.y));
}

// One event can hold several characters, for example an IME result; they become one WM_CHAR
// apiece, in order, with a repeat count of 1.
void OnTextInput(const SDL_TextInputEvent& text)
{
    std::vector<uint32_t> codes;
    TextInputToChars(text.text, std::strlen(text.text), codes);
    for (uint32_t code : codes)
        Post(WM_CHAR, code, 1);
}

// Quit and close events just ask: they become WM_CLOSE, and the window procedure decides.
// DefWindowProcA answers it by destroying the window.
void TranslateSdlEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        Post(WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            Post(WM_ACTIVATE, WA_ACTIVE, 0);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        {
            // Headless there is no other window to take the focus.
            if (!s_headless)
                Post(WM_ACTIVATE, WA_INACTIVE, 0);
        }
        else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            Post(WM_CLOSE, 0, 0);
        else if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            s_cursorInWindow = false;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(event.key);
        break;
    case SDL_TEXTINPUT:
        OnTextInput(event.text);
        break;
    case SDL_MOUSEMOTION:
        s_cursorX = event.motion.x;
        s_cursorY = event.motion.y;
        s_cursorInWindow = true;
        ApplyClassCursor();
        Post(WM_MOUSEMOVE, MouseKeyFlags(), MakeLParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL:
    {
        // One notch towards the user (y = -1) is -120, which stands as 0xFF88 in the high half of
        // wParam. A flipped wheel reports the opposite sign and is turned back.
        int32_t delta = event.wheel.y * WHEEL_DELTA;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        Post(WM_MOUSEWHEEL, WPARAM((uint32_t(uint16_t(int16_t(delta))) << 16) | MouseKeyFlags()),
             MakeLParam(s_cursorX, s_cursorY));
        break;
    }
    default:
        break;
    }
}

void TakeSignals()
{
    // A signal of the start-up waits for the window it closes.
    if (!s_window)
        return;
    // exchange takes the flag and clears it in one step, so a signal arriving meanwhile is kept
    // for the next pump.
    if (s_sigterm.exchange(0))
        Post(WM_ZP_TERMINATE, 0, 0);
    if (s_sigint.exchange(0))
        Post(WM_CLOSE, 0, 0);
}

// Runs on each PeekMessageA. A start request completed here reaches the window procedure directly,
// ahead of the messages this pump has just queued.
void PumpSources()
{
    if (s_sdlStarted)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            TranslateSdlEvent(event);
    }
    TakeSignals();
    PollStartRequests(s_window);
    StepCursorAnimation();
}

// Runs in signal context, where touching the queue or SDL is not allowed, so it just stores flags.
// TakeSignals turns them into messages later; s_terminating can be read even before there is a
// window.
extern "C" void OnCloseSignal(int signal)
{
    if (signal == SIGTERM)
    {
        s_sigterm.store(1);
        s_terminating.store(1);
    }
    else
        s_sigint.store(1);
}

} // namespace

// Looks at the environment alone, so it works before SDL is started. An empty display variable
// counts as unset, and a video driver other than the two named does not settle the question.
bool IsHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!display || !*display) && (!wayland || !*wayland);
}

// Declared early because WinPlatformInit puts both into the clipboard table.
static bool SdlSetClipboard(const char* text);
static bool SdlGetClipboard(std::string& text);

bool WinPlatformInit()
{
    if (s_sdlStarted)
        return true;
    s_headless = IsHeadless();
    if (s_headless)
    {
        // Has to precede SDL_Init, which picks its driver from the environment. The final 0 keeps
        // a value the user has set.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // The program handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without the GL painter the splash goes through the window's own
    // framebuffer, never through an SDL renderer of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    s_sdlStarted = true;
    // Static because its address is handed out and has to outlive this call.
    static const ClipboardBackend desktop{SdlSetClipboard, SdlGetClipboard};
    if (!s_headless)
        SetClipboardBackend(&desktop);
    return true;
}

// The window goes first, while SDL still runs, and the cursors are released before SDL_Quit.
// Clearing the queue also discards a WM_QUIT posted during WM_DESTROY. Registered classes stay, so
// a later WinPlatformInit can go straight on to a window.
void WinPlatformShutdown()
{
    if (s_window)
        DestroyWindow(s_window);
    s_queue.clear();
    ReleaseSdlCursors();
    SetClipboardBackend(nullptr);
    if (s_sdlStarted)
        SDL_Quit();
    s_sdlStarted = false;
    s_glDriverKept = false;
    s_windowsUseGl = true;
    s_offeredWidth = 0;
    s_offeredHeight = 0;
    std::memset(s_keyDown, 0, sizeof s_keyDown);
    std::memset(s_keyLatched, 0, sizeof s_keyLatched);
}

BOOL RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return FALSE;
    // A class registered again under the same name replaces the old one. The name is copied as the
    // key, but pointers inside the structure still refer to the caller's data.
    s_classes[windowClass->lpszClassName] = *windowClass;
    return TRUE;
}

// Read when a window is created, so a window already open keeps its kind. WinPlatformShutdown sets
// it back to true.
void SetWindowsUseGl(bool useGl) { s_windowsUseGl = useGl; }

namespace {

// The device draws with GL 3.3 core straight into the window when its back
// buffer has the window's size (the usual 32-bit colour with a 24-bit depth
// and 8-bit stencil buffer), else into framebuffer objects it copies to the
// window.
void SetGlWindowAttributes(uint32_t& flags)
{
    // The attributes have to be set before SDL_CreateWindow, which chooses the window's pixel
    // format from them.
    flags |= SDL_WINDOW_OPENGL;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

} // namespace

// Null when a window already exists, SDL is not started, the class is unknown or SDL cannot make
// the window. The procedure's answer to WM_CREATE is not looked at.
HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height)
{
    if (!className || s_window || !s_sdlStarted)
        return nullptr;
    auto found = s_classes.find(className);
    if (found == s_classes.end())
        return nullptr;
    uint32_t flags = (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!(style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    if (s_windowsUseGl)
        SetGlWindowAttributes(flags);
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    if (!sdl)
    {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return nullptr;
    }
    // Once a GL window was made, the GL driver stays loaded for the rest of the
    // process (until SDL stops): later windows and devices find it loaded, and
    // what the driver keeps for the process stays where it can be named.
    if (s_windowsUseGl && !s_glDriverKept)
        s_glDriverKept = SDL_GL_LoadLibrary(nullptr) == 0;
    HWND window = new WinWindow;
    window->sdl = sdl;
    window->proc = found->second.lpfnWndProc;
    window->classStyle = found->second.style;
    window->width = width;
    window->height = height;
    // Set before WM_CREATE so that the procedure can already use calls that test IsWindow.
    s_window = window;
    window->proc(window, WM_CREATE, 0, 0);
    // A visible window starts out active without waiting for a focus event.
    if (style & WS_VISIBLE)
        Post(WM_ACTIVATE, WA_ACTIVE, 0);
    // Makes SDL send the text events that OnTextInput turns into WM_CHAR.
    SDL_StartTextInput();
    return window;
}

// The order matters: the procedure gets WM_DESTROY while the window is still whole, the gamma ramp
// is put back while there is a window to set it on, and the GL hook runs before SDL takes the
// window away.
BOOL DestroyWindow(HWND window)
{
    if (!window || window != s_window)
        return FALSE;
    window->proc(window, WM_DESTROY, 0, 0);
    if (s_rampChanged.load())
        RestoreDeviceGammaRamp();
    if (s_glHooks.windowClosing)
        s_glHooks.windowClosing(window);
    SDL_DestroyWindow(window->sdl);
    // Messages still queued for it go nowhere; WM_QUIT stays.
    for (MSG& msg : s_queue)
        if (msg.hwnd == window)
            msg.hwnd = nullptr;
    s_window = nullptr;
    delete window;
    return TRUE;
}

// Compares addresses without reading the object, so a handle whose window is gone can still be
// asked about.
BOOL IsWindow(HWND window)
{
    return window && window == s_window;
}

// Tells the window procedure nothing: no size or move message is posted.
BOOL MoveWindow(HWND window, int x, int y, int width, int height)
{
    if (!IsWindow(window))
        return FALSE;
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, width, height);
    window->width = width;
    window->height = height;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!IsWindow(window) || !rect)
        return FALSE;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

// Covers the client area without the desktop's frame. At (100, 50) with 800 x 600 the result is
// {100, 50, 900, 650}.
BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (!IsWindow(window) || !rect)
        return FALSE;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = RECT{x, y, x + w, y + h};
    return TRUE;
}

namespace {

// After start-up the answer stored by WinPlatformInit holds, so later changes to the environment
// do not alter it.
bool RunsHeadless()
{
    return s_sdlStarted ? s_headless : IsHeadless();
}

} // namespace

// Width and height grow separately: offers of 2560 x 1440 and 1600 x 1600 leave 2560 x 1600. A
// side outside 1 to 16384 is ignored, while the other side still counts.
void OfferHeadlessDesktop(int width, int height)
{
    if (!RunsHeadless())
        return;
    if (width >= 1 && width <= kLargestOfferedSide)
        s_offeredWidth = std::max(s_offeredWidth, width);
    if (height >= 1 && height <= kLargestOfferedSide)
        s_offeredHeight = std::max(s_offeredHeight, height);
}

// 1920 x 1080 is the floor; a smaller offer does not shrink it.
void GetHeadlessDesktop(int& width, int& height)
{
    width = std::max(kHeadlessDesktopWidth, s_offeredWidth);
    height = std::max(kHeadlessDesktopHeight, s_offeredHeight);
}

int GetSystemMetrics(int index)
{
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    {
        SDL_DisplayMode mode;
        if (!RunsHeadless() && s_sdlStarted && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
            mode.h > 0)
            return index == SM_CXSCREEN ? mode.w : mode.h;
        // Headless, or a display SDL cannot read yet: the stand-in.
        int width = 0;
        int height = 0;
        GetHeadlessDesktop(width, height);
        return index == SM_CXSCREEN ? width : height;
    }
    // SDL's window sizes are client sizes: the frame is the desktop's.
    case SM_CYCAPTION:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CYMENU:
        return 0;
    case SM_SWAPBUTTON:
        return 0;
    default:
        return 0;
    }
}

// Posts no WM_QUIT: a procedure that wants the message loop to end on WM_DESTROY has to call
// PostQuitMessage itself.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE && window)
        DestroyWindow(window);
    return 0;
}

// Calls the procedure directly, past the queue, and returns its result. Start requests depend on
// this to have an answer to send back.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(window))
        return 0;
    return window->proc(window, message, wParam, lParam);
}

// A null window is accepted. Such a message can be seen by whoever peeks it, but DispatchMessageA
// delivers it to nobody.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window))
        return FALSE;
    s_queue.push_back(MSG{window, message, wParam, lParam, GetTickCount()});
    return TRUE;
}

// Joins the end of the queue, so messages posted earlier come out first. The exit code travels in
// wParam.
void PostQuitMessage(int exitCode)
{
    s_queue.push_back(MSG{nullptr, WM_QUIT, WPARAM(intptr_t(exitCode)), 0, GetTickCount()});
}

// Pumps first, then looks at the front of the queue; the window and message-range filters are
// ignored. Without PM_REMOVE the message stays and the next call returns it again. WM_QUIT gives
// TRUE like the others, so the caller has to look for it.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlag)
{
    PumpSources();
    if (s_queue.empty())
        return FALSE;
    if (msg)
        *msg = s_queue.front();
    if (removeFlag & PM_REMOVE)
        s_queue.pop_front();
    return TRUE;
}

// These four keys bring no SDL text event, so their WM_CHAR is made here; other characters come
// through OnTextInput or, for Ctrl with a letter, OnKey.
BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    switch (msg->wParam)
    {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_BACK:
    case VK_TAB:
        // At the front, so the character follows its key-down before anything already queued. The
        // caller should have removed the key-down by then.
        s_queue.push_front(MSG{msg->hwnd, WM_CHAR, msg->wParam, msg->lParam, msg->time});
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !IsWindow(msg->hwnd))
        return 0;
    return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void ClipCursorToWindowRect(HWND window, bool confine)
{
    if (IsWindow(window))
        SDL_SetWindowGrab(window->sdl, confine ? SDL_TRUE : SDL_FALSE);
}

// A tap between two reads gives 0x8001 and then 0. A held key gives 0x8001, then 0x8000 until a
// repeat event latches it again.
int16_t GetAsyncKeyState(int32_t virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    // A key that went down and up again between two reads still reads as
    // down once, so short presses are not lost between frames.
    bool latched = s_keyLatched[virtualKey];
    // Reading uses up the latch, so two readers of the same key take the press from each other.
    s_keyLatched[virtualKey] = false;
    int16_t state = 0;
    if (s_keyDown[virtualKey] || latched)
        state = int16_t(0x8000);
    if (latched)
        state = int16_t(state | 1);
    return state;
}

bool IsCursorInWindow()
{
    return s_cursorInWindow;
}

// These are window coordinates, not screen ones. ClientToScreen and ScreenToClient leave points
// unchanged to match.
BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    point->x = s_cursorX;
    point->y = s_cursorY;
    return TRUE;
}

// Maps by the key's symbol, which follows the keyboard layout, not by its position. 0 means no
// counterpart, and OnKey then drops the event.
uint32_t VirtualKeyFromSdlKey(int32_t key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return uint32_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return uint32_t(key);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + uint32_t(key - SDLK_F1);
    // SDL numbers the keypad 1 to 9 and then 0, so 0 falls outside this run and has its own case
    // below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + uint32_t(key - SDLK_KP_1);
    switch (key)
    {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: return VK_RMENU;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_LESS: return VK_OEM_102;
    default: return 0;
    }
}

// Asks the environment rather than s_headless, so an error box can be judged before
// WinPlatformInit has run.
static bool SdlCanShowMessageBox()
{
    return !IsHeadless();
}

static int SdlShowMessageBox(HWND window, const char* text, const char* caption, UINT type)
{
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    // The warning value 0x30 contains the error bit 0x10, so it is compared whole and first;
    // otherwise a warning would show as an error.
    if ((type & MB_ICONWARNING) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (type & MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    SDL_Window* parent = IsWindow(window) ? window->sdl : nullptr;
    // A window that holds the pointer (a full-screen or borderless game)
    // would keep every click from the box: it lets go while the box is open.
    const bool grabbed = parent && SDL_GetWindowGrab(parent);
    if (grabbed)
        SDL_SetWindowGrab(parent, SDL_FALSE);
    // 0 tells MessageBoxA that no box appeared, and it prints the text instead.
    const int answer = SDL_ShowSimpleMessageBox(flags, caption, text, parent) == 0 ? 1 : 0;
    if (grabbed)
        SDL_SetWindowGrab(parent, SDL_TRUE);
    return answer;
}

static const MessageBoxHost s_sdlMessageBoxHost = {&SdlCanShowMessageBox, &SdlShowMessageBox};
static const MessageBoxHost* s_messageBoxHost = &s_sdlMessageBoxHost;

// Null brings the SDL host back, so s_messageBoxHost is not null at any time. The pointer is kept,
// so the host has to outlive its use; the returned one lets the caller restore what was there.
const MessageBoxHost* SetMessageBoxHost(const MessageBoxHost* host)
{
    const MessageBoxHost* previous = s_messageBoxHost;
    s_messageBoxHost = host ? host : &s_sdlMessageBoxHost;
    return previous;
}

bool CanShowMessageBox()
{
    return s_messageBoxHost->canShow && s_messageBoxHost->canShow();
}

// Without a box, or when showing it fails, the text goes to stderr and the result is 1, the same
// as an OK click, so the caller does not wait for anyone.
int MessageBoxA(HWND window, const char* text, const char* caption, UINT type)
{
    const char* shownText = text ? text : "";
    const char* shownCaption = caption ? caption : "Error";
    if (CanShowMessageBox() && s_messageBoxHost->show)
    {
        const int answer = s_messageBoxHost->show(window, shownText, shownCaption, type);
        if (answer != 0)
            return answer;
    }
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    std::fflush(stderr);
    return 1;
}

static bool SdlSetClipboard(const char* text)
{
    return SDL_SetClipboardText(text) == 0;
}

static bool SdlGetClipboard(std::string& text)
{
    char* data = SDL_GetClipboardText();
    if (!data)
        return false;
    // SDL's buffer is copied and then given back with SDL_free, as it came from SDL's allocator.
    // On failure the caller's text is left as it was.
    text = data;
    SDL_free(data);
    return true;
}

BOOL GetDeviceGammaRamp(uint16_t ramp[768])
{
    if (!ramp)
        return FALSE;
    if (IsWindow(s_window) && SDL_GetWindowGammaRamp(s_window->sdl, ramp, ramp + 256, ramp + 512) == 0)
        return TRUE;
    // Without a window, or when SDL cannot read the ramp, a straight line is reported: times 257
    // takes 0 to 0 and 255 to 65535.
    for (int i = 0; i < 256; ++i)
        ramp[i] = ramp[256 + i] = ramp[512 + i] = uint16_t(i * 257);
    return TRUE;
}

BOOL SetDeviceGammaRamp(const uint16_t ramp[768])
{
    if (!ramp || !IsWindow(s_window))
        return FALSE;
    // Saved once, before the first change. A later save would take an already altered ramp for the
    // desktop's own.
    if (!s_rampSaved)
    {
        GetDeviceGammaRamp(s_savedRamp);
        s_rampSaved = true;
    }
    if (SDL_SetWindowGammaRamp(s_window->sdl, ramp, ramp + 256, ramp + 512) != 0)
        return FALSE;
    s_rampChanged.store(true);
    return TRUE;
}

// The exchange makes a second call do nothing, so calling it again after DestroyWindow has
// restored the ramp does no further work.
void RestoreDeviceGammaRamp()
{
    if (!s_rampChanged.exchange(false) || !s_rampSaved || !s_window)
        return;
    SDL_SetWindowGammaRamp(s_window->sdl, s_savedRamp, s_savedRamp + 256, s_savedRamp + 512);
}

// 0.5 is neutral, lower values darken and higher ones brighten. The exponent falls from 2 at 0
// through 1 at 0.5 to 0.5 at 1, without a jump. Entry 128 is 16383 for gamma 0, 32767 for 0.5 and
// 46340 for 1.
void BuildGammaRamp(float gamma, uint16_t ramp[256])
{
    double exponent;
    if (gamma <= 0.5f)
        exponent = gamma <= 0.0f ? 2.0 : (gamma == 0.5f ? 1.0 : 2.0 * (1.0 - gamma));
    else
        exponent = gamma >= 1.0f ? 0.5 : 1.5 - gamma;
    for (int i = 0; i < 256; ++i)
    {
        // Divides by 256, not 255, so the last entry of the neutral ramp is 65279.
        double value = std::pow(i / 256.0, exponent) * 65535.0;
        if (value < 0.0)
            value = 0.0;
        if (value > 65535.0)
            value = 65535.0;
        ramp[i] = uint16_t(value);
    }
}

// Stays true once SIGTERM has come, even after TakeSignals has used up its own flag.
// AcquireStartLock reads it to give up waiting.
bool TerminateRequested()
{
    return s_terminating.load() != 0;
}

void InstallCloseSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    // The handlers go in before the signals are unblocked: a pending one is delivered at once and
    // would otherwise end the process by default. Without SA_RESTART in the flags, many blocking
    // calls return early with EINTR.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Taken even when the starting process had them blocked: one sent before
    // now arrives here.
    sigset_t close;
    sigemptyset(&close);
    sigaddset(&close, SIGINT);
    sigaddset(&close, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &close, nullptr);
}

// The counterpart to InstallCloseSignals: a signal sent while these are blocked stays pending and
// is delivered when that call unblocks it.
void HoldCloseSignals()
{
    sigset_t close;
    sigemptyset(&close);
    sigaddset(&close, SIGINT);
    sigaddset(&close, SIGTERM);
    sigprocmask(SIG_BLOCK, &close, nullptr);
}

// Null when the path is null or SDL cannot load the file. The caller frees the result with
// DeleteBitmap.
WinBitmap* LoadBitmapFile(const char* path)
{
    if (!path)
        return nullptr;
    SDL_Surface* surface = SDL_LoadBMP(path);
    if (!surface)
        return nullptr;
    WinBitmap* bitmap = new WinBitmap;
    bitmap->surface = surface;
    return bitmap;
}

void DeleteBitmap(WinBitmap* bitmap)
{
    if (!bitmap)
        return;
    SDL_FreeSurface(bitmap->surface);
    delete bitmap;
}

void GetBitmapSize(const WinBitmap* bitmap, int& width, int& height)
{
    width = bitmap ? bitmap->surface->w : 0;
    height = bitmap ? bitmap->surface->h : 0;
}

// The paint hook, when set, does the whole job. Otherwise SDL scales on the CPU into the window's
// own surface, which cannot be mixed with GL drawing on the same window.
BOOL StretchBitmapToWindow(HWND window, const WinBitmap* bitmap, const RECT& destination, const RECT& source)
{
    if (!IsWindow(window) || !bitmap)
        return FALSE;
    if (s_glHooks.paintBitmap)
        return s_glHooks.paintBitmap(window, bitmap, destination, source);
    SDL_Surface* target = SDL_GetWindowSurface(window->sdl);
    if (!target)
        return FALSE;
    // Blackens what the destination rectangle leaves uncovered.
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    // RECT holds edges and SDL_Rect a size: {10, 20, 110, 70} becomes 100 x 50 at (10, 20).
    SDL_Rect from{source.left, source.top, source.right - source.left, source.bottom - source.top};
    SDL_Rect to{destination.left, destination.top, destination.right - destination.left,
                destination.bottom - destination.top};
    if (SDL_BlitScaled(bitmap->surface, &from, target, &to) != 0)
        return FALSE;
    return SDL_UpdateWindowSurface(window->sdl) == 0;
}

// ---------------------------------------------------------------------------
// Style, placement and cursor

namespace {

LONG s_windowStyle = 0;
int s_cursorDisplayCount = 0;

} // namespace

// Just the caption bits reach SDL; the rest of the value is stored for GetWindowLongA. A return of
// 0 can mean failure or a previous style of 0.
LONG SetWindowLongA(HWND window, int index, LONG value)
{
    if (!IsWindow(window) || index != GWL_STYLE)
        return 0;
    LONG previous = s_windowStyle;
    s_windowStyle = value;
    SDL_SetWindowBordered(window->sdl, (DWORD(value) & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    return previous;
}

LONG GetWindowLongA(HWND window, int index)
{
    return IsWindow(window) && index == GWL_STYLE ? s_windowStyle : 0;
}

// Of the stacking choices, only topmost and not topmost have an effect; other insertAfter values
// are passed over. Position and size change unless their flag forbids it.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    if (!IsWindow(window))
        return FALSE;
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
        SDL_SetWindowAlwaysOnTop(window->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(window->sdl, x, y);
    if (!(flags & SWP_NOSIZE))
    {
        SDL_SetWindowSize(window->sdl, width, height);
        window->width = width;
        window->height = height;
    }
    return TRUE;
}

// A counter, not a switch: after two hides (-1, -2) one show gives -1 and the cursor stays hidden;
// the next gives 0 and it appears. Before SDL starts the calls are just counted.
int ShowCursor(BOOL show)
{
    s_cursorDisplayCount += show ? 1 : -1;
    if (s_sdlStarted)
        SDL_ShowCursor(s_cursorDisplayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s_cursorDisplayCount;
}

BOOL SetCursorPos(int x, int y)
{
    // Stored at once so that GetCursorPos agrees before SDL reports the motion. Headless this is
    // the whole effect.
    s_cursorX = x;
    s_cursorY = y;
    if (IsWindow(s_window) && !s_headless)
        SDL_WarpMouseInWindow(s_window->sdl, x, y);
    return TRUE;
}

// Checks its arguments and leaves the point alone, because cursor positions here are already
// relative to the window.
BOOL ClientToScreen(HWND window, POINT* point)
{
    return IsWindow(window) && point ? TRUE : FALSE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    return IsWindow(window) && point ? TRUE : FALSE;
}

void SetWindowGlHooks(const WindowGlHooks& hooks)
{
    s_glHooks = hooks;
}

// The SDL window stays owned here; the pointer is good until DestroyWindow.
SDL_Window* GetSdlWindow(HWND window)
{
    return IsWindow(window) ? window->sdl : nullptr;
}

// Lends the surface; DeleteBitmap ends its life.
SDL_Surface* GetBitmapSurface(const WinBitmap* bitmap)
{
    return bitmap ? bitmap->surface : nullptr;
}
