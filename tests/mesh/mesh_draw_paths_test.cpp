// The compiled mesh's shader draws (xshader, shadow map, fragment table), its
// bone palettes and its skinned bounds, collision and morph frames, on the
// null device.
#include "mesh/fake_skeleton.h"
#include "mesh/mesh_part_test_support.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_animation.h"
#include "mesh/zp_collision_object.h"
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_mesh_shading.h"
#include "mesh/zp_rc_mesh.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "shaders/zp_xshader_manager.h"
#include "zp_geometry_node_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace mesh_test;

namespace {

// What the recording link saw.
struct Begun
{
    // Stored by value along with the block, because both arguments of the begin call are
    // references that need not outlive it, while the tests read them after the draw has returned.
    ZPUID handle;
    ZPXShaderParams block;
};
// File-scope state, because the recorders are free functions with no fixture to write to. Record()
// empties all three; a test that loops over cases clears the one it counts again itself.
std::vector<Begun> s_begun;
int s_ended = 0;
std::vector<int32_t> s_fragments;

// Takes the place of the link's begin, so no xshader is really begun while recording. The order of
// the entries is the order of the begins, which lets a test tell a part's own draw from the
// overlay that follows it.
void RecordBegin(const ZPUID& id, const ZPXShaderParams& params, GeometryNodeRecord*)
{
    s_begun.push_back({id, params});
}
void RecordEnd(const ZPUID&) { ++s_ended; }
// Keeps one entry per fragment draw, so the length of the list is the number of parts drawn and
// each value is the fragment chosen for that part.
void RecordFragment(int32_t index, ZPMeshPart*, GeometryNodeRecord*) { s_fragments.push_back(index); }

// A record whose alpha (its draw value) is chosen.
struct AlphaRecord : GeometryNodeRecord
{
    // Zero selects the record's own fragment in RenderWithFragment, while 0.5 and 1.0 select the
    // transparent one. In the xshader block the same value arrives as Param0.
    float alpha = 0.0f;
    float GetDrawValue() override { return alpha; }
};

// Loads the crate and keeps a pointer to its compiled mesh. Tests then draw either through the
// real shading link or, after Record(), through a copy of it that notes the calls.
class MeshDrawPaths : public MeshPartTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        // Taken before any test swaps the link, so that TearDown can put this same one back.
        real = &GetMeshShadingLink();
        crate = meshes.LoadMeshFile("Resources\\Props\\crate.g", nullptr, false);
        // A part reference is the pair of mesh id and part index; index 0 is the file's first mesh
        // object.
        const int32_t ref[2] = {crate, 0};
        mesh = static_cast<RcMesh*>(meshes.GetMeshPart(ref));
        ASSERT_NE(mesh, nullptr) << log.Text();
        // The tests set no camera for the crate, so culling is switched off to keep a missing draw
        // from being a matter of view.
        mesh->noCulling = true;
        // A fixed step makes time-driven values exact: every drawn frame counts as 0.25, which is
        // the amount the shadow fade moves in one draw.
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.25f;
    }
    void TearDown() override
    {
        // The link may still point at the member named recording, which dies with the fixture, so
        // the real one has to go back first.
        SetMeshShadingLink(real);
        // Tests leave pass, glow and wireframe settings in this global; a default value keeps them
        // out of the next test.
        g_meshDraw = MeshDrawState();
        if (crate >= 0)
            meshes.ReleaseMesh(crate);
    }
    // The real link, but begins, ends and fragment draws are recorded.
    void Record()
    {
        // Starts from a full copy so that every entry not replaced below still does its real work
        // during a recorded draw.
        recording = *real;
        recording.beginXShader = RecordBegin;
        recording.endXShader = RecordEnd;
        recording.drawFragment = RecordFragment;
        SetMeshShadingLink(&recording);
        s_begun.clear();
        s_ended = 0;
        s_fragments.clear();
    }
    // Direct3D 9 wants draw calls between BeginScene and EndScene, so every draw in these tests
    // goes through this wrapper.
    void Draw(const std::function<void()>& draw)
    {
        graphics->GetDevice()->BeginScene();
        draw();
        graphics->GetDevice()->EndScene();
    }
    // Clears the trace first and switches it on just for the draw, so the returned lines hold that
    // draw's device calls and not those of the setup or of an earlier case.
    std::vector<std::string> Traced(const std::function<void()>& draw)
    {
        NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
        controls->ClearTrace();
        controls->SetTraceEnabled(true);
        Draw(draw);
        controls->SetTraceEnabled(false);
        return controls->TraceLines();
    }

    const MeshShadingLink* real = nullptr;
    MeshShadingLink recording;
    // Declared in the fixture so that the loaded meshes live through the whole test; mesh is a
    // borrowed pointer into it and is not to be used after ReleaseMesh.
    ZP_MESH_MANAGER meshes;
    int32_t crate = -1;
    RcMesh* mesh = nullptr;
};

