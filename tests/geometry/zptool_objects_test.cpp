// zptool objects and zptool spline.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Fixture(const char* name)
{
    return SourceDir() + "/tests/data/geometry/" + name;
}

} // namespace

TEST(ZptoolObjects, RoundTripReproducesTheNestedFixture)
{
    std::string fixture = Fixture("nested.scene");
    ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(fixture));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected = ReadWholeFile(fixture);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(expected.find("\tattr "), std::string::npos);
    EXPECT_NE(expected.find("\tchild \tgoclass"), std::string::npos);
    EXPECT_NE(expected.find("\tisrotate 1, 0, 1;"), std::string::npos);
}

TEST(ZptoolObjects, ShowListsTheTreeDepthFirst)
{
    ToolResult r = RunZptool("objects", "show " + ShellQuote(Fixture("nested.scene")));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "ZPToolObject \"alpha\" kind=-1 dwflags=0x00000001 plvl=3 pos=1.500000,2.000000,3.000000 "
              "rot=0.000000,0.000000,0.716815 children=1\n"
              "  ZPToolObject \"beta\" kind=-1 dwflags=0x00000001 plvl=512 pos=1.000000,0.000000,0.000000 "
              "rot=0.000000,1.500000,0.000000 children=0\n");
}

TEST(ZptoolObjects, BadInputFailsWithAMessage)
{
    TempDir dir;
    std::string junk = dir.Write("junk.scene", "goclass \"Nobody\" \"x\" { @ \x7f\x7f");
    ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(junk));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no scene block could be read"), std::string::npos) << r.err;
    r = RunZptool("objects", "show " + ShellQuote(dir.File("missing.scene")));
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.empty());
}

TEST(ZptoolObjects, ClassesAndCreationByType)
{
    ToolResult r = RunZptool("objects", "classes");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, 13), "ZPToolObject\n");
    r = RunZptool("objects", "create-type 54 mine");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "created kind=54 name=\"mine\"\n");
    r = RunZptool("objects", "create-type 20");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("[EE] ERROR: zp_geometry, 2977"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[EE] unsupported type"), std::string::npos);
    EXPECT_EQ(RunZptool("objects", "create-type x").code, 1);
}

TEST(ZptoolObjects, SplineSamplesEvaluatesAndValidates)
{
    std::string line = "ps_spline_track \"size\",0,1,2;0,0,1,1;1,1,1,1;";
    ToolResult r = RunZptool("spline", ShellQuote(line) + " --resample 5 --eval 0.5 --eval 1 --validate");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "samples 0.000000 0.250000 0.500000 0.750000 1.000000\n"
                     "range 0.000000 1.000000\n"
                     "eval 0.500000 0.500000\n"
                     "eval 1.000000 1.000000\n"
                     "valid 1\n");
    r = RunZptool("spline", ShellQuote("ps_spline_track \"s\",0,1,1;0.5,2,0,0;") + " --resample 1 --validate");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "samples 2.000000\nrange 2.000000 2.000000\nvalid 1\n");
    EXPECT_EQ(RunZptool("spline", ShellQuote("coords 1,2,3")).code, 1);
    EXPECT_EQ(RunZptool("spline", ShellQuote(line) + " --resample 0").code, 1);
}
