// Xshader graphs: the file reader, the linking walks and the text layout of
// the two programs, the skeleton blocks, the xshader manager with its
// variants, counts, selection and model shaders, on the null back end over
// the sample data.

#include "graphics/shader_test_support.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_shaderlinker.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace graphics_test {
namespace {

// Feeds graph text to the xshader manager and checks what comes out: program texts, compiled
// programs, render flags, device constants and log messages. Graphs arrive by two routes: Parse
// builds a single graph from a string and hands it to the test, while LoadSample and LoadXShader
// go through the manager's shared list and yield ids that must be resolved. The fixture holds the
// service, its manager and the last model shader that a parse produced. Tests that count device
// calls start a trace first, then apply or begin, then count. The manager belongs to the service,
// so a test that replaces the service must fetch the manager again.
const char kXShaderFile[] = "system\\xshader\\t.xshader";

// A test block that asks for the interpolators its "Count" parameter names,
// each for an output of its own ("A", "B", ...), and one more for "A".
class ZPXSBlockTestInterpolators : public ZPXSBlock
{
public:
    // The block has no inputs and a single output, whose variable name is fixed as "vTestOut", so
    // that it can feed a Pixel block and be reached from that root.
    ZPXSBlockTestInterpolators()
    {
        Outputs.SetSize(1);
        AddOutput(0, "Out", XS_FLOAT4, "vTestOut", false);
        // The parameter must exist from construction, because Prepare uses the result of FindParam
        // as an array index without checking it. A graph text that omits "Count" then asks for no
        // interpolators in the loop.
        SetParam("Count", XS_FLOAT, 0, 0, 0, 0);
    }
    // Runs when the graph links the block. It appends to Indexes without clearing it, so the exact
    // list that a test expects also shows that Prepare ran once for the block.
    bool Prepare(ZPXShaderGraph& graph) override
    {
        const int count = int(Params[uint32_t(FindParam("Count"))].X);
        // With Count = 5 the outputs are "A" to "E" and the component counts 1 + i % 4 are 1, 2,
        // 3, 4 and 1, which covers each width and the wrap back to one.
        for (int i = 0; i < count; ++i)
            Indexes.push_back(graph.AllocInterpolator(this, std::string(1, char('A' + i)).c_str(), 1 + i % 4));
        // Asks again for "A" with two components, although the loop asked for one. The same index
        // must come back, and the declaration keeps the width of the first request, float1.
        Indexes.push_back(graph.AllocInterpolator(this, "A", 2));
        return true;
    }
    // Results in request order, Count + 1 entries in all. The last entry is the repeated request
    // for "A".
    std::vector<int32_t> Indexes;
};
// Makes the block available to graph text. The name registered here has no "ZPXSBlock" prefix,
// while the block line in a graph spells it with the prefix.
ZPX_REGISTER_BLOCK(ZPXSBlockTestInterpolators, "TestInterpolators");

// Model shader that draws nothing and counts its calls. The counters are static because the
// manager gets its own instance from the factory. UsesExtension returns true so that a test can
// see the value arrive in the xshader's UsesExtension field.
class TestModelShader : public ZPModelShader
{
public:
    // Runs on across tests and is not reset, so a test must remember the value beforehand and
    // compare the difference.
    static inline int begins = 0;
    static inline int ends = 0;
    // The increment comes before the comparison, so the first call already returns true (1 > 0)
    // and the manager goes on with the draw.
    bool Begin(ZP_XSHADER_MANAGER*, const ZPXShaderParams*, void*) override { return ++begins > 0; }
    void End() override { ++ends; }
    bool UsesExtension() override { return true; }
};
// Gives a new object on each call, and the caller owns it. The registration test relies on this
// when it puts two lookups of one name into two unique_ptrs.
ZPModelShader* MakeTestModelShader() { return new TestModelShader(); }
// Registers during static initialisation, before any test runs, so graph texts can name
// "test_model" at once. The result is kept because ModelShaderNamesRegisterOnce checks it.
const bool s_testModelRegistered = RegisterModelShader("test_model", MakeTestModelShader);

class XShaderTest : public ShaderService
{
protected:
    // The base class has to run first, since it provides the graphics service that the manager is
    // taken from. A failed assertion here makes GoogleTest skip the test body, so the tests use
    // the manager without checking it.
    void SetUp() override
    {
        ShaderService::SetUp();
        manager = static_cast<ZP_XSHADER_MANAGER*>(graphics->GetXShaderManager());
        ASSERT_NE(manager, nullptr);
    }

    // Builds one variant from text in memory. The path is just a label for messages and program
    // heads, so no such file has to exist. The caller owns the graph. An "external" line that
    // names a registered model shader leaves that object in the fixture's model field, and the
    // extension flag is dropped.
    std::unique_ptr<ZPXShaderGraph> Parse(const std::string& text, int32_t wov = 0, int32_t lp = 0)
    {
        ZPXShaderParams params;
        params.Wov = wov;
        params.Lp = lp;
        bool extension = false;
        // Clears the result of an earlier parse, so that a model found afterwards can only come
        // from this text.
        model.reset();
        return std::unique_ptr<ZPXShaderGraph>(
            manager->ParseXShaderGraph(kXShaderFile, text.c_str(), params, extension, model));
    }

    // Loads through the manager's list by sample name, for example "skinned" becomes
    // "system\xshader\skinned.xshader". The returned object stays with the manager, and the caller
    // must not delete it.
    ZPXShader* LoadSample(const char* graph)
    {
        return ResolveXShader(
            manager->LoadXShader((std::string("system\\xshader\\") + graph + ".xshader").c_str(), nullptr));
    }

    // Turns a null text into an empty string so that tests can search it directly. Where null
    // itself matters, as for graphs without roots, the tests look at VertexText and PixelText
    // instead.
    static std::string Vertex(const ZPXShaderGraph& g) { return g.VertexText ? g.VertexText : ""; }
    static std::string Pixel(const ZPXShaderGraph& g) { return g.PixelText ? g.PixelText : ""; }
    // Counts matches that may overlap, because the search resumes one character after the last
    // hit: "aa" occurs twice in "aaa".
    static size_t Count(const std::string& text, const std::string& piece)
    {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }

    // Reads one register of four floats back from the device. The result lives in a static array
    // that the next call overwrites, so use the values before asking for another register.
    const float* VertexConstant(int32_t reg)
    {
        static float v[4];
        graphics->GetDevice()->GetVertexShaderConstantF(UINT(reg), v, 1);
        return v;
    }

