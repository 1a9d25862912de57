// The geometry service's frame targets and the passes beside the main scene on
// the null device: contours, the water reflection, the cloud shadow, the
// shadow-map pass, render to texture, the height field and device loss, with
// refused targets to show that every pushed target is popped again.

#include "objects/model/zp_go_mesh.h"
#include "geometry/render_test_support.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_shader_library.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

using namespace geometry_test;

namespace {

// Counts the pushes and pops of the render-target stack and refuses a push or
// a target when asked.
class CountingGraphics : public TraceGraphics
{
public:
    // A refused push returns before the base class is called, so neither the real stack nor depth
    // changes.
    bool SaveRenderTarget() override
    {
        if (refuseSave)
            return false;
        const bool done = TraceGraphics::SaveRenderTarget();
        // Only pushes that succeeded count, so a caller that pops after a failed push would show
        // up as an uneven depth.
        depth += done ? 1 : 0;
        return done;
    }
    // Takes one off depth for each pop that succeeded. A depth of 0 after a pass means that its
    // pushes and pops balance; a negative one means a pop too many.
    bool RestoreRenderTarget() override
    {
        const bool done = TraceGraphics::RestoreRenderTarget();
        depth -= done ? 1 : 0;
        return done;
    }
    bool SetRenderTarget(GENERAL_TEXTURE* texture, IDirect3DSurface9* depthSurface,
                         IDirect3DSurface9** colourOut) override
    {
        // The call is counted before the refusal is decided. With refuseTargetFrom = 1 the first
        // call passes, since 1 > 1 is false, and the second is refused, since 2 > 1. Later calls
        // are refused too until a test resets one of the two numbers.
        ++targetsAsked;
        if (refuseTargetFrom >= 0 && targetsAsked > refuseTargetFrom)
            return false;
        return TraceGraphics::SetRenderTarget(texture, depthSurface, colourOut);
    }
    bool refuseSave = false;
    // Targets after this many are refused; -1 for none.
    int32_t refuseTargetFrom = -1;
    // Includes the refused calls, so a test can refuse the very next one by copying this value
    // into refuseTargetFrom.
    int32_t targetsAsked = 0;
    // Pushes not yet popped; the tests expect 0 after every pass.
    int32_t depth = 0;
};

// Records what the shadow-map accessors answer while it is drawn.
class ShadowProbe : public DrawnObject
{
public:
    using DrawnObject::DrawnObject;
    // The draw goes to the base class in every pass, but the accessors are asked only during the
    // shadow-map pass. sawTexture stays set once it is true, so a single wrong answer among
    // several draws is still seen.
    void Render() override
    {
        DrawnObject::Render();
        if (g_geometry->IsRenderingShadowMap())
        {
            ++shadowDraws;
            sawTexture = sawTexture || g_geometry->GetShadowMapTexture() != nullptr;
        }
    }
    int32_t shadowDraws = 0;
    bool sawTexture = false;
};

// Starts graphics and the geometry service on the null device, with CountingGraphics in place of
// the plain graphics so that the tests can steer refusals and read the stack depth through gfx.
class FrameTargets : public RenderTest
{
protected:
    void SetUp() override
    {
        // Set before the service is constructed, because its shadow map takes its size from these.
        // Width and height differ so that a swap of the two would be noticed.
        kernel.SetIntVar("TXShadowMapFrame_X", 32);
        kernel.SetIntVar("TXShadowMapFrame_Y", 16);
        ASSERT_TRUE(SetD3DBackend("null"));
        // Texture handles are the kernel's ids; objects share its table here.
        g_objectRegistry = &kernel.GetObjectRegistry();
        auto counting = std::make_unique<CountingGraphics>();
        // The raw pointer is taken before the move; graphics owns the object from then on, and gfx
        // is valid only as long as graphics keeps it.
        gfx = counting.get();
        graphics = std::move(counting);
        {
            // The folder object lives for this block only, so graphics->Init runs under it and the
            // service is constructed after it has gone.
            WorkingFolder program(SourceDir() + "/data");
            ASSERT_TRUE(program.Ok());
            ASSERT_TRUE(graphics->Init());
        }
        // The global is set once the constructor has returned; ShadowProbe reaches the service
        // through it.
        geometry = std::make_unique<ZP_GEOMETRY>();
        g_geometry = geometry.get();
        SetCamera(Vector3(0.0f, 0.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f));
    }
    // Makes a visible probe and puts it in the scene. The fixture's owned list keeps it alive
    // while the service works with the raw pointer, and its name is what the trace shows, as in
    // "draw boat".
    ShadowProbe& MakeProbe(const char* objectName)
    {
        auto probe = std::make_unique<ShadowProbe>(geometry.get());
        ShadowProbe* raw = probe.get();
        owned.push_back(std::move(probe));
        ZPUID id;
        EXPECT_TRUE(geometry->CreateObjectByType(id, 54, objectName, raw));
        raw->dwflags |= GOFLAG_VISIBLE;
        geometry->AddObjectToScene(raw, 0);
        return *raw;
    }
    const float* Constant(int32_t id) { return graphics->GetStandardConstant(id); }
    // Returns the trace lines that start with the prefix, in their order. It is a prefix match, so
    // "begin contour" also finds "begin contour_blur".
    std::vector<std::string> Traced(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : RenderTrace())
            if (line.compare(0, std::strlen(prefix), prefix) == 0)
                out.push_back(line);
        return out;
    }
    CountingGraphics* gfx = nullptr;
};

