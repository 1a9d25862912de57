// Starting and stopping the lobby server process.

#include "platform/steam/lobby_server.h"

#include "lobby_server_template.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Runs a Prosody server for game lobbies on a loopback port, confined to one folder that holds its
// configuration, rules module, data and logs. StartLobbyServer prepares the folder, then forks a
// supervisor, which forks the server, reports its process id through a pipe and ends it when its
// lifetime is over. The caller waits until the port answers and the log shows the rules module
// loaded, and otherwise stops the server. The server.pid file written by the supervisor is what
// StopLobbyServer later uses to find the process.
constexpr const char* kServerUser = "prosody";
// What mod_lobby_rules.lua logs once it is loaded.
constexpr const char* kRulesLoadedLine = "lobby rules in force";

// Taken from the steady clock, so changes to the system time do not move deadlines. The values
// only make sense compared with each other.
uint64_t ClockMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Returns the first executable match, or an empty string. An empty PATH entry stands for the
// current folder, and the two fixed folders are tried last because a user's PATH may lack
// /usr/sbin.
std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::stringstream stream(dirs);
    std::string dir;
    while (std::getline(stream, dir, ':'))
    {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    for (const char* fallback : {"/usr/bin/", "/usr/sbin/"})
        if (access((std::string(fallback) + name).c_str(), X_OK) == 0)
            return std::string(fallback) + name;
    return {};
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. A
// return of 0 means failure.
uint16_t FreePort()
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(sock);
    return port;
}

// Each try needs a fresh socket, and only a completed connection counts. That shows something
// listening, not that the rules are loaded, which RulesInForce checks.
bool PortAnswers(uint16_t port)
{
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return ok;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the marker is
    // not expanded again. The marker must not be empty, since an empty one matches everywhere and
    // the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool BecomeUser(uid_t uid, gid_t gid)
{
    if (getuid() == uid && getgid() == gid)
        return true;
    // The order matters: once setuid has given up root, the groups can no longer be changed. The
    // switch cannot be undone, so it is made only in forked children. The early return above
    // serves callers without root, for whom setgroups would fail.
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// Whether that user can write and enter the folder (checked in a child that
// takes the user's identity).
bool UserReaches(const std::string& dir, uid_t uid, gid_t gid)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        const bool ok = BecomeUser(uid, gid) && access(dir.c_str(), R_OK | W_OK | X_OK) == 0;
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SilenceStandardFiles(const std::string& logPath)
{
    const int null = open("/dev/null", O_RDWR);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null >= 0)
        dup2(null, 0);
    // If the log cannot be opened, output goes to /dev/null instead.
    const int out = log >= 0 ? log : null;
    if (out >= 0)
    {
        dup2(out, 1);
        dup2(out, 2);
    }
    // Nothing of the caller's stays open: a pipe reading our output must see
    // its end when the caller exits.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
}

// Whether the server's log says the room rules module runs.
bool RulesInForce(const std::string& dir)
{
    // The log is read from its start on each call; a log that does not exist yet counts as not
    // ready.
    std::ifstream log(dir + "/prosody.log");
    std::string line;
    while (std::getline(log, line))
        if (line.find(kRulesLoadedLine) != std::string::npos)
            return true;
    return false;
}

} // namespace

bool LobbyServerAvailable()
{
    return !FindProgram("prosody").empty();
}

