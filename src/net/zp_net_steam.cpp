// The network transport service: peers, numbering, acknowledgements, resend,
// lobbies and the lobby data cache.

#include "net/zp_net_steam.h"

#include "base/binary_io.h"
#include "kernel/zp_log.h"
#include "platform/steam/steam_net.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

ZP_MEL_REGISTER_CLASS(ZP_NET_STEAM, "ZP_NET_STEAM");

namespace {

constexpr uint32_t kAckEvery = 16;
constexpr uint32_t kAckBytes = 4096;
constexpr uint32_t kChatEntryLimit = 4096;
constexpr uint32_t kAvatarSide = 184;

int32_t SequenceDifference(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}

} // namespace

const char* ResultText(int32_t result)
{
    switch (result)
    {
    case 1: return "net_ok";
    case 3: return "net_no_connection";
    case 15: return "net_access_denied";
    case 16: return "net_time_out";
    case 25: return "net_limited_exceeded";
    default: return "net_fail";
    }
}

const char* EnterResponseText(int32_t response)
{
    switch (response)
    {
    case 1: return "net_ok";
    case 2: return "net_lobby_doesnt_exist";
    case 3: return "net_lobby_permission_denied";
    case 4: return "net_lobby_full";
    case 6:
    case 9: return "net_you_are_banned";
    case 7: return "net_limited_exceeded";
    case 8: return "net_clan_disabled";
    default: return "net_fail";
    }
}

const char* MemberChangeText(uint32_t bit)
{
    int highest = -1;
    for (int i = 0; i < 32; ++i)
        if (bit & (1u << i))
            highest = i;
    switch (highest)
    {
    case 0: return "net_user_entered";
    case 1: return "net_user_left";
    case 2: return "net_user_disconnected";
    case 3: return "net_user_kicked";
    case 4: return "net_user_banned";
    default: return "net_fail";
    }
}

void LobbyAttributeSet::Set(const std::string& name, const std::string& value)
{
    for (LobbyAttribute& attribute : attributes)
        if (attribute.name == name)
        {
            if (attribute.value != value)
            {
                attribute.value = value;
                attribute.changed = 1;
            }
            attribute.removed = 0;
            attribute.stale = 0;
            return;
        }
    attributes.push_back({name, value, 1, 0, 0});
}

void LobbyAttributeSet::MarkRemoved(const std::string& name)
{
    for (LobbyAttribute& attribute : attributes)
        if (attribute.name == name)
        {
            attribute.removed = 1;
            return;
        }
}

void LobbyAttributeSet::MarkAllStale()
{
    for (LobbyAttribute& attribute : attributes)
        attribute.stale = 1;
}

