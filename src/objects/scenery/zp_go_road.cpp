/*
 * Turns a list of control points into a sampled centre line, draped triangles, a vertex buffer, a
 * collision mesh and bounds. Rebuild does this in one go; changing a point without calling it
 * leaves the strip as it was. Process edits the points with the mouse, LoadPointsAttribute reads
 * them from text and WriteToScript puts them back. The shared flag RoadPickEnabled ties picking to
 * this: while it is 0, roads answer no ray, so the cursor and the terrain probes can reach what
 * lies beneath them. Render draws what the last rebuild made.
 */
#include "objects/scenery/zp_go_road.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_spline.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "objects/scenery/zp_scenery_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kRoadSource = "zp_go_road";
constexpr const char* kRoadPointsAttribute = "roadpoints";
constexpr int32_t kRoadVertexDecl = 6;
// Added to the height of a picked position, so a new or dragged point sits just above the surface
// under the cursor.
constexpr float kRoadPickLift = 0.1f;
// Reach of the terrain probe to either side of a corner. A surface more than 10 units above or
// below is missed, and the corner keeps the curve's height.
constexpr float kRoadProbeReach = 10.0f;

const char* const kRoadPages[1] = {"system\\tools\\scrollroad.rs"};

// The type row that builds a road.
constexpr int32_t kRoadType = 21;

Vector3 PointOf(const RoadControlPoint& p)
{
    return Vector3(p.x, p.y, p.z);
}

// Appends the samples of one segment: m = truncate(length x density), t = k/m.
void SampleSegment(std::vector<Vector3>& samples, std::vector<float>& widths, const RoadControlPoint& a,
                   const Vector3& t0, const RoadControlPoint& b, const Vector3& t1, float density)
{
    const Vector3 p0 = PointOf(a), p1 = PointOf(b);
    // Counted from the straight distance between the points, not the curve's length. A segment
    // shorter than one sample step, such as length 1 at density 0.7, adds no samples.
    const double count = double(Vec3Length(p1 - p0)) * double(density);
    // A segment longer than any road needs is cut rather than sampled
    // without end.
    // A length that is a whole number of sample steps (10 x 0.7) keeps its
    // last sample despite the rounding of 0.7.
    const int32_t m = count > 0.0 ? int32_t(std::min(count + 1e-5, 1e6)) : 0;
    // Starts at t = 0 and stops one step short of t = 1. The end point is the first sample of the
    // next segment, so emitting it here would double it; Rebuild adds the last point of the road
    // itself.
    for (int32_t k = 0; k < m; ++k)
    {
        const float t = float(k) / float(m);
        samples.push_back(HermitePoint(p0, t0, p1, t1, t));
        widths.push_back((1.0f - t) * a.width + t * b.width);
    }
}

Vector3 TangentOf(const RoadEndTangent& tangent)
{
    return Vector3(tangent.x, tangent.y, tangent.z);
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoRoad, "ZPGoRoad", kRoadType);

// The kind is checked before the lookup, and the dynamic_cast turns an object of another class
// into null.
ZPGoRoad* RoadFromUid(const ZPUID& id)
{
    if (id.kind != ROAD_KIND)
        return nullptr;
    return dynamic_cast<ZPGoRoad*>(ZPIGObject::FromUid(id));
}

ZPGoRoad::ZPGoRoad(ZP_GEOMETRY* owner) : ZPIRoad(owner, "ZPGoRoad"), m_owner(owner)
{
    // RoadFromUid rejects ids of any other kind, so this must be set for the road to be found by
    // id.
    uid.kind = ROAD_KIND;
    name = "";
    m_bounds.Reset();
    m_clickAction = SceneryLeftClickAction();
    SetTexture("Resources\\megapoloska.t");
    startTangent.enabled = false;
    endTangent.enabled = false;
}

ZPGoRoad::~ZPGoRoad()
{
    // The vertex buffer goes back through the graphics object and can be released only while that
    // still exists; the texture carries its own Release.
    if (g_graphics)
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    m_vertexBuffer = nullptr;
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
}

