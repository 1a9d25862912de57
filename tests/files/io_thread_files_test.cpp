// Background reads and writes of pack file system files: the worker reads and
// calls back, reads stay inside archive entries, closing a file cancels.
#include "files/packfs_test_util.h"
#include "files/zp_packfile_system.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Copies what it is given; optionally waits at a gate first.
class Catcher final : public ZPIoCallback
{
public:
    // Runs on the worker thread. The call is recorded and announced before the wait, so a test can
    // see it while the worker is still held here; the wait gives up the lock, which lets the other
    // methods in meanwhile.
    void OnIoComplete(void* buffer, uint32_t size) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_bytes.assign(static_cast<const char*>(buffer), size);
        m_thread = std::this_thread::get_id();
        ++m_calls;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holding; });
    }
    // Has to come before the request is queued, or the worker may pass the gate before it is shut.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = false;
        m_changed.notify_all();
    }
    // Returns at once when a call has already been made. The count is not reset, so waiting for a
    // later call takes another Catcher.
    void WaitForCall()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_calls > 0; });
    }
    std::string Bytes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bytes;
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    std::thread::id Thread()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_thread;
    }

private:
    // Guards the fields below. Both waits share m_changed, which is why it is signalled with
    // notify_all.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_bytes;
    std::thread::id m_thread;
    int m_calls = 0;
    bool m_holding = false;
};

class IoFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.Write("game/Loose/data.bin", "loose file bytes");
        WriteIndexedArchive(dir, "game/a.zppack", {{"one.bin", "0123456789"}, {"two.bin", "NEXT"}});
        WriteIndexedArchive(dir, "game/m.zppack", {{"mem.bin", "from memory"}});
        dir.Write("game/System/packfile.ini", "[packfiles]\na.zppack\n[precache]\nm.zppack\n");
        fs = std::make_unique<ZP_PACKFILE_SYSTEM>((dir.Path() + "/game").c_str());
    }

    // Declared before fs so that it is destroyed after it: the folder is still there while the
    // file system shuts down.
    TempDir dir;
    std::unique_ptr<ZP_PACKFILE_SYSTEM> fs;
};

} // namespace

TEST_F(IoFilesTest, WorkerReadsALooseFileAndCallsBackOnItself)
{
    std::unique_ptr<ZPFile> file(fs->Open("loose\\data.bin", ZP_OPEN_READ | ZP_OPEN_ASYNC));
    ASSERT_NE(file, nullptr);
    // From offset 6 of "loose file bytes" 10 bytes remain, so the request for 100 delivers "file
    // bytes".
    ASSERT_TRUE(file->Seek(6, ZP_SEEK_BEGIN));
    Catcher catcher;
    // No buffer: the request brings its own; more than is there: the rest.
    ASSERT_TRUE(file->ReadAsync(nullptr, 100, &catcher));
    // Waiting here keeps the file open until the read has been delivered, since closing it would
    // cancel the request.
    catcher.WaitForCall();
    EXPECT_EQ(catcher.Bytes(), "file bytes");
    EXPECT_NE(catcher.Thread(), std::this_thread::get_id());
    // A background read leaves the file's own position alone.
    EXPECT_EQ(file->Tell(), 6u);
}

TEST_F(IoFilesTest, ArchiveReadsStayInsideTheirEntry)
{
    struct Case
    {
        const char* name;
        uint32_t seek;
        uint32_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"one.bin", 0, 100, "0123456789"}, // cut at the entry's end, not running into two.bin
        {"one.bin", 7, 2, "78"},
        {"mem.bin", 5, 100, "memory"}, // a precached archive
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<ZPFile> file(fs->Open(c.name, ZP_OPEN_READ));
        ASSERT_NE(file, nullptr) << c.name;
        // The read starts where the seek left the file: 7 with a count of 2 gives "78", and 5 in
        // "from memory" leaves "memory".
        ASSERT_TRUE(file->Seek(int32_t(c.seek), ZP_SEEK_BEGIN));
        Catcher catcher;
        ASSERT_TRUE(file->ReadAsync(nullptr, c.count, &catcher)) << c.name;
        catcher.WaitForCall();
        EXPECT_EQ(catcher.Bytes(), c.expected) << c.name;
    }
}