// Gives the index of the first line containing the text, or -1. Passing an earlier result as from
// asks whether something happens after it, which is how the fill mode's restore is checked.
ptrdiff_t Find(const std::vector<std::string>& lines, const std::string& text, ptrdiff_t from = 0)
{
    for (ptrdiff_t i = from; i < ptrdiff_t(lines.size()); ++i)
        if (lines[size_t(i)].find(text) != std::string::npos)
            return i;
    return -1;
}

} // namespace

TEST_F(MeshDrawPaths, TheShadowXShadersAndTheTransparentFragmentAreFoundAtConstruction)
{
    // The handles must be valid and also differ: if both lookups fell back to one xshader, the
    // choice tested in the next test could not be seen.
    EXPECT_TRUE(g_kernel->IsObjectValid(mesh->GetShadowXShader(false)));
    EXPECT_TRUE(g_kernel->IsObjectValid(mesh->GetShadowXShader(true)));
    EXPECT_NE(mesh->GetShadowXShader(false), mesh->GetShadowXShader(true));
    // The default composition is entry 0; the transparent one comes later.
    EXPECT_GT(mesh->GetTransparentFragment(), 0);
}

// Checks the order of precedence: the record's own shadow xshader wins, then either source of
// alpha testing (the mesh flag or the record's bit), then the plain one. The last case sets all
// three and expects the record's own.
TEST_F(MeshDrawPaths, ShadowMapDrawChoosesTheObjectsOwnThenTheAlphaThenThePlainXShader)
{
    const ZPUID own = graphics->LoadXShader("system\\xshader\\default.xshader", nullptr);
    ASSERT_FALSE(own.IsNull());
    const ZPUID plain = mesh->GetShadowXShader(false), alpha = mesh->GetShadowXShader(true);
    const struct
    {
        const char* what;
        bool useOwn;
        bool alphaShadow;
        uint8_t bits;
        ZPUID expected;
    } cases[] = {
        {"plain", false, false, 5, plain},
        {"alpha-tested shadow flag", false, true, 5, alpha},
        {"record's alpha bit", false, false, 5 | NODE_MATERIAL_ALPHA_SHADOW, alpha},
        {"own xshader first", true, true, 5 | NODE_MATERIAL_ALPHA_SHADOW, own},
    };
    Record();
    // RenderShadowMap is tried in the pass it serves; the flag lives in the global draw state, so
    // TearDown clears it.
    g_meshDraw.shadowMapPass = true;
    for (const auto& c : cases)
    {
        s_begun.clear();
        AlphaRecord record;
        record.byteFive = c.bits;
        // Without its own xshader the record keeps the default handle, which makes the draw fall
        // through to the mesh's pair.
        if (c.useOwn)
            record.shadowXShader = own;
        // The flag stays on the mesh from case to case, so it is written every time, false
        // included.
        mesh->SetAlphaShadow(c.alphaShadow);
        Draw([&] { mesh->RenderShadowMap(nullptr, &record, nullptr, nullptr, false); });
        ASSERT_EQ(s_begun.size(), 2u) << c.what << ": one per part";
        EXPECT_EQ(s_begun[0].handle, c.expected) << c.what;
        // The ends are not cleared between cases, so they add up: two parts per case gives 2, 4, 6
        // and 8, and a begin left without its end would show at once.
        EXPECT_EQ(s_ended, int(2 * (&c - cases + 1))) << c.what;
    }
    mesh->SetAlphaShadow(false);
}

