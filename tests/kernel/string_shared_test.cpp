/*
 * Checks that CString copies share one heap block until one of them is edited. The byte in front
 * of the text counts the holders, and the tests follow it through GetShareCount, compare buffer
 * pointers to see who shares, and ask the heap for block sizes and region statistics. The count
 * stops at 255, so a further copy gets a buffer of its own. The remaining tests cover sources that
 * lie inside the string's own buffer, the two empty forms, formatting, moves, and the related
 * TextSlice comparison and StrDup.
 */
#include "kernel/zp_heap.h"
#include "kernel/zp_string.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The heap block that holds a string's buffer starts at its share count.
uint32_t BufferCapacity(const CString& s)
{
    // GetPointer gives the text, one byte past the start of the block, so stepping back one yields
    // the address the heap knows. The string must hold a buffer; a null string has no block to ask
    // about.
    return MemBlockCapacity(s.GetPointer() - 1);
}

} // namespace

// A string can be empty in two ways: default construction holds no buffer, while a null or empty C
// text gives an allocated buffer with only a terminator. Both forms must compare equal and report
// the same length and size.
TEST(CStringShared, EmptyForms)
{
    CString none;
    CString fromNull(static_cast<const char*>(nullptr));
    CString fromEmpty("");
    EXPECT_EQ(none.GetPointer(), nullptr);
    for (const CString* s : {&fromNull, &fromEmpty})
    {
        // Construction from a C text always allocates.
        ASSERT_NE(s->GetPointer(), nullptr);
        EXPECT_EQ(s->GetShareCount(), 1);
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0u);
        // The size is 0 for an empty text although its buffer holds a terminator; a text of length
        // 5 reports 6.
        EXPECT_EQ(s->GetSize(), 0u);
        EXPECT_TRUE(*s == none);
        EXPECT_TRUE(none == *s);
        EXPECT_TRUE(*s == "");
        EXPECT_TRUE(*s == static_cast<const char*>(nullptr));
    }
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetSize(), 0u);
    // GetText answers a null string with an empty C text, where GetPointer answers null.
    EXPECT_STREQ(none.GetText(), "");
}

TEST(CStringShared, BufferIsLengthPlusTwo)
{
    // The last length is above 65535, so a length cut to 16 bits would show up as 4464.
    for (uint32_t length : {1u, 5u, 1000u, 70000u})
    {
        std::string text(length, 'q');
        CString s(text.c_str());
        EXPECT_EQ(s.GetLength(), length);
        EXPECT_EQ(s.GetSize(), length + 1);
        EXPECT_EQ(s.GetShareCount(), 1);
        // At least count byte + text + NUL, and no more than the heap's rounding.
        EXPECT_GE(BufferCapacity(s), length + 2);
        // For length 5 the block needs 1 + 5 + 1 = 7 bytes, so a capacity from 7 to 22 passes.
        EXPECT_LT(BufferCapacity(s), length + 2 + 16);
    }
}

