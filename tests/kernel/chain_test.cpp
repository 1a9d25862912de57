/*
 * Tests the kernel's chains: ordered lists of objects that the kernel visits once per frame, held
 * in 32 slots by a manager. ChainMember notes its visits and its destruction in a shared record
 * and then acts out a script, so the tests can remove members or whole chains while the visit is
 * under way and compare the record with the expected order. Other tests cover slots, the
 * membership bits kept in the objects, and the stack that saves and restores which chains are
 * stopped. Members are held by handle, since an object may die before the test looks at it again.
 */
#include "kernel/zp_chains.h"

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace kernel_test;

namespace {

// What a member does when it is processed.
enum class Act
{
    None,
    DestroySelf,
    DestroySelfLater,
    RemoveSelf,
    DestroyNext,
    DestroyChain,
    DestroyAndRecreateChain,
};

struct Script
{
    Script(Act what = Act::None, ZP_CHAIN* on = nullptr, MelHandle whom = MelHandle())
        : act(what), chain(on), other(whom)
    {
    }
    Act act;
    // Needed by RemoveSelf, DestroyChain and DestroyAndRecreateChain, which use it unchecked; the
    // other acts leave it null.
    ZP_CHAIN* chain;
    // The object that DestroyNext destroys; a handle, because its target dies during the test.
    MelHandle other;
};

// A member that records its visits and then does what its script says.
class ChainMember : public ZP_MEL_OBJECT
{
public:
    // Marks the moment the object really dies, which for a deferred destruction is later than the
    // request.
    ~ChainMember() override { Note("~" + name); }
    int32_t Process(int32_t phase) override
    {
        // Noted before the act, because DestroySelf ends the life of this object and its name.
        Note(name + ":" + std::to_string(phase));
        MelHandle self = GetHandle();
        switch (script.act)
        {
        case Act::DestroySelf:
            g_kernel->DestroyObject(self); // nothing of this object is touched after
            return 0;
        case Act::DestroySelfLater:
            // The object lives on past this call, so leaving through the common return is fine
            // here.
            g_kernel->DestroyObjectLater(self);
            break;
        case Act::RemoveSelf:
            script.chain->Remove(self);
            break;
        case Act::DestroyNext:
            g_kernel->DestroyObject(script.other);
            break;
        case Act::DestroyChain:
            g_kernel->GetChainsManager()->DestroyChain(script.chain->GetName());
            break;
        case Act::DestroyAndRecreateChain:
        {
            ZP_CHAINS_MANAGER* chains = g_kernel->GetChainsManager();
            // The name is copied because it is used again after the chain it belongs to has been
            // destroyed.
            std::string chainName = script.chain->GetName();
            chains->DestroyChain(chainName.c_str());
            ZP_CHAIN* fresh = chains->CreateChain(chainName.c_str(), 0);
            // The old chain is still being processed at this point, so a new one must be another
            // object that does not carry the old one's destroyed mark.
            Note(fresh && fresh != script.chain && !fresh->IsDestroyed() ? "fresh" : "same");
            break;
        }
        case Act::None:
            break;
        }
        return 0;
    }

    std::string name;
    Script script;
};

// The name has to match the one that Member passes to CreateObject.
ZP_MEL_REGISTER_CLASS(ChainMember, "ChainMember");

class ChainTest : public KernelTest
{
protected:
    // The object is created by class name, which is what makes the cast right. Name and script are
    // filled in afterwards, so a member must get them before it is processed.
    MelHandle Member(const std::string& name, Script script = {})
    {
        MelHandle handle = kernel.CreateObject("ChainMember");
        auto* member = static_cast<ChainMember*>(kernel.GetObject(handle));
        member->name = name;
        member->script = script;
        return handle;
    }
    ChainMember* Get(const MelHandle& handle) { return static_cast<ChainMember*>(kernel.GetObject(handle)); }
    // A new chain starts disabled, so tests that call kernel.Process() need this to have its
    // members visited.
    ZP_CHAIN* Running(const char* name, uint32_t group = 0)
    {
        ZP_CHAIN* chain = Chains().CreateChain(name, group);
        chain->SetEnabled(true);
        return chain;
    }
};

} // namespace

