// zptool net: the transport's rules as its verbs print them.

#include "support/zptool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// A packet ahead of its turn is treated in two ways. In the first run 5 is dropped while 1 is
// still awaited, but later, with 4 awaited, it is held as early and delivered right after 4. An
// acknowledgement follows the sixteenth delivery, or a single delivery of 4097 bytes. In the last
// run both copies of 1 are refused for their sizes, so 1 never counts as delivered and 2 is
// dropped.
TEST(ZptoolNet, ReceiveOrdersAcknowledgementsAndRefusals)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"--seq 5,1,2,3,5,4", "drop 5\ndeliver 1\ndeliver 2\ndeliver 3\nearly 5\ndeliver 4\ndeliver 5\n"},
        {"--seq 1,2,1", "deliver 1\ndeliver 2\nold 1\n"},
        {"--seq 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
         "deliver 1\ndeliver 2\ndeliver 3\ndeliver 4\ndeliver 5\ndeliver 6\ndeliver 7\ndeliver 8\ndeliver 9\n"
         "deliver 10\ndeliver 11\ndeliver 12\ndeliver 13\ndeliver 14\ndeliver 15\ndeliver 16\nack 16\n"},
        {"--seq 1 --sizes 4097", "deliver 1\nack 1\n"},
        {"--seq 1,1,2 --sizes 8,20:16,16", "refused\nrefused\ndrop 2\n"},
    };
    for (const Case& c : cases)
    {
        // Dropping or refusing a packet is a normal result of the verb, printed on its output, so
        // the exit code stays 0 in each case.
        ToolResult result = RunZptool("net receive", c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

// An acknowledgement covers its number and those before it: 2 out of 3 leaves just 3, and 5 out of
// 2 leaves none. A lower one that comes later changes nothing. In the third run 3 and 4 are
// refused at first. Once sending works again the whole list from 1 goes out in order, and it stays
// unacknowledged because a resend is no confirmation.
TEST(ZptoolNet, SendResendAndAcknowledge)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"--count 3 --ack 2", "sent 1 ok\nsent 2 ok\nsent 3 ok\nunacknowledged 3\n"},
        {"--count 2 --ack 5", "sent 1 ok\nsent 2 ok\nunacknowledged none\n"},
        {"--count 4 --imitate-from 3 --clear-at 5",
         "sent 1 ok\nsent 2 ok\nsent 3 refused\nsent 4 refused\nresend 1\nresend 2\nresend 3\nresend 4\n"
         "unacknowledged 1,2,3,4\n"},
        {"--count 3 --ack 2 --ack 1", "sent 1 ok\nsent 2 ok\nsent 3 ok\nunacknowledged 3\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("net send", c.args);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

// Number 200 makes the table 224 long, which is 7 times 32, and 30 then fits without growth.
// Number 31 is the edge: 32 entries would hold it, yet the length becomes 64. The names are listed
// by number, not in the order they were registered.
TEST(ZptoolNet, NamesGrowInStepsOf32)
{
    ToolResult result = RunZptool("net names", "--empty --register 200 BIG --register 30 SMALL");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "length 224\nlength 224\n30 SMALL\n200 BIG\n");
    result = RunZptool("net names", "--empty --register 31 EDGE");
    EXPECT_EQ(result.out, "length 64\n31 EDGE\n");
}

// The whole output is compared, so a changed default, name or order of the settings fails here.
TEST(ZptoolNet, SettingsWithTheirDefaults)
{
    ToolResult result = RunZptool("net settings");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "InvisibleReplayBattles 0\nNetworkTimerWarnBgn 15\nNetworkTimerWarnEnd 10\nNetworkStartDelay 10\n"
              "NetworkCountdownPeriod 2\nNetworkCommCheckTimeout 21\nNetworkStartTimeout 25\n"
              "NetworkChatHistorySize 256\nWaitPlayersTime 60\nMinNumberPlayers 2\n");
}

TEST(ZptoolNet, SelfTestOnTheHub)
{
    ToolResult result = RunZptool("net selftest", "--backend hub");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "login ok\ncreate ok\nsearch ok\njoin ok\nchat ok\npeers ok\nowner ok\nleave ok\nselftest ok\n");
}

TEST(ZptoolNet, LobbyServerRefusesAFolderItsUserCannotReach)
{
    // The server program is looked for at this fixed path. Without it the test is skipped and does
    // not fail.
    if (access("/usr/bin/prosody", X_OK) != 0)
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    TempDir temp;
    // A folder closed to everyone but its owner, with the server folder inside.
    const std::string closed = temp.File("closed");
    // Mode 0700 denies other users the right to pass through the folder, so the permissions of the
    // server folder inside it make no difference.
    mkdir(closed.c_str(), 0700);
    // Only under root does the server run as another user, one the folder
    // can be closed to.
    if (geteuid() == 0)
    {
        ToolResult result =
            RunZptool("net lobby-server", "start --lifetime 30 --dir " + ShellQuote(closed + "/server"));
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find("cannot reach the folder"), std::string::npos) << result.err;
    }
    // This part runs for any user. No server was left running in the folder, whether the start was
    // refused or not tried, so stopping has to report that and exit with 1.
    ToolResult result = RunZptool("net lobby-server", "stop --dir " + ShellQuote(closed + "/server"));
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("no server runs"), std::string::npos) << result.err;
}

