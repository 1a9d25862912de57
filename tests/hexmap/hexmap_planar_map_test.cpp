// The hex map's fog of war as the graphics service's planar map, on the null
// back end: the texture the map registers, the rectangle of its grid span,
// the white texture while the fog is off, and the map taken away with the
// textures.

#include "hex_graphics_fixture.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_standard_constants.h"

namespace {

using hexmap_test::HexGraphicsTest;

class HexmapPlanarMap : public HexGraphicsTest
{
protected:
    // The registered map, or a null id.
    ZPUID Registered(float rect[4])
    {
        ZPUID id;
        if (!graphics->GetPlanarMap(id, rect))
            return ZPUID();
        return id;
    }
    ZPHexmap map;
};

} // namespace

TEST_F(HexmapPlanarMap, TheFogTextureCoversTheGridSpan)
{
    map.SetSize(40, 30);
    ASSERT_TRUE(map.CreateFogTextures());
    ASSERT_TRUE(map.RegisterPlanarMap());
    float rect[4] = {};
    EXPECT_TRUE(Registered(rect) == map.fogTexture->GetId());
    // From the first cell's centre to the last column and row (size 1.5).
    EXPECT_FLOAT_EQ(rect[0], 0.0f);
    EXPECT_FLOAT_EQ(rect[1], 0.0f);
    EXPECT_FLOAT_EQ(rect[2], 1.5f * 1.5f * 39.0f);
    EXPECT_FLOAT_EQ(rect[3], 1.7320508f * 1.5f * 29.0f);
    // Bound for an effect: the fog texture and the grass's own mapping.
    EXPECT_TRUE(graphics->ApplyPlanarMap(1));
    EXPECT_EQ(graphics->GetStageTexture(1), map.fogTexture);
    const float* data = graphics->GetStandardConstant(SHADER_CONSTANT_TERRAIN_DATA);
    EXPECT_FLOAT_EQ(data[0], 1.0f / (1.5f * 1.5f * 39.0f));
    EXPECT_FLOAT_EQ(data[1], 1.0f / (1.7320508f * 1.5f * 29.0f));
    EXPECT_EQ(data[2], 0.0f);
    EXPECT_EQ(data[3], 0.0f);
    graphics->SetTexture(nullptr, 1);
}

TEST_F(HexmapPlanarMap, TheFogTurnedOffRegistersTheWhiteTextureAndReleaseTakesTheMapAway)
{
    map.SetSize(12, 10);
    ASSERT_TRUE(map.CreateFogTextures());
    map.RenderFogTextures();
    float rect[4];
    EXPECT_TRUE(Registered(rect) == map.fogTexture->GetId());
    map.TurnFogOff();
    map.RenderFogTextures();
    ASSERT_NE(map.fogWhite, nullptr);
    EXPECT_TRUE(Registered(rect) == map.fogWhite->GetId());
    map.ReleaseFogTextures();
    EXPECT_TRUE(Registered(rect).IsNull());
    EXPECT_FALSE(graphics->ApplyPlanarMap(1));
    graphics->SetTexture(nullptr, 1);
}

TEST_F(HexmapPlanarMap, AMapOfOneRowOrWithoutFogRegistersNothing)
{
    // One row spans no depth; the texture exists but cannot be mapped.
    map.SetSize(12, 1);
    map.CreateFogTextures();
    EXPECT_FALSE(map.RegisterPlanarMap());
    float rect[4];
    EXPECT_TRUE(Registered(rect).IsNull());
    // No texture at all.
    ZPHexmap bare;
    bare.SetSize(6, 5);
    EXPECT_FALSE(bare.RegisterPlanarMap());
    EXPECT_TRUE(Registered(rect).IsNull());
}

TEST_F(HexmapPlanarMap, ReleasingAnotherMapsFogLeavesTheRegisteredMap)
{
    map.SetSize(12, 10);
    ZPHexmap other;
    other.SetSize(8, 8);
    ASSERT_TRUE(map.CreateFogTextures());
    ASSERT_TRUE(other.CreateFogTextures());
    ASSERT_TRUE(map.RegisterPlanarMap());
    other.ReleaseFogTextures();
    float rect[4];
    EXPECT_TRUE(Registered(rect) == map.fogTexture->GetId());
}