bool Near(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// Multiplies p as a row vector, with the translation in row 3: m(3, 0) = 5 moves x by 5. There is
// no division by w, so it fits view matrices but not a perspective projection.
Vector3 Apply(const Matrix4& m, const Vector3& p)
{
    return Vector3(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
                   p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
                   p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2));
}

} // namespace

TEST_F(FrameTargets, ConstructionMakesTheTargetsTexturesAndPrograms)
{
    // Both start as null, so a call that fills in nothing fails the checks below.
    IDirect3DTexture9* colour = nullptr;
    IDirect3DSurface9* depth = nullptr;
    geometry->GetFrameTarget(colour, depth);
    EXPECT_NE(colour, nullptr);
    EXPECT_NE(depth, nullptr);
    ASSERT_NE(geometry->reflectionTexture, nullptr);
    ASSERT_NE(geometry->shadowMapTexture, nullptr);
    // The size set through the kernel variables in SetUp.
    EXPECT_EQ(geometry->shadowMapTexture->GetWidth(), 32u);
    EXPECT_EQ(geometry->shadowMapTexture->GetHeight(), 16u);
    EXPECT_NE(geometry->shadowMapDepth, nullptr);
    for (GENERAL_TEXTURE* t : {geometry->noClouds, geometry->noiseGradientBits, geometry->noisePermutation})
        EXPECT_NE(t, nullptr);
    for (ShaderProgram* p : {geometry->hexmapShadowShader, geometry->shadowCreateShader,
                             geometry->shadowCreateAlphaShader, geometry->shadowPostShader,
                             geometry->shadowProjPostShader, geometry->reflectEnvVertexShader,
                             geometry->reflectEnvPixelShader, geometry->contourBlurShader,
                             geometry->contourDrawShader, geometry->contourMaskShader,
                             geometry->waterReflectionDebugShader})
    {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->HasShader()) << p->GetName().GetText();
    }
    // A register or technique that was not found is negative; the test without the contour file
    // sees -1 here.
    EXPECT_GE(geometry->contourOffsetsConstant, 0);
    for (int32_t id : {geometry->techReflectEnvironment, geometry->techSeparateAlpha, geometry->techHexmapBlending,
                       geometry->techContour, geometry->techContourBlur, geometry->techContourDraw,
                       geometry->techContourFillStencil, geometry->techContourCheckStencil})
        EXPECT_GE(id, 0);
    // The argument chooses between the two programs made at construction.
    EXPECT_EQ(geometry->GetShadowCreateShader(true), geometry->shadowCreateAlphaShader);
    EXPECT_EQ(geometry->GetShadowCreateShader(false), geometry->shadowCreateShader);
    // Every sample file the service asks for is there.
    for (const char* missing : {"error create", "texture not found", "xshader not found"})
        EXPECT_FALSE(log.Contains(missing)) << log.Text();
}

