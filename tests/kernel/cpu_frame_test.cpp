/*
 * Steps a kernel through single frames and compares the exact order in which things ran. The test
 * services, entities and callbacks record a short word through Note when they are run or
 * destroyed, and Joined returns these words separated by spaces, so one string holds the whole
 * sequence. The fixture creates named entities and puts them into chains, which Process then
 * drives. The timing test gives the kernel a frame timer that reads g_counter, which makes the
 * measured steps exact.
 */
#include "kernel/zp_frame_timer.h"

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace kernel_test;

namespace {

// A service that records each phase it is stepped in.
template <uint32_t Flags>
class FrameService : public ZP_MEL_SERVICE
{
public:
    ~FrameService() override { Note("~svc" + std::to_string(Flags)); }
    // The flags select the phases. In the frame expected below, bit 2 gives phase 1, bit 4 phase
    // 2, bit 8 phase 4 and bit 16 phase 8. FrameService<25> is 16 + 8 + 1, so it is stepped in
    // phases 4 and 8.
    uint32_t GetFlags() override { return Flags; }
    int32_t Process(int32_t phase) override
    {
        Note("svc" + std::to_string(Flags) + ":" + std::to_string(phase));
        return 0;
    }
};

class FrameEntity : public ZP_MEL_OBJECT
{
public:
    ~FrameEntity() override { Note("~" + name); }
    int32_t Process(int32_t phase) override
    {
        Note(name + ":" + std::to_string(phase));
        return 0;
    }
    std::string name;
};

// The graphics (7), geometry (25), sound (9) and network (4) patterns, and the
// localised texts' 1, which selects no phase.
ZP_MEL_REGISTER_CLASS(FrameService<7>, "FrameService7");
ZP_MEL_REGISTER_CLASS(FrameService<25>, "FrameService25");
ZP_MEL_REGISTER_CLASS(FrameService<9>, "FrameService9");
ZP_MEL_REGISTER_CLASS(FrameService<4>, "FrameService4");
ZP_MEL_REGISTER_CLASS(FrameService<1>, "FrameService1");
ZP_MEL_REGISTER_CLASS(FrameEntity, "FrameEntity");

void Callback()
{
    Note("callback");
}

void BackgroundLoad()
{
    Note("load");
}

class FrameTest : public KernelTest
{
protected:
    MelHandle Entity(const std::string& name)
    {
        MelHandle handle = kernel.CreateObject("FrameEntity");
        // The cast holds because "FrameEntity" is the name registered for this class. The name is
        // set after creation, so an entity destroyed before this line would record a bare "~".
        static_cast<FrameEntity*>(kernel.GetObject(handle))->name = name;
        return handle;
    }
    void AddToChain(const char* chainName, uint32_t group, const MelHandle& member)
    {
        ZP_CHAIN* chain = Chains().CreateChain(chainName, group);
        chain->SetEnabled(true);
        chain->Add(member);
    }
};

uint64_t g_counter = 0;
uint64_t ReadTestCounter(void*)
{
    return g_counter;
}

} // namespace

TEST_F(FrameTest, OneFrameRunsThePhasesAndChainsInTheirOrder)
{
    const char* services[] = {"FrameService7", "FrameService25", "FrameService9", "FrameService4", "FrameService1"};
    for (const char* name : services)
        ASSERT_NE(kernel.GetService(name), nullptr);
    // The chain of group 1 is made before that of group 0, so the expected order shows that the
    // group decides and not the order of creation.
    AddToChain("late", 1, Entity("late"));
    AddToChain("main", 0, Entity("main"));
    MelHandle doomed = Entity("queued");
    // The object outlives this call and is destroyed inside the next Process, after the load step
    // and before the first service phase.
    kernel.DestroyObjectLater(doomed);
    kernel.AddCallback(Callback);
    kernel.AddCallback(Callback);
    kernel.SetBackgroundLoadStep(BackgroundLoad);

    EXPECT_TRUE(kernel.Process());
    // The phases run as 1, 4, 8, 2 and not in numeric order. Chain group 0 runs between phases 4
    // and 8, group 1 between 8 and 2, and an entity receives its group number as the phase. The
    // callback was added twice but runs once.
    EXPECT_EQ(Joined(), "load ~queued "
                        "svc7:1 "
                        "svc25:4 svc9:4 "
                        "callback "
                        "main:0 "
                        "svc25:8 "
                        "late:1 "
                        "svc7:2 svc4:2");
}

