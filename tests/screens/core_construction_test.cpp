// What the game core makes when it is built: the minimap's blend technique
// looked up, the ground projector in the geometry service and the two hidden
// windows of the arena loading splash; the core's end takes them again.

#include "screens_test_support.h"

#include "game/core/gmMRVCore.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_projector.h"

#include <Headers/igui.h>

#include <memory>

namespace {

class CoreConstruction : public screens_test::ScreensTest
{
protected:
    void SetUp() override
    {
        {
            // A geometry service of its own, without the kernel's graphics
            // service: nothing is drawn.
            ScopedGlobal<ZP_CPU> noKernel(g_kernel, nullptr);
            geometry = std::make_unique<ZP_GEOMETRY>();
        }
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        ScreensTest::SetUp();
    }
    void TearDown() override
    {
        ScreensTest::TearDown();
        useGeometry.reset();
        geometry.reset();
    }
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
};

TEST_F(CoreConstruction, TheMinimapBlendsItsLandPictureWithTheTechniqueLookedUpAtTheStart)
{
    const int32_t technique = graphics->FindTechnique("BlendSelectedArea");
    ASSERT_GE(technique, 0) << "the sample data has the technique";
    EXPECT_EQ(core->View().Minimap().blendTechnique, technique);
}

TEST_F(CoreConstruction, TheProjectorIsAWhiteLightOfRadiusTwelveUntilTheCoreGoes)
{
    const ZPUID id = core->projectorUid;
    auto* projector = dynamic_cast<ZPGoProjector*>(ZPIGObject::FromUid(id));
    ASSERT_NE(projector, nullptr);
    EXPECT_FLOAT_EQ(projector->radius, 12.0f);
    EXPECT_EQ(projector->diffuse, 0xFFFFFFFFu);
    core.reset();
    EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
}

TEST_F(CoreConstruction, TheArenaLoadingSplashWaitsHiddenWithItsTextLineInside)
{
    const ZPUID panel = core->arenaBackPanel;
    const ZPUID text = core->arenaLoadingText;
    ASSERT_NE(g_gui->GetWindowPtr(&panel), nullptr);
    ASSERT_NE(g_gui->GetWindowPtr(&text), nullptr);
    EXPECT_FALSE(g_gui->IsVisible(&panel));
    EXPECT_FALSE(g_gui->IsVisible(&text));
    ZPUID parent;
    g_gui->GetParent(&parent, &text);
    EXPECT_EQ(parent, panel);
    RECT frame{};
    ASSERT_TRUE(g_gui->GetWindowRect(&panel, &frame));
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 80);
    EXPECT_EQ(frame.right - frame.left, 800);
    EXPECT_EQ(frame.bottom - frame.top, 40);
    EXPECT_NE(g_gui->SendMessage(&panel, 8, 0, 0), 0) << "the panel has its background picture";
    core.reset();
    EXPECT_EQ(g_gui->GetWindowPtr(&panel), nullptr);
}

} // namespace
