// The sculpted terrain's effect files: every pixel program (one to four
// layers, with and without the lightmap and shadow stages) compiles, and its
// GLSL meets the vertex program of the same form as the gl back end builds
// them; the mask program meets the plain vertex program.
#include "platform/d3dx9/d3dx9_hlsl_compiler.h"
#include "platform/glsl_check.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string TerrainShaderText(const std::string& file)
{
    std::ifstream in(SourceDir() + "/data/System/shaders/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool CompileTerrainShader(const std::string& file, const char* profile, ProgramRecord& record, std::string& messages)
{
    const std::string text = TerrainShaderText(file);
    if (text.empty())
    {
        messages = file + ": no such file";
        return false;
    }
    HlslCompileRequest request;
    request.source = text;
    request.sourceName = file;
    request.profile = profile;
    request.entry = profile[0] == 'v' ? "vs_main" : "ps_main";
    return CompileHlsl(request, record, messages, nullptr);
}

} // namespace

TEST(TerrainShaders, EveryLayerProgramMeetsItsVertexProgram)
{
    for (const char* form : {"", "LM", "SM", "LMSM"})
    {
        ProgramRecord vertex;
        std::string messages;
        const std::string vsFile = std::string("PMSculpt") + form + ".fx";
        ASSERT_TRUE(CompileTerrainShader(vsFile, "vs_2_0", vertex, messages)) << vsFile << messages;
        for (int layers = 1; layers <= 4; ++layers)
        {
            const std::string psFile = "PMSculptPS" + std::to_string(layers) + form + ".fx";
            ProgramRecord pixel;
            ASSERT_TRUE(CompileTerrainShader(psFile, "ps_2_0", pixel, messages)) << psFile << messages;
            std::string log;
            EXPECT_TRUE(CheckProgramGlsl(vertex, &pixel, log)) << psFile << log;
        }
    }
    ProgramRecord plain, mask;
    std::string messages, log;
    ASSERT_TRUE(CompileTerrainShader("PMSculpt.fx", "vs_2_0", plain, messages)) << messages;
    ASSERT_TRUE(CompileTerrainShader("PMSculptPSMask.fx", "ps_2_0", mask, messages)) << messages;
    EXPECT_TRUE(CheckProgramGlsl(plain, &mask, log)) << log;
}
