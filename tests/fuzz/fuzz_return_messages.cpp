// Reads any input as each message of a player's return into a running game
// (the return request and reply, the reconnect request, the player list, the
// game-state request, the game state, its ready message and the reconnect
// success): a reader refuses what it cannot read whole, and what it reads
// builds again into a message that reads back to the same fields.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_return.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_return_messages {

void CheckPlayersInfo(const uint8_t* data, uint32_t size)
{
    NetPlayersInfo info;
    std::string reason;
    if (!ReadPlayersInfo(data, size, info, reason))
    {
        if (!info.records.empty())
            std::abort();
        return;
    }
    if (LoadU32LE(data + 4) != size || size < NM_PLAYERS_INFO_SIZE ||
        uint64_t(info.records.size()) * NM_PLAYER_RECORD_SIZE > size)
        std::abort();
    std::vector<uint8_t> again;
    NetPlayersInfo back;
    if (!BuildPlayersInfo(again, info) || !ReadPlayersInfo(again.data(), uint32_t(again.size()), back, reason))
        std::abort();
    if (back.records.size() != info.records.size() || back.player != info.player || back.rollCall != info.rollCall)
        std::abort();
    for (size_t i = 0; i < info.records.size(); ++i)
        if (back.records[i].side != info.records[i].side || back.records[i].name != info.records[i].name ||
            back.records[i].kind != info.records[i].kind || back.records[i].slot != info.records[i].slot)
            std::abort();
}

void CheckGameState(const uint8_t* data, uint32_t size)
{
    NetGameState state;
    std::string reason;
    if (!ReadGameStateMessage(data, size, state, reason))
        return;
    if (NM_GAME_STATE_SIZE + state.bytes.size() > size)
        std::abort();
    std::vector<uint8_t> again;
    NetGameState back;
    if (!BuildGameStateMessage(again, state) || !ReadGameStateMessage(again.data(), uint32_t(again.size()), back, reason))
        std::abort();
    if (back.sequence != state.sequence || back.draws != state.draws || back.bytes != state.bytes ||
        std::memcmp(back.random, state.random, sizeof state.random) != 0)
        std::abort();
}

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 65536)
        return 0;
    const uint32_t n = uint32_t(size);
    std::string reason;
    uint64_t player = 0;
    uint8_t flag = 0;
    if (ReadReturnFlagMessage(data, n, player, flag, reason))
    {
        std::vector<uint8_t> again;
        uint64_t p = 0;
        uint8_t f = 0;
        BuildReturnFlagMessage(again, LoadU32LE(data), player, flag);
        if (!ReadReturnFlagMessage(again.data(), uint32_t(again.size()), p, f, reason) || p != player || f != flag)
            std::abort();
    }
    if (ReadReturnPlayerMessage(data, n, player, reason) && (n < NM_RETURN_PLAYER_SIZE || LoadU32LE(data + 4) != n))
        std::abort();
    CheckPlayersInfo(data, n);
    CheckGameState(data, n);
    return 0;
}

} // namespace fuzz_return_messages

ZP_FUZZ_TARGET(fuzz_return_messages)