TEST_F(FrameTargets, ContourAlphaIsCutByTheSettingAndTheObjectsAlpha)
{
    struct
    {
        // The queued alpha is the colour's alpha x 0.6 x the object's alpha held between 0 and 1.
        // For 0x1A that is 26 x 0.6 = 15.6, and for 0x1D it is 29 x 0.6 = 17.4.
        uint32_t colour;
        float objectAlpha;
        int32_t queuedAlpha; // -1: dropped
    } cases[] = {
        {0x1AFF0000u, 1.0f, -1},   // 15.6 rounds to 16: at most 16 is dropped
        {0x1DFF0000u, 1.0f, 17},   // 17.4 rounds to 17
        {0xFF00FF00u, 1.0f, 153},  // 255 x 0.6
        {0xFF00FF00u, 3.0f, 153},  // an alpha of 1 or more counts as 1
        {0xFF00FF00u, 0.5f, 76},   // 76.5: ties go to the even number
        {0xFF00FF00u, -2.0f, -1},  // below 0 is cut to 0
        {0x00FFFFFFu, 1.0f, -1},
    };
    for (const auto& c : cases)
    {
        // Each case has a probe of its own, so an alpha set by one case cannot reach the next.
        ShadowProbe& probe = MakeProbe("outlined");
        probe.SetAlpha(c.objectAlpha, false);
        geometry->AddContour(probe.uid, c.colour);
        if (c.queuedAlpha < 0)
            EXPECT_EQ(geometry->contourList.GetCount(), 0u) << std::hex << c.colour;
        else
        {
            ASSERT_EQ(geometry->contourList.GetCount(), 1u) << std::hex << c.colour;
            // Only the top byte changes: 0xFF00FF00 with a queued alpha of 153 becomes 0x9900FF00.
            EXPECT_EQ(geometry->contourList[0].colour, (c.colour & 0x00FFFFFFu) | (uint32_t(c.queuedAlpha) << 24));
            EXPECT_EQ(geometry->contourList[0].object, probe.uid);
        }
        // Emptied so that the next case again expects either no entry or exactly one.
        geometry->ClearContours();
    }
    // A stale id queues nothing.
    ZPUID stale = MakeProbe("gone").uid;
    // The id was taken before the object was deleted. The colour has full alpha, so the entry is
    // dropped for its missing object and not for being too faint.
    geometry->DeleteObject(stale);
    geometry->AddContour(stale, 0xFFFFFFFFu);
    EXPECT_EQ(geometry->contourList.GetCount(), 0u);
}

TEST_F(FrameTargets, AnObjectPartlyBehindTheCameraOutlinesTheWholeScreen)
{
    // Seen from z = -10 the whole box lies in front of the camera, so its rectangle ends inside
    // the screen on the left and right.
    const ZPUID crate = MakeMesh("box", "crate");
    RECT screen, rect;
    graphics->GetScreenRect(screen);
    ASSERT_TRUE(geometry->GetObjectScreenRect(crate, rect));
    EXPECT_GT(rect.left, screen.left);
    EXPECT_LT(rect.right, screen.right);
    // The eye inside the box: corners lie behind it.
    SetCamera(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 10.0f));
    // Corners behind the eye have no usable projection, so the call still succeeds and answers
    // with the full screen.
    ASSERT_TRUE(geometry->GetObjectScreenRect(crate, rect));
    EXPECT_EQ(std::memcmp(&rect, &screen, sizeof rect), 0);
}

TEST_F(FrameTargets, TheStencilSettingChoosesTwoPassesOrOne)
{
    const ZPUID crate = MakeMesh("box", "crate");
    for (int32_t stencil : {1, 0})
    {
        SetSetting("ContourDrawStencil", stencil);
        // The object's alpha scales the contour's. At 1 the entry is queued with 153, well above
        // the limit of 16 at which it would be dropped.
        static_cast<ZPIGObject*>(ZPIGObject::FromUid(crate))->SetAlpha(1.0f, false);
        geometry->AddContour(crate, 0xFFFF8000u);
        // Cleared just before the frame so that the trace holds this round's techniques alone.
        RenderTrace().clear();
        graphics->traceTechniques = true;
        Frame();
        graphics->traceTechniques = false;
        const std::vector<std::string> begun = Traced("begin contour");
        const std::vector<std::string> expected =
            stencil ? std::vector<std::string>{"begin contour", "begin contour_blur", "begin contour_draw",
                                               "begin contour_fill_stencil", "begin contour_check_stencil"}
                    : std::vector<std::string>{"begin contour", "begin contour_blur", "begin contour_draw"};
        EXPECT_EQ(begun, expected) << stencil;
        // The frame uses up the queue, which is why each round adds its contour again.
        EXPECT_EQ(geometry->contourList.GetCount(), 0u);
        EXPECT_EQ(gfx->depth, 0);
        EXPECT_EQ(geometry->drawingContour, 0);
    }
    // vgColor is the colour with its cut alpha (255 x 0.6 = 153).
    const float* colour = Constant(65);
    ASSERT_NE(colour, nullptr);
    // The colour 0xFFFF8000 is stored alpha first but arrives as red, green, blue, alpha: 0xFF
    // gives 1, 0x80 gives 128 / 255 and 0x00 gives 0.
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 153.0f / 255.0f);
}

TEST_F(FrameTargets, TheReflectionTextureExistsOnlyWhileTheReflectionIsActive)
{
    // The texture was already made at construction; the accessor hides it while the flag is 0.
    EXPECT_EQ(geometry->GetReflectionTexture(), nullptr);
    geometry->reflectionActive = 1;
    EXPECT_NE(geometry->GetReflectionTexture(), nullptr);
    geometry->reflectionActive = 0;
    EXPECT_EQ(geometry->GetReflectionTexture(), nullptr);
}