TEST(ZptoolNet, LobbyServerStartsAndStops)
{
    if (access("/usr/bin/prosody", X_OK) != 0)
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/zp-lobby-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp creates the folder with mode 0700. Under root the server runs as another user, who
    // could not reach it without this change.
    chmod(pattern, 0755);
    const std::string dir = pattern;
    ToolResult start = RunZptool("net lobby-server", "start --lifetime 60 --dir " + ShellQuote(dir));
    EXPECT_EQ(start.code, 0) << start.err;
    EXPECT_EQ(start.out.rfind("server 127.0.0.1:", 0), 0u) << start.out;
    const size_t colon = start.out.find(':');
    const std::string server = start.out.substr(colon - 9, start.out.find(' ', colon) - (colon - 9));
    ToolResult test = RunZptool("net selftest", "--backend xmpp --server " + server);
    EXPECT_EQ(test.code, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("owner ok\nleave ok\nselftest ok\n"), std::string::npos) << test.out;
    ToolResult stop = RunZptool("net lobby-server", "stop --dir " + ShellQuote(dir));
    EXPECT_EQ(stop.code, 0) << stop.err;
    EXPECT_EQ(stop.out, "stopped\n");
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
}

namespace {

TEST(ZptoolNet, MessagesBuildAndReadBackOrAreRefused)
{
    TempDir temp;
    ToolResult built = RunZptool("net msg", "build ZP_NM_LOBBY_ATTR name=map value=vale kind=1 owner=5");
    ASSERT_EQ(built.code, 0) << built.err;
    EXPECT_EQ(built.out.rfind("size 46\n", 0), 0u) << built.out;
    // The line "size 46" and its newline take eight characters. The 46 bytes follow as 92 hex
    // digits.
    const std::string hex = built.out.substr(8, 92);
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* out;
    };
    std::string badText = bytes;
    badText[20] = char(0x40); // the name's offset now points past the end
    // Each damaged copy meets a different check. The one cut to 40 bytes contradicts its size
    // field of 46, the one with the changed offset has the right size but a bad text, and eight
    // bytes do not even hold the header.
    const Case cases[] = {
        {"whole", bytes, "type ZP_NM_LOBBY_ATTR\nlobby 0\nname \"map\"\nvalue \"vale\"\nowner 5\nkind 1\n"},
        {"cut", bytes.substr(0, 40), "refused size field 46 of 40 bytes\n"},
        {"text outside", badText, "refused text name outside the message or without its end\n"},
        {"header only", bytes.substr(0, 8), "refused shorter than its header\n"},
    };
    for (const Case& c : cases)
    {
        const std::string file = temp.Write(std::string(c.name) + ".bin", c.bytes);
        // The file names come from the case names, some of which contain a space, so the path has
        // to be quoted for the shell.
        ToolResult read = RunZptool("net msg", "read " + ShellQuote(file));
        EXPECT_EQ(read.code, 0) << c.name << read.err;
        EXPECT_EQ(read.out, c.out) << c.name;
    }
    // A field name the message type does not have makes the build fail, whereas reading a refused
    // message above still exits with 0.
    ToolResult unknown = RunZptool("net msg", "build ZP_NM_LOBBY_ATTR colour=red");
    EXPECT_EQ(unknown.code, 1);
}

// Each flush sends what is pending and then prints the caches. The value c=3 is set just before
// the second entry and shares its flush, so it travels inside the dump and has no "kind 1" line of
// its own.
TEST(ZptoolNet, CacheChangesDumpsAndDeletions)
{
    TempDir temp;
    const std::string script = temp.Write("cache.txt",
                                          "set a 1\nset b 2\nflush\nset a 1\nflush\ndelete b\nflush\n"
                                          "enter\nflush\nset c 3\nenter\nflush\n");
    ToolResult result = RunZptool("net cache", ShellQuote(script));
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              // two changes go out once each; the same value again sends nothing
              "set\nset\nkind 1 a=1\nkind 1 b=2\ncache owner a=1 b=2\nset\ncache owner a=1 b=2\n"
              // a deletion leaves the owner's cache at once
              "deleted\nkind 0 b=\ncache owner a=1\n"
              // an entry: the lobby data as one attribute, each member's empty set
              "enter member1\nkind 6 a=1\nkind 5 =\ncache owner a=1\ncache member1 a=1\n"
              // a second entry: a dump of two, first and last
              "set\nenter member2\nkind 2 a=1\nkind 4 c=3\nkind 5 =\nkind 5 =\n"
              "cache owner a=1 c=3\ncache member1 a=1 c=3\ncache member2 a=1 c=3\n");
}
}
