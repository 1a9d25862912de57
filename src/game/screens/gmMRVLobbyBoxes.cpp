// The common part of the lobby's wait boxes: the continue box layout, its
// caption, text, button and picture, and the text fitted beside the picture.

#include "game/screens/gmMRVLobbyScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_message.h"

#include <cstdio>

namespace {

constexpr const char* kLobbyBoxLayout = "system\\MRVMsgBox_Continue.rs";
constexpr int32_t kLobbyBoxButton = 10000;
// The continue box's own button, used when the layout has no 10000.
constexpr int32_t kLobbyBoxContinue = 10001;
constexpr int32_t kLobbyBoxCaption = 10004;
constexpr int32_t kLobbyBoxText = 10005;
constexpr int32_t kLobbyBoxPicture = 10006;

ZPUID LobbyBoxButton(CDynamicArray<ZPUID>& windows)
{
    ZPUID button;
    g_gui->FindById(&button, &windows, kLobbyBoxButton);
    if (button.IsNull())
        g_gui->FindById(&button, &windows, kLobbyBoxContinue);
    return button;
}

std::string Megabytes(uint32_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(bytes) / 1048576.0);
    return text;
}

} // namespace

std::string StartCountdownText(int32_t seconds)
{
    return FormatTextParams("net_start_countdown", std::to_string(seconds).c_str(), nullptr);
}

std::string ModDownloadText(uint32_t expected, uint32_t received)
{
    if (expected == 0)
        return TranslateText("net_request_mods", "net_request_mods");
    return FormatTextParams("net_download_mods", Megabytes(received).c_str(), Megabytes(expected).c_str());
}

std::string WaitPlayersText(const std::string& names, int32_t seconds)
{
    return FormatTextParams("net_wait_players", names.c_str(), std::to_string(seconds).c_str());
}

bool LobbyBoxInterface::OpenBox(const char* captionId, const char* buttonId, bool showButton)
{
    if (isOpen || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, kLobbyBoxLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->SetCursor(0);
    g_gui->SetTextById(&windows, kLobbyBoxCaption, TranslateText(captionId, captionId));
    ZPUID button = LobbyBoxButton(windows);
    if (!button.IsNull())
    {
        if (buttonId)
            g_gui->SetText(&button, TranslateText(buttonId, buttonId));
        g_gui->ShowWindow(&button, showButton ? kShowWindow : kHideWindow);
    }
    ZPUID picture;
    g_gui->FindById(&picture, &windows, kLobbyBoxPicture);
    if (!picture.IsNull())
    {
        g_gui->SendMessage(&picture, 1, 4, 0);
        g_gui->ShowWindow(&picture, kShowWindow);
    }
    FitText();
    return true;
}

void LobbyBoxInterface::FitText()
{
    // The text keeps its top, bottom and right edges; its left margin inside
    // the box becomes its right margin.
    ZPUID text;
    g_gui->FindById(&text, &windows, kLobbyBoxText);
    RECT frame{};
    RECT area{};
    if (!text.IsNull() && windows.GetCount() > 0 && g_gui->GetClientRect(&windows[0], &frame) &&
        g_gui->GetClientRect(&text, &area))
    {
        const int32_t x = int32_t(frame.left + (frame.right - area.right));
        const RECT placed{x, area.top, area.right, area.bottom};
        g_gui->SetWindowRect(&text, &placed, 1);
    }
}

void LobbyBoxInterface::SetBoxText(const std::string& text)
{
    if (!g_gui || windows.GetCount() == 0 || text == shownText.GetText())
        return;
    shownText = text.c_str();
    g_gui->SetTextById(&windows, kLobbyBoxText, text.c_str());
}

void LobbyBoxInterface::ShowButton(bool show)
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    ZPUID button = LobbyBoxButton(windows);
    if (!button.IsNull())
        g_gui->ShowWindow(&button, show ? kShowWindow : kHideWindow);
}

void LobbyBoxInterface::Close()
{
    if (windows.GetCount() == 0)
        return;
    isOpen = false;
    shownText = "";
    DestroyWindows(windows);
}

int32_t LobbyBoxInterface::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (code == kWindowClicked && (control == kLobbyBoxButton || control == kLobbyBoxContinue))
        OnButton();
    return 0;
}

void LobbyBoxInterface::WaitButton()
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    ZPUID button = LobbyBoxButton(windows);
    if (!button.IsNull())
        g_gui->SendMessage(&button, kWindowSetBusy, 1, 0);
}
