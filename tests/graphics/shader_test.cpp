// Standard shader constants, the bind rule, shared programs and links, the
// standard vertex declarations and grayscale, on the null back end with the
// sample data's shader sources.

#include "graphics/shader_test_support.h"

#include "graphics/zp_general_texture.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "support/temp_dir.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

using namespace graphics_test;

namespace {

std::vector<float> DeviceConstants(IDirect3DDevice9* device, bool vertex, int32_t reg, uint32_t count)
{
    std::vector<float> values(4 * count, -99.0f);
    if (vertex)
        device->GetVertexShaderConstantF(UINT(reg), values.data(), count);
    else
        device->GetPixelShaderConstantF(UINT(reg), values.data(), count);
    return values;
}

const char kManualPixel[] = R"(float4 vColor;
float4 vOffsets;
float4 vGrayscaleFactors;
float4 ps_main(float4 c : COLOR0) : COLOR { return c * vColor + vOffsets + vGrayscaleFactors; }
)";

} // namespace

TEST(ShaderConstants, LookupMatchesTheExactNameAfterTheHash)
{
    HashStandardShaderConstants();
    EXPECT_EQ(FindStandardShaderConstant("mWorld"), 0);
    EXPECT_EQ(FindStandardShaderConstant("mView"), 2);
    EXPECT_EQ(FindStandardShaderConstant("vgColor"), 65);
    EXPECT_EQ(FindStandardShaderConstant("mFixedTransform"), SHADER_CONSTANT_FIXED_TRANSFORM);
    EXPECT_EQ(FindStandardShaderConstant("vOffsets"), 110);
    // Same hash, other case: no match.
    EXPECT_EQ(FindStandardShaderConstant("mview"), -1);
    EXPECT_EQ(FindStandardShaderConstant("MVIEW"), -1);
    EXPECT_EQ(FindStandardShaderConstant("vNothing"), -1);
    EXPECT_EQ(FindStandardShaderConstant(nullptr), -1);
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        EXPECT_EQ(FindStandardShaderConstant(StandardShaderConstantName(id)), id) << id;
    EXPECT_EQ(StandardShaderConstantName(STANDARD_SHADER_CONSTANTS), nullptr);
}

TEST(ShaderConstants, StartStateIsZeroIdentityAndOnlyOffsetsManual)
{
    ResetStandardShaderConstants();
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, 0u) << id;
        EXPECT_EQ(entry->intValue, 0) << id;
        EXPECT_EQ(entry->manual, id == 110 ? 1 : 0) << id;
        EXPECT_TRUE(entry->matrixValue == IdentityMatrixStatic()) << id;
        for (float v : entry->vectorValue)
            EXPECT_EQ(v, 0.0f) << id;
    }
}

TEST_F(ShaderService, SetShaderConstantIgnoresIdsOutsideTheTable)
{
    std::vector<StandardShaderConstant> before;
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
        before.push_back(*GetStandardShaderConstant(id));
    graphics->SetShaderConstant(111, ZPShaderValue::Vector(1, 2, 3, 4));
    graphics->SetShaderConstant(-1, ZPShaderValue::Int(5));
    for (int32_t id = 0; id < STANDARD_SHADER_CONSTANTS; ++id)
    {
        const StandardShaderConstant* entry = GetStandardShaderConstant(id);
        EXPECT_EQ(std::memcmp(entry->vectorValue, before[id].vectorValue, sizeof entry->vectorValue), 0) << id;
        EXPECT_EQ(entry->kind, before[id].kind) << id;
        EXPECT_EQ(entry->intValue, before[id].intValue) << id;
    }
    graphics->SetShaderConstant(110, ZPShaderValue::Vector(1, 2, 3, 4));
    EXPECT_EQ(GetStandardShaderConstant(110)->kind, 2u);
    EXPECT_EQ(GetStandardShaderConstant(110)->vectorValue[3], 4.0f);
}

