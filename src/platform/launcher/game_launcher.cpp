// The program the player starts: it holds the close signals (SIGINT and
// SIGTERM) and becomes the game beside it, which takes them once its own
// handlers are in place. Without it a close request sent while the dynamic
// loader maps and binds the game's many libraries, before any of the game's
// code runs, would end the process where it stands (with the signal's status,
// not 0). This program is linked statically and does nothing else, so the
// stretch before it holds the signals is as short as a process start allows.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The game's file name beside this program.
constexpr char kGameFile[] = "MorvainOreth.bin";

// Run by the C library's start before anything else of this program.
void HoldCloseSignals(int, char**, char**)
{
    sigset_t close;
    sigemptyset(&close);
    sigaddset(&close, SIGINT);
    sigaddset(&close, SIGTERM);
    sigprocmask(SIG_BLOCK, &close, nullptr);
}

__attribute__((section(".preinit_array"), used)) void (*s_holdCloseSignals)(int, char**, char**) = &HoldCloseSignals;

// The game beside this program's own file; false when that file cannot be
// named or the path would not fit.
bool GamePath(char* path, size_t size)
{
    const ssize_t length = readlink("/proc/self/exe", path, size - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || size_t(slash + 1 - path) + sizeof kGameFile > size)
        return false;
    std::memcpy(slash + 1, kGameFile, sizeof kGameFile);
    return true;
}

} // namespace

int main(int, char** argv)
{
    char path[PATH_MAX];
    if (!GamePath(path, sizeof path))
    {
        std::fprintf(stderr, "MorvainOreth: the program's own folder cannot be read: %s\n", std::strerror(errno));
        return 1;
    }
    // The arguments go on as they came, the first one included.
    execv(path, argv);
    std::fprintf(stderr, "MorvainOreth: cannot start \"%s\": %s\n", path, std::strerror(errno));
    return 1;
}
