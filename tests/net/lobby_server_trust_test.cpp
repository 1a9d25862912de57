// What a lobby member may claim about itself and what it may not: its id,
// the lobby's owner, changes of the lobby, removing others, and whom its
// peer packets come from. A hostile user plays with bare XMPP and ENet
// clients against honest back ends on a lobby server on 127.0.0.1.

#include "base/binary_io.h"
#include "net/zp_net_backend.h"
#include "platform/steam/lobby_server.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/steam/steam_net_xmpp.h"
#include "support/lobby_server_folder.h"
#include "support/log_capture.h"
#include "support/net_pump.h"
#include "support/raw_lobby_clients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named: the unity build puts this file beside others with helpers of the
// same names.
namespace lobby_trust_test {

bool Send(SteamNetBackend& from, uint64_t to, const std::string& text)
{
    return from.SendP2PPacket(to, text.data(), uint32_t(text.size()));
}

std::set<uint64_t> Members(SteamNetBackend& net, uint64_t lobby)
{
    std::set<uint64_t> members;
    for (int32_t i = 0; i < net.GetNumLobbyMembers(lobby); ++i)
        members.insert(net.GetLobbyMemberByIndex(lobby, i));
    return members;
}

std::vector<uint8_t> Hello(uint64_t id, uint64_t run, const std::vector<uint8_t>& secret)
{
    std::vector<uint8_t> bytes(17);
    bytes[0] = 0;
    StoreU64LE(bytes.data() + 1, id);
    StoreU64LE(bytes.data() + 9, run);
    bytes.insert(bytes.end(), secret.begin(), secret.end());
    return bytes;
}

std::vector<uint8_t> Data(const std::string& text)
{
    std::vector<uint8_t> bytes{1};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Users of one lobby server started for the test, honest ones through the
// back end, hostile ones as bare clients; every event of an honest one is
// kept under its index.
class LobbyTrust : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!LobbyServerAvailable())
            GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
        ASSERT_FALSE(m_folder.Path().empty());
        std::string error;
        ASSERT_TRUE(StartLobbyServer(m_folder.Path(), 60, 20000, m_info, error)) << error;
        pump.onEvent = [this](size_t index, const SteamNetEvent& event) { events[index].push_back(event); };
    }

    XmppNetConfig Account(const char* persona)
    {
        XmppNetConfig config;
        config.port = m_info.port;
        config.id = MakeNetAccountId();
        config.password = MakeNetAccountPassword();
        config.persona = persona;
        config.peerProofMs = 1000;
        return config;
    }

    // An honest user, logged on and pumped from now on; its index.
    size_t LogOn(const XmppNetConfig& config)
    {
        std::string error;
        std::unique_ptr<SteamNetBackend> net = CreateXmppNetBackend(config, error);
        EXPECT_TRUE(net) << error;
        if (!net)
            return SIZE_MAX;
        ids.push_back(config.id);
        nets.push_back(std::move(net));
        events.emplace_back();
        pump.backends.push_back(nets.back().get());
        return nets.size() - 1;
    }

    // A hostile user: an account of its own, then a bare session on it.
    std::unique_ptr<RawXmpp> LogOnRaw(uint64_t& id)
    {
        const XmppNetConfig config = Account("mallory");
        std::string error;
        {
            // The account is made by the back end's first log-on.
            std::unique_ptr<SteamNetBackend> made = CreateXmppNetBackend(config, error);
            EXPECT_TRUE(made) << error;
        }
        auto raw = std::make_unique<RawXmpp>();
        EXPECT_TRUE(raw->LogIn(m_info.port, std::to_string(config.id) + "@localhost/raw", config.password));
        id = config.id;
        RawXmpp* pumped = raw.get();
        pump.extra.push_back([pumped] { pumped->Pump(); });
        return raw;
    }

    SteamNetBackend& Net(size_t index) { return *nets[index]; }

    bool Saw(size_t index, int32_t id, uint64_t user, uint32_t flags = 0)
    {
        for (const SteamNetEvent& event : events[index])
            if (event.id == id && (user == 0 || event.user == user) && (flags == 0 || event.flags == flags))
                return true;
        return false;
    }

    // The first user creates a lobby the others join one after the other
    // (the server sees them enter in that order); once every member sees
    // all of them, its id.
    uint64_t OpenLobby(const std::vector<size_t>& users)
    {
        uint64_t lobby = 0;
        if (!Net(users[0]).CreateLobby(k_ELobbyTypePublic, 4))
            return 0;
        pump.Until(
            [&] {
                for (const SteamNetEvent& event : events[users[0]])
                    if (event.id == k_iLobbyCreated)
                        lobby = event.lobby;
                return lobby != 0;
            },
            10000);
        for (size_t i = 1; i < users.size(); ++i)
            if (!Net(users[i]).JoinLobby(lobby) ||
                !pump.Until([&] { return Net(users[0]).GetNumLobbyMembers(lobby) == int32_t(i + 1); }, 10000))
                return 0;
        const bool all = pump.Until(
            [&] {
                for (size_t user : users)
                    if (Net(user).GetNumLobbyMembers(lobby) != int32_t(users.size()))
                        return false;
                return true;
            },
            10000);
        return all ? lobby : 0;
    }

    std::string RoomJid(uint64_t lobby) const { return std::to_string(lobby) + "@lobbies.localhost"; }

    // The hostile user enters under nick (its own id unless told); the
    // stanza that answered.
    std::string RawJoin(RawXmpp& raw, uint64_t lobby, const std::string& nick, const std::string& extra = "")
    {
        const size_t before = raw.stanzas.size();
        raw.Send("<presence to='" + RoomJid(lobby) + "/" + nick +
                 "'><x xmlns='http://jabber.org/protocol/muc'/>" + extra + "</presence>");
        std::string answer;
        const std::string mine = RoomJid(lobby) + "/" + nick;
        pump.Until(
            [&] {
                for (size_t i = before; i < raw.stanzas.size(); ++i)
                {
                    const std::string& stanza = raw.stanzas[i];
                    if (stanza.find("<presence") == 0 && stanza.find("from=\"" + mine + "\"") != std::string::npos &&
                        (stanza.find("type=\"error\"") != std::string::npos ||
                         stanza.find("code=\"110\"") != std::string::npos))
                    {
                        answer = stanza;
                        return true;
                    }
                }
                return false;
            },
            5000);
        return answer;
    }

    // The hostile user asks the room something; the answer.
    std::string RawAsk(RawXmpp& raw, uint64_t lobby, const std::string& type, const std::string& query)
    {
        const std::string id = "raw" + std::to_string(++m_asked);
        raw.Send("<iq type='" + type + "' id='" + id + "' to='" + RoomJid(lobby) + "'>" + query + "</iq>");
        std::string answer;
        pump.Until(
            [&] {
                answer = raw.Find("<iq[^>]*id=\"" + id + "\"");
                return !answer.empty();
            },
            5000);
        return answer;
    }

    Pumped pump;
    std::vector<std::unique_ptr<SteamNetBackend>> nets;
    std::vector<uint64_t> ids;
    std::vector<std::vector<SteamNetEvent>> events;

