// Drawing one object: deferral to the end of the frame, the frame stamp,
// hidden and invisible objects, shadow casters and ghosts, lights, groups and
// the mesh route's techniques.

#include "objects/model/zp_go_mesh.h"
#include "geometry/render_test_support.h"
#include "mesh/zp_mesh_shading.h"

#include <cstdlib>

using namespace geometry_test;

namespace {

// Fixture for tests that compare the trace exactly. Startup happens in SetUp, so a test body
// begins with running services and an empty trace, and what it reads back comes from its own
// calls.
class ObjectRender : public RenderTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the body, so the tests can use
        // geometry and graphics without checking the start again.
        ASSERT_TRUE(Start());
        // Lines traced during startup would break the exact list comparisons below, so they are
        // dropped here.
        RenderTrace().clear();
    }
    // The draw lines of the trace.
    static std::vector<std::string> Draws()
    {
        std::vector<std::string> out;
        // Keeps the lines that begin with the five characters "draw " and cuts that prefix off:
        // "draw late" becomes "late", while a technique line such as "begin fog" is left out.
        // Order is kept, so callers can check draw order as well as counts.
        for (const std::string& line : RenderTrace())
            if (line.compare(0, 5, "draw ") == 0)
                out.push_back(line.substr(5));
        return out;
    }
};

// Tested against dwflags. In PassFilterTable the plain object lacks it and stays out of the shadow
// map, while the caster has it and is drawn there.
constexpr uint32_t kCastsShadow = 1u << 20;
// Stronger than clearing GOFLAG_VISIBLE: a hidden caster is missing from both passes, an invisible
// one still casts its shadow.
constexpr uint32_t kHidden = 1u << 24;

} // namespace

TEST_F(ObjectRender, AnObjectIsDrawnOncePerSceneDrawUnlessForced)
{
    const ZPUID id = MakeDrawn("a");
    geometry->NextFrame();
    // Two unforced requests after one NextFrame count as one draw, because the object is already
    // stamped for this frame.
    Drawn(id).QueueRender(-1, false, false);
    Drawn(id).QueueRender(-1, false, false);
    EXPECT_EQ(Drawn(id).draws, 1);
    // The second argument forces the draw past the frame stamp, so the count goes from 1 to 2
    // within the same frame.
    Drawn(id).QueueRender(-1, true, false);
    EXPECT_EQ(Drawn(id).draws, 2);
    geometry->NextFrame();
    Drawn(id).QueueRender(-1, false, false);
    EXPECT_EQ(Drawn(id).draws, 3);
    // Being inactive outranks forcing: the forced request below leaves the count at 3.
    Drawn(id).SetActive(false, false);
    Drawn(id).QueueRender(-1, true, false);
    EXPECT_EQ(Drawn(id).draws, 3);
}

TEST_F(ObjectRender, ADeferredObjectIsDrawnOnceAfterTheScene)
{
    // "late" is created first on purpose. Creation order alone would give late, early, so the
    // expected early, late can only come from the deferral.
    const ZPUID late = MakeDrawn("late"), early = MakeDrawn("early");
    Drawn(late).transparencyBits |= TRANSPARENCY_DEFERRED;
    Frame();
    EXPECT_EQ(Draws(), (std::vector<std::string>{"early", "late"}));
    // Both the list and the flag must be back at rest once the frame is over, or the deferral of
    // one frame would reach into the next.
    EXPECT_EQ(geometry->deferredObjects.GetCount(), 0u);
    EXPECT_EQ(geometry->drawingDeferred, 0);
    (void)early;
}

