// The geometry service's frame: the phases that work, the reflection switch,
// the visibility countdown, camera tracks and update hooks, scene drawing,
// construction and mesh files.

#include "geometry/render_test_support.h"

#include <cmath>

using namespace geometry_test;

namespace {

class Frame : public RenderTest
{
protected:
    // When Start fails, the assertion in SetUp keeps the test body from running on a renderer that
    // was not made.
    void SetUp() override { ASSERT_TRUE(Start()); }
    // One frame with the geometry service's step in the given phase; with
    // traceGeometry its techniques are traced.
    void Phase(int32_t phase)
    {
        // Graphics phases 1 and 2 enclose the geometry step, which draws nothing when called
        // outside them.
        graphics->Process(1);
        // Tracing is on only around the geometry step, so techniques begun by the graphics
        // service's own phases stay out of the expected traces.
        graphics->traceTechniques = traceGeometry;
        geometry->Process(phase);
        graphics->traceTechniques = false;
        graphics->Process(2);
    }
    bool traceGeometry = false;
};

// A camera track that deletes itself on its first step.
class OneShotTrack : public PlainSceneObject, public ZPCameraTrackBase
{
public:
    explicit OneShotTrack(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoOneShotTrack") { uid.kind = 17; }
    void* GetInterface(const char* interfaceName) override
    {
        // The result travels as a void pointer, so the cast must come first: with two base classes
        // the camera track part has its own address, and a plain "this" would be read as the wrong
        // type.
        return std::string(interfaceName) == CAMERA_TRACK_INTERFACE ? static_cast<ZPCameraTrackBase*>(this)
                                                                    : PlainSceneObject::GetInterface(interfaceName);
    }
    ZPCameraTrackBase* GetCameraTrack() override { return this; }
    using ZPIGObject::Play;
    using ZPIGObject::Resume;
    // The track has no keys and its other operations do nothing, so the trace shows only the calls
    // to ApplyToView.
    uint32_t GetKeyCount() override { return 0; }
    void AddKey(const Quaternion&, const Vector3&, float) override {}
    bool GetKey(uint32_t, Quaternion&, Vector3&, float&) override { return false; }
    bool IsPlaying() override { return true; }
    void Play(bool, bool) override {}
    void PlayReverse(bool, bool, int32_t) override {}
    void Resume(bool) override {}
    void Rewind() override {}
    bool LoadTrack(const char*, int32_t) override { return false; }
    const char* GetTrackFile(int32_t&) override { return nullptr; }
    void UpdateFps() override {}
    bool IsLooping() override { return false; }
    void ApplyToView(float) override
    {
        // The name goes into the trace before the object is deleted, so the entry does not depend
        // on what the deletion leaves behind.
        RenderTrace().push_back("track " + std::string(name.GetText()));
        if (selfRemoving)
            g_geometry->DeleteObject(uid);
    }
    // Set by the test on the one track that should delete itself during the walk.
    bool selfRemoving = false;
};

class Hook : public PlainSceneObject
{
public:
    explicit Hook(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoHook") {}
    void Process() override { RenderTrace().push_back("hook " + std::string(name.GetText())); }
};

} // namespace

TEST_F(Frame, ConstructionLooksUpTheTechniquesAndSetsTheSwitches)
{
    EXPECT_EQ(geometry->techNoZ, graphics->FindTechnique("noz"));
    EXPECT_GE(geometry->techNoZ, 0);
    for (int32_t id : {geometry->techNoZWrite, geometry->techNoLighting, geometry->techNoCull, geometry->techDiffAlpha,
                       geometry->techLighting, geometry->techFog, geometry->techSpecular, geometry->techTransparent,
                       geometry->techOverclamp, geometry->techClockwise, geometry->techInShadow})
        EXPECT_GE(id, 0);
    // Only the low four bits are compared; the upper bits of the switches are left out of this
    // check.
    EXPECT_EQ(geometry->frameSwitches & 0x0F, FRAME_SCENE_DRAWING | FRAME_SHADOW_DIRTY);
    EXPECT_EQ(geometry->GetFlags(), 0x19u);
    EXPECT_STREQ(geometry->GetKind(), "service");
    EXPECT_TRUE(geometry->Init());
    // The service asks for its glow (id 4): made where the effects' maker is
    // linked, else refused with its line.
    if (geometry->postProcessManager.effects.GetCount() == 1)
        EXPECT_EQ(geometry->postProcessManager.effects[0]->GetId(), 4);
    else
    {
        EXPECT_EQ(geometry->postProcessManager.effects.GetCount(), 0u);
        EXPECT_TRUE(log.Contains("post process effect not found, id:4"));
    }
    geometry->SetSceneDrawing(false);
    // Turning drawing off clears its own bit and leaves the shadow bit as it was.
    EXPECT_EQ(geometry->frameSwitches & 0x0F, FRAME_SHADOW_DIRTY);
}

TEST_F(Frame, WithoutAGraphicsServiceEveryTechniqueIsMissing)
{
    // Both globals are emptied before the service is made, because its constructor looks for them.
    // Locals are destroyed in reverse order, so the service is also gone before the globals get
    // their old values back.
    ScopedGlobal<ZP_GRAPHICS> noGraphics{g_graphics, nullptr};
    ScopedGlobal<ZP_CPU> noKernel{g_kernel, nullptr};
    ZP_GEOMETRY alone;
    EXPECT_EQ(alone.graphics, nullptr);
    EXPECT_EQ(alone.techNoZ, -1);
    EXPECT_EQ(alone.techInShadow, -1);
    // Without graphics a frame returns 0 and drawing reports false, instead of reaching through
    // the null pointer.
    EXPECT_EQ(alone.Process(4), 0);
    EXPECT_FALSE(alone.RenderScene());
}

TEST_F(Frame, PhaseEightDrawsOnlyTheRenderPicture)
{
    const ZPUID id = MakeDrawn("a");
    traceGeometry = true;
    Phase(8);
    EXPECT_EQ(Drawn(id).draws, 0);
    EXPECT_EQ(RenderTrace(), std::vector<std::string>{});
    // The same object that phase 8 left alone is drawn once by phase 4, so the zero above comes
    // from the phase and not from the object being out of view.
    Phase(4);
    EXPECT_EQ(Drawn(id).draws, 1);
    geometry->renderPictureShown = 1;
    for (int32_t phase : {4, 8})
    {
        // The ordinary draw above was traced too, and each pass must start from an empty trace to
        // be compared on its own.
        RenderTrace().clear();
        Phase(phase);
        EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"begin copy_filter", "end copy_filter"})) << phase;
    }
    // Still 1 from the earlier phase 4: while the picture is shown, neither phase draws the
    // scene's objects.
    EXPECT_EQ(Drawn(id).draws, 1);
    // Outside a scene nothing at all.
    RenderTrace().clear();
    // Called directly and not through Phase, so no graphics phase 1 has come before it.
    geometry->Process(4);
    EXPECT_EQ(RenderTrace(), std::vector<std::string>{});
}

