// The render, sampler and texture-stage state caches, the cull-mode map of
// mirrored views, the cache reads and the technique stacks.

#include "graphics/graphics_test_support.h"

#include "kernel/zp_log.h"
#include "support/log_capture.h"

#include <cmath>

using namespace graphics_test;

namespace {

// Runs each test on a started service with an empty call record. The calls made during start-up
// are dropped from the record, but the states they set stay in the caches, so a test has to pick
// values that differ from those when it expects a call to reach the device.
class StateCache : public GraphicsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartService());
        device->calls.clear();
    }
};

// Negating one axis turns the winding of every triangle around, which is what makes the cull mode
// need swapping.
Matrix4 Mirrored()
{
    Matrix4 m;
    m(0, 0) = -1.0f;
    return m;
}

} // namespace

// Checks the tables without a device. States that Direct3D reads as float bits are held here as
// plain integers: the fog end is 1 and not 0x3f800000, the bits of 1.0f.
TEST(StateCacheTables, FreshCacheHoldsTheDirect3DDefaultsAsIntegers)
{
    struct Case
    {
        uint32_t state;
        uint32_t value;
    };
    const Case cases[] = {
        {D3DRS_ZENABLE, 1},          {D3DRS_FILLMODE, 3},         {D3DRS_SHADEMODE, 2},
        {D3DRS_ZFUNC, 4},            {D3DRS_ALPHAFUNC, 8},        {D3DRS_FOGEND, 1},
        {D3DRS_FOGDENSITY, 1},       {D3DRS_FOGSTART, 0},         {D3DRS_POINTSIZE, 64},
        {D3DRS_STENCILMASK, 0xffffffffu}, {D3DRS_BLENDFACTOR, 0xffffffffu}, {D3DRS_COLORWRITEENABLE3, 15},
        {D3DRS_CULLMODE, 3},         {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_SRCBLENDALPHA, 2},
        {D3DRS_BLENDOPALPHA, 1},     {D3DRS_POSITIONDEGREE, 3},   {D3DRS_NORMALDEGREE, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderStateInitialValue(c.state), c.value) << c.state;
    // Slots run from 0 to RENDER_STATE_CACHE_SIZE - 1, and -1 marks a state that has none. State
    // numbers with gaps between them, such as 6 and 10, and numbers past the last state, such as
    // 210, must not be turned into an index.
    EXPECT_EQ(RenderStateSlot(D3DRS_ZENABLE), 0);
    EXPECT_EQ(RenderStateSlot(D3DRS_BLENDOPALPHA), int32_t(RENDER_STATE_CACHE_SIZE) - 1);
    EXPECT_EQ(RenderStateSlot(10), -1);
    EXPECT_EQ(RenderStateSlot(6), -1);
    EXPECT_EQ(RenderStateSlot(210), -1);
}

// Sampler and texture-stage values share one array in the record, and SamplerSlot and
// TextureStageSlot give the index into it. A colour operation of 4 is D3DTOP_MODULATE, and an
// alpha operation of 2 is D3DTOP_SELECTARG1.
TEST(StateCacheTables, FreshStageRecordModulatesTextureWithCurrent)
{
    StageRecord record;
    EXPECT_EQ(record.values[SamplerSlot(D3DSAMP_ADDRESSW)], 1u);
    EXPECT_EQ(record.values[SamplerSlot(D3DSAMP_MAXANISOTROPY)], 1u);
    EXPECT_EQ(record.values[SamplerSlot(D3DSAMP_MIPFILTER)], 0u);
    EXPECT_EQ(record.values[TextureStageSlot(D3DTSS_COLOROP)], 4u);
    EXPECT_EQ(record.values[TextureStageSlot(D3DTSS_ALPHAOP)], 2u);
    EXPECT_EQ(record.values[TextureStageSlot(D3DTSS_RESULTARG)], 1u);
    EXPECT_EQ(record.values[TextureStageSlot(D3DTSS_CONSTANT)], 0u);
    EXPECT_EQ(TextureStageSlot(D3DTSS_CONSTANT), int32_t(STAGE_RECORD_SIZE) - 1);
    EXPECT_EQ(TextureStageSlot(12), -1);
    EXPECT_EQ(SamplerSlot(14), -1);
}

TEST_F(StateCache, RepeatedValueReachesTheDeviceOnce)
{
    // The list takes states from different parts of the table, including the last slot. The value
    // 0x1234 is no state's default, so the first call cannot be filtered.
    const uint32_t states[] = {D3DRS_ALPHABLENDENABLE, D3DRS_FOGSTART, D3DRS_SRCBLEND, D3DRS_WRAP15,
                               D3DRS_BLENDOPALPHA};
    for (uint32_t state : states)
    {
        EXPECT_EQ(graphics->SetRenderState(state, 0x1234), D3D_OK);
        // D3D_OK is 0 as well, so the return value does not tell a filtered call from one that was
        // sent. The call count below does.
        EXPECT_EQ(graphics->SetRenderState(state, 0x1234), 0);
        EXPECT_EQ(device->CountRenderState(state), 1u) << state;
        EXPECT_EQ(device->renderStates[state], 0x1234u);
    }
}

// These numbers have no slot, so there is nothing to compare with, and both identical calls have
// to be passed on.
TEST_F(StateCache, StatesOutsideTheCacheReachTheDeviceEveryTime)
{
    for (uint32_t state : {3u, 10u, 177u, 196u})
    {
        graphics->SetRenderState(state, 5);
        graphics->SetRenderState(state, 5);
        EXPECT_EQ(device->CountRenderState(state), 2u) << state;
    }
}

// Both states are given the same values in turn. A cache that compared values without regard to
// the state would drop the second and fourth calls.
TEST_F(StateCache, OneStateNeverSuppressesAnother)
{
    graphics->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    graphics->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    graphics->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    graphics->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    EXPECT_EQ(device->CountRenderState(D3DRS_ZFUNC), 2u);
    EXPECT_EQ(device->CountRenderState(D3DRS_ALPHAFUNC), 2u);
}

TEST_F(StateCache, SamplerAndStageStatesAreCachedPerStage)
{
    graphics->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    graphics->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    graphics->SetSamplerState(4, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // Stage 3 sends its value once and stage 4 sends the same value once more, because each stage
    // has its own record.
    EXPECT_EQ(device->Count("SetSamplerState"), 2u);
    graphics->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    graphics->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    EXPECT_EQ(device->Count("SetTextureStageState"), 1u);
    // A type outside the record goes through every time.
    graphics->SetTextureStageState(1, 12, 1);
    graphics->SetTextureStageState(1, 12, 1);
    EXPECT_EQ(device->Count("SetTextureStageState"), 3u);
}

TEST_F(StateCache, StagesWithoutRecords)
{
    // Samplers stop at stage 15, so this call is dropped: it reports success and nothing reaches
    // the device.
    EXPECT_EQ(graphics->SetSamplerState(16, D3DSAMP_MINFILTER, 2), 0);
    EXPECT_EQ(device->Count("SetSamplerState"), 0u);
    // The shared spare record: a value it already holds is filtered, any
    // other reaches the device and is remembered for every such stage.
    graphics->SetTextureStageState(16, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // MODULATE is the colour operation of a fresh record, so the spare record already holds it.
    EXPECT_EQ(device->Count("SetTextureStageState"), 0u);
    graphics->SetTextureStageState(16, D3DTSS_COLOROP, D3DTOP_ADD);
    graphics->SetTextureStageState(20, D3DTSS_COLOROP, D3DTOP_ADD);
    // Stage 16 sent ADD and stored it in the spare record, and stage 20 then found it there. One
    // call for the two stages is the result.
    EXPECT_EQ(device->Count("SetTextureStageState"), 1u);
}

// A state can be cached and still not be readable: WRAP15 is filtered in
// RepeatedValueReachesTheDeviceOnce but answers -1 here. The numbers 5 and 300 answer -1 as well.
TEST_F(StateCache, CacheReadsAnswerOnlyTheReadableTypes)
{
    struct Case
    {
        uint32_t state;
        int32_t result;
    };
    const Case cases[] = {
        {D3DRS_ZENABLE, 0},       {D3DRS_POSITIONDEGREE, 0},   {D3DRS_NORMALDEGREE, -1},
        {D3DRS_SCISSORTESTENABLE, -1}, {D3DRS_SLOPESCALEDEPTHBIAS, -1}, {D3DRS_ANTIALIASEDLINEENABLE, 0},
        {D3DRS_MINTESSELLATIONLEVEL, -1}, {D3DRS_TWOSIDEDSTENCILMODE, -1}, {D3DRS_BLENDFACTOR, -1},
        {D3DRS_WRAP15, -1},       {D3DRS_SEPARATEALPHABLENDENABLE, 0}, {D3DRS_BLENDOPALPHA, 0},
        {5, -1},                  {300, -1},
    };
    for (const Case& c : cases)
    {
        // A marker value that shows whether a refused read leaves the caller's variable alone.
        uint32_t value = 0xdeadbeef;
        EXPECT_EQ(graphics->GetRenderStateCached(c.state, value), c.result) << c.state;
        if (c.result == -1)
        {
            EXPECT_EQ(value, 0xdeadbeefu) << c.state;
        }
    }
    graphics->SetRenderState(D3DRS_ALPHAREF, 77);
    uint32_t value = 0;
    EXPECT_EQ(graphics->GetRenderStateCached(D3DRS_ALPHAREF, value), 0);
    EXPECT_EQ(value, 77u);
}

// The cache keeps the mode that was asked for, while the device gets the swapped one. With a
// mirrored view a request for CW sends CCW, yet the cached read still answers CW. NONE passes
// through unchanged.
TEST_F(StateCache, MirroredViewSwapsClockwiseAndCounterClockwise)
{
    graphics->SetViewMatrix(Mirrored());
    graphics->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // The next line uses the recorded call, so a missing one has to stop the test here.
    ASSERT_NE(device->LastRenderState(D3DRS_CULLMODE), nullptr);
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_CCW));
    uint32_t requested = 0;
    EXPECT_EQ(graphics->GetRenderStateCached(D3DRS_CULLMODE, requested), 0);
    EXPECT_EQ(requested, uint32_t(D3DCULL_CW));
    graphics->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_CW));
    graphics->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_NONE));
}

