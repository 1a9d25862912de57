// The small material classes drawing a mesh part on the recording device.

#include "graphics/shader_test_support.h"
#include "kit/quad_mesh_part.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"
#include "graphics/zp_general_texture.h"
#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_postfx.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_simple_materials.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace graphics_test;

namespace {

// Stands in for the global geometry object so that a test can switch glow post-processing with a
// plain field. It answers off until a test sets the field.
class GlowGeometry : public ZP_GEOMETRY
{
public:
    bool IsPostProcessGlowEnabled() override { return glow; }
    bool glow = false;
};

// Adds to the null-device service what a material needs to draw: the registered material classes,
// a global geometry object and an indexed quad. Tests fetch a material by name, render the quad
// with a record and then look at the trace, the bound programs or the constants.
class SimpleMaterialTest : public ShaderService
{
protected:
    // The base set-up has to run first, because registering the classes and building the part both
    // use the started service and its device.
    void SetUp() override
    {
        ShaderService::SetUp();
        graphics->RegisterXShaderClasses();
        geometry = std::make_unique<GlowGeometry>();
        g_geometry = geometry.get();
        // The second argument makes the quad indexed; the same class built with false gives the
        // part that TdifDrawsIndexedPartsOnly expects not to be drawn.
        part = std::make_unique<QuadMeshPart>(graphics->GetDevice(), true);
    }
    // Undone in reverse order: the part goes while its device still exists, and the global pointer
    // is cleared before the geometry it points to is destroyed.
    void TearDown() override
    {
        part.reset();
        g_geometry = nullptr;
        geometry.reset();
        ShaderService::TearDown();
    }
    // The cast is not checked at run time, so T has to be the class registered under that name. An
    // unknown name shows up as null, which is why tests assert the result before using it.
    template <class T>
    T* Material(const char* name)
    {
        return static_cast<T*>(graphics->FindMaterialClass(name));
    }
    // Clears the trace, renders once and returns the number of indexed draws. Recording stops
    // before the count, but the lines remain, so a test can go on to count other calls of the same
    // draw with TraceCount. The next call discards them.
    size_t Draws(ZPXShaderClass* material, ZPMeshPart* drawn, GeometryNodeRecord& record)
    {
        Trace();
        material->Render(drawn, &record);
        Controls()->SetTraceEnabled(false);
        return TraceCount("DrawIndexedPrimitive");
    }
    ZP_XSHADER_MANAGER* Manager() { return static_cast<ZP_XSHADER_MANAGER*>(graphics->GetXShaderManager()); }
    // Points into the table of standard constants, so the name must exist there. The values are
    // those left by the latest draw, since the table is reset between tests and not between draws.
    const float* Vector(const char* name)
    {
        return GetStandardShaderConstant(FindStandardShaderConstant(name))->vectorValue;
    }
    // Null means that no program is bound and the fixed-function stage is in use.
    ShaderProgram* BoundVertex() { return graphics->GetShaderLibrary()->GetCurrentVertexProgram(); }
    ShaderProgram* BoundPixel() { return graphics->GetShaderLibrary()->GetCurrentPixelProgram(); }