TEST_F(ObjectRender, PassFilterTable)
{
    // Each row is one object drawn twice, first in the main pass and then into the shadow map,
    // with the expected result of both.
    struct Case
    {
        const char* what;
        uint32_t setFlags;
        uint32_t clearFlags;
        uint8_t transparency;
        // Matters to the shadow in the two faded rows: 0.4 casts none and 0.5 does, so the limit
        // lies above 0.4 and 0.5 itself still passes.
        float alpha;
        // Value for the GhostHasShadow setting. With 0 the ghost loses its shadow but is still
        // drawn twice in the main pass.
        int32_t ghostHasShadow;
        // A fading group (ghost or opacity below 1) is drawn twice in the main
        // pass: its first pass and its fade pass.
        int32_t mainDraws;
        bool drawnInShadow;
    } cases[] = {
        {"plain", 0, 0, 0, 1.0f, 1, 1, false},
        {"caster", kCastsShadow, 0, 0, 1.0f, 1, 1, true},
        {"hidden caster", kCastsShadow | kHidden, 0, 0, 1.0f, 1, 0, false},
        {"invisible caster", kCastsShadow, GOFLAG_VISIBLE, 0, 1.0f, 1, 0, true},
        {"invisible", 0, GOFLAG_VISIBLE, 0, 1.0f, 1, 0, false},
        {"ghost", kCastsShadow, 0, TRANSPARENCY_FORCED, 1.0f, 1, 2, true},
        {"ghost without shadows", kCastsShadow, 0, TRANSPARENCY_FORCED, 1.0f, 0, 2, false},
        {"faded", kCastsShadow, 0, TRANSPARENCY_OPACITY, 0.4f, 1, 2, false},
        {"half faded", kCastsShadow, 0, TRANSPARENCY_OPACITY, 0.5f, 1, 2, true},
    };
    for (const Case& c : cases)
    {
        // Written for each row, so that the 0 of "ghost without shadows" does not carry over into
        // the faded rows after it.
        SetSetting("GhostHasShadow", c.ghostHasShadow);
        const ZPUID id = MakeDrawn(c.what);
        DrawnObject& object = Drawn(id);
        // Clearing comes after setting, so clearFlags would win if a row named one bit in both.
        // "invisible caster" gains the shadow bit and loses GOFLAG_VISIBLE.
        object.dwflags = (object.dwflags | c.setFlags) & ~c.clearFlags;
        object.transparencyBits = c.transparency;
        object.alpha = c.alpha;
        for (bool shadow : {false, true})
        {
            geometry->renderingShadowMap = shadow;
            // The draw below is not forced. Without a new frame the stamp from the main pass would
            // suppress the shadow pass, and its expected draws would be missing.
            geometry->NextFrame();
            // The counter runs on over both passes, so each pass is judged by the difference.
            const int32_t before = object.draws;
            // Transparent objects are drawn as groups of one.
            geometry->QueueObjectRender(id, false, -1, false, false, c.transparency != 0);
            // A ghost shows how the passes differ: 2 draws in the main pass for first and fade
            // pass, but a single one in the shadow map.
            EXPECT_EQ(object.draws - before, shadow ? int32_t(c.drawnInShadow) : c.mainDraws)
                << c.what << (shadow ? " in the shadow map" : " in the main pass");
            // The mark is checked just for objects that were really drawn in this pass; rows that
            // are filtered out make no statement about it.
            if (shadow && object.draws > before)
            {
                EXPECT_TRUE(object.drawnIntoShadowMap) << c.what;
            }
        }
        // The inner loop ends with the shadow pass switched on; the next row must be created, and
        // the test left, with it off.
        geometry->renderingShadowMap = 0;
    }
}

