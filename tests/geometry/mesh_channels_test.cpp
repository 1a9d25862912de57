// What the mesh route gives a mesh object's draw besides its techniques: its
// four texture-coordinate channels moved by the frame's time, its own texture
// factor on its plain draw only, and the block draw while the block render is
// on.

#include "objects/model/zp_go_mesh.h"
#include "geometry/render_test_support.h"
#include "graphics/zp_texture_manager.h"

#include <algorithm>
#include <cmath>

using namespace geometry_test;

namespace {

constexpr uint32_t kTextureFactorState = 60;
// Written to the state before a draw. Reading it back afterwards means that the draw left the
// texture factor alone, so it must differ from the factor the tests give the mesh.
constexpr uint32_t kSentinelFactor = 0x12345678u;

class MeshChannels : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        // A fixed step makes the channel times independent of the machine's speed. 0.25 is exact
        // in binary, so sums of steps can be compared for equality.
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.25f;
        id = MakeMesh("box", "crate");
        mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
        ASSERT_NE(mesh, nullptr);
        int32_t pair[2];
        mesh->GetMeshRef(pair);
        // The first number of the mesh reference selects the built-in mesh, and its part 0 is the
        // one watched: its drawCount and lastRecord tell the tests whether and with what the mesh
        // was drawn.
        part = geometry->meshes.GetBuiltInPart(pair[0], 0);
        ASSERT_NE(part, nullptr);
        // Drops what was traced during the set-up, so that the trace holds only the draws of the
        // test itself.
        RenderTrace().clear();
    }
    // One frame of the service with one draw of the mesh.
    void DrawFrame(int32_t technique = -1)
    {
        // The serial has to move on before the draw, as it tells the channels that time has
        // passed. With the serial unchanged, another draw would leave their phase where it was. A
        // technique of -1 means that the caller gives none.
        ++geometry->frameSerial;
        geometry->NextFrame();
        geometry->QueueObjectRender(id, technique != -1, technique, false, false, false);
    }
    // Plants the sentinel, draws one frame and returns what the state holds then: the sentinel if
    // the draw did not set a factor, else the value it set.
    uint32_t FactorAfterDraw(int32_t technique)
    {
        graphics->SetRenderState(kTextureFactorState, kSentinelFactor);
        DrawFrame(technique);
        uint32_t value = 0;
        graphics->GetRenderStateCached(kTextureFactorState, value);
        return value;
    }

    ZPUID id;
    ZPMesh* mesh = nullptr;
    BuiltInMeshPart* part = nullptr;
};

} // namespace

TEST_F(MeshChannels, SwayScrollsAndWaveTurnsByTheChannelsPhase)
{
    struct Case
    {
        const char* what;
        bool animate;
        float du, dv;
        float waveA[3], waveB[3];
        bool rotate;
        float centreU, centreV, speed;
        // After three frames of 0.25 s: t = 0.75.
        uint8_t scroll, turn;
        // The expected offsets at t = 0.75. Scrolling is rate times t: 0.4 * 0.75 = 0.3. A wave is
        // amplitude, frequency and starting angle: 0.1 * sin(2 * 0.75 + 0.5) is about 0.091. Both
        // add up, as in the sway case's v, where 1 * 0.75 joins the sine. The turn is speed times
        // t, 2 * 0.75 = 1.5, about the given centre.
        float u, v, pivotU, pivotV, angle;
    } cases[] = {
        {"off", false, 0.5f, 0.5f, {1, 1, 1}, {1, 1, 1}, false, 0.3f, 0.7f, 2.0f, 0, 0, 0, 0, 0, 0, 0},
        {"scroll", true, 0.4f, -0.2f, {0, 0, 0}, {0, 0, 0}, false, 0.3f, 0.7f, 2.0f, 1, 0, 0.3f, -0.15f, 0, 0, 0},
        {"sway",
         true,
         0.0f,
         1.0f,
         {0.1f, 2.0f, 0.5f},
         {0.2f, 4.0f, 0.0f},
         false,
         0,
         0,
         0,
         1,
         0,
         0.1f * std::sin(2.0f * 0.75f + 0.5f),
         0.2f * std::sin(4.0f * 0.75f) + 0.75f,
         0,
         0,
         0},
        {"wave", false, 0.5f, 0.5f, {1, 1, 1}, {1, 1, 1}, true, 0.3f, 0.7f, 2.0f, 0, 1, 0, 0, 0.3f, 0.7f, 1.5f},
        {"both", true, 1.0f, 0.0f, {0, 0, 0}, {0, 0, 0}, true, 0.5f, 0.5f, -1.0f, 1, 1, 0.75f, 0, 0.5f, 0.5f, -0.75f},
    };
    for (const Case& c : cases)
    {
        // The phase is kept in the channel and would carry over from the case before: without this
        // reset the next one would start at 0.75 instead of 0.
        for (int32_t k = 0; k < 4; ++k)
        {
            *mesh->GetUvChannel(k) = MeshUvChannel();
        }
        const int32_t k = 2;
        mesh->SetAnimateUV(c.animate, c.du, c.dv, k);
        mesh->SetUVWaveA(k, c.waveA[0], c.waveA[1], c.waveA[2]);
        mesh->SetUVWaveB(k, c.waveB[0], c.waveB[1], c.waveB[2]);
        mesh->SetRotateUV(c.rotate, k);
        mesh->SetRotateUVCentreU(c.centreU, k);
        mesh->SetRotateUVCentreV(c.centreV, k);
        mesh->SetRotateUVSpeed(c.speed, k);
        for (int i = 0; i < 3; ++i)
            DrawFrame();
        // The part was last drawn with this mesh's own record, so the stages read below are those
        // the draw was given.
        ASSERT_EQ(part->lastRecord, &mesh->GetMeshRecord()) << c.what;
        const StageAnimation& s = mesh->GetMeshRecord().stages[k];
        EXPECT_EQ(s.scroll, c.scroll) << c.what;
        EXPECT_EQ(s.rotate, c.turn) << c.what;
        EXPECT_NEAR(s.uOffset, c.u, 1e-5f) << c.what;
        EXPECT_NEAR(s.vOffset, c.v, 1e-5f) << c.what;
        EXPECT_NEAR(s.pivotU, c.pivotU, 1e-6f) << c.what;
        EXPECT_NEAR(s.pivotV, c.pivotV, 1e-6f) << c.what;
        EXPECT_NEAR(s.angle, c.angle, 1e-5f) << c.what;
        // Either scrolling or turning is enough to advance the phase, and having both on advances
        // it only once per frame. With both off it stays at 0, even though rates and waves are
        // set.
        EXPECT_NEAR(mesh->GetUvChannel(k)->phase, c.scroll || c.turn ? 0.75f : 0.0f, 1e-6f) << c.what;
        // The other channels are off: nothing moves there.
        for (int32_t other : {0, 1, 3})
        {
            const StageAnimation& o = mesh->GetMeshRecord().stages[other];
            EXPECT_EQ(o.scroll + o.rotate, 0) << c.what << " channel " << other;
            EXPECT_EQ(o.uOffset, 0.0f) << c.what << " channel " << other;
        }
    }
}

