// Returning to a running game: a machine whose program ended (join mode 1)
// or an invited player (join mode 2) asks the running machines for
// permission, loads the game, asks the main machine for its place, receives
// the current game state from a peer and is finally confirmed by the main
// machine, while the others keep playing.

#include "net/zp_net_lobby.h"

#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"

#include <cinttypes>
#include <cstdlib>

namespace {

// Seconds that one wait for an answer lasts, both for the permission in state 1 and for the place
// in state 3.
constexpr float kReturnStateTime = 5.f;
// A source that can't write the state yet sends held notices, and each one starts these 30 seconds
// afresh, so the limit measures silence from the source and not the whole wait.
constexpr float kStateRequestTime = 30.f;
constexpr float kStateReadyTime = 10.f;
// Five requests in all: StartReconnect sends the first, then OnReturnStateTimer counts 5 down to
// 4, 3, 2 and 1 with a new request each time, and gives up at 0.
constexpr uint32_t kReconnectRetries = 5;
// How long a returning machine waits for the lobby's data after its entry.
constexpr float kReturnDataTime = 10.f;

bool SameSideName(const std::string& a, const std::string& b)
{
    // The comparison through c_str() sees only the text before an embedded zero, so the lengths
    // must agree as well.
    return a.size() == b.size() && TextEqualNoCase(a.c_str(), b.c_str());
}

bool HasFormerId(const LobbySide& record, uint64_t id)
{
    for (uint64_t former : record.formerIds)
        if (former == id)
            return true;
    return false;
}

// The record takes the returning player: his id (the previous one joins the
// former ids), connected and returning, with nothing known of his sequence.
void TakeReturningPlayer(LobbySide& record, uint64_t id)
{
    if (record.playerId != id)
    {
        // The old id is kept because both OnReturnGameRequest and OnReconnectRequest accept a
        // player by a former id. An invalid id is not stored, nor is one already listed, so
        // repeated returns don't grow the list with duplicates.
        if (IsValidNetId(record.playerId) && !HasFormerId(record, record.playerId))
            record.formerIds.push_back(record.playerId);
        record.playerId = id;
    }
    record.returning = 1;
    // A request left over from an earlier return must not make this machine receive a state it
    // hasn't asked for yet.
    record.stateRequested = 0;
    record.connected = 1;
    record.left = 1;
    // With 0 here RequestGameState passes the record over as a source, since it demands a sequence
    // above 0.
    record.lastSequence = 0;
}

} // namespace

// ---------------------------------------------------------------- the request

void MissionLobby::BeginReturn(uint32_t mode)
{
    joinMode = mode;
    if (mode != 1 && mode != 2)
        return;
    // This flag travels in the request and picks the test on the other side: 1 (join mode 1) must
    // match a known or former player id, 0 (join mode 2, invited) needs just an unconnected side.
    returnMode = mode == 1 ? 1 : 0;
    // The lobby's data may come after the entry: the request waits for it.
    const std::string mapText = m_room.LobbyData("map");
    // While the map text is empty the method leaves with state still 0 and returnDataWait at 0 or
    // more, which is the condition under which UpdateReturn adds the elapsed time and calls it
    // again. After 10 seconds it goes on with whatever text there is, and an unknown map then ends
    // in state 4.
    if (mapText.empty() && returnDataWait < kReturnDataTime)
    {
        if (returnDataWait < 0.f)
            returnDataWait = 0.f;
        return;
    }
    // A negative value means no wait is running, so UpdateReturn stops calling this method.
    returnDataWait = -1.f;
    // The set-up of the running game as the lobby data tell it: its map,
    // its settings and one side record per side of the map. The start
    // handshake of the lobby is not followed: the game runs already.
    m_room.UpdateMembers();
    bool same = false;
    const bool known = LoadMap(mapText, same);
    ReadGameSettings();
    if (!known)
    {
        LogTrace("Can't return: map unknown");
        m_room.errorText = "net_cant_return_to_game";
        state = 4;
        return;
    }
    // Sides from an earlier set-up must go: OnReconnectReply compares the number of sides with the
    // main machine's list and fails the return when they differ.
    m_setup.sides.clear();
    for (int32_t race : m_setup.map.races)
    {
        // Only races 1 to 5 make a side; the test also keeps the index into RaceKeys in that
        // range.
        if (race <= 0 || race >= 6)
            continue;
        LobbySide record;
        record.side = RaceKeys[race];
        // The lobby data hold the player's id as decimal text under the race's key. Missing or
        // non-numeric text gives 0. These ids are provisional, as the main machine's list fills
        // the records again later.
        record.playerId = std::strtoull(m_room.LobbyData(RaceKeys[race]).c_str(), nullptr, 10);
        record.pauseTime = m_setup.pausetime;
        m_setup.sides.push_back(record);
    }
    std::vector<uint8_t> message;
    BuildReturnFlagMessage(message, ZP_NM_RETURN_GAME_REQUEST, m_room.LocalId(), returnMode);
    m_net.SendLobbyChatMsg(m_room.lobbyId, message.data());
    m_room.ShowWaitBox("net_wait_return_reply");
    // The states of a return as this code uses them: 0 waits for the lobby data, 1 for permission,
    // 2 loads the game, 3 asks the main machine for a place, 4 is the failure with its text in
    // errorText, and from 5 on the machine counts as being in the running game.
    state = 1;
    stateTimer = kReturnStateTime;
}

