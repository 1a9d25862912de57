// zptool net: the network transport's rules seen from the command line:
// receive orders, sends and resends, the message-name registry, the network
// settings, the lobby server for tests and the end-to-end check.

#include "zptool.h"

#include "base/binary_io.h"
#include "net/zp_net_message.h"
#include "net/zp_net_selftest.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/lobby_server.h"
#include "platform/steam/steam_net_hub.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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
    std::string ownDir;
    if (options.backend == "xmpp" && options.server.empty())
    {
        if (const char* env = std::getenv("ZP_LOBBY_SERVER"); env && *env)
            options.server = env;
        else
        {
            // A server of its own for the run, in a temporary folder.
            char pattern[] = "/tmp/zp-lobby-XXXXXX";
            if (!mkdtemp(pattern))
                return ToolFail("no temporary folder for the lobby server");
            ownDir = pattern;
            LobbyServerInfo info;
            std::string error;
            if (!StartLobbyServer(ownDir, 600, 20000, info, error))
            {
                std::printf("server failed %s\nselftest failed\n", error.c_str());
                return 1;
            }
            options.server = "127.0.0.1:" + std::to_string(info.port);
        }
    }
    const bool ok = RunNetSelfTest(options, [](const std::string& step, bool passed, const std::string& reason) {
        if (passed)
            std::printf("%s ok\n", step.c_str());
        else
            std::printf("%s failed %s\n", step.c_str(), reason.c_str());
        std::fflush(stdout);
    });
    if (!ownDir.empty())
    {
        std::string error;
        StopLobbyServer(ownDir, error);
        std::string command = "rm -rf '" + ownDir + "'";
        (void)!std::system(command.c_str());
    }
    std::printf("selftest %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

const ZpToolVerb kNetVerbs[] = {
    {"receive", "--seq LIST [--sizes LIST]", "packets from one peer taken in order", NetReceive,
     "prints drop, deliver, early, old <sequence>, ack <n> and refused\n"
     "--sizes: bytes per packet (16 by default), or FIELD:BYTES for a size field that differs"},
    {"send", "--count N [--ack A]... [--imitate-from K] [--clear-at K]", "numbered sends, resends and acknowledgements",
     NetSend,
     "prints sent <s> ok|refused, resend <s>, then unacknowledged <list|none>\n"
     "--imitate-from K: an imitated disconnect from send K; --clear-at K: cleared and resent before send K"},
    {"names", "[--empty] [--register ID NAME]...", "the message-name registry", NetNames,
     "prints length <n> after each registration, then <id> <name> per entry"},
    {"settings", "", "the network settings and their values", NetSettings},
    {"lobby-server", "start|stop --dir DIR [--lifetime S]", "the lobby server on 127.0.0.1 for tests", NetLobbyServer,
     "start prints server 127.0.0.1:<port> pid <pid> once the port answers (20 s at most)\n"
     "under root the server runs as the user prosody; it stops by itself after --lifetime (3600 s)"},
    {"selftest", "--backend hub|xmpp [--server HOST:PORT]", "users create, find, join, chat, exchange and leave",
     NetSelfTest,
     "xmpp: the server of --server, else of ZP_LOBBY_SERVER, else one started for the run\n"
     "prints <step> ok|failed <reason> per step, last selftest ok|failed"},
};

} // namespace

ZPTOOL_GROUP("net", "the network transport, lobbies and the lobby server", kNetVerbs, nullptr);
