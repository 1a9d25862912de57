// The hex map's fog of war on the null back end: the textures it makes and
// their sizes, what a device loss releases and the restore makes again, the
// reveals the drawing takes, the fog turned off, and the dark quad under the
// map.

#include "hex_graphics_fixture.h"

#include "graphics/zp_general_texture.h"
#include "hexmap/zp_hexmap_settings.h"
#include "kernel/zp_globals.h"

#include <cmath>

namespace {

using hexmap_test::HexGraphicsTest;

class HexmapFogRender : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        map.SetSize(40, 30);
        map.RebuildCellLinks();
    }
    ZPHexmap map;
};

uint32_t OpenCells(const ZPHexmap& map)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        n += map.GetCell(i).fog == 0 ? 1u : 0u;
    return n;
}

} // namespace

TEST_F(HexmapFogRender, TexturesTakeTheFogSizeAndTheSpotsTheirOwn)
{
    ASSERT_TRUE(map.CreateFogTextures());
    ASSERT_NE(map.fogMask, nullptr);
    ASSERT_NE(map.fogTexture, nullptr);
    EXPECT_EQ(map.fogMask->GetWidth(), 128u);
    EXPECT_EQ(map.fogMask->GetHeight(), 64u);
    EXPECT_EQ(map.fogTexture->GetWidth(), 128u);
    EXPECT_EQ(map.fogTexture->GetHeight(), 64u);
    const struct
    {
        GENERAL_TEXTURE* texture;
        uint32_t side;
    } spots[] = {{map.fogWhite, 8}, {map.fogSoftSpot, 256}, {map.fogWideSpot, 256}};
    for (const auto& s : spots)
    {
        ASSERT_NE(s.texture, nullptr);
        EXPECT_EQ(s.texture->GetWidth(), s.side);
        EXPECT_EQ(s.texture->GetHeight(), s.side);
    }
    // A fogged mask leaves the cells as they were; the texture is to be
    // composed.
    EXPECT_EQ(map.fogMaskAllOpen, 0);
    EXPECT_EQ(OpenCells(map), 0u);
    EXPECT_EQ(map.fogTextureValid, 1);
    EXPECT_EQ(map.fogDirty, 1);
    EXPECT_EQ(map.FogStageTexture(), map.fogTexture);
    // Made again, the textures are new ones of the same size.
    ASSERT_TRUE(map.CreateFogTextures());
    EXPECT_EQ(map.fogMask->GetWidth(), 128u);
}

TEST_F(HexmapFogRender, ADeviceLossReleasesTheTexturesAndTheRestoreRedrawsTheMask)
{
    ASSERT_TRUE(map.CreateFogTextures());
    map.UpdateFogTextures();
    EXPECT_EQ(map.fogMaskValid, 1);
    EXPECT_TRUE(map.StampFog(620, 3, false, false));
    map.Process_DeviceLost();
    EXPECT_EQ(map.fogMask, nullptr);
    EXPECT_EQ(map.fogTexture, nullptr);
    EXPECT_EQ(map.fogSoftSpot, nullptr);
    EXPECT_EQ(map.fogWideSpot, nullptr);
    EXPECT_EQ(map.fogWhite, nullptr);
    EXPECT_EQ(map.fogMaskValid, 0);
    // Drawing without textures does nothing and keeps the reveal.
    EXPECT_FALSE(map.DrawRevealSteps(true));
    EXPECT_FALSE(map.RedrawFogMask());
    EXPECT_FALSE(map.ClearFogTexture(0xFF000000u));
    EXPECT_EQ(map.reveals.size(), 1u);
    map.Process_DeviceRestored();
    ASSERT_NE(map.fogMask, nullptr);
    ASSERT_NE(map.fogTexture, nullptr);
    ASSERT_NE(map.fogSoftSpot, nullptr);
    EXPECT_EQ(map.fogMaskValid, 1);
    EXPECT_EQ(map.fogTextureValid, 1);
    EXPECT_EQ(map.fogDirty, 0);
    // The stamp is still fading in: the redraw took the history, the reveal
    // only its due steps (none yet).
    ASSERT_EQ(map.reveals.size(), 1u);
    EXPECT_EQ(map.reveals[0].drawnSteps, 0);
    EXPECT_EQ(map.fogHistory.size(), 1u);
}

// The drawing takes the due steps: an instant stamp all sixteen at the next
// draw, a fresh one none until time passes, and nothing without a reveal.
TEST_F(HexmapFogRender, RevealStepsAreTakenByTheDrawing)
{
    ASSERT_TRUE(map.CreateFogTextures());
    map.UpdateFogTextures();
    EXPECT_FALSE(map.DrawRevealSteps(false));
    map.fogDirty = 0;
    EXPECT_TRUE(map.DrawRevealSteps(true));
    EXPECT_EQ(map.fogDirty, 1);

    map.StampFog(620, 2, false, true);
    map.StampFog(300, 2, false, false);
    ASSERT_EQ(map.reveals.size(), 2u);
    EXPECT_TRUE(map.DrawRevealSteps(false));
    ASSERT_EQ(map.reveals.size(), 1u);
    EXPECT_EQ(map.reveals[0].cell, 300u);
    EXPECT_EQ(map.reveals[0].drawnSteps, 0);
    map.AdvanceReveals(0.5f);
    EXPECT_TRUE(map.DrawRevealSteps(false));
    EXPECT_EQ(map.reveals[0].drawnSteps, 4);
    map.AdvanceReveals(1.5f);
    EXPECT_TRUE(map.DrawRevealSteps(false));
    EXPECT_TRUE(map.reveals.empty());
}

