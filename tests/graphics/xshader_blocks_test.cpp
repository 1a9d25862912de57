// The xshader block family: the class lookup, the statements and messages of
// the colour, texture, projection, lighting and reflection blocks, their
// constants and textures at draw time on the recording device, and the
// sample graphs made of them.

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/shader_test_support.h"
#include "graphics/zp_general_texture.h"
#include "kernel/zp_globals.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_shaderlinker.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace graphics_test {
namespace {

const char kFile[] = "system\\xshader\\t.xshader";

// The geometry service as the blocks see it: a main light, the reflection
// pass and its texture are the test's to set.
class BlockGeometry : public ZP_GEOMETRY
{
public:
    ZPLight* GetMainLight() override { return mainLight; }
    IDirect3DTexture9* GetReflectionTexture() override { return reflection; }
    bool IsRenderingReflection() override { return inReflection; }
    bool IsRenderingShadowMap() override { return inShadowMap; }
    // While the shadow map is being drawn it is not handed out, so a test sets the flag alone and
    // keeps shadowMap as it is.
    IDirect3DTexture9* GetShadowMapTexture() override { return inShadowMap ? nullptr : shadowMap; }
    Matrix4 GetShadowViewProjection() override { return shadowMatrix; }
    void GetShadowMapTexelOffsets(float out[12]) override
    {
        // With a width set, the first two offsets carry the map size and the other ten are zero,
        // which lets a test choose the size the depth bias is worked out from. With no width the
        // base class answers, so a test can compare the upload with the service's own values.
        if (mapWidth > 0.0f)
            for (int i = 0; i < 12; ++i)
                out[i] = i == 0 ? mapWidth : i == 1 ? mapHeight : 0.0f;
        else
            ZP_GEOMETRY::GetShadowMapTexelOffsets(out);
    }

    ZPLight* mainLight = nullptr;
    IDirect3DTexture9* reflection = nullptr;
    bool inReflection = false;
    IDirect3DTexture9* shadowMap = nullptr;
    bool inShadowMap = false;
    // Filled by the shadow test with a different number in each element, so that a swapped row or
    // column shows in the uploaded registers.
    Matrix4 shadowMatrix;
    // The size the texel offsets give (0: the service's own).
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
};

// One row of a text test. The pieces in inVertex and inPixel must occur somewhere in their
// program, in whatever order, and those in notInProgram must be absent from both. The pieces are
// compared as exact text, so tabs, blanks and line ends count. The message is given without its
// "[EE] " mark, which the check adds.
struct TextCase
{
    const char* what;
    std::string text;
    // The Lp the graph is parsed with. It changes the statements the lighting blocks write: at 0
    // pixel lighting is ambient only, at 1 it adds the directional term.
    int32_t lp;
    std::vector<std::string> inVertex, inPixel, notInProgram;
    std::string message; // an error line the link writes, or ""
};

class XShaderBlocks : public ShaderService
{
protected:
    // The manager belongs to graphics, so the base set-up must run first. The manager's parameters
    // are put back to their defaults at the end, because the tests write to them directly and a
    // light id or Lp left there would change the next draw.
    void SetUp() override
    {
        ShaderService::SetUp();
        manager = static_cast<ZP_XSHADER_MANAGER*>(graphics->GetXShaderManager());
        ASSERT_NE(manager, nullptr);
        geometry = std::make_unique<BlockGeometry>();
        g_geometry = geometry.get();
        *manager->GetParams() = ZPXShaderParams();
    }
    // The global pointer is cleared before the geometry is deleted. ObjectLightSwitch is a global
    // too, and one test turns it off, so it returns to 1 here even when that test stops early on a
    // failed assertion.
    void TearDown() override
    {
        g_geometry = nullptr;
        geometry.reset();
        ObjectLightSwitch = 1;
        ShaderService::TearDown();
    }

    // Links a text into a graph with the given Lp and Wov, and also creates its shaders, which is
    // why callers can test PixelShader straight after. The extension flag and the model shader
    // that the call fills in are dropped. The returned graph is the caller's, freed by the
    // unique_ptr. The manager's own parameters are not touched, so a test that draws sets Lp there
    // a second time.
    std::unique_ptr<ZPXShaderGraph> Parse(const std::string& text, int32_t lp = 0, int32_t wov = 0)
    {
        ZPXShaderParams params;
        params.Wov = wov;
        params.Lp = lp;
        bool extension = false;
        std::unique_ptr<ZPModelShader> model;
        return std::unique_ptr<ZPXShaderGraph>(
            manager->ParseXShaderGraph(kFile, text.c_str(), params, extension, model));
    }

    // A graph without a program text gives an empty string, so a search in it fails as an ordinary
    // expectation and does not read through null.
    static std::string Vertex(const ZPXShaderGraph& g) { return g.VertexText ? g.VertexText : ""; }
    static std::string Pixel(const ZPXShaderGraph& g) { return g.PixelText ? g.PixelText : ""; }

