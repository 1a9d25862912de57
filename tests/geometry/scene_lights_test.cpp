// The scene's Clear leaves no light of the scene before it on the device;
// the lights nearest a point and the light summed at a point.
#include "geometry/render_test_support.h"

#include "geometry/zp_light_manager.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <string>
#include <vector>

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
    CDynamicArray<ZPUID> nearest;
    geometry->CollectNearestLights(nearest, ZPUID(), Vector3(), 4);
    ASSERT_EQ(nearest.GetCount(), 1u);
    geometry->SelectLights(&nearest, false);
    ASSERT_TRUE(LightZeroOn());
    scene.Clear();
    EXPECT_FALSE(LightZeroOn());
    // With no light left, a frame does not switch it on again.
    geometry->lights.ProcessLights();
    EXPECT_FALSE(LightZeroOn());
    scene.Shutdown();
}

// A light of the given type at a position, through the service.
ZPLight* MakeLight(ZP_GEOMETRY& geometry, D3DLIGHTTYPE type, const Vector3& at, ZPUID& id)
{
    if (!geometry.CreateObject("ZPLight", id, nullptr))
        return nullptr;
    auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(id));
    if (light)
    {
        // The light keeps its own numbering, one below the device's.
        light->light.Type = D3DLIGHTTYPE(int32_t(type) - 1);
        light->SetPosition(at);
    }
    return light;
}

TEST_F(SceneLights, NearestLightsComeNearestFirstInTheExchangeOrder)
{
    CDynamicArray<ZPUID> out;
    geometry->CollectNearestLights(out, ZPUID(), Vector3(), 4);
    EXPECT_EQ(out.GetCount(), 0u);
    // Distances 1, 2, 2 and 0 in list order: the fourth, first, third, second.
    const float xs[4] = {1.0f, 2.0f, -2.0f, 0.0f};
    ZPUID ids[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(MakeLight(*geometry, D3DLIGHT_POINT, Vector3(xs[i], 0.0f, 0.0f), ids[i]), nullptr);
    struct
    {
        int32_t maximum;
        std::vector<int> order;
    } cases[] = {{4, {3, 0, 2, 1}}, {9, {3, 0, 2, 1}}, {2, {3, 0}}, {0, {}}};
    for (const auto& c : cases)
    {
        out.SetSize(0);
        out.Add(ZPUID());
        geometry->CollectNearestLights(out, ids[0], Vector3(), c.maximum);
        ASSERT_EQ(out.GetCount(), c.order.size() + 1) << c.maximum;
        for (size_t k = 0; k < c.order.size(); ++k)
            EXPECT_EQ(out[uint32_t(k + 1)], ids[c.order[k]]) << c.maximum << " " << k;
    }
}

TEST_F(SceneLights, TheLightAtAPointSumsAmbientAndDiffuseByAngleAndAttenuation)
{
    EXPECT_EQ(geometry->ComputeLightColor(Vector3(), Vector3(0.0f, 1.0f, 0.0f), 0), 0u);
    ZPUID sunId, lampId, spotId;
    ZPLight* sun = MakeLight(*geometry, D3DLIGHT_DIRECTIONAL, Vector3(), sunId);
    ASSERT_NE(sun, nullptr);
    sun->SetDirectionOverride(Vector3(0.0f, -1.0f, 0.0f));
    sun->light.Diffuse = {0.5f, 0.25f, 0.0f, 1.0f};
    sun->light.Ambient = {0.0f, 0.0f, 0.1f, 0.0f};
    // Straight down on an upward face: the whole diffuse and the ambient;
    // on a face turned away, the ambient only.
    EXPECT_EQ(geometry->ComputeLightColor(Vector3(), Vector3(0.0f, 1.0f, 0.0f), 0), 0xFF7F3F19u);
    EXPECT_EQ(geometry->ComputeLightColor(Vector3(), Vector3(0.0f, -1.0f, 0.0f), 0), 0x00000019u);
    // A point light 2 away with attenuation 1 + 0.5 d: half its diffuse in
    // range, nothing beyond it; a spot light adds its ambient only.
    ZPLight* lamp = MakeLight(*geometry, D3DLIGHT_POINT, Vector3(2.0f, 0.0f, 0.0f), lampId);
    ASSERT_NE(lamp, nullptr);
    lamp->light.Diffuse = {0.0f, 0.0f, 1.0f, 0.0f};
    lamp->light.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    lamp->light.Attenuation0 = 1.0f;
    lamp->light.Attenuation1 = 0.5f;
    lamp->light.Range = 3.0f;
    ZPLight* spot = MakeLight(*geometry, D3DLIGHT_SPOT, Vector3(), spotId);
    ASSERT_NE(spot, nullptr);
    spot->light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    spot->light.Ambient = {0.0f, 0.5f, 0.0f, 0.0f};
    EXPECT_EQ(geometry->ComputeLightColor(Vector3(), Vector3(0.0f, -1.0f, 0.0f), 0), 0x00007F99u);
    lamp->light.Range = 1.5f;
    EXPECT_EQ(geometry->ComputeLightColor(Vector3(), Vector3(0.0f, -1.0f, 0.0f), 0), 0x00007F19u);
    // Every channel stops at 1.0.
    spot->light.Ambient = {2.0f, 2.0f, 2.0f, 2.0f};
    EXPECT_EQ(geometry->ComputeLightColor(Vector3(), Vector3(0.0f, 1.0f, 0.0f), 0), 0xFFFFFFFFu);
}

} // namespace
