/*
 * Keeps one running process per user folder through an flock, and takes start requests from other
 * processes over a Unix stream socket. The lock has to be held before the socket is opened,
 * because opening unlinks whatever socket file is there. PollStartRequests accepts connections
 * into s_pending, reads what has come and passes a whole request to the window procedure, whose
 * result goes back as the answer. SendStartRequest is the client end: it sends a data value and a
 * text length, then the text, and waits for a four-byte result. The statics have no lock, so open,
 * poll and close belong on one thread.
 */
#include "platform/window/win_instance.h"

#include "platform/win32/platform_notice.h"
#include "platform/window/win_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSocketName = "/MorvainOreth.sock";
// A start argument is a file or lobby name; nothing longer is taken.
constexpr uint32_t kMaxRequestText = 4096;
constexpr int kRequestTimeoutMs = 500;
constexpr size_t kHeaderSize = 8;
// Requests being gathered at once; a new connection beyond them pushes out
// the oldest.
constexpr size_t kMaxPendingRequests = 16;

int s_listenFd = -1;
std::string s_socketPath;
DWORD s_requestDeadlineMs = START_REQUEST_DEADLINE_MS;
StartRequestClock s_requestClock = nullptr;

// A connection whose request is read piece by piece, as its bytes come.
struct PendingRequest
{
    int fd = -1;
    uint64_t deadline = 0;
    std::string bytes;
};

// Kept in order of arrival, so the front is the oldest. An element does not close its descriptor
// when destroyed: Drop has to run before it is erased.
std::vector<PendingRequest> s_pending;

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PlatformNoticeV(format, args);
    va_end(args);
}

struct StartLock
{
    int fd = -1;
};

