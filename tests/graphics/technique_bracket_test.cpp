// The technique bracket of the graphics service: techniques begun and ended
// in nested order through the state caches, the render-state memo that
// skips states a technique already set, mismatched ends and the scene
// bracket around them.

#include "graphics/graphics_test_support.h"
#include "graphics/zp_technique_manager.h"

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <string>

using namespace graphics_test;

namespace {

class TechniqueBracket : public GraphicsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartService());
        device->calls.clear();
    }
    int32_t Make(const char* name, const std::string& text)
    {
        return graphics->GetTechniqueManager().LoadTechniqueText(-1, name, text.data(), uint32_t(text.size()));
    }
    size_t StateCalls() const
    {
        return device->Count("SetRenderState") + device->Count("SetTextureStageState") +
               device->Count("SetSamplerState");
    }
    uint32_t Cached(uint32_t state) const
    {
        uint32_t value = 0xDEADu;
        graphics->GetRenderStateCached(state, value);
        return value;
    }
};

Matrix4 MirroredMatrix()
{
    Matrix4 m;
    m(0, 0) = -1.0f;
    return m;
}

} // namespace

TEST_F(TechniqueBracket, ServiceSlotsAnswerFromTheLoadedFiles)
{
    const int32_t count = int32_t(SampleTechniqueNames().size());
    EXPECT_EQ(graphics->GetTechniqueCount(), count);
    const int32_t font = graphics->FindTechnique("FONT");
    ASSERT_GE(font, 0);
    EXPECT_STREQ(graphics->GetTechniqueName(font), "font");
    EXPECT_TRUE(graphics->IsTechniqueBlended(font));
    EXPECT_FALSE(graphics->IsTechniqueBlended(graphics->FindTechnique("default")));
    // Ids past the loaded list are not blended.
    EXPECT_FALSE(graphics->IsTechniqueBlended(count));
    EXPECT_FALSE(graphics->IsTechniqueBlended(count + 99));
    ASSERT_NE(graphics->GetTechnique("Font"), nullptr);
    EXPECT_EQ(graphics->GetTechnique("Font")->Index, font);
    EXPECT_EQ(graphics->GetTechnique("nothing"), nullptr);
    EXPECT_EQ(graphics->GetTechnique(nullptr), nullptr);
    // "default" is begun by Init and stays begun.
    EXPECT_EQ(graphics->GetTopTechnique(), graphics->FindTechnique("default"));
    // A reload keeps the id; an unknown name makes a technique without states.
    EXPECT_EQ(graphics->ReloadTechnique("font"), font);
    EXPECT_EQ(graphics->GetTechniqueCount(), count);
    const int32_t fresh = graphics->ReloadTechnique("not_a_file");
    EXPECT_EQ(fresh, count);
    EXPECT_EQ(graphics->FindTechnique("not_a_file"), fresh);
    EXPECT_EQ(graphics->BeginTechnique(nullptr, fresh), fresh);
    EXPECT_EQ(graphics->EndTechnique(nullptr, fresh), fresh);
    EXPECT_EQ(StateCalls(), 0u);
}

TEST_F(TechniqueBracket, BeginByNameOrIdAppliesTheSameStatesAndEndRestoresThem)
{
    const DWORD before[] = {device->renderStates[D3DRS_ZENABLE], device->renderStates[D3DRS_ALPHABLENDENABLE],
                            device->renderStates[D3DRS_CULLMODE]};
    EXPECT_EQ(graphics->BeginTechnique(nullptr, -1), -1);
    EXPECT_EQ(graphics->BeginTechnique("missing", -1), -1);
    EXPECT_EQ(StateCalls(), 0u);
    const int32_t font = graphics->FindTechnique("font");
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ(pass == 0 ? graphics->BeginTechnique("font", -1) : graphics->BeginTechnique(nullptr, font), font);
        EXPECT_EQ(device->renderStates[D3DRS_ZENABLE], 0u) << pass;
        EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], 1u) << pass;
        EXPECT_EQ(device->renderStates[D3DRS_CULLMODE], uint32_t(D3DCULL_NONE)) << pass;
        EXPECT_EQ(device->stages[0][D3DTSS_COLOROP], uint32_t(D3DTOP_MODULATE)) << pass;
        EXPECT_EQ(device->samplers[0][D3DSAMP_ADDRESSU], uint32_t(D3DTADDRESS_WRAP)) << pass;
        EXPECT_EQ(graphics->EndTechnique("font", font), font);
        EXPECT_EQ(device->renderStates[D3DRS_ZENABLE], before[0]) << pass;
        EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], before[1]) << pass;
        EXPECT_EQ(device->renderStates[D3DRS_CULLMODE], before[2]) << pass;
    }
}

