/*
 * Checks the in-place edits, searches and path operations of CString, and the free helpers for
 * extensions, number parsing, splitting and id comparison. Most tests are tables: a row builds a
 * string with Make, runs one operation and compares the outcome, with the inputs in the failure
 * message. Null strings are followed separately from empty text, because several operations treat
 * the two differently. Many rows sit right at or just past a valid limit, where an edit must leave
 * the text unchanged.
 */
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Null stands for a null string.
CString Make(const char* text)
{
    return text ? CString(text) : CString();
}

// Building a std::string from a null pointer is undefined, so null gets its own spelling. The
// quotes make empty texts and outer spaces visible in messages.
std::string Show(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : "(null)";
}

// Null expected means a null string, anything else the text.
void ExpectText(const CString& s, const char* expected, const std::string& what)
{
    // The null case has to look at the pointer itself. The other branch compares characters only,
    // so an expected "" says nothing about whether storage is allocated.
    if (!expected)
        EXPECT_EQ(s.GetPointer(), nullptr) << what << " gave " << Show(s.GetPointer());
    else
        EXPECT_STREQ(s.GetText(), expected) << what;
}

} // namespace

TEST(CStringEdit, Insert)
{
    struct Case
    {
        const char* start;
        int position;
        const char* text;
        const char* expected;
    };
    // Valid positions run from 0 to the length: in "hello" 5 appends, while 6 changes nothing. A
    // null string acts as length 0, so it accepts text at 0 and stays null at 1.
    const Case cases[] = {
        {nullptr, 0, "abc", "abc"},
        {"", 0, "abc", "abc"},
        {nullptr, 1, "abc", nullptr},
        {"hello", 0, "X", "Xhello"},
        {"hello", 2, "XY", "heXYllo"},
        {"hello", 5, "!", "hello!"},
        {"hello", 6, "!", "hello"},
        {"hello", 7, "!", "hello"},
        {"hello", -1, "!", "hello"},
        {"hello", 1, "", "hello"},
        {"hello", 1, nullptr, "hello"},
    };
    for (const Case& c : cases)
    {
        CString s = Make(c.start);
        s.Insert(c.position, c.text);
        ExpectText(s, c.expected, Show(c.start) + " at " + std::to_string(c.position) + " " + Show(c.text));
    }

    CString s("hello");
    // The third argument limits how much is taken: 2 characters of "XYZ" insert "XY".
    s.Insert(1, "XYZ", 2);
    EXPECT_STREQ(s.GetPointer(), "hXYello");
    // The inserted text is the string's own storage, so it must still be readable while the string
    // grows and shifts. "hXYello" comes out doubled.
    s.Insert(0, s.GetPointer());
    EXPECT_STREQ(s.GetPointer(), "hXYellohXYello");
}

