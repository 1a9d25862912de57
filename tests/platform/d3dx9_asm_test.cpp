/*
 * Checks the assembler that turns Direct3D vertex shader assembly into a program record holding
 * GLSL. It is tested directly, for the generated text, the registers read and the error messages,
 * and through D3DXAssembleShader, which adds macros and returns its results in buffers. The GLSL
 * is also passed to a checker, so it must be valid as a whole as well as contain the expected
 * fragments.
 */
#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_asm.h"
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/glsl_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Small program that touches the less simple paths: a matrix multiply, a partial write mask, a
// constant defined in the text, a relative constant read, and a negated, swizzled source.
const char kLitVertex[] = R"(vs_1_1
; position, colour and one texture coordinate
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
def c20, 1.0, 0.5, 0.25, 0
m4x4 oPos, v0, c0
mul oD0, v1, c4
mov oT0.xy, v2
mov r0.x, c20.y
mov a0.x, r0.x
add oD1, c[a0.x + 8], -v1.xxyy
)";

} // namespace

TEST(D3DXAssembler, TranslatesAndReportsTheRegistersRead)
{
    ProgramRecord record;
    std::string messages;
    std::vector<AsmRegisterRun> runs;
    ASSERT_TRUE(AssembleVertexProgram(kLitVertex, record, messages, &runs)) << messages;
    // c0-c3 by the matrix, c4 by the mul, c8 onwards by the relative read;
    // c20 is the program's own.
    ASSERT_EQ(runs.size(), 2u);
    // A run is a first register and a count. The relative read could reach anything from c8 up to
    // c255, hence 256 - 8 = 248 registers, while the unread c5 to c7 keep the two runs apart.
    EXPECT_EQ(runs[0], AsmRegisterRun(0, 5));
    EXPECT_EQ(runs[1], AsmRegisterRun(8, 248));
    EXPECT_EQ(record.stage, ProgramStage::Vertex);
    ASSERT_EQ(record.inputs.size(), 3u);
    EXPECT_EQ(record.inputs[1].usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(record.inputs[1].location, 1);
    const std::string& glsl = record.glsl;
    // Fragments are matched exactly, spaces included. They show c20 becoming a GLSL constant in
    // place of a uniform read, the address register rounding down with floor, and the relative
    // index being clamped to 0..255.
    for (const char* text : {"uniform vec4 vs_c[256];", "gl_Position = vec4(dot((zp_v0), vs_c[0]), dot((zp_v0), vs_c[1])",
                             "ZP_SHADE out vec4 v_COLOR0;", "ZP_SHADE out vec4 v_COLOR1;", "out vec4 v_TEXCOORD0;",
                             "v_TEXCOORD0.xy = ((zp_v2)).xy;", "const vec4 zp_def20 = vec4(1, 0.5, 0.25, 0);",
                             "r0.x = ((zp_def20.yyyy)).x;", "a0.x = int(floor(((r0.xxxx)).x));",
                             "vs_c[clamp(a0.x + 8, 0, 255)]", "(-zp_v1.xxyy)"})
        EXPECT_NE(glsl.find(text), std::string::npos) << text << "\n" << glsl;
    std::string log;
    EXPECT_TRUE(CheckProgramGlsl(record, nullptr, log)) << log << glsl;
}

TEST(D3DXAssembler, ErrorsNameTheirLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"vs_2_0\ndcl_position v0\nloop aL, i0\n", "line 3: error: unknown or unsupported instruction 'loop'"},
        {"vs_1_1\nmov oPos, v0\n", "line 2: error: input v0 is read but not declared"},
        {"vs_1_1\ndcl_position v0\nmov oPos.yx, v0\n", "line 3: error: bad write mask"},
        {"vs_1_1\ndcl_position v0\nmov r0, v0\n", "error: the program never writes oPos"},
        {"ps_2_0\nmov oC0, c0\n", "line 1: error: only vertex programs"},
        {"\n\nmov oPos, c0\n", "line 3: error: the program must begin with vs_1_1 or vs_2_0"},
        {"vs_1_1\ndcl_position v0\ndef c1, 1, x, 0, 0\n", "line 3: error: 'x' is not a number"},
        {"vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c254\n", "line 3: error: m4x4 runs past the last register"},
        {"vs_1_1\ndcl_position v0\nmov oPos, c[a0.y + 3]\n", "line 3: error: bad relative address"},
        {"vs_1_1\ndcl_blah v0\n", "line 2: error: unknown declaration 'dcl_blah'"},
        {"vs_1_1\ndcl_position v0\nadd oPos, v0\n", "line 3: error: add takes 3 operands"},
    };
    for (const Case& c : cases)
    {
        ProgramRecord record;
        std::string messages;
        EXPECT_FALSE(AssembleVertexProgram(c.text, record, messages)) << c.text;
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
}

TEST(D3DXAssembler, AssembleShaderTakesMacrosAndGivesACompiledProgram)
{
    const char text[] = "vs_2_0\ndcl_position v0\n#define WVP c0\nm4x4 oPos, v0, WVP\nmov oD0, SCALE\n";
    // SCALE comes from this list, which ends with a null pair, while WVP is defined inside the
    // text, so both sources of macros are used in one program.
    const D3DXMACRO macros[] = {{"SCALE", "c7"}, {nullptr, nullptr}};
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXAssembleShader(text, UINT(sizeof text - 1), macros, nullptr, 0, &shader, &errors), D3D_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    ProgramRecord record;
    std::string error;
    ASSERT_TRUE(ReadProgramRecord(shader->GetBufferPointer(), shader->GetBufferSize(), record, error)) << error;
    EXPECT_EQ(record.floats.first, 0);
    // The record keeps one span, not separate runs: c0 to c3 and c7 are read, so the count is 8
    // even though c4 to c6 are unused.
    EXPECT_EQ(record.floats.count, 8);
    shader->Release();

    const char broken[] = "vs_1_1\ndcl_position v0\nfrob r0, v0\n";
    EXPECT_EQ(D3DXAssembleShader(broken, UINT(sizeof broken - 1), nullptr, nullptr, 0, &shader, &errors), E_FAIL);
    // The variable still held the released buffer's address before the call, so this proves that a
    // failed call resets the output.
    EXPECT_EQ(shader, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("line 3:"), std::string::npos);
    errors->Release();
}
