/*
 * Compiles small HLSL sources and checks the constant registers, GLSL, SPIR-V, error text and
 * constant tables that come out. Many tests use the Compile helper, which fills a program record
 * through CompileHlsl, and TableText, which flattens the record's constants into comparable text.
 * Others call the D3DX entry points, whose buffers and tables the test has to release itself.
 * Tests share the two source strings and the helpers but no changing state, so they can run in any
 * order.
 */
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/glsl_check.h"

#include <spirv-tools/libspirv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// Indexes the table directly, so the set must be 0 to 3. The positions follow the D3DXREGISTER_SET
// values: bool 0, int4 1, float4 2, sampler 3.
const char* SetLetter(uint8_t set)
{
    static const char* const letters[] = {"b", "i", "c", "s"};
    return letters[set];
}

// The table as "name set index count" lines, by set (c, i, b, s) and register.
std::string TableText(const ProgramRecord& record)
{
    // Pointers into the record avoid copying its constants; the record stays untouched while they
    // are in use.
    std::vector<const ProgramConstant*> sorted;
    for (const ProgramConstant& c : record.constants)
        sorted.push_back(&c);
    // Ranks the sets for printing: 2 (c) first, then 1 (i), 0 (b), and the samplers last.
    auto order = [](uint8_t set) { return set == 2 ? 0 : set == 1 ? 1 : set == 0 ? 2 : 3; };
    // Set rank decides first and register second, so a float at c5 is listed before an int at i0.
    // The stable sort keeps record order for equal keys, which keeps the text the same from run to
    // run.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const ProgramConstant* a, const ProgramConstant* b) {
        return order(a->registerSet) != order(b->registerSet) ? order(a->registerSet) < order(b->registerSet)
                                                              : a->registerIndex < b->registerIndex;
    });
    std::string out;
    for (const ProgramConstant* c : sorted)
        out += c->name + " " + SetLetter(c->registerSet) + " " + std::to_string(c->registerIndex) + " " +
               std::to_string(c->registerCount) + "\n";
    return out;
}

// The entry point follows from the profile's first letter: vs_2_0 compiles vs_main, anything not
// starting with v compiles ps_main. Test sources therefore have to use these two names. The source
// name probe.fx is the prefix the expected error messages start with.
bool Compile(const std::string& source, const char* profile, ProgramRecord& record, std::string& messages,
             std::vector<uint32_t>* spirv = nullptr)
{
    HlslCompileRequest request;
    request.source = source;
    request.sourceName = "probe.fx";
    request.profile = profile;
    request.entry = profile[0] == 'v' ? "vs_main" : "ps_main";
    return CompileHlsl(request, record, messages, spirv);
}

// Its matrix fills c0 to c3 and vColor takes c4, which is why the GLSL test expects an array of
// five vectors.
const char kTransformedVS[] = R"(
float4x4 mFixedTransform;
float4 vColor;
struct VS_OUTPUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VS_OUTPUT vs_main(float4 pos : POSITION, float2 uv : TEXCOORD0, float4 color : COLOR0)
{
    VS_OUTPUT o;
    o.pos = mul(pos, mFixedTransform);
    o.uv = uv;
    o.color = color * vColor;
    return o;
}
)";

// Uses one float register, c0, and the sampler at s0. The sampler is not counted among the float
// constants, so the GLSL array has a single element.
const char kGrayscalePS[] = R"(
float4 vGrayscaleFactors;
sampler2D sScene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0, float4 color : COLOR0) : COLOR
{
    float4 c = tex2D(sScene, uv) * color;
    float g = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(lerp(c.rgb, g.xxx, vGrayscaleFactors.x), c.a);
}
)";

} // namespace