TEST_F(MeshDrawPaths, ShadowFadeFallsWhileTheObjectIsOutOfTheMainPassAndRisesBack)
{
    const struct
    {
        const char* what;
        bool shadowPass;
        bool mainPassBit;
        float fade;
        float after;
        bool drawn;
    } cases[] = {
        {"main pass sets the bit", false, false, 0.5f, 0.5f, true},
        {"shadow pass, not in the main pass", true, false, 1.0f, 0.75f, true},
        {"faded out", true, false, 0.2f, 0.0f, false},
        {"exactly out", true, false, 0.25f, 0.0f, false},
        {"back in the main pass", true, true, 0.5f, 0.75f, true},
        {"capped at one", true, true, 0.9f, 1.0f, true},
    };
    Record();
    for (const auto& c : cases)
    {
        s_begun.clear();
        g_meshDraw.shadowMapPass = c.shadowPass;
        AlphaRecord record;
        // The two values differ in the lowest bit alone, the one that says the object was in the
        // main pass; the table's mainPassBit chooses it.
        record.byteFive = uint8_t(c.mainPassBit ? 5 : 4);
        record.shadowFade = c.fade;
        // Zeroed for every case, since the counter otherwise keeps adding. It goes up by one for
        // the whole mesh, although two parts are begun.
        g_drawCounters[1] = 0;
        Draw([&] { mesh->RenderWithXShader(mesh->GetShadowXShader(false), &record, nullptr, true); });
        EXPECT_FLOAT_EQ(record.shadowFade, c.after) << c.what;
        EXPECT_EQ(!s_begun.empty(), c.drawn) << c.what;
        EXPECT_EQ(g_drawCounters[1], c.drawn ? 1u : 0u) << c.what;
        // A draw outside the shadow pass is what sets the bit. The first case starts with it
        // clear, so finding it here proves the draw wrote it into the record.
        if (!c.shadowPass)
        {
            EXPECT_TRUE(record.byteFive & NODE_MATERIAL_MAIN_PASS) << c.what;
        }
        if (c.drawn)
        {
            // The fade is stepped before the block is filled: the case starting at 1.0 must hand
            // 0.75 to the xshader, not 1.0.
            EXPECT_FLOAT_EQ(s_begun[0].block.Transparency, c.after) << c.what << ": the block carries the fade";
        }
    }
}

// Begins are counted over the crate's two parts: 2 for a plain draw and 4 with the overlay. In the
// glow pass the two masks are ANDed, so 8 & 1 draws nothing and 8 & 8 draws both parts.
TEST_F(MeshDrawPaths, XShaderBlockCarriesTheDrawsValuesAndTheWireframeOverlayItsOwn)
{
    const ZPUID light(5, 6, 7, 8);
    const struct
    {
        const char* what;
        int32_t wireframe;
        bool glow;
        uint32_t glowMask, passMask;
        size_t begun;
    } cases[] = {
        {"plain", 0, false, 1, 1, 2},
        {"wireframe overlay", 2, false, 1, 1, 4},
        {"glow pass, mask 1", 0, true, 8, 1, 0},
        {"glow pass, mask 8", 0, true, 8, 8, 2},
    };
    Record();
    for (const auto& c : cases)
    {
        s_begun.clear();
        g_meshDraw.wireframeMode = c.wireframe;
        g_meshDraw.glowPostProcess = c.glow;
        g_meshDraw.glowPassMask = c.glowMask;
        AlphaRecord record;
        // The values below all differ from one another, so a field copied to the wrong place in
        // the block would show.
        record.passMask = c.passMask;
        record.alpha = 0.5f;
        record.shadowFade = 0.75f;
        record.lightsA[0] = light;
        // Two different stages are given one offset each, so the check covers the stage index as
        // well as the U and V sides.
        record.stages[2].uOffset = 0.25f;
        record.stages[3].vOffset = 0.125f;
        const auto lines =
            Traced([&] { mesh->RenderWithXShader(mesh->GetShadowXShader(false), &record, nullptr, true); });
        ASSERT_EQ(s_begun.size(), c.begun) << c.what;
        // A draw held back by the glow mask leaves no block, and reading the first entry would run
        // past the end of an empty list.
        if (c.begun == 0)
            continue;
        const ZPXShaderParams& block = s_begun[0].block;
        EXPECT_EQ(block.Skinned, 0) << c.what;
        EXPECT_EQ(block.Flag1, 0) << c.what;
        EXPECT_EQ(block.Ld, 0);
        EXPECT_EQ(block.Lp, 1);
        EXPECT_EQ(block.Wov, 0);
        // The crate is not skinned, yet the block still carries 50 here, in the overlay too; the
        // count is not taken from the mesh's own bones.
        EXPECT_EQ(block.BoneCount, 50);
        EXPECT_FLOAT_EQ(block.Param0, 0.5f);
        // The transparency comes from the record's shadow fade and Param0 from its draw value,
        // which is why the record sets them apart as 0.75 and 0.5.
        EXPECT_FLOAT_EQ(block.Transparency, 0.75f);
        EXPECT_FLOAT_EQ(block.ScrollU[2], 0.25f);
        EXPECT_FLOAT_EQ(block.ScrollV[3], 0.125f);
        // A stage the record leaves alone must arrive as zero scroll.
        EXPECT_FLOAT_EQ(block.ScrollU[0], 0.0f);
        EXPECT_EQ(block.LightId, light);
        if (c.wireframe == 2)
        {
            // The overlay is entry 1, so it follows directly on the first part's own draw and does
            // not wait until both parts are done.
            const ZPXShaderParams& overlay = s_begun[1].block;
            EXPECT_EQ(overlay.Lp, 0) << "the overlay has no light";
            EXPECT_TRUE(overlay.LightId.IsNull());
            EXPECT_FLOAT_EQ(overlay.Param0, 1.0f);
            EXPECT_EQ(overlay.BoneCount, 50);
            // State 8 is D3DRS_FILLMODE, with 2 for wireframe and 3 for solid. The second search
            // starts at the first hit, so a solid mode set before the overlay cannot pass for the
            // restore.
            const ptrdiff_t wire = Find(lines, "SetRenderState(8, 0x2)");
            ASSERT_GE(wire, 0) << ::testing::PrintToString(lines);
            EXPECT_GT(Find(lines, "SetRenderState(8, 0x3)", wire), wire);
        }
        // A finished draw leaves vertex blending off.
        DWORD blend = 1, indexed = 1;
        graphics->GetDevice()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
        graphics->GetDevice()->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &indexed);
        EXPECT_EQ(blend, 0u);
        EXPECT_EQ(indexed, 0u);
    }
}