TEST_F(HexmapFogRender, SpritesNeedASpanAndAMask)
{
    ASSERT_TRUE(map.CreateFogTextures());
    const Vector3 centre(10.0f, 0.0f, 10.0f);
    EXPECT_TRUE(map.DrawFogSprite(centre, 4.0f, 0xFF202020u, false, nullptr, 2));
    // A huge or non-finite sprite is drawn clamped, not overflowed.
    EXPECT_TRUE(map.DrawFogSprite(centre, 3.0e9f, 0xFF202020u, true, nullptr, 1));
    EXPECT_TRUE(map.DrawFogSprite(Vector3(std::nanf(""), 0.0f, 1e30f), 4.0f, 0xFF202020u, true, nullptr, 1));
    // One column, one row or none spans nothing.
    const uint32_t sizes[][2] = {{1, 30}, {40, 1}, {0, 0}};
    for (const auto& s : sizes)
    {
        map.SetSize(s[0], s[1]);
        EXPECT_FALSE(map.DrawFogSprite(centre, 4.0f, 0xFF202020u, true, nullptr, 1)) << s[0] << " x " << s[1];
    }
}

TEST_F(HexmapFogRender, FogOffBindsWhiteAndNeverComposes)
{
    ASSERT_TRUE(map.CreateFogTextures());
    map.UpdateFogTextures();
    map.TurnFogOff();
    EXPECT_EQ(map.fogOff, 1);
    EXPECT_EQ(map.fogAllOpen, 1);
    EXPECT_EQ(map.FogStageTexture(), map.fogWhite);
    // A stamp marks the fog dirty, yet an all-open texture is not composed.
    map.StampFog(620, 2, false, true);
    map.DrawRevealSteps(false);
    ASSERT_EQ(map.fogDirty, 1);
    map.ComposeFogTexture();
    EXPECT_EQ(map.fogDirty, 1);
}

TEST_F(HexmapFogRender, NoDynamicFogOpensTheMaskAndEveryCell)
{
    const int32_t saved = g_hexmapSettings.NoDynamicMapFogRender;
    g_hexmapSettings.NoDynamicMapFogRender = 1;
    ZPHexmap open;
    g_hexmapSettings.NoDynamicMapFogRender = saved;
    open.SetSize(8, 6);
    ASSERT_EQ(open.fogAllOpen, 1);
    ASSERT_TRUE(open.CreateFogTextures());
    EXPECT_EQ(open.fogMaskAllOpen, 1);
    EXPECT_EQ(OpenCells(open), open.GetCellCount());
    // After a loss an open mask is cleared white again, not redrawn.
    open.Process_DeviceLost();
    open.Process_DeviceRestored();
    EXPECT_EQ(open.fogMaskAllOpen, 1);
    EXPECT_EQ(open.fogMaskValid, 1);
}

// The quad of a 1 x 1 map is the single cell's extent (a point) grown by 30.
TEST_F(HexmapFogRender, TheBorderQuadReachesThirtyUnitsPastTheMap)
{
    const struct
    {
        uint32_t w, h;
        float maxX, maxZ;
    } cases[] = {{1, 1, 0.0f, 0.0f}, {3, 2, 4.5f, 2.598076f}};
    for (const auto& c : cases)
    {
        map.SetSize(c.w, c.h);
        map.BuildFogBorderQuad();
        ASSERT_TRUE(map.fogBorderQuad && !map.fogBorderQuad->IsEmpty());
        EXPECT_EQ(Indexes(*map.fogBorderQuad), (std::vector<uint32_t>{1, 0, 2, 2, 0, 3}));
        void* p = nullptr;
        ASSERT_GE(map.fogBorderQuad->vertexBuffer->Lock(0, 0, &p, 0), 0);
        ASSERT_NE(p, nullptr);
        HexTerrainVertex v[4];
        std::memcpy(v, p, sizeof v);
        map.fogBorderQuad->vertexBuffer->Unlock();
        const float want[4][2] = {
            {-30.0f, -30.0f}, {c.maxX + 30.0f, -30.0f}, {c.maxX + 30.0f, c.maxZ + 30.0f}, {-30.0f, c.maxZ + 30.0f}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(v[i].position[0], want[i][0], 1e-4f) << c.w << " " << i;
            EXPECT_EQ(v[i].position[1], 0.0f);
            EXPECT_NEAR(v[i].position[2], want[i][1], 1e-4f) << c.w << " " << i;
            EXPECT_EQ(v[i].normal[1], 1.0f);
            EXPECT_EQ(v[i].uv[0], 0.0f);
            EXPECT_EQ(v[i].uv[1], 0.0f);
        }
    }
}