TEST_F(ObjectRender, OnlyReflectedObjectsInTheReflectionAndGlowObjectsInTheGlowPass)
{
    const ZPUID plain = MakeDrawn("plain"), glowing = MakeDrawn("glowing");
    // The complement is computed as an int, hence the cast back to the eight bits of renderBits.
    Drawn(plain).renderBits &= uint8_t(~RENDER_IN_REFLECTION);
    // Bit 5 admits an object to the glow pass; CollectGlowObjects picks its objects by the same
    // bit.
    Drawn(glowing).dwflags |= 1u << 5;
    geometry->renderingReflection = 1;
    geometry->NextFrame();
    // The immediate route has to respect the reflection filter too, so it is tried beside
    // RenderObject.
    geometry->RenderObjectNow(plain);
    geometry->RenderObject(plain, false, -1, true, false, false, false);
    geometry->RenderObject(glowing, false, -1, true, false, false, false);
    geometry->renderingReflection = 0;
    geometry->SetGlowPass(true);
    geometry->RenderObject(plain, false, -1, true, false, false, false);
    geometry->RenderObject(glowing, false, -1, true, false, false, false);
    geometry->SetGlowPass(false);
    // One "glowing" comes from the reflection and one from the glow pass. The three requests for
    // "plain" leave no line: two fail on the reflection bit, the last on the missing glow bit.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"glowing", "glowing"}));
}

TEST_F(ObjectRender, AGroupDrawsItsMembersButNeverAHiddenOne)
{
    const ZPUID parent = MakeDrawn("parent"), child = MakeDrawn("child"), hidden = MakeDrawn("hidden");
    Drawn(parent).AttachChild(child, true, 0);
    Drawn(parent).AttachChild(hidden, true, 0);
    Drawn(hidden).dwflags |= kHidden;
    geometry->NextFrame();
    // The last argument asks for the group: one request for the parent brings the child along, and
    // the hidden member is passed over although it is attached in the same way.
    geometry->QueueObjectRender(parent, false, -1, false, false, true);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"parent", "child"}));
    // The group marker must be cleared when the draw returns, otherwise later single draws would
    // count as part of a group.
    EXPECT_EQ(geometry->drawingGroup, 0);
}

// A group switched out of the scene takes everything under it along, at any
// depth and whatever the objects' own flags; switched back in, each draws by
// its own flags again; objects beside it are not touched.
TEST_F(ObjectRender, AGroupSwitchedOutOfTheSceneTakesEverythingUnderIt)
{
    const ZPUID root = MakeDrawn("root"), child = MakeDrawn("child"), grandchild = MakeDrawn("grandchild"),
                hidden = MakeDrawn("hidden"), beside = MakeDrawn("beside");
    Drawn(root).AttachChild(child, true, 0);
    Drawn(child).AttachChild(grandchild, true, 0);
    Drawn(root).AttachChild(hidden, true, 0);
    Drawn(hidden).dwflags |= kHidden;
    // Asks for each object by itself instead of through its group, so a switched-out ancestor has
    // to be noticed from the object's own side. The trace is emptied first, which makes each
    // result independent of the one before.
    const auto drawEach = [&] {
        RenderTrace().clear();
        geometry->NextFrame();
        for (const ZPUID& id : {root, child, grandchild, hidden, beside})
            geometry->RenderObject(id, false, -1, true, false, false, false);
        return Draws();
    };
    // "hidden" is missing even with everything switched in, because its own flag keeps it out.
    const std::vector<std::string> all{"root", "child", "grandchild", "beside"};
    EXPECT_EQ(drawEach(), all);
    geometry->SetGroupInScene(child, false);
    // Switching out the middle of the chain removes child and grandchild, while root above it and
    // beside next to it stay.
    EXPECT_EQ(drawEach(), (std::vector<std::string>{"root", "beside"}));
    EXPECT_FALSE(geometry->IsSwitchedOut(Drawn(root)));
    EXPECT_TRUE(geometry->IsSwitchedOut(Drawn(grandchild)));
    // Switching out twice and in once brings it back.
    geometry->SetGroupInScene(child, false);
    geometry->SetGroupInScene(child, true);
    EXPECT_EQ(drawEach(), all);
    // The root's switch, and a group drawn as a whole.
    geometry->SetGroupInScene(root, false);
    EXPECT_EQ(drawEach(), (std::vector<std::string>{"beside"}));
    RenderTrace().clear();
    geometry->NextFrame();
    // The group route must honour the switch as well; it may not draw members by walking down from
    // a root that is out.
    geometry->QueueObjectRender(root, false, -1, false, false, true);
    EXPECT_TRUE(Draws().empty());
    geometry->SetGroupInScene(root, true);
    EXPECT_EQ(drawEach(), all);
    EXPECT_TRUE(geometry->IsGroupInScene(root));
}