// The part's streams are checked before its xshader is begun, so a missing one on the first part
// leaves nothing recorded and nothing counted, yet the draw still runs its closing steps on the
// device.
TEST_F(MeshDrawPaths, AMissingStreamStopsTheXShaderDrawButEndsWhatItBegan)
{
    Record();
    // A default-made stream has nothing loaded into it. On part 0 it stops the draw at the very
    // first part.
    mesh->Parts()[0]->uvStreams.push_back(MeshUvStream());
    AlphaRecord record;
    // A value other than 0 is planted, so that reading 0 afterwards proves the stopped draw reset
    // the state itself.
    graphics->SetRenderState(D3DRS_VERTEXBLEND, 2);
    g_drawCounters[1] = 0;
    log.Clear();
    Draw([&] { mesh->RenderWithXShader(mesh->GetShadowXShader(false), &record, nullptr, true); });
    EXPECT_NE(log.Text().find("ERROR: zp_rc_mesh, 2868"), std::string::npos) << log.Text();
    EXPECT_TRUE(s_begun.empty());
    EXPECT_EQ(g_drawCounters[1], 0u);
    DWORD blend = 1;
    graphics->GetDevice()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
    EXPECT_EQ(blend, 0u);
    // Empties the list again so that teardown releases the mesh without the planted stream.
    mesh->Parts()[0]->uvStreams.clear();
}

// A record fragment of -1 means entry 0 and any other index stands for itself, but a draw value
// above zero overrides both with the transparent fragment. The last case is held back by the glow
// mask: the record's default pass mask does not contain bit 8.
TEST_F(MeshDrawPaths, FragmentDrawTakesTheRecordsFragmentOrTheTransparentOne)
{
    const int32_t transparent = mesh->GetTransparentFragment();
    const struct
    {
        int32_t fragment;
        float alpha;
        bool glow;
        uint32_t glowMask;
        int32_t expected; // -1: nothing drawn
    } cases[] = {
        {-1, 0.0f, false, 1, 0},
        {2, 0.0f, false, 1, 2},
        {2, 0.5f, false, 1, transparent},
        {-1, 1.0f, true, 1, transparent},
        {0, 0.0f, true, 8, -1},
    };
    Record();
    for (const auto& c : cases)
    {
        s_fragments.clear();
        g_meshDraw.glowPostProcess = c.glow;
        g_meshDraw.glowPassMask = c.glowMask;
        AlphaRecord record;
        record.fragment = c.fragment;
        record.alpha = c.alpha;
        Draw([&] { mesh->RenderWithFragment(nullptr, &record, nullptr, nullptr); });
        if (c.expected < 0)
        {
            // Nothing must be drawn at all, so the loop moves on before it would read the first
            // entry.
            EXPECT_TRUE(s_fragments.empty()) << c.fragment;
            continue;
        }
        // One fragment draw is expected for each of the crate's two parts.
        ASSERT_EQ(s_fragments.size(), 2u) << c.fragment << " " << c.alpha;
        EXPECT_EQ(s_fragments[0], c.expected) << c.fragment << " " << c.alpha;
    }
}