TEST_F(MeshChannels, AChannelTurnedOffDropsItsOffsetsAtTheNextDraw)
{
    mesh->SetAnimateUV(true, 1.0f, 1.0f, 0);
    DrawFrame();
    EXPECT_EQ(mesh->GetMeshRecord().stages[0].uOffset, 0.25f);
    mesh->SetAnimateUV(false, 1.0f, 1.0f, 0);
    DrawFrame();
    EXPECT_EQ(mesh->GetMeshRecord().stages[0].scroll, 0);
    EXPECT_EQ(mesh->GetMeshRecord().stages[0].uOffset, 0.0f);
    // The frame drawn with the channel off neither advances the phase nor resets it; only the
    // offsets given to the draw go back to 0.
    EXPECT_EQ(mesh->GetUvChannel(0)->phase, 0.25f);
}

// The shadow map, the reflection and post-processing each draw the scene
// again: the channels move with time, not with the number of passes.
TEST_F(MeshChannels, ChannelsMoveOncePerFrameHoweverManyPassesDrawTheMesh)
{
    mesh->SetAnimateUV(true, 1.0f, 0.0f, 1);
    mesh->dwflags |= 1u << 20;
    // The serial moves once for the three passes, while NextFrame runs before each of them. The
    // phase must follow the serial: 0.25 after three draws, not 0.75. The draw count makes sure
    // that the passes really drew the mesh.
    ++geometry->frameSerial;
    geometry->renderingShadowMap = 1;
    geometry->NextFrame();
    geometry->QueueObjectRender(id, false, -1, false, false, false);
    geometry->renderingShadowMap = 0;
    geometry->NextFrame();
    geometry->QueueObjectRender(id, false, -1, false, false, false);
    geometry->NextFrame();
    geometry->QueueObjectRender(id, false, -1, false, false, false);
    EXPECT_EQ(part->drawCount, 3u);
    EXPECT_EQ(mesh->GetUvChannel(1)->phase, 0.25f);
    EXPECT_EQ(mesh->GetMeshRecord().stages[1].uOffset, 0.25f);
    DrawFrame();
    EXPECT_EQ(mesh->GetUvChannel(1)->phase, 0.5f);
}