TEST_F(ChainTest, CreateTwiceGivesTheSameChainCountedOnce)
{
    ZP_CHAIN* a = Chains().CreateChain("A", 0);
    ASSERT_NE(a, nullptr);
    // The name already exists, so the group 7 is ignored and the chain stays in group 0.
    EXPECT_EQ(Chains().CreateChain("A", 7), a);
    EXPECT_EQ(a->GetGroup(), 0u);
    EXPECT_EQ(Chains().GetCount(), 1u);
    EXPECT_EQ(Chains().FindChain("A"), a);
    // Chain names are matched with case.
    EXPECT_EQ(Chains().FindChain("a"), nullptr);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_EQ(Chains().GetChain(0), a);
    // Slots run from 0 to 31, and an index outside them gives null.
    EXPECT_EQ(Chains().GetChain(32), nullptr);
    EXPECT_EQ(Chains().GetChain(-1), nullptr);
}

TEST_F(ChainTest, AllSlotsTakenRefusesAnotherChain)
{
    for (int i = 0; i < 32; ++i)
        ASSERT_NE(Chains().CreateChain(("c" + std::to_string(i)).c_str(), 0), nullptr);
    EXPECT_EQ(Chains().CreateChain("one more", 0), nullptr);
    // DestroyChain returns the number of chains left, and the freed slot can be used again.
    EXPECT_EQ(Chains().DestroyChain("c5"), 31u);
    EXPECT_NE(Chains().CreateChain("one more", 0), nullptr);
}

TEST_F(ChainTest, MembershipMaskHoldsTheBitOfEachChain)
{
    ZP_CHAIN* first = Chains().CreateChain("first", 0);
    Chains().CreateChain("second", 0);
    Chains().CreateChain("third", 0);
    ZP_CHAIN* fourth = Chains().CreateChain("fourth", 0);
    MelHandle m = Member("m");
    EXPECT_TRUE(first->Add(m));
    EXPECT_TRUE(first->Add(m));
    EXPECT_TRUE(fourth->Add(m));
    EXPECT_EQ(first->GetMemberCount(), 1u);
    // The first chain has bit 1 and the fourth has bit 8, which makes 9; adding the same member
    // twice changes neither the count nor the mask.
    EXPECT_EQ(Get(m)->GetChainMask(), 9u);
    EXPECT_EQ(kernel.FindFirstObject("ChainMember").flags, 9u);

    first->Remove(m);
    EXPECT_EQ(Get(m)->GetChainMask(), 8u);
    EXPECT_EQ(first->GetMemberCount(), 0u);
    // A null handle is refused.
    EXPECT_FALSE(first->Add(MelHandle()));
}

TEST_F(ChainTest, AChainCreatedAfterAMoveGetsABitNoOtherChainHolds)
{
    Chains().CreateChain("a", 0);
    ZP_CHAIN* b = Chains().CreateChain("b", 0);
    // Slot 0 is now free, and b sits in slot 1 with bit 2.
    Chains().DestroyChain("a");
    // b moves to slot 31 and the packing leaves slot 1 free while b keeps bit 2.
    Chains().MoveChain("b", 1);
    // x fills slot 0 and c gets slot 1. Taking the bit from the slot number would give c the value
    // 1 << 1 = 2, the bit that b still holds.
    Chains().CreateChain("x", 0);
    ZP_CHAIN* c = Chains().CreateChain("c", 0);
    EXPECT_EQ(Chains().GetChain(1), c);
    EXPECT_EQ(b->GetBit(), 2u);
    EXPECT_NE(c->GetBit(), b->GetBit());

    // Membership stays apart: leaving one chain keeps the other.
    MelHandle m = Member("m");
    b->Add(m);
    c->Add(m);
    // With a shared bit this removal would also wipe out the mark of m's membership in b.
    c->Remove(m);
    EXPECT_EQ(b->GetMemberCount(), 1u);
    EXPECT_EQ(Get(m)->GetChainMask(), b->GetBit());
}

TEST_F(ChainTest, MoveChainPacksTheOthersInTheirOrder)
{
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* name : names)
        Chains().CreateChain(name, 0);
    Chains().DestroyChain("b");

    // Lists the taken slots in ascending order as slot number and name, such as "0a 2c 3d " at
    // this point.
    auto layout = [&] {
        std::string text;
        for (int i = 0; i < 32; ++i)
            if (ZP_CHAIN* chain = Chains().GetChain(i))
                text += std::to_string(i) + chain->GetName() + " ";
        return text;
    };
    // A second argument of 1 puts the chain in slot 31 and packs the others from slot 0 upward; 0
    // puts it in slot 0 and packs the others against slot 31. Both keep the order of the others,
    // and an unknown name moves nothing.
    EXPECT_EQ(Chains().MoveChain("a", 1)->GetName(), std::string("a"));
    EXPECT_EQ(layout(), "0c 1d 31a ");
    Chains().MoveChain("a", 0);
    EXPECT_EQ(layout(), "0a 30c 31d ");
    EXPECT_EQ(Chains().MoveChain("none", 0), nullptr);
    EXPECT_EQ(layout(), "0a 30c 31d ");
}

