// The HLSL preprocessor: what it gives for each kind of directive and macro,
// line for line; its refusals with file and line; and sources built to make
// macros grow without end, refused after a bounded amount of work.

#include "platform/d3dx9/d3dx9_hlsl_preprocessor.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "d3dx9_table_include.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The outcome of one run. Output and error share one field, so a test compares a single string
// whether it expects text or a refusal.
struct Result
{
    bool ok = false;
    std::string text; // the output, or the error
};

// Runs the preprocessor on a source named probe.fx, which is why that name stands in the expected
// errors and #line directives. The include handler and the caller's macros may both be null.
Result Preprocess(const std::string& source, ID3DXInclude* include = nullptr, const D3DXMACRO* macros = nullptr)
{
    Result r;
    std::string output, error;
    r.ok = PreprocessHlslText(source, "probe.fx", macros, include, output, error);
    r.text = r.ok ? output : error;
    return r;
}

// One row of a table test. The first field names the row in a failure message; the last holds the
// expected text, or the expected error in the tests of refusals.
struct Case
{
    const char* what;
    std::string source;
    std::string output;
};

TEST(HlslPreprocessor, GivesEachLineItsExpansionOnItsOwnLine)
{
    const Case cases[] = {
        {"object-like, set apart from what follows", "#define A 1\nA + A;\n", "\n1 + 1 ;\n"},
        {"spacing of the source stays", "float4 c=v.xyzw*2;\n", "float4 c=v.xyzw*2;\n"},
        {"function-like", "#define F(a, b) a * b\nF(x + 1, 2)\n", "\nx + 1 * 2\n"},
        {"no arguments", "#define F() 3\nF() F\n", "\n3 F\n"},
        {"a name without ( stays", "#define F(a) a\nF + 1\n", "\nF + 1\n"},
        {"nested calls", "#define F(a) (a)\nF(F(1))\n", "\n( ( 1 ) )\n"},
        {"arguments keep brackets", "#define F(a, b) b\nF((1, 2), 3)\n", "\n3\n"},
        {"stringizing", "#define S(x) #x\nS(a  \"b\\n\" c)\n", "\n\"a \\\"b\\\\n\\\" c\"\n"},
        {"pasting", "#define C(a, b) a##b\n#define xy 7\nC(x, y) C(, y) C(x, )\n", "\n\n7 y x\n"},
        {"pasted from unexpanded arguments", "#define C(a, b) a##b\n#define P Q\nC(P, 1)\n", "\n\nP1\n"},
        {"a macro in its own replacement stays", "#define A A B\n#define B A\nA\n", "\n\nA A\n"},
        {"a replacement ending in a function-like name takes what follows",
         "#define f(a) a*g\n#define g(a) f(a)\nf(2)(9)\n", "\n\n2 * 9 * g\n"},
        {"an argument naming a function-like macro", "#define G(a) [a]\n#define F(x) x(x(1))\nF(G)\n",
         "\n\n[ [ 1 ] ]\n"},
        {"arguments over several lines", "#define F(a) [a]\nF(1\n+ 2)\nx\n", "\n[ 1 + 2 ]\n\nx\n"},
        {"numbers are one token", "#define A40 x\n0A40 1.0fA40 1e+A40 .5A40\n", "\n0A40 1.0fA40 1e+A40 .5A40\n"},
        {"continuations and comments", "#define A 1 \\\n + 2\nA /* c\n d */ x // e\ny\n", "\n\n1 + 2 x\n\ny\n"},
        {"#if, #elif, #else", "#if defined(A) || 1 + 1 == 2\nyes\n#elif 1\nno\n#else\nno\n#endif\n",
         "\nyes\n"},
        {"#elif taken", "#define V 3\n#if V < 2\na\n#elif V == 3 && !defined B\nb\n#else\nc\n#endif\n",
         "\n\n\n\nb\n"},
        {"#ifdef, #ifndef, #undef", "#define A\n#ifdef A\n#undef A\n#endif\n#ifndef A\nnone\n#endif\n",
         "\n\n\n\n\nnone\n"},
        {"a skipped branch defines nothing", "#define A 1\n#if 0\n#undef A\n#define A 2\n#else\n#endif\nA\n",
         "\n\n\n\n\n\n1\n"},
        {"nested conditions", "#if 1\n#if 0\nno\n#else\nyes\n#endif\n#endif\n", "\n\n\n\nyes\n"},
        {"division by zero where it is not evaluated", "#if 0 && 1 / 0\nno\n#endif\n#if 1 ? 2 : 1 / 0\nyes\n#endif\n",
         "\n\n\n\nyes\n"},
        {"arithmetic in 64 bits", "#if (0x10 << 2) == 64 && 010 == 8 && -1 < 0 && ~0 == -1 && 7 % 3 == 1\nyes\n#endif\n",
         "\nyes\n"},
        {"#pragma is handed on", "#pragma pack_matrix(row_major)\nx\n", "#pragma pack_matrix(row_major)\nx\n"},
        {"#line", "a\n#line 40 \"other.fx\"\nb\n", "a\n#line 40 \"other.fx\"\nb\n"},
    };
    for (const Case& c : cases)
    {
        Result r = Preprocess(c.source);
        EXPECT_TRUE(r.ok) << c.what << ": " << r.text;
        EXPECT_EQ(r.text, c.output) << c.what;
    }
}

