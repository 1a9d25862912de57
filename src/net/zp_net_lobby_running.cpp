// The running game's session protocol of the mission lobby: pings, the
// connection check when a peer is lost, the roll call that agrees which
// machines still belong to the game, the election of the main machine (the
// answering player of the lowest net priority), the ready exchange that
// brings everyone back to normal mode, and waiting for dropped players.

#include "net/zp_net_lobby.h"

#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"

#include <cinttypes>
#include <vector>

namespace {

// Moves a running session through numbered states when a peer goes missing: 5 pings, 6 collects
// roll calls, 7 waits for the client list, 8 waits for ready messages. A loss raises
// connectionLost, which UpdateRunning turns into a connection check, and the acks or the check's
// timeout lead to a roll call. OnRollCall elects mainId, EnterWaitList lets that machine verify
// the links and gather acks, and OnClientList drops the unlisted sides and starts the ready
// exchange. The handlers share the flags of m_setup.sides, and rollCallNumber ties messages to
// their round. Timers count down in UpdateRunning, with -1 meaning stopped.
std::vector<uint8_t> RunningMessage(uint32_t type, uint32_t size)
{
    std::vector<uint8_t> message(size, 0);
    StoreU32LE(message.data(), type);
    StoreU32LE(message.data() + 4, size);
    return message;
}

// A list {u32 count at countAt, s32 offset from countAt} of elementSize-byte
// entries that must lie inside the message; false when it leaves it.
bool ReadRunningList(const uint8_t* message, uint32_t size, uint32_t countAt, uint32_t elementSize,
                     uint32_t& count, uint32_t& first)
{
    return ReadMessageArray(message, size, countAt, elementSize, count, first);
}

// Appends n entries after the fixed part and stores {n, offset from countAt}.
void AppendRunningList(std::vector<uint8_t>& message, uint32_t countAt, const std::vector<uint64_t>& ids)
{
    // The entries begin where the fixed part ends, so the caller must fill a message of the full
    // fixed size first and append the list last.
    const uint32_t start = uint32_t(message.size());
    message.resize(start + 8 * ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        StoreU64LE(message.data() + start + 8 * i, ids[i]);
    // RunningMessage stored the size of the fixed part alone; the message has grown since, so its
    // size field is written again.
    StoreU32LE(message.data() + 4, uint32_t(message.size()));
    StoreU32LE(message.data() + countAt, uint32_t(ids.size()));
    // The offset counts from the count field, not from the message start: with countAt 32 and a
    // fixed part ending at byte 40 it would be 8. An empty list stores 0.
    StoreU32LE(message.data() + countAt + 4, ids.empty() ? 0u : start - countAt);
}

} // namespace

// ------------------------------------------------------------- the checks

void MissionLobby::StartCheckConnections(float extra)
{
    // A check already under way keeps its timer and the acks gathered so far, so callers may ask
    // again on every frame while connectionLost is set.
    if (checkTimer >= 0.f)
        return;
    const uint64_t local = m_room.LocalId();
    connectionLost = 0;
    checkTimer = extra + 3.f;
    LogTrace("Start check connections");
    for (LobbySide& side : m_setup.sides)
    {
        // Cleared for the local side too, so answers of an earlier round cannot complete the next
        // one. A caller that wants to record an answer must do so after this call.
        side.rollAnswered = 0;
        if (side.playerId == local || !IsValidNetId(side.playerId))
            continue;
        side.connectionAcked = 0;
        side.inClientList = 0;
        side.connections.clear();
        // A side that has left the lobby is asked nothing and keeps connectionAcked at 0, which
        // makes the check end as "not all alive".
        if (m_net.IsUserInLobby(m_room.lobbyId, side.playerId))
        {
            m_net.ResendPending(side.playerId);
            std::vector<uint8_t> message = RunningMessage(ZP_NM_CHECK_CONNECTION_REQUEST, NM_CHECK_REQUEST_SIZE);
            StoreU64LE(message.data() + 12, local);
            m_net.SendMessage(side.playerId, message.data());
        }
    }
}

// Opens the election with no candidate. The 10 seconds outlast the 3 seconds of a connection check
// started alongside with the same extra, so this machine's own roll call goes out before the state
// timer closes the round.
void MissionLobby::InitiateRollCall(float extra)
{
    LogTrace("Initiate roll call");
    state = 6;
    stateTimer = extra + 10.f;
    mainId = 0;
}

// Tells the whole lobby which peers acknowledged the last connection check. The main machine later
// judges the links by these lists, so this has to run after the check has closed.
void MissionLobby::SendRollCall()
{
    const uint64_t local = m_room.LocalId();
    std::vector<uint64_t> ids;
    for (const LobbySide& side : m_setup.sides)
        if (side.playerId != local && IsValidNetId(side.playerId) && side.connectionAcked)
            ids.push_back(side.playerId);
    LogTrace("Send roll call message %d", int(rollCallNumber));
    for (uint64_t id : ids)
        LogTrace("   has connection with [%" PRIu64 "]", id);
    std::vector<uint8_t> message = RunningMessage(ZP_NM_ROLL_CALL, NM_ROLL_CALL_SIZE);
    StoreU64LE(message.data() + 20, local);
    StoreU32LE(message.data() + 28, rollCallNumber);
    AppendRunningList(message, 32, ids);
    m_net.SendLobbyChatMsg(m_room.lobbyId, message.data());
}

void MissionLobby::EnterWaitList()
{
    LogTrace("wait list mode ");
    // The main request must carry the number of the round just closed, while the increment makes
    // OnRollCall refuse late answers to it. After round 4, this machine holds 5 and sends 4.
    const uint32_t before = rollCallNumber;
    rollCallNumber += 1;
    state = 7;
    stateTimer = 5.f;
    const uint64_t local = m_room.LocalId();
    // Other machines stop here and wait up to 5 seconds for the main machine's request and client
    // list; after that UpdateRunning starts a new round.
    if (mainId != local)
        return;
    LobbySide* own = FindSideByPlayer(local);
    // A main machine whose own answer is not on record cannot lead the group, so it takes itself
    // out of the session instead of sending a list.
    if (!own || !own->rollAnswered)
    {
        if (own)
        {
            own->connected = 0;
            own->stateRequested = 0;
            own->left = 1;
        }
        excluded = 1;
        EnterNormalMode();
        return;
    }
    own->waitingReady = 1;
    bool accepted = false;
    // A side stays only if it listed every connected, answering side of lower or equal priority
    // number. With priorities 0, 1 and 2, if 2 lists just 0, it lacks 1 and is dropped, while 1 is
    // not required to list 2. A broken link thus costs the side with the higher number.
    for (LobbySide& h : m_setup.sides)
    {
        if (&h == own || !h.connected || !h.rollAnswered || !IsValidNetId(h.playerId))
            continue;
        bool linked = true;
        for (const LobbySide& w : m_setup.sides)
        {
            if (&w == &h || !w.connected || !w.rollAnswered || w.priority > h.priority)
                continue;
            bool found = false;
            for (uint64_t id : h.connections)
                found = found || id == w.playerId;
            if (!found)
            {
                LogTrace("client [%" PRIu64 "] - no connection with up priority on roll call reply", h.playerId);
                // Clearing the answer keeps the side out of SendClientList, and sides examined
                // after it no longer need a link to it.
                h.rollAnswered = 0;
                linked = false;
                break;
            }
        }
        if (linked)
        {
            // Until the client list arrives, inClientList means "main ack still awaited":
            // OnCheckMainAck clears it, and the list goes out when no connected side has it set.
            h.inClientList = 1;
            h.waitingReady = 1;
            accepted = true;
        }
    }
    if (accepted)
    {
        std::vector<uint8_t> message = RunningMessage(ZP_NM_CHECK_MAIN_REQUEST, NM_MAIN_REQUEST_SIZE);
        StoreU64LE(message.data() + 20, local);
        StoreU32LE(message.data() + 28, before);
        m_net.SendLobbyChatMsg(m_room.lobbyId, message.data());
    }
    // With no other side accepted there is no ack to wait for, and OnCheckMainAck would never run
    // to send the list, so it is sent from here.
    bool allAcks = true;
    for (const LobbySide& side : m_setup.sides)
        if (&side != own && side.connected && side.inClientList)
            allAcks = false;
    if (allAcks)
    {
        LogTrace("All main ack replyes");
        SendClientList();
    }
}

void MissionLobby::SendClientList()
{
    const uint64_t local = m_room.LocalId();
    // The local id must come first: OnClientList takes the first entry as the main machine, and
    // MaySendRunningMessage refuses a list whose first entry is not its sender.
    std::vector<uint64_t> ids{local};
    for (const LobbySide& side : m_setup.sides)
        if (side.playerId != local && side.connected && side.rollAnswered && IsValidNetId(side.playerId))
            ids.push_back(side.playerId);
    LogTrace("Send client list message");
    for (uint64_t id : ids)
        LogTrace("   client [%" PRIu64 "]", id);
    std::vector<uint8_t> message = RunningMessage(ZP_NM_CLIENT_LIST, NM_CLIENT_LIST_SIZE);
    AppendRunningList(message, 20, ids);
    m_net.SendLobbyChatMsg(m_room.lobbyId, message.data());
}

namespace {

// Sides that are not connected never hold up the group, even if their waitingReady flag is still
// set.
bool AllReadyIn(const std::vector<LobbySide>& sides)
{
    for (const LobbySide& side : sides)
        if (side.connected && side.waitingReady)
            return false;
    return true;
}

} // namespace

// Applies the sender rule that the message table gives for the type; a type without an entry
// counts as Anyone. The reason is written only when the result is false.
bool MissionLobby::MaySendRunningMessage(const uint8_t* message, uint32_t size, uint64_t sender, std::string& reason)
{
    const uint32_t type = LoadU32LE(message);
    const NetMessageEntry* entry = FindNetMessage(type);
    switch (entry ? entry->senderRule : NetSenderRule::Anyone)
    {
    case NetSenderRule::Anyone: return true;
    case NetSenderRule::Player:
    {
        // The group of the game is its players: nobody else takes part in
        // its roll calls and elections.
        if (!IsValidNetId(sender) || !FindSideByPlayer(sender))
        {
            reason = "the sender plays no side of the game";
            return false;
        }
        uint32_t count = 0, first = 0;
        // A list that leaves the message passes this test, because OnClientList reads it again and
        // refuses it there.
        if (type == ZP_NM_CLIENT_LIST && size >= NM_CLIENT_LIST_SIZE &&
            ReadRunningList(message, size, 20, 8, count, first) && count > 0 && LoadU64LE(message + first) != sender)
        {
            reason = "a client list comes from the main machine it names first";
            return false;
        }
        return true;
    }
    case NetSenderRule::MainMachineWhenRunning:
        // The machine coming back does not know the main machine yet.
        if (state >= 5 && IsValidNetId(mainId) && sender != mainId)
        {
            reason = "only the main machine answers a reconnect request";
            return false;
        }
        return true;
    case NetSenderRule::MainMachine:
        if (IsValidNetId(mainId) && sender != mainId)
        {
            reason = "only the main machine confirms a returned player";
            return false;
        }
        return true;
    case NetSenderRule::StateSource:
        // Unlike the rules for the main machine, an unset source refuses the message: no machine
        // has been asked for the state.
        if (!IsValidNetId(stateSourceId) || sender != stateSourceId)
        {
            reason = "only the machine asked for the game state holds it";
            return false;
        }
        return true;
    }
    return true;
}

// Runs after each change that may clear the last waitingReady flag. If CheckHistory returns false,
// normal mode is not entered here, and the state timer can still lead to a new roll call.
void MissionLobby::AllReadyStep()
{
    if (!AllReadyIn(m_setup.sides))
        return;
    LogTrace("All ready");
    if (CheckHistory())
        EnterNormalMode();
}

// Raises the flag and nothing more; UpdateRunning starts the check once the session is in state 5,
// so a notice during a roll call does not disturb that round.
bool MissionLobby::OnPeerLost(const uint8_t* message, uint32_t)
{
    if (state < 5)
        return false;
    LogTrace("info about p2p disconnection");
    const LobbySide* side = FindSideByPlayer(LoadU64LE(message + 12));
    if (side && side->connected)
    {
        LogTrace("force check connections");
        connectionLost = 1;
    }
    return false;
}

// Answered in any state, so a machine busy with its own roll call still counts as reachable. The
// ack also carries the last stream sequence, which the asker keeps for this side.
bool MissionLobby::OnCheckConnectionRequest(const uint8_t* message, uint32_t)
{
    const uint64_t local = m_room.LocalId();
    const uint64_t sender = LoadU64LE(message + 12);
    LogTrace("Receive connection check from [%" PRIu64 "]", sender);
    std::vector<uint8_t> answer = RunningMessage(ZP_NM_CHECK_CONNECTION_ACK, NM_CHECK_ACK_SIZE);
    StoreU64LE(answer.data() + 12, local);
    StoreU32LE(answer.data() + 20, m_room.stream.lastSequence);
    m_net.SendMessage(sender, answer.data());
    return false;
}

bool MissionLobby::OnCheckConnectionAck(const uint8_t* message, uint32_t)
{
    const uint64_t local = m_room.LocalId();
    const uint64_t sender = LoadU64LE(message + 12);
    LobbySide* side = FindSideByPlayer(sender);
    if (!side)
        return false;
    // The ack is recorded even when no check is running; just the closing of the check below
    // depends on the timer.
    side->connectionAcked = 1;
    side->lastSequence = LoadU32LE(message + 20);
    LogTrace("Receive connection ack from [%" PRIu64 "]", sender);
    if (checkTimer < 0.f)
        return false;
    // A silent peer that is still in the lobby may yet answer, so the check stays open for it. A
    // silent peer that has left the lobby is not waited for, but still makes allAlive false.
    bool allAlive = true, open = false;
    for (const LobbySide& other : m_setup.sides)
        if (other.playerId != local && IsValidNetId(other.playerId) && !other.connectionAcked)
        {
            allAlive = false;
            open = open || m_net.IsUserInLobby(m_room.lobbyId, other.playerId);
        }
    if (open)
        return false;
    LogTrace(allAlive ? "All connections alive" : "Not all connections alive");
    // Stops the timer so that UpdateRunning does not close the same check a second time and send
    // another roll call.
    checkTimer = -1.f;
    // A false alarm outside a roll call ends here without an election. In state 6 the roll call is
    // sent even if every peer is alive, because the others are waiting for this machine's answer.
    if (state != 6 && allAlive)
    {
        if (CheckHistory())
            FlushPending();
        return false;
    }
    if (state != 6)
        InitiateRollCall(0.f);
    SendRollCall();
    return false;
}

bool MissionLobby::OnRollCall(const uint8_t* message, uint32_t size)
{
    uint32_t count = 0, first = 0;
    if (!ReadRunningList(message, size, 32, 8, count, first))
    {
        LogWarning("refused roll call: its list leaves the message");
        return false;
    }
    const uint64_t sender = LoadU64LE(message + 20);
    const uint32_t number = LoadU32LE(message + 28);
    // The number rejects answers from another round. Machines below state 5 or excluded from the
    // game take no part.
    if (number != rollCallNumber || state <= 4 || excluded)
    {
        LogTrace("Error id %d roll call, must be %d", int(number), int(rollCallNumber));
        return false;
    }
    LogTrace("Receive roll call %d from [%" PRIu64 "]", int(number), sender);
    if (state != 6)
    {
        // Joining another machine's round comes before its answer is stored: these calls reset
        // mainId and clear rollAnswered and connections, and would wipe the answer if they ran
        // later.
        InitiateRollCall(0.f);
        StartCheckConnections(0.f);
    }
    LobbySide* side = FindSideByPlayer(sender);
    if (!side)
        return false;
    side->rollAnswered = 1;
    side->connections.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        side->connections.push_back(LoadU64LE(message + first + 8 * i));
        LogTrace("   has connection with [%" PRIu64 "]", side->connections.back());
    }
    // A returning side may answer but cannot be elected. For the others the lowest priority wins
    // whatever the arrival order: answers from 2, 0 and 1 make mainId go to 2, then 0, and stay
    // there. On a tie the earlier answer is kept.
    if (!side->returning)
    {
        const LobbySide* candidate = mainId ? FindSideByPlayer(mainId) : nullptr;
        if (!candidate || candidate->priority > side->priority)
            mainId = sender;
    }
    // The local side counts as well, so the round is not complete until this machine's own roll
    // call has been handled. Sides that left the lobby are not waited for.
    bool all = true;
    for (const LobbySide& other : m_setup.sides)
        if (other.connected && IsValidNetId(other.playerId) && !other.rollAnswered &&
            m_net.IsUserInLobby(m_room.lobbyId, other.playerId))
            all = false;
    if (all)
    {
        LogTrace("All roll call replyes");
        EnterWaitList();
    }
    return false;
}

