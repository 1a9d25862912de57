// Locators: their block, rotation wrap, a box sized once from the tools
// scale, picking through children only, and the not-saved bit.
#include "geometry/geometry_test_support.h"

#include "kernel/math/zp_bounds.h"
#include "kernel/zp_heap.h"
#include "objects/model/zp_go_locator.h"
#include "support/zptool_runner.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace geometry_test;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Tests here change g_toolsScale, which outlives the fixture. m_scale copies it while the members
// are initialised, before the constructor body runs, and the destructor writes it back, so one
// test's scale does not leak into the next.
class LocatorTest : public GeometryTest
{
protected:
    LocatorTest() { Scene(); }
    ~LocatorTest() override { g_toolsScale = m_scale; }

    bool Load(const std::string& text) { return scene->LoadSceneText(text.c_str(), int32_t(text.size()), "t.scene"); }
    // Looks the object up by name and asks it for its "locator" interface, whose pointer is taken
    // to be a ZPLocator. When there is none, the failure is recorded and a static stand-alone
    // locator is returned, so the caller still gets a valid reference and the test can run on.
    ZPLocator& Locator(const char* objectName)
    {
        ZPUID id;
        EXPECT_TRUE(scene->FindObject(id, objectName, nullptr)) << objectName;
        auto* locator = static_cast<ZPLocator*>(Obj(id).GetInterface("locator"));
        if (!locator)
        {
            ADD_FAILURE() << objectName << " is no locator";
            static ZPLocator s_none(nullptr);
            return s_none;
        }
        return *locator;
    }
    // The writer hands over a buffer that the caller must release with MemFree, so the text is
    // copied out by its length first. A null buffer gives an empty string, provided the length is
    // 0 too.
    std::string Saved()
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        scene->WriteSceneText(buffer, length);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }

private:
    float m_scale = g_toolsScale;
};

TEST_F(LocatorTest, TheBlockSetsTheFlagsTheLineGivesElseSelectedAndVisible)
{
    struct Case
    {
        const char* block;
        uint32_t flags;
    };
    // A given dwflags replaces the default instead of adding to it: "dwflags 4" gives 4, not
    // 0x205. The other blocks have no such line and end at 0x201, even when they set other fields
    // or have no braces.
    const Case cases[] = {
        {"locator \"p\" { coords 1,2,3,0,0,0 }", 0x201u},
        {"locator \"p\" { dwflags 4 }", 4u},
        {"locator \"p\" { sector 9 plvl 7 }", 0x201u},
        {"locator \"p\"", 0x201u},
    };
    for (const Case& c : cases)
    {
        // The cases reuse the name "p", so the lookup after a load has to find the new locator and
        // not the one from the case before.
        ASSERT_TRUE(Load(c.block)) << c.block;
        EXPECT_EQ(Locator("p").dwflags, c.flags) << c.block;
    }
    ASSERT_TRUE(Load("locator \"p\" { sector 9 plvl 7 }"));
    EXPECT_EQ(Locator("p").plvl, 7) << "sector's number is stepped over";
}

TEST_F(LocatorTest, RotationsAreWrappedIntoOneTurn)
{
    struct Case
    {
        float given;
        float stored;
    };
    // One turn is added or taken off: -1 becomes about 5.283 and 7 about 0.717. A full turn
    // becomes 0, because the range includes 0 but excludes 2 pi.
    const Case cases[] = {{0.5f, 0.5f}, {-1.0f, kTwoPi - 1.0f}, {7.0f, 7.0f - kTwoPi}, {kTwoPi, 0.0f}};
    ZPLocator locator(&geometry);
    for (const Case& c : cases)
    {
        locator.SetRotation(Vector3(c.given, 0.0f, c.given));
        EXPECT_TRUE(Near(locator.rotation.x, c.stored, 1e-4f)) << c.given << " -> " << locator.rotation.x;
        EXPECT_TRUE(Near(locator.rotation.z, c.stored, 1e-4f)) << c.given;
        EXPECT_GE(locator.rotation.x, 0.0f);
        EXPECT_LT(locator.rotation.x, kTwoPi);
    }
}

