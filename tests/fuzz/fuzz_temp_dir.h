#pragma once
// A private temporary folder for a fuzz target, made under $TMPDIR (else
// /tmp). It goes away however the run ends: the destructor removes it when
// the run ends normally, and a watcher process started with it removes it
// once this process is gone, as libFuzzer ends a failing run with _Exit and a
// signal or a kill runs no handler of ours.
// Its name is the first free one of <prefix>.000000, <prefix>.000001, ...,
// not a random one: the engine compares and measures the paths it is given,
// and a random name would steer the mutations differently on every run. The
// CI run gives each target a TMPDIR of its own, so there it is always the
// first.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class FuzzTempDir
{
public:
    // `prefix` names the folder: <TMPDIR>/<prefix>.NNNNNN.
    explicit FuzzTempDir(const char* prefix)
    {
        const char* base = std::getenv("TMPDIR");
        const std::string stem = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".";
        for (int number = 0; m_path.empty(); ++number)
        {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06d", number);
            std::string path = stem + digits;
            if (mkdir(path.c_str(), 0700) == 0)
                m_path = path;
            else if (errno != EEXIST || number == 999999)
                std::abort();
        }
        StartWatcher();
    }

    ~FuzzTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        if (m_watch >= 0)
            close(m_watch);
    }

    FuzzTempDir(const FuzzTempDir&) = delete;
    FuzzTempDir& operator=(const FuzzTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    // The watcher holds the read end of a pipe whose write end only this
    // process holds (close-on-exec, so programs we start do not keep it): the
    // read returns when this process is gone, then rm removes the folder. It
    // ignores the signals a terminal or a test runner sends to the group.
    // Without coverage instrumentation: its comparisons would hand libFuzzer
    // the watcher's process id, which differs on every run, to write into
    // later inputs.
    __attribute__((no_sanitize("coverage"))) void StartWatcher()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            std::abort();
        const char* path = m_path.c_str();
        const pid_t child = fork();
        if (child < 0)
            std::abort();
        if (child == 0)
        {
            close(ends[1]);
            setpgid(0, 0);
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
                signal(sig, SIG_IGN);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            char byte;
            while (read(ends[0], &byte, 1) < 0 && errno == EINTR)
            {
            }
            execl("/bin/rm", "rm", "-rf", "--", path, static_cast<char*>(nullptr));
            _exit(0);
        }
        close(ends[0]);
        m_watch = ends[1];
    }

    std::string m_path;
    int m_watch = -1;
};
