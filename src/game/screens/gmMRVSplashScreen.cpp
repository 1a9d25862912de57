// The arena loading picture ("SplashScreen").

#include "game/screens/gmMRVSplashScreen.h"

#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

bool GMMRV_SPLASH_SCREEN_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    if (g_gui->LoadLayout(&windows, "system\\MRVSplashScreen.rs", nullptr, nullptr, 0) && windows.GetCount() > 0)
        picture = windows[0];
    else
    {
        DestroyWindows(windows);
        RECT screen{};
        g_gui->GetVirtualScreenRect(&screen);
        picture = ZPUID();
        g_gui->CreateWindowByUid(&picture, "zpwndstd", "Splash Screen", 0, int32_t(screen.left), int32_t(screen.top),
                                 int32_t(screen.right - screen.left), int32_t(screen.bottom - screen.top), nullptr);
        g_gui->SendMessage(&picture, 21, 1, 0);
        g_gui->SendMessage(&picture, 45, 1, 0);
        // Closed with the screen: a window left behind would cover the arena.
        windows.Add(picture);
    }
    isOpen = true;
    return true;
}

void GMMRV_SPLASH_SCREEN_INTERFACE::Close()
{
    if (!isOpen)
        return;
    DestroyWindows(windows);
    picture = ZPUID();
    isOpen = false;
}

void GMMRV_SPLASH_SCREEN_INTERFACE::Update()
{
    if (g_gui && !picture.IsNull())
        g_gui->SendMessage(&picture, kWindowDraw, 0, 0);
}

int32_t GMMRV_SPLASH_SCREEN_INTERFACE::OnMessage(MESSAGE& message)
{
    SplashShowPicture shown;
    if (!ReadNotice(message, shown))
        return 0;
    const char* file = shown.file;
    if (g_gui && !picture.IsNull())
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(file ? file : ""), 0);
    return 0;
}

namespace {

GMMRV_SPLASH_SCREEN_INTERFACE s_splashScreen;
GMMRV_SCREEN_REGISTRATION s_splashScreenName(s_splashScreen, "SplashScreen");

} // namespace
