/*
 * Covers three text commands of zptool: random prints the generator's state before and after a run
 * of draws, text fills placeholders in a template, and translate looks up string names in loaded
 * text files. Most expected outputs are written out in full, so a change in spacing or order shows
 * as well.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {
} // namespace

// Values worked out from the generator's formulas by a separate script.
TEST(ZpToolTexts, RandomPrintsStatesAroundTheValues)
{
    // The last field of a state line counts the draws: 0000 before and 0003 after three values.
    ToolResult r = RunZptool("random --sync 0 --next 3");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "00003039 c6e5747a baf0b2ab 205c01ff 0000\n"
                     "27237\n24446\n3367\n"
                     "3953ac6c 748e41ea 7471c11e 13efc276 0003\n");
    // The options work in either order, and the seed may be hexadecimal.
    r = RunZptool("random --next 2 --sync 0x2a");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "002c73db 44bdcaf0 2c92b80b 0b2f11fe 0000\n"
                     "31696\n12508\n"
                     "7ea032f1 053d9289 1802e5c2 05dd438b 0002\n");
    r = RunZptool("random --sync 5 --next 0");
    EXPECT_EQ(r.code, 0);
    // With no draws the state prints twice. A line is four words of 8 digits, four spaces, 4
    // digits and a line feed: 32 + 4 + 4 + 1 = 41.
    EXPECT_EQ(r.out.size(), 2 * 41u);
}

TEST(ZpToolTexts, RandomRefusesBadArguments)
{
    // 4294967296 is one more than the largest unsigned 32-bit number.
    for (const char* args : {"random", "random --sync 1", "random --next 1", "random --sync x --next 1",
                             "random --sync 1 --next -1", "random --sync 1 --next", "random --sync 1 --sync 2 --next 1",
                             "random --sync 4294967296 --next 1", "random --seed 1 --next 1"})
    {
        SCOPED_TRACE(args);
        ToolResult r = RunZptool(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST(ZpToolTexts, TextFillsTheTemplate)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    // With dmg=-5 a minus before the placeholder turns the sign to +5, a plus gives -5 and a star
    // drops the sign. Names match by case, a value runs from the first equals sign to the end, and
    // a placeholder left open stays as written.
    const Case cases[] = {
        {"'$(who) hits for -$(dmg), +$(dmg) or *$(dmg)' who=Orc dmg=-5", "Orc hits for +5, -5 or 5\n"},
        // Not whole numbers: texts, and a text answer takes the prefix with it.
        {"'-$(a) -$(b) -$(c)' a=5.0 b=+-5 c=99999999999", "5.0 +-5 99999999999\n"},
        {"'+$(n)' n=+7", "+7\n"},
        {"'$(missing) stays empty; $(open'", " stays empty; $(open\n"},
        {"'$(x)' x=", "\n"},
        {"'$(x)' x=a=b", "a=b\n"},
        {"'$(X)' x=1 X=2", "2\n"},
        {"'no placeholders'", "no placeholders\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        ToolResult r = RunZptool(std::string("text ") + c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(RunZptool("text").code, 1);
    // An argument needs an equals sign with a name before it.
    EXPECT_EQ(RunZptool("text '$(a)' novalue").code, 1);
    EXPECT_EQ(RunZptool("text '$(a)' =5").code, 1);
}

TEST(ZpToolTexts, TranslateLoadsTheCommonFolderThenTheLanguageFolder)
{
    TempDir dir;
    // str_a stands in both folders, and the common text, loaded first, is the one printed. Lookup
    // ignores case, and a name without a text prints as itself.
    dir.Write("common/a.txt", "str_a \"common A\"\nStr_Common \"only common\"\n");
    dir.Write("Language/German/de.txt", "str_a \"Deutsch A\"\nstr_de \"nur Deutsch\"\nstr_bad - \"x\"\n");
    // The third argument is the working folder, from which common and Language/German are found.
    ToolResult r = RunZptool("translate --texts common --lang German STR_A str_de str_common str_bad str_unknown", "", dir.Path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "common A\nnur Deutsch\nonly common\nstr_bad\nstr_unknown\n");

    // A broken line is reported on stderr and the rest still loads.
    dir.Write("common/b.txt", "str_b \"B\"\nstr_open \"never closed\n");
    r = RunZptool("translate --texts common --lang German str_b str_open", "", dir.Path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "B\nstr_open\n");
    EXPECT_NE(r.err.find("unterminated string"), std::string::npos) << r.err;
}

TEST(ZpToolTexts, TranslateReadsTheSampleTexts)
{
    // The placeholder for the count stays unfilled, since translate only looks texts up.
    ToolResult r = RunZptool("translate", "--texts " + SourceDir() + "/data/System/Texts --lang English strPoints1 strpoints5",
                  SourceDir() + "/data");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "$(count) point\n$(count) points\n");
}

TEST(ZpToolTexts, TranslateFailsWithoutTexts)
{
    TempDir dir;
    // A folder that does not exist fails the command; the runs below each lack a needed argument.
    EXPECT_EQ(RunZptool("translate --texts nowhere --lang English str_a", "", dir.Path()).code, 1);
    EXPECT_EQ(RunZptool("translate --texts x --lang English").code, 1);
    EXPECT_EQ(RunZptool("translate --lang English str_a").code, 1);
    EXPECT_EQ(RunZptool("translate --texts x str_a").code, 1);
    EXPECT_EQ(RunZptool("translate --texts x --lang").code, 1);
}
