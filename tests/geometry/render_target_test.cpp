// Rendering objects and mesh parts into a texture, the fill mode, the
// shadow-lookup constants and the viewport rectangle, on the null device.

#include "geometry/render_test_support.h"

#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_globals.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>
#include <cstring>

using namespace geometry_test;

namespace {

// Records the camera and viewport it is drawn with.
class CameraProbe : public DrawnObject
{
public:
    using DrawnObject::DrawnObject;
    // The camera and viewport are read during the draw, because the render-to-texture call puts
    // the old ones back before it returns.
    void Render() override
    {
        DrawnObject::Render();
        g_graphics->GetCameraPosition(&eye, &target, &up);
        viewport = g_graphics->GetViewport();
    }
    Vector3 eye, target, up;
    RECT viewport = {0, 0, 0, 0};
};

// Refuses to take a further render target when asked.
class RefusingGraphics : public TraceGraphics
{
public:
    // The request is counted before it may be refused, so targetsAsked stays 0 only if nobody
    // asked at all.
    bool SetRenderTarget(GENERAL_TEXTURE* texture, IDirect3DSurface9* depth, IDirect3DSurface9** colourOut) override
    {
        ++targetsAsked;
        return refuseTarget ? false : TraceGraphics::SetRenderTarget(texture, depth, colourOut);
    }
    bool SaveRenderTarget() override { return refuseSave ? false : TraceGraphics::SaveRenderTarget(); }
    bool refuseTarget = false;
    bool refuseSave = false;
    int32_t targetsAsked = 0;
};

// Compares the bits, not the values within a tolerance: a matrix worked out again with a rounding
// difference would not count as restored.
bool IdenticalMatrix(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

class RenderTarget : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetD3DBackend("null"));
        // Texture handles are the kernel's ids; objects share its table here.
        g_objectRegistry = &kernel.GetObjectRegistry();
        auto refusing = std::make_unique<RefusingGraphics>();
        // The graphics pointer is held as its base type, so gfx keeps the derived one through
        // which the tests switch the refusals on. It owns nothing.
        gfx = refusing.get();
        graphics = std::move(refusing);
        {
            WorkingFolder program(SourceDir() + "/data");
            ASSERT_TRUE(program.Ok());
            ASSERT_TRUE(graphics->Init());
        }
        geometry = std::make_unique<ZP_GEOMETRY>();
        g_geometry = geometry.get();
        SetCamera(Vector3(0.0f, 2.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f));
        // The unequal sides, 32 by 16, let the viewport checks tell width from height.
        texture = graphics->CreateTexture(4, 32, 16, 1, true, false, false, false);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetD3DTexture(), nullptr);
    }
    // gtest calls this even when SetUp stopped early, so the texture may still be null. It runs
    // before the fixture's members are destroyed, while the graphics object still exists.
    void TearDown() override
    {
        if (texture)
            texture->Release();
    }
    // The fixture owns the probe through its owned list, and the reference stays valid until the
    // fixture goes. The visible flag is set by hand on the finished object.
    CameraProbe& MakeProbe(const char* objectName)
    {
        auto probe = std::make_unique<CameraProbe>(geometry.get());
        CameraProbe* raw = probe.get();
        owned.push_back(std::move(probe));
        ZPUID id;
        EXPECT_TRUE(geometry->CreateObjectByType(id, 54, objectName, raw));
        raw->dwflags |= GOFLAG_VISIBLE;
        return *raw;
    }
    // What a render-to-texture call must leave as it found it.
    struct State
    {
        Matrix4 view, projection, world;
        Vector3 eye, target, up;
        RECT viewport;
        int32_t nesting;
    };
    // Takes copies, so a later change to the graphics state does not reach a State already taken.
    State Now()
    {
        State s;
        s.view = graphics->GetViewMatrix();
        s.projection = graphics->GetProjectionMatrix();
        s.world = graphics->GetWorldMatrix();
        graphics->GetCameraPosition(&s.eye, &s.target, &s.up);
        s.viewport = graphics->GetViewport();
        s.nesting = graphics->GetSceneNesting();
        return s;
    }
    void ExpectSame(const State& a, const State& b)
    {
        EXPECT_TRUE(IdenticalMatrix(a.view, b.view));
        EXPECT_TRUE(IdenticalMatrix(a.projection, b.projection));
        EXPECT_TRUE(IdenticalMatrix(a.world, b.world));
        EXPECT_EQ(a.eye, b.eye);
        EXPECT_EQ(a.target, b.target);
        EXPECT_EQ(a.up, b.up);
        EXPECT_EQ(a.viewport.left, b.viewport.left);
        EXPECT_EQ(a.viewport.right, b.viewport.right);
        EXPECT_EQ(a.viewport.bottom, b.viewport.bottom);
        EXPECT_EQ(a.nesting, b.nesting);
    }
    // Surfaces the device holds now (render targets and depth surfaces).
    RefusingGraphics* gfx = nullptr;
    // Created in SetUp and released once in TearDown; the tests only lend it to the calls.
    GENERAL_TEXTURE* texture = nullptr;
};

