#pragma once
// Waits until every other thread of the process sleeps: the file service
// starts its I/O worker, and the code the worker runs before it first waits
// for a request would otherwise be covered during whichever input the
// scheduler picks, which makes the coverage, and so the mutations, depend on
// timing. Called right after a set-up that starts a thread. The wait itself
// carries no coverage instrumentation: how often it polls depends on timing.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fuzz_threads {

// The state letter of one thread ('R', 'S', ...), or 0 when it is gone.
__attribute__((no_sanitize("coverage"))) inline char ThreadState(const char* tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", tid);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    char text[512];
    size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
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
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks)
            return;
        bool busy = false;
        while (const dirent* entry = readdir(tasks))
        {
            if (entry->d_name[0] == '.' || std::atol(entry->d_name) == self)
                continue;
            const char state = fuzz_threads::ThreadState(entry->d_name);
            busy = busy || (state != 0 && state != 'S');
        }
        closedir(tasks);
        if (!busy)
            return;
        usleep(1000);
    }
}