TEST(CStringEdit, DeleteKeepMidDeleteLeft)
{
    struct Case
    {
        const char* op;
        const char* start;
        // A position for Delete and KeepMid, but the number of characters to drop for DeleteLeft.
        int a;
        // A count for Delete and KeepMid. DeleteLeft does not take it, so there it appears only in
        // the message.
        int b;
        bool result;
        const char* expected;
    };
    // Delete clips a count that runs past the end: 100 characters from 2 in "abcdef" leave "ab".
    // KeepMid refuses such a range instead: 1 + 4 exceeds the length 4, so "abcd" stays. With
    // INT_MAX from position 2 the sum does not fit an int, so the range check must not depend on
    // it. Deleting the whole text gives a null string, while keeping nothing gives an empty one.
    const Case cases[] = {
        {"Delete", "abcdef", 2, 100, true, "ab"},
        {"Delete", "abcdef", 1, 2, true, "adef"},
        {"Delete", "abcdef", 5, 1, true, "abcde"},
        {"Delete", "abcdef", 0, 6, true, nullptr},
        {"Delete", "abcdef", 0, INT_MAX, true, nullptr},
        {"Delete", "abcdef", 6, 1, false, "abcdef"},
        {"Delete", "abcdef", -1, 1, false, "abcdef"},
        {"Delete", "abcdef", 2, 0, false, "abcdef"},
        {"Delete", "abcdef", 2, -3, false, "abcdef"},
        {"Delete", nullptr, 0, 1, false, nullptr},
        {"Delete", "", 0, 1, false, ""},
        {"KeepMid", "abcd", 1, 3, true, "bcd"},
        {"KeepMid", "abcd", 1, 4, false, "abcd"},
        {"KeepMid", "abcd", 0, 4, true, "abcd"},
        {"KeepMid", "abcd", 0, 0, true, ""},
        {"KeepMid", "abcd", 4, 0, true, ""},
        {"KeepMid", "abcd", 5, 0, false, "abcd"},
        {"KeepMid", "abcd", -1, 2, false, "abcd"},
        {"KeepMid", "abcd", 1, -1, false, "abcd"},
        {"KeepMid", "abcd", 2, INT_MAX, false, "abcd"},
        {"KeepMid", nullptr, 0, 0, true, nullptr},
        {"DeleteLeft", "abcd", 2, 0, true, "cd"},
        {"DeleteLeft", "abcd", 4, 0, true, ""},
        {"DeleteLeft", "abcd", 0, 0, true, "abcd"},
        {"DeleteLeft", "abcd", 5, 0, false, "abcd"},
        {"DeleteLeft", nullptr, 0, 0, false, nullptr},
        {"DeleteLeft", "", 0, 0, false, ""},
    };
    for (const Case& c : cases)
    {
        CString s = Make(c.start);
        bool result = false;
        // A name that is neither Delete nor KeepMid falls through to DeleteLeft, so a new
        // operation in the table needs its own branch.
        if (std::strcmp(c.op, "Delete") == 0)
            result = s.Delete(c.a, c.b);
        else if (std::strcmp(c.op, "KeepMid") == 0)
            result = s.KeepMid(c.a, c.b);
        else
            result = s.DeleteLeft(uint32_t(c.a));
        std::string what = std::string(c.op) + " " + Show(c.start) + " " + std::to_string(c.a) + "," + std::to_string(c.b);
        EXPECT_EQ(result, c.result) << what;
        ExpectText(s, c.expected, what);
    }
}