TEST_F(RenderTarget, ObjectsAreDrawnWithTheirOwnCameraAndEverythingIsPutBack)
{
    CameraProbe& probe = MakeProbe("probe");
    CDynamicArray<ZPUID> ids;
    ids.Add(probe.uid);
    struct
    {
        Vector3 eye, at, up;
    } cases[] = {
        {Vector3(0.0f, 5.0f, -5.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)},
        // Straight down: the up vector is the z axis.
        {Vector3(1.0f, 5.0f, 1.0f), Vector3(1.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)},
        {Vector3(2.0f, -3.0f, 2.0f), Vector3(2.0f, 4.0f, 2.0f), Vector3(0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        // The state and the draw count are taken afresh each round, so each case is judged on its
        // own.
        const State before = Now();
        const int32_t draws = probe.draws;
        ASSERT_TRUE(geometry->RenderObjectToTarget(ids, texture, c.eye, c.at, -1, nullptr, 0, 0xFF102030u));
        EXPECT_EQ(probe.draws, draws + 1);
        EXPECT_EQ(probe.eye, c.eye);
        // The up vector is not passed in; the call picks it from the viewing direction. Looking
        // along the y axis, in either sense, a y up vector would be parallel to the view and span
        // no camera basis, so z is used.
        EXPECT_EQ(probe.up, c.up);
        // The viewport covers the texture during the draw, not the screen.
        EXPECT_EQ(probe.viewport.right, 32);
        EXPECT_EQ(probe.viewport.bottom, 16);
        ExpectSame(before, Now());
    }
    // An orthographic view draws the same way.
    const Vector3 size(4.0f, 2.0f, 10.0f);
    ASSERT_TRUE(geometry->RenderObjectToTarget(ids, texture, Vector3(0.0f, 0.0f, -5.0f), Vector3(), -1, &size, 0, 0));
    // Three draws come from the cases above and one from the orthographic call.
    EXPECT_EQ(probe.draws, 4);
}

TEST_F(RenderTarget, AFailedDepthSurfaceOrTargetReportsFalseAndRestoresEverything)
{
    CameraProbe& probe = MakeProbe("probe");
    CDynamicArray<ZPUID> ids;
    ids.Add(probe.uid);
    // A mesh part is named by a pair: the mesh id, then the index of the part within it.
    const int32_t pair[2] = {geometry->LoadMesh("box"), 0};
    enum Fault
    {
        DepthSurface,
        SaveTarget,
        SetTarget
    };
    for (Fault fault : {DepthSurface, SaveTarget, SetTarget})
    {
        // Each switch is set from a comparison, so a round turns its own fault on and the previous
        // round's fault off. Only one step fails at a time.
        Controls()->RefuseFormat(D3DFMT_D16, fault == DepthSurface);
        gfx->refuseSave = fault == SaveTarget;
        gfx->refuseTarget = fault == SetTarget;
        const State before = Now();
        EXPECT_FALSE(geometry->RenderObjectToTarget(ids, texture, Vector3(0.0f, 5.0f, -5.0f), Vector3(), -1, nullptr,
                                                    0, 0))
            << fault;
        ExpectSame(before, Now());
        EXPECT_FALSE(geometry->RenderMeshToTarget(pair, texture, Vector3(0.0f, 0.0f, -5.0f), 0, Vector3(), Vector3()))
            << fault;
        ExpectSame(before, Now());
        // No round may draw the probe, whichever step failed, so the count is still 0 after the
        // last one.
        EXPECT_EQ(probe.draws, 0);
    }
    // The faults have to be lifted first, or the closing draw would fail for the wrong reason.
    Controls()->RefuseFormat(D3DFMT_D16, false);
    gfx->refuseSave = gfx->refuseTarget = false;
    // The target stack is balanced: a further draw still works.
    EXPECT_TRUE(geometry->RenderObjectToTarget(ids, texture, Vector3(0.0f, 5.0f, -5.0f), Vector3(), -1, nullptr, 0, 0));
    EXPECT_EQ(probe.draws, 1);
}

TEST_F(RenderTarget, WithoutADeviceTextureNothingIsTouched)
{
    CDynamicArray<ZPUID> ids;
    const int32_t pair[2] = {0, 0};
    Controls()->SetTraceEnabled(true);
    // Clearing comes after enabling and before the calls, so a single device call made by either
    // of them would show up in the trace.
    Controls()->ClearTrace();
    const State before = Now();
    EXPECT_FALSE(geometry->RenderObjectToTarget(ids, nullptr, Vector3(), Vector3(1.0f, 0.0f, 0.0f), -1, nullptr, 0, 0));
    EXPECT_FALSE(geometry->RenderMeshToTarget(pair, nullptr, Vector3(), 0, Vector3(1.0f, 0.0f, 0.0f), Vector3()));
    ExpectSame(before, Now());
    EXPECT_TRUE(Controls()->TraceLines().empty());
    // The missing texture is noticed before a render target is even requested.
    EXPECT_EQ(gfx->targetsAsked, 0);
}

TEST_F(RenderTarget, AMeshPartIsDrawnIntoTheTargetAndAnUnknownOneOnlyClears)
{
    const int32_t box[2] = {geometry->LoadMesh("box"), 0};
    ASSERT_GE(box[0], 0);
    BuiltInMeshPart* part = geometry->meshes.GetBuiltInPart(box[0], 0);
    ASSERT_NE(part, nullptr);
    // Seven past the one mesh loaded here is an id without a mesh; the other pair has a valid mesh
    // but a part index it does not have.
    const int32_t unknown[2] = {box[0] + 7, 0};
    const int32_t badPart[2] = {box[0], 3};
    // A drawn part keeps its turn as the world matrix; the view, the
    // projection, the viewport and the scene bracket are put back.
    const auto expectPutBack = [&](const State& before) {
        const State after = Now();
        EXPECT_TRUE(IdenticalMatrix(before.view, after.view));
        EXPECT_TRUE(IdenticalMatrix(before.projection, after.projection));
        EXPECT_EQ(before.viewport.right, after.viewport.right);
        EXPECT_EQ(before.viewport.bottom, after.viewport.bottom);
        EXPECT_EQ(before.nesting, after.nesting);
    };
    const State before = Now();
    EXPECT_TRUE(geometry->RenderMeshToTarget(box, texture, Vector3(0.0f, 0.0f, -5.0f), 0, Vector3(),
                                             Vector3(0.0f, 0.5f, 0.0f)));
    EXPECT_EQ(part->drawCount, 1u);
    Matrix4 turned;
    // The expected matrix is built with the same angles and no translation. Since the comparison
    // is exact, it relies on the same function being used for both.
    MatrixFromEuler(turned, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(IdenticalMatrix(graphics->GetWorldMatrix(), turned));
    expectPutBack(before);
    for (const int32_t* pair : {unknown, badPart})
    {
        // The previous draw left its turn in the world matrix. Resetting it first makes the check
        // below show that a pair which is not found sets no matrix of its own.
        graphics->SetWorldMatrix(Matrix4());
        // A part that is not found is no failure: the target was still set up and cleared, so the
        // result is true.
        EXPECT_TRUE(geometry->RenderMeshToTarget(pair, texture, Vector3(0.0f, 0.0f, -5.0f), 0, Vector3(), Vector3()));
        expectPutBack(before);
        EXPECT_TRUE(IdenticalMatrix(graphics->GetWorldMatrix(), Matrix4()));
    }
    // Still the single draw from the valid pair.
    EXPECT_EQ(part->drawCount, 1u);
}

TEST_F(RenderTarget, FillModeFollowsTheWireFrameMode)
{
    struct
    {
        int32_t mode;
        bool solid;
        uint32_t expected; // 0: left as it was
    } cases[] = {{0, false, D3DFILL_SOLID}, {0, true, D3DFILL_SOLID},  {1, true, D3DFILL_WIREFRAME},
                 {2, true, D3DFILL_SOLID},  {2, false, D3DFILL_WIREFRAME}, {3, false, 0}, {-1, true, 0}};
    for (const auto& c : cases)
    {
        // Point fill is neither of the two possible results, so a mode that changes nothing can be
        // told from one that sets solid. It is set on the device and through the graphics object,
        // so both start from the same value.
        graphics->GetDevice()->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
        graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
        wireframeMode = c.mode;
        // Mode 0 gives solid whatever the argument, mode 1 turns solid into wireframe, and mode 2
        // follows the argument: true is solid, false is wireframe. Modes 3 and -1 leave the state
        // alone.
        geometry->SetFillMode(c.solid);
        DWORD state = 0;
        graphics->GetDevice()->GetRenderState(D3DRS_FILLMODE, &state);
        EXPECT_EQ(state, c.expected ? c.expected : uint32_t(D3DFILL_POINT)) << c.mode << " " << c.solid;
    }
    wireframeMode = 0;
}

TEST_F(RenderTarget, ShadowLookupsSetTheirConstantsAndBindOnlyBelowStageEight)
{
    GLOBALSETTINGS params;
    graphics->GetRenderParams(params);
    params.shadowColor = 0x80FF3300u;
    params.shadowIntensity = 0.25f;
    graphics->SetRenderParams(params, true);
    const int32_t colour = FindStandardShaderConstant("vShadowColor");
    ASSERT_GE(colour, 0);
    // Stage 8 is the first one without a binding and 2 lies well below it; the constants must be
    // set for both.
    for (uint32_t stage : {8u, 2u})
    {
        // The nines match no expected component, so values left from the round before cannot pass
        // as new ones.
        graphics->SetShaderConstant(colour, ZPShaderValue::Vector(9.0f, 9.0f, 9.0f, 9.0f));
        Controls()->SetTraceEnabled(true);
        Controls()->ClearTrace();
        geometry->ApplyShadowMap(stage);
        const float* value = graphics->GetStandardConstant(colour);
        ASSERT_NE(value, nullptr);
        EXPECT_FLOAT_EQ(value[0], 1.0f);
        // The colour's bytes are divided by 255: red FF gives 1, green 33 is 51 and gives 0.2,
        // blue 00 gives 0. The fourth component is the intensity 0.25, not the colour's alpha of
        // 80.
        EXPECT_FLOAT_EQ(value[1], 0.2f);
        EXPECT_FLOAT_EQ(value[2], 0.0f);
        EXPECT_FLOAT_EQ(value[3], 0.25f);
        const auto lines = Controls()->TraceLines();
        // Looks for a trace line that starts with the call's name, whatever its arguments are.
        const bool bound = std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("SetTexture(", 0) == 0; });
        EXPECT_EQ(bound, stage < 8) << stage;
    }
}

TEST_F(RenderTarget, AViewportOfZeroWidthIsTheScreen)
{
    RECT screen;
    graphics->GetScreenRect(screen);
    const RECT part = {4, 2, 36, 18};
    geometry->SetViewportRect(&part);
    EXPECT_EQ(geometry->useScreenViewport, 0);
    geometry->ApplyViewport();
    EXPECT_EQ(graphics->GetViewport().left, 4);
    EXPECT_EQ(graphics->GetViewport().right, 36);
    // Left and right are both 10, so the width is 0; the height of 30 does not save the rectangle.
    const RECT empty = {10, 0, 10, 30};
    geometry->SetViewportRect(&empty);
    geometry->ApplyViewport();
    EXPECT_EQ(graphics->GetViewport().left, screen.left);
    EXPECT_EQ(graphics->GetViewport().right, screen.right);
    // A real rectangle is set first, so that the null pointer has something to undo.
    geometry->SetViewportRect(&part);
    geometry->SetViewportRect(nullptr);
    geometry->ApplyViewport();
    EXPECT_EQ(graphics->GetViewport().right, screen.right);
}

} // namespace

