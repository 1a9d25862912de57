/*
 * Runs zptool's d3dx commands on small sources written to a temporary folder and checks the exit
 * code, the output and the error text. Each test writes its files through TempDir, quotes their
 * paths for the shell and reads one ToolResult per run. Runs that succeed exit 0 and print a line
 * per constant range with its first register and count; runs that fail exit 1.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

TEST(D3DXZptool, CompilePrintsTheTableByRegisterAndExitsOneOnErrors)
{
    TempDir dir;
    dir.Write("common.h", "float4 vInc : register(c6);\n");
    std::string file = dir.Write("probe.fx", "#include \"common.h\"\n"
                                             "float4x4 mWorld; float4 vScale; sampler2D sTex;\n"
                                             "float4 vs_main(float4 p : POSITION) : POSITION\n"
                                             "{ return mul(p, mWorld) * vScale * FACTOR + vInc; }\n"
                                             "float4 other(float4 p : POSITION) : POSITION { return p * vScale; }\n");
    ToolResult result = RunZptool("d3dx", "compile " + ShellQuote(file) + " --profile vs_2_0 -D FACTOR=2");
    EXPECT_EQ(result.code, 0) << result.err;
    // The matrix takes c0 to c3, so vScale follows at c4, and vInc stays at the c6 its include
    // pins. sTex is declared but vs_main never reads it, so it has no row.
    EXPECT_EQ(result.out, "mWorld c 0 4\nvScale c 4 1\nvInc c 6 1\n");

    result = RunZptool("d3dx", "compile " + ShellQuote(file) + " --profile vs_2_0 -D FACTOR --entry other --glsl");
    EXPECT_EQ(result.code, 0) << result.err;
    // rfind from position 0 tests only the start of the text: the table must lead. The entry point
    // other reads just vScale, which therefore moves from c4 to c0.
    EXPECT_EQ(result.out.rfind("vScale c 0 1\n", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("gl_Position"), std::string::npos) << result.out;

    // FACTOR undefined: the compiler's text names the file and line.
    result = RunZptool("d3dx", "compile " + ShellQuote(file) + " --profile vs_2_0");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    // The body of vs_main is on the fourth line of probe.fx and keeps that number, although the
    // include above brings in a line of its own.
    EXPECT_NE(result.err.find("probe.fx(4): error: 'FACTOR' : unknown variable"), std::string::npos) << result.err;

    result = RunZptool("d3dx", "compile " + ShellQuote(file) + " --profile xs_9_9");
    EXPECT_EQ(result.code, 1);
}

// Includes are found below the source's folder only: a name that climbs out
// or is absolute is not opened, though the file is there.
TEST(D3DXZptool, IncludesThatLeaveTheSourcesFolderAreRefused)
{
    TempDir dir;
    std::string secret = dir.Write("secret.h", "float4 vSecret : register(c9);\n");
    dir.Write("src/inc/ok.h", "float4 vInc : register(c6);\n");
    // The body needs only vInc. good.fx compiles with it, so when climb.fx fails, its second
    // include is the cause.
    const std::string body = "float4 vs_main(float4 p : POSITION) : POSITION { return p + vInc; }\n";
    std::string good = dir.Write("src/good.fx", "#include \"inc/ok.h\"\n" + body);
    ToolResult result = RunZptool("d3dx", "compile " + ShellQuote(good) + " --profile vs_2_0");
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "vInc c 6 1\n");
    for (const std::string& name : {std::string("../secret.h"), std::string("..\\\\secret.h"),
                                    std::string("inc/../../secret.h"), secret})
    {
        std::string file = dir.Write("src/climb.fx", "#include \"inc/ok.h\"\n#include \"" + name + "\"\n" + body);
        result = RunZptool("d3dx", "compile " + ShellQuote(file) + " --profile vs_2_0");
        EXPECT_EQ(result.code, 1) << name;
        EXPECT_EQ(result.out.find("vSecret"), std::string::npos) << name << "\n" << result.out;
        EXPECT_NE(result.err.find("climb.fx"), std::string::npos) << name << "\n" << result.err;
    }
}

TEST(D3DXZptool, LinkAndAsmPrintTheirRegisters)
{
    TempDir dir;
    std::string a = dir.Write("a.fx", "float4x4 mWorld;\n"
                                      "void fsh_pos(float4 p : POSITION, out float4 o : POSITION) { o = mul(p, mWorld); }\n");
    std::string b = dir.Write("b.fx", "float4 vColor;\nvoid fsh_col(out float4 c : COLOR0) { c = vColor; }\n");
    ToolResult result =
        RunZptool("d3dx", "link --profile vs_2_0 --fragments fsh_pos,fsh_col " + ShellQuote(a) + " " + ShellQuote(b));
    EXPECT_EQ(result.code, 0) << result.err;
    // Both fragments share one set of registers: the matrix of fsh_pos takes c0 to c3, so vColor
    // from the second source moves on to c4.
    EXPECT_EQ(result.out, "mWorld c 0 4\nvColor c 4 1\n");
    result = RunZptool("d3dx", "link --profile vs_2_0 --fragments fsh_pos,fsh_none " + ShellQuote(a));
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("unknown fragment 'fsh_none'"), std::string::npos) << result.err;

    std::string program = dir.Write("t.vsh", "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c4\nmov oD0, c10\n");
    result = RunZptool("d3dx", "asm " + ShellQuote(program));
    EXPECT_EQ(result.code, 0) << result.err;
    // m4x4 reads four registers from the one it names, so c4 in the source counts as c4 to c7.
    EXPECT_EQ(result.out, "c 4 4\nc 10 1\n");
    std::string broken = dir.Write("bad.vsh", "vs_1_1\ndcl_position v0\nm4x4 oPos, v0\n");
    result = RunZptool("d3dx", "asm " + ShellQuote(broken));
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("line 3: error: m4x4 takes three operands"), std::string::npos) << result.err;
}