// Each case compiles one source and compares its whole constant table, so an extra, missing or
// moved constant fails as well as a wrong count.
TEST(D3DXShaderRegisters, FollowD3DXRule)
{
    struct Case
    {
        const char* what;
        const char* profile;
        const char* source;
        // Expected text in the format of TableText, one line per constant with name, set letter,
        // first register and register count.
        const char* table;
    };
    // In the matrix case m has four columns and takes c0 to c3, n has three and takes c4 to c6,
    // the row_major r has four rows and takes c7 to c10, and q takes c11 to c13. In the array case
    // each float of f fills a whole register, and two float4x3 bones need 2 * 3 = 6. In the short
    // run case c0 is free but c1 is taken, so the four registers of m start at c2.
    const Case cases[] = {
        {"explicit registers stay, implicit ones take the lowest free", "vs_2_0",
         "float4 a; float4 b : register(c0); float4 c;\n"
         "float4 vs_main(float4 p : POSITION) : POSITION { return p * a + b + c; }",
         "b c 0 1\na c 1 1\nc c 2 1\n"},
        {"matrices take a register per column, row_major ones per row", "vs_2_0",
         "float4x4 m; float4x3 n; row_major float4x3 r; float3x3 q;\n"
         "float4 vs_main(float4 p : POSITION) : POSITION\n"
         "{ return mul(p, m) + float4(mul(p, n) + mul(p, r) + mul(p.xyz, q), 1); }",
         "m c 0 4\nn c 4 3\nr c 7 4\nq c 11 3\n"},
        {"arrays take their registers element by element", "vs_2_0",
         "float4 arr[3]; float f[2]; float4x3 bones[2]; int k;\n"
         "float4 vs_main(float4 p : POSITION, float4 i : BLENDINDICES) : POSITION\n"
         "{ return arr[i.x] * f[i.y] + float4(mul(p, bones[i.z]), 1); }",
         "arr c 0 3\nf c 3 2\nbones c 5 6\n"},
        {"constants the program does not read get no register", "vs_2_0",
         "float4 unused; float4 used; float4 onlyInDeadCode;\n"
         "float4 helper() { return onlyInDeadCode; }\n"
         "float4 vs_main(float4 p : POSITION) : POSITION { return p * used; }",
         "used c 0 1\n"},
        {"an implicit matrix skips a run too short for it", "vs_2_0",
         "float4 a : register(c1); float4x4 m;\n"
         "float4 vs_main(float4 p : POSITION) : POSITION { return mul(p, m) + a; }",
         "a c 1 1\nm c 2 4\n"},
        {"samplers take s registers, explicit first", "ps_2_0",
         "sampler2D s0; sampler2D t : register(s2); samplerCUBE cube; sampler2D idle;\n"
         "float4 ps_main(float2 uv : TEXCOORD0) : COLOR\n"
         "{ return tex2D(s0, uv) + tex2D(t, uv) + texCUBE(cube, uv.xyy); }",
         "s0 s 0 1\ncube s 1 1\nt s 2 1\n"},
        {"declaration forms: lists, annotations, profile registers, matrix<>, initializers", "vs_2_0",
         "float4 a, b : register(vs_2_0, c9); matrix<float, 4, 3> m < string UIName = \"m\"; >;\n"
         "vector<float, 2> v2 = {1, 2}; half4 h;\n"
         "float4 vs_main(float4 p : POSITION) : POSITION { return a + b + float4(mul(p, m), 1) + v2.xyxy + h; }",
         "a c 0 1\nm c 1 3\nv2 c 4 1\nh c 5 1\nb c 9 1\n"},
        {"ints take i registers, bools b registers, unless given c", "vs_2_0",
         "int n; bool flag; int4 iv : register(i3); bool inC : register(c5);\n"
         "float4 vs_main(float4 p : POSITION) : POSITION\n"
         "{ float4 r = p * n + iv.y; if (flag) r *= 2; if (inC) r += 1; return r; }",
         "inC c 5 1\nn i 0 1\niv i 3 1\nflag b 0 1\n"},
    };
    for (const Case& c : cases)
    {
        ProgramRecord record;
        std::string messages;
        // A failed compile ends the whole test, since the record would have nothing to compare; a
        // wrong table below lets the remaining cases run.
        ASSERT_TRUE(Compile(c.source, c.profile, record, messages)) << c.what << "\n" << messages;
        EXPECT_EQ(TableText(record), c.table) << c.what;
    }
}

TEST(D3DXShaderRegisters, RecordRangesCoverTheRegistersRead)
{
    ProgramRecord record;
    std::string messages;
    ASSERT_TRUE(Compile("float4 a : register(c3); float4 b : register(c7);\n"
                        "float4 vs_main(float4 p : POSITION) : POSITION { return p * a + b; }",
                        "vs_2_0", record, messages))
        << messages;
    // The range spans the lowest to the highest register read, gap included: c3 to c7 is 7 - 3 + 1
    // = 5 registers. The GLSL array still starts at c0, so it needs 8 elements for index 7 to be
    // valid.
    EXPECT_EQ(record.floats.first, 3);
    EXPECT_EQ(record.floats.count, 5);
    EXPECT_NE(record.glsl.find("uniform vec4 vs_c[8];"), std::string::npos) << record.glsl;
}