TEST_F(StateCache, BackToANormalViewResendsTheCullModeUnasked)
{
    graphics->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    graphics->SetViewMatrix(Mirrored());
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_CCW));
    // Only a change between mirrored and normal resends the mode. Setting a second mirrored view
    // adds no call, and going back to the identity adds exactly one.
    size_t before = device->CountRenderState(D3DRS_CULLMODE);
    graphics->SetViewMatrix(Mirrored());
    EXPECT_EQ(device->CountRenderState(D3DRS_CULLMODE), before);
    graphics->SetViewIdentity();
    EXPECT_EQ(device->CountRenderState(D3DRS_CULLMODE), before + 1);
    EXPECT_EQ(device->LastRenderState(D3DRS_CULLMODE)->b, uint32_t(D3DCULL_CW));
    // D3DCULL_CW is 2, so this entry shows that the map sends CW as itself again.
    EXPECT_EQ(graphics->GetCullModeMap()[2], 2u);
}

TEST_F(StateCache, TechniqueRestoresWhatItChangedWhenItEnds)
{
    uint32_t zBefore = 0;
    graphics->GetRenderStateCached(D3DRS_ZENABLE, zBefore);
    // Not assumed to be zero, because start-up leaves the "default" technique begun. The depth is
    // compared with this value at the end.
    uint32_t depth = graphics->GetTechniqueDepth();
    // An id of -1 has the technique looked up by its name. The name lookup ignores case, as the
    // check below shows.
    int32_t id = graphics->BeginTechnique("interface", -1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(id, graphics->FindTechnique("INTERFACE"));
    // Starts at 1 so that a read which fails without writing cannot pass for the expected 0.
    uint32_t z = 1;
    graphics->GetRenderStateCached(D3DRS_ZENABLE, z);
    EXPECT_EQ(z, 0u);
    EXPECT_EQ(device->renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(graphics->EndTechnique("interface", id), id);
    graphics->GetRenderStateCached(D3DRS_ZENABLE, z);
    EXPECT_EQ(z, zBefore);
    // The cache and the device are checked separately, since restoring just one of them would make
    // later filtering wrong.
    EXPECT_EQ(device->renderStates[D3DRS_ZENABLE], zBefore);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
}

// An end call returns the technique's id when it succeeds and -1 when it does not. A failed one is
// also logged with the name that was passed in.
TEST_F(StateCache, EndingATechniqueThatWasNotBegunLogsAnError)
{
    LogCapture log;
    // Init left "default" begun; end it, then once more.
    const int32_t defaultId = graphics->FindTechnique("default");
    EXPECT_EQ(graphics->EndTechnique("default", defaultId), defaultId);
    EXPECT_EQ(graphics->EndTechnique("video", -1), -1);
    EXPECT_TRUE(log.Contains("error end technique video"));
    EXPECT_EQ(graphics->FindTechnique(nullptr), -1);
    EXPECT_EQ(graphics->FindTechnique("no such"), -1);
    // The files in name order.
    EXPECT_EQ(graphics->GetTechniqueCount(), 26);
    EXPECT_STREQ(graphics->GetTechniqueName(0), "bink_video");
    EXPECT_STREQ(graphics->GetTechniqueName(25), "video");
    EXPECT_EQ(graphics->GetTechniqueName(26), nullptr);
}

// Techniques form a stack. Ending one out of turn fails and removes nothing, so both can still be
// ended afterwards in the right order.
TEST_F(StateCache, NestedTechniquesEndInReverseOrder)
{
    int32_t font = graphics->BeginTechnique("font", -1);
    int32_t noz = graphics->BeginTechnique("noz", -1);
    LogCapture log;
    // Only the technique begun last can end; the message names it.
    EXPECT_EQ(graphics->EndTechnique("font", font), -1);
    EXPECT_TRUE(log.Contains("must end technique noz"));
    EXPECT_EQ(graphics->EndTechnique("noz", noz), noz);
    // The name alone decides here, without regard to case. The id of -7 is not used for the
    // lookup, and the call returns the real id.
    EXPECT_EQ(graphics->EndTechnique("FONT", -7), font);
}