TEST_F(ObjectRender, OutsideTheCurrentSetOnlyWhenVisibilityIsIgnored)
{
    const ZPUID id = MakeDrawn("a");
    // Nothing in this test puts the object into mainSet, so making that set current places the
    // object outside it.
    geometry->currentVisibilitySet = &geometry->mainSet;
    geometry->NextFrame();
    geometry->QueueObjectRender(id, false, -1, false, false, false);
    EXPECT_EQ(Drawn(id).draws, 0);
    // The fifth argument ignores the visibility set. The refused request before it did not use up
    // the frame, so this one draws without being forced.
    geometry->QueueObjectRender(id, false, -1, false, true, false);
    EXPECT_EQ(Drawn(id).draws, 1);
    // Bit 14 exempts the object itself from the set. The draw is forced because the object was
    // already drawn in this frame.
    Drawn(id).dwflags |= 1u << 14;
    geometry->QueueObjectRender(id, false, -1, true, false, false);
    EXPECT_EQ(Drawn(id).draws, 2);
    geometry->currentVisibilitySet = nullptr;
}

TEST_F(ObjectRender, ALightIsNeverDrawn)
{
    ZPUID light;
    ASSERT_TRUE(geometry->CreateObject("ZPLight", light, "sun"));
    ZPIGObject* object = ZPIGObject::FromUid(light);
    ASSERT_NE(object, nullptr);
    // With technique lines traced too, even a begin and end pair without a draw between them would
    // make the empty comparison fail.
    graphics->traceTechniques = true;
    // Visible on purpose, so that invisibility cannot be the reason why the light is not drawn.
    object->dwflags |= GOFLAG_VISIBLE | (1u << 6);
    geometry->NextFrame();
    geometry->RenderObjectNow(light);
    geometry->QueueObjectRender(light, false, -1, true, true, false);
    EXPECT_EQ(RenderTrace(), std::vector<std::string>{});
    EXPECT_EQ(geometry->GetMainLight(), object);
    // Names are compared as written.
    EXPECT_EQ(geometry->FindLight("sun"), object);
    EXPECT_EQ(geometry->FindLight("SUN"), nullptr);
}

TEST_F(ObjectRender, TheMeshRouteBracketsThePartWithItsTechniquesInOrder)
{
    const ZPUID id = MakeMesh("box", "crate");
    auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    ASSERT_NE(mesh, nullptr);
    // These three bits bring in noz, lighting and nocull; once they are cleared further down,
    // those brackets are gone from the trace.
    mesh->dwflags |= (1u << 19) | (1u << 6) | (1u << 11);
    mesh->SetTechnique("fog", false);
    graphics->traceTechniques = true;
    geometry->NextFrame();
    geometry->QueueObjectRender(id, false, -1, false, false, false);
    // The brackets nest: the technique set on the object is innermost and the ends run in reverse
    // order of the begins.
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"begin noz", "begin lighting", "begin nocull", "begin fog",
                                                      "end fog", "end nocull", "end lighting", "end noz"}));
    int32_t pair[2];
    mesh->GetMeshRef(pair);
    BuiltInMeshPart* part = geometry->meshes.GetBuiltInPart(pair[0], 0);
    ASSERT_NE(part, nullptr);
    // Four techniques surround the part, but it is drawn a single time.
    EXPECT_EQ(part->drawCount, 1u);
    ASSERT_EQ(part->lastRecord, &mesh->GetMeshRecord());
    // The record holds the innermost technique, the one in force when the part itself is drawn.
    EXPECT_EQ(mesh->GetMeshRecord().technique, graphics->FindTechnique("fog"));
    // A technique given by the caller wins over the object's own.
    RenderTrace().clear();
    mesh->dwflags &= ~((1u << 19) | (1u << 6) | (1u << 11));
    // Passing true as second argument makes the given technique count. The draw is forced because
    // no new frame was started, and fog, still set on the mesh, does not appear.
    geometry->QueueObjectRender(id, true, graphics->FindTechnique("specular"), true, false, false);
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"begin specular", "end specular"}));
    // In the shadow map: in_shadow around the part.
    RenderTrace().clear();
    mesh->dwflags |= kCastsShadow;
    geometry->renderingShadowMap = 1;
    geometry->QueueObjectRender(id, false, -1, true, false, false);
    geometry->renderingShadowMap = 0;
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"begin in_shadow", "end in_shadow"}));
    // One draw for each of the three requests: the first, the specular one and the shadow one.
    EXPECT_EQ(part->drawCount, 3u);
}

