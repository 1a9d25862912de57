// The water material on the null back end: its scroll at given times on the
// world map and in the arena, the constants of a record with and without
// water parameters, the main light's absence, and the real reflection
// against the environment maps.

#include "graphics/shader_test_support.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_water_params.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_shader_library.h"
#include "shaders/zpx_water.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>

using namespace graphics_test;

namespace {

class ReflectingGeometry : public ZP_GEOMETRY
{
public:
    ZPLight* GetMainLight() override { return light; }
    IDirect3DTexture9* GetReflectionTexture() override
    {
        // Both conditions must hold, so a test turns the reflection on with the flag alone while
        // the texture stays the one the base class made. With the flag off the material gets null
        // and keeps its environment-map path.
        return reflecting && reflectionTexture ? static_cast<IDirect3DTexture9*>(reflectionTexture->GetD3DTexture())
                                               : nullptr;
    }
    float GetReflectionHeight() override { return 0.5f; }
    ZPLight* light = nullptr;
    bool reflecting = false;
};

class WaterTest : public ShaderService
{
protected:
    // The base set-up comes first because it provides graphics, and the classes are registered
    // before the lookup, which would otherwise find no water material. A failed assertion here
    // skips the test body, so the tests use water without checking it again.
    void SetUp() override
    {
        ShaderService::SetUp();
        graphics->RegisterXShaderClasses();
        geometry = std::make_unique<ReflectingGeometry>();
        g_geometry = geometry.get();
        water = static_cast<ZPXShaderWater*>(graphics->FindMaterialClass("xshader_water"));
        ASSERT_NE(water, nullptr);
        graphics->SetCameraLookAt(Vector3(1.0f, 3.0f, -4.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    }
    // The global is cleared before the object it points to is destroyed, and the service is torn
    // down last, so nothing that runs during the teardown can reach a deleted geometry.
    void TearDown() override
    {
        g_geometry = nullptr;
        geometry.reset();
        ShaderService::TearDown();
    }
    const float* Constant(const char* name)
    {
        return GetStandardShaderConstant(FindStandardShaderConstant(name))->vectorValue;
    }
    void ExpectVector(const char* name, float x, float y, float z, float w)
    {
        const float* v = Constant(name);
        EXPECT_NEAR(v[0], x, 1e-5f) << name;
        EXPECT_NEAR(v[1], y, 1e-5f) << name;
        EXPECT_NEAR(v[2], z, 1e-5f) << name;
        EXPECT_NEAR(v[3], w, 1e-5f) << name;
    }
    ShaderProgram* BoundVertex() { return graphics->GetShaderLibrary()->GetCurrentVertexProgram(); }
    ShaderProgram* BoundPixel() { return graphics->GetShaderLibrary()->GetCurrentPixelProgram(); }

    std::unique_ptr<ReflectingGeometry> geometry;
    ZPXShaderWater* water = nullptr;
};

} // namespace

TEST(WaterScroll, LayersScrollAndWobbleAtTheirTimes)
{
    // The scroll is a fifth of the time, so 2.5 gives 0.5, while the wobble is a tenth of the sine
    // of the time. At 7.5 the scroll is 1.5 and wraps to 0.5, but the sine still takes the
    // unwrapped 7.5.
    const float s = 0.1f * std::sin(2.5f);
    const struct
    {
        float time;
        bool worldMap;
        float expected[4];
    } cases[] = {
        {0.0f, true, {0.0f, 0.0f, 0.0f, 0.0f}},
        {0.0f, false, {0.0f, 0.0f, 0.0f, 0.0f}},
        {2.5f, true, {0.5f, s, -s, 0.5f}},
        // The arena's time runs five times slower.
        {12.5f, false, {0.5f, s, -s, 0.5f}},
        {2.5f, false, {0.1f, 0.1f * std::sin(0.5f), -0.1f * std::sin(0.5f), 0.1f}},
        // The scroll wraps at one.
        {7.5f, true, {0.5f, 0.1f * std::sin(7.5f), -0.1f * std::sin(7.5f), 0.5f}},
    };
    for (const auto& c : cases)
    {
        float out[4];
        WaterUVScroll(c.time, c.worldMap, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << c.time << " " << c.worldMap << " " << i;
    }
}

TEST(WaterScroll, ReflectionTextureMatrixHasTheHalfTexelOffset)
{
    const struct
    {
        uint32_t width, height;
        // Half a texel is added to the centre: a width of 256 gives 0.5 + 0.001953125. A size of
        // zero must give the plain 0.5 instead of dividing by it.
        float u, v;
    } cases[] = {{256, 128, 0.5f + 0.5f / 256.0f, 0.5f + 0.5f / 128.0f}, {0, 0, 0.5f, 0.5f}};
    for (const auto& c : cases)
    {
        float m[16];
        WaterReflectionTextureMatrix(c.width, c.height, m);
        // Clip (x, y, z, q) = (0.2, -0.4, 0.7, 2): u q = 0.5 x + u q, v q = -0.5 y + v q.
        const float x = 0.2f, y = -0.4f, z = 0.7f, q = 2.0f;
        // The point is a row vector, so each sum runs down one column of the matrix. For the first
        // case u q is 0.1 + 1.00390625 = 1.10390625.
        EXPECT_NEAR(x * m[0] + y * m[4] + z * m[8] + q * m[12], 0.5f * x + c.u * q, 1e-6f) << c.width;
        EXPECT_NEAR(x * m[1] + y * m[5] + z * m[9] + q * m[13], -0.5f * y + c.v * q, 1e-6f) << c.width;
        EXPECT_NEAR(x * m[3] + y * m[7] + z * m[11] + q * m[15], q, 1e-6f) << c.width;
    }
}

TEST_F(WaterTest, LoadsItsProgramsAndTechnique)
{
    for (ShaderProgram* program : {water->vertexPlain, water->vertexWorld, water->pixelPlain, water->pixelReflection,
                                   water->pixelBlend, water->pixelRealReflection})
    {
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->HasShader());
    }
    EXPECT_GE(water->technique, 0);
    EXPECT_NE(water->waterTexture, nullptr);
    EXPECT_NE(water->arenaWaterTexture, nullptr);
}

TEST_F(WaterTest, RecordParametersOrTheDefaultsShapeTheConstants)
{
    WaterParams params;
    params.scale = 2.0f;
    params.extentX = 4.0f;
    params.extentZ = 8.0f;
    params.worldTransform = 0;
    GeometryNodeRecord withParams;
    withParams.water = &params;
    GeometryNodeRecord without;
    const struct
    {
        GeometryNodeRecord* record;
        float terrain[2];
        float scale;
        // A null record and a record without parameters must behave alike. With parameters the
        // extents are inverted, 4 and 8 giving 0.25 and 0.125, the scale divides 0.017 to 0.0085,
        // and a zero worldTransform selects the plain vertex program.
        bool world;
    } cases[] = {
        {nullptr, {1.0f, 1.0f}, 1.0f, true},
        {&without, {1.0f, 1.0f}, 1.0f, true},
        {&withParams, {0.25f, 0.125f}, 2.0f, false},
    };
    for (const auto& c : cases)
    {
        water->Begin(c.record, true);
        ExpectVector("vTerrainData", c.terrain[0], c.terrain[1], 0.0f, 0.0f);
        ExpectVector("vUVScale", 0.017f / c.scale, 0.017f / c.scale, 0.017f / c.scale, 0.017f / c.scale);
        EXPECT_NEAR(Constant("vHelper")[2], 1.0f / c.scale, 1e-6f);
        EXPECT_EQ(BoundVertex(), c.world ? water->vertexWorld : water->vertexPlain);
        water->End();
        EXPECT_EQ(BoundVertex(), nullptr);
        EXPECT_EQ(BoundPixel(), nullptr);
    }
}

TEST_F(WaterTest, TheMainLightOrItsAbsenceGivesDirectionAndColour)
{
    water->Begin(nullptr, true);
    ExpectVector("vMainLightDir", 0.0f, 0.0f, 1.0f, 1.0f);
    ExpectVector("vMainLightColor", 0.0f, 0.0f, 0.0f, 0.0f);
    water->End();
    ZPLight sun(nullptr);
    sun.SetDirectionOverride(Vector3(0.0f, -1.0f, 0.0f));
    sun.light.Specular = {0.5f, 0.25f, 1.0f, 0.75f};
    geometry->light = &sun;
    water->Begin(nullptr, true);
    // The uploaded direction points towards the light, so the downward override comes back as up.
    // The colour is the light's specular, and its alpha of 0.75 is replaced by zero.
    ExpectVector("vMainLightDir", 0.0f, 1.0f, 0.0f, 0.0f);
    ExpectVector("vMainLightColor", 0.5f, 0.25f, 1.0f, 0.0f);
    ExpectVector("vCameraPos", 1.0f, 3.0f, -4.0f, 1.0f);
    water->End();
    // The light lives on this test's stack while the geometry lives until TearDown, so the pointer
    // is dropped before the light goes away.
    geometry->light = nullptr;
}

TEST_F(WaterTest, RealReflectionTakesThePlaceOfTheEnvironmentMaps)
{
    ASSERT_NE(geometry->reflectionTexture, nullptr);
    water->time = 2.0f;
    water->Begin(nullptr, true);
    EXPECT_EQ(water->chosenPixel, water->pixelPlain);
    // The first component is half the time, 2.0 giving 1.0; in the arena the same time counts as
    // 0.4 and gives 0.2 below.
    ExpectVector("vHelper", 1.0f, 0.0f, 1.0f, 0.0f);
    water->End();
    geometry->reflecting = true;
    water->Begin(nullptr, false);
    EXPECT_EQ(water->chosenPixel, water->pixelRealReflection);
    EXPECT_EQ(BoundPixel(), water->pixelRealReflection);
    // Arena time: a fifth of the material's.
    ExpectVector("vHelper", 0.2f, 0.0f, 1.0f, 0.0f);
    ExpectVector("vWaterReflectionFactors", 2.5f, 0.0f, 2.5f, 0.0f);
    // The x and z are the camera's, but the y is the reflection height of 0.5 and not the camera's
    // 3. The factor 2.5 above equals the difference of the two heights.
    ExpectVector("vWaterReflectionOffset", 1.0f, 0.5f, -4.0f, 1.0f);
    water->End();
}