private:
    LobbyServerFolder m_folder;
    LobbyServerInfo m_info;
    int m_asked = 0;
};

TEST(LobbyOccupant, IsTheAccountItsNickNames)
{
    struct Case
    {
        const char* nick;
        const char* realJid;
        bool account;
    };
    const Case cases[] = {
        {"76561200000000042", "76561200000000042@localhost/game", true},
        {"76561200000000042", "76561200000000042@LOCALHOST", true},
        {"76561200000000042", "76561200000000043@localhost/game", false}, // another user's nick
        {"76561200000000042", "", false},                                 // anonymous
        {"76561200000000042", "76561200000000042@elsewhere/game", false},
        {"076561200000000042", "076561200000000042@localhost/game", false}, // not the id's text
        {"mallory", "mallory@localhost/game", false},
        {"0", "0@localhost/game", false},
        {"76561200000000042", "76561200000000042@localhost@elsewhere", false},
    };
    for (const Case& c : cases)
    {
        uint64_t id = 0;
        EXPECT_EQ(XmppOccupantIsAccount(c.nick, c.realJid, "localhost", id), c.account) << c.nick << " " << c.realJid;
        if (c.account)
        {
            EXPECT_EQ(id, 76561200000000042ull);
        }
    }
}

// Nobody enters under another member's nick, and no self-announced place in
// the order makes an owner: the creator owns the lobby, and chat is the
// sender's own.
TEST_F(LobbyTrust, AnOccupantIsItsAccountAndTheOwnerIsTheServersWord)
{
    const size_t a = LogOn(Account("host"));
    const size_t b = LogOn(Account("guest"));
    ASSERT_NE(b, SIZE_MAX);
    const uint64_t lobby = OpenLobby({a, b});
    ASSERT_NE(lobby, 0u);
    uint64_t mallory = 0;
    std::unique_ptr<RawXmpp> raw = LogOnRaw(mallory);
    ASSERT_TRUE(raw);

    for (uint64_t victim : {ids[a], ids[b]})
    {
        const std::string answer = RawJoin(*raw, lobby, std::to_string(victim));
        EXPECT_NE(answer.find("type=\"error\""), std::string::npos) << answer;
    }
    // Under its own nick, claiming the first place of the old order.
    const std::string entered =
        RawJoin(*raw, lobby, std::to_string(mallory),
                "<lobby xmlns='urn:morvain:lobby' address='127.0.0.1:9' run='1' order='0' persona='host'/>");
    ASSERT_NE(entered.find("code=\"110\""), std::string::npos) << entered;
    // A nick change to a member's id is refused as well.
    raw->Send("<presence to='" + RoomJid(lobby) + "/" + std::to_string(ids[b]) + "'/>");
    raw->Send("<message type='groupchat' to='" + RoomJid(lobby) + "'><body>aGVsbG8=</body></message>");
    ASSERT_TRUE(pump.Until([&] { return Saw(a, k_iLobbyChatMsg, 0) && Saw(b, k_iLobbyChatMsg, 0); }, 5000));

    const std::set<uint64_t> expected{ids[a], ids[b], mallory};
    for (size_t user : {a, b})
    {
        EXPECT_EQ(Members(Net(user), lobby), expected);
        EXPECT_EQ(Net(user).GetNumLobbyMembers(lobby), 3);
        EXPECT_EQ(Net(user).GetLobbyOwner(lobby), ids[a]);
        for (const SteamNetEvent& event : events[user])
            if (event.id == k_iLobbyChatMsg)
            {
                EXPECT_EQ(event.user, mallory);
                EXPECT_EQ(std::string(event.data.begin(), event.data.end()), "hello");
            }
    }
    EXPECT_FALSE(Net(b).SetLobbyData(lobby, "map", "mine"));
}

