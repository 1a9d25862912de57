/*
 * Exercises the object registry through the kernel: objects are created by registered class name,
 * reached through handles, and released one by one, from a queue on the next frame, or all
 * together. A handle joins a reusable slot with a creation id, so a handle to a released object
 * does not reach the slot's next owner. Services are created on first request and survive an
 * ordinary release. Destructors leave notes that Joined() returns in order, which is how the tests
 * see what was destroyed and when.
 */
#include "kernel/zp_mel.h"
#include "kernel/zp_object_registry.h"

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace kernel_test;

namespace {

class MelEntity : public ZP_MEL_OBJECT
{
public:
    ~MelEntity() override { Note("~entity"); }
};

// Leaves no note when destroyed, so it can fill slots without showing up in Joined().
class MelOther : public ZP_MEL_OBJECT
{
};

// Makes creation fail after the instance exists; the destructor's note then proves that the
// half-made object was destroyed.
class MelRefusing : public ZP_MEL_OBJECT
{
public:
    ~MelRefusing() override { Note("~refusing"); }
    bool Init() override { return false; }
};

// Services named by their creation order for the teardown record.
template <int N>
class MelService : public ZP_MEL_SERVICE
{
public:
    ~MelService() override { Note("~service" + std::to_string(N)); }
    // The test entities carry flags 0. With this nonzero value the services are left standing by
    // DestroyObject and ReleaseUnflagged.
    uint32_t GetFlags() override { return 1; }
};

ZP_MEL_REGISTER_CLASS(MelEntity, "MelEntity");
ZP_MEL_REGISTER_CLASS(MelOther, "MelOther");
ZP_MEL_REGISTER_CLASS(MelRefusing, "MelRefusing");
// The three services share one template but need separate class names; the number in the
// destructor's note tells them apart, with ~service1 standing for MelServiceA.
ZP_MEL_REGISTER_CLASS(MelService<1>, "MelServiceA");
ZP_MEL_REGISTER_CLASS(MelService<2>, "MelServiceB");
ZP_MEL_REGISTER_CLASS(MelService<3>, "MelServiceC");

using MelTest = KernelTest;

} // namespace

// words[0] is the lowest word. Full words are not reset to 0, and once all three are full
// Increment changes nothing, so ids stop being distinct there.
TEST(MelId, IncrementAdvancesTheLowestWordBelowItsMaximum)
{
    const struct
    {
        MelId before;
        MelId after;
    } cases[] = {
        {{{0, 0, 0}}, {{1, 0, 0}}},
        {{{5, 7, 0}}, {{6, 7, 0}}},
        // No carry: the full word stays full, the next one counts.
        {{{0xFFFFFFFFu, 0, 0}}, {{0xFFFFFFFFu, 1, 0}}},
        {{{0xFFFFFFFFu, 0xFFFFFFFFu, 4}}, {{0xFFFFFFFFu, 0xFFFFFFFFu, 5}}},
        {{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}}, {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}}},
    };
    for (const auto& c : cases)
    {
        MelId id = c.before;
        id.Increment();
        EXPECT_TRUE(id == c.after) << c.before.words[0] << "," << c.before.words[1] << "," << c.before.words[2];
    }
}

// Equality needs the same slot and the same id in all its words: a and b differ only in flags (0
// and 9) and are equal, while a change in the slot or in the last id word makes them unequal.
TEST(MelHandle, NullHandleAndEqualityIgnoreTheFlagsWord)
{
    MelHandle null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.slot, 0xFFFFFFFFu);
    EXPECT_EQ(null.melClass, nullptr);
    MelHandle a(MelId{{1, 0, 0}}, 3, nullptr, 0);
    MelHandle b(MelId{{1, 0, 0}}, 3, nullptr, 9);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, MelHandle(MelId{{1, 0, 0}}, 4, nullptr, 0));
    EXPECT_NE(a, MelHandle(MelId{{1, 0, 1}}, 3, nullptr, 0));
}

// Creation ids start at 1 and slots at 0, so the two must not be mixed up. The uid is a second way
// to the same instance, and the first object already brings the table to a full step of capacity.
TEST_F(MelTest, CreatesByClassNameWithCreationIdsSlotsAndObjectIds)
{
    MelHandle first = kernel.CreateObject("MelEntity");
    MelHandle second = kernel.CreateObject("MelOther");
    ASSERT_FALSE(first.IsNull());
    EXPECT_TRUE(first.id == (MelId{{1, 0, 0}}));
    EXPECT_TRUE(second.id == (MelId{{2, 0, 0}}));
    EXPECT_EQ(first.slot, 0u);
    EXPECT_EQ(second.slot, 1u);
    EXPECT_EQ(first.flags, 0u);
    EXPECT_STREQ(first.melClass->GetName(), "MelEntity");

    ZP_MEL_OBJECT* instance = kernel.GetObject(first);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(dynamic_cast<MelEntity*>(instance), nullptr);
    EXPECT_STREQ(instance->GetKind(), "entity");
    EXPECT_EQ(instance->GetUid().kind, MEL_UID_KIND);
    EXPECT_TRUE(kernel.IsObjectValid(instance->GetUid()));
    EXPECT_EQ(instance->GetUid().GetObject(), instance);
    EXPECT_EQ(kernel.GetMel().GetLiveCount(), 2u);
    EXPECT_EQ(kernel.GetMel().GetCapacity(), MEL_TABLE_STEP);
}