bool MissionLobby::OnCheckMainRequest(const uint8_t* message, uint32_t)
{
    const uint64_t local = m_room.LocalId();
    const uint64_t main = LoadU64LE(message + 20);
    const uint32_t number = LoadU32LE(message + 28);
    LogTrace("Receive main check from [%" PRIu64 "]", main);
    if (main == local)
        return true;
    // This machine has elected itself, so it does not give way to a second claimant; if the round
    // then stalls, the state timer starts another.
    if (mainId == local)
    {
        LogTrace("Error main check for main");
        return false;
    }
    // The main machine may finish the round before this one has seen all answers. Its request then
    // closes the round here, with the same increment and timer as EnterWaitList.
    if (state == 6)
    {
        if (number != rollCallNumber)
        {
            LogTrace("Error roll call id %d must be %d", int(number), int(rollCallNumber));
            return false;
        }
        LogTrace("wait list mode ");
        rollCallNumber += 1;
        state = 7;
        stateTimer = 5.f;
    }
    else if (state == 7)
    {
        // EnterWaitList has already raised the local number, while the request names the closed
        // round: with 5 held here, the request must carry 4.
        if (number + 1 != rollCallNumber)
        {
            LogTrace("Error roll call id %d must be %d", int(number + 1), int(rollCallNumber));
            return false;
        }
    }
    else
    {
        LogTrace("Not wait main request");
        return false;
    }
    mainId = main;
    std::vector<uint8_t> answer = RunningMessage(ZP_NM_CHECK_MAIN_ACK, NM_MAIN_ACK_SIZE);
    StoreU64LE(answer.data() + 12, local);
    m_net.SendMessage(main, answer.data());
    // Set before the client list arrives, because OnReady ignores sides without the flag and a
    // peer's ready may come ahead of the list.
    for (LobbySide& side : m_setup.sides)
        side.waitingReady = 1;
    return false;
}

