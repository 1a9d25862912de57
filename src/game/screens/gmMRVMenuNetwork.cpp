// The front end's network service slot.

#include "game/screens/gmMRVMenuNetwork.h"

#include "kernel/zp_translate.h"

namespace {
MenuNetwork* s_menuNetwork = nullptr;
} // namespace

MenuNetwork* GetMenuNetwork()
{
    return s_menuNetwork;
}

void SetMenuNetwork(MenuNetwork* network)
{
    s_menuNetwork = network;
}

CString NoNetworkReason()
{
    if (MenuNetwork* network = GetMenuNetwork())
        return network->GetUnavailableReason();
    return TranslateText("net_not_available", "Network games are not available.");
}