TEST_F(MelTest, UnknownClassAndFailedInitGiveTheNullHandleWithTheirLines)
{
    // An unknown name, a null name and a failing Init all end in the null handle, so a caller has
    // one result to test and the log tells the named causes apart.
    EXPECT_TRUE(kernel.CreateObject("NoSuchMelClass").IsNull());
    EXPECT_TRUE(log.Contains("[EE] MEL(): Class not found: NoSuchMelClass\r\n"));
    EXPECT_TRUE(kernel.CreateObject(nullptr).IsNull());

    MelHandle refused = kernel.CreateObject("MelRefusing");
    EXPECT_TRUE(refused.IsNull());
    EXPECT_TRUE(log.Contains("[EE] MEL(): Class initialization error: MelRefusing\r\n"));
    EXPECT_EQ(Joined(), "~refusing");
    EXPECT_EQ(kernel.GetMel().GetLiveCount(), 0u);
    // The failed instance used up its creation id.
    EXPECT_TRUE(kernel.CreateObject("MelOther").id == (MelId{{2, 0, 0}}));
}

// The second object takes over the freed slot, so slot numbers alone cannot tell the two apart.
// The old handle still resolves to null because its creation id is different.
TEST_F(MelTest, AReleasedHandleStaysStaleWhenItsSlotIsReused)
{
    MelHandle old = kernel.CreateObject("MelOther");
    ZPUID oldUid = kernel.GetObject(old)->GetUid();
    kernel.DestroyObject(old);
    EXPECT_EQ(kernel.GetObject(old), nullptr);
    EXPECT_FALSE(kernel.IsObjectValid(oldUid));

    MelHandle reused = kernel.CreateObject("MelOther");
    EXPECT_EQ(reused.slot, old.slot);
    EXPECT_EQ(kernel.GetObject(old), nullptr);
    EXPECT_FALSE(kernel.ObjectExists(old));
    EXPECT_TRUE(kernel.ObjectExists(reused));
    // A handle that names a slot past the table resolves to null too.
    MelHandle far = reused;
    // Only the slot is changed and the id still belongs to a live object. The table has 1024 slots
    // at this point, so index 5000 has to be caught by a range check.
    far.slot = 5000;
    EXPECT_EQ(kernel.GetObject(far), nullptr);
}

TEST_F(MelTest, TheTableGrowsBy1024SlotsWhenFull)
{
    MelHandle last;
    // The first 1024 objects fill slots 0 to 1023; the 1025th finds the table full, doubles it to
    // 2048 and takes slot 1024.
    for (int i = 0; i < 1025; ++i)
        last = kernel.CreateObject("MelOther");
    EXPECT_EQ(last.slot, 1024u);
    EXPECT_EQ(kernel.GetMel().GetCapacity(), 2048u);
    EXPECT_EQ(kernel.GetMel().GetHighestSlot(), 1024u);
    // Releasing the topmost object lowers the highest slot again, here from 1024 to 1023.
    kernel.DestroyObject(last);
    EXPECT_EQ(kernel.GetMel().GetHighestSlot(), 1023u);
}

// FindNextObject takes no class name: it continues the search begun by the last FindFirstObject,
// so the kernel holds the scan position between calls.
TEST_F(MelTest, FindFirstAndFindNextScanTheSlotsOfOneClass)
{
    MelHandle handles[8];
    for (int i = 0; i < 8; ++i)
        handles[i] = kernel.CreateObject(i == 3 || i == 7 ? "MelEntity" : "MelOther");
    MelHandle found = kernel.FindFirstObject("MelEntity");
    EXPECT_EQ(found.slot, 3u);
    EXPECT_EQ(found, handles[3]);
    EXPECT_EQ(kernel.FindNextObject().slot, 7u);
    EXPECT_TRUE(kernel.FindNextObject().IsNull());
    // A finished search stays finished; it does not start over from slot 0.
    EXPECT_TRUE(kernel.FindNextObject().IsNull());
    EXPECT_TRUE(kernel.FindFirstObject("NoSuchMelClass").IsNull());
    // Searching for an unknown class is silent, whereas creating one logs an error.
    EXPECT_FALSE(log.Contains("NoSuchMelClass"));
}