uint64_t NowMs()
{
    if (s_requestClock)
        return s_requestClock();
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

// A signal ends the sleep early and the rest is not slept, so the lock wait reaches its
// TerminateRequested test sooner.
void SleepMs(int ms)
{
    struct timespec pause{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// The first folder that cannot be made, with the system's reason; empty when
// every one exists.
std::string MakeFolders(const std::string& folder, int& error)
{
    error = 0;
    std::string partial;
    size_t start = 0;
    while (start <= folder.size())
    {
        size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        partial = folder.substr(0, end);
        start = end + 1;
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0700) == 0)
            continue;
        // Existing folders pass whatever mkdir said about them.
        int made = errno;
        struct stat info;
        if (stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // EEXIST here means the name is taken by something that is not a folder, so ENOTDIR tells
        // the user more.
        error = made == EEXIST ? ENOTDIR : made;
        return partial;
    }
    return std::string();
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero: of the 108 bytes Linux gives sun_path, 107 can be
    // used.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeouts(int fd)
{
    // 500 ms become 500000 microseconds. tv_usec has to stay below one million, so a timeout of a
    // second or more would need tv_sec too.
    struct timeval limit{0, kRequestTimeoutMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// recv may deliver less than asked, so it is repeated until size bytes are in. False on an error,
// a timeout or the peer's close; data may then be partly filled.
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

// MSG_NOSIGNAL turns a vanished peer into a failed send instead of a SIGPIPE that would end the
// process. A size of 0, as for an empty text, succeeds without sending.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Lowest byte first, whatever the machine's order: 0x1234 is written as 34 12 00 00. GetU32 reads
// it back.
void PutU32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetU32(const unsigned char* in)
{
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// The kernel supplies the peer's user id, not the client. A failed query counts as a different
// user.
bool PeerIsSameUser(int fd)
{
    struct ucred credentials;
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

// The answer goes into an empty socket buffer: it never waits.
void Answer(int fd, int32_t result)
{
    unsigned char reply[4];
    PutU32(reply, uint32_t(result));
    send(fd, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void Drop(PendingRequest& request)
{
    if (request.fd >= 0)
        close(request.fd);
    // Keeps a second Drop from closing a descriptor number that may have been given out again.
    request.fd = -1;
}

// The bytes still missing from the request: the header, then its text.
size_t Missing(const PendingRequest& request)
{
    // An empty buffer lacks 8 bytes. Once the header is in and announces 5 bytes of text, 5 are
    // missing; a length of 0 completes the request at once.
    if (request.bytes.size() < kHeaderSize)
        return kHeaderSize - request.bytes.size();
    uint32_t length = GetU32(reinterpret_cast<const unsigned char*>(request.bytes.data()) + 4);
    return kHeaderSize + length - request.bytes.size();
}

// Reads what has arrived without waiting; a whole request is handed to the
// window at once. False when the connection is done with.
bool Advance(PendingRequest& request, WinWindow* window)
{
    for (;;)
    {
        // Reading no more than what is missing makes the buffer stop at exactly kHeaderSize, which
        // the length test below relies on, and keeps the subtraction in Missing from wrapping.
        size_t missing = Missing(request);
        if (missing == 0)
            break;
        char chunk[1024];
        ssize_t n = recv(request.fd, chunk, std::min(missing, sizeof chunk), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        request.bytes.append(chunk, size_t(n));
        if (request.bytes.size() == kHeaderSize)
        {
            // Tested before a byte of text is read, so a connection gathers at most 8 + 4096
            // bytes.
            uint32_t length = GetU32(reinterpret_cast<const unsigned char*>(request.bytes.data()) + 4);
            if (length > kMaxRequestText)
            {
                Report("Start request: %u bytes of text is more than %u; refused", length, kMaxRequestText);
                Answer(request.fd, 0);
                return false;
            }
        }
    }
    const auto* header = reinterpret_cast<const unsigned char*>(request.bytes.data());
    COPYDATASTRUCT data;
    data.dwData = GetU32(header);
    data.cbData = DWORD(request.bytes.size() - kHeaderSize);
    // Points into request.bytes, so the window procedure has to copy what it wants to keep. cbData
    // counts the text without a terminator.
    data.lpData = request.bytes.data() + kHeaderSize;
    int32_t result = 0;
    if (IsWindow(window))
        result = int32_t(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    Answer(request.fd, result);
    return false;
}

void AcceptWaiting()
{
    for (;;)
    {
        int fd = accept4(s_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!PeerIsSameUser(fd))
        {
            Answer(fd, 0);
            close(fd);
            continue;
        }
        // The dropped client gets no answer, just a closed connection, which SendStartRequest
        // reports as -1.
        if (s_pending.size() >= kMaxPendingRequests)
        {
            Report("Start request: %zu connections are waiting; the oldest is dropped", s_pending.size());
            Drop(s_pending.front());
            s_pending.erase(s_pending.begin());
        }
        PendingRequest request;
        request.fd = fd;
        request.deadline = NowMs() + s_requestDeadlineMs;
        s_pending.push_back(std::move(request));
    }
}

} // namespace

// Tries the lock at once and then about every 50 ms. The file stays behind after release: the
// flock counts, not the file's existence, and the kernel drops it when the process ends, even by a
// crash.
HANDLE AcquireStartLock(const std::string& folder, const char* name, DWORD timeoutMs, std::string* failure)
{
    if (failure)
        failure->clear();
    if (folder.empty() || !name)
    {
        if (failure)
            *failure = "no user folder is known (neither XDG_DOCUMENTS_DIR nor HOME is set)";
        return nullptr;
    }
    int error = 0;
    std::string blocked = MakeFolders(folder, error);
    if (!blocked.empty())
    {
        if (failure)
            *failure = "cannot create the folder \"" + blocked + "\": " + std::strerror(error);
        return nullptr;
    }
    std::string path = folder + "/" + name + ".lock";
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and, with it, the
    // lock.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        if (failure)
            *failure = "cannot create the file \"" + path + "\": " + std::strerror(errno);
        return nullptr;
    }
    constexpr DWORD kStepMs = 50;
    for (DWORD waited = 0;; waited += kStepMs)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            StartLock* lock = new StartLock;
            lock->fd = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            if (failure)
                *failure = "cannot lock the file \"" + path + "\": " + std::strerror(errno);
            break;
        }
        // Tested after the try, so a timeout of 0 still tries once; 120 gives tries at about 0,
        // 50, 100 and 150 ms.
        if (waited >= timeoutMs || TerminateRequested())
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
    flock(lock->fd, LOCK_UN);
    close(lock->fd);
    delete lock;
}

bool OpenStartRequestSocket(const std::string& folder, std::string* failure)
{
    CloseStartRequestSocket();
    auto fail = [failure](const std::string& why) {
        if (failure)
            *failure = why;
        return false;
    };
    if (failure)
        failure->clear();
    int error = 0;
    std::string blocked = folder.empty() ? std::string() : MakeFolders(folder, error);
    if (folder.empty())
        return fail("no user folder is known");
    if (!blocked.empty())
        return fail("cannot create the folder \"" + blocked + "\": " + std::strerror(error));
    std::string path = folder + kSocketName;
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return fail("the socket path \"" + path + "\" has " + std::to_string(path.size()) +
                    " bytes, more than a socket address holds (" + std::to_string(sizeof address.sun_path - 1) + ")");
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(std::string("cannot make a socket: ") + std::strerror(errno));
    // Only the lock holder gets here, so a socket file left behind by a
    // crashed run is stale.
    unlink(path.c_str());
    // bind creates the file with mode 0777 less the umask, so 0177 leaves 0600 from the first
    // moment. The umask belongs to the whole process and is put back right away.
    mode_t previous = umask(0177);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(previous);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0)
    {
        // Built before close and unlink, which may overwrite errno.
        std::string why = "cannot listen on \"" + path + "\": " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return fail(why);
    }
    s_listenFd = fd;
    s_socketPath = path;
    return true;
}

// Pending clients are closed unanswered. Without a listener the function returns before the
// unlink, so a socket file that this process did not open is left alone.
void CloseStartRequestSocket()
{
    for (PendingRequest& request : s_pending)
        Drop(request);
    s_pending.clear();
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
    AcceptWaiting();
    uint64_t now = NowMs();
    size_t kept = 0;
    for (size_t i = 0; i < s_pending.size(); ++i)
    {
        PendingRequest& request = s_pending[i];
        // Reading comes before the deadline test, so a request completed in this very pass is
        // served even when its time is up.
        bool open = Advance(request, window);
        if (open && now >= request.deadline)
        {
            Report("Start request: no whole request within %u ms (%zu bytes came); dropped",
                       unsigned(s_requestDeadlineMs), request.bytes.size());
            open = false;
        }
        if (!open)
        {
            Drop(request);
            continue;
        }
        // Closes the gaps in place and keeps the order: with the second of three done, the third
        // moves to slot 1 and kept ends at 2. The old slot still holds the fd number, but resize
        // cuts it off without closing it.
        if (kept != i)
            s_pending[kept] = std::move(request);
        ++kept;
    }
    s_pending.resize(kept);
}

size_t GetPendingStartRequestCount()
{
    return s_pending.size();
}

void SetStartRequestTiming(DWORD deadlineMs, StartRequestClock clock)
{
    s_requestDeadlineMs = deadlineMs;
    s_requestClock = clock;
}

// A text over the receiver's limit is turned down before connecting. For value 1 and text "ab" the
// bytes sent are 01 00 00 00 02 00 00 00 61 62.
int32_t SendStartRequest(const std::string& folder, uint32_t dataValue, const std::string& text)
{
    sockaddr_un address;
    if (text.size() > kMaxRequestText || !MakeAddress(folder + kSocketName, address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    SetTimeouts(fd);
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
