/*
 * Runs the settings command of zptool, which loads settings files in the order given, prints the
 * variables asked for and can save some of them to a new file. The number after the colon of a
 * load decides how its variables are marked and whether the load is strict, so the tests vary it
 * to see which values a later file may replace. Sample files from the source tree and small
 * temporary ones serve as input.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// Ends in a slash so that file names can be appended directly.
const std::string kSystem = SourceDir() + "/data/System/";


// The order matters: a later file may override an earlier one, and language.ini comes last.
std::string SampleLoads()
{
    return "--load " + kSystem + "user.ini:3 --load " + kSystem + "system.ini:0 --load " + kSystem +
           "mutable.ini:1 --load " + kSystem + "language.ini:4";
}
} // namespace

TEST(ZpToolSettings, LoadsTheSampleFilesAndPrintsEachKind)
{
    // The last name differs in case from gScreenSizeX in the files; it is found all the same and
    // printed as asked.
    ToolResult r = RunZptool("settings", SampleLoads() + " --get sLanguage --get fGamma --get gscreensizex");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "sLanguage = English\nfGamma = 0.500000\ngscreensizex = 1280\n");
    EXPECT_EQ(r.err, "");
}

TEST(ZpToolSettings, LaterFilesOverrideAndStrictLoadsRefuse)
{
    TempDir dir;
    std::string base = dir.Write("base.ini", "int a = 1;\nint b = 2;\nstring s = \"x\";\n");
    std::string user = dir.Write("user.ini", "int a = 10;\nint b = 20;\nint lResCounter_X = 3;\n");
    // Loading the base with 1 lets the strict load with 4 replace a and b. lResCounter_X, which
    // the base lacks, is accepted too, and s keeps the base value.
    ToolResult r = RunZptool("settings", "--load " + base + ":1 --load " + user + ":4 --get a --get b --get lResCounter_X --get s");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "a = 10\nb = 20\nlResCounter_X = 3\ns = x\n");

    // Without the user-settable mark the strict load refuses, on stderr.
    r = RunZptool("settings", "--load " + base + ":0 --load " + user + ":4 --get a");
    // A refused variable is no failure of the command: a keeps 1 and the exit code stays 0.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "a = 1\n");
    EXPECT_NE(r.err.find("[EE] invalid user profile data a"), std::string::npos) << r.err;
}

TEST(ZpToolSettings, SavesTheVariablesMarkedForSaving)
{
    TempDir dir;
    std::string out = dir.File("saved.ini");
    ToolResult r = RunZptool("settings", "--load " + kSystem + "user.ini:3 --load " + kSystem + "system.ini:0 --save " + out);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string saved = ReadWholeFile(out);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // file begins.
    EXPECT_EQ(saved.rfind("// Personal Options\r\nint gScreenSizeX = 1280;\r\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("string sLanguage = \"English\";\r\n"), std::string::npos);
    // Variables of the system file are not marked for saving.
    EXPECT_EQ(saved.find("MinFrameTime"), std::string::npos);

    // Loading the saved file alone proves that what was written can be read back.
    r = RunZptool("settings", "--load " + out + ":0 --get gScreenSizeX --get sLanguage");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "gScreenSizeX = 1280\nsLanguage = English\n");
}

TEST(ZpToolSettings, FailuresExitWithOne)
{
    TempDir dir;
    std::string file = dir.Write("a.ini", "int a = 1;\n");
    const struct
    {
        std::string args;
        std::string err;
    } cases[] = {
        {"", "usage: zptool settings"},
        {"--get", "usage: zptool settings"},
        {"--load " + file, "usage: zptool settings"},
        {"--load " + file + ":x", "usage: zptool settings"},
        {"--bogus x", "usage: zptool settings"},
        {"--load " + file + ":0 --get missing", "zptool: no settings variable 'missing'"},
        {"--load " + dir.File("none.ini") + ":0", "[EE] profile absent"},
        {"--load " + file + ":0 --save " + dir.File("no/such/folder/user.ini"), "zptool: cannot save"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("settings", c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
    // Names that exist are printed even when another one is missing.
    ToolResult r = RunZptool("settings", "--load " + file + ":0 --get missing --get a");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "a = 1\n");
}
