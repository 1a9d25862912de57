// Takes any input as a run of peer packets (each: a u16 length, then that
// many bytes) from two peers into one transport: nothing crashes, a refused
// packet takes no number, every delivered message is whole (its size field is
// its length), each peer's messages reach the game in strictly rising order,
// so one peer's bad packets never disturb the other's, and what waits ahead
// of a peer's next number stays within the early queue's bounds.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace fuzz_net_packet {

constexpr uint64_t kLocal = 0x0110000100000001ull;
constexpr uint64_t kFirst = 0x0110000100000002ull;
constexpr uint64_t kSecond = 0x0110000100000003ull;

std::vector<uint32_t> s_delivered;

void OnMessage(uint32_t type, const uint8_t* message)
{
    if (LoadU32LE(message) != type || LoadU32LE(message + 4) < 12)
        std::abort();
    s_delivered.push_back(LoadU32LE(message + 8));
}

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 65536)
        return 0;
    SteamNetHub hub;
    auto local = hub.AddUser(kLocal, "local");
    auto first = hub.AddUser(kFirst, "first");
    auto second = hub.AddUser(kSecond, "second");
    ZP_NET_STEAM net;
    net.SetBackend(local.get());
    net.Init();
    net.SetMessageCallback(&OnMessage);
    std::map<uint64_t, uint32_t> last;
    size_t at = 0;
    bool toSecond = false;
    while (at + 2 <= size)
    {
        const uint32_t length = LoadU16LE(data + at);
        at += 2;
        const uint32_t take = uint32_t(std::min<size_t>(length, size - at));
        const uint64_t from = toSecond ? kSecond : kFirst;
        toSecond = !toSecond;
        NetPeer* peer = net.FindPeerIfAny(from);
        const uint32_t before = peer ? peer->lastDelivered : 0;
        s_delivered.clear();
        const bool taken = net.ReceivePacket(from, data + at, take);
        peer = net.FindPeerIfAny(from);
        if (!taken && peer && peer->lastDelivered != before)
            std::abort();
        if (peer &&
            (peer->early.GetCount() > NET_EARLY_MAX_MESSAGES || peer->early.GetUsedBytes() > NET_EARLY_MAX_BYTES))
            std::abort();
        for (uint32_t sequence : s_delivered)
        {
            // Acknowledgements take numbers without reaching the game.
            if (sequence <= last[from])
                std::abort();
            last[from] = sequence;
        }
        at += take;
    }
    return 0;
}

} // namespace fuzz_net_packet

ZP_FUZZ_TARGET(fuzz_net_packet)
