// The transform gizmo: which handle the mouse ray meets, and what each tool
// draws.

#include "geometry/render_test_support.h"

#include <cmath>

using namespace geometry_test;

namespace {

struct DrawnLine
{
    Vector3 from, to;
    uint32_t colour;
};

// Records the gizmo's lines and triangles; the cursor's far point is chosen
// by the test.
class GizmoGraphics : public TraceGraphics
{
public:
    void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2, uint32_t colour) override
    {
        lines.push_back({Vector3(x1, y1, z1), Vector3(x2, y2, z2), colour});
    }
    void DrawTriangle3D(const Vector3& a, const Vector3& b, const Vector3& c, uint32_t colour) override
    {
        triangles.push_back({a, c, colour});
        (void)b;
    }
    bool CursorToWorld(Vector3* world) override
    {
        if (world)
            *world = cursorFar;
        return true;
    }
    std::vector<DrawnLine> lines;
    std::vector<DrawnLine> triangles;
    Vector3 cursorFar;
};

class Gizmo : public RenderTest
{
protected:
    void SetUp() override
    {
        gfx = StartWith<GizmoGraphics>();
        ASSERT_NE(gfx, nullptr);
        // The gizmo centre is the origin: 2 units in front of the eye.
        SetCamera(Vector3(0.0f, 0.0f, -2.0f), Vector3());
        Aim(Vector3(5.0f, 5.0f, 0.0f));
    }
    // The mouse ray from the eye through the point.
    void Aim(const Vector3& through)
    {
        Vector3 eye, target, up;
        graphics->GetCameraPosition(&eye, &target, &up);
        gfx->cursorFar = eye + (through - eye) * 100.0f;
    }
    int32_t Hit(int32_t tool, const Vector3& through)
    {
        geometry->SetGizmoTool(tool);
        Aim(through);
        return geometry->HitTestGizmo(object, Vector3(), nullptr);
    }
    void Draw(int32_t tool)
    {
        gfx->lines.clear();
        gfx->triangles.clear();
        geometry->SetGizmoTool(tool);
        geometry->DrawGizmo(object, Vector3(), nullptr);
    }
    size_t LinesOf(uint32_t colour) const
    {
        size_t n = 0;
        for (const DrawnLine& l : gfx->lines)
            n += l.colour == colour;
        return n;
    }
    GizmoGraphics* gfx = nullptr;
    const Vector3 object{0.0f, 0.0f, 5.0f};
};

