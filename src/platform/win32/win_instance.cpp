/*
 * Keeps one process per folder by means of an flock, and carries short requests from a second
 * process to the first one's window over a Unix stream socket. A request is an 8-byte header (data
 * value, then text length, both little-endian) followed by the text; the reply is a 4-byte result.
 * OpenStartRequestSocket deletes whatever socket file it finds, so the start lock must be held
 * before it is called. Opening, polling and closing share s_listenFd and s_socketPath with nothing
 * to guard them, so these calls must not overlap.
 */
#include "platform/win32/win_instance.h"

#include "platform/win32/win_window.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr const char* kSocketName = "/MorvainOreth.sock";
// A start argument is a file or lobby name; nothing longer is taken.
constexpr uint32_t kMaxRequestText = 4096;
// Must stay below 1000: SetTimeouts puts it wholly into the microseconds field, which has to be
// under one million (500 ms gives 500000).
constexpr int kRequestTimeoutMs = 500;

// -1 means not listening; polling and closing then return at once.
int s_listenFd = -1;
std::string s_socketPath;

// What the HANDLE of AcquireStartLock points to. It owns the descriptor, and ReleaseStartLock
// closes and deletes both.
struct StartLock
{
    int fd = -1;
};

void SleepMs(int ms)
{
    struct timespec pause{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Creates each missing parent in turn: "/a/b" tries "/a", then "/a/b", the empty part before the
// first slash being skipped. Errors from mkdir are ignored because a folder that exists is the
// usual case; the stat at the end decides.
bool MakeFolders(const std::string& folder)
{
    std::string partial;
    size_t start = 0;
    while (start <= folder.size())
    {
        size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        partial = folder.substr(0, end);
        if (!partial.empty())
            mkdir(partial.c_str(), 0700);
        start = end + 1;
    }
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path needs room for its NUL as well, so one that exactly fills sun_path is refused
    // rather than cut to a different name.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The limit holds for each single recv or send, not for the exchange as a whole.
void SetTimeouts(int fd)
{
    struct timeval limit{0, kRequestTimeoutMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A stream may deliver fewer bytes than asked for, hence the loop. An error, a timeout or a peer
// that closes early gives false, with part of the buffer possibly filled. Size 0 succeeds at once.
bool ReadAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        ssize_t n = recv(fd, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by
        // default end the process.
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Lowest byte first whatever the machine's order: 0x1234 becomes 34 12 00 00. GetU32 is the
// inverse.
void PutU32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetU32(const unsigned char* in)
{
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

bool PeerIsSameUser(int fd)
{
    struct ucred credentials;
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

void ServeOne(int fd, WinWindow* window)
{
    SetTimeouts(fd);
    // Stays 0 for another user's process, a short read, an over-long text or no window. It is
    // still sent, so the sender can tell a refusal from the -1 of a missing receiver.
    int32_t result = 0;
    unsigned char header[8];
    if (PeerIsSameUser(fd) && ReadAll(fd, header, sizeof header))
    {
        uint32_t dataValue = GetU32(header);
        uint32_t length = GetU32(header + 4);
        // Tested before the string is sized, since the length is only what the sender claims and
        // could be close to 4 GB.
        if (length <= kMaxRequestText)
        {
            std::string text(length, '\0');
            if (length == 0 || ReadAll(fd, text.data(), length))
            {
                COPYDATASTRUCT data;
                data.dwData = dataValue;
                // Counts the text alone; the NUL that std::string keeps after it is not included.
                data.cbData = length;
                data.lpData = text.data();
                // Both the structure and the text are locals of this call, so the window procedure
                // must copy whatever it wants to keep.
                if (IsWindow(window))
                    result = int32_t(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
            }
        }
    }
    unsigned char reply[4];
    PutU32(reply, uint32_t(result));
    WriteAll(fd, reply, sizeof reply);
}

} // namespace

HANDLE AcquireStartLock(const std::string& folder, const char* name, DWORD timeoutMs)
{
    if (folder.empty() || !name || !MakeFolders(folder))
        return nullptr;
    std::string path = folder + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    constexpr DWORD kStepMs = 50;
    // The lock is tried before the time is checked, so a timeout of 0 still makes one attempt.
    // Waits go in whole steps: 120 ms means tries at 0, 50, 100 and 150.
    for (DWORD waited = 0;; waited += kStepMs)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            StartLock* lock = new StartLock;
            lock->fd = fd;
            return lock;
        }
        // Only a lock held elsewhere or an interrupted call is worth another try.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (waited >= timeoutMs)
            break;
        SleepMs(int(kStepMs));
    }
    close(fd);
    return nullptr;
}

void ReleaseStartLock(HANDLE handle)
{
    StartLock* lock = static_cast<StartLock*>(handle);
    if (!lock)
        return;
    // The lock file itself stays on disk. If it were deleted, one process could hold the old file
    // while another locked a new one of the same name.
    flock(lock->fd, LOCK_UN);
    close(lock->fd);
    delete lock;
}

bool OpenStartRequestSocket(const std::string& folder)
{
    // A second call replaces the first socket instead of leaking its descriptor.
    CloseStartRequestSocket();
    if (folder.empty() || !MakeFolders(folder))
        return false;
    std::string path = folder + kSocketName;
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only the lock holder gets here, so a socket file left behind by a
    // crashed run is stale.
    unlink(path.c_str());
    // bind creates the socket file with the umask applied, so it has mode 0600 from the start. The
    // umask belongs to the whole process and is put back straight away.
    mode_t previous = umask(0177);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(previous);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0)
    {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    // Published only once listening works, so a failed open leaves the state as closed.
    s_listenFd = fd;
    s_socketPath = path;
    return true;
}

void CloseStartRequestSocket()
{
    if (s_listenFd < 0)
        return;
    close(s_listenFd);
    unlink(s_socketPath.c_str());
    s_listenFd = -1;
    s_socketPath.clear();
}

void PollStartRequests(WinWindow* window)
{
    if (s_listenFd < 0)
        return;
    // Takes all waiting connections; the listening socket does not block, so accept4 fails as soon
    // as the queue is empty. Each request is served to its end before the next, which holds up the
    // caller meanwhile.
    for (;;)
    {
        int fd = accept4(s_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // The accepted socket blocks, bounded by its timeouts.
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        ServeOne(fd, window);
        close(fd);
    }
}

int32_t SendStartRequest(const std::string& folder, uint32_t dataValue, const std::string& text)
{
    sockaddr_un address;
    if (text.size() > kMaxRequestText || !MakeAddress(folder + kSocketName, address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    SetTimeouts(fd);
    // Becomes the receiver's answer only after all four reply bytes have arrived.
    int32_t result = -1;
    unsigned char header[8];
    PutU32(header, dataValue);
    PutU32(header + 4, uint32_t(text.size()));
    unsigned char reply[4];
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        WriteAll(fd, header, sizeof header) && WriteAll(fd, text.data(), text.size()))
    {
        // The receiver answers from its message pump: allow it a few frames.
        struct timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (ReadAll(fd, reply, sizeof reply))
            result = int32_t(GetU32(reply));
    }
    close(fd);
    return result;
}
