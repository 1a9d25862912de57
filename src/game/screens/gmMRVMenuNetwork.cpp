// The front end's network service slot: the service installed there, else
// the core's transport when it has one.

#include "game/screens/gmMRVMenuNetwork.h"

#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"

#include <string>

namespace {

// Each front-end network question is answered by one MenuNetwork object picked at call time: a
// service set through SetMenuNetwork wins, else an adapter over the core's transport is handed out
// while that transport exists. The adapter keeps no state and looks the transport up again in each
// call that needs it. Lobby data comes back separately as a raw message, which ReadMenuLobbyData
// unpacks.
MenuNetwork* s_menuNetwork = nullptr;

ZP_NET_STEAM* CoreNetService()
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    return core ? core->Net().GetNetService() : nullptr;
}

// The core's transport as the front end asks it; a lobby is joined through
// the core's network game.
class CoreMenuNetwork : public MenuNetwork
{
public:
    bool IsLoggedOn() override
    {
        ZP_NET_STEAM* net = CoreNetService();
        return net && net->IsLoggedOn();
    }
    bool IsNetworkAvailable() override
    {
        ZP_NET_STEAM* net = CoreNetService();
        return net && net->IsNetworkAvailable();
    }
    CString GetUnavailableReason() override
    {
        ZP_NET_STEAM* net = CoreNetService();
        // The id doubles as the second argument of TranslateText, where NoNetworkReason passes an
        // English sentence instead.
        const char* id = net ? net->GetUnavailableReason() : "net_not_available";
        return TranslateText(id, id);
    }
    CString GetLocalPersonaName() override
    {
        std::string name;
        if (ZP_NET_STEAM* net = CoreNetService())
            net->GetLocalPersonaName(name);
        return CString(name.c_str());
    }
    bool RequestLobbyData(uint64_t lobby) override
    {
        ZP_NET_STEAM* net = CoreNetService();
        return net && net->RequestLobbyData(lobby);
    }
    bool IsValidNetId(uint64_t lobby) override { return ::IsValidNetId(lobby); }
    void JoinLobby(uint64_t lobby) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Net().Net_JoinLobby(lobby);
    }
};

CoreMenuNetwork s_coreMenuNetwork;

} // namespace

MenuNetwork* GetMenuNetwork()
{
    if (s_menuNetwork)
        return s_menuNetwork;
    return CoreNetService() ? &s_coreMenuNetwork : nullptr;
}

void SetMenuNetwork(MenuNetwork* network)
{
    // Only the pointer is kept, so the service must outlive its use here; null brings the core's
    // transport back.
    s_menuNetwork = network;
}

CString NoNetworkReason()
{
    if (MenuNetwork* network = GetMenuNetwork())
        return network->GetUnavailableReason();
    return TranslateText("net_not_available", "Network games are not available.");
}

bool ReadMenuLobbyData(const uint8_t* message, MenuLobbyDataRecord& out)
{
    // The length at offset 4 is read before any size is known, so a non-null message must hold at
    // least eight bytes.
    if (!message || LoadU32LE(message + 4) < NM_LOBBY_DATA_UPDATED_SIZE)
        return false;
    out.lobby = LoadU64LE(message + 12);
    out.exists = message[20] != 0;
    return true;
}