void ZPGoRoad::SetTexture(const char* fileName)
{
    // The name is kept even when there is no graphics object to load with. A null name clears both
    // the name and the texture.
    m_textureName = fileName ? fileName : "";
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
    if (fileName && g_graphics)
        m_texture = g_graphics->LoadTexture(fileName, nullptr, false, false);
}

void ZPGoRoad::AppendControlPoint(const RoadControlPoint& point)
{
    // Does not rebuild, so that a caller can add many points and pay for one Rebuild at the end.
    m_controlPoints.push_back(point);
}

void ZPGoRoad::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
}

void ZPGoRoad::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
}

const char* ZPGoRoad::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kRoadPages);
}

void* ZPGoRoad::GetInterface(const char* interfaceName)
{
    // The result is a ZPGoRoad pointer behind void*, so the caller has to cast it back to exactly
    // that type.
    if (interfaceName && strcasecmp(interfaceName, "road") == 0)
        return this;
    return nullptr;
}

float ZPGoRoad::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* /*hit*/)
{
    if (RoadPickEnabled == 0 || m_triangleCount == 0)
        return -1.0f;
    return m_collision.IntersectSegment(start, end, nullptr, false, false);
}

float ZPGoRoad::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* /*hit*/)
{
    if (RoadPickEnabled == 0)
        return -1.0f;
    // The id is written before the ray is tested, so a caller must go by the returned distance; -1
    // means no hit even though out now names this road.
    out = uid;
    if (m_triangleCount == 0)
        return -1.0f;
    return m_collision.IntersectSegment(start, end, nullptr, false, false);
}

int32_t ZPGoRoad::FindNearestControlPoint(const Vector3& p) const
{
    float best = 1e10f;
    int32_t index = -1;
    for (size_t i = 0; i < m_controlPoints.size(); ++i)
    {
        const float d = Vec3Length(PointOf(m_controlPoints[i]) - p);
        // The strict comparison keeps the earlier of two equally near points.
        if (d < best)
        {
            best = d;
            index = int32_t(i);
        }
    }
    return index;
}

// ---------------------------------------------------------------------------
// Editing

void ZPGoRoad::Process()
{
    SceneryEditHost& host = SceneryEditHost::Get();
    // Roads stop answering rays while the cursor is picked below, so a point lands on the ground
    // rather than on a strip already there.
    RoadPickEnabled = 0;
    host.SetSelectionEnabled(editMode == ROAD_EDIT_NONE);
    if (host.WindowUnderCursor())
        return;
    const int32_t state = host.ClickState(m_clickAction);
    auto pickLifted = [&host](Vector3& out) {
        if (!host.PickUnderCursor(out, nullptr))
            return false;
        out.y += kRoadPickLift;
        return true;
    };
    if (state == INPUT_STATE_PRESSED)
    {
        if (editMode != ROAD_EDIT_ADD)
        {
            RoadPickEnabled = 1;
            return;
        }
        // A click that picks nothing adds nothing (rather than a point at
        // the origin).
        Vector3 p;
        if (pickLifted(p))
        {
            AppendControlPoint(RoadControlPoint{p.x, p.y, p.z, currentWidth});
            // The new point is dropped onto the terrain at once, since a click happens once and
            // can afford the probes.
            Rebuild(false);
        }
    }
    else if (state == INPUT_STATE_HELD)
    {
        if (editMode != ROAD_EDIT_MOVE)
        {
            RoadPickEnabled = 1;
            return;
        }
        Vector3 p;
        if (pickLifted(p))
        {
            // The nearest point is looked up again on every held pass, so the one that moves is
            // whichever is closest to the cursor at that moment.
            m_nearestIndex = FindNearestControlPoint(p);
            if (m_nearestIndex >= 0)
            {
                RoadControlPoint& point = m_controlPoints[size_t(m_nearestIndex)];
                point.x = p.x;
                point.y = p.y;
                point.z = p.z;
                // Skips the terrain probes, six per sample gap, while the drag goes on. The strip
                // floats at the curve's height until the release below rebuilds it in full.
                Rebuild(true);
            }
        }
    }
    else if (state == INPUT_STATE_RELEASED)
    {
        if (editMode == ROAD_EDIT_MOVE)
            Rebuild(false);
        else if (editMode == ROAD_EDIT_WIDTH)
        {
            Vector3 p;
            if (pickLifted(p))
            {
                m_nearestIndex = FindNearestControlPoint(p);
                if (m_nearestIndex >= 0)
                {
                    m_controlPoints[size_t(m_nearestIndex)].width = currentWidth;
                    Rebuild(false);
                }
            }
        }
    }
    RoadPickEnabled = 1;
}

