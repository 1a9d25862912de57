/*
 * Pins down how the dynamic array manages its storage: when it reallocates, how much it asks for,
 * and what a slot holds when it comes into view. The array has two modes. A non-growable one grows
 * by half, gives storage back when its size is reduced, and shows default values in new slots;
 * Reserve turns it into a growable one, which keeps its storage and the old contents of dropped
 * slots. The tests watch this through capacity, data pointers, string share counts and a type that
 * counts its live instances.
 */
#include "kernel/zp_array.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Counts live instances so tests can see every slot constructed and destroyed.
struct Tracked
{
    // Shared by all instances, so a test must start and end with it at zero.
    static int live;
    // A value other than zero tells a constructed slot from memory that was merely cleared.
    int value = -5;
    Tracked() { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    // Assignment leaves the counter alone, because both objects are alive already.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// Builds the array in either mode. Reserve(0) would leave an empty array non-growable, hence the
// minimum of 1. With the exact count reserved, the growable array comes out full: three values,
// capacity 3.
CDynamicArray<int> Ints(std::initializer_list<int> values, bool growable)
{
    CDynamicArray<int> a;
    if (growable)
        a.Reserve(uint32_t(values.size()) ? uint32_t(values.size()) : 1);
    for (int v : values)
        a.Add(v);
    return a;
}

// Copies the counted elements only, so slots beyond the count do not enter a comparison.
std::vector<int> Items(const CDynamicArray<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

} // namespace

TEST(DynamicArray, EmptyArrayIsAllZero)
{
    CDynamicArray<CString> a;
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_FALSE(a.IsGrowable());
    EXPECT_EQ(a.GetCapacity(), 0u);
}

TEST(DynamicArray, NonGrowableArrayGrowsByHalfItsStorageAndShrinksExactly)
{
    CDynamicArray<int> a;
    // count after each Add -> storage slots
    const uint32_t expected[] = {1, 2, 3, 4, 6, 6, 9, 9, 9, 13};
    for (uint32_t n = 1; n <= 10; ++n)
    {
        const uint32_t before = a.GetCapacity();
        const int* data = a.GetData();
        a.Add(int(n) * 10);
        EXPECT_EQ(a.GetCapacity(), expected[n - 1]) << n;
        // Storage that already had room for element n must not move, so pointers into it stay good
        // across such an Add.
        if (before >= n)
        {
            EXPECT_EQ(a.GetData(), data) << n;
        }
        EXPECT_FALSE(a.IsGrowable());
    }
    EXPECT_EQ(Items(a), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    // Removing keeps the storage; growing again within it brings default
    // values, never the removed ones.
    const int* data = a.GetData();
    a.RemoveAt(9);
    a.RemoveAt(8);
    a.SetSize(10);
    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a[8], 0);
    EXPECT_EQ(a[9], 0);

    // SetSize cuts the storage to exactly 2 slots, whereas the RemoveAt calls above left it alone.
    // Size 0 gives it up altogether.
    a.SetSize(2);
    EXPECT_EQ(a.GetCapacity(), 2u);
    EXPECT_EQ(Items(a), (std::vector<int>{10, 20}));
    a.SetSize(2);
    EXPECT_EQ(a.GetCapacity(), 2u);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCapacity(), 0u);
}

TEST(DynamicArray, NonGrowableArrayOfStringsShrinksAndRegrowsWithFreshSlots)
{
    CString text("kept");
    CDynamicArray<CString> a;
    for (int i = 0; i < 5; ++i)
        a.Add(text);
    // One share for the local variable and one for each of the five slots. The later counts work
    // the same way: 1 + 3 after the cut, then 1 + 2 once the vacated slot is renewed.
    EXPECT_EQ(text.GetShareCount(), 6);
    // Shrinking a non-growable array destroys the slots it drops.
    a.SetSize(3);
    EXPECT_EQ(text.GetShareCount(), 4);
    EXPECT_EQ(a.GetCapacity(), 3u);
    a.RemoveAt(2);
    // The vacated slot keeps its string until the array grows over it.
    EXPECT_EQ(text.GetShareCount(), 4);
    EXPECT_EQ(a.AddNew().GetPointer(), nullptr);
    EXPECT_EQ(text.GetShareCount(), 3);
    EXPECT_FALSE(a.IsGrowable());
}

// When full, the new capacity is the old one plus the count asked for: 1 + 2 = 3, 3 + 4 = 7, 7 + 8
// = 15. A large jump therefore takes more than it needs, as 9 + 30 = 39 shows.
TEST(DynamicArray, GrowableArrayGrowsByCapacityPlusRequestedCount)
{
    CDynamicArray<int> a;
    a.Reserve(1);
    // count after each Add -> capacity
    const uint32_t expected[] = {1, 3, 3, 7, 7, 7, 7, 15, 15};
    for (uint32_t i = 0; i < 9; ++i)
    {
        a.Add(int(i));
        EXPECT_EQ(a.GetCapacity(), expected[i]) << "count " << i + 1;
    }
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    CDynamicArray<int> b;
    b.Reserve(4);
    b.SetSize(4);
    b.SetSize(5);
    EXPECT_EQ(b.GetCapacity(), 9u);
    b.SetSize(30);
    EXPECT_EQ(b.GetCapacity(), 39u);
}

TEST(DynamicArray, ShrinkingAGrowableArrayKeepsStorageAndSlotValues)
{
    CDynamicArray<int> a = Ints({1, 2, 3}, true);
    const int* data = a.GetData();
    a.SetSize(2);
    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a.GetCapacity(), 3u);
    a.SetSize(3);
    // The old 3 is back, not a default: growing within the storage of a growable array does not
    // clear the slot.
    EXPECT_EQ(a[2], 3);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), data);
    EXPECT_TRUE(a.IsGrowable());
}