    // Owns the object that g_geometry points to; the global itself owns nothing.
    std::unique_ptr<GlowGeometry> geometry;
    // Tests set the palette size and the bones per vertex on it to choose a skinning case, and
    // read extraBinds to see how often a draw asked for the extra binding.
    std::unique_ptr<QuadMeshPart> part;
};

// The material draws without programs. A part without indices and a null part both have to be
// passed over quietly, with no indexed draw in the trace.
TEST_F(SimpleMaterialTest, TdifDrawsIndexedPartsOnly)
{
    auto* tdif = Material<ZPXShaderTdif>("xshader_tdif");
    ASSERT_NE(tdif, nullptr);
    GeometryNodeRecord record;
    EXPECT_EQ(Draws(tdif, part.get(), record), 1u);
    EXPECT_EQ(BoundVertex(), nullptr);
    EXPECT_EQ(BoundPixel(), nullptr);
    QuadMeshPart unindexed(graphics->GetDevice(), false);
    EXPECT_EQ(Draws(tdif, &unindexed, record), 0u);
    EXPECT_EQ(Draws(tdif, nullptr, record), 0u);
}

// Rendering sets the record's pass mask to 8 whether or not anything is drawn, so the test checks
// the mask in both the plain case and the glow case.
TEST_F(SimpleMaterialTest, DifractMovesThePartToTheDistortionPass)
{
    auto* difract = Material<ZPXShaderDifract>("xshader_difract");
    ASSERT_NE(difract, nullptr);
    GeometryNodeRecord record;
    difract->SetParams(&record.attributes);
    // Glow post-processing off: drawn plainly, without programs.
    ShaderProgram* bound = graphics->LoadVertexShader("system\\shaders\\model_alphanormal.fx", "");
    // A program is bound on purpose, so that the null found after the draw shows that the material
    // unbound it.
    graphics->SetVertexShader(bound);
    EXPECT_EQ(Draws(difract, part.get(), record), 1u);
    EXPECT_EQ(record.passMask, 8u);
    EXPECT_EQ(BoundVertex(), nullptr);
    // On, with no distortion effect to draw for: nothing.
    geometry->glow = true;
    // Put back to another value, since the first draw already left 8 here and the check below
    // would otherwise pass without the material doing anything.
    record.passMask = 1;
    EXPECT_EQ(Draws(difract, part.get(), record), 0u);
    EXPECT_EQ(record.passMask, 8u);
    if (bound)
        bound->Release();
}

// After the draw no vertex program may stay bound, or the next fixed-function draw would run
// through it. TraceCount matches the start of a line, so the check for SetVertexShader asks for a
// minimum and not an exact number.
TEST_F(SimpleMaterialTest, AlphaByNormalDrawsThroughItsVertexProgramAndUnbindsIt)
{
    auto* material = Material<ZPXShaderAlphaByNormal>("xshader_alphabynormal");
    ASSERT_NE(material, nullptr);
    GeometryNodeRecord record;
    Trace();
    material->Render(part.get(), &record);
    Controls()->SetTraceEnabled(false);
    EXPECT_EQ(TraceCount("DrawIndexedPrimitive"), 1u);
    EXPECT_GE(TraceCount("SetVertexShader"), 1u);
    EXPECT_EQ(BoundVertex(), nullptr);
}

// The cache keeps one entry per name, including a name whose file could not be loaded. That entry
// is what stops a second load attempt, and a second log message, on the next draw.
TEST_F(SimpleMaterialTest, BlockShaderLoadsEachNameOnceAndSkipsMissingFiles)
{
    auto* block = Material<ZPXShaderBlock>("xshader_blockshader");
    ASSERT_NE(block, nullptr);
    GeometryNodeRecord record;
    record.attributes.SetString("xshader", "missing_graph");
    LogCapture log;
    EXPECT_EQ(Draws(block, part.get(), record), 0u);
    const std::string first = log.Text();
    EXPECT_NE(first.find("missing_graph"), std::string::npos) << first;
    EXPECT_EQ(Draws(block, part.get(), record), 0u);
    // Identical text after the second draw means that the failed load was neither repeated nor
    // logged again.
    EXPECT_EQ(log.Text(), first);
    ASSERT_EQ(block->GetCache().size(), 1u);

    // SetParams writes the material's own parameters into the attributes, so the name changes from
    // "missing_graph" to "test". That makes a second cache entry, and the two draws that follow
    // share it.
    block->SetParams(&record.attributes);
    EXPECT_EQ(Draws(block, part.get(), record), 1u);
    EXPECT_EQ(Draws(block, part.get(), record), 1u);
    ASSERT_EQ(block->GetCache().size(), 2u);
    EXPECT_STREQ(block->GetCache()[1].name.GetText(), "test");
    // One extra binding for each of the two successful draws; the two skipped ones added none.
    EXPECT_EQ(part->extraBinds, 2);
}

TEST_F(SimpleMaterialTest, FragmentDrawsWithTheCompositionOfItsIndexOnly)
{
    auto* fragment = Material<ZPXShaderFragment>("xshader_fragment");
    ASSERT_NE(fragment, nullptr);
    ASSERT_NE(g_fragmentManager, nullptr);
    struct Case
    {
        int32_t index;
        size_t draws;
    };
    // The three indices are one below the range, the first valid one and one past the last. Only
    // the valid index may draw, and the others must do nothing instead of reading outside the
    // list.
    const Case cases[] = {{-1, 0}, {0, 1}, {g_fragmentManager->GetCount(), 0}};
    for (const Case& c : cases)
    {
        GeometryNodeRecord record;
        record.fragment = c.index;
        EXPECT_EQ(Draws(fragment, part.get(), record), c.draws) << c.index;
    }
    // The draw leaves no vertex program bound.
    EXPECT_EQ(BoundVertex(), nullptr);
}

TEST_F(SimpleMaterialTest, DeathAndPlanarLmDrawThroughTheirOwnLists)
{
    auto* death = Material<ZPXShaderDeath>("xshader_death");
    auto* planar = Material<ZPXShaderPlanarLm>("xshader_planarlm");
    ASSERT_NE(death, nullptr);
    ASSERT_NE(planar, nullptr);
    // The indices go straight into the manager's Get below, so a negative one has to end the test
    // here.
    ASSERT_GE(death->GetFragmentIndex(), 0);
    ASSERT_GE(planar->GetFragmentIndex(), 0);
    EXPECT_TRUE(g_fragmentManager->Get(death->GetFragmentIndex())->Name == "system\\fragment\\death.fr");
    EXPECT_TRUE(g_fragmentManager->Get(planar->GetFragmentIndex())->Name == "system\\fragment\\planarlm.fr");
    GeometryNodeRecord record;
    EXPECT_EQ(Draws(death, part.get(), record), 1u);
    EXPECT_EQ(Draws(planar, part.get(), record), 1u);
    EXPECT_EQ(BoundVertex(), nullptr);
    EXPECT_EQ(BoundPixel(), nullptr);
}

// Inside the glow pass the part is bound through its extra binding once and is drawn without any
// pixel program being set.
TEST_F(SimpleMaterialTest, GlowAlphaDrawsInTheGlowPassWithItsTechnique)
{
    auto* glow = Material<ZPXShaderGlowAlpha>("xshader_glowalpha");
    ASSERT_NE(glow, nullptr);
    GeometryNodeRecord record;
    glow->SetParams(&record.attributes);
    geometry->SetGlowPass(true);
    EXPECT_EQ(Draws(glow, part.get(), record), 1u);
    EXPECT_EQ(part->extraBinds, 1);
    // Reads the trace left by the Draws call above. The text in brackets limits the count to calls
    // that set an actual program.
    EXPECT_EQ(TraceCount("SetPixelShader(program)"), 0u);
}

// Outside the glow pass the part goes through the record's xshader with the
// object's alpha, its UV scrolls and the part's weights (none for a
// one-bone palette, which draws rigidly).
TEST_F(SimpleMaterialTest, GlowAlphaOutsideTheGlowPassDrawsThroughTheRecordsXShader)
{
    auto* glow = Material<ZPXShaderGlowAlpha>("xshader_glowalpha");
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(Manager(), nullptr);
    struct Case
    {
        uint32_t palette;
        uint32_t bonesPerVertex;
        int32_t wov;
    };
    // The expected Wov equals the bones per vertex, except for a palette of exactly one, which
    // gives 0. An empty palette is not such a case: it keeps its 1.
    const Case cases[] = {{1, 2, 0}, {3, 2, 2}, {4, 4, 4}, {0, 1, 1}};
    for (const Case& c : cases)
    {
        AlphaDrawRecord record;
        glow->SetParams(&record.attributes);
        record.xshader = Manager()->LoadXShader("system/xshader/test.xshader", nullptr);
        ASSERT_NE(ResolveXShader(record.xshader), nullptr);
        record.alpha = 0.25f;
        // Two different stages, one with U and one with V, show that each scroll lands at its own
        // stage index and on its own axis.
        record.stages[1].uOffset = 0.5f;
        record.stages[3].vOffset = -0.75f;
        part->paletteSize = c.palette;
        part->bonesPerVertex = c.bonesPerVertex;
        // The manager's parameters outlive a draw, so they are reset for each case. The impossible
        // Wov of -7 makes sure that the value checked later was written by this draw.
        Manager()->Params = ZPXShaderParams();
        Manager()->Params.Wov = -7;
        EXPECT_EQ(Draws(glow, part.get(), record), 1u) << c.palette;
        const ZPXShaderParams& used = Manager()->Params;
        EXPECT_EQ(used.Wov, c.wov) << c.palette;
        EXPECT_FLOAT_EQ(used.Transparency, 0.25f);
        EXPECT_FLOAT_EQ(used.ScrollU[1], 0.5f);
        EXPECT_FLOAT_EQ(used.ScrollV[3], -0.75f);
        // No skeleton: not skinned.
        EXPECT_EQ(used.Skinned, 0);
    }
}

// With glow post-processing on and the distortion effect present, the type
// picks the pixel program ("NORMAL" is no type: no program at all), the
// scene copy goes to stage 1 and the strength reaches vHelper.z.
TEST_F(SimpleMaterialTest, DifractWithGlowPicksItsProgramByTypeAndSamplesTheSceneCopy)
{
    auto* difract = Material<ZPXShaderDifract>("xshader_difract");
    ASSERT_NE(difract, nullptr);
    // A local object, destroyed when the test body ends and so before TearDown destroys the
    // geometry it was initialised with.
    ZPPostFxDifract effect;
    ASSERT_TRUE(effect.Init(geometry.get()));
    ASSERT_NE(effect.sceneCopy, nullptr);
    geometry->glow = true;
    const RECT viewport{0, 0, 512, 128};
    geometry->SetViewportRect(&viewport);
    geometry->useScreenViewport = 0;
    struct Case
    {
        const char* type;
        size_t pixelPrograms;
        size_t vertexPrograms;
    };
    // Types are compared with case: "normal", "tex" and "nc" each bring one vertex and one pixel
    // program, while "NORMAL" and an empty type bring neither. The part is still drawn once in all
    // five cases.
    const Case cases[] = {{"normal", 1, 1}, {"tex", 1, 1}, {"nc", 1, 1}, {"NORMAL", 0, 0}, {"", 0, 0}};
    for (const Case& c : cases)
    {
        // Clears the stage so that the scene copy found there later was bound by this round's draw
        // and not by the one before.
        graphics->SetTexture(nullptr, 1);
        GeometryNodeRecord record;
        // SetParams fills in the material's parameters first; the values set after it replace
        // them.
        difract->SetParams(&record.attributes);
        record.attributes.SetString("dif_type", c.type);
        record.attributes.SetString("dif_k", "0.5");
        record.attributes.SetString("g", "51");
        EXPECT_EQ(Draws(difract, part.get(), record), 1u) << c.type;
        EXPECT_EQ(TraceCount("SetPixelShader(program)"), c.pixelPrograms) << c.type;
        EXPECT_EQ(TraceCount("SetVertexShader(program)"), c.vertexPrograms) << c.type;
        EXPECT_EQ(graphics->GetStageTexture(1), effect.sceneCopy) << c.type;
        EXPECT_EQ(BoundVertex(), nullptr);
        EXPECT_EQ(BoundPixel(), nullptr);
        const float* helper = Vector("vHelper");
        EXPECT_FLOAT_EQ(helper[0], 2.0f) << c.type;
        EXPECT_FLOAT_EQ(helper[1], 0.5f) << c.type;
        // This is dif_k, the "0.5" set above.
        EXPECT_FLOAT_EQ(helper[2], 0.5f) << c.type;
        const float* colour = Vector("vgColor");
        EXPECT_FLOAT_EQ(colour[0], 1.0f) << c.type;
        // Colour attributes run from 0 to 255 and reach the constant as fractions: the "51" set
        // for g becomes 51 / 255 = 0.2.
        EXPECT_FLOAT_EQ(colour[1], 0.2f) << c.type;
    }
}

// The first draw has no planar map and must leave stage 2 empty; the second has a registered one
// and must bind it. Clearing the stage beforehand makes the first check meaningful.
TEST_F(SimpleMaterialTest, PlanarLmBindsTheLiveLightMapOnStageTwo)
{
    auto* planar = Material<ZPXShaderPlanarLm>("xshader_planarlm");
    ASSERT_NE(planar, nullptr);
    GeometryNodeRecord record;
    graphics->SetTexture(nullptr, 2);
    Draws(planar, part.get(), record);
    EXPECT_EQ(graphics->GetStageTexture(2), nullptr);

    GENERAL_TEXTURE* map = graphics->CreateTexture(5, 8, 8, 1, false, false, false, false);
    ASSERT_NE(map, nullptr);
    const float rect[4] = {0.0f, 0.0f, 16.0f, 16.0f};
    // The map is handed over as a kernel object id and not as a pointer, so the texture has to be
    // registered before the material can find it.
    graphics->SetPlanarMap(kernel.RegisterObject(map, GENERAL_TEXTURE_OBJECT_KIND), rect);
    EXPECT_EQ(Draws(planar, part.get(), record), 1u);
    EXPECT_EQ(graphics->GetStageTexture(2), map);
    // An empty id takes the map away again, so that the service no longer refers to this test's
    // texture.
    graphics->SetPlanarMap(ZPUID(), rect);
}

// A palette of several bones goes to the program's bone registers, three
// rows of transpose(bind x bone) a bone; a one-bone palette draws rigidly
// with its bone as the world matrix.
TEST_F(SimpleMaterialTest, BlockShaderUploadsThePosedPalette)
{
    auto* block = Material<ZPXShaderBlock>("xshader_blockshader");
    ASSERT_NE(block, nullptr);
    AlphaDrawRecord record;
    record.attributes.SetString("xshader", "skinned");
    // Any live object stands for the skeleton: the part poses its own bones.
    ZPUID skeleton = Manager()->LoadXShader("system/xshader/test.xshader", nullptr);
    // The material must see a live object behind record.bones, or the part would be drawn as if it
    // had no skeleton.
    ASSERT_TRUE(g_kernel->IsObjectValid(skeleton));
    record.bones = skeleton;
    part->bonesPerVertex = 2;
    part->paletteSize = 3;
    EXPECT_EQ(Draws(block, part.get(), record), 1u);
    ASSERT_EQ(block->GetCache().size(), 1u);
    ZPXShader* shader = ResolveXShader(block->GetCache()[0].id);
    ASSERT_NE(shader, nullptr);
    // The base register comes from the compiled shader, so the test follows the program if its
    // register layout changes. It must not be negative, because it is used as an offset below.
    const int32_t reg = GetXShaderBoneRegister(*shader);
    ASSERT_GE(reg, 0);
    for (uint32_t i = 0; i < 3; ++i)
    {
        float rows[12] = {};
        // Each bone takes three registers of four floats, so bone i starts at reg + 3 * i and bone
        // 2 at reg + 6.
        graphics->GetDevice()->GetVertexShaderConstantF(UINT(reg) + 3 * i, rows, 3);
        // Row 0 of the transposed translation ends in its x.
        EXPECT_FLOAT_EQ(rows[0], 1.0f) << i;
        // The quad's bone i is moved by i + 1 along x, so the values are 1, 2 and 3. A different
        // value for each bone shows up a wrong offset or a repeated bone.
        EXPECT_FLOAT_EQ(rows[3], float(i + 1)) << i;
        EXPECT_FLOAT_EQ(rows[7], 0.0f) << i;
    }

    part->paletteSize = 1;
    // Replaced before the draw, so that the translation found afterwards must have come from the
    // single bone.
    graphics->SetWorldMatrix(Matrix4());
    EXPECT_EQ(Draws(block, part.get(), record), 1u);
    // Element 12 is the x translation of the matrix as it is stored. The same number sat at index
    // 3 in the registers above, because those rows are transposed.
    EXPECT_FLOAT_EQ(graphics->GetWorldMatrix().m[12], 1.0f);
    EXPECT_EQ(Manager()->Params.Wov, 0);
}

} // namespace