TEST_F(ShaderService, ManualFlagIsSetByTheExactNameOnly)
{
    graphics->SetShaderConstantManual("mview", true);
    EXPECT_EQ(GetStandardShaderConstant(2)->manual, 0);
    graphics->SetShaderConstantManual(nullptr, true);
    graphics->SetShaderConstantManual("mView", true);
    EXPECT_EQ(GetStandardShaderConstant(2)->manual, 1);
    graphics->SetShaderConstantManual("vOffsets", false);
    EXPECT_EQ(GetStandardShaderConstant(110)->manual, 0);
}

TEST_F(ShaderService, SamePixelProgramTwiceUploadsTwiceAndBindsOnce)
{
    ShaderProgram* gray = State().grayscale;
    ASSERT_NE(gray, nullptr);
    graphics->SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(0.25f, 0, 0, 0));
    Trace();
    graphics->SetPixelShader(gray);
    graphics->SetPixelShader(gray);
    EXPECT_EQ(TraceCount("SetPixelShader(program)"), 1u);
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF("), 2u);
    int32_t reg = graphics->GetShaderConstantRegister(gray, "vGrayscaleFactors");
    ASSERT_GE(reg, 0);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1), (std::vector<float>{0.25f, 0, 0, 0}));
    // A change after the bind reaches the device at the next bind only.
    graphics->SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(0.75f, 0, 0, 0));
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1)[0], 0.25f);
    graphics->SetPixelShader(gray);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1)[0], 0.75f);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), gray);
    graphics->SetPixelShader(nullptr);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), nullptr);
    EXPECT_EQ(TraceCount("SetPixelShader(null)"), 1u);
}

TEST_F(ShaderService, KindZeroAndManualConstantsAreNotUploaded)
{
    ShaderProgram* program = Compile(kManualPixel, false);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->GetConstantUses().size(), 3u);
    int32_t colour = graphics->GetShaderConstantRegister(program, "vColor");
    int32_t offsets = graphics->GetShaderConstantRegister(program, "vOffsets");
    int32_t factors = graphics->GetShaderConstantRegister(program, "vGrayscaleFactors");
    ASSERT_GE(colour, 0);
    EXPECT_EQ(graphics->GetShaderConstantRegister(program, "vNothing"), -1);
    graphics->SetShaderConstant(SHADER_CONSTANT_OFFSETS, ZPShaderValue::Vector(9, 9, 9, 9));
    graphics->SetShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS, ZPShaderValue::Vector(1, 2, 3, 4));
    Trace();
    graphics->SetPixelShader(program);
    // vColor was never set (kind 0), vOffsets is manual: one upload.
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF("), 1u);
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF(" + std::to_string(factors) + ", 1)"), 1u);
    graphics->SetShaderConstantManual("vOffsets", false);
    graphics->SetPixelShader(program);
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF(" + std::to_string(offsets) + ", 1)"), 1u);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, offsets, 1), (std::vector<float>{9, 9, 9, 9}));
    EXPECT_EQ(TraceCount("SetPixelShaderConstantF(" + std::to_string(colour) + ", 1)"), 0u);
    graphics->SetPixelShader(nullptr);
    program->Release();
}

TEST_F(ShaderService, VertexMatrixGoesRawIntoFourRegisters)
{
    ShaderProgram* direct = graphics->LoadVertexShader("system\\shaders\\DirectVS.fx", "COLOR");
    ASSERT_NE(direct, nullptr);
    Matrix4 world;
    world(3, 0) = 5.0f;
    world(0, 1) = 0.5f;
    graphics->SetObjectTransform(world);
    Matrix4 expected = MatrixMultiply(MatrixMultiply(world, graphics->GetViewMatrix()),
                                      graphics->GetProjectionMatrix());
    MatrixTranspose(expected);
    const StandardShaderConstant* entry = GetStandardShaderConstant(SHADER_CONSTANT_FIXED_TRANSFORM);
    EXPECT_EQ(entry->kind, 3u);
    EXPECT_TRUE(entry->matrixValue == expected);
    int32_t reg = graphics->GetShaderConstantRegister(direct, "mFixedTransform");
    ASSERT_GE(reg, 0);
    Trace();
    graphics->SetVertexShader(direct);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(reg) + ", 4)"), 1u);
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), true, reg, 4), std::vector<float>(expected.m, expected.m + 16));
    direct->Release();
}

