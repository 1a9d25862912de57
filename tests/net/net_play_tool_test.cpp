// zptool net play: three headless games on a lobby server started on
// 127.0.0.1 play the sample network map in lockstep. One creates the lobby,
// two join it; each ends on its own once the fourth round begins, after
// three rounds with their battles fought in the arena by the machines of
// both sides. The creator's replay file then plays back to the same state.
#include "support/net_play_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace net_play_support;

// The game sequences a machine sent and processed, together (a unit's walk
// or attack logs its processing as "bgn @..." when it starts).
std::set<unsigned> SequencesOf(const std::string& log)
{
    std::set<unsigned> seen;
    const std::regex number("(Send message|process|bgn) @([0-9]{5})");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), number); it != std::sregex_iterator(); ++it)
        seen.insert(unsigned(std::stoul((*it)[2].str())));
    return seen;
}

TEST(ZptoolNetPlay, ThreeGamesOnALoopbackLobbyServerPlayInLockstep)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    TestLobbyServer server("zp-lobby-play");
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    const std::string address = server.Address();

    TempDir home;
    // The machines' user folders (their run.log) are copied at the end into
    // the folder ZP_KEEP_NET_RUN names, however the test ends.
    struct KeepRun
    {
        const std::string& home;
        ~KeepRun()
        {
            const char* keep = std::getenv("ZP_KEEP_NET_RUN");
            if (!keep || !*keep)
                return;
            std::error_code ignored;
            std::filesystem::create_directories(keep, ignored);
            std::filesystem::copy(home, keep, std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing, ignored);
        }
    } keepRun{home.Path()};
    const std::string turns = " --turns 3 --timeout 780 --set fWorldmapRunSpeed=10.0";
    PlayProcess creator(address, home.Path() + "/anna", "--create mp_sample --set MinNumberPlayers=3" + turns);
    // The lobby is there once its creator is ready in it.
    ASSERT_TRUE(WaitFor([&] { return creator.Log().find("ID=ready VALUE=1") != std::string::npos; }, 120))
        << creator.Out() << creator.Err();
    const std::string lobbyLine = LineStarting(creator.Out(), "lobby ");
    ASSERT_FALSE(lobbyLine.empty()) << creator.Out();
    const std::string lobby = lobbyLine.substr(6);
    PlayProcess first(address, home.Path() + "/bert", "--join " + lobby + turns);
    PlayProcess second(address, home.Path() + "/carl", "--join " + lobby + turns);

    PlayProcess* games[] = {&creator, &first, &second};
    std::vector<std::string> states;
    for (PlayProcess* game : games)
    {
        ASSERT_EQ(game->Wait(), 0) << game->Out() << game->Err() << LogTail(*game);
        const std::string out = game->Out();
        EXPECT_EQ(LineStarting(out, "lobby "), lobbyLine) << out;
        EXPECT_FALSE(LineStarting(out, "started").empty()) << out;
        for (int round = 1; round <= 4; ++round)
            EXPECT_FALSE(LineStarting(out, "round " + std::to_string(round)).empty()) << out;
        const std::string state = LineStarting(out, "state ");
        ASSERT_TRUE(std::regex_match(state, std::regex("state turn 4 last [0-9]+ digest [0-9a-f]{16}"))) << out;
        states.push_back(state);
        // Every numbered message of the game was sent or applied here, in
        // one unbroken run from the first.
        const std::string log = game->Log();
        // The battles were fought in the arena: every machine took the
        // arena's unit checks of the machines playing the units.
        EXPECT_NE(log.find("GMMRV_NM_ARENA_NEXT_UNIT"), std::string::npos) << out;
        // And every unit check found the units as their sender had them.
        const size_t drift = log.find("missmatch unit data");
        EXPECT_EQ(drift, std::string::npos) << log.substr(drift == std::string::npos ? 0 : drift, 1500);
        const std::set<unsigned> sequences = SequencesOf(log);
        ASSERT_FALSE(sequences.empty());
        EXPECT_EQ(*sequences.begin(), 1u);
        EXPECT_EQ(*sequences.rbegin(), unsigned(sequences.size()));
        EXPECT_GE(*sequences.rbegin(), unsigned(std::stoul(state.substr(state.find(" last ") + 6))));
    }
    EXPECT_EQ(states[1], states[0]);
    EXPECT_EQ(states[2], states[0]);

    // The creator's replay file plays back headless to the same state.
    std::string replay;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path() + "/anna"))
        if (entry.path().filename() == "replay.mpl")
            replay = entry.path().string();
    ASSERT_FALSE(replay.empty()) << "no replay.mpl in the creator's user folder";
    ToolResult played = RunZptool("replay play", ShellQuote(replay) + " --turns 3 --program " + SampleProgram() +
                                                     " --timeout 400");
    EXPECT_EQ(played.code, 0) << played.out;
    EXPECT_EQ(played.out, states[0] + "\n");
}

} // namespace
