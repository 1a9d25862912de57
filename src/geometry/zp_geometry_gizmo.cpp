// The transform gizmo: the hit test of its handles against the mouse ray and
// its drawing for each tool. The gizmo stands a fixed distance in front of
// the eye on the line towards the object, so its screen size never changes.

#include "geometry/zp_geometry.h"

#include "graphics/zp_graphics.h"
#include "kernel/math/zp_bounds.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
constexpr uint32_t kHighlight = 0xFFFFFF00u;
constexpr uint32_t kPlaneFill = 0x4FFFFF00u;
constexpr uint32_t kViewCircle = 0xFFA0A0A0u;
constexpr uint32_t kLabel = 0xFFFFFFFFu;
constexpr const char* kLabels[3] = {"X", "Y", "Z"};

Vector3 GizmoCentre(const Vector3& eye, const Vector3& position)
{
    Vector3 d = position - eye;
    const float length = std::sqrt(Vec3Dot(d, d));
    if (length > 0.0f)
        d = d * (1.0f / length);
    return eye + d * 2.0f;
}

bool SegmentHits(const OrientedBox& box, const Vector3& from, const Vector3& to)
{
    return box.IntersectSegment(from, to, nullptr, false) >= 0.0f;
}

bool BoxHit(const Matrix4& frame, const Vector3& min, const Vector3& max, const Vector3& from, const Vector3& to)
{
    OrientedBox box;
    ObbFromMinMax(box, frame, min, max);
    return SegmentHits(box, from, to);
}

Vector3 Axis(int i, float length)
{
    return Vector3(i == 0 ? length : 0.0f, i == 1 ? length : 0.0f, i == 2 ? length : 0.0f);
}

} // namespace

void MatrixFromEulerAt(const Vector3& angles, const Vector3& translation, Matrix4& out)
{
    MatrixFromEuler(out, angles.x, angles.y, angles.z, translation.x, translation.y, translation.z);
}

int32_t ZP_GEOMETRY::PickGizmoAxis()
{
    if (!gizmoShown)
        return 0;
    ZPIGObject* object = ZPIGObject::FromUid(gizmoObject);
    if (!object)
        return 0;
    Vector3 position, angles;
    GizmoPlacement(*object, position, angles);
    return HitTestGizmo(position, angles, object->GetWorldMatrix());
}

void ZP_GEOMETRY::GizmoPlacement(ZPIGObject& object, Vector3& position, Vector3& angles)
{
    if (object.attached)
    {
        const Matrix4& world = *object.GetWorldMatrix();
        position = world.GetRow(3);
        EulerFromMatrix(world, angles);
        return;
    }
    object.GetPosition(position);
    object.GetRotation(angles);
}

int32_t ZP_GEOMETRY::HitTestGizmo(const Vector3& position, const Vector3& angles, const Matrix4* world)
{
    if (!graphics)
        return 0;
    Vector3 eye, target, up, far;
    graphics->GetCameraPosition(&eye, &target, &up);
    if (!graphics->CursorToWorld(&far))
        return 0;
    return HitTestGizmoSegment(position, angles, world, eye, far);
}