TEST_F(ChainTest, AStoppedChainYieldsNoMembers)
{
    ZP_CHAIN* chain = Chains().CreateChain("s", 0);
    MelHandle m = Member("m");
    chain->Add(m);
    chain->SetStopped(true);
    // The chain still has its member; being stopped hides it from First and FirstHandle until the
    // flag is cleared.
    EXPECT_EQ(chain->First(), nullptr);
    MelHandle out;
    chain->FirstHandle(out);
    EXPECT_TRUE(out.IsNull());
    chain->SetStopped(false);
    EXPECT_EQ(chain->First(), Get(m));
}

TEST_F(ChainTest, MembersRunInChainOrderAndChainsInSlotOrder)
{
    ZP_CHAIN* one = Running("one");
    ZP_CHAIN* two = Running("two");
    ZP_CHAIN* later = Running("later", 1);
    ZP_CHAIN* idle = Chains().CreateChain("idle", 0);
    // t1 joins before o1 but runs after it, since slot order decides between chains and joining
    // order only within one.
    two->Add(Member("t1"));
    one->Add(Member("o1"));
    one->Add(Member("o2"));
    later->Add(Member("l1"));
    idle->Add(Member("i1"));
    kernel.Process();
    // The number is the phase passed to Process: the chain in group 1 is visited in phase 1. i1 is
    // absent because its chain was not enabled.
    EXPECT_EQ(Joined(), "o1:0 o2:0 t1:0 l1:1");
}

TEST_F(ChainTest, AStaleMemberIsDroppedAndTheRestStillRun)
{
    ZP_CHAIN* chain = Running("main");
    chain->Add(Member("a"));
    MelHandle stale = Member("b");
    chain->Add(stale);
    chain->Add(Member("c"));
    // Released behind the chain's back.
    kernel.GetMel().Release(stale, false);
    // Empties the record so that the comparison below sees only what the frame adds.
    Record().clear();

    kernel.Process();
    EXPECT_EQ(Joined(), "a:0 c:0");
    // The visit itself took the dead handle out, so the count falls from 3 to 2.
    EXPECT_EQ(chain->GetMemberCount(), 2u);
}

TEST_F(ChainTest, MembersMayRemoveOrDestroyThemselvesOrTheNextDuringTheVisit)
{
    ZP_CHAIN* chain = Running("main");
    chain->Add(Member("a"));
    chain->Add(Member("self", {Act::DestroySelf}));
    chain->Add(Member("later", {Act::DestroySelfLater}));
    chain->Add(Member("leave", {Act::RemoveSelf, chain}));
    // Created first so that the killer's script can hold its handle, but added right after the
    // killer so that it is the next to be visited.
    MelHandle victim = Member("victim");
    chain->Add(Member("killer", {Act::DestroyNext, nullptr, victim}));
    chain->Add(victim);
    chain->Add(Member("z"));

    kernel.Process();
    // The victim dies unvisited and z still runs, so the walk must not depend on the next member
    // staying alive. "later" is only marked here and is not yet destroyed.
    EXPECT_EQ(Joined(), "a:0 self:0 ~self later:0 leave:0 killer:0 ~victim z:0");
    Record().clear();
    kernel.Process();
    // The deferred release runs first in the next frame.
    EXPECT_EQ(Joined(), "~later a:0 killer:0 z:0");
    // Of seven members, a, killer and z remain.
    EXPECT_EQ(chain->GetMemberCount(), 3u);
}

