// The lobby server back end: XMPP through libstrophe, peer packets through ENet.

#include "platform/steam/steam_net_xmpp.h"

#include "base/binary_io.h"
#include "platform/steam/steam_api.h"
#include "platform/win32/platform_notice.h"

#include <enet/enet.h>
#include <strophe.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

constexpr const char* kLobbyNs = "urn:morvain:lobby";
constexpr const char* kMucNs = "http://jabber.org/protocol/muc";
constexpr const char* kMucUserNs = "http://jabber.org/protocol/muc#user";
constexpr const char* kMucAdminNs = "http://jabber.org/protocol/muc#admin";
constexpr const char* kDiscoInfoNs = "http://jabber.org/protocol/disco#info";
constexpr const char* kDiscoItemsNs = "http://jabber.org/protocol/disco#items";
// ENet packets: a hello naming the sender, its run and the secret it made
// for the receiver (and sent it over the lobby server), then data.
constexpr uint8_t kPacketHello = 0;
constexpr uint8_t kPacketData = 1;
constexpr size_t kSecretSize = 16;
constexpr size_t kHelloSize = 1 + 8 + 8 + kSecretSize;
// What connections that have not proven whom they lead to may hold: a few
// places (a newer one ends the oldest), and a bounded store of packets each.
constexpr size_t kMaxUnprovenPeers = 8;
constexpr size_t kMaxHeldPackets = 256;
constexpr size_t kMaxHeldBytes = 256 * 1024;

using PeerSecret = std::array<uint8_t, kSecretSize>;

// A number that tells this program's run from every earlier run of the same
// user: a peer that restarted comes back under its old id, and what was
// linked to its previous run is dead.
uint64_t NewRunNumber()
{
    std::random_device device;
    uint64_t run = (uint64_t(device()) << 32) ^ device() ^
                   uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(getpid()) << 16);
    return run ? run : 1;
}

// Unguessable bytes from the kernel (the random device should that fail).
PeerSecret NewSecret()
{
    PeerSecret secret{};
    size_t filled = 0;
    while (filled < secret.size())
    {
        const ssize_t got = getrandom(secret.data() + filled, secret.size() - filled, 0);
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    if (filled < secret.size())
    {
        std::random_device device;
        for (uint8_t& byte : secret)
            byte = uint8_t(device());
    }
    return secret;
}

bool SameSecret(const PeerSecret& a, const PeerSecret& b)
{
    uint8_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ |= uint8_t(a[i] ^ b[i]);
    return differ == 0;
}

std::string HexOf(const PeerSecret& secret)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : secret)
    {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

bool SecretOfHex(const char* text, PeerSecret& out)
{
    if (!text || std::strlen(text) != 2 * kSecretSize)
        return false;
    for (size_t i = 0; i < kSecretSize; ++i)
    {
        uint8_t byte = 0;
        for (size_t half = 0; half < 2; ++half)
        {
            const char c = text[2 * i + half];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            byte = uint8_t(byte << 4 | digit);
        }
        out[i] = byte;
    }
    return true;
}

// Text from a peer as it goes into a log line: printable ASCII, the rest as
// \xNN, at most 64 characters.
std::string Printable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size() && i < 64; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += char(c);
        else
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
            out += hex;
        }
    }
    if (text.size() > 64)
        out += "...";
    return out;
}

uint64_t NowMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text)
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    return out;
}

bool ParseId(const char* text, uint64_t& out)
{
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const uint64_t next = value * 10 + uint64_t(*p - '0');
        if (next / 10 != value)
            return false;
        value = next;
    }
    out = value;
    return true;
}

// The local part and the resource of "local@domain/resource".
std::string LocalPart(const std::string& jid)
{
    const size_t at = jid.find('@');
    return at == std::string::npos ? std::string() : jid.substr(0, at);
}

std::string Resource(const std::string& jid)
{
    const size_t slash = jid.find('/');
    return slash == std::string::npos ? std::string() : jid.substr(slash + 1);
}

bool SameDomain(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The domain of "[local@]domain[/resource]".
std::string DomainPart(const std::string& jid)
{
    const size_t slash = jid.find('/');
    const std::string bare = jid.substr(0, slash);
    const size_t at = bare.find('@');
    return at == std::string::npos ? bare : bare.substr(at + 1);
}

// Description values keep one line each.
std::string EncodeValue(const std::string& value)
{
    std::string out;
    for (char c : value)
        if (c == '%' || c == '\n' || c == '\r' || c == '=')
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(uint8_t(c)));
            out += hex;
        }
        else
            out += c;
    return out;
}

