#include "platform/win32/win_sysinfo.h"

#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a child process answers; a traced child asks this process to be its
// tracer (PTRACE_TRACEME). 2: the tracer could not be had.
int DebuggerSeenByChild(bool traced)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        _exit(IsDebuggerPresent() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(WinSysinfo, DebuggerPresentExactlyWhenATracerIsAttached)
{
    EXPECT_EQ(DebuggerSeenByChild(false), 0);
    EXPECT_EQ(DebuggerSeenByChild(true), 1);
}
