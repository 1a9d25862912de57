// Portals: construction at the world scale, turning, the sector line of the
// portal block, ray hits and the editor outline.

#include "geometry/geometry_test_support.h"
#include "geometry/render_test_support.h"
#include "geometry/zp_go_portal.h"
#include "kernel/zp_heap.h"

#include <cmath>
#include <map>

using namespace geometry_test;

namespace {

// Checks a portal's two descriptions of its place: the opening, with its width, height, corners
// and normals, and the small bounds box that rays hit. MakePortal() builds one by type number and
// ReadPortal() takes one from scene text, both under a fixed world scale. PortalOutline runs on a
// graphics service whose line calls are counted by colour instead of drawn.
class Portal : public GeometryTest
{
protected:
    // The scale must be set before a portal is made, since its sizes are taken from it. It is a
    // global, so the old value is kept and put back by the destructor for the tests that follow.
    Portal() : savedScale(g_toolsScale) { g_toolsScale = 0.01f; }
    ~Portal() override { g_toolsScale = savedScale; }
    ZPPortal& MakePortal()
    {
        ZPUID id;
        EXPECT_TRUE(geometry.CreateObjectByType(id, 12, nullptr, nullptr));
        // The cast is unchecked and relies on type 12 making a ZPPortal.
        return static_cast<ZPPortal&>(Obj(id));
    }
    ZPPortal& ReadPortal(const std::string& text)
    {
        EXPECT_TRUE(Scene().ParseSceneBuffer(text.c_str(), int32_t(text.size()), "portal.scene"));
        ZPUID id;
        // The portal is looked up by name, so the text passed in has to call it "door".
        Scene().FindObject(id, "door", ZPUID());
        return static_cast<ZPPortal&>(Obj(id));
    }
    float savedScale;
};

bool Close(const Vector3& a, const Vector3& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

TEST_F(Portal, ANewPortalTakesItsSizesFromTheWorldScale)
{
    ZPPortal& portal = MakePortal();
    EXPECT_EQ(portal.uid.kind, 12u);
    EXPECT_STREQ(portal.GetClassName(), "ZPPortal");
    EXPECT_TRUE(geometry.portals.Contains(portal.uid));
    // At scale 0.01 a width of 1.0 is 100 units and a height of 1.5 is 150. The radius 0.1 and the
    // box half-size 0.02 below are 10 and 2 units in the same way.
    EXPECT_FLOAT_EQ(portal.GetWidth(), 1.0f);
    EXPECT_FLOAT_EQ(portal.GetHeight(), 1.5f);
    EXPECT_EQ(portal.GetSectorA(), -1);
    EXPECT_EQ(portal.GetSectorB(), -1);
    EXPECT_TRUE(Close(portal.normalA, Vector3(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Close(portal.normalB, Vector3(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(portal.plvl, -16);
    EXPECT_FLOAT_EQ(portal.GetBoundingRadius(), 0.1f);
    EXPECT_FLOAT_EQ(portal.boundsBox.extents.x, 0.02f);
    EXPECT_EQ(portal.GetInterface("PORTAL"), &portal);
    EXPECT_EQ(portal.GetInterface("octree"), nullptr);
    EXPECT_STREQ(portal.GetEditorScrollName(3), "system\\tools\\scrollportal.rs");
    EXPECT_EQ(portal.GetEditorScrollCount(), 4);
}

TEST_F(Portal, AHalfTurnSwapsTheNormalsAndResizingKeepsThePlace)
{
    ZPPortal& portal = MakePortal();
    portal.SetPosition(Vector3(5.0f, 1.0f, 2.0f));
    // Half a turn about y maps z to -z, so the two normals trade directions. Close() allows for
    // the rounding of pi.
    portal.SetRotation(Vector3(0.0f, 3.14159265f, 0.0f));
    EXPECT_TRUE(Close(portal.normalA, Vector3(0.0f, 0.0f, -1.0f)));
    EXPECT_TRUE(Close(portal.normalB, Vector3(0.0f, 0.0f, 1.0f)));
    // Sizes are full lengths and extents are halves: width 4 gives 2, height 2 gives 1. The centre
    // set earlier must survive both calls.
    portal.SetWidth(4.0f);
    portal.SetHeight(2.0f);
    EXPECT_TRUE(Close(portal.planeBox.worldCentre, Vector3(5.0f, 1.0f, 2.0f)));
    EXPECT_FLOAT_EQ(portal.planeBox.extents.x, 2.0f);
    EXPECT_FLOAT_EQ(portal.planeBox.extents.y, 1.0f);
    // Every stored corner is a corner of the opening: 2 from the centre
    // along x, 1 along y.
    for (const Vector3& corner : portal.corners)
    {
        EXPECT_TRUE(Near(std::fabs(corner.x - 5.0f), 2.0f)) << corner.x;
        EXPECT_TRUE(Near(std::fabs(corner.y - 1.0f), 1.0f)) << corner.y;
        // The opening is flat: its corners share the centre's z.
        EXPECT_TRUE(Near(corner.z, 2.0f)) << corner.z;
    }
}

TEST_F(Portal, TheSectorLineSetsSectorsAndSizes)
{
    // The sector line holds sector A, sector B, width and height. The block has no dwflags line,
    // yet the portal must come out visible.
    ZPPortal& portal = ReadPortal("portal \"door\" \n{\r\n\tsector 3,4,2.500000,1.000000\r\n"
                                  "\tcoords 1.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n}\r\n");
    EXPECT_EQ(portal.GetSectorA(), 3);
    EXPECT_EQ(portal.GetSectorB(), 4);
    EXPECT_FLOAT_EQ(portal.GetWidth(), 2.5f);
    EXPECT_FLOAT_EQ(portal.GetHeight(), 1.0f);
    EXPECT_TRUE(portal.dwflags & GOFLAG_VISIBLE);
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(portal.WriteToScript(buffer, length, nullptr));
    const std::string written(buffer, length);
    MemFree(buffer);
    // A find from the end limited to position 0 tests the start of the text, so the sector line
    // must come before the uid line.
    EXPECT_EQ(written.rfind("portal \"door\" \n{\r\n\tsector 3,4,2.500000,1.000000\r\n\tuid ", 0), 0u) << written;
    EXPECT_NE(written.find("\tcoords 1.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n"), std::string::npos);
}

TEST_F(Portal, Bit18KeepsRaysAway)
{
    ZPPortal& portal = MakePortal();
    const Vector3 from(0.0f, 0.0f, -1.0f), to(0.0f, 0.0f, 1.0f);
    // The ray starts 1 before the centre and stops at the near face of the 0.02 bounds box: 1 -
    // 0.02 = 0.98. The next ray, 1 to the side, passes it and gets -1.
    EXPECT_NEAR(portal.RayHitDistance(from, to, nullptr), 0.98f, 1e-4f);
    EXPECT_FLOAT_EQ(portal.RayHitDistance(Vector3(1.0f, 0.0f, -1.0f), Vector3(1.0f, 0.0f, 1.0f), nullptr), -1.0f);
    portal.dwflags |= 1u << 18;
    EXPECT_FLOAT_EQ(portal.RayHitDistance(from, to, nullptr), -1.0f);
    OrientedBox near;
    // This box starts at 0.01, inside the portal's 0.02 half-size, so the two overlap by a corner.
    // Bit 18 stops rays but not this test.
    near.SetMinMax(Vector3(0.01f, 0.01f, 0.01f), Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(portal.IntersectsObb(near));
    OrientedBox obb;
    // Asked through the service the portal has no box, while its own GetObb still gives one.
    EXPECT_FALSE(geometry.GetObjectObb(portal.uid, obb));
    EXPECT_TRUE(portal.GetObb(obb));
    EXPECT_FLOAT_EQ(obb.extents.z, 0.02f);
}

// Counts the outline's lines.
class OutlineGraphics : public TraceGraphics
{
public:
    void DrawLine3D(float, float, float, float, float, float, uint32_t colour) override { ++lines[colour]; }
    std::map<uint32_t, int> lines;
};

class PortalOutline : public RenderTest
{
protected:
    void SetUp() override
    {
        drawn = StartWith<OutlineGraphics>();
        ASSERT_NE(drawn, nullptr);
    }
    OutlineGraphics* drawn = nullptr;
};

TEST_F(PortalOutline, OnlyAShownPortalInViewDrawsItsBoxesAndNormals)
{
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObjectByType(id, 12, "door", nullptr));
    auto& portal = static_cast<ZPPortal&>(*ZPIGObject::FromUid(id));
    struct
    {
        Vector3 target;
        bool visible;
        // 24 white lines are the 12 edges of two boxes; red and green are one line for each
        // normal.
        int white, red, green;
    } cases[] = {
        {Vector3(), true, 24, 1, 1},
        {Vector3(), false, 0, 0, 0},
        {Vector3(0.0f, 0.0f, -20.0f), true, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SetCamera(Vector3(0.0f, 0.0f, -5.0f), c.target);
        // Only the visible bit changes between cases; the other flags stay as construction left
        // them. The third case keeps the portal visible but turns the camera from z -5 towards z
        // -20, with the portal behind it.
        portal.dwflags = c.visible ? (portal.dwflags | GOFLAG_VISIBLE) : (portal.dwflags & ~GOFLAG_VISIBLE);
        // The counts add up over calls, so they start anew for each case. A colour never drawn
        // reads as 0 through the map's operator[].
        drawn->lines.clear();
        portal.DrawOutline();
        EXPECT_EQ(drawn->lines[0xFFFFFFFFu], c.white);
        EXPECT_EQ(drawn->lines[0xFFFF0000u], c.red);
        EXPECT_EQ(drawn->lines[0xFF00FF00u], c.green);
    }
}

} // namespace