bool MissionLobby::OnCheckMainAck(const uint8_t* message, uint32_t)
{
    const uint64_t local = m_room.LocalId();
    const uint64_t sender = LoadU64LE(message + 12);
    LogTrace("Receive main ack from [%" PRIu64 "]", sender);
    LobbySide* side = FindSideByPlayer(sender);
    if (!side || !side->connected || !side->inClientList || mainId != local)
    {
        LogTrace("Not wait main ack");
        return false;
    }
    // Clearing the flag marks the ack as received, so a repeated ack while others are still
    // awaited is ignored.
    side->inClientList = 0;
    bool allAcks = true;
    for (const LobbySide& other : m_setup.sides)
        if (other.playerId != local && other.connected && other.inClientList)
            allAcks = false;
    if (allAcks)
    {
        LogTrace("All main ack replyes");
        SendClientList();
    }
    return false;
}

bool MissionLobby::OnClientList(const uint8_t* message, uint32_t size)
{
    const uint64_t local = m_room.LocalId();
    uint32_t count = 0, first = 0;
    if (!ReadRunningList(message, size, 20, 8, count, first))
    {
        LogWarning("refused client list: its list leaves the message");
        return false;
    }
    LogTrace("Receive client list");
    // State 6 is accepted too, so a machine that missed the main request can still follow the
    // list.
    if (state != 6 && state != 7)
    {
        LogTrace("Not wait client list");
        return false;
    }
    state = 8;
    stateTimer = 5.f;
    std::vector<uint64_t> listed;
    for (uint32_t i = 0; i < count; ++i)
        listed.push_back(LoadU64LE(message + first + 8 * i));
    if (!listed.empty())
        mainId = listed[0];
    for (LobbySide& side : m_setup.sides)
    {
        bool isListed = false;
        for (uint64_t id : listed)
            isListed = isListed || id == side.playerId;
        // From here on the flag means membership in the agreed group, no longer an awaited ack.
        side.inClientList = isListed ? 1 : 0;
        if (!side.connected)
            continue;
        // Every listed peer gets this machine's ready together with its last stream sequence. No
        // ready is sent to oneself, so the local flag is cleared directly in the next branch.
        if (isListed && side.playerId != local)
        {
            std::vector<uint8_t> ready = RunningMessage(ZP_NM_READY, NM_READY_SIZE);
            StoreU64LE(ready.data() + 12, local);
            StoreU32LE(ready.data() + 20, m_room.stream.lastSequence);
            m_net.SendMessage(side.playerId, ready.data());
        }
        else if (isListed)
            side.waitingReady = 0;
        else
        {
            // An unlisted side leaves the session but is marked as waited for, which starts the
            // countdown that UpdateRunning runs. Its waitingReady is cleared because no ready is
            // expected from it.
            side.connected = 0;
            side.stateRequested = 0;
            side.left = 1;
            side.waitingPlayer = 1;
            side.waitingReady = 0;
            waitPlayersTimer = float(WaitPlayersTime);
            LogTrace("Disconnect client [%" PRIu64 "]", side.playerId);
            if (side.playerId == local)
                excluded = 1;
            else
                m_net.RemovePeer(side.playerId);
        }
    }
    // An excluded machine has nobody to wait for. Otherwise the ready messages may all have
    // arrived before the list, and without this step no further message would come to finish the
    // exchange.
    if (excluded)
        EnterNormalMode();
    else
        AllReadyStep();
    return false;
}