    // Owned by the graphics service. After the service is deleted this pointer is stale until it
    // is fetched from the new one.
    ZP_XSHADER_MANAGER* manager = nullptr;
    // Receives the model shader named by the text of the last parse, and is null if that text
    // named none that was found.
    std::unique_ptr<ZPModelShader> model;
};

// The smallest complete graph used here: the position runs from Mesh through Transform to
// Position, the colour from Mesh through VertexColor to Pixel. Lines may name targets that are
// declared further down. Another test relies on its five blocks, so adding one changes that count.
const char kRigidColour[] = "block ZPXSBlockMesh Mesh\n"
                            "out Position = Transform Position\n"
                            "out Diffuse = VertexColor Color\n"
                            "block ZPXSBlockTransform Transform\n"
                            "out ScreenPosition = Position Position\n"
                            "block ZPXSBlockPosition Position\n"
                            "block ZPXSBlockVertexColor VertexColor\n"
                            "out Color = Pixel Color\n"
                            "block ZPXSBlockPixel Pixel\n";

// ---------------------------------------------------------------------------
// Golden texts of the sample graphs.

TEST_F(XShaderTest, SampleGraphsGiveTheirGoldenTexts)
{
    struct Case
    {
        const char* graph;
        int32_t wov;
    };
    // The graphs normalblend, skinned and vertexcolor are compared for each Wov from 0 to 4, the
    // others for 0 alone. A row gives the golden file name: {"skinned", 2} reads skinned_wov2.txt.
    const Case cases[] = {{"abshadow", 0},    {"alphablend", 0},  {"alphatest", 0},   {"blendadd", 0},
                          {"blendmin", 0},    {"constcolor", 0},  {"contourmin", 0},  {"nofog", 0},
                          {"normalblend", 0}, {"normalblend", 1}, {"normalblend", 2}, {"normalblend", 3},
                          {"normalblend", 4}, {"skinned", 0},     {"skinned", 1},     {"skinned", 2},
                          {"skinned", 3},     {"skinned", 4},     {"vertexcolor", 0}, {"vertexcolor", 1},
                          {"vertexcolor", 2}, {"vertexcolor", 3}, {"vertexcolor", 4}, {"windscroll", 0}};
    for (const Case& c : cases)
    {
        const std::string name = std::string("system\\xshader\\") + c.graph + ".xshader";
        std::vector<char> text;
        ASSERT_TRUE(ReadXShaderFile(name.c_str(), text)) << name;
        const std::string golden =
            ReadWholeFile(SourceDir() + "/tests/data/xshader/" + c.graph + "_wov" + std::to_string(c.wov) + ".txt");
        // The compared string holds at least the separator line, so an empty golden could not
        // match anyway. Stopping here names the graph instead of printing a whole program as a
        // difference.
        ASSERT_FALSE(golden.empty()) << c.graph;
        // These blocks light nothing: the point-light variant has the same texts.
        for (int32_t lp : {0, 1})
        {
            ZPXShaderParams params;
            params.Wov = c.wov;
            params.Lp = lp;
            bool extension = false;
            std::unique_ptr<ZPXShaderGraph> graph(
                manager->ParseXShaderGraph(name.c_str(), text.data(), params, extension, model));
            // A golden file holds both programs in one text: the vertex program, a line of four
            // dashes, then the pixel program. Any change to the emitted layout, even in white
            // space, needs new golden files.
            EXPECT_EQ(Vertex(*graph) + "----\n" + Pixel(*graph), golden) << c.graph << " wov " << c.wov << " lp " << lp;
            EXPECT_NE(graph->VertexShader, nullptr) << c.graph;
            EXPECT_NE(graph->PixelShader, nullptr) << c.graph;
        }
    }
}

TEST_F(XShaderTest, EverySampleGraphBuildsTenVariantsAndASecondServiceTakesThemFromTheCache)
{
    const char* graphs[] = {"abshadow",    "alphablend", "alphatest", "blendadd", "blendmin",   "constcolor",
                            "contourmin",  "nofog",      "normalblend", "skinned", "vertexcolor", "windscroll"};
    // Taken as a difference, since the library may have compiled programs of its own before the
    // first load.
    const uint32_t compiledBefore = graphics->GetShaderLibrary()->GetCompileCounts().compiled;
    for (const char* graph : graphs)
    {
        ZPXShader* shader = LoadSample(graph);
        ASSERT_NE(shader, nullptr) << graph;
        ASSERT_EQ(shader->Graphs.GetCount(), 10u) << graph;
        for (uint32_t i = 0; i < 10; ++i)
        {
            ZPXShaderGraph* variant = ResolveXShaderGraph(shader->Graphs[i]);
            ASSERT_NE(variant, nullptr);
            // The variants lie in the list as Lp * 5 + Wov. Index 7, for example, is Lp 1 (7 / 5)
            // and Wov 2 (7 % 5).
            EXPECT_EQ(variant->Lp, int32_t(i / 5));
            EXPECT_EQ(variant->Wov, int32_t(i % 5));
            EXPECT_NE(variant->VertexShader, nullptr) << graph << " " << i;
            EXPECT_NE(variant->PixelShader, nullptr) << graph << " " << i;
        }
    }
    // Twelve graphs of ten variants with two programs each make 240 compiles. The golden test
    // finds equal texts for both Lp values, yet each variant is counted, so an equal text alone
    // does not save a compile.
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCompileCounts().compiled - compiledBefore, 12u * 20u);
    // The service's end keeps the cache in the user folder; the next service
    // of the same folder compiles none of them.
    delete graphics;
    // The pointer is cleared at once because the object is gone. The manager went with it and is
    // fetched anew after the restart.
    graphics = nullptr;
    ASSERT_TRUE(StartService());
    manager = static_cast<ZP_XSHADER_MANAGER*>(graphics->GetXShaderManager());
    // Copied by value on purpose: the loads that follow change the counts, and a reference could
    // change along with them.
    const ShaderCompileCounts before = graphics->GetShaderLibrary()->GetCompileCounts();
    for (const char* graph : graphs)
        manager->LoadXShader((std::string("system\\xshader\\") + graph + ".xshader").c_str(), nullptr);
    const ShaderCompileCounts& after = graphics->GetShaderLibrary()->GetCompileCounts();
    EXPECT_EQ(after.compiled, before.compiled);
    EXPECT_EQ(after.cacheHits - before.cacheHits, 12u * 20u);
}

TEST_F(XShaderTest, RenderFlagsOfTheSampleGraphs)
{
    struct Case
    {
        const char* graph;
        uint8_t transparent, alphaTest, additive, contourMin;
    };
    // The flags are independent of each other: blendadd sets both transparent and additive, while
    // blendmin sets none of the four, although its name suggests blending.
    const Case cases[] = {{"vertexcolor", 0, 0, 0, 0}, {"alphablend", 1, 0, 0, 0}, {"alphatest", 0, 1, 0, 0},
                          {"blendadd", 1, 0, 1, 0},    {"blendmin", 0, 0, 0, 0},   {"abshadow", 1, 0, 0, 0},
                          {"contourmin", 0, 0, 0, 1}};
    for (const Case& c : cases)
    {
        ZPXShader* shader = LoadSample(c.graph);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->Transparent, c.transparent) << c.graph;
        EXPECT_EQ(shader->AlphaTest, c.alphaTest) << c.graph;
        EXPECT_EQ(shader->Additive, c.additive) << c.graph;
        EXPECT_EQ(shader->ContourMinMode, c.contourMin) << c.graph;
        EXPECT_EQ(shader->UsesExtension, 0) << c.graph;
    }
}

// ---------------------------------------------------------------------------
// Linking.

