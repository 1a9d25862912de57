// zptool net: the network transport's rules seen from the command line:
// receive orders, sends and resends, the message-name registry, the network
// settings, the lobby server for tests and the end-to-end check.

#include "zptool.h"

#include "base/binary_io.h"
#include "kit/net_lobby_session.h"
#include "kit/net_selftest.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/lobby_server.h"
#include "platform/steam/steam_net_hub.h"

#include <cinttypes>
#include <fstream>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

int (*g_netRecordRun)(const ZpToolArgs& args) = nullptr;
int (*g_netApplyRun)(const ZpToolArgs& args) = nullptr;
int (*g_netPlayRun)(const ZpToolArgs& args) = nullptr;
// The map catalogue of a program folder as the game reads it (through the
// scene reader): zptool-media installs it, zptool hands net session over.
bool (*g_netSessionGameMaps)(const std::string& program, MapCatalogueList& maps) = nullptr;

// The network game's checks and timers (zptool_net_game.cpp).
int NetIdentity(const ZpToolArgs& args);
int NetCheckIdentity(const ZpToolArgs& args);
int NetTurnTimer(const ZpToolArgs& args);
int NetTimeScale(const ZpToolArgs& args);

namespace {

constexpr uint64_t kLocalUser = 0x0110000100000001ull;
constexpr uint64_t kRemoteUser = 0x0110000100000002ull;
constexpr uint32_t kToolMessage = 9000;

bool ParseList(const std::string& text, std::vector<std::string>& out)
{
    out.clear();
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
    {
        if (item.empty())
            return false;
        out.push_back(item);
    }
    return !out.empty();
}

std::vector<uint32_t>* s_delivered = nullptr;

void CollectSequence(uint32_t, const uint8_t* message)
{
    if (s_delivered)
        s_delivered->push_back(LoadU32LE(message + 8));
}

// Two users on a hub: the local transport and its one peer.
struct ToolPair
{
    SteamNetHub hub;
    std::unique_ptr<SteamNetHubUser> local = hub.AddUser(kLocalUser, "local");
    std::unique_ptr<SteamNetHubUser> remote = hub.AddUser(kRemoteUser, "remote");
    ZP_NET_STEAM net;

    ToolPair()
    {
        net.SetBackend(local.get());
        net.Init();
        net.SetMessageCallback(&CollectSequence);
    }
    // Sequences of what reached the remote user.
    std::vector<uint32_t> DrainRemote()
    {
        std::vector<uint32_t> out;
        uint32_t size = 0;
        while (remote->IsP2PPacketAvailable(size))
        {
            std::vector<uint8_t> bytes(size);
            uint32_t read = 0;
            uint64_t from = 0;
            remote->ReadP2PPacket(bytes.data(), size, read, from);
            if (read >= 12)
                out.push_back(LoadU32LE(bytes.data() + 8));
        }
        return out;
    }
};

int NetReceive(const ZpToolArgs& args)
{
    std::vector<std::string> sequences;
    std::vector<std::string> sizes;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--seq" && i + 1 < args.size())
        {
            if (!ParseList(args[++i], sequences))
                return ToolFail("--seq wants a list like 1,2,5");
        }
        else if (args[i] == "--sizes" && i + 1 < args.size())
        {
            if (!ParseList(args[++i], sizes))
                return ToolFail("--sizes wants a list like 16,8,20:16");
        }
        else
            return ToolUsage("net receive");
    }
    if (sequences.empty())
        return ToolUsage("net receive");
    ToolPair pair;
    for (size_t i = 0; i < sequences.size(); ++i)
    {
        uint32_t sequence = 0;
        if (!ToolParseDecimal(sequences[i], 0, 0xFFFFFFFFu, sequence))
            return ToolFail("'%s': not a sequence number", sequences[i].c_str());
        // A size is the bytes sent, or "field:bytes" for a size field that
        // differs from them.
        uint32_t field = 16;
        uint32_t length = 16;
        if (i < sizes.size())
        {
            const std::string& text = sizes[i];
            const size_t colon = text.find(':');
            if (colon == std::string::npos)
            {
                if (!ToolParseDecimal(text, 0, 65536, length))
                    return ToolFail("'%s': not a size", text.c_str());
                field = length;
            }
            else if (!ToolParseDecimal(text.substr(0, colon), 0, 65536, field) ||
                     !ToolParseDecimal(text.substr(colon + 1), 0, 65536, length))
                return ToolFail("'%s': not a size", text.c_str());
        }
        std::vector<uint8_t> packet(std::max<uint32_t>(length, 12), 0);
        StoreU32LE(packet.data(), kToolMessage);
        StoreU32LE(packet.data() + 4, field);
        StoreU32LE(packet.data() + 8, sequence);
        packet.resize(length);
        const NetPeer* before = pair.net.FindPeerIfAny(kRemoteUser);
        const uint32_t earlyBefore = before ? before->early.GetCount() : 0;
        const uint32_t deliveredBefore = before ? before->lastDelivered : 0;
        const uint32_t ackBefore = before ? before->lastAckSent : 0;
        std::vector<uint32_t> delivered;
        s_delivered = &delivered;
        const bool taken = pair.net.ReceivePacket(kRemoteUser, packet.data(), uint32_t(packet.size()));
        s_delivered = nullptr;
        if (!taken)
        {
            std::printf("refused\n");
            continue;
        }
        const NetPeer* peer = pair.net.FindPeerIfAny(kRemoteUser);
        if (!delivered.empty())
            for (uint32_t s : delivered)
                std::printf("deliver %u\n", s);
        else if (peer && peer->early.GetCount() > earlyBefore)
            std::printf("early %u\n", sequence);
        else if (deliveredBefore == 0 && (!peer || peer->lastDelivered == 0) && sequence != 1)
            std::printf("drop %u\n", sequence);
        else
            std::printf("old %u\n", sequence);
        if (peer && peer->lastAckSent != ackBefore)
            std::printf("ack %u\n", peer->lastAckSent);
    }
    return 0;
}

