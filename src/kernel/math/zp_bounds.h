#pragma once
// Oriented bounding boxes: picking, collision and visibility culling.

#include "kernel/math/zp_matrix.h"

class OrientedBox
{
public:
    // The box's rotation rows, normally unit length and orthogonal.
    Vector3 axis[3];
    // Half extents along the axes.
    Vector3 extents;
    // Half size of the world-axis-aligned box that encloses this one.
    Vector3 worldExtents;
    // Centre in the frame of the object that owns the box, before its transform.
    Vector3 localCentre;
    Vector3 worldCentre;

    OrientedBox();  // all zero, then Reset

    // Identity axes, world centre = local centre, world extents = extents.
    void Reset();
    void SetMinMax(const Vector3& min, const Vector3& max);
    // World centre = local centre x M; axes = rows 0..2 of M.
    void SetTransform(const Matrix4& m);
    // Moves the world centre and turns the axes (not re-normalised) by M.
    void Transform(const Matrix4& m);
    void UpdateWorldExtents();
    // Rows = the axes, translation chosen so that SetTransform reproduces the box.
    Matrix4 GetMatrix() const;
    // The surface counts as inside.
    bool ContainsPoint(const Vector3& p) const;
    // Corner i (0..7) relative to the centre in box coordinates, signs of the
    // extents: 0 ---, 1 -+-, 2 ++-, 3 +--, 4 --+, 5 -++, 6 +++, 7 +-+.
    // Any other i gives (0, 0, 0).
    Vector3 GetCornerLocal(int i) const;
    Vector3 GetCorner(int i) const;

    // Where the segment p0-p1 first meets the box: the parameter in [0, 1], or
    // with wantDistance that parameter times the segment's length; -1 on a
    // miss. The normal (when asked for) is the outward normal of the entry
    // face, (0, 0, 0) when p0 is inside. A zero-length segment hits (0) when
    // its point is inside.
    float IntersectSegment(const Vector3& p0, const Vector3& p1, Vector3* normal, bool wantDistance) const;
    // Whether the triangle reaches the box's interior; touching a face counts
    // as apart. A degenerate triangle is tested as the segment or point it is.
    bool IntersectsTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) const;

    // Grows the local bounds to include the box centre +- halfExtents given in
    // the box's own frame; the world centre follows the local centre.
    void ExtendBox(const Vector3& halfExtents, const Vector3& centre);
    // Grows the box (keeping its axes) until it also encloses other, wherever
    // the two boxes are.
    void Enclose(const OrientedBox& other);
    // Replaces the box by the box with axes = rows 0..2 of M that encloses it;
    // the world centre stays.
    void ExtentsInFrame(const Matrix4& m);
    // The rectangle that covers the box as seen from eye along direction,
    // counter-clockwise from the lower left, either in view space or in world
    // space in the plane through the eye across the view direction. A zero
    // direction looks along +Z.
    void FacingQuad(Vector3 out[4], const Vector3& eye, const Vector3& direction, bool viewSpace) const;
};

// Box over [min, max] in the owner's frame, placed by M.
void ObbFromMinMax(OrientedBox& box, const Matrix4& m, const Vector3& min, const Vector3& max);
// Separating-axis test over the fifteen axes; touching boxes overlap.
bool ObbOverlap(const OrientedBox& a, const OrientedBox& b);