TEST_F(TechniqueBracket, MismatchedEndChangesNothing)
{
    const int32_t font = graphics->BeginTechnique("font", -1);
    const int32_t noz = graphics->BeginTechnique("noz", -1);
    const uint32_t depth = graphics->GetTechniqueDepth();
    device->calls.clear();
    LogCapture log;
    EXPECT_EQ(graphics->EndTechnique("font", font), -1);
    EXPECT_EQ(graphics->EndTechnique(nullptr, font), -1);
    EXPECT_EQ(log.Count("must end technique noz"), 2u) << log.Text();
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
    EXPECT_EQ(StateCalls(), 0u);
    // The top ends by its name in any case, whatever id comes with it.
    EXPECT_EQ(graphics->EndTechnique("NOZ", 77), noz);
    EXPECT_EQ(graphics->EndTechnique(nullptr, font), font);
}

TEST_F(TechniqueBracket, EndWithNothingBegun)
{
    const int32_t defaultId = graphics->FindTechnique("default");
    ASSERT_EQ(graphics->EndTechnique(nullptr, defaultId), defaultId);
    ASSERT_EQ(graphics->GetTechniqueDepth(), 0u);
    device->calls.clear();
    LogCapture log;
    // An unknown technique ends silently.
    EXPECT_EQ(graphics->EndTechnique("unknown", -1), -1);
    EXPECT_EQ(graphics->EndTechnique(nullptr, -1), -1);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    EXPECT_EQ(graphics->EndTechnique("LINE", -1), -1);
    EXPECT_TRUE(log.Contains("error end technique line")) << log.Text();
    EXPECT_EQ(StateCalls(), 0u);
}

TEST_F(TechniqueBracket, SameValueInOuterAndInnerIsNotSentAgain)
{
    const int32_t outer = Make("outer", "zenable = false\nlighting = true\n");
    const int32_t inner = Make("inner", "zenable = false\nfogenable = true\n");
    graphics->BeginTechnique(nullptr, outer);
    EXPECT_EQ(device->CountRenderState(D3DRS_ZENABLE), 1u);
    device->calls.clear();
    graphics->BeginTechnique(nullptr, inner);
    graphics->EndTechnique(nullptr, inner);
    EXPECT_EQ(device->CountRenderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(device->CountRenderState(D3DRS_FOGENABLE), 2u);
    EXPECT_EQ(Cached(D3DRS_ZENABLE), 0u);
    graphics->EndTechnique(nullptr, outer);
    EXPECT_EQ(device->CountRenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(Cached(D3DRS_ZENABLE), 1u);
}

TEST_F(TechniqueBracket, RepeatedBeginsHitTheMemo)
{
    const int32_t id = Make("lit", "lighting = true\nzfunc = greater\n");
    graphics->BeginTechnique(nullptr, id);
    EXPECT_EQ(device->CountRenderState(D3DRS_LIGHTING), 1u);
    // Drawing code changes the state; the memo still holds the technique's
    // value, so the next begin leaves it as the drawing code set it.
    graphics->SetRenderState(D3DRS_LIGHTING, 0);
    EXPECT_EQ(device->CountRenderState(D3DRS_LIGHTING), 2u);
    device->calls.clear();
    graphics->BeginTechnique(nullptr, id);
    EXPECT_EQ(device->CountRenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(Cached(D3DRS_LIGHTING), 0u);
    graphics->EndTechnique(nullptr, id);
    graphics->EndTechnique(nullptr, id);
    EXPECT_EQ(device->CountRenderState(D3DRS_LIGHTING), 0u) << "the cache already holds the first value";
    EXPECT_EQ(device->CountRenderState(D3DRS_ZFUNC), 1u);
    EXPECT_EQ(Cached(D3DRS_ZFUNC), uint32_t(D3DCMP_LESSEQUAL));
    // Begin and end again: the end set the memo back to the value it restored.
    device->calls.clear();
    graphics->BeginTechnique(nullptr, id);
    EXPECT_EQ(device->CountRenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(device->CountRenderState(D3DRS_ZFUNC), 1u);
    graphics->EndTechnique(nullptr, id);
    // Reading the technique files forgets the memo.
    graphics->BeginTechnique(nullptr, id);
    EXPECT_EQ(TechniqueRenderStateMemo()[D3DRS_LIGHTING], 1u);
    WorkingFolder program(SourceDir() + "/data");
    EXPECT_TRUE(graphics->LoadTechniques());
    EXPECT_EQ(TechniqueRenderStateMemo()[D3DRS_LIGHTING], 0xFFFFFFFFu);
}

TEST_F(TechniqueBracket, CullModeFollowsAMirroredView)
{
    const int32_t id = Make("cw", "cullmode = cw\n");
    graphics->SetViewMatrix(MirroredMatrix());
    device->calls.clear();
    graphics->BeginTechnique(nullptr, id);
    ASSERT_NE(device->LastRenderState(D3DRS_CULLMODE), nullptr);
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_CCW));
    EXPECT_EQ(Cached(D3DRS_CULLMODE), uint32_t(D3DCULL_CW));
    graphics->EndTechnique(nullptr, id);
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_CW)) << "ccw, mirrored";
}