int NetSend(const ZpToolArgs& args)
{
    uint32_t count = 0;
    bool haveCount = false;
    std::vector<uint32_t> acks;
    uint32_t imitateFrom = 0;
    uint32_t clearAt = 0;
    for (size_t i = 1; i < args.size(); ++i)
    {
        uint32_t value = 0;
        if (i + 1 >= args.size() || !ToolParseDecimal(args[i + 1], 0, 100000, value))
            return ToolUsage("net send");
        if (args[i] == "--count")
        {
            count = value;
            haveCount = true;
        }
        else if (args[i] == "--ack")
            acks.push_back(value);
        else if (args[i] == "--imitate-from")
            imitateFrom = value;
        else if (args[i] == "--clear-at")
            clearAt = value;
        else
            return ToolUsage("net send");
        ++i;
    }
    if (!haveCount)
        return ToolUsage("net send");
    ToolPair pair;
    auto clear = [&] {
        pair.net.ImitateDisconnect(kRemoteUser, false, false);
        pair.DrainRemote();
        pair.net.ResendPending(kRemoteUser);
        for (uint32_t s : pair.DrainRemote())
            std::printf("resend %u\n", s);
    };
    for (uint32_t n = 1; n <= count; ++n)
    {
        if (n == imitateFrom)
            pair.net.ImitateDisconnect(kRemoteUser, true, false);
        if (n == clearAt)
            clear();
        uint8_t message[16] = {};
        StoreU32LE(message, kToolMessage);
        StoreU32LE(message + 4, sizeof message);
        const bool ok = pair.net.SendMessage(kRemoteUser, message);
        std::printf("sent %u %s\n", LoadU32LE(message + 8), ok ? "ok" : "refused");
    }
    if (clearAt > count)
        clear();
    // Each acknowledgement arrives as the peer's next numbered message.
    uint32_t sequence = 0;
    for (uint32_t acknowledged : acks)
    {
        uint8_t ack[NM_ACKNOWLEDGEMENT_SIZE] = {};
        StoreU32LE(ack, ZP_NM_ACKNOWLEDGEMENT);
        StoreU32LE(ack + 4, sizeof ack);
        StoreU32LE(ack + 8, ++sequence);
        StoreU32LE(ack + 12, acknowledged);
        pair.net.ReceivePacket(kRemoteUser, ack, sizeof ack);
    }
    std::string list;
    if (NetPeer* peer = pair.net.FindPeerIfAny(kRemoteUser))
        for (uint32_t at = 0; at < peer->unacknowledged.GetUsedBytes(); at = peer->unacknowledged.NextRecord(at))
            list += (list.empty() ? "" : ",") + std::to_string(LoadU32LE(peer->unacknowledged.MessageAt(at) + 8));
    std::printf("unacknowledged %s\n", list.empty() ? "none" : list.c_str());
    return 0;
}

