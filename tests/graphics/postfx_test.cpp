// The post-process effects on the null back end: the glow's kernel,
// strength, skip rules and half-size targets, the blur's blend colour, the
// distortion pass mask, and every saved render target restored when a save or
// a target fails.

#include "graphics/shader_test_support.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "shaders/zp_postfx.h"
#include "shaders/zpx_simple_materials.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace graphics_test;

namespace {

// Counts the target stack and the drawing of the effects, and fails the
// n-th save or target when asked (0: none).
class CountingGraphics : public TestGraphics
{
public:
    bool SaveRenderTarget() override
    {
        // The count goes up before the comparison, so failSave = 1 refuses the first save after a
        // reset, and 0 never matches. A refused save skips the base call and leaves depth as it
        // was.
        if (++saveCalls == failSave)
            return false;
        const bool ok = TestGraphics::SaveRenderTarget();
        // Only saves that succeeded count, and a restore takes one off in the same way, so an
        // effect that pairs its calls ends at the depth it began with.
        depth += ok ? 1 : 0;
        return ok;
    }
    bool RestoreRenderTarget() override
    {
        const bool ok = TestGraphics::RestoreRenderTarget();
        depth -= ok ? 1 : 0;
        return ok;
    }
    bool SetRenderTarget(GENERAL_TEXTURE* texture, IDirect3DSurface9* depthSurface, IDirect3DSurface9** out) override
    {
        // Refused calls are counted too, so setCalls is the number of attempts and failSet can
        // name one of them by its position.
        if (++setCalls == failSet)
            return false;
        return TestGraphics::SetRenderTarget(texture, depthSurface, out);
    }
    void DrawScreenPass(ShaderProgram* program, const RECT& rect) override
    {
        ++screenPasses;
        TestGraphics::DrawScreenPass(program, rect);
    }
    void DrawTexturedRect(const RECT& rect, uint32_t colour, const float* uv) override
    {
        ++rects;
        TestGraphics::DrawTexturedRect(rect, colour, uv);
    }
    // Leaves depth alone: a save that was not restored in one run still shows in the depth checks
    // of the runs after it.
    void ResetCounts()
    {
        saveCalls = setCalls = screenPasses = rects = 0;
        failSave = failSet = 0;
    }