std::string DecodeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] == '%' && i + 2 < value.size())
        {
            const std::string hex = value.substr(i + 1, 2);
            char* end = nullptr;
            const long code = std::strtol(hex.c_str(), &end, 16);
            if (end && *end == '\0')
            {
                out += char(code);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

std::string ChildText(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza)
{
    if (!stanza)
        return {};
    char* text = xmpp_stanza_get_text(stanza);
    if (!text)
        return {};
    std::string out = text;
    xmpp_free(ctx, text);
    return out;
}

bool LibrariesStarted()
{
    static const bool started = [] {
        // A write to a connection the server has closed is an error of that
        // write, not the end of the program.
        std::signal(SIGPIPE, SIG_IGN);
        xmpp_initialize();
        return enet_initialize() == 0;
    }();
    return started;
}

// The local address a socket to the server would use.
bool LocalAddressTowards(const std::string& host, uint16_t port, uint32_t& out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    bool ok = false;
    if (sock >= 0 && connect(sock, found->ai_addr, found->ai_addrlen) == 0)
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        {
            out = local.sin_addr.s_addr;
            ok = true;
        }
    }
    if (sock >= 0)
        close(sock);
    freeaddrinfo(found);
    return ok;
}

class XmppNet final : public SteamNetBackend
{
public:
    explicit XmppNet(const XmppNetConfig& config) : m_config(config), m_run(NewRunNumber()) {}
    ~XmppNet() override;

    bool Start(std::string& error);

    bool IsRunning() override { return true; }
    bool LoggedOn() override { return m_loggedOn; }
    uint64_t GetSteamID() override { return m_loggedOn ? m_config.id : 0; }
    std::string GetPersonaName(uint64_t user) override;
    int32_t GetAvatarRGBA(uint64_t, std::vector<uint8_t>&) override { return 0; }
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
    bool AcceptP2PSessionWithUser(uint64_t) override { return true; }
    bool GetP2PSessionActive(uint64_t remote) override;
    void RunCallbacks() override;
    bool NextEvent(SteamNetEvent& out) override;

private:
    // A member as the server names it: its id is its account's, and whether
    // it owns the room is the server's word.
    struct Occupant
    {
        uint64_t id = 0;
        std::string address; // "ip:port" of its packet host
        std::string persona;
        uint64_t run = 0; // its program's run; 0 not told
        bool owner = false;
    };
    // What discovery told of a room.
    struct RoomInfo
    {
        bool known = false;
        int32_t occupants = 0;
        int32_t limit = 1;
        int32_t type = k_ELobbyTypePrivate;
        bool joinable = true;
        std::vector<std::pair<std::string, std::string>> data;
    };
    struct Room
    {
        uint64_t id = 0;
        bool entered = false;
        bool creating = false;
        std::vector<Occupant> occupants; // in order of arrival
        RoomInfo info;
    };
    struct Link
    {
        ENetPeer* peer = nullptr; // the connection sends go through
        bool connected = false;
        uint64_t run = 0; // the remote's run the peer leads to; 0 not known yet
        std::vector<std::vector<uint8_t>> waiting;
    };
    // One ENet connection. One we made leads to the member we connected to;
    // one made to us names its user in its hello. Either is proven by a hello
    // whose secret is the one that user sent us over the lobby server; until
    // then what arrives on it is held.
    struct PeerState
    {
        uint64_t id = 0;  // the member it leads to (ours) or its hello names
        uint64_t run = 0; // that member's run: its hello's, else the one connected for
        bool outgoing = false;
        bool hello = false;
        bool proven = false;
        PeerSecret secret{}; // what its hello carried
        uint64_t since = 0;  // connected at (ms); 0 not yet
        std::vector<std::vector<uint8_t>> held;
        size_t heldBytes = 0;
    };
    // A secret a member sent us for the hellos of one of its runs.
    struct TheirSecret
    {
        uint64_t run = 0;
        PeerSecret bytes{};
    };
    struct Incoming
    {
        uint64_t from = 0;
        std::vector<uint8_t> bytes;
    };
    using Reply = std::function<void(xmpp_stanza_t* stanza, bool ok)>;

    static void OnRegisterConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                                     void* self);
    static int OnRegisterFeatures(xmpp_conn_t* conn, xmpp_stanza_t*, void* self);
    static int OnRegisterReply(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* self);
    static void OnConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self);
    static int OnPresence(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self);
    static int OnMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self);
    static int OnIq(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self);

    bool Register(std::string& error);
    void Send(const std::string& xml);
    void Ask(const std::string& to, const std::string& type, const std::string& body, Reply reply);
    std::string Jid(uint64_t user) const { return std::to_string(user) + "@" + m_config.domain; }
    std::string RoomJid(uint64_t lobby) const { return std::to_string(lobby) + "@lobbies." + m_config.domain; }
    std::string PresenceTo(uint64_t lobby) const;
    Room* FindRoom(uint64_t lobby);
    const Occupant* FindOccupant(const Room& room, uint64_t user) const;
    bool SharesRoomWith(uint64_t user) const;
    void OnOccupantPresence(Room& room, uint64_t user, xmpp_stanza_t* stanza, xmpp_stanza_t* item);
    void OnOccupantGone(Room& room, uint64_t user, xmpp_stanza_t* x);
    void PostOwnerChange(uint64_t lobby, uint64_t ownerBefore);
    void OnPeerSecret(xmpp_stanza_t* stanza, xmpp_stanza_t* peer);
    void ParseInfo(xmpp_stanza_t* stanza, RoomInfo& info);
    void SubmitConfig(Room& room, std::function<void(bool)> done);
    void Post(const SteamNetEvent& event) { m_events.push_back(event); }
    void PostEnter(uint64_t lobby, int32_t result);
    void PostMemberChange(uint64_t lobby, uint64_t user, uint32_t change);
    void DropRoom(uint64_t lobby);
    void ServiceHost();
    ENetPeer* PeerFor(uint64_t remote);
    uint64_t OccupantRun(uint64_t remote) const;
    void DropStaleLink(uint64_t remote, uint64_t run, ENetPeer* keep);
    void SendRaw(ENetPeer* peer, const std::vector<uint8_t>& bytes);
    const PeerSecret& MySecretFor(uint64_t remote);
    void OfferSecret(uint64_t remote);
    void SendHello(ENetPeer* peer, uint64_t remote);
    void OnConnect(ENetPeer* peer);
    void OnPacket(ENetPeer* peer, const uint8_t* bytes, size_t length);
    void OnHello(ENetPeer* peer, const uint8_t* bytes);
    void TryProve(ENetPeer* peer);
    void TryProveAll(uint64_t user);
    void Prove(ENetPeer* peer);
    void Refuse(ENetPeer* peer, const std::string& reason);
    void RefuseLate();

    XmppNetConfig m_config;
    uint64_t m_run = 0;
    xmpp_ctx_t* m_ctx = nullptr;
    xmpp_conn_t* m_conn = nullptr;
    bool m_loggedOn = false;
    bool m_failed = false;
    int m_registerState = 0; // 0 running, 1 done, 2 failed
    std::string m_registerError;
    uint32_t m_nextIq = 1;
    std::map<std::string, Reply> m_replies;
    std::map<uint64_t, Room> m_rooms;
    std::map<uint64_t, RoomInfo> m_seen; // rooms found by searches and data requests
    std::map<uint64_t, std::string> m_personas;
    std::deque<SteamNetEvent> m_events;
    bool m_listBusy = false;

    ENetHost* m_host = nullptr;
    std::string m_address;
    std::map<uint64_t, Link> m_links;
    std::map<ENetPeer*, PeerState> m_peers;
    std::map<uint64_t, PeerSecret> m_mySecrets;     // made for each member
    std::map<uint64_t, TheirSecret> m_theirSecrets; // each member's for us
    std::deque<Incoming> m_incoming;
};

XmppNet::~XmppNet()
{
    // Queued packets go out before the links close.
    if (m_host)
    {
        // The wait ends once every connection has closed, at most 500 ms.
        std::set<ENetPeer*> closing;
        for (auto& [id, link] : m_links)
            if (link.peer)
            {
                enet_peer_disconnect_later(link.peer, 0);
                closing.insert(link.peer);
            }
        const uint64_t until = NowMs() + 500;
        ENetEvent event;
        while (!closing.empty() && NowMs() < until && enet_host_service(m_host, &event, 20) >= 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                closing.erase(event.peer);
        enet_host_destroy(m_host);
    }
    if (m_conn)
    {
        if (m_loggedOn)
        {
            xmpp_disconnect(m_conn);
            const uint64_t until = NowMs() + 500;
            while (m_loggedOn && NowMs() < until)
                xmpp_run_once(m_ctx, 20);
        }
        xmpp_conn_release(m_conn);
    }
    if (m_ctx)
        xmpp_ctx_free(m_ctx);
}

void XmppNet::OnRegisterConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                                   void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    if (event == XMPP_CONN_RAW_CONNECT)
    {
        xmpp_handler_add(conn, OnRegisterFeatures, "http://etherx.jabber.org/streams", "features", nullptr, net);
        xmpp_conn_open_stream_default(conn);
        return;
    }
    if (event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL)
        if (net->m_registerState == 0)
        {
            net->m_registerState = 2;
            net->m_registerError = "the lobby server cannot be reached";
        }
}

int XmppNet::OnRegisterFeatures(xmpp_conn_t* conn, xmpp_stanza_t*, void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    xmpp_id_handler_add(conn, OnRegisterReply, "register", net);
    const std::string xml = "<iq type='set' id='register'><query xmlns='jabber:iq:register'><username>" +
                            std::to_string(net->m_config.id) + "</username><password>" +
                            XmlEscape(net->m_config.password) + "</password></query></iq>";
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(net->m_ctx, xml.c_str());
    xmpp_send(conn, stanza);
    xmpp_stanza_release(stanza);
    return 0;
}

int XmppNet::OnRegisterReply(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    const char* type = xmpp_stanza_get_type(stanza);
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    // An account already there is this user's own from an earlier run.
    const bool conflict = error && xmpp_stanza_get_child_by_name(error, "conflict");
    if (type && (std::strcmp(type, "result") == 0 || conflict))
        net->m_registerState = 1;
    else
    {
        net->m_registerState = 2;
        net->m_registerError = "the lobby server refused the account";
    }
    xmpp_disconnect(conn);
    return 0;
}

bool XmppNet::Register(std::string& error)
{
    xmpp_conn_t* conn = xmpp_conn_new(m_ctx);
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS);
    xmpp_conn_set_jid(conn, m_config.domain.c_str());
    m_registerState = 0;
    if (xmpp_connect_raw(conn, m_config.host.c_str(), m_config.port, OnRegisterConnection, this) != XMPP_EOK)
    {
        xmpp_conn_release(conn);
        error = "the lobby server cannot be reached";
        return false;
    }
    const uint64_t until = NowMs() + m_config.loginTimeoutMs;
    while (m_registerState == 0 && NowMs() < until)
        xmpp_run_once(m_ctx, 20);
    // Let the disconnection finish before the connection is freed.
    const uint64_t close = NowMs() + 200;
    while (!xmpp_conn_is_disconnected(conn) && NowMs() < close)
        xmpp_run_once(m_ctx, 10);
    xmpp_conn_release(conn);
    if (m_registerState != 1)
    {
        error = m_registerState == 0 ? "the lobby server did not answer" : m_registerError;
        return false;
    }
    return true;
}

