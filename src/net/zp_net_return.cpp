// The messages of a player's return into a running game: builders and the
// bounds-checked readers.

#include "net/zp_net_return.h"

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_message_frame.h"

#include <cmath>
#include <cstring>

namespace {

// Copies the bit pattern, not a converted number: 1.0 becomes 0x3F800000 and is stored as 00 00 80
// 3F.
void StoreReturnFloat(uint8_t* at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    StoreU32LE(at, bits);
}

// Any bit pattern comes back as it was sent, NaN and infinity included, so the readers test the
// result with isfinite.
float LoadReturnFloat(const uint8_t* at)
{
    const uint32_t bits = LoadU32LE(at);
    float value = 0.f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Appends a NUL-terminated text and points the field (self-relative) at it;
// an empty text is offset 0.
void AppendReturnText(std::vector<uint8_t>& message, uint32_t fieldOffset, const std::string& text)
{
    if (text.empty())
    {
        StoreU32LE(message.data() + fieldOffset, 0);
        return;
    }
    // The position is taken before the text is added. For a field at 42 and a message of 100 bytes
    // the stored offset is 100 - 42 = 58. The insert may move the buffer, so data() is asked again
    // for the final store.
    const uint32_t at = uint32_t(message.size());
    message.insert(message.end(), text.begin(), text.end());
    message.push_back(0);
    StoreU32LE(message.data() + fieldOffset, at - fieldOffset);
}

} // namespace

// Replaces whatever out held. The id takes bytes 20 to 27 and the flag byte 28, the places
// ReadReturnFlagMessage reads.
bool BuildReturnFlagMessage(std::vector<uint8_t>& out, uint32_t type, uint64_t player, uint8_t flag)
{
    out = NewNetMessage(type, NM_RETURN_FLAG_SIZE);
    StoreU64LE(out.data() + 20, player);
    out[28] = flag;
    return true;
}

// Checks the size but not the type, so the caller must already have chosen this reader by the
// message's type. On failure player and flag keep their old values.
bool ReadReturnFlagMessage(const uint8_t* message, uint32_t size, uint64_t& player, uint8_t& flag,
                           std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_RETURN_FLAG_SIZE, reason))
        return false;
    player = LoadU64LE(message + 20);
    flag = message[28];
    return true;
}

bool BuildReturnPlayerMessage(std::vector<uint8_t>& out, uint32_t type, uint64_t player)
{
    out = NewNetMessage(type, NM_RETURN_PLAYER_SIZE);
    StoreU64LE(out.data() + 20, player);
    return true;
}

// As with the flag message, the type is left to the caller and player is set only on success.
bool ReadReturnPlayerMessage(const uint8_t* message, uint32_t size, uint64_t& player, std::string& reason)
{
    if (!CheckNetMessageSize(message, size, NM_RETURN_PLAYER_SIZE, reason))
        return false;
    player = LoadU64LE(message + 20);
    return true;
}

// ---------------------------------------------------------------- players info

bool BuildPlayersInfo(std::vector<uint8_t>& out, const NetPlayersInfo& info)
{
    // Computed in 64 bits so that a huge record count cannot wrap around before it is compared
    // with the limit.
    const uint64_t fixed = NM_PLAYERS_INFO_SIZE + uint64_t(info.records.size()) * NM_PLAYER_RECORD_SIZE;
    if (fixed > 0x7FFFFFFFu)
        return false;
    out = NewNetMessage(ZP_NM_PLAYERS_INFO, uint32_t(fixed));
    StoreU64LE(out.data() + 20, info.player);
    out[28] = info.tryAgain;
    out[29] = info.rejected;
    // After the two flag bytes the 32-bit fields stand at 30, 34 and 38, which are not multiples
    // of four, so they go through the byte helpers and not through a struct.
    StoreU32LE(out.data() + 30, info.rollCall);
    StoreU32LE(out.data() + 34, uint32_t(info.records.size()));
    // The array's offset is stored at 38 but counted from its count field at 34, the base
    // ReadPlayersInfo passes to ReadMessageArray. An empty list stores 0.
    StoreU32LE(out.data() + 38, info.records.empty() ? 0u : NM_PLAYERS_INFO_SIZE - 34);
    for (size_t i = 0; i < info.records.size(); ++i)
    {
        const NetPlayerRecord& r = info.records[i];
        uint8_t* at = out.data() + NM_PLAYERS_INFO_SIZE + i * NM_PLAYER_RECORD_SIZE;
        StoreU64LE(at + 8, r.playerId);
        StoreU32LE(at + 16, uint32_t(r.slot));
        StoreU32LE(at + 20, uint32_t(r.priority));
        StoreU32LE(at + 24, r.kind);
        StoreU32LE(at + 28, uint32_t(r.lord));
        StoreU32LE(at + 32, uint32_t(r.cash));
        StoreU32LE(at + 36, uint32_t(r.res));
        StoreU32LE(at + 40, uint32_t(r.exp));
        StoreReturnFloat(at + 44, r.pauseTime);
        at[48] = r.waitingPlayer;
    }
    // The texts are added in a second pass, behind the whole block of records, because the reader
    // expects the records at a fixed distance from each other. The position is kept as an index,
    // since a pointer would not survive the growing buffer.
    for (size_t i = 0; i < info.records.size(); ++i)
    {
        const uint32_t at = uint32_t(NM_PLAYERS_INFO_SIZE + i * NM_PLAYER_RECORD_SIZE);
        AppendReturnText(out, at, info.records[i].side);
        AppendReturnText(out, at + 4, info.records[i].name);
    }
    // Corrects the size given at creation, which covered only the fixed part and the records, to
    // include the texts.
    StoreU32LE(out.data() + 4, uint32_t(out.size()));
    return true;
}