bool StartLobbyServer(const std::string& dirText, uint32_t lifetimeSeconds, uint32_t waitMs, LobbyServerInfo& out,
                      std::string& error)
{
    const std::string program = FindProgram("prosody");
    if (program.empty())
    {
        error = "prosody is not installed";
        return false;
    }
    if (dirText.empty())
    {
        error = "no folder given";
        return false;
    }
    char resolved[PATH_MAX];
    // An existing folder is fine. Only the last path component is created, so its parent must
    // already exist.
    if (mkdir(dirText.c_str(), 0755) != 0 && errno != EEXIST)
    {
        error = "cannot make the folder " + dirText + ": " + std::strerror(errno);
        return false;
    }
    // The path must be absolute because it goes into the configuration and the server changes its
    // working folder before it starts.
    if (!realpath(dirText.c_str(), resolved))
    {
        error = "cannot reach the folder " + dirText;
        return false;
    }
    const std::string dir = resolved;
    uid_t uid = getuid();
    gid_t gid = getgid();
    // Started as root, the server runs as its own user and must own the folder; otherwise it runs
    // as the caller.
    if (geteuid() == 0)
    {
        const passwd* user = getpwnam(kServerUser);
        if (!user)
        {
            error = "no user \"prosody\" to run the server as";
            return false;
        }
        uid = user->pw_uid;
        gid = user->pw_gid;
        if (chown(dir.c_str(), uid, gid) != 0)
        {
            error = "cannot hand the folder " + dir + " to the user \"prosody\"";
            return false;
        }
    }
    // Owning the folder is not enough if a folder above it is closed to that user, so access is
    // tried under the real identity before anything is started.
    if (!UserReaches(dir, uid, gid))
    {
        error = "the server's user cannot reach the folder " + dir + " (every folder above it must be open to it)";
        return false;
    }
    const uint16_t port = FreePort();
    if (port == 0)
    {
        error = "no free port on 127.0.0.1";
        return false;
    }
    std::string config = kLobbyServerTemplate;
    config = Replace(config, "@DIR@", dir);
    config = Replace(config, "@PORT@", std::to_string(port));
    config = Replace(config, "@DOMAIN@", "localhost");
    const std::string configPath = dir + "/prosody.cfg.lua";
    {
        std::ofstream file(configPath, std::ios::binary | std::ios::trunc);
        file << config;
        if (!file)
        {
            error = "cannot write " + configPath;
            return false;
        }
    }
    const std::string modulesPath = dir + "/modules";
    const std::string rulesPath = modulesPath + "/mod_lobby_rules.lua";
    // The result is not checked because the folder may exist already; if it could not be made,
    // opening the rules file below fails and reports it.
    mkdir(modulesPath.c_str(), 0755);
    {
        std::ofstream file(rulesPath, std::ios::binary | std::ios::trunc);
        file << kLobbyServerRules;
        if (!file)
        {
            error = "cannot write " + rulesPath;
            return false;
        }
    }
    const std::string dataPath = dir + "/data";
    mkdir(dataPath.c_str(), 0750);
    // Root created these files and folders, so they are handed over as well; the data folder's
    // mode 0750 would otherwise shut the server out.
    if (geteuid() == 0)
    {
        if (chown(configPath.c_str(), uid, gid) != 0 || chown(dataPath.c_str(), uid, gid) != 0 ||
            chown(modulesPath.c_str(), uid, gid) != 0 || chown(rulesPath.c_str(), uid, gid) != 0)
        {
            error = "cannot hand the server's files to the user \"prosody\"";
            return false;
        }
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
    {
        error = "no pipe";
        return false;
    }
    const pid_t supervisor = fork();
    if (supervisor < 0)
    {
        error = "cannot start a process";
        return false;
    }
    if (supervisor == 0)
    {
        // A session of its own detaches the supervisor and the server from the caller's terminal,
        // so a Ctrl+C there does not reach them.
        setsid();
        const int report = dup(pipeFds[1]);
        const pid_t server = fork();
        if (server == 0)
        {
            // Runs before the identity changes, so the output file is opened with the caller's
            // rights. It also closes the pipe ends inherited from the supervisor.
            SilenceStandardFiles(dir + "/prosody.out");
            if (!BecomeUser(uid, gid) || chdir(dir.c_str()) != 0)
                _exit(126);
            execl(program.c_str(), "prosody", "--config", configPath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const int serverPid = int(server);
        // The id must be sent before SilenceStandardFiles closes the pipe. A failed fork sends -1,
        // which the caller treats as a failed start.
        if (report >= 0)
        {
            (void)!write(report, &serverPid, sizeof serverPid);
            close(report);
        }
        SilenceStandardFiles("/dev/null");
        if (server < 0)
            _exit(1);
        {
            std::ofstream pidFile(dir + "/server.pid", std::ios::trunc);
            pidFile << serverPid << "\n";
        }
        // Widened before multiplying: 5,000,000 seconds are 5,000,000,000 ms, too many for 32
        // bits. A lifetime of 0 ends the server on the first pass.
        const uint64_t until = ClockMs() + uint64_t(lifetimeSeconds) * 1000u;
        int status = 0;
        while (waitpid(server, &status, WNOHANG) == 0)
        {
            if (ClockMs() >= until)
            {
                // The server gets up to 3000 ms to shut down by itself before SIGKILL follows.
                kill(server, SIGTERM);
                const uint64_t hard = ClockMs() + 3000;
                while (waitpid(server, &status, WNOHANG) == 0 && ClockMs() < hard)
                    usleep(50000);
                kill(server, SIGKILL);
                waitpid(server, &status, 0);
                break;
            }
            usleep(100000);
        }
        unlink((dir + "/server.pid").c_str());
        _exit(0);
    }
    // The caller's own write end must be closed, or the read below would wait for ever if the
    // supervisor died without reporting.
    close(pipeFds[1]);
    int serverPid = 0;
    const ssize_t got = read(pipeFds[0], &serverPid, sizeof serverPid);
    close(pipeFds[0]);
    // The supervisor lives on by itself; reap it should it end at once.
    waitpid(supervisor, nullptr, WNOHANG);
    if (got != sizeof serverPid || serverPid <= 0)
    {
        error = "the server could not be started";
        return false;
    }
    const uint64_t until = ClockMs() + waitMs;
    bool answers = false;
    while (ClockMs() < until)
    {
        // One successful connection is remembered, so later passes only wait for the rules line in
        // the log.
        answers = answers || PortAnswers(port);
        if (answers && RulesInForce(dir))
        {
            out.port = port;
            out.pid = serverPid;
            return true;
        }
        // Signal 0 only tests whether the process exists. A server that failed to start disappears
        // once the supervisor reaps it, which ends the wait early.
        if (kill(serverPid, 0) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(serverPid, SIGTERM);
    // A server without the room rules would let anyone pose as a member or
    // the owner: it is not used.
    error = answers ? "the server runs without its room rules (see " + dir + "/prosody.log)"
                    : "the server did not answer on 127.0.0.1:" + std::to_string(port) + " (see " + dir +
                          "/prosody.log)";
    return false;
}

bool StopLobbyServer(const std::string& dir, std::string& error)
{
    std::ifstream file(dir + "/server.pid");
    int pid = 0;
    // Zero and negative ids are refused because kill would take them as process groups or as every
    // process it may signal.
    if (!(file >> pid) || pid <= 0)
    {
        error = "no server runs in " + dir;
        return false;
    }
    if (kill(pid, SIGTERM) != 0)
    {
        error = "the server of " + dir + " is not running";
        return false;
    }
    // The server gets up to 5000 ms to end after SIGTERM, checked every 50 ms. It still counts as
    // existing until its supervisor has reaped it.
    const uint64_t until = ClockMs() + 5000;
    while (kill(pid, 0) == 0 && ClockMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(pid, 0) == 0)
        kill(pid, SIGKILL);
    return true;
}