// ---------------------------------------------------------------------------
// The strip

void ZPGoRoad::Rebuild(bool skipTerrain)
{
    const size_t n = m_controlPoints.size();
    std::vector<Vector3> samples;
    std::vector<float> widths;
    const auto& P = m_controlPoints;
    // A curve needs three points. With one or two, only the last point becomes a sample, and the K
    // < 2 exit below leaves the road without a strip.
    if (n >= 3)
    {
        const float firstLength = Vec3Length(PointOf(P[1]) - PointOf(P[0]));
        Vector3 t0 = PointOf(P[1]) - PointOf(P[0]);
        // A fixed end direction is scaled by twice the first segment's length, which brings a unit
        // direction to about the size of the neighbouring tangents, as those span two segments.
        if (startTangent.enabled)
            t0 = TangentOf(startTangent) * (firstLength * 2.0f);
        SampleSegment(samples, widths, P[0], t0, P[1], PointOf(P[2]) - PointOf(P[0]), sampleDensity);
        // Inner segments. Both segments meeting at a point use the same tangent, next point minus
        // previous, so the curve has no kink there. With three points this loop does not run; with
        // four it handles the middle segment.
        for (size_t a = 1; a + 3 <= n; ++a)
            SampleSegment(samples, widths, P[a], PointOf(P[a + 1]) - PointOf(P[a - 1]), P[a + 1],
                          PointOf(P[a + 2]) - PointOf(P[a]), sampleDensity);
        const size_t a = n - 2;
        Vector3 t1 = PointOf(P[n - 1]) - PointOf(P[n - 2]);
        if (endTangent.enabled)
            t1 = TangentOf(endTangent) * (Vec3Length(PointOf(P[n - 1]) - PointOf(P[n - 2])) * 2.0f);
        SampleSegment(samples, widths, P[a], PointOf(P[n - 1]) - PointOf(P[n - 3]), P[n - 1], t1, sampleDensity);
    }
    if (n > 0)
    {
        samples.push_back(PointOf(P[n - 1]));
        widths.push_back(P[n - 1].width);
    }
    else
    {
        samples.push_back(Vector3(0.0f, 0.0f, 0.0f));
        widths.push_back(0.0f);
    }
    const size_t K = samples.size();
    std::vector<Vector3> sides(K);
    for (size_t l = 0; l < K; ++l)
    {
        Vector3 d(0.0f, 0.0f, 0.0f);
        // The direction is taken across both neighbours, or across the one neighbour at either
        // end.
        if (K >= 2)
            d = l == 0 ? samples[1] - samples[0]
                       : (l == K - 1 ? samples[K - 1] - samples[K - 2] : samples[l + 1] - samples[l - 1]);
        if (Vec3Length(d) > 0.0f)
            Vec3Normalize(d);
        d = d * widths[l];
        // Turns the direction a quarter turn in the ground plane and halves it. Heading (0,0,1)
        // with width 4 gives a side of (2,0,0), so the edges lie 2 units to either side.
        sides[l] = Vector3(d.z, 0.0f, -d.x) * 0.5f;
    }
    std::vector<float> distances(K, 0.0f);
    float along = 0.0f;
    for (size_t j = 1; j < K; ++j)
    {
        along += Vec3Length(samples[j] - samples[j - 1]);
        distances[j] = along * uvScale;
    }
    SceneryEditHost& host = SceneryEditHost::Get();
    // The old strip is dropped before the early exit, so a road cut down to too few points stops
    // being drawn and picked.
    if (g_graphics)
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    m_vertexBuffer = nullptr;
    m_triangleCount = 0;
    m_samples = samples;
    m_vertices.clear();
    if (K < 2)
    {
        // Nothing drawn, nothing to pick.
        m_collision.ReleaseBuffers();
        return;
    }
    // Two triangles per gap, with three vertices of their own, so vertex numbers simply run on.
    // Three points 10 apart at density 0.7 give 7 + 7 + 1 = 15 samples, 14 gaps, 28 triangles and
    // 84 vertices.
    const int32_t triangles = int32_t(2 * (K - 1));
    m_collision.ReleaseBuffers();
    m_collision.Reserve(uint32_t(3 * triangles), uint32_t(triangles));
    for (int32_t t = 0; t < triangles; ++t)
        m_collision.SetTriangle(uint32_t(t), uint32_t(3 * t), uint32_t(3 * t + 1), uint32_t(3 * t + 2));
    m_vertices.resize(size_t(3 * triangles));
    // The probes must not land on this or another road. The old value is put back afterwards
    // because Rebuild is also called from outside Process.
    const uint8_t pickBefore = RoadPickEnabled;
    RoadPickEnabled = 0;
    for (size_t k = 0; k + 1 < K; ++k)
    {
        const Vector3 corners[6] = {samples[k] + sides[k],         samples[k] - sides[k],
                                    samples[k + 1] - sides[k + 1], samples[k + 1] - sides[k + 1],
                                    samples[k + 1] + sides[k + 1], samples[k] + sides[k]};
        const float us[6] = {distances[k], distances[k], distances[k + 1], distances[k + 1], distances[k + 1],
                             distances[k]};
        const float vs[6] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
        for (int i = 0; i < 6; ++i)
        {
            Vector3 p = corners[i];
            if (!skipTerrain)
            {
                ZPUID hit;
                const float distance = host.RootPickByRay(hit, Vector3(p.x, p.y + kRoadProbeReach, p.z),
                                                          Vector3(p.x, p.y - kRoadProbeReach, p.z));
                // The distance is measured down from the probe's start. A corner at height 5
                // starts at 15; ground at 3 is hit after 12, giving 15 - 12 + 0.2 = 3.2 with the
                // default lift.
                if (distance != -1.0f && distance >= 0.0f)
                    p.y = (p.y + kRoadProbeReach) - distance + heightLift;
            }
            const size_t index = 6 * k + size_t(i);
            // The drawn vertex and the collision vertex share index and position, so picking
            // matches what is seen.
            m_vertices[index] = RoadVertex{p.x, p.y, p.z, us[i], vs[i]};
            m_collision.SetVertex(uint32_t(index), p.x, p.y, p.z);
        }
    }
    RoadPickEnabled = pickBefore;
    m_triangleCount = triangles;
    if (g_graphics)
    {
        const uint32_t bytes = uint32_t(m_vertices.size() * sizeof(RoadVertex));
        if (FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, m_vertexBuffer,
                                                  kRoadSource, __LINE__)) ||
            !m_vertexBuffer)
        {
            LogError("ERROR: %s, %d", kRoadSource, __LINE__);
            m_vertexBuffer = nullptr;
        }
        void* data = nullptr;
        if (m_vertexBuffer && SUCCEEDED(m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data)
        {
            std::memcpy(data, m_vertices.data(), bytes);
            m_vertexBuffer->Unlock();
        }
    }
    // Covers the centre line only, without widths; IsInFrustum adds those. Local and world values
    // are equal because the points are already in world space.
    Vector3 low(1e6f, 1e6f, 1e6f), high(-1e6f, -1e6f, -1e6f);
    for (const Vector3& s : samples)
    {
        low = Vector3(std::min(low.x, s.x), std::min(low.y, s.y), std::min(low.z, s.z));
        high = Vector3(std::max(high.x, s.x), std::max(high.y, s.y), std::max(high.z, s.z));
    }
    m_bounds.Reset();
    m_bounds.localCentre = (low + high) * 0.5f;
    m_bounds.worldCentre = m_bounds.localCentre;
    m_bounds.extents = (high - low) * 0.5f;
    m_bounds.worldExtents = m_bounds.extents;
    m_collision.UpdateTrianglePlanes();
}