TEST_F(Frame, ReflectionNeedsTheSettingAndAClipPlane)
{
    const ZPUID id = MakeDrawn("a");
    geometry->reflectionWanted = 1;
    geometry->waterHeightRequest = 1.5f;
    // With the setting off the request alone gives no reflection and its set stays empty, yet the
    // requested water height of 1.5 is still taken over.
    SetSetting("RealWaterReflection", 0);
    Phase(4);
    EXPECT_EQ(geometry->reflectionActive, 0);
    EXPECT_EQ(geometry->reflectionSet.members.GetCount(), 0u);
    EXPECT_FLOAT_EQ(geometry->waterHeight, 1.5f);
    SetSetting("RealWaterReflection", 1);
    Phase(4);
    // The expected value depends on the device, so the test also holds on one without clip planes.
    EXPECT_EQ(geometry->reflectionActive, graphics->GetMaxClipPlanes() >= 1 ? 1 : 0);
    if (geometry->reflectionActive)
    {
        // Membership of the reflection set is a bit in the object's own visibility mask.
        EXPECT_TRUE(Drawn(id).visibilityMask & geometry->reflectionSet.bit);
    }
}

TEST_F(Frame, TheCountdownRebuildsTheSetsOnThatManyFrames)
{
    MakeDrawn("a");
    // One frame runs first, so that the tests counted below come from the invalidations and not
    // from the object being new.
    Phase(4);
    geometry->InvalidateVisibility(3);
    geometry->InvalidateVisibility(1);
    // A shorter request does not cut a longer one: 3 followed by 1 stays 3.
    EXPECT_EQ(geometry->visibilityCountdown, 3);
    std::vector<int32_t> tests;
    for (int frame = 0; frame < 5; ++frame)
    {
        // The counter is shared by the class and keeps growing, so a frame's share is the
        // difference. With a single object, a rebuild costs one test.
        const int32_t before = DrawnObject::s_frustumTests;
        Phase(4);
        tests.push_back(DrawnObject::s_frustumTests - before);
    }
    // Rebuilt on the next three frames (the first invalidation counts too),
    // then only what changes is tested.
    EXPECT_EQ(tests, (std::vector<int32_t>{1, 1, 1, 0, 0}));
    EXPECT_EQ(geometry->visibilityCountdown, 0);
}

