#pragma once
// A private temporary folder for a fuzz target, made under $TMPDIR (else
// /tmp). It goes away however the run ends: the destructor removes it when
// the run ends normally, and a watcher process started with it removes it
// once this process is gone, as libFuzzer ends a failing run with _Exit and a
// signal or a kill runs no handler of ours.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>

class FuzzTempDir
{
public:
    // `prefix` names the folder: <TMPDIR>/<prefix>.XXXXXX.
    explicit FuzzTempDir(const char* prefix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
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
    void StartWatcher()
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