TEST_F(FrameTargets, TheMirroredViewSeesTheMirroredWorldAsTheCameraSeesTheWorld)
{
    struct
    {
        Vector3 eye, target;
        float height;
    } cases[] = {
        {Vector3(0.0f, 5.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f), 0.0f},
        {Vector3(3.0f, 8.0f, 2.0f), Vector3(-1.0f, 1.0f, 7.0f), 1.5f},
        {Vector3(-4.0f, 2.0f, 1.0f), Vector3(5.0f, -3.0f, -2.0f), -2.0f},
    };
    const Vector3 points[] = {Vector3(1.0f, 2.0f, 3.0f), Vector3(-5.0f, 0.5f, 4.0f), Vector3(0.0f, -7.0f, 9.0f)};
    for (const auto& c : cases)
    {
        SetCamera(c.eye, c.target);
        // Written straight into the field, so the view can be built without running a frame.
        geometry->waterHeight = c.height;
        Matrix4 mirrored;
        geometry->BuildReflectionView(mirrored);
        const Matrix4& view = graphics->GetViewMatrix();
        for (const Vector3& p : points)
        {
            // Reflection in the plane y = h takes y to 2h - y; with h = 1.5 a point at y = 2 goes
            // to y = 1. The mirrored view must place that image where the camera's view places the
            // point itself.
            const Vector3 reflected(p.x, 2.0f * c.height - p.y, p.z);
            EXPECT_TRUE(Near(Apply(mirrored, reflected), Apply(view, p)));
        }
    }
}

TEST_F(FrameTargets, TheWaterReflectionClipsAtTheWaterAndPutsTheCameraBack)
{
    MakeProbe("boat");
    SetSetting("RealWaterReflection", 1);
    // These two are requests. The frame takes them up, and reflectionActive shows afterwards that
    // it did.
    geometry->reflectionWanted = 1;
    geometry->waterHeightRequest = 2.0f;
    // A copy and not a reference, since it is compared with the matrix that stands after the
    // frame.
    const Matrix4 view = graphics->GetViewMatrix();
    RenderTrace().clear();
    Frame();
    EXPECT_EQ(geometry->reflectionActive, 1);
    const std::vector<std::string>& trace = RenderTrace();
    // The mirrored scene is drawn between the clip plane and its removal.
    const auto on = std::find(trace.begin(), trace.end(), "clip on");
    ASSERT_NE(on, trace.end());
    ASSERT_NE(on + 1, trace.end());
    // The last number is the requested water height.
    EXPECT_EQ(*(on + 1), "clip 1 1 2.00");
    const auto off = std::find(on, trace.end(), "clip off");
    ASSERT_NE(off, trace.end());
    // The search stops at "clip off", so the boat's draw in the main scene cannot stand in for the
    // one in the reflection.
    EXPECT_NE(std::find(on, off, "draw boat"), off);
    EXPECT_EQ(std::memcmp(graphics->GetViewMatrix().m, view.m, sizeof view.m), 0);
    EXPECT_EQ(gfx->depth, 0);
    EXPECT_EQ(geometry->renderingReflection, 0);
}

TEST_F(FrameTargets, TheCloudShadowFallsBackToTheNoCloudsTextureAndStageEightBindsNothing)
{
    EXPECT_NE(geometry->GetCloudShadowTexture(), nullptr);
    EXPECT_EQ(geometry->GetCloudShadowTexture(),
              static_cast<IDirect3DTexture9*>(geometry->noClouds->GetD3DTexture()));
    // Eight different values, so that swapped planes or components would show.
    const float p0[4] = {1.0f, 2.0f, 3.0f, 4.0f}, p1[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    geometry->SetCloudShadow(nullptr, p0, p1);
    float q0[4], q1[4];
    geometry->GetCloudShadowPlanes(q0, q1);
    EXPECT_EQ(std::memcmp(q0, p0, sizeof q0), 0);
    EXPECT_EQ(std::memcmp(q1, p1, sizeof q1), 0);
    IDirect3DDevice9* device = graphics->GetDevice();
    // Emptied first, so that any texture found afterwards was bound by ApplyCloudShadow.
    for (uint32_t stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    // Stage 8 lies past the eight stages checked here. The shader constants are still set, but
    // none of those stages receives a texture.
    geometry->ApplyCloudShadow(8);
    // The planes reach the shader with their fourth component negated, 4 becoming -4, while
    // GetCloudShadowPlanes returns them as they were given.
    EXPECT_EQ(std::vector<float>(Constant(99), Constant(99) + 4), (std::vector<float>{1.0f, 2.0f, 3.0f, -4.0f}));
    EXPECT_EQ(std::vector<float>(Constant(100), Constant(100) + 4), (std::vector<float>{5.0f, 6.0f, 7.0f, -8.0f}));
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        IDirect3DBaseTexture9* bound = nullptr;
        device->GetTexture(stage, &bound);
        EXPECT_EQ(bound, nullptr) << stage;
        // GetTexture adds a reference to what it returns, so the test has to give it back.
        if (bound)
            bound->Release();
    }
    geometry->ApplyCloudShadow(3);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(3, &bound);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture9*>(geometry->GetCloudShadowTexture()), bound);
    if (bound)
        bound->Release();
    // A texture of its own is held by reference and replaced.
    GENERAL_TEXTURE* clouds = graphics->CreateTexture(4, 8, 8, 1, true, false, false, false);
    ASSERT_NE(clouds, nullptr);
    geometry->SetCloudShadow(clouds, p0, p1);
    // The test gives up its own reference. The use of clouds in the next line is valid only
    // because the service holds one, and the pointer must not be used after the service drops it.
    clouds->Release();
    EXPECT_EQ(geometry->GetCloudShadowTexture(), static_cast<IDirect3DTexture9*>(clouds->GetD3DTexture()));
    geometry->SetCloudShadow(nullptr, p0, p1);
    EXPECT_EQ(geometry->cloudShadowTexture, nullptr);
}

