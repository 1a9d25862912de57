// The lobby server back end against a real server on 127.0.0.1: started in a
// temporary folder, it ends with the test (and by itself after a minute at
// most should the test die).

#include "net/zp_net_selftest.h"
#include "platform/steam/lobby_server.h"
#include "support/lobby_server_folder.h"
#include "platform/steam/steam_net_xmpp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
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
}
