#include "files/zp_io_thread.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

// Outlives the owner while a worker that did not stop in time still runs.
struct ZPIoThread::Shared
{
    std::atomic<int> references{1};
    mutable std::mutex lock;
    std::condition_variable wake;    // the worker waits for work or the stop
    std::condition_variable stopped; // the owner waits for the worker's start and end
    ZPIoRequest* head = nullptr;
    ZPIoRequest* tail = nullptr;
    uint32_t count = 0;
    int32_t state = ZP_IO_STATE_STOPPED;
    bool started = false;
    bool waiting = false; // the worker reached its wait for work
    bool ended = false; // Stop ran: a late worker may still hold the list
    std::thread thread;
    ZPIoThread* owner = nullptr;
};

namespace {

using Shared = ZPIoThread::Shared;

void ReleaseShared(Shared* shared)
{
    if (shared->references.fetch_sub(1) == 1)
        delete shared;
}

ZPIoRequest* FirstUntaken(Shared* s)
{
    for (ZPIoRequest* r = s->head; r; r = r->next)
        if (!r->taken)
            return r;
    return nullptr;
}

// Unlinks the request, closes the gap in the event indexes and frees it.
void RemoveRequest(Shared* s, ZPIoRequest* request)
{
    for (ZPIoRequest* r = request->next; r; r = r->next)
        --r->eventIndex;
    (request->previous ? request->previous->next : s->head) = request->next;
    (request->next ? request->next->previous : s->tail) = request->previous;
    --s->count;
    request->owner = nullptr;
    request->previous = request->next = nullptr;
    ZPIoThread::FreeRequest(request);
}

void Transfer(ZPIoRequest* r)
{
    if (!r->handle.IsOpen())
        return; // done when it was issued
    size_t done = 0;
    bool ok = r->operation == ZP_IO_WRITE ? r->handle.WriteAt(r->offset, r->buffer, r->size, &done)
                                          : r->handle.ReadAt(r->offset, r->buffer, r->size, &done);
    r->succeeded = ok;
    r->transferred = ok ? int32_t(done) : -1;
}

void WorkerMain(Shared* s)
{
    std::unique_lock<std::mutex> lock(s->lock);
    s->waiting = true;
    s->stopped.notify_all();
    for (;;)
    {
        s->wake.wait(lock, [s] { return s->state == ZP_IO_STATE_STOP || FirstUntaken(s); });
        if (s->state == ZP_IO_STATE_STOP)
            break;
        ZPIoRequest* request = FirstUntaken(s);
        if (request->cancelled)
        {
            RemoveRequest(s, request);
            continue;
        }
        request->taken = true;
        lock.unlock();
        Transfer(request);
        lock.lock();
        // Nothing completes once the stop was asked for.
        if (!request->cancelled && request->callback && s->state != ZP_IO_STATE_STOP)
        {
            ZPIoCallback* callback = request->callback;
            uint32_t size = request->transferred > 0 ? uint32_t(request->transferred) : 0;
            lock.unlock();
            callback->OnIoComplete(request->buffer, size);
            lock.lock();
        }
        RemoveRequest(s, request);
    }
    s->state = ZP_IO_STATE_STOPPED;
    s->stopped.notify_all();
    lock.unlock();
    ReleaseShared(s);
}

} // namespace

ZPIoThread::ZPIoThread() : m_shared(new Shared)
{
    m_shared->owner = this;
}

ZPIoThread::~ZPIoThread()
{
    Stop();
    ReleaseShared(m_shared);
}

// Returns once the worker waits for its first request: the thread's start-up
// (its stack, its thread-local data, the allocations of the runtime) is over
// before the caller goes on, so it never interleaves with the caller's work.
bool ZPIoThread::Start()
{
    std::unique_lock<std::mutex> lock(m_shared->lock);
    if (m_shared->started)
        return true;
    if (m_shared->ended)
        return false;
    m_shared->state = ZP_IO_STATE_RUN;
    m_shared->references.fetch_add(1);
    try
    {
        m_shared->thread = std::thread(WorkerMain, m_shared);
    }
    catch (const std::system_error&)
    {
        m_shared->references.fetch_sub(1);
        m_shared->state = ZP_IO_STATE_STOPPED;
        LogError("Io: cannot start the async I/O thread");
        return false;
    }
    m_shared->started = true;
    // The worker takes the lock before its wait and gives it up only inside
    // that wait.
    m_shared->stopped.wait(lock, [this] { return m_shared->waiting; });
    return true;
}

bool ZPIoThread::Stop(uint32_t rounds, uint32_t intervalMs)
{
    Shared* s = m_shared;
    std::unique_lock<std::mutex> lock(s->lock);
    if (!s->started)
        return true;
    s->started = false;
    s->ended = true;
    s->state = ZP_IO_STATE_STOP;
    // From the tail, as the queue unwinds. A request the worker holds is its
    // to free once its callback returns.
    for (ZPIoRequest* r = s->tail; r;)
    {
        ZPIoRequest* previous = r->previous;
        r->cancelled = true;
        if (!r->taken)
            RemoveRequest(s, r);
        r = previous;
    }
    s->wake.notify_all();
    bool ended = s->stopped.wait_for(lock, std::chrono::milliseconds(uint64_t(rounds) * intervalMs),
                                     [s] { return s->state == ZP_IO_STATE_STOPPED; });
    lock.unlock();
    if (ended)
    {
        s->thread.join();
        return true;
    }
    std::fputs("Io: async I/O thread is not responding; terminated.\n", stderr);
    LogWarning("Io: async I/O thread is not responding; terminated.");
    s->thread.detach();
    return false;
}

bool ZPIoThread::Queue(ZPIoRequest* request)
{
    Shared* s = m_shared;
    std::lock_guard<std::mutex> guard(s->lock);
    if (!request || !s->started || s->state != ZP_IO_STATE_RUN)
        return false;
    if (s->count >= MAX_PENDING)
    {
        LogWarning("Io: %u asynchronous requests are pending; another one is refused", MAX_PENDING);
        return false;
    }
    request->owner = this;
    request->taken = false;
    request->next = nullptr;
    request->previous = s->tail;
    (s->tail ? s->tail->next : s->head) = request;
    s->tail = request;
    request->eventIndex = ++s->count;
    s->wake.notify_all();
    return true;
}

uint32_t ZPIoThread::CancelRequests(const ZPFile* file, const ZPIoCallback* callback, bool fileClosing)
{
    Shared* s = m_shared;
    std::lock_guard<std::mutex> guard(s->lock);
    uint32_t marked = 0;
    for (ZPIoRequest* r = s->head; r; r = r->next)
    {
        if (!file || r->file != file || (callback && r->callback != callback))
            continue;
        if (!r->cancelled)
        {
            r->cancelled = true;
            ++marked;
        }
        if (fileClosing)
            r->file = nullptr;
    }
    if (marked)
        s->wake.notify_all();
    return marked;
}

uint32_t ZPIoThread::PendingCount(const ZPFile* file) const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    uint32_t n = 0;
    for (const ZPIoRequest* r = m_shared->head; r; r = r->next)
        if (file && r->file == file)
            ++n;
    return n;
}

uint32_t ZPIoThread::GetEventCount() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return 1 + m_shared->count;
}

int32_t ZPIoThread::GetState() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->state;
}

void ZPIoThread::FreeRequest(ZPIoRequest* request)
{
    if (!request)
        return;
    if (request->ownsBuffer)
        MemFree(request->buffer);
    delete request;
}