// Record() is not called here, so the real link runs and the null device's own draw counter is the
// measure: two more calls per draw, one for each part.
TEST_F(MeshDrawPaths, TheRealShadowXShaderAndFragmentsDrawEveryPart)
{
    NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
    g_meshDraw.shadowMapPass = true;
    AlphaRecord record;
    record.byteFive = 5;
    unsigned before = controls->DrawCalls();
    Draw([&] { mesh->RenderShadowMap(nullptr, &record, nullptr, nullptr, false); });
    EXPECT_EQ(controls->DrawCalls(), before + 2) << log.Text();
    // An address that is not null and is never followed; the device must overwrite it, so null
    // afterwards is a real answer and not the starting value.
    IDirect3DVertexShader9* vertex = reinterpret_cast<IDirect3DVertexShader9*>(1);
    graphics->GetDevice()->GetVertexShader(&vertex);
    EXPECT_EQ(vertex, nullptr) << "the xshader's programs are cleared after the draw";
    g_meshDraw.shadowMapPass = false;
    // The two values take the two branches of the fragment choice: 0 draws with the default
    // fragment, 1 with the transparent one.
    for (float alpha : {0.0f, 1.0f})
    {
        record.alpha = alpha;
        before = controls->DrawCalls();
        Draw([&] { mesh->RenderWithFragment(nullptr, &record, nullptr, nullptr); });
        EXPECT_EQ(controls->DrawCalls(), before + 2) << alpha << log.Text();
    }
}

namespace {

class SkinnedDrawPaths : public MeshDrawPaths
{
protected:
    void SetUp() override
    {
        MeshDrawPaths::SetUp();
        geometry = std::make_unique<ZP_GEOMETRY>();
        // Puts this geometry service into g_geometry, and must be destroyed before the service it
        // points to.
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        figure = meshes.LoadMeshFile("Resources\\Characters\\Figure\\figure.g", nullptr, false);
        const int32_t ref[2] = {figure, 0};
        skinned = static_cast<RcMesh*>(meshes.GetMeshPart(ref));
        ASSERT_NE(skinned, nullptr) << log.Text();
        ASSERT_GT(skinned->boneCount, 1u);
        skinned->noCulling = true;
        skeleton.bones = {"Pelvis", "Spine", "Head", "ArmL", "ForearmL", "ArmR", "ForearmR",
                          "ThighL", "ShinL", "ThighR", "ShinR"};
        // The cast settles which base of the skeleton the kernel gets the address of. The id
        // returned is what the tests later use as the skeleton link.
        id = kernel.RegisterObject(static_cast<ZPRenderable*>(&skeleton), SKELETON_KIND);
        skeleton.uid = id;
    }
    void TearDown() override
    {
        // The skeleton is a member of the fixture, so its id has to leave the kernel before the
        // object goes.
        kernel.UnregisterObject(id);
        if (figure >= 0)
            meshes.ReleaseMesh(figure);
        MeshDrawPaths::TearDown();
        // The global is let go first and the service destroyed second, so g_geometry does not
        // point at a dead object in between.
        useGeometry.reset();
        geometry.reset();
    }
    // Every bone gets the same matrix, identity with the offset in row 3, where translations sit.
    // It replaces the earlier matrices, so two calls do not add up.
    void MoveAllBones(const Vector3& by)
    {
        Matrix4 m;
        m.SetRow(3, by);
        skeleton.matrices.assign(skeleton.bones.size(), m);
    }

    // Parts look bones up in skeletons through the geometry service.
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    int32_t figure = -1;
    RcMesh* skinned = nullptr;
    FakeSkeleton skeleton;
    ZPUID id;
};

} // namespace

