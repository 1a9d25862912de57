// Reads any input as a numbered game message applied by a game core of a
// network game (every handler's reader, every unit sub-command), and as one
// of the running session's protocol messages (roll call, connection check,
// main check, client list, ready, ping, end of waiting) taken by a mission
// lobby in each of its states. A message that does not fit is refused or
// ends the game; nothing is read past its end and nothing crashes.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_lockstep_messages {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size < 2 || size > 65536)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> message(data + 1, data + size);
    const uint32_t length = uint32_t(message.size());
    if (length < 12)
        return 0;
    // The transport hands over messages whose size field is their length.
    StoreU32LE(message.data() + 4, length);
    if ((mode & 1) == 0)
    {
        // A game message: the id from the input's low bits when it names
        // none of the numbered ones.
        static std::unique_ptr<GMMRVCORE> core = std::make_unique<GMMRVCORE>();
        core->networkGame = 1;
        core->localTurn = false;
        core->Net().netFatalBoxOpen = true;
        if (length < 40)
            return 0;
        NetMessageQueue queue;
        queue.Append(message.data());
        core->Net().netQueue = &queue;
        core->Net().Net_ProcessGameMessages();
        core->Net().netQueue = nullptr;
        std::string reason;
        if (!CheckGameMessage(message.data(), length, reason) && reason.empty())
            std::abort();
        return 0;
    }
    static ZP_NET_STEAM net;
    static MissionLobby lobby(net, 0x0186000000000001ull, 0, 0, 0, nullptr);
    lobby.state = uint32_t(mode >> 1) % 10;
    lobby.rollCallNumber = 0;
    lobby.mainId = 0;
    lobby.excluded = 0;
    LobbyGameSetup& setup = lobby.GetGameSetup();
    setup.sides.resize(3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        setup.sides[i].playerId = 0x0110000100000010ull + i;
        setup.sides[i].priority = int32_t(i);
        setup.sides[i].slot = int32_t(i);
        setup.sides[i].connected = 1;
    }
    static const uint32_t kIds[] = {ZP_NM_PEER_LOST,       ZP_NM_ROLL_CALL,   ZP_NM_CHECK_CONNECTION_REQUEST,
                                    ZP_NM_CHECK_CONNECTION_ACK, ZP_NM_CHECK_MAIN_REQUEST, ZP_NM_CHECK_MAIN_ACK,
                                    ZP_NM_CLIENT_LIST,     ZP_NM_READY,       ZP_NM_PING_CONNECTION,
                                    GMMRV_NM_END_WAIT_PLAYERS};
    StoreU32LE(message.data(), kIds[LoadU32LE(message.data()) % 10]);
    lobby.OnMessage(message.data());
    lobby.Update(0.5f);
    return 0;
}

} // namespace fuzz_lockstep_messages

ZP_FUZZ_TARGET(fuzz_lockstep_messages)