namespace {

class MeshPartDraw : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    // Techniques are traced only around the draw itself, so nothing begun by the two Process calls
    // gets into the result. The trace is cleared first and returned as a copy, which the next call
    // does not touch.
    std::vector<std::string> Draw(const int32_t pair[2], uint32_t flags)
    {
        RenderTrace().clear();
        graphics->Process(1);
        graphics->traceTechniques = true;
        geometry->DrawMeshPartWithFlags(pair, world, flags, -1, 0.5f);
        graphics->traceTechniques = false;
        graphics->Process(2);
        return RenderTrace();
    }
    Matrix4 world;
};

TEST_F(MeshPartDraw, TechniquesFollowTheFlagsAndNestInReverse)
{
    const int32_t box[2] = {geometry->LoadMesh("box"), 0};
    BuiltInMeshPart* part = geometry->meshes.GetBuiltInPart(box[0], 0);
    ASSERT_NE(part, nullptr);
    // A shift of 2 along x, used below to see that the matrix reaches both the device state and
    // the part's box.
    world(3, 0) = 2.0f;
    const uint32_t specular = 1u << 16, lighting = 1u << 6, fog = 1u << 10, noCull = 1u << 11;
    struct
    {
        uint32_t flags;
        bool shadow;
        std::vector<std::string> trace;
    } cases[] = {
        {0, false, {}},
        {specular | lighting | fog | noCull,
         false,
         {"begin specular", "begin lighting", "begin fog", "begin nocull", "end nocull", "end fog", "end lighting",
          "end specular"}},
        {lighting, true, {"begin lighting", "begin in_shadow", "begin nocull", "end nocull", "end in_shadow",
                          "end lighting"}},
    };
    uint32_t draws = 0;
    // In the third case only lighting is asked for, yet in_shadow and nocull appear: rendering the
    // shadow map adds both by itself. They open after lighting and close before it.
    for (const auto& c : cases)
    {
        geometry->renderingShadowMap = c.shadow;
        EXPECT_EQ(Draw(box, c.flags), c.trace) << c.flags;
        // Switched off again right after the draw, so the shadow pass does not leak into the next
        // case or the later draws.
        geometry->renderingShadowMap = 0;
        EXPECT_EQ(part->drawCount, ++draws);
        // The world matrix is not put back after the draw; it stays the one that was passed in.
        EXPECT_FLOAT_EQ(graphics->GetWorldMatrix()(3, 0), 2.0f);
    }
    // The part got the draw value and its box placed by the world matrix.
    auto* resource = static_cast<BuiltInMeshResource*>(geometry->meshes.GetMeshPart(box));
    ASSERT_NE(resource, nullptr);
    EXPECT_FLOAT_EQ(resource->drawValue, 0.5f);
    EXPECT_FLOAT_EQ(resource->lastBox.worldCentre.x, resource->box.localCentre.x + 2.0f);
    EXPECT_FLOAT_EQ(resource->lastBox.worldCentre.y, resource->box.localCentre.y);
    // A technique of -1 means the part's own one, while the 5 passed further down overrides it.
    EXPECT_EQ(resource->lastTechnique, resource->techniqueId);
    graphics->Process(1);
    // Called directly, as the Draw helper fixes the technique at -1 and the value at 0.5.
    geometry->DrawMeshPartWithFlags(box, world, 0, 5, 0.25f);
    graphics->Process(2);
    EXPECT_EQ(resource->lastTechnique, 5);
    EXPECT_FLOAT_EQ(resource->drawValue, 0.25f);
    ++draws;
    // A pair out of range draws nothing and begins nothing.
    const int32_t outside[3][2] = {{box[0], 4}, {box[0] + 9, 0}, {-1, 0}};
    // The flags ask for a technique, so an empty trace shows that the pair is checked before
    // anything is begun.
    for (const auto& pair : outside)
        EXPECT_TRUE(Draw(pair, specular).empty());
    EXPECT_EQ(part->drawCount, draws);
}

} // namespace

