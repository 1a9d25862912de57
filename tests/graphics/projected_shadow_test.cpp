// Projected shadows on the null back end: the alpha cuts of receiver
// vertices, the capacity, fade and update rate, the texture size kept until
// the mode changes, the service's biases, and a restore refilling the decal.

#include "graphics/shader_test_support.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_projected_shadow.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

using namespace graphics_test;

namespace {

class ShadowTest : public ShaderService
{
protected:
    void SetUp() override
    {
        ShaderService::SetUp();
        geometry = std::make_unique<ZP_GEOMETRY>();
        g_geometry = geometry.get();
        // Centre 0 and half extent 1 on each axis; the expected alpha values below depend on this
        // box.
        box.SetMinMax(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
        graphics->SetCameraLookAt(Vector3(0.0f, 5.0f, -5.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override
    {
        // The global is cleared before the object goes, and the geometry is destroyed while the
        // graphics service is still up.
        g_geometry = nullptr;
        geometry.reset();
        ShaderService::TearDown();
    }
    // The geometry service lists the shadow it adds, so the tests use the pointer without deleting
    // it. It must not be used after TearDown resets the geometry.
    ZPProjectedShadow* Make(int32_t capacity)
    {
        auto* shadow = static_cast<ZPProjectedShadow*>(geometry->AddProjectedShadow(ZPUID()));
        EXPECT_TRUE(shadow->Init(capacity));
        return shadow;
    }
    // count flat triangles on the ground at y = 0, under a light at y = 2
    // looking down.
    void Feed(ZPProjectedShadow& shadow, uint32_t count)
    {
        // A member holds the points, so the pointer handed over below stays valid after the call,
        // until the next Feed rewrites them.
        positions.clear();
        for (uint32_t t = 0; t < count; ++t)
            for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f})
                positions.push_back(v + float(t));
        ShadowGeometry g;
        g.positions = positions.data();
        g.triangleCount = count;
        g.lightPosition = Vector3(0.0f, 2.0f, 0.0f);
        g.lightDirection = Vector3(0.0f, -2.0f, 0.0f);
        g.casterBox = &box;
        shadow.SetGeometry(g);
    }
    // The first vertex's colour in the buffer.
    uint32_t FirstColour(ZPProjectedShadow& shadow)
    {
        void* data = nullptr;
        // Remains 0 when the lock fails.
        uint32_t colour = 0;
        // Locks one vertex of 24 bytes; its colour is the four bytes after the three position
        // floats, at offset 12. The buffer must exist, so this cannot be called between a device
        // loss and the restore.
        if (SUCCEEDED(shadow.vertexBuffer->Lock(0, 24, &data, D3DLOCK_READONLY)) && data)
        {
            std::memcpy(&colour, static_cast<uint8_t*>(data) + 12, 4);
            shadow.vertexBuffer->Unlock();
        }
        return colour;
    }
    size_t DrawsOf(ZPProjectedShadow& shadow)
    {
        // Tracing covers this one Render and is switched off before counting, so draws made
        // elsewhere in a test do not add to the result.
        Trace();
        shadow.Render();
        Controls()->SetTraceEnabled(false);
        return TraceCount("DrawPrimitive");
    }

    std::unique_ptr<ZP_GEOMETRY> geometry;
    OrientedBox box;
    std::vector<float> positions;
};

} // namespace

TEST(ProjectedShadowAlpha, CutsByDepthAndFadeDistance)
{
    // For a positive f the alpha falls in a line from 255 to 0 at depth f x fadeDistance: f = 2, z
    // = 0.5 and distance 1 give 255 - 0.5 x 255 / 2 = 191.25, cut to 191. For f = 0 the reach is
    // 3.5, so z = 1 loses 255 / 3.5 = 72.86.
    const struct
    {
        float f, z, fadeDistance;
        int alpha;
    } cases[] = {
        {-1.0f, 0.0f, 0.5f, 0},  // a box below its centre casts nothing
        {0.0f, 1.0f, 0.5f, 182}, // 255 - 72.85714
        {0.0f, 3.5f, 0.5f, 0},   {0.0f, 3.6f, 0.5f, 0}, {0.0f, 0.0f, 0.5f, 255},
        {2.0f, 0.5f, 0.5f, 127}, // 255 - 0.5 x 255 / 1, cut toward zero
        {2.0f, 1.01f, 0.5f, 0},  {2.0f, 0.5f, 1.0f, 191},
        // In front of the light the strength stays full.
        {0.0f, -1.0f, 0.5f, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(ProjectedShadowAlpha(c.f, c.z, c.fadeDistance)), c.alpha) << c.f << " " << c.z << " "
                                                                                 << c.fadeDistance;
}

TEST_F(ShadowTest, TheServiceGivesEachShadowItsBias)
{
    ZPProjectedShadow* first = Make(4);
    ZPProjectedShadow* second = Make(4);
    // The bias grows by -0.00001 with each shadow added, so the two differ in depth.
    EXPECT_FLOAT_EQ(first->depthBias, -0.00001f);
    EXPECT_FLOAT_EQ(second->depthBias, -0.00002f);
    EXPECT_EQ(geometry->projectedShadows.GetCount(), 2u);
    EXPECT_EQ(first->mode, 0);
    ASSERT_NE(first->shadowTexture, nullptr);
    EXPECT_EQ(first->shadowTexture->GetWidth(), 256u);
}

TEST_F(ShadowTest, GeometryKeepsOnlyTheCapacityAndCutsAlpha)
{
    ZPProjectedShadow* shadow = Make(2);
    Feed(*shadow, 5);
    // Five triangles are offered to a shadow made for two; the surplus is dropped and the call
    // still goes through.
    EXPECT_EQ(shadow->triangleCount, 2u);
    // F = 1 (centre 0 + half extent 1); the ground is 2 below the light,
    // beyond the fade depth 0.5: no shadow there.
    EXPECT_EQ(FirstColour(*shadow) >> 24, 0u);
    shadow->SetFadeDistance(4.0f);
    Feed(*shadow, 1);
    // The reach is now 1 x 4 = 4 and the ground lies at depth 2, so the alpha is 255 - 2 x 255 / 4
    // = 127.5, cut to 127. The geometry is fed again so that the vertices are written with the new
    // distance.
    EXPECT_EQ(FirstColour(*shadow), (uint32_t(ProjectedShadowAlpha(1.0f, 2.0f, 4.0f)) << 24) | 0xFFFFFFu);
    EXPECT_EQ(FirstColour(*shadow) >> 24, 127u);
}

TEST_F(ShadowTest, FadeOneDrawsNothingAndRateZeroRedrawsEveryFrame)
{
    ZPProjectedShadow* shadow = Make(2);
    Feed(*shadow, 1);
    // A rate of 0 is stored as a period of 0, not divided by, and makes each draw refresh the
    // texture.
    shadow->SetUpdateRate(0.0f, false);
    EXPECT_EQ(shadow->updatePeriod, 0.0f);
    shadow->SetFade(1.0f);
    EXPECT_EQ(DrawsOf(*shadow), 0u);
    // A fully faded shadow skips the texture update as well as the draw.
    EXPECT_EQ(shadow->textureUpdates, 0u);
    shadow->SetFade(0.0f);
    for (int frame = 1; frame <= 3; ++frame)
    {
        EXPECT_EQ(DrawsOf(*shadow), 1u);
        EXPECT_EQ(shadow->textureUpdates, uint32_t(frame));
    }
    shadow->SetHidden(true);
    EXPECT_EQ(DrawsOf(*shadow), 0u);
}

TEST_F(ShadowTest, UpdateRateWithRandomPhaseStaysInsideOnePeriod)
{
    ZPProjectedShadow* shadow = Make(1);
    shadow->SetUpdateRate(4.0f, true);
    // The period is 1 / rate, here 1 / 4. The starting phase is random, so the timer can only be
    // checked against its range.
    EXPECT_FLOAT_EQ(shadow->updatePeriod, 0.25f);
    EXPECT_GE(shadow->updateTimer, 0.0f);
    EXPECT_LE(shadow->updateTimer, 0.25f);
}

TEST_F(ShadowTest, TextureSizeWaitsForTheNextModeChange)
{
    ZPProjectedShadow* shadow = Make(1);
    shadow->SetTextureSize(64, 32);
    EXPECT_EQ(shadow->shadowTexture->GetWidth(), 256u);
    // Leaving mode 0 and coming back makes the texture anew, and only then is the stored size
    // used.
    shadow->SetMode(1);
    shadow->SetMode(0);
    EXPECT_EQ(shadow->shadowTexture->GetWidth(), 64u);
    EXPECT_EQ(shadow->shadowTexture->GetHeight(), 32u);
}

TEST_F(ShadowTest, ARestoreMakesTheBufferAgainAndRefillsIt)
{
    ZPProjectedShadow* shadow = Make(2);
    shadow->SetFadeDistance(4.0f);
    Feed(*shadow, 2);
    // With a fade distance of 4 the first vertex has alpha 127, so the comparison after the
    // restore is not between two zeros.
    const uint32_t colour = FirstColour(*shadow);
    geometry->Process_DeviceLost();
    EXPECT_EQ(shadow->vertexBuffer, nullptr);
    // Between loss and restore Render must cope with the missing buffer and draw nothing.
    EXPECT_EQ(DrawsOf(*shadow), 0u);
    // A period of 0.5 with the timer at 0 means no update is due by time, so one at the next draw
    // can only come from the restore.
    shadow->SetUpdateRate(2.0f, false);
    shadow->updateTimer = 0.0f;
    geometry->Process_DeviceRestored();
    ASSERT_NE(shadow->vertexBuffer, nullptr);
    EXPECT_EQ(shadow->triangleCount, 2u);
    // No Feed was made since the loss: the restore itself has to write the vertices again.
    EXPECT_EQ(FirstColour(*shadow), colour);
    // Redrawn at the next draw although the period has not passed.
    const uint32_t updates = shadow->textureUpdates;
    DrawsOf(*shadow);
    EXPECT_EQ(shadow->textureUpdates, updates + 1);
}