// All or nothing: out is emptied at the start and again when a record is refused, so a failure
// never leaves half a list.
bool ReadPlayersInfo(const uint8_t* message, uint32_t size, NetPlayersInfo& out, std::string& reason)
{
    out = NetPlayersInfo();
    if (!CheckNetMessageSize(message, size, NM_PLAYERS_INFO_SIZE, reason))
        return false;
    if (LoadU32LE(message) != ZP_NM_PLAYERS_INFO)
    {
        reason = "not a player list";
        return false;
    }
    uint32_t count = 0, first = 0;
    // The records follow the fixed part.
    if (!ReadMessageArray(message, size, 34, NM_PLAYER_RECORD_SIZE, count, first) ||
        (count && first < NM_PLAYERS_INFO_SIZE))
    {
        reason = "player records leave the message";
        return false;
    }
    out.player = LoadU64LE(message + 20);
    out.tryAgain = message[28];
    out.rejected = message[29];
    out.rollCall = LoadU32LE(message + 30);
    // The count is used for an allocation only after ReadMessageArray has accepted it against the
    // size of the message.
    out.records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = first + i * NM_PLAYER_RECORD_SIZE;
        const uint8_t* r = message + at;
        NetPlayerRecord record;
        bool present = false;
        // A missing side or name is accepted here, as present is not looked at. It is
        // LoadReplayBytes that refuses a player without a side.
        if (!ReadMessageString(message, size, at, record.side, present) ||
            !ReadMessageString(message, size, at + 4, record.name, present))
        {
            reason = "a player record's name leaves the message";
            out = NetPlayersInfo();
            return false;
        }
        record.playerId = LoadU64LE(r + 8);
        record.slot = int32_t(LoadU32LE(r + 16));
        record.priority = int32_t(LoadU32LE(r + 20));
        record.kind = LoadU32LE(r + 24);
        record.lord = int32_t(LoadU32LE(r + 28));
        record.cash = int32_t(LoadU32LE(r + 32));
        record.res = int32_t(LoadU32LE(r + 36));
        record.exp = int32_t(LoadU32LE(r + 40));
        record.pauseTime = LoadReturnFloat(r + 44);
        // A pause time that is no finite number becomes 0 and the record is kept, while the game
        // clock in ReadGameStateMessage refuses the whole message in that case.
        if (!std::isfinite(record.pauseTime))
            record.pauseTime = 0.f;
        record.waitingPlayer = r[48];
        // Only kinds 0, 1 and 2, the ones PlayerKindOf produces, pass. Without this test an
        // unknown kind would reach FillFromPlayerRecord and count as not connected.
        if (record.kind > 2)
        {
            reason = "a player record of an unknown kind";
            out = NetPlayersInfo();
            return false;
        }
        out.records.push_back(std::move(record));
    }
    return true;
}

// Folds three fields into one number: 1 for a side with no valid or connected player, 2 for a
// connected one still returning, else 0. FillFromPlayerRecord unfolds it, so both must change
// together. The returning mark is lost for a side that is not connected.
uint32_t PlayerKindOf(const LobbySide& record)
{
    if (!IsValidNetId(record.playerId) || !record.connected)
        return 1;
    return record.returning ? 2 : 0;
}

NetPlayerRecord MakePlayerRecord(const LobbySide& record)
{
    NetPlayerRecord r;
    r.side = record.side;
    r.name = record.playerName;
    r.playerId = record.playerId;
    r.slot = record.slot;
    r.priority = record.priority;
    r.kind = PlayerKindOf(record);
    r.lord = record.lord;
    r.cash = record.cash;
    r.res = record.res;
    r.exp = record.exp;
    r.pauseTime = record.pauseTime;
    r.waitingPlayer = record.waitingPlayer;
    return r;
}

