// SetRenderParams with and without force, fog kinds, and the environment maps
// chosen by time of day with their blend.

#include "graphics/graphics_test_support.h"

#include <cmath>
#include <limits>

using namespace graphics_test;

namespace {

class RenderParams : public GraphicsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartService());
        // Starting the service makes device calls and may load textures; both records are emptied
        // so that a test counts only what it causes itself.
        device->calls.clear();
        graphics->loads.clear();
    }

    // A copy of the service's own record. A test edits the fields it cares about and hands it
    // back, so the remaining fields compare equal to the stored ones.
    GLOBALSETTINGS Current() { return GLOBALSETTINGS(graphics->GetRenderParamsRef()); }
};

// Render states are 32-bit integers, and Direct3D takes float states such as the fog start as
// their raw bits. 12.5f is compared as its bit pattern, not as the number 12.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

TEST_F(RenderParams, UnchangedRecordChangesNothingOnTheDevice)
{
    // An unforced record is compared field by field with the stored one, and equal fields must not
    // reach the device.
    graphics->SetRenderParams(Current(), false);
    EXPECT_TRUE(device->calls.empty());
}

TEST_F(RenderParams, ForcedRecordSetsFogAmbientAndProjectionAgain)
{
    GLOBALSETTINGS settings = Current();
    settings.fogStart = 12.5f;
    graphics->SetRenderParams(settings, true);
    // Three projection changes: field of view, far plane, near plane.
    EXPECT_EQ(device->Count("SetTransform"), 3u);
    // The fog start changed; the others equal the cache and stay filtered.
    ASSERT_NE(device->LastRenderState(D3DRS_FOGSTART), nullptr);
    EXPECT_EQ(device->LastRenderState(D3DRS_FOGSTART)->b, FloatBits(12.5f));
    // Invalidate the cache behind the service: forced values go through.
    for (uint32_t state : {D3DRS_FOGCOLOR, D3DRS_AMBIENT, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_FOGTABLEMODE})
        graphics->SetRenderState(state, 0x5a5a5a5a);
    // The filler values went to the device too, so these calls are dropped before the forced
    // record is counted.
    device->calls.clear();
    graphics->SetRenderParams(Current(), true);
    // The stored settings did not change, yet each state is sent exactly once: force skips the
    // comparison of settings, and the filler makes the cache let the value through.
    for (uint32_t state : {D3DRS_FOGCOLOR, D3DRS_AMBIENT, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_FOGTABLEMODE})
        EXPECT_EQ(device->CountRenderState(state), 1u) << state;
    EXPECT_EQ(device->renderStates[D3DRS_AMBIENT], 0xff2f2f2fu);
}

TEST_F(RenderParams, FogKindsMapToTableModes)
{
    // Indexed by fog kind; kinds 0 and 4 both mean no fog.
    const uint32_t expected[] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_NONE};
    // Kind 4 comes straight after the squared exponential fog, so D3DFOG_NONE is a real change
    // there and not a value left over from the start.
    for (int32_t kind : {1, 2, 3, 4, 0})
    {
        GLOBALSETTINGS settings = Current();
        settings.fogKind = kind;
        graphics->SetRenderParams(settings, false);
        EXPECT_EQ(device->renderStates[D3DRS_FOGTABLEMODE], expected[kind]) << kind;
    }
}

TEST_F(RenderParams, NotANumberCountsAsAChange)
{
    GLOBALSETTINGS settings = Current();
    // NaN is unequal to any number, itself included, so a plain comparison with the stored density
    // reports a change.
    settings.fogDensity = std::numeric_limits<float>::quiet_NaN();
    graphics->SetRenderParams(settings, false);
    EXPECT_EQ(device->CountRenderState(D3DRS_FOGDENSITY), 1u);
    graphics->SetRenderParams(Current(), false);
    // The stored NaN never equals itself, but the cache filters the same bits.
    EXPECT_EQ(device->CountRenderState(D3DRS_FOGDENSITY), 1u);
    // The NaN is stored as it came, neither replaced nor rejected.
    EXPECT_TRUE(std::isnan(graphics->GetRenderParamsRef().fogDensity));
}