// The second half of the way back, after permission and loading. State 3 has to be set for
// OnPlayersInfo to treat the main machine's list as the answer to this request.
void MissionLobby::StartReconnect()
{
    state = 3;
    retryCounter = kReconnectRetries;
    SendReconnectRequest();
}

// Sent to the whole lobby because the returning machine need not know which one is main; machines
// other than the main one ignore it in OnReconnectRequest. Each sending restarts the 5 second wait
// but leaves the retry counter alone.
void MissionLobby::SendReconnectRequest()
{
    LogTrace("Send reconnect request");
    std::vector<uint8_t> message;
    BuildReturnFlagMessage(message, ZP_NM_RECONNECT_REQUEST, m_room.LocalId(), returnMode);
    m_net.SendLobbyChatMsg(m_room.lobbyId, message.data());
    stateTimer = kReturnStateTime;
}

// Decides whether an invited player can be let in. A side without a valid player id was not held
// by a player and doesn't count as a free place.
bool MissionLobby::HasUnconnectedPeer()
{
    for (const LobbySide& record : m_setup.sides)
        if (IsValidNetId(record.playerId) && !record.connected)
            return true;
    return false;
}

// Joins the names with commas and no space, for example "A,B"; the result is empty when nobody is
// returning.
std::string MissionLobby::GetReturningPlayerNames()
{
    std::string names;
    for (const LobbySide& record : m_setup.sides)
        if (record.connected && record.returning)
            names += (names.empty() ? "" : ",") + record.playerName;
    return names;
}

bool MissionLobby::IsAnyPlayerRequestingState()
{
    for (const LobbySide& record : m_setup.sides)
        if (record.connected && record.returning && record.stateRequested)
            return true;
    return false;
}

// A state may be written only when someone has asked for it and no message is left in the stream's
// pending queue.
bool MissionLobby::CanServeGameState()
{
    return IsAnyPlayerRequestingState() && m_room.stream.pending.IsEmpty();
}

// Messages still in the processing queue are received but not applied, so the last applied one is
// just before the first of them. If that first message carries 120 at offset 32, the result is
// 119. With an empty queue the stream's last sequence is applied already. A first sequence of 0
// gives 0 instead of wrapping around.
uint32_t MissionLobby::GetLastAppliedSequence()
{
    const GameMessageStream& stream = m_room.stream;
    if (stream.processing.IsEmpty())
        return stream.lastSequence;
    const uint32_t first = LoadU32LE(stream.processing.MessageAt(0) + 32);
    return first > 0 ? first - 1 : 0;
}

// Tells the waiting machines that this source is alive, which restarts their timers in
// OnGameStateHeld. The request flag stays set, because the state itself is still owed.
void MissionLobby::SendGameStateHeldToRequesters()
{
    for (const LobbySide& record : m_setup.sides)
    {
        if (!record.connected || !record.returning || !record.stateRequested)
            continue;
        LogTrace("Send game state held to [%" PRIu64 "]", record.playerId);
        std::vector<uint8_t> held;
        BuildReturnPlayerMessage(held, ZP_NM_GAME_STATE_HELD, record.playerId);
        m_room.SendPeer(record.playerId, held.data());
    }
}

