/*
 * Tests single texture objects: picking a reader by file extension, frame animation, reference
 * counts, mirrors, cube faces and the base class defaults. The manager makes the textures and owns
 * them. For animation, separate pooled objects are handed over as frames; Update then moves on by
 * the kernel's fixed step, and the main handle follows the current frame.
 */
#include "graphics/texture_test_support.h"
#include "support/log_capture.h"

using namespace texture_test;

namespace {

class TextureObject : public TextureTest
{
protected:
    // Three live 4 x 4 frames of one colour each.
    GENERAL_TEXTURE* Animated(float framesPerSecond)
    {
        GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 1);
        CDynamicArray<ZPUID> frames;
        for (int i = 0; i < 3; ++i)
        {
            ZPUID frame;
            EXPECT_TRUE(manager->CreateD3DTexture(frame, 4, 4, 1, 0, 5, D3DPOOL_MANAGED, "frame"));
            frames.Add(frame);
            frameObjects.push_back(frame.GetObject());
        }
        texture->SetFrames(frames, framesPerSecond, false);
        return texture;
    }
    // Holds raw object pointers in frame order, to tell which frame the main handle shows.
    // Animated appends on each call, so the index equals the frame number only after a single
    // call.
    std::vector<void*> frameObjects;
};

TEST_F(TextureObject, ExtensionsChooseTheReader)
{
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 1);
    struct Case
    {
        const char* path;
        const char* message; // null: no message at all
    };
    // Extensions match in any letter case and are taken after the last dot, so the dot in the
    // folder dir.x does no harm. A missing DDS file fails without a message.
    const Case cases[] = {
        {"a.TGA", "tga file not found : a.TGA"},
        {"dir.x\\b.T", "texture not found : dir.x\\b.T"},
        {"c.dds", nullptr},
        {"d.DdS", nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(texture->ProcessResource(c.path, false, true, 0, true)) << c.path;
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        else
            EXPECT_TRUE(log.Text().empty()) << log.Text();
        EXPECT_FALSE(texture->IsMainHandleLive());
    }
}

TEST_F(TextureObject, UnknownExtensionRecreatesOnlyProceduralTextures)
{
    GENERAL_TEXTURE* procedural = Procedural(4, 8, 4, 2);
    // No "." at all: the path is its own extension.
    EXPECT_TRUE(procedural->ProcessResource("procedure_0", false, true, 0, true));
    EXPECT_TRUE(procedural->IsMainHandleLive());
    EXPECT_EQ(procedural->GetWidth(), 8u);
    EXPECT_EQ(procedural->GetLevelCount(), 2u);
    // Only the third argument differs from the call above, and without it the procedural texture
    // is not recreated.
    EXPECT_FALSE(procedural->ProcessResource("procedure_0", false, false, 0, true));

    GENERAL_TEXTURE* named = manager->LoadTexture("checker", nullptr, false, false);
    // The checker was loaded by name, so it does not count as procedural; the call fails and
    // leaves it without a live handle.
    EXPECT_FALSE(named->ProcessResource("noextension", false, true, 0, true));
    EXPECT_FALSE(named->IsMainHandleLive());
}

TEST_F(TextureObject, ProcessResourceWithoutDeviceFails)
{
    manager->SetDevice(nullptr);
    LogCapture log;
    EXPECT_EQ(manager->LoadTexture("file.t", nullptr, false, false), nullptr);
    EXPECT_TRUE(log.Contains("[EE] GENERAL_TEXTURE::ProcessResource : no device"));
    manager->SetDevice(device);
}