bool XmppNet::Start(std::string& error)
{
    if (!LibrariesStarted())
    {
        error = "the network libraries could not start";
        return false;
    }
    if (m_config.id == 0 || m_config.password.empty())
    {
        error = "no account";
        return false;
    }
    m_ctx = xmpp_ctx_new(nullptr, nullptr);
    if (!m_ctx || !Register(error))
        return false;
    uint32_t local = 0;
    if (!LocalAddressTowards(m_config.host, m_config.port, local))
    {
        error = "no local address towards the lobby server";
        return false;
    }
    ENetAddress address{};
    address.host = local;
    address.port = 0;
    m_host = enet_host_create(&address, 32, 1, 0, 0);
    if (!m_host)
    {
        error = "no UDP port for peer packets";
        return false;
    }
    char ip[64] = {};
    in_addr in{};
    in.s_addr = m_host->address.host;
    inet_ntop(AF_INET, &in, ip, sizeof ip);
    m_address = std::string(ip) + ":" + std::to_string(m_host->address.port);

    m_conn = xmpp_conn_new(m_ctx);
    xmpp_conn_set_flags(m_conn, XMPP_CONN_FLAG_DISABLE_TLS);
    const std::string jid = Jid(m_config.id) + "/game";
    xmpp_conn_set_jid(m_conn, jid.c_str());
    xmpp_conn_set_pass(m_conn, m_config.password.c_str());
    if (xmpp_connect_client(m_conn, m_config.host.c_str(), m_config.port, OnConnection, this) != XMPP_EOK)
    {
        error = "the lobby server cannot be reached";
        return false;
    }
    const uint64_t until = NowMs() + m_config.loginTimeoutMs;
    while (!m_loggedOn && !m_failed && NowMs() < until)
        xmpp_run_once(m_ctx, 20);
    if (!m_loggedOn)
    {
        error = m_failed ? "the lobby server refused the login" : "the login timed out";
        return false;
    }
    return true;
}

void XmppNet::OnConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    if (event == XMPP_CONN_CONNECT)
    {
        net->m_loggedOn = true;
        xmpp_handler_add(conn, OnPresence, nullptr, "presence", nullptr, net);
        xmpp_handler_add(conn, OnMessage, nullptr, "message", nullptr, net);
        xmpp_handler_add(conn, OnIq, nullptr, "iq", nullptr, net);
        net->Send("<presence/>");
        return;
    }
    if (event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL)
    {
        if (!net->m_loggedOn)
            net->m_failed = true;
        net->m_loggedOn = false;
    }
}

void XmppNet::Send(const std::string& xml)
{
    if (!m_conn || !m_loggedOn)
        return;
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(m_ctx, xml.c_str());
    if (!stanza)
        return;
    xmpp_send(m_conn, stanza);
    xmpp_stanza_release(stanza);
}

void XmppNet::Ask(const std::string& to, const std::string& type, const std::string& body, Reply reply)
{
    const std::string id = "q" + std::to_string(m_nextIq++);
    m_replies[id] = std::move(reply);
    Send("<iq type='" + type + "' id='" + id + "' to='" + XmlEscape(to) + "'>" + body + "</iq>");
}

int XmppNet::OnIq(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    const char* id = xmpp_stanza_get_id(stanza);
    const char* type = xmpp_stanza_get_type(stanza);
    if (!id || !type)
        return 1;
    if (std::strcmp(type, "result") != 0 && std::strcmp(type, "error") != 0)
    {
        // Nobody asks us anything we answer; say so rather than keep silent.
        if (const char* from = xmpp_stanza_get_from(stanza))
            net->Send(std::string("<iq type='error' id='") + XmlEscape(id) + "' to='" + XmlEscape(from) +
                      "'><error type='cancel'><service-unavailable "
                      "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
        return 1;
    }
    auto found = net->m_replies.find(id);
    if (found == net->m_replies.end())
        return 1;
    Reply reply = std::move(found->second);
    net->m_replies.erase(found);
    reply(stanza, std::strcmp(type, "result") == 0);
    return 1;
}

std::string XmppNet::PresenceTo(uint64_t lobby) const
{
    return "<presence to='" + RoomJid(lobby) + "/" + std::to_string(m_config.id) + "'><x xmlns='" +
           std::string(kMucNs) + "'><history maxstanzas='0'/></x><lobby xmlns='" + std::string(kLobbyNs) +
           "' address='" + m_address + "' run='" + std::to_string(m_run) + "' persona='" +
           XmlEscape(m_config.persona) + "'/></presence>";
}

XmppNet::Room* XmppNet::FindRoom(uint64_t lobby)
{
    auto found = m_rooms.find(lobby);
    return found == m_rooms.end() ? nullptr : &found->second;
}

const XmppNet::Occupant* XmppNet::FindOccupant(const Room& room, uint64_t user) const
{
    for (const Occupant& occupant : room.occupants)
        if (occupant.id == user)
            return &occupant;
    return nullptr;
}

bool XmppNet::SharesRoomWith(uint64_t user) const
{
    for (const auto& [id, room] : m_rooms)
        if (FindOccupant(room, user))
            return true;
    return false;
}

void XmppNet::PostEnter(uint64_t lobby, int32_t result)
{
    SteamNetEvent event;
    event.id = k_iLobbyEnter;
    event.lobby = lobby;
    event.result = result;
    Post(event);
}

void XmppNet::PostMemberChange(uint64_t lobby, uint64_t user, uint32_t change)
{
    SteamNetEvent event;
    event.id = k_iLobbyChatUpdate;
    event.lobby = lobby;
    event.user = user;
    event.flags = change;
    Post(event);
}

void XmppNet::DropRoom(uint64_t lobby)
{
    m_rooms.erase(lobby);
}

bool HasStatus(xmpp_stanza_t* x, const char* code)
{
    if (!x)
        return false;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(x); child; child = xmpp_stanza_get_next(child))
    {
        const char* name = xmpp_stanza_get_name(child);
        const char* value = xmpp_stanza_get_attribute(child, "code");
        if (name && value && std::strcmp(name, "status") == 0 && std::strcmp(value, code) == 0)
            return true;
    }
    return false;
}

// Why an error presence refused our entry, as an entry answer.
int32_t EnterResponseOfError(xmpp_stanza_t* stanza)
{
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    if (error && xmpp_stanza_get_child_by_name(error, "service-unavailable"))
        return k_EChatRoomEnterResponseFull;
    return k_EChatRoomEnterResponseNotAllowed;
}