TEST(HlslPreprocessor, AnIncludedFileStandsBetweenLineDirectives)
{
    TableInclude include;
    include.files["inc.h"] = "float y;\n#define G 3\n";
    include.files["sys.h"] = "float z;\n";
    Result r = Preprocess("#define F(a) a+1\n#include \"inc.h\"\nfloat x = F(G);\n#include <sys.h>\n", &include);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "\n#line 1 \"inc.h\"\nfloat y;\n#line 3 \"probe.fx\"\nfloat x = 3 + 1 ;\n"
                      "#line 1 \"sys.h\"\nfloat z;\n#line 5 \"probe.fx\"\n\n");
    // A name a macro gives.
    r = Preprocess("#define H \"sys.h\"\n#include H\n", &include);
    ASSERT_TRUE(r.ok) << r.text;
    // Looks for the included text alone, since the #line directives around an include are compared
    // in full above.
    EXPECT_NE(r.text.find("float z;"), std::string::npos) << r.text;
}

TEST(HlslPreprocessor, MacrosGivenByTheCallerComeFirst)
{
    // The entry with a null name ends the list. A null definition makes a macro that expands to
    // nothing but still counts as defined, so the #ifdef below is taken. A name may carry its
    // parameter list, as TWICE(x) does. The expected output starts with the 4, so these macros
    // take up no lines of their own.
    const D3DXMACRO macros[] = {{"LIGHTS", "4"}, {"EMPTY", nullptr}, {"TWICE(x)", "x x"}, {nullptr, nullptr}};
    Result r = Preprocess("LIGHTS EMPTY TWICE(1)\n#ifdef EMPTY\nyes\n#endif\n", nullptr, macros);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "4 1 1\n\nyes\n");
}

TEST(HlslPreprocessor, RefusesWithFileAndLine)
{
    TableInclude include;
    include.files["bad.h"] = "\n#if\n#endif\n";
    const Case cases[] = {
        {"unterminated #if", "x\n#if 1\ny\n", "probe.fx(2): error: unterminated #if"},
        {"#else without #if", "#else\n", "probe.fx(1): error: #else without #if"},
        {"#elif after #else", "#if 0\n#else\n#elif 1\n#endif\n", "probe.fx(3): error: #elif after #else"},
        {"#endif without #if", "\n#endif\n", "probe.fx(2): error: #endif without #if"},
        {"division by zero", "#if 1 / 0\n#endif\n", "probe.fx(1): error: division by zero in #if"},
        {"a float in #if", "#if 1.5\n#endif\n", "probe.fx(1): error: invalid number '1.5' in #if"},
        {"an empty #if", "#if\n#endif\n", "probe.fx(1): error: #if with no expression"},
        {"leftover tokens", "#if 1 2\n#endif\n", "probe.fx(1): error: missing binary operator before '2' in #if"},
        {"unknown directive", "#version 100\n", "probe.fx(1): error: unknown directive '#version'"},
        {"#error", "\n#error stop  here\n", "probe.fx(2): error: #error stop here"},
        {"a '#' made by a macro", "#define H #\nH define A 1\n", "probe.fx(2): error: '#' outside a directive"},
        {"too few arguments", "#define F(a, b) a\nF(1)\n", "probe.fx(2): error: macro \"F\" takes 2 arguments, 1 given"},
        {"unterminated arguments", "#define F(a) a\nF(1\n#define X\n)\n",
         "probe.fx(2): error: unterminated argument list of macro \"F\""},
        {"variadic macro", "#define F(...) 1\n", "probe.fx(1): error: macro \"F\": variadic macros are not supported"},
        {"a parameter twice", "#define F(a, a) 1\n", "probe.fx(1): error: macro \"F\": parameter \"a\" given twice"},
        {"## at an end", "#define F(a) ## a\n",
         "probe.fx(1): error: macro \"F\": \"##\" cannot stand at either end of a macro"},
        {"pasting into no token", "#define C(a, b) a##b\nC(/, /)\n",
         "probe.fx(2): error: pasting \"/\" and \"/\" does not give a valid token"},
        {"a missing include", "\n#include \"none.h\"\n", "probe.fx(2): error: cannot open include file \"none.h\""},
        {"an error inside an include", "#include \"bad.h\"\n", "bad.h(2): error: #if with no expression"},
        {"unterminated comment", "x\n/* open\n", "probe.fx(2): error: unterminated comment"},
        {"deep #if brackets from a macro", "#define P ((((((((((((((((((((((((((((((((\n#if P P P P P P P P P 1\n#endif\n",
         "probe.fx(2): error: #if expression nested deeper than 256 levels"},
    };
    for (const Case& c : cases)
    {
        Result r = Preprocess(c.source, &include);
        EXPECT_FALSE(r.ok) << c.what << ": " << r.text;
        EXPECT_EQ(r.text, c.output) << c.what;
    }
}

