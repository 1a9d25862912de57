// The credits video screen ("Credits").

#include "game/screens/gmMRVCredits.h"

#include "game/core/gmMRVCore.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_resource_strings.h"

namespace {

constexpr int32_t kVideoEnded = 2;
constexpr float kCreditsFadeSeconds = 0.5f;

} // namespace

float GMMRV_CREDITS_INTERFACE::FadeOpacity(float timer)
{
    if (timer >= kCreditsFadeSeconds)
        return 0.0f;
    if (timer > 0.0f)
        return 1.0f - 2.0f * timer;
    return 1.0f;
}

void GMMRV_CREDITS_INTERFACE::VideoCallback(void* user, int32_t code, const VideoNotification*)
{
    auto* screen = static_cast<GMMRV_CREDITS_INTERFACE*>(user);
    if (screen && screen->isOpen && code == kVideoEnded)
        screen->fadeTimer = kCreditsFadeSeconds;
}

bool GMMRV_CREDITS_INTERFACE::Open()
{
    if (isOpen)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    returnMode = core ? core->gameMode : int32_t(MRV_GAME_MODE_NONE);
    fadeTimer = -1.0f;
    bool found = false;
    const char* setting = g_kernel ? g_kernel->GetStringVar("sCreditsVideo", &found) : nullptr;
    const CString video = found && setting ? setting : "$(Video)\\credits.wmv";
    found = false;
    const int32_t noVideo = g_kernel ? g_kernel->GetIntVar("bNoVideo", &found) : 0;
    if (found)
        g_kernel->SetIntVar("bNoVideo", 0);
    ZP_GRAPHICS* graphics = CoreGraphics();
    const bool started = graphics && graphics->PlayVideoWithCallback(video.GetText(), VideoCallback, this, nullptr);
    if (started && core)
    {
        core->SetGameMode(MRV_GAME_MODE_CREDITS);
        core->worldScene.SetVisible(true);
        core->Sound().StopMusic();
        core->SetCursor(0);
        core->Screens().LockCameraControl();
        cameraHeld = true;
    }
    if (started)
        isOpen = true;
    if (core)
        core->SetCursor(0);
    if (found)
        g_kernel->SetIntVar("bNoVideo", noVideo);
    return started;
}

void GMMRV_CREDITS_INTERFACE::Update()
{
    if (fadeTimer <= 0.0f)
        return;
    if (g_input)
        g_input->ResetPressed();
    GMMRVCORE* core = GMMRVCORE::Get();
    ZP_GRAPHICS* graphics = CoreGraphics();
    if (graphics && !(core && core->Screens().IsInterfaceOpen("MainMenu")))
    {
        graphics->SetLoadingImage(GetResourceString("fade_screen_texture"));
        graphics->DrawLoadingScreen(FadeOpacity(fadeTimer));
    }
    fadeTimer -= g_kernel ? g_kernel->GetTimeStep() : kCreditsFadeSeconds;
    if (fadeTimer <= 0.0f)
    {
        if (core)
            core->Screens().CloseInterface(GetName().GetText());
        else
            Close();
    }
}

void GMMRV_CREDITS_INTERFACE::Close()
{
    if (!isOpen)
        return;
    isOpen = false;
    fadeTimer = -1.0f;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (cameraHeld)
        core->Screens().UnlockCameraControl();
    cameraHeld = false;
    if (returnMode == MRV_GAME_MODE_MAIN_MENU)
        core->gameMode = MRV_GAME_MODE_MAIN_MENU;
    else
        core->SetGameMode(returnMode);
    if (!core->Screens().IsInterfaceOpen("MainMenu"))
        core->Screens().SwitchInterfaceFaded("MainMenu", id);
}

namespace {

GMMRV_CREDITS_INTERFACE s_creditsScreen;
GMMRV_SCREEN_REGISTRATION s_creditsScreenName(s_creditsScreen, "Credits");

} // namespace