TEST_F(TechniqueBracket, ColourWriteLinesApplyEveryChannel)
{
    graphics->SetRenderState(D3DRS_COLORWRITEENABLE, 1);
    const int32_t id = Make("mask", "colorwriteenable = argb (0, 1, 0, 0)\n");
    graphics->BeginTechnique(nullptr, id);
    EXPECT_EQ(device->renderStates[D3DRS_COLORWRITEENABLE], 15u);
    graphics->EndTechnique(nullptr, id);
    EXPECT_EQ(device->renderStates[D3DRS_COLORWRITEENABLE], 1u);
}

TEST_F(TechniqueBracket, RepeatedStateGivesOneDeviceCallWhereItIsCached)
{
    graphics->SetRenderState(D3DRS_FOGENABLE, 1);
    graphics->SetRenderState(D3DRS_FOGENABLE, 1);
    EXPECT_EQ(device->CountRenderState(D3DRS_FOGENABLE), 1u);
    graphics->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_ADD);
    graphics->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_ADD);
    EXPECT_EQ(device->Count("SetTextureStageState"), 1u);
    // A sampler without a record is not sent at all.
    graphics->SetSamplerState(20, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    EXPECT_EQ(device->Count("SetSamplerState"), 0u);
}

TEST_F(TechniqueBracket, ScenesNestAndAnUnmatchedEndDoesNothing)
{
    ASSERT_EQ(graphics->GetSceneNesting(), 0);
    EXPECT_EQ(graphics->EndScene(), 0);
    EXPECT_TRUE(device->calls.empty());
    const uint32_t depth = graphics->GetTechniqueDepth();
    EXPECT_EQ(graphics->BeginScene(), 0);
    EXPECT_EQ(graphics->BeginScene(), 0);
    EXPECT_EQ(device->Count("BeginScene"), 1u);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth + 1);
    EXPECT_EQ(graphics->EndScene(), 0);
    EXPECT_EQ(device->Count("EndScene"), 0u);
    EXPECT_EQ(graphics->EndScene(), 0);
    EXPECT_EQ(device->Count("EndScene"), 1u);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
}

// A technique reloaded while it is begun ends by taking back what its begin
// set, whether the file now lists fewer, more or other states, and the
// technique around it still ends with its own values.
TEST_F(TechniqueBracket, ATechniqueReloadedWhileBegunEndsWithWhatItsBeginSaved)
{
    struct Case
    {
        const char* what;
        const char* reloaded;
    };
    const Case cases[] = {
        {"fewer states", "lighting = true\n"},
        {"more states", "lighting = true\nfogenable = true\nzfunc = greater\ncullmode = cw\n"},
        {"other states", "alphablendenable = true\n"},
        {"no states", ""},
    };
    const uint32_t watched[] = {D3DRS_ZENABLE, D3DRS_LIGHTING, D3DRS_FOGENABLE, D3DRS_ZFUNC, D3DRS_CULLMODE,
                                D3DRS_ALPHABLENDENABLE};
    for (const Case& c : cases)
    {
        const uint32_t depth = graphics->GetTechniqueDepth();
        std::vector<DWORD> before;
        for (uint32_t state : watched)
            before.push_back(device->renderStates[state]);
        const int32_t outer = Make("outer", "zenable = false\n");
        const int32_t inner = Make("inner", "lighting = true\nfogenable = true\n");
        ASSERT_EQ(graphics->BeginTechnique(nullptr, outer), outer) << c.what;
        ASSERT_EQ(graphics->BeginTechnique(nullptr, inner), inner) << c.what;
        const std::string text = c.reloaded;
        graphics->GetTechniqueManager().LoadTechniqueText(inner, "inner", text.data(), uint32_t(text.size()));
        EXPECT_EQ(graphics->EndTechnique(nullptr, inner), inner) << c.what;
        EXPECT_EQ(device->renderStates[D3DRS_ZENABLE], 0u) << c.what << ": the outer technique's state stays";
        EXPECT_EQ(device->renderStates[D3DRS_FOGENABLE], before[2]) << c.what;
        EXPECT_EQ(graphics->EndTechnique(nullptr, outer), outer) << c.what;
        for (size_t i = 0; i < std::size(watched); ++i)
            EXPECT_EQ(device->renderStates[watched[i]], before[i]) << c.what << ": state " << watched[i];
        EXPECT_EQ(graphics->GetTechniqueDepth(), depth) << c.what;
    }
}

