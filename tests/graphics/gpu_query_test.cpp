// GPU queries on the null back end: busy queries handed to the busy list and
// polled back into the free pool, the non-waiting result, device loss and
// the queries acquired again after the reset.

#include "graphics/shader_test_support.h"

#include "graphics/zp_gpu_query.h"

using namespace graphics_test;

namespace {

class GpuQueries : public ShaderService
{
protected:
    // The references held here are given back before the base fixture comes down.
    void TearDown() override
    {
        for (GpuQuery* query : made)
            query->Release();
        made.clear();
        ShaderService::TearDown();
    }
    // The fixture owns what this returns. A test must not release such a query itself, since
    // TearDown releases each entry of made once more.
    GpuQuery* Make(int32_t kind)
    {
        made.push_back(GpuQuery::Create(kind));
        return made.back();
    }
    std::vector<GpuQuery*> made;
};

} // namespace

TEST_F(GpuQueries, ASecondIssueOnABusyEventQueryUsesAFreshOneAndThePollFreesTheFirst)
{
    // Three "not yet" answers per query: one is used up by the time the second Issue returns, two
    // more by the first two polls below, and the third poll gets the result.
    Controls()->SetQueryPolls(3);
    GpuQuery* query = Make(GpuQuery::KIND_EVENT);
    IDirect3DQuery9* first = query->GetQuery();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(query->GetState(), GpuQuery::STATE_IDLE);
    query->Issue();
    EXPECT_EQ(query->GetState(), GpuQuery::STATE_ISSUED);
    query->Issue();
    EXPECT_EQ(GpuQuery::BusyCount(GpuQuery::KIND_EVENT), 1u);
    ASSERT_NE(query->GetQuery(), nullptr);
    // The second Issue neither waits nor reuses the pending query: that one goes to the busy list
    // and the object carries on with another.
    EXPECT_NE(query->GetQuery(), first);
    EXPECT_EQ(query->GetState(), GpuQuery::STATE_ISSUED);
    // The first query answers "not yet" twice more, then it is free again.
    GpuQuery::PollBusyQueries();
    EXPECT_EQ(GpuQuery::BusyCount(GpuQuery::KIND_EVENT), 1u);
    GpuQuery::PollBusyQueries();
    GpuQuery::PollBusyQueries();
    EXPECT_EQ(GpuQuery::BusyCount(GpuQuery::KIND_EVENT), 0u);
    EXPECT_EQ(GpuQuery::FreeCount(GpuQuery::KIND_EVENT), 1u);
    // The next object takes it from the pool.
    GpuQuery* second = Make(GpuQuery::KIND_EVENT);
    // The same pointer proves reuse: the pooled query is handed out, not a newly created one.
    EXPECT_EQ(second->GetQuery(), first);
    EXPECT_EQ(GpuQuery::FreeCount(GpuQuery::KIND_EVENT), 0u);
}

TEST_F(GpuQueries, ResultWithADoneFlagDoesNotWaitAndWithoutOneWaits)
{
    Controls()->SetQueryPolls(3);
    GpuQuery* query = Make(GpuQuery::KIND_OCCLUSION);
    // Starts as true, so the false checked below must have been written by GetResult. The flag is
    // set back to true before the next call for the same reason.
    bool done = true;
    EXPECT_EQ(query->GetResult(&done), 0u);
    EXPECT_FALSE(done) << "not issued";
    query->Issue();
    done = true;
    EXPECT_EQ(query->GetResult(&done), 0u);
    EXPECT_FALSE(done);
    EXPECT_EQ(query->GetState(), GpuQuery::STATE_WAITED);
    // Without a flag the call stays until the pending answers are used up, so the state goes from
    // waited to idle in one call.
    query->GetResult(nullptr);
    EXPECT_EQ(query->GetState(), GpuQuery::STATE_IDLE);
    query->Issue();
    Controls()->SetQueryPolls(0);
    GpuQuery* ready = Make(GpuQuery::KIND_EVENT);
    ready->Issue();
    // An event query gives 0 even when finished, so only the flag tells a finished query from a
    // pending one.
    EXPECT_EQ(ready->GetResult(&done), 0u);
    EXPECT_TRUE(done);
    EXPECT_EQ(ready->GetState(), GpuQuery::STATE_IDLE);
}