bool ZPGoRoad::IsInFrustum(const Frustum& frustum)
{
    if (m_controlPoints.empty())
        return false;
    // Points without a strip still count as visible, so that Render can draw their crosses.
    if (m_triangleCount == 0)
        return true;
    float widest = 0.0f;
    for (const RoadControlPoint& p : m_controlPoints)
        widest = std::max(widest, std::fabs(p.width));
    // Works on a copy, as GetBoundingBox hands out m_bounds itself. The absolute width is used
    // because a negative one would shrink the box.
    OrientedBox grown = m_bounds;
    grown.extents = grown.extents + Vector3(widest, widest + 1.0f, widest);
    grown.UpdateWorldExtents();
    return frustum.TestBox(grown, false);
}

void ZPGoRoad::Render()
{
    if (!g_graphics)
        return;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (m_triangleCount != 0 && m_vertexBuffer && device)
    {
        if (m_texture)
            g_graphics->SetTexture(m_texture, 0);
        g_graphics->BeginTechnique("modelalpha", -1);
        device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(RoadVertex));
        device->SetIndices(nullptr);
        g_graphics->SetObjectTransform(Matrix4());
        g_graphics->SetVertexDeclById(kRoadVertexDecl);
        g_graphics->DrawPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(m_triangleCount));
        g_graphics->EndTechnique("modelalpha", -1);
        g_drawCounters[0] += uint32_t(m_triangleCount);
        g_drawCounters[1] += 1;
    }
    for (const RoadControlPoint& p : m_controlPoints)
        g_graphics->DrawCross3D(p.x, p.y, p.z, 0xFFFF0000u, 2.0f);
}