// The server refuses a member's change of the lobby and its removal of
// others; the owner's removal of a member happens on the server, and the
// member learns it was removed.
TEST_F(LobbyTrust, OnlyTheOwnerChangesTheLobbyOrRemovesMembers)
{
    const size_t a = LogOn(Account("host"));
    const size_t b = LogOn(Account("guest"));
    const size_t c = LogOn(Account("third"));
    ASSERT_NE(c, SIZE_MAX);
    const uint64_t lobby = OpenLobby({a, b, c});
    ASSERT_NE(lobby, 0u);
    uint64_t mallory = 0;
    std::unique_ptr<RawXmpp> raw = LogOnRaw(mallory);
    ASSERT_TRUE(raw);
    ASSERT_NE(RawJoin(*raw, lobby, std::to_string(mallory)).find("code=\"110\""), std::string::npos);

    EXPECT_FALSE(Net(b).KickLobbyMember(lobby, ids[c]));
    EXPECT_FALSE(Net(b).SetLobbyMemberLimit(lobby, 10));
    const std::string refusals[] = {
        RawAsk(*raw, lobby, "set",
               "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' type='submit'>"
               "<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig</value></field>"
               "<field var='muc#roomconfig_roomdesc'><value>~limit=99</value></field></x></query>"),
        RawAsk(*raw, lobby, "set",
               "<query xmlns='http://jabber.org/protocol/muc#admin'><item role='none' nick='" +
                   std::to_string(ids[c]) + "'/></query>"),
        RawAsk(*raw, lobby, "set",
               "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='owner' jid='" +
                   std::to_string(mallory) + "@localhost'/></query>"),
    };
    for (const std::string& answer : refusals)
        EXPECT_NE(answer.find("type=\"error\""), std::string::npos) << answer;

    ASSERT_TRUE(Net(a).KickLobbyMember(lobby, ids[b]));
    ASSERT_TRUE(pump.Until(
        [&] {
            return Saw(b, k_iLobbyChatUpdate, ids[b], k_EChatMemberStateChangeKicked) &&
                   Saw(a, k_iLobbyChatUpdate, ids[b], k_EChatMemberStateChangeKicked) &&
                   Saw(c, k_iLobbyChatUpdate, ids[b], k_EChatMemberStateChangeKicked);
        },
        5000));
    EXPECT_FALSE(Net(b).IsUserInLobby(lobby, ids[b]));
    EXPECT_FALSE(Net(b).SendLobbyChatMsg(lobby, "x", 1));
    // Seen from outside, by the server's count and data.
    events[b].clear();
    ASSERT_TRUE(Net(b).RequestLobbyData(lobby));
    ASSERT_TRUE(pump.Until([&] { return Saw(b, k_iLobbyDataUpdate, 0); }, 5000));
    EXPECT_EQ(Net(b).GetNumLobbyMembers(lobby), 3);
    EXPECT_EQ(Net(b).GetLobbyMemberLimit(lobby), 4);
    for (size_t user : {a, c})
    {
        EXPECT_EQ(Members(Net(user), lobby), (std::set<uint64_t>{ids[a], ids[c], mallory}));
        EXPECT_EQ(Net(user).GetLobbyOwner(lobby), ids[a]);
    }
}