TEST_F(GpuQueries, AWaitEndsWhenTheDeviceIsLost)
{
    // So many pending answers that the wait has to end through the lost cooperative level, not by
    // reaching the result.
    Controls()->SetQueryPolls(1000000);
    GpuQuery* query = Make(GpuQuery::KIND_EVENT);
    query->Issue();
    Controls()->InjectCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(query->GetResult(nullptr), 0u);
    // Put back so that the teardown meets a working device.
    Controls()->InjectCooperativeLevel(D3D_OK);
}

TEST_F(GpuQueries, KindTwoNeverHoldsAQuery)
{
    GpuQuery* query = Make(GpuQuery::KIND_NONE);
    EXPECT_EQ(query->GetQuery(), nullptr);
    query->Issue();
    EXPECT_EQ(query->GetQuery(), nullptr);
    bool done = true;
    EXPECT_EQ(query->GetResult(&done), 0u);
    EXPECT_FALSE(done);
}

TEST_F(GpuQueries, DeviceLossDropsEveryQueryAndTheResetAcquiresThemAgain)
{
    Controls()->SetQueryPolls(5);
    GpuQuery* occlusion = Make(GpuQuery::KIND_OCCLUSION);
    GpuQuery* event = Make(GpuQuery::KIND_EVENT);
    GpuQuery* none = Make(GpuQuery::KIND_NONE);
    // Issued twice so that the loss meets both places a query can be: one on the busy list and one
    // held by the object.
    event->Issue();
    event->Issue();
    occlusion->Issue();
    ASSERT_EQ(GpuQuery::BusyCount(GpuQuery::KIND_EVENT), 1u);
    GpuQuery::DeviceLost();
    for (GpuQuery* query : made)
        EXPECT_EQ(query->GetQuery(), nullptr);
    EXPECT_EQ(GpuQuery::BusyCount(GpuQuery::KIND_EVENT), 0u);
    EXPECT_EQ(event->GetKind(), GpuQuery::KIND_EVENT);
    // A real reset through the service.
    event->Issue();
    // The next Process finds a device that is ready to be reset and goes through the reset, which
    // gives the live objects their queries again.
    Controls()->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    graphics->Process(1);
    EXPECT_NE(occlusion->GetQuery(), nullptr);
    EXPECT_NE(event->GetQuery(), nullptr);
    EXPECT_EQ(none->GetQuery(), nullptr);
    // This includes the event object, which was issued while it held no query: that issue must not
    // leave it marked as issued.
    for (GpuQuery* query : made)
        EXPECT_EQ(query->GetState(), GpuQuery::STATE_IDLE);
    // The query dropped from the busy list is not made again; only the live objects get one.
    EXPECT_EQ(GpuQuery::FreeCount(GpuQuery::KIND_EVENT), 0u);
    EXPECT_EQ(GpuQuery::BusyCount(GpuQuery::KIND_OCCLUSION), 0u);
}

TEST_F(GpuQueries, ReleasedObjectsLeaveTheLiveListByTheLastTakingTheirPlace)
{
    uint32_t before = GpuQuery::LiveCount();
    // Made without Make because the test releases it itself; in made it would be released twice.
    GpuQuery* a = GpuQuery::Create(GpuQuery::KIND_EVENT);
    GpuQuery* b = Make(GpuQuery::KIND_EVENT);
    GpuQuery* c = Make(GpuQuery::KIND_OCCLUSION);
    EXPECT_EQ(GpuQuery::LiveCount(), before + 3);
    // The first of the three goes, so the order a, b, c becomes c, b. A wrong move would lose c or
    // keep the dead entry, and the loss and acquire below would show it.
    a->Release();
    EXPECT_EQ(GpuQuery::LiveCount(), before + 2);
    // Both remaining objects still get their queries back after a loss.
    GpuQuery::DeviceLost();
    GpuQuery::AcquireAll();
    EXPECT_NE(b->GetQuery(), nullptr);
    EXPECT_NE(c->GetQuery(), nullptr);
}