TEST_F(FrameTest, AnInactiveKernelWithoutBackgroundExecutionDoesNothing)
{
    kernel.GetService("FrameService7");
    kernel.AddCallback(Callback);
    kernel.SetBackgroundLoadStep(BackgroundLoad);
    kernel.SetActive(false);
    ScopedValue<bool> background(g_processFlags.backgroundExecution, false);
    // True does not mean that a frame ran: the record stays empty.
    EXPECT_TRUE(kernel.Process());
    EXPECT_EQ(Joined(), "");

    g_processFlags.backgroundExecution = true;
    EXPECT_TRUE(kernel.Process());
    EXPECT_EQ(Joined(), "load svc7:1 callback svc7:2");
}

TEST_F(FrameTest, AfterQuitEveryFrameStepReportsClosingWhileActive)
{
    ScopedValue<bool> background(g_processFlags.backgroundExecution, false);
    kernel.AddCallback(Callback);
    kernel.Quit();
    EXPECT_FALSE(kernel.Process());
    EXPECT_FALSE(kernel.Process());
    kernel.SetActive(false);
    // The test for an idle kernel comes before the one for closing. A loop that ends on false
    // therefore does not see the Quit until the kernel is active or background execution is on.
    EXPECT_TRUE(kernel.Process());
    g_processFlags.backgroundExecution = true;
    EXPECT_FALSE(kernel.Process());
    EXPECT_EQ(Joined(), "");
}

TEST_F(FrameTest, CallbacksAreAddedOnceAndRemoved)
{
    kernel.AddCallback(Callback);
    kernel.AddCallback(BackgroundLoad);
    kernel.AddCallback(Callback);
    kernel.AddCallback(nullptr);
    kernel.Process();
    EXPECT_EQ(Joined(), "callback load");
    Record().clear();
    kernel.RemoveCallback(Callback);
    kernel.Process();
    EXPECT_EQ(Joined(), "load");
}

TEST_F(FrameTest, ShutdownReleasesEntitiesThenServicesNewestFirst)
{
    kernel.GetService("FrameService9");
    AddToChain("main", 0, Entity("e1"));
    kernel.GetService("FrameService4");
    Entity("e2");
    // Creation order was service 9, e1, service 4, e2. Both entities go before either service, and
    // the services go in reverse.
    kernel.Shutdown();
    EXPECT_EQ(Joined(), "~e1 ~e2 ~svc4 ~svc9");
    EXPECT_EQ(Chains().GetCount(), 0u);
    EXPECT_EQ(kernel.GetSystemChain().GetMemberCount(), 0u);
}

TEST_F(FrameTest, TimeStepsFollowTheFrameTimerTheScalesAndTheFixedStep)
{
    g_counter = 1000;
    kernel.GetFrameTimer() = FrameTimer(ReadTestCounter, nullptr, 1000);
    // The two updates read 1000 and 1050. At 1000 ticks a second that is 0.05 s, or 204.8 units of
    // 1/4096 s, cut to 204.
    kernel.GetFrameTimer().Update();
    g_counter += 50;
    kernel.GetFrameTimer().Update();
    EXPECT_FLOAT_EQ(kernel.GetRealTimeStep(), 0.049804688f); // floor(0.05 x 4096) / 4096
    kernel.SetTimeScale(2.0f);
    EXPECT_FLOAT_EQ(kernel.GetTimeScale(), 2.0f);
    EXPECT_FLOAT_EQ(kernel.GetTimeStep(), 2.0f * 0.049804688f);
    // One frame in the average window of 32: floor(50 x 4096 / (1000 x 32)) / 4096 s.
    EXPECT_FLOAT_EQ(kernel.GetFrameRate(), 4096.0f / 6.0f);

    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 1.0f;
    // The time scale is still 2 here, so a result of 1 shows that the fixed step is not scaled.
    EXPECT_FLOAT_EQ(kernel.GetTimeStep(), 1.0f);
    EXPECT_FLOAT_EQ(kernel.GetRealTimeStep(), 1.0f);
}

TEST_F(FrameTest, FrameRateIsZeroBeforeAnyFrame)
{
    EXPECT_FLOAT_EQ(kernel.GetFrameRate(), 0.0f);
    EXPECT_FLOAT_EQ(kernel.fixedStep, 0.05f);
    EXPECT_FALSE(kernel.fixedStepEnabled);
}