TEST_F(Gizmo, TheRayMeetsTheHandlesInTheirOrder)
{
    struct
    {
        int32_t tool;
        Vector3 through;
        int32_t handle;
    } cases[] = {
        {0, Vector3(0.15f, 0.0f, 0.0f), 1},
        {0, Vector3(0.0f, 0.15f, 0.0f), 2},
        {0, Vector3(0.0f, -0.15f, 0.0f), 0},
        // The axes tool never reports a plane handle.
        {0, Vector3(0.1f, 0.1f, 0.0f), 0},
        {1, Vector3(0.1f, 0.1f, 0.0f), 4},
        {1, Vector3(0.05f, 0.1f, 0.0f), 4},
        // Across both the X axis and the XY handle: the axis.
        {1, Vector3(0.1f, 0.005f, 0.0f), 1},
        {1, Vector3(0.5f, 0.5f, 0.0f), 0},
        {3, Vector3(0.0f, 0.225f, 0.0f), 7},
        {3, Vector3(0.15f, 0.0f, 0.0f), 8},
        {3, Vector3(0.1f, 0.1f, 0.0f), 0},
        {4, Vector3(0.15f, 0.0f, 0.0f), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hit(c.tool, c.through), c.handle) << c.tool << " " << c.through.x << "," << c.through.y;
}

TEST_F(Gizmo, TheFarHalfOfARingIsNeverHit)
{
    // A ray in the plane x = 0.15 that meets the Y ring only on its far side.
    const Vector3 eye(0.15f, 0.3f, -2.0f);
    SetCamera(eye, Vector3());
    const Vector3 position = Vector3() - eye * 2.0f;
    geometry->SetGizmoTool(3);
    const float z = std::sqrt(0.225f * 0.225f - 0.15f * 0.15f);
    gfx->cursorFar = eye + (Vector3(0.15f, 0.0f, z) - eye) * 100.0f;
    EXPECT_EQ(geometry->HitTestGizmo(position, Vector3(), nullptr), 0);
    gfx->cursorFar = eye + (Vector3(0.15f, 0.0f, -z) - eye) * 100.0f;
    EXPECT_EQ(geometry->HitTestGizmo(position, Vector3(), nullptr), 8);
}

TEST_F(Gizmo, PickingNeedsAShownGizmoOnALiveObject)
{
    geometry->SetGizmoTool(1);
    Aim(Vector3(0.15f, 0.0f, 0.0f));
    EXPECT_EQ(geometry->PickGizmoAxis(), 0);
    const ZPUID id = MakeDrawn("selected");
    Drawn(id).SetPosition(object);
    geometry->SetGizmoObject(id);
    EXPECT_EQ(geometry->PickGizmoAxis(), 0);
    *geometry->GizmoShownFlag() = 1;
    EXPECT_EQ(geometry->PickGizmoAxis(), 1);
    geometry->DeleteObject(id);
    EXPECT_EQ(geometry->PickGizmoAxis(), 0);
}

TEST_F(Gizmo, ToolsFourAndTwoDrawNothingAndTwoPutsTheDepthTestBack)
{
    graphics->SetRenderState(D3DRS_ZENABLE, 1);
    Draw(4);
    EXPECT_TRUE(gfx->lines.empty());
    Controls()->SetTraceEnabled(true);
    Controls()->ClearTrace();
    Draw(2);
    EXPECT_TRUE(gfx->lines.empty());
    EXPECT_TRUE(gfx->triangles.empty());
    DWORD depth = 0;
    graphics->GetDevice()->GetRenderState(D3DRS_ZENABLE, &depth);
    EXPECT_EQ(depth, 1u);
    bool switched = false;
    for (const std::string& line : Controls()->TraceLines())
        switched |= line.rfind("SetRenderState(7, 0x0)", 0) == 0;
    EXPECT_TRUE(switched);
}

TEST_F(Gizmo, TheHandleUnderTheMouseOutranksTheFixedHighlight)
{
    struct
    {
        Vector3 through;
        bool fixed;
        size_t yellowLines;
        uint32_t yAxisColour;
    } cases[] = {
        {Vector3(0.5f, 0.5f, 0.0f), false, 0, 0xFF00FF00u},
        // Fixed on Y, the mouse over nothing: Y is yellow.
        {Vector3(0.5f, 0.5f, 0.0f), true, 1, 0xFFFFFF00u},
        // The mouse over X: X is yellow, Y is not.
        {Vector3(0.15f, 0.0f, 0.0f), true, 1, 0xFF00FF00u},
    };
    for (const auto& c : cases)
    {
        if (c.fixed)
            geometry->SetGizmoHighlight(2);
        else
            geometry->ClearGizmoHighlight();
        Aim(c.through);
        Draw(0);
        ASSERT_EQ(gfx->lines.size(), 3u);
        EXPECT_EQ(LinesOf(0xFFFFFF00u), c.yellowLines);
        EXPECT_EQ(gfx->lines[1].colour, c.yAxisColour);
    }
}

TEST_F(Gizmo, TheMoveToolDrawsTheNearestAxisLastAndFillsTheChosenPlane)
{
    // Seen from beyond the object on +z, the +z tip is the nearest.
    SetCamera(Vector3(1.0f, 1.0f, 8.0f), Vector3(0.0f, 0.0f, 5.0f));
    Aim(Vector3(5.0f, 5.0f, 5.0f));
    Draw(1);
    // Arrowheads of 16 triangles and an axis line, farthest first.
    ASSERT_EQ(gfx->triangles.size(), 48u);
    EXPECT_EQ(gfx->triangles.back().colour, 0xFF0000FFu);
    // Two lines per plane handle, none filled.
    EXPECT_EQ(gfx->lines.size(), 3u + 6u);
    SetCamera(Vector3(0.0f, 0.0f, -2.0f), Vector3());
    Aim(Vector3(0.05f, 0.1f, 0.0f));
    Draw(1);
    size_t filled = 0;
    for (const DrawnLine& t : gfx->triangles)
        filled += t.colour == 0x4FFFFF00u;
    EXPECT_EQ(filled, 2u);
    // The XY handle's two lines and the X and Y axes are yellow.
    EXPECT_EQ(LinesOf(0xFFFFFF00u), 4u);
}

TEST_F(Gizmo, TheRotateToolHidesTheFarHalvesOfItsRings)
{
    Draw(3);
    // The view circle whole; of each ring only the segments no farther from
    // the eye than the centre: a little under half of the rings seen edge on
    // (X and Y), none of the ring facing the eye (Z). Each colour has its
    // short axis besides.
    EXPECT_EQ(LinesOf(0xFFA0A0A0u), 64u);
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u})
    {
        const size_t n = LinesOf(colour);
        EXPECT_GE(n, 1u + 24u) << std::hex << colour;
        EXPECT_LE(n, 1u + 32u) << std::hex << colour;
    }
    EXPECT_EQ(LinesOf(0xFF0000FFu), 1u);
    for (const DrawnLine& l : gfx->lines)
        EXPECT_TRUE((l.colour != 0xFFFF0000u && l.colour != 0xFF00FF00u) || l.to.z <= 0.0f) << l.to.z;
}

TEST_F(Gizmo, MovingTheCameraAwayKeepsTheGizmoSize)
{
    Draw(0);
    const DrawnLine nearX = gfx->lines[0];
    SetCamera(Vector3(0.0f, 0.0f, -50.0f), Vector3());
    Draw(0);
    const DrawnLine farX = gfx->lines[0];
    const Vector3 a = nearX.to - nearX.from, b = farX.to - farX.from;
    EXPECT_NEAR(std::sqrt(Vec3Dot(a, a)), 0.3f, 1e-5f);
    EXPECT_NEAR(std::sqrt(Vec3Dot(b, b)), 0.3f, 1e-5f);
    EXPECT_NEAR(farX.from.z, -48.0f, 1e-4f);
}

} // namespace