bool MissionLobby::OnReady(const uint8_t* message, uint32_t)
{
    const uint64_t sender = LoadU64LE(message + 12);
    LogTrace("Receive ready from [%" PRIu64 "]", sender);
    LobbySide* side = FindSideByPlayer(sender);
    if (!side || !side->connected || !side->waitingReady)
        return false;
    side->lastSequence = LoadU32LE(message + 20);
    side->waitingReady = 0;
    // A ready that comes before the client list is just recorded; OnClientList evaluates the flags
    // once it has settled who belongs to the group.
    if (state == 8)
        AllReadyStep();
    return false;
}

bool MissionLobby::OnEndWaitPlayers(const uint8_t* message, uint32_t size)
{
    uint32_t count = 0, first = 0;
    if (!ReadRunningList(message, size, 32, 4, count, first))
    {
        LogWarning("refused end wait players: its list leaves the message");
        return false;
    }
    LogTrace("Receive end wait players");
    // Entries are 4-byte slots, not player ids, and a slot without a side is skipped. The
    // countdown needs no reset here, as UpdateRunning zeroes it when no side is waited for.
    for (uint32_t i = 0; i < count; ++i)
        if (LobbySide* side = FindSideBySlot(int32_t(LoadU32LE(message + first + 4 * i))))
            side->waitingPlayer = 0;
    return false;
}