// The same for texture-stage and sampler states: the end takes back the
// stages and types the begin set, with the values found then, whatever the
// reloaded file lists, and the outer technique's own stage and sampler
// states stay until it ends.
TEST_F(TechniqueBracket, ATechniqueReloadedWhileBegunTakesBackItsStageAndSamplerStates)
{
    struct Case
    {
        const char* what;
        const char* reloaded;
    };
    const Case cases[] = {
        {"fewer states", "colorop [1] = modulate\n"},
        {"more states",
         "colorop [1] = modulate\nalphaop [2] = modulate\nminfilter [2] = d3dtexf_point\n"
         "addressu [3] = address_clamp\n"},
        {"other states", "colorop [3] = modulate\nmagfilter [3] = d3dtexf_point\n"},
        {"no states", ""},
    };
    struct Slot
    {
        bool sampler;
        uint32_t stage, type;
    };
    // The outer technique's two slots first, then those the inner one and
    // its reloaded files name.
    const Slot watched[] = {
        {false, 0, D3DTSS_COLOROP}, {true, 0, D3DSAMP_ADDRESSU},    {false, 1, D3DTSS_COLOROP},
        {false, 2, D3DTSS_ALPHAOP}, {false, 3, D3DTSS_COLOROP},     {true, 2, D3DSAMP_MINFILTER},
        {true, 3, D3DSAMP_ADDRESSU}, {true, 3, D3DSAMP_MAGFILTER},
    };
    const auto value = [&](const Slot& slot) {
        return slot.sampler ? device->samplers[slot.stage][slot.type] : device->stages[slot.stage][slot.type];
    };
    for (const Case& c : cases)
    {
        const uint32_t depth = graphics->GetTechniqueDepth();
        std::vector<DWORD> before;
        for (const Slot& slot : watched)
            before.push_back(value(slot));
        const int32_t outer = Make("outer", "colorop [0] = disable\naddressu [0] = address_mirror\n");
        const int32_t inner = Make("inner", "colorop [1] = selectarg2\nminfilter [2] = d3dtexf_linear\n");
        ASSERT_EQ(graphics->BeginTechnique(nullptr, outer), outer) << c.what;
        ASSERT_EQ(graphics->BeginTechnique(nullptr, inner), inner) << c.what;
        ASSERT_EQ(device->stages[1][D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG2)) << c.what;
        const std::string text = c.reloaded;
        graphics->GetTechniqueManager().LoadTechniqueText(inner, "inner", text.data(), uint32_t(text.size()));
        EXPECT_EQ(graphics->EndTechnique(nullptr, inner), inner) << c.what;
        EXPECT_EQ(device->stages[0][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE))
            << c.what << ": the outer technique's stage state stays";
        EXPECT_EQ(device->samplers[0][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_MIRROR))
            << c.what << ": the outer technique's sampler state stays";
        for (size_t i = 2; i < std::size(watched); ++i)
            EXPECT_EQ(value(watched[i]), before[i]) << c.what << ": slot " << i << " after the inner end";
        EXPECT_EQ(graphics->EndTechnique(nullptr, outer), outer) << c.what;
        for (size_t i = 0; i < std::size(watched); ++i)
            EXPECT_EQ(value(watched[i]), before[i]) << c.what << ": slot " << i;
        EXPECT_EQ(graphics->GetTechniqueDepth(), depth) << c.what;
    }
}