TEST_F(XShaderTest, LinkingEdgeCases)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Pieces in inVertex must occur exactly once in the vertex text, those in notInVertex must
        // be absent, and those in inPixel must occur at least once in the pixel text.
        std::vector<std::string> inVertex, notInVertex, inPixel;
    };
    // In the second case both constants feed the same input. B's connection replaces A's, so A is
    // no longer reached and even its declaration is absent. In the third case V feeds three inputs
    // of N, yet its assignment appears once. In the first case a float2 source is widened for the
    // colour output to float4(vUv0,0,1).
    const Case cases[] = {
        {"a pixel root alone is linked",
         "block ZPXSBlockMesh M\nout Uv0 = P Color\nblock ZPXSBlockPixel P\n",
         {"in float2 vUv0 : TEXCOORD0//out vertex variable:\n{\n}\n"},
         {"POSITION"},
         {"void ps_main( \nout float4 vFinalColor : COLOR )\n{\n\tvFinalColor = float4(vUv0,0,1);\n}\n"}},
        {"of two sources on one input the one resolved last wins",
         "block ZPXSBlockConst A\nout Value = VC Color\nblock ZPXSBlockConst B\nout Value = VC Color\n"
         "block ZPXSBlockVertexColor VC\nblock ZPXSBlockPosition Pos\n",
         {"float4 vB;\n", "\tvVertexColor = vB;\n"},
         {"vA"},
         {}},
        {"a diamond emits its source once, before the consumer",
         "block ZPXSBlockVertexColor V\nout Color = N LowLayer\nout Color = N UpLayer\nout Alpha = N Opacity\n"
         "block ZPXSBlockNormal N\nout Result = P Color\nblock ZPXSBlockPixel P\nblock ZPXSBlockMesh M\n"
         "out Diffuse = V Color\n",
         {"\tvVertexColor = vInDiffuse;\n"},
         {},
         {"\tfloat4 vNormalVLowLayerVUpLayerVOpacity = (1.0f - vVertexColor.w) * vVertexColor + vVertexColor.w * "
          "vVertexColor;\n\tvFinalColor = vNormalVLowLayerVUpLayerVOpacity;\n"}},
        {"a shared uniform is declared once",
         "block ZPXSBlockMesh M\nout Position = W1 Position\nout Position = W2 Position\nout Diffuse = W1 AnimParam\n"
         "out Diffuse = W2 AnimParam\nblock ZPXSBlockTreeAnim W1\nout Position = Pos Position\n"
         "block ZPXSBlockTreeAnim W2\nout Position = V Color\nblock ZPXSBlockPosition Pos\n"
         "block ZPXSBlockVertexColor V\n",
         {"// Global Variable Declaration:\nfloat4 vTime;\n\n"},
         {},
         {}},
        {"an unreached block contributes nothing",
         std::string(kRigidColour) + "block ZPXSBlockConst Lost\nfloat4 value = 1, 2, 3, 4\n",
         {},
         {"vLost"},
         {}},
    };
    for (const Case& c : cases)
    {
        QuietLog quiet;
        std::unique_ptr<ZPXShaderGraph> graph = Parse(c.text);
        const std::string vertex = Vertex(*graph);
        // Counting instead of searching is what catches a statement or declaration that is emitted
        // twice when a block is reached along two paths.
        for (const std::string& piece : c.inVertex)
            EXPECT_EQ(Count(vertex, piece), 1u) << c.what << "\n" << piece << "\n" << vertex;
        for (const std::string& piece : c.notInVertex)
            EXPECT_EQ(vertex.find(piece), std::string::npos) << c.what << "\n" << vertex;
        for (const std::string& piece : c.inPixel)
            EXPECT_NE(Pixel(*graph).find(piece), std::string::npos) << c.what << "\n" << Pixel(*graph);
    }
}

TEST_F(XShaderTest, ConnectionsThatLoopEndTheWalks)
{
    LogCapture log;
    // A takes its LowLayer from B, and B takes its LowLayer from A. Starting at P the walk reaches
    // A, then B, and must stop there because A has already been visited. Without that mark it
    // would not end.
    std::unique_ptr<ZPXShaderGraph> graph =
        Parse("block ZPXSBlockNormal A\nout Result = B LowLayer\nout Result = P Color\n"
              "block ZPXSBlockNormal B\nout Result = A LowLayer\nblock ZPXSBlockPixel P\n");
    ASSERT_NE(graph->PixelText, nullptr);
    // Each block once: B first (A's source), then A, then the root.
    EXPECT_NE(Pixel(*graph).find("\tvFinalColor = vNormalBLowLayer;\n"), std::string::npos) << Pixel(*graph);
}

TEST_F(XShaderTest, AGraphWithoutRootsHasNoPrograms)
{
    // The texts are an empty one, a constant that feeds nothing, and a mesh with a transform but
    // no Position, VertexColor or Pixel block to start a walk from. Blocks alone do not make a
    // program.
    for (const char* text : {"", "block ZPXSBlockConst C\n", "block ZPXSBlockMesh M\nout Position = T Position\n"
                                                             "block ZPXSBlockTransform T\n"})
    {
        std::unique_ptr<ZPXShaderGraph> graph = Parse(text);
        // Compared with null directly, because the Vertex helper would show a missing text and an
        // empty one alike.
        EXPECT_EQ(graph->VertexText, nullptr) << text;
        EXPECT_EQ(graph->PixelText, nullptr) << text;
        EXPECT_EQ(graph->VertexShader, nullptr) << text;
    }
}

