/*
 * Checks text comparison without regard to case. TextCompareNoCase gives an order, while
 * TextEqualNoCase and TextBeginsNoCase answer yes or no; they fold A to Z alone and read null as
 * empty. Each order row also runs with its texts swapped and against the equality function, so the
 * answers cannot drift apart. The last test ties CString's EqualNoCase to the same results.
 */
#include "kernel/zp_string.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string ShowNoCaseText(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : "(null)";
}

// Reduces a value to -1, 0 or 1, since the compare function returns a byte difference: -2 becomes
// 0 - 1 = -1.
int OrderSign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(TextNoCase, CompareFoldsAsciiLettersOnlyAndReadsNullAsEmpty)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order; // -1, 0 or 1
    };
    // When one text is the start of the other, the shorter sorts first, as "Empire" does before
    // "empire " with its extra space.
    const Case cases[] = {
        {nullptr, nullptr, 0},
        {nullptr, "", 0},
        {"", nullptr, 0},
        {nullptr, "a", -1},
        {"a", nullptr, 1},
        {"", "", 0},
        {"", "x", -1},
        {"WorldMapInterface", "worldmapinterface", 0},
        {"wORLDmAP", "WorldMap", 0},
        {"Empire", "empire ", -1},
        {"abc", "ABD", -1},
        {"ABD", "abc", 1},
        {"Elves", "elf", 1},
        // '[' (0x5B) sorts after 'Z' but before 'z': the letters fold first.
        {"Z", "[", 1},
        {"z", "[", 1},
        // Bytes above 127 stay as they are and sort after every ASCII byte.
        {"\xC4", "\xE4", -1},
        {"\xC4pfel", "\xC4PFEL", 0},
        {"\xE4", "z", 1},
        {"a\xFF", "A", 1},
        // Only A..Z fold: '@' and '`' sit next to them and stay apart.
        {"@", "`", -1},
    };
    for (const Case& c : cases)
    {
        const std::string what = ShowNoCaseText(c.a) + " vs " + ShowNoCaseText(c.b);
        EXPECT_EQ(OrderSign(TextCompareNoCase(c.a, c.b)), c.order) << what;
        EXPECT_EQ(TextEqualNoCase(c.a, c.b), c.order == 0) << what;
        EXPECT_EQ(OrderSign(TextCompareNoCase(c.b, c.a)), -c.order) << what << " (swapped)";
    }
}

TEST(TextNoCase, CompareGivesTheDifferenceOfTheFirstFoldedBytes)
{
    // Sorting code may keep the value, as it kept strcasecmp's.
    EXPECT_EQ(TextCompareNoCase("abc", "ABE"), 'c' - 'e');
    // The end of a text counts as 0, so the result is the value of the extra letter itself.
    EXPECT_EQ(TextCompareNoCase("Ab", "a"), 'b');
    // Bytes are read as unsigned: 0 - 228 is negative, whereas a signed 0xE4 would turn the sign
    // around.
    EXPECT_EQ(TextCompareNoCase("a", "a\xE4"), -0xE4);
}

TEST(TextNoCase, BeginsWithPrefix)
{
    struct Case
    {
        const char* text;
        const char* prefix;
        bool begins;
    };
    // A null text begins with an empty prefix here, while CString's BeginsWith says no to that
    // pair. The last row fails because 0xC4 and 0xE4 are not folded together.
    const Case cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "", true},
        {"", nullptr, true},
        {"abc", nullptr, true},
        {"abc", "", true},
        {nullptr, "a", false},
        {"", "a", false},
        {"#INCLUDE \"x\"", "#include", true},
        {"#Include", "#include", true},
        {"#includ", "#include", false},
        {"Resources\\Video", "resources", true},
        {"Resource", "resources", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "b", false},
        {"\xC4pfel", "\xC4P", true},
        {"\xC4pfel", "\xE4p", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextBeginsNoCase(c.text, c.prefix), c.begins) << ShowNoCaseText(c.text) << " begins with " << ShowNoCaseText(c.prefix);
}

TEST(TextNoCase, CStringEqualNoCaseAgreesWithTheTexts)
{
    const char* texts[] = {nullptr, "", "Side", "SIDE", "side ", "\xC4", "\xE4"};
    for (const char* a : texts)
        for (const char* b : texts)
        {
            // Null becomes a null string, so all 49 pairs, null against null included, are
            // compared through the member as well.
            const CString held = a ? CString(a) : CString();
            EXPECT_EQ(held.EqualNoCase(b), TextEqualNoCase(a, b)) << ShowNoCaseText(a) << " vs " << ShowNoCaseText(b);
        }
}
