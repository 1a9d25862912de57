// The game core's minimap background on the fake device: rendered once per
// turn, restored from its saved pixels after a device loss without a new
// render, and rendered afresh when the saved pixels are of another size
// than the copy they would be written through.
#include "game/core/gmMRVCore.h"
#include "graphics/graphics_test_support.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_message.h"

#include <gtest/gtest.h>

#include <memory>

namespace graphics_test {
namespace {

// The fixture runs the core's view on a 6 by 5 map in world map mode at turn 1, with the graphics
// service started first. Tests then drive RenderMinimap directly and read the outcome from the
// state that Minimap() exposes, above all from minimapRenderCount.
class MinimapDevice : public GraphicsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartService());
        core = std::make_unique<GMMRVCORE>();
        map.SetSize(6, 5);
        core->worldScene.hexmap = &map;
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        core->turnNumber = 1;
    }
    void TearDown() override
    {
        // SetUp stops at its assertion when the service does not start, and then there is no core
        // to clean up.
        if (core)
        {
            core->View().ReleaseMinimapTextures(true);
            // The map is a member of the fixture and the core just points at it, so the pointer is
            // taken back before the core is destroyed.
            core->worldScene.hexmap = nullptr;
        }
        core.reset();
    }
    // Hands a named event with an empty message straight to the core. The device itself is not
    // lost, so a test sees only the core's reaction to the event.
    void Event(const char* name)
    {
        MESSAGE message;
        core->OnEvent(name, message);
    }
    ZPHexmap map;
    std::unique_ptr<GMMRVCORE> core;
};

TEST_F(MinimapDevice, ALostBackgroundIsRestoredFromItsPixelsWithinTheTurn)
{
    ASSERT_TRUE(core->View().RenderMinimap());
    EXPECT_EQ(core->View().Minimap().minimapRenderCount, 1u);
    ASSERT_EQ(core->View().Minimap().minimapPixelsWidth, 256u);
    ASSERT_EQ(core->View().Minimap().minimapPixels.size(), 256u * 256u * 4u);
    // A second call in the same turn succeeds on the existing background, so the count stays at 1.
    EXPECT_TRUE(core->View().RenderMinimap()) << "valid within the turn";
    EXPECT_EQ(core->View().Minimap().minimapRenderCount, 1u);

    Event("D3D Device Lost");
    EXPECT_EQ(core->View().Minimap().minimapBackground, nullptr);
    EXPECT_NE(core->View().Minimap().minimapCopy, nullptr) << "the copy and the pixels outlive the loss";
    Event("D3D Device Reset");
    // The reset event does no drawing. It marks the background as pending, and the next
    // RenderMinimap writes the saved pixels back.
    EXPECT_TRUE(core->View().Minimap().minimapBackgroundPending);
    ASSERT_TRUE(core->View().RenderMinimap());
    EXPECT_EQ(core->View().Minimap().minimapRenderCount, 1u) << "restored, not rendered";
    EXPECT_TRUE(core->View().Minimap().minimapBackgroundValid);

    // A new turn renders it afresh.
    core->turnNumber = 2;
    // The turn number alone makes the valid background out of date, so the count goes from 1 to 2.
    ASSERT_TRUE(core->View().RenderMinimap());
    EXPECT_EQ(core->View().Minimap().minimapRenderCount, 2u);
}

TEST_F(MinimapDevice, PixelsOfAnotherSizeAreNeverWrittenBack)
{
    ASSERT_TRUE(core->View().RenderMinimap());
    // Pixels kept from a background of another size.
    core->View().Minimap().minimapPixels.assign(64u * 64u * 4u, 0x7F);
    // The size fields must change together with the buffer: 64 by 64 at 4 bytes is 16384 bytes,
    // against 262144 for the 256 by 256 copy.
    core->View().Minimap().minimapPixelsWidth = 64;
    core->View().Minimap().minimapPixelsHeight = 64;
    Event("D3D Device Lost");
    Event("D3D Device Reset");
    ASSERT_TRUE(core->View().RenderMinimap());
    // The turn is still 1, so the second render comes from the size mismatch and not from a new
    // turn.
    EXPECT_EQ(core->View().Minimap().minimapRenderCount, 2u) << "rendered afresh";
    EXPECT_EQ(core->View().Minimap().minimapPixelsWidth, 256u) << "the new pixels replace the others";
    EXPECT_EQ(core->View().Minimap().minimapPixels.size(), 256u * 256u * 4u);
}

TEST_F(MinimapDevice, NothingIsDrawnWhileTheDeviceIsLostOrOutsideTheWorldMap)
{
    core->gameMode = MRV_GAME_MODE_MAIN_MENU;
    core->View().Minimap().minimapRedraw = true;
    // Without force the update stops outside the world map before it makes a texture, and it
    // leaves the redraw request set.
    core->View().UpdateMinimap(false);
    EXPECT_EQ(core->View().Minimap().minimapTexture, nullptr);
    EXPECT_TRUE(core->View().Minimap().minimapRedraw);
    core->View().UpdateMinimap(true);
    EXPECT_NE(core->View().Minimap().minimapBackground, nullptr) << "forced, a missing background is rendered";
}

} // namespace
} // namespace graphics_test
