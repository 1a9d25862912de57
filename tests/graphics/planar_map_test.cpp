// The planar map: the texture the hex map lays over the world and the
// mapping "vTerrainData" gives the shaders that bind it, on the null back end.

#include "graphics/shader_test_support.h"

#include "graphics/zp_general_texture.h"

#include <vector>

using namespace graphics_test;

namespace {

std::vector<float> TerrainData(ZP_GRAPHICS& graphics)
{
    const float* v = graphics.GetStandardConstant(SHADER_CONSTANT_TERRAIN_DATA);
    return std::vector<float>(v, v + 4);
}

} // namespace

TEST_F(ShaderService, PlanarMapMapsItsWorldRectangleOntoTheTexture)
{
    GENERAL_TEXTURE* texture = graphics->CreateTexture(5, 8, 8, 1, false, false, false, false);
    ASSERT_NE(texture, nullptr);
    const ZPUID id = kernel.RegisterObject(texture, GENERAL_TEXTURE_OBJECT_KIND);
    const struct
    {
        float rect[4];
        std::vector<float> mapping;
    } cases[] = {
        // From the origin (the hex map's grid span): a plain scale.
        {{0.0f, 0.0f, 40.0f, 80.0f}, {0.025f, 0.0125f, 0.0f, 0.0f}},
        // Elsewhere: u = (x - 10) / 40 and v = (z + 20) / 80.
        {{10.0f, -20.0f, 50.0f, 60.0f}, {0.025f, 0.0125f, -0.25f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        graphics->SetPlanarMap(id, c.rect);
        EXPECT_TRUE(graphics->ApplyPlanarMap(2));
        EXPECT_EQ(graphics->GetStageTexture(2), texture);
        EXPECT_EQ(TerrainData(*graphics), c.mapping) << c.rect[0];
        ZPUID back;
        float rect[4] = {};
        ASSERT_TRUE(graphics->GetPlanarMap(back, rect));
        EXPECT_TRUE(back == id);
        EXPECT_EQ(std::vector<float>(rect, rect + 4), std::vector<float>(c.rect, c.rect + 4));
    }
    // The texture gone: the white default and a zero mapping, whatever the
    // rectangle was.
    kernel.UnregisterObject(id);
    EXPECT_FALSE(graphics->ApplyPlanarMap(2));
    GENERAL_TEXTURE* fallback = graphics->GetStageTexture(2);
    EXPECT_EQ(fallback, graphics->GetDefaultTexture());
    EXPECT_EQ(TerrainData(*graphics), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    graphics->SetTexture(nullptr, 2);
    texture->Release();
}

TEST_F(ShaderService, PlanarMapWithoutAreaOrTextureIsNoMap)
{
    GENERAL_TEXTURE* texture = graphics->CreateTexture(5, 8, 8, 1, false, false, false, false);
    ASSERT_NE(texture, nullptr);
    const ZPUID id = kernel.RegisterObject(texture, GENERAL_TEXTURE_OBJECT_KIND);
    const float good[4] = {0.0f, 0.0f, 4.0f, 4.0f};
    const float flat[4] = {0.0f, 0.0f, 4.0f, 0.0f};
    const float inverted[4] = {4.0f, 0.0f, 0.0f, 4.0f};
    for (const float* bad : {flat, inverted})
    {
        graphics->SetPlanarMap(id, good);
        LogCapture log;
        graphics->SetPlanarMap(id, bad);
        EXPECT_TRUE(log.Contains("covers nothing")) << log.Text();
        ZPUID back;
        float rect[4];
        EXPECT_FALSE(graphics->GetPlanarMap(back, rect));
        EXPECT_FALSE(graphics->ApplyPlanarMap(1));
    }
    // A null id takes the map away without a word.
    graphics->SetPlanarMap(id, good);
    LogCapture quiet;
    graphics->SetPlanarMap(ZPUID(), nullptr);
    EXPECT_FALSE(graphics->ApplyPlanarMap(1));
    EXPECT_EQ(quiet.Text(), "");
    // An id of another kind is no texture.
    const ZPUID other = kernel.RegisterObject(&kernel, 3);
    graphics->SetPlanarMap(other, good);
    EXPECT_FALSE(graphics->ApplyPlanarMap(1));
    kernel.UnregisterObject(other);
    kernel.UnregisterObject(id);
    graphics->SetTexture(nullptr, 1);
    texture->Release();
}
