// The logic-node framework: the seventeen operations' edge cases, the class
// registry and the owner's steps, on nodes registered in a private object
// registry.

#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVLogicNode.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts its steps and resets; answers GetUnit with a set unit id.
class CountingNode final : public MRVLOGICNODE
{
public:
    // The count comes before the base call, and the base call must stay: a parent's base step is
    // what reaches its children, so their counters would remain at 0 without it.
    int32_t Process() override
    {
        ++steps;
        return MRVLOGICNODE::Process();
    }
    // Like Process, this passes on to the base so that a reset of the root arrives at the children
    // below it.
    void Reset() override
    {
        ++resets;
        MRVLOGICNODE::Reset();
    }
    // A null unit answers false and leaves out untouched; a test gives a node a unit by assigning
    // the field directly.
    bool GetUnit(ZPUID& out) const override
    {
        if (unit.IsNull())
            return false;
        out = unit;
        return true;
    }
    int steps = 0;
    int resets = 0;
    ZPUID unit;
};

class RecordedText final : public LogicDebugTextSink
{
public:
    // Joins position, colour and text into one string, so a single vector comparison checks what
    // was drawn, where and in which order. The colour is unsigned: 0xFFFFFFFF is recorded as
    // 4294967295.
    void Print(int32_t x, int32_t y, uint32_t colour, const char* text) override
    {
        lines.push_back(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(colour) + " " + text);
    }
    std::vector<std::string> lines;
};

class LogicNodes : public ::testing::Test
{
protected:
    // Member order matters here. Members are destroyed in reverse, so owner goes first, while the
    // private registry is still alive and installed as the global one. Moving owner above these
    // lines would let it outlive the registry its nodes are registered in.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ScopedGlobal<ZP_CPU> noKernel{g_kernel, nullptr};
    GMMRVLOGIC owner;

    // The root is created here, after the fixture's members, so that it registers in the private
    // registry. It is a CountingNode, which lets a test count steps below it through the same base
    // calls.
    void SetUp() override { owner.SetRoot(new CountingNode()); }
    MRVLOGICNODE& Root() { return *owner.GetRoot(); }
    // Builds the node by hand instead of through owner.AddNode, because the tests need a
    // CountingNode; name and owner therefore have to be set here. The parent keeps the child by
    // id, and the returned pointer is good only until that node is removed.
    CountingNode* Add(MRVLOGICNODE& parent, const char* name = "child")
    {
        auto* node = new CountingNode();
        node->name = name;
        node->owner = &owner;
        EXPECT_TRUE(parent.AddChild(node->id));
        return node;
    }
};

TEST_F(LogicNodes, DeferredRemovalLeavesTheChildCountedUntilTheNextStep)
{
    CountingNode* a = Add(Root());
    a->Finish();
    CountingNode* b = Add(Root());
    b->Finish();
    // Copied now because the owner's step below releases b, after which b->id may not be read.
    const ZPUID bId = b->id;
    EXPECT_TRUE(Root().AreChildrenFinished());
    EXPECT_TRUE(owner.RemoveNode(bId, true));
    // Still listed and flagged dead: no longer counted as finished.
    EXPECT_EQ(Root().children.GetCount(), 2u);
    EXPECT_EQ(b->dead, 1);
    // Both children had finished, yet the answer turns false: a dead child still in the list does
    // not pass for a finished one.
    EXPECT_FALSE(Root().AreChildrenFinished());
    const int before = a->steps;
    // One step does two things: it takes b out of the list, going from 2 entries to 1, and it
    // still steps a once.
    EXPECT_EQ(owner.Process(), 0);
    EXPECT_EQ(Root().children.GetCount(), 1u);
    EXPECT_FALSE(registry.IsValid(bId));
    EXPECT_EQ(a->steps, before + 1);
    EXPECT_TRUE(Root().AreChildrenFinished());
}

