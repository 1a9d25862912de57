/*
 * Grows, shortens and draws ribbons behind moving points. Step matches lines to the live particles
 * of the target, lets Follow lay or move the head of each, eats the tail at the track's speed,
 * then writes the edge vertices and calls BuildGeometry. That turns them into one flat triangle
 * list, which Render draws with the particle system's texture. Points and sides of a line go in
 * parallel, two sides to a point, so code that adds or removes a point has to do the same to its
 * pair of sides.
 */
#include "objects/effects/zp_go_line.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_particles.h"

#include <algorithm>
#include <cmath>

ZP_GO_REGISTER_TYPE(ZPGoLine, "ZPGoLine", TRAIL_LINE_OBJECT_KIND);

namespace {

const char* const kTrailPages[] = {"system\\tools\\scrollline.rs"};

constexpr uint32_t kTrailMaxVertices = 3 * TRAIL_LINE_MAX_TRIANGLES;

Vector3 NormalisedOrZero(const Vector3& v)
{
    // A zero vector stays zero instead of being divided by 0; MoveHead relies on that result to
    // see that there is no direction.
    const float length = Vec3Length(v);
    return length > 0.0f ? v * (1.0f / length) : Vector3();
}

IParticlesSystem* TargetSystem(const ZPUID& id)
{
    // The system is looked up again for each use and its pointer is not stored, so a target that
    // has become invalid between two steps just gives null.
    if (!g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    ZPIGObject* object = ZPIGObject::FromUid(id);
    return object ? static_cast<IParticlesSystem*>(object->GetInterface("particles")) : nullptr;
}

} // namespace

ZPGoLine::ZPGoLine(ZP_GEOMETRY* owner) : geometry(owner)
{
    uid.kind = TRAIL_LINE_OBJECT_KIND;
    SetSceneList(owner, 1);
    tracks.Add("ReductionLen");
    dwflags = 0x21;
    lines.reserve(200);
}

ZPGoLine::~ZPGoLine() = default;

const char* ZPGoLine::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kTrailPages);
}

void ZPGoLine::ResolveLinks(const CDynamicArray<GoLinkRecord>& links)
{
    // A target that still holds a saved id is exchanged for the object that the record pairs with
    // it, matched by object number and serial.
    for (const GoLinkRecord& record : links)
        if (record.saved.object == target.object && record.saved.serial == target.serial)
            target = record.object;
}

bool ZPGoLine::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, true);
    tracks.Resample(20);
    return true;
}

bool ZPGoLine::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    return WriteBlock("ZPGoLine", buffer, length, writer, true);
}

void ZPGoLine::Stop()
{
    // This also forgets which particles are followed, so the next step with a target starts a
    // fresh line for each live one.
    lines.clear();
    lines.shrink_to_fit();
}

