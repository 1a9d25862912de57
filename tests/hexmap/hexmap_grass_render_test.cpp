// The grass on the null device: its buffers, programs and technique, the
// draws a frame issues with and without sorting by distance, and the
// upload after a device loss.

#include "hex_graphics_fixture.h"

#include "base/crt_rand.h"
#include "hexmap/zp_hexmap_grass.h"
#include "platform/d3d9/null/d3d9_null.h"

#include <cstdlib>
#include <string>

using hexmap_test::HexGraphicsTest;

namespace {

// Two sets on different atlases; cells alternate between them along a row.
constexpr const char* kSets = R"(hexgrass "a"
{
	paintset neutral
	{
		texture "resources\hexagons\grass\meadow.t"
		size 0.3, 0.4
		div 4, 2
		density 6
		sprite 0, 0 1 1.0, 1.0
	}
}
hexgrass "b"
{
	paintset neutral
	{
		texture "resources\hexagons\grass\flowers.t"
		texture_extension "resources\hexagons\grass\flowers_glow.t"
		size 0.3, 0.4
		div 2, 2
		density 6
		sprite 0, 0 1 1.0, 1.0
	}
}
)";

class HexGrassRenderTest : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        std::string text = kSets;
        ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map.hexSize = 1.0f;
        map.SetSize(4, 1);
        for (uint32_t i = 0; i < 4; ++i)
            map.cells[i].grassSet = int32_t(i % 2);
        crt_srand(6);
        grass = std::make_unique<HexmapGrass>();
        grass->SetGrassSets(&map.config.grassSets);
        grass->SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
        // Looking down the row from beyond its last cell.
        graphics->SetCameraLookAt(Vector3(10.0f, 3.0f, 0.4f), Vector3(0.0f, 0.0f, 0.4f), Vector3(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override { grass.reset(); }
    unsigned Draws()
    {
        NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
        return controls ? controls->DrawCalls() : 0;
    }
    // One frame of grass; the draws it issued.
    unsigned Frame()
    {
        const unsigned before = Draws();
        graphics->Process(1);
        grass->Render(nullptr);
        const unsigned drawn = Draws() - before;
        graphics->Process(2);
        return drawn;
    }

    ZPHexmap map;
    std::unique_ptr<HexmapGrass> grass;
};

} // namespace

TEST_F(HexGrassRenderTest, MakesItsBuffersProgramsAndTextures)
{
    EXPECT_TRUE(grass->HasBuffers());
    EXPECT_EQ(grass->GetFreeSlotCount(), kGrassSlots);
    ASSERT_EQ(grass->GetBatches().size(), 2u);
    EXPECT_NE(grass->GetBatches()[0].textureHandle, nullptr);
    EXPECT_EQ(grass->GetBatches()[0].extensionHandle, nullptr);
    EXPECT_NE(grass->GetBatches()[1].extensionHandle, nullptr);
    EXPECT_FALSE(log.Contains("error create grass"));
    EXPECT_FALSE(log.Contains("texture not found"));
}

TEST_F(HexGrassRenderTest, SortingByDistanceFlushesAtEveryTextureChange)
{
    const int32_t saved = GrassSortByDistance;
    struct Case
    {
        int32_t sort;
        unsigned draws;
    };
    // Farthest first: a, b, a, b. Sorted, each change flushes; unsorted the
    // two batches are drawn once each.
    for (const Case c : {Case{1, 4}, Case{0, 2}})
    {
        GrassSortByDistance = c.sort;
        EXPECT_EQ(Frame(), c.draws) << c.sort;
        EXPECT_EQ(grass->GetBladesDrawn(), 24u) << c.sort;
        EXPECT_EQ(grass->GetDrawListSize(), 4u);
    }
    GrassSortByDistance = saved;
}

TEST_F(HexGrassRenderTest, EveryCellIsUploadedAgainAfterADeviceLoss)
{
    Frame();
    EXPECT_EQ(grass->GetFreeSlotCount(), kGrassSlots - 24u);
    grass->OnDeviceLost();
    EXPECT_FALSE(grass->HasBuffers());
    EXPECT_EQ(Frame(), 0u) << "nothing is drawn without buffers";
    ASSERT_TRUE(grass->OnDeviceRestored());
    EXPECT_EQ(grass->GetFreeSlotCount(), kGrassSlots);
    EXPECT_GT(Frame(), 0u);
    EXPECT_EQ(grass->GetBladesDrawn(), 24u);
    EXPECT_EQ(grass->GetFreeSlotCount(), kGrassSlots - 24u);
}