// The palette is uploaded when the link is valid and the skeleton names a state definition. In the
// other two cases the device must end up with identity, not with whatever was there before.
TEST_F(SkinnedDrawPaths, RenderUploadsThePaletteOnlyWhileTheSkeletonPlays)
{
    // Every part's palette entry i moves by i + 1 along x.
    for (const auto& part : skinned->Parts())
    {
        // The test reads world matrix 1 back, so each part needs a palette entry 1.
        ASSERT_GT(part->skinningMatrices.size(), 1u);
        for (size_t i = 0; i < part->skinningMatrices.size(); ++i)
            part->skinningMatrices[i].SetRow(3, Vector3(float(i + 1), 0.0f, 0.0f));
    }
    const struct
    {
        const char* what;
        bool linked;
        const char* definition;
        bool palette;
    } cases[] = {
        {"playing", true, "Resources\\figure.states", true},
        {"no state definition", true, "", false},
        {"no skeleton link", false, "Resources\\figure.states", false},
    };
    for (const auto& c : cases)
    {
        skeleton.definition = c.definition;
        skinned->skeletonLink = c.linked ? id : ZPUID();
        // A marker with 9 in y is placed in world matrix 1 before each draw. Reading y back as 0
        // shows that the draw wrote the slot, for identity just as for the palette.
        const Matrix4 marker = [] {
            Matrix4 m;
            m.SetRow(3, Vector3(0.0f, 9.0f, 0.0f));
            return m;
        }();
        graphics->GetDevice()->SetTransform(D3DTS_WORLDMATRIX(1), reinterpret_cast<const D3DMATRIX*>(marker.m));
        Draw([&] { skinned->Render(Matrix4(), nullptr, -1, true, nullptr, nullptr); });
        D3DMATRIX m;
        ASSERT_EQ(graphics->GetDevice()->GetTransform(D3DTS_WORLDMATRIX(1), &m), D3D_OK);
        if (!c.linked)
        {
            // Without a valid link the palette is identity.
            EXPECT_FLOAT_EQ(m._41, 0.0f) << c.what;
            EXPECT_FLOAT_EQ(m._42, 0.0f) << c.what;
            continue;
        }
        // Entry 1 was moved by 1 + 1 = 2 along x, so 2 means the palette arrived and 0 means
        // identity.
        EXPECT_FLOAT_EQ(m._41, c.palette ? 2.0f : 0.0f) << c.what;
        EXPECT_FLOAT_EQ(m._42, 0.0f) << c.what;
    }
}

// The pose reaches the mesh by two ways: UpdateBounds takes the skeleton as owner, SkinCollision
// looks it up by id. In both, moving all bones together must move the result by the same amount.
TEST_F(SkinnedDrawPaths, BoundsFollowTheOwnersBonesAndCollisionVerticesItsPose)
{
    skeleton.definition = "Resources\\figure.states";
    OrientedBox rest, moved, unowned;
    MoveAllBones(Vector3());
    skinned->UpdateBounds(Matrix4(), &skeleton, rest);
    MoveAllBones(Vector3(10.0f, 0.0f, 0.0f));
    skinned->UpdateBounds(Matrix4(), &skeleton, moved);
    EXPECT_NEAR(moved.worldCentre.x - rest.worldCentre.x, 10.0f, 1e-3f);
    EXPECT_NEAR(moved.worldCentre.y, rest.worldCentre.y, 1e-3f);
    EXPECT_GT(rest.worldExtents.y, 0.0f);
    // Without an owner the bones are not asked, so the 10 units still set on the skeleton must not
    // show.
    skinned->UpdateBounds(Matrix4(), nullptr, unowned);
    EXPECT_NEAR(unowned.worldCentre.y, 0.95f, 1e-3f) << "the record's box without an owner";

    const ZPUID link = id;
    MoveAllBones(Vector3());
    skinned->SkinCollision(nullptr, &link);
    // A copy, because the next SkinCollision changes the posed vertices. The later result can be
    // held by reference, as it is compared with this one.
    const std::vector<Vector3> atRest = skinned->GetPosedVertices();
    ASSERT_EQ(atRest.size(), skinned->record.VertexCount());
    MoveAllBones(Vector3(0.0f, 5.0f, 0.0f));
    skinned->SkinCollision(nullptr, &link);
    const std::vector<Vector3>& posed = skinned->GetPosedVertices();
    ASSERT_EQ(posed.size(), atRest.size());
    for (size_t k = 0; k < posed.size(); ++k)
    {
        EXPECT_NEAR(posed[k].y - atRest[k].y, 5.0f, 1e-3f) << k;
        EXPECT_NEAR(posed[k].x, atRest[k].x, 1e-3f) << k;
    }
    const ZPUID none;
    skinned->SkinCollision(nullptr, &none);
    // The last valid pose stays in place, so the first vertex is still 5 above its rest position.
    EXPECT_NEAR(skinned->GetPosedVertices()[0].y - atRest[0].y, 5.0f, 1e-3f) << "an invalid id poses nothing";
}