TEST_F(XShaderTest, InterpolatorsAreCountedInRequestOrderAndShared)
{
    std::unique_ptr<ZPXShaderGraph> graph = Parse("block ZPXSBlockTestInterpolators I\nfloat Count = 5\n"
                                                  "out Out = P Color\nblock ZPXSBlockPixel P\n");
    auto* block = static_cast<ZPXSBlockTestInterpolators*>(graph->FindBlock("I"));
    ASSERT_NE(block, nullptr);
    // Five different outputs give 0 to 4, and the repeated "A" gives 0 again. The graph's own
    // count therefore stays at 5 for six requests.
    EXPECT_EQ(block->Indexes, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(graph->InterpolatorCount, 5);
    EXPECT_NE(Vertex(*graph).find("out float1 vPxlUv0 : TEXCOORD0,\nout float2 vPxlUv1 : TEXCOORD1,\n"
                                  "out float3 vPxlUv2 : TEXCOORD2,\nout float4 vPxlUv3 : TEXCOORD3,\n"
                                  "out float1 vPxlUv4 : TEXCOORD4)\n"),
              std::string::npos)
        << Vertex(*graph);
    // The block has no output called "A", so there is no variable to copy and the right side stays
    // empty. This is why the test looks at the text and does not ask for a compiled program.
    EXPECT_NE(Vertex(*graph).find("\tvPxlUv0 = ;\n"), std::string::npos);
}

TEST_F(XShaderTest, TextLayoutOfTheProgramHeads)
{
    // No vertex inputs and no outputs: the parameter list stays open.
    {
        QuietLog quiet;
        std::unique_ptr<ZPXShaderGraph> graph =
            Parse("block ZPXSBlockConst C\nout Value = P Color\nblock ZPXSBlockPixel P\n");
        EXPECT_EQ(Vertex(*graph), "// Linked vertex shader, graph file: system\\xshader\\t.xshader\n"
                                  "// Global Variable Declaration:\nfloat4 vC;\n\n// Code:\nvoid vs_main( \n"
                                  "//in vertex variable:\n//out vertex variable:\n{\n}\n");
        // An unclosed parameter list does not compile. The graph keeps the text, but its vertex
        // program stays null.
        EXPECT_EQ(graph->VertexShader, nullptr);
    }
    // The position output is not among the pixel inputs; every other is.
    std::unique_ptr<ZPXShaderGraph> graph = Parse(kRigidColour);
    EXPECT_EQ(Pixel(*graph), "// Global Variable Declaration:\n\n// Code:\nvoid ps_main( \n"
                             "in float4 vVertexColor : COLOR,\nout float4 vFinalColor : COLOR )\n{\n"
                             "\tvFinalColor = vVertexColor;\n}\n");
    // One folder or another: the same base name for the cache and the copies.
    EXPECT_STREQ(XShaderBaseName("system\\xshader\\a.xshader").GetText(), "a");
    // The dot in the folder name must not be taken for the start of the extension. The base name
    // is what follows the last separator, without its extension.
    EXPECT_STREQ(XShaderBaseName("mods\\x.y\\xshader\\a.xshader").GetText(), "a");
    EXPECT_STREQ(XShaderBaseName("a").GetText(), "a");
    // The first number matches the size of the bone array that the skinned texts declare,
    // mWorldArrayTranspose[50].
    EXPECT_STREQ(FormatVariantDefines(50, 1).GetText(), "BONES50, POINT_LIGHTS1");
}

// ---------------------------------------------------------------------------
// The file reader.

TEST_F(XShaderTest, FileReaderCases)
{
    {
        // A graph setting is read without any block before it. Setting the reference value does
        // not switch alpha testing on, and a text without the line keeps the default of 100.
        std::unique_ptr<ZPXShaderGraph> graph = Parse("alphatestref = 7\n");
        EXPECT_EQ(graph->Blocks.GetCount(), 0u);
        EXPECT_EQ(graph->AlphaTestRef, 7);
        EXPECT_EQ(graph->AlphaTest, 0);
        EXPECT_EQ(Parse("")->AlphaTestRef, 100);
    }
    {
        // Capitals; a line before any block and after a failed block is
        // ignored; a "string" line does not stop the reader.
        LogCapture log;
        // Keywords are matched without regard to case. The failed block line also ends the
        // previous block: the 9s and "off" that follow it must not land in C. The graph setting
        // after them is still read.
        std::unique_ptr<ZPXShaderGraph> graph =
            Parse("FLOAT4 early = 1, 2, 3, 4\nBLOCK ZPXSBlockConst C\nFLOAT4 value = -1, 0x10, 2.5, 1\n"
                  "string note = \"x\"\nBOOL on = 1\nblock NoSuchBlock X\nfloat4 value = 9, 9, 9, 9\nbool off = 1\n"
                  "NOFOG = 1\n");
        ASSERT_EQ(graph->Blocks.GetCount(), 1u);
        const ZPXSBlock& c = *graph->Blocks[0];
        // Two parameters remain of the five value lines: "early" came before any block, "note" is
        // a string, and the second "value" and "off" follow the failed block. That makes six lines
        // with "on", of which "value" and "on" are kept.
        ASSERT_EQ(c.Params.GetCount(), 2u);
        EXPECT_EQ(c.Params[0].Name, "value");
        EXPECT_EQ(c.Params[0].X, -1.0f);
        // Numbers may be written in hexadecimal: 0x10 reads as 16.
        EXPECT_EQ(c.Params[0].Y, 16.0f);
        EXPECT_EQ(c.Params[0].Z, 2.5f);
        EXPECT_EQ(c.Params[1].Name, "on");
        EXPECT_EQ(c.Params[1].BoolValue, 1);
        EXPECT_EQ(graph->NoFog, 1);
        EXPECT_TRUE(log.Contains("shader block \"NoSuchBlock\" not created"));
    }
    {
        // A target declared later connects; a missing output is reported twice.
        LogCapture log;
        // P is declared after the line that connects to it, so connections are made once all
        // blocks are known. "Colour" is not an output of V and is reported, while the valid
        // connection beside it still holds.
        std::unique_ptr<ZPXShaderGraph> graph =
            Parse("block ZPXSBlockVertexColor V\nout Color = P Color\nout Colour = P Color\nblock ZPXSBlockPixel P\n");
        EXPECT_EQ(graph->FindBlock("P")->Inputs[0].Source, graph->FindBlock("V"));
        EXPECT_TRUE(log.Contains("connect \"Colour\" not found in \"ZPXSBlockVertexColor\""));
        EXPECT_TRUE(log.Contains("in connect \"Colour\" not member block \"V\""));
    }
    {
        LogCapture log;
        // Here the output exists and the slot of the target does not, which has a message of its
        // own that names the target block.
        Parse("block ZPXSBlockVertexColor V\nout Color = P Colour\nblock ZPXSBlockPixel P\n");
        EXPECT_TRUE(log.Contains("not find slot \"Colour\" in block \"P\""));
    }
    {
        // Two externals: the first wins, the second is reported.
        LogCapture log;
        // The capitals in TEST_MODEL still find the shader registered as "test_model". Once a
        // model shader is found, no program text is linked, although the blocks form a complete
        // graph.
        std::unique_ptr<ZPXShaderGraph> graph =
            Parse(std::string(kRigidColour) + "external = TEST_MODEL\nexternal = other\n");
        EXPECT_NE(model, nullptr);
        EXPECT_TRUE(log.Contains("second external shader \"other\" for \"system\\xshader\\t.xshader\", ignoring"));
        EXPECT_EQ(graph->VertexText, nullptr);
        Parse("external = missing\n");
        EXPECT_TRUE(log.Contains("not found shader external \"missing\" for \"system\\xshader\\t.xshader\""));
    }
}

TEST_F(XShaderTest, ReadingAMissingFileNamesTheFileAskedFor)
{
    LogCapture log;
    std::vector<char> text;
    EXPECT_FALSE(ReadXShaderFile("system\\xshader\\no_such.xshader", text));
    EXPECT_TRUE(log.Contains("xshader not found: system\\xshader\\no_such.xshader")) << log.Text();
    EXPECT_FALSE(ReadXShaderFile(nullptr, text));
    EXPECT_TRUE(log.Contains("invalid xshader file name: null"));
    // A load of it still gives an xshader, without graphs.
    ZPUID id = manager->LoadXShader("system\\xshader\\no_such.xshader", nullptr);
    ZPXShader* shader = ResolveXShader(id);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->Graphs.GetCount(), 0u);
    ZPXShaderParams params;
    // An xshader without graphs can still be begun. False is kept for ids that are not xshaders,
    // as BeginSelectsTheVariantOfItsParameters shows.
    EXPECT_TRUE(manager->Begin(id, params, nullptr));
}

// ---------------------------------------------------------------------------
// The manager.

