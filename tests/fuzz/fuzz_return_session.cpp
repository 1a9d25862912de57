// Reads any input as a message of a player's return offered to a mission
// lobby in each state of the return a machine can be in: the first byte picks
// the state (returning and waiting for the permit, waiting for the place,
// running as the main machine or as another machine), the rest is the
// message. Nothing may read outside the message, the side records stay as
// many as the game has, and the lobby's state stays one of its states.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <vector>

namespace fuzz_return_session {

constexpr uint64_t kLocal = 0x0110000100000011ull;
constexpr uint64_t kOther = 0x0110000100000022ull;
constexpr uint64_t kAway = 0x0110000100000033ull;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size < 9 || size > 65536)
        return 0;
    const uint8_t pick = data[0];
    std::vector<uint8_t> message(data + 1, data + size);
    StoreU32LE(message.data() + 4, uint32_t(message.size()));

    SteamNetHub hub;
    auto user = hub.AddUser(kLocal, "fuzz");
    ZP_NET_STEAM net;
    net.SetBackend(user.get());
    net.Init();
    MissionLobby lobby(net, 0, 0, 0, 0, nullptr);
    LobbyGameSetup& setup = lobby.GetGameSetup();
    const char* races[] = {"empire", "elves", "undead"};
    const uint64_t ids[] = {kLocal, kOther, kAway};
    for (int i = 0; i < 3; ++i)
    {
        LobbySide side;
        side.side = races[i];
        side.playerId = ids[i];
        side.slot = i;
        side.priority = i;
        side.connected = i < 2 ? 1 : 0;
        setup.sides.push_back(side);
    }
    switch (pick % 5)
    {
    case 0: lobby.state = 1; lobby.joinMode = 1; lobby.returnMode = 1; break;
    case 1: lobby.state = 3; lobby.joinMode = 2; lobby.retryCounter = 5; break;
    case 2: lobby.state = 5; lobby.mainId = kLocal; lobby.GetRoom().started = 1; break;
    case 3: lobby.state = 5; lobby.mainId = kOther; lobby.GetRoom().started = 1; break;
    default: lobby.state = 6; lobby.mainId = kLocal; lobby.GetRoom().started = 1; break;
    }
    if (pick & 0x10)
        setup.sides[2].formerIds.push_back(kOther);
    if (pick & 0x20)
        setup.sides[2].returning = 1;
    lobby.OnMessage(message.data());
    lobby.Update(0.25f);
    lobby.IsAnyPlayerRequestingState();
    lobby.GetReturningPlayerNames();
    if (setup.sides.size() != 3 || lobby.state > 9)
        std::abort();
    return 0;
}

} // namespace fuzz_return_session

ZP_FUZZ_TARGET(fuzz_return_session)