// A request that is not zero makes the array growable. On 30 non-growable elements, a request of
// 10 is below the count and doubles the storage to 60, while 30 and 31 are taken as they are. A
// growable array ignores requests it already satisfies, so 8 stays 8 when asked for 4. Count and
// contents must survive in each case.
TEST(DynamicArray, ReserveRules)
{
    struct Case
    {
        uint32_t count;
        bool growable;     // made growable with Reserve(count) first
        uint32_t request;
        uint32_t capacity; // after the request
        bool growableAfter;
    };
    const Case cases[] = {
        {30, false, 10, 60, true},
        {30, false, 0, 30, false},
        {30, false, 30, 30, true},
        {30, false, 31, 31, true},
        {0, false, 5, 5, true},
        {0, false, 0, 0, false},
        {8, true, 4, 8, true},
        {8, true, 8, 8, true},
        {8, true, 20, 20, true},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<int> a;
        if (c.growable)
            a.Reserve(c.count);
        a.SetSize(c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            a[i] = int(i) + 100;
        a.Reserve(c.request);
        EXPECT_EQ(a.GetCapacity(), c.capacity) << c.count << " reserve " << c.request;
        EXPECT_EQ(a.IsGrowable(), c.growableAfter) << c.count << " reserve " << c.request;
        ASSERT_EQ(a.GetCount(), c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(a[i], int(i) + 100);
    }
}

TEST(DynamicArray, RemovingTheLastElement)
{
    CDynamicArray<CString> fixed;
    fixed.Add(CString("only"));
    fixed.RemoveAt(0);
    // Taking out the only element frees the storage of a non-growable array; the growable one
    // below keeps its block.
    EXPECT_EQ(fixed.GetData(), nullptr);
    EXPECT_EQ(fixed.GetCapacity(), 0u);

    CDynamicArray<CString> growable;
    growable.Reserve(2);
    growable.Add(CString("only"));
    const CString* data = growable.GetData();
    growable.RemoveAt(0);
    EXPECT_EQ(growable.GetData(), data);
    EXPECT_EQ(growable.GetCount(), 0u);
    // The array is already empty here, so index 0 is out of range, and the storage must still
    // stay.
    growable.RemoveAt(0);
    EXPECT_EQ(growable.GetData(), data);
}

// AddNew on a growable array returns the slot with whatever it last held, so a caller has to set
// it before use. Removing the 1 from 1, 2, 3 moves the others down and leaves a second 3 in the
// last slot, which AddNew then shows. Strings and ids behave alike.
TEST(DynamicArray, AddNewReusesTheVacatedSlotOfAGrowableArray)
{
    CDynamicArray<int> ints = Ints({1, 2, 3}, true);
    ints.RemoveAt(0);
    EXPECT_EQ(Items(ints), (std::vector<int>{2, 3}));
    EXPECT_EQ(ints.AddNew(), 3);
    ints.SetSize(1);
    EXPECT_EQ(ints.AddNew(), 3);

    CDynamicArray<CString> names;
    names.Reserve(3);
    for (const char* n : {"a", "b", "c"})
        names.Add(CString(n));
    names.RemoveAt(1);
    EXPECT_STREQ(names[1].GetPointer(), "c");
    EXPECT_STREQ(names.AddNew().GetPointer(), "c");

    CDynamicArray<ZPUID> ids;
    ids.Reserve(2);
    ids.Add(ZPUID(1, 2, 3, 4));
    ids.RemoveAt(0);
    EXPECT_EQ(ids.AddNew(), ZPUID(1, 2, 3, 4));
}

// The counterpart for slots that must start at the default: a non-growable array resets the
// vacated slot, and a growable one that is full has to reallocate.
TEST(DynamicArray, AddNewOnFreshStorageHoldsTheDefaultValue)
{
    CDynamicArray<int> fixed = Ints({7, 8}, false);
    fixed.RemoveAt(1);
    EXPECT_EQ(fixed.AddNew(), 0);

    CDynamicArray<CString> names;
    names.Add(CString("a"));
    names.Add(CString("b"));
    names.RemoveAt(1);
    EXPECT_EQ(names.AddNew().GetPointer(), nullptr);

    CDynamicArray<ZPUID> ids;
    ids.Reserve(1);
    ids.Add(ZPUID(1, 2, 3, 4));
    // Growing reallocates: the new slot is freshly constructed.
    EXPECT_TRUE(ids.AddNew().IsNull());
}

TEST(DynamicArray, ReadingPastTheEndYieldsTheSharedDefaultWithoutAllocating)
{
    const CDynamicArray<ZPUID> ids;
    const CDynamicArray<CString> names;
    const CDynamicArray<int> ints;
    // All three are out of range for an empty array. The largest index would wrap to 0 if the
    // check added one to it.
    for (uint32_t i : {0u, 1u, 0xFFFFFFFFu})
    {
        EXPECT_TRUE(ids[i].IsNull());
        EXPECT_EQ(&ids[i], &CDynamicArray<ZPUID>::DefaultElement());
        EXPECT_EQ(names[i].GetPointer(), nullptr);
        EXPECT_EQ(ints[i], 0);
    }
    EXPECT_EQ(ids.GetData(), nullptr);
    EXPECT_EQ(names.GetData(), nullptr);

    // A write through an out-of-range index never reaches the shared default.
    CDynamicArray<CString> writable;
    // The stray text must not turn up in the later read, nor make the array allocate.
    writable[3] = "stray";
    EXPECT_EQ(CDynamicArray<CString>::DefaultElement().GetPointer(), nullptr);
    EXPECT_EQ(writable[3].GetPointer(), nullptr);
    EXPECT_EQ(writable.GetData(), nullptr);
}

// The live count follows the storage, not the element count: after Reserve(10) there are ten
// objects for four elements. Removing the first element shifts the others by assignment, so the
// count of three holds.
TEST(DynamicArray, SlotsAreConstructedAndDestroyedTogether)
{
    ASSERT_EQ(Tracked::live, 0);
    {
        CDynamicArray<Tracked> a;
        a.SetSize(3);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(a[2].value, -5);
        a[0].value = 1;
        a[1].value = 2;
        a[2].value = 3;
        // The vacated slot stays alive until the storage goes.
        a.RemoveAt(0);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(a[0].value, 2);
        EXPECT_EQ(a[1].value, 3);
        a.SetSize(4);
        EXPECT_EQ(Tracked::live, 4);
        EXPECT_EQ(a[2].value, -5);
        a.Reserve(10);
        EXPECT_EQ(Tracked::live, 10);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynamicArray, StringElementsReleaseTheirBuffers)
{
    CString text("shared");
    {
        CDynamicArray<CString> a;
        a.Reserve(4);
        a.Add(text);
        a.Add(text);
        a.SetSize(1);
        // Slots beyond the count still hold their strings.
        EXPECT_EQ(text.GetShareCount(), 3);
        // The copy takes the single counted element and not the string left in the second slot, so
        // one share is added, not two.
        CDynamicArray<CString> b;
        b = a;
        EXPECT_EQ(text.GetShareCount(), 4);
    }
    EXPECT_EQ(text.GetShareCount(), 1);
}

// Appends leave the storage past the count as the heap gave it; whatever a
// later size, reservation or growth shows reads as the default value, even
// where the heap hands back memory that held other bytes.
TEST(DynamicArray, SlotsShownAfterAppendsHoldTheDefaultValueOnReusedMemory)
{
    const struct
    {
        const char* name;
        uint32_t appended;
        // Brings slots beyond the appended values into view, each entry by another route.
        void (*show)(CDynamicArray<int>&);
    } cases[] = {
        {"size within the storage", 5000, [](CDynamicArray<int>& a) { a.SetSize(a.GetCapacity()); }},
        {"size past the storage", 5000, [](CDynamicArray<int>& a) { a.SetSize(a.GetCapacity() + 777); }},
        {"reserve, then size to it", 5000,
         [](CDynamicArray<int>& a)
         {
             a.Reserve(a.GetCapacity() * 2);
             a.SetSize(a.GetCapacity());
         }},
        {"large block", 300000, [](CDynamicArray<int>& a) { a.SetSize(a.GetCapacity() + 5); }},
        {"new element", 5000, [](CDynamicArray<int>& a) { a.AddNew(); }},
    };
    for (const auto& c : cases)
    {
        // Dirty memory of every size the array passes through, given back to
        // the heap before the array grows into it.
        for (uint32_t bytes = 16; bytes <= c.appended * 8; bytes *= 2)
        {
            // For 5000 values the sizes run from 16 to 32768 bytes. An int read from this memory
            // would be 0xABABABAB, which cannot pass for the default 0.
            void* dirty = MemAlloc(bytes);
            std::memset(dirty, 0xAB, bytes);
            MemFree(dirty);
        }
        CDynamicArray<int> a;
        // Counting from 1 keeps 0 out of the appended values, so they differ from default slots.
        // By the growth rule above, 5000 appends end with 5395 slots and leave 395 to look at.
        for (uint32_t i = 0; i < c.appended; ++i)
            a.Add(int(i) + 1);
        c.show(a);
        // Without at least one slot past the appended ones, the last loop would check nothing and
        // still pass.
        ASSERT_GT(a.GetCount(), c.appended) << c.name;
        for (uint32_t i = 0; i < c.appended; ++i)
            ASSERT_EQ(a[i], int(i) + 1) << c.name << " " << i;
        for (uint32_t i = c.appended; i < a.GetCount(); ++i)
            ASSERT_EQ(a[i], 0) << c.name << " " << i;
    }
}