void MissionLobby::SendGameStateToRequesters(const uint8_t* message)
{
    if (!message)
        return;
    // The message carries its own total size at offset 4; the buffer must hold at least that many
    // bytes, since the copy below relies on it.
    const uint32_t size = LoadU32LE(message + 4);
    for (LobbySide& record : m_setup.sides)
    {
        if (!record.connected || !record.returning || !record.stateRequested)
            continue;
        // Cleared with the sending, so that one request is answered with one state.
        record.stateRequested = 0;
        LogTrace("Send game state to [%" PRIu64 "]", record.playerId);
        std::vector<uint8_t> copy(message, message + size);
        m_room.SendPeer(record.playerId, copy.data());
        // Stored messages not applied here yet are not in the state: they
        // follow it.
        const uint32_t sequence = size >= 24 ? LoadU32LE(message + 20) : 0;
        // The size test guards the four bytes read at offset 20. If the state stands at sequence
        // 100 and the stream has received up to 104, messages 101 to 104 are sent after it; with
        // equal numbers nothing follows.
        if (size >= 24 && sequence < m_room.stream.lastSequence)
            SendHistory(record.playerId, sequence + 1, m_room.stream.lastSequence);
    }
}

// Picks the connected, non-returning peer with the highest known sequence, so that the state is as
// recent as possible. With peers at 40, 57 and 57 the first one at 57 is taken, because a tie
// doesn't replace the choice. If no peer has a sequence above 0, the main machine is asked; if
// that is invalid or this machine itself, the return fails.
void MissionLobby::RequestGameState()
{
    const uint64_t local = m_room.LocalId();
    const LobbySide* source = nullptr;
    for (const LobbySide& record : m_setup.sides)
        if (record.connected && !record.returning && record.playerId != local && IsValidNetId(record.playerId) &&
            record.lastSequence > 0 && (!source || record.lastSequence > source->lastSequence))
            source = &record;
    const uint64_t id = source ? source->playerId : mainId;
    if (!IsValidNetId(id) || id == local)
    {
        LogTrace("No game state source");
        m_room.errorText = "net_cant_return_to_game";
        state = 4;
        return;
    }
    LogTrace("Send game state request to [%" PRIu64 "]", id);
    // These fields must be set for the wait to work: OnGameStateHeld and OnGameStateLoaded ignore
    // what arrives unless stateWanted is set.
    stateWanted = 1;
    stateSourceId = id;
    resendSource = id;
    std::vector<uint8_t> message;
    BuildReturnPlayerMessage(message, ZP_NM_GAME_STATE_REQUEST, local);
    m_room.SendPeer(id, message.data());
    returnTimer = kStateRequestTime;
}

void MissionLobby::OnGameStateLoaded(uint32_t sequence)
{
    // A state that belongs to the start is not the answer to a request. The flag is used up by one
    // load, so the next load is handled as a return.
    if (stateComesWithStart)
    {
        stateComesWithStart = 0;
        return;
    }
    if (!stateWanted)
        return;
    stateWanted = 0;
    stateSourceId = 0;
    returnTimer = -1.f;
    // The stream goes on from the sequence the loaded state contains, so that messages already
    // part of it are not applied twice and the following ones join without a gap.
    m_room.stream.ContinueAfter(sequence);
    returned = 1;
    if (state == 5)
        SendGameStateReady();
}

// Starts the last wait: the returned flag stays set until OnReconnectSuccess clears it. If the
// main machine's confirmation doesn't come within 10 seconds, UpdateReturn ends the return with an
// error.
void MissionLobby::SendGameStateReady()
{
    returned = 1;
    stateSourceId = mainId;
    LogTrace("Send game state ready to [%" PRIu64 "]", mainId);
    std::vector<uint8_t> message;
    BuildReturnPlayerMessage(message, ZP_NM_GAME_STATE_READY, m_room.LocalId());
    m_room.SendPeer(mainId, message.data());
    returnTimer = kStateReadyTime;
}

void MissionLobby::OpenReturningPeer(uint64_t id)
{
    // The session to the machine that comes back is opened now, so that the
    // roll call it starts finds it open (the connection check waits only 3
    // seconds). Its transport state was dropped with it; its first messages
    // may have arrived already.
    if (id == m_room.LocalId())
        return;
    // The smallest message that serves the purpose: type at offset 0, total size 12 at offset 4,
    // the rest zero. Sending it is what opens the session; no answer is awaited here.
    std::vector<uint8_t> ping(12, 0);
    StoreU32LE(ping.data(), ZP_NM_PING_CONNECTION);
    StoreU32LE(ping.data() + 4, 12);
    m_net.SendMessage(id, ping.data());
}

// ---------------------------------------------------------------- messages

namespace {

bool RefusedReturnMessage(const char* what, const std::string& reason)
{
    LogWarning("refused %s: %s", what, reason.c_str());
    return false;
}

} // namespace