TEST_F(RenderParams, CopiedFieldsAndToolsScale)
{
    GLOBALSETTINGS settings = Current();
    settings.shadowIntensity = 0.25f;
    settings.guiScaling = 1;
    settings.guiScaleX = 2.0f;
    settings.toolsScale = 0.5f;
    settings.loadCounter = 9;
    settings.attributes.SetInt("sky", 3);
    // Passed without force: these fields must be taken over even so.
    graphics->SetRenderParams(settings, false);
    const GLOBALSETTINGS& now = graphics->GetRenderParamsRef();
    EXPECT_EQ(now.shadowIntensity, 0.25f);
    EXPECT_TRUE(graphics->IsGuiScalingEnabled());
    EXPECT_EQ(now.guiScaleX, 2.0f);
    // The tools scale is also written to a global, where this test reads it.
    EXPECT_EQ(g_toolsScale, 0.5f);
    EXPECT_EQ(now.loadCounter, 9);
    EXPECT_EQ(const_cast<ZP_ATTRIBUTES&>(now.attributes).GetInt("sky"), 3);
    // Without a geometry service the post-processing switches stay.
    GLOBALSETTINGS post = Current();
    post.postProcess = 1;
    graphics->SetRenderParams(post, false);
    // The request for postProcess = 1 is dropped and the stored 0 stays.
    EXPECT_EQ(graphics->GetRenderParamsRef().postProcess, 0);
}

TEST_F(RenderParams, TimeOfDayBlendsWithThePreviousTimesMap)
{
    GLOBALSETTINGS settings = Current();
    const char* names[] = {"morning.t", "noon.t", "evening.t", "night.t"};
    for (int i = 0; i < 4; ++i)
        settings.timeOfDayMaps[i] = names[i];
    // Index 2 picks evening.t for the first slot and the map before it, noon.t, for the second.
    settings.timeOfDay = 2;
    settings.timeOfDayBlend = 0.25f;
    graphics->SetRenderParams(settings, false);
    EXPECT_STREQ(graphics->GetEnvironmentMapNames()[0].GetText(), "evening.t");
    EXPECT_STREQ(graphics->GetEnvironmentMapNames()[1].GetText(), "noon.t");
    EXPECT_EQ(graphics->loads, (std::vector<std::string>{"evening.t", "noon.t"}));
    GENERAL_TEXTURE* a = nullptr;
    GENERAL_TEXTURE* b = nullptr;
    // Both textures are present and differ, so the blend is returned unchanged.
    EXPECT_EQ(graphics->GetEnvironmentBlend(&a, &b), 0.25f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->GetName(), "evening.t");
    EXPECT_STREQ(b->GetName(), "noon.t");
    // One step on: noon is kept (crosswise) and only the new map loads.
    settings.timeOfDay = 3;
    // Index 3 wants night.t with evening.t before it. The evening map is already loaded, in the
    // first slot, and moves to the second, so just one name is added to the loads.
    graphics->SetRenderParams(settings, false);
    EXPECT_EQ(graphics->loads, (std::vector<std::string>{"evening.t", "noon.t", "night.t"}));
    // The same choice again loads nothing.
    graphics->SetRenderParams(settings, false);
    EXPECT_EQ(graphics->loads.size(), 3u);
}

TEST_F(RenderParams, EmptyMapsFallBackToTheEnvironmentMap)
{
    GLOBALSETTINGS settings = Current();
    settings.fallbackEnvironmentMap = "fallback.t";
    settings.timeOfDayMaps[1] = "noon.t";
    // The map before index 1 is entry 0, which was left empty, so the second slot takes the
    // fallback name.
    settings.timeOfDay = 1;
    settings.timeOfDayBlend = 0.5f;
    graphics->SetRenderParams(settings, false);
    EXPECT_STREQ(graphics->GetEnvironmentMapNames()[1].GetText(), "fallback.t");
    settings.environmentMap = "sky.t";
    // There are four maps, 0 to 3, so 4 selects none of them and both slots take the general
    // environment map.
    settings.timeOfDay = 4;
    graphics->SetRenderParams(settings, false);
    EXPECT_STREQ(graphics->GetEnvironmentMapNames()[0].GetText(), "sky.t");
    EXPECT_STREQ(graphics->GetEnvironmentMapNames()[1].GetText(), "sky.t");
    GENERAL_TEXTURE* a = nullptr;
    GENERAL_TEXTURE* b = nullptr;
    // With the same texture in both slots there is nothing to blend, and the factor is 0 although
    // the settings still say 0.5.
    EXPECT_EQ(graphics->GetEnvironmentBlend(&a, &b), 0.0f);
    EXPECT_EQ(a, b);
}

