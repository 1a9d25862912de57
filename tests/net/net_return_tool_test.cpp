// zptool net play --return: three headless games on a lobby server started
// on 127.0.0.1 play four rounds; the third is killed at its second round
// and, when the other two saw it leave, started again in its user folder: it
// returns to its side, takes the game state from a running machine and ends
// on the same state as the others.
#include "support/net_play_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace net_return_tool_test {

using namespace net_play_support;

// Keeps the user folders and the lobby server's log of a run under the
// folder ZP_KEEP_NET_RUN names (for looking into a failed run).
void KeepRun(const std::string& home, const std::string& server)
{
    const char* keep = std::getenv("ZP_KEEP_NET_RUN");
    if (!keep || !*keep)
        return;
    std::error_code ignored;
    std::filesystem::create_directories(keep, ignored);
    std::filesystem::copy(home, keep, std::filesystem::copy_options::recursive, ignored);
    std::filesystem::copy(server, std::string(keep) + "/server", std::filesystem::copy_options::recursive, ignored);
}

TEST(ZptoolNetReturn, AKilledPlayerReturnsToTheRunningGameAndAllAgree)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    TestLobbyServer server("zp-lobby-return");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string address = server.Address();

    TempDir home;
    struct Keep
    {
        std::string home, server;
        ~Keep() { KeepRun(home, server); }
    } keep{home.Path(), server.Folder()};
    const std::string turns = " --turns 4 --timeout 720 --set fWorldmapRunSpeed=10.0";
    PlayProcess creator(address, home.Path() + "/anna", "--create mp_sample --set MinNumberPlayers=3" + turns);
    ASSERT_TRUE(WaitFor([&] { return creator.Log().find("ID=ready VALUE=1") != std::string::npos; }, 120))
        << creator.Out() << creator.Err();
    const std::string lobbyLine = LineStarting(creator.Out(), "lobby ");
    ASSERT_FALSE(lobbyLine.empty()) << creator.Out();
    const std::string lobby = lobbyLine.substr(6);
    PlayProcess first(address, home.Path() + "/bert", "--join " + lobby + turns);
    const std::string carlFolder = home.Path() + "/carl";
    std::string side;
    {
        PlayProcess away(address, carlFolder, "--join " + lobby + turns, carlFolder + "-first");
        // Killed once its second round begins.
        ASSERT_TRUE(WaitFor([&] { return !LineStarting(away.Out(), "round 2").empty(); }, 400))
            << away.Out() << away.Err();
        away.Kill();
        ASSERT_TRUE(WaitFor(
            [&] { return !LineStarting(creator.Out(), "left ").empty() && !LineStarting(first.Out(), "left ").empty(); },
            90))
            << creator.Out() << first.Out();
        side = LineStarting(creator.Out(), "left ").substr(5);
        EXPECT_EQ(LineStarting(first.Out(), "left "), "left " + side);
    }
    PlayProcess back(address, carlFolder, "--return" + turns, carlFolder + "-back");

    std::string states[3];
    PlayProcess* games[] = {&creator, &first, &back};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(games[i]->Wait(), 0) << games[i]->Out() << games[i]->Err() << LogTail(*games[i]);
        const std::string out = games[i]->Out();
        states[i] = LineStarting(out, "state ");
        ASSERT_TRUE(std::regex_match(states[i], std::regex("state turn 5 last [0-9]+ digest [0-9a-f]{16}"))) << out;
        if (i < 2)
        {
            EXPECT_EQ(CountLines(out, "left " + side), 1u) << out;
            EXPECT_EQ(CountLines(out, "returned " + side), 1u) << out;
        }
    }
    EXPECT_EQ(states[1], states[0]);
    EXPECT_EQ(states[2], states[0]) << back.Out() << back.Log().substr(0, 20000);

    // The creator's replay file, and the returning machine's, which it began
    // anew with the game state it received, play back to the same state.
    const struct
    {
        std::string folder;
        uint32_t stateRecords;
    } replays[] = {{home.Path() + "/anna", 0}, {carlFolder, 1}};
    for (const auto& each : replays)
    {
        SCOPED_TRACE(each.folder);
        std::string replay;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(each.folder))
            if (entry.path().filename() == "replay.mpl")
                replay = entry.path().string();
        ASSERT_FALSE(replay.empty()) << "no replay.mpl";
        ToolResult dump = RunZptool("replay dump", ShellQuote(replay));
        ASSERT_EQ(dump.code, 0) << dump.out;
        // Header, players, then the game state when there is one.
        std::istringstream lines(dump.out);
        std::vector<std::string> types;
        for (std::string line; std::getline(lines, line) && types.size() < 3;)
            types.push_back(line.substr(line.find(" type ") + 6, line.find(" size ") - line.find(" type ") - 6));
        ASSERT_EQ(types.size(), 3u) << dump.out;
        EXPECT_EQ(types[0], "132");
        EXPECT_EQ(types[1], "124");
        EXPECT_EQ(types[2] == "126" ? 1u : 0u, each.stateRecords) << dump.out.substr(0, 400);
        ToolResult played = RunZptool("replay play", ShellQuote(replay) + " --turns 4 --program " + SampleProgram() +
                                                         " --timeout 400");
        EXPECT_EQ(played.code, 0) << played.out;
        EXPECT_EQ(played.out, states[0] + "\n");
    }
}

} // namespace net_return_tool_test