TEST_F(ShaderService, IntegerKindUsesTheTablesIntegerSetter)
{
    ShaderProgram* program = Compile("float4 vColor;\nfloat4 ps_main() : COLOR { return vColor; }\n", false);
    ASSERT_NE(program, nullptr);
    graphics->SetShaderConstant(91, ZPShaderValue::Int(7));
    graphics->SetPixelShader(program);
    int32_t reg = graphics->GetShaderConstantRegister(program, "vColor");
    EXPECT_EQ(DeviceConstants(graphics->GetDevice(), false, reg, 1)[0], 7.0f);
    graphics->SetPixelShader(nullptr);
    program->Release();
}

TEST_F(ShaderService, RawVertexShaderMakesTheNextProgramBindAgain)
{
    ShaderProgram* direct = graphics->LoadVertexShader("system\\shaders\\DirectVS.fx", "");
    ASSERT_NE(direct, nullptr);
    ZP_SHADER_LIBRARY* library = graphics->GetShaderLibrary();
    Trace();
    graphics->SetVertexShader(direct);
    graphics->SetVertexShader(direct);
    EXPECT_EQ(TraceCount("SetVertexShader(program)"), 1u);
    EXPECT_TRUE(library->IsRawVertexShader());
    graphics->SetDeviceVertexShader(direct->GetVertexShader());
    EXPECT_EQ(library->GetCurrentVertexProgram(), nullptr);
    EXPECT_TRUE(library->IsRawVertexShader());
    graphics->SetVertexShader(direct);
    EXPECT_EQ(TraceCount("SetVertexShader(program)"), 3u);
    graphics->SetDeviceVertexShader(nullptr);
    EXPECT_FALSE(library->IsRawVertexShader());
    direct->Release();
}

TEST_F(ShaderService, ProgramsAreSharedByNameAndDefinesAndCounted)
{
    ShaderProgram* a = graphics->LoadVertexShader("system\\shaders\\DirectVS.fx", "COLOR");
    ShaderProgram* b = graphics->LoadVertexShader("SYSTEM\\shaders\\directvs.fx", "COLOR");
    ShaderProgram* c = graphics->LoadVertexShader("system\\shaders\\DirectVS.fx", "COLOR,TEXTURE");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Declaration 5 holds one reference too.
    EXPECT_EQ(a->GetRefCount(), 3);
    uint32_t shared = graphics->GetShaderLibrary()->GetSharedCount();
    ShaderProgram* fresh = graphics->LoadPixelShader("system\\shaders\\grayscale.fx", "UNUSED");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetSharedCount(), shared + 1);
    fresh->Release();
    EXPECT_EQ(graphics->GetShaderLibrary()->GetSharedCount(), shared);
    a->Release();
    b->Release();
    c->Release();
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST_F(ShaderService, FailuresAreLoggedWithTheirLines)
{
    LogCapture log;
    EXPECT_EQ(graphics->CreateVertexShader("system\\shaders\\missing.fx", "", nullptr), nullptr);
    EXPECT_EQ(graphics->CreatePixelShader(nullptr, "", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("error create vertex shader system\\shaders\\missing.fx")) << log.Text();
    bool emptyName = std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
        return line.size() >= 26 && line.compare(line.size() - 26, 26, "error create pixel shader ") == 0;
    });
    EXPECT_TRUE(emptyName) << log.Text();
    ShaderProgram* broken = nullptr;
    EXPECT_FALSE(graphics->GetShaderLibrary()->CompileWithCache(broken, "broken.fx", "float4 ps_main( : COLOR", "A,B",
                                                                false, false, nullptr));
    EXPECT_EQ(broken, nullptr);
    EXPECT_TRUE(log.Contains("broken.fx (A,B) : ")) << log.Text();
}

