/*
 * Checks how CountText builds a key from a prefix and a number, looks up its wording in the table
 * behind g_translate and fills in the count. The first test runs without a table, so the key
 * itself comes back; the second loads wordings from a temporary file.
 */
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {
std::string Count(int32_t count, const char* prefix)
{
    CString out;
    CountText(out, count, prefix);
    return out.GetText();
}
} // namespace

TEST(CountText, KeysFollowTheCountsForms)
{
    ASSERT_EQ(g_translate, nullptr);
    // Without texts the key itself is the wording.
    struct Case
    {
        int32_t count;
        const char* key;
    };
    // The count is reduced modulo 100, and a remainder of 20 or more again modulo 10: 125 gives
    // 25, then 5, while 112 stops at 12. Negative remainders are never 20 or more, so -121 stops
    // at -21.
    const Case cases[] = {
        {1, "strPoints1"},   {11, "strPoints11"}, {21, "strPoints1"}, {112, "strPoints12"},
        {125, "strPoints5"}, {0, "strPoints0"},   {19, "strPoints19"}, {20, "strPoints0"},
        {-5, "strPoints-5"}, {-25, "strPoints-25"}, {-121, "strPoints-21"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Count(c.count, nullptr), c.key);
    }
    EXPECT_EQ(Count(3, "strGold"), "strGold3");
}

TEST(CountText, PicksTheLocalisedWordingAndFillsInTheCount)
{
    TempDir dir;
    dir.Write("points.txt", "strPoints0 \"$(count) points\"\n"
                            "strPoints1 \"$(count) point\"\n"
                            "strPoints2 \"$(count) points (few)\"\n"
                            "strGold1 \"one gold coin\"\n"
                            "strSigned5 \"+$(count) and -$(count)\"\n");
    TRANSLATE texts;
    ASSERT_EQ(g_translate, &texts);
    ASSERT_TRUE(texts.LoadTextFile(dir.File("points.txt").c_str()));

    EXPECT_EQ(Count(1, nullptr), "1 point");
    EXPECT_EQ(Count(21, nullptr), "21 point");
    EXPECT_EQ(Count(102, nullptr), "102 points (few)");
    EXPECT_EQ(Count(100, nullptr), "100 points");
    // The file has no strPoints11, so the key is returned; strPoints1 does not stand in for it.
    EXPECT_EQ(Count(11, nullptr), "strPoints11");
    EXPECT_EQ(Count(1, "strGold"), "one gold coin");
    EXPECT_EQ(Count(5, "strSigned"), "+5 and -5");
}
