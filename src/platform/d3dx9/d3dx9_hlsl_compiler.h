#pragma once
// The HLSL compiler behind D3DXCompileShader and the fragment linker: D3DX's
// register rule applied by our own pass over the uniform declarations, then
// glslang (HLSL, DX9-compatible) to SPIR-V 1.0 and SPIRV-Cross to GLSL 330,
// written into the layer's program record. No compiler header leaks from here.

#include "platform/d3d9/d3d9_program_record.h"
#include "platform/d3dx9/d3dx9_hlsl_source.h"
#include "platform/d3dx9/d3dx9_shader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HlslCompileRequest
{
    std::string_view source;
    std::string sourceName = "memory"; // the name errors give
    const D3DXMACRO* macros = nullptr;
    ID3DXInclude* include = nullptr;
    std::string entry;
    std::string profile;
    DWORD flags = 0;
};

// vs_1_1, vs_2_0, vs_2_a, vs_2_sw, vs_3_0, ps_1_x, ps_2_0, ps_2_a, ps_2_b,
// ps_2_sw, ps_3_0; false for anything else.
bool ParseShaderProfile(const std::string& profile, ProgramStage& stage);

// The compilers behind the HLSL compiles, with their versions: a program
// compiled by another version may differ.
std::string HlslCompilerVersion();

// Runs the preprocessor (macros, includes) alone; output keeps line numbers
// through "#line" directives.
bool PreprocessHlsl(const HlslCompileRequest& request, std::string& output, std::string& messages);

// Compiles to a program record. messages holds the errors ("file(line):
// error: ...") on failure, warnings on success. spirv, when given, receives
// the SPIR-V the GLSL was made from.
bool CompileHlsl(const HlslCompileRequest& request, ProgramRecord& record, std::string& messages,
                 std::vector<uint32_t>* spirv = nullptr);

// One uniform of a program as the register pass sees it.
struct HlslUniform
{
    std::string name;
    HlslTypeInfo type;
    unsigned elements = 0; // 0: not an array
    bool rowMajor = false;
    char explicitSet = 0; // register(xN) letter, 0 when none
    int explicitIndex = -1;
    bool live = false;
    std::vector<float> defaults;
    std::string where; // "file(line)" of the declaration, for messages
    // Results: set letter ('c', 'i', 'b', 's'), first register, count; index
    // -1 for a uniform that gets no register.
    char set = 0;
    int index = -1;
    unsigned count = 0;
};

// The registers one uniform needs in its set.
unsigned HlslRegisterCount(const HlslUniform& uniform);
// The set a uniform belongs to ('c', 'i', 'b', 's').
char HlslRegisterSet(const HlslUniform& uniform);

// Gives registers to the live uniforms: explicit ones keep theirs, the others
// take the lowest free run of their set in declaration order. False with a
// message when registers overlap or run out.
bool AssignHlslRegisters(std::vector<HlslUniform>& uniforms, ProgramStage stage, std::string& error);

// The constant-table entry of an assigned uniform.
ProgramConstant MakeProgramConstant(const HlslUniform& uniform);
