/*
 * Keeps a box as axes, half extents and a centre, the latter both in the owner's frame and in the
 * world, and answers point, segment, triangle and box queries on it. Bounds are set in the owner's
 * frame, then SetTransform derives the world state, while Transform moves the present world state
 * on. Queries project onto the axes and compare with the extents, which relies on unit,
 * perpendicular axes. Changes to axes or extents must refresh worldExtents, since Enclose and
 * FacingQuad read it from a transformed copy.
 */
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_plane.h"

#include <algorithm>
#include <cmath>

// Twenty-one floats: axes, extents, world extents, local and world centre.
static_assert(sizeof(OrientedBox) == 21 * 4);
static_assert(sizeof(Plane) == 16);

OrientedBox::OrientedBox()
{
    Reset();
}

// Copies localCentre and extents, so both have to be set beforehand, as SetMinMax does.
void OrientedBox::Reset()
{
    axis[0] = {1.0f, 0.0f, 0.0f};
    axis[1] = {0.0f, 1.0f, 0.0f};
    axis[2] = {0.0f, 0.0f, 1.0f};
    worldCentre = localCentre;
    worldExtents = extents;
}

void OrientedBox::SetMinMax(const Vector3& min, const Vector3& max)
{
    localCentre = (min + max) * 0.5f;
    extents = (max - min) * 0.5f;
    Reset();
}

void ObbFromMinMax(OrientedBox& box, const Matrix4& m, const Vector3& min, const Vector3& max)
{
    box.localCentre = (min + max) * 0.5f;
    box.extents = (max - min) * 0.5f;
    box.SetTransform(m);
}

// Starts from localCentre on each call, so repeated calls do not add up as they do with Transform.
// Rows are copied as they are: scale in M ends up in the axes, not in extents.
void OrientedBox::SetTransform(const Matrix4& m)
{
    worldCentre = Vec3TransformPoint(localCentre, m);
    for (int k = 0; k < 3; ++k)
        axis[k] = m.GetRow(k);
    UpdateWorldExtents();
}

void OrientedBox::Transform(const Matrix4& m)
{
    worldCentre = Vec3TransformPoint(worldCentre, m);
    for (int k = 0; k < 3; ++k)
        axis[k] = Vec3TransformDirection(axis[k], m);
    UpdateWorldExtents();
}

// The farthest corner along a world axis lies at the sum of the absolute contributions of the
// box's axes. A cube of extents 1 turned 45 degrees about Z reaches 0.707 + 0.707 = 1.414 along X.
void OrientedBox::UpdateWorldExtents()
{
    for (int c = 0; c < 3; ++c)
        worldExtents[c] = std::fabs(axis[0][c]) * extents.x + std::fabs(axis[1][c]) * extents.y +
                          std::fabs(axis[2][c]) * extents.z;
}

Matrix4 OrientedBox::GetMatrix() const
{
    Matrix4 m;
    for (int k = 0; k < 3; ++k)
        m.SetRow(k, axis[k]);
    // SetTransform adds localCentre times the axes to this row, so that amount is taken off here
    // to land on worldCentre.
    m.SetRow(3, worldCentre - (localCentre.x * axis[0] + localCentre.y * axis[1] + localCentre.z * axis[2]));
    return m;
}

bool OrientedBox::ContainsPoint(const Vector3& p) const
{
    Vector3 d = p - worldCentre;
    // Negated so that a NaN coordinate counts as outside.
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(Vec3Dot(d, axis[k])) <= extents[k]))
            return false;
    return true;
}

Vector3 OrientedBox::GetCornerLocal(int i) const
{
    static const signed char kSigns[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
                                             {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1}};
    if (i < 0 || i > 7)
        return {};
    return {kSigns[i][0] * extents.x, kSigns[i][1] * extents.y, kSigns[i][2] * extents.z};
}

Vector3 OrientedBox::GetCorner(int i) const
{
    Vector3 c = GetCornerLocal(i);
    return worldCentre + c.x * axis[0] + c.y * axis[1] + c.z * axis[2];
}

