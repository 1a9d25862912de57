/*
 * Checks what the array's editing calls do to contents and order, together with the owning pointer
 * table, the reference count and the id type that are used with it. Array cases compare the result
 * with a plain vector, and storage is looked at where a call should free or keep it. Arguments
 * that lie inside the array being changed get special attention, since a reallocation or shift can
 * pull them away during the call. Destruction is observed through a counter and a flag that
 * outlive the objects.
 */
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Fills the array in one call from a pointer range. An empty vector gives two equal pointers,
// which leaves the array empty.
CDynamicArray<int> Ints(const std::vector<int>& values)
{
    CDynamicArray<int> a;
    a.AssignRange(values.data(), values.data() + values.size());
    return a;
}

std::vector<int> ArrayItems(const CDynamicArray<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

struct Node
{
    // Kept across tests in the process, so a test that reads it sets it to 0 first.
    static int destroyed;
    virtual ~Node() { ++destroyed; }
};
int Node::destroyed = 0;

struct Counted : RefCounted
{
    // Points at a variable of the test, which has to outlive the object because the destructor
    // writes to it.
    bool* gone;
    explicit Counted(bool* flag) : gone(flag) {}
    ~Counted() override { *gone = true; }
};

} // namespace

// RemoveDuplicates keeps the first of equal values and their order: 3 1 3 2 1 becomes 3 1 2.
// RemoveValue takes out each match, and a value that is not there changes nothing.
TEST(DynamicArray, RemoveDuplicatesAndRemoveValue)
{
    struct Case
    {
        std::vector<int> input;
        std::vector<int> unique;
        int value;
        std::vector<int> withoutValue;
    };
    const std::vector<Case> cases = {
        {{5, 5, 7, 5, 7}, {5, 7}, 5, {7, 7}},
        {{1, 2, 3}, {1, 2, 3}, 2, {1, 3}},
        {{3, 1, 3, 2, 1}, {3, 1, 2}, 4, {3, 1, 3, 2, 1}},
        {{9, 9, 9}, {9}, 9, {}},
        {{}, {}, 1, {}},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<int> a = Ints(c.input);
        a.RemoveDuplicates();
        EXPECT_EQ(ArrayItems(a), c.unique);
        CDynamicArray<int> b = Ints(c.input);
        b.RemoveValue(c.value);
        EXPECT_EQ(ArrayItems(b), c.withoutValue);
        // When nothing remains, the storage must be gone too, not just the count at 0.
        if (c.withoutValue.empty())
        {
            EXPECT_EQ(b.GetData(), nullptr);
        }
    }

    CDynamicArray<CString> names;
    for (const char* n : {"a", "b", "a", "c", "b"})
        names.Add(CString(n));
    names.RemoveDuplicates();
    ASSERT_EQ(names.GetCount(), 3u);
    EXPECT_STREQ(names[2].GetPointer(), "c");
    // The value passed is an element that the removal itself overwrites.
    names.RemoveValue(names[0]);
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_STREQ(names[0].GetPointer(), "b");
    EXPECT_STREQ(names[1].GetPointer(), "c");
}

TEST(DynamicArray, Find)
{
    CDynamicArray<int> a = Ints({4, 8, 8, 15});
    // The first match counts: 8 stands at positions 1 and 2, and 1 is returned. A miss gives -1.
    EXPECT_EQ(a.Find(4), 0);
    EXPECT_EQ(a.Find(8), 1);
    EXPECT_EQ(a.Find(15), 3);
    EXPECT_EQ(a.Find(16), -1);
    EXPECT_EQ(CDynamicArray<int>().Find(0), -1);
}

// A copy takes over the mode of its source as well as the elements: the growable source makes it
// growable, and the fixed one turns it back and leaves exactly 3 slots.
TEST(DynamicArray, CopyAssignment)
{
    CDynamicArray<int> growable;
    growable.Reserve(10);
    growable.Add(1);
    growable.Add(2);
    CDynamicArray<int> copy = Ints({9, 9, 9, 9});
    copy = growable;
    EXPECT_TRUE(copy.IsGrowable());
    EXPECT_GE(copy.GetCapacity(), growable.GetCapacity());
    EXPECT_EQ(ArrayItems(copy), (std::vector<int>{1, 2}));
    EXPECT_NE(copy.GetData(), growable.GetData());

    CDynamicArray<int> fixed = Ints({3, 4, 5});
    copy = fixed;
    EXPECT_FALSE(copy.IsGrowable());
    EXPECT_EQ(copy.GetCapacity(), 3u);
    EXPECT_EQ(ArrayItems(copy), (std::vector<int>{3, 4, 5}));

    const int* data = copy.GetData();
    CDynamicArray<int>& alias = copy;
    // Assigning an array to itself has to leave the block in place; freeing the target first would
    // destroy the source.
    copy = alias;
    EXPECT_EQ(copy.GetData(), data);
    EXPECT_EQ(ArrayItems(copy), (std::vector<int>{3, 4, 5}));

    CDynamicArray<int> empty;
    copy = empty;
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetCount(), 0u);
}