void ZPGoLine::Process()
{
    Step(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

Vector3 ZPGoLine::SideNormal(const ParticleLine& line, const Vector3& p) const
{
    Vector3 camera;
    if (g_graphics)
        g_graphics->GetCameraPosition(&camera, nullptr, nullptr);
    // The side is at right angles to both the view ray and the line, which turns the ribbon to the
    // camera. With the line along x and the view along z, the sides lie along y. The result is
    // zero when p is on the anchor or the line points straight along the view.
    const Vector3 view = NormalisedOrZero(p - camera);
    const Vector3 along = NormalisedOrZero(line.anchor - p);
    return NormalisedOrZero(Vec3Cross(along, view));
}

void ZPGoLine::AddPoint(ParticleLine& line, const Vector3& p)
{
    Vector3 left, right;
    // The very first point has no anchor to take a direction from; MoveHead fills in its sides
    // later.
    if (!line.sides.empty())
    {
        left = SideNormal(line, p);
        right = left * -1.0f;
    }
    // The former head now ends a whole segment, while the new head starts with a fraction of 0.
    if (!line.points.empty())
        line.points.back().fraction = 1.0f;
    line.points.push_back({p, left, right, width, 0.0f});
    line.anchor = p;
    line.sides.push_back({});
    line.sides.push_back({});
}

void ZPGoLine::MoveHead(ParticleLine& line, const Vector3& p, float fraction)
{
    const Vector3 n = SideNormal(line, p);
    // With no usable normal the head keeps its last place and sides; a zero normal would pinch the
    // ribbon to no width.
    if (Vec3Length(n) == 0.0f || line.points.empty())
        return;
    ParticleLinePoint& head = line.points.back();
    head = {p, n, n * -1.0f, head.width, fraction};
    // While the line has just two points, the tail shares the head's normal.
    if (line.points.size() == 2)
    {
        line.points[0].left = n;
        line.points[0].right = n * -1.0f;
    }
}

void ZPGoLine::Follow(ParticleLine& line, const Vector3& p)
{
    if (line.sides.empty())
    {
        // Two points at the same place start a line: the first stays as the tail, the second is
        // the head that moves.
        AddPoint(line, p);
        AddPoint(line, p);
        return;
    }
    // The distance is measured from the last laid point. With a segment length of 0.3, a particle
    // 0.12 away moves the head and gives it a fraction of 0.4; at 0.31 a new point is laid.
    const float d = Vec3Length(line.anchor - p);
    if (d > segmentLength)
        AddPoint(line, p);
    else
        MoveHead(line, p, d / segmentLength);
}

void ZPGoLine::Step(float dt)
{
    const float s = segmentLength;
    // A trail placed inside a particle system's block follows that system
    // until it is given another target.
    if (target.IsNull() && TargetSystem(parentUid))
        target = parentUid;
    if (IParticlesSystem* system = TargetSystem(target))
    {
        lifetime = system->GetLife();
        const uint32_t count = system->GetNumber();
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!system->IsParticleAlive(i))
                continue;
            const bool followed = std::any_of(lines.begin(), lines.end(),
                                              [i](const ParticleLine& line) { return line.particle == int32_t(i); });
            if (!followed)
            {
                lines.emplace_back();
                lines.back().particle = int32_t(i);
            }
        }
        for (size_t k = 0; k < lines.size();)
        {
            ParticleLine& line = lines[k];
            // A line loses its particle in two stages. First the index becomes -1 and the
            // remaining points go on shrinking below; a later step erases the line once it has
            // none. Erasing moves the next line into slot k, which is why k is not advanced then.
            if (line.particle != -1 && system->IsParticleAlive(uint32_t(line.particle)))
            {
                Vector3 p;
                system->GetParticlePosition(p, uint32_t(line.particle));
                Follow(line, p);
            }
            else if (line.particle != -1)
                line.particle = -1;
            else if (line.points.empty())
            {
                lines.erase(lines.begin() + std::ptrdiff_t(k));
                continue;
            }
            ++k;
        }
    }
    else
        for (ParticleLine& line : lines)
            Follow(line, position);

    const int32_t speedIndex = tracks.FindTrack("ReductionLen");
    const SplineTrack* speedTrack = speedIndex < 0 ? nullptr : tracks.GetTrack(uint32_t(speedIndex));
    for (ParticleLine& line : lines)
    {
        // A lifetime of 0 or below puts the age at 1 at once, which avoids the division and uses
        // the track's end value.
        line.age = lifetime > 0.0f ? std::min(1.0f, line.age + dt / lifetime) : 1.0f;
        const float speed = KeyTrack::Evaluate(speedTrack, line.age);
        if (line.points.empty())
            continue;
        // The tail length is what is left of the last segment. At a speed of 2 and a step of 0.02
        // it loses 0.04, so a full 0.3 is used up in the eighth step. At most one point goes per
        // step, and the overrun is not carried over.
        line.tailLength -= dt * speed;
        if (line.tailLength <= 0.0f)
        {
            line.points.erase(line.points.begin());
            line.sides.erase(line.sides.begin(), line.sides.begin() + std::min<size_t>(2, line.sides.size()));
            line.tailLength = s;
            // The segment left between the last two points is the head's partial one: a fraction
            // of 0.4 of 0.3 leaves 0.12 to eat.
            if (line.points.size() == 2)
                line.tailLength = line.points[1].fraction * s;
        }
        if (line.points.size() > 1)
        {
            const Vector3 d = NormalisedOrZero(line.points[1].position - line.points[0].position);
            // The tail point slides towards its neighbour, and the fraction follows so that the
            // texture is not squeezed.
            line.points[0].position = line.points[1].position - d * line.tailLength;
            line.points[1].fraction = line.tailLength / s;
        }
    }
    // Runs after the tails have moved, so the edges use the final positions. The texture
    // coordinates stay 0 here and are set for each quad in BuildGeometry.
    for (ParticleLine& line : lines)
        for (size_t j = 0; j < line.points.size() && 2 * j + 1 < line.sides.size(); ++j)
        {
            const ParticleLinePoint& point = line.points[j];
            const Vector3 l = point.position + point.left * point.width;
            const Vector3 r = point.position + point.right * point.width;
            line.sides[2 * j] = {l.x, l.y, l.z, 0.0f, 0.0f};
            line.sides[2 * j + 1] = {r.x, r.y, r.z, 0.0f, 0.0f};
        }
    BuildGeometry();
}

