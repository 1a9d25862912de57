// The post-process manager: the scene draw of the frame without effects,
// refused ids, effects in creation order, the process-wide instance and the
// device-loss lines.

#include "geometry/render_test_support.h"
#include "graphics/zp_general_texture.h"
#include "kernel/zp_globals.h"

using namespace geometry_test;

namespace {

// Checks how the post-process manager takes effects from a replaceable factory, runs them in a
// frame and passes on device loss. RecordingEffect leaves its id in the render trace and the log,
// which is how the tests see order and reach. Rendering is bracketed by graphics->Process(1) and
// Process(2), and the same pair lets an injected device state lead to a reset. The reset tests
// change the global window flag and put it back.
class PostProcess : public RenderTest
{
protected:
    // The service makes its glow when it starts wherever the effects' maker
    // is linked; these tests count their own effects from none.
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        geometry->postProcessManager.Clear();
    }
};

class RecordingEffect : public ZPPostEffect
{
public:
    explicit RecordingEffect(int32_t id) : m_id(id) {}
    int32_t GetId() override { return m_id; }
    const char* GetTypeName() override { return "recording"; }
    // Id 8 stands for an effect that cannot start; the other ids start whenever they get an owner.
    bool Init(ZP_GEOMETRY* owner) override { return owner != nullptr && m_id != 8; }
    bool Render(IDirect3DTexture9*, IDirect3DSurface9*) override
    {
        RenderTrace().push_back("effect " + std::to_string(m_id));
        // False does not end the chain: the order test still sees the effects that come after.
        return false;
    }
    void Process_DeviceLost() override { LogWarning("effect %d lost", m_id); }

private:
    int32_t m_id;
};

// Makes an object for whatever id it is given, so when an id is refused the refusal is the
// manager's own.
ZPPostEffect* MakeRecording(int32_t id)
{
    return new RecordingEffect(id);
}

// The factory belongs to the class, not to one manager, so it must not outlast the test, even when
// an ASSERT returns early. The destructor sets null rather than the former factory, so two of
// these must not be nested.
class ScopedFactory
{
public:
    explicit ScopedFactory(PostEffectFactory factory) { ZP_PROSTPROCESS_MANAGER::SetEffectFactory(factory); }
    ~ScopedFactory() { ZP_PROSTPROCESS_MANAGER::SetEffectFactory(nullptr); }
};

} // namespace

TEST_F(PostProcess, WithoutEffectsRenderStillAdvancesTheFrameAndDrawsTheScene)
{
    const ZPUID id = MakeDrawn("a");
    // Render is called directly here, so the visible list it draws from is filled by hand first.
    geometry->CullVisibilitySet(geometry->mainSet, graphics->GetFrustum(), geometry->frameBuckets);
    geometry->CollectVisible(geometry->frameBuckets, geometry->visibleObjects);
    const int32_t frame = geometry->GetFrameCounter();
    graphics->Process(1);
    EXPECT_TRUE(geometry->postProcessManager.Render());
    graphics->Process(2);
    EXPECT_EQ(geometry->GetFrameCounter(), frame + 1);
    EXPECT_EQ(Drawn(id).draws, 1);
}

TEST_F(PostProcess, UnknownIdsAreRefusedWithTheirLine)
{
    ScopedFactory factory(MakeRecording);
    for (int32_t id : {1, 16, 0, -4, 128})
    {
        log.Clear();
        EXPECT_FALSE(geometry->postProcessManager.CreateEffect(id)) << id;
        // Comparing the whole log also shows that a refusal writes one line and no more.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"[EE] post process effect not found, id:" + std::to_string(id)});
    }
    EXPECT_EQ(geometry->postProcessManager.effects.GetCount(), 0u);
}

TEST_F(PostProcess, EffectsRenderInCreationOrderAndAFailedInitAddsNothing)
{
    ScopedFactory factory(MakeRecording);
    // Four requests leave three effects: 8 fails its Init, and the repeated 2 is accepted as a
    // second effect.
    for (int32_t id : {64, 2, 8, 2})
        geometry->postProcessManager.CreateEffect(id);
    ASSERT_EQ(geometry->postProcessManager.effects.GetCount(), 3u);
    RenderTrace().clear();
    graphics->Process(1);
    geometry->postProcessManager.Render();
    graphics->Process(2);
    // 64 comes before 2, so the order is that of creation and not of the ids.
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"effect 64", "effect 2", "effect 2"}));
    log.Clear();
    geometry->postProcessManager.Process_DeviceLost();
    // The log text must match letter for letter, including the spelling "complite".
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost",
                                                     "[WW] effect 64 lost", "[WW] effect 2 lost", "[WW] effect 2 lost",
                                                     "[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost complite"}));
    geometry->postProcessManager.Clear();
    EXPECT_EQ(geometry->postProcessManager.effects.GetCount(), 0u);
}