// ---------------------------------------------------------------------------
// The block: the base block, the points in an attribute

void ZPGoRoad::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    ZPIRoad::ResolveLinks(links);
    // True means that the attribute was there and the road had no points yet, even if its first
    // point was broken; Rebuild copes with an empty list.
    if (LoadPointsAttribute())
        Rebuild(false);
}

bool ZPGoRoad::LoadPointsAttribute()
{
    const char* text = attributes.GetString(kRoadPointsAttribute);
    if (!text || !m_controlPoints.empty())
        return false;
    // x,y,z,width per point, points apart by spaces; a broken point ends the
    // list with a log line.
    const char* at = text;
    while (*at)
    {
        while (*at == ' ')
            ++at;
        if (!*at)
            break;
        float v[4];
        int used = 0;
        // %n stores the characters consumed and is not counted in the result, hence 4. For
        // "1,2,3,4 5,6,7,8" the first pass uses 7 characters and leaves the pointer on the space.
        // The finite checks are needed because %f also accepts "nan" and "inf".
        if (std::sscanf(at, "%f,%f,%f,%f%n", &v[0], &v[1], &v[2], &v[3], &used) != 4 || used <= 0 ||
            !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3]))
        {
            LogError("road \"%s\": a broken point in \"%s\": %.32s", name.GetText(), kRoadPointsAttribute, at);
            break;
        }
        AppendControlPoint(RoadControlPoint{v[0], v[1], v[2], v[3]});
        at += used;
    }
    return true;
}

bool ZPGoRoad::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Without this, a road whose points were removed would be saved with its old list. The
    // attribute is updated before the base class writes the block.
    if (m_controlPoints.empty())
    {
        const int32_t at = attributes.Find(kRoadPointsAttribute);
        if (at >= 0)
            attributes.RemoveAt(at);
    }
    else
    {
        std::string text;
        char one[160];
        for (const RoadControlPoint& p : m_controlPoints)
        {
            // %g keeps six significant digits, so 1234.567 is saved as 1234.57.
            std::snprintf(one, sizeof one, "%s%g,%g,%g,%g", text.empty() ? "" : " ", double(p.x), double(p.y),
                          double(p.z), double(p.width));
            text += one;
        }
        attributes.SetString(kRoadPointsAttribute, text.c_str());
    }
    return ZPIRoad::WriteToScript(buffer, length, writer);
}
