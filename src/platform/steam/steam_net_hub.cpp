// The in-process hub of network users.

#include "platform/steam/steam_net_hub.h"

#include <algorithm>
#include <cstring>

SteamNetHub::~SteamNetHub()
{
    for (SteamNetHubUser* user : m_users)
        user->m_hub = nullptr;
}

std::unique_ptr<SteamNetHubUser> SteamNetHub::AddUser(uint64_t id, const std::string& persona)
{
    auto user = std::make_unique<SteamNetHubUser>(*this, id, persona);
    m_users.push_back(user.get());
    return user;
}

SteamNetHubUser* SteamNetHub::Find(uint64_t id)
{
    for (SteamNetHubUser* user : m_users)
        if (user->m_id == id && user->m_online)
            return user;
    return nullptr;
}

void SteamNetHub::Post(uint64_t user, const SteamNetEvent& event)
{
    if (SteamNetHubUser* target = Find(user))
        target->m_arrived.push_back(event);
}

void SteamNetHub::Leave(uint64_t lobbyId, uint64_t user, uint32_t change)
{
    auto found = m_lobbies.find(lobbyId);
    if (found == m_lobbies.end())
        return;
    Lobby& lobby = found->second;
    auto member = std::find(lobby.members.begin(), lobby.members.end(), user);
    if (member == lobby.members.end())
        return;
    lobby.members.erase(member);
    if (lobby.members.empty())
    {
        m_lobbies.erase(found);
        return;
    }
    // The longest-present member takes over.
    if (lobby.owner == user)
        lobby.owner = lobby.members.front();
    SteamNetEvent event;
    event.id = k_iLobbyChatUpdate;
    event.lobby = lobbyId;
    event.user = user;
    event.flags = change;
    for (uint64_t other : lobby.members)
        Post(other, event);
}

void SteamNetHub::Disconnect(uint64_t id)
{
    SteamNetHubUser* user = Find(id);
    if (!user)
        return;
    std::vector<uint64_t> lobbies;
    for (const auto& [lobbyId, lobby] : m_lobbies)
        if (std::find(lobby.members.begin(), lobby.members.end(), id) != lobby.members.end())
            lobbies.push_back(lobbyId);
    for (uint64_t lobby : lobbies)
        Leave(lobby, id, k_EChatMemberStateChangeDisconnected);
    user->m_online = false;
    for (SteamNetHubUser* other : m_users)
    {
        if (other == user || !other->m_online)
            continue;
        if (std::find(other->m_sessions.begin(), other->m_sessions.end(), id) == other->m_sessions.end())
            continue;
        SteamNetEvent event;
        event.id = k_iP2PSessionConnectFail;
        event.user = id;
        event.result = k_EP2PSessionErrorTimeout;
        other->m_arrived.push_back(event);
    }
}

void SteamNetHub::RelayChat(uint64_t lobbyId, uint64_t from, const std::vector<uint8_t>& entry)
{
    auto found = m_lobbies.find(lobbyId);
    if (found == m_lobbies.end())
        return;
    SteamNetEvent event;
    event.id = k_iLobbyChatMsg;
    event.lobby = lobbyId;
    event.user = from;
    event.data = entry;
    for (uint64_t member : found->second.members)
        Post(member, event);
}

void SteamNetHub::Deliver(uint64_t from, uint64_t to, std::vector<uint8_t> packet)
{
    SteamNetHubUser* target = Find(to);
    if (!target)
        return;
    if (m_lossEvery != 0 && ++m_lossCounter % m_lossEvery == 0)
        return;
    if (std::find(target->m_sessions.begin(), target->m_sessions.end(), from) == target->m_sessions.end())
    {
        target->m_sessions.push_back(from);
        SteamNetEvent request;
        request.id = k_iP2PSessionRequest;
        request.user = from;
        target->m_arrived.push_back(request);
    }
    if (m_swapPairs)
    {
        if (m_held.empty())
        {
            m_held.push_back({from, to, std::move(packet)});
            return;
        }
        target->m_packets.push_back({from, std::move(packet)});
        Held held = std::move(m_held.front());
        m_held.clear();
        if (SteamNetHubUser* heldTarget = Find(held.to))
            heldTarget->m_packets.push_back({held.from, std::move(held.packet)});
        return;
    }
    target->m_packets.push_back({from, std::move(packet)});
}