// The owner's leave or drop hands the lobby to the member present longest
// as the server saw them enter; coming back makes no second owner.
TEST_F(LobbyTrust, TheServerHandsTheLobbyOnAndAReturnDoesNotTakeItBack)
{
    const XmppNetConfig host = Account("host");
    const size_t a = LogOn(host);
    const size_t b = LogOn(Account("guest"));
    const size_t c = LogOn(Account("third"));
    ASSERT_NE(c, SIZE_MAX);
    const uint64_t lobby = OpenLobby({a, b, c});
    ASSERT_NE(lobby, 0u);

    Net(a).LeaveLobby(lobby);
    ASSERT_TRUE(pump.Until(
        [&] { return Net(b).GetLobbyOwner(lobby) == ids[b] && Net(c).GetLobbyOwner(lobby) == ids[b]; }, 5000));
    ASSERT_TRUE(Net(b).SetLobbyData(lobby, "map", "marsh"));
    ASSERT_TRUE(Net(a).JoinLobby(lobby));
    ASSERT_TRUE(pump.Until(
        [&] {
            return Net(a).GetNumLobbyMembers(lobby) == 3 && Net(b).GetNumLobbyMembers(lobby) == 3 &&
                   Net(c).GetNumLobbyMembers(lobby) == 3;
        },
        5000));
    for (size_t user : {a, b, c})
        EXPECT_EQ(Net(user).GetLobbyOwner(lobby), ids[b]) << user;
    EXPECT_FALSE(Net(a).SetLobbyData(lobby, "map", "hill"));

    // The owner's program ends without leaving: the third user was there
    // before the first came back.
    pump.backends.erase(pump.backends.begin() + long(b));
    nets[b].reset();
    events.erase(events.begin() + long(b));
    nets.erase(nets.begin() + long(b));
    const size_t first = 0;
    const size_t third = 1;
    ASSERT_TRUE(pump.Until(
        [&] {
            return Net(first).GetLobbyOwner(lobby) == ids[c] && Net(third).GetLobbyOwner(lobby) == ids[c] &&
                   Net(first).GetNumLobbyMembers(lobby) == 2;
        },
        5000));
    EXPECT_TRUE(Net(third).SetLobbyData(lobby, "map", "hill"));
}