TEST_F(MelTest, ServicesAreReleasedOnlyWithForce)
{
    ZP_MEL_OBJECT* service = kernel.GetService("MelServiceA");
    ASSERT_NE(service, nullptr);
    MelHandle handle = service->GetHandle();
    // Without force the request is ignored and the handle keeps resolving to the same instance.
    kernel.DestroyObject(handle);
    EXPECT_EQ(kernel.GetObject(handle), service);
    kernel.GetMel().Release(handle, true);
    EXPECT_EQ(kernel.GetObject(handle), nullptr);
    EXPECT_EQ(Joined(), "~service1");
}

TEST_F(MelTest, QueuedReleasesWaitForTheNextFrameAndSkipStaleHandles)
{
    MelHandle later = kernel.CreateObject("MelEntity");
    MelHandle gone = kernel.CreateObject("MelOther");
    kernel.DestroyObjectLater(later);
    // This object is queued and then destroyed directly. Its entry remains in the queue, hence the
    // count of 2, and must be skipped when the queue is worked off.
    kernel.GetMel().QueueRelease(gone);
    kernel.DestroyObject(gone);
    EXPECT_NE(kernel.GetObject(later), nullptr);
    EXPECT_EQ(kernel.GetMel().GetQueuedCount(), 2u);

    // One frame empties the queue. The single ~entity note shows that the queued entity was
    // destroyed once.
    EXPECT_TRUE(kernel.Process());
    EXPECT_EQ(kernel.GetObject(later), nullptr);
    EXPECT_EQ(Joined(), "~entity");
    EXPECT_EQ(kernel.GetMel().GetQueuedCount(), 0u);
    EXPECT_EQ(kernel.GetMel().GetLiveCount(), 0u);
}

TEST_F(MelTest, GetServiceCreatesOnceAndFindServiceNeverCreates)
{
    EXPECT_EQ(kernel.FindService("MelServiceB"), nullptr);
    ZP_MEL_OBJECT* first = kernel.GetService("MelServiceB");
    ZP_MEL_OBJECT* second = kernel.GetService("MelServiceB");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(kernel.GetMel().GetLiveCount(), 1u);
    EXPECT_EQ(kernel.FindService("MelServiceB"), first);
    EXPECT_STREQ(first->GetKind(), "service");

    auto* counted = dynamic_cast<ZP_MEL_SERVICE*>(first);
    ASSERT_NE(counted, nullptr);
    // Two GetService calls and a successful FindService leave the count at 1, so it does not
    // measure how often the service was asked for.
    EXPECT_EQ(counted->GetRefCount(), 1);
    // A count of 0 does not destroy the service: it can still be found and remains a member of the
    // system chain.
    kernel.ReleaseService("MelServiceB");
    EXPECT_EQ(counted->GetRefCount(), 0);
    EXPECT_EQ(kernel.FindService("MelServiceB"), first);
    EXPECT_EQ(kernel.GetSystemChain().GetMemberCount(), 1u);
}

TEST_F(MelTest, GetServiceOfAnUnknownClassLogsAndGivesNull)
{
    EXPECT_EQ(kernel.GetService("NoSuchService"), nullptr);
    // The registry's own message comes first, then the kernel's report about the service. They are
    // matched as one text, so the order and the absence of anything between them are checked too.
    EXPECT_TRUE(log.Contains("[EE] MEL(): Class not found: NoSuchService\r\n"
                             "[EE] ERROR: zp_cpu, 690\r\n"
                             "[EE] cant create service:\r\n"
                             "[  ] NoSuchService\r\n"))
        << log.Text();
    // A failed creation must not leave an entry in the system chain.
    EXPECT_EQ(kernel.GetSystemChain().GetMemberCount(), 0u);
}

// Creation order is A, entity, B, C, entity. Both entities still go first, so services outlive
// them, and then the services go in reverse: C, B, A. Afterwards the table itself has no capacity
// left.
TEST_F(MelTest, TeardownReleasesEntitiesFirstThenServicesNewestFirst)
{
    kernel.GetService("MelServiceA");
    kernel.CreateObject("MelEntity");
    kernel.GetService("MelServiceB");
    kernel.GetService("MelServiceC");
    kernel.CreateObject("MelEntity");
    kernel.GetMel().Teardown();
    EXPECT_EQ(Joined(), "~entity ~entity ~service3 ~service2 ~service1");
    EXPECT_EQ(kernel.GetMel().GetLiveCount(), 0u);
    EXPECT_EQ(kernel.GetMel().GetCapacity(), 0u);
}

// Unlike Teardown, this clears the entities and keeps the services usable.
TEST_F(MelTest, ReleaseUnflaggedLeavesTheServices)
{
    kernel.GetService("MelServiceA");
    MelHandle entity = kernel.CreateObject("MelEntity");
    kernel.GetMel().ReleaseUnflagged();
    EXPECT_EQ(kernel.GetObject(entity), nullptr);
    EXPECT_NE(kernel.FindService("MelServiceA"), nullptr);
    EXPECT_EQ(Joined(), "~entity");
}