// Any machine in the running game answers, not just the main one, and the answer changes nothing
// here. It only lets the asking machine start loading; the place itself is given out later in
// OnReconnectRequest, where the conditions are tested again.
bool MissionLobby::OnReturnGameRequest(const uint8_t* message, uint32_t size)
{
    std::string reason;
    uint64_t player = 0;
    uint8_t flag = 0;
    if (!ReadReturnFlagMessage(message, size, player, flag, reason))
        return RefusedReturnMessage("return game request", reason);
    if (!m_room.started || state < 5)
        return false;
    LogTrace("Receive return game request from [%" PRIu64 "] %s", player, flag ? "return" : "invite");
    bool permit = false;
    if (flag)
    {
        // A former id counts too, so a player whose side has since been taken over by someone else
        // still gets permission, though the main machine may refuse him a place later.
        for (const LobbySide& record : m_setup.sides)
            permit = permit || record.playerId == player || HasFormerId(record, player);
    }
    else
        permit = HasUnconnectedPeer();
    LogTrace("Reply return game %s", permit ? "permit" : "deny");
    std::vector<uint8_t> reply;
    // The reply goes to the whole lobby, so it names the player it is meant for; OnReturnGameReply
    // drops it on the other machines.
    BuildReturnFlagMessage(reply, ZP_NM_RETURN_GAME_REPLY, player, permit ? 1 : 0);
    m_net.SendLobbyChatMsg(m_room.lobbyId, reply.data());
    return false;
}

bool MissionLobby::OnReturnGameReply(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    std::string reason;
    uint64_t player = 0;
    uint8_t flag = 0;
    if (!ReadReturnFlagMessage(message, size, player, flag, reason))
        return RefusedReturnMessage("return game reply", reason);
    // The first answer counts: afterwards the state is no longer 1.
    if (state != 1 || player != local)
        return false;
    LogTrace("Receive return game reply for [%" PRIu64 "]", player);
    m_room.HideWaitBox();
    if (flag)
    {
        LogTrace("Start load game");
        state = 2;
        stateTimer = -1.f;
    }
    else
    {
        m_room.errorText = "net_no_permit_return_game";
        state = 4;
        stateTimer = -1.f;
    }
    return false;
}

// Only the main machine gives out places, so two returning players can't be given the same side by
// different machines. The answer is one of three: try again, rejected, or the full list of sides.
bool MissionLobby::OnReconnectRequest(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    std::string reason;
    uint64_t player = 0;
    uint8_t flag = 0;
    if (!ReadReturnFlagMessage(message, size, player, flag, reason))
        return RefusedReturnMessage("reconnect request", reason);
    if (!m_room.started || state < 5 || mainId != local)
        return false;
    LogTrace("Receive reconnect request from [%" PRIu64 "]", player);
    NetPlayersInfo reply;
    reply.player = player;
    reply.rollCall = rollCallNumber;
    // A place can be given only in state 5 with returns not held. Otherwise the player is told to
    // ask again, and no side is changed.
    if (state != 5 || returnsHeld)
    {
        LogTrace("Try again later");
        reply.tryAgain = 1;
    }
    else
    {
        // Three passes in falling order of claim: the side's present id, then a former id, then
        // for an invited player the first unconnected side. Take side A with id 11 and side B with
        // id 22 and former id 33, both unconnected. Player 33 gets B, invited player 44 gets A,
        // and player 44 asking with flag 1 is rejected.
        LobbySide* found = nullptr;
        for (LobbySide& record : m_setup.sides)
            if (!found && IsValidNetId(record.playerId) && !record.connected && record.playerId == player)
                found = &record;
        for (LobbySide& record : m_setup.sides)
            if (!found && IsValidNetId(record.playerId) && !record.connected && HasFormerId(record, player))
                found = &record;
        if (!flag)
            for (LobbySide& record : m_setup.sides)
                if (!found && IsValidNetId(record.playerId) && !record.connected)
                    found = &record;
        if (found)
        {
            LogTrace("Send list");
            m_net.GetPersonaName(found->playerName, player);
            TakeReturningPlayer(*found, player);
            OpenReturningPeer(player);
            // The list is built after the side was taken over, so it already shows the returning
            // player in his place. It covers the sides in full, as OnReconnectReply demands an
            // equal count.
            for (const LobbySide& record : m_setup.sides)
                reply.records.push_back(MakePlayerRecord(record));
        }
        else
        {
            LogTrace("Reject reconnect");
            reply.rejected = 1;
        }
    }
    std::vector<uint8_t> out;
    BuildPlayersInfo(out, reply);
    m_net.SendLobbyChatMsg(m_room.lobbyId, out.data());
    return false;
}