TEST_F(LocatorTest, TheBoxKeepsTheScaleItWasMadeWithWhileTheRadiusFollows)
{
    g_toolsScale = 0.01f;
    ZPLocator small(&geometry);
    g_toolsScale = 2.0f;
    ZPLocator large(&geometry);
    // The small locator was made at scale 0.01, yet its radius is twice the current scale, 2 * 2.0
    // = 4. Its box extents below still have the 0.01 from its construction.
    EXPECT_FLOAT_EQ(small.GetBoundingRadius(), 4.0f) << "read at the call";
    OrientedBox box;
    ASSERT_TRUE(small.GetObb(box));
    EXPECT_TRUE(Near(box.extents.x, 0.01f)) << box.extents.x;
    ASSERT_TRUE(large.GetObb(box));
    EXPECT_TRUE(Near(box.extents.x, 2.0f));

    // The box moves with the locator.
    small.SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    OrientedBox probe;
    // The probe reaches 0.1 to each side of x = 5, more than enough to enclose the 0.01 box there.
    // The same probe at the origin then misses the moved locator but meets the large one, which
    // never left.
    probe.SetMinMax(Vector3(4.9f, -0.1f, -0.1f), Vector3(5.1f, 0.1f, 0.1f));
    EXPECT_TRUE(small.IntersectsObb(probe));
    probe.SetMinMax(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(small.IntersectsObb(probe));
    EXPECT_TRUE(large.IntersectsObb(probe));
}

TEST_F(LocatorTest, ARayHitsTheBoxButPickingAsksOnlyTheChildren)
{
    g_toolsScale = 1.0f;
    ZPLocator locator(&geometry);
    const Vector3 start(0.0f, 0.0f, -10.0f), end(0.0f, 0.0f, 10.0f);
    Vector3 hit;
    // At scale 1 the box reaches from -1 to 1, so a ray starting at z = -10 enters it at z = -1,
    // after 9 units.
    float d = locator.RayHitDistance(start, end, &hit);
    EXPECT_TRUE(Near(d, 9.0f)) << d;
    EXPECT_TRUE(Near(hit.z, -1.0f)) << hit.z;
    ZPUID picked;
    // A negative distance means no hit. This locator has no children, so the ray that has just met
    // its box picks nothing and the id stays null.
    EXPECT_LT(locator.PickByRay(picked, start, end, &hit), 0.0f) << "its own box is not picked";
    EXPECT_TRUE(picked.IsNull());
    locator.dwflags |= GOFLAG_NO_PICK;
    EXPECT_LT(locator.RayHitDistance(start, end, &hit), 0.0f);
    EXPECT_LT(locator.RayHitDistance(Vector3(5, 5, -10), Vector3(5, 5, 10), &hit), 0.0f);
}

TEST_F(LocatorTest, TheSampleReadsWritesAndSkipsUnsavedLocators)
{
    std::ifstream file(SourceDir() + "/data/Resources/Test/locators.scene", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_TRUE(Load(text.str()));
    ZPLocator& player = Locator("player1");
    ZPLocator& banner = Locator("player1 banner");
    EXPECT_EQ(banner.parentUid, player.uid);
    // The child sits 2 above the player's point.
    Vector3 at = banner.worldMatrix.GetRow(3);
    // Row 3 of the world matrix is the translation, so this checks the parent's place combined
    // with the child's offset, not the child's own coords.
    EXPECT_TRUE(Near(at.x, 10.0f) && Near(at.y, 2.0f) && Near(at.z, -5.0f)) << at.x << " " << at.y << " " << at.z;
    std::string saved = Saved();
    // The line ends are mixed: a bare \n stands before the brace and \r\n after it and after the
    // fields. The expected strings must keep that mix.
    EXPECT_NE(saved.find("child locator \"player1 banner\" \n{\r\n\tuid "), std::string::npos) << saved;
    EXPECT_NE(saved.find("\tcoords 10.000000,0.000000,-5.000000,0.000000,1.570796,0.000000\r\n"), std::string::npos);
    auto withoutIds = [](std::string text) {
        // Cuts from the tab before "uid" through the \r\n that ends the line. The search resumes
        // at the same position, since the following text has moved up to it. A uid line must
        // therefore end in \r\n.
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid ", at))
            text.erase(at, text.find("\r\n", at) + 2 - at);
        return text;
    };
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(withoutIds(Saved()), withoutIds(saved));
    // Only the parent is marked. The child's name also contains "player1", so the single search
    // below shows that both are gone from the text.
    Locator("player1").dwflags |= GOFLAG_NOT_SAVED;
    std::string without = Saved();
    EXPECT_EQ(without.find("player1"), std::string::npos) << "the locator and its children";
    EXPECT_NE(without.find("locator \"center\""), std::string::npos);
}

TEST_F(LocatorTest, TheFactoryMakesLocatorsOfTypeSeven)
{
    ZPUID id;
    ASSERT_TRUE(scene->CreateObjectByType(id, 7, "made"));
    EXPECT_EQ(id.kind, 7u);
    EXPECT_STREQ(Obj(id).GetClassName(), "ZPLocator");
    EXPECT_EQ(Obj(id).GetEditorScrollCount(), 4);
    EXPECT_STREQ(Obj(id).GetEditorScrollName(3), "system\\tools\\scrolltech.rs");
    // The valid indices are 0 to 3; the first one past them gives null instead of a name.
    EXPECT_EQ(Obj(id).GetEditorScrollName(4), nullptr);
    // The name is matched without regard to case: the fixture asks for "locator" and gets the same
    // kind of answer. A null name is answered with null.
    EXPECT_NE(Obj(id).GetInterface("LOCATOR"), nullptr);
    EXPECT_EQ(Obj(id).GetInterface(nullptr), nullptr);
}

TEST_F(LocatorTest, AModelNodeGivesItsPositionAndMatrix)
{
    ZPLocator locator(&geometry);
    auto* target = static_cast<ModelLoadTarget*>(locator.GetInterface(MODEL_TARGET_INTERFACE));
    ASSERT_NE(target, nullptr);
    ModelRecord model;
    ModelItem& node = model.nodes.AddNew();
    node.position = Vector3(1.0f, 2.0f, 3.0f);
    node.matrix.SetIdentity();
    // The matrix's translation differs from the node's position on purpose: the checks below can
    // then tell that position comes from the one, and the world matrix and the box from the other.
    node.matrix.SetRow(3, Vector3(4.0f, 5.0f, 6.0f));
    target->TakeModelNode(model, 1);
    EXPECT_EQ(locator.position.x, 0.0f) << "an index past the nodes changes nothing";
    target->TakeModelNode(model, 0);
    EXPECT_EQ(locator.position.y, 2.0f);
    EXPECT_EQ(locator.worldMatrix.GetRow(3).z, 6.0f);
    OrientedBox probe;
    probe.SetMinMax(Vector3(3.99f, 4.99f, 5.99f), Vector3(4.01f, 5.01f, 6.01f));
    EXPECT_TRUE(locator.IntersectsObb(probe)) << "the box sits at the node";
}

} // namespace