// In the first case m covers c0 to c3, so v at c2 falls inside it, and the error carries the line
// of v, the later declaration. In the second, an array of 40 exceeds the 32 float constants of
// ps_2_0.
TEST(D3DXShaderRegisters, OverlapsAndOverflowsFailWithTheDeclaration)
{
    struct Case
    {
        const char* source;
        const char* profile;
        const char* message;
    };
    const Case cases[] = {
        {"float4x4 m : register(c0);\nfloat4 v : register(c2);\n"
         "float4 vs_main(float4 p : POSITION) : POSITION { return mul(p, m) + v; }",
         "vs_2_0", "probe.fx(2): error: 'v' and 'm' overlap at register c2"},
        {"float4 big[40];\nfloat4 ps_main(float4 i : TEXCOORD0) : COLOR { return big[i.x]; }", "ps_2_0",
         "probe.fx(1): error: too many constants: no room for 'big'"},
    };
    for (const Case& c : cases)
    {
        ProgramRecord record;
        std::string messages;
        EXPECT_FALSE(Compile(c.source, c.profile, record, messages));
        // Searches for the text instead of comparing all of it, so further messages around the
        // expected one do no harm.
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
}

TEST(D3DXShaderCompile, ProgramsValidateAsSpirvAndCarryTheGlslFixUps)
{
    struct Case
    {
        const char* source;
        const char* profile;
        // Fragments that must each occur somewhere in the GLSL; their order is not checked.
        std::vector<const char*> glsl;
    };
    const Case cases[] = {
        {kTransformedVS,
         "vs_2_0",
         {"uniform vec4 vs_c[5];", "gl_Position = ", "out vec4 v_TEXCOORD0;", "ZP_SHADE out vec4 v_COLOR0;",
          "mat4(vs_c[0], vs_c[1], vs_c[2], vs_c[3])", "in vec4 a_POSITION0;"}},
        {kGrayscalePS,
         "ps_2_0",
         {"uniform vec4 ps_c[1];", "uniform sampler2D ps_s0;", "in vec4 v_TEXCOORD0;", "ZP_SHADE in vec4 v_COLOR0;",
          "layout(location = 0) out vec4 ps_color;"}},
        {"float4 ps_main(float4 c : COLOR1, out float d : DEPTH) : COLOR1 { d = 0.5; return c; }",
         "ps_2_0",
         {"layout(location = 1) out vec4 ps_color1;", "gl_FragDepth = ", "ZP_SHADE in vec4 v_COLOR1;"}},
    };
    // One context serves all cases and is destroyed after the loop.
    spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_0);
    for (const Case& c : cases)
    {
        ProgramRecord record;
        std::string messages;
        std::vector<uint32_t> spirv;
        ASSERT_TRUE(Compile(c.source, c.profile, record, messages, &spirv)) << messages;
        // The struct only points at the words in spirv, so that vector has to stay alive and
        // unchanged through the validation.
        spv_const_binary_t binary{spirv.data(), spirv.size()};
        // Starts as null because validation sets it only when it has something to report; the
        // failure text below tests for that, and destroying a null diagnostic does nothing.
        spv_diagnostic diagnostic = nullptr;
        EXPECT_EQ(spvValidate(context, &binary, &diagnostic), SPV_SUCCESS)
            << (diagnostic ? diagnostic->error : "");
        spvDiagnosticDestroy(diagnostic);
        for (const char* text : c.glsl)
            EXPECT_NE(record.glsl.find(text), std::string::npos) << text << "\n" << record.glsl;
        // The GLSL must come without a version line, because one is put in front of it later and
        // GLSL allows nothing but comments and white space before that directive.
        EXPECT_EQ(record.glsl.find("#version"), std::string::npos);
        EXPECT_EQ(record.glsl.find("v_POSITION"), std::string::npos) << "the position is no varying";
    }
    spvContextDestroy(context);
}