int NetNames(const ZpToolArgs& args)
{
    NetMessageNames own;
    NetMessageNames* names = &NetMessageNames::Global();
    std::vector<std::string> kept; // the names registered here live as long as the table
    kept.reserve(args.size());
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--empty")
        {
            names = &own;
            continue;
        }
        uint32_t id = 0;
        if (args[i] != "--register" || i + 2 >= args.size() || !ToolParseDecimal(args[i + 1], 0, 1000000, id))
            return ToolUsage("net names");
        kept.push_back(args[i + 2]);
        names->Register(id, kept.back().c_str());
        std::printf("length %u\n", names->GetLength());
        i += 2;
    }
    for (uint32_t id = 0; id < names->GetLength(); ++id)
        if (const char* name = names->GetName(id))
            std::printf("%u %s\n", id, name);
    return 0;
}

int NetSettings(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("net settings");
    uint32_t count = 0;
    const NetSettingView* views = GetNetSettings(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (views[i].integer)
            std::printf("%s %d\n", views[i].name, *views[i].integer);
        else
            std::printf("%s %g\n", views[i].name, double(*views[i].number));
    }
    return 0;
}

int NetLobbyServer(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("net lobby-server");
    const std::string action = args[1];
    std::string dir;
    uint32_t lifetime = 3600;
    for (size_t i = 2; i < args.size(); ++i)
    {
        if (args[i] == "--dir" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == "--lifetime" && i + 1 < args.size())
        {
            if (!ToolParseDecimal(args[++i], 1, 7 * 24 * 3600, lifetime))
                return ToolFail("--lifetime wants seconds");
        }
        else
            return ToolUsage("net lobby-server");
    }
    if (dir.empty() || (action != "start" && action != "stop"))
        return ToolUsage("net lobby-server");
    std::string error;
    if (action == "stop")
    {
        if (!StopLobbyServer(dir, error))
            return ToolFail("%s", error.c_str());
        std::printf("stopped\n");
        return 0;
    }
    LobbyServerInfo info;
    if (!StartLobbyServer(dir, lifetime, 20000, info, error))
        return ToolFail("%s", error.c_str());
    std::printf("server 127.0.0.1:%u pid %d\n", unsigned(info.port), info.pid);
    return 0;
}

// The lobby server of an xmpp run that names none: the one ZP_LOBBY_SERVER
// names, else one of the command's own, started in a temporary folder and,
// with the folder, gone when the command ends.
class RunLobbyServer
{
public:
    enum class Start
    {
        ready,
        noFolder, // no temporary folder could be made
        failed,   // the server did not start: error says why
    };

    RunLobbyServer() = default;
    RunLobbyServer(const RunLobbyServer&) = delete;
    RunLobbyServer& operator=(const RunLobbyServer&) = delete;
    ~RunLobbyServer() { Close(); }

    // Sets server to the address of the run's server.
    Start Open(std::string& server, std::string& error)
    {
        if (const char* env = std::getenv("ZP_LOBBY_SERVER"); env && *env)
        {
            server = env;
            return Start::ready;
        }
        char pattern[] = "/tmp/zp-lobby-XXXXXX";
        if (!mkdtemp(pattern))
            return Start::noFolder;
        m_dir = pattern;
        LobbyServerInfo info;
        if (!StartLobbyServer(m_dir, 600, 20000, info, error))
            return Start::failed;
        server = "127.0.0.1:" + std::to_string(info.port);
        return Start::ready;
    }

    // Stops the server of its own and removes its folder.
    void Close()
    {
        if (m_dir.empty())
            return;
        std::string error;
        StopLobbyServer(m_dir, error);
        std::string command = "rm -rf '" + m_dir + "'";
        (void)!std::system(command.c_str());
        m_dir.clear();
    }

private:
    std::string m_dir;
};