// The bones place the skin in the world, while the draw places the culling
// sphere by the figure's world matrix: a posed figure away from the origin,
// turned or not, is drawn while the camera looks at it, and culled while the
// camera looks elsewhere.
TEST_F(SkinnedDrawPaths, APosedFigureAwayFromTheOriginIsCulledWhereItStands)
{
    skeleton.definition = "Resources\\figure.states";
    // The base fixture turned culling off; this test is about culling, so it goes back on.
    skinned->noCulling = false;
    const struct
    {
        const char* what;
        Vector3 place;
        float yaw;
    } cases[] = {
        {"at the origin", Vector3(), 0.0f},
        {"on a far hex", Vector3(9.0f, 0.0f, 13.0f), 0.0f},
        {"on a far hex, turned", Vector3(9.0f, 0.0f, 13.0f), 2.5f},
        {"behind the origin, turned back", Vector3(-20.0f, 3.0f, -6.0f), 3.14159f},
    };
    for (const auto& c : cases)
    {
        Matrix4 world;
        MatrixFromEuler(world, 0.0f, c.yaw, 0.0f, c.place.x, c.place.y, c.place.z);
        // All bones get the figure's own world matrix, so the bounds computed from them are
        // already in world space and the turn is in them too.
        skeleton.matrices.assign(skeleton.bones.size(), world);
        for (const bool looking : {true, false})
        {
            // The eye stands 6 behind the figure and 2 above its origin. A target at the figure's
            // own z looks at it; one at -40 lies beyond the eye on the far side, so the figure is
            // behind the camera.
            const Vector3 eye = c.place + Vector3(0.0f, 2.0f, -6.0f);
            const Vector3 target = c.place + Vector3(0.0f, 1.0f, looking ? 0.0f : -40.0f);
            ASSERT_TRUE(graphics->SetCameraLookAt(eye, target, Vector3(0.0f, 1.0f, 0.0f)));
            OrientedBox box;
            skinned->UpdateBounds(world, &skeleton, box);
            // Cleared before every draw so that WasVisible speaks for this draw and not for the
            // earlier look at the same figure.
            skinned->ClearVisible();
            Draw([&] { skinned->Render(world, &box, -1, true, nullptr, nullptr); });
            EXPECT_EQ(skinned->WasVisible(), looking) << c.what << (looking ? ", looked at" : ", looked away from");
        }
    }
}

// The loaded mesh keeps its positions and triangles as its collision form;
// posing the skin moves that form, so a ray that met the figure at rest
// misses it lifted and meets it where it went.
TEST_F(SkinnedDrawPaths, SkinCollisionPosesTheResourcesCollisionForm)
{
    ZPCollisionObject* collision = skinned->GetCollisionObject();
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(collision->GetVertexCount(), skinned->record.VertexCount());
    EXPECT_EQ(collision->GetTriangleCount(), skinned->record.TriangleCount());
    // An identity world matrix lets the segments below be given in the mesh's own coordinates.
    collision->worldMatrix = Matrix4();
    const ZPUID link = id;
    MoveAllBones(Vector3());
    skinned->SkinCollision(nullptr, &link);
    // A short ray through the middle of the first triangle at rest.
    CollisionTriangle tri;
    ASSERT_TRUE(collision->GetTriangle(0, tri));
    Vector3 a, b, c;
    ASSERT_TRUE(collision->GetVertex(tri.i0, a) && collision->GetVertex(tri.i1, b) && collision->GetVertex(tri.i2, c));
    // The centroid lies well inside the triangle, so rounding cannot make the segment slip past an
    // edge.
    const Vector3 middle = (a + b + c) * (1.0f / 3.0f);
    // The segment is one unit long and crosses the triangle at its middle. The lift of 50 is far
    // more than that, so the place at rest and the lifted place cannot be mistaken for each other.
    const Vector3 from = middle + tri.normal * 0.5f, to = middle - tri.normal * 0.5f;
    const Vector3 lifted(0.0f, 50.0f, 0.0f);
    // A result of zero or more is the distance to the hit; a negative one is a miss. The same four
    // questions are asked before and after the lift, with the answers swapped.
    EXPECT_GE(collision->IntersectSegment(from, to, nullptr, false, false), 0.0f);
    EXPECT_LT(collision->IntersectSegment(from + lifted, to + lifted, nullptr, false, false), 0.0f);
    MoveAllBones(lifted);
    skinned->SkinCollision(nullptr, &link);
    EXPECT_LT(collision->IntersectSegment(from, to, nullptr, false, false), 0.0f);
    EXPECT_GE(collision->IntersectSegment(from + lifted, to + lifted, nullptr, false, false), 0.0f);
    const std::vector<Vector3>& posed = skinned->GetPosedVertices();
    Vector3 first;
    ASSERT_TRUE(collision->GetVertex(0, first));
    // The collision form and the posed vertex list must agree after the same call, as they
    // describe one pose.
    EXPECT_FLOAT_EQ(first.y, posed[0].y);
}