// The same broadcast serves two readers. The machine that asked, in state 3, takes it as its
// answer; the others in the game use it to admit the returning player to their own records. The
// main machine skips it, having changed its records before sending.
bool MissionLobby::OnPlayersInfo(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    std::string reason;
    NetPlayersInfo info;
    if (!ReadPlayersInfo(message, size, info, reason))
        return RefusedReturnMessage("players info", reason);
    if (state == 3 && info.player == local)
    {
        OnReconnectReply(info);
        return false;
    }
    if (state < 5 || info.tryAgain || info.rejected || mainId == local)
        return false;
    LogTrace("Fill try connect clients to list");
    for (const NetPlayerRecord& listed : info.records)
    {
        // Kind 2 marks a player on another machine as seen by the sender, and slot -1 has no side
        // to look up.
        if (listed.kind != 2 || listed.slot == -1)
            continue;
        LobbySide* own = FindSideBySlot(listed.slot);
        // A side that is connected here is left untouched, so a list can't displace a player who
        // is still in the game.
        if (!own || own->connected)
            continue;
        if (IsValidNetId(listed.playerId))
        {
            TakeReturningPlayer(*own, listed.playerId);
            OpenReturningPeer(listed.playerId);
        }
        own->playerName = listed.name;
    }
    return false;
}

bool MissionLobby::OnGameStateRequest(const uint8_t* message, uint32_t size)
{
    std::string reason;
    uint64_t player = 0;
    if (!ReadReturnPlayerMessage(message, size, player, reason))
        return RefusedReturnMessage("game state request", reason);
    LogTrace("Receive game state request from [%" PRIu64 "]", player);
    LobbySide* record = FindSideByPlayer(player);
    // The request is only noted. The state is sent later by SendGameStateToRequesters, and nothing
    // is noted for a player whose return isn't known here.
    if (record && record->connected && record->returning)
        record->stateRequested = 1;
    return false;
}

bool MissionLobby::OnGameStateHeld(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    std::string reason;
    uint64_t player = 0;
    if (!ReadReturnPlayerMessage(message, size, player, reason))
        return RefusedReturnMessage("game state held", reason);
    // Only while this machine waits for its state: the source is alive
    // and writes it once it can.
    if (player != local || state != 5 || !stateWanted || returnTimer < 0.f)
        return false;
    LogTrace("Game state held by its source");
    returnTimer = kStateRequestTime;
    return false;
}

// The main machine checks that the player is still connected and returning, then tells the whole
// lobby. Its own record is not changed here; that happens in OnReconnectSuccess, as on the other
// machines.
bool MissionLobby::OnGameStateReady(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    std::string reason;
    uint64_t player = 0;
    if (!ReadReturnPlayerMessage(message, size, player, reason))
        return RefusedReturnMessage("game state ready", reason);
    if (mainId != local)
        return false;
    LogTrace("Receive game state ready from [%" PRIu64 "]", player);
    const LobbySide* record = FindSideByPlayer(player);
    if (record && record->connected && record->returning)
    {
        LogTrace("Send reconnect success");
        std::vector<uint8_t> success;
        BuildReturnPlayerMessage(success, ZP_NM_RECONNECT_SUCCESS, player);
        m_net.SendLobbyChatMsg(m_room.lobbyId, success.data());
    }
    return false;
}

bool MissionLobby::OnReconnectSuccess(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    std::string reason;
    uint64_t player = 0;
    if (!ReadReturnPlayerMessage(message, size, player, reason))
        return RefusedReturnMessage("reconnect success", reason);
    LogTrace("Receive reconnect success for [%" PRIu64 "]", player);
    LobbySide* record = FindSideByPlayer(player);
    // From here on the record is an ordinary player's again, so it can be chosen as a state source
    // once its sequence is known.
    if (record && record->connected && record->returning)
    {
        LogTrace("Set normal mode for client");
        record->returning = 0;
        record->waitingPlayer = 0;
    }
    // Only the returning machine itself, and only after its state was loaded, ends its wait here.
    // Messages held back meanwhile are flushed after started is set.
    if (player == local && returned)
    {
        returned = 0;
        returnTimer = -1.f;
        m_room.started = 1;
        if (state == 5)
            FlushPending();
    }
    return false;
}

