// Reads any input as a notice of the transport offered to the lobby list, the
// lobby manager and the lobby chooser, in each state a step can leave them
// in: the first byte picks the state, the rest is the notice (its size field
// says its length, as the transport delivers it). Nothing may read outside
// the notice, and a refused notice leaves the manager without a session.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_lobby_notices {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size < 9 || size > 65536)
        return 0;
    const uint8_t pick = data[0];
    std::vector<uint8_t> message(data + 1, data + size);
    StoreU32LE(message.data() + 4, uint32_t(message.size()));
    const uint32_t type = LoadU32LE(message.data());

    SteamNetHub hub;
    auto user = hub.AddUser(0x0110000100000011ull, "fuzz");
    ZP_NET_STEAM net;
    net.SetBackend(user.get());
    net.Init();
    LobbyManagerHost host;
    host.localIdentity = [] { return std::string("Name=\"main\""); };
    LobbyManager manager(&net, host);
    switch (pick % 4)
    {
    case 1:
        manager.CreateLobby(1);
        break;
    case 2:
        manager.SearchLobby(1);
        break;
    case 3:
        manager.FetchAndJoin(0x0186000000000042ull, pick & 0x10, false);
        break;
    default:
        break;
    }
    LobbyChooser chooser(manager, std::string());
    chooser.Run(0.1f);
    OnLobbyListMessage(net, message.data(), manager.GetLobbyList());
    manager.OnMessage(type, message.data());
    chooser.OnMessage(type, message.data());
    std::string text;
    bool failed = false;
    manager.TakeError(text, failed);
    if (manager.GetSession() && !IsValidNetId(manager.GetSession()->GetLobbyId()))
        std::abort();
    return 0;
}

} // namespace fuzz_lobby_notices

ZP_FUZZ_TARGET(fuzz_lobby_notices)
