// The plain loading screen ("ProgressLoading") and its file-service
// listener.

#include "game/screens/gmMRVProgressLoading.h"

#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

namespace {

constexpr int32_t kProgressFrame = 56000;
constexpr int32_t kProgressBar = 56001;

} // namespace

bool ZPLoadingScreenListener::DrawNow()
{
    if (!g_gui)
        return true;
    const uint32_t counter = g_ioService ? g_ioService->GetLoadCounter() : 0;
    g_gui->SendMessage(&bar, kBarSetPosition, intptr_t(counter), 0);
    if (owner)
    {
        g_gui->SendMessageById(&owner->windows, kProgressFrame, kWindowDraw, 0, 0);
        owner->Update();
    }
    else
        g_gui->SendMessage(&bar, kWindowDraw, 0, 0);
    return true;
}

bool GMMRV_PROGRESS_LOADING_INTERFACE::IsListenerRegistered() const
{
    return g_ioService && g_ioService->GetLoadingScreen() == &listener;
}

void GMMRV_PROGRESS_LOADING_INTERFACE::RegisterListener(const ZPUID& barWindow)
{
    listener.bar = barWindow;
    if (g_ioService)
        g_ioService->SetLoadingScreen(&listener);
    listener.owner = this;
}

void GMMRV_PROGRESS_LOADING_INTERFACE::UnregisterListener()
{
    if (IsListenerRegistered())
        g_ioService->SetLoadingScreen(nullptr);
}

bool GMMRV_PROGRESS_LOADING_INTERFACE::Open()
{
    Close();
    if (!g_gui)
        return true;
    g_gui->LoadLayout(&windows, "system\\MRVScreenLoading.rs", ScreenWindowCallback(*this), nullptr, 0);
    g_gui->FindById(&bar, &windows, kProgressBar);
    RegisterListener(bar);
    g_gui->SendMessage(&bar, kBarSetMaximum, kBarOpenMaximum, 0);
    g_gui->SendMessageById(&windows, kProgressFrame, kWindowDraw, 0, 0);
    Update();
    return true;
}

void GMMRV_PROGRESS_LOADING_INTERFACE::CloseWindows()
{
    if (windows.GetCount() == 0)
        return;
    DestroyWindows(windows);
    isOpen = false;
}

void GMMRV_PROGRESS_LOADING_INTERFACE::Close()
{
    CloseWindows();
    UnregisterListener();
}

int32_t GMMRV_PROGRESS_LOADING_INTERFACE::OnMessage(MESSAGE& message)
{
    const int32_t maximum = message.GetLong();
    if (g_gui)
        g_gui->SendMessage(&bar, kBarSetMaximum, intptr_t(uint32_t(maximum)), 0);
    return 0;
}

namespace {

GMMRV_PROGRESS_LOADING_INTERFACE s_progressLoadingScreen;
GMMRV_SCREEN_REGISTRATION s_progressLoadingScreenName(s_progressLoadingScreen, "ProgressLoading");

} // namespace
