#pragma once
// The asynchronous I/O worker: the one thread of the program besides the main
// thread. The main thread queues read and write requests of pack file system
// files; the worker transfers them in queue order and calls each request's
// callback on itself.
//
// A request carries everything its transfer needs (its own duplicate of the
// file's handle, the offset, the buffer), so the worker never touches a file
// object: a file may be closed, or its archive unmounted, while its requests
// are pending. The request list is guarded by a lock that is never held while
// a transfer or a callback runs.

#include "platform/win32/win_file.h"

#include <cstdint>

class ZPFile;

class ZPIoCallback
{
public:
    // On the I/O thread, with the bytes transferred (0 when the transfer
    // failed). A buffer that the request allocated is freed when this returns.
    virtual void OnIoComplete(void* buffer, uint32_t size) = 0;

protected:
    ~ZPIoCallback() = default;
};

constexpr int32_t ZP_IO_READ = 0;
constexpr int32_t ZP_IO_WRITE = 1;

// Values of the state word.
constexpr int32_t ZP_IO_STATE_RUN = 0;
constexpr int32_t ZP_IO_STATE_STOP = 3;
constexpr int32_t ZP_IO_STATE_STOPPED = 4;

class ZPIoThread;

struct ZPIoRequest
{
    ZPIoThread* owner = nullptr; // null until queued and once removed
    ZPIoRequest* previous = nullptr;
    ZPIoRequest* next = nullptr;
    int32_t operation = ZP_IO_READ;
    ZPFile* file = nullptr; // the worker never touches it; null once the file is gone
    ZPIoCallback* callback = nullptr;
    void* buffer = nullptr;
    uint32_t size = 0;
    int32_t transferred = -1; // -1 on failure
    uint64_t offset = 0;
    uint32_t eventIndex = 0; // 1-based place in the queue
    bool ownsBuffer = false;
    bool succeeded = false;
    bool cancelled = false;
    // Set by the file's IssueIo: a duplicate handle that the request owns and
    // the worker transfers through, or none when IssueIo already did the
    // transfer (an archive held in memory).
    OsFile handle;
    bool taken = false; // the worker is transferring it or calling back
};

class ZPIoThread
{
public:
    // Requests that may pend at once: with the control event they count 64
    // events at most (GetEventCount). One more is refused with a warning.
    static constexpr uint32_t MAX_PENDING = 63;

    ZPIoThread();
    // Stops the worker when it still runs.
    ~ZPIoThread();
    ZPIoThread(const ZPIoThread&) = delete;
    ZPIoThread& operator=(const ZPIoThread&) = delete;

    // Once: a stopped worker is not started again.
    bool Start();
    // Removes every pending request without its callback, then waits for the
    // worker to end: up to rounds checks, sleeping intervalMs before each
    // further one. A worker that does not end in time (a callback that never
    // returns) is left to itself with a log line; true when it ended.
    bool Stop(uint32_t rounds = 20, uint32_t intervalMs = 100);

    // Appends an issued request (buffer and handle set up). False when the
    // worker does not run or MAX_PENDING requests are pending; the request
    // then stays the caller's.
    bool Queue(ZPIoRequest* request);
    // Marks the file's pending requests (of that callback, or all when null)
    // cancelled; they leave the queue without their callback. A closing file
    // also forgets them. The number marked.
    uint32_t CancelRequests(const ZPFile* file, const ZPIoCallback* callback, bool fileClosing = false);
    uint32_t PendingCount(const ZPFile* file) const;
    // 1 (the control event) + the requests pending.
    uint32_t GetEventCount() const;
    int32_t GetState() const;

    // Gives a request back to the heap: its buffer when it owns it, its handle,
    // itself.
    static void FreeRequest(ZPIoRequest* request);

    // The list, the lock and the thread; kept alive by a worker that outlives
    // its owner.
    struct Shared;

private:
    Shared* m_shared;
};