int32_t ZP_GEOMETRY::HitTestGizmoSegment(const Vector3& position, Vector3 angles, const Matrix4* world,
                                         const Vector3& eye, const Vector3& far)
{
    if (!graphics)
        return 0;
    const Vector3 c = GizmoCentre(eye, position);
    const float l = gizmoScale, r = 0.75f * gizmoScale;
    if (!gizmoLocal)
        angles = Vector3();
    Matrix4 frame;
    if (gizmoTool == 3)
    {
        if (world)
        {
            if (gizmoLocal)
                frame = *world;
            frame(3, 0) = c.x;
            frame(3, 1) = c.y;
            frame(3, 2) = c.z;
        }
        else
            MatrixFromEulerAt(angles, c, frame);
        const Matrix4& view = graphics->GetViewMatrix();
        const float centreDepth = Vec3TransformPoint(c, view).z;
        const float along = r * kPi / 64.0f;
        for (int ring = 0; ring < 3; ++ring)
            for (int i = 0; i < 64; ++i)
            {
                const float a = float(i) * kPi / 32.0f, s = r * std::sin(a), co = r * std::cos(a);
                const Vector3 offset = ring == 0 ? Vector3(0.0f, s, co) : ring == 1 ? Vector3(s, 0.0f, co)
                                                                                     : Vector3(s, co, 0.0f);
                const Vector3 half = ring == 2 ? Vector3(0.01f, along, 0.01f) : Vector3(0.01f, 0.01f, along);
                if (Vec3TransformPoint(Vec3TransformPoint(offset, frame), view).z > centreDepth)
                    continue;
                if (BoxHit(frame, offset - half, offset + half, eye, far))
                    return 7 + ring;
            }
        return 0;
    }
    MatrixFromEulerAt(angles, c, frame);
    const Vector3 axisBoxes[3][2] = {{Vector3(0.0f, -0.01f, -0.01f), Vector3(l, 0.01f, 0.01f)},
                                     {Vector3(-0.01f, 0.0f, -0.01f), Vector3(0.01f, l, 0.01f)},
                                     {Vector3(-0.01f, -0.01f, 0.0f), Vector3(0.01f, 0.01f, l)}};
    for (int i = 0; i < 3; ++i)
        if (BoxHit(frame, axisBoxes[i][0], axisBoxes[i][1], eye, far))
            return 1 + i;
    if (gizmoTool == 0)
        return 0;
    struct PlaneHandle
    {
        Vector3 boxes[2][2];
        int32_t code;
    };
    const PlaneHandle planes[3] = {
        {{{Vector3(0.0f, 0.09f, -0.01f), Vector3(0.1f, 0.11f, 0.01f)},
          {Vector3(0.09f, 0.0f, -0.01f), Vector3(0.11f, 0.1f, 0.01f)}},
         4},
        {{{Vector3(0.09f, -0.01f, 0.0f), Vector3(0.11f, 0.01f, 0.1f)},
          {Vector3(0.0f, -0.01f, 0.09f), Vector3(0.1f, 0.01f, 0.11f)}},
         6},
        {{{Vector3(-0.01f, 0.0f, 0.09f), Vector3(0.01f, 0.1f, 0.11f)},
          {Vector3(-0.01f, 0.09f, 0.0f), Vector3(0.01f, 0.11f, 0.1f)}},
         5},
    };
    for (const PlaneHandle& plane : planes)
        for (const auto& box : plane.boxes)
            if (BoxHit(frame, box[0], box[1], eye, far))
                return plane.code;
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

struct GizmoPen
{
    ZP_GRAPHICS& g;
    void Line(const Vector3& a, const Vector3& b, uint32_t colour)
    {
        g.DrawLine3D(a.x, a.y, a.z, b.x, b.y, b.z, colour);
    }
    void Label(const Vector3& at, const char* text)
    {
        Vector3 screen;
        bool offscreen = false;
        if (!g.ProjectToScreen(at, &screen, &offscreen))
            return;
        g.DebugPrint(int32_t(screen.x) - 8, int32_t(screen.y) - 10, kLabel, "%s", text);
    }
};

} // namespace