// "#define A0 x", then each A<i> twice A<i-1>, up to A<count>.
std::string Doubling(int count)
{
    std::string text = "#define A0 x\n";
    for (int i = 1; i <= count; ++i)
        text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    return text;
}

// Each of these would make at least 2^30 tokens or bytes; the work counted
// ends each of them early.
TEST(HlslPreprocessor, MacrosThatGrowWithoutEndAreRefused)
{
    const std::string expansion = "error: macro expansion exceeds 65536 tokens";
    // G makes ten copies of its argument and F nests nine calls of whatever macro it is given, so
    // F(G) would reach 10^9 tokens from two short definitions.
    std::string chainOfCalls = "#define G(a) a a a a a a a a a a\n#define F(x) x(x(x(x(x(x(x(x(x(1)))))))))\n";
    // Each D pastes a name to itself and so doubles its length. D1 does this 4 times, D2 16 times
    // and D3 64 times. The result is always a single token, so a limit on the number of tokens
    // alone would not stop it.
    std::string pastes = "#define D(x) C(x, x)\n#define C(a, b) a##b\n#define D1(x) D(D(D(D(x))))\n"
                         "#define D2(x) D1(D1(D1(D1(x))))\n#define D3(x) D2(D2(D2(D2(x))))\n";
    // Q passes its argument on through S so that it is expanded before it is quoted. Each quoting
    // puts a backslash before every quote and backslash already there, so 64 nested quotings grow
    // one string without adding tokens.
    std::string quotes = "#define S(x) #x\n#define Q(x) S(x)\n#define Q1(x) Q(Q(Q(Q(x))))\n"
                         "#define Q2(x) Q1(Q1(Q1(Q1(x))))\n#define Q3(x) Q2(Q2(Q2(Q2(x))))\n";
    // T makes eight copies, so T(T(T(B))) would hold only 512 tokens but about 51 million bytes.
    // The bytes copied have to count towards the limit too.
    std::string bigString = "#define B \"" + std::string(100000, 'b') + "\"\n#define T(x) x x x x x x x x\n";
    const Case cases[] = {
        {"doubling", Doubling(40) + "A40\n", "probe.fx(42): " + expansion},
        {"doubling named by a pasted token", Doubling(40) + "#define C(a, b) a##b\nC(A, 40)\n",
         "probe.fx(43): " + expansion},
        {"an argument naming a function-like macro", chainOfCalls + "F(G)\n", "probe.fx(3): " + expansion},
        {"a pasted name that doubles", pastes + "D3(ab)\n", "probe.fx(6): " + expansion},
        {"a quoted text that doubles", quotes + "Q3(\"a\")\n", "probe.fx(6): " + expansion},
        {"a long string copied", bigString + "T(T(T(B)))\n", "probe.fx(3): " + expansion},
        {"a definition in the branch taken", "#if 1\n" + Doubling(40) + "#else\n#define A40 y\n#endif\nA40\n",
         "probe.fx(46): " + expansion},
    };
    for (const Case& c : cases)
    {
        Result r = Preprocess(c.source);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.text, c.output) << c.what;
    }
}

} // namespace
