// The light object's block, its fade and the light manager's device slots
// and ambient colour.
#include "geometry/render_test_support.h"

#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_heap.h"
#include "scene/zp_scene.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

class LightObject : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    ZPLight* Load(ZP_SCENE& scene, const std::string& text)
    {
        if (!scene.LoadSceneText(text.c_str(), int32_t(text.size()), "l.scene"))
            return nullptr;
        return geometry->GetMainLight();
    }

    static std::string Save(ZPLight& light)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        light.WriteToScript(buffer, length, nullptr);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }

    // The text without its uid line, which names the new object.
    static std::string WithoutUid(const std::string& text)
    {
        const size_t at = text.find("\tuid ");
        return at == std::string::npos ? text : text.substr(0, at) + text.substr(text.find('\n', at) + 1);
    }

    bool SlotOn(uint32_t slot)
    {
        BOOL on = FALSE;
        return graphics->GetDevice()->GetLightEnable(slot, &on) == D3D_OK && on != FALSE;
    }
};

TEST_F(LightObject, ABlockIsSavedAsItWasRead)
{
    ZP_SCENE scene;
    ASSERT_TRUE(scene.Start());
    const std::string block = "light \"lamp\" \n{\r\n\tuid 7 9\r\n\tdwflags 1\r\n"
                              "\tcoords 1.000000,2.000000,3.000000,0.500000,0.250000,0.000000\r\n\ttype 1\r\n"
                              "\tdiffuse 0.500000,0.250000,1.000000\r\n\tambient 0.100000,0.200000,0.300000\r\n"
                              "\tspecular 0.000000,0.500000,0.000000\r\n\trange 12.500000\r\n\tfalloff 2.000000\r\n"
                              "\tattenuation 1.000000,0.000000,0.125000\r\n\tcone 10.000000,30.000000\r\n}\r\n\r\n";
    ZPLight* light = Load(scene, block);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(int32_t(light->light.Type), 1);
    EXPECT_FLOAT_EQ(light->light.Range, 12.5f);
    EXPECT_FLOAT_EQ(light->light.Attenuation2, 0.125f);
    EXPECT_FLOAT_EQ(light->light.Position.y, 2.0f);
    const std::string saved = Save(*light);
    EXPECT_EQ(WithoutUid(saved), WithoutUid(block));
    scene.Shutdown();
}

