/*
 * Gathers HLSL fragments from source text, links chosen ones into a single program and checks the
 * result. Each test starts with a linker that already holds the fragments of both sources below:
 * Add compiles a source into a fragment buffer and hands it over, and Link turns names into
 * handles, links them in the given order and decodes the program into a ProgramRecord. Successful
 * links are judged by the record's constants, inputs and GLSL, failed ones by their result code
 * and message text.
 */
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/glsl_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// fsh_transform writes r_normal and fsh_light reads it, which ties the two together inside a
// linked program. Lambert is a plain helper, not a fragment. kAmbient is static const, so it must
// not show up in the constant table.
const char kLighting[] = R"(float4x4 mFixedTransform;
float4 vLightDir;
float4 vLightColor;
static const float kAmbient = 0.25;
float Lambert(float3 n, float3 l) { return saturate(dot(n, l)); }
void fsh_transform(float4 pos : POSITION, float3 normal : NORMAL, out float4 opos : POSITION,
                   out float3 n : r_normal)
{
    opos = mul(pos, mFixedTransform);
    n = normal;
}
void fsh_light(float3 n : r_normal, out float4 color : COLOR0)
{
    color = vLightColor * (Lambert(n, vLightDir.xyz) + kAmbient);
}
void fsh_uv(float2 uv : TEXCOORD0, out float2 ouv : TEXCOORD0) { ouv = uv; }
vertexfragment fsh_uv_declared = compile_fragment vs_2_0 fsh_uv();
technique t { pass p { } }
)";

// A second file sharing a uniform with the first, with a fragment reading
// the colour the lighting gives.
const char kTint[] = R"(float4 vLightColor;
float4 vTint;
void fsh_tint(inout float4 color : COLOR0) { color *= vTint; }
void fsh_wide(float3 color : COLOR0, out float4 o : COLOR1) { o = color.xyzz; }
)";

// What a link gave. The record is filled only if a program came back, and messages only if there
// was an error buffer, so check hr before reading the record.
struct Linked
{
    HRESULT hr = E_FAIL;
    ProgramRecord record;
    std::string messages;
};

class D3DXFragmentLinker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(D3DXCreateFragmentLinker(nullptr, 0, &m_linker), D3D_OK);
        Add(kLighting);
        Add(kTint);
    }
    // The linker is null if its creation failed in SetUp, and TearDown still runs then.
    void TearDown() override
    {
        if (m_linker)
            m_linker->Release();
    }

    // A failed ASSERT leaves only this function, but when that happens during SetUp gtest skips
    // the test body.
    void Add(const char* source)
    {
        ID3DXBuffer* fragments = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXGatherFragments(source, UINT(std::strlen(source)), nullptr, nullptr, 0, &fragments, &errors),
                  D3D_OK);
        // The buffer is released right after this call while the linker goes on being used, so the
        // linker must not depend on this memory later.
        ASSERT_EQ(m_linker->AddFragments(static_cast<const DWORD*>(fragments->GetBufferPointer())), D3D_OK);
        fragments->Release();
        if (errors)
            errors->Release();
    }

    Linked Link(const char* profile, const std::vector<const char*>& names)
    {
        std::vector<D3DXHANDLE> handles;
        // The handle is passed on unchecked. An unknown name is therefore reported by LinkShader,
        // which is what the fsh_missing case relies on.
        for (const char* name : names)
            handles.push_back(m_linker->GetFragmentHandleByName(name));
        Linked out;
        ID3DXBuffer* program = nullptr;
        ID3DXBuffer* errors = nullptr;
        out.hr = m_linker->LinkShader(profile, 0, handles.data(), UINT(handles.size()), &program, &errors);
        if (errors)
        {
            // The text is copied because the buffer is released on the next line.
            out.messages = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        if (program)
        {
            std::string error;
            EXPECT_TRUE(ReadProgramRecord(program->GetBufferPointer(), program->GetBufferSize(), out.record, error))
                << error;
            program->Release();
        }
        return out;
    }

    ID3DXFragmentLinker* m_linker = nullptr;
};

// Writes each constant as name@register in table order, with a space after each one. Expected
// strings therefore end in a space, and a change of order fails the comparison too.
std::string Names(const ProgramRecord& record)
{
    std::string out;
    for (const ProgramConstant& c : record.constants)
        out += c.name + "@" + std::to_string(c.registerIndex) + " ";
    return out;
}

} // namespace