TEST_F(RenderParams, EnvironmentBlendAnswers)
{
    // A row gives the blend, which of the two maps can be loaded, and the expected pair and
    // factor.
    struct Case
    {
        float blend;
        bool loadA;
        bool loadB;
        int first;  // 0 A, 1 B, -1 null
        int second;
        float factor;
    };
    // Blends of 0 and 1 both answer with A twice and factor 0. If only A loads it is returned
    // twice with 0, if only B loads it is returned twice with 1. With neither, both are null and
    // the blend of 0.6 comes back unchanged.
    const Case cases[] = {
        {0.25f, true, true, 0, 1, 0.25f},  {0.0f, true, true, 0, 0, 0.0f},
        {1.0f, true, true, 0, 0, 0.0f},    {0.6f, true, false, 0, 0, 0.0f},
        {0.6f, false, true, 1, 1, 1.0f},   {0.6f, false, false, -1, -1, 0.6f},
    };
    for (const Case& c : cases)
    {
        graphics->missing.clear();
        // Names in this list are the ones the test service fails to load.
        if (!c.loadA)
            graphics->missing.push_back("a.t");
        if (!c.loadB)
            graphics->missing.push_back("b.t");
        GLOBALSETTINGS reset = Current();
        // Time 5 selects none of the four maps. Passing through it replaces the textures of the
        // previous case, so the next record has to load a.t and b.t again under the new list of
        // missing names.
        reset.timeOfDay = 5;
        graphics->SetRenderParams(reset, false);
        GLOBALSETTINGS settings = Current();
        settings.timeOfDayMaps[0] = "a.t";
        // The times run in a circle: the one before index 0 is index 3, so b.t becomes the second
        // map.
        settings.timeOfDayMaps[3] = "b.t";
        settings.timeOfDay = 0;
        settings.timeOfDayBlend = c.blend;
        graphics->SetRenderParams(settings, false);
        GENERAL_TEXTURE* first = nullptr;
        GENERAL_TEXTURE* second = nullptr;
        float factor = graphics->GetEnvironmentBlend(&first, &second);
        // Gives a null texture a name of its own, so both outcomes can be compared as strings.
        auto name = [](GENERAL_TEXTURE* t) { return t ? std::string(t->GetName()) : std::string("null"); };
        const char* expected[] = {"a.t", "b.t"};
        std::string wantFirst = c.first < 0 ? "null" : expected[c.first];
        std::string wantSecond = c.second < 0 ? "null" : expected[c.second];
        EXPECT_EQ(name(first), wantFirst) << c.blend << c.loadA << c.loadB;
        EXPECT_EQ(name(second), wantSecond) << c.blend << c.loadA << c.loadB;
        EXPECT_EQ(factor, c.factor) << c.blend << c.loadA << c.loadB;
    }
}

TEST(GlobalSettings, CopySharesTextsAndCopiesAttributes)
{
    GLOBALSETTINGS a;
    a.environmentMap = "sky.t";
    a.attributes.SetInt("x", 1);
    GLOBALSETTINGS b(a);
    // The same pointer, not just equal text: copying a record shares its strings.
    EXPECT_EQ(b.environmentMap.GetPointer(), a.environmentMap.GetPointer());
    EXPECT_EQ(b.attributes.GetInt("x"), 1);
    a.attributes.SetInt("x", 2);
    // Unlike the texts, the attributes are separate after the copy, so a later change in a does
    // not reach b.
    EXPECT_EQ(b.attributes.GetInt("x"), 1);
    const GLOBALSETTINGS& same = b; // assigned to itself through another name
    // An assignment that cleared its attributes before reading the source would lose x here.
    b = same;
    EXPECT_EQ(b.attributes.GetInt("x"), 1);
    // Nothing in the test sets these two fields, so they show the defaults of a new record,
    // carried through the copy and the self-assignment. Time 5 is the default and selects none of
    // the four maps.
    EXPECT_EQ(b.timeOfDay, 5);
    EXPECT_EQ(b.ambientColor, 0x8f8f8f8fu);
}