    int32_t depth = 0;
    int32_t saveCalls = 0;
    int32_t setCalls = 0;
    int32_t failSave = 0;
    int32_t failSet = 0;
    int32_t screenPasses = 0;
    int32_t rects = 0;
};

// Records the pass mask the scene is drawn for.
class MaskGeometry : public ZP_GEOMETRY
{
public:
    bool RenderScene() override
    {
        // Read before the base call, so the mask stored is the one in force when the scene draw
        // begins.
        masks.push_back(PostEffectPassMask);
        return ZP_GEOMETRY::RenderScene();
    }
    std::vector<uint32_t> masks;
};

// Does not run ShaderService::SetUp. Start builds the service itself, because the graphics object
// must be a CountingGraphics and the screen size must vary between tests.
class PostFx : public ShaderService
{
protected:
    void SetUp() override { Start(1024, 768); }
    void Start(int32_t width, int32_t height)
    {
        ResetStandardShaderConstants();
        ASSERT_TRUE(SetD3DBackend("null"));
        // The size has to be in place before InitGraphics and before the geometry is made, as the
        // glow's targets are expected to match it.
        SetInt("gScreenSizeX", width);
        SetInt("gScreenSizeY", height);
        // Both pointers name the same object: graphics is what the code under test uses, counting
        // gives the tests its counters.
        counting = new CountingGraphics;
        graphics = counting;
        ASSERT_TRUE(InitGraphics());
        geometry = std::make_unique<MaskGeometry>();
        g_geometry = geometry.get();
        geometry->postProcessGlow = 1;
    }
    void TearDown() override
    {
        // The global is cleared before its object goes, and the geometry with its effects is
        // destroyed before the base class tears down the graphics service.
        g_geometry = nullptr;
        geometry.reset();
        // GlowBlurSize is a global that one test changes, so it is put back for the tests that
        // follow.
        GlowBlurSize = 3;
        ShaderService::TearDown();
    }
    // Starts from the current record so that the other settings keep their values. The threshold
    // travels in glowOffset and the strength in blurBurn.
    void SetGlow(bool on, float threshold, float strength)
    {
        GLOBALSETTINGS params;
        graphics->GetRenderParams(params);
        params.postProcessGlow = on ? 1 : 0;
        params.glowOffset = threshold;
        params.blurBurn = strength;
        graphics->SetRenderParams(params, true);
    }
    ZP_POSTFX_GLOW2* Glow()
    {
        ZP_PROSTPROCESS_MANAGER& manager = geometry->postProcessManager;
        // Relies on the glow being the first effect in the manager's list. The cast is unchecked,
        // so another effect in that place would be read as a glow.
        return manager.effects.GetCount() ? static_cast<ZP_POSTFX_GLOW2*>(manager.effects[0]) : nullptr;
    }
    ZPPostEffect* Create(int32_t id)
    {
        ZP_PROSTPROCESS_MANAGER& manager = geometry->postProcessManager;
        if (!manager.CreateEffect(id))
            return nullptr;
        // The manager appends a new effect, so the last entry is the one just made. The list keeps
        // it, and the tests never delete it.
        return manager.effects[manager.effects.GetCount() - 1];
    }
    // Draws one effect by itself, between the same two graphics->Process calls that enclose a
    // whole frame in the last test. The result is the effect's own.
    bool RenderEffect(ZPPostEffect* effect)
    {
        IDirect3DTexture9* frame = nullptr;
        IDirect3DSurface9* depth = nullptr;
        geometry->GetFrameTarget(frame, depth);
        graphics->Process(1);
        const bool ok = effect->Render(frame, depth);
        graphics->Process(2);
        return ok;
    }

    CountingGraphics* counting = nullptr;
    std::unique_ptr<MaskGeometry> geometry;
};

} // namespace

TEST(GlowRules, KernelIsNormalisedTriangleOfFourTapsPerGroup)
{
    // A group has four taps and the weights sum to 1. For size 1 the numerators are 2.5 + 3.5 +
    // 3.5 + 2.5 = 12, the divisor; for size 2 each half adds up to 24, which gives 48. Size 0 has
    // no weights to compare.
    const struct
    {
        int32_t size;
        std::vector<float> weights;
    } cases[] = {
        {0, {}},
        {1, {2.5f / 12.0f, 3.5f / 12.0f, 3.5f / 12.0f, 2.5f / 12.0f}},
        {2, {4.5f / 48.0f, 5.5f / 48.0f, 6.5f / 48.0f, 7.5f / 48.0f, 7.5f / 48.0f, 6.5f / 48.0f, 5.5f / 48.0f,
             4.5f / 48.0f}},
    };
    for (const auto& c : cases)
    {
        const float* weights = GlowKernel(c.size);
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f) << c.size << " " << i;
    }
    // A larger kernel grows the shared array; a smaller one after it still
    // gets its own weights.
    const float* big = GlowKernel(8);
    // Size 8 means 8 x 4 = 32 taps.
    float sum = 0.0f;
    for (int i = 0; i < 32; ++i)
        sum += big[i];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_NEAR(GlowKernel(1)[0], 2.5f / 12.0f, 1e-6f);
}