TEST_F(IoFilesTest, NothingToReadIntoNothingIsRefused)
{
    std::unique_ptr<ZPFile> file(fs->Open("one.bin", ZP_OPEN_READ));
    ASSERT_NE(file, nullptr);
    Catcher catcher;
    EXPECT_FALSE(file->ReadAsync(nullptr, 0, &catcher));
    // At the end of the entry the cut leaves nothing either.
    ASSERT_TRUE(file->Seek(0, ZP_SEEK_END));
    EXPECT_FALSE(file->ReadAsync(nullptr, 5, &catcher));
    EXPECT_FALSE(file->WriteAsync(nullptr, 5, &catcher));
    // A refused request is not queued, so nothing is left to call the Catcher later.
    EXPECT_EQ(file->PendingCount(), 0u);
}

TEST_F(IoFilesTest, BackgroundWriteLandsInTheFile)
{
    std::unique_ptr<ZPFile> file(fs->Open("loose\\data.bin", ZP_OPEN_READ | ZP_OPEN_WRITE));
    ASSERT_NE(file, nullptr);
    Catcher catcher;
    // Static, so the bytes stay valid however late the worker gets to them.
    static const char bytes[] = "LOOSE";
    ASSERT_TRUE(file->WriteAsync(bytes, 5, &catcher));
    catcher.WaitForCall();
    EXPECT_EQ(catcher.Bytes(), "LOOSE");
    // Read back while the file is still open, so the write must not wait for the close. Five bytes
    // are replaced and the other 11 stay.
    EXPECT_EQ(ReadWholeFile(dir.File("game/Loose/data.bin")), "LOOSE file bytes");
}

TEST_F(IoFilesTest, ClosingAFileDropsItsPendingRequests)
{
    std::unique_ptr<ZPFile> blocker(fs->Open("two.bin", ZP_OPEN_READ));
    std::unique_ptr<ZPFile> file(fs->Open("one.bin", ZP_OPEN_READ));
    ASSERT_NE(blocker, nullptr);
    ASSERT_NE(file, nullptr);
    Catcher first;
    Catcher dropped;
    // With the gate shut the worker is stuck in the first callback, which makes it certain that
    // the two later reads are still queued when their file closes.
    first.Hold();
    ASSERT_TRUE(blocker->ReadAsync(nullptr, 4, &first));
    first.WaitForCall(); // the worker waits in the first callback
    ASSERT_TRUE(file->ReadAsync(nullptr, 10, &dropped));
    ASSERT_TRUE(file->ReadAsync(nullptr, 10, &dropped));
    EXPECT_EQ(file->PendingCount(), 2u);
    // Comes before Release, or the worker could start on the two reads before they are dropped.
    file.reset();
    first.Release();
    // A request queued behind them still completes; the dropped ones did not.
    Catcher after;
    ASSERT_TRUE(blocker->ReadAsync(nullptr, 4, &after));
    after.WaitForCall();
    EXPECT_EQ(dropped.Calls(), 0);
    // WaitForCall returns while the callback may still be running, so the blocker's request may or
    // may not be pending; adding its count allows for both.
    EXPECT_EQ(fs->GetIoThread().GetEventCount(), 1u + blocker->PendingCount());
}

TEST_F(IoFilesTest, ShutdownWithRequestsPendingCallsNoneBack)
{
    std::unique_ptr<ZPFile> file(fs->Open("one.bin", ZP_OPEN_READ));
    ASSERT_NE(file, nullptr);
    Catcher first;
    Catcher never;
    first.Hold();
    ASSERT_TRUE(file->ReadAsync(nullptr, 1, &first));
    first.WaitForCall();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(file->ReadAsync(nullptr, 1, &never));
    // This is release and not reset, because closing the file here would drop the five reads
    // before the shutdown meets them.
    file.release(); // the pack file system closes what is still open
    ZPIoThread* io = &fs->GetIoThread();
    // The worker is held in the first callback while this thread is busy in fs.reset(), so another
    // thread has to open the gate. It waits for the stop state first; otherwise the worker could
    // go on to the next read and call it back.
    std::thread releaser([&] {
        while (io->GetState() != ZP_IO_STATE_STOP)
            std::this_thread::yield();
        first.Release();
    });
    fs.reset();
    // Joined before the check, and before first, which the thread uses, goes out of scope.
    releaser.join();
    EXPECT_EQ(never.Calls(), 0);
}