TEST_F(MeshDrawPaths, TheCollisionFormHoldsTheFilesPositionsAndTriangles)
{
    ZPCollisionObject* collision = mesh->GetCollisionObject();
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(collision->GetVertexCount(), mesh->record.VertexCount());
    EXPECT_EQ(collision->GetTriangleCount(), mesh->record.TriangleCount());
    // Its bounds are the record's box.
    collision->worldMatrix = Matrix4();
    // The segment runs straight down through the middle of the box and starts 5 above its top, so
    // a closed crate is first met at distance 5.
    const Vector3 centre = (mesh->record.Minimum() + mesh->record.Maximum()) * 0.5f;
    const Vector3 above(centre.x, mesh->record.Maximum().y + 5.0f, centre.z);
    const Vector3 below(centre.x, mesh->record.Minimum().y - 5.0f, centre.z);
    Vector3 normal;
    const float d = collision->IntersectSegment(above, below, &normal, false, false);
    EXPECT_NEAR(d, 5.0f, 1e-3f);
}

// Frames are taken when the animation holds frames × vertices vectors, doubled with normals. For
// 24 vertices and three frames that is 72, so 71 is refused; two frames with normals need 96, so
// 48 is refused.
TEST_F(MeshDrawPaths, MorphFramesAreTakenOnlyWhenTheRecordHoldsThem)
{
    VertexAnimation animation;
    animation.fps = 12;
    const uint32_t vertices = mesh->Parts()[0]->vertexCount;
    const struct
    {
        const char* what;
        size_t vectors;
        bool normals;
        int32_t last;
        bool taken;
    } cases[] = {
        {"three frames", 3 * 24, false, 3, true},
        {"with normals", 2 * 2 * 24, true, 2, true},
        {"short record", 3 * 24 - 1, false, 3, false},
        {"normals missing", 2 * 24, true, 2, false},
    };
    // The table is written for 24 vertices; a larger part would make the cases marked as taken too
    // short.
    ASSERT_LE(vertices, 24u);
    for (const auto& c : cases)
    {
        animation.vectors.assign(c.vectors, Vector3(1.0f, 2.0f, 3.0f));
        animation.hasSecondVector = c.normals ? 1 : 0;
        mesh->AttachMorphFrames(&animation, 1, c.last);
        const RcMeshSplitter& part = *mesh->Parts()[0];
        // Worked out again from the part's real vertex count, so the expectation follows the mesh
        // and not the table's 24.
        const bool fits = c.vectors >= size_t(c.last) * vertices * (c.normals ? 2 : 1);
        EXPECT_EQ(part.externalFrames != nullptr, fits) << c.what;
        if (c.taken)
        {
            EXPECT_EQ(part.morphFrameCount, uint32_t(c.last)) << c.what;
            EXPECT_EQ(part.framesPerSecond, 12u) << c.what;
            EXPECT_EQ(part.externalFramesHaveNormals, c.normals) << c.what;
            // The loop frame is the second argument of the attach call, 1 in every case.
            EXPECT_EQ(part.externalLoopFrame, 1u) << c.what;
        }
    }
    // A null animation detaches the frames from every part and clears their counters with them.
    mesh->AttachMorphFrames(nullptr, 0, 0);
    for (const auto& part : mesh->Parts())
    {
        EXPECT_EQ(part->externalFrames, nullptr);
        EXPECT_EQ(part->morphFrameCount, 0u);
        EXPECT_EQ(part->framesPerSecond, 0u);
    }
}

// Loads the same file twice under different letter case, which gives one entry with two
// references; the kernel must know its id until the second release.
TEST_F(MeshDrawPaths, EntriesAreRegisteredWhileTheyLiveAndGetNoGrassObstacles)
{
    int32_t references = 0;
    const int32_t arrow = meshes.LoadMeshFile("Resources\\arrow\\arrow.g", &references, false);
    ASSERT_GE(arrow, 0) << log.Text();
    const MeshEntry* entry = meshes.GetEntry(arrow);
    // The id is copied, since the entry itself is gone by the time the last check asks about it.
    const ZPUID id = entry->uid;
    EXPECT_EQ(id.kind, 0xFFFFFFFFu);
    EXPECT_TRUE(kernel.IsObjectValid(id));
    EXPECT_EQ(id.GetObject(), entry);
    EXPECT_EQ(entry->meshGrass, nullptr);
    EXPECT_EQ(entry->groupGrass, nullptr);
    ASSERT_NE(meshes.GetGrassObstacles(), nullptr);
    EXPECT_EQ(meshes.LoadMeshFile("resources\\ARROW\\arrow.g", &references, false), arrow);
    meshes.ReleaseMesh(arrow);
    EXPECT_TRUE(kernel.IsObjectValid(id)) << "one reference is left";
    meshes.ReleaseMesh(arrow);
    EXPECT_FALSE(kernel.IsObjectValid(id));
}