TEST(DynamicArray, OwnElementsAsArgumentsSurviveReallocation)
{
    CDynamicArray<CString> names;
    names.Add(CString("first"));
    // The argument refers to a slot of the same array, and several of these calls move the
    // storage, so the value has to be secured before the old block goes.
    for (int i = 0; i < 5; ++i)
        names.Add(names[0]);
    ASSERT_EQ(names.GetCount(), 6u);
    EXPECT_STREQ(names[5].GetPointer(), "first");

    CDynamicArray<int> a = Ints({1, 2, 3});
    // The source grows along with the target, so the number of elements to copy must be fixed at
    // the start: three, giving six.
    a.Append(a);
    EXPECT_EQ(ArrayItems(a), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // The range covers positions 2 to 4 of 1 2 3 1 2 3, that is 3 1 2, and is moved to the front
    // of its own array.
    a.AssignRange(a.GetData() + 2, a.GetData() + 5);
    EXPECT_EQ(ArrayItems(a), (std::vector<int>{3, 1, 2}));

    CDynamicArray<CString> more;
    more.Append(names);
    more.Append(more);
    EXPECT_EQ(more.GetCount(), 12u);
    EXPECT_STREQ(more[11].GetPointer(), "first");
}

TEST(DynamicArray, AssignRangeOfNothingEmptiesTheArray)
{
    CDynamicArray<int> a = Ints({1, 2});
    int values[] = {5, 6};
    a.AssignRange(values + 1, values + 1);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);
    // A range whose end lies before its start counts as empty, just like two equal pointers.
    a.AssignRange(values + 2, values);
    EXPECT_EQ(a.GetCount(), 0u);
}

TEST(OwningPtrArray, RemoveMovesTheLastEntryIntoThePlace)
{
    Node::destroyed = 0;
    OwningPtrArray<Node> table;
    Node* nodes[4];
    for (Node*& n : nodes)
    {
        n = new Node;
        table.AppendPtr(n);
    }
    ASSERT_EQ(table.GetCount(), 4u);

    // The removed node is deleted and the last entry, nodes[3], takes position 1. Order is not
    // kept, so a position noted earlier may name another node afterwards.
    EXPECT_TRUE(table.PointerArrayRemove(nodes[1]));
    EXPECT_EQ(Node::destroyed, 1);
    ASSERT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(table[0], nodes[0]);
    EXPECT_EQ(table[1], nodes[3]);
    EXPECT_EQ(table[2], nodes[2]);
    EXPECT_EQ(table[3], nullptr);

    // Lives on the stack and is not in the table, so a failed removal must not delete it.
    Node outsider;
    EXPECT_FALSE(table.PointerArrayRemove(&outsider));
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(Node::destroyed, 1);

    // This node is the last entry itself, so there is nothing to move into its place.
    EXPECT_TRUE(table.PointerArrayRemove(nodes[2]));
    EXPECT_EQ(table.GetCount(), 2u);
    table.RemoveAll();
    EXPECT_EQ(table.GetCount(), 0u);
    // Two removals and the two nodes cleared by RemoveAll make four; the outsider is still alive.
    EXPECT_EQ(Node::destroyed, 4);
    table.AppendPtr(new Node);
}

TEST(RefCounted, TheReleaseFromOneDestroys)
{
    bool gone = false;
    auto* object = new Counted(&gone);
    // The object starts with one reference, so this makes two and two releases are needed. After
    // the second one the pointer must not be used, which is why the flag is read instead.
    object->AddRef();
    EXPECT_EQ(object->GetRefCount(), 2u);
    object->Release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
    EXPECT_TRUE(gone);
}

TEST(ZpUid, NullValueAndComparisons)
{
    ZPUID none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(none.kind, 0xFFFFFFFFu);
    EXPECT_EQ(none.slot, 0xFFFFFFFFu);
    const ZPUID id(0x4C, 0x1000, 7, 3);
    EXPECT_FALSE(id.IsNull());
    // Each entry differs from the id in a single field, so a comparison that skips one of the four
    // is caught.
    const ZPUID differing[] = {
        {0x4D, 0x1000, 7, 3},
        {0x4C, 0x1001, 7, 3},
        {0x4C, 0x1000, 8, 3},
        {0x4C, 0x1000, 7, 4},
    };
    for (const ZPUID& other : differing)
    {
        EXPECT_TRUE(id != other);
        EXPECT_FALSE(id == other);
    }
    ZPUID same = id;
    EXPECT_TRUE(same == id);
    EXPECT_FALSE(same != id);

    ZPUID a(1, 1, 1, 1), b(2, 2, 2, 2);
    SwapUid(a, b);
    EXPECT_EQ(a, ZPUID(2, 2, 2, 2));
    EXPECT_EQ(b, ZPUID(1, 1, 1, 1));
}

TEST(ZpUid, IndexOfUidAndFindUid)
{
    CDynamicArray<ZPUID> ids;
    ids.Add(ZPUID(1, 2, 3, 0));
    ids.Add(ZPUID(1, 2, 4, 1));
    ids.Add(ZPUID(1, 2, 4, 1));
    // Entries 1 and 2 are equal, and the lower index is returned. The next id matches entry 0 in
    // all but the last field and is not found.
    EXPECT_EQ(IndexOfUid(ids, ZPUID(1, 2, 4, 1)), 1);
    EXPECT_EQ(IndexOfUid(ids, ZPUID(1, 2, 3, 1)), -1);
    EXPECT_EQ(IndexOfUid(ids, ZPUID()), -1);
    EXPECT_EQ(IndexOfUid(CDynamicArray<ZPUID>(), ZPUID()), -1);

    const ZPUID* first = ids.begin();
    const ZPUID* last = ids.end();
    EXPECT_EQ(FindUid(first, last, ZPUID(1, 2, 4, 1)), first + 1);
    // A miss returns the end of the range, not null. In the last check the range is empty, so the
    // entry at its start is not looked at although it would match.
    EXPECT_EQ(FindUid(first, last, ZPUID(9, 9, 9, 9)), last);
    EXPECT_EQ(FindUid(first, first, ZPUID(1, 2, 3, 0)), first);
}
