// Reads any input as a replay file loaded into a replay lobby over a
// catalogue of one map (whose recorded digests stand for its file), and as
// each replay record alone. The load ends (every record moves the reader on
// or ends the list), and a load that succeeds holds only numbered messages
// whose numbers rise by one from the first.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_replay.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_replay_file {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 1 << 20)
        return 0;
    static const MapCatalogueList catalogue = [] {
        LobbyMapEntry map;
        map.id = "mp_sample";
        map.races = {1, 2, 5};
        return MapCatalogueList{map};
    }();
    ReplayLobby lobby(&catalogue);
    if (lobby.LoadReplayBytes(data, size))
    {
        const NetMessageQueue& queue = lobby.GetRoom().stream.processing;
        uint32_t expected = lobby.FirstSequence();
        for (uint32_t at = 0; at < queue.GetUsedBytes(); at = queue.NextRecord(at))
        {
            const uint8_t* message = queue.MessageAt(at);
            if (LoadU32LE(message) < NM_NUMBERED_FIRST || LoadU32LE(message + 4) < 36 ||
                LoadU32LE(message + 32) != expected)
                std::abort();
            ++expected;
        }
        if (!queue.IsEmpty() && expected - 1 != lobby.LastSequence())
            std::abort();
        for (const LobbySide& side : lobby.GetGameSetup().sides)
            if (side.playerId != REPLAY_WATCHED_PLAYER_ID && side.playerId != 0)
                std::abort();
    }
    else if (lobby.LoadError().empty())
        std::abort();
    // Each record alone, read by every reader within its own size.
    const uint32_t length = uint32_t(size);
    std::string text, start, reason;
    uint32_t difficulty = 0;
    ReadReplayHeader(data, length, start, text, difficulty, reason);
    NetPlayersInfo info;
    if (ReadPlayersInfo(data, length, info, reason))
        for (const NetPlayerRecord& player : info.records)
            if (player.kind > 2)
                std::abort();
    NetGameState state;
    if (ReadGameStateMessage(data, length, state, reason) && state.bytes.size() > size)
        std::abort();
    return 0;
}

} // namespace fuzz_replay_file

ZP_FUZZ_TARGET(fuzz_replay_file)