TEST_F(XShaderTest, LoadsShareByNameAndCount)
{
    // Capitals and doubled separators are normalised before the lookup, so both spellings share
    // one xshader, stored under the lower-case name with single separators.
    ZPUID first = manager->LoadXShader("System\\XShader\\VertexColor.xshader", nullptr);
    ZPUID second = manager->LoadXShader("system\\\\xshader\\vertexcolor.xshader", nullptr);
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first, second);
    ZPXShader* shader = ResolveXShader(first);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->Name, "system\\xshader\\vertexcolor.xshader");
    EXPECT_EQ(shader->RefCount, 2);
    // Releasing from 2 to 1 leaves the caller's id as it is. The release that reaches 0 sets the
    // id passed to it to null.
    manager->ReleaseXShader(second);
    EXPECT_FALSE(second.IsNull());
    manager->ReleaseXShader(first);
    EXPECT_TRUE(first.IsNull());
    // The object outlives its last reference: the manager keeps it in its list, so this pointer is
    // still valid and the next load finds the same id.
    EXPECT_EQ(shader->RefCount, 0);
    // Found again without reading or compiling anything.
    const uint32_t compiled = graphics->GetShaderLibrary()->GetCompileCounts().compiled;
    const uint32_t hits = graphics->GetShaderLibrary()->GetCompileCounts().cacheHits;
    ZPUID again = manager->LoadXShader("system\\xshader\\vertexcolor.xshader", nullptr);
    EXPECT_EQ(again, shader->Id);
    EXPECT_EQ(shader->RefCount, 1);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCompileCounts().compiled, compiled);
    EXPECT_EQ(graphics->GetShaderLibrary()->GetCompileCounts().cacheHits, hits);
    EXPECT_EQ(manager->GetLoaded().size(), 1u);
}

TEST_F(XShaderTest, BeginSelectsTheVariantOfItsParameters)
{
    ZPUID id = manager->LoadXShader("system\\xshader\\skinned.xshader", nullptr);
    ZPXShader* shader = ResolveXShader(id);
    ASSERT_NE(shader, nullptr);
    struct Case
    {
        int32_t lp, wov, index;
    };
    // The index is Lp * 5 + Wov, held against the number of graphs: 1 * 5 + 4 = 9 is the last one,
    // and 1 * 5 + 5 = 10 selects none. Lp 0 with Wov 5 gives 5 and so selects the variant of Lp 1
    // and Wov 0.
    for (const Case c : {Case{0, 0, 0}, Case{1, 4, 9}, Case{1, 5, -1}, Case{0, 5, 5}, Case{0, 3, 3}})
    {
        ZPXShaderParams params;
        params.Lp = c.lp;
        params.Wov = c.wov;
        Trace();
        EXPECT_TRUE(manager->Begin(id, params, nullptr));
        EXPECT_EQ(IndexOfUid(shader->Graphs, shader->CurrentGraph), c.index) << c.lp << " " << c.wov;
        // Begin returns true even when no variant matches. The difference shows in the trace:
        // without a selected graph no program is bound.
        EXPECT_EQ(TraceCount("SetPixelShader(program)"), c.index >= 0 ? 1u : 0u);
        manager->End(id);
        EXPECT_GE(TraceCount("SetPixelShader(null)"), 1u);
    }
    // Another kind of id: false, and End does nothing.
    Trace();
    // A valid id that resolves to a graph, not to an xshader. Begin must refuse it, and neither
    // call may touch the device, hence the bare "Set" prefix below, which matches every setter.
    ZPUID graphId = shader->Graphs[0];
    ZPXShaderParams params;
    EXPECT_FALSE(manager->Begin(graphId, params, nullptr));
    manager->End(graphId);
    EXPECT_EQ(TraceCount("Set"), 0u);
    // The bone register belongs to the graph selected at the moment, and is -1 if none is. The
    // expression accepts either state after End.
    EXPECT_EQ(GetXShaderBoneRegister(*shader), ResolveXShaderGraph(shader->CurrentGraph)
                                                   ? ResolveXShaderGraph(shader->CurrentGraph)->GetBoneMatrixRegister()
                                                   : -1);
}

TEST_F(XShaderTest, AProgramBoundBeforeADrawIsBoundAgainAfterIt)
{
    ShaderProgram* program = Compile("float4 ps_main() : COLOR { return float4(1, 0, 0, 1); }", false);
    ASSERT_NE(program, nullptr);
    graphics->SetPixelShader(program);
    ZPUID id = manager->LoadXShader("system\\xshader\\vertexcolor.xshader", nullptr);
    ZPXShaderParams params;
    ASSERT_TRUE(manager->Begin(id, params, nullptr));
    manager->End(id);
    Trace();
    // The same program was set before the draw. If the draw changed the device behind the
    // service's back, this call could look redundant and be dropped, so it must reach the device
    // exactly once.
    graphics->SetPixelShader(program);
    EXPECT_EQ(TraceCount("SetPixelShader(program)"), 1u);
    // Unbound before the release, so that the service is not left with a program that the test has
    // given up.
    graphics->SetPixelShader(nullptr);
    program->Release();
}

TEST_F(XShaderTest, RenderFlagTechniquesBracketTheDraw)
{
    ZPUID id = manager->LoadXShader("system\\xshader\\alphablend.xshader", nullptr);
    ZPXShaderParams params;
    // Compared relative to this value, since other techniques may already be on the stack. Begin
    // must push exactly one and End must take it off again.
    const uint32_t depth = graphics->GetTechniqueDepth();
    ASSERT_TRUE(manager->Begin(id, params, nullptr));
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth + 1);
    EXPECT_EQ(graphics->GetTopTechnique(), graphics->FindTechnique("xshader_AlphaBlend"));
    manager->End(id);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
}

TEST_F(XShaderTest, AFileNamingAModelShaderBuildsOneGraphAndDrawsThroughIt)
{
    TempDir program;
    program.Write("System/xshader/ext.xshader", std::string(kRigidColour) + "alphablend = 1\nexternal = test_model\n");
    // Declared before the scoped global, so it is destroyed after it: g_ioService gets its former
    // value back while this object still exists.
    ZP_IO_SERVICE own(program.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useOwn(g_ioService, &own);
    ZPUID id = manager->LoadXShader("system\\xshader\\ext.xshader", nullptr);
    ZPXShader* shader = ResolveXShader(id);
    ASSERT_NE(shader, nullptr);
    // A model shader chooses its own programs, so one graph replaces the usual ten. Its blocks are
    // still read, but it has no linked text.
    ASSERT_EQ(shader->Graphs.GetCount(), 1u);
    EXPECT_NE(shader->ModelShader, nullptr);
    EXPECT_EQ(shader->UsesExtension, 1);
    EXPECT_EQ(shader->Transparent, 1);
    ZPXShaderGraph* graph = ResolveXShaderGraph(shader->Graphs[0]);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->VertexText, nullptr);
    EXPECT_EQ(graph->Blocks.GetCount(), 5u);
    const int begins = TestModelShader::begins;
    const uint32_t depth = graphics->GetTechniqueDepth();
    ZPXShaderParams params;
    // As an index, 3 would lie outside the single graph. The draw must go through the model shader
    // all the same, with the alpha blend technique around it.
    params.Wov = 3;
    ASSERT_TRUE(manager->Begin(id, params, nullptr));
    EXPECT_EQ(TestModelShader::begins, begins + 1);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth + 1);
    manager->End(id);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
}