TEST(GlowRules, StrengthSkipsAndClampsAboveOneMinusThreshold)
{
    // The strength is capped at 1 - threshold and quarter is a fourth of the result; k is the
    // square root of strength over cap, but at least 1. With 0.5 and 1.0 the cap is 0.5, so
    // quarter = 0.125 and k = sqrt(1.0 / 0.5). With 0.9 and 0.05 the strength is below the cap of
    // 0.1, so quarter = 0.0125 and k = 1.
    const struct
    {
        float threshold, strength;
        bool draws;
        float quarter, k;
    } cases[] = {
        {0.999f, 1.0f, false, 0, 0},     {1.5f, 1.0f, false, 0, 0},  {0.5f, 0.0f, false, 0, 0},
        {0.5f, -1.0f, false, 0, 0},      {0.5f, 0.25f, true, 0.0625f, 1.0f},
        {0.5f, 1.0f, true, 0.125f, std::sqrt(2.0f)}, {0.0f, 4.0f, true, 0.25f, 2.0f},
        {0.9f, 0.05f, true, 0.0125f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // No drawing case expects -1, so an output left unwritten fails the comparison. For the
        // skipped cases only the return value is checked.
        float quarter = -1.0f, k = -1.0f;
        EXPECT_EQ(GlowStrength(c.threshold, c.strength, quarter, k), c.draws) << c.threshold << " " << c.strength;
        if (!c.draws)
            continue;
        EXPECT_NEAR(quarter, c.quarter, 1e-6f) << c.threshold << " " << c.strength;
        EXPECT_NEAR(k, c.k, 1e-6f) << c.threshold << " " << c.strength;
    }
}

TEST(GlowRules, BlurBlendColourPutsTheFactorInTheAlphaByte)
{
    // The low three bytes stay white whatever the factor: 0x80 moves up 24 bits and gives
    // 0x80FFFFFF.
    EXPECT_EQ(BlurBlendColour(0), 0x00FFFFFFu);
    EXPECT_EQ(BlurBlendColour(0x80), 0x80FFFFFFu);
    EXPECT_EQ(BlurBlendColour(255), 0xFFFFFFFFu);
}

TEST_F(PostFx, TheServiceBuildsItsGlowAndEveryKnownId)
{
    ASSERT_NE(Glow(), nullptr);
    EXPECT_STREQ(Glow()->GetTypeName(), "glow2");
    EXPECT_NE(Glow()->braidShader, nullptr);
    EXPECT_NE(Glow()->blurShader, nullptr);
    for (int32_t id : {2, 4, 8, 32, 64})
    {
        ZPPostEffect* effect = Create(id);
        ASSERT_NE(effect, nullptr) << id;
        EXPECT_EQ(effect->GetId(), id);
    }
    // Capturing starts after the known ids were created, so the log must hold the message for id
    // 16 and nothing else.
    LogCapture log;
    EXPECT_EQ(Create(16), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[EE] post process effect not found, id:16"});
}

TEST_F(PostFx, BlurWithoutTheSettingsKeepsItsDefaults)
{
    auto* blur = static_cast<ZPPostFxBlur*>(Create(2));
    ASSERT_NE(blur, nullptr);
    // The same value as BlurBlendColour(0): white with a zero factor.
    EXPECT_EQ(blur->blendColour, 0x00FFFFFFu);
    EXPECT_EQ(blur->sampleWidth, 128);
    EXPECT_EQ(blur->sampleHeight, 64);
    ASSERT_NE(blur->a, nullptr);
    EXPECT_EQ(blur->a->GetWidth(), 128u);
    EXPECT_EQ(blur->b->GetHeight(), 64u);
}

TEST_F(PostFx, GlowDrawsNothingWhenSwitchedOffOrOutOfRange)
{
    // Each row breaks one condition: the geometry's switch, the switch in the render parameters,
    // the threshold, then the strength.
    const struct
    {
        bool serviceOn, sceneOn;
        float threshold, strength;
    } cases[] = {
        {false, true, 0.5f, 1.0f}, {true, false, 0.5f, 1.0f}, {true, true, 0.999f, 1.0f}, {true, true, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
    {
        geometry->postProcessGlow = c.serviceOn ? 1 : 0;
        SetGlow(c.sceneOn, c.threshold, c.strength);
        counting->ResetCounts();
        // Skipping counts as success, so the effect returns true although it draws nothing.
        EXPECT_TRUE(RenderEffect(Glow()));
        // None of the counters can go below zero, so a zero sum means that each of them is zero.
        EXPECT_EQ(counting->saveCalls + counting->screenPasses + counting->rects, 0)
            << c.serviceOn << c.sceneOn << " " << c.threshold << " " << c.strength;
    }
}

TEST_F(PostFx, GlowRunsBrightPassBlurGroupsAndTheAdd)
{
    SetGlow(true, 0.5f, 1.0f);
    for (int32_t size : {3, 1, 0})
    {
        GlowBlurSize = size;
        counting->ResetCounts();
        // Size 3 gives 2 + 2 x 3 = 8 passes, size 1 gives 4, and size 0 leaves only the bright
        // pass and the add.
        EXPECT_TRUE(RenderEffect(Glow())) << size;
        // The bright pass, two passes per group, and the add over the frame.
        EXPECT_EQ(counting->screenPasses, 2 + 2 * size) << size;
        // The add goes through DrawScreenPass as well, so no textured rectangle is expected.
        EXPECT_EQ(counting->rects, 0) << size;
        EXPECT_EQ(counting->saveCalls, 1) << size;
        EXPECT_EQ(counting->depth, 0) << size;
    }
}

TEST_F(PostFx, EverySavedTargetIsRestoredWhenASaveOrATargetFails)
{
    SetGlow(true, 0.5f, 1.0f);
    *geometry->PostProcessBlurFlag() = 1;
    std::vector<ZPPostEffect*> effects = {Glow(), Create(2), Create(8)};
    for (ZPPostEffect* effect : effects)
    {
        ASSERT_NE(effect, nullptr);
        counting->ResetCounts();
        ASSERT_TRUE(RenderEffect(effect)) << effect->GetTypeName();
        // The run without failures tells how many saves and target changes the effect makes, so
        // the loop below follows the effect if these numbers change.
        const int32_t saves = counting->saveCalls, sets = counting->setCalls;
        ASSERT_GT(saves, 0) << effect->GetTypeName();
        // First each save fails once, then each target change. With 2 saves and 3 sets, n = 4
        // would fail the second set.
        for (int32_t n = 1; n <= saves + sets; ++n)
        {
            counting->ResetCounts();
            if (n <= saves)
                counting->failSave = n;
            else
                counting->failSet = n - saves;
            // The result is ignored here because it depends on the effect and on the call that
            // fails; the next test checks it.
            RenderEffect(effect);
            EXPECT_EQ(counting->depth, 0) << effect->GetTypeName() << " failing call " << n;
        }
    }
}

TEST_F(PostFx, FailedTargetsEndTheEffectsAsTheyShould)
{
    SetGlow(true, 0.5f, 1.0f);
    *geometry->PostProcessBlurFlag() = 1;
    ZPPostEffect* blur = Create(2);
    ZPPostEffect* difract = Create(8);
    ASSERT_TRUE(blur && difract);
    // A failure number of 0 switches that kind of failure off. In the last row the second target
    // change never comes, so the distortion ends as it does without a failure.
    const struct
    {
        ZPPostEffect* effect;
        int32_t failSave, failSet;
        bool result;
    } cases[] = {
        {Glow(), 1, 0, false},  // the frame cannot be saved
        {Glow(), 0, 1, true},   // the bright pass is skipped
        {blur, 1, 0, true},     // the outer save
        {blur, 0, 1, true},     // stage 1 skipped
        {blur, 0, 4, false},    // the frame as the last target
        // The distortion sets one target, its scene copy; it draws its pass
        // over the scene where the scene was drawn.
        {difract, 1, 0, false}, {difract, 0, 1, false}, {difract, 0, 2, true},
    };
    for (const auto& c : cases)
    {
        counting->ResetCounts();
        counting->failSave = c.failSave;
        counting->failSet = c.failSet;
        EXPECT_EQ(RenderEffect(c.effect), c.result) << c.effect->GetTypeName() << " " << c.failSave << c.failSet;
        EXPECT_EQ(counting->depth, 0);
    }
}

TEST_F(PostFx, DistortionDrawsItsPassAndGivesTheNextFrameTheNormalMask)
{
    auto* difract = static_cast<ZPPostFxDifract*>(Create(8));
    ASSERT_NE(difract, nullptr);
    // Creating the effect is enough to publish it, both in the global and through the shader's
    // accessor, before anything is drawn.
    EXPECT_EQ(ActiveDifractEffect, difract);
    EXPECT_EQ(ZPXShaderDifract::ActiveDifractEffect(), difract);
    geometry->masks.clear();
    ASSERT_TRUE(RenderEffect(difract));
    // The scene is drawn once, under a mask equal to the effect's id, and the mask is back at 1
    // when Render returns.
    EXPECT_EQ(geometry->masks, std::vector<uint32_t>{8});
    EXPECT_EQ(PostEffectPassMask, 1u);
    // The frame after it: the main draw is the normal pass.
    graphics->Process(1);
    geometry->postProcessManager.Render();
    graphics->Process(2);
    // Entry 0 is still the distortion's draw from above, so entry 1 is the first draw of this
    // frame. More draws may follow it, hence "at least".
    ASSERT_GE(geometry->masks.size(), 2u);
    EXPECT_EQ(geometry->masks[1], 1u);
    // Clearing the manager must also reset the global, which would otherwise still point at the
    // removed effect.
    geometry->postProcessManager.Clear();
    EXPECT_EQ(ActiveDifractEffect, nullptr);
}

class PostFxScreens : public PostFx, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
protected:
    void SetUp() override { Start(GetParam().first, GetParam().second); }
};

// Integer division drops the odd pixel: 1023 x 767 gives 511 x 383, and 641 x 481 gives 320 x 240.
// The full target keeps the odd size.
TEST_P(PostFxScreens, HalfTargetsUseTheIntegerHalf)
{
    const auto [width, height] = GetParam();
    ZP_POSTFX_GLOW2* glow = Glow();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->full->GetWidth(), uint32_t(width));
    EXPECT_EQ(glow->full->GetHeight(), uint32_t(height));
    EXPECT_EQ(glow->half1->GetWidth(), uint32_t(width / 2));
    EXPECT_EQ(glow->half1->GetHeight(), uint32_t(height / 2));
    EXPECT_EQ(glow->half2->GetWidth(), uint32_t(width / 2));
    EXPECT_EQ(glow->half2->GetHeight(), uint32_t(height / 2));
    SetGlow(true, 0.5f, 1.0f);
    EXPECT_TRUE(RenderEffect(glow));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PostFxScreens,
                         ::testing::Values(std::make_pair(1024, 768), std::make_pair(1023, 767),
                                           std::make_pair(641, 481)));

TEST_F(PostFx, GlowLogsItsDeviceLossAndRebuildsItsTargets)
{
    LogCapture log;
    geometry->postProcessManager.Process_DeviceLost();
    // The effect stays in the manager's list through the loss; only its targets go, so the pointer
    // can be fetched again afterwards.
    EXPECT_EQ(Glow()->full, nullptr);
    geometry->postProcessManager.Process_DeviceRestored();
    // The whole log is compared, text and order, so a message changed or added in these paths must
    // be changed here too.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost",
                                                     "[WW] ZP_POSTFX_GLOW2::Process_DeviceLost", "[WW] Ok",
                                                     "[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost complite",
                                                     "[WW] ZP_POSTFX_GLOW2::Process_DeviceRestored", "[WW] Ok"}));
    ASSERT_NE(Glow()->full, nullptr);
    // Half of the fixture's width of 1024.
    EXPECT_EQ(Glow()->half1->GetWidth(), 512u);
}

TEST_F(PostFx, TheServicesFrameRunsTheGlowAfterItsScene)
{
    SetGlow(true, 0.5f, 1.0f);
    counting->ResetCounts();
    geometry->masks.clear();
    graphics->Process(1);
    // Here the geometry service draws the scene and runs the effects itself, where the other tests
    // call an effect directly.
    geometry->Process(4);
    graphics->Process(2);
    EXPECT_EQ(geometry->masks, std::vector<uint32_t>{1});
    // The same count as for the glow alone, 8 when GlowBlurSize is 3, so the glow ran exactly once
    // in the frame.
    EXPECT_EQ(counting->screenPasses, 2 + 2 * GlowBlurSize);
    EXPECT_EQ(counting->depth, 0);
}