// ---------------------------------------------------------------- frames

void MissionLobby::UpdateRunning(float seconds)
{
    const uint64_t local = m_room.LocalId();
    // Pings.
    pingTimer -= seconds;
    // Pings come before the state 5 step below, so a loss noticed here starts the connection check
    // in the same call.
    if (pingTimer <= 0.f)
    {
        pingTimer = 3.f;
        if (state == 5)
            for (const LobbySide& side : m_setup.sides)
            {
                if (!side.connected || side.playerId == local || !IsValidNetId(side.playerId))
                    continue;
                if (m_net.GetP2PSessionState(side.playerId))
                {
                    std::vector<uint8_t> ping = RunningMessage(ZP_NM_PING_CONNECTION, NM_PING_SIZE);
                    m_net.SendMessage(side.playerId, ping.data());
                }
                else
                {
                    LogTrace("connection with %s (%" PRIu64 ") is lost", side.playerName.c_str(), side.playerId);
                    connectionLost = 1;
                }
            }
    }
    // The connection check's timer.
    if (checkTimer >= 0.f)
    {
        LogTrace("Wait check connections %.1f - %.1f", double(checkTimer), double(seconds));
        checkTimer -= seconds;
        if (checkTimer < 0.f)
        {
            checkTimer = -1.f;
            // A check begun by OnRollCall is already in state 6; initiating again would discard
            // the candidate elected so far and restart the 10 seconds.
            if (state != 6)
                InitiateRollCall(0.f);
            SendRollCall();
        }
    }
    // The state timer.
    if (stateTimer >= 0.f)
    {
        stateTimer -= seconds;
        if (stateTimer < 0.f)
        {
            // Stopped before the handlers run, since most of them set a new time for the next
            // state, which a later reset would erase.
            stateTimer = -1.f;
            if (state == 1 || state == 3)
                OnReturnStateTimer();
            else if (state == 6)
                EnterWaitList();
            else if (state >= 7 && state <= 9)
            {
                LobbySide* own = FindSideByPlayer(local);
                // A returning player still waiting for the main machine gives up and is excluded;
                // the other cases run a new roll call under the already raised number.
                if (state == 7 && own && own->connected && own->returning)
                {
                    own->connected = 0;
                    own->stateRequested = 0;
                    own->left = 1;
                    excluded = 1;
                    EnterNormalMode();
                }
                else
                {
                    InitiateRollCall(0.f);
                    StartCheckConnections(0.f);
                }
            }
        }
    }
    if (state == 5)
    {
        if (connectionLost && !excluded)
            StartCheckConnections(0.f);
        if (!excluded)
        {
            bool others = false;
            for (LobbySide& side : m_setup.sides)
            {
                // Answers are wiped on each update in normal play, so a new roll call starts
                // without leftovers.
                side.rollAnswered = 0;
                others = others || (side.connected && side.playerId != local && IsValidNetId(side.playerId));
            }
            // Alone in the game: nobody will ask for the history.
            if (!others && m_room.stream.lastSequence > 0)
                m_room.stream.TrimHistory(GetLastAppliedSequence());
        }
    }
    // Waiting for dropped players.
    if (waitPlayersTimer > 0.f)
    {
        bool anyWaiting = false;
        for (const LobbySide& side : m_setup.sides)
            anyWaiting = anyWaiting || side.waitingPlayer;
        // The countdown ends at once when the last awaited side is no longer waiting; otherwise it
        // runs out and the flags below are cleared, ending the wait for everyone.
        waitPlayersTimer = anyWaiting ? waitPlayersTimer - seconds : 0.f;
        if (waitPlayersTimer <= 0.f)
        {
            waitPlayersTimer = 0.f;
            for (LobbySide& side : m_setup.sides)
                side.waitingPlayer = 0;
        }
    }
}