TEST_F(XShaderTest, ModelShaderNamesRegisterOnce)
{
    EXPECT_TRUE(s_testModelRegistered);
    // Names are compared without regard to case, so this is a second registration of "test_model"
    // and is refused.
    EXPECT_FALSE(RegisterModelShader("Test_Model", MakeTestModelShader));
    // Two empty names are the same name.
    EXPECT_TRUE(RegisterModelShader("", MakeTestModelShader));
    EXPECT_FALSE(RegisterModelShader("", MakeTestModelShader));
    std::unique_ptr<ZPModelShader> a(FindModelShader("TEST_model"));
    std::unique_ptr<ZPModelShader> b(FindModelShader("test_model"));
    ASSERT_NE(a, nullptr);
    // Each lookup creates an object of its own, so two xshaders that name the same model shader do
    // not share state through it.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(FindModelShader("nothing"), nullptr);
}

// ---------------------------------------------------------------------------
// The skeleton blocks.

TEST_F(XShaderTest, TransformDeclarationsAndStatementsByBoneWeights)
{
    // The normal is routed into the vertex colour so that Transform's Normal output is reached.
    // Otherwise the statements for it would not be emitted and could not be checked.
    const std::string skinned = "block ZPXSBlockMesh M\nout Position = T Position\nout Normal = T Normal\n"
                                "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\n"
                                "out Normal = V Color\nblock ZPXSBlockPosition Pos\n"
                                "block ZPXSBlockVertexColor V\nout Color = P Color\nblock ZPXSBlockPixel P\n";
    struct Case
    {
        int32_t wov;
        std::vector<std::string> in, out;
    };
    // With n bones per vertex the mesh supplies n - 1 weights, and the last is what remains to
    // one. For Wov 3 the weights are vInW[0] and vInW[1], and bone 2 gets 1 - vInW[0] - vInW[1].
    // Wov 1 needs an index but no weight, and Wov 0 uses the world matrix without any bones.
    const Case cases[] = {
        {0,
         {"float4x4 mWorldTranspose;\nfloat4x4 mViewProjTranspose;\n",
          "\tvInPosition = mul( vInPosition, mWorldTranspose);\n"},
         {"vInW", "vInBone"}},
        {1, {"in int1 vInBone : BLENDINDICES", "float4x3 mWorldArrayTranspose[50];"}, {"vInW"}},
        {2,
         {"in float1 vInW : BLENDWEIGHT", "\tfloat fLastW = 1 - vInW[0];\n",
          "vPos3 += mul(vInPosition, mWorldArrayTranspose[vInBone[1]])* fLastW;"},
         {"vInBone[1]])* vInW[1]"}},
        {3,
         {"\tfloat fLastW = 1 - vInW[0] - vInW[1];\n",
          "\tvPos3 += mul(vInPosition, mWorldArrayTranspose[vInBone[2]])* fLastW;\n",
          "\tvNormal += mul(vInNormal, (float3x3)mWorldArrayTranspose[vInBone[1]])* vInW[1];\n"},
         {}},
        {4, {"in int4 vInBone : BLENDINDICES", "\tfloat fLastW = 1 - vInW[0] - vInW[1] - vInW[2];\n"}, {}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<ZPXShaderGraph> graph = Parse(skinned, c.wov);
        for (const std::string& piece : c.in)
            EXPECT_NE(Vertex(*graph).find(piece), std::string::npos)
                << c.wov << ": " << piece << "\n" << Vertex(*graph);
        for (const std::string& piece : c.out)
            EXPECT_EQ(Vertex(*graph).find(piece), std::string::npos) << c.wov << ": " << piece;
        EXPECT_NE(graph->VertexShader, nullptr) << c.wov;
    }
}

TEST_F(XShaderTest, RigidTransformWithOnlyScreenPositionAndViewNormalUploadsBoth)
{
    std::unique_ptr<ZPXShaderGraph> graph =
        Parse("block ZPXSBlockMesh M\nout Position = T Position\nout Normal = T Normal\n"
              "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\nout NormalView = V Color\n"
              "block ZPXSBlockPosition Pos\nblock ZPXSBlockVertexColor V\nout Color = P Color\n"
              "block ZPXSBlockPixel P\n");
    // Neither output needs the world matrix by itself, so the block declares the two combined
    // matrices alone. The order matters here, since the test takes both registers by index.
    ASSERT_EQ(graph->VertexGlobals.GetCount(), 2u);
    EXPECT_EQ(graph->VertexGlobals[0].Name, "mWVPTranspose");
    EXPECT_EQ(graph->VertexGlobals[1].Name, "mWorldViewTranspose");
    ASSERT_NE(graph->VertexShader, nullptr);
    Matrix4 world;
    world(3, 0) = 5.0f;
    manager->SetWorldMatrix(world);
    Trace();
    graph->Apply(manager);
    // A full matrix takes four registers, and each must be uploaded exactly once per Apply.
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(graph->VertexGlobals[0].Register) + ", 4)"), 1u);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(graph->VertexGlobals[1].Register) + ", 4)"), 1u);
    graph->Unapply(manager);
}

// The reflection pass of a geometry service.
bool s_reflecting = false;
// The device link takes plain functions, so the test steers this one through a file-level flag
// instead of a captured variable.
bool Reflecting() { return s_reflecting; }
// An identity matrix with the second diagonal element negated, which flips the sign of y. It makes
// the two passes of the test differ visibly.
Matrix4 Mirror()
{
    Matrix4 m;
    m(1, 1) = -1.0f;
    return m;
}

TEST_F(XShaderTest, TheReflectionPassPremultipliesTheView)
{
    std::unique_ptr<ZPXShaderGraph> graph = Parse(kRigidColour);
    ASSERT_NE(graph->VertexShader, nullptr);
    const int32_t wvp = graph->VertexGlobals[0].Register;
    manager->SetWorldMatrix(Matrix4());
    // A copy of the link in force, put back at the end because it is shared beyond this test.
    // Nothing between the two calls uses a fatal assertion, so a failed comparison cannot skip the
    // restoring.
    const GeometryDeviceLink saved = GetGeometryDeviceLink();
    GeometryDeviceLink link;
    link.isRenderingReflection = Reflecting;
    link.reflectionMatrix = Mirror;
    SetGeometryDeviceLink(&link);
    Matrix4 expected[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        s_reflecting = pass == 1;
        graph->Apply(manager);
        // Vectors multiply from the left here, so the mirror must stand before the view to act on
        // world positions. The world matrix is the identity and drops out of the expected product.
        const Matrix4 view =
            pass ? MatrixMultiply(Mirror(), graphics->GetViewMatrix()) : graphics->GetViewMatrix();
        expected[pass] = MatrixMultiply(view, graphics->GetProjectionMatrix());
        // The uploaded registers hold the transposed matrix, so the expected value is transposed
        // before the sixteen floats are compared.
        MatrixTranspose(expected[pass]);
        float got[16];
        graphics->GetDevice()->GetVertexShaderConstantF(UINT(wvp), got, 4);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(got[i], expected[pass].m[i]) << pass << " " << i;
        graph->Unapply(manager);
    }
    SetGeometryDeviceLink(&saved);
    // Guards the test itself: with equal matrices the second pass would succeed even if the
    // reflection were ignored.
    EXPECT_FALSE(expected[0] == expected[1]);
}