// Closed after the start, the lobby keeps whoever is inside and lets nobody
// else in, not even a client that ignores the lobby's joinable flag.
TEST_F(LobbyTrust, AClosedLobbyKeepsItsMembersAndRefusesOutsiders)
{
    const size_t a = LogOn(Account("host"));
    const size_t b = LogOn(Account("guest"));
    const size_t d = LogOn(Account("late"));
    ASSERT_NE(d, SIZE_MAX);
    const uint64_t lobby = OpenLobby({a, b});
    ASSERT_NE(lobby, 0u);
    uint64_t mallory = 0;
    std::unique_ptr<RawXmpp> raw = LogOnRaw(mallory);
    ASSERT_TRUE(raw);

    EXPECT_FALSE(Net(b).SetLobbyJoinable(lobby, false));
    ASSERT_TRUE(Net(a).SetLobbyJoinable(lobby, false));
    // Closed on the server: a members-only room.
    ASSERT_TRUE(pump.Until(
        [&] {
            return RawAsk(*raw, lobby, "get", "<query xmlns='http://jabber.org/protocol/disco#info'/>")
                       .find("muc_membersonly") != std::string::npos;
        },
        5000));
    const std::string refused = RawJoin(*raw, lobby, std::to_string(mallory));
    EXPECT_NE(refused.find("registration-required"), std::string::npos) << refused;
    ASSERT_TRUE(Net(d).JoinLobby(lobby));
    ASSERT_TRUE(pump.Until([&] { return Saw(d, k_iLobbyEnter, 0); }, 5000));
    EXPECT_FALSE(Net(d).IsUserInLobby(lobby, ids[d]));
    for (const SteamNetEvent& event : events[d])
        if (event.id == k_iLobbyEnter)
        {
            EXPECT_EQ(event.result, k_EChatRoomEnterResponseNotAllowed);
        }
    for (size_t user : {a, b})
        EXPECT_EQ(Members(Net(user), lobby), (std::set<uint64_t>{ids[a], ids[b]}));
    EXPECT_FALSE(Saw(b, k_iLobbyChatUpdate, ids[b]));

    ASSERT_TRUE(Net(a).SetLobbyJoinable(lobby, true));
    ASSERT_TRUE(pump.Until(
        [&] {
            return RawAsk(*raw, lobby, "get", "<query xmlns='http://jabber.org/protocol/disco#info'/>")
                       .find("muc_open") != std::string::npos;
        },
        5000));
    events[d].clear();
    ASSERT_TRUE(Net(d).JoinLobby(lobby));
    ASSERT_TRUE(pump.Until([&] { return Net(a).GetNumLobbyMembers(lobby) == 3; }, 5000));
    EXPECT_TRUE(Net(d).IsUserInLobby(lobby, ids[d]));
}