int XmppNet::OnPresence(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    const char* fromText = xmpp_stanza_get_from(stanza);
    if (!fromText)
        return 1;
    const std::string from = fromText;
    uint64_t lobby = 0;
    if (!SameDomain(DomainPart(from), "lobbies." + net->m_config.domain) || !ParseId(LocalPart(from).c_str(), lobby))
        return 1;
    Room* room = net->FindRoom(lobby);
    if (!room)
        return 1;
    const std::string nick = Resource(from);
    const char* typeText = xmpp_stanza_get_type(stanza);
    const std::string type = typeText ? typeText : "";
    if (type == "error")
    {
        if (!room->entered && nick == std::to_string(net->m_config.id))
        {
            const bool creating = room->creating;
            net->DropRoom(lobby);
            if (creating)
            {
                SteamNetEvent event;
                event.id = k_iLobbyCreated;
                event.result = k_EResultFail;
                net->Post(event);
            }
            else
                net->PostEnter(lobby, EnterResponseOfError(stanza));
        }
        return 1;
    }
    // Who the occupant is comes from the server: the account of its real
    // address, which must also be its nick (the server holds everyone to that).
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kMucUserNs);
    xmpp_stanza_t* item = x ? xmpp_stanza_get_child_by_name(x, "item") : nullptr;
    const char* realText = item ? xmpp_stanza_get_attribute(item, "jid") : nullptr;
    uint64_t user = 0;
    if (!XmppOccupantIsAccount(nick, realText ? realText : "", net->m_config.domain, user))
    {
        PlatformNotice("lobby server: lobby %" PRIu64 ": occupant '%s' (%s) ignored: its nick is not its account", lobby,
                       Printable(nick).c_str(), realText ? Printable(realText).c_str() : "no real address");
        return 1;
    }
    if (type == "unavailable")
        net->OnOccupantGone(*room, user, x);
    else if (type.empty())
        net->OnOccupantPresence(*room, user, stanza, item);
    return 1;
}

// The server handed the room on: the members read the lobby again.
void XmppNet::PostOwnerChange(uint64_t lobby, uint64_t ownerBefore)
{
    if (GetLobbyOwner(lobby) == ownerBefore)
        return;
    SteamNetEvent data;
    data.id = k_iLobbyDataUpdate;
    data.lobby = lobby;
    data.user = lobby;
    data.result = 1;
    Post(data);
}

void XmppNet::OnOccupantGone(Room& room, uint64_t user, xmpp_stanza_t* x)
{
    const uint64_t lobby = room.id;
    // Removed by the owner (307), for an affiliation (321) or by the room
    // becoming members-only (322), banned (301); dropped for an error (333).
    uint32_t change = k_EChatMemberStateChangeLeft;
    if (HasStatus(x, "307") || HasStatus(x, "321") || HasStatus(x, "322") || HasStatus(x, "301"))
        change = k_EChatMemberStateChangeKicked;
    else if (HasStatus(x, "333"))
        change = k_EChatMemberStateChangeDisconnected;
    if (user == m_config.id)
    {
        // We did not leave (that drops the room at once): the server put us out.
        const bool entered = room.entered;
        const bool creating = room.creating;
        DropRoom(lobby);
        if (entered)
            PostMemberChange(lobby, user, change);
        else if (creating)
        {
            SteamNetEvent event;
            event.id = k_iLobbyCreated;
            event.result = k_EResultFail;
            Post(event);
        }
        else
            PostEnter(lobby, k_EChatRoomEnterResponseNotAllowed);
        return;
    }
    const uint64_t ownerBefore = GetLobbyOwner(lobby);
    auto& occupants = room.occupants;
    auto it = std::find_if(occupants.begin(), occupants.end(), [&](const Occupant& o) { return o.id == user; });
    if (it == occupants.end())
        return;
    occupants.erase(it);
    if (!room.entered)
        return;
    PostMemberChange(lobby, user, change);
    PostOwnerChange(lobby, ownerBefore);
}

void XmppNet::OnOccupantPresence(Room& room, uint64_t user, xmpp_stanza_t* stanza, xmpp_stanza_t* item)
{
    const uint64_t lobby = room.id;
    const uint64_t ownerBefore = GetLobbyOwner(lobby);
    Occupant seen;
    seen.id = user;
    const char* affiliation = xmpp_stanza_get_attribute(item, "affiliation");
    seen.owner = affiliation && std::strcmp(affiliation, "owner") == 0;
    if (xmpp_stanza_t* mine = xmpp_stanza_get_child_by_name_and_ns(stanza, "lobby", kLobbyNs))
    {
        if (const char* address = xmpp_stanza_get_attribute(mine, "address"))
            seen.address = address;
        if (const char* persona = xmpp_stanza_get_attribute(mine, "persona"))
            seen.persona = persona;
        uint64_t run = 0;
        if (ParseId(xmpp_stanza_get_attribute(mine, "run"), run))
            seen.run = run;
    }
    if (!seen.persona.empty())
        m_personas[user] = seen.persona;
    Occupant* known = nullptr;
    for (Occupant& occupant : room.occupants)
        if (occupant.id == user)
            known = &occupant;
    const bool newRun = !known || known->run != seen.run;
    if (known)
        *known = seen;
    else
        room.occupants.push_back(seen);
    if (user != m_config.id)
    {
        if (newRun)
        {
            // A member that came back in a new run of its program: the link to
            // the old run leads nowhere (its packets would be lost until it
            // times out). It learns the secret of our hellos to it, and a
            // connection of its waiting for it to be a member may be proven.
            if (seen.run != 0)
                DropStaleLink(user, seen.run, nullptr);
            OfferSecret(user);
            TryProveAll(user);
        }
        if (room.entered)
        {
            if (!known)
                PostMemberChange(lobby, user, k_EChatMemberStateChangeEntered);
            PostOwnerChange(lobby, ownerBefore);
        }
        return;
    }
    if (room.entered)
    {
        PostOwnerChange(lobby, ownerBefore);
        return;
    }
    // Our own entry: the members present came first.
    room.entered = true;
    if (room.creating)
    {
        room.creating = false;
        SubmitConfig(room, [this, lobby](bool ok) {
            SteamNetEvent created;
            created.id = k_iLobbyCreated;
            created.lobby = ok ? lobby : 0;
            created.result = ok ? 1 : k_EResultFail;
            Post(created);
            if (ok)
                PostEnter(lobby, k_EChatRoomEnterResponseSuccess);
            else
            {
                Send("<presence type='unavailable' to='" + RoomJid(lobby) + "/" + std::to_string(m_config.id) + "'/>");
                DropRoom(lobby);
            }
        });
        return;
    }
    if (int32_t(room.occupants.size()) > room.info.limit)
    {
        Send("<presence type='unavailable' to='" + RoomJid(lobby) + "/" + std::to_string(m_config.id) + "'/>");
        DropRoom(lobby);
        PostEnter(lobby, k_EChatRoomEnterResponseFull);
        return;
    }
    PostEnter(lobby, k_EChatRoomEnterResponseSuccess);
}

int XmppNet::OnMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self)
{
    auto* net = static_cast<XmppNet*>(self);
    const char* fromText = xmpp_stanza_get_from(stanza);
    const char* typeText = xmpp_stanza_get_type(stanza);
    if (!fromText)
        return 1;
    const std::string type = typeText ? typeText : "normal";
    if (type == "normal" || type == "chat")
    {
        if (xmpp_stanza_t* peer = xmpp_stanza_get_child_by_name_and_ns(stanza, "peer", kLobbyNs))
            net->OnPeerSecret(stanza, peer);
        return 1;
    }
    if (type != "groupchat")
        return 1;
    const std::string from = fromText;
    uint64_t lobby = 0;
    if (!SameDomain(DomainPart(from), "lobbies." + net->m_config.domain) || !ParseId(LocalPart(from).c_str(), lobby))
        return 1;
    Room* room = net->FindRoom(lobby);
    if (!room)
        return 1;
    const std::string nick = Resource(from);
    if (nick.empty())
    {
        // The room's own word: its configuration changed, its data are read again.
        if (HasStatus(xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kMucUserNs), "104"))
            net->RequestLobbyData(lobby);
        return 1;
    }
    if (xmpp_stanza_get_child_by_name(stanza, "delay"))
        return 1;
    // The server sends a nick's groupchat only from the occupant under that
    // nick: the sender is the member whose account that nick is.
    uint64_t sender = 0;
    if (!ParseId(nick.c_str(), sender) || std::to_string(sender) != nick || !net->FindOccupant(*room, sender))
    {
        PlatformNotice("lobby server: lobby %" PRIu64 ": chat from '%s' dropped: not a member", lobby,
                       Printable(nick).c_str());
        return 1;
    }
    const std::string body = ChildText(net->m_ctx, xmpp_stanza_get_child_by_name(stanza, "body"));
    if (body.empty())
        return 1;
    unsigned char* bytes = nullptr;
    size_t length = 0;
    xmpp_base64_decode_bin(net->m_ctx, body.c_str(), body.size(), &bytes, &length);
    if (!bytes)
        return 1;
    SteamNetEvent event;
    event.id = k_iLobbyChatMsg;
    event.lobby = lobby;
    event.user = sender;
    event.data.assign(bytes, bytes + length);
    xmpp_free(net->m_ctx, bytes);
    net->Post(event);
    return 1;
}