TEST(D3DXShaderCompile, VertexInputsAreListedWithTheirUsage)
{
    ProgramRecord record;
    std::string messages;
    ASSERT_TRUE(Compile("float4 vs_main(float4 p : POSITION, float3 n : NORMAL, int4 b : BLENDINDICES,\n"
                        "  float2 t : TEXCOORD1) : POSITION { return p + n.xyzz + b + t.xyxy; }",
                        "vs_2_0", record, messages))
        << messages;
    // Stops here on a wrong count, before the lookups by usage.
    ASSERT_EQ(record.inputs.size(), 4u);
    // Keyed by usage alone, which loses nothing here because the source uses each usage once. A
    // missing usage makes at() throw, which gtest reports as a failure of this test.
    std::map<int, int> usageIndex;
    for (const ProgramInput& in : record.inputs)
        usageIndex[in.usage] = in.usageIndex;
    EXPECT_EQ(usageIndex.at(D3DDECLUSAGE_POSITION), 0);
    EXPECT_EQ(usageIndex.at(D3DDECLUSAGE_NORMAL), 0);
    EXPECT_EQ(usageIndex.at(D3DDECLUSAGE_BLENDINDICES), 0);
    EXPECT_EQ(usageIndex.at(D3DDECLUSAGE_TEXCOORD), 1);
    // Streams give floats; an int4 input reads them as such.
    EXPECT_NE(record.glsl.find("in vec4 a_BLENDINDICES0;"), std::string::npos) << record.glsl;
}

TEST(D3DXShaderCompile, OneComponentIntegerInputsStayIndexable)
{
    // int1 / float1 are vectors of one: a skinned program indexes its one
    // bone index and its one weight.
    ProgramRecord record;
    std::string messages;
    ASSERT_TRUE(Compile("float4x3 m[4];\n"
                        "float4 vs_main(float4 p : POSITION, int1 b : BLENDINDICES, float1 w : BLENDWEIGHT) : POSITION\n"
                        "{ return float4(mul(p, m[b[0]]) * w[0], 1); }",
                        "vs_2_0", record, messages))
        << messages;
    ASSERT_EQ(record.inputs.size(), 3u);
    // The float index becomes a uint; GLSL 3.30 does not multiply that by the
    // int stride of the flattened constants without a conversion.
    std::string log;
    // The null pixel program means the vertex program is checked alone.
    EXPECT_TRUE(CheckProgramGlsl(record, nullptr, log)) << log << record.glsl;
}

TEST(D3DXShaderCompile, ErrorsNameFileAndLine)
{
    struct Case
    {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"float4 a;\n\nfloat4 vs_main(float4 p : POSITION) : POSITION\n{\n  return p * nothing;\n}\n",
         "probe.fx(5): error: 'nothing' : unknown variable"},
        {"float4 a;\nfloat4 other(float4 p : POSITION) : POSITION { return p; }\n",
         "probe.fx(1): error: entry point 'vs_main' not found"},
        {"float4 a\nfloat4 vs_main(float4 p : POSITION) : POSITION { return p; }\n", "probe.fx(2): error:"},
        {"struct S { float4 x; };\nS s;\nfloat4 vs_main(float4 p : POSITION) : POSITION { return p; }\n",
         "probe.fx(2): error: uniform 's' of type 'S' is not supported"},
        {"float4 vs_main(float4 p : POSITION) : POSITION { /* open", "probe.fx(1): error: unterminated comment"},
    };
    for (const Case& c : cases)
    {
        ProgramRecord record;
        std::string messages;
        EXPECT_FALSE(Compile(c.source, "vs_2_0", record, messages)) << c.source;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
}

namespace {

// Files of a folder in memory; counts what it hands out.
class MemoryInclude final : public ID3DXInclude
{
public:
    // Maps the exact name written in the include directive to the file's text. Open hands out
    // pointers into these strings, so they must not change while a compile is running.
    std::map<std::string, std::string> files;
    int opened = 0;
    int closed = 0;

    // Looks the name up as it stands and ignores the include type and the parent data. An unknown
    // name returns before the counter moves or the outputs are written, so opened counts successes
    // only.
    HRESULT Open(D3DXINCLUDE_TYPE, const char* fileName, const void*, const void** data, UINT* bytes) override
    {
        auto found = files.find(fileName);
        if (found == files.end())
            return D3DERR_NOTFOUND;
        ++opened;
        *data = found->second.data();
        *bytes = UINT(found->second.size());
        return D3D_OK;
    }
    // There is nothing to free, since the map still owns the text. Counting the calls lets a test
    // check that each opened file was closed again.
    HRESULT Close(const void*) override
    {
        ++closed;
        return D3D_OK;
    }
};

} // namespace