TEST_F(FrameTargets, TheShadowMapPassByItsSwitches)
{
    ShadowProbe& probe = MakeProbe("caster");
    probe.dwflags |= 1u << 20; // casts a shadow
    // Kept to show that the pass, which draws into a much smaller map, puts the viewport back.
    const RECT viewport = graphics->GetViewport();
    // Shadow camera off: cleared, nothing drawn.
    ASSERT_FALSE(geometry->frameSwitches & FRAME_SHADOW_CAMERA);
    Frame();
    EXPECT_EQ(probe.draws, 1);
    // With the camera off the pass still counts as a success, though the caster is not drawn.
    EXPECT_TRUE(geometry->RenderShadowMap());
    EXPECT_EQ(probe.shadowDraws, 0);
    EXPECT_EQ(gfx->depth, 0);
    // Camera on: the caster is drawn and never sees the map it draws into.
    geometry->SetShadowCamera(Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_EQ(probe.shadowDraws, 1);
    // While the map is the target the accessor answers null; otherwise the caster could read the
    // texture it is being drawn into. Once the pass is over the texture is available again.
    EXPECT_FALSE(probe.sawTexture);
    EXPECT_NE(geometry->GetShadowMapTexture(), nullptr);
    EXPECT_EQ(geometry->renderingShadowMap, 0);
    EXPECT_EQ(graphics->GetViewport().right, viewport.right);
    // Map disabled: cleared only, the viewport untouched.
    geometry->SetShadowMapEnabled(false);
    // The difference shows that a disabled map asks for exactly one target, the one it clears.
    const int32_t asked = gfx->targetsAsked;
    EXPECT_TRUE(geometry->RenderShadowMap());
    EXPECT_EQ(gfx->targetsAsked, asked + 1);
    EXPECT_EQ(probe.shadowDraws, 1);
    EXPECT_EQ(gfx->depth, 0);
    // Refusals: false, and the stack as it was.
    geometry->SetShadowMapEnabled(true);
    // Refuses the very next call: the count rises to n + 1, which is greater than n.
    gfx->refuseTargetFrom = gfx->targetsAsked;
    EXPECT_FALSE(geometry->RenderShadowMap());
    EXPECT_EQ(gfx->depth, 0);
    gfx->refuseTargetFrom = -1;
    // Here the push itself fails, so the pass has to give up without popping anything.
    gfx->refuseSave = true;
    EXPECT_FALSE(geometry->RenderShadowMap());
    gfx->refuseSave = false;
    // Still the one draw from the frame with the camera on; neither the disabled pass nor the
    // refused ones drew the caster.
    EXPECT_EQ(probe.shadowDraws, 1);
}

TEST_F(FrameTargets, TexelOffsetsFollowTheMapAndVanishWhileItIsDrawn)
{
    float out[12];
    geometry->GetShadowMapTexelOffsets(out);
    // The map size from SetUp. For instance 1 / h is 0.0625, 0.5 / w is 0.015625 and 1.5 / h is
    // 0.09375; the unequal sides show which entries belong to the width and which to the height.
    const float w = 32.0f, h = 16.0f;
    const float expected[12] = {w,        h,        1 / h,    1 / w,    0.5f / w, 0.5f / h,
                                0.5f / h, 1.5f / w, 0.5f / w, 1.5f / h, 1.5f / h, 1.5f / w};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    // Set by hand to stand for a running pass, and put back at the end of the test.
    geometry->renderingShadowMap = 1;
    geometry->GetShadowMapTexelOffsets(out);
    for (float f : out)
        EXPECT_EQ(f, 0.0f);
    geometry->renderingShadowMap = 0;
}

TEST_F(FrameTargets, TheFrustumSizeResetsTheDepthRangeAndTheViewProjectionIsRebuiltWhenDirty)
{
    HeightFieldRequest request;
    request.eye = Vector3(0.0f, 30.0f, 0.0f);
    request.target = Vector3(0.0f, 0.0f, 0.0f);
    // The eye is 30 above its target and the depth offset is 5, so the range left is 30 - 5 = 25.
    request.areaWidth = request.areaHeight = 10.0f;
    request.depthOffset = 5.0f;
    request.width = request.height = 4;
    float* values = geometry->RenderHeightField(&request);
    ASSERT_NE(values, nullptr);
    // The buffer belongs to the caller, who frees it with MemFree.
    MemFree(values);
    float offset = 0.0f, range = 0.0f;
    geometry->GetShadowDepthRange(offset, range);
    EXPECT_FLOAT_EQ(offset, 5.0f);
    EXPECT_FLOAT_EQ(range, 25.0f);
    EXPECT_EQ(gfx->depth, 0);
    // Replaces the offset and range left by the height field, 5 and 25, with 0 and 100.
    geometry->SetShadowFrustumSize(8.0f, 4.0f, 50.0f);
    geometry->GetShadowDepthRange(offset, range);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(range, 100.0f);
    // Moving the camera makes the stored matrix out of date. GetShadowViewProjection rebuilds it
    // when asked and clears the dirty flag.
    geometry->SetShadowCamera(Vector3(0.0f, 10.0f, -1.0f), Vector3(0.0f, 0.0f, 0.0f));
    const Matrix4 m = geometry->GetShadowViewProjection();
    EXPECT_FALSE(geometry->frameSwitches & FRAME_SHADOW_DIRTY);
    // transpose(view x projection): the shadow target maps to the centre at
    // depth (distance / 100).
    Matrix4 view;
    geometry->BuildShadowView(view);
    const Vector3 target = Apply(view, Vector3());
    // The matrix is transposed, so its translation is in column 3. The target is the origin, which
    // leaves only those translation entries: x is 0 and z is the distance sqrt(101), about 10.05,
    // divided by 100.
    const float x = m(0, 0) * 0.0f + m(0, 3), z = m(2, 3);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(z, target.z / 100.0f, 1e-5f);
    // A frustum 8 wide scales x by 2 / 8 = 0.25.
    EXPECT_NEAR(m(0, 0), 2.0f / 8.0f * view(0, 0), 1e-5f);
}

TEST_F(FrameTargets, RefusedTargetsAreSkippedAndEveryPushIsPopped)
{
    const ZPUID crate = MakeMesh("box", "crate");
    HeightFieldRequest request;
    request.eye = Vector3(0.0f, 30.0f, 0.0f);
    request.areaWidth = request.areaHeight = 10.0f;
    request.width = request.height = 4;
    // A request with no width and a null request both answer null.
    HeightFieldRequest empty = request;
    empty.width = 0;
    EXPECT_EQ(geometry->RenderHeightField(&empty), nullptr);
    EXPECT_EQ(geometry->RenderHeightField(nullptr), nullptr);
    for (int32_t from : {0, 1, 2})
    {
        // The count starts again each round and is shared by the calls below, so a different
        // target is refused each time. With 0 the height field gets none; with 1 or 2 it gets its
        // target and a later call meets the refusal.
        gfx->targetsAsked = 0;
        gfx->refuseTargetFrom = from;
        EXPECT_EQ(geometry->RenderHeightField(&request) != nullptr, from > 0) << from;
        geometry->SetRenderToTexture(true, false);
        geometry->waterHeight = 0.0f;
        geometry->RenderWaterReflection();
        static_cast<ZPIGObject*>(ZPIGObject::FromUid(crate))->SetAlpha(1.0f, false);
        // Called directly, past the queue and its alpha limit, so the contour is drawn in every
        // round.
        geometry->DrawContour(ContourEntry{crate, 0xFFFFFFFFu});
        EXPECT_EQ(gfx->depth, 0) << from;
        // The flags must be cleared on the refused paths too, or later draws would be taken for
        // part of a contour or a reflection.
        EXPECT_EQ(geometry->drawingContour, 0);
        EXPECT_EQ(geometry->renderingReflection, 0);
    }
    gfx->refuseTargetFrom = -1;
    gfx->refuseSave = true;
    geometry->SetRenderToTexture(true, true);
    // The switch is recorded even though the picture could not be drawn.
    EXPECT_EQ(geometry->renderPictureShown, 1);
    EXPECT_EQ(geometry->RenderHeightField(&request), nullptr);
    gfx->refuseSave = false;
    // Ending render to texture drops the texture even though earlier attempts were refused.
    geometry->SetRenderToTexture(false, false);
    EXPECT_EQ(geometry->rttTexture, nullptr);
    EXPECT_EQ(gfx->depth, 0);
}

TEST_F(FrameTargets, DeviceLossReleasesOnceAndTheRestoreMakesEverythingAgain)
{
    // The service's own lines, without those of a glow effect that is made
    // only where the effects' maker is linked.
    geometry->postProcessManager.Clear();
    log.Clear();
    // Without a loss before it a restore does nothing, and so it logs nothing.
    geometry->Process_DeviceRestored();
    EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
    geometry->Process_DeviceLost();
    // The second loss must change nothing; the expected log below has the lines of a single one.
    geometry->Process_DeviceLost();
    EXPECT_EQ(geometry->frameTexture, nullptr);
    EXPECT_EQ(geometry->frameDepth, nullptr);
    EXPECT_EQ(geometry->reflectionTexture, nullptr);
    EXPECT_EQ(geometry->shadowMapTexture, nullptr);
    EXPECT_EQ(geometry->shadowMapDepth, nullptr);
    // The program object outlives the loss. After the restore the same pointer is expected, so
    // code that holds it need not fetch it again.
    ShaderProgram* kept = geometry->contourBlurShader;
    geometry->Process_DeviceRestored();
    // The meshes go first, then the post-processing (whose effects are
    // drawn from the meshes' targets).
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[WW] ZP_GEOMETRY::Process_DeviceLost",
                                                     "[WW] ZP_MESH_MANAGER::Process_DeviceLost...",
                                                     "[WW] Mesh Manager Device Lost Ok",
                                                     "[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost",
                                                     "[WW] ZP_PROSTPROCESS_MANAGER::Process_DeviceLost complite",
                                                     "[WW] ZP_GEOMETRY::Process_DeviceLost complite",
                                                     "[WW] ZP_GEOMETRY::Process_DeviceRestored",
                                                     "[WW] ZP_MESH_MANAGER::Process_DeviceRestored...",
                                                     "[WW] Mesh Manager Device Restored Ok",
                                                     "[WW] ZP_GEOMETRY::Process_DeviceRestored - complite"}));
    EXPECT_NE(geometry->frameTexture, nullptr);
    EXPECT_NE(geometry->shadowMapDepth, nullptr);
    EXPECT_EQ(geometry->contourBlurShader, kept);
    EXPECT_GE(geometry->techContourDraw, 0);
}

