// The lobby's wait box: the full-screen message while a lobby is created,
// joined or searched for, or while a returning player waits for the answer
// to his request. Its button breaks the wait off.

#include "game/core/gmMRVCore.h"
#include "game/units/zp_screen_notices.h"

#include "net/zp_net_lobby.h"
#include "net/zp_net_message.h"

#include <string>

namespace {

constexpr const char* kFullscreenMessage = "FullscreenMessageInterface";

// The lobbies' wait box reaches the running core.
void ShowLobbyWaitBox(const char* textId, bool show)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (show)
        core->Net().Net_ShowWaitBox(textId);
    else
        core->Net().Net_HideWaitBox();
}

} // namespace

void (*CoreNetGame::netFullscreenSetText)(const char* text, const char* caption) = nullptr;
bool (*CoreNetGame::netFullscreenPressed)() = nullptr;

void CoreNetGame::Net_InstallWaitBox(bool install)
{
    SetLobbyWaitBoxShower(install ? &ShowLobbyWaitBox : nullptr);
}

void CoreNetGame::Net_ShowWaitBox(const char* textId)
{
    const std::string id = textId ? textId : "";
    core.Listener().OnShowWaitBox(id.c_str());
    const std::string text = FormatTextParams(id.c_str(), nullptr, nullptr);
    const std::string tip = FormatTextParams("tips_DontGive", nullptr, nullptr);
    if (netFullscreenSetText)
        netFullscreenSetText(text.c_str(), tip.c_str());
    else
        core.Tell(FullscreenMessageSetText{text.c_str()});
    // The game's own wait message gives way to the wait box.
    netWaitMessage.clear();
    netWaitBoxShown = true;
    // A layout that cannot be loaded leaves it closed until the next show.
    if (!core.Screens().IsInterfaceOpen(kFullscreenMessage))
        core.ShowInterface(kFullscreenMessage, true);
}

void CoreNetGame::Net_HideWaitBox()
{
    core.Listener().OnHideWaitBox();
    if (!netWaitBoxShown)
        return;
    netWaitBoxShown = false;
    // The next message of the network game comes without the button.
    if (netFullscreenSetText)
        netFullscreenSetText("", "");
    core.Screens().CloseInterface(kFullscreenMessage);
}

bool CoreNetGame::Net_IsWaitBoxCancelled() const
{
    return netWaitBoxShown && netFullscreenPressed && core.Screens().IsInterfaceOpen(kFullscreenMessage) &&
           netFullscreenPressed();
}
