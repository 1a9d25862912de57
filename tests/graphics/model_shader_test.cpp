// The model uber-shaders: define lists by mask, every registered shader
// compiling all its variants from the sample data, and the variant and
// constants a draw binds.

#include "graphics/shader_test_support.h"

#include "Headers/zp_geometry_node_record.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_shader_library.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_model_shader.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace graphics_test;

namespace {

// The expected lists pin both the bits and the order of the table, which is not bit order: 0x18400
// holds 0x10000, 0x8000 and 0x400, yet MUL3X from the highest bit comes before TEXTURE_ALPHA from
// the lowest. The low bits pick the first entry: 0 gives EMPTY_DEFINE and 1 gives TRANSPARENT.
// With 2 that entry is empty, so the text begins with a comma.
TEST(ModelShaderDefines, PixelListsFollowTheMaskInTableOrder)
{
    struct Case
    {
        uint32_t mask;
        const char* pixel;
    };
    const Case cases[] = {
        {0x0, "EMPTY_DEFINE"},
        {0x201, "TRANSPARENT"},
        {0x301, "TRANSPARENT, MUL2X"},
        {0x8400, "EMPTY_DEFINE, TEXTURE_ALPHA, NO_LIGHT"},
        {0x18400, "EMPTY_DEFINE, MUL3X, TEXTURE_ALPHA, NO_LIGHT"},
        {0x200200, "EMPTY_DEFINE, OPAQUE"},
        {0x1e00, "EMPTY_DEFINE, TEXTURE_ALPHA, SPECULAR, REFLECTION"},
        {0x4600, "EMPTY_DEFINE, TEXTURE_ALPHA, ADD_LIGHTMAP"},
        {0x1c0002, ", BLEND_LIGHTMAP, ADDMASK_LIGHTMAP"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(XModelPixelDefines(c.mask).GetText(), c.pixel) << std::hex << c.mask;
}

// A variant is a sum of bits: 2 is self illumination, 4 is the point light, and 1 and 8 together
// are ghost and fade. Variant 6 is therefore 2 + 4. A mask with 0x8000 is unlit and drops those
// two, so variant 15 keeps just GHOST and FADE, and variant 6 adds nothing.
TEST(ModelShaderDefines, VariantsAddTheirDefinesOnlyWhenLit)
{
    struct Case
    {
        uint32_t mask;
        int32_t variant;
        const char* pixel;
    };
    const Case cases[] = {
        {0x400, 15, "EMPTY_DEFINE, TEXTURE_ALPHA, GHOST, FADE, POINT_LIGHTS1, SELF_ILLUMINATION"},
        {0x400, 6, "EMPTY_DEFINE, TEXTURE_ALPHA, POINT_LIGHTS1, SELF_ILLUMINATION"},
        {0x8400, 15, "EMPTY_DEFINE, TEXTURE_ALPHA, NO_LIGHT, GHOST, FADE"},
        {0x8400, 6, "EMPTY_DEFINE, TEXTURE_ALPHA, NO_LIGHT"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(XModelPixelVariantDefines(c.mask, c.variant).GetText(), c.pixel) << c.mask << " " << c.variant;
    // The alpha-only program uses the plain pixel list of the mask with ONLY_ALPHA at its end.
    EXPECT_STREQ(XModelAlphaDefines(0x201).GetText(), "TRANSPARENT, ONLY_ALPHA");
}

// The weight count becomes the BONES number, while the light argument counts only for a lit mask:
// 0x8400 asks for one light and still gets POINT_LIGHTS0. MAKE_POSITION depends on the light too.
// Mask 0xc00 has it with a light and loses it without one, but 0x1400 has it even with no light.
TEST(ModelShaderDefines, VertexLists)
{
    struct Case
    {
        uint32_t mask;
        int32_t ghost, lp, wov;
        const char* vertex;
    };
    const Case cases[] = {
        {0x0, 0, 0, 0, "BONES0, POINT_LIGHTS0"},
        {0x8400, 1, 1, 3, "BONES3, POINT_LIGHTS0, GHOST"},
        {0xc00, 0, 1, 2, "BONES2, POINT_LIGHTS1, MAKE_POSITION"},
        {0xc00, 0, 0, 2, "BONES2, POINT_LIGHTS0"},
        {0x1400, 0, 0, 0, "BONES0, POINT_LIGHTS0, MAKE_POSITION"},
        {0x2600, 0, 1, 1, "BONES1, POINT_LIGHTS1, LIGHTMAP"},
        {0xc0000, 1, 0, 4, "BONES4, POINT_LIGHTS0, LIGHTMAP, SCROLL_LM, GHOST"},
        {0x20400, 0, 0, 0, "BONES0, POINT_LIGHTS0, SCROLL_UV"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(XModelVertexDefines(c.mask, c.ghost, c.lp, c.wov).GetText(), c.vertex) << c.vertex;
    EXPECT_STREQ(ShadowContourPixelDefines(0x0).GetText(), "SHADOW");
    // Bit 2 turns the shadow list into a contour list, and bits 1 and 8 add ALPHA and COLOR_MIN to
    // it; 0xa is 8 + 2.
    EXPECT_STREQ(ShadowContourPixelDefines(0x3).GetText(), "CONTOUR, ALPHA");
    EXPECT_STREQ(ShadowContourPixelDefines(0xa).GetText(), "CONTOUR, COLOR_MIN");
    EXPECT_STREQ(ShadowContourVertexDefines(1, 4).GetText(), "MESH, BONES4, POINT_LIGHTS1");
}

// The geometry service as model shaders see it: one main light.
class ModelLitGeometry : public ZP_GEOMETRY
{
public:
    ZPLight* GetMainLight() override { return light; }
    // Not owned. Tests that need a main light point it at one on their own stack, and it stays
    // null in the others.
    ZPLight* light = nullptr;
};

// Adds a replaceable geometry service to the shader service, so that a test controls the main
// light a draw sees. Tests call Begin on a shader and then compare the bound programs by pointer,
// or read the constants that Begin has set.
class ModelShaderTest : public ShaderService
{
protected:
    void SetUp() override
    {
        ShaderService::SetUp();
        manager = static_cast<ZP_XSHADER_MANAGER*>(graphics->GetXShaderManager());
        ASSERT_NE(manager, nullptr);
        geometry = std::make_unique<ModelLitGeometry>();
        // The global is a plain pointer to the object the fixture owns, and it has to be in place
        // before a test calls Begin.
        g_geometry = geometry.get();
    }
    void TearDown() override
    {
        // The global is cleared before the object is freed, so the base class shuts down without a
        // dangling pointer.
        g_geometry = nullptr;
        geometry.reset();
        ShaderService::TearDown();
    }
    // Reads the stored value of a standard constant. The name must be a known one, because the
    // lookup result is dereferenced at once.
    const float* Constant(const char* name)
    {
        return GetStandardShaderConstant(FindStandardShaderConstant(name))->vectorValue;
    }
    ShaderProgram* BoundVertex() { return graphics->GetShaderLibrary()->GetCurrentVertexProgram(); }
    ShaderProgram* BoundPixel() { return graphics->GetShaderLibrary()->GetCurrentPixelProgram(); }

    ZP_XSHADER_MANAGER* manager = nullptr;
    std::unique_ptr<ModelLitGeometry> geometry;
};

TEST_F(ModelShaderTest, EveryRegisteredShaderCompilesAllItsVariantsFromTheData)
{
    int32_t count = 0;
    const ModelShaderRegistration* registrations = ModelShaderRegistrations(count);
    // The number of registered shaders is pinned, so adding or removing a registration means
    // changing this figure.
    ASSERT_EQ(count, 26);
    for (int32_t r = 0; r < count; ++r)
    {
        const char* name = registrations[r].name;
        // The lookup hands back an object that the caller must delete, hence the unique_ptr.
        std::unique_ptr<ZPModelShader> shader(FindModelShader(name));
        ASSERT_NE(shader, nullptr) << name;
        // The type of the created object decides which set of programs is checked, and the contour
        // flag of the registration must agree with it.
        if (auto* model = dynamic_cast<ZPXModelShader*>(shader.get()))
        {
            EXPECT_FALSE(registrations[r].contour) << name;
            EXPECT_EQ(model->GetMask(), registrations[r].mask) << name;
            // Sixteen pixel programs cover each combination of the four variant bits.
            for (int32_t i = 0; i < 16; ++i)
                EXPECT_TRUE(model->GetPixelProgram(i) && model->GetPixelProgram(i)->HasShader()) << name << " " << i;
            EXPECT_TRUE(model->GetAlphaProgram() && model->GetAlphaProgram()->HasShader()) << name;
            // Twenty vertex programs are two ghost states by two light states by five weight
            // counts, 0 to 4.
            for (int32_t i = 0; i < 20; ++i)
                EXPECT_TRUE(model->GetVertexProgram(i) && model->GetVertexProgram(i)->HasShader()) << name << " " << i;
            // 0x1800 joins the bits 0x800 and 0x1000, the specular and reflection bits of the
            // mask, and either one makes the shader shiny.
            EXPECT_EQ(model->IsShiny(), (registrations[r].mask & 0x1800) != 0) << name;
        }
        else
        {
            auto* contour = dynamic_cast<ZPShadowContourShader*>(shader.get());
            ASSERT_NE(contour, nullptr) << name;
            EXPECT_TRUE(registrations[r].contour) << name;
            EXPECT_TRUE(contour->GetPixelProgram() && contour->GetPixelProgram()->HasShader()) << name;
            for (int32_t i = 0; i < 10; ++i)
                EXPECT_TRUE(contour->GetVertexProgram(i) && contour->GetVertexProgram(i)->HasShader()) << name << i;
        }
    }
    // Names are found without case; each is registered once.
    std::unique_ptr<ZPModelShader> found(FindModelShader("modelshader_DIF"));
    ASSERT_NE(dynamic_cast<ZPXModelShader*>(found.get()), nullptr);
    EXPECT_EQ(static_cast<ZPXModelShader*>(found.get())->GetMask(), 0x8400u);
    EXPECT_FALSE(RegisterModelShader("ShadowShader", nullptr));
}

// The vertex index is 10 for ghost, plus 5 for a light, plus the weight count. Two weights with a
// light give 5 + 2 = 7, and ghost with two weights gives 10 + 2 = 12. One weight over a single
// matrix, or weights on a draw that is not skinned, count as 0. A nodraw draw leaves out the ghost
// part, so it uses 7 and not 17, with the alpha-only pixel program.
TEST_F(ModelShaderTest, VariantChoice)
{
    ZPXModelShader shader(0x400);
    struct Case
    {
        const char* what;
        uint8_t bits;
        int32_t lp, wov, palette;
        uint8_t skinned;
        int32_t vertex; // index of the vertex program
        int32_t pixel;  // index of the pixel program, -1 the alpha-only one
    };
    // The geometry has no main light in this test, so the pixel index stays 0 for the lit row
    // although its Lp is 1.
    const Case cases[] = {
        {"rigid", 0, 0, 0, 1, 1, 0, 0},
        {"two weights, lit", 0, 1, 2, 4, 1, 7, 0},
        {"one bone over a one-matrix palette", 0, 0, 1, 1, 1, 0, 0},
        {"one bone over a larger palette", 0, 0, 1, 2, 1, 1, 0},
        {"skinning not allowed", 0, 0, 3, 4, 0, 0, 0},
        {"ghost and fade", NODE_SHADING_GHOST | NODE_SHADING_FADE, 0, 2, 4, 1, 12, 9},
        {"self illumination", NODE_SHADING_SELF_ILLUMINATION, 0, 0, 1, 1, 0, 2},
        {"nodraw with ghost", NODE_DRAW_NODRAW | NODE_SHADING_GHOST, 1, 2, 4, 1, 7, -1},
    };
    for (const Case& c : cases)
    {
        GeometryNodeRecord record;
        record.shadingBits = c.bits;
        ZPXShaderParams params;
        params.Lp = c.lp;
        params.Wov = c.wov;
        params.Skinned = c.skinned;
        CDynamicArray<Matrix4> bones;
        // Just the size of the palette matters to the choice, so the matrices carry no particular
        // values.
        for (int32_t i = 0; i < c.palette; ++i)
            bones.Add(Matrix4());
        // The manager keeps the palette between draws, so each case sets its own before Begin, an
        // empty one included.
        manager->SetBoneMatrices(bones);
        ASSERT_TRUE(shader.Begin(manager, &params, &record)) << c.what;
        EXPECT_EQ(BoundVertex(), shader.GetVertexProgram(c.vertex)) << c.what;
        EXPECT_EQ(BoundPixel(), c.pixel < 0 ? shader.GetAlphaProgram() : shader.GetPixelProgram(c.pixel)) << c.what;
        shader.End();
    }
}

// The light factor moves light from the direct colour to the ambient. With mask 0x400 and factor
// 0.5, red is 0.8 * 0.5 = 0.4 and the ambient becomes 0.1 + 0.8 * 0.5 = 0.5. Mask 0x600 doubles
// the light first, so the halves are full size: red stays 0.8 and the ambient becomes 0.1 + 0.8 =
// 0.9.
TEST_F(ModelShaderTest, HalfLightFactorUnderADownwardLight)
{
    ZPLight sun(nullptr);
    sun.light.Direction = {0.0f, -1.0f, 0.0f};
    sun.light.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    sun.light.Ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    geometry->light = &sun;
    struct Case
    {
        uint32_t mask;
        float factor;
        float k;       // scale of the direct light
        float ambient; // share of the diffuse added to the ambient
    };
    const Case cases[] = {
        {0x400, 1.0f, 1.0f, 0.0f},
        {0x400, 0.5f, 0.5f, 0.5f},
        {0x600, 0.5f, 1.0f, 1.0f}, // double light: k = 2, then halved
    };
    for (const Case& c : cases)
    {
        ZPXModelShader shader(c.mask);
        GeometryNodeRecord record;
        record.lightFactor = c.factor;
        ZPXShaderParams params;
        params.Lp = 1;
        ASSERT_TRUE(shader.Begin(manager, &params, &record));
        const float* dir = Constant("vMainLightDir");
        // The light shines down with y at -1, and the constant holds the opposite direction,
        // towards the light.
        EXPECT_FLOAT_EQ(dir[1], 1.0f);
        const float* colour = Constant("vMainLightColor");
        EXPECT_FLOAT_EQ(colour[0], 0.8f * c.k) << c.factor;
        EXPECT_FLOAT_EQ(colour[2], 0.4f * c.k) << c.factor;
        const float* ambient = Constant("vGlobalAmbientColor");
        EXPECT_FLOAT_EQ(ambient[0], 0.1f + 0.8f * c.ambient) << c.factor;
        EXPECT_FLOAT_EQ(ambient[3], 1.0f);
        // The lit pixel variant.
        EXPECT_EQ(BoundPixel(), shader.GetPixelProgram(4));
        shader.End();
    }
}

TEST_F(ModelShaderTest, AnUnlitShaderSetsNoLightAndANodrawDrawClearsTheAmbient)
{
    ZPLight sun(nullptr);
    sun.light.Direction = {0.0f, -1.0f, 0.0f};
    sun.light.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    geometry->light = &sun;
    // A marker value that the light does not have, so that a write to the constant by either
    // shader would show.
    graphics->SetShaderConstant(FindStandardShaderConstant("vMainLightColor"), ZPShaderValue::Vector(7, 7, 7, 7));
    ZPXModelShader unlit(0x8400);
    ZPXShaderParams params;
    params.Lp = 1;
    // Begin also works without a node record.
    ASSERT_TRUE(unlit.Begin(manager, &params, nullptr));
    EXPECT_FLOAT_EQ(Constant("vMainLightColor")[0], 7.0f);
    // Neither the main light nor Lp at 1 moves an unlit shader off pixel program 0.
    EXPECT_EQ(BoundPixel(), unlit.GetPixelProgram(0));
    unlit.End();

    ZPXModelShader lit(0x400);
    GeometryNodeRecord record;
    record.shadingBits = NODE_DRAW_NODRAW;
    ASSERT_TRUE(lit.Begin(manager, &params, &record));
    const float* ambient = Constant("vGlobalAmbientColor");
    EXPECT_FLOAT_EQ(ambient[0] + ambient[1] + ambient[2] + ambient[3], 0.0f);
    // The mask is lit and a main light exists, yet the nodraw draw leaves the marker in place.
    EXPECT_FLOAT_EQ(Constant("vMainLightColor")[0], 7.0f);
    EXPECT_TRUE(lit.GetState() & ZPXModelShader::STATE_NODRAW);
    lit.End();
}

} // namespace