TEST_F(FrameTargets, TheFrozenScenePictureIsTheBackTextureWhileItLives)
{
    // There is no back texture until the scene is first frozen.
    EXPECT_EQ(geometry->GetBackTexture(), nullptr);
    geometry->SetRenderToTexture(true, false);
    GENERAL_TEXTURE* picture = geometry->GetBackTexture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 256u);
    EXPECT_EQ(picture->GetHeight(), 256u);
    // A second freeze makes a new picture; a device loss and an unfreeze end it.
    geometry->SetRenderToTexture(true, true);
    EXPECT_NE(geometry->GetBackTexture(), nullptr);
    // The picture goes with the device and is not there again until the next freeze.
    geometry->Process_DeviceLost();
    EXPECT_EQ(geometry->GetBackTexture(), nullptr);
    geometry->Process_DeviceRestored();
    // Asks for a picture again, so that the unfreeze after it has one to end.
    geometry->SetRenderToTexture(true, false);
    geometry->SetRenderToTexture(false, false);
    EXPECT_EQ(geometry->GetBackTexture(), nullptr);
}

TEST_F(FrameTargets, DeviceLossSwitchesOffEveryDeviceLightSlot)
{
    IDirect3DDevice9* device = graphics->GetDevice();
    ASSERT_NE(device, nullptr);
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    // The device may report a very large number of lights, so at most 16 slots are looked at.
    const DWORD slots = std::min<DWORD>(caps.MaxActiveLights, 16);
    // With a single slot the test could not show that more than the first is switched off.
    ASSERT_GT(slots, 1u);
    for (DWORD slot = 0; slot < slots; ++slot)
        device->LightEnable(slot, TRUE);
    geometry->Process_DeviceLost();
    for (DWORD slot = 0; slot < slots; ++slot)
    {
        // Starts as TRUE, so a call that writes nothing fails the check.
        BOOL on = TRUE;
        device->GetLightEnable(slot, &on);
        EXPECT_FALSE(on) << slot;
    }
    geometry->Process_DeviceRestored();
}