TEST(CStringEdit, DeleteLeftOfTheWholeTextLeavesAnAllocatedEmptyText)
{
    CString s("abcd");
    EXPECT_TRUE(s.DeleteLeft(4));
    // Delete of a whole text gives a null pointer, but DeleteLeft keeps the storage. The table
    // above cannot show this, as it compares the text alone.
    EXPECT_NE(s.GetPointer(), nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringEdit, Trim)
{
    struct Case
    {
        const char* start;
        const char* set;
        const char* expected;
    };
    // The set is a collection of characters, not a prefix: "abcba" trimmed by "ab" loses a and b
    // in front, then a and b at the back, and leaves "c". Matching characters inside the text
    // stay, as in "a b".
    const Case cases[] = {
        {"   ", " ", ""},
        {"  a b  ", " ", "a b"},
        {"\t x\t ", " \t", "x"},
        {"xyz", " ", "xyz"},
        {"--a-b--", "-", "a-b"},
        {"abcba", "ab", "c"},
        {nullptr, " ", nullptr},
        {"", " ", ""},
    };
    for (const Case& c : cases)
    {
        CString s = Make(c.start);
        s.Trim(CString(c.set));
        ExpectText(s, c.expected, Show(c.start) + " trim " + Show(c.set));
    }
    CString self("aaa");
    // The string is its own set here, so the set must not change before both ends have been
    // scanned.
    self.Trim(self);
    EXPECT_TRUE(self.IsEmpty());
}

TEST(CStringEdit, TypeCharAppendsOnlyPrintableCodes)
{
    struct Case
    {
        const char* start;
        uint8_t code;
        const char* expected;
    };
    // Code 8 removes the last character and does nothing to an empty or null string. The other
    // tested codes below 32 are ignored, and those from 32 up are appended, 127 and 0xE4 among
    // them. Typing into a null string creates the text.
    const Case cases[] = {
        {nullptr, 8, nullptr},
        {"", 8, ""},
        {"ab", 8, "a"},
        {"a", 8, ""},
        {"ab", 0, "ab"},
        {"ab", 9, "ab"},
        {"ab", 13, "ab"},
        {"ab", 19, "ab"},
        {"ab", 20, "ab"},
        {"ab", 27, "ab"},
        {"ab", 31, "ab"},
        {"ab", 32, "ab "},
        {"ab", 'x', "abx"},
        {nullptr, 'x', "x"},
        {"ab", 127, "ab\x7f"},
        {"ab", 0xE4, "ab\xE4"},
    };
    for (const Case& c : cases)
    {
        CString s = Make(c.start);
        s.TypeChar(c.code);
        ExpectText(s, c.expected, Show(c.start) + " code " + std::to_string(c.code));
    }
}

TEST(CStringEdit, Replace)
{
    CString s("a\\b\\c");
    s.Replace('\\', '/');
    EXPECT_STREQ(s.GetPointer(), "a/b/c");
    // The terminator is not part of the text, so asking to replace it changes nothing.
    s.Replace('\0', 'x');
    EXPECT_STREQ(s.GetPointer(), "a/b/c");
    // Writing a terminator over the first slash ends the text there, leaving "a".
    s.Replace('/', '\0');
    EXPECT_STREQ(s.GetPointer(), "a");
    CString none;
    none.Replace('a', 'b');
    EXPECT_EQ(none.GetPointer(), nullptr);
}

TEST(CStringSearch, Find)
{
    struct Case
    {
        const char* s;
        const char* text;
        bool ignoreCase;
        int expected;
    };
    // "xaab" needs the search to step back after a partial match: the a at 1 is followed by
    // another a, and the real hit starts at 2. Empty or null search text gives -1, not a match at
    // 0.
    const Case cases[] = {
        {"Hello World", "World", false, 6},
        {"Hello World", "world", false, -1},
        {"Hello World", "wORLD", true, 6},
        {"abab", "ab", false, 0},
        {"xaab", "ab", false, 2},
        {"abc", "abc", false, 0},
        {"abC", "C", false, 2},
        {"abc", "abcd", false, -1},
        {"abc", "bd", false, -1},
        {"Hello", "", false, -1},
        {"Hello", nullptr, true, -1},
        {nullptr, "a", false, -1},
        {"", "a", true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.s).Find(c.text, c.ignoreCase), c.expected) << Show(c.s) << " " << Show(c.text);
}

TEST(CStringSearch, FindCharScansUpToTheTerminator)
{
    struct Case
    {
        const char* s;
        char character;
        int start;
        int expected;
    };
    // The start position itself is searched, so '.' from 1 in "a.b.c" gives 1. The terminator can
    // be found too, at index 5, which equals the length; from 6 on nothing is found. Empty and
    // null strings give -1 even when the terminator is asked for.
    const Case cases[] = {
        {"a.b.c", '.', 0, 1},
        {"a.b.c", '.', 1, 1},
        {"a.b.c", '.', 2, 3},
        {"a.b.c", '.', 4, -1},
        {"a.b.c", '\0', 0, 5},
        {"a.b.c", '\0', 5, 5},
        {"a.b.c", 'a', 6, -1},
        {"a.b.c", 'a', 1000, -1},
        {"a.b.c", 'a', -1, -1},
        {"", '\0', 0, -1},
        {nullptr, '\0', 0, -1},
    };
    // The character is printed as a number, because a terminator would not be visible in the
    // message.
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.s).FindChar(c.character, c.start), c.expected) << Show(c.s) << " " << int(c.character) << " from " << c.start;
}