SteamNetHubUser::~SteamNetHubUser()
{
    if (!m_hub)
        return;
    m_hub->Disconnect(m_id);
    auto& users = m_hub->m_users;
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

SteamNetHub::Lobby* SteamNetHubUser::Lobby(uint64_t lobby)
{
    if (!m_hub)
        return nullptr;
    auto found = m_hub->m_lobbies.find(lobby);
    return found == m_hub->m_lobbies.end() ? nullptr : &found->second;
}

std::string SteamNetHubUser::GetPersonaName(uint64_t user)
{
    if (!m_hub)
        return {};
    for (SteamNetHubUser* other : m_hub->m_users)
        if (other->m_id == user)
            return other->m_persona;
    return {};
}

int32_t SteamNetHubUser::GetAvatarRGBA(uint64_t user, std::vector<uint8_t>& out)
{
    if (!m_hub || !m_hub->Find(user))
        return 0;
    // A plain picture whose colour comes from the id, so peers tell apart.
    out.assign(184u * 184u * 4u, 0);
    for (size_t i = 0; i < out.size(); i += 4)
    {
        out[i + 0] = uint8_t(user);
        out[i + 1] = uint8_t(user >> 8);
        out[i + 2] = uint8_t(user >> 16);
        out[i + 3] = 255;
    }
    return 1;
}

bool SteamNetHubUser::CreateLobby(int32_t type, int32_t maxMembers)
{
    if (!LoggedOn())
        return false;
    const uint64_t id = m_hub->m_nextLobby++;
    SteamNetHub::Lobby& lobby = m_hub->m_lobbies[id];
    lobby.owner = m_id;
    lobby.type = type;
    lobby.limit = maxMembers;
    lobby.members.push_back(m_id);
    SteamNetEvent created;
    created.id = k_iLobbyCreated;
    created.lobby = id;
    created.result = 1;
    m_arrived.push_back(created);
    SteamNetEvent entered;
    entered.id = k_iLobbyEnter;
    entered.lobby = id;
    entered.result = k_EChatRoomEnterResponseSuccess;
    m_arrived.push_back(entered);
    return true;
}

bool SteamNetHubUser::JoinLobby(uint64_t lobbyId)
{
    if (!LoggedOn())
        return false;
    SteamNetEvent entered;
    entered.id = k_iLobbyEnter;
    entered.lobby = lobbyId;
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby)
        entered.result = k_EChatRoomEnterResponseDoesntExist;
    else if (!lobby->joinable &&
             std::find(lobby->admitted.begin(), lobby->admitted.end(), m_id) == lobby->admitted.end())
        entered.result = k_EChatRoomEnterResponseNotAllowed;
    else if (std::find(lobby->members.begin(), lobby->members.end(), m_id) != lobby->members.end())
        entered.result = k_EChatRoomEnterResponseSuccess;
    else if (int32_t(lobby->members.size()) >= lobby->limit)
        entered.result = k_EChatRoomEnterResponseFull;
    else
    {
        entered.result = k_EChatRoomEnterResponseSuccess;
        lobby->members.push_back(m_id);
        SteamNetEvent change;
        change.id = k_iLobbyChatUpdate;
        change.lobby = lobbyId;
        change.user = m_id;
        change.flags = k_EChatMemberStateChangeEntered;
        for (uint64_t member : lobby->members)
            if (member != m_id)
                m_hub->Post(member, change);
    }
    m_arrived.push_back(entered);
    return true;
}

void SteamNetHubUser::LeaveLobby(uint64_t lobby)
{
    if (m_hub)
        m_hub->Leave(lobby, m_id, k_EChatMemberStateChangeLeft);
}

bool SteamNetHubUser::RequestLobbyData(uint64_t lobbyId)
{
    if (!LoggedOn())
        return false;
    SteamNetEvent event;
    event.id = k_iLobbyDataUpdate;
    event.lobby = lobbyId;
    event.result = Lobby(lobbyId) ? 1 : 0;
    m_arrived.push_back(event);
    return true;
}

uint64_t SteamNetHubUser::GetLobbyOwner(uint64_t lobbyId)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    return lobby ? lobby->owner : 0;
}

bool SteamNetHubUser::SetLobbyMemberLimit(uint64_t lobbyId, int32_t limit)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || lobby->owner != m_id || limit < 1)
        return false;
    lobby->limit = limit;
    return true;
}

int32_t SteamNetHubUser::GetLobbyMemberLimit(uint64_t lobbyId)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    return lobby ? lobby->limit : 0;
}

int32_t SteamNetHubUser::GetNumLobbyMembers(uint64_t lobbyId)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    return lobby ? int32_t(lobby->members.size()) : 0;
}

uint64_t SteamNetHubUser::GetLobbyMemberByIndex(uint64_t lobbyId, int32_t index)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || index < 0 || size_t(index) >= lobby->members.size())
        return 0;
    return lobby->members[size_t(index)];
}

bool SteamNetHubUser::IsUserInLobby(uint64_t lobbyId, uint64_t user)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    return lobby && std::find(lobby->members.begin(), lobby->members.end(), user) != lobby->members.end();
}

std::string SteamNetHubUser::GetLobbyData(uint64_t lobbyId, const std::string& key)
{
    if (SteamNetHub::Lobby* lobby = Lobby(lobbyId))
        for (const auto& pair : lobby->data)
            if (pair.first == key)
                return pair.second;
    return {};
}

std::vector<std::pair<std::string, std::string>> SteamNetHubUser::GetAllLobbyData(uint64_t lobbyId)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    return lobby ? lobby->data : std::vector<std::pair<std::string, std::string>>{};
}

