// The hex map's drawing on the null back end: which terrain blocks a frame
// draws for the camera, what a hidden map and water land draw, the box of
// the ground in view, a device loss and restore between frames, and the
// light the terrain is drawn with when another program left its own.

#include "hex_graphics_fixture.h"

#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "hexmap/zp_hexmap_shaders.h"

#include <cmath>

namespace {

using hexmap_test::HexGraphicsTest;

class HexmapRender : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        map.SetSize(16, 12);
        map.RebuildCellLinks();
        map.Rebuild();
    }
    Vector3 Centre(uint32_t cell) const
    {
        Vector3 c;
        map.GetCellCenter(cell, c);
        return c;
    }
    // Terrain blocks holding triangles, water land left out.
    uint32_t LandBlocks() const
    {
        uint32_t n = 0;
        for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
            for (uint32_t b = 0; b < kHexBlockSlots; ++b)
                if (!GetLandKind(set).water && map.terrain->blocks[set][b].buffers.triangleCount > 0)
                    ++n;
        return n;
    }
    void LookAtAll()
    {
        const Vector3 middle = (Centre(0) + Centre(191)) * 0.5f;
        ASSERT_TRUE(graphics->SetCameraLookAt(middle + Vector3(0.0f, 60.0f, -20.0f), middle, Vector3(0, 1, 0)));
    }
    void LookAway()
    {
        const Vector3 c = Centre(20);
        ASSERT_TRUE(graphics->SetCameraLookAt(c + Vector3(0.0f, 10.0f, -5.0f), c + Vector3(0.0f, 30.0f, -60.0f),
                                              Vector3(0, 1, 0)));
    }
    ZPHexmap map;
};

} // namespace

TEST_F(HexmapRender, AFrameDrawsTheBlocksInView)
{
    const uint32_t all = LandBlocks();
    ASSERT_GT(all, 1u);
    LookAtAll();
    map.Render();
    EXPECT_EQ(map.lastDrawnBlocks, all);
    Vector3 lo, hi;
    ASSERT_TRUE(map.GetVisibleMapBox(lo, hi));
    EXPECT_LE(lo.x, Centre(0).x);
    EXPECT_GE(hi.x, Centre(191).x);
    EXPECT_LE(lo.z, Centre(0).z);
    EXPECT_GE(hi.z, Centre(191).z);

    // Close to one corner only some of the blocks are in view.
    const Vector3 c = Centre(0);
    ASSERT_TRUE(graphics->SetCameraLookAt(c + Vector3(-1.0f, 3.0f, -2.0f), c, Vector3(0, 1, 0)));
    map.Render();
    EXPECT_GE(map.lastDrawnBlocks, 1u);
    EXPECT_LT(map.lastDrawnBlocks, all);

    LookAway();
    map.Render();
    EXPECT_EQ(map.lastDrawnBlocks, 0u);
    EXPECT_FALSE(map.GetVisibleMapBox(lo, hi));
    CDynamicArray<ZPUID> list;
    EXPECT_FALSE(map.CollectMapBox(list));
}

TEST_F(HexmapRender, HiddenMapsAndWaterLandDrawNothing)
{
    LookAtAll();
    const uint32_t all = LandBlocks();
    map.dwflags |= HEXGROUP_HIDDEN;
    map.Render();
    EXPECT_EQ(map.lastDrawnBlocks, 0u);
    EXPECT_EQ(map.lastDrawnObjects, 0u);
    map.dwflags &= ~HEXGROUP_HIDDEN;

    // The whole map as sea: its blocks exist, but the water pass draws them.
    for (uint32_t i = 0; i < 192; ++i)
        map.SetCellPaintSet(i, 7);
    map.Rebuild();
    ASSERT_TRUE(GetLandKind(7).water);
    EXPECT_EQ(LandBlocks(), 0u);
    uint32_t seaBlocks = 0;
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        seaBlocks += map.terrain->blocks[7][b].buffers.triangleCount > 0 ? 1 : 0;
    EXPECT_GE(seaBlocks, all);
    map.Render();
    EXPECT_EQ(map.lastDrawnBlocks, 0u);
}

TEST_F(HexmapRender, ADeviceLossBetweenFramesDrawsTheSame)
{
    LookAtAll();
    map.Render();
    const uint32_t before = map.lastDrawnBlocks;
    ASSERT_GT(before, 0u);
    map.Process_DeviceLost();
    map.Process_DeviceRestored();
    map.Render();
    EXPECT_EQ(map.lastDrawnBlocks, before);
}

// The water stores its light (toward the sun, its specular colour) among the
// shared shader constants, which every later program binding uploads under
// the same names. The terrain must still be drawn with the map's own light:
// before, the ground of every frame after the first was lit by ambient only.
TEST_F(HexmapRender, TheTerrainKeepsTheMapsLightOverTheSharedConstants)
{
    LookAtAll();
    // A first frame makes the map's device resources.
    map.Render();
    ASSERT_NE(map.deviceResources, nullptr);
    IDirect3DDevice9* device = graphics->GetDevice();
    ASSERT_NE(device, nullptr);
    ShaderProgram* vertex = map.deviceResources->terrainVertex[0].program;
    ASSERT_NE(vertex, nullptr);
    const int32_t directionAt = ZP_SHADER_LIBRARY::GetConstantRegister(vertex, "vMainLightDir");
    const int32_t colourAt = ZP_SHADER_LIBRARY::GetConstantRegister(vertex, "vMainLightColor");
    ASSERT_GE(directionAt, 0);
    ASSERT_GE(colourAt, 0);
    struct Left
    {
        float direction[4];
        float colour[4];
    };
    // Without a scene light the map lights from straight above in white.
    const Left cases[] = {{{0.0f, 1.0f, 0.0f, 0.0f}, {0.25f, 0.5f, 0.75f, 0.0f}},
                          {{0.6f, 0.8f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}};
    for (const Left& left : cases)
    {
        graphics->SetShaderConstant(FindStandardShaderConstant("vMainLightDir"),
                                    ZPShaderValue::Vector(left.direction[0], left.direction[1], left.direction[2],
                                                          left.direction[3]));
        graphics->SetShaderConstant(FindStandardShaderConstant("vMainLightColor"),
                                    ZPShaderValue::Vector(left.colour[0], left.colour[1], left.colour[2],
                                                          left.colour[3]));
        ASSERT_GT(map.DrawTerrainBlocks(), 1u);
        float direction[4] = {};
        float colour[4] = {};
        ASSERT_GE(device->GetVertexShaderConstantF(uint32_t(directionAt), direction, 1), 0);
        ASSERT_GE(device->GetVertexShaderConstantF(uint32_t(colourAt), colour, 1), 0);
        EXPECT_FLOAT_EQ(direction[0], 0.0f);
        EXPECT_FLOAT_EQ(direction[1], -1.0f);
        EXPECT_FLOAT_EQ(direction[2], 0.0f);
        for (float c : {colour[0], colour[1], colour[2]})
            EXPECT_FLOAT_EQ(c, 1.0f);
    }
}
