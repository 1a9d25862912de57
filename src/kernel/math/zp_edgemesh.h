#pragma once
// Edge-and-loop adjacency over an indexed triangle list, so that triangles can
// be cut along sets of planes: every triangle is a closed loop of shared
// edges, an edge that a plane crosses is split once for both of its
// triangles, and the fragments inside all planes of a set are kept and exported
// again as triangles.
//
// Loops: seen from triangle t an edge has side 0 when its tri0 is t (it runs
// startVertex -> endVertex, successor next0) and side 1 when its tri1 is t
// (endVertex -> startVertex, successor next1). The start vertices along a
// loop are the corners of its polygon in the input's winding.
//
// Bad input: a triangle with a vertex index out of range or a repeated index
// gets an empty loop (firstEdge -1); it is never cut, kept or exported. An
// edge already shared by two triangles, or met again in the same direction
// (inconsistent winding), is not shared further: the next triangle gets an
// edge of its own. Loop walks are bounded, so a broken structure ends a walk
// instead of looping.

#include "kernel/math/zp_plane.h"
#include "kernel/zp_array.h"

#include <cstdint>

struct EdgeMeshEdge
{
    int32_t startVertex = -1;
    int32_t endVertex = -1;
    int32_t next0 = -1;  // successor in tri0's loop
    int32_t next1 = -1;  // successor in tri1's loop
    int32_t tri0 = -1;
    int32_t tri1 = -1;
    // Both end vertices carried the caller's vertex flag at build time.
    uint8_t border = 0;
};

struct EdgeMeshTriangle
{
    int32_t firstEdge = -1;
    int32_t values[3] = {0, 0, 0};  // opaque user values
    int32_t kept = 0;
};

// Input of BuildEdges and output of ExportTriangles.
struct MeshTriangleRecord
{
    int32_t vertex[3] = {0, 0, 0};
    int32_t extra[3] = {0, 0, 0};  // neither read nor written by EdgeMesh
    int32_t values[3] = {0, 0, 0};
    int32_t kept = 0;
};

// Two planes {a, b, c, d}; a plane's value at p is a p.x + b p.y + c p.z + d.
struct PlanePair
{
    double first[4] = {0, 0, 0, 0};
    double second[4] = {0, 0, 0, 0};
};

class EdgeMesh
{
public:
    // The first baseVertexCount entries are the caller's; later ones are cut points.
    CDynamicArray<Vector3> vertices;
    CDynamicArray<PlanePair> planePairs;
    CDynamicArray<EdgeMeshTriangle> triangles;
    CDynamicArray<EdgeMeshEdge> edges;
    // Per vertex, its side of the plane last classified: 0 on, 1 in front, 2 behind.
    CDynamicArray<uint8_t> vertexClass;
    uint32_t baseVertexCount = 0;

    // Fills vertices, edges, triangles and baseVertexCount; planePairs and
    // vertexClass stay. flags (optional) has one byte per vertex. False, with
    // the mesh emptied, when an array is missing or the counts are too large.
    bool BuildEdges(const Vector3* vertexData, uint32_t vertexCount, const MeshTriangleRecord* records,
                    uint32_t recordCount, const uint8_t* flags = nullptr);
    // Index of the first pair whose planes agree with first and second within
    // the tolerance at every given point, else of the pair appended.
    uint32_t FindOrAddPlanePair(const Vector3* points, uint32_t pointCount, const double first[4],
                                const double second[4], double tolerance);
    // Appends the corners of t's loop.
    void GetTrianglePolygon(int32_t t, CDynamicArray<Vector3>& polygon) const;
    // OR of the classes of t's corners against a distance-form plane (0: all
    // on it, 1: some in front none behind, 2: some behind none in front,
    // 3: both); records each corner's class in vertexClass.
    int ClassifyTriangle(const Plane& plane, int32_t t, float tolerance);
    // Splits every edge of t whose end vertices ClassifyTriangle put on
    // opposite sides, at the plane.
    void SplitCrossingEdges(const Plane& plane, int32_t t);
    // Cuts edge e at vertex v into two edges, in both of its triangles.
    void SplitEdge(int32_t e, int32_t v);
    // a: the edge ending where t's loop goes behind the plane, b: the edge
    // ending where it comes back; -1 when not found.
    void FindCutEdges(int32_t t, int32_t& a, int32_t& b) const;
    // Splits t along a new edge between the ends of a and b: t keeps the part
    // behind, a new triangle (appended) takes the part in front. Does nothing
    // when a and b do not describe a two-part loop.
    void SplitTriangle(int32_t t, int32_t a, int32_t b);
    // Cuts the triangles not yet kept by the distance-form planes and keeps
    // the parts behind all of them; appends the indices kept by this call.
    // With no planes every triangle not yet kept is kept. A triangle whose
    // loop the cut cannot find (degenerate) is kept uncut.
    void CutByPlanes(const Plane* planes, uint32_t planeCount, CDynamicArray<int32_t>& keptList);
    // Appends a fan per kept triangle and, with border, the fans along the
    // cut border edges.
    void ExportTriangles(bool border, CDynamicArray<MeshTriangleRecord>& out) const;

private:
    int Side(int32_t e, int32_t t) const;
    int32_t Next(int32_t e, int32_t t) const;
    void SetNext(int32_t e, int32_t t, int32_t next);
    int32_t StartOf(int32_t e, int32_t t) const;
    int32_t EndOf(int32_t e, int32_t t) const;
    // The edges of t's loop in order; empty for an empty or broken loop.
    void LoopEdges(int32_t t, CDynamicArray<int32_t>& out) const;
    uint8_t ClassOf(int32_t v) const;
};