TEST_F(ObjectRender, AFollowingObjectMovesToTheCameraEye)
{
    const ZPUID id = MakeDrawn("sky");
    // Bit 29 ties the object to the eye in x and z while its height stays its own, hence 3, 7, -4
    // at the end.
    Drawn(id).dwflags |= 1u << 29;
    Drawn(id).SetPosition(Vector3(0.0f, 7.0f, 0.0f));
    SetCamera(Vector3(3.0f, 1.0f, -4.0f), Vector3(3.0f, 1.0f, 0.0f));
    geometry->NextFrame();
    geometry->RenderObjectNow(id);
    // Drawn a second time in the same frame: the position is set to the eye and not moved by it,
    // so repeating must not add up.
    geometry->QueueObjectRender(id, false, -1, true, false, false);
    Vector3 p;
    Drawn(id).GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 7.0f);
    EXPECT_FLOAT_EQ(p.z, -4.0f);
}

// The object itself is the first member of its group: a forced group draw
// does not draw it once more after the group.
TEST_F(ObjectRender, AForcedGroupDrawsItsObjectOnlyAsAMember)
{
    struct Case
    {
        const char* what;
        uint8_t transparency;
        // Draws of the group alone. A further draw of the object after its group would turn 1 into
        // 2 and 2 into 3.
        int32_t draws;
    } cases[] = {
        {"transparent", TRANSPARENCY_EFFECTIVE, 1},
        {"ghost", TRANSPARENCY_EFFECTIVE | TRANSPARENCY_FORCED, 2},
    };
    for (const Case& c : cases)
    {
        const ZPUID id = MakeDrawn(c.what);
        Drawn(id).transparencyBits = c.transparency;
        geometry->NextFrame();
        geometry->QueueObjectRender(id, false, -1, true, false, false);
        EXPECT_EQ(Drawn(id).draws, c.draws) << c.what;
        EXPECT_EQ(geometry->drawingGroup, 0) << c.what;
        // The ghost's second pass raises fade state that must be down again afterwards, or the
        // next object would be taken for a fade pass.
        EXPECT_EQ(geometry->fadeLaterPass, 0) << c.what;
    }
}

TEST_F(ObjectRender, ASkinnedPartWithoutSkeletonPutsTheObjectMatrixOnEveryBone)
{
    const ZPUID strip = MakeMesh("skin2", "strip"), crate = MakeMesh("box", "crate");
    ASSERT_NE(Controls(), nullptr);
    Controls()->SetTraceEnabled(true);
    // Counts traced world matrix calls. The prefix "SetTransform(" is 13 characters long, so the
    // number parsed from offset 13 is the transform state; a line starting "SetTransform(257" adds
    // one.
    auto worldTransforms = [this] {
        size_t n = 0;
        // World matrices are transform states 256 and up.
        for (const std::string& line : Controls()->TraceLines())
            n += line.rfind("SetTransform(", 0) == 0 && std::atoi(line.c_str() + 13) >= 256;
        return n;
    };
    graphics->Process(1);
    geometry->NextFrame();
    Controls()->ClearTrace();
    geometry->QueueObjectRender(crate, false, -1, false, false, false);
    // The unskinned crate gives the baseline, so transforms that both draws share cancel out of
    // the comparison.
    const size_t plain = worldTransforms();
    Controls()->ClearTrace();
    geometry->QueueObjectRender(strip, false, -1, false, false, false);
    // Compares a difference, not a total: the strip must set exactly two world matrices more than
    // the crate.
    EXPECT_EQ(worldTransforms(), plain + 2) << ::testing::PrintToString(Controls()->TraceLines());
    graphics->Process(2);
}

