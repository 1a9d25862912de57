#pragma once
// SteamNetHub: several users of the network interface in one process, for
// tests and the tool. Each user is a back end of its own (AddUser); lobbies,
// chat and peer packets pass between them at once, in order, unless the test
// asks for lost or reordered packets.

#include "platform/steam/steam_net.h"

#include <deque>
#include <map>

class SteamNetHubUser;

class SteamNetHub
{
public:
    SteamNetHub() = default;
    SteamNetHub(const SteamNetHub&) = delete;
    SteamNetHub& operator=(const SteamNetHub&) = delete;
    ~SteamNetHub();

    // A new logged-on user; the hub keeps it until it is destroyed (the
    // caller may own it through a unique_ptr and must free it before the hub).
    std::unique_ptr<SteamNetHubUser> AddUser(uint64_t id, const std::string& persona);
    // Every n-th peer packet (counted from the next) is lost; 0 loses none.
    void SetLossEvery(uint32_t n) { m_lossEvery = n; m_lossCounter = 0; }
    // Holds every second peer packet back until the one after it has gone.
    void SetSwapPairs(bool swap) { m_swapPairs = swap; }
    // Refuses every kick, as a lobby server that does not let the owner
    // remove a member.
    void SetKicksRefused(bool refused) { m_kicksRefused = refused; }
    // Takes a user off line: its lobbies see it leave, its peers lose it.
    void Disconnect(uint64_t user);
    // Test aid: a chat entry of any user, a member or not, reaches every
    // member, as from a lobby server that does not check who sends.
    void RelayChat(uint64_t lobby, uint64_t from, const std::vector<uint8_t>& entry);

private:
    friend class SteamNetHubUser;

    struct Lobby
    {
        uint64_t owner = 0;
        int32_t type = k_ELobbyTypePrivate;
        int32_t limit = 1;
        bool joinable = true;
        std::vector<uint64_t> members; // in order of entry
        // A lobby that is not joinable admits only its members of the time
        // it was closed (members-only): one who left may come back.
        std::vector<uint64_t> admitted;
        std::vector<std::pair<std::string, std::string>> data;
    };

    SteamNetHubUser* Find(uint64_t id);
    void Post(uint64_t user, const SteamNetEvent& event);
    void Leave(uint64_t lobby, uint64_t user, uint32_t change);
    void Deliver(uint64_t from, uint64_t to, std::vector<uint8_t> packet);

    std::vector<SteamNetHubUser*> m_users;
    std::map<uint64_t, Lobby> m_lobbies;
    uint64_t m_nextLobby = 0x0186000000000001ull;
    uint32_t m_lossEvery = 0;
    uint32_t m_lossCounter = 0;
    bool m_swapPairs = false;
    bool m_kicksRefused = false;
    struct Held
    {
        uint64_t from = 0;
        uint64_t to = 0;
        std::vector<uint8_t> packet;
    };
    std::vector<Held> m_held;
};

class SteamNetHubUser final : public SteamNetBackend
{
public:
    SteamNetHubUser(SteamNetHub& hub, uint64_t id, const std::string& persona)
        : m_hub(&hub), m_id(id), m_persona(persona)
    {
    }
    ~SteamNetHubUser() override;

    bool IsRunning() override { return true; }
    bool LoggedOn() override { return m_hub != nullptr && m_online; }
    uint64_t GetSteamID() override { return m_id; }
    std::string GetPersonaName(uint64_t user) override;
    int32_t GetAvatarRGBA(uint64_t user, std::vector<uint8_t>& out) override;
    bool CreateLobby(int32_t type, int32_t maxMembers) override;
    bool JoinLobby(uint64_t lobby) override;
    void LeaveLobby(uint64_t lobby) override;
    bool RequestLobbyData(uint64_t lobby) override;
    uint64_t GetLobbyOwner(uint64_t lobby) override;
    bool SetLobbyMemberLimit(uint64_t lobby, int32_t limit) override;
    int32_t GetLobbyMemberLimit(uint64_t lobby) override;
    int32_t GetNumLobbyMembers(uint64_t lobby) override;
    uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index) override;
    bool IsUserInLobby(uint64_t lobby, uint64_t user) override;
    std::string GetLobbyData(uint64_t lobby, const std::string& key) override;
    std::vector<std::pair<std::string, std::string>> GetAllLobbyData(uint64_t lobby) override;
    bool SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value) override;
    bool SetLobbyType(uint64_t lobby, int32_t type) override;
    bool SetLobbyJoinable(uint64_t lobby, bool joinable) override;
    bool KickLobbyMember(uint64_t lobby, uint64_t user) override;
    bool SendLobbyChatMsg(uint64_t lobby, const void* data, uint32_t size) override;
    bool RequestLobbyList(const std::vector<SteamLobbyFilter>& filters, int32_t slotsAvailable,
                          int32_t maxResults) override;
    bool SendP2PPacket(uint64_t remote, const void* data, uint32_t size) override;
    bool IsP2PPacketAvailable(uint32_t& size) override;
    bool ReadP2PPacket(void* buffer, uint32_t size, uint32_t& read, uint64_t& remote) override;
    bool AcceptP2PSessionWithUser(uint64_t remote) override;
    bool GetP2PSessionActive(uint64_t remote) override;
    void RunCallbacks() override;
    bool NextEvent(SteamNetEvent& out) override;

    // Test aid: a packet from a remote user as if it had arrived.
    void InjectPacket(uint64_t remote, std::vector<uint8_t> packet);

private:
    friend class SteamNetHub;

    SteamNetHub::Lobby* Lobby(uint64_t lobby);

    SteamNetHub* m_hub;
    uint64_t m_id;
    std::string m_persona;
    bool m_online = true;
    std::deque<SteamNetEvent> m_arrived; // posted, not yet pumped
    std::deque<SteamNetEvent> m_ready;   // pumped
    struct Packet
    {
        uint64_t from = 0;
        std::vector<uint8_t> bytes;
    };
    std::deque<Packet> m_packets;
    std::vector<uint64_t> m_sessions; // remotes we exchanged packets with
};