TEST_F(XShaderTest, ThePaletteGoesToThreeRegistersPerBone)
{
    ZPUID id = manager->LoadXShader("system\\xshader\\skinned.xshader", nullptr);
    CDynamicArray<Matrix4> bones;
    for (int i = 0; i < 3; ++i)
    {
        Matrix4& m = bones.AddNew();
        // Row 3 holds the translation, so the bones move by 1, 2 and 3 along x and can be told
        // apart after the upload.
        m(3, 0) = float(i + 1);
    }
    manager->SetBoneMatrices(bones);
    // The manager hands the matrices back transposed: the translation that was written at (3, 0)
    // is found at (0, 3).
    EXPECT_EQ((*manager->GetBoneMatrices())[1](0, 3), 2.0f);
    ZPXShaderParams params;
    params.Wov = 2;
    Trace();
    ASSERT_TRUE(manager->Begin(id, params, nullptr));
    // Asked after Begin, because the register is that of the variant which Begin selected.
    const int32_t r = GetXShaderBoneRegister(*ResolveXShader(id));
    ASSERT_GE(r, 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(r + 3 * i) + ", 3)"), 1u) << i;
        // Bone i starts at r + 3 * i, so three bones lie at r, r + 3 and r + 6. The x translation
        // is the fourth value of the first register, which is the transposed row.
        EXPECT_EQ(VertexConstant(r + 3 * i)[3], float(i + 1));
    }
    manager->End(id);
    // One bone per vertex and a palette of one: the world matrix instead.
    bones.SetSize(1);
    manager->SetBoneMatrices(bones);
    params.Wov = 1;
    Trace();
    ASSERT_TRUE(manager->Begin(id, params, nullptr));
    // A single matrix makes the palette pointless, so all four rows of the world matrix go to the
    // palette's first register instead of the usual three per bone.
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(r) + ", 4)"), 1u);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(" + std::to_string(r) + ", 3)"), 0u);
    manager->End(id);
}

// Stands in for a model shader's register lookup: the palette is at 10, and -1 tells the upload
// that the program has no such constant.
int32_t PaletteAtTen(void*, const char* name)
{
    return std::string(name) == "mWorldArrayTranspose" ? 10 : -1;
}

// Returns a reference into the table of standard constants, so it reflects the latest upload. The
// name must exist, since the lookup result is used unchecked.
const Matrix4& Standard(const char* name)
{
    return GetStandardShaderConstant(FindStandardShaderConstant(name))->matrixValue;
}

TEST_F(XShaderTest, ModelShaderTransformUploads)
{
    Matrix4 world;
    world(3, 1) = 2.0f;
    manager->SetWorldMatrix(world);
    Matrix4 transposed = world;
    MatrixTranspose(transposed);
    CDynamicArray<Matrix4> bones;
    bones.AddNew();
    manager->SetBoneMatrices(bones);
    ZPXShaderParams params;
    params.Wov = 1;
    // One bone per vertex and a palette of one: the world matrix alone.
    Trace();
    UploadBoneMatrices(manager, nullptr, PaletteAtTen, true, false, params);
    // The world matrix lands in the table of standard constants and is not written to device
    // registers here, which is why the trace stays empty while mWorldTranspose has changed.
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF("), 0u);
    EXPECT_TRUE(Standard("mWorldTranspose") == transposed);
    // Two weights: the palette at 10 and 13, three registers each.
    bones.AddNew();
    manager->SetBoneMatrices(bones);
    params.Wov = 2;
    Trace();
    UploadBoneMatrices(manager, nullptr, PaletteAtTen, true, true, params);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(10, 3)"), 1u);
    // The second bone follows the first by three registers: 10 + 3 * 1 = 13.
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF(13, 3)"), 1u);
    Matrix4 worldView = MatrixMultiply(world, graphics->GetViewMatrix());
    MatrixTranspose(worldView);
    EXPECT_TRUE(Standard("mWorldViewTranspose") == worldView);
    // Without the world: world x view x projection.
    UploadBoneMatrices(manager, nullptr, PaletteAtTen, false, false, params);
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(world, graphics->GetViewMatrix()), graphics->GetProjectionMatrix());
    MatrixTranspose(wvp);
    EXPECT_TRUE(Standard("mWVPTranspose") == wvp);
    // The terrain data: its first two parameters, then 0 and 1.
    GENERAL_TEXTURE* lightmap = graphics->LoadTexture("lightmap", nullptr, true, false);
    ASSERT_NE(lightmap, nullptr);
    // Four different values show which ones survive: 3 and 4 are passed on, while 5 and 6 are
    // replaced by 0 and 1.
    const float terrain[4] = {3.0f, 4.0f, 5.0f, 6.0f};
    graphics->SetTerrainDataTexture(lightmap->GetId(), terrain);
    Trace();
    SetTerrainDataConstant();
    EXPECT_EQ(TraceCount("SetTexture(4"), 1u);
    // Released after the upload has used it, since the service was given the texture's id and the
    // draw state still refers to it until then.
    lightmap->Release();
    const float* v = GetStandardShaderConstant(FindStandardShaderConstant("vTerrainData"))->vectorValue;
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{3.0f, 4.0f, 0.0f, 1.0f}));
}