TEST_F(FrameTargets, AMeshPartIsDrawnOnceWithItsWorldAndTechnique)
{
    const ZPUID crate = MakeMesh("box", "crate");
    auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(crate));
    ASSERT_NE(mesh, nullptr);
    int32_t pair[2];
    // Fills in the two numbers that name a part: the first for the mesh, the second for the part
    // within it.
    mesh->GetMeshRef(pair);
    ZPMeshPart* part = geometry->GetMeshPartObject(pair);
    ASSERT_NE(part, nullptr);
    // Gives access to drawCount. The cast is unchecked and relies on the "box" mesh being made of
    // built-in parts.
    auto* builtIn = static_cast<BuiltInMeshPart*>(part);
    Matrix4 world;
    // Translation is in row 3, so this moves the part by 5 along x.
    world(3, 0) = 5.0f;
    const int32_t fog = graphics->FindTechnique("fog");
    // A named technique and -1, which names none, must each lead to exactly one draw.
    for (int32_t technique : {fog, -1})
    {
        const uint32_t draws = builtIn->drawCount;
        geometry->DrawMeshPart(pair, world, 0, technique, nullptr);
        EXPECT_EQ(builtIn->drawCount, draws + 1);
        EXPECT_EQ(graphics->GetWorldMatrix()(3, 0), 5.0f);
    }
    // The mesh is right but it has no part 99, so the call must return without drawing.
    const int32_t missing[2] = {pair[0], 99};
    const uint32_t draws = builtIn->drawCount;
    geometry->DrawMeshPart(missing, world, 0, -1, nullptr);
    EXPECT_EQ(builtIn->drawCount, draws);
}