void MissionLobby::OnReconnectReply(const NetPlayersInfo& info)
{
    const uint64_t local = m_room.LocalId();
    if (info.rejected)
    {
        LogTrace("Reject");
        m_room.errorText = "net_cant_return_to_game";
        state = 4;
        stateTimer = -1.f;
        return;
    }
    if (info.tryAgain)
    {
        LogTrace("Wait for try again");
        stateTimer = kReturnStateTime;
        // Makes up for the decrement in OnReturnStateTimer, so being told to wait costs no retry:
        // 3 becomes 4 here and 3 again when the timer ends.
        retryCounter += 1;
        return;
    }
    LogTrace("Fill client list");
    const auto fail = [&]() {
        m_room.errorText = "net_cant_return_to_game";
        state = 4;
        stateTimer = -1.f;
    };
    // The list must match the local sides one to one in number, otherwise some side would keep its
    // provisional data from the lobby.
    if (info.records.size() != m_setup.sides.size())
    {
        LogTrace("Player list of %u records for %u sides", uint32_t(info.records.size()),
                 uint32_t(m_setup.sides.size()));
        return fail();
    }
    mainId = 0;
    const LobbySide* main = nullptr;
    for (const NetPlayerRecord& listed : info.records)
    {
        LobbySide* own = nullptr;
        // Sides are matched by name without regard to case, not by their position in the list, so
        // the two machines may hold them in different order.
        for (LobbySide& record : m_setup.sides)
            if (!own && SameSideName(record.side, listed.side))
                own = &record;
        if (!own)
        {
            LogTrace("No side '%s' here", listed.side.c_str());
            return fail();
        }
        FillFromPlayerRecord(*own, listed);
        // The kind depends on the machine that looks at it, so it is worked out anew: 1 for the
        // local player, 2 for another valid player, 0 for none.
        own->kind = listed.playerId == local ? 1 : (IsValidNetId(listed.playerId) ? 2 : 0);
        if (own->waitingPlayer)
            waitPlayersTimer = float(WaitPlayersTime);
    }
    // The main machine is the connected, non-returning player with the lowest priority value; of
    // priorities 3, 1 and 2 the one with 1 is taken. This machine is out of the choice while its
    // record is marked as returning. The pointer leads into the sides vector, which must not be
    // resized until the id has been copied.
    for (const LobbySide& record : m_setup.sides)
        if (record.connected && !record.returning && IsValidNetId(record.playerId) &&
            (!main || record.priority < main->priority))
            main = &record;
    ReadGameSettings();
    // Written as a negated comparison so that a NaN is caught as well as zero and negative times.
    // It is only logged and doesn't stop the return.
    if (!(m_setup.wturntime > 0.f) || !(m_setup.aturntime > 0.f) || !(m_setup.pausetime > 0.f))
        LogTrace("Error time lobby attributes");
    if (!main)
    {
        LogTrace("No main machine in the player list");
        return fail();
    }
    mainId = main->playerId;
    rollCallNumber = info.rollCall;
    InitiateRollCall(5.f);
    StartCheckConnections(5.f);
    stateWanted = 1;
}

// ---------------------------------------------------------------- timers

void MissionLobby::OnReturnStateTimer()
{
    // Permission is asked for once: without a reply in time the return ends, and only the request
    // for a place in state 3 is repeated.
    if (state == 1)
    {
        m_room.HideWaitBox();
        m_room.errorText = "net_no_reply_return";
        state = 4;
        return;
    }
    if (state != 3)
        return;
    if (retryCounter > 0)
        retryCounter -= 1;
    if (retryCounter == 0)
    {
        m_room.errorText = "net_cant_return_to_game";
        state = 4;
        return;
    }
    SendReconnectRequest();
}

// Drives two separate waits: in state 0 the one for the lobby's data, which counts up, and in
// state 5 the one for the game state or its confirmation, which counts down. A negative timer
// means that the wait is off.
void MissionLobby::UpdateReturn(float seconds)
{
    if (state == 0 && returnDataWait >= 0.f)
    {
        returnDataWait += seconds;
        BeginReturn(joinMode);
        return;
    }
    if (state != 5 || returnTimer < 0.f)
        return;
    returnTimer -= seconds;
    if (returnTimer >= 0.f)
        return;
    returnTimer = -1.f;
    // The expiry is an error only while the state is still wanted or its confirmation is
    // outstanding.
    if (stateWanted || returned)
    {
        LogTrace("Game state not confirmed in time");
        m_room.errorText = "net_cant_return_to_game";
        state = 4;
    }
}