// The outcome depends on who is asked as well as on the deferred flag, so the table crosses the
// two. Each row builds a fresh chain of child, grandchild and great-grandchild under the root.
TEST_F(LogicNodes, RemovalAnswersByWhereTheTargetStands)
{
    struct Case
    {
        const char* name;
        bool deferred;
        bool asksOwnId;      // the grandchild is asked to remove itself
        bool deletedAtOnce;  // the grandchild's id is released now
        bool flaggedDead;
    };
    const Case cases[] = {
        {"own id, immediate: only flagged", false, true, false, true},
        {"own id, deferred: only flagged", true, true, false, true},
        {"grandchild through its parent, immediate", false, false, true, false},
        {"grandchild through its parent, deferred", true, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingNode* child = Add(Root());
        CountingNode* grandchild = Add(*child);
        Add(*grandchild, "great");
        // Both ids are taken before the removal, since an immediate one frees the grandchild and
        // the node below it.
        const ZPUID id = grandchild->id;
        const ZPUID greatId = grandchild->children[0];
        // Asked about its own id, the grandchild is only flagged, even with deferred false. Asked
        // of the root, the same id is found two levels down and an immediate request deletes it on
        // the spot.
        const bool removed = c.asksOwnId ? grandchild->RemoveNode(id, c.deferred) : Root().RemoveNode(id, c.deferred);
        EXPECT_TRUE(removed);
        EXPECT_EQ(registry.IsValid(id), !c.deletedAtOnce);
        // A deleted node takes its subtree with it.
        EXPECT_EQ(registry.IsValid(greatId), !c.deletedAtOnce);
        // The grandchild may be read only if it still exists; after an immediate deletion the
        // pointer dangles.
        if (!c.deletedAtOnce)
        {
            EXPECT_EQ(grandchild->dead != 0, c.flaggedDead);
        }
        EXPECT_EQ(child->children.GetCount(), c.deletedAtOnce ? 0u : 1u);
        // Empties the tree between rows, including a grandchild that was merely flagged, so the
        // next row starts from a bare root.
        Root().RemoveAllChildren();
        EXPECT_TRUE(Root().children.IsEmpty());
    }
    ZPUID stranger;
    EXPECT_FALSE(Root().RemoveNode(stranger, false));
}

TEST_F(LogicNodes, FindNodeLooksAtLiveDirectChildrenByNameAndUnit)
{
    // Two children share one name on purpose: without a unit the first in the list wins, and with
    // a unit the second can be picked.
    CountingNode* walker = Add(Root(), "MRVLOGICNODE_GOTO");
    CountingNode* other = Add(Root(), "MRVLOGICNODE_GOTO");
    Add(*walker, "deep");
    CountingNode* gone = Add(Root(), "gone");
    // Deferred, so the node is still in the child list when the searches run and has to be passed
    // over because of its flag.
    ASSERT_TRUE(Root().RemoveNode(gone->id, true));
    walker->unit = ZPUID(1, 2, 3, 4);
    other->unit = ZPUID(1, 2, 3, 5);
    Add(Root(), "");
    struct Case
    {
        const char* text;
        const ZPUID* unit;
        const MRVLOGICNODE* found; // null: none
    };
    // The table stores pointers to these ids, so they need named objects that live as long as the
    // table.
    const ZPUID otherUnit = other->unit;
    const ZPUID nobody(9, 9, 9, 9);
    const Case cases[] = {
        {"mrvlogicnode_goto", nullptr, walker}, // case does not matter; first in list order
        {"MRVLOGICNODE_GOTO", &otherUnit, other},
        {"MRVLOGICNODE_GOTO", &nobody, nullptr},
        {"deep", nullptr, nullptr}, // a grandchild is not searched
        {"gone", nullptr, nullptr}, // a dead child is not found
        {"child", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        ZPUID out;
        // A null unit means the name alone decides. When nothing matches, out is not examined.
        EXPECT_EQ(Root().FindNode(c.text, &out, c.unit), c.found != nullptr);
        if (c.found)
        {
            EXPECT_EQ(out, c.found->id);
        }
    }
    // A null text finds the child whose name is empty, and nothing else does.
    ZPUID empty;
    EXPECT_TRUE(Root().FindNode(nullptr, &empty, nullptr));
    EXPECT_TRUE(MRVLOGICNODE::FromId(empty)->name.IsEmpty());
    // Both the result pointer and the unit may be null, for a caller that wants just a yes or no.
    EXPECT_TRUE(Root().FindNode("", nullptr, nullptr));
}

TEST_F(LogicNodes, AddChildKeepsOneEntryPerIdAndRefusesInvalidIds)
{
    EXPECT_TRUE(Root().AreChildrenFinished()); // no children
    CountingNode* a = Add(Root());
    // Adding a child twice succeeds, but the list keeps its single entry; callers cannot tell from
    // the result whether the id was new.
    EXPECT_TRUE(Root().AddChild(a->id));
    EXPECT_EQ(Root().children.GetCount(), 1u);
    EXPECT_FALSE(Root().AddChild(ZPUID()));
    auto* stale = new CountingNode();
    // Saved before the delete, giving an id that is well formed but no longer registered. It must
    // be refused just like the default id above.
    const ZPUID staleId = stale->id;
    delete stale;
    EXPECT_FALSE(Root().AddChild(staleId));
    EXPECT_EQ(Root().children.GetCount(), 1u);
}

TEST_F(LogicNodes, HasStateSearchesTheLiveSubtree)
{
    CountingNode* child = Add(Root());
    CountingNode* grandchild = Add(*child);
    grandchild->state = MRV_LOGIC_FAILED;
    EXPECT_TRUE(Root().HasState(MRV_LOGIC_FAILED));
    EXPECT_TRUE(Root().HasState(MRV_LOGIC_NEW)); // its own state
    EXPECT_FALSE(Root().HasState(MRV_LOGIC_FINISHED));
    // Flags the child, not the failed grandchild. The search does not go below a dead node, so the
    // FAILED state disappears from the root's view although the grandchild itself is alive.
    ASSERT_TRUE(child->RemoveNode(child->id, true));
    EXPECT_FALSE(Root().HasState(MRV_LOGIC_FAILED));
}

TEST_F(LogicNodes, ProcessAndResetSkipDeadChildren)
{
    CountingNode* alive = Add(Root());
    CountingNode* dead = Add(Root());
    // The flag is set directly rather than through RemoveNode, so the test is about skipping a
    // dead child and not about removing it.
    dead->dead = 1;
    Root().Process();
    Root().Reset();
    EXPECT_EQ(alive->steps, 1);
    EXPECT_EQ(alive->resets, 1);
    EXPECT_EQ(dead->steps, 0);
    EXPECT_EQ(dead->resets, 0);
}

TEST_F(LogicNodes, TheRegistryHoldsTheTwentyTwoClassesInRegistrationOrder)
{
    CDynamicArray<CString> names;
    GetLogicNodeClassNames(names);
    // The order is part of the check: a class registered in another place fails the comparison
    // even when the set of names is unchanged.
    const std::vector<std::string> wanted = {
        "MRVLOGICNODE_ALLOCRESOURCE", "MRVLOGICNODE_ATTACK", "MRVLOGICNODE_ATTACKTOWN",
        "MRVLOGICNODE_BUILD_TEAM", "MRVLOGICNODE_CAPTUREGUARDNODE", "MRVLOGICNODE_CAST_SIDE_SPELL",
        "MRVLOGICNODE_CREATE_CAPITAL_BUILDING", "MRVLOGICNODE_GOTO", "MRVLOGICNODE_GOTOUNIT",
        "MRVLOGICNODE_HEAL", "MRVLOGICNODE_PROCESS_UNITS", "MRVLOGICNODE_RECRUIT",
        "MRVLOGICNODE_RESEARCH_SPELL", "MRVLOGICNODE_RESUPLY", "MRVLOGICNODE_REVIVE", "MRVLOGICNODE_TAKE",
        "MRVLOGICNODE_UPGRADECAPITAL", "MRVLOGICNODE_GOTONODE", "MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT",
        "MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT", "MRVLOGICNODE_PROCESS_UNITS_ARENA",
        "MRVLOGICNODE_WAIT_FOR_AP_CHANGE"};
    std::vector<std::string> got;
    for (const CString& name : names)
        got.push_back(name.GetText());
    EXPECT_EQ(got, wanted);
    // The list's head is the class registered last.
    ASSERT_NE(GetLogicNodeClassList(), nullptr);
    // The linked list runs opposite to the names above: its head is the last entry of wanted.
    EXPECT_STREQ(GetLogicNodeClassList()->GetName(), "MRVLOGICNODE_WAIT_FOR_AP_CHANGE");
    // Compares pointers, so both spellings must lead to the same class object. An empty or null
    // name gives null.
    EXPECT_EQ(FindLogicNodeClass("mrvlogicnode_heal"), FindLogicNodeClass("MRVLOGICNODE_HEAL"));
    EXPECT_EQ(FindLogicNodeClass(""), nullptr);
    EXPECT_EQ(FindLogicNodeClass(nullptr), nullptr);
}

// Separates the two texts of a node: name takes the registered class name, or "default" when no
// class matches, while typeText keeps the caller's spelling as it was. An unknown class still
// yields a node.
TEST_F(LogicNodes, AddNodeNamesTheNodeByItsClassAndTypesItAsAsked)
{
    struct Case
    {
        const char* asked;
        const char* name;
    };
    const Case cases[] = {
        {"mrvlogicnode_goto", "MRVLOGICNODE_GOTO"}, // the registered spelling
        {"NoSuchTask", "default"},
        {"", "default"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        ZPUID made;
        ASSERT_TRUE(owner.AddNode(Root().id, made, c.asked));
        MRVLOGICNODE* node = MRVLOGICNODE::FromId(made);
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->name.GetText(), c.name);
        EXPECT_STREQ(node->typeText.GetText(), c.asked);
        EXPECT_EQ(node->owner, &owner);
        EXPECT_EQ(node->state, MRV_LOGIC_NEW);
        // The new node is appended, so its index is the last one, count - 1, on each pass of the
        // loop.
        EXPECT_EQ(IndexOfUid(Root().children, made), int(Root().children.GetCount()) - 1);
    }
    ZPUID made;
    EXPECT_FALSE(owner.AddNode(ZPUID(), made, "MRVLOGICNODE_GOTO"));
}

TEST_F(LogicNodes, TheDebugViewDrawsOneIndentedLinePerNode)
{
    RecordedText text;
    ScopedGlobal<LogicDebugTextSink> useText{g_logicDebugText, &text};
    CountingNode* a = Add(Root());
    a->typeText = "A";
    CountingNode* b = Add(*a);
    b->typeText = "B";
    b->dead = 1; // drawn although dead
    CountingNode* c = Add(Root());
    c->typeText = "C";
    owner.DebugRender("demons");
    const std::vector<std::string> wanted = {
        "100 100 4294967295 GMMRVLOGIC Debug Render - 'demons'", "116 120 4294967295 base node",
        "132 140 4294967295 A", "148 160 4294967295 B", "132 180 4294967295 C"};
    EXPECT_EQ(text.lines, wanted);
}

// Without a root, stepping, drawing, removing and adding must all return quietly. The sink is
// installed so that the last check can show that not even the title line was drawn.
TEST_F(LogicNodes, AnOwnerWithoutRootDoesNothing)
{
    GMMRVLOGIC empty;
    RecordedText text;
    ScopedGlobal<LogicDebugTextSink> useText{g_logicDebugText, &text};
    EXPECT_EQ(empty.Process(), 0);
    empty.DebugRender("x");
    EXPECT_FALSE(empty.RemoveNode(ZPUID(1, 2, 3, 4), false));
    ZPUID made;
    EXPECT_FALSE(empty.AddNode(ZPUID(1, 2, 3, 4), made, "MRVLOGICNODE_GOTO"));
    EXPECT_TRUE(text.lines.empty());
}

TEST_F(LogicNodes, ASideTreeHasTheCapitalAndUnitTasksExceptForTheNeutralSide)
{
    EXPECT_EQ(CreateSideLogic("Neutral"), nullptr);
    auto logic = CreateSideLogic("demons");
    ASSERT_NE(logic, nullptr);
    MRVLOGICNODE* root = logic->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name.GetText(), "default");
    ASSERT_EQ(root->children.GetCount(), 2u);
    const char* wanted[] = {"MRVLOGICNODE_UPGRADECAPITAL", "MRVLOGICNODE_PROCESS_UNITS"};
    for (uint32_t i = 0; i < 2; ++i)
    {
        MRVLOGICNODE* child = MRVLOGICNODE::FromId(root->children[i]);
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->name.GetText(), wanted[i]);
        // Unlike nodes made by AddNode, these keep the default typeText; the class shows in name
        // alone.
        EXPECT_STREQ(child->typeText.GetText(), "base node");
        EXPECT_EQ(child->owner, logic.get());
    }
    // Copied while the tree exists, because destroying the logic takes its children with it and
    // the id is then looked up as released.
    const ZPUID first = root->children[0];
    logic.reset();
    EXPECT_FALSE(registry.IsValid(first));
}

} // namespace