TEST_F(MeshChannels, TheObjectsTextureFactorGoesOnlyToItsPlainDrawWithoutAGivenTechnique)
{
    mesh->SetTextureFactor(int32_t(0xFF336699u));
    const int32_t given = graphics->FindTechnique("specular");
    ASSERT_NE(given, -1);
    struct Case
    {
        const char* what;
        uint8_t override;
        int32_t technique;
        bool shadowPass;
        bool blockRender;
        uint32_t factor;
    } cases[] = {
        {"own plain draw", 1, -1, false, false, 0xFF336699u},
        {"switch off", 0, -1, false, false, kSentinelFactor},
        {"technique given by the caller", 1, given, false, false, kSentinelFactor},
        {"shadow map", 1, -1, true, false, kSentinelFactor},
        {"block draw", 1, -1, false, true, kSentinelFactor},
    };
    mesh->dwflags |= 1u << 20;
    // The block render skips meshes without this mark, so the last case needs it. It stays set for
    // the other cases too, where the block render is off and the mesh takes its usual draw.
    mesh->SetBlockDraw(true, false);
    for (const Case& c : cases)
    {
        mesh->SetTextureFactorOverride(c.override);
        geometry->renderingShadowMap = c.shadowPass;
        geometry->blockRender = c.blockRender;
        // A sentinel read back could also mean that nothing was drawn, so the draw count has to
        // rise by exactly one as well.
        const uint32_t drawsBefore = part->drawCount;
        EXPECT_EQ(FactorAfterDraw(c.technique), c.factor) << c.what;
        EXPECT_EQ(part->drawCount, drawsBefore + 1) << c.what;
    }
    // The last case leaves the block render on, so both switches are put back once the loop is
    // done.
    geometry->renderingShadowMap = 0;
    geometry->blockRender = 0;
}

TEST_F(MeshChannels, TheBlockRenderDrawsOnlyBlockMeshesAndBlendsThemWhenAsked)
{
    graphics->traceTechniques = true;
    geometry->blockRender = 1;
    // The mesh is not marked for block drawing yet, so the block render passes it over and the
    // count stays at 0.
    DrawFrame();
    EXPECT_EQ(part->drawCount, 0u);
    mesh->SetBlockDraw(true, false);
    DrawFrame();
    EXPECT_EQ(part->drawCount, 1u);
    // The xshader's own techniques bracket the part; no blending asked.
    ASSERT_FALSE(RenderTrace().empty());
    // The trace was just found not to be empty, so a count of 0 means that the draw was traced
    // without the blending technique.
    EXPECT_EQ(std::count(RenderTrace().begin(), RenderTrace().end(), "begin hexmap_blending"), 0);
    RenderTrace().clear();
    mesh->SetBlockDraw(true, true);
    DrawFrame();
    EXPECT_EQ(part->drawCount, 2u);
    // Two entries are the blending technique's begin and end; the third shows that something was
    // traced between them. Being first and last, they enclose the whole draw.
    ASSERT_GE(RenderTrace().size(), 3u);
    EXPECT_EQ(RenderTrace().front(), "begin hexmap_blending");
    EXPECT_EQ(RenderTrace().back(), "end hexmap_blending");
    // The draw takes the object's current xshader.
    EXPECT_EQ(part->lastRecord->xshader, mesh->GetMeshRecord().xshaderHandles[0]);
    // Without the block render the same mesh draws as always.
    geometry->blockRender = 0;
    // With the block render off the mark is no longer needed: an unmarked mesh, skipped at the
    // start of this test, is drawn again and brings the count to 3.
    mesh->SetBlockDraw(false, false);
    DrawFrame();
    EXPECT_EQ(part->drawCount, 3u);
}

namespace {

// Unlike MeshChannels, this makes no mesh in its set-up, so the test can create a new crate for
// each flag byte.
class MeshMaterial : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

} // namespace

// The second material flag byte told to a mesh: the bits of self
// illumination, specular and reflection make its textures load their
// extension textures (the crate has none of its own: the default one, which
// then stays loaded for every later mesh).
TEST_F(MeshMaterial, LightBitsOfTheSecondFlagByteLoadTheExtensionTextures)
{
    ZP_TEXTURE_MANAGER* textures = graphics->GetTextureManager();
    ASSERT_NE(textures, nullptr);
    const char* const extension = "system\\resources\\default_ext.t";
    ASSERT_EQ(textures->CountNamed(extension), 0u);
    struct Case
    {
        uint8_t second;
        uint32_t loaded;
    } cases[] = {{0x01, 0u}, {0x02 | 0x04 | 0x40 | 0x80, 0u}, {0x10, 1u}};
    // The order of the cases matters. The two that must load nothing come first, because the
    // texture stays loaded once 0x10 has brought it in and a later count of 0 could not hold.
    for (const Case& c : cases)
    {
        ZPUID id;
        ASSERT_TRUE(geometry->CreateObject("ZPMesh", id, "crate"));
        auto* crate = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
        ASSERT_TRUE(crate->SetMesh("Resources\\Props\\crate.g", 0));
        crate->TellMaterialFlags(c.second);
        // The byte is kept as told, also when none of its bits loads a texture.
        EXPECT_EQ(crate->GetMaterialParams().flags[1], c.second);
        EXPECT_EQ(textures->CountNamed(extension), c.loaded) << int(c.second);
        geometry->DeleteObject(id);
    }
}