// A stranger's ENet connection that claims to be a member is refused: with
// an old hello, the member's run and a made-up secret, a new run of the
// member (it would have had the member's real link dropped), data before a
// hello, or more held data than a connection may hold. The member's real
// link stays and its data still flow both ways, and nothing of the
// stranger's is delivered.
TEST_F(LobbyTrust, ForgedHellosAreRefusedAndTheRealLinkKeepsItsData)
{
    const size_t a = LogOn(Account("host"));
    const size_t b = LogOn(Account("guest"));
    ASSERT_NE(b, SIZE_MAX);
    const uint64_t lobby = OpenLobby({a, b});
    ASSERT_NE(lobby, 0u);
    std::vector<std::string> atA, atB;
    pump.onPacket = [&](size_t index, uint64_t from, const std::string& text) {
        (index == a ? atA : atB).push_back(std::to_string(from) + " " + text);
    };
    ASSERT_TRUE(Send(Net(a), ids[b], "a0") && Send(Net(b), ids[a], "b0"));
    ASSERT_TRUE(pump.Until([&] { return atA.size() == 1 && atB.size() == 1; }, 5000));

    // The stranger reads the host's address and the guest's run from their
    // presences in the room, and sends the host a secret of its own.
    uint64_t mallory = 0;
    std::unique_ptr<RawXmpp> raw = LogOnRaw(mallory);
    ASSERT_TRUE(raw);
    ASSERT_NE(RawJoin(*raw, lobby, std::to_string(mallory)).find("code=\"110\""), std::string::npos);
    const std::string address = RawXmpp::Match(
        raw->Find("from=\"" + RoomJid(lobby) + "/" + std::to_string(ids[a]) + "\""), "address=\"([^\"]+)\"");
    const std::string runText = RawXmpp::Match(
        raw->Find("from=\"" + RoomJid(lobby) + "/" + std::to_string(ids[b]) + "\""), "run=\"([0-9]+)\"");
    ASSERT_FALSE(address.empty());
    ASSERT_FALSE(runText.empty());
    const uint64_t run = std::stoull(runText);
    const std::vector<uint8_t> madeUp(16, 0x5A);
    raw->Send("<message type='normal' to='" + std::to_string(ids[a]) +
              "@localhost'><peer xmlns='urn:morvain:lobby' run='" + std::to_string(run + 1) +
              "' secret='5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a'/></message>");

    std::vector<std::vector<uint8_t>> flood;
    flood.push_back(Hello(ids[b], run + 1, madeUp));
    for (int i = 0; i < 300; ++i)
        flood.push_back(Data("forged"));
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> packets;
        const char* reason;
    };
    const Case cases[] = {
        {"an old hello without a secret", {Hello(ids[b], run, {}), Data("forged")}, "a hello of 17 bytes"},
        {"the member's run, a made-up secret", {Hello(ids[b], run, madeUp), Data("forged")}, "with a wrong secret"},
        {"a new run of the member", {Hello(ids[b], run + 1, madeUp), Data("forged")}, "not proven within 1000 ms"},
        {"data first", {Data("forged"), Hello(ids[b], run, madeUp)}, "data before its hello"},
        {"more data than is held", flood, "more data than is held"},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        LogCapture log;
        RawEnetPeers stranger;
        ASSERT_TRUE(stranger.Connect(address)) << c.name;
        pump.extra.push_back([&] { stranger.Pump(); });
        ASSERT_TRUE(pump.Until([&] { return stranger.Connected(0); }, 5000)) << c.name;
        for (const auto& packet : c.packets)
            stranger.Send(0, packet);
        EXPECT_TRUE(pump.Until([&] { return stranger.Ended(0); }, 5000)) << c.name;
        EXPECT_EQ(stranger.Received(0), 0u) << c.name;
        EXPECT_TRUE(log.Contains(c.reason)) << c.name << "\n" << log.Text();
        // The real link carries on at once.
        ++round;
        const std::string toB = "a" + std::to_string(round), toA = "b" + std::to_string(round);
        ASSERT_TRUE(Send(Net(a), ids[b], toB) && Send(Net(b), ids[a], toA));
        EXPECT_TRUE(pump.Until([&] { return atA.size() == size_t(round + 1) && atB.size() == size_t(round + 1); },
                               5000))
            << c.name;
        pump.extra.pop_back();
    }
    std::vector<std::string> expectA, expectB;
    for (int i = 0; i <= round; ++i)
    {
        expectA.push_back(std::to_string(ids[b]) + " b" + std::to_string(i));
        expectB.push_back(std::to_string(ids[a]) + " a" + std::to_string(i));
    }
    EXPECT_EQ(atA, expectA);
    EXPECT_EQ(atB, expectB);
    EXPECT_FALSE(Saw(a, k_iP2PSessionConnectFail, ids[b]));
    EXPECT_FALSE(Saw(a, k_iP2PSessionRequest, mallory));
}

