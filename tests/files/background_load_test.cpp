// Background loading frame by frame, kind-2 cursors over the loaded bytes,
// and the loading-screen redraw.

#include "files/zp_background_load.h"
#include "files/zp_io_service.h"
#include "ioservice_test_util.h"
#include "packfs_test_util.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <cstring>

namespace {

// One call of OnLoaded as the test sees it. The -2 defaults differ from the -1 and 0 that a failed
// load reports. OnLoaded fills the struct by position, so the field order matters.
struct Completion
{
    int frame = 0;
    int32_t value = -2;
    int32_t kind = -2;
    bool success = false;
    uint32_t userValue = 0;
    std::string bytes;
};

// Shared with OnLoaded, which is a plain function and cannot reach the fixture. SetUp resets them
// so that one test's results do not leak into the next.
int s_frame = 0;
std::vector<Completion> s_done;
ZP_IO_SERVICE* s_service = nullptr;
bool s_keepOpen = false;

void OnLoaded(int32_t value, int32_t kind, bool success, void*, uint32_t userValue)
{
    Completion c{s_frame, value, kind, success, userValue, ""};
    if (success)
    {
        int32_t size = s_service->GetResourceSize(value, kind);
        c.bytes.resize(size_t(size));
        s_service->ReadResource(value, kind, uint32_t(size), c.bytes.data());
        // Closing here lets go of the loaded bytes unless another cursor holds them; a test that
        // sets s_keepOpen has to close the cursor itself.
        if (!s_keepOpen)
            s_service->CloseResource(value, kind);
    }
    s_done.push_back(c);
}

class BackgroundTest : public IoServiceTest
{
protected:
    void SetUp() override
    {
        Ini("");
        Loose("Resources/ten.bin", "0123456789");
        Start();
        // Taken after Start, which makes the service; a test that starts another one must set the
        // pointer again.
        s_service = service.get();
        s_done.clear();
        s_frame = 0;
        s_keepOpen = false;
    }
    void Frame()
    {
        // Raised before Process so that a callback run inside it records the current frame,
        // counted from 1.
        ++s_frame;
        service->Process();
    }
};

TEST_F(BackgroundTest, TenBytesInChunksOfFourCompleteInTheFourthFrame)
{
    // Ten bytes in chunks of 4 are reads of 4, 4 and 2, and the load takes one frame more than its
    // reads, which makes 4. The loop runs 6 frames to show that the callback is not called again.
    service->QueueBackgroundLoad("Resources\\ten.bin", 4, &OnLoaded, MemAlloc(16), 7);
    for (int i = 0; i < 6; ++i)
        Frame();
    ASSERT_EQ(s_done.size(), 1u);
    EXPECT_EQ(s_done[0].frame, 4);
    EXPECT_TRUE(s_done[0].success);
    EXPECT_EQ(s_done[0].kind, ZP_IO_KIND_MEMORY);
    EXPECT_EQ(s_done[0].userValue, 7u);
    EXPECT_EQ(s_done[0].bytes, "0123456789");
    EXPECT_EQ(service->GetQueuedLoadCount(), 0u);
    EXPECT_EQ(service->GetLoadedResourceCount(), 0u) << "the callback closed the only cursor";
}

TEST_F(BackgroundTest, AMissingNameFailsInTheFirstFrameAndTheQueueGoesOn)
{
    LogCapture log;
    service->QueueBackgroundLoad("Resources\\missing.bin", 4, &OnLoaded, nullptr, 1);
    service->QueueBackgroundLoad("Resources\\ten.bin", 0, &OnLoaded, nullptr, 2);
    Frame();
    ASSERT_EQ(s_done.size(), 1u);
    EXPECT_EQ(s_done[0].frame, 1);
    EXPECT_EQ(s_done[0].value, -1);
    EXPECT_EQ(s_done[0].kind, 0);
    EXPECT_FALSE(s_done[0].success);
    EXPECT_TRUE(log.Contains("[EE] resource \"Resources\\missing.bin\" not found"));
    // A chunk size of 0 reads the rest in one frame.
    Frame();
    // The failure used up frame 1, so the second load has frames 2 and 3: its single read and the
    // one extra frame.
    Frame();
    ASSERT_EQ(s_done.size(), 2u);
    EXPECT_EQ(s_done[1].frame, 3);
    EXPECT_EQ(s_done[1].bytes, "0123456789");
}

TEST_F(BackgroundTest, CursorsShareTheLoadedBytesUntilTheLastCloses)
{
    s_keepOpen = true;
    service->QueueBackgroundLoad("Resources\\ten.bin", 100, &OnLoaded, nullptr, 0);
    Frame();
    Frame();
    ASSERT_EQ(s_done.size(), 1u);
    ZP_IO_HANDLE first{s_done[0].value, s_done[0].kind};
    // The name is served from memory, even after the file is gone.
    std::remove((Game() + "/Resources/ten.bin").c_str());
    // A new cursor starts at the beginning, although the callback has already read the first one
    // to its end.
    ZP_IO_HANDLE second = service->OpenResource("Resources\\ten.bin");
    ASSERT_EQ(second.kind, ZP_IO_KIND_MEMORY);
    EXPECT_EQ(service->GetResourceName(second.value, second.kind), "Resources\\ten.bin");
    char buffer[16] = {};
    EXPECT_TRUE(service->ReadResource(second.value, second.kind, 16, buffer)) << "what remains is delivered";
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_FALSE(service->ReadResource(second.value, second.kind, 1, buffer)) << "at the end";
    // The name compares with case.
    EXPECT_EQ(service->OpenResource("resources\\ten.bin").value, -1);
    service->CloseResource(first.value, first.kind);
    EXPECT_EQ(service->GetLoadedResourceCount(), 1u);
    service->CloseResource(second.value, second.kind);
    EXPECT_EQ(service->GetLoadedResourceCount(), 0u);
    // With the last cursor closed the bytes are gone from memory, and the file was removed above,
    // so the name can no longer be found.
    EXPECT_EQ(service->OpenResource("Resources\\ten.bin").value, -1);
}

TEST_F(BackgroundTest, TheKernelFrameStepRunsOneChunk)
{
    // Ends the service made in SetUp, so s_service must be pointed at the new one below before a
    // callback uses it.
    service.reset();
    TestKernel k;
    ScopedValue<bool> frames(g_processFlags.backgroundExecution, true);
    Start();
    ScopedGlobal<ZP_IO_SERVICE> useService(g_ioService, service.get());
    s_service = service.get();
    service->QueueBackgroundLoad("Resources\\ten.bin", 4, &OnLoaded, nullptr, 0);
    // s_frame is itself the loop counter here: Frame() would call the service directly, and the
    // point is that the kernel's step does it.
    for (s_frame = 1; s_frame <= 4; ++s_frame)
        k.kernel.Process();
    ASSERT_EQ(s_done.size(), 1u);
    EXPECT_EQ(s_done[0].frame, 4);
}

// ---- the loading screen ----

uint32_t s_now = 0;
int s_pumps = 0;
uint32_t FakeClock()
{
    return s_now;
}
void CountPump()
{
    ++s_pumps;
}

struct CountingScreen final : ZPLoadingScreen
{
    int draws = 0;
    void Draw() override { ++draws; }
};

class LoadingScreenTest : public BackgroundTest
{
protected:
    void SetUp() override
    {
        // The fake clock is in place before the service starts, so no real time can enter the
        // interval it measures.
        s_now = 1000;
        s_pumps = 0;
        SetLoadingClock(&FakeClock);
        SetLoadingPump(&CountPump);
        BackgroundTest::SetUp();
        service->SetLoadingScreen(&screen);
    }
    void TearDown() override
    {
        SetLoadingClock(nullptr);
        SetLoadingPump(nullptr);
    }
    // Opening a resource is what gives the service the occasion to redraw; closing it at once
    // leaves no cursor behind between calls.
    void Open()
    {
        ZP_IO_HANDLE h = service->OpenResource("Resources\\ten.bin");
        service->CloseResource(h.value, h.kind);
    }
    CountingScreen screen;
};

TEST_F(LoadingScreenTest, RedrawsAtMostEveryHundredMilliseconds)
{
    // Opens at 1100, 1199 and 1200: the first draws, the second comes 99 ms after it and does not,
    // the third comes 100 ms after it and does. An open that is merely too early therefore does
    // not restart the interval.
    s_now += 100;
    Open();
    s_now += 99;
    Open();
    EXPECT_EQ(screen.draws, 1);
    EXPECT_EQ(s_pumps, 1);
    s_now += 1;
    Open();
    EXPECT_EQ(screen.draws, 2);
    // The clock wraps after about 49 days.
    s_now = 0xFFFFFFF0u;
    // This open draws, being far past 1200. From 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms, in wrapping
    // unsigned arithmetic, so the next one draws nothing and the count stays at 3.
    Open();
    s_now = 0x10;
    Open();
    EXPECT_EQ(screen.draws, 3);
}

TEST_F(LoadingScreenTest, SuppressedRedrawsStillRestartTheInterval)
{
    // Suppressed at 1100, nothing is drawn or pumped, yet the interval starts again: the open at
    // 1150 is 50 ms in and stays quiet, and the one at 1200 draws.
    s_now += 100;
    service->SetRedrawSuppressed(true);
    Open();
    EXPECT_EQ(s_pumps, 0);
    EXPECT_EQ(screen.draws, 0);
    service->SetRedrawSuppressed(false);
    s_now += 50;
    Open();
    EXPECT_EQ(screen.draws, 0);
    s_now += 50;
    Open();
    EXPECT_EQ(screen.draws, 1);
    service->SetLoadingScreen(nullptr);
    s_now += 100;
    Open();
    EXPECT_EQ(s_pumps, 1) << "without a screen nothing is pumped";
}

} // namespace