// Clips the segment against the two faces of each axis in turn, keeping the latest entry and the
// earliest exit. With extent 1, a start at -3 and a run of 4, entry is 2/4 and exit 4/4, so the
// result is 0.5. A miss returns before normal is written.
float OrientedBox::IntersectSegment(const Vector3& p0, const Vector3& p1, Vector3* normal, bool wantDistance) const
{
    Vector3 rel = p0 - worldCentre;
    Vector3 dir = p1 - p0;
    // Entry and exit kept as fractions with positive denominators: no division
    // until the end.
    float entryNum = 0.0f, entryDen = 1.0f, exitNum = 1.0f, exitDen = 1.0f;
    int entryFace = -1;
    for (int k = 0; k < 3; ++k)
    {
        float o = Vec3Dot(rel, axis[k]);
        float v = Vec3Dot(dir, axis[k]);
        float e = extents[k];
        float inNum, outNum, den;
        int face;
        // A segment moving up the axis enters through the negative face, numbered k + 3. For the
        // other direction all terms are negated, which keeps den positive.
        if (v > 0.0f)
        {
            inNum = -e - o;
            outNum = e - o;
            den = v;
            face = k + 3;
        }
        else if (v < 0.0f)
        {
            inNum = o - e;
            outNum = o + e;
            den = -v;
            face = k;
        }
        else
        {
            if (!(std::fabs(o) <= e))
                return -1.0f;
            continue;
        }
        // Compares the two fractions by cross-multiplying. The test is strict, so a start exactly
        // on the box's surface leaves entryFace at -1 and the normal zero.
        if (inNum * entryDen > entryNum * den)
        {
            entryNum = inNum;
            entryDen = den;
            entryFace = face;
        }
        if (outNum * exitDen < exitNum * den)
        {
            exitNum = outNum;
            exitDen = den;
        }
        // Written so that NaN counts as a miss.
        if (!(exitNum * entryDen >= entryNum * exitDen))
            return -1.0f;
    }
    if (normal)
    {
        if (entryFace < 0)
            *normal = {};
        else if (entryFace >= 3)
            *normal = -axis[entryFace - 3];
        else
            *normal = axis[entryFace];
    }
    float t = entryNum / entryDen;
    return wantDistance ? t * Vec3Length(dir) : t;
}

bool OrientedBox::IntersectsTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) const
{
    // Room for the triangle and six clips, each written behind the last.
    Vector3 buffer[64];
    const Vector3 points[3] = {p0, p1, p2};
    Vector3 lo, hi;
    for (int i = 0; i < 3; ++i)
    {
        Vector3 d = points[i] - worldCentre;
        buffer[i] = {Vec3Dot(d, axis[0]), Vec3Dot(d, axis[1]), Vec3Dot(d, axis[2])};
    }
    for (int k = 0; k < 3; ++k)
    {
        lo[k] = std::min({buffer[0][k], buffer[1][k], buffer[2][k]});
        hi[k] = std::max({buffer[0][k], buffer[1][k], buffer[2][k]});
        if (!(hi[k] > -extents[k]) || !(lo[k] < extents[k]))
            return false;
    }
    Vector3* poly = buffer;
    uint32_t count = 3;
    // The ranges are those of the unclipped triangle. Clipping only narrows them, so a face
    // skipped here could not have cut anything away.
    for (int k = 0; k < 3; ++k)
    {
        if (hi[k] > extents[k] && !ClipPolygonBelow(poly, count, k, extents[k]))
            return false;
        if (lo[k] < -extents[k] && !ClipPolygonAbove(poly, count, k, -extents[k]))
            return false;
    }
    return true;
}

// Joins two intervals per axis: centre 0 with extent 1 and centre 3 with extent 1 span -1 to 4,
// giving centre 1.5 and extent 2.5.
void OrientedBox::ExtendBox(const Vector3& halfExtents, const Vector3& centre)
{
    Vector3 oldLocal = localCentre;
    for (int k = 0; k < 3; ++k)
    {
        float lo = std::min(localCentre[k] - extents[k], centre[k] - halfExtents[k]);
        float hi = std::max(localCentre[k] + extents[k], centre[k] + halfExtents[k]);
        localCentre[k] = (lo + hi) * 0.5f;
        extents[k] = (hi - lo) * 0.5f;
    }
    // The world centre moves by the local shift expressed with the axes,
    // starting from where it was.
    Vector3 shift = localCentre - oldLocal;
    worldCentre += shift.x * axis[0] + shift.y * axis[1] + shift.z * axis[2];
    UpdateWorldExtents();
}

