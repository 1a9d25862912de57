#pragma once
// A real window for the tests that need one: the window layer on SDL's
// offscreen driver and one visible popup of a class of its own.

#include "platform/window/win_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

inline LRESULT OffscreenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Starts the window layer on the offscreen driver and opens the window; null
// (with a failed check) when the layer, the class or the window does not
// come. The caller shuts the layer down (WinPlatformShutdown).
inline HWND OpenOffscreenWindow(const char* className, const char* title, int width, int height)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!WinPlatformInit())
    {
        ADD_FAILURE() << "the window layer does not start";
        return nullptr;
    }
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = OffscreenWindowProc;
    windowClass.lpszClassName = className;
    if (!RegisterClassA(&windowClass))
    {
        ADD_FAILURE() << "the window class " << className << " is refused";
        return nullptr;
    }
    return CreateWindowExA(0, className, title, WS_POPUP | WS_VISIBLE, 0, 0, width, height);
}
