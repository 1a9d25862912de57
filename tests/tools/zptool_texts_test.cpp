#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {
const std::string kTool = ZP_BINARY_DIR "/tools/zptool/zptool";

struct Result
{
    int code;
    std::string out;
    std::string err;
};

Result Tool(const std::string& args, const std::string& folder = "")
{
    Result r;
    std::string command = kTool + " " + args;
    if (!folder.empty())
        command = "cd '" + folder + "' && " + command;
    r.code = RunCommand(command, &r.out, &r.err);
    return r;
}
} // namespace

// Values worked out from the generator's formulas by a separate script.
TEST(ZpToolTexts, RandomPrintsStatesAroundTheValues)
{
    Result r = Tool("random --sync 0 --next 3");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "00003039 c6e5747a baf0b2ab 205c01ff 0000\n"
                     "27237\n24446\n3367\n"
                     "3953ac6c 748e41ea 7471c11e 13efc276 0003\n");
    r = Tool("random --next 2 --sync 0x2a");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "002c73db 44bdcaf0 2c92b80b 0b2f11fe 0000\n"
                     "31696\n12508\n"
                     "7ea032f1 053d9289 1802e5c2 05dd438b 0002\n");
    r = Tool("random --sync 5 --next 0");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.size(), 2 * 41u);
}

TEST(ZpToolTexts, RandomRefusesBadArguments)
{
    for (const char* args : {"random", "random --sync 1", "random --next 1", "random --sync x --next 1",
                             "random --sync 1 --next -1", "random --sync 1 --next", "random --sync 1 --sync 2 --next 1",
                             "random --sync 4294967296 --next 1", "random --seed 1 --next 1"})
    {
        SCOPED_TRACE(args);
        Result r = Tool(args);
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
        Result r = Tool(std::string("text ") + c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(Tool("text").code, 1);
    EXPECT_EQ(Tool("text '$(a)' novalue").code, 1);
    EXPECT_EQ(Tool("text '$(a)' =5").code, 1);
}

TEST(ZpToolTexts, TranslateLoadsTheCommonFolderThenTheLanguageFolder)
{
    TempDir dir;
    dir.Write("common/a.txt", "str_a \"common A\"\nStr_Common \"only common\"\n");
    dir.Write("Language/German/de.txt", "str_a \"Deutsch A\"\nstr_de \"nur Deutsch\"\nstr_bad - \"x\"\n");
    Result r = Tool("translate --texts common --lang German STR_A str_de str_common str_bad str_unknown", dir.Path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "common A\nnur Deutsch\nonly common\nstr_bad\nstr_unknown\n");

    // A broken line is reported on stderr and the rest still loads.
    dir.Write("common/b.txt", "str_b \"B\"\nstr_open \"never closed\n");
    r = Tool("translate --texts common --lang German str_b str_open", dir.Path());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "B\nstr_open\n");
    EXPECT_NE(r.err.find("unterminated string"), std::string::npos) << r.err;
}

TEST(ZpToolTexts, TranslateReadsTheSampleTexts)
{
    Result r = Tool("translate --texts " ZP_SOURCE_DIR "/data/System/Texts --lang English strPoints1 strpoints5",
                   ZP_SOURCE_DIR "/data");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "$(count) point\n$(count) points\n");
}

TEST(ZpToolTexts, TranslateFailsWithoutTexts)
{
    TempDir dir;
    EXPECT_EQ(Tool("translate --texts nowhere --lang English str_a", dir.Path()).code, 1);
    EXPECT_EQ(Tool("translate --texts x --lang English").code, 1);
    EXPECT_EQ(Tool("translate --lang English str_a").code, 1);
    EXPECT_EQ(Tool("translate --texts x str_a").code, 1);
    EXPECT_EQ(Tool("translate --texts x --lang").code, 1);
}