TEST_F(ChainTest, AChainDestroyedDuringItsProcessingGoesWhenItEnds)
{
    ZP_CHAIN* chain = Running("doomed");
    MelHandle first = Member("first", {Act::DestroyChain, chain});
    chain->Add(first);
    chain->Add(Member("second"));

    kernel.Process();
    // The second member is not visited, because the first one destroyed the chain they are in.
    EXPECT_EQ(Joined(), "first:0");
    EXPECT_EQ(Chains().GetCount(), 0u);
    EXPECT_EQ(Chains().FindChain("doomed"), nullptr);
    // The member outlives its chain, with the chain's bit cleared from its mask.
    EXPECT_EQ(Get(first)->GetChainMask(), 0u);

    // The name is free again, and none of the old chain's flags or members may show up in the new
    // one.
    ZP_CHAIN* again = Chains().CreateChain("doomed", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->IsStopped());
    EXPECT_FALSE(again->IsDestroyed());
    EXPECT_EQ(again->GetMemberCount(), 0u);
}

TEST_F(ChainTest, AChainRecreatedByItsOwnMemberIsAFreshChain)
{
    ZP_CHAIN* chain = Running("main");
    chain->Add(Member("a", {Act::DestroyAndRecreateChain, chain}));
    chain->Add(Member("b"));
    kernel.Process();
    // b belonged to the old chain and is not visited; the replacement starts with no members.
    EXPECT_EQ(Joined(), "a:0 fresh");
    // The old chain is gone once its processing ends, which leaves the replacement as the single
    // holder of the name.
    EXPECT_EQ(Chains().GetCount(), 1u);
    ZP_CHAIN* fresh = Chains().FindChain("main");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IsDestroyed());
}

TEST_F(ChainTest, DestroyOutsideProcessingRemovesMembersWithoutDestroyingThem)
{
    ZP_CHAIN* chain = Chains().CreateChain("c", 0);
    MelHandle m = Member("m");
    chain->Add(m);
    EXPECT_EQ(Chains().DestroyChain("c"), 0u);
    EXPECT_NE(kernel.GetObject(m), nullptr);
    EXPECT_EQ(Get(m)->GetChainMask(), 0u);
    // An unknown name also returns the number of chains left, so 0 does not tell whether anything
    // was destroyed.
    EXPECT_EQ(Chains().DestroyChain("c"), 0u);
}

TEST_F(ChainTest, DestroyAllOfAChainDestroysItsMembers)
{
    ZP_CHAIN* chain = Chains().CreateChain("c", 0);
    chain->Add(Member("a"));
    chain->Add(Member("b"));
    // Unlike DestroyChain, which lets its members go, this destroys the objects themselves, in
    // chain order.
    chain->DestroyAll();
    EXPECT_EQ(Joined(), "~a ~b");
    EXPECT_EQ(chain->GetMemberCount(), 0u);
    EXPECT_EQ(kernel.GetMel().GetLiveCount(), 0u);
}

TEST_F(ChainTest, PushStopAllPopRestoresTheRunningChains)
{
    ZP_CHAIN* a = Chains().CreateChain("a", 0);
    ZP_CHAIN* b = Chains().CreateChain("b", 0);
    ZP_CHAIN* c = Chains().CreateChain("c", 0);
    // One chain is stopped before the push, so a pop that simply started everything would be
    // caught.
    b->SetStopped(true);
    Chains().PushState();
    Chains().StopAll();
    EXPECT_TRUE(a->IsStopped() && b->IsStopped() && c->IsStopped());
    Chains().PopState();
    EXPECT_FALSE(a->IsStopped());
    EXPECT_TRUE(b->IsStopped());
    EXPECT_FALSE(c->IsStopped());
    EXPECT_EQ(Chains().GetStateDepth(), 0u);
}

TEST_F(ChainTest, StateStackUnderflowAndOverflowAreLogged)
{
    ZP_CHAIN* a = Chains().CreateChain("a", 0);
    // Stopped beforehand so that a pop from the empty stack would show if it changed the chain.
    a->SetStopped(true);
    Chains().PopState();
    EXPECT_TRUE(log.Contains("[EE] ZP_CHAINS_MANAGER::PopState() : no data\r\n"));
    EXPECT_TRUE(a->IsStopped());
    // 32 pushes fill the stack without a complaint; the next one is logged and the depth stays at
    // 32.
    for (int i = 0; i < 32; ++i)
        Chains().PushState();
    EXPECT_FALSE(log.Contains("overflow"));
    Chains().PushState();
    EXPECT_TRUE(log.Contains("[EE] ZP_CHAINS_MANAGER::PushState() : overflow\r\n"));
    EXPECT_EQ(Chains().GetStateDepth(), 32u);
}