TEST_F(ShaderService, DefinesBecomeMacrosAndOptionsAddTheirs)
{
    std::vector<std::string> texts;
    std::vector<D3DXMACRO> macros;
    ShaderMacrosFromDefines(" COLOR, SCALE 2 ,,TEXTURE", texts, macros);
    ASSERT_EQ(macros.size(), 4u);
    EXPECT_STREQ(macros[0].Name, "COLOR");
    EXPECT_STREQ(macros[0].Definition, "1");
    EXPECT_STREQ(macros[1].Name, "SCALE");
    EXPECT_STREQ(macros[1].Definition, "2");
    EXPECT_STREQ(macros[2].Name, "TEXTURE");
    EXPECT_EQ(macros[3].Name, nullptr);

    const char* source = "float4 vColor;\nfloat4 ps_main() : COLOR { return vColor * SCALE * EXTRA; }\n";
    D3DXMACRO extra[] = {{"EXTRA", "3"}, {nullptr, nullptr}};
    ShaderCompileOptions options;
    options.macros = extra;
    ShaderProgram* program = nullptr;
    ASSERT_TRUE(graphics->GetShaderLibrary()->CompileWithCache(program, "scaled.fx", source, "SCALE 2", false, false,
                                                               &options));
    EXPECT_EQ(program->GetConstantUses().size(), 1u);
    program->Release();
    LogCapture log;
    EXPECT_FALSE(graphics->GetShaderLibrary()->CompileWithCache(program, "scaled.fx", source, "SCALE 2", false, false,
                                                                nullptr));
    EXPECT_TRUE(log.Contains("scaled.fx (SCALE 2) : ")) << log.Text();
}

TEST_F(ShaderService, VariadicLinkStopsAtTheFirstNull)
{
    ShaderProgram* vertex = graphics->LinkVertexShaderNames(3, "fsh_transform_fixed", nullptr, "fsh_diffuse");
    ASSERT_NE(vertex, nullptr);
    EXPECT_STREQ(vertex->GetName().GetText(), "fsh_transform_fixed");
    EXPECT_EQ(vertex->GetConstantUses().size(), 1u);
    ShaderProgram* both = graphics->LinkVertexShaderNames(2, "fsh_transform_fixed", "fsh_diffuse", "fsh_texcoord");
    ASSERT_NE(both, nullptr);
    EXPECT_STREQ(both->GetName().GetText(), "fsh_transform_fixed,fsh_diffuse");
    ShaderProgram* pixel = graphics->LinkPixelShaderNames(2, "fsh_texture_modulate", "fsh_grayscale");
    ASSERT_NE(pixel, nullptr);
    EXPECT_FALSE(pixel->IsVertex());
    LogCapture log;
    EXPECT_EQ(graphics->LinkPixelShaderNames(1, "fsh_nothing"), nullptr);
    EXPECT_TRUE(log.Contains("cant link fragment shader: \"fsh_nothing\"")) << log.Text();
    EXPECT_EQ(graphics->LinkVertexShaderNames(0), nullptr);
    vertex->Release();
    both->Release();
    pixel->Release();
}

