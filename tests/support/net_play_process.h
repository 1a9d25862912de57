#pragma once
// The set-up of the multi-process network tests: a lobby server on
// 127.0.0.1, "zptool net play" processes in their own user folders with their
// output in files, and readers of that output.

#include "platform/steam/lobby_server.h"
#include "support/lobby_server_folder.h"
#include "support/zptool_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace net_play_support {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A command (shell words, the program first) run in the background with its
// standard output and error in out + ".out" and out + ".err". The process is
// killed when the object goes away unless it was waited for.
class ShellProcess
{
public:
    ShellProcess(const std::string& command, const std::string& out) : m_out(out)
    {
        const std::string line =
            "exec " + command + " > " + ShellQuote(m_out + ".out") + " 2> " + ShellQuote(m_out + ".err");
        m_pid = fork();
        if (m_pid == 0)
        {
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ShellProcess() { Kill(); }
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    // SIGKILL, as a program that ends without a word.
    void Kill()
    {
        if (m_pid > 0 && !m_waited)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_waited = true;
        }
    }
    // The exit code; -1 when the process did not exit by itself.
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || m_waited || waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return ReadAll(m_out + ".out"); }
    std::string Err() const { return ReadAll(m_out + ".err"); }

private:
    std::string m_out;
    pid_t m_pid = -1;
    bool m_waited = false;
};

// One "zptool net play" in the user folder `folder`, its standard output
// and error in out + ".out" and out + ".err" (out defaults to the folder's
// own path).
class PlayProcess : public ShellProcess
{
public:
    PlayProcess(const std::string& server, const std::string& folder, const std::string& args,
                const std::string& out = "")
        : ShellProcess("env ZP_LOBBY_SERVER=" + server + " " + ShellQuote(ZptoolPath()) + " net play --user " +
                           ShellQuote(folder) + " --program " + SampleProgram() + " " + args,
                       out.empty() ? folder : out),
          m_folder(folder)
    {
    }
    std::string Log() const { return ReadAll(m_folder + "/run.log"); }

private:
    std::string m_folder;
};

// The end of a game's log, where a failed run says what ended it.
inline std::string LogTail(const PlayProcess& game, size_t keep = 30000)
{
    const std::string log = game.Log();
    return "\n--- end of the game's log ---\n" + (log.size() > keep ? log.substr(log.size() - keep) : log);
}

// Polls ready() every 0.1 s for at most `seconds`.
inline bool WaitFor(const std::function<bool()>& ready, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i)
    {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

// The first line of text that starts with `start`; empty when none does.
inline std::string LineStarting(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return line;
    return "";
}

// How many lines of text are exactly `line`.
inline size_t CountLines(const std::string& text, const std::string& line)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        count += each == line ? 1 : 0;
    return count;
}

// A lobby server started for one test in its own folder; Address() is
// "127.0.0.1:<port>" once Start succeeded. Stopped when the object goes away.
class TestLobbyServer
{
public:
    explicit TestLobbyServer(const char* prefix) : m_folder(prefix) {}
    bool Start(std::string& error)
    {
        if (m_folder.Path().empty())
        {
            error = "no folder for the lobby server";
            return false;
        }
        LobbyServerInfo info;
        if (!StartLobbyServer(m_folder.Path(), 900, 20000, info, error))
            return false;
        m_address = "127.0.0.1:" + std::to_string(info.port);
        return true;
    }
    const std::string& Address() const { return m_address; }
    const std::string& Folder() const { return m_folder.Path(); }

private:
    LobbyServerFolder m_folder;
    std::string m_address;
};

} // namespace net_play_support