TEST(D3DXShaderCompile, IncludesAndMacrosReachTheProgram)
{
    MemoryInclude include;
    // The nested include comes before vTint, so vDeep is declared first in the expanded source.
    // That is what puts vDeep at c0 and vTint at c1 below.
    include.files["common.h"] = "#include \"deeper.h\"\nfloat4 vTint;\n";
    include.files["deeper.h"] = "float4 vDeep;\n#define SCALE 2\n";
    const char source[] = "#include \"common.h\"\nfloat4 vs_main(float4 p : POSITION) : POSITION\n"
                          "{ return p * vTint * SCALE + vDeep * EXTRA; }\n";
    // The pair of null pointers ends the list, which is passed without a length.
    const D3DXMACRO macros[] = {{"EXTRA", "3"}, {nullptr, nullptr}};
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* table = nullptr;
    // The length here is sizeof source and so includes the terminating zero, while the failing
    // compile further down leaves it out. Both forms have to be accepted.
    ASSERT_EQ(D3DXCompileShader(source, UINT(sizeof source), macros, &include, "vs_main", "vs_2_0", 0, &shader,
                                &errors, &table),
              D3D_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // One open for common.h and one for the deeper.h it includes, each matched by a close.
    EXPECT_EQ(include.opened, 2);
    EXPECT_EQ(include.closed, 2);
    D3DXCONSTANT_DESC desc{};
    // Goes in as the number of descriptions desc has room for.
    UINT count = 1;
    // The constant's name is passed in place of a handle, which D3DX allows.
    ASSERT_EQ(table->GetConstantDesc("vDeep", &desc, &count), D3D_OK);
    EXPECT_EQ(desc.RegisterIndex, 0u);
    ASSERT_EQ(table->GetConstantDesc("vTint", &desc, &count), D3D_OK);
    EXPECT_EQ(desc.RegisterIndex, 1u);
    shader->Release();
    table->Release();
    // A successful compile may leave this null, so it is released only when set.
    if (errors)
        errors->Release();

    // Without a handler an include fails and names its line.
    const char missing[] = "float4 a;\n#include \"nowhere.h\"\n";
    ASSERT_EQ(D3DXCompileShader(missing, UINT(sizeof missing - 1), nullptr, nullptr, "vs_main", "vs_2_0", 0, &shader,
                                &errors, nullptr),
              E_FAIL);
    // The variable still held the released pointer of the first compile, so this passes only if
    // the failing call writes null to it.
    EXPECT_EQ(shader, nullptr);
    // Has to stop the test when there is no buffer, because the next check reads through the
    // pointer.
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("(2): error:"),
              std::string::npos);
    errors->Release();
}