    std::vector<float> PixelConstant(int32_t reg)
    {
        // The value returned for an entry that has no register. It differs from the -9 that Clear
        // writes, so a failure shows whether the entry was missing or simply never uploaded.
        float v[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
        if (reg >= 0)
            graphics->GetDevice()->GetPixelShaderConstantF(UINT(reg), v, 1);
        return std::vector<float>(v, v + 4);
    }
    // The counterpart for the vertex registers, with the same -7 for a missing entry. Adding a
    // number to the register, as the shadow test does with matrix + 2, reads a later row of a
    // matrix that spans several registers.
    std::vector<float> VertexConstant(int32_t reg)
    {
        float v[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
        if (reg >= 0)
            graphics->GetDevice()->GetVertexShaderConstantF(UINT(reg), v, 1);
        return std::vector<float>(v, v + 4);
    }
    // The register of a block's pixel or vertex entry, -1 when it has none.
    static int32_t PixelRegister(ZPXShaderGraph& graph, const char* block, uint32_t at)
    {
        // The index counts the block's own entries in the order it declares them, samplers
        // included. For pixel lighting at Lp 1 that is direction 0, colour 1, ambient 2, camera 3
        // and specular 4. An unknown block or an index past the end gives -1.
        ZPXSBlock* b = graph.FindBlock(block);
        return b && at < b->PixelGlobals.GetCount() ? b->PixelGlobals[at].Register : -1;
    }
    static int32_t VertexRegister(ZPXShaderGraph& graph, const char* block, uint32_t at)
    {
        // Vertex entries are counted apart from the pixel ones, so the same block can have
        // different indices in each list: the shadow map's matrix is vertex entry 0, its intensity
        // pixel entry 2.
        ZPXSBlock* b = graph.FindBlock(block);
        return b && at < b->VertexGlobals.GetCount() ? b->VertexGlobals[at].Register : -1;
    }
    // Fills registers with -9 before a draw. Device constants outlast a draw, so without the
    // marker a value left by the previous case could pass for a fresh upload, and a register that
    // Apply must leave alone could not be told from one written with the same value. Entries
    // without a register are skipped.
    void Clear(const std::vector<int32_t>& pixelRegisters)
    {
        const float marker[4] = {-9.0f, -9.0f, -9.0f, -9.0f};
        for (int32_t reg : pixelRegisters)
            if (reg >= 0)
                graphics->GetDevice()->SetPixelShaderConstantF(UINT(reg), marker, 1);
    }

    void CheckTextCases(const std::vector<TextCase>& cases)
    {
        for (const TextCase& c : cases)
        {
            // A new capture for each case, so that an error written by an earlier text cannot
            // satisfy the message expected here. It is opened before Parse because the messages
            // are written while the graph links.
            LogCapture log;
            std::unique_ptr<ZPXShaderGraph> graph = Parse(c.text, c.lp);
            // A graph comes back even when inputs are missing; such a text shows its fault in the
            // log or in an absent statement, not in a null result. A null ends the whole table.
            ASSERT_NE(graph, nullptr) << c.what;
            const std::string vertex = Vertex(*graph);
            const std::string pixel = Pixel(*graph);
            for (const std::string& piece : c.inVertex)
                EXPECT_NE(vertex.find(piece), std::string::npos) << c.what << "\n" << piece << "\n" << vertex;
            for (const std::string& piece : c.inPixel)
                EXPECT_NE(pixel.find(piece), std::string::npos) << c.what << "\n" << piece << "\n" << pixel;
            for (const std::string& piece : c.notInProgram)
            {
                EXPECT_EQ(vertex.find(piece), std::string::npos) << c.what << "\n" << piece << "\n" << vertex;
                EXPECT_EQ(pixel.find(piece), std::string::npos) << c.what << "\n" << piece << "\n" << pixel;
            }
            // An empty message means that the log is not looked at, not that it must be empty.
            // Cases which say that a block stays silent therefore prove only that no statement was
            // written.
            if (!c.message.empty())
            {
                EXPECT_TRUE(log.Contains("[EE] " + c.message)) << c.what << "\n" << log.Text();
            }
        }
    }

    ZP_XSHADER_MANAGER* manager = nullptr;
    std::unique_ptr<BlockGeometry> geometry;
};

// A skeleton around the blocks under test: a mesh M with a transform T, the
// position root and the pixel root P.
std::string Rigid(const std::string& blocks, const std::string& meshOuts = "", const std::string& transformOuts = "")
{
    // An "out" line belongs to the block line above it, so the place where the extra text is
    // inserted decides its owner: meshOuts become outputs of M, transformOuts of T. Each piece
    // must end with a line break, or it would run into the next one. The position of M always
    // reaches T, and the pixel root P waits for whatever block the caller connects to its Color.
    return "block ZPXSBlockMesh M\nout Position = T Position\n" + meshOuts +
           "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\n" + transformOuts +
           "block ZPXSBlockPosition Pos\nblock ZPXSBlockPixel P\n" + blocks;
}

// ---------------------------------------------------------------------------
// The lookup.

TEST(XShaderBlockLookup, ClassNamesOnlyExactlyAsRegistered)
{
    struct Case
    {
        const char* name;
        bool found;
    };
    // The full registered name is needed, in its exact case: "zpxsblockadd" and "ZPXSBlockadd"
    // differ in letter case alone, and "ShadowMap" lacks the prefix. An unknown or empty name
    // gives null, not a default block.
    const Case cases[] = {{"ZPXSBlockAdd", true},
                          {"ZPXSBlockPixelLighting", true},
                          {"ZPXSBlockTextureRGBA_Cx1x1x1", true},
                          {"ZPXSBlockPlanar2", true},
                          {"zpxsblockadd", false},
                          {"ZPXSBlockadd", false},
                          {"PixelLiting", false},
                          {"Planar2Uv", false},
                          {"Environment", false},
                          {"ZPXSBlockShadowMap", true},
                          {"ShadowMap", false},
                          {"", false}};
    for (const Case& c : cases)
    {
        // The lookup creates a new block for each call and the caller owns it.
        std::unique_ptr<ZPXSBlock> block(CreateXSBlockByName(c.name));
        EXPECT_EQ(block != nullptr, c.found) << c.name;
        if (block)
        {
            EXPECT_EQ(block->ClassName, c.name);
        }
    }
}

// The channel outputs of Color are floats; those of ColorInt are declared
// float4 although they read one component.
TEST(XShaderBlockLookup, ChannelOutputTypesOfColorAndColorInt)
{
    std::unique_ptr<ZPXSBlock> color(CreateXSBlockByName("ZPXSBlockColor"));
    std::unique_ptr<ZPXSBlock> colorInt(CreateXSBlockByName("ZPXSBlockColorInt"));
    ASSERT_NE(color, nullptr);
    ASSERT_NE(colorInt, nullptr);
    for (const char* channel : {"r", "g", "b", "a"})
    {
        // The type decides how a connected block declares its own result, so the two classes
        // cannot be swapped for each other without changing the program text.
        EXPECT_EQ(color->GetOutputType(channel), XS_FLOAT) << channel;
        EXPECT_EQ(colorInt->GetOutputType(channel), XS_FLOAT4) << channel;
    }
    // An output beyond the four plain channels. In the program it is written as the blue component
    // plus one, as in "(1+vCIC.z)".
    EXPECT_EQ(color->GetOutputType("b_plus_one"), XS_FLOAT);
    // The position of a parameter in the block's list, which is what Params is indexed with. The
    // four channel parameters run in the order red, green, blue, alpha.
    EXPECT_EQ(colorInt->FindParam("red_int"), 0);
    EXPECT_EQ(colorInt->FindParam("alpha_int"), 3);
}

// ---------------------------------------------------------------------------
// Statements and messages.

TEST_F(XShaderBlocks, ColourArithmetic)
{
    // Connects the mesh's diffuse colour to both arguments of A. The name of the result is built
    // from its sources, so two inputs from M give vAddMM, where a constant C and a texture X give
    // vAddCX.
    const std::string diffuse = "out Diffuse = A Arg0\nout Diffuse = A Arg1\n";
    // Whether a block's statement lands in the vertex or the pixel program follows from its
    // inputs: mesh values and constants stay in the vertex program when read there, a texture
    // forces the pixel program. Multiple passes over arguments that are not connected, so Arg0,
    // Arg3 and Arg5 become vA * vB * vC. A scale of exactly 1.0 is left out by Multiple and Dot
    // but written by MultipleMask. A missing argument is reported by Add and passed over in
    // silence by Blend, Multiple and Dot.
    const std::vector<TextCase> cases = {
        {"an Add of two vertex values is a vertex statement without a line end",
         Rigid("block ZPXSBlockAdd A\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n",
               diffuse),
         0,
         {"\tfloat4 vAddMM = vInDiffuse + vInDiffuse;\tvVertexColor = vAddMM;\n"},
         {},
         {},
         ""},
        {"an Add fed by a texture is a pixel statement, scaled by its factor",
         Rigid("block ZPXSBlockTexture X\nout Color = A Arg1\nout Alpha = A Factor\nblock ZPXSBlockConst C\n"
               "out Value = A Arg0\nblock ZPXSBlockAdd A\nout Result = P Color\n",
               "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tfloat4 vAddCX = vC + vX*vX.w;\tvFinalColor = vAddCX;\n"},
         {},
         ""},
        {"an Add without its second argument names the graph file",
         Rigid("block ZPXSBlockAdd A\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n",
               "out Diffuse = A Arg0\n"),
         0,
         {},
         {},
         {"vAddM ="},
         "system\\xshader\\t.xshader : missed Arg1 in Add"},
        {"an Add without its first argument",
         Rigid("block ZPXSBlockAdd A\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n",
               "out Diffuse = A Arg1\n"),
         0,
         {},
         {},
         {"vAddM ="},
         "system\\xshader\\t.xshader : missed Arg0 in Add"},
        {"a Blend in the vertex program adds its weighted second argument and ends its line",
         Rigid("block ZPXSBlockConst K\nout Value = B Factor\nblock ZPXSBlockBlend B\nout Result = V Color\n"
               "block ZPXSBlockVertexColor V\nout Color = P Color\n",
               "out Diffuse = B Arg0\nout Position = B Arg1\n"),
         0,
         {"\tfloat4 vBlendMM = vInDiffuse*(1-vK) + vInPosition*vK;\n\tvVertexColor = vBlendMM;\n"},
         {},
         {"-vInPosition"},
         ""},
        {"a Blend in the pixel program has the same form",
         Rigid("block ZPXSBlockTexture X\nout Color = B Arg1\nout Alpha = B Factor\nblock ZPXSBlockConst K\n"
               "out Value = B Arg0\nblock ZPXSBlockBlend B\nout Result = P Color\n",
               "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tfloat4 vBlendKX = vK*(1-vX.w) + vX*vX.w;\n\tvFinalColor = vBlendKX;\n"},
         {},
         ""},
        {"a Blend without its factor writes nothing and says nothing",
         Rigid("block ZPXSBlockBlend B\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n",
               diffuse.substr(0, 0) + "out Diffuse = B Arg0\nout Diffuse = B Arg1\n"),
         0,
         {},
         {},
         {"vBlendMM ="},
         ""},
        {"Multiple over Arg0, Arg3 and Arg5 at x 1.0",
         Rigid("block ZPXSBlockMultiple X\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n"
               "block ZPXSBlockConst A\nout Value = X Arg0\nblock ZPXSBlockConst B\nout Value = X Arg3\n"
               "block ZPXSBlockConst C\nout Value = X Arg5\n"),
         0,
         {"\tfloat4 vMulABC = vA * vB * vC;\n"},
         {},
         {},
         ""},
        {"Multiple at x 2.0 scales its last factor",
         Rigid("block ZPXSBlockMultiple X\nfloat x = 2\nout Result = V Color\nblock ZPXSBlockVertexColor V\n"
               "out Color = P Color\nblock ZPXSBlockConst A\nout Value = X Arg0\nblock ZPXSBlockConst B\n"
               "out Value = X Arg3\n"),
         0,
         {"\tfloat4 vMulAB = vA * vB*2.000000;\n"},
         {},
         {},
         ""},
        {"Multiple without Arg0 writes nothing",
         Rigid("block ZPXSBlockMultiple X\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n"
               "block ZPXSBlockConst B\nout Value = X Arg3\n"),
         0,
         {},
         {},
         {"vMulB ="},
         ""},
        {"Dot at exactly 1.0",
         Rigid("block ZPXSBlockDot D\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n"
               "block ZPXSBlockConst A\nout Value = D Arg0\nblock ZPXSBlockConst B\nout Value = D Arg1\n"),
         0,
         {"\tfloat4 fDotAB = dot(vA,vB);\n"},
         {},
         {},
         ""},
        {"Dot scaled",
         Rigid("block ZPXSBlockDot D\nfloat x = 0.5\nout Result = V Color\nblock ZPXSBlockVertexColor V\n"
               "out Color = P Color\nblock ZPXSBlockConst A\nout Value = D Arg0\nblock ZPXSBlockConst B\n"
               "out Value = D Arg1\n"),
         0,
         {"\tfloat4 fDotAB = dot(vA,vB)*0.500000;\n"},
         {},
         {},
         ""},
        {"Dot with one argument writes nothing",
         Rigid("block ZPXSBlockDot D\nout Result = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\n"
               "block ZPXSBlockConst A\nout Value = D Arg0\n"),
         0,
         {},
         {},
         {"fDotA ="},
         ""},
        {"MultipleMask writes its scale even at 1.0; Invert takes its source's type",
         Rigid("block ZPXSBlockTexture X\nout Color = K Arg0\nout Color = I Arg0\nblock ZPXSBlockInvert I\n"
               "out Invert = K Arg1\nblock ZPXSBlockPixelConst C\nfloat r = 0.5\nout a = K Mask\n"
               "block ZPXSBlockMultipleMask K\nout Result = P Color\n",
               "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tfloat4 vInvertI = (1-vX);\n", "\tfloat4 vCC = float4(0.500000,1.000000,1.000000,1.000000);\n",
          "\tfloat4 vMulXI = vX * saturate(vInvertI + vCC.w)*1.000000;\n"},
         {},
         ""},
        {"SetAlpha with one reader is written inline",
         Rigid("block ZPXSBlockTexture X\nout Color = S Color\nout r = S Alpha\nblock ZPXSBlockSetAlpha S\n"
               "out Color = P Color\n",
               "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tvFinalColor = float4(vX.xyz,(float)vX.x);\n"},
         {"vSX"},
         ""},
        {"SetAlpha with two readers has its own statement; without Alpha it is 1.0f",
         Rigid("block ZPXSBlockTexture X\nout Color = S Color\nblock ZPXSBlockSetAlpha S\nout Color = N LowLayer\n"
               "out Color = N UpLayer\nout Color = N Opacity\nblock ZPXSBlockNormal N\nout Result = P Color\n",
               "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tfloat4 vSX = float4(vX.xyz, (float)1.0f);\n", "(1.0f - vSX) * vSX + vSX * vSX;\n"},
         {},
         ""},
        {"SetAlpha without a colour",
         Rigid("block ZPXSBlockSetAlpha S\nout Color = P Color\n"),
         0,
         {},
         {},
         {},
         "color not set to \"SetAlpha\""},
        {"Color copies a float2 as float2 and splits it into swizzles",
         Rigid("block ZPXSBlockColor C\nout Color = N LowLayer\nout b_plus_one = N UpLayer\nout g = N Opacity\n"
               "block ZPXSBlockNormal N\nout Result = P Color\n",
               "out Uv0 = C Color\n"),
         0,
         {},
         {"\tfloat2 vCIC = vUv0;\n", "(1.0f - vCIC.y) * vCIC + vCIC.y * (1+vCIC.z);\n"},
         {},
         ""},
        {"ColorInt scales each channel by its parameter",
         Rigid("block ZPXSBlockTexture X\nout Color = C Color\nblock ZPXSBlockColorInt C\nfloat green_int = 0.5\n"
               "out Color = P Color\n",
               "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tfloat4 vCIC = vX;\n\tvCIC.x = vCIC.x*1.000000;\n\tvCIC.y = vCIC.y*0.500000;\n"
          "\tvCIC.z = vCIC.z*1.000000;\n\tvCIC.w = vCIC.w*1.000000;\n"},
         {},
         ""},
    };
    // Lp is 0 throughout this table. The expected pieces include uneven line ends, such as the Add
    // statement that runs on into the next one, and a change to the spacing breaks these cases.
    CheckTextCases(cases);
}

TEST_F(XShaderBlocks, TexturesAndProjections)
{
    // A sampler's name and register both come from the block's register parameter, with the
    // fraction cut off, so 2.7 gives smpTex2 at s2. Coordinates are passed on in interpolators
    // numbered as they are first needed, and a shared source is passed once: two textures along
    // Uv0 both read vPxlUv0 and no vPxlUv1 appears. The normal map needs four of them, one for the
    // coordinate and three for the rows that turn the sampled normal. Each input it lacks has a
    // message of its own.
    const std::vector<TextCase> cases = {
        {"two textures along one coordinate share its interpolator; register 2.7 is sampler 2",
         Rigid("block ZPXSBlockTexture A\nout Color = N LowLayer\nout Color = N Opacity\n"
               "block ZPXSBlockTexture B\nfloat register = 2.7\nout Color = N UpLayer\n"
               "block ZPXSBlockNormal N\nout Result = P Color\n",
               "out Uv0 = A Uv\nout Uv0 = B Uv\n"),
         0,
         {"\tvPxlUv0 = vUv0;\n"},
         {"sampler2D smpTex0 : register(s0);\n", "sampler2D smpTex2 : register(s2);\n",
          "\tfloat4 vA = tex2D(smpTex0,vPxlUv0);\n", "\tfloat4 vB = tex2D(smpTex2,vPxlUv0);\n"},
         {"vPxlUv1"},
         ""},
        {"a texture without a coordinate",
         Rigid("block ZPXSBlockTexture A\nout Color = P Color\n"),
         0,
         {},
         {},
         {"tex2D"},
         "uv in texture \"A\" not set"},
        {"an extension texture reads its alpha along its second coordinate",
         Rigid("block ZPXSBlockTextureExtension E\nfloat register = 1\nout Alpha = P Color\n",
               "out Uv0 = E UvColor\nout Uv1 = E UvAlpha\n"),
         0,
         {"\tvPxlUv0 = vUv0;\n\tvPxlUv1 = vUv1;\n"},
         {"\tfloat4 vE = tex2D(smpTex1, vPxlUv0);\n\tfloat alpha_E = tex2D(smpTex1, vPxlUv1).a;\n"},
         {},
         ""},
        {"only the used channel of Cx1x1x1, filled with ones",
         Rigid("block ZPXSBlockTextureRGBA_Cx1x1x1 C\nout G = P Color\n",
               "out Uv0 = C UvR\nout Uv0 = C UvG\nout Uv0 = C UvB\nout Uv0 = C UvAlpha\n"),
         0,
         {},
         {"\tfloat4 g_C = float4(1.0f, tex2D(smpTex0, vPxlUv0).g, 1.0f, 1.0f);\n"},
         {"r_C", "b_C", "alpha_C"},
         ""},
        {"Cx0x0x1 fills with zeros; its alpha has two blanks",
         Rigid("block ZPXSBlockTextureRGBA_Cx0x0x1 C\nout R = N LowLayer\nout B = N UpLayer\nout Alpha = N Opacity\n"
               "block ZPXSBlockNormal N\nout Result = P Color\n",
               "out Uv0 = C UvR\nout Uv0 = C UvG\nout Uv0 = C UvB\nout Uv0 = C UvAlpha\n"),
         0,
         {},
         {"\tfloat4 r_C = float4(tex2D(smpTex0, vPxlUv0).r, 0.0f, 0.0f, 1.0f);\n",
          "\tfloat4 b_C = float4(0.0f, 0.0f, tex2D(smpTex0, vPxlUv0).b, 1.0f);\n",
          "\tfloat alpha_C =  tex2D(smpTex0, vPxlUv0).a;\n"},
         {"g_C"},
         ""},
        {"CxCxCx1 spreads a channel over three",
         Rigid("block ZPXSBlockTextureRGBA_CxCxCx1 C\nout R = P Color\n",
               "out Uv0 = C UvR\nout Uv0 = C UvG\nout Uv0 = C UvB\nout Uv0 = C UvAlpha\n"),
         0,
         {},
         {"\tfloat r_C_r = tex2D(smpTex0, vPxlUv0).r;\n\tfloat4 r_C = float4(r_C_r, r_C_r, r_C_r, 1.0f);\n"},
         {},
         ""},
        {"the channel classes with no coordinate at all",
         Rigid("block ZPXSBlockTextureRGBA_CxCxCx1 C\nout R = P Color\n"),
         0,
         {},
         {},
         {},
         "uv in texture \"C\" not set"},
        {"a cube map samples along its value in the pixel program",
         Rigid("block ZPXSBlockCubemap C\nfloat register = 2\nout Color = P Color\n",
               "out Normal = T Normal\n", "out PixelNormal = C Uv3\n"),
         0,
         {},
         {"samplerCUBE smpTex2 : register(s2);\n", "\tfloat4 vC = texCUBE(smpTex2,vPxlUv0);\n"},
         {},
         ""},
        {"a cube map without its direction",
         Rigid("block ZPXSBlockCubemap C\nout Color = P Color\n"),
         0,
         {},
         {},
         {"texCUBE"},
         "uv3 to cubemap \"C\" not set"},
        {"a normal map's tangent frame from one mesh block",
         Rigid("block ZPXSBlockNormalMap N\nout Normal = P Color\n",
               "out Normal = N Normal\nout Tangent = N Tangent\nout Binormal = N Binormal\nout Uv0 = N Uv\n"),
         0,
         {"\tvPxlUv0 = vUv0;\n\tvPxlUv1 = float3(vInTangent.x,vInBinormal.x,vInNormal.x);\n"
          "\tvPxlUv2 = float3(vInTangent.y,vInBinormal.y,vInNormal.y);\n"
          "\tvPxlUv3 = float3(vInTangent.z,vInBinormal.z,vInNormal.z);\n"},
         {"\tfloat4 vTexNormal = tex2D(smpTex0,vPxlUv0);\n\tfloat4 vNMapN = vTexNormal*2-1;\n"
          "\tvNMapN = float4(vNMapN.x,vNMapN.y,vNMapN.z,1);\n\tfloat3 vNN;\n\tvNN.x = mul(vNMapN.xyz,vPxlUv1);\n"
          "\tvNN.y = mul(vNMapN.xyz,vPxlUv2);\n\tvNN.z = mul(vNMapN.xyz,vPxlUv3);\n\tvFinalColor = float4(vNN,1);\n"},
         {},
         ""},
        {"a normal map without its binormal",
         Rigid("block ZPXSBlockNormalMap N\nout Normal = P Color\n",
               "out Normal = N Normal\nout Tangent = N Tangent\nout Uv0 = N Uv\n"),
         0,
         {},
         {},
         {},
         "binormal to normal map not set"},
        {"a normal map without its tangent",
         Rigid("block ZPXSBlockNormalMap N\nout Normal = P Color\n",
               "out Normal = N Normal\nout Binormal = N Binormal\nout Uv0 = N Uv\n"),
         0,
         {},
         {},
         {},
         "tangent to normal map not set"},
        {"an extension texture without its colour coordinate",
         Rigid("block ZPXSBlockTextureExtension E\nout Color = P Color\n", "out Uv1 = E UvAlpha\n"),
         0,
         {},
         {},
         {"tex2D"},
         "uv in texture \"E\" not set"},
        {"the scaled planar projection without a position",
         Rigid("block ZPXSBlockPlanar2 B\nout Color = P Color\n"),
         0,
         {},
         {},
         {},
         "planar position not connected"},
        {"a normal map without its coordinate",
         Rigid("block ZPXSBlockNormalMap N\nout Normal = P Color\n",
               "out Normal = N Normal\nout Tangent = N Tangent\nout Binormal = N Binormal\n"),
         0,
         {},
         {},
         {},
         "uv to normal map not set"},
        {"a normal map without anything",
         Rigid("block ZPXSBlockNormalMap N\nout Normal = P Color\n"),
         0,
         {},
         {},
         {},
         "Normal to normal map not set"},
        {"the three planar projections of a world position",
         Rigid("block ZPXSBlockPlanar2 A\nfloat register = 1\nout Color = X Arg0\nblock ZPXSBlockPlanarUv B\n"
               "out r = X Arg1\nblock ZPXSBlockNeoPlanar C\nfloat register = 4\nout Alpha = X Arg2\n"
               "block ZPXSBlockMultiple X\nout Result = P Color\n",
               "", "out Position = A Position\nout Position = B Position\nout Position = C Position\n"),
         0,
         {"float4 vLightMapPlanar;\nfloat4 vNeoPlanarParam;\n", "\tvPxlUv0 = (vInPosition.xz*0.1f);\n",
          "\tvPxlUv1 = saturate(vInPosition.xz/vLightMapPlanar.xy);\n",
          "\tvPxlUv2 = (vInPosition.xz - vNeoPlanarParam.xy)/vNeoPlanarParam.zw;\n"},
         {"\tfloat4 vPlanar2Color = tex2D(smpTex1,vPxlUv0);\n", "\tfloat4 vPlanarColor = tex2D(smpTex3,vPxlUv1).x;\n",
          "\tfloat4 vNeoPlanarColor = tex2D(smpTex4,vPxlUv2);\n",
          "vPlanar2Color * vPlanarColor.r * vNeoPlanarColor.w;\n"},
         {},
         ""},
        {"a planar projection without a position",
         Rigid("block ZPXSBlockPlanarUv B\nout Color = P Color\n"),
         0,
         {},
         {},
         {},
         "planar position not connected"},
        {"the open planar projection without a position",
         Rigid("block ZPXSBlockNeoPlanar B\nout Color = P Color\n"),
         0,
         {},
         {},
         {},
         "Neoplanar position not connected"},
    };
    // The message texts are part of what is tested, including the differing spellings between the
    // planar blocks, "planar" for two of them and "Neoplanar" for the third.
    CheckTextCases(cases);
}

TEST_F(XShaderBlocks, LightingAndReflection)
{
    // A texture X along Uv0 for the lit colour, the pixel normal of T.
    const std::string uv = "out Uv0 = X Uv\n";
    // The texture supplies both the lit colour and the mask of the highlight. The alpha shows up
    // as "*vX.w" in the specular statement, and only when a highlight is written; at Lp 0 the
    // connection leaves no trace.
    const std::string lit = "block ZPXSBlockTexture X\nout Color = L DiffuseColor\nout Alpha = L SpecularAlpha\n";
    // At Lp 0 pixel lighting declares the ambient constant alone, so neither the normal nor the
    // camera is read. At Lp 1 it adds the directional term, and a highlight when Specular is set.
    // Vertex lighting adds a point light at Lp 1, which needs a position: without one the block
    // reports it, leaves that term out and still writes the rest, while a missing normal stops it
    // altogether. Parameters are printed with six decimals, 8 becoming 8.000000.
    const std::vector<TextCase> cases = {
        {"pixel lighting at Lp 0 without a reflection: ambient times the diffuse colour",
         Rigid(lit + "block ZPXSBlockPixelLighting L\nfloat Specular = 1\nout Color = P Color\n", uv,
               "out PixelNormal = L Normal\n"),
         0,
         {},
         {"// Global Variable Declaration:\nsampler2D smpTex0 : register(s0);\nfloat4 vMainLightAmbient;\n\n",
          "\tfloat4 vLDiffuse = vMainLightAmbient;\n\tfloat4 vLColor = vLDiffuse * vX;\n\tvLColor = saturate(vLColor);\n"},
         {"normalize", "vMainLightDir", "vCameraPos", "vPxlUv2"},
         ""},
        {"pixel lighting at Lp 1 with a specular highlight masked by the alpha",
         Rigid(lit + "block ZPXSBlockPixelLighting L\nfloat Specular = 1\nfloat SpecularPower = 8\n"
                     "out Color = P Color\n",
               uv, "out PixelNormal = L Normal\n"),
         1,
         {"\tvPxlUv2 = vInPosition.xyz;\n"},
         {"float3 vMainLightDir;\nfloat4 vMainLightColor;\nfloat4 vMainLightAmbient;\nfloat3 vCameraPos;\n"
          "float4 vMainLightSpecular;\n",
          "\n\tvPxlUv0 = normalize(vPxlUv0);\n\nfloat fDiffuseIntensity = saturate(dot(vMainLightDir,vPxlUv0));\n"
          "\tfloat4 vLDiffuse = fDiffuseIntensity*vMainLightColor*1.000000 + vMainLightAmbient;\n"
          "\tfloat4 vLColor = vLDiffuse * vX;\n\tfloat3 vCameraDir = normalize(vPxlUv2-vCameraPos);\n"
          "\tfloat3 vReflectL = reflect(vCameraDir,vPxlUv0);\n"
          "float4 vSpecularColor = pow(saturate(dot(vReflectL,vMainLightDir)),8.000000)*vMainLightSpecular*vX.w;"
          "\tvLColor += vSpecularColor;\n\tvLColor = saturate(vLColor);\n"},
         {},
         ""},
        {"pixel lighting at Lp 1 without specular",
         Rigid("block ZPXSBlockPixelLighting L\nfloat diffuseX = 2\nout Color = P Color\n", "",
               "out PixelNormal = L Normal\n"),
         1,
         {},
         {"\tfloat4 vLDiffuse = fDiffuseIntensity*vMainLightColor*2.000000 + vMainLightAmbient;\n"
          "\tfloat4 vLColor = vLDiffuse;\n\tvLColor = saturate(vLColor);\n"},
         {"vSpecularColor", "vCameraPos"},
         ""},
        {"pixel lighting without a normal",
         Rigid("block ZPXSBlockPixelLighting L\nout Color = P Color\n"),
         1,
         {},
         {},
         {"vLColor"},
         "Normal to per pixel liting not set"},
        {"vertex lighting with the point light of Lp 1",
         Rigid("block ZPXSBlockVertexLighting L\nout Color = V Color\nblock ZPXSBlockVertexColor V\n"
               "out Color = P Color\n",
               "out Normal = T Normal\n", "out Normal = L Normal\nout Position = L Position\n"),
         1,
         {"float4 vMainLightDir;\nfloat4 vMainLightColor;\nfloat4 vMainLightAmbient;\nfloat4 vPointLightPos;\n"
          "float4 vPointLightColor;\n",
          "\tfloat4 vL = vMainLightAmbient + vMainLightColor*max(dot(vNormal.xyz,vMainLightDir.xyz),0);\n"
          "\tfloat fDistToPointLight = distance(vPointLightPos,vInPosition)*0.2f;\n"
          "\tvL += vPointLightColor/(fDistToPointLight *fDistToPointLight  + 1.0f);\n\tvVertexColor = vL;\n"},
         {},
         {},
         ""},
        {"vertex lighting at Lp 1 without a position skips the point light",
         Rigid("block ZPXSBlockVertexLighting L\nout Color = V Color\nblock ZPXSBlockVertexColor V\n"
               "out Color = P Color\n",
               "out Normal = T Normal\n", "out Normal = L Normal\n"),
         1,
         {"\tvVertexColor = vL;\n"},
         {},
         {"fDistToPointLight"},
         "VertexLighting:: Position dont set"},
        {"vertex lighting without a normal",
         Rigid("block ZPXSBlockVertexLighting L\nout Color = V Color\nblock ZPXSBlockVertexColor V\n"
               "out Color = P Color\n"),
         0,
         {},
         {},
         {"float4 vL ="},
         "Normal for vertex lighting not set"},
        {"a highlight without AddColor has no leading tab",
         Rigid("block ZPXSBlockHighLight H\nout Color = P Color\n", "out Normal = T Normal\n",
               "out PixelNormal = H PixelNormal\n"),
         0,
         {"\tvPxlUv1 = normalize(vInPosition).xyz;\n"},
         {"\tfloat3 vCameraDir = normalize(vCameraPos - vPxlUv1);\n\tfloat3 vReflectH = reflect(vCameraDir,vPxlUv0);\n"
          "float4 vHHLColor = saturate(pow(dot(vReflectH,vMainLightDir),16.000000));\n"},
         {},
         ""},
        {"the eye's reflection",
         Rigid("block ZPXSBlockReflectEye R\nout ReflectEye = P Color\n", "out Normal = T Normal\n",
               "out PixelNormal = R Normal\n"),
         0,
         {},
         {"\tfloat3 vReflectEyeR = reflect(vCameraDir,vPxlUv0);\n"},
         {},
         ""},
        {"an environment reflection at factor 1.0 without mask is one line",
         Rigid("block ZPXSBlockReflectEye R\nout ReflectEye = E ReflectionDir\nblock ZPXSBlockEnvironmentReflection E\n"
               "out Color = P Color\n",
               "out Normal = T Normal\n", "out PixelNormal = R Normal\n"),
         0,
         {},
         {"samplerCUBE smpEnvironment : register(s9);\n",
          "\tfloat4 vE = texCUBE(smpEnvironment, vReflectEyeR.xyz);\n\tvFinalColor = vE;\n"},
         {"vE = vE"},
         ""},
        {"an environment reflection masked, weighted and scaled",
         Rigid("block ZPXSBlockReflectEye R\nout ReflectEye = E ReflectionDir\nblock ZPXSBlockTexture X\n"
               "out Alpha = E Mask\nout Color = E DiffuseFactor\nblock ZPXSBlockEnvironmentReflection E\n"
               "float Register = 4\nfloat Factor = 0.5\nout Color = P Color\n",
               "out Normal = T Normal\nout Uv0 = X Uv\n", "out PixelNormal = R Normal\n"),
         0,
         {},
         {"samplerCUBE smpEnvironment : register(s4);\n",
          "\tfloat fEFactor = saturate(dot(vX.xyz, float3(0.3, 0.59, 0.11)));\n"
          "\tvE = vE * vX.w * fEFactor * 0.500000;\n"},
         {},
         ""},
        {"an environment reflection without a direction",
         Rigid("block ZPXSBlockEnvironmentReflection E\nout Color = P Color\n"),
         0,
         {},
         {},
         {"texCUBE"},
         "Reflection direction for environment reflection not set"},
    };
    // Several blocks here declare the same globals, the main light's among them. The cases that
    // search a whole run of declarations therefore also fix their order, which is the order of the
    // entry indices used by the draw tests below.
    CheckTextCases(cases);
}

// ---------------------------------------------------------------------------
// Constants and textures at draw time.

// Pixel lighting of a texture plus the ambient colour.
const char kLitGraph[] = "block ZPXSBlockMesh M\nout Position = T Position\nout Normal = T Normal\n"
                         "out Uv0 = X Uv\nblock ZPXSBlockTransform T\nout ScreenPosition = Pos Position\n"
                         "out PixelNormal = L Normal\nblock ZPXSBlockPosition Pos\n"
                         "block ZPXSBlockTexture X\nout Color = L DiffuseColor\nblock ZPXSBlockPixelLighting L\n"
                         "float Specular = 1\nout Color = S Arg0\nblock ZPXSBlockAmbientColor A\n"
                         "out PSColor = S Arg1\nblock ZPXSBlockAdd S\nout Result = P Color\n"
                         "block ZPXSBlockPixel P\n";
// A highlight over the ambient colour.
const char kHighlightGraph[] = "block ZPXSBlockMesh M\nout Position = T Position\nout Normal = T Normal\n"
                               "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\n"
                               "out PixelNormal = H PixelNormal\nblock ZPXSBlockPosition Pos\n"
                               "block ZPXSBlockAmbientColor A\nout PSColor = S Arg0\nblock ZPXSBlockHighLight H\n"
                               "out Color = S Arg1\nblock ZPXSBlockAdd S\nout Result = P Color\n"
                               "block ZPXSBlockPixel P\n";

// Gives each light field its own recognisable value: the specular is half the diffuse, and the
// ambient does not depend on the arguments. The direction has length 5, so a block that normalises
// and negates it must upload (0, 0.6, -0.8). A missing normalisation would show as 3 and -4, a
// missing negation as a changed sign.
void MakeLight(ZPLight& light, float r, float g, float b)
{
    light.light.Diffuse = {r, g, b, 1.0f};
    light.light.Specular = {r * 0.5f, g * 0.5f, b * 0.5f, 1.0f};
    light.light.Ambient = {0.1f, 0.2f, 0.3f, 1.0f};
    light.light.Direction = {0.0f, -3.0f, 4.0f};
}

TEST_F(XShaderBlocks, PixelLightingTakesTheNamedLightOnlyUnderTheSwitch)
{
    ZPLight sun(nullptr);
    MakeLight(sun, 1.0f, 0.5f, 0.25f);
    // The named light differs from the main one in direction, colour and ambient, so each of the
    // three registers tells which light was used. Its direction (1, 0, 0) must be uploaded as (-1,
    // 0, 0).
    ZPLight lamp(nullptr);
    lamp.light.Diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    lamp.light.Direction = {1.0f, 0.0f, 0.0f};
    lamp.light.Ambient = {0.7f, 0.7f, 0.7f, 1.0f};
    // The cast fixes which base the registered pointer refers to. The id stands for a light on
    // this stack, so it has to be unregistered before the function ends, which the last part of
    // the test does on purpose.
    lamp.uid = kernel.RegisterObject(static_cast<ZPRenderable*>(&lamp), 4);
    geometry->mainLight = &sun;
    GLOBALSETTINGS settings = graphics->GetRenderParamsRef();
    // The bytes are chosen for easy fractions: 0x33, 0x66 and 0x99 are 51, 102 and 153, which over
    // 255 give 0.2, 0.4 and 0.6. The settings are copied, changed and handed back as a whole, so
    // the other values stay as they were.
    settings.ambientColor = 0xff336699u;
    graphics->SetRenderParams(settings, true);
    // Parsed at Lp 1, because at 0 the block declares the ambient constant alone and entries 1 to
    // 4 would not exist.
    std::unique_ptr<ZPXShaderGraph> graph = Parse(kLitGraph, 1);
    ASSERT_NE(graph->PixelShader, nullptr) << Pixel(*graph);
    const int32_t dir = PixelRegister(*graph, "L", 0);
    const int32_t colour = PixelRegister(*graph, "L", 1);
    const int32_t ambient = PixelRegister(*graph, "L", 2);
    const int32_t specular = PixelRegister(*graph, "L", 4);
    ASSERT_GE(dir, 0);
    ASSERT_GE(specular, 0);
    struct Case
    {
        const char* what;
        bool main;
        bool named;
        uint8_t lightSwitch;
        float globalAmbient;
        std::vector<float> dir, colour, ambient;
    };
    // The order of choice is the named light when the switch is on, then the main light, then
    // none. The last two cases reach the render ambient colour by different ways: GlobalAmbient
    // replaces the ambient while the light's direction and colour are still uploaded, whereas
    // without a light the ambient is the one register written.
    const Case cases[] = {
        {"the main light without a named one", true, false, 1, 0.0f, {0.0f, 0.6f, -0.8f, 0.0f}, {1.0f, 0.5f, 0.25f, 1.0f},
         {0.1f, 0.2f, 0.3f, 1.0f}},
        {"the named light under the switch", true, true, 1, 0.0f, {-1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
         {0.7f, 0.7f, 0.7f, 1.0f}},
        {"the main light with the switch off", true, true, 0, 0.0f, {0.0f, 0.6f, -0.8f, 0.0f}, {1.0f, 0.5f, 0.25f, 1.0f},
         {0.1f, 0.2f, 0.3f, 1.0f}},
        {"GlobalAmbient takes the render ambient colour", true, false, 1, 1.0f, {0.0f, 0.6f, -0.8f, 0.0f},
         {1.0f, 0.5f, 0.25f, 1.0f}, {0x33 * 0.003921569f, 0x66 * 0.003921569f, 0x99 * 0.003921569f, 1.0f}},
        {"no light at all: the light registers keep their values, the render ambient colour", false, false, 1, 0.0f,
         {-9.0f, -9.0f, -9.0f, -9.0f}, {-9.0f, -9.0f, -9.0f, -9.0f},
         {0x33 * 0.003921569f, 0x66 * 0.003921569f, 0x99 * 0.003921569f, 1.0f}},
    };
    // A reference into the live graph. The parameter changed through it below takes effect at the
    // next Apply without parsing again, so GlobalAmbient is read at draw time and is not printed
    // into the program.
    ZPXSBlock& block = *graph->FindBlock("L");
    for (const Case& c : cases)
    {
        geometry->mainLight = c.main ? &sun : nullptr;
        ObjectLightSwitch = c.lightSwitch;
        block.Params[uint32_t(block.FindParam("GlobalAmbient"))].X = c.globalAmbient;
        // Apply reads the light id and Lp from the manager, so both are stored there before the
        // call. An empty id stands for no named light.
        ZPXShaderParams& params = *manager->GetParams();
        params.Lp = 1;
        params.LightId = c.named ? lamp.uid : ZPUID();
        // Must come after the registers are known and before Apply: the case without a light
        // expects these -9 values to survive in the direction and colour.
        Clear({dir, colour, ambient});
        graph->Apply(manager);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(PixelConstant(dir)[i], c.dir[i], 1e-5f) << c.what << " " << i;
            EXPECT_NEAR(PixelConstant(colour)[i], c.colour[i], 1e-5f) << c.what << " " << i;
            EXPECT_NEAR(PixelConstant(ambient)[i], c.ambient[i], 1e-5f) << c.what << " " << i;
        }
        graph->Unapply(manager);
    }
    // The table ends with no main light, so it is put back here. The specular register was not
    // cleared or compared in the loop; it must hold half of the sun's diffuse red, 0.5.
    geometry->mainLight = &sun;
    manager->GetParams()->LightId = ZPUID();
    graph->Apply(manager);
    EXPECT_NEAR(PixelConstant(specular)[0], 0.5f, 1e-6f);
    graph->Unapply(manager);
    // From here on the lamp's id no longer resolves although the object still exists. The switch
    // is still 1 from the last case, so a return to the main light can only come from the failed
    // lookup.
    kernel.UnregisterObject(lamp.uid);
    // A stale id is no light: the main light again.
    manager->GetParams()->LightId = lamp.uid;
    graph->Apply(manager);
    // Green tells the two lights apart: the sun has 0.5 and the lamp 1.0.
    EXPECT_NEAR(PixelConstant(colour)[1], 0.5f, 1e-6f);
    graph->Unapply(manager);
}

TEST_F(XShaderBlocks, WithoutAMainLightAmbientIsBlackAndTheLightsKeepTheirRegisters)
{
    GLOBALSETTINGS settings = graphics->GetRenderParamsRef();
    // A colour with three different bytes, so that swapped channels would show: 0x80, 0x40 and
    // 0x20 give about 0.502, 0.251 and 0.125. It reaches the ambient block only when a main light
    // exists, as the two halves of the test show.
    settings.shadowColor = 0xff804020u;
    graphics->SetRenderParams(settings, true);
    std::unique_ptr<ZPXShaderGraph> graph = Parse(kHighlightGraph, 1);
    ASSERT_NE(graph->PixelShader, nullptr) << Pixel(*graph);
    const int32_t ambientColour = PixelRegister(*graph, "A", 0);
    const int32_t highlightDir = PixelRegister(*graph, "H", 0);
    ASSERT_GE(ambientColour, 0);
    ASSERT_GE(highlightDir, 0);
    // Both registers are marked, because the two blocks act differently without a light: the
    // ambient block writes black with an alpha of 1, whereas the highlight writes nothing and its
    // -9 remains.
    Clear({ambientColour, highlightDir});
    graph->Apply(manager);
    EXPECT_EQ(PixelConstant(ambientColour), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(PixelConstant(highlightDir), (std::vector<float>{-9.0f, -9.0f, -9.0f, -9.0f}));
    graph->Unapply(manager);
    ZPLight sun(nullptr);
    MakeLight(sun, 1.0f, 1.0f, 1.0f);
    geometry->mainLight = &sun;
    // The same graph is applied again after the light is set, so the presence of the main light is
    // looked up at each draw and not when the graph was linked.
    graph->Apply(manager);
    const std::vector<float> shadow = PixelConstant(ambientColour);
    EXPECT_NEAR(shadow[0], 0x80 * 0.003921569f, 1e-6f);
    EXPECT_NEAR(shadow[1], 0x40 * 0.003921569f, 1e-6f);
    EXPECT_NEAR(shadow[2], 0x20 * 0.003921569f, 1e-6f);
    EXPECT_EQ(shadow[3], 1.0f);
    // The light's direction (0, -3, 4) normalised and negated has -0.8 as its z.
    EXPECT_NEAR(PixelConstant(highlightDir)[2], -0.8f, 1e-6f);
    graph->Unapply(manager);
}

TEST_F(XShaderBlocks, VertexLightingUploadsTheMainLightAndThePointLight)
{
    std::unique_ptr<ZPXShaderGraph> graph =
        Parse("block ZPXSBlockMesh M\nout Position = T Position\nout Normal = T Normal\n"
              "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\nout Normal = L Normal\n"
              "out Position = L Position\nblock ZPXSBlockPosition Pos\nblock ZPXSBlockVertexLighting L\n"
              "out Color = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\nblock ZPXSBlockPixel P\n",
              1);
    ASSERT_NE(graph->VertexShader, nullptr) << Vertex(*graph);
    // The entries follow the declarations of the vertex program: direction, colour, ambient, then
    // the point light's position and colour. The last two exist because the graph is parsed at Lp
    // 1 and L has a position connected.
    const int32_t dir = VertexRegister(*graph, "L", 0);
    const int32_t point = VertexRegister(*graph, "L", 3);
    const int32_t pointColour = VertexRegister(*graph, "L", 4);
    ASSERT_GE(point, 0);
    // The Lp given to Parse decided which statements were written. This one is read when the
    // constants are uploaded, and the two are kept equal so that the point light's constants are
    // filled in.
    manager->GetParams()->Lp = 1;
    const float marker[4] = {-9.0f, -9.0f, -9.0f, -9.0f};
    graphics->GetDevice()->SetVertexShaderConstantF(UINT(dir), marker, 1);
    graph->Apply(manager);
    EXPECT_EQ(VertexConstant(dir)[0], -9.0f); // no main light: nothing uploaded
    graph->Unapply(manager);
    ZPLight sun(nullptr);
    MakeLight(sun, 1.0f, 1.0f, 1.0f);
    // The override wins over the direction MakeLight stored, which would have given (0, 0.6,
    // -0.8). It is normalised and negated, so a z of 2 becomes -1; here the fourth component is 1.
    sun.SetDirectionOverride(Vector3(0.0f, 0.0f, 2.0f));
    geometry->mainLight = &sun;
    // The point light has no light object of its own. Its position is the geometry service's scene
    // colour offset and its colour the scene colour scale, each uploaded with a fourth component
    // of 1.
    geometry->SetSceneColorOffset(Vector3(1.0f, 2.0f, 3.0f));
    geometry->SetSceneColorScale(Vector3(0.5f, 0.25f, 0.125f));
    graph->Apply(manager);
    EXPECT_EQ(VertexConstant(dir), (std::vector<float>{-0.0f, -0.0f, -1.0f, 1.0f}));
    EXPECT_EQ(VertexConstant(point), (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(VertexConstant(pointColour), (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
    graph->Unapply(manager);
}

TEST_F(XShaderBlocks, ProjectionsBindTheLightMapOrTheirFallback)
{
    // The three blocks take their map at stages 2, 3 and 4. The planar block has no register line
    // and falls back on 3, so the stages stay distinct and each binding can be checked alone.
    std::unique_ptr<ZPXShaderGraph> graph = Parse(Rigid(
        "block ZPXSBlockTexProjector J\nfloat register = 2\nout Color = X Arg0\nblock ZPXSBlockPlanarUv B\n"
        "out Color = X Arg1\nblock ZPXSBlockNeoPlanar C\nfloat register = 4\nout Color = X Arg2\n"
        "block ZPXSBlockMultiple X\nout Result = P Color\n",
        "out Uv0 = J Uv\n", "out Position = B Position\nout Position = C Position\n"));
    ASSERT_NE(graph->PixelShader, nullptr) << Pixel(*graph);
    const int32_t planar = VertexRegister(*graph, "B", 0);
    const int32_t neo = VertexRegister(*graph, "C", 0);
    ASSERT_GE(planar, 0);
    ASSERT_GE(neo, 0);
    GENERAL_TEXTURE* map = graphics->CreateTexture(5, 4, 4, 1, false, false, false, false);
    ASSERT_NE(map, nullptr);
    ZPUID id = kernel.RegisterObject(map, GENERAL_TEXTURE_OBJECT_KIND);
    // The last two numbers are the size of the terrain. The planar block uploads them as its first
    // two components, and the program divides the world x and z by them.
    const float extent[4] = {0.0f, 0.0f, 64.0f, 32.0f};
    graphics->SetTerrainDataTexture(id, extent);
    graph->Apply(manager);
    EXPECT_EQ(graphics->GetStageTexture(2), map);
    EXPECT_EQ(graphics->GetStageTexture(3), map);
    // No texture was set for the third projection, so its stage stays empty. Its constants become
    // offset 0 and size 1, which keeps the division in the vertex program by a number other than
    // zero.
    EXPECT_EQ(graphics->GetStageTexture(4), nullptr);
    EXPECT_EQ(VertexConstant(planar), (std::vector<float>{64.0f, 32.0f, 0.0f, 0.0f}));
    EXPECT_EQ(VertexConstant(neo), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
    graph->Unapply(manager);
    // A stale light map: no texture for the projector, the white default for
    // the planar map.
    kernel.UnregisterObject(id);
    // Graphics was given the id and not the pointer, so unregistering the object is enough to make
    // the light map stale, even though the texture itself is still alive until the Release at the
    // end.
    graph->Apply(manager);
    EXPECT_EQ(graphics->GetStageTexture(2), nullptr);
    GENERAL_TEXTURE* fallback = graphics->GetStageTexture(3);
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback, map);
    graph->Unapply(manager);
    // The stages are emptied before the test gives up its reference, so no binding to the texture
    // outlasts it.
    for (uint32_t stage : {2u, 3u, 4u})
        graphics->SetTexture(nullptr, stage);
    map->Release();
}

TEST_F(XShaderBlocks, WaterBindsTheReflectionOutsideTheReflectionPassAndEnvironmentBindsItsMap)
{
    // The graph joins two blocks that bind textures by themselves: water takes the service's
    // reflection texture at stage 3, and the environment reflection takes the blended map at stage
    // 9, neither having a register line in this text.
    std::unique_ptr<ZPXShaderGraph> graph = Parse(Rigid(
        "block ZPXSBlockTexture X\nout Color = W BumpTexture\nblock ZPXSBlockWater W\nout WaterColor = Y Arg0\n"
        "block ZPXSBlockReflectEye R\nout ReflectEye = E ReflectionDir\nblock ZPXSBlockEnvironmentReflection E\n"
        "out Color = Y Arg1\nblock ZPXSBlockAdd Y\nout Result = P Color\n",
        "out Uv0 = X Uv\nout Normal = T Normal\n", "out ScreenPosition = W ScreenPos\nout PixelNormal = R Normal\n"));
    ASSERT_NE(graph->PixelShader, nullptr) << Pixel(*graph);
    IDirect3DTexture9* reflection = nullptr;
    ASSERT_EQ(graphics->GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &reflection, nullptr),
              D3D_OK);
    geometry->reflection = reflection;
    struct Case
    {
        bool inReflection;
        size_t waterBindings;
    };
    // The graph is the same in both rounds and only the service's flag changes. During the
    // reflection pass the texture would be the target being drawn, so the expected count falls
    // from 1 to 0. Stage 9 gets no call in either round, since no environment map is set yet.
    for (const Case c : {Case{false, 1u}, Case{true, 0u}})
    {
        geometry->inReflection = c.inReflection;
        // Tracing is started anew in each round, because the counts are for one Apply; calls left
        // from the first round would spoil the expected 0 of the second.
        Trace();
        graph->Apply(manager);
        EXPECT_EQ(TraceCount("SetTexture(3"), c.waterBindings) << c.inReflection;
        EXPECT_EQ(TraceCount("SetTexture(9"), 0u);
        graph->Unapply(manager);
    }
    // With an environment map the first of the pair is bound at the
    // reflection's register.
    GLOBALSETTINGS settings = graphics->GetRenderParamsRef();
    settings.environmentMap = "Resources\\textures\\sample_cube.t";
    graphics->SetRenderParams(settings, true);
    GENERAL_TEXTURE* first = nullptr;
    // Only the first map of the pair is asked for, which is why the second pointer is null.
    graphics->GetEnvironmentBlend(&first, nullptr);
    ASSERT_NE(first, nullptr);
    graph->Apply(manager);
    EXPECT_EQ(graphics->GetStageTexture(9), first);
    graph->Unapply(manager);
    graphics->SetTexture(nullptr, 9);
    // The reflection is a bare device texture and not one of the graphics service's, so it is
    // taken off the device directly. The service's pointer is cleared as well, and only then is
    // the texture released.
    graphics->GetDevice()->SetTexture(3, nullptr);
    geometry->reflection = nullptr;
    reflection->Release();
}

// The fuzz seeds of the block family: every new class with inputs left
// unconnected, and connections that loop through them. Each variant links,
// its texts are as long as they say, and its draw calls run.
TEST_F(XShaderBlocks, GraphsWithMissingAndLoopingConnectionsLinkAndDraw)
{
    // A light is provided so that the lighting blocks run their uploads and do not stop at a
    // missing main light.
    ZPLight sun(nullptr);
    MakeLight(sun, 1.0f, 1.0f, 1.0f);
    geometry->mainLight = &sun;
    for (const char* seed : {"blocks_missing", "blocks_loop", "shadow_blocks_missing"})
    {
        const std::string text = ReadWholeFile(SourceDir() + "/tests/fuzz/seeds/fuzz_xshader_graph/" + seed);
        ASSERT_FALSE(text.empty()) << seed;
        // The ten variants are two values of Lp with five of Wov each: variant 7 is parsed with Lp
        // 1 and Wov 2. A connection that loops must end in each of them.
        for (int32_t variant = 0; variant < 10; ++variant)
        {
            QuietLog quiet;
            std::unique_ptr<ZPXShaderGraph> graph = Parse(text, variant / 5, variant % 5);
            ASSERT_NE(graph, nullptr);
            ASSERT_NE(graph->PixelText, nullptr) << seed << " " << variant;
            // The stored length is compared with the distance to the first zero character, so a
            // length that is off by one, or a zero inside the text, fails here.
            EXPECT_EQ(std::string(graph->PixelText).size(), graph->PixelTextLength);
            EXPECT_EQ(std::string(graph->VertexText).size(), graph->VertexTextLength);
            // The Lp is set to the parsed one before drawing, so that the blocks upload the
            // entries this variant declared. A graph whose shaders could not be made must still
            // pass through Apply and Unapply without harm.
            manager->GetParams()->Lp = variant / 5;
            graph->Apply(manager);
            graph->Unapply(manager);
        }
    }
    // The seeds may bind at stages that differ from text to text, so all sixteen are emptied and
    // not a chosen few.
    for (uint32_t stage = 0; stage < 16; ++stage)
        graphics->SetTexture(nullptr, stage);
}

// ---------------------------------------------------------------------------
// The sample graphs of the block family.

TEST_F(XShaderBlocks, SampleGraphsGiveTheirGoldenTexts)
{
    struct Case
    {
        const char* graph;
        int32_t lp;
    };
    // Graphs that contain lighting are listed twice, as their texts differ between Lp 0 and 1 and
    // each has a reference file. The others are listed at 0 and checked against that one file for
    // both values.
    const Case cases[] = {{"textured", 0},   {"channels", 0},   {"normalmap", 0},  {"normalmap", 1},
                          {"vertexlit", 0},  {"vertexlit", 1},  {"reflective", 0}, {"reflective", 1},
                          {"water", 0},      {"planar", 0}};
    for (const Case& c : cases)
    {
        const std::string name = std::string("system\\xshader\\") + c.graph + ".xshader";
        std::vector<char> text;
        ASSERT_TRUE(ReadXShaderFile(name.c_str(), text)) << name;
        // The file name is made from the graph and its Lp, for instance normalmap_lp1_wov0.txt.
        // The file holds the vertex text, a line of four dashes and the pixel text, which is how
        // the comparison below joins them.
        const std::string golden = ReadWholeFile(SourceDir() + "/tests/data/xshader/" + c.graph + "_lp" +
                                                 std::to_string(c.lp) + "_wov0.txt");
        ASSERT_FALSE(golden.empty()) << c.graph;
        // Graphs that light nothing have the same texts in both variants.
        for (int32_t lp : {c.lp, c.lp == 0 && c.graph != std::string("normalmap") &&
                                         c.graph != std::string("vertexlit") && c.graph != std::string("reflective")
                                     ? 1
                                     : c.lp})
        {
            // For an unlit graph the loop runs with 0 and then 1 against the same reference. For a
            // lit one the second value repeats the first, so the same variant is simply checked
            // twice. The names are compared as strings, since comparing the pointers would not
            // compare the text.
            ZPXShaderParams params;
            params.Lp = lp;
            bool extension = false;
            std::unique_ptr<ZPModelShader> model;
            LogCapture log;
            std::unique_ptr<ZPXShaderGraph> graph(
                manager->ParseXShaderGraph(name.c_str(), text.data(), params, extension, model));
            EXPECT_EQ(Vertex(*graph) + "----\n" + Pixel(*graph), golden) << c.graph << " lp " << lp;
            // An exact text alone is not enough: a block may report a missing input and still
            // leave the expected program, so a single error line fails the sample too.
            EXPECT_FALSE(log.Contains("[EE] ")) << c.graph << "\n" << log.Text();
        }
    }
}

TEST_F(XShaderBlocks, EverySampleGraphBuildsItsTenVariantsWithBothPrograms)
{
    for (const char* graph : {"textured", "channels", "normalmap", "vertexlit", "reflective", "water", "planar",
                              "default", "transparent", "contour", "contour_alpha", "contour_color_add",
                              "contour_color_min"})
    {
        LogCapture log;
        // Unlike the other tests, this one goes through the manager's loader, which hands back a
        // reference that has to be resolved to the shader. The test frees neither the shader nor
        // its graphs.
        ZPXShader* shader =
            ResolveXShader(manager->LoadXShader((std::string("system\\xshader\\") + graph + ".xshader").c_str(), nullptr));
        ASSERT_NE(shader, nullptr) << graph;
        // Two Lp values times five Wov values. The count is asserted because the loop below
        // indexes up to 9.
        ASSERT_EQ(shader->Graphs.GetCount(), 10u) << graph;
        for (uint32_t i = 0; i < 10; ++i)
        {
            ZPXShaderGraph* variant = ResolveXShaderGraph(shader->Graphs[i]);
            ASSERT_NE(variant, nullptr);
            // Both programs are checked for each variant, so a text that links but does not
            // compile under one Lp or Wov is caught, with the graph and the variant number in the
            // failure.
            EXPECT_NE(variant->VertexShader, nullptr) << graph << " " << i;
            EXPECT_NE(variant->PixelShader, nullptr) << graph << " " << i;
        }
        EXPECT_FALSE(log.Contains("[EE] ")) << graph << "\n" << log.Text();
    }
}

// ---------------------------------------------------------------------------
// Shadow and transparency blocks.

// A shadow-map block S fed by the transform's position and normal; more
// outputs of the mesh and the transform as the case needs.
std::string Shadowed(const std::string& blocks, const std::string& meshOuts = "",
                     const std::string& transformOuts = "out Position = S Position\nout Normal = S Normal\n")
{
    // The mesh normal is connected to T in each case, because T can pass a normal on to S only
    // when it has one. A case that leaves out an input of S replaces transformOuts as a whole, so
    // it has to name the connection it wants to keep.
    return Rigid(blocks, "out Normal = T Normal\n" + meshOuts, transformOuts);
}

TEST_F(XShaderBlocks, ShadowAndTransparencyTexts)
{
    const std::string shadow = "block ZPXSBlockShadowMap S\nout Color = P Color\n";
    // The position is moved into the light's space and then from the range -1 to 1 into 0 to 1,
    // with y turned over: an x of -1 becomes 0, a y of 1 becomes 0. The third component carries
    // the cosine between normal and light and the fourth the depth, so one interpolator holds all
    // the lookup needs.
    const std::string vertex =
        "\tfloat4 outShadow = mul(vInPosition, mShadowTranspose);\n\tfloat4 ShadowTexC;\n"
        "\tShadowTexC.xy = 0.5 * outShadow.xy + float2( 0.5, 0.5 );\n\tShadowTexC.y = 1.0f - ShadowTexC.y;\n"
        "\tShadowTexC.z = dot(vNormal.xyz, vShadowDirection.xyz);\n\tShadowTexC.w = outShadow.z;\n"
        "\tfloat2 CloudsShadowTexC;\n\tCloudsShadowTexC.x = dot(vInPosition, vCloudsMapU);\n"
        "\tCloudsShadowTexC.y = dot(vInPosition, vCloudsMapV);\n";
    // The cosine is kept at 0.1 or more, which limits the slope term sqrt(1 / cos² - 1) to about
    // 9.95; at a cosine of 1 it is 0. The depth is drawn back by the constant part z and the slope
    // part y before the comparison. The factor fades the shadow out on faces turned from the
    // light: from a cosine of 0.2 it is full, at 0 there is none.
    const std::string lookup =
        "\tfloat4 vShadowReceiver = vPxlUv0;\n\tfloat fShadowCos = clamp(vShadowReceiver.z, 0.1, 1.0);\n"
        "\tvShadowReceiver.w -= vShadowIntensity.z + vShadowIntensity.y * sqrt(1.0 / (fShadowCos * fShadowCos) - 1.0);\n"
        "\tfloat fShadowValue = SmoothShadowValue(vShadowReceiver, vShadowMapping, vShadowMappingAdd1, "
        "vShadowMappingAdd2, vShadowIntensity.x);\n\tfShadowValue = max(fShadowValue, tex2D(smpCloudsShadowMap, vPxlUv1).a);\n"
        "\tfloat shadow_factor = saturate(vPxlUv0.z * 5);\n\tfShadowValue = 1 - fShadowValue * shadow_factor;\n";
    // The final alpha has three forms: the shadow value alone, its sum with a connected alpha
    // limited to 1, or the smaller of it and a light map's red. The cloud map takes the register
    // after the shadow map's, so the default 4 brings 5 and a register of 2 brings 3. A missing
    // position or normal is reported, but a shadow colour without an alpha is dropped without a
    // word.
    const std::vector<TextCase> cases = {
        {"a shadow map without alpha and light map",
         Shadowed(shadow),
         0,
         {vertex, "float4x4 mShadowTranspose;\nfloat4 vShadowDirection;\nfloat4 vCloudsMapU;\nfloat4 vCloudsMapV;\n"},
         {"sampler2D smpShadowMap : register(s4);\nsampler2D smpCloudsShadowMap : register(s5);\n"
          "float4 vShadowIntensity;\nfloat4 vShadowMapping;\nfloat4 vShadowMappingAdd1;\nfloat4 vShadowMappingAdd2;\n",
          "float4 ShadowDepth(float4 in_texel_b, float4 in_texel_g)", "float SmoothShadowValue(float4 in_shadow_data",
          lookup + "\tfloat fShadowAlpha = fShadowValue;\n\tfloat4 vShadowColor = fShadowAlpha;\n"},
         {},
         ""},
        {"a shadow map with the alpha of a texture",
         Shadowed("block ZPXSBlockTexture X\nout Alpha = S Alpha\n" + shadow, "out Uv0 = X Uv\n"),
         0,
         {},
         {"\tfloat fShadowAlpha = saturate(fShadowValue + vX.w);\n"},
         {"min("},
         ""},
        {"a shadow map with a light map and its own register",
         Shadowed("block ZPXSBlockTexture X\nout Color = S LightMap\n"
                  "block ZPXSBlockShadowMap S\nfloat register = 2\nout Color = P Color\n",
                  "out Uv0 = X Uv\n"),
         0,
         {},
         {"sampler2D smpShadowMap : register(s2);\nsampler2D smpCloudsShadowMap : register(s3);\n",
          "\tfloat fShadowAlpha = min(vX.x, fShadowValue);\n"},
         {"saturate(fShadowValue +"},
         ""},
        {"a shadow map without a position",
         Shadowed(shadow, "", "out Normal = S Normal\n"),
         0,
         {},
         {},
         {"outShadow = mul"},
         "Shadow map position not connected"},
        {"a shadow map without a normal",
         Shadowed(shadow, "", "out Position = S Position\n"),
         0,
         {},
         {},
         {"ShadowTexC.z"},
         "Shadow map normal not connected"},
        {"the shadow colour of a transparent receiver",
         Rigid("block ZPXSBlockConst K\nfloat4 value = 0.5, 0.5, 0.5, 0.5\nout Value = C Alpha\n"
               "block ZPXSBlockShadowColor C\nout Color = P Color\n"),
         0,
         {},
         {"float4 vTransparentShadow;\n",
          "\tfloat fInvShadowAlpha = 1 - vTransparentShadow*vK;\n\tfloat4 vShadowColor =  "
          "float4(fInvShadowAlpha,fInvShadowAlpha,fInvShadowAlpha,fInvShadowAlpha);\n"},
         {},
         ""},
        {"the shadow colour without an alpha emits nothing",
         Rigid("block ZPXSBlockShadowColor C\nout Color = P Color\n"),
         0,
         {},
         {},
         {"fInvShadowAlpha"},
         ""},
    };
    CheckTextCases(cases);
}

TEST_F(XShaderBlocks, ShadowMapUploadsTheShadowStateAndBracketsItsStageTechniques)
{
    std::unique_ptr<ZPXShaderGraph> graph = Parse(Shadowed("block ZPXSBlockShadowMap S\nout Color = P Color\n"));
    ASSERT_NE(graph->VertexShader, nullptr) << Vertex(*graph);
    ASSERT_NE(graph->PixelShader, nullptr) << Pixel(*graph);
    // The pixel entries start at 2 because the two samplers are entries 0 and 1. The matrix is one
    // vertex entry whose register is the first of its rows.
    const int32_t matrix = VertexRegister(*graph, "S", 0), direction = VertexRegister(*graph, "S", 1),
                  cloudsU = VertexRegister(*graph, "S", 2), cloudsV = VertexRegister(*graph, "S", 3),
                  intensity = PixelRegister(*graph, "S", 2), mapping = PixelRegister(*graph, "S", 3),
                  add2 = PixelRegister(*graph, "S", 5);
    for (int32_t reg : {matrix, direction, cloudsU, cloudsV, intensity, mapping, add2})
        ASSERT_GE(reg, 0);
    IDirect3DTexture9* map = nullptr;
    ASSERT_EQ(graphics->GetDevice()->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &map, nullptr),
              D3D_OK);
    geometry->shadowMap = map;
    // Each element gets its own number, row times four plus column, so row 2 is 8, 9, 10, 11.
    // Finding these at matrix + 2 shows that the rows are uploaded in order and not turned into
    // columns.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            geometry->shadowMatrix(r, c) = float(r * 4 + c);
    const float u[4] = {1.0f, 2.0f, 3.0f, 4.0f}, v[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    // The cloud texture is null and the two vectors are distinct. The fourth component of each is
    // uploaded negated, 4 as -4 and 8 as -8, the first three as given.
    geometry->SetCloudShadow(nullptr, u, v);
    GLOBALSETTINGS settings = graphics->GetRenderParamsRef();
    settings.shadowIntensity = 0.25f;
    graphics->SetRenderParams(settings, true);
    IDirect3DDevice9* device = graphics->GetDevice();
    // Sets the magnification filter to linear first, so that the point filter seen after Apply
    // must have come from the block and not from a state already in place.
    graphics->SetSamplerState(4, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Without a main light the direction is straight up.
    Trace();
    graph->Apply(manager);
    EXPECT_EQ(VertexConstant(direction), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(VertexConstant(matrix + 2), (std::vector<float>{8.0f, 9.0f, 10.0f, 11.0f}));
    EXPECT_EQ(VertexConstant(cloudsU), (std::vector<float>{1.0f, 2.0f, 3.0f, -4.0f}));
    EXPECT_EQ(VertexConstant(cloudsV), (std::vector<float>{5.0f, 6.0f, 7.0f, -8.0f}));
    // The intensity, then the receiver's depth bias: no slope part without a
    // map size, two steps of the packed depth as the constant part.
    EXPECT_EQ(PixelConstant(intensity), (std::vector<float>{0.25f, 0.0f, 2.0f / 32768.0f, 0.25f}));
    EXPECT_EQ(TraceCount("SetTexture(4"), 1u);
    // Stage 5 receives its one call even though the service has no cloud texture, because the
    // program samples that stage in every case.
    EXPECT_EQ(TraceCount("SetTexture(5"), 1u);
    // The clamp and point techniques of stage 4 are active for the draw.
    DWORD address = 0, filter = 0;
    device->GetSamplerState(4, D3DSAMP_ADDRESSU, &address);
    device->GetSamplerState(4, D3DSAMP_MAGFILTER, &filter);
    EXPECT_EQ(address, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(filter, DWORD(D3DTEXF_POINT));
    // Unapply has to end what Apply began. Were the clamp left active, later draws through stage 4
    // would no longer repeat their textures.
    graph->Unapply(manager);
    device->GetSamplerState(4, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP));
    // With a main light: its negated axis, normalised; the texel offsets of
    // the service's shadow map fill the three mapping entries.
    ZPLight sun(nullptr);
    MakeLight(sun, 1.0f, 1.0f, 1.0f);
    // The direction is normalised and negated as in vertex lighting, but its fourth component is 0
    // here and not 1.
    sun.SetDirectionOverride(Vector3(0.0f, 0.0f, 2.0f));
    geometry->mainLight = &sun;
    graph->Apply(manager);
    EXPECT_EQ(VertexConstant(direction), (std::vector<float>{-0.0f, -0.0f, -1.0f, 0.0f}));
    float offsets[12];
    geometry->GetShadowMapTexelOffsets(offsets);
    // The twelve offsets fill three entries of four: floats 0 to 3 go to the first, 4 to 7 to the
    // second and 8 to 11 to the third. The first and last are compared, which shows a wrong start
    // or stride.
    EXPECT_EQ(PixelConstant(mapping), std::vector<float>(offsets, offsets + 4));
    EXPECT_EQ(PixelConstant(add2), std::vector<float>(offsets + 8, offsets + 12));
    graph->Unapply(manager);
    // An 8 x 4 map: a texel spans 2 / (8 |row 0|) = 1 / (4 sqrt 5) and
    // 2 / (4 |row 1|) = 1 / (2 sqrt 77) of the world; over the larger, a
    // texel and a half at the depth |row 2| = sqrt 245 per unit gives 2.625.
    geometry->mapWidth = 8.0f;
    geometry->mapHeight = 4.0f;
    graph->Apply(manager);
    const std::vector<float> biased = PixelConstant(intensity);
    // Only the first three elements of a matrix row count as its length: row 0 is 0, 1, 2 with the
    // 3 left out, hence the root of 5. In numbers, 0.1118 times 1.5 times 15.652 is 2.625, and the
    // smaller texel side of about 0.057 has no part in it.
    EXPECT_FLOAT_EQ(biased[1], 2.625f);
    EXPECT_EQ(biased[2], 2.0f / 32768.0f);
    graph->Unapply(manager);
    // The width is cleared so that the service's own offsets apply again; the height needs no
    // reset, as it is read only when a width is set.
    geometry->mapWidth = 0.0f;
    // While the map itself is drawn only the cloud shadow is bound.
    geometry->inShadowMap = true;
    Trace();
    graph->Apply(manager);
    // The block must make no call at all for stage 4 here. Binding null would also keep the map
    // from being read, but it would count as one call.
    EXPECT_EQ(TraceCount("SetTexture(4"), 0u);
    EXPECT_EQ(TraceCount("SetTexture(5"), 1u);
    graph->Unapply(manager);
    geometry->inShadowMap = false;
    geometry->mainLight = nullptr;
    geometry->shadowMap = nullptr;
    device->SetTexture(4, nullptr);
    device->SetTexture(5, nullptr);
    map->Release();
}

TEST_F(XShaderBlocks, AShadowMapRegisterBeyondTheStagesBeginsNoStageTechnique)
{
    // One register lies above the eight stages checked here and one below zero, so a range test
    // that looks at a single end would fail one of the two.
    for (const char* reg : {"9", "-3"})
    {
        std::unique_ptr<ZPXShaderGraph> graph = Parse(
            Shadowed(std::string("block ZPXSBlockShadowMap S\nfloat register = ") + reg + "\nout Color = P Color\n"));
        ASSERT_NE(graph, nullptr);
        IDirect3DDevice9* device = graphics->GetDevice();
        // The filter is set again for each register, as the check below could not tell a point
        // filter left by the previous round from one begun in this one.
        for (DWORD stage = 0; stage < 8; ++stage)
            graphics->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        graph->Apply(manager);
        for (DWORD stage = 0; stage < 8; ++stage)
        {
            DWORD address = 0, filter = 0;
            device->GetSamplerState(stage, D3DSAMP_ADDRESSU, &address);
            device->GetSamplerState(stage, D3DSAMP_MAGFILTER, &filter);
            // Looking at all eight stages also catches a register that was wrapped or clamped into
            // range and began its technique on some other stage. The states are read between Apply
            // and Unapply, while a technique would be active.
            EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP)) << reg << " " << stage;
            EXPECT_NE(filter, DWORD(D3DTEXF_POINT)) << reg << " " << stage;
        }
        graph->Unapply(manager);
    }
}

TEST_F(XShaderBlocks, ShadowColoursAndTransparencyUploadTheirValues)
{
    // The transparency block feeds the shadow colour, and the second colour block joins it only in
    // the product at the end. All three must reach the pixel output, or their constants would not
    // be declared and would have no register.
    std::unique_ptr<ZPXShaderGraph> graph = Parse(Rigid(
        "block ZPXSBlockTransparent A\nout Alpha = C Alpha\nblock ZPXSBlockShadowColor C\nout Color = X Arg0\n"
        "block ZPXSBlockShadowColor2 D\nout PSColor = X Arg1\nblock ZPXSBlockMultiple X\nout Result = P Color\n"));
    ASSERT_NE(graph->PixelShader, nullptr) << Pixel(*graph);
    const int32_t transparent = PixelRegister(*graph, "A", 0), shadow = PixelRegister(*graph, "C", 0),
                  colour = PixelRegister(*graph, "D", 0);
    for (int32_t reg : {transparent, shadow, colour})
        ASSERT_GE(reg, 0);
    GLOBALSETTINGS settings = graphics->GetRenderParamsRef();
    settings.shadowIntensity = 0.5f;
    settings.shadowColor = 0xFF336699u;
    graphics->SetRenderParams(settings, true);
    // Param0 is what the transparency block uploads, spread over all four components. 0.375 is not
    // used elsewhere in this test, so it cannot be mistaken for another setting.
    manager->GetParams()->Param0 = 0.375f;
    manager->GetParams()->Transparency = 0.5f;
    // No main light: the shadow colour is uploaded all the same.
    ASSERT_EQ(geometry->mainLight, nullptr);
    graph->Apply(manager);
    EXPECT_EQ(PixelConstant(transparent), (std::vector<float>{0.375f, 0.375f, 0.375f, 0.375f}));
    // Shadow intensity 0.5 times Transparency 0.5 is 0.25, the same in each component.
    EXPECT_EQ(PixelConstant(shadow), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    const std::vector<float> c = PixelConstant(colour);
    // The colour's bytes become 0.2, 0.4 and 0.6, with the alpha set to 1. The ambient block, by
    // contrast, uploads black when there is no main light.
    EXPECT_FLOAT_EQ(c[0], 0x33 * 0.003921569f);
    EXPECT_FLOAT_EQ(c[1], 0x66 * 0.003921569f);
    EXPECT_FLOAT_EQ(c[2], 0x99 * 0.003921569f);
    EXPECT_EQ(c[3], 1.0f);
    graph->Unapply(manager);
}

} // namespace
} // namespace graphics_test
