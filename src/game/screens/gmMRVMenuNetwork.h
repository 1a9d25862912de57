#pragma once
// The network service and the lobbies as the front end asks them. The
// network layer installs its service here; until then there is none: the
// menus' network entries explain that with the error box, and nothing waits
// for a lobby.

#include "kernel/zp_string.h"

#include <cstdint>

class MenuNetwork
{
public:
    virtual ~MenuNetwork() = default;
    virtual bool IsLoggedOn() = 0;
    // The availability test: it may log the user on.
    virtual bool IsNetworkAvailable() = 0;
    virtual CString GetUnavailableReason() = 0;
    virtual CString GetLocalPersonaName() = 0;
    // Asks for a lobby's data; the answer comes as a network message of
    // type 102 (MenuLobbyDataRecord). False when the request was refused.
    virtual bool RequestLobbyData(uint64_t lobby) = 0;
    virtual bool IsValidNetId(uint64_t lobby) = 0;
    virtual void JoinLobby(uint64_t lobby) = 0;
};

// The answer to a lobby-data request.
constexpr int32_t kMenuLobbyDataMessage = 102;
struct MenuLobbyDataRecord
{
    uint64_t lobby = 0;
    bool exists = false;
};

// The answer as the network delivers it (its type 102 message: lobby id at
// 12, success at 20); false for a message too short.
bool ReadMenuLobbyData(const uint8_t* message, MenuLobbyDataRecord& out);

// The installed service, or null.
MenuNetwork* GetMenuNetwork();
void SetMenuNetwork(MenuNetwork* network);

// The reason shown for a network entry while there is no network service or
// lobby manager.
CString NoNetworkReason();