// Runs the same checks on the table made by the compiler and on one read back from copied bytes,
// which covers everything a program needs after being loaded from storage.
TEST(D3DXShaderCompile, StoredBytesGiveTheSameConstantTable)
{
    ID3DXBuffer* shader = nullptr;
    ID3DXConstantTable* compiled = nullptr;
    ASSERT_EQ(D3DXCompileShader(kGrayscalePS, UINT(std::strlen(kGrayscalePS)), nullptr, nullptr, "ps_main", "ps_2_0",
                                0, &shader, nullptr, &compiled),
              D3D_OK);
    // What a cache keeps: a plain copy of the bytes.
    std::vector<uint8_t> stored(static_cast<uint8_t*>(shader->GetBufferPointer()),
                                static_cast<uint8_t*>(shader->GetBufferPointer()) + shader->GetBufferSize());
    // The bytes were copied first because the buffer owns its memory. The compiled table is used
    // further on, so it must not depend on this buffer.
    shader->Release();
    // Rounds up to whole words, so 10 bytes would give 3 words with the last two bytes left zero.
    // Copying into words also gives the data the alignment a DWORD pointer needs.
    std::vector<DWORD> words((stored.size() + 3) / 4);
    std::memcpy(words.data(), stored.data(), stored.size());
    ID3DXConstantTable* loaded = nullptr;
    ASSERT_EQ(D3DXGetShaderConstantTable(words.data(), &loaded), D3D_OK);
    for (ID3DXConstantTable* table : {compiled, loaded})
    {
        D3DXCONSTANTTABLE_DESC tableDesc{};
        ASSERT_EQ(table->GetDesc(&tableDesc), D3D_OK);
        // The two constants are vGrayscaleFactors and the sampler sScene, as samplers are listed
        // in the table too.
        EXPECT_EQ(tableDesc.Constants, 2u);
        EXPECT_EQ(tableDesc.Version, D3DPS_VERSION(2, 0));
        D3DXHANDLE factors = table->GetConstantByName(nullptr, "vGrayscaleFactors");
        ASSERT_NE(factors, nullptr);
        D3DXCONSTANT_DESC desc{};
        UINT count = 1;
        ASSERT_EQ(table->GetConstantDesc(factors, &desc, &count), D3D_OK);
        EXPECT_STREQ(desc.Name, "vGrayscaleFactors");
        EXPECT_EQ(desc.RegisterSet, D3DXRS_FLOAT4);
        EXPECT_EQ(desc.RegisterIndex, 0u);
        EXPECT_EQ(desc.RegisterCount, 1u);
        EXPECT_EQ(desc.Class, D3DXPC_VECTOR);
        EXPECT_EQ(desc.Type, D3DXPT_FLOAT);
        EXPECT_EQ(desc.Rows, 1u);
        EXPECT_EQ(desc.Columns, 4u);
        EXPECT_EQ(desc.Elements, 1u);
        EXPECT_EQ(table->GetSamplerIndex("sScene"), 0u);
        // A valid handle to something other than a sampler gives the all-ones value, not register
        // 0, which would look like a real sampler.
        EXPECT_EQ(table->GetSamplerIndex(factors), UINT(-1));
        EXPECT_EQ(table->GetConstantByName(nullptr, "vMissing"), nullptr);
    }
    compiled->Release();
    loaded->Release();

    // Bytes that are not a compiled program give no table.
    const DWORD junk[8] = {0x12345678, 16, 0, 0, 0, 0, 0, 0};
    ID3DXConstantTable* none = nullptr;
    EXPECT_EQ(D3DXGetShaderConstantTable(junk, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST(D3DXShaderCompile, DisassemblyIsAnHtmlPageOfTheProgram)
{
    ID3DXBuffer* shader = nullptr;
    ASSERT_EQ(D3DXCompileShader(kTransformedVS, UINT(std::strlen(kTransformedVS)), nullptr, nullptr, "vs_main",
                                "vs_2_0", 0, &shader, nullptr, nullptr),
              D3D_OK);
    ID3DXBuffer* page = nullptr;
    // The note contains angle brackets on purpose, to check further down that they reach the page
    // escaped.
    ASSERT_EQ(D3DXDisassembleShader(static_cast<const DWORD*>(shader->GetBufferPointer()), TRUE, "a <note>", &page),
              D3D_OK);
    // Built from the pointer alone, so the page has to end with a zero byte.
    std::string html(static_cast<const char*>(page->GetBufferPointer()));
    // A reverse search from position 0 can only match at the start, so this checks the page's
    // first characters.
    EXPECT_EQ(html.rfind("<html>", 0), 0u);
    // The row holds name, first register and register count: a float4x4 at c0 takes 4.
    EXPECT_NE(html.find("<td>mFixedTransform</td><td>c0</td><td>4</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("a &lt;note&gt;"), std::string::npos);
    EXPECT_NE(html.find("gl_Position"), std::string::npos);
    EXPECT_NE(html.find("</html>"), std::string::npos);
    page->Release();
    shader->Release();
}

// Checks the pair together because the names and types of the vertex outputs must match the pixel
// inputs: both sources use TEXCOORD0 and COLOR0. Each program compiling alone would not show a
// mismatch.
TEST(D3DXShaderCompile, VertexAndPixelProgramsMakeOneGlslProgram)
{
    ProgramRecord vertex, pixel;
    std::string messages;
    ASSERT_TRUE(Compile(kTransformedVS, "vs_2_0", vertex, messages)) << messages;
    ASSERT_TRUE(Compile(kGrayscalePS, "ps_2_0", pixel, messages)) << messages;
    std::string log;
    EXPECT_TRUE(CheckProgramGlsl(vertex, &pixel, log)) << log << vertex.glsl << pixel.glsl;
    // A pixel program reading fewer components than the vertex program writes
    // still meets it: the interpolators are whole vec4s.
    ProgramRecord narrow;
    // Reads one component of TEXCOORD0 and three of COLOR0, where the vertex program writes two
    // and four.
    ASSERT_TRUE(Compile("float4 ps_main(float uv : TEXCOORD0, float3 c : COLOR0) : COLOR { return c.xyzz * uv; }",
                        "ps_2_0", narrow, messages))
        << messages;
    EXPECT_TRUE(CheckProgramGlsl(vertex, &narrow, log)) << log << narrow.glsl;
}