// What a block leaves at the defaults: a name not followed by "{" gives a
// point light at the origin pointing nowhere; a fourth colour value is
// skipped.
TEST_F(LightObject, MissingValuesKeepTheDefaults)
{
    struct
    {
        const char* text;
        int32_t type;
        float diffuseA;
        float range;
        float theta;
        float directionZ;
    } cases[] = {
        {"light \"bare\" ", 0, 0.0f, 100.0f, 10.0f, 0.0f},
        {"light \"bare\" { }", 0, 0.0f, 100.0f, 10.0f, 1.0f},
        {"light \"four\" { diffuse 1.0, 0.5, 0.25, 1.0 range 3 }", 0, 0.0f, 3.0f, 10.0f, 1.0f},
        {"light \"sun\" { type 2 cone 0.5, 0.75 }", 2, 0.0f, 100.0f, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        ZP_SCENE scene;
        ASSERT_TRUE(scene.Start());
        ZPLight* light = Load(scene, c.text);
        ASSERT_NE(light, nullptr) << c.text;
        EXPECT_EQ(int32_t(light->light.Type), c.type) << c.text;
        EXPECT_FLOAT_EQ(light->light.Diffuse.a, c.diffuseA) << c.text;
        EXPECT_FLOAT_EQ(light->light.Range, c.range) << c.text;
        EXPECT_FLOAT_EQ(light->light.Theta, c.theta) << c.text;
        EXPECT_FLOAT_EQ(light->light.Ambient.r, 0.1f) << c.text;
        EXPECT_FLOAT_EQ(light->light.Attenuation1, 0.2f) << c.text;
        scene.Shutdown();
    }
}

// A fade mixes diffuse, attenuation 0 and range and holds its end values
// once its time is up; a fade without a duration holds them at once.
TEST_F(LightObject, AFadeMixesTowardsItsEndAndHoldsIt)
{
    struct
    {
        float duration;
        float elapsed;
        float red;
        float range;
    } cases[] = {{2.0f, 0.0f, 0.0f, 10.0f}, {2.0f, 0.5f, 0.25f, 12.5f}, {2.0f, 2.0f, 1.0f, 20.0f},
                 {2.0f, 7.0f, 1.0f, 20.0f}, {0.0f, 0.0f, 1.0f, 20.0f}};
    for (const auto& c : cases)
    {
        ZPLight light(geometry.get());
        light.light.Diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
        light.light.Range = 10.0f;
        const float to[6] = {1.0f, 0.5f, 0.0f, 0.0f, 2.0f, 20.0f};
        light.StartFade(to, c.duration);
        light.fadeElapsed = c.elapsed;
        light.ApplyFade();
        EXPECT_FLOAT_EQ(light.light.Diffuse.r, c.red) << c.duration << " " << c.elapsed;
        EXPECT_FLOAT_EQ(light.light.Range, c.range) << c.duration << " " << c.elapsed;
        EXPECT_FLOAT_EQ(light.light.Diffuse.a, 1.0f);
    }
    // The shader command moves the end values only: the old end becomes the
    // start.
    ZPLight light(geometry.get());
    const float first[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 50.0f};
    light.StartFade(first, 1.0f);
    const float second[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    light.SetShaderParam(ZPLIGHT_FADE_COMMAND, second);
    light.fadeElapsed = 0.5f;
    light.ApplyFade();
    EXPECT_FLOAT_EQ(light.light.Range, 30.0f);
    EXPECT_FLOAT_EQ(light.light.Diffuse.g, 0.5f);
}

// Slots follow the list: an invalid or hidden entry turns its slot off,
// slots past the list that were on go off, black lights have no colour.
TEST_F(LightObject, SelectLightsProgramsTheSlotsOfItsList)
{
    ZPUID a, b;
    ASSERT_TRUE(geometry->CreateObject("ZPLight", a, nullptr));
    ASSERT_TRUE(geometry->CreateObject("ZPLight", b, nullptr));
    auto* second = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(b));
    ASSERT_NE(second, nullptr);
    second->light.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
    CDynamicArray<ZPUID> ids;
    ids.Add(a);
    ids.Add(b);
    geometry->SelectLights(&ids, false);
    EXPECT_TRUE(SlotOn(0));
    EXPECT_TRUE(SlotOn(1));
    D3DLIGHT9 sent{};
    ASSERT_EQ(graphics->GetDevice()->GetLight(1, &sent), D3D_OK);
    EXPECT_EQ(int32_t(sent.Type), 1);
    EXPECT_FLOAT_EQ(sent.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(sent.Ambient.r, 0.0f);
    geometry->SelectLights(&ids, true);
    ASSERT_EQ(graphics->GetDevice()->GetLight(1, &sent), D3D_OK);
    EXPECT_FLOAT_EQ(sent.Diffuse.r, 0.0f);
    second->dwflags |= 1u << 24;
    geometry->SelectLights(&ids, false);
    EXPECT_TRUE(SlotOn(0));
    EXPECT_FALSE(SlotOn(1));
    EXPECT_EQ(geometry->lights.GetSlotRecords()[1], 0u);
    second->dwflags &= ~(1u << 24);
    geometry->SelectLights(&ids, false);
    ids.SetSize(1);
    geometry->SelectLights(&ids, false);
    EXPECT_TRUE(SlotOn(0));
    EXPECT_FALSE(SlotOn(1));
    geometry->lights.DisableDeviceLights();
    EXPECT_FALSE(SlotOn(0));
    EXPECT_EQ(geometry->lights.GetSlotRecords()[0], 0u);
}

// The device calls SelectLights makes, in order: a slot already on is only
// set again; an invalid or hidden entry turns its slot off even past the
// device's slots, a valid one there is skipped; a shorter list turns off the
// slots it no longer reaches; no list does nothing.
TEST_F(LightObject, SelectLightsEnablesEachSlotOnceAndOnlyWhatItMust)
{
    ZPUID a, b, hidden;
    for (ZPUID* id : {&a, &b, &hidden})
        ASSERT_TRUE(geometry->CreateObject("ZPLight", *id, nullptr));
    ZPIGObject::FromUid(hidden)->dwflags |= 1u << 24;
    const uint32_t count = geometry->lights.GetDeviceLightCount();
    ASSERT_GE(count, 2u);
    const std::string past = std::to_string(count);
    auto list = [](std::initializer_list<ZPUID> ids) {
        auto out = std::make_unique<CDynamicArray<ZPUID>>();
        for (const ZPUID& id : ids)
            out->Add(id);
        return out;
    };
    auto longList = [&](const ZPUID& last) {
        auto out = list({});
        for (uint32_t i = 0; i < count; ++i)
            out->Add(i == 1 ? b : a);
        out->Add(last);
        return out;
    };
    struct
    {
        std::unique_ptr<CDynamicArray<ZPUID>> ids;
        std::vector<std::string> calls;
    } steps[] = {
        {list({a, b}), {"SetLight(0)", "LightEnable(0, 1)", "SetLight(1)", "LightEnable(1, 1)"}},
        {list({a, b}), {"SetLight(0)", "SetLight(1)"}},
        {list({a}), {"SetLight(0)", "LightEnable(1, 0)"}},
        {list({ZPUID(), b}), {"LightEnable(0, 0)", "SetLight(1)", "LightEnable(1, 1)"}},
        {list({hidden, b}), {"LightEnable(0, 0)", "SetLight(1)"}},
        {list({}), {"LightEnable(1, 0)"}},
        {nullptr, {}},
        {longList(hidden), {}},
        {longList(a), {}},
    };
    // The long lists: every slot set and turned on, then the entry past the
    // slots turned off when hidden and skipped when valid.
    for (uint32_t i = 0; i < count; ++i)
        for (const char* call : {"SetLight(", "LightEnable("})
            steps[7].calls.push_back(call + std::to_string(i) + (call[0] == 'S' ? ")" : ", 1)"));
    steps[7].calls.push_back("LightEnable(" + past + ", 0)");
    for (uint32_t i = 0; i < count; ++i)
        steps[8].calls.push_back("SetLight(" + std::to_string(i) + ")");
    Controls()->SetTraceEnabled(true);
    int step = 0;
    for (const auto& s : steps)
    {
        Controls()->ClearTrace();
        geometry->SelectLights(s.ids.get(), false);
        std::vector<std::string> calls;
        for (const std::string& line : Controls()->TraceLines())
            if (line.rfind("SetLight(", 0) == 0 || line.rfind("LightEnable(", 0) == 0)
                calls.push_back(line.substr(0, line.find(" = ")));
        EXPECT_EQ(calls, s.calls) << "step " << step;
        ++step;
    }
    Controls()->SetTraceEnabled(false);
}

// A light moved and turned by a whole matrix (as the daytime lighting places
// the sun) carries the matrix's place and third row in its record, as
// SetPosition and SetRotation leave them.
TEST_F(LightObject, AMatrixPlacesTheRecordAsPositionAndRotationDo)
{
    const struct
    {
        Vector3 at, turn;
    } cases[] = {
        {Vector3(0.0f, 100.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)},
        {Vector3(1.0f, 2.0f, 3.0f), Vector3(1.2f, 0.4f, 0.0f)},
        {Vector3(-5.0f, 0.5f, 8.0f), Vector3(-0.7f, 2.5f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        ZPLight byParts(geometry.get());
        byParts.SetPosition(c.at);
        byParts.SetRotation(c.turn);
        ZPLight byMatrix(geometry.get());
        byMatrix.SetMatrix(byParts.worldMatrix, true);
        const D3DLIGHT9& want = byParts.light;
        const D3DLIGHT9& got = byMatrix.light;
        EXPECT_NEAR(got.Position.x, want.Position.x, 1e-4f) << c.turn.x;
        EXPECT_NEAR(got.Position.y, want.Position.y, 1e-4f) << c.turn.x;
        EXPECT_NEAR(got.Position.z, want.Position.z, 1e-4f) << c.turn.x;
        EXPECT_NEAR(got.Direction.x, want.Direction.x, 1e-4f) << c.turn.x;
        EXPECT_NEAR(got.Direction.y, want.Direction.y, 1e-4f) << c.turn.x;
        EXPECT_NEAR(got.Direction.z, want.Direction.z, 1e-4f) << c.turn.x;
        EXPECT_NEAR(Vec3Dot(Vector3(got.Direction.x, got.Direction.y, got.Direction.z),
                            Vector3(got.Direction.x, got.Direction.y, got.Direction.z)),
                    1.0f, 1e-4f);
    }
}

// The device ambient colour is the render parameters' ambient scaled by the
// intensity, each channel held at 255.
TEST_F(LightObject, IntensityScalesTheAmbientColourAndSaturates)
{
    struct
    {
        float x;
        uint32_t expected;
    } cases[] = {{1.0f, 0xFFC86432u}, {0.5f, 0xFF643219u}, {0.0f, 0xFF000000u}, {2.0f, 0xFFFFC864u}};
    GLOBALSETTINGS params;
    graphics->GetRenderParams(params);
    params.ambientColor = 0x00C86432u;
    graphics->SetRenderParams(params, true);
    for (const auto& c : cases)
    {
        geometry->SetLightsIntensity(c.x);
        DWORD ambient = 0;
        ASSERT_EQ(graphics->GetDevice()->GetRenderState(D3DRENDERSTATETYPE(139), &ambient), D3D_OK);
        EXPECT_EQ(uint32_t(ambient), c.expected) << c.x;
    }
}

} // namespace