void OrientedBox::Enclose(const OrientedBox& other)
{
    // The frame with this box's axes as columns, centred on this box: the copy's
    // world centre comes out as other's centre relative to ours, in our axes.
    Matrix4 frame;
    for (int j = 0; j < 3; ++j)
    {
        for (int r = 0; r < 3; ++r)
            frame(r, j) = axis[j][r];
        frame(3, j) = -Vec3Dot(worldCentre, axis[j]);
    }
    OrientedBox copy = other;
    copy.Transform(frame);
    // The copy's worldExtents are now other's half sizes along our axes; adding localCentre turns
    // the offset into the local coordinates ExtendBox expects.
    ExtendBox(copy.worldExtents, localCentre + copy.worldCentre);
}

// Projects the old box onto the rows of M. localCentre becomes the world centre as seen in M's
// frame, so with orthonormal rows SetTransform(M) gives the same box again.
void OrientedBox::ExtentsInFrame(const Matrix4& m)
{
    Vector3 rows[3] = {m.GetRow(0), m.GetRow(1), m.GetRow(2)};
    Vector3 rel = worldCentre - m.GetRow(3);
    Vector3 newExtents, newLocal;
    for (int j = 0; j < 3; ++j)
    {
        newExtents[j] = std::fabs(Vec3Dot(axis[0], rows[j])) * extents.x +
                        std::fabs(Vec3Dot(axis[1], rows[j])) * extents.y +
                        std::fabs(Vec3Dot(axis[2], rows[j])) * extents.z;
        newLocal[j] = Vec3Dot(rel, rows[j]);
    }
    extents = newExtents;
    localCentre = newLocal;
    for (int j = 0; j < 3; ++j)
        axis[j] = rows[j];
    UpdateWorldExtents();
}

void OrientedBox::FacingQuad(Vector3 out[4], const Vector3& eye, const Vector3& direction, bool viewSpace) const
{
    Matrix4 view;
    MatrixLookAt(view, eye, eye + direction, {0.0f, 1.0f, 0.0f});
    OrientedBox seen = *this;
    seen.Transform(view);
    float x = seen.worldCentre.x, y = seen.worldCentre.y;
    float wx = seen.worldExtents.x, wy = seen.worldExtents.y;
    out[0] = {x - wx, y - wy, 0.0f};
    out[1] = {x + wx, y - wy, 0.0f};
    out[2] = {x + wx, y + wy, 0.0f};
    out[3] = {x - wx, y + wy, 0.0f};
    if (viewSpace)
        return;
    // A look-at matrix is a rotation and a translation, so the orthonormal inverse is enough to
    // bring the corners back to the world.
    view.InvertOrthonormal();
    for (int i = 0; i < 4; ++i)
        out[i] = Vec3TransformPoint(out[i], view);
}

// Boxes are apart if on some axis the centre distance exceeds the sum of their projected radii.
// Both sides scale with the length of l, so cross products need no normalising. Extents of 1 with
// centres 2 apart along a shared axis give 2 > 2, which is false, hence overlap.
bool ObbOverlap(const OrientedBox& a, const OrientedBox& b)
{
    Vector3 t = b.worldCentre - a.worldCentre;
    auto separates = [&](const Vector3& l) {
        float ra = std::fabs(Vec3Dot(a.axis[0], l)) * a.extents.x + std::fabs(Vec3Dot(a.axis[1], l)) * a.extents.y +
                   std::fabs(Vec3Dot(a.axis[2], l)) * a.extents.z;
        float rb = std::fabs(Vec3Dot(b.axis[0], l)) * b.extents.x + std::fabs(Vec3Dot(b.axis[1], l)) * b.extents.y +
                   std::fabs(Vec3Dot(b.axis[2], l)) * b.extents.z;
        return std::fabs(Vec3Dot(t, l)) > ra + rb;
    };
    for (int k = 0; k < 3; ++k)
        if (separates(b.axis[k]))
            return false;
    for (int k = 0; k < 3; ++k)
        if (separates(a.axis[k]))
            return false;
    // Parallel edges give a zero cross product, for which 0 > 0 is false, so that axis separates
    // nothing.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(Vec3Cross(b.axis[i], a.axis[j])))
                return false;
    return true;
}