// Connections that never say who they are take no more than a few places
// and only for a while: a member connecting meanwhile still gets through.
TEST_F(LobbyTrust, UnprovenConnectionsAreBoundedAndEndAfterAWhile)
{
    const size_t a = LogOn(Account("host"));
    const size_t b = LogOn(Account("guest"));
    ASSERT_NE(b, SIZE_MAX);
    const uint64_t lobby = OpenLobby({a, b});
    ASSERT_NE(lobby, 0u);
    uint64_t mallory = 0;
    std::unique_ptr<RawXmpp> raw = LogOnRaw(mallory);
    ASSERT_TRUE(raw);
    ASSERT_NE(RawJoin(*raw, lobby, std::to_string(mallory)).find("code=\"110\""), std::string::npos);
    const std::string address = RawXmpp::Match(
        raw->Find("from=\"" + RoomJid(lobby) + "/" + std::to_string(ids[a]) + "\""), "address=\"([^\"]+)\"");
    ASSERT_FALSE(address.empty());

    LogCapture log;
    constexpr size_t kIdle = 12;
    RawEnetPeers stranger(kIdle);
    ASSERT_TRUE(stranger.Connect(address));
    pump.extra.push_back([&] { stranger.Pump(); });
    auto count = [&](bool (RawEnetPeers::*what)(size_t) const) {
        size_t n = 0;
        for (size_t i = 0; i < kIdle; ++i)
            n += (stranger.*what)(i) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(pump.Until([&] { return count(&RawEnetPeers::Connected) == kIdle; }, 5000));
    // The host holds at most eight of them; the oldest went for the newer.
    EXPECT_TRUE(pump.Until([&] { return count(&RawEnetPeers::Ended) >= kIdle - 8; }, 5000));
    EXPECT_LE(count(&RawEnetPeers::Ended), kIdle);

    std::vector<std::string> atA;
    pump.onPacket = [&](size_t index, uint64_t from, const std::string& text) {
        if (index == a)
            atA.push_back(std::to_string(from) + " " + text);
    };
    ASSERT_TRUE(Send(Net(b), ids[a], "through"));
    EXPECT_TRUE(pump.Until([&] { return !atA.empty(); }, 5000));
    EXPECT_EQ(atA, std::vector<std::string>{std::to_string(ids[b]) + " through"});
    EXPECT_TRUE(pump.Until([&] { return count(&RawEnetPeers::Ended) == kIdle; }, 5000));
    EXPECT_EQ(log.Count("refused: not proven within 1000 ms") + log.Count("refused: newer connections came"), kIdle)
        << log.Text();
    pump.extra.pop_back();
}

// The hub as the lobby server: the owner removes a member, which sees itself
// removed, the others see it leave removed; a member may remove nobody; a
// closed lobby takes nobody in.
TEST(LobbyHub, TheOwnersKickRemovesAMemberAndAClosedLobbyTakesNobody)
{
    SteamNetHub hub;
    std::vector<std::unique_ptr<SteamNetHubUser>> users;
    for (uint64_t id : {0x0110000100000011ull, 0x0110000100000012ull, 0x0110000100000013ull})
        users.push_back(hub.AddUser(id, "user"));
    std::vector<std::vector<SteamNetEvent>> events(3);
    Pumped pump;
    for (auto& user : users)
        pump.backends.push_back(user.get());
    pump.onEvent = [&](size_t index, const SteamNetEvent& event) { events[index].push_back(event); };
    ASSERT_TRUE(users[0]->CreateLobby(k_ELobbyTypePublic, 4));
    uint64_t lobby = 0;
    ASSERT_TRUE(pump.Until(
        [&] {
            for (const SteamNetEvent& event : events[0])
                if (event.id == k_iLobbyCreated)
                    lobby = event.lobby;
            return lobby != 0;
        },
        1000));
    ASSERT_TRUE(users[1]->JoinLobby(lobby) && users[2]->JoinLobby(lobby));
    ASSERT_TRUE(pump.Until([&] { return users[0]->GetNumLobbyMembers(lobby) == 3; }, 1000));

    EXPECT_FALSE(users[1]->KickLobbyMember(lobby, users[2]->GetSteamID()));
    ASSERT_TRUE(users[0]->KickLobbyMember(lobby, users[1]->GetSteamID()));
    auto saw = [&](size_t index) {
        return std::any_of(events[index].begin(), events[index].end(), [&](const SteamNetEvent& event) {
            return event.id == k_iLobbyChatUpdate && event.user == users[1]->GetSteamID() &&
                   event.flags == k_EChatMemberStateChangeKicked;
        });
    };
    ASSERT_TRUE(pump.Until([&] { return saw(0) && saw(1) && saw(2); }, 1000));
    EXPECT_FALSE(users[1]->IsUserInLobby(lobby, users[1]->GetSteamID()));
    EXPECT_EQ(users[2]->GetNumLobbyMembers(lobby), 2);
    // Closed, the lobby takes nobody back.
    ASSERT_TRUE(users[0]->SetLobbyJoinable(lobby, false));
    events[1].clear();
    ASSERT_TRUE(users[1]->JoinLobby(lobby));
    ASSERT_TRUE(pump.Until([&] { return !events[1].empty(); }, 1000));
    EXPECT_EQ(events[1][0].id, k_iLobbyEnter);
    EXPECT_EQ(events[1][0].result, k_EChatRoomEnterResponseNotAllowed);
}

} // namespace lobby_trust_test
