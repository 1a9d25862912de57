// The lobby server back end against a real server on 127.0.0.1: started in a
// temporary folder, it ends with the test (and by itself after a minute at
// most should the test die).

#include "kit/net_selftest.h"
#include "net/zp_net_backend.h"
#include "platform/steam/lobby_server.h"
#include "support/lobby_server_folder.h"
#include "support/net_pump.h"
#include "platform/steam/steam_net_xmpp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LobbyServer, SelfTestPassesOverXmppWithOwnerHandOver)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    LobbyServerFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    LobbyServerInfo info;
    std::string error;
    ASSERT_TRUE(StartLobbyServer(folder.Path(), 60, 20000, info, error)) << error;
    NetSelfTestOptions options;
    options.backend = "xmpp";
    options.server = "127.0.0.1:" + std::to_string(info.port);
    std::vector<std::string> lines;
    const bool ok = RunNetSelfTest(options, [&](const std::string& step, bool passed, const std::string& reason) {
        lines.push_back(step + (passed ? " ok" : " failed " + reason));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"login ok", "create ok", "search ok", "join ok", "chat ok", "peers ok",
                                               "owner ok", "leave ok"}));
    EXPECT_TRUE(StopLobbyServer(folder.Path(), error)) << error;
}

TEST(LobbyServer, LoginFailsAtOnceWhenNoServerAnswers)
{
    LobbyServerFolder folder;
    XmppNetConfig config;
    config.host = "127.0.0.1";
    config.port = 1; // nothing listens there
    config.id = 0x0110000100001234ull;
    config.password = "secret";
    std::string error;
    EXPECT_EQ(CreateXmppNetBackend(config, error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(LobbyServer, ServerTextsParse)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        const char* domain;
    };
    const Case cases[] = {
        {"127.0.0.1:5300", true, "127.0.0.1", 5300, "localhost"},
        {"lan@10.0.0.2", true, "10.0.0.2", 5222, "lan"},
        {"host:0", false, "", 0, ""},
        {"host:70000", false, "", 0, ""},
        {"", false, "", 0, ""},
        {":5222", false, "", 0, ""},
    };
    for (const Case& c : cases)
    {
        XmppNetConfig config;
        EXPECT_EQ(ParseLobbyServer(c.text, config), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(config.host, c.host);
            EXPECT_EQ(config.port, c.port);
            EXPECT_EQ(config.domain, c.domain);
        }
    }
}

bool Send(SteamNetBackend& from, uint64_t to, const std::string& text)
{
    return from.SendP2PPacket(to, text.data(), uint32_t(text.size()));
}

// A member whose program was killed comes back under its id in a new run:
// packets to it must reach the new run at once, not go to the dead run's
// connection until that one times out, and its end must not be reported as
// the new session's failure.
TEST(LobbyServer, APeerRestartedUnderItsIdIsReachedAtOnce)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    LobbyServerFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    LobbyServerInfo info;
    std::string error;
    ASSERT_TRUE(StartLobbyServer(folder.Path(), 60, 20000, info, error)) << error;
    XmppNetConfig configA;
    configA.port = info.port;
    configA.id = MakeNetAccountId();
    configA.password = MakeNetAccountPassword();
    configA.persona = "host";
    XmppNetConfig configB = configA;
    configB.id = MakeNetAccountId();
    configB.password = MakeNetAccountPassword();
    configB.persona = "back";
    ASSERT_NE(configA.id, configB.id);
    std::unique_ptr<SteamNetBackend> a = CreateXmppNetBackend(configA, error);
    ASSERT_TRUE(a) << error;
    ASSERT_TRUE(a->CreateLobby(k_ELobbyTypePublic, 4));
    uint64_t lobby = 0;
    Pumped host;
    host.backends = {a.get()};
    host.onEvent = [&](size_t, const SteamNetEvent& event) {
        if (event.id == k_iLobbyCreated)
            lobby = event.lobby;
    };
    ASSERT_TRUE(host.Until([&] { return lobby != 0; }, 10000));

    // The first run: joins, talks with the host, and dies without a word.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        std::string reason;
        std::unique_ptr<SteamNetBackend> b = CreateXmppNetBackend(configB, reason);
        if (!b || !b->JoinLobby(lobby))
            _exit(2);
        bool entered = false, answered = false;
        Pumped run;
        run.backends = {b.get()};
        run.onEvent = [&](size_t, const SteamNetEvent& event) {
            if (event.id == k_iLobbyEnter && event.lobby == lobby)
                entered = event.result == k_EChatRoomEnterResponseSuccess;
        };
        run.onPacket = [&](size_t, uint64_t, const std::string& text) { answered = answered || text == "to first"; };
        if (!run.Until([&] { return entered; }, 10000) || !Send(*b, configA.id, "from first") ||
            !run.Until([&] { return answered; }, 10000))
            _exit(3);
        (void)b.release(); // no goodbye: the process ends as a killed one
        _exit(0);
    }
    bool heardFirst = false;
    int status = -1;
    host.onPacket = [&](size_t, uint64_t from, const std::string& text) {
        if (from == configB.id && text == "from first" && !heardFirst)
        {
            heardFirst = true;
            Send(*a, configB.id, "to first");
        }
    };
    ASSERT_TRUE(host.Until([&] { return waitpid(child, &status, WNOHANG) == child; }, 30000));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(heardFirst);

    // The second run under the same id.
    std::unique_ptr<SteamNetBackend> b = CreateXmppNetBackend(configB, error);
    ASSERT_TRUE(b) << error;
    ASSERT_TRUE(b->JoinLobby(lobby));
    bool entered = false, seen = false, failed = false;
    std::vector<std::string> atHost, atBack;
    Pumped both;
    both.backends = {a.get(), b.get()};
    both.onEvent = [&](size_t index, const SteamNetEvent& event) {
        if (index == 1 && event.id == k_iLobbyEnter && event.lobby == lobby)
            entered = event.result == k_EChatRoomEnterResponseSuccess;
        if (index == 0 && event.id == k_iLobbyChatUpdate && event.user == configB.id &&
            (event.flags & k_EChatMemberStateChangeEntered))
            seen = true;
        if (index == 0 && event.id == k_iP2PSessionConnectFail && event.user == configB.id)
            failed = true;
    };
    both.onPacket = [&](size_t index, uint64_t from, const std::string& text) {
        (index == 0 ? atHost : atBack).push_back(std::to_string(from) + " " + text);
    };
    // Once the host saw the member enter again, the host speaks first, then
    // the member; both arrive well within the time a dead connection needs
    // to time out.
    ASSERT_TRUE(both.Until([&] { return entered && seen; }, 10000));
    ASSERT_TRUE(Send(*a, configB.id, "to second"));
    ASSERT_TRUE(Send(*b, configA.id, "from second"));
    EXPECT_TRUE(both.Until([&] { return !atHost.empty() && !atBack.empty(); }, 2500));
    EXPECT_EQ(atBack, std::vector<std::string>{std::to_string(configA.id) + " to second"});
    EXPECT_EQ(atHost, std::vector<std::string>{std::to_string(configB.id) + " from second"});
    ASSERT_TRUE(Send(*a, configB.id, "again"));
    EXPECT_TRUE(both.Until([&] { return atBack.size() == 2; }, 2500));
    // The dead run's connection never reports a failure of the session.
    both.Until([] { return false; }, 500);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(StopLobbyServer(folder.Path(), error)) << error;
}

}