int NetSelfTest(const ZpToolArgs& args)
{
    NetSelfTestOptions options;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--backend" && i + 1 < args.size())
            options.backend = args[++i];
        else if (args[i] == "--server" && i + 1 < args.size())
            options.server = args[++i];
        else
            return ToolUsage("net selftest");
    }
    if (options.backend != "hub" && options.backend != "xmpp")
        return ToolUsage("net selftest");
    RunLobbyServer server;
    if (options.backend == "xmpp" && options.server.empty())
    {
        std::string error;
        switch (server.Open(options.server, error))
        {
        case RunLobbyServer::Start::ready: break;
        case RunLobbyServer::Start::noFolder: return ToolFail("no temporary folder for the lobby server");
        case RunLobbyServer::Start::failed:
            std::printf("server failed %s\nselftest failed\n", error.c_str());
            return 1;
        }
    }
    const bool ok = RunNetSelfTest(options, [](const std::string& step, bool passed, const std::string& reason) {
        if (passed)
            std::printf("%s ok\n", step.c_str());
        else
            std::printf("%s failed %s\n", step.c_str(), reason.c_str());
        std::fflush(stdout);
    });
    server.Close();
    std::printf("selftest %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}


int NetMsg(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("net msg");
    const std::string action = args[1];
    if (action == "list" && args.size() == 2)
    {
        for (const NetMessageEntry& entry : NetMessageCatalogue())
            std::printf("%u %s %u\n", entry.id, entry.name.c_str(), entry.fixedSize);
        return 0;
    }
    if (action == "build" && args.size() >= 3)
    {
        const NetMessageEntry* entry = FindNetMessage(args[2]);
        if (!entry)
            return ToolFail("'%s': no such message (see net msg list)", args[2].c_str());
        std::vector<std::pair<std::string, std::string>> values;
        for (size_t i = 3; i < args.size(); ++i)
        {
            const size_t eq = args[i].find('=');
            if (eq == std::string::npos || eq == 0)
                return ToolFail("'%s': not FIELD=VALUE", args[i].c_str());
            values.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
        }
        std::vector<uint8_t> bytes;
        std::string reason;
        if (!BuildNetMessage(*entry, values, bytes, reason))
            return ToolFail("%s", reason.c_str());
        std::printf("size %zu\n", bytes.size());
        std::string hex;
        char two[3];
        for (uint8_t byte : bytes)
        {
            std::snprintf(two, sizeof two, "%02x", unsigned(byte));
            hex += two;
        }
        std::printf("%s\n", hex.c_str());
        return 0;
    }
    if (action == "read" && args.size() == 3)
    {
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(args[2], bytes))
            return 1;
        std::vector<std::string> lines;
        std::string reason;
        if (!ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason))
        {
            std::printf("refused %s\n", reason.c_str());
            return 0;
        }
        for (const std::string& line : lines)
            std::printf("%s\n", line.c_str());
        return 0;
    }
    return ToolUsage("net msg");
}

// A hub user whose lobby chat is written down as it is sent.
class RecordingUser final : public SteamNetBackend
{
public:
    explicit RecordingUser(std::unique_ptr<SteamNetHubUser> inner) : m_inner(std::move(inner)) {}
    bool IsRunning() override { return m_inner->IsRunning(); }
    bool LoggedOn() override { return m_inner->LoggedOn(); }
    uint64_t GetSteamID() override { return m_inner->GetSteamID(); }
    std::string GetPersonaName(uint64_t user) override { return m_inner->GetPersonaName(user); }
    int32_t GetAvatarRGBA(uint64_t user, std::vector<uint8_t>& out) override { return m_inner->GetAvatarRGBA(user, out); }
    bool CreateLobby(int32_t type, int32_t maxMembers) override { return m_inner->CreateLobby(type, maxMembers); }
    bool JoinLobby(uint64_t lobby) override { return m_inner->JoinLobby(lobby); }
    void LeaveLobby(uint64_t lobby) override { m_inner->LeaveLobby(lobby); }
    bool RequestLobbyData(uint64_t lobby) override { return m_inner->RequestLobbyData(lobby); }
    uint64_t GetLobbyOwner(uint64_t lobby) override { return m_inner->GetLobbyOwner(lobby); }
    bool SetLobbyMemberLimit(uint64_t lobby, int32_t limit) override { return m_inner->SetLobbyMemberLimit(lobby, limit); }
    int32_t GetLobbyMemberLimit(uint64_t lobby) override { return m_inner->GetLobbyMemberLimit(lobby); }
    int32_t GetNumLobbyMembers(uint64_t lobby) override { return m_inner->GetNumLobbyMembers(lobby); }
    uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index) override
    {
        return m_inner->GetLobbyMemberByIndex(lobby, index);
    }
    bool IsUserInLobby(uint64_t lobby, uint64_t user) override { return m_inner->IsUserInLobby(lobby, user); }
    std::string GetLobbyData(uint64_t lobby, const std::string& key) override { return m_inner->GetLobbyData(lobby, key); }
    std::vector<std::pair<std::string, std::string>> GetAllLobbyData(uint64_t lobby) override
    {
        return m_inner->GetAllLobbyData(lobby);
    }
    bool SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value) override
    {
        return m_inner->SetLobbyData(lobby, key, value);
    }
    bool SetLobbyType(uint64_t lobby, int32_t type) override { return m_inner->SetLobbyType(lobby, type); }
    bool SetLobbyJoinable(uint64_t lobby, bool joinable) override { return m_inner->SetLobbyJoinable(lobby, joinable); }
    bool KickLobbyMember(uint64_t lobby, uint64_t user) override { return m_inner->KickLobbyMember(lobby, user); }
    bool SendLobbyChatMsg(uint64_t lobby, const void* data, uint32_t size) override
    {
        LobbyAttrMessage attr;
        std::string reason;
        if (ReadLobbyAttrMessage(static_cast<const uint8_t*>(data), size, attr, reason))
            std::printf("kind %u %s=%s\n", unsigned(attr.kind), attr.name.c_str(), attr.value.c_str());
        return m_inner->SendLobbyChatMsg(lobby, data, size);
    }
    bool RequestLobbyList(const std::vector<SteamLobbyFilter>& filters, int32_t slots, int32_t maxResults) override
    {
        return m_inner->RequestLobbyList(filters, slots, maxResults);
    }
    bool SendP2PPacket(uint64_t remote, const void* data, uint32_t size) override
    {
        return m_inner->SendP2PPacket(remote, data, size);
    }
    bool IsP2PPacketAvailable(uint32_t& size) override { return m_inner->IsP2PPacketAvailable(size); }
    bool ReadP2PPacket(void* buffer, uint32_t size, uint32_t& read, uint64_t& remote) override
    {
        return m_inner->ReadP2PPacket(buffer, size, read, remote);
    }
    bool AcceptP2PSessionWithUser(uint64_t remote) override { return m_inner->AcceptP2PSessionWithUser(remote); }
    bool GetP2PSessionActive(uint64_t remote) override { return m_inner->GetP2PSessionActive(remote); }
    void RunCallbacks() override { m_inner->RunCallbacks(); }
    bool NextEvent(SteamNetEvent& out) override { return m_inner->NextEvent(out); }