TEST_F(D3DXFragmentLinker, FragmentsLinkInOrderBySemantic)
{
    // Three fragments come from the first source and two from the second. The vertexfragment
    // declaration of fsh_uv adds no sixth.
    EXPECT_EQ(m_linker->GetNumberOfFragments(), 5u);
    Linked linked = Link("vs_2_0", {"fsh_transform", "fsh_light", "fsh_tint", "fsh_uv"});
    // The float4x4 fills registers 0 to 3, so vLightDir lands on 4, vLightColor on 5 and vTint on
    // 6. A second entry for the shared vLightColor would push vTint to 7.
    ASSERT_EQ(linked.hr, D3D_OK) << linked.messages;
    // The shared uniform comes once; the table follows D3DX's rule.
    EXPECT_EQ(Names(linked.record), "mFixedTransform@0 vLightDir@4 vLightColor@5 vTint@6 ");
    const std::string& glsl = linked.record.glsl;
    EXPECT_NE(glsl.find("gl_Position = "), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("ZP_SHADE out vec4 v_COLOR0;"), std::string::npos) << glsl;
    EXPECT_NE(glsl.find("out vec4 v_TEXCOORD0;"), std::string::npos) << glsl;
    // The internal normal stays inside the program.
    EXPECT_EQ(glsl.find("r_normal"), std::string::npos) << glsl;
    EXPECT_EQ(glsl.find("v_R_NORMAL"), std::string::npos) << glsl;
    // Only the position, the normal and the texture coordinate come from outside. The normal of
    // fsh_light and the colour of fsh_tint are fed by earlier fragments and must not appear as
    // inputs.
    ASSERT_EQ(linked.record.inputs.size(), 3u);
    EXPECT_EQ(linked.record.inputs[0].usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(linked.record.inputs[1].usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(linked.record.inputs[2].usage, D3DDECLUSAGE_TEXCOORD);
    std::string log;
    EXPECT_TRUE(CheckProgramGlsl(linked.record, nullptr, log)) << log << glsl;
}

TEST_F(D3DXFragmentLinker, AnInputTakesTheLatestEarlierOutputElseAnInterpolator)
{
    // As a pixel program, COLOR0 of fsh_tint comes from an interpolator.
    Linked alone = Link("ps_2_0", {"fsh_tint"});
    ASSERT_EQ(alone.hr, D3D_OK) << alone.messages;
    EXPECT_NE(alone.record.glsl.find("ZP_SHADE in vec4 v_COLOR0;"), std::string::npos) << alone.record.glsl;
    // After fsh_light, fsh_tint multiplies what fsh_light gave: no colour input.
    Linked chained = Link("vs_2_0", {"fsh_transform", "fsh_light", "fsh_tint"});
    ASSERT_EQ(chained.hr, D3D_OK) << chained.messages;
    // The two inputs left are those of fsh_transform. Leaving out fsh_uv changes no constant,
    // since it uses no uniform.
    EXPECT_EQ(chained.record.inputs.size(), 2u);
    EXPECT_EQ(Names(chained.record), "mFixedTransform@0 vLightDir@4 vLightColor@5 vTint@6 ");
}

TEST_F(D3DXFragmentLinker, ClashesUnknownNamesAndLongListsFailWithText)
{
    struct Case
    {
        std::vector<const char*> names;
        const char* message;
    };
    std::vector<const char*> seventeen(17, "fsh_uv");
    const Case cases[] = {
        {{"fsh_transform", "fsh_light", "fsh_wide"},
         "memory(4): error: type clash on COLOR0: 'fsh_wide' takes float3, 'fsh_light' gives float4"},
        {{"fsh_transform", "fsh_missing"}, "unknown fragment"},
        {{"fsh_light"}, "'fsh_light' reads r_normal before any fragment writes it"},
        {seventeen, "17 fragments; at most 16"},
    };
    for (const Case& c : cases)
    {
        Linked linked = Link("vs_2_0", c.names);
        EXPECT_EQ(linked.hr, E_FAIL);
        EXPECT_NE(linked.messages.find(c.message), std::string::npos) << linked.messages;
    }
    // fsh_transform and fifteen times fsh_uv make exactly 16, the largest list allowed. Repeating
    // a fragment is no error, even though every copy writes TEXCOORD0.
    Linked sixteen = Link("vs_2_0", {"fsh_transform", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv",
                                     "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv", "fsh_uv",
                                     "fsh_uv"});
    EXPECT_EQ(sixteen.hr, D3D_OK) << sixteen.messages;
}

TEST_F(D3DXFragmentLinker, GatheringRefusesFragmentsWithoutSemanticsAndAddingTwiceFails)
{
    const char bad[] = "float4 v;\nvoid fsh_ok(out float4 c : COLOR0) { c = v; }\n"
                       "void fsh_bad(float4 x, out float4 c : COLOR0) { c = x; }\n";
    ID3DXBuffer* fragments = nullptr;
    ID3DXBuffer* errors = nullptr;
    // One bad fragment fails the whole source: fsh_ok is well formed, yet no buffer comes back.
    // The length leaves out the terminating zero.
    EXPECT_EQ(D3DXGatherFragments(bad, UINT(sizeof bad - 1), nullptr, nullptr, 0, &fragments, &errors), E_FAIL);
    EXPECT_EQ(fragments, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer()))
                  .find("memory(3): error: fragment 'fsh_bad': parameter 'x' has no semantic"),
              std::string::npos);
    errors->Release();

    ASSERT_EQ(D3DXGatherFragments(kTint, UINT(sizeof kTint - 1), nullptr, nullptr, 0, &fragments, nullptr), D3D_OK);
    // SetUp has already added this source, so its names are taken. The count below shows that the
    // refused call added nothing.
    EXPECT_EQ(m_linker->AddFragments(static_cast<const DWORD*>(fragments->GetBufferPointer())), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_linker->GetNumberOfFragments(), 5u);
    // A damaged buffer is refused, not read past its end.
    std::vector<DWORD> damaged(fragments->GetBufferSize() / 4);
    // AddFragments gets a pointer and no length, so it can judge the data only by the fields
    // inside it. The copy keeps every other DWORD intact, leaving the item count as the one wrong
    // value.
    std::memcpy(damaged.data(), fragments->GetBufferPointer(), damaged.size() * 4);
    damaged[3] = 0x7fffffff; // item count
    EXPECT_EQ(m_linker->AddFragments(damaged.data()), D3DERR_INVALIDCALL);
    fragments->Release();
}
