// zptool net play: three headless games on a lobby server started on
// 127.0.0.1 play the sample network map in lockstep. One creates the lobby,
// two join it; each ends on its own once the third round begins, after two
// rounds with their battles fought in the arena by the machines of both
// sides. The creator's replay file then plays back to the same state.
#include "platform/steam/lobby_server.h"
#include "support/lobby_server_folder.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One "zptool net play" in its own user folder, its output in files.
class PlayProcess
{
public:
    PlayProcess(const std::string& server, const std::string& folder, const std::string& args)
        : m_folder(folder)
    {
        const std::string command = "ZP_LOBBY_SERVER=" + server + " exec " + ShellQuote(ZptoolPath()) +
                                    " net play --user " + ShellQuote(folder) + " --program " + SampleProgram() +
                                    " " + args + " > " + ShellQuote(folder + ".out") + " 2> " +
                                    ShellQuote(folder + ".err");
        m_pid = fork();
        if (m_pid == 0)
        {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PlayProcess()
    {
        if (m_pid > 0 && !m_waited)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return ReadAll(m_folder + ".out"); }
    std::string Log() const { return ReadAll(m_folder + "/run.log"); }
    std::string Err() const { return ReadAll(m_folder + ".err"); }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    bool m_waited = false;
};

bool WaitFor(const std::function<bool()>& ready, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i)
    {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string LineStarting(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return line;
    return "";
}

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
    LobbyServerFolder server("zp-lobby-play");
    ASSERT_FALSE(server.Path().empty());
    LobbyServerInfo info;
    std::string error;
    ASSERT_TRUE(StartLobbyServer(server.Path(), 900, 20000, info, error)) << error;
    const std::string address = "127.0.0.1:" + std::to_string(info.port);

    TempDir home;
    const std::string turns = " --turns 2 --timeout 780 --set fWorldmapRunSpeed=10.0";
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
        ASSERT_EQ(game->Wait(), 0) << game->Out() << game->Err();
        const std::string out = game->Out();
        EXPECT_EQ(LineStarting(out, "lobby "), lobbyLine) << out;
        EXPECT_FALSE(LineStarting(out, "started").empty()) << out;
        for (int round = 1; round <= 3; ++round)
            EXPECT_FALSE(LineStarting(out, "round " + std::to_string(round)).empty()) << out;
        const std::string state = LineStarting(out, "state ");
        ASSERT_TRUE(std::regex_match(state, std::regex("state turn 3 last [0-9]+ digest [0-9a-f]{16}"))) << out;
        states.push_back(state);
        // Every numbered message of the game was sent or applied here, in
        // one unbroken run from the first.
        const std::string log = game->Log();
        // The battles were fought in the arena: every machine took the
        // arena's unit checks of the machines playing the units.
        EXPECT_NE(log.find("GMMRV_NM_ARENA_NEXT_UNIT"), std::string::npos) << out;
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
    ToolResult played = RunZptool("replay play", ShellQuote(replay) + " --turns 2 --program " + SampleProgram() +
                                                     " --timeout 400");
    EXPECT_EQ(played.code, 0) << played.out;
    EXPECT_EQ(played.out, states[0] + "\n");
}

} // namespace