private:
    std::unique_ptr<SteamNetHubUser> m_inner;
};

int NetCache(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("net cache");
    std::ifstream file(args[1]);
    if (!file)
        return ToolFail("cannot open %s", args[1].c_str());
    SteamNetHub hub;
    struct Machine
    {
        std::string name;
        std::unique_ptr<RecordingUser> user;
        std::unique_ptr<ZP_NET_STEAM> net;
    };
    std::vector<Machine> machines;
    auto add = [&](const std::string& name, uint64_t id) {
        Machine machine;
        machine.name = name;
        machine.user = std::make_unique<RecordingUser>(hub.AddUser(id, name));
        machine.net = std::make_unique<ZP_NET_STEAM>();
        machine.net->SetBackend(machine.user.get());
        machine.net->Init();
        machines.push_back(std::move(machine));
        return machines.back().net.get();
    };
    // Frames for everyone: what one sends the others take in the next.
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
            for (Machine& machine : machines)
                machine.net->Process(2);
    };
    ZP_NET_STEAM* owner = add("owner", 0x0110000100000100ull);
    owner->CreateLobby();
    frames(1);
    if (owner->GetLobbies().empty())
        return ToolFail("the hub made no lobby");
    const uint64_t lobby = owner->GetLobbies().front().lobbyId;
    owner->SetLobbyMemberLimit(lobby, 16);
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        std::string key;
        std::string value;
        if (verb == "set" && (words >> key))
        {
            std::getline(words >> std::ws, value);
            std::printf("%s\n", owner->SetLobbyData(lobby, key.c_str(), value) ? "set" : "set refused");
        }
        else if (verb == "delete" && (words >> key))
            std::printf("%s\n", owner->DeleteLobbyData(lobby, key.c_str()) ? "deleted" : "delete refused");
        else if (verb == "enter")
        {
            const std::string name = "member" + std::to_string(machines.size());
            ZP_NET_STEAM* member = add(name, 0x0110000100000100ull + machines.size());
            member->JoinLobby(lobby);
            std::printf("enter %s\n", name.c_str());
        }
        else if (verb == "flush")
        {
            frames(2);
            for (Machine& machine : machines)
            {
                std::string cache;
                if (const LobbyCacheRecord* record = machine.net->FindLobby(lobby))
                    for (const LobbyAttribute& attribute : record->lobbyData.attributes)
                        cache += " " + attribute.name + "=" + attribute.value;
                std::printf("cache %s%s\n", machine.name.c_str(), cache.c_str());
            }
        }
        else
            return ToolFail("%s:%d: not set KEY VALUE, delete KEY, enter or flush", args[1].c_str(), lineNumber);
    }
    return 0;
}