// A member's secret for the hellos of its run to us, straight from its
// account (the server writes the sender).
void XmppNet::OnPeerSecret(xmpp_stanza_t* stanza, xmpp_stanza_t* peer)
{
    const std::string from = xmpp_stanza_get_from(stanza);
    uint64_t user = 0;
    uint64_t run = 0;
    TheirSecret secret;
    const char* why = nullptr;
    if (!SameDomain(DomainPart(from), m_config.domain) || !ParseId(LocalPart(from).c_str(), user) || user == 0 ||
        user == m_config.id)
        why = "not from a user's account";
    else if (!ParseId(xmpp_stanza_get_attribute(peer, "run"), run) || run == 0 ||
             !SecretOfHex(xmpp_stanza_get_attribute(peer, "secret"), secret.bytes))
        why = "malformed";
    else if (!SharesRoomWith(user))
        why = "not a member of our lobbies";
    if (why)
    {
        PlatformNotice("lobby server: peer secret from '%s' dropped: %s", Printable(from).c_str(), why);
        return;
    }
    secret.run = run;
    m_theirSecrets[user] = secret;
    TryProveAll(user);
}

void XmppNet::ParseInfo(xmpp_stanza_t* stanza, RoomInfo& info)
{
    info = RoomInfo();
    info.known = true;
    xmpp_stanza_t* query = xmpp_stanza_get_child_by_name_and_ns(stanza, "query", kDiscoInfoNs);
    if (!query)
        return;
    for (xmpp_stanza_t* child = xmpp_stanza_get_children(query); child; child = xmpp_stanza_get_next(child))
    {
        const char* name = xmpp_stanza_get_name(child);
        if (!name)
            continue;
        if (std::strcmp(name, "feature") == 0)
        {
            const char* var = xmpp_stanza_get_attribute(child, "var");
            if (var && std::strcmp(var, "muc_public") == 0)
                info.type = k_ELobbyTypePublic;
            continue;
        }
        if (std::strcmp(name, "x") != 0)
            continue;
        for (xmpp_stanza_t* field = xmpp_stanza_get_children(child); field; field = xmpp_stanza_get_next(field))
        {
            const char* var = xmpp_stanza_get_attribute(field, "var");
            if (!var)
                continue;
            const std::string value = ChildText(m_ctx, xmpp_stanza_get_child_by_name(field, "value"));
            if (std::strcmp(var, "muc#roominfo_occupants") == 0)
                info.occupants = std::atoi(value.c_str());
            else if (std::strcmp(var, "muc#roominfo_description") == 0)
            {
                size_t start = 0;
                while (start <= value.size())
                {
                    size_t end = value.find('\n', start);
                    if (end == std::string::npos)
                        end = value.size();
                    const std::string line = value.substr(start, end - start);
                    const size_t eq = line.find('=');
                    if (eq != std::string::npos && eq > 0)
                    {
                        const std::string key = line.substr(0, eq);
                        const std::string text = DecodeValue(line.substr(eq + 1));
                        if (key == "~limit")
                            info.limit = std::max(1, std::atoi(text.c_str()));
                        else if (key == "~joinable")
                            info.joinable = text != "0";
                        else if (key == "~type")
                            info.type = std::atoi(text.c_str());
                        else
                            info.data.emplace_back(key, text);
                    }
                    start = end + 1;
                }
            }
        }
    }
}

void XmppNet::SubmitConfig(Room& room, std::function<void(bool)> done)
{
    std::string description = "~limit=" + std::to_string(room.info.limit) + "\n~type=" +
                              std::to_string(room.info.type) + "\n~joinable=" + (room.info.joinable ? "1" : "0");
    for (const auto& [key, value] : room.info.data)
        description += "\n" + key + "=" + EncodeValue(value);
    const bool listed = room.info.type == k_ELobbyTypePublic;
    const std::string form =
        "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'>"
        "<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value></field>"
        "<field var='muc#roomconfig_roomdesc'><value>" +
        XmlEscape(description) +
        "</value></field>"
        "<field var='muc#roomconfig_publicroom'><value>" +
        std::string(listed ? "1" : "0") +
        "</value></field>"
        "<field var='muc#roomconfig_membersonly'><value>" +
        std::string(room.info.joinable ? "0" : "1") +
        "</value></field>"
        "<field var='muc#roomconfig_persistentroom'><value>0</value></field>"
        "<field var='muc#roomconfig_whois'><value>anyone</value></field>"
        "</x></query>";
    Ask(RoomJid(room.id), "set", form, [done](xmpp_stanza_t*, bool ok) {
        if (done)
            done(ok);
    });
}

std::string XmppNet::GetPersonaName(uint64_t user)
{
    auto found = m_personas.find(user);
    if (found != m_personas.end())
        return found->second;
    if (user == m_config.id)
        return m_config.persona;
    return {};
}

bool XmppNet::CreateLobby(int32_t type, int32_t maxMembers)
{
    if (!m_loggedOn)
        return false;
    // A lobby id: a chat-room id with a random account part.
    static std::random_device device;
    uint64_t lobby = 0;
    do
        lobby = 0x0186000000000000ull | (uint64_t(device()) << 16 ^ uint64_t(device() & 0xFFFF));
    while (m_rooms.count(lobby) || (lobby & 0xFFFFFFFFull) == 0);
    Room& room = m_rooms[lobby];
    room.id = lobby;
    room.creating = true;
    room.info.known = true;
    room.info.type = type;
    room.info.limit = std::max(1, maxMembers);
    Send(PresenceTo(lobby));
    return true;
}

bool XmppNet::JoinLobby(uint64_t lobby)
{
    if (!m_loggedOn)
        return false;
    if (Room* room = FindRoom(lobby); room && room->entered)
    {
        PostEnter(lobby, k_EChatRoomEnterResponseSuccess);
        return true;
    }
    // Ask the room first: joining a room that is not there would make it.
    Ask(RoomJid(lobby), "get", "<query xmlns='" + std::string(kDiscoInfoNs) + "'/>",
        [this, lobby](xmpp_stanza_t* stanza, bool ok) {
            if (!ok)
            {
                PostEnter(lobby, k_EChatRoomEnterResponseDoesntExist);
                return;
            }
            RoomInfo info;
            ParseInfo(stanza, info);
            m_seen[lobby] = info;
            // A lobby that is not joinable is members-only on the server: a
            // member of it may come back, anyone else is refused there.
            if (info.occupants >= info.limit)
            {
                PostEnter(lobby, k_EChatRoomEnterResponseFull);
                return;
            }
            Room& room = m_rooms[lobby];
            room.id = lobby;
            room.info = info;
            Send(PresenceTo(lobby));
        });
    return true;
}

void XmppNet::LeaveLobby(uint64_t lobby)
{
    Room* room = FindRoom(lobby);
    if (!room)
        return;
    // What is queued for the peers goes out before the presence does.
    if (m_host)
        enet_host_flush(m_host);
    Send("<presence type='unavailable' to='" + RoomJid(lobby) + "/" + std::to_string(m_config.id) + "'/>");
    DropRoom(lobby);
}