TEST(CStringShared, RangeConstruction)
{
    const char* text = "abcdef";
    struct Case
    {
        const char* begin;
        const char* end;
        const char* expected; // null: a null string
    };
    // The end is exclusive: from offset 2 to offset 6 gives the four characters cdef. An empty,
    // reversed or half-null range gives a null string, unlike an empty C text, which allocates.
    const Case cases[] = {
        {text, text + 3, "abc"},
        {text + 2, text + 6, "cdef"},
        {text, text, nullptr},
        {text + 3, text, nullptr},
        {nullptr, text, nullptr},
        {text, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        CString s(c.begin, c.end);
        if (c.expected)
            EXPECT_STREQ(s.GetPointer(), c.expected);
        else
            EXPECT_EQ(s.GetPointer(), nullptr);
    }
}

TEST(CStringShared, CopiesShareUntilCountSaturatesAndAllBuffersAreFreed)
{
    // Large texts get a region of their own, so the statistics count buffers.
    // Everything else the test needs is allocated before the baseline.
    std::string text(70000, 'z');
    std::vector<CString> copies;
    // With room for 256 copies up front the vector never relocates its strings in the loop, so the
    // counts change only through the copy being tested.
    copies.reserve(256);
    MemStats& stats = GetMemStats();
    const uint32_t baseBlocks = stats.largeBlocks;
    // Freed regions the heap keeps for reuse are no buffers of ours.
    const uint32_t baseBytes = stats.systemBytes - stats.keptLargeBytes;
    {
        CString original(text.c_str());
        ASSERT_EQ(stats.largeBlocks, baseBlocks + 1);
        // After i copies the buffer has i + 1 holders, the original included. Copy 254 brings the
        // count to 255, the most one byte can hold.
        for (int i = 1; i <= 256; ++i)
        {
            copies.emplace_back(original);
            const CString& copy = copies.back();
            if (i <= 254)
            {
                EXPECT_EQ(copy.GetPointer(), original.GetPointer()) << i;
                EXPECT_EQ(original.GetShareCount(), i + 1) << i;
            }
            else
            {
                // Copy 255 would need a count of 256, so it gets a buffer of its own and the
                // original's count stays at 255.
                EXPECT_NE(copy.GetPointer(), original.GetPointer()) << i;
                EXPECT_EQ(copy.GetShareCount(), 1) << i;
                EXPECT_EQ(original.GetShareCount(), 255) << i;
                EXPECT_TRUE(copy == original);
            }
        }
        // The two copies made from the full original do not share with each other either. Together
        // with the original's buffer that makes three large blocks.
        EXPECT_NE(copies[254].GetPointer(), copies[255].GetPointer());
        EXPECT_EQ(stats.largeBlocks, baseBlocks + 3);

        // A private copy shares again.
        CString second(copies[255]);
        EXPECT_EQ(second.GetPointer(), copies[255].GetPointer());
        EXPECT_EQ(second.GetShareCount(), 2);

        // Below saturation, copies share once more.
        copies.pop_back();
        copies.pop_back();
        copies.pop_back();
        // Only the third pop removed a sharer of the original, 255 - 1 = 254. The first two
        // dropped the copies that had private buffers.
        EXPECT_EQ(original.GetShareCount(), 254);
        CString again(original);
        EXPECT_EQ(again.GetPointer(), original.GetPointer());
        // Two blocks remain: the original's, and the one from copies[255], which second still
        // holds. The block of copies[254] went with its only owner.
        EXPECT_EQ(stats.largeBlocks, baseBlocks + 2);
        // The vector outlives this scope, so its shares must be given back here for the block
        // count below to return to the baseline.
        copies.clear();
    }
    EXPECT_EQ(stats.largeBlocks, baseBlocks);
    EXPECT_EQ(stats.systemBytes - stats.keptLargeBytes, baseBytes);
}

// In these assignments the source is the string itself or text inside its buffer, so the old
// buffer may be released only after the source has been copied or shared.
TEST(CStringShared, AssignmentFromItselfAndFromItsOwnText)
{
    CString s("path\\name.ext");
    CString sharer(s);
    const CString& alias = s;
    s = alias;
    EXPECT_STREQ(s.GetPointer(), "path\\name.ext");
    // The holders are still s and sharer. A self-assignment that took a share without returning
    // one would show 3.
    EXPECT_EQ(s.GetShareCount(), 2);

    // A C text that points into the string's own (shared) buffer.
    s = s.GetPointer() + 5;
    // Offset 5 skips the four letters of path and the backslash. The result needs a buffer of its
    // own, which leaves sharer as the sole holder of the old one.
    EXPECT_STREQ(s.GetPointer(), "name.ext");
    EXPECT_STREQ(sharer.GetPointer(), "path\\name.ext");
    EXPECT_EQ(sharer.GetShareCount(), 1);

    // And into an unshared one, which Assign must not free before copying.
    s = s.GetPointer();
    EXPECT_STREQ(s.GetPointer(), "name.ext");
    // Assign takes a length and a start: four characters from offset 4 of name.ext give .ext.
    s.Assign(4, s.GetPointer() + 4);
    EXPECT_STREQ(s.GetPointer(), ".ext");
    // The text being added is the text being extended, so its old length has to bound the copy;
    // reading on to a terminator that was already overwritten would not stop.
    s += s.GetPointer();
    EXPECT_STREQ(s.GetPointer(), ".ext.ext");
    // Both arguments point into s, so the result must be complete before s gives up its buffer.
    s.Format("%s|%s", s.GetText(), s.GetText());
    EXPECT_STREQ(s.GetPointer(), ".ext.ext|.ext.ext");
}

TEST(CStringShared, EditsOfASharedTextChangeOnlyTheEditedString)
{
    struct Case
    {
        const char* name;
        std::function<void(CString&)> edit;
        const char* expected;
    };
    // Offsets count from 0 in Data\Maps\First.scene, so KeepMid(5, 4) keeps Maps. Trim treats its
    // argument as a set of characters: it strips D and a in front, stops at t, and strips one e at
    // the end. TypeChar(8) is a backspace and removes the last character. The Append slice has
    // length 1, so only the exclamation mark is added.
    const std::vector<Case> cases = {
        {"MakeUpper", [](CString& s) { s.MakeUpper(); }, "DATA\\MAPS\\FIRST.SCENE"},
        {"MakeLower", [](CString& s) { s.MakeLower(); }, "data\\maps\\first.scene"},
        {"Insert", [](CString& s) { s.Insert(0, "x"); }, "xData\\Maps\\First.scene"},
        {"Delete", [](CString& s) { s.Delete(0, 5); }, "Maps\\First.scene"},
        {"Replace", [](CString& s) { s.Replace('\\', '/'); }, "Data/Maps/First.scene"},
        {"KeepMid", [](CString& s) { s.KeepMid(5, 4); }, "Maps"},
        {"DeleteLeft", [](CString& s) { s.DeleteLeft(10); }, "First.scene"},
        {"Trim", [](CString& s) { s.Trim(CString("Dae")); }, "ta\\Maps\\First.scen"},
        {"TypeChar", [](CString& s) { s.TypeChar(8); }, "Data\\Maps\\First.scen"},
        {"StripPath", [](CString& s) { s.StripPath(); }, "First.scene"},
        {"RemoveFileName", [](CString& s) { s.RemoveFileName(); }, "Data\\Maps\\"},
        {"RemoveExtension", [](CString& s) { s.RemoveExtension(); }, "Data\\Maps\\First"},
        {"KeepExtension", [](CString& s) { s.KeepExtension(); }, "scene"},
        {"Append", [](CString& s) { s.Append(TextSlice{"!?", 1}); }, "Data\\Maps\\First.scene!"},
        {"MakeUnique", [](CString& s) { s.MakeUnique()[0] = 'd'; }, "data\\Maps\\First.scene"},
    };
    for (const Case& c : cases)
    {
        CString original("Data\\Maps\\First.scene");
        CString copy(original);
        ASSERT_EQ(original.GetShareCount(), 2);
        c.edit(copy);
        EXPECT_STREQ(copy.GetPointer(), c.expected) << c.name;
        EXPECT_STREQ(original.GetPointer(), "Data\\Maps\\First.scene") << c.name;
        EXPECT_EQ(original.GetShareCount(), 1) << c.name;
        // Both counts are 1 because the edited copy moved to its own buffer and returned its share
        // of the old one.
        EXPECT_EQ(copy.GetShareCount(), 1) << c.name;
    }
}

TEST(CStringShared, CopyOnWriteOfASaturatedBufferKeepsTheCountRight)
{
    CString original("text");
    // The 254 copies and the original make 255 holders, so the count is full but each of them
    // still shares the one buffer.
    std::vector<CString> copies(254, original);
    ASSERT_EQ(original.GetShareCount(), 255);
    copies[0].MakeUpper();
    EXPECT_STREQ(copies[0].GetPointer(), "TEXT");
    // Leaving must lower even a full count. If 255 were treated as permanent, the buffer would
    // never reach its last release.
    EXPECT_EQ(original.GetShareCount(), 254);
    EXPECT_STREQ(copies[1].GetPointer(), "text");
}

TEST(CStringShared, MakeUniqueAndAttach)
{
    CString none;
    // A null string has nothing to make unique, and the call does not allocate a buffer for it.
    EXPECT_EQ(none.MakeUnique(), nullptr);

    CString a("abc");
    char* own = a.MakeUnique();
    // A sole owner keeps its buffer, so the pointer does not change.
    EXPECT_EQ(own, a.GetPointer());

    // The new text comes with its terminator at index 3 and a count of 1 in front, ready to become
    // a string's buffer once the three characters are filled in.
    char* text = CString::AllocText(3);
    EXPECT_EQ(text[3], '\0');
    // Plain char may be signed; the cast reads the count as 0 to 255.
    EXPECT_EQ(static_cast<uint8_t>(text[-1]), 1);
    std::memcpy(text, "xyz", 3);
    CString b(a);
    // Ownership of text passes to b, so the test does not free it. b also gives back its share of
    // a's buffer, which brings a's count down to 1.
    b.Attach(text);
    EXPECT_STREQ(b.GetPointer(), "xyz");
    EXPECT_EQ(a.GetShareCount(), 1);
}

TEST(CStringShared, Concatenation)
{
    CString none;
    none += static_cast<const char*>(nullptr);
    EXPECT_EQ(none.GetPointer(), nullptr);
    none += "";
    // The same as assignment: an allocated empty text.
    EXPECT_NE(none.GetPointer(), nullptr);
    EXPECT_TRUE(none.IsEmpty());

    CString left("left");
    CString sharer(left);
    left += "+right";
    EXPECT_STREQ(left.GetPointer(), "left+right");
    EXPECT_STREQ(sharer.GetPointer(), "left");

    // Each + builds a new string, so sharer stays as it was although it is the left operand.
    CString sum = sharer + "/" + CString("x");
    EXPECT_STREQ(sum.GetPointer(), "left/x");
    EXPECT_STREQ(sharer.GetPointer(), "left");
    EXPECT_STREQ((CString() + CString()).GetText(), "");

    CString slice;
    // A slice of length 0 leaves a null string null, whereas adding an empty C text allocates. The
    // length decides how much is taken: 3 of abcdef, then 2 of defghi, give abcde.
    slice.Append(TextSlice{"unused", 0});
    EXPECT_EQ(slice.GetPointer(), nullptr);
    slice.Append(TextSlice{"abcdef", 3});
    EXPECT_STREQ(slice.GetPointer(), "abc");
    slice.Append(TextSlice{"defghi", 2});
    EXPECT_STREQ(slice.GetPointer(), "abcde");
}

TEST(CStringShared, Comparisons)
{
    struct Case
    {
        const char* a; // null: a null string
        const char* b;
        bool equal;
        bool equalNoCase;
    };
    // The last two rows limit what counts as a letter. The bracket and the brace lie 32 apart,
    // just like a and A, but must not match, and neither may the two bytes above 127.
    const Case cases[] = {
        {nullptr, nullptr, true, true},
        {nullptr, "", true, true},
        {"", nullptr, true, true},
        {nullptr, "a", false, false},
        {"a", "", false, false},
        {"Name", "Name", true, true},
        {"Name", "nAME", false, true},
        {"Name", "Names", false, false},
        {"Names", "Name", false, false},
        {"a[", "A{", false, false},
        {"\xC4", "\xE4", false, false},
    };
    for (const Case& c : cases)
    {
        CString a;
        // A null entry skips the assignment so that the string keeps its form without a buffer.
        if (c.a)
            a = c.a;
        EXPECT_EQ(a == c.b, c.equal) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
        EXPECT_EQ(a != c.b, !c.equal);
        EXPECT_EQ(a.EqualNoCase(c.b), c.equalNoCase) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
        CString b;
        if (c.b)
            b = c.b;
        EXPECT_EQ(a == b, c.equal);
    }
}

TEST(TextSlice, EqualNoCaseNeedsTheExactLength)
{
    // The X behind the four-character slice exposes a comparison that reads past the slice's
    // length, since no terminator marks its end.
    const char* source = "NameX";
    struct Case
    {
        TextSlice slice;
        const char* text;
        bool expected;
    };
    // A text that is shorter or longer than the slice fails even when the common part matches. A
    // null text counts as empty and so equals a slice of length 0.
    const Case cases[] = {
        {{source, 4}, "name", true},
        {{source, 4}, "NAME", true},
        {{source, 4}, "nam", false},
        {{source, 4}, "names", false},
        {{source, 4}, "", false},
        {{source, 4}, nullptr, false},
        {{source, 0}, "", true},
        {{source, 0}, nullptr, true},
        {{source, 0}, "n", false},
        {{source, 5}, "namex", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slice.EqualNoCase(c.text), c.expected) << c.slice.length << " " << (c.text ? c.text : "(null)");
}

TEST(CStringShared, FormatKeepsTheWholeTextWhateverItsLength)
{
    // With the terminator, 511 and 512 characters need 512 and 513 bytes, so they lie on both
    // sides of a 512-byte limit.
    for (size_t length : {size_t(511), size_t(512), size_t(600), size_t(70000)})
    {
        std::string longText(length, 'w');
        // One differing character in the middle shows whether the pieces of a long result end up
        // in the right place.
        longText[length / 2] = 'x';
        CString s("old");
        s.Format("%s", longText.c_str());
        EXPECT_EQ(s.GetLength(), length);
        EXPECT_EQ(std::string(s.GetPointer()), longText);
        CString g = FormatCString("%s%s", longText.c_str(), "tail");
        EXPECT_EQ(std::string(g.GetText()), longText + "tail");
    }

    CString f = FormatCString("%d-%s-%03x", -7, "id", 10);
    EXPECT_STREQ(f.GetPointer(), "-7-id-00a");
    // An empty result still leaves an allocated buffer, not a null string.
    f.Format("%s", "");
    EXPECT_NE(f.GetPointer(), nullptr);
    EXPECT_TRUE(f.IsEmpty());
    // The arguments may be the string's own text.
    CString self("abc");
    self.Format("%s-%s", self.GetText(), self.GetText());
    EXPECT_STREQ(self.GetText(), "abc-abc");
}

TEST(CStringShared, MoveLeavesTheSourceNullAndKeepsTheCount)
{
    CString a("moved");
    CString sharer(a);
    // The cast selects the move constructor, as std::move would. b takes over a's share, so the
    // count stays at 2 and a is left null.
    CString b(static_cast<CString&&>(a));
    EXPECT_EQ(a.GetPointer(), nullptr);
    EXPECT_EQ(b.GetShareCount(), 2);
    // Source and target hold the same buffer here. sharer gives up its own share and takes b's, so
    // the count drops from 2 to 1 and the buffer must survive.
    sharer = static_cast<CString&&>(b);
    EXPECT_EQ(sharer.GetShareCount(), 1);
    EXPECT_STREQ(sharer.GetPointer(), "moved");
}

TEST(StrDup, CopiesIntoAnEngineBlock)
{
    EXPECT_EQ(StrDup(nullptr), nullptr);
    for (const char* text : {"", "settings.ini"})
    {
        char* copy = StrDup(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        // A StrDup block starts at the text itself, without a count byte. That is why the capacity
        // only has to cover text and terminator, and why MemFree takes the pointer unchanged.
        EXPECT_GE(MemBlockCapacity(copy), std::strlen(text) + 1);
        MemFree(copy);
    }
}