TEST_F(ShaderService, GrayscaleBindsItsProgramWithTheFactor)
{
    ASSERT_NE(State().grayscale, nullptr);
    EXPECT_TRUE(graphics->SetGrayscale(true, 0.5f));
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), State().grayscale);
    EXPECT_EQ(GetStandardShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS)->vectorValue[0], 0.5f);
    EXPECT_TRUE(graphics->SetGrayscale(false, 0.0f));
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCurrentPixelProgram(), nullptr);
    // Without the program: false, and the factors stay as they were.
    State().grayscale->Release();
    State().grayscale = nullptr;
    EXPECT_FALSE(graphics->SetGrayscale(true, 0.9f));
    EXPECT_EQ(GetStandardShaderConstant(SHADER_CONSTANT_GRAYSCALE_FACTORS)->vectorValue[0], 0.5f);
}

TEST_F(ShaderService, AssembledVertexShaderFromAFile)
{
    TempDir dir;
    {
        std::ofstream(dir.File("good.vsh")) << "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
        std::ofstream(dir.File("bad.vsh")) << "vs_1_1\nfrobnicate r0\n";
    }
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    IDirect3DVertexShader9* shader = graphics->CreateVertexShaderFromAsm("good.vsh");
    ASSERT_NE(shader, nullptr);
    shader->Release();
    LogCapture log;
    EXPECT_EQ(graphics->CreateVertexShaderFromAsm("bad.vsh"), nullptr);
    EXPECT_TRUE(log.Contains("cant assemble vertex shader: bad.vsh [")) << log.Text();
    EXPECT_EQ(graphics->CreateVertexShaderFromAsm("absent.vsh"), nullptr);
}

TEST_F(ShaderService, TerrainDataTextureFallsBackToWhiteOnceItsObjectIsGone)
{
    GENERAL_TEXTURE* texture = graphics->CreateTexture(5, 4, 4, 1, false, false, false, false);
    ASSERT_NE(texture, nullptr);
    ZPUID id = kernel.RegisterObject(texture, GENERAL_TEXTURE_OBJECT_KIND);
    const float params[4] = {0.0f, 0.0f, 2.0f, 4.0f};
    graphics->SetTerrainDataTexture(id, params);
    ZPUID out;
    float back[4] = {};
    ASSERT_TRUE(graphics->GetTerrainDataTexture(out, back));
    EXPECT_TRUE(out == id);
    EXPECT_EQ(back[3], 4.0f);
    EXPECT_TRUE(graphics->ApplyTerrainDataTexture(3));
    EXPECT_EQ(graphics->GetStageTexture(3), texture);
    const float* terrain = graphics->GetStandardConstant(SHADER_CONSTANT_TERRAIN_DATA);
    EXPECT_EQ(std::vector<float>(terrain, terrain + 4), (std::vector<float>{0.5f, 0.25f, 0.0f, 0.0f}));
    kernel.UnregisterObject(id);
    EXPECT_FALSE(graphics->GetTerrainDataTexture(out, back));
    EXPECT_FALSE(graphics->ApplyTerrainDataTexture(3));
    GENERAL_TEXTURE* white = graphics->GetStageTexture(3);
    ASSERT_NE(white, nullptr);
    EXPECT_NE(white, texture);
    void* bits = nullptr;
    ASSERT_TRUE(white->Lock(&bits));
    EXPECT_EQ(*static_cast<uint32_t*>(bits), 0xffffffffu);
    white->Unlock();
    EXPECT_EQ(std::vector<float>(terrain, terrain + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    // An id of another kind is no texture.
    ZPUID other = kernel.RegisterObject(&kernel, 3);
    graphics->SetTerrainDataTexture(other, params);
    EXPECT_FALSE(graphics->ApplyTerrainDataTexture(3));
    kernel.UnregisterObject(other);
    graphics->SetTexture(nullptr, 3);
    texture->Release();
}

TEST_F(ShaderService, DisassemblySettingKeepsAListingOfEachNewProgram)
{
    ShaderProgram* plain = graphics->CreateVertexShader("system\\shaders\\DirectVS.fx", "", nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->GetDisassembly().empty());
    kernel.CreateScriptVariable("DebugDisassemlyShader", "int", 1, 0);
    SetInt("DebugDisassemlyShader", 1);
    ShaderProgram* listed = graphics->CreateVertexShader("system\\shaders\\DirectVS.fx", "", nullptr);
    ASSERT_NE(listed, nullptr);
    EXPECT_NE(listed->GetDisassembly().find("mFixedTransform"), std::string::npos) << listed->GetDisassembly();
    plain->Release();
    listed->Release();
}

TEST_F(ShaderService, IncludesComeThroughTheFileServiceNextToTheSourceFirst)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("fx").c_str(), 0700), 0);
    {
        std::ofstream(dir.File("fx/common.fxh")) << "float4 vColor;\n";
        std::ofstream(dir.File("tint.fxh")) << "float4 vGrayscaleFactors;\n";
        std::ofstream(dir.File("fx/main.fx"))
            << "#include \"common.fxh\"\nfloat4 ps_main() : COLOR { return vColor + vGrayscaleFactors; }\n";
    }
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    CDynamicArray<CString> includes;
    includes.Add(CString("tint.fxh"));
    ShaderCompileOptions options;
    options.includes = &includes;
    ShaderProgram* program = graphics->CreatePixelShader("fx\\main.fx", "", &options);
    ASSERT_NE(program, nullptr);
    EXPECT_GE(graphics->GetShaderConstantRegister(program, "vColor"), 0);
    EXPECT_GE(graphics->GetShaderConstantRegister(program, "vGrayscaleFactors"), 0);
    EXPECT_EQ(program->GetConstantUses().size(), 2u);
    program->Release();
    // Without the listed include the source does not compile.
    LogCapture log;
    EXPECT_EQ(graphics->CreatePixelShader("fx\\main.fx", "", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("fx\\main.fx () : ")) << log.Text();
}