// --set NAME=VALUE of a network setting; false for an unknown name.
bool SetNetSettingByName(const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    uint32_t count = 0;
    const NetSettingView* settings = GetNetSettings(count);
    for (uint32_t i = 0; i < count; ++i)
        if (name == settings[i].name)
        {
            if (settings[i].integer)
                *settings[i].integer = int32_t(std::strtol(value.c_str(), nullptr, 10));
            else if (settings[i].number)
                *settings[i].number = std::strtof(value.c_str(), nullptr);
            return true;
        }
    return false;
}

int NetCountdown(const ZpToolArgs& args)
{
    std::vector<float> times;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--at" && i + 1 < args.size())
        {
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                times.push_back(std::strtof(args[++i].c_str(), nullptr));
        }
        else if (args[i] == "--set" && i + 1 < args.size())
        {
            if (!SetNetSettingByName(args[++i]))
                return ToolFail("unknown setting %s", args[i].c_str());
        }
        else
            return ToolUsage("net countdown");
    }
    if (times.empty())
        return ToolUsage("net countdown");
    for (float t : times)
        std::printf("countdown %g %d\n", double(t), CountdownSeconds(t, NetworkStartDelay, NetworkCountdownPeriod));
    return 0;
}

int NetGameSeq(const ZpToolArgs& args)
{
    uint32_t last = 0;
    std::vector<std::string> arrivals;
    bool haveArrive = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--last" && i + 1 < args.size())
            last = uint32_t(std::strtoul(args[++i].c_str(), nullptr, 10));
        else if (args[i] == "--arrive" && i + 1 < args.size())
        {
            haveArrive = ParseList(args[++i], arrivals);
            if (!haveArrive)
                return ToolFail("bad list %s", args[i].c_str());
        }
        else
            return ToolUsage("net gameseq");
    }
    if (!haveArrive)
        return ToolUsage("net gameseq");
    GameMessageStream stream;
    stream.lastSequence = last;
    for (const std::string& item : arrivals)
    {
        char* end = nullptr;
        const unsigned long number = std::strtoul(item.c_str(), &end, 10);
        if (*end != 0)
            return ToolFail("bad number %s", item.c_str());
        uint8_t message[40] = {};
        StoreU32LE(message, 10014);
        StoreU32LE(message + 4, sizeof message);
        StoreU32LE(message + 32, uint32_t(number));
        stream.Arrive(message, [](GameMessageStream::Event event, uint32_t n) {
            std::printf("%s %u\n",
                        event == GameMessageStream::Event::Store  ? "store"
                        : event == GameMessageStream::Event::Hold ? "hold"
                                                                   : "ignore",
                        n);
        });
        uint32_t first = 0, kept = 0;
        stream.HistoryRange(first, kept);
        std::printf("history %u-%u\n", first, kept);
    }
    return 0;
}

int NetSession(const ZpToolArgs& args)
{
    LobbySessionOptions options;
    std::string path;
    std::string program = "data";
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--backend" && i + 1 < args.size())
            options.backend = args[++i];
        else if (args[i] == "--server" && i + 1 < args.size())
            options.server = args[++i];
        else if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == "--set" && i + 1 < args.size())
        {
            if (!SetNetSettingByName(args[++i]))
                return ToolFail("unknown setting %s", args[i].c_str());
        }
        else if (path.empty() && args[i].rfind("--", 0) != 0)
            path = args[i];
        else
            return ToolUsage("net session");
    }
    if (path.empty() || (options.backend != "hub" && options.backend != "xmpp"))
        return ToolUsage("net session");
    if (!g_netSessionGameMaps)
        ToolHandOver();
    // Without zptool-media the maps are the script's catalogue lines alone.
    if (g_netSessionGameMaps)
        options.gameMaps = [program](MapCatalogueList& maps) { return g_netSessionGameMaps(program, maps); };
    std::ifstream file(path);
    if (!file)
        return ToolFail("cannot open %s", path.c_str());
    std::vector<std::string> script;
    for (std::string line; std::getline(file, line);)
        script.push_back(line);
    RunLobbyServer server;
    if (options.backend == "xmpp" && options.server.empty())
    {
        std::string error;
        switch (server.Open(options.server, error))
        {
        case RunLobbyServer::Start::ready: break;
        case RunLobbyServer::Start::noFolder: return ToolFail("no temporary folder for the lobby server");
        case RunLobbyServer::Start::failed: return ToolFail("server failed %s", error.c_str());
        }
    }
    std::string error;
    const bool ok = RunLobbySession(script, options, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }, error);
    server.Close();
    if (!ok)
        return ToolFail("%s", error.c_str());
    return 0;
}