const LobbyAttribute* LobbyAttributeSet::Find(const std::string& name) const
{
    for (const LobbyAttribute& attribute : attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

bool LobbyAttributeSet::Apply(uint8_t kind, const std::string& name, const std::string& value)
{
    bool purge = false;
    switch (kind)
    {
    case 0: MarkRemoved(name); break;
    case 1:
    case 3: Set(name, value); break;
    case 2:
        MarkAllStale();
        Set(name, value);
        break;
    case 4:
        Set(name, value);
        purge = true;
        break;
    case 5:
        MarkAllStale();
        purge = true;
        break;
    case 6:
        MarkAllStale();
        Set(name, value);
        purge = true;
        break;
    default: return false;
    }
    std::vector<LobbyAttribute> kept;
    for (LobbyAttribute& attribute : attributes)
        if (!attribute.removed && !(purge && attribute.stale))
        {
            attribute.changed = 0;
            kept.push_back(std::move(attribute));
        }
    attributes = std::move(kept);
    return true;
}

LobbyAttributeSet* LobbyCacheRecord::FindMember(uint64_t id)
{
    for (LobbyAttributeSet& set : members)
        if (set.ownerId == id)
            return &set;
    return nullptr;
}

LobbyAttributeSet& LobbyCacheRecord::MemberSet(uint64_t id)
{
    if (LobbyAttributeSet* set = FindMember(id))
        return *set;
    members.push_back({id, {}});
    return members.back();
}

LobbySearchFilter LobbySearchFilter::MakeNumeric(const char* key, uint32_t number, uint8_t comparison)
{
    LobbySearchFilter filter;
    filter.key = key ? key : "";
    filter.value = UIntToText(number);
    filter.comparison = comparison;
    filter.numeric = 1;
    return filter;
}

bool ReadLobbyAttrMessage(const uint8_t* message, uint32_t size, LobbyAttrMessage& out, std::string& reason)
{
    out = LobbyAttrMessage();
    if (!message || size < NM_LOBBY_ATTR_SIZE)
    {
        reason = "shorter than 37 bytes";
        return false;
    }
    if (LoadU32LE(message + 4) != size)
    {
        reason = "size field differs from the bytes";
        return false;
    }
    if (LoadU32LE(message) != ZP_NM_LOBBY_ATTR)
    {
        reason = "not a lobby attribute";
        return false;
    }
    out.lobbyId = LoadU64LE(message + 12);
    if (!ReadMessageString(message, size, 20, out.name, out.hasName) ||
        !ReadMessageString(message, size, 24, out.value, out.hasValue))
    {
        reason = "a string leaves the message";
        return false;
    }
    out.ownerId = LoadU64LE(message + 28);
    out.kind = message[36];
    if (out.kind > 6)
    {
        reason = "unknown kind";
        return false;
    }
    return true;
}

bool BuildLobbyAttrMessage(NetPage& page, uint64_t ownerId, uint8_t kind, const char* name, const char* value)
{
    if (!NetPagePool::Begin(page, ZP_NM_LOBBY_ATTR, NM_LOBBY_ATTR_SIZE))
        return false;
    uint8_t* m = page.data.get();
    StoreU64LE(m + 28, ownerId);
    m[36] = kind;
    StoreU32LE(m + 20, 0xFFFFFFFFu);
    StoreU32LE(m + 24, 0xFFFFFFFFu);
    if (kind == 5)
        return true;
    if (name && *name && !NetPagePool::AddStringRef(page, 20, name))
        return false;
    if (kind == 0)
        return true;
    if (value && *value)
        return NetPagePool::AddStringRef(page, 24, value);
    return true;
}

ZP_NET_STEAM::ZP_NET_STEAM()
{
    m_noticePage.data = std::make_unique<uint8_t[]>(NET_PAGE_SIZE);
    m_receiveBuffer.reserve(4096);
}

ZP_NET_STEAM::~ZP_NET_STEAM() = default;

SteamNetBackend* ZP_NET_STEAM::Backend() const
{
    if (m_offline)
        return nullptr;
    return m_backend ? m_backend : SteamNet_GetBackend();
}

bool ZP_NET_STEAM::Init()
{
    SteamNetBackend* backend = Backend();
    if (backend && backend->IsRunning() && backend->LoggedOn())
    {
        m_localId = backend->GetSteamID();
        std::string persona;
        GetLocalPersonaName(persona);
        LogTrace("Steam : logged as %s [%" PRIu64 "]", persona.c_str(), m_localId);
    }
    else
        LogTrace("Steam : no logged");
    return true;
}

uint64_t& ZP_NET_STEAM::GetLocalId(uint64_t& out) const
{
    out = m_localId;
    return out;
}

bool ZP_NET_STEAM::IsNetworkAvailable()
{
    SteamNetBackend* backend = Backend();
    return backend && backend->IsRunning();
}

bool ZP_NET_STEAM::IsLoggedOn()
{
    SteamNetBackend* backend = Backend();
    return backend && backend->IsRunning() && backend->LoggedOn();
}

const char* ZP_NET_STEAM::GetUnavailableReason()
{
    SteamNetBackend* backend = Backend();
    if (!backend || !backend->IsRunning())
        return "net_no_steam_running";
    if (!backend->LoggedOn())
        return "net_no_logged_in";
    return "";
}

void ZP_NET_STEAM::GetPersonaName(std::string& out, uint64_t user)
{
    SteamNetBackend* backend = Backend();
    out = backend ? backend->GetPersonaName(user) : std::string();
}

void ZP_NET_STEAM::GetLocalPersonaName(std::string& out)
{
    GetPersonaName(out, m_localId);
}

bool ZP_NET_STEAM::GetAvatarPixels(uint64_t user, std::vector<uint8_t>& bgra)
{
    bgra.clear();
    if (!IsValidNetId(user))
        return false;
    SteamNetBackend* backend = Backend();
    if (!backend)
        return false;
    if (backend->GetAvatarRGBA(user, bgra) != 1 || bgra.size() != size_t(kAvatarSide) * kAvatarSide * 4)
    {
        bgra.clear();
        return false;
    }
    for (size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    return true;
}

NetPeer& ZP_NET_STEAM::FindPeer(uint64_t id)
{
    if (NetPeer* peer = FindPeerIfAny(id))
        return *peer;
    m_peers.push_back(std::make_unique<NetPeer>());
    m_peers.back()->id = id;
    return *m_peers.back();
}

NetPeer* ZP_NET_STEAM::FindPeerIfAny(uint64_t id)
{
    for (const auto& peer : m_peers)
        if (peer->id == id)
            return peer.get();
    return nullptr;
}

LobbyCacheRecord* ZP_NET_STEAM::FindLobby(uint64_t lobby)
{
    for (LobbyCacheRecord& record : m_lobbies)
        if (record.lobbyId == lobby)
            return &record;
    return nullptr;
}

void ZP_NET_STEAM::Dispatch(uint32_t type, const uint8_t* message, const NetMessageSource& source)
{
    if (!m_callback)
        return;
    // The callback may deliver further messages of its own.
    const NetMessageSource outer = m_source;
    m_source = source;
    m_callback(type, message);
    m_source = outer;
}

int32_t ZP_NET_STEAM::Process(int32_t)
{
    SteamNetBackend* backend = Backend();
    if (!IsLoggedOn())
        return 0;
    backend->RunCallbacks();
    SteamNetEvent event;
    while (backend->NextEvent(event))
        OnEvent(event);
    uint32_t size = 0;
    while (backend->IsP2PPacketAvailable(size))
    {
        if (m_receiveBuffer.size() < size)
            m_receiveBuffer.resize(size);
        uint32_t read = 0;
        uint64_t remote = 0;
        if (!backend->ReadP2PPacket(m_receiveBuffer.data(), uint32_t(m_receiveBuffer.size()), read, remote))
        {
            LogTrace("error receive message");
            continue;
        }
        ReceivePacket(remote, m_receiveBuffer.data(), read);
    }
    FlushLobbies();
    return 0;
}

bool ZP_NET_STEAM::ReceivePacket(uint64_t remote, const uint8_t* bytes, uint32_t read)
{
    // The size field is trusted only once it matches what arrived.
    if (read < NET_HEADER_SIZE)
    {
        LogTrace("refused message from [%" PRIu64 "]: %u bytes", remote, read);
        return false;
    }
    if (LoadU32LE(bytes + 4) != read)
    {
        LogTrace("refused message from [%" PRIu64 "]: size %u of %u bytes read", remote, LoadU32LE(bytes + 4), read);
        return false;
    }
    // Before anything is copied: a type no peer sends, or a message larger
    // than its type can be, takes no number.
    const uint32_t type = LoadU32LE(bytes);
    const uint32_t largest = LargestPeerMessage(type);
    if (largest == 0)
    {
        LogTrace("refused message %u from [%" PRIu64 "]: not a peer message", type, remote);
        return false;
    }
    if (read > largest)
    {
        LogTrace("refused message %u from [%" PRIu64 "]: %u bytes, its type has at most %u", type, remote, read,
                 largest);
        return false;
    }
    NetPeer& peer = FindPeer(remote);
    const uint32_t sequence = LoadU32LE(bytes + 8);
    if (peer.lastDelivered == 0 && sequence != 1)
        return true;
    const int32_t d = SequenceDifference(sequence, peer.lastDelivered + 1);
    if (d == 0)
    {
        Deliver(peer, bytes);
        return true;
    }
    if (d > 0)
        return KeepEarly(peer, bytes, read);
    LogTrace("old message");
    return true;
}

bool ZP_NET_STEAM::KeepEarly(NetPeer& peer, const uint8_t* message, uint32_t size)
{
    const uint32_t sequence = LoadU32LE(message + 8);
    uint32_t at = 0;
    while (at < peer.early.GetUsedBytes())
    {
        const int32_t order = SequenceDifference(LoadU32LE(peer.early.MessageAt(at) + 8), sequence);
        // A second copy of one that waits already adds nothing.
        if (order == 0)
            return true;
        if (order > 0)
            break;
        at = peer.early.NextRecord(at);
    }
    uint64_t waitingBytes = 0;
    for (const auto& each : m_peers)
        waitingBytes += each->early.GetUsedBytes();
    const bool tooFar = SequenceDifference(sequence, peer.lastDelivered) > int32_t(NET_EARLY_MAX_AHEAD);
    if (tooFar || peer.early.GetCount() >= NET_EARLY_MAX_MESSAGES ||
        peer.early.GetUsedBytes() + 4 + uint64_t(size) > NET_EARLY_MAX_BYTES ||
        waitingBytes + 4 + size > NET_EARLY_MAX_BYTES_ALL)
    {
        if (!peer.earlyFullLogged)
        {
            peer.earlyFullLogged = 1;
            LogTrace("dropped message %u from [%" PRIu64 "]: %s (%u waiting, %u bytes)", sequence, peer.id,
                     tooFar ? "too far ahead of the next one" : "too much waits already", peer.early.GetCount(),
                     peer.early.GetUsedBytes());
        }
        return false;
    }
    LogTrace("out of order message");
    peer.early.InsertBefore(at, message);
    return true;
}

void ZP_NET_STEAM::DeliverOne(NetPeer& peer, const uint8_t* message)
{
    peer.lastDelivered += 1;
    peer.bytesSinceAck += LoadU32LE(message + 4);
    const uint32_t type = LoadU32LE(message);
    if (type == ZP_NM_ACKNOWLEDGEMENT)
    {
        if (LoadU32LE(message + 4) < NM_ACKNOWLEDGEMENT_SIZE)
            return;
        const uint32_t acknowledged = LoadU32LE(message + 12);
        // Counted first and removed with one move: an acknowledgement of a
        // long run (a pack sent in parts) would otherwise move the rest of
        // the queue once per message.
        uint32_t count = 0;
        for (uint32_t at = 0; count < peer.unacknowledged.GetCount() &&
                              SequenceDifference(LoadU32LE(peer.unacknowledged.MessageAt(at) + 8), acknowledged) <= 0;
             at = peer.unacknowledged.NextRecord(at))
            ++count;
        peer.unacknowledged.RemoveFront(count);
        return;
    }
    Dispatch(type, message, {NetSourceKind::Peer, peer.id, 0});
}

void ZP_NET_STEAM::Deliver(NetPeer& peer, const uint8_t* message)
{
    const uint64_t id = peer.id;
    DeliverOne(peer, message);
    // The callback may have removed the peer.
    NetPeer* live = FindPeerIfAny(id);
    if (!live)
        return;
    while (!live->early.IsEmpty())
    {
        const uint32_t head = LoadU32LE(live->early.MessageAt(0) + 8);
        if (head == live->lastDelivered + 1)
        {
            const uint32_t size = LoadU32LE(live->early.MessageAt(0) + 4);
            std::vector<uint8_t> copy(live->early.MessageAt(0), live->early.MessageAt(0) + size);
            live->early.RemoveHead();
            DeliverOne(*live, copy.data());
            live = FindPeerIfAny(id);
            if (!live)
                return;
        }
        else if (SequenceDifference(head, live->lastDelivered) <= 0)
            live->early.RemoveHead(); // a second copy of one delivered already
        else
            break;
    }
    if (live->lastDelivered - live->lastAckSent >= kAckEvery || live->bytesSinceAck > kAckBytes)
    {
        live->lastAckSent = live->lastDelivered;
        live->bytesSinceAck = 0;
        NetPagePool::Begin(m_noticePage, ZP_NM_ACKNOWLEDGEMENT, NM_ACKNOWLEDGEMENT_SIZE);
        StoreU32LE(m_noticePage.data.get() + 12, live->lastDelivered);
        SendMessage(id, m_noticePage.data.get());
        m_noticePage.usedSize = 0;
    }
}

bool ZP_NET_STEAM::SendMessage(const uint64_t& peerId, uint8_t* message)
{
    const uint32_t size = LoadU32LE(message + 4);
    if (size < NET_HEADER_SIZE || size > NET_PAGE_SIZE)
    {
        LogError("error send: message of %u bytes", size);
        return false;
    }
    NetPeer& peer = FindPeer(peerId);
    peer.lastSent += 1;
    StoreU32LE(message + 8, peer.lastSent);
    peer.unacknowledged.Append(message);
    if (peer.imitatedDisconnect)
    {
        LogTrace("error send imitation");
        return false;
    }
    SteamNetBackend* backend = Backend();
    if (!backend || !backend->SendP2PPacket(peerId, message, size))
    {
        LogTrace("error send");
        return false;
    }
    return true;
}

void ZP_NET_STEAM::ResendPending(const uint64_t& peerId)
{
    NetPeer* peer = FindPeerIfAny(peerId);
    SteamNetBackend* backend = Backend();
    if (!peer || peer->imitatedDisconnect || !backend)
        return;
    for (uint32_t at = 0; at < peer->unacknowledged.GetUsedBytes(); at = peer->unacknowledged.NextRecord(at))
    {
        const uint8_t* message = peer->unacknowledged.MessageAt(at);
        backend->SendP2PPacket(peerId, message, LoadU32LE(message + 4));
    }
}

void ZP_NET_STEAM::RemovePeer(const uint64_t& peerId)
{
    for (size_t i = 0; i < m_peers.size(); ++i)
        if (m_peers[i]->id == peerId)
        {
            m_peers[i] = std::move(m_peers.back());
            m_peers.pop_back();
            return;
        }
}

void ZP_NET_STEAM::RemoveAllPeers()
{
    m_peers.clear();
}

bool ZP_NET_STEAM::GetP2PSessionState(const uint64_t& peer)
{
    if (peer == m_localId)
        return true;
    SteamNetBackend* backend = Backend();
    return backend && backend->GetP2PSessionActive(peer);
}

void ZP_NET_STEAM::Disconnect()
{
    m_localId = 0;
    m_lobbies.clear();
    m_listBusy = 0;
}

void ZP_NET_STEAM::Reset()
{
    m_localId = 0;
    m_lobbies.clear();
}

void ZP_NET_STEAM::ImitateDisconnect(const uint64_t& peerId, bool disconnect, bool report)
{
    LogTrace("Imitation disconnect with [%" PRIu64 "] %s %s", peerId, disconnect ? "disconnect" : "normal",
             report ? "report" : "");
    FindPeer(peerId).imitatedDisconnect = disconnect ? 1 : 0;
    if (report)
    {
        uint8_t lost[NM_PEER_LOST_SIZE] = {};
        StoreU32LE(lost, ZP_NM_PEER_LOST);
        StoreU32LE(lost + 4, NM_PEER_LOST_SIZE);
        StoreU64LE(lost + 12, peerId);
        Dispatch(ZP_NM_PEER_LOST, lost);
    }
}

bool ZP_NET_STEAM::CreateLobby()
{
    SteamNetBackend* backend = Backend();
    if (!IsLoggedOn())
        return false;
    if (m_createPending)
        return true;
    LogTrace("Steam : creating lobby");
    if (!backend->CreateLobby(k_ELobbyTypePrivate, 1))
        return false;
    m_createPending = true;
    return true;
}

bool ZP_NET_STEAM::JoinLobby(uint64_t lobby)
{
    SteamNetBackend* backend = Backend();
    if (!IsLoggedOn())
        return false;
    LogTrace("Steam : entering to lobby %" PRIu64, lobby);
    if (!backend->JoinLobby(lobby))
        return false;
    m_enterPending = true;
    return true;
}

void ZP_NET_STEAM::LeaveLobby(uint64_t lobby)
{
    LogTrace("Steam : leave lobby %" PRIu64, lobby);
    if (SteamNetBackend* backend = Backend())
        backend->LeaveLobby(lobby);
    m_lobbies.erase(std::remove_if(m_lobbies.begin(), m_lobbies.end(),
                                   [&](const LobbyCacheRecord& record) { return record.lobbyId == lobby; }),
                    m_lobbies.end());
    RemoveAllPeers();
}

bool ZP_NET_STEAM::RequestLobbyData(uint64_t lobby)
{
    SteamNetBackend* backend = Backend();
    return backend && backend->RequestLobbyData(lobby);
}

void ZP_NET_STEAM::GetLobbyOwner(uint64_t& out, uint64_t lobby)
{
    SteamNetBackend* backend = Backend();
    out = backend ? backend->GetLobbyOwner(lobby) : 0;
}

bool ZP_NET_STEAM::SetLobbyMemberLimit(uint64_t lobby, int32_t limit)
{
    SteamNetBackend* backend = Backend();
    return backend && backend->SetLobbyMemberLimit(lobby, limit);
}

int32_t ZP_NET_STEAM::GetNumLobbyMembers(uint64_t lobby)
{
    SteamNetBackend* backend = Backend();
    return backend ? backend->GetNumLobbyMembers(lobby) : 0;
}

void ZP_NET_STEAM::GetLobbyMemberByIndex(uint64_t& out, uint64_t lobby, int32_t index)
{
    SteamNetBackend* backend = Backend();
    out = backend ? backend->GetLobbyMemberByIndex(lobby, index) : 0;
}

bool ZP_NET_STEAM::IsUserInLobby(uint64_t lobby, uint64_t user)
{
    SteamNetBackend* backend = Backend();
    return backend && backend->IsUserInLobby(lobby, user);
}

void ZP_NET_STEAM::GetLobbyData(std::string& out, uint64_t lobby, const char* key)
{
    out.clear();
    const LobbyCacheRecord* record = FindLobby(lobby);
    if (!record || !key)
        return;
    if (const LobbyAttribute* attribute = record->lobbyData.Find(key); attribute && !attribute->removed)
        out = attribute->value;
}

void ZP_NET_STEAM::GetLobbyMemberData(std::string& out, uint64_t lobby, uint64_t member, const char* key)
{
    out.clear();
    LobbyCacheRecord* record = FindLobby(lobby);
    if (!record || !key)
        return;
    const LobbyAttributeSet* set = record->FindMember(member);
    if (!set)
        return;
    if (const LobbyAttribute* attribute = set->Find(key); attribute && !attribute->removed)
        out = attribute->value;
}

bool ZP_NET_STEAM::SetLobbyData(uint64_t lobby, const char* key, const std::string& value)
{
    uint64_t owner = 0;
    GetLobbyOwner(owner, lobby);
    if (owner == 0 || owner != m_localId || !key)
        return false;
    LogTrace("Steam : set lobby attr ID=%s VALUE=%s", key, value.c_str());
    LobbyCacheRecord* record = FindLobby(lobby);
    if (!record)
        return false;
    record->lobbyData.Set(key, value);
    return true;
}

void ZP_NET_STEAM::GetLobbyDataDirect(std::string& out, uint64_t lobby, const char* key)
{
    SteamNetBackend* backend = Backend();
    out = backend && key ? backend->GetLobbyData(lobby, key) : std::string();
}

bool ZP_NET_STEAM::SetSearchLobbyData(uint64_t lobby, const char* key, const std::string& value)
{
    uint64_t owner = 0;
    GetLobbyOwner(owner, lobby);
    if (owner == 0 || owner != m_localId || !key)
        return false;
    LogTrace("Steam : set search lobby attr ID=%s VALUE=%s", key, value.c_str());
    return Backend()->SetLobbyData(lobby, key, value);
}

bool ZP_NET_STEAM::SetLocalMemberData(uint64_t lobby, const char* key, const std::string& value)
{
    if (!key)
        return false;
    LogTrace("Steam : set local member attr ID=%s VALUE=%s", key, value.c_str());
    LobbyCacheRecord* record = FindLobby(lobby);
    if (!record)
        return false;
    record->MemberSet(m_localId).Set(key, value);
    return true;
}

bool ZP_NET_STEAM::DeleteLobbyData(uint64_t lobby, const char* key)
{
    uint64_t owner = 0;
    GetLobbyOwner(owner, lobby);
    if (owner == 0 || owner != m_localId || !key)
        return false;
    LogTrace("Steam : delete lobby data %s", key);
    LobbyCacheRecord* record = FindLobby(lobby);
    if (!record)
        return false;
    record->lobbyData.MarkRemoved(key);
    return true;
}

bool ZP_NET_STEAM::SetLobbyType(uint64_t lobby, int32_t kind)
{
    SteamNetBackend* backend = Backend();
    if (!backend)
        return false;
    if (kind == 0)
        return backend->SetLobbyType(lobby, k_ELobbyTypePublic);
    if (kind == 1)
        return backend->SetLobbyType(lobby, k_ELobbyTypePrivate);
    return false;
}

bool ZP_NET_STEAM::SetLobbyJoinable(uint64_t lobby, bool joinable)
{
    SteamNetBackend* backend = Backend();
    return backend && backend->SetLobbyJoinable(lobby, joinable);
}

bool ZP_NET_STEAM::KickLobbyMember(uint64_t lobby, uint64_t member)
{
    SteamNetBackend* backend = Backend();
    return backend && backend->KickLobbyMember(lobby, member);
}

bool ZP_NET_STEAM::SendLobbyChatMsg(uint64_t lobby, const uint8_t* message)
{
    SteamNetBackend* backend = Backend();
    return backend && message && backend->SendLobbyChatMsg(lobby, message, LoadU32LE(message + 4));
}

void ZP_NET_STEAM::RequestLobbyList(const std::vector<LobbySearchFilter>& filters, int32_t maxResults)
{
    SteamNetBackend* backend = Backend();
    if (m_listBusy || !backend)
        return;
    std::vector<SteamLobbyFilter> converted;
    for (const LobbySearchFilter& filter : filters)
    {
        static const int32_t kComparisons[] = {-2, -1, 0, 1, 2, 3};
        SteamLobbyFilter one;
        one.key = filter.key;
        one.value = filter.numeric ? UIntToText(uint32_t(TextToInt(filter.value.c_str()))) : filter.value;
        one.comparison = filter.comparison <= 5 ? kComparisons[filter.comparison] : 0;
        one.numeric = filter.numeric != 0;
        converted.push_back(one);
    }
    // A request the back end refuses leaves nothing outstanding: the next one
    // may go.
    m_listBusy = backend->RequestLobbyList(converted, 1, maxResults) ? 1 : 0;
}

void ZP_NET_STEAM::SendLobbyNotice(uint32_t type, uint64_t lobby, const char* textId)
{
    NetPagePool::Begin(m_noticePage, type, NM_LOBBY_ACK_SIZE);
    StoreU64LE(m_noticePage.data.get() + 12, lobby);
    if (textId)
        NetPagePool::AddStringRef(m_noticePage, 20, textId);
    Dispatch(type, m_noticePage.data.get());
    m_noticePage.usedSize = 0;
}

void ZP_NET_STEAM::SendDataUpdated(uint64_t lobby, uint8_t success)
{
    NetPagePool::Begin(m_noticePage, ZP_NM_LOBBY_DATA_UPDATED, NM_LOBBY_DATA_UPDATED_SIZE);
    StoreU64LE(m_noticePage.data.get() + 12, lobby);
    m_noticePage.data[20] = success;
    Dispatch(ZP_NM_LOBBY_DATA_UPDATED, m_noticePage.data.get());
    m_noticePage.usedSize = 0;
}

void ZP_NET_STEAM::OnEvent(const SteamNetEvent& event)
{
    std::string persona;
    switch (event.id)
    {
    case k_iLobbyCreated:
        m_createPending = false;
        if (event.result == 1)
        {
            if (!FindLobby(event.lobby))
            {
                LobbyCacheRecord record;
                record.lobbyId = event.lobby;
                record.localId = m_localId;
                record.isOwner = 1;
                record.MemberSet(m_localId);
                m_lobbies.push_back(std::move(record));
            }
            LogTrace("Steam : lobby %" PRIu64 " created", event.lobby);
            SendLobbyNotice(ZP_NM_LOBBY_CREATE_ACK, event.lobby, nullptr);
        }
        else
        {
            LogTrace("Steam : lobby creation failed: %s", ResultText(event.result));
            SendLobbyNotice(ZP_NM_LOBBY_CREATE_ACK, 0, ResultText(event.result));
        }
        break;
    case k_iLobbyEnter:
        // Only the answer to JoinLobby: a creation enters its lobby too.
        if (!m_enterPending)
            break;
        m_enterPending = false;
        if (event.result == k_EChatRoomEnterResponseSuccess)
        {
            if (!FindLobby(event.lobby))
            {
                LobbyCacheRecord record;
                record.lobbyId = event.lobby;
                record.localId = m_localId;
                record.MemberSet(m_localId);
                m_lobbies.push_back(std::move(record));
            }
            LogTrace("Steam : joined to lobby %" PRIu64, event.lobby);
            SendLobbyNotice(ZP_NM_LOBBY_ENTER_ACK, event.lobby, nullptr);
        }
        else
        {
            LogTrace("Steam : lobby join failed: %s", EnterResponseText(event.result));
            SendLobbyNotice(ZP_NM_LOBBY_ENTER_ACK, 0, EnterResponseText(event.result));
        }
        break;
    case k_iLobbyMatchList:
        m_listBusy = 0;
        if (event.result != 0)
        {
            LogError("Steam : lobby list request failed");
            break;
        }
        for (uint64_t lobby : event.lobbies)
        {
            uint8_t item[NM_LOBBY_LIST_ITEM_SIZE] = {};
            StoreU32LE(item, ZP_NM_LOBBY_LIST_ITEM);
            StoreU32LE(item + 4, NM_LOBBY_LIST_ITEM_SIZE);
            StoreU64LE(item + 20, lobby);
            StoreU32LE(item + 28, uint32_t(Backend()->GetNumLobbyMembers(lobby)));
            StoreU32LE(item + 32, uint32_t(Backend()->GetLobbyMemberLimit(lobby)));
            Dispatch(ZP_NM_LOBBY_LIST_ITEM, item);
        }
        {
            uint8_t end[NM_LOBBY_LIST_END_SIZE] = {};
            StoreU32LE(end, ZP_NM_LOBBY_LIST_END);
            StoreU32LE(end + 4, NM_LOBBY_LIST_END_SIZE);
            Dispatch(ZP_NM_LOBBY_LIST_END, end);
        }
        break;
    case k_iLobbyDataUpdate:
        LogTrace("Steam : lobby %" PRIu64 " : data updated %d", event.lobby, event.result != 0 ? 1 : 0);
        {
            int index = 0;
            for (const auto& [key, value] : Backend()->GetAllLobbyData(event.lobby))
                LogTrace("Data %d '%s' = '%s'", index++, key.c_str(), value.c_str());
        }
        SendDataUpdated(event.lobby, event.result != 0 ? 1 : 0);
        break;
    case k_iLobbyChatUpdate:
    {
        GetPersonaName(persona, event.user);
        for (uint32_t bit = 0; bit < 10; ++bit)
            if (event.flags & (1u << bit))
                LogTrace("Steam : lobby %" PRIu64 " : user '%s' : %s", event.lobby, persona.c_str(),
                         MemberChangeText(1u << bit));
        const bool entered = event.flags == k_EChatMemberStateChangeEntered;
        uint8_t notice[NM_LOBBY_MEMBER_UPDATED_SIZE] = {};
        StoreU32LE(notice, ZP_NM_LOBBY_MEMBER_UPDATED);
        StoreU32LE(notice + 4, NM_LOBBY_MEMBER_UPDATED_SIZE);
        StoreU64LE(notice + 12, event.lobby);
        StoreU64LE(notice + 20, event.user);
        notice[28] = entered ? 1 : 0;
        StoreU32LE(notice + 29, event.flags);
        Dispatch(ZP_NM_LOBBY_MEMBER_UPDATED, notice);
        if (LobbyCacheRecord* record = FindLobby(event.lobby))
        {
            if (entered)
            {
                record->MemberSet(event.user);
                record->fullResend = 1;
            }
            else
                record->members.erase(std::remove_if(record->members.begin(), record->members.end(),
                                                     [&](const LobbyAttributeSet& set) {
                                                         return set.ownerId == event.user;
                                                     }),
                                      record->members.end());
        }
        if (!entered)
            RemovePeer(event.user);
        break;
    }
    case k_iLobbyChatMsg: OnLobbyChatMsg(event.lobby, event.user, event.data); break;
    case k_iP2PSessionRequest:
        GetPersonaName(persona, event.user);
        LogTrace("Steam : session request from %s [%" PRIu64 "]", persona.c_str(), event.user);
        Backend()->AcceptP2PSessionWithUser(event.user);
        break;
    case k_iP2PSessionConnectFail:
    {
        GetPersonaName(persona, event.user);
        LogTrace("Steam : session connection with %s [%" PRIu64 "] failed with error %d", persona.c_str(), event.user,
                 event.result);
        uint8_t lost[NM_PEER_LOST_SIZE] = {};
        StoreU32LE(lost, ZP_NM_PEER_LOST);
        StoreU32LE(lost + 4, NM_PEER_LOST_SIZE);
        StoreU64LE(lost + 12, event.user);
        Dispatch(ZP_NM_PEER_LOST, lost);
        break;
    }
    case k_iPersonaStateChange:
    case k_iAvatarImageLoaded:
    {
        GetPersonaName(persona, event.user);
        uint8_t notice[NM_CLIENT_UPDATED_SIZE] = {};
        StoreU32LE(notice, ZP_NM_CLIENT_UPDATED);
        StoreU32LE(notice + 4, NM_CLIENT_UPDATED_SIZE);
        StoreU64LE(notice + 12, event.user);
        if (event.id == k_iAvatarImageLoaded)
        {
            notice[20] = 2;
            LogTrace("Steam : user %s : avatar loaded", persona.c_str());
        }
        else
        {
            const bool offline = (event.flags & k_EPersonaChangeGoneOffline) != 0;
            notice[20] = offline ? 1 : 0;
            LogTrace("Steam : user %s : state changed %s", persona.c_str(), offline ? "offline" : "online");
            if (offline)
                RemovePeer(event.user);
        }
        Dispatch(ZP_NM_CLIENT_UPDATED, notice);
        break;
    }
    case k_iGameLobbyJoinRequested:
    {
        GetPersonaName(persona, event.user);
        LogTrace("Steam : join to lobby %" PRIu64 " requested from '%s'", event.lobby, persona.c_str());
        uint8_t notice[NM_LOBBY_JOIN_REQUEST_SIZE] = {};
        StoreU32LE(notice, ZP_NM_LOBBY_JOIN_REQUEST);
        StoreU32LE(notice + 4, NM_LOBBY_JOIN_REQUEST_SIZE);
        StoreU64LE(notice + 20, event.user);
        StoreU64LE(notice + 28, event.lobby);
        Dispatch(ZP_NM_LOBBY_JOIN_REQUEST, notice);
        break;
    }
    case k_iLobbyInvite:
        GetPersonaName(persona, event.user);
        LogTrace("Steam : invite to join to lobby %" PRIu64 " from '%s'", event.lobby, persona.c_str());
        break;
    default: break;
    }
}

void ZP_NET_STEAM::OnLobbyChatMsg(uint64_t lobby, uint64_t sender, const std::vector<uint8_t>& data)
{
    if (data.size() < NET_HEADER_SIZE || data.size() > kChatEntryLimit || LoadU32LE(data.data() + 4) != data.size())
        return;
    std::vector<uint8_t> entry = data;
    if (entry.size() >= 20)
        StoreU64LE(entry.data() + 12, lobby);
    const uint32_t type = LoadU32LE(entry.data());
    if (type == ZP_NM_LOBBY_ATTR)
        OnLobbyAttribute(lobby, sender, entry.data(), uint32_t(entry.size()));
    else if (type == ZP_NM_LOBBY_ATTR_RESEND)
    {
        if (LobbyCacheRecord* record = FindLobby(lobby))
            record->fullResend = 1;
    }
    else
        Dispatch(type, entry.data(), {NetSourceKind::LobbyChat, sender, lobby});
}

void ZP_NET_STEAM::OnLobbyAttribute(uint64_t lobby, uint64_t sender, const uint8_t* message, uint32_t size)
{
    LobbyAttrMessage attr;
    std::string reason;
    if (!ReadLobbyAttrMessage(message, size, attr, reason))
    {
        LogTrace("refused lobby attribute of lobby %" PRIu64 ": %s", lobby, reason.c_str());
        return;
    }
    LogTrace("Receive lobby %" PRIu64 " attribute %s %s (%d %" PRIu64 ")", lobby, attr.name.c_str(),
             attr.value.c_str(), int(attr.kind), attr.ownerId);
    LobbyCacheRecord* record = FindLobby(lobby);
    if (!record)
        return;
    // The lobby data is the owner's to write, a member's data its own.
    uint64_t owner = 0;
    GetLobbyOwner(owner, lobby);
    const uint64_t author = attr.ownerId == 0 ? owner : attr.ownerId;
    if (sender != author || !IsValidNetId(sender))
    {
        LogWarning("refused lobby %" PRIu64 " attribute %s from [%" PRIu64 "]: %s", lobby, attr.name.c_str(), sender,
                   attr.ownerId == 0 ? "not the owner's" : "not the member's own");
        return;
    }
    if (attr.ownerId == 0)
    {
        if (record->isOwner)
            LogTrace("Ignore self send attribute");
        else
            record->lobbyData.Apply(attr.kind, attr.name, attr.value);
    }
    else
    {
        LobbyAttributeSet& set = record->MemberSet(attr.ownerId);
        if (attr.ownerId == record->localId)
            LogTrace("Ignore self send member attribute");
        else
            set.Apply(attr.kind, attr.name, attr.value);
    }
    if (attr.kind != 2 && attr.kind != 3)
    {
        LogTrace("Steam : lobby %" PRIu64 " : attributes updated", lobby);
        SendDataUpdated(lobby, 1);
    }
}

void ZP_NET_STEAM::Broadcast(LobbyAttributeSet& set, bool changesOnly, uint64_t lobby)
{
    uint32_t count = 0;
    for (const LobbyAttribute& attribute : set.attributes)
        if (changesOnly ? (attribute.changed || attribute.removed) : !attribute.removed)
            ++count;
    NetPagePool& pool = NetPagePool::Global();
    if (count == 0)
    {
        if (changesOnly)
            return;
        set.attributes.clear();
        NetPage* page = pool.GetPage();
        if (BuildLobbyAttrMessage(*page, set.ownerId, 5, nullptr, nullptr))
            SendLobbyChatMsg(lobby, page->data.get());
        pool.ReleasePage(page);
        return;
    }
    uint32_t sent = 0;
    std::vector<LobbyAttribute> kept;
    for (LobbyAttribute& attribute : set.attributes)
    {
        if (changesOnly && !attribute.changed && !attribute.removed)
        {
            kept.push_back(std::move(attribute));
            continue;
        }
        if (!changesOnly && attribute.removed)
            continue;
        uint8_t kind = 1;
        if (attribute.removed)
            kind = 0;
        else if (!changesOnly)
            kind = count == 1 ? 6 : (sent == 0 ? 2 : (sent == count - 1 ? 4 : 3));
        NetPage* page = pool.GetPage();
        if (BuildLobbyAttrMessage(*page, set.ownerId, kind, attribute.name.c_str(), attribute.value.c_str()))
            SendLobbyChatMsg(lobby, page->data.get());
        pool.ReleasePage(page);
        ++sent;
        attribute.changed = 0;
        if (!attribute.removed)
            kept.push_back(std::move(attribute));
    }
    set.attributes = std::move(kept);
}

void ZP_NET_STEAM::FlushLobbies()
{
    for (LobbyCacheRecord& record : m_lobbies)
    {
        uint64_t owner = 0;
        GetLobbyOwner(owner, record.lobbyId);
        if (!record.isOwner && owner == m_localId && owner != 0)
        {
            record.isOwner = 1;
            record.fullResend = 1;
        }
        const bool changesOnly = record.fullResend == 0;
        if (owner == m_localId && owner != 0)
            Broadcast(record.lobbyData, changesOnly, record.lobbyId);
        Broadcast(record.MemberSet(m_localId), changesOnly, record.lobbyId);
        record.fullResend = 0;
    }
}
