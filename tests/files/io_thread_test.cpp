// The asynchronous I/O worker: completions on the worker in queue order,
// cancelling, the pending limit and stopping within its limit.
#include "files/packfs_test_util.h"
#include "files/zp_io_thread.h"

#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds callbacks back until opened; records every completion.
class Recorder
{
public:
    struct Call
    {
        int id;
        uint32_t size;
        std::thread::id thread;
        uint32_t eventIndex;
    };

    void Record(const Call& call, bool waitAtGate, int gate)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_calls.push_back(call);
        m_entered.notify_all();
        if (waitAtGate)
            m_open.wait(lock, [&] { return m_openGates > gate; });
        ++m_left;
        m_entered.notify_all();
    }
    // Until n callbacks have returned (all but their last unlock).
    void WaitForReturns(int n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_entered.wait(lock, [&] { return m_left >= n; });
    }
    // Opens gates 0 .. gate.
    void OpenGate(int gate)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_openGates = gate + 1;
        m_open.notify_all();
    }
    void WaitForCalls(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_entered.wait(lock, [&] { return m_calls.size() >= n; });
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (const Call& call : Calls())
            ids.push_back(call.id);
        return ids;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_entered;
    std::condition_variable m_open;
    int m_openGates = 0;
    int m_left = 0;
    std::vector<Call> m_calls;
};

class TestCallback final : public ZPIoCallback
{
public:
    TestCallback(Recorder& recorder, int id, int gate = -1) : m_recorder(recorder), m_id(id), m_gate(gate) {}
    void OnIoComplete(void*, uint32_t size) override
    {
        m_recorder.Record({m_id, size, std::this_thread::get_id(), request ? request->eventIndex : 0}, m_gate >= 0,
                          m_gate);
    }
    // Its request, to record the event index it completes with.
    ZPIoRequest* request = nullptr;

private:
    Recorder& m_recorder;
    int m_id;
    int m_gate;
};

// Files are only keys to the worker.
ZPFile* FileKey(int n)
{
    static char keys[8];
    return reinterpret_cast<ZPFile*>(&keys[n]);
}

// A request whose transfer was done when it was issued.
ZPIoRequest* DoneRequest(ZPFile* file, TestCallback* callback, uint32_t size)
{
    auto* request = new ZPIoRequest;
    request->file = file;
    request->callback = callback;
    request->size = size;
    request->transferred = int32_t(size);
    request->succeeded = true;
    return request;
}

} // namespace