TEST_F(XShaderTest, RootBlockColourTypes)
{
    struct Case
    {
        const char* text;
        const char* pixel;
    };
    // The colour output has four components, so narrower sources are filled up: a single value is
    // repeated three times with alpha 1, and a float2 gets 0 and 1. An unconnected Pixel block
    // leaves an empty body.
    const Case cases[] = {
        {"block ZPXSBlockMesh M\nout Diffuse = V Color\nblock ZPXSBlockVertexColor V\nout Alpha = P Color\n"
         "block ZPXSBlockPixel P\n",
         "\tvFinalColor = float4(vVertexColor.w, vVertexColor.w, vVertexColor.w, 1.0f);\n"},
        {"block ZPXSBlockMesh M\nout Uv3 = P Color\nblock ZPXSBlockPixel P\n", "\tvFinalColor = float4(vUv3,0,1);\n"},
        {"block ZPXSBlockPixel P\n", "{\n}\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::unique_ptr<ZPXShaderGraph> graph = Parse(c.text);
        EXPECT_NE(Pixel(*graph).find(c.pixel), std::string::npos) << Pixel(*graph);
    }
    LogCapture log;
    // Neither P nor V has a source for its colour, and the transform Lone has no position input.
    // The graph must still be parsed to the end, with the gaps reported in the log.
    Parse("block ZPXSBlockPixel P\nblock ZPXSBlockVertexColor V\nblock ZPXSBlockMesh M\nout Position = T Position\n"
          "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\nblock ZPXSBlockPosition Pos\n"
          "block ZPXSBlockTransform Lone\nout ScreenPosition = Pos2 Position\nblock ZPXSBlockPosition Pos2\n");
    EXPECT_TRUE(log.Contains("Final color slot not set"));
    EXPECT_TRUE(log.Contains("Final Color not set"));
    EXPECT_TRUE(log.Contains("Vertex Color Not Set"));
}

TEST_F(XShaderTest, UvScrollDeclaresOnlyTheEntriesItUses)
{
    LogCapture log;
    // OutUv1 is connected although InUv1 has no source, which produces the message. InUv2 has one,
    // so its scroll statement can be written.
    std::unique_ptr<ZPXShaderGraph> graph =
        Parse("block ZPXSBlockMesh M\nout Position = T Position\nout Uv2 = S InUv2\n"
              "block ZPXSBlockTransform T\nout ScreenPosition = Pos Position\nblock ZPXSBlockPosition Pos\n"
              "block ZPXSBlockUvScroll S\nout OutUv2 = V Color\nout OutUv1 = V Color\n"
              "block ZPXSBlockVertexColor V\nout Color = P Color\nblock ZPXSBlockPixel P\n");
    EXPECT_TRUE(log.Contains("not set in scroll uv1"));
    const ZPXSBlock& scroll = *graph->FindBlock("S");
    ASSERT_EQ(scroll.VertexGlobals.GetCount(), 2u);
    // The unused first entry keeps its place with an empty name. This way the entry for Uv2 and
    // Uv3 stays at index 1, and Apply can pass over the first.
    EXPECT_TRUE(scroll.VertexGlobals[0].Name.IsEmpty());
    EXPECT_EQ(scroll.VertexGlobals[1].Name, "vUvScrollParamUv2Uv3");
    EXPECT_NE(Vertex(*graph).find("\tfloat2 vOutUv2 = vUv2 + vUvScrollParamUv2Uv3.xy;\n"), std::string::npos);
    const int32_t r = scroll.VertexGlobals[1].Register;
    ASSERT_GE(r, 0);
    // One register holds two pairs in the order U2, V2, U3, V3. ScrollU[2] is therefore read back
    // as component 0 and ScrollV[3] as component 3.
    manager->GetParams()->ScrollU[2] = 0.25f;
    manager->GetParams()->ScrollV[3] = 0.5f;
    Trace();
    graph->Apply(manager);
    EXPECT_EQ(TraceCount("SetVertexShaderConstantF("), 2u); // the transform and entry 1
    EXPECT_EQ(VertexConstant(r)[0], 0.25f);
    EXPECT_EQ(VertexConstant(r)[3], 0.5f);
    graph->Unapply(manager);
}

TEST_F(XShaderTest, ConstBlocksUploadTheirOwnValues)
{
    // Sway reaches the program through the tree animation's AnimParam and Tint through the vertex
    // colour, while Unreached hangs loose. The three show a constant that is declared but unread,
    // one that is read, and one that is not linked.
    std::unique_ptr<ZPXShaderGraph> graph =
        Parse("block ZPXSBlockMesh M\nout Position = W Position\nblock ZPXSBlockConst Sway\n"
              "float4 value = 1, 2, 3, 4\nout Value = W AnimParam\nblock ZPXSBlockTreeAnim W\n"
              "out Position = T Position\nblock ZPXSBlockTransform T\nout ScreenPosition = Pos Position\n"
              "block ZPXSBlockPosition Pos\nblock ZPXSBlockConst Tint\nfloat4 value = 5, 6, 7, 8\n"
              "out Value = V Color\nblock ZPXSBlockVertexColor V\nout Color = P Color\nblock ZPXSBlockPixel P\n"
              "block ZPXSBlockConst Unreached\nfloat4 value = 9, 9, 9, 9\n");
    ASSERT_NE(graph->VertexShader, nullptr);
    const ZPXSBlock& tint = *graph->FindBlock("Tint");
    EXPECT_EQ(tint.Outputs[0].Variable, "vTint");
    ASSERT_GE(tint.VertexGlobals[0].Register, 0);
    // "vSway" feeds nothing the program reads: it is not found and gets -1.
    EXPECT_EQ(graph->FindBlock("Sway")->VertexGlobals[0].Register, -1);
    // No walk reaches this block, so it is not prepared and does not even declare its uniform.
    EXPECT_EQ(graph->FindBlock("Unreached")->VertexGlobals.GetCount(), 0u);
    graph->Apply(manager);
    EXPECT_EQ(VertexConstant(tint.VertexGlobals[0].Register)[0], 5.0f);
    EXPECT_EQ(VertexConstant(tint.VertexGlobals[0].Register)[3], 8.0f);
    // vTime is the manager's block time, 0.
    const XSDecl* time = nullptr;
    // Looked up by name, since the graph's list merges the declarations of several blocks and the
    // position in it is not what is being tested.
    for (const XSDecl& decl : graph->VertexGlobals)
        if (decl.Name == "vTime")
            time = &decl;
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(VertexConstant(time->Register)[0], 0.0f);
    graph->Unapply(manager);
}

class XShaderDebugCopies : public XShaderTest
{
protected:
    // The variable must exist and be set before the base class creates the service, because the
    // manager takes its SaveFxShader value while it is being set up.
    void SetUp() override
    {
        kernel.CreateScriptVariable("bSaveFxShader", "int", 1, 0);
        SetInt("bSaveFxShader", 1);
        XShaderTest::SetUp();
    }
};

TEST_F(XShaderDebugCopies, EveryVariantLeavesItsTwoTexts)
{
    ASSERT_EQ(manager->SaveFxShader, 1);
    TempDir here;
    std::vector<char> text;
    // Read before the working folder changes, so that the search for the sample data is not
    // affected by the move.
    ASSERT_TRUE(ReadXShaderFile("system\\xshader\\skinned.xshader", text));
    WorkingFolder inside(here.Path());
    ASSERT_TRUE(inside.Ok());
    ZPXShaderParams params;
    params.Lp = 1;
    params.Wov = 2;
    bool extension = false;
    // The path given lies in another folder, yet the copies go to system/xshader/debug below the
    // working folder, named by the base name and the variant's numbers.
    std::unique_ptr<ZPXShaderGraph> graph(
        manager->ParseXShaderGraph("mods\\a\\skinned.xshader", text.data(), params, extension, model));
    EXPECT_EQ(ReadWholeFile(here.File("system/xshader/debug/skinned_ld0_lp1_wov2_vs.fx")), Vertex(*graph));
    EXPECT_EQ(ReadWholeFile(here.File("system/xshader/debug/skinned_ld0_lp1_wov2_ps.fx")), Pixel(*graph));
    // A graph that names a model shader has no texts and leaves no copies.
    Parse(std::string(kRigidColour) + "external = test_model\n", 3);
    EXPECT_FALSE(std::filesystem::exists(here.File("system/xshader/debug/t_ld0_lp0_wov3_vs.fx")));
    // The same label and Wov without the external line does leave a copy. This shows that the
    // check before it looked for the right file name.
    Parse(kRigidColour, 3);
    EXPECT_TRUE(std::filesystem::exists(here.File("system/xshader/debug/t_ld0_lp0_wov3_vs.fx")));
}

} // namespace
} // namespace graphics_test