namespace {

TEST_F(MeshPartDraw, AModelObjectNamesItsMeshAndKeepsItLoaded)
{
    // A mesh file with one mesh part and one model object: the two sample
    // files' chunks one after the other.
    TempDir dir;
    dir.Write("both.g", ReadWholeFile(SourceDir() + "/data/Resources/Test/ground.g") +
                            ReadWholeFile(SourceDir() + "/data/Resources/Test/with_model.g"));
    ZP_IO_SERVICE files(dir.Path().c_str());
    // The loader reads through the global file service, which points to the temporary folder for
    // the length of this test.
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID model;
    ASSERT_TRUE(geometry->meshes.LoadModelUid("both.g", false, 0, model));
    // The mesh id is noted while the model can still be resolved; once the mesh is gone the model
    // no longer leads to it.
    const int32_t meshId = ModelLibrary::ResolveModel(model)->meshId;
    ASSERT_GE(meshId, 0);
    EXPECT_STREQ(geometry->GetMeshObjectName(model), "marker");
    EXPECT_GT(geometry->GetMeshPartCount(meshId), 0);
    EXPECT_EQ(geometry->GetObjectMeshPartCount(model), geometry->GetMeshPartCount(meshId));
    // One more reference: the mesh outlives the load's own release.
    geometry->AcquireObjectMesh(model);
    // One reference comes from the load and one from AcquireObjectMesh. ReleaseModelMesh brings
    // the count to 1, so the entry stays, and ReleaseMesh brings it to 0, which removes it.
    EXPECT_EQ(geometry->meshes.GetEntry(meshId)->references, 2);
    geometry->meshes.ReleaseModelMesh(model);
    ASSERT_NE(geometry->meshes.GetEntry(meshId), nullptr);
    EXPECT_STREQ(geometry->GetMeshObjectName(model), "marker");
    geometry->ReleaseMesh(meshId);
    EXPECT_EQ(geometry->meshes.GetEntry(meshId), nullptr);
    // Gone, or an id of another kind: neutral answers, nothing acquired.
    for (const ZPUID& id : {model, geometry->meshes.GetModelUid(meshId, 0), ZPUID()})
    {
        geometry->AcquireObjectMesh(id);
        EXPECT_STREQ(geometry->GetMeshObjectName(id), "");
        EXPECT_EQ(geometry->GetObjectMeshPartCount(id), 0);
    }
}

} // namespace