TEST(IoThread, CallbacksRunOnTheWorkerInQueueOrder)
{
    Recorder recorder;
    ZPIoThread io;
    ASSERT_TRUE(io.Start());
    std::vector<std::unique_ptr<TestCallback>> callbacks;
    for (int i = 1; i <= 3; ++i)
    {
        callbacks.push_back(std::make_unique<TestCallback>(recorder, i));
        ASSERT_TRUE(io.Queue(DoneRequest(FileKey(0), callbacks.back().get(), uint32_t(i * 10))));
    }
    recorder.WaitForCalls(3);
    std::vector<Recorder::Call> calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(calls[i].id, i + 1);
        EXPECT_EQ(calls[i].size, uint32_t((i + 1) * 10));
        EXPECT_NE(calls[i].thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(io.Stop());
    EXPECT_EQ(io.GetState(), ZP_IO_STATE_STOPPED);
    EXPECT_EQ(io.GetEventCount(), 1u);
}

TEST(IoThread, CancelledRequestsLeaveWithoutTheirCallbackAndIndexesCloseUp)
{
    Recorder recorder;
    ZPIoThread io;
    ASSERT_TRUE(io.Start());
    TestCallback first(recorder, 1, 0), second(recorder, 2, 1), third(recorder, 3), fourth(recorder, 4);
    ZPIoRequest* r1 = DoneRequest(FileKey(0), &first, 1);
    ZPIoRequest* r2 = DoneRequest(FileKey(1), &second, 1);
    ZPIoRequest* r3 = DoneRequest(FileKey(2), &third, 1);
    ZPIoRequest* r4 = DoneRequest(FileKey(1), &fourth, 1);
    fourth.request = r4;
    for (ZPIoRequest* r : {r1, r2, r3, r4})
        ASSERT_TRUE(io.Queue(r));
    recorder.WaitForCalls(1); // the worker waits in the first callback
    EXPECT_EQ(io.GetEventCount(), 5u);
    EXPECT_EQ(r3->eventIndex, 3u);
    EXPECT_EQ(io.PendingCount(FileKey(1)), 2u);

    // Only the requests of that file and callback; a second cancel marks nothing.
    EXPECT_EQ(io.CancelRequests(FileKey(2), &fourth), 0u);
    EXPECT_EQ(io.CancelRequests(FileKey(2), nullptr), 1u);
    EXPECT_EQ(io.CancelRequests(FileKey(2), nullptr), 0u);

    recorder.OpenGate(0);
    recorder.WaitForCalls(2); // now in the second callback: the first is gone
    EXPECT_EQ(r2->eventIndex, 1u);
    EXPECT_EQ(r4->eventIndex, 3u);
    EXPECT_EQ(io.GetEventCount(), 4u);
    recorder.OpenGate(1);
    recorder.WaitForCalls(3);
    EXPECT_TRUE(io.Stop());
    EXPECT_EQ(recorder.Ids(), (std::vector<int>{1, 2, 4}));
    // The last one completed with the gaps before it closed.
    EXPECT_EQ(recorder.Calls()[2].eventIndex, 1u);
}

TEST(IoThread, AtMost63RequestsArePending)
{
    Recorder recorder;
    ZPIoThread io;
    ASSERT_TRUE(io.Start());
    TestCallback gate(recorder, 0, 0);
    TestCallback plain(recorder, 1);
    ASSERT_TRUE(io.Queue(DoneRequest(FileKey(0), &gate, 0)));
    recorder.WaitForCalls(1);
    for (uint32_t i = 1; i < ZPIoThread::MAX_PENDING; ++i)
        ASSERT_TRUE(io.Queue(DoneRequest(FileKey(0), &plain, 0))) << i;
    EXPECT_EQ(io.GetEventCount(), 64u);
    LogCapture log;
    ZPIoRequest* refused = DoneRequest(FileKey(0), &plain, 0);
    EXPECT_FALSE(io.Queue(refused));
    EXPECT_EQ(refused->owner, nullptr);
    ZPIoThread::FreeRequest(refused);
    EXPECT_TRUE(log.Contains("63"));
    recorder.OpenGate(0);
    recorder.WaitForCalls(ZPIoThread::MAX_PENDING);
    EXPECT_TRUE(io.Stop());
    EXPECT_EQ(recorder.Calls().size(), size_t(ZPIoThread::MAX_PENDING));
}

TEST(IoThread, StopDropsPendingRequestsWithoutCallbacks)
{
    Recorder recorder;
    auto io = std::make_unique<ZPIoThread>();
    ASSERT_TRUE(io->Start());
    TestCallback gate(recorder, 1, 0);
    TestCallback later(recorder, 2);
    ASSERT_TRUE(io->Queue(DoneRequest(FileKey(0), &gate, 1)));
    recorder.WaitForCalls(1);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(io->Queue(DoneRequest(FileKey(0), &later, 1)));
    // The worker is let go once the stop has begun.
    std::thread opener([&] {
        while (io->GetState() != ZP_IO_STATE_STOP)
            std::this_thread::yield();
        recorder.OpenGate(0);
    });
    EXPECT_TRUE(io->Stop());
    opener.join();
    EXPECT_EQ(io->GetState(), ZP_IO_STATE_STOPPED);
    EXPECT_EQ(io->GetEventCount(), 1u);
    EXPECT_EQ(recorder.Ids(), std::vector<int>{1});
    // A stopped worker takes nothing more and does not start again.
    ZPIoRequest* late = DoneRequest(FileKey(0), &later, 1);
    EXPECT_FALSE(io->Queue(late));
    ZPIoThread::FreeRequest(late);
    EXPECT_FALSE(io->Start());
}

TEST(IoThread, ACallbackThatNeverReturnsDoesNotHoldUpTheStop)
{
    Recorder recorder;
    TestCallback stuck(recorder, 1, 0);
    LogCapture log;
    {
        ZPIoThread io;
        ASSERT_TRUE(io.Start());
        ASSERT_TRUE(io.Queue(DoneRequest(FileKey(0), &stuck, 1)));
        recorder.WaitForCalls(1);
        // Shortened limit: 3 checks 10 ms apart.
        EXPECT_FALSE(io.Stop(3, 10));
        EXPECT_TRUE(log.Contains("Io: async I/O thread is not responding; terminated."));
    }
    // The owner is gone; the worker finishes on what it shares with it.
    recorder.OpenGate(0);
    recorder.WaitForReturns(1);
}

TEST(IoThread, AnIdleWorkerStopsAtOnce)
{
    ZPIoThread io;
    ASSERT_TRUE(io.Start());
    EXPECT_EQ(io.GetState(), ZP_IO_STATE_RUN);
    EXPECT_EQ(io.GetEventCount(), 1u);
    EXPECT_TRUE(io.Stop());
    EXPECT_EQ(io.GetState(), ZP_IO_STATE_STOPPED);
}