TEST(ContourXShader, ChoiceTable)
{
    // The rows fix an order of precedence: minMode wins over additive, additive over the two alpha
    // inputs, either of those is enough for the alpha program, and the plain contour is left for
    // none.
    struct Case
    {
        bool minMode, additive, alphaTest, transparent;
        const char* file;
    } cases[] = {
        {true, true, false, false, "system\\xshader\\contour_color_min.xshader"},
        {true, false, true, true, "system\\xshader\\contour_color_min.xshader"},
        {false, true, true, true, "system\\xshader\\contour_color_add.xshader"},
        {false, false, true, false, "system\\xshader\\contour_alpha.xshader"},
        {false, false, false, true, "system\\xshader\\contour_alpha.xshader"},
        {false, false, false, false, "system\\xshader\\contour.xshader"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ChooseContourXShader(c.minMode, c.additive, c.alphaTest, c.transparent), c.file)
            << c.minMode << c.additive << c.alphaTest << c.transparent;
}

namespace {
// The xshaders a contour draw binds around the part, by the draw's link.
std::vector<ZPUID>& ContourBoundXShaders()
{
    // Static because the recording callbacks capture nothing and so cannot reach a test's locals.
    // It outlives the test, which therefore clears it before use.
    static std::vector<ZPUID> s_bound;
    return s_bound;
}
} // namespace

TEST_F(ObjectRender, AContourDrawOutlinesAMeshWithTheChosenProgram)
{
    const ZPUID crate = MakeMesh("box", "crate");
    auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(crate));
    mesh->SetForceTransparent(true);
    // The object's own xshader name, which its material draws read.
    mesh->GetMeshRecord().attributes.SetString("xshader", "model_dif_light");
    ASSERT_FALSE(geometry->contourAlphaXShader.IsNull()) << log.Text();
    const MeshShadingLink* real = &GetMeshShadingLink();
    // Starts as a copy of the real link, so everything except the two replaced callbacks keeps
    // working as usual.
    MeshShadingLink recording = *real;
    recording.beginXShader = [](const ZPUID& id, const ZPXShaderParams&, GeometryNodeRecord*) {
        ContourBoundXShaders().push_back(id);
    };
    // Begin and end both append the id, so one complete bracket leaves the same id twice in the
    // list.
    recording.endXShader = [](const ZPUID& id) { ContourBoundXShaders().push_back(id); };
    // The recording link is a local of this test, so the real one has to be back before the test
    // returns. Keep ASSERT checks out of the stretch between, since they return early.
    SetMeshShadingLink(&recording);
    ContourBoundXShaders().clear();
    graphics->traceTechniques = true;
    geometry->drawingContour = 1;
    geometry->NextFrame();
    geometry->QueueObjectRender(crate, false, -1, true, true, false);
    geometry->drawingContour = 0;
    SetMeshShadingLink(real);
    // The transparent mesh runs without writing depth, outlined by the alpha
    // contour bound around its part; the object's attributes stay its own.
    EXPECT_EQ(RenderTrace(), (std::vector<std::string>{"begin nozwrite", "begin contour", "end contour",
                                                      "end nozwrite"}));
    // Two equal entries mean one begin and one end, so the contour program was bound once and
    // released again.
    EXPECT_EQ(ContourBoundXShaders(),
              (std::vector<ZPUID>{geometry->contourAlphaXShader, geometry->contourAlphaXShader}));
    EXPECT_STREQ(mesh->GetMeshRecord().attributes.GetString("xshader"), "model_dif_light");
}