void MissionLobby::OnMemberLeft(uint64_t id)
{
    LobbySide* side = FindSideByPlayer(id);
    // The local user's own departure needs no connection check: the machine is marked excluded,
    // which also keeps UpdateRunning from starting one.
    if (id == m_room.LocalId())
    {
        if (side)
        {
            side->connected = 0;
            side->stateRequested = 0;
            side->left = 1;
        }
        excluded = 1;
        return;
    }
    if (state >= 5 && side && side->connected)
        connectionLost = 1;
}

std::string MissionLobby::GetWaitingPlayerNames()
{
    std::string names;
    for (const LobbySide& side : m_setup.sides)
        if (side.waitingPlayer)
            names += (names.empty() ? "" : ", ") + side.playerName;
    return names;
}

// Ends the wait for all dropped players here and on the other machines. The local flags are
// cleared while the slots are collected, so a second call finds none and sends nothing.
void MissionLobby::SendEndWaitPlayers()
{
    std::vector<uint32_t> slots;
    for (LobbySide& side : m_setup.sides)
        if (side.waitingPlayer)
        {
            side.waitingPlayer = 0;
            slots.push_back(uint32_t(side.slot));
        }
    if (slots.empty())
        return;
    LogTrace("Send end wait players");
    std::vector<uint8_t> message = RunningMessage(GMMRV_NM_END_WAIT_PLAYERS, NM_END_WAIT_SIZE);
    const uint32_t start = uint32_t(message.size());
    message.resize(start + 4 * slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        StoreU32LE(message.data() + start + 4 * i, slots[i]);
    StoreU32LE(message.data() + 4, uint32_t(message.size()));
    StoreU32LE(message.data() + 32, uint32_t(slots.size()));
    // Relative to the count field at 32, as OnEndWaitPlayers reads it.
    StoreU32LE(message.data() + 36, start - 32);
    SendGameMessage(message.data());
}

void MissionLobby::SetPlayerPauseTime(uint64_t id, float seconds)
{
    if (LobbySide* side = FindSideByPlayer(id))
        side->pauseTime = seconds;
}