// net record and net apply run a game core: zptool-media holds them and
// installs them here; zptool hands them over.
int NetLockstepHandOver(int (*run)(const ZpToolArgs&), const ZpToolArgs& args)
{
    if (run)
        return run(args);
    ToolHandOver();
    return ToolFail("this command needs zptool-media");
}

int NetRecordVerb(const ZpToolArgs& args)
{
    return NetLockstepHandOver(g_netRecordRun, args);
}

int NetApplyVerb(const ZpToolArgs& args)
{
    return NetLockstepHandOver(g_netApplyRun, args);
}

int NetPlayVerb(const ZpToolArgs& args)
{
    return NetLockstepHandOver(g_netPlayRun, args);
}
} // namespace

// The mod exchange's commands (zptool_net_mods.cpp).
int NetModParts(const ZpToolArgs& args);
int NetModSave(const ZpToolArgs& args);

namespace {

const ZpToolVerb kNetVerbs[] = {
    {"receive", "--seq LIST [--sizes LIST]", "packets from one peer taken in order", NetReceive,
     "prints drop, deliver, early, old <sequence>, ack <n> and refused\n"
     "--sizes: bytes per packet (16 by default), or FIELD:BYTES for a size field that differs"},
    {"send", "--count N [--ack A]... [--imitate-from K] [--clear-at K]", "numbered sends, resends and acknowledgements",
     NetSend,
     "prints sent <s> ok|refused, resend <s>, then unacknowledged <list|none>\n"
     "--imitate-from K: an imitated disconnect from send K on\n"
     "--clear-at K: the disconnect cleared and everything resent before send K"},
    {"names", "[--empty] [--register ID NAME]...", "the message-name registry", NetNames,
     "prints length <n> after each registration, then <id> <name> per entry"},
    {"settings", "", "the network settings and their values", NetSettings},
    {"msg", "list | build NAME [FIELD=V]... | read FILE", "the transport's and the lobby's messages", NetMsg,
     "list: <id> <name> <fixed size>; build: size <n> and the bytes in hex\n"
     "read: the fields, or refused <reason>"},
    {"cache", "SCRIPT", "the lobby data cache of an owner and its members on the hub", NetCache,
     "SCRIPT lines: set KEY VALUE, delete KEY (the owner), enter (a new member),\n"
     "flush (two frames)\n"
     "prints each attribute sent as kind <k> <key>=<value>\n"
     "and every machine's cache after a flush"},
    {"lobby-server", "start|stop --dir DIR [--lifetime S]", "the lobby server on 127.0.0.1 for tests", NetLobbyServer,
     "start prints server 127.0.0.1:<port> pid <pid> once the port answers (20 s at most)\n"
     "under root the server runs as the user prosody; it stops by itself after --lifetime (3600 s)"},
    {"selftest", "--backend hub|xmpp [--server HOST:PORT]", "users create, find, join, chat, exchange and leave",
     NetSelfTest,
     "xmpp: the server of --server, else of ZP_LOBBY_SERVER, else one started for the run\n"
     "prints <step> ok|failed <reason> per step, last selftest ok|failed"},
    {"countdown", "--at T... [--set NAME=VALUE]...", "the start countdown at start-timer values", NetCountdown,
     "prints countdown <t> <seconds> per time"},
    {"gameseq", "--last L --arrive LIST", "numbered game messages arriving after L was stored", NetGameSeq,
     "prints store, hold or ignore <n> as they happen, then history <first>-<last> per arrival"},
    {"session", "SCRIPT [--backend hub|xmpp] [--server HOST:PORT] [--program DIR] [--set N=V]...",
     "users of a mission lobby driven by a script", NetSession,
     "SCRIPT lines: user N, catalogue MAP RACE,RACE, create N MAP, join N, ready N,\n"
     "request N KEY VALUE [target N|AI], chat N TEXT, kick N N, wait S, setup N,\n"
     "history N, start N, countdown N, game N COUNT (numbered messages), seq N,\n"
     "cut N (N's peer messages are lost), garbage N (a broken request), status N,\n"
     "askhistory N FROM FIRST LAST, forge N TO SEQ [SENDER [ID]] (N sends TO a numbered message,\n"
     "a unit made unless ID says another, naming SENDER), drop N / restore N (cut off from every\n"
     "other user both ways, reported, no frames while dropped), leave N (N's program ends), return N\n"
     "[invite] (N comes back into the running game; prints permitted N, loaded N seq S, back N side\n"
     "... or failed N <error>; a running user serves its last sequence as the game state)\n"
     "status N of a started game prints status N state S main M priority P roll R\n"
     "a refused request prints <requester>: <reason>; a started game started <n> side ...\n"
     "a MAP of create or request map is a catalogue line's, else one of the map catalogue of the\n"
     "program folder DIR (data by default), read as the game's lobby reads it"},
    {"record", "(SCENARIO | --mission sample | --battle B) --script SCRIPT --out STREAM [--seed S]",
     "one core acting for every side writes its numbered game messages", NetRecordVerb,
     "SCRIPT lines: move UNIT HEX, attack UNIT TARGET, endturn, mark UNIT, marktree UNIT,\n"
     "sync, make PROFILE HEX, delete UNIT (UNIT: a name or #k, the acting side's k-th unit),\n"
     "play TURNS (the computer opponent plays every side; its changes go as syncs)\n"
     "prints sent @<seq> <name> per message, then digest HEX16; STREAM: the messages back to back\n"
     "--battle B: the sample battle adjusted by the battle scenario B (as ai battle); its script holds\n"
     "fight (the battle opponent plays both sides to the end: the unit checks of every change of\n"
     "the active unit go out); prints end, then the digest as ai battle computes it"},
    {"apply", "(SCENARIO | --mission sample | --battle B) STREAM [--seed S] [--poke SEQ:OFF:V]...",
     "a second core applies a recorded stream in order", NetApplyVerb,
     "prints the process @ lines, Fatal for net game on a divergence, then digest HEX16\n"
     "--poke: overwrites the u32 at offset OFF of message SEQ with V first; exit 1 after a divergence\n"
     "--battle: this core fights the same battle with the same draws; each message it sends is\n"
     "matched with the stream's next (diverged ... and exit 1 when they differ), each recorded unit\n"
     "check is applied at its change of the active unit; prints the missmatch unit data lines"},
    {"modparts", "--size N", "the parts a pack of N bytes is sent in", NetModParts,
     "prints part <index> <bytes> last <0|1> per part"},
    {"modsave", "--dir DIR --kind mod|map NAME [--from FILE]", "a received pack saved in a user folder", NetModSave,
     "saves FILE's bytes (a few bytes without --from) as the pack NAME under DIR/Mods or DIR/Maps\n"
     "prints save <file name>, then rename <from> <to> per rename due at exit"},
    {"identity", "[--program DIR]", "the local identity text of the game data", NetIdentity,
     "the text a lobby's creator writes as its \"identity\" (program folder: the current one)"},
    {"check-identity", "FILE [--program DIR]", "a lobby's identity text against the local one",
     NetCheckIdentity, "prints match, or error <text id> as a join would refuse it"},
    {"turntimer", "--start T --dt D --frames N", "the acting machine's turn timer", NetTurnTimer,
     "prints sync <value> per sync sent, end-turn when it runs out (then this machine no longer acts)"},
    {"timescale", "--lag L --seconds S [--dt D] [--from TS] [--base B]",
     "the time scale of a machine lagging behind the acting one", NetTimeScale,
     "its newest waiting command stays L seconds of game clock behind (dt 0.1, from and base 1)\n"
     "prints scale <clock> <time scale> per change"},
    {"play",
     "--user DIR --turns N (--create MAP | --join LOBBY | --return) [options]",
     "one headless network game played by the computer (auto-play) on the lobby server", NetPlayVerb,
     "options: [--program DIR] [--set NAME=VALUE]... [--timeout S]\n"
     "the game core with its screens, lobby manager and transport (ZP_LOBBY_SERVER names the server),\n"
     "clock-paced frames, DIR the user folder (log in DIR/run.log)\n"
     "--create: the start mode Multiplayer with MAP; --join: Connect with LOBBY; --return: the lobby of\n"
     "the registry value LobbyToReturn\n"
     "prints lobby <id>, started, round <t> at each round start, left <side> / returned <side>, and once\n"
     "round N + 1 begins state turn <t> last <sequence of that turn's message> digest <16 hex>, then\n"
     "leaves the lobby and exits 0; a failure prints error <text id> and exits 1 (so does the timeout,\n"
     "600 s by default)"},
};

} // namespace

ZPTOOL_GROUP("net", "the network transport, lobbies and the lobby server", kNetVerbs, nullptr);