void ZPGoLine::BuildGeometry()
{
    uint32_t sum = 0;
    for (ParticleLine& line : lines)
    {
        // Two sides to a point give two triangles between neighbours: 4 points have 8 sides and 6
        // triangles.
        line.triangleCount = line.points.size() < 2 ? 0u : uint32_t(line.sides.size() & ~size_t(1)) - 2u;
        sum += line.triangleCount;
    }
    triangleCount = sum;
    // The old vertices stay in the list, but the count of 0 keeps Render from drawing them.
    if (sum == 0)
        return;
    triangles.resize(size_t(sum) * 3);
    size_t written = 0;
    bool full = false;
    for (const ParticleLine& line : lines)
    {
        if (full)
            break;
        float total = 0.0f;
        for (size_t j = 1; j < line.points.size(); ++j)
            total += line.points[j].fraction;
        // Fractions adding up to zero leave a ribbon without area; any u serves.
        const float scale = total > 0.0f ? 1.0f / total : 0.0f;
        // u falls from 1 at the tail to 0 at the head in proportion to the fractions: 0.5, 1 and
        // 0.5 add up to 2 and give 1, 0.75, 0.25 and 0.
        float r = total;
        for (uint32_t k = 0; k < line.triangleCount / 2; ++k)
        {
            // Space is checked for a whole quad, so the list never ends in half of one.
            if (written + 6 > kTrailMaxVertices)
            {
                full = true;
                break;
            }
            const float ua = r * scale;
            r -= line.points[k + 1].fraction;
            const float ub = r * scale;
            auto at = [&line](size_t i, float u, float v) {
                ParticleLineVertex vertex = line.sides[i];
                vertex.u = u;
                vertex.v = v;
                return vertex;
            };
            // Both triangles share the diagonal from 2k to 2k + 3; v is 0 on the left edge and 1
            // on the right.
            const ParticleLineVertex quad[6] = {at(2 * k, ua, 0), at(2 * k + 1, ua, 1), at(2 * k + 3, ub, 1),
                                                at(2 * k + 3, ub, 1), at(2 * k + 2, ub, 0), at(2 * k, ua, 0)};
            std::copy(quad, quad + 6, triangles.begin() + std::ptrdiff_t(written));
            written += 6;
        }
    }
}

void ZPGoLine::Render()
{
    if (triangleCount == 0 || !g_graphics)
        return;
    // Only the vertices written in the last build are drawn.
    const uint32_t count = std::min<uint32_t>(
        std::min(triangleCount, TRAIL_LINE_MAX_TRIANGLES), uint32_t(std::min(triangles.size(), size_t(kTrailMaxVertices)) / 3));
    // The ribbon has no texture of its own: it is drawn with its particles'
    // sprite, which fades it along its edges; without a target it shows nothing.
    IParticlesSystem* system = TargetSystem(target);
    if (!system || !system->GetParticleTexture())
        return;
    g_graphics->SetTexture(system->GetParticleTexture(), 0);
    g_graphics->SetObjectTransform(Matrix4());
    g_graphics->SetVertexDeclById(6);
    g_graphics->BeginTechnique("spel_line", -1);
    g_graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, triangles.data(), sizeof(ParticleLineVertex));
    g_graphics->EndTechnique("spel_line", -1);
}
