// The scene's Clear leaves no light of the scene before it on the device.
#include "geometry/render_test_support.h"

#include "geometry/zp_light_standin.h"
#include "scene/zp_scene.h"

#include <string>

using namespace geometry_test;

namespace {

class SceneLights : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    bool LightZeroOn()
    {
        BOOL on = FALSE;
        EXPECT_EQ(graphics->GetDevice()->GetLightEnable(0, &on), D3D_OK);
        return on != FALSE;
    }
};

TEST_F(SceneLights, ClearSwitchesOffTheLightOfTheSceneBefore)
{
    ZP_SCENE scene;
    ASSERT_TRUE(scene.Start());
    std::string text = "light \"sun\" { }";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "l.scene"));
    geometry->lights.Process();
    ASSERT_TRUE(LightZeroOn());
    scene.Clear();
    EXPECT_FALSE(LightZeroOn());
    // With no light left, a frame does not switch it on again.
    geometry->lights.Process();
    EXPECT_FALSE(LightZeroOn());
    scene.Shutdown();
}

} // namespace
