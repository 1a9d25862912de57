/*
 * Places a triangle octree in the scene and gives it a script block. Builds, file access and
 * queries pass straight to the builder, while this class keeps the placement and the uid lists.
 * Moving or turning the object updates the matrix and box used for drawing and overlap tests, but
 * ray and triangle queries reach the builder with their coordinates unchanged. Reading a block
 * fills only the pending list; BuildFromObjects uses the other one, so pending ids must first be
 * matched to objects and passed to AddObject.
 */
#pragma once
// ZPOctree: a scene object (kind 13, the scene block "octree") that owns an
// octree builder: it keeps the objects it is built from, answers segment and
// box queries, saves and loads its octree file and draws it for debugging.

#include "mesh/zp_collision_object.h"
#include "geometry/zp_ioctree.h"
#include "geometry/zp_octree_builder.h"

class ZP_GEOMETRY;

class ZPOctree : public IOCTREE
{
public:
    explicit ZPOctree(ZP_GEOMETRY* owner);
    ~ZPOctree() override;

    const char* GetClassName() override { return "ZPOctree"; }
    void Process() override {}
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    float GetBoundingRadius() override;
    int32_t GetEditorScrollCount() override { return 5; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them.
    static std::span<const GoField> Fields();

    void DetachFromScene() override { RemoveFromScene(); }
    bool BuildFromObjects(uint32_t conditions, uint32_t maxTriangles, uint32_t maxDepth) override;
    bool BuildFromList(const CDynamicArray<ZPUID>& list, uint32_t conditions, uint32_t maxTriangles,
                       uint32_t maxDepth) override;
    float RayTest(const Vector3& start, const Vector3& end, Vector3* normal, bool faceTest) override;
    int32_t CollectTriangles(const OrientedBox& box, void* out, int32_t capacity, bool clip, bool faceTest,
                             const Vector3* direction) override;
    void AddObject(const ZPUID& id) override;
    void RemoveObject(uint32_t index) override;
    uint32_t GetObjectCount() override { return objects.GetCount(); }
    bool GetObject(ZPUID& out, uint32_t index) override;
    bool SaveToFile(const char* path) override { return builder.SaveToFile(path); }
    // Replaces a null text with "", so callers can read the result without a null test.
    const char* GetFileName() override { return builder.fileName.GetText() ? builder.fileName.GetText() : ""; }
    bool LoadFromFile(const char* path) override { return builder.LoadFromFile(path); }
    void AddPendingChild(const ZPUID& id) override;
    uint32_t GetPendingChildCount() override { return pendingChildren.GetCount(); }
    bool GetPendingChild(uint32_t index, ZPUID& out) override;
    void ClearObjects() override { objects.RemoveAll(); }
    void ClearPendingChildren() override { pendingChildren.RemoveAll(); }
    uint32_t GetBuildConditions() override { return builder.savedConditions; }
    // This and the next two setters only store a number in the builder; they do not start a build.
    void SetBuildConditions(uint32_t value) override { builder.savedConditions = value; }
    void SetMaxTriangles(uint32_t value) override { builder.savedMaxTriangles = value; }
    void SetMaxDepth(uint32_t value) override { builder.savedMaxDepth = value; }
    uint32_t GetMaxTriangles() override { return builder.savedMaxTriangles; }
    uint32_t GetMaxDepth() override { return builder.savedMaxDepth; }
    float GetBuildTime() override { return builder.lastBuildTime; }

    ZPOctreeBuilder builder;
    // Holds the local box together with its world form, which is current only after Place.
    OrientedBox bounds;
    CDynamicArray<ZPUID> objects;
    // Ids from "ochild" lines, with only serial and object filled in from the script.
    CDynamicArray<ZPUID> pendingChildren;
    ZPCollisionObject collision;
    // Not owned, and may be null; it is set once by the constructor.
    ZP_GEOMETRY* geometry;

private:
    void Place();
    // Casts the object to ZPOctree without a check, so it may be passed to ReadBlock only for an
    // octree.
    static bool ReadOctreeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    // Has meaning only during ReadFromScript, which clears it before the block is read.
    bool m_endedOnChild = false;
};

// Follows on from the node grid's keys, which end at 248.
constexpr int32_t GOKEY_OCTREECHILD = 249;