bool XmppNet::RequestLobbyData(uint64_t lobby)
{
    if (!m_loggedOn)
        return false;
    Ask(RoomJid(lobby), "get", "<query xmlns='" + std::string(kDiscoInfoNs) + "'/>",
        [this, lobby](xmpp_stanza_t* stanza, bool ok) {
            if (ok)
            {
                RoomInfo info;
                ParseInfo(stanza, info);
                m_seen[lobby] = info;
                // The owner's own data is the one it submits: an answer that
                // left the server before its last submission would undo it.
                if (Room* room = FindRoom(lobby); room && GetLobbyOwner(lobby) != m_config.id)
                    room->info = info;
            }
            SteamNetEvent event;
            event.id = k_iLobbyDataUpdate;
            event.lobby = lobby;
            event.result = ok ? 1 : 0;
            Post(event);
        });
    return true;
}

uint64_t XmppNet::GetLobbyOwner(uint64_t lobby)
{
    Room* room = FindRoom(lobby);
    if (!room)
        return 0;
    // The member the server names owner (its creator, or whom the server
    // handed the room on to); should an owner have made another, the lower id.
    uint64_t owner = 0;
    for (const Occupant& occupant : room->occupants)
        if (occupant.owner && (owner == 0 || occupant.id < owner))
            owner = occupant.id;
    return owner;
}

bool XmppNet::SetLobbyMemberLimit(uint64_t lobby, int32_t limit)
{
    Room* room = FindRoom(lobby);
    if (!room || limit < 1 || GetLobbyOwner(lobby) != m_config.id)
        return false;
    room->info.limit = limit;
    SubmitConfig(*room, nullptr);
    return true;
}

int32_t XmppNet::GetLobbyMemberLimit(uint64_t lobby)
{
    if (Room* room = FindRoom(lobby))
        return room->info.limit;
    auto seen = m_seen.find(lobby);
    return seen == m_seen.end() ? 0 : seen->second.limit;
}

int32_t XmppNet::GetNumLobbyMembers(uint64_t lobby)
{
    if (Room* room = FindRoom(lobby); room && room->entered)
        return int32_t(room->occupants.size());
    auto seen = m_seen.find(lobby);
    return seen == m_seen.end() ? 0 : seen->second.occupants;
}

uint64_t XmppNet::GetLobbyMemberByIndex(uint64_t lobby, int32_t index)
{
    Room* room = FindRoom(lobby);
    if (!room || index < 0 || size_t(index) >= room->occupants.size())
        return 0;
    return room->occupants[size_t(index)].id;
}

bool XmppNet::IsUserInLobby(uint64_t lobby, uint64_t user)
{
    Room* room = FindRoom(lobby);
    return room && FindOccupant(*room, user);
}

std::string XmppNet::GetLobbyData(uint64_t lobby, const std::string& key)
{
    for (const auto& [name, value] : GetAllLobbyData(lobby))
        if (name == key)
            return value;
    return {};
}

std::vector<std::pair<std::string, std::string>> XmppNet::GetAllLobbyData(uint64_t lobby)
{
    if (Room* room = FindRoom(lobby))
        return room->info.data;
    auto seen = m_seen.find(lobby);
    return seen == m_seen.end() ? std::vector<std::pair<std::string, std::string>>{} : seen->second.data;
}

bool XmppNet::SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value)
{
    Room* room = FindRoom(lobby);
    if (!room || key.empty() || key[0] == '~' || key.find_first_of("=\n\r") != std::string::npos ||
        GetLobbyOwner(lobby) != m_config.id)
        return false;
    bool set = false;
    for (auto& pair : room->info.data)
        if (pair.first == key)
        {
            pair.second = value;
            set = true;
        }
    if (!set)
        room->info.data.emplace_back(key, value);
    SubmitConfig(*room, nullptr);
    return true;
}

bool XmppNet::SetLobbyType(uint64_t lobby, int32_t type)
{
    Room* room = FindRoom(lobby);
    if (!room || GetLobbyOwner(lobby) != m_config.id)
        return false;
    room->info.type = type;
    SubmitConfig(*room, nullptr);
    return true;
}

bool XmppNet::SetLobbyJoinable(uint64_t lobby, bool joinable)
{
    Room* room = FindRoom(lobby);
    if (!room || GetLobbyOwner(lobby) != m_config.id)
        return false;
    // Closed, the room is members-only: who is inside becomes a member first
    // so as to stay (the server asks these in turn, before the configuration).
    if (!joinable)
        for (const Occupant& occupant : room->occupants)
            if (!occupant.owner)
                Ask(RoomJid(lobby), "set",
                    "<query xmlns='" + std::string(kMucAdminNs) + "'><item affiliation='member' jid='" +
                        Jid(occupant.id) + "'/></query>",
                    [](xmpp_stanza_t*, bool) {});
    room->info.joinable = joinable;
    SubmitConfig(*room, nullptr);
    return true;
}

bool XmppNet::KickLobbyMember(uint64_t lobby, uint64_t user)
{
    Room* room = FindRoom(lobby);
    if (!room || GetLobbyOwner(lobby) != m_config.id || user == m_config.id || !FindOccupant(*room, user))
        return false;
    Ask(RoomJid(lobby), "set",
        "<query xmlns='" + std::string(kMucAdminNs) + "'><item role='none' nick='" + std::to_string(user) +
            "'/></query>",
        [lobby, user](xmpp_stanza_t*, bool ok) {
            if (!ok)
                PlatformNotice("lobby server: lobby %" PRIu64 ": the server refused to remove %" PRIu64, lobby, user);
        });
    return true;
}

bool XmppNet::SendLobbyChatMsg(uint64_t lobby, const void* data, uint32_t size)
{
    Room* room = FindRoom(lobby);
    if (!room || !room->entered || !data || size == 0)
        return false;
    char* text = xmpp_base64_encode(m_ctx, static_cast<const unsigned char*>(data), size);
    if (!text)
        return false;
    Send("<message type='groupchat' to='" + RoomJid(lobby) + "'><body>" + text + "</body></message>");
    xmpp_free(m_ctx, text);
    return true;
}

bool XmppNet::RequestLobbyList(const std::vector<SteamLobbyFilter>& filters, int32_t slotsAvailable,
                               int32_t maxResults)
{
    if (!m_loggedOn || m_listBusy)
        return false;
    m_listBusy = true;
    Ask("lobbies." + m_config.domain, "get", "<query xmlns='" + std::string(kDiscoItemsNs) + "'/>",
        [this, filters, slotsAvailable, maxResults](xmpp_stanza_t* stanza, bool ok) {
            if (!ok)
            {
                m_listBusy = false;
                SteamNetEvent failed;
                failed.id = k_iLobbyMatchList;
                failed.result = 1;
                Post(failed);
                return;
            }
            auto rooms = std::make_shared<std::vector<uint64_t>>();
            if (xmpp_stanza_t* query = xmpp_stanza_get_child_by_name_and_ns(stanza, "query", kDiscoItemsNs))
                for (xmpp_stanza_t* item = xmpp_stanza_get_children(query); item; item = xmpp_stanza_get_next(item))
                {
                    uint64_t lobby = 0;
                    const char* jid = xmpp_stanza_get_attribute(item, "jid");
                    if (jid && ParseId(LocalPart(jid).c_str(), lobby))
                        rooms->push_back(lobby);
                }
            auto left = std::make_shared<size_t>(rooms->size());
            auto found = std::make_shared<std::vector<uint64_t>>();
            auto finish = [this, found, maxResults]() {
                m_listBusy = false;
                SteamNetEvent event;
                event.id = k_iLobbyMatchList;
                event.lobbies = *found;
                if (maxResults > 0 && int32_t(event.lobbies.size()) > maxResults)
                    event.lobbies.resize(size_t(maxResults));
                Post(event);
            };
            if (rooms->empty())
            {
                finish();
                return;
            }
            for (uint64_t lobby : *rooms)
                Ask(RoomJid(lobby), "get", "<query xmlns='" + std::string(kDiscoInfoNs) + "'/>",
                    [this, lobby, left, found, finish, filters, slotsAvailable](xmpp_stanza_t* info, bool answered) {
                        if (answered)
                        {
                            RoomInfo room;
                            ParseInfo(info, room);
                            m_seen[lobby] = room;
                            if (room.type == k_ELobbyTypePublic && room.joinable &&
                                room.occupants + slotsAvailable <= room.limit && SteamLobbyMatches(room.data, filters))
                                found->push_back(lobby);
                        }
                        if (--*left == 0)
                        {
                            std::sort(found->begin(), found->end());
                            finish();
                        }
                    });
        });
    return true;
}