TEST_F(TextureObject, AnimationAdvancesOneFrameAndKeepsTheRemainder)
{
    GENERAL_TEXTURE* texture = Animated(15.0f);
    EXPECT_EQ(texture->GetFrameCount(), 3u);
    EXPECT_EQ(texture->MainHandle().GetObject(), frameObjects[0]);
    // Makes Update take its time from kernel.fixedStep, so the steps below are exact.
    kernel.fixedStepEnabled = true;
    struct Step
    {
        float step;
        uint32_t frame;
        float remainder;
    };
    const float period = 1.0f / 15.0f;
    // In periods: 0.5 stays on frame 0; adding 0.6 gives 1.1, so frame 1 with 0.1 left; adding
    // 3.25 gives 3.35, which still advances only one frame, to 2, with 0.35 left; adding 0.7 gives
    // 1.05 and wraps to frame 0 with 0.05 left.
    const Step steps[] = {
        {period * 0.5f, 0, period * 0.5f},
        {period * 0.6f, 1, period * 0.1f},
        {period * 3.25f, 2, period * 0.35f},
        {period * 0.7f, 0, period * 0.05f},
    };
    for (const Step& s : steps)
    {
        kernel.fixedStep = s.step;
        texture->Update();
        EXPECT_EQ(texture->GetCurrentFrame(), s.frame) << s.step;
        EXPECT_NEAR(texture->GetFrameTime(), s.remainder, 1e-5f);
        EXPECT_NEAR(texture->GetBlendFactor(), s.remainder / period, 1e-3f);
        EXPECT_EQ(texture->MainHandle().GetObject(), frameObjects[s.frame]);
    }
}

// A period far below the step: the whole periods in the step outnumber the
// float's precision, and the frame time left must still be a remainder.
TEST_F(TextureObject, AHighFrameRateKeepsTheBlendFactorAFraction)
{
    const float rates[] = {8.0959e34f, 3.0e8f, 1.0e30f};
    // At 3.0e8 frames per second a step of 0.5 holds 1.5e8 periods, beyond the 2^24 up to which a
    // float counts whole numbers exactly. At 8.0959e34, a step of 1e6 gives about 8.1e40, more
    // than a float can hold.
    const float steps[] = {0.016f, 0.5f, 3.0f, 1e6f, 0.001f};
    for (float rate : rates)
    {
        GENERAL_TEXTURE* texture = Animated(rate);
        kernel.fixedStepEnabled = true;
        for (float step : steps)
        {
            kernel.fixedStep = step;
            texture->Update();
            EXPECT_GE(texture->GetFrameTime(), 0.0f) << rate << " " << step;
            EXPECT_LT(texture->GetFrameTime(), 1.0f / rate) << rate << " " << step;
            EXPECT_GE(texture->GetBlendFactor(), 0.0f) << rate << " " << step;
            // The frame time must stay strictly below one period, but the quotient may round up to
            // exactly 1.
            EXPECT_LE(texture->GetBlendFactor(), 1.0f) << rate << " " << step;
        }
    }
}

TEST_F(TextureObject, DeviceLostMarkStopsUpdateAndBinding)
{
    GENERAL_TEXTURE* texture = Animated(15.0f);
    // Called on the texture directly, so the manager still has its device and the mark alone has
    // to stop the calls below.
    texture->OnDeviceLost();
    kernel.fixedStepEnabled = true;
    // One second is 15 periods at this rate, so without the mark Update would leave frame 0.
    kernel.fixedStep = 1.0f;
    texture->Update();
    EXPECT_EQ(texture->GetCurrentFrame(), 0u);
    EXPECT_FALSE(texture->SetFrame(1));
    Trace();
    texture->Bind(0);
    EXPECT_EQ(TraceCount("SetTexture("), 0u);
    texture->OnDeviceRestored();
    EXPECT_TRUE(texture->SetFrame(1));
    // Three frames are numbered 0 to 2, so 3 is refused.
    EXPECT_FALSE(texture->SetFrame(3));
}

TEST_F(TextureObject, ReleaseRefAtZeroAnswersFalse)
{
    GENERAL_TEXTURE* texture = Procedural(4, 4, 4, 1);
    EXPECT_EQ(texture->GetRefCount(), 1u);
    texture->AddRef();
    EXPECT_TRUE(texture->ReleaseRef());
    EXPECT_FALSE(texture->ReleaseRef());
    // The count goes 2, 1, 0 and then stays at 0 instead of wrapping round. The answer is true
    // only while references remain.
    EXPECT_FALSE(texture->ReleaseRef());
    EXPECT_EQ(texture->GetRefCount(), 0u);
    // The manager then destroys it on release.
    uint32_t slot = texture->GetSlotIndex();
    manager->ReleaseTexture(texture);
    EXPECT_EQ(manager->GetTableTexture(slot), nullptr);
}