TEST_F(Frame, ATrackThatRemovesItselfDoesNotStopTheWalk)
{
    ZPUID ids[3];
    const char* names[] = {"one", "two", "three"};
    std::vector<OneShotTrack*> tracks;
    for (int i = 0; i < 3; ++i)
    {
        auto* track = new OneShotTrack(geometry.get());
        // The middle track removes itself, leaving one before it and one after. A walk that
        // stepped on by index after the list had closed up would skip "three".
        track->selfRemoving = i == 1;
        ASSERT_TRUE(geometry->CreateObjectByType(ids[i], 54, names[i], track));
        geometry->cameraTracks.Add(ids[i], true);
        tracks.push_back(track);
    }
    Phase(4);
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"track one", "track two", "track three"}));
    for (int i = 0; i < 3; ++i)
    {
        // This also runs for the track that has already deleted itself, so both calls meet an id
        // that is no longer live.
        geometry->cameraTracks.Remove(ids[i], true);
        geometry->DeleteObject(ids[i]);
    }
    // The test made the tracks with new and keeps ownership: deleting an object by its id does not
    // free its memory, so all three are freed here.
    for (OneShotTrack* track : tracks)
        delete track;
}

TEST_F(Frame, HooksRunEveryFrameAndAnAbsentOneRemovesNothing)
{
    Hook first(geometry.get()), second(geometry.get()), stranger(geometry.get());
    first.name = "first";
    second.name = "second";
    geometry->AddUpdateHook(&first);
    geometry->AddUpdateHook(&second);
    // This hook was never added, so the count must stay at two.
    geometry->RemoveUpdateHook(&stranger);
    EXPECT_EQ(geometry->updateHooks.GetCount(), 2u);
    Phase(4);
    geometry->RemoveUpdateHook(&first);
    Phase(4);
    // The first frame runs both hooks in the order they were added, the second only the one that
    // is left.
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"hook first", "hook second", "hook second"}));
    // The hook is a local that dies before the fixture's geometry service, so its pointer must
    // leave the list first.
    geometry->RemoveUpdateHook(&second);
}

TEST_F(Frame, SceneDrawingOffStillCullsButDrawsNothing)
{
    const ZPUID id = MakeDrawn("a");
    geometry->SetSceneDrawing(false);
    Phase(4);
    EXPECT_EQ(Drawn(id).draws, 0);
    // The object is found visible although it was not drawn, so culling does not depend on the
    // drawing switch.
    EXPECT_EQ(geometry->visibleObjects.GetCount(), 1u);
    EXPECT_FALSE(geometry->RenderScene());
    geometry->SetSceneDrawing(true);
    Phase(4);
    EXPECT_EQ(Drawn(id).draws, 1);
}

