// The mission briefing screen ("BriefingInterface"): a full-screen page in
// place of the world map whose button ends it; ending it while the
// mission's briefing is pending fires "Briefing Complete". Nothing in the
// game hands it a text, a picture or a voice, so its text area stays empty.

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

namespace {

constexpr int32_t kBriefingBackground = 121210;
constexpr int32_t kBriefingText = 121212;
constexpr int32_t kBriefingCloseButton = 121213;

class GMMRV_BRIEFING_INTERFACE;
GMMRV_BRIEFING_INTERFACE* s_briefingScreen = nullptr;

intptr_t BriefingCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value);

class GMMRV_BRIEFING_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_BRIEFING_INTERFACE()
    {
        windowList = &windows;
        s_briefingScreen = this;
    }
    ~GMMRV_BRIEFING_INTERFACE() override
    {
        if (s_briefingScreen == this)
            s_briefingScreen = nullptr;
    }

    bool Open() override
    {
        Shutdown();
        GMMRVCORE* core = GMMRVCORE::Get();
        if (core)
            core->Screens().CloseInterface("WorldMapInterface");
        if (!g_gui || !g_gui->LoadLayout(&windows, "system\\MRVBriefingInterface.rs", BriefingCallback, nullptr, 0) ||
            windows.GetCount() == 0)
        {
            DestroyWindows(windows);
            return false;
        }
        RECT screen{0, 0, 1280, 1024};
        g_gui->GetVirtualScreenRect(&screen);
        ZPUID background;
        g_gui->FindById(&background, &windows, kBriefingBackground);
        g_gui->SendMessage(&background, 107, 1, 0);
        // The picture is twice as wide as high: the part that fits the screen.
        const float picture[4] = {0.0f, 0.0f, float(screen.right - screen.left) / 2048.0f, 1.0f};
        g_gui->SendMessage(&background, 108, reinterpret_cast<intptr_t>(picture), 0);
        ZPUID text;
        g_gui->FindById(&text, &windows, kBriefingText);
        g_gui->SendMessage(&text, 98, 0, 1);
        g_gui->GetClientRect(&text, &textRect);
        g_gui->SetWindowFlagC(&text, 1);
        scrollTop = textRect.top + 1;
        scrollPosition = textRect.bottom - 1;
        isOpen = true;
        return true;
    }

    void Close() override
    {
        Shutdown();
        // Closing a page that is not shown changes neither the mode nor the
        // briefing's state.
        if (!isOpen)
            return;
        isOpen = false;
        GMMRVCORE* core = GMMRVCORE::Get();
        if (!core)
            return;
        if (!core->screensClosing)
        {
            core->ShowInterface("WorldMapInterface", false);
            core->Sound().PlayModeMusic();
        }
        if (core->briefingPending)
        {
            core->SendScriptEvent("", "", "Briefing Complete", 0);
            core->AssignNeutralTownsByLand();
            core->briefingPending = false;
        }
        core->SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    }

    void Shutdown() override { DestroyWindows(windows); }

    int32_t OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t) override
    {
        if (code == kWindowClicked && control == kBriefingCloseButton)
            Close();
        return 0;
    }

private:
    CDynamicArray<ZPUID> windows;
    RECT textRect{};
    int32_t scrollTop = 0;
    int32_t scrollPosition = 0;
};

intptr_t BriefingCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value)
{
    return s_briefingScreen ? s_briefingScreen->OnGuiEvent(window, int32_t(code), int32_t(control), value) : 0;
}

GMMRV_BRIEFING_INTERFACE s_briefingInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_briefingInterfaceScreenName(s_briefingInterfaceScreen, "BriefingInterface");

} // namespace