uint64_t XmppNet::OccupantRun(uint64_t remote) const
{
    uint64_t run = 0;
    for (const auto& [id, room] : m_rooms)
        if (const Occupant* occupant = FindOccupant(room, remote))
            if (occupant->run != 0)
                run = occupant->run;
    return run;
}

void XmppNet::DropStaleLink(uint64_t remote, uint64_t run, ENetPeer* keep)
{
    auto found = m_links.find(remote);
    if (found == m_links.end() || found->second.run == 0 || found->second.run == run)
        return;
    // Every connection to the old run goes, without a word to it (it is gone)
    // and without a connect failure here: the member itself is back. One
    // still to prove itself is no connection of the member's yet.
    for (auto it = m_peers.begin(); it != m_peers.end();)
        if (it->second.id == remote && it->first != keep && (it->second.proven || it->second.outgoing) &&
            it->second.run != run)
        {
            enet_peer_reset(it->first);
            it = m_peers.erase(it);
        }
        else
            ++it;
    // What was waiting was meant for the member, whichever run it is in.
    std::vector<std::vector<uint8_t>> waiting = std::move(found->second.waiting);
    m_links.erase(found);
    if (!waiting.empty())
        m_links[remote].waiting = std::move(waiting);
}

ENetPeer* XmppNet::PeerFor(uint64_t remote)
{
    const uint64_t run = OccupantRun(remote);
    if (run != 0)
        DropStaleLink(remote, run, nullptr);
    Link& link = m_links[remote];
    if (link.peer)
        return link.peer;
    std::string address;
    for (const auto& [id, room] : m_rooms)
        if (const Occupant* occupant = FindOccupant(room, remote))
            if (!occupant->address.empty())
                address = occupant->address;
    const size_t colon = address.rfind(':');
    ENetAddress target{};
    if (colon == std::string::npos || enet_address_set_host_ip(&target, address.substr(0, colon).c_str()) != 0)
    {
        m_links.erase(remote);
        return nullptr;
    }
    target.port = uint16_t(std::atoi(address.c_str() + colon + 1));
    link.peer = enet_host_connect(m_host, &target, 1, 0);
    if (!link.peer)
    {
        m_links.erase(remote);
        return nullptr;
    }
    link.run = run;
    PeerState& state = m_peers[link.peer];
    state = PeerState();
    state.id = remote;
    state.run = run;
    state.outgoing = true;
    return link.peer;
}