void ZP_GEOMETRY::DrawGizmo(const Vector3& position, const Vector3& angles, const Matrix4* world)
{
    if (!graphics || gizmoTool == 4)
        return;
    int32_t hit = HitTestGizmo(position, angles, world);
    if (hit == 0 && gizmoHighlightSet)
        hit = gizmoHighlight;
    uint32_t colours[3] = {kAxisColours[0], kAxisColours[1], kAxisColours[2]};
    const bool lit[3] = {hit == 1 || hit == 7 || hit == 4 || hit == 6, hit == 2 || hit == 8 || hit == 4 || hit == 5,
                         hit == 3 || hit == 9 || hit == 5 || hit == 6};
    for (int i = 0; i < 3; ++i)
        if (lit[i])
            colours[i] = kHighlight;

    Vector3 eye, target, up;
    graphics->GetCameraPosition(&eye, &target, &up);
    const Vector3 c = GizmoCentre(eye, position);
    const float l = gizmoScale;
    Matrix4 frame;
    if (gizmoLocal)
    {
        Vector3 turned;
        EulerFromMatrix(world ? *world : Matrix4(), turned);
        MatrixFromEulerAt(turned, c, frame);
    }
    else
        MatrixFromEulerAt(Vector3(), c, frame);
    Vector3 tips[3];
    for (int i = 0; i < 3; ++i)
        tips[i] = Vec3TransformPoint(Axis(i, l), frame);

    GizmoPen pen{*graphics};
    BeginTechnique(techNoZ);
    BeginTechnique(techNoLighting);
    graphics->SetTexture(nullptr, 0);
    DWORD savedDepth = 0;
    if (device)
        device->GetRenderState(D3DRS_ZENABLE, &savedDepth);
    graphics->SetRenderState(D3DRS_ZENABLE, 0);

    const auto labels = [&](const Vector3* ends) {
        graphics->SelectStdFont(1);
        for (int i = 0; i < 3; ++i)
            pen.Label(ends[i], kLabels[i]);
    };
    if (gizmoTool == 0)
    {
        BeginTechnique(techNoZ);
        for (int i = 0; i < 3; ++i)
            pen.Line(c, tips[i], colours[i]);
        EndTechnique(techNoZ);
        labels(tips);
    }
    else if (gizmoTool == 1)
    {
        // Farthest tip first, so the nearest arrowhead covers the others.
        int order[3] = {0, 1, 2};
        float distance[3];
        for (int i = 0; i < 3; ++i)
        {
            const Vector3 d = tips[i] - eye;
            distance[i] = Vec3Dot(d, d);
        }
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                if (distance[order[b]] > distance[order[a]])
                    std::swap(order[a], order[b]);
        for (int k = 0; k < 3; ++k)
        {
            const int i = order[k];
            const int u = (i + 1) % 3, v = (i + 2) % 3;
            const Vector3 baseCentre = Vec3TransformPoint(Axis(i, l - 0.075f), frame);
            Vector3 ring[9];
            for (int s = 0; s <= 8; ++s)
            {
                const float a = float(s) * 2.0f * kPi / 8.0f;
                const Vector3 local =
                    Axis(i, l - 0.075f) + Axis(u, 0.015f * std::cos(a)) + Axis(v, 0.015f * std::sin(a));
                ring[s] = Vec3TransformPoint(local, frame);
            }
            for (int s = 0; s < 8; ++s)
            {
                graphics->DrawTriangle3D(baseCentre, ring[s], ring[s + 1], colours[i]);
                graphics->DrawTriangle3D(ring[s + 1], ring[s], tips[i], colours[i]);
            }
            pen.Line(c, tips[i], colours[i]);
        }
        // Plane handles XY, YZ, ZX: two lines from the outer corner.
        const int planes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        const int32_t codes[3] = {4, 5, 6};
        for (int p = 0; p < 3; ++p)
        {
            const int a = planes[p][0], b = planes[p][1];
            const Vector3 corner = Vec3TransformPoint(Axis(a, 0.1f) + Axis(b, 0.1f), frame);
            const Vector3 onA = Vec3TransformPoint(Axis(a, 0.1f), frame);
            const Vector3 onB = Vec3TransformPoint(Axis(b, 0.1f), frame);
            const bool chosen = hit == codes[p];
            pen.Line(corner, onA, chosen ? kHighlight : kAxisColours[a]);
            pen.Line(corner, onB, chosen ? kHighlight : kAxisColours[b]);
            if (chosen)
            {
                BeginTechnique(techDiffAlpha);
                graphics->DrawTriangle3D(c, onA, corner, kPlaneFill);
                graphics->DrawTriangle3D(c, corner, onB, kPlaneFill);
                EndTechnique(techDiffAlpha);
            }
        }
        labels(tips);
    }
    else if (gizmoTool == 3)
    {
        BeginTechnique(techNoCull);
        BeginTechnique(techDiffAlpha);
        Vector3 shortTips[3];
        for (int i = 0; i < 3; ++i)
        {
            shortTips[i] = Vec3TransformPoint(Axis(i, 0.25f * l), frame);
            pen.Line(c, shortTips[i], colours[i]);
        }
        labels(shortTips);
        graphics->SetRenderState(D3DRS_ZENABLE, 0);
        const float r = 0.75f * l;
        const Matrix4& view = graphics->GetViewMatrix();
        // The view plane's axes: the view matrix's first two columns.
        const Vector3 right(view(0, 0), view(1, 0), view(2, 0)), upward(view(0, 1), view(1, 1), view(2, 1));
        const Vector3 toCentre = c - eye;
        const float centreDistance = Vec3Dot(toCentre, toCentre);
        const auto circlePoint = [&](const Vector3& a, const Vector3& b, int s) {
            const float t = float(s) * 2.0f * kPi / 64.0f;
            return c + a * (r * std::cos(t)) + b * (r * std::sin(t));
        };
        for (int s = 0; s < 64; ++s)
            pen.Line(circlePoint(right, upward, s), circlePoint(right, upward, s + 1), kViewCircle);
        for (int i = 0; i < 3; ++i)
        {
            const Vector3 a = Vec3TransformDirection(Axis((i + 1) % 3, 1.0f), frame);
            const Vector3 b = Vec3TransformDirection(Axis((i + 2) % 3, 1.0f), frame);
            for (int s = 0; s < 64; ++s)
            {
                const Vector3 p = circlePoint(a, b, s), q = circlePoint(a, b, s + 1);
                const Vector3 dp = p - eye, dq = q - eye;
                if (Vec3Dot(dp, dp) <= centreDistance && Vec3Dot(dq, dq) <= centreDistance)
                    pen.Line(p, q, colours[i]);
            }
        }
        EndTechnique(techDiffAlpha);
        EndTechnique(techNoCull);
    }
    graphics->SetRenderState(D3DRS_ZENABLE, savedDepth);
    EndTechnique(techNoLighting);
    EndTechnique(techNoZ);
}

void ZP_GEOMETRY::DrawSelectedGizmo()
{
    if (!gizmoShown)
        return;
    ZPIGObject* object = ZPIGObject::FromUid(gizmoObject);
    if (!object)
        return;
    Vector3 position, angles;
    GizmoPlacement(*object, position, angles);
    DrawGizmo(position, angles, object->GetWorldMatrix());
}
