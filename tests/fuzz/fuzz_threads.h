#pragma once
// Waits until every other thread of the process sleeps: code a thread runs
// on its own would otherwise be covered during whichever input the scheduler
// picks, which makes the coverage, and so the mutations, depend on timing.
// Called right after a set-up that starts a thread (the file service's I/O
// worker already waits for its first request when the service's constructor
// returns; this also holds for any other thread). The wait itself
// carries no coverage instrumentation: how often it polls depends on timing.
// Nor does it take anything from the heap (no opendir, no fopen): every
// allocation moves the addresses the target gets later, and those addresses
// reach libFuzzer through the target's comparisons.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fuzz_threads {

// The state letter of one thread ('R', 'S', ...), or 0 when it is gone.
__attribute__((no_sanitize("coverage"))) inline char ThreadState(const char* tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", tid);
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[512];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0)
        return 0;
    text[length] = 0;
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' ? end[2] : 0;
}

} // namespace fuzz_threads

__attribute__((no_sanitize("coverage"))) inline void WaitForIdleThreads()
{
    const long self = syscall(SYS_gettid);
    for (;;)
    {
        const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tasks < 0)
            return;
        bool busy = false;
        alignas(8) char entries[4096];
        for (;;)
        {
            const long got = syscall(SYS_getdents64, tasks, entries, sizeof entries);
            if (got <= 0)
                break;
            for (long at = 0; at < got;)
            {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                if (entry->d_name[0] == '.' || std::atol(entry->d_name) == self)
                    continue;
                const char state = fuzz_threads::ThreadState(entry->d_name);
                busy = busy || (state != 0 && state != 'S');
            }
        }
        close(tasks);
        if (!busy)
            return;
        usleep(1000);
    }
}
