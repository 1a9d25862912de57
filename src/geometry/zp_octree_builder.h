#pragma once
// ZPOctreeBuilder: the collision triangles of scene objects in one world-space
// soup with an octree over it; cached segment queries, box queries, a packed
// form and an octree file.
//
// Bounds of a build (each leaves the node that meets it a leaf holding its
// triangles, so queries stay exact):
//  - with only the triangle condition, no node is split below
//    kOctreeTriangleOnlyDepth (triangles sharing one point would otherwise
//    split without end);
//  - no build or load holds more than kOctreeNodeBudget nodes (a depth-only
//    build splits even empty nodes: depth 1023 would not fit in any memory);
//  - no load reads nodes deeper than kOctreeMaxDepth, and no build makes
//    them: a larger depth limit is taken as kOctreeMaxDepth, with a warning.

#include "mesh/zp_collision_object.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kOctreeTriangleOnlyDepth = 24;
constexpr uint32_t kOctreeNodeBudget = 1u << 18;
constexpr uint32_t kOctreeMaxDepth = 1023;
constexpr uint32_t kOctreeGroupSize = 1024;
constexpr uint32_t kOctreeHeaderBytes = 44;

constexpr uint32_t OCTREE_STOP_AT_TRIANGLES = 1;
constexpr uint32_t OCTREE_STOP_AT_DEPTH = 2;

struct OctreeNode
{
    std::vector<uint32_t> triangles;
    Vector3 min;
    Vector3 max;
    std::unique_ptr<OctreeNode> children[8];

    // Destroys the children and empties the list.
    void Reset();
    bool IsLeaf() const { return !children[0]; }
    // The box of child k (0..7): z low for 0..3, high for 4..7; within each
    // (x low, y low), (x high, y low), (x high, y high), (x low, y high).
    void ChildBox(int k, Vector3& lo, Vector3& hi) const;
    uint32_t CountNodes() const;
};

// The 44-byte header of the packed form and the file.
struct OctreeHeader
{
    uint32_t triangleCount = 0;
    uint32_t vertexCount = 0;
    Vector3 min;
    Vector3 max;
    uint32_t conditions = 0;
    uint32_t maxTriangles = 0;
    uint32_t maxDepth = 0;
};

// A reader of the octree bytes that refuses every count or length the bytes
// do not hold, with a log line naming what was wrong.
bool ReadOctreeBytes(const uint8_t* data, size_t size, OctreeHeader& header, std::vector<Vector3>& vertices,
                     std::vector<uint32_t>& corners, OctreeNode& root, const char* what);
// The node records of a tree, depth first.
void WriteOctreeNodes(const OctreeNode& node, std::string& out);
// header, vertices, corner indexes, then the node records.
void WriteOctreeBytes(const OctreeHeader& header, const Vector3* vertices, const uint32_t* corners,
                      const OctreeNode& root, std::string& out);

class ZPOctreeBuilder
{
public:
    ZPOctreeBuilder();
    ~ZPOctreeBuilder();
    ZPOctreeBuilder(const ZPOctreeBuilder&) = delete;
    ZPOctreeBuilder& operator=(const ZPOctreeBuilder&) = delete;

    bool Build(const CDynamicArray<ZPUID>& objects, uint32_t conditions, uint32_t maxTriangles, uint32_t maxDepth);
    float RayTestCached(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest);
    // out holds 3 Vector3 per triangle (null: count only).
    int32_t CollectTriangles(const OrientedBox& box, Vector3* out, int32_t capacity, const Vector3* direction,
                             bool clip, bool faceTest);
    void DebugDraw();
    // Appends the packed form ("@ ", length, data) at size; grows buffer.
    bool SerializeData(uint8_t*& buffer, uint32_t& size);
    // From the packed data after its length field; false (builder empty) on
    // any count or length the bytes do not hold.
    bool BuildCollision(const uint8_t* data, uint32_t size);
    bool SaveToFile(const char* path);
    bool LoadFromFile(const char* path);
    void Clear();

    // The octree bytes (header, vertices, triangles, nodes) of the builder.
    void WriteBytes(std::string& out);

    OctreeHeader header;
    OctreeNode root;
    uint32_t conditions = 0;
    uint32_t maxTriangles = 0;
    uint32_t maxDepth = 0;
    uint32_t processedNodes = 0;
    bool faceTest = false;
    Vector3 queryDirection;
    uint32_t queryId = 0;
    uint32_t visitedNodes = 0;
    std::vector<uint32_t> stamps;
    bool clip = false;
    bool abort = false;
    uint32_t savedConditions = 0;
    uint32_t savedMaxTriangles = 100;
    uint32_t savedMaxDepth = 5;
    CDynamicArray<OrientedBox> groupBoxes;
    uint32_t groupSize = kOctreeGroupSize;
    bool drawGroupBoxes = false;
    ZPCollisionObject collision;
    CString fileName;
    float lastBuildTime = 0.0f;
    int32_t lastHitTriangle = -1;
    // The one-entry cache of the last segment query.
    Vector3 cacheOrigin, cacheEnd, cacheNormal;
    bool cacheFaceTest = false;
    bool cacheValid = false;
    float cacheResult = -1.0f;

private:
    void Subdivide(OctreeNode& node, uint32_t depth, const std::vector<uint32_t>& candidates);
    void RayNode(const OctreeNode& node, const Vector3& start, const Vector3& end, const Vector3& direction,
                 float lengthSquared, float& best, Vector3* normal);
    void CollectNode(const OctreeNode& node, const OrientedBox& box, const Plane* planes, Vector3* out,
                     int32_t capacity, int32_t& count, bool& stop);
    bool FromBytes(const uint8_t* data, size_t size, const char* what);
    void Corners(uint32_t t, Vector3 c[3]) const;
};