TEST_F(Frame, AMissingMeshFileIsLoggedOnce)
{
    // Lines logged during start-up are dropped, so the count below covers this load alone.
    log.Clear();
    EXPECT_EQ(geometry->LoadMeshFile("missing.mesh"), -1);
    EXPECT_EQ(log.Count("file not found: missing.mesh"), 1u);
    EXPECT_EQ(geometry->LoadMeshFile("virtual.file"), -1);
    const int32_t box = geometry->LoadMeshFile("BOX");
    EXPECT_GE(box, 0);
    // The name is matched without regard to case, and a second load returns the index of the mesh
    // already held.
    EXPECT_EQ(geometry->LoadMeshFile("box"), box);
}

TEST_F(Frame, PostProcessSettingsAreReadAgainOnRequest)
{
    kernel.SetIntVar("bPostProcess", 1);
    kernel.SetIntVar("bPostProcessGlow", 2);
    kernel.SetIntVar("bPostProcessBlur", 1);
    geometry->ReadPostProcessSettings();
    EXPECT_EQ(*geometry->PostProcessFlag(), 1);
    // The glow variable is 2, and this nonzero value must still read as not enabled, while the two
    // variables set to 1 are taken as they are.
    EXPECT_FALSE(geometry->IsPostProcessGlowEnabled());
    EXPECT_EQ(*geometry->PostProcessBlurFlag(), 1);
}

TEST_F(Frame, TheViewportFollowsItsRectangleUnlessTheScreenIsAsked)
{
    const RECT part = {0, 0, 32, 16};
    geometry->SetViewportRect(&part);
    // The flag is cleared by hand so that the rectangle, and not the screen, decides the viewport.
    geometry->useScreenViewport = 0;
    geometry->ApplyViewport();
    EXPECT_EQ(graphics->GetViewport().right, 32);
    EXPECT_EQ(graphics->GetViewport().bottom, 16);
    // An empty rectangle, or none, is the screen.
    const RECT empty = {5, 5, 5, 9};
    // Left and right are both 5, so the width is 0 although the height is 4: one empty side is
    // enough.
    geometry->SetViewportRect(&empty);
    geometry->ApplyViewport();
    RECT screen;
    graphics->GetScreenRect(screen);
    EXPECT_EQ(graphics->GetViewport().right, screen.right);
    geometry->SetViewportRect(&part);
    // Passing null after a valid rectangle switches to the screen, and GetViewportRect then
    // reports the screen and not the 32 by 16 part.
    geometry->SetViewportRect(nullptr);
    EXPECT_EQ(geometry->useScreenViewport, 1);
    RECT kept;
    EXPECT_EQ(geometry->GetViewportRect(kept).right, screen.right);
}

TEST_F(Frame, TheShadowCameraFollowsTheMainLightWhenTheParametersAsk)
{
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObject("ZPLight", id, "sun"));
    // The direction has length 2 on purpose of the check below: the camera's distance must not be
    // scaled by it.
    geometry->GetMainLight()->SetDirectionOverride(Vector3(2.0f, 0.0f, 0.0f));
    geometry->SetShadowCamera(Vector3(0.0f, 16.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    // The parameter is not set yet, so the camera must stay where it was put, at height 16.
    Phase(4);
    Vector3 position, target;
    geometry->GetShadowCamera(position, target);
    EXPECT_FLOAT_EQ(position.y, 16.0f);
    GLOBALSETTINGS params(graphics->GetRenderParamsRef());
    params.extraFlags[1] = 1;
    graphics->SetRenderParams(params, true);
    // The bit is cleared first, so finding it set at the end proves that the second frame set it.
    // The cast brings the complement, which is computed as int, back to the width of the switches.
    geometry->frameSwitches &= uint8_t(~FRAME_SHADOW_DIRTY);
    Phase(4);
    geometry->GetShadowCamera(position, target);
    // The camera keeps its distance to the target: from (0, 16, 0) to (1, 0, 0) that is the root
    // of 257, about 16.03. Moved back from the target along the unit light direction (1, 0, 0), it
    // lands at x = 1 - 16.03 = -15.03 and y = 0.
    const float distance = std::sqrt(1.0f + 256.0f);
    EXPECT_NEAR(position.x, 1.0f - distance, 1e-4f);
    EXPECT_NEAR(position.y, 0.0f, 1e-4f);
    EXPECT_TRUE(geometry->frameSwitches & FRAME_SHADOW_DIRTY);
}