bool SteamNetHubUser::SetLobbyData(uint64_t lobbyId, const std::string& key, const std::string& value)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || lobby->owner != m_id || key.empty())
        return false;
    for (auto& pair : lobby->data)
        if (pair.first == key)
        {
            pair.second = value;
            return true;
        }
    lobby->data.emplace_back(key, value);
    return true;
}

bool SteamNetHubUser::SetLobbyType(uint64_t lobbyId, int32_t type)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || lobby->owner != m_id)
        return false;
    lobby->type = type;
    return true;
}

bool SteamNetHubUser::SetLobbyJoinable(uint64_t lobbyId, bool joinable)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || lobby->owner != m_id)
        return false;
    if (lobby->joinable && !joinable)
        lobby->admitted = lobby->members;
    else if (joinable)
        lobby->admitted.clear();
    lobby->joinable = joinable;
    return true;
}

bool SteamNetHubUser::KickLobbyMember(uint64_t lobbyId, uint64_t user)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || !m_hub || m_hub->m_kicksRefused || lobby->owner != m_id || user == m_id ||
        !IsUserInLobby(lobbyId, user))
        return false;
    SteamNetEvent event;
    event.id = k_iLobbyChatUpdate;
    event.lobby = lobbyId;
    event.user = user;
    event.flags = k_EChatMemberStateChangeKicked;
    // Kicked is out for good.
    lobby->admitted.erase(std::remove(lobby->admitted.begin(), lobby->admitted.end(), user), lobby->admitted.end());
    m_hub->Post(user, event);
    m_hub->Leave(lobbyId, user, k_EChatMemberStateChangeKicked);
    return true;
}

bool SteamNetHubUser::SendLobbyChatMsg(uint64_t lobbyId, const void* data, uint32_t size)
{
    SteamNetHub::Lobby* lobby = Lobby(lobbyId);
    if (!lobby || !IsUserInLobby(lobbyId, m_id) || !data || size == 0)
        return false;
    SteamNetEvent event;
    event.id = k_iLobbyChatMsg;
    event.lobby = lobbyId;
    event.user = m_id;
    event.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    for (uint64_t member : lobby->members)
        m_hub->Post(member, event);
    return true;
}

bool SteamNetHubUser::RequestLobbyList(const std::vector<SteamLobbyFilter>& filters, int32_t slotsAvailable,
                                       int32_t maxResults)
{
    if (!LoggedOn())
        return false;
    SteamNetEvent event;
    event.id = k_iLobbyMatchList;
    for (const auto& [id, lobby] : m_hub->m_lobbies)
    {
        if (lobby.type != k_ELobbyTypePublic || !lobby.joinable)
            continue;
        if (int32_t(lobby.members.size()) + slotsAvailable > lobby.limit)
            continue;
        if (!SteamLobbyMatches(lobby.data, filters))
            continue;
        if (maxResults > 0 && int32_t(event.lobbies.size()) >= maxResults)
            break;
        event.lobbies.push_back(id);
    }
    m_arrived.push_back(event);
    return true;
}

bool SteamNetHubUser::SendP2PPacket(uint64_t remote, const void* data, uint32_t size)
{
    if (!LoggedOn() || !data || size == 0 || !m_hub->Find(remote))
        return false;
    if (std::find(m_sessions.begin(), m_sessions.end(), remote) == m_sessions.end())
        m_sessions.push_back(remote);
    m_hub->Deliver(m_id, remote,
                   std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size));
    return true;
}

void SteamNetHubUser::InjectPacket(uint64_t remote, std::vector<uint8_t> packet)
{
    m_packets.push_back({remote, std::move(packet)});
}

bool SteamNetHubUser::IsP2PPacketAvailable(uint32_t& size)
{
    if (m_packets.empty())
        return false;
    size = uint32_t(m_packets.front().bytes.size());
    return true;
}

bool SteamNetHubUser::ReadP2PPacket(void* buffer, uint32_t size, uint32_t& read, uint64_t& remote)
{
    if (m_packets.empty())
        return false;
    Packet packet = std::move(m_packets.front());
    m_packets.pop_front();
    read = uint32_t(std::min<size_t>(size, packet.bytes.size()));
    if (read)
        std::memcpy(buffer, packet.bytes.data(), read);
    remote = packet.from;
    return true;
}

bool SteamNetHubUser::AcceptP2PSessionWithUser(uint64_t remote)
{
    return m_hub && m_hub->Find(remote);
}

bool SteamNetHubUser::GetP2PSessionActive(uint64_t remote)
{
    return m_hub && m_hub->Find(remote) &&
           std::find(m_sessions.begin(), m_sessions.end(), remote) != m_sessions.end();
}

void SteamNetHubUser::RunCallbacks()
{
    while (!m_arrived.empty())
    {
        m_ready.push_back(std::move(m_arrived.front()));
        m_arrived.pop_front();
    }
}

bool SteamNetHubUser::NextEvent(SteamNetEvent& out)
{
    if (m_ready.empty())
        return false;
    out = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}
