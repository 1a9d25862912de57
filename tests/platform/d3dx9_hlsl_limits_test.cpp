// Hostile shader sources: nesting, chains and macro expansion that would take
// glslang's stack, memory or time are refused before it runs, with the file
// and line; sources inside the bounds still compile.

#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_hlsl_limits.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "d3dx9_table_include.h"
#include "hlsl_limit_sources.h"

#include <gtest/gtest.h>

#include <string>

using hlsltest::Repeat;
using hlsltest::Returning;

namespace {

// A pixel program whose fourth line is the statement.
std::string WithStatement(const std::string& statement)
{
    return "float4 ps_main(float4 c : COLOR0) : COLOR\n{\n    float x = c.x;\n    " + statement +
           "\n    return float4(x, 0, 0, 1);\n}\n";
}

// "#define A0 x", then each macro twice the one before, A<count> used on
// the line after the definitions.
std::string DoublingMacros(int count, bool functionLike)
{
    std::string text = functionLike ? "#define A0(v) v\n" : "#define A0 x\n";
    for (int i = 1; i <= count; ++i)
    {
        std::string a = "A" + std::to_string(i);
        std::string b = "A" + std::to_string(i - 1);
        text += functionLike ? "#define " + a + "(v) " + b + "(v) + " + b + "(v)\n"
                             : "#define " + a + " " + b + " + " + b + "\n";
    }
    std::string use = "A" + std::to_string(count) + (functionLike ? "(x)" : "");
    return text + "float4 ps_main(float4 c : COLOR0) : COLOR { float x = c.x; return " + use + "; }\n";
}

bool Compile(const std::string& source, std::string& messages, ID3DXInclude* include = nullptr)
{
    HlslCompileRequest request;
    request.source = source;
    request.sourceName = "probe.fx";
    request.profile = "ps_2_0";
    request.entry = "ps_main";
    request.include = include;
    ProgramRecord record;
    return CompileHlsl(request, record, messages);
}

// The what text only labels a failure; source is compiled and message is the expected complaint.
struct RefusedCase
{
    const char* what;
    std::string source;
    std::string message; // the start of the first message line
};

TEST(HlslLimits, HostileSourcesAreRefusedWithTheirFileAndLine)
{
    std::string chainedDefines = "#define B0 x\n";
    for (int i = 1; i <= 1000; ++i)
        chainedDefines += "#define B" + std::to_string(i) + " B" + std::to_string(i - 1) + "\n";
    chainedDefines += "float4 ps_main(float4 c : COLOR0) : COLOR { float x = c.x; return B1000; }\n";
    const RefusedCase cases[] = {
        {"10,000 nested parentheses", Returning(Repeat("(", 10000) + "1" + Repeat(")", 10000)),
         "probe.fx(3): error: brackets nested deeper than 128 levels"},
        {"deep brackets in a directive",
         "#if " + Repeat("(", 10000) + "1" + Repeat(")", 10000) + "\n#endif\n" + Returning("1"),
         "probe.fx(1): error: brackets nested deeper than 128 levels"},
        {"a macro doubled 40 times", DoublingMacros(40, false),
         "probe.fx(42): error: macro expansion exceeds 65536 tokens"},
        {"a function-like macro doubled 40 times", DoublingMacros(40, true),
         "probe.fx(42): error: macro expansion exceeds 65536 tokens"},
        {"a thousand macros each standing in the next", chainedDefines,
         "probe.fx(1002): error: macros nested deeper than 256 levels"},
        {"20,000 prefix minus signs", Returning(Repeat("-", 20000) + "c.x"),
         "probe.fx(3): error: an expression chains more than 256 operators"},
        {"10,000 chained assignments", WithStatement("x" + Repeat(" = x", 10000) + ";"),
         "probe.fx(4): error: an expression chains more than 256 operators"},
        {"10,000 chained casts", WithStatement("x = " + Repeat("(float)", 10000) + "x;"),
         "probe.fx(4): error: an expression chains more than 256 operators"},
        {"2,000 else-if branches", WithStatement("if (x > 0) x = 1;\n" + Repeat("    else if (x > 1) x = 2;\n", 2000)),
         "probe.fx(133): error: statements nested deeper than 128 levels"},
    };
    for (const RefusedCase& c : cases)
    {
        std::string messages;
        EXPECT_FALSE(Compile(c.source, messages)) << c.what;
        // The first line is compared whole, so wording, file and line number are all fixed here.
        // Any further lines are ignored.
        EXPECT_EQ(messages.substr(0, messages.find('\n')), c.message) << c.what;
    }
}

TEST(HlslLimits, SourcesInsideTheBoundsCompile)
{
    std::string chainedDefines = "#define B0 c.x\n";
    for (int i = 1; i <= 100; ++i)
        chainedDefines += "#define B" + std::to_string(i) + " B" + std::to_string(i - 1) + "\n";
    // Each source stays under the limit it leans on: 100 brackets and 100 else-ifs against 128,
    // 200 operators against 256, 100 chained macros against 256. The space in "- " keeps two minus
    // signs from reading as a decrement. The 300 separate if statements would break the nesting
    // limit if they were added together.
    const std::string cases[] = {
        Returning(Repeat("(", 100) + "c.x" + Repeat(")", 100)),
        Returning(Repeat("- ", 200) + "c.x"),
        WithStatement("x" + Repeat(" = x", 200) + ";"),
        WithStatement("if (x > 0) x = 1;\n" + Repeat("    else if (x > 1) x = 2;\n", 100)),
        DoublingMacros(7, false),
        DoublingMacros(7, true),
        chainedDefines + Returning("B100"),
        // Separate statements and branches do not add up.
        WithStatement(Repeat("if (x > 0) x = x * 0.5 + 0.25; else x = x + 1;\n", 300)),
    };
    for (const std::string& source : cases)
    {
        std::string messages;
        EXPECT_TRUE(Compile(source, messages)) << messages << source.substr(0, 200);
    }
}

TEST(HlslLimits, MacrosAndDepthOfIncludesCount)
{
    TableInclude include;
    // Cutting at "float4" keeps the macro definitions and drops the shader that uses them.
    include.files["bomb.h"] = DoublingMacros(40, false).substr(0, DoublingMacros(40, false).find("float4"));
    include.files["deep.h"] = "\n\nstatic const float k = " + Repeat("(", 500) + "1" + Repeat(")", 500) + ";\n";
    std::string messages;
    EXPECT_FALSE(Compile("#include \"bomb.h\"\n" + Returning("A40"), messages, &include));
    EXPECT_EQ(messages.substr(0, messages.find('\n')), "probe.fx(4): error: macro expansion exceeds 65536 tokens");
    // Emptied so that the first line compared next comes from the next compile alone.
    messages.clear();
    EXPECT_FALSE(Compile("#include \"deep.h\"\n" + Returning("k"), messages, &include));
    EXPECT_EQ(messages.substr(0, messages.find('\n')), "deep.h(3): error: brackets nested deeper than 128 levels");
    // A file that includes itself twice without a guard would double at
    // every level.
    include.files["twice.h"] = "float4 t;\n#include \"twice.h\"\n#include \"twice.h\"\n";
    messages.clear();
    EXPECT_FALSE(Compile("#include \"twice.h\"\n" + Returning("1"), messages, &include));
    EXPECT_EQ(messages.substr(0, messages.find('\n')), "twice.h(2): error: more than 256 files included");
    // An include guard keeps a file that includes itself from counting twice.
    include.files["self.h"] = "#ifndef SELF\n#define SELF\n#include \"self.h\"\n#define D(v) v + v\n#endif\n";
    // SELF is defined before the file includes itself, so the second pass skips the whole body and
    // the includes end there. D is defined once and gives c.x + c.x.
    messages.clear();
    EXPECT_TRUE(Compile("#include \"self.h\"\n" + Returning("D(c.x)"), messages, &include)) << messages;
}

// Gathering reads source without going through CompileHlsl's request, so the macro limit is
// checked on this route as well.
TEST(HlslLimits, GatheringFragmentsRefusesAMacroBomb)
{
    std::string source = DoublingMacros(40, false);
    ID3DXBuffer* fragments = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXGatherFragments(source.c_str(), UINT(source.size()), nullptr, nullptr, 0, &fragments, &errors);
    EXPECT_TRUE(FAILED(hr));
    ASSERT_NE(errors, nullptr);
    std::string text(static_cast<const char*>(errors->GetBufferPointer()));
    EXPECT_NE(text.find("(42): error: macro expansion exceeds 65536 tokens"), std::string::npos) << text;
    errors->Release();
    // The test does not require fragments to stay null after a failure, so a buffer that was
    // returned is released.
    if (fragments)
        fragments->Release();
}

} // namespace