TEST_F(TextureObject, MirrorFormatIsReportedWhileShown)
{
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 1);
    FillLevel(texture, 0, 0x80402010u);
    // The mirror is a second copy in format 4 beside the original in format 5, and GetFormat
    // answers for whichever is shown.
    ASSERT_TRUE(texture->MakeMirror(4));
    texture->SetMirrorActive(true);
    EXPECT_EQ(texture->GetFormat(), 4u);
    texture->SetMirrorActive(false);
    EXPECT_EQ(texture->GetFormat(), 5u);
}

TEST_F(TextureObject, UnbindAllClearsEveryStageItHolds)
{
    GENERAL_TEXTURE* texture = Procedural(4, 4, 4, 1);
    GENERAL_TEXTURE* other = Procedural(4, 4, 4, 1);
    texture->Bind(0);
    texture->Bind(3);
    other->Bind(1);
    // Stages 0 and 3 belong to this texture and are cleared; stage 1 holds the other one and must
    // be left as it is.
    texture->UnbindAll();
    EXPECT_EQ(texture->GetStageMask(), 0u);
    EXPECT_EQ(manager->GetStageTexture(0), nullptr);
    EXPECT_EQ(manager->GetStageTexture(3), nullptr);
    EXPECT_EQ(manager->GetStageTexture(1), other);
}

TEST_F(TextureObject, CubeFaceExtractionShowsTheFaceAsA2DTexture)
{
    GENERAL_TEXTURE* cube = manager->CreateTexture(5, 4, 4, 1, false, true, false, false);
    ASSERT_NE(cube, nullptr);
    auto* d3dCube = static_cast<IDirect3DCubeTexture9*>(cube->GetD3DTexture());
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(d3dCube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xff102030u;
    d3dCube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
    // 3 is the value of D3DCUBEMAP_FACE_NEGATIVE_Y, the one face filled above, so reading any
    // other face would not give this colour.
    ASSERT_TRUE(cube->ExtractCubeFace(3));
    EXPECT_EQ(cube->GetCubeFace(), 3);
    EXPECT_EQ(ReadLevel(cube, 0), std::vector<uint32_t>(16, 0xff102030u));
    EXPECT_EQ(cube->ActiveD3DTexture()->GetType(), D3DRTYPE_TEXTURE);
}

TEST_F(TextureObject, CopyToTextureUpdatesTheOther)
{
    // The source lies in system memory and the dynamic destination in the default pool, the
    // pairing Direct3D 9 requires for UpdateTexture.
    GENERAL_TEXTURE* source = manager->CreateTexture(5, 4, 4, 1, false, false, true, false);
    GENERAL_TEXTURE* dest = manager->CreateTexture(5, 4, 4, 1, false, false, false, true);
    FillLevel(source, 0, 0x11223344u);
    EXPECT_TRUE(source->CopyToTexture(dest));
    EXPECT_FALSE(source->CopyToTexture(nullptr));
}

} // namespace

namespace {

TEST_F(TextureObject, BaseClassesAnswerTheirDefaults)
{
    ZP_TEXTURE_OBJECT plain;
    // The calls go through a base class reference, so they check what the virtual table answers
    // when nothing overrides the defaults further down.
    ZP_TEXTURE_RESOURCE& resource = plain;
    EXPECT_STREQ(resource.GetFormatName(), "ZPTF_UNKNOWN");
    EXPECT_FALSE(resource.RefusesSharing());
    EXPECT_FALSE(resource.IsVolume());
    EXPECT_FALSE(resource.ReservedTwoArguments(1, 2));
    EXPECT_FALSE(resource.ReservedOneArgument(1));
    EXPECT_FALSE(resource.ReservedThreeArguments(1, 2, 3));
    EXPECT_FALSE(resource.ReservedLastArgument(1));
    EXPECT_EQ(resource.GetD3DTexture(), nullptr);
    // A texture answers through the same table with its own operations.
    GENERAL_TEXTURE* texture = Procedural(5, 4, 4, 1);
    ZP_TEXTURE_RESOURCE* asResource = texture;
    EXPECT_STREQ(asResource->GetFormatName(), "A8R8G8B8");
    EXPECT_EQ(asResource->GetWidth(), 4u);
    EXPECT_NE(asResource->GetD3DTexture(), nullptr);
    EXPECT_FALSE(asResource->ReservedOneArgument(0));
}

} // namespace