TEST_F(PostProcess, ASecondManagerLeavesTheInstanceAlone)
{
    ZP_PROSTPROCESS_MANAGER* first = PostProcessManagerInstance;
    ASSERT_EQ(first, &geometry->postProcessManager);
    {
        // Neither the constructor nor the destructor of a second manager may touch the
        // process-wide pointer. It goes back to null when the service that owns the first one is
        // destroyed.
        ZP_PROSTPROCESS_MANAGER second;
        EXPECT_EQ(PostProcessManagerInstance, first);
    }
    EXPECT_EQ(PostProcessManagerInstance, first);
    geometry.reset();
    EXPECT_EQ(PostProcessManagerInstance, nullptr);
}

TEST_F(PostProcess, DeviceLossReachesTheManagerThroughTheService)
{
    log.Clear();
    geometry->Process_DeviceLost();
    EXPECT_EQ(geometry->deviceLost, 1);
    // The opening and the closing line both contain this text, hence 2.
    EXPECT_EQ(log.Count("ZP_PROSTPROCESS_MANAGER::Process_DeviceLost"), 2u);
    const ZPUID id = MakeDrawn("a");
    graphics->Process(1);
    // While the device is lost the service's own frame step must not draw the object, though it
    // was made and would otherwise be in the scene.
    geometry->Process(4);
    graphics->Process(2);
    EXPECT_EQ(Drawn(id).draws, 0);
    geometry->Process_DeviceRestored();
    EXPECT_EQ(geometry->deviceLost, 0);
}

TEST_F(PostProcess, ADeviceResetReleasesAndRestoresTheKernelsGeometryService)
{
    auto* service = static_cast<ZP_GEOMETRY*>(kernel.GetService("ZP_GEOMETRY"));
    ASSERT_NE(service, nullptr);
    ASSERT_NE(Controls(), nullptr);
    log.Clear();
    // Direct3D gives this answer for a lost device that is ready to be reset, so the next frame
    // goes through the reset.
    Controls()->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    // The reset waits for the window's focus.
    const bool active = g_processFlags.windowActive;
    g_processFlags.windowActive = true;
    graphics->Process(1);
    graphics->Process(2);
    g_processFlags.windowActive = active;
    // The line end right after the name keeps the "complite" line out of this count.
    EXPECT_EQ(log.Count("[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost\r\n"), 1u) << log.Text();
    EXPECT_EQ(log.Count("[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost complite"), 1u);
    EXPECT_EQ(service->deviceLost, 0);
    kernel.ReleaseService("ZP_GEOMETRY");
    // The kernel's services end before the graphics service they hold
    // targets of, as at the end of a run.
    kernel.GetMel().Teardown();
}

// The service's frame target is a texture the graphics service registered in
// the kernel's id table; it resolves there before a device reset and after
// it, and the reset goes through with the service's targets given back.
TEST_F(PostProcess, TheFrameTargetResolvesBeforeAndAfterADeviceReset)
{
    ASSERT_NE(geometry->frameTexture, nullptr);
    EXPECT_NE(geometry->frameTexture->MainHandle().GetObject(), nullptr);
    ASSERT_NE(Controls(), nullptr);
    log.Clear();
    Controls()->InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    const bool active = g_processFlags.windowActive;
    g_processFlags.windowActive = true;
    graphics->Process(1);
    graphics->Process(2);
    g_processFlags.windowActive = active;
    // Shows that the reset really ran; otherwise the checks after it would only repeat those
    // before it.
    EXPECT_EQ(log.Count("[WW] ZP_GRAPHICS::ResetDevice - completed"), 1u) << log.Text();
    // The texture is read from the service again, not kept from before, because the targets are
    // given back for the reset.
    ASSERT_NE(geometry->frameTexture, nullptr);
    EXPECT_NE(geometry->frameTexture->MainHandle().GetObject(), nullptr);
}