TEST_F(FrameTargets, TheViewportRectIsTheScreenWhileTheScreenIsUsed)
{
    RECT screen, out;
    graphics->GetScreenRect(screen);
    const RECT own = {4, 8, 20, 30};
    // Different from the screen on all sides, so the two answers cannot be confused.
    geometry->SetViewportRect(&own);
    geometry->GetViewportRect(out);
    EXPECT_EQ(std::memcmp(&out, &own, sizeof out), 0);
    geometry->SetViewportRect(nullptr);
    // Written past the setter, so the field holds a rectangle that differs from the screen. The
    // accessor must still answer with the screen, because the null call chose it.
    geometry->viewportRect = own;
    geometry->GetViewportRect(out);
    EXPECT_EQ(std::memcmp(&out, &screen, sizeof out), 0);
}

namespace {

// The sample program folder without the contour shader file.
class MissingContour : public RenderTest
{
protected:
    // Works on a copy of the data folder, because a file is removed from it and the samples must
    // stay whole for the other tests.
    void SetUp() override
    {
        std::error_code error;
        std::filesystem::copy(SourceDir() + "/data", folder.Path(), std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        // remove answers false when there was no such file, so a shader that has moved stops the
        // test here instead of leaving it with nothing to prove.
        ASSERT_TRUE(std::filesystem::remove(folder.Path() + "/System/shaders/Contour.fx"));
        ASSERT_TRUE(SetD3DBackend("null"));
        g_objectRegistry = &kernel.GetObjectRegistry();
        graphics = std::make_unique<TraceGraphics>();
        // Lives to the end of SetUp, so both graphics->Init and the service's constructor run in
        // the copied folder.
        WorkingFolder program(folder.Path());
        ASSERT_TRUE(program.Ok());
        ASSERT_TRUE(graphics->Init());
        geometry = std::make_unique<ZP_GEOMETRY>();
        g_geometry = geometry.get();
    }
    // The order of these members matters: ownFiles is built from the folder's path and useOwnFiles
    // points to ownFiles. They are destroyed in reverse, so the folder outlasts both.
    TempDir folder;
    ZP_IO_SERVICE ownFiles{folder.Path().c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useOwnFiles{g_ioService, &ownFiles};
};

} // namespace

TEST_F(MissingContour, GivesThreeProgramsWithoutDeviceShaders)
{
    for (ShaderProgram* p : {geometry->contourBlurShader, geometry->contourDrawShader, geometry->contourMaskShader})
    {
        // The program objects exist even when their source does not, so callers get a program
        // without a shader and not a null pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->HasShader());
    }
    EXPECT_EQ(geometry->contourOffsetsConstant, graphics->GetShaderConstantRegister(geometry->contourBlurShader,
                                                                                    "vOffsets"));
    // A program without a shader has no registers, and -1 stands for a constant that was not
    // found.
    EXPECT_EQ(geometry->contourOffsetsConstant, -1);
    // The loss of one shader file leaves the programs from the others usable.
    EXPECT_TRUE(geometry->shadowCreateShader->HasShader());
}