void XmppNet::SendRaw(ENetPeer* peer, const std::vector<uint8_t>& bytes)
{
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

bool XmppNet::SendP2PPacket(uint64_t remote, const void* data, uint32_t size)
{
    if (!m_host || !data || size == 0)
        return false;
    ENetPeer* peer = PeerFor(remote);
    if (!peer)
        return false;
    std::vector<uint8_t> bytes(size + 1);
    bytes[0] = kPacketData;
    std::memcpy(bytes.data() + 1, data, size);
    Link& link = m_links[remote];
    if (!link.connected)
        link.waiting.push_back(std::move(bytes));
    else
        SendRaw(peer, bytes);
    return true;
}

const PeerSecret& XmppNet::MySecretFor(uint64_t remote)
{
    auto found = m_mySecrets.find(remote);
    if (found == m_mySecrets.end())
        found = m_mySecrets.emplace(remote, NewSecret()).first;
    return found->second;
}

// The member learns, from our account, what our hellos to it carry.
void XmppNet::OfferSecret(uint64_t remote)
{
    Send("<message type='normal' to='" + Jid(remote) + "'><peer xmlns='" + std::string(kLobbyNs) + "' run='" +
         std::to_string(m_run) + "' secret='" + HexOf(MySecretFor(remote)) + "'/></message>");
}

void XmppNet::SendHello(ENetPeer* peer, uint64_t remote)
{
    std::vector<uint8_t> hello(kHelloSize);
    hello[0] = kPacketHello;
    StoreU64LE(hello.data() + 1, m_config.id);
    StoreU64LE(hello.data() + 9, m_run);
    const PeerSecret& secret = MySecretFor(remote);
    std::memcpy(hello.data() + 17, secret.data(), secret.size());
    SendRaw(peer, hello);
}

std::string PeerAddressText(const ENetPeer* peer)
{
    char ip[64] = {};
    in_addr in{};
    in.s_addr = peer->address.host;
    inet_ntop(AF_INET, &in, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(peer->address.port);
}

// Ends a connection that did not prove itself, with a word to it; when it
// was the member's link, the session with the member failed.
void XmppNet::Refuse(ENetPeer* peer, const std::string& reason)
{
    PlatformNotice("lobby server: peer connection %s refused: %s", PeerAddressText(peer).c_str(), reason.c_str());
    auto state = m_peers.find(peer);
    const uint64_t remote = state == m_peers.end() ? 0 : state->second.id;
    if (state != m_peers.end())
        m_peers.erase(state);
    auto link = remote != 0 ? m_links.find(remote) : m_links.end();
    if (link != m_links.end() && link->second.peer == peer)
    {
        m_links.erase(link);
        SteamNetEvent failed;
        failed.id = k_iP2PSessionConnectFail;
        failed.user = remote;
        failed.result = k_EP2PSessionErrorTimeout;
        Post(failed);
    }
    enet_peer_disconnect_now(peer, 0);
}

void XmppNet::OnConnect(ENetPeer* peer)
{
    auto found = m_peers.find(peer);
    if (found != m_peers.end() && found->second.outgoing)
    {
        // Our own connection: say who we are, then what waited.
        const uint64_t remote = found->second.id;
        found->second.since = NowMs();
        SendHello(peer, remote);
        Link& link = m_links[remote];
        link.connected = true;
        for (const auto& bytes : link.waiting)
            SendRaw(peer, bytes);
        link.waiting.clear();
        return;
    }
    // Room for one more connection to prove itself: the one waiting longest
    // goes (an honest one proves itself as soon as its member's secret is here).
    size_t unproven = 0;
    ENetPeer* oldest = nullptr;
    uint64_t oldestSince = UINT64_MAX;
    for (const auto& [other, state] : m_peers)
        if (!state.outgoing && !state.proven)
        {
            ++unproven;
            if (state.since < oldestSince)
            {
                oldest = other;
                oldestSince = state.since;
            }
        }
    if (unproven >= kMaxUnprovenPeers && oldest)
        Refuse(oldest, "newer connections came while " + std::to_string(unproven) + " were not proven");
    PeerState& state = m_peers[peer];
    state = PeerState();
    state.since = NowMs();
}

void XmppNet::OnPacket(ENetPeer* peer, const uint8_t* bytes, size_t length)
{
    auto found = m_peers.find(peer);
    if (found == m_peers.end() || length == 0)
        return;
    PeerState& state = found->second;
    if (bytes[0] == kPacketHello)
    {
        if (length != kHelloSize)
            Refuse(peer, "a hello of " + std::to_string(length) + " bytes");
        else if (state.hello)
            Refuse(peer, "a second hello");
        else
            OnHello(peer, bytes);
        return;
    }
    if (bytes[0] != kPacketData)
        return;
    std::vector<uint8_t> data(bytes + 1, bytes + length);
    if (state.proven)
        m_incoming.push_back({state.id, std::move(data)});
    else if (!state.hello)
        Refuse(peer, "data before its hello");
    else if (state.held.size() >= kMaxHeldPackets || state.heldBytes + data.size() > kMaxHeldBytes)
        Refuse(peer, "more data than is held for a connection not proven yet");
    else
    {
        state.heldBytes += data.size();
        state.held.push_back(std::move(data));
    }
}

void XmppNet::OnHello(ENetPeer* peer, const uint8_t* bytes)
{
    PeerState& state = m_peers[peer];
    const uint64_t id = LoadU64LE(bytes + 1);
    if (id == 0 || id == m_config.id)
    {
        Refuse(peer, "its hello names " + std::to_string(id));
        return;
    }
    if (state.outgoing && id != state.id)
    {
        Refuse(peer, "its hello names " + std::to_string(id) + ", not the member " + std::to_string(state.id) +
                         " it was made for");
        return;
    }
    state.hello = true;
    state.id = id;
    state.run = LoadU64LE(bytes + 9);
    std::memcpy(state.secret.data(), bytes + 17, state.secret.size());
    TryProve(peer);
}

// A hello is proven by the secret its member sent us for that run; one
// whose member or secret is not known yet waits (the lobby server and the
// peer packets race), one with a wrong secret is refused.
void XmppNet::TryProve(ENetPeer* peer)
{
    auto found = m_peers.find(peer);
    if (found == m_peers.end() || !found->second.hello || found->second.proven)
        return;
    const PeerState& state = found->second;
    if (!SharesRoomWith(state.id))
        return;
    auto theirs = m_theirSecrets.find(state.id);
    if (theirs == m_theirSecrets.end() || theirs->second.run != state.run)
        return;
    if (!SameSecret(theirs->second.bytes, state.secret))
    {
        Refuse(peer, "its hello names " + std::to_string(state.id) + " with a wrong secret");
        return;
    }
    Prove(peer);
}

void XmppNet::TryProveAll(uint64_t user)
{
    std::vector<ENetPeer*> waiting;
    for (const auto& [peer, state] : m_peers)
        if (state.id == user && state.hello && !state.proven)
            waiting.push_back(peer);
    for (ENetPeer* peer : waiting)
        TryProve(peer);
}

void XmppNet::Prove(ENetPeer* peer)
{
    PeerState& state = m_peers[peer];
    state.proven = true;
    const uint64_t remote = state.id;
    const uint64_t run = state.run;
    std::vector<std::vector<uint8_t>> held = std::move(state.held);
    state.held.clear();
    state.heldBytes = 0;
    if (state.outgoing)
    {
        // The answer on our own connection: the run it leads to.
        auto link = m_links.find(remote);
        if (link != m_links.end() && link->second.peer == peer)
            link->second.run = run;
    }
    else
    {
        // A restarted member: the connections to its old run go.
        DropStaleLink(remote, run, peer);
        SendHello(peer, remote);
        // Both sides may have connected at once: what arrives on either
        // connection is the member's, sends keep to one.
        Link& link = m_links[remote];
        if (!link.peer)
        {
            link.peer = peer;
            link.connected = true;
            link.run = run;
            for (const auto& waiting : link.waiting)
                SendRaw(peer, waiting);
            link.waiting.clear();
        }
        SteamNetEvent request;
        request.id = k_iP2PSessionRequest;
        request.user = remote;
        Post(request);
    }
    for (auto& bytes : held)
        m_incoming.push_back({remote, std::move(bytes)});
}

void XmppNet::RefuseLate()
{
    const uint64_t now = NowMs();
    std::vector<ENetPeer*> late;
    for (const auto& [peer, state] : m_peers)
        if (!state.proven && state.since != 0 && now - state.since > m_config.peerProofMs)
            late.push_back(peer);
    for (ENetPeer* peer : late)
        Refuse(peer, "not proven within " + std::to_string(m_config.peerProofMs) + " ms");
}

void XmppNet::ServiceHost()
{
    if (!m_host)
        return;
    ENetEvent event;
    while (enet_host_service(m_host, &event, 0) > 0)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(event.peer); break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnPacket(event.peer, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            auto state = m_peers.find(event.peer);
            const uint64_t remote = state == m_peers.end() ? 0 : state->second.id;
            if (state != m_peers.end())
                m_peers.erase(state);
            auto link = remote != 0 ? m_links.find(remote) : m_links.end();
            // Only the connection sends go through counts: a second one of a
            // simultaneous connect may end without the session ending.
            if (link != m_links.end() && link->second.peer == event.peer)
            {
                m_links.erase(link);
                SteamNetEvent failed;
                failed.id = k_iP2PSessionConnectFail;
                failed.user = remote;
                failed.result = k_EP2PSessionErrorTimeout;
                Post(failed);
            }
            break;
        }
        default: break;
        }
    }
    RefuseLate();
}

bool XmppNet::IsP2PPacketAvailable(uint32_t& size)
{
    if (m_incoming.empty())
        return false;
    size = uint32_t(m_incoming.front().bytes.size());
    return true;
}

bool XmppNet::ReadP2PPacket(void* buffer, uint32_t size, uint32_t& read, uint64_t& remote)
{
    if (m_incoming.empty())
        return false;
    Incoming packet = std::move(m_incoming.front());
    m_incoming.pop_front();
    read = uint32_t(std::min<size_t>(size, packet.bytes.size()));
    if (read)
        std::memcpy(buffer, packet.bytes.data(), read);
    remote = packet.from;
    return true;
}

bool XmppNet::GetP2PSessionActive(uint64_t remote)
{
    auto found = m_links.find(remote);
    return found != m_links.end() && found->second.connected;
}

void XmppNet::RunCallbacks()
{
    if (m_ctx && m_conn)
        xmpp_run_once(m_ctx, 1);
    ServiceHost();
}

bool XmppNet::NextEvent(SteamNetEvent& out)
{
    if (m_events.empty())
        return false;
    out = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

} // namespace

bool XmppOccupantIsAccount(const std::string& nick, const std::string& realJid, const std::string& domain,
                           uint64_t& id)
{
    const std::string local = LocalPart(realJid);
    uint64_t value = 0;
    if (local.empty() || local != nick || !SameDomain(DomainPart(realJid), domain) || !ParseId(local.c_str(), value) ||
        value == 0 || std::to_string(value) != local)
        return false;
    id = value;
    return true;
}

bool ParseLobbyServer(const std::string& text, XmppNetConfig& config)
{
    if (text.empty())
        return false;
    std::string rest = text;
    const size_t at = rest.find('@');
    if (at != std::string::npos)
    {
        if (at == 0)
            return false;
        config.domain = rest.substr(0, at);
        rest = rest.substr(at + 1);
    }
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos)
    {
        const std::string port = rest.substr(colon + 1);
        uint64_t value = 0;
        if (!ParseId(port.c_str(), value) || value == 0 || value > 65535)
            return false;
        config.port = uint16_t(value);
        rest = rest.substr(0, colon);
    }
    if (rest.empty())
        return false;
    config.host = rest;
    return true;
}

std::unique_ptr<SteamNetBackend> CreateXmppNetBackend(const XmppNetConfig& config, std::string& error)
{
    auto net = std::make_unique<XmppNet>(config);
    if (!net->Start(error))
        return nullptr;
    return net;
}