// The side key is not copied; the caller must have picked the record that belongs to the player.
// Any pending state request is dropped.
void FillFromPlayerRecord(LobbySide& record, const NetPlayerRecord& player)
{
    record.playerId = player.playerId;
    record.slot = player.slot;
    record.priority = player.priority;
    record.playerName = player.name;
    record.lord = player.lord;
    record.cash = player.cash;
    record.res = player.res;
    record.exp = player.exp;
    record.pauseTime = player.pauseTime;
    record.waitingPlayer = player.waitingPlayer;
    record.stateRequested = 0;
    switch (player.kind)
    {
    // Kind 0 clears the waiting mark copied above, while the other kinds keep the value that was
    // sent.
    case 0:
        record.connected = 1;
        record.returning = 0;
        record.waitingPlayer = 0;
        break;
    case 2:
        record.connected = 1;
        record.returning = 1;
        break;
    default:
        record.connected = 0;
        record.returning = 0;
        break;
    }
}

// ---------------------------------------------------------------- game state

void SetGameStateRandom(NetGameState& state, const RANDOM_STATE& random)
{
    // The order x, y, z, c is part of the message and must match GameStateRandom. If two were
    // swapped, a game resumed from the state would draw other random numbers than the one that
    // saved it.
    state.random[0] = random.x;
    state.random[1] = random.y;
    state.random[2] = random.z;
    state.random[3] = random.c;
    state.draws = random.draws;
}

// The inverse of SetGameStateRandom; the draw count travels with the four words.
RANDOM_STATE GameStateRandom(const NetGameState& state)
{
    RANDOM_STATE random;
    random.x = state.random[0];
    random.y = state.random[1];
    random.z = state.random[2];
    random.c = state.random[3];
    random.draws = state.draws;
    return random;
}

bool BuildGameStateMessage(std::vector<uint8_t>& out, const NetGameState& state)
{
    // The fixed size is subtracted from the limit, not added to the byte count, so the test itself
    // cannot overflow.
    if (state.bytes.size() > 0x7FFFFFFFu - NM_GAME_STATE_SIZE)
        return false;
    out = NewNetMessage(ZP_NM_GAME_STATE, NM_GAME_STATE_SIZE);
    StoreU32LE(out.data() + 20, state.sequence);
    StoreReturnFloat(out.data() + 24, state.clock);
    for (int i = 0; i < 4; ++i)
        StoreU32LE(out.data() + 28 + 4 * i, state.random[i]);
    // The draw count is split into two bytes, low one first: 300 is stored as 44 and 1, and the
    // reader gets 44 + 256 = 300 again.
    out[44] = uint8_t(state.draws & 0xFF);
    out[45] = uint8_t(state.draws >> 8);
    StoreU32LE(out.data() + 48, uint32_t(state.bytes.size()));
    // Counted from the count field at 48, like the player array's offset, and 0 when there is no
    // saved game.
    StoreU32LE(out.data() + 52, state.bytes.empty() ? 0u : NM_GAME_STATE_SIZE - 48);
    out.insert(out.end(), state.bytes.begin(), state.bytes.end());
    StoreU32LE(out.data() + 4, uint32_t(out.size()));
    return true;
}

// Fields are stored only after the last check has passed, so a refused message leaves out in its
// default state.
bool ReadGameStateMessage(const uint8_t* message, uint32_t size, NetGameState& out, std::string& reason)
{
    out = NetGameState();
    if (!CheckNetMessageSize(message, size, NM_GAME_STATE_SIZE, reason))
        return false;
    if (LoadU32LE(message) != ZP_NM_GAME_STATE)
    {
        reason = "not a game state";
        return false;
    }
    uint32_t count = 0, first = 0;
    // The saved game follows the fixed part.
    if (!ReadMessageArray(message, size, 48, 1, count, first) || (count && first < NM_GAME_STATE_SIZE))
    {
        reason = "the saved game leaves the message";
        return false;
    }
    const float clock = LoadReturnFloat(message + 24);
    if (!std::isfinite(clock))
    {
        reason = "the game clock is no number";
        return false;
    }
    out.sequence = LoadU32LE(message + 20);
    out.clock = clock;
    for (int i = 0; i < 4; ++i)
        out.random[i] = LoadU32LE(message + 28 + 4 * i);
    out.draws = uint16_t(message[44] | (message[45] << 8));
    // With an element size of 1 the count is a number of bytes. They are copied, so the message
    // buffer may go away afterwards.
    out.bytes.assign(message + first, message + first + count);
    return true;
}