TEST_F(ShaderService, FragmentFilesThatDoNotCompileAreNamedAndTheOthersKept)
{
    EXPECT_GE(graphics->GetShaderLibrary()->GetFragmentCount(), 7u);
    TempDir dir;
    ASSERT_EQ(mkdir(dir.File("system").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.File("system/fxf").c_str(), 0700), 0);
    {
        std::ofstream(dir.File("system/fxf/good.fx"))
            << "float4 vColor;\nvoid fsh_one(inout float4 c : COLOR0) { c *= vColor; }\n"
               "void fsh_two(float2 uv : TEXCOORD0, out float2 o : TEXCOORD0) { o = uv; }\n";
        std::ofstream(dir.File("system/fxf/bad.fx")) << "void fsh_broken(inout float4 c) { c = 1; }\nvoid fsh_open(float4 c : COLOR0 {\n";
        std::ofstream(dir.File("system/fxf/notes.txt")) << "not a fragment file\n";
    }
    ZP_IO_SERVICE other(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOther(g_ioService, &other);
    ZP_SHADER_LIBRARY library;
    LogCapture log;
    library.LoadFragmentFiles(graphics->GetDevice());
    // Gathered when first needed: the start pays nothing for them.
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 0u) << log.Text();
    EXPECT_EQ(library.GetFragmentCount(), 2u);
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment: system\\fxf\\bad.fx"), 1u) << log.Text();
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 1u) << log.Text();
    EXPECT_EQ(library.GetFragmentCount(), 2u);
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 1u) << "gathered once";
    CDynamicArray<CString> names;
    names.Add(CString("fsh_one"));
    ShaderProgram* program = library.LinkPixelShader(names);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetConstantUses().size(), 1u);
    program->Release();

    // A link as the first use gathers them too.
    ZP_SHADER_LIBRARY linkFirst;
    linkFirst.LoadFragmentFiles(graphics->GetDevice());
    program = linkFirst.LinkPixelShader(names);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(log.Count("cant compile hlsl shader fragment"), 2u) << log.Text();
    EXPECT_EQ(linkFirst.GetFragmentCount(), 2u);
    program->Release();
}