TEST(CStringSearch, BeginsWith)
{
    struct Case
    {
        const char* s;
        const char* prefix;
        bool expected;
    };
    // A null prefix fits even a null string, but an empty prefix does not fit a null string while
    // it fits an empty one. Letter case counts.
    const Case cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "", false},
        {nullptr, "a", false},
        {"abc", nullptr, true},
        {"abc", "", true},
        {"abc", "ab", true},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "AB", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.s).BeginsWith(c.prefix), c.expected) << Show(c.s) << " " << Show(c.prefix);
}

TEST(CStringPath, Edits)
{
    struct Case
    {
        const char* op;
        const char* input;
        // In the rows with null input the result is null as well, except for AddTrailingBackslash,
        // which turns it into a lone backslash.
        const char* expected;
    };
    // Both separators count in these operations. A separator at index 0 does not end a folder
    // part: StripPath keeps "\file" whole and RemoveFileName empties it. A dot at index 0 starts
    // no extension, so ".hidden" stays. RemoveExtension cuts at the last dot of the whole text,
    // folders included. CollapseSlashes keeps the last separator of a run, so a slash followed by
    // a backslash becomes a backslash.
    const Case cases[] = {
        {"StripPath", "a\\b/c.txt", "c.txt"},
        {"StripPath", "c.txt", "c.txt"},
        {"StripPath", "\\file", "\\file"},
        {"StripPath", "dir/", ""},
        {"StripPath", nullptr, nullptr},
        {"RemoveFileName", "a\\b/c.txt", "a\\b/"},
        {"RemoveFileName", "/a/b", "/a/"},
        {"RemoveFileName", "c.txt", ""},
        {"RemoveFileName", "\\file", ""},
        {"RemoveFileName", nullptr, nullptr},
        {"AddTrailingBackslash", "", "\\"},
        {"AddTrailingBackslash", nullptr, "\\"},
        {"AddTrailingBackslash", "a", "a\\"},
        {"AddTrailingBackslash", "a/", "a/"},
        {"AddTrailingBackslash", "a\\", "a\\"},
        {"RemoveExtension", "dir.v2\\file", "dir"},
        {"RemoveExtension", "a/b.tar.gz", "a/b.tar"},
        {"RemoveExtension", ".hidden", ".hidden"},
        {"RemoveExtension", "noext", "noext"},
        {"RemoveExtension", nullptr, nullptr},
        {"KeepExtension", "a/b.tar.gz", "gz"},
        {"KeepExtension", "noext", "noext"},
        {"KeepExtension", "file.", ""},
        {"KeepExtension", ".hidden", ".hidden"},
        {"CollapseSlashes", "a/\\b", "a\\b"},
        {"CollapseSlashes", "a\\\\/c", "a/c"},
        {"CollapseSlashes", "//a", "/a"},
        {"CollapseSlashes", "a///", "a/"},
        {"CollapseSlashes", "\\/\\x/\\", "\\x\\"},
        {"CollapseSlashes", "a/b\\c", "a/b\\c"},
        {"CollapseSlashes", "", ""},
        {"CollapseSlashes", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        CString s = Make(c.input);
        std::string op = c.op;
        if (op == "StripPath")
            s.StripPath();
        else if (op == "RemoveFileName")
            s.RemoveFileName();
        else if (op == "AddTrailingBackslash")
            s.AddTrailingBackslash();
        else if (op == "RemoveExtension")
            s.RemoveExtension();
        else if (op == "KeepExtension")
            s.KeepExtension();
        else
            s.CollapseSlashes();
        ExpectText(s, c.expected, op + " " + Show(c.input));
    }
}

TEST(StringUtil, MatchFileExtension)
{
    struct Case
    {
        const char* extension;
        const char* path;
        bool expected;
    };
    // One leading dot in the asked extension is optional, and only the part after the path's last
    // dot counts: "gz" fits "a.tar.gz", "tar.gz" does not. An empty, null or "." extension asks
    // for a file without one; "dir.d/file" fits because its dot belongs to the folder. Unlike
    // RemoveExtension, a name such as ".ini" does count as having an extension.
    const Case cases[] = {
        {"ini", "System\\User.INI", true},
        {".ini", "user.ini", true},
        {"INI", "user.ini", true},
        {"ini", "user.inix", false},
        {"ini", "user.in", false},
        {"ini", "user", false},
        {"ini", "ini", false},
        {"", "dir.d/file", true},
        {nullptr, "dir.d\\file", true},
        {"d", "dir.d/file", false},
        {"", "file.txt", false},
        {"", "file.", true},
        {".", "file", true},
        {"", "", true},
        {"ini", "", false},
        {"ini", nullptr, false},
        {nullptr, nullptr, true},
        {"gz", "a.tar.gz", true},
        {"tar.gz", "a.tar.gz", false},
        {"ini", ".ini", true},
        {"ini", "dir\\.ini", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileExtension(c.extension, c.path), c.expected) << Show(c.extension) << " " << Show(c.path);
}

TEST(StringUtil, StrToIntEx)
{
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    // Leading spaces and tabs are skipped, a line break is not. "#" and "0x" start hexadecimal,
    // but "0X12" is read as decimal and stops at the X with 0. A sign must touch its digits, so "-
    // 5" gives 0. Values too large wrap modulo 2^32 and are not clamped: 4294967297 gives 1, and
    // 0x1FFFFFFFF keeps its low 32 bits, which read as -1.
    const Case cases[] = {
        {nullptr, 0},
        {"", 0},
        {" \t \t", 0},
        {"  #ff", 255},
        {"0x", 0},
        {"#", 0},
        {"0xg", 0},
        {"-12abc", -12},
        {"0X12", 0},
        {"0x1A", 26},
        {"\t0xfF", 255},
        {"#7FFFFFFF", INT32_MAX},
        {"0x80000000", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"0x1FFFFFFFF", -1},
        {"0x100000000", 0},
        {"42", 42},
        {"+42", 42},
        {"007", 7},
        {"-0", 0},
        {"2147483647", INT32_MAX},
        {"-2147483647", -INT32_MAX},
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        // 99999999999999999999 mod 2^32
        {"99999999999999999999", 1661992959},
        {" 12 34", 12},
        {"- 5", 0},
        {"x12", 0},
        {"0x-1", 0},
        {"\n5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntEx(c.text), c.expected) << Show(c.text);
}

TEST(StringUtil, SplitStringAppendsNonEmptyPieces)
{
    CDynamicArray<CString> list;
    // An entry present beforehand shows that splitting adds to the list and does not replace it.
    list.Add(CString("x"));
    SplitString("a,,bc,", ',', list);
    SplitString(",,,", ',', list);
    SplitString("", ',', list);
    SplitString(nullptr, ',', list);
    SplitString("last", ',', list);
    const char* expected[] = {"x", "a", "bc", "last"};
    // Must stop the test on a mismatch, since the loop below reads four entries by index.
    ASSERT_EQ(list.GetCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(list[i].GetPointer(), expected[i]) << i;
}

TEST(StringUtil, GuidEqual)
{
    unsigned char a[16], b[16];
    // Gives every position its own value, from 0 up to 15 * 17 = 255, which still fits a byte.
    for (int i = 0; i < 16; ++i)
        a[i] = b[i] = static_cast<unsigned char>(i * 17);
    EXPECT_TRUE(GuidEqual(a, b));
    EXPECT_TRUE(GuidEqual(a, a));
    for (int i : {0, 7, 15})
    {
        b[i] ^= 1;
        EXPECT_FALSE(GuidEqual(a, b)) << i;
        // Flipping the same bit again restores the byte, so each round differs in one position
        // only: first, middle or last.
        b[i] ^= 1;
    }
    EXPECT_FALSE(GuidEqual(a, nullptr));
    EXPECT_FALSE(GuidEqual(nullptr, b));
}
