/*
 * Checks the reading of ini files: single values, integers, lists of names and whole sections.
 * Tests write their content through the fixture and pass its path to the call, once in another
 * case with backslashes. They compare both the buffer and the returned length, above all where
 * text does not fit.
 */
#include "platform/win32/win_profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// A NUL-separated list as one text with '|' for every NUL.
std::string ListText(const char* buffer, DWORD length)
{
    // The length is passed in because a NUL does not end a list; callers give n + 1 to show the
    // closing NUL too.
    std::string text(buffer, length);
    for (char& c : text)
        if (c == '\0')
            c = '|';
    return text;
}

class WinProfile : public ::testing::Test
{
protected:
    std::string Write(const std::string& content) { return dir.Write("Sub/PackFile.ini", content); }
    TempDir dir;
};

} // namespace

TEST_F(WinProfile, KeysAreFoundWithoutRegardToCaseThroughAnEngineName)
{
    // The UTF-8 byte order mark, the blanks around names and values and the CRLF line ends must
    // not become part of a key or value.
    Write("\xEF\xBB\xBF; comment\r\n[Common]\r\n  CacheEnable = 1 \r\nName= \"quoted value\" \r\n"
          "Other='x'\r\n[common]\r\nCacheEnable=2\r\n[Second]\r\nKey=v\r\nKey=w\r\n");
    std::string engineName = dir.Path() + "\\SUB\\packfile.INI";
    char buffer[64];
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"common", "cacheenable", "1"},       // first of two equal sections wins
        {"COMMON", "name", "quoted value"},   // one pair of quotes dropped
        {"Common", "Other", "x"},             // single quotes too
        {"second", "KEY", "v"},               // first of two equal keys
        {"Second", "missing", "dflt"},        // default, trailing blanks dropped
        {"nosuch", "Key", "dflt"},
        {"Common", "; comment", "dflt"},      // comments are no keys
    };
    for (const Case& c : cases)
    {
        DWORD n = GetPrivateProfileStringA(c.section, c.key, "dflt  ", buffer, sizeof buffer, engineName.c_str());
        EXPECT_EQ(std::string(buffer), c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::string(c.expected).size());
    }
}

TEST_F(WinProfile, MissingFileGivesTheDefault)
{
    // Filled beforehand, so the empty text must come from the call; a null default counts as
    // empty.
    char buffer[16] = "junk";
    EXPECT_EQ(GetPrivateProfileStringA("a", "b", nullptr, buffer, sizeof buffer, dir.File("none.ini").c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetPrivateProfileIntA("a", "b", 42, dir.File("none.ini").c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileIntA("a", "b", -1, nullptr), UINT(-1));
}

TEST_F(WinProfile, ValueCutToTheBufferGivesSizeMinusOne)
{
    std::string file = Write("[s]\nk=abcdefgh\n");
    char buffer[5];
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buffer, sizeof buffer, file.c_str()), 4u);
    EXPECT_STREQ(buffer, "abcd");
}

TEST_F(WinProfile, IntegersFollowTheWindowsReading)
{
    std::string file = Write("[n]\na=12abc\nb=-1\nc=0x10\nd=abc\ne=\nf= +7\ng=0b101\nh=-0x2\n");
    struct Case
    {
        const char* key;
        UINT expected;
    };
    // Reading stops at the first character that does not fit, so 12abc gives 12, while 0x and 0b
    // choose the base. Text without a number gives 0, but an empty value or a missing key gives
    // the default 99.
    const Case cases[] = {
        {"a", 12}, {"b", UINT(-1)}, {"c", 16}, {"d", 0}, {"e", 99}, {"f", 7}, {"g", 5}, {"h", UINT(-2)}, {"z", 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 99, file.c_str()), c.expected) << c.key;
}

TEST_F(WinProfile, NullSectionAndNullKeyListNames)
{
    std::string file = Write("top=ignored\n[One]\na=1\nB\n[Two]\n");
    char buffer[64];
    // The key before the first section is left out. One and Two with a NUL each make 8; the
    // closing NUL is not counted.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(ListText(buffer, n + 1), "One|Two||");
    n = GetPrivateProfileStringA("one", nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(ListText(buffer, n + 1), "a|B||");
    // A cut list ends in two NULs and reports size - 2.
    char small[7];
    n = GetPrivateProfileStringA(nullptr, nullptr, "", small, sizeof small, file.c_str());
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(ListText(small, sizeof small), "One|T||");
}

TEST_F(WinProfile, SectionGivesWholeLinesAndCutsOnlyBetweenLines)
{
    std::string file = Write("[packfiles]\n; not a line\n  Packs\\a.zppack  \nb = c.zppack\n\nlast\n[next]\nx=1\n");
    char buffer[64];
    DWORD n = GetPrivateProfileSectionA("PACKFILES", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(ListText(buffer, n + 1), "Packs\\a.zppack|b=c.zppack|last||");

    // 20 bytes hold the first line (15 + NUL) but not the second.
    char small[20];
    // The filler shows that the NULs compared below were written by the call.
    std::memset(small, 'x', sizeof small);
    n = GetPrivateProfileSectionA("packfiles", small, sizeof small, file.c_str());
    // A cut list returns size minus 2, although the kept line has only 14 characters. Both lines
    // with their NULs would take 26 bytes, so the second is dropped whole.
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(ListText(small, 17), "Packs\\a.zppack|||");

    EXPECT_EQ(GetPrivateProfileSectionA("none", buffer, sizeof buffer, file.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
}
