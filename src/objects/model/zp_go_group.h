#pragma once
// ZPGroup: the scene object that holds other objects as its children and
// moves them as one. With its level-of-detail switch on ("LOD Group") it
// shows, every draw, the one child its table names for the camera distance.
// The scene's root is a flat group: attaching and detaching only record.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "objects/model/zp_model_flag_block.h"
#include "Headers/zp_geometry_node_record.h"

#include <memory>
#include <vector>

struct GrassObstacle;
class ZP_GEOMETRY;

// One named item of a group's resource list.
class GroupResourceItem
{
public:
    virtual ~GroupResourceItem() = default;
    // The name, unshared so that the caller may edit it.
    virtual char* GetName() { return m_name.MakeUnique(); }
    virtual void Unused() {}

private:
    CString m_name;
};

struct GroupLodEntry
{
    float distance = 0.0f;
    int32_t child = -1;
};

// A group's LOD ranges in order. The first is held in place: every group
// has one, and most never get another, so they cost no allocation.
class GroupLodList
{
public:
    uint32_t GetCount() const { return m_hasFirst ? 1 + m_more.GetCount() : 0; }
    GroupLodEntry& operator[](uint32_t i) { return i == 0 && m_hasFirst ? m_first : m_more[i - 1]; }
    const GroupLodEntry& operator[](uint32_t i) const { return i == 0 && m_hasFirst ? m_first : m_more[i - 1]; }
    GroupLodEntry& AddNew();
    void RemoveAt(uint32_t i);

private:
    GroupLodEntry m_first;
    bool m_hasFirst = false;
    CDynamicArray<GroupLodEntry> m_more;
};

class ZPGroupBase : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;

    bool AttachChild(const ZPUID& child, bool asLocal, int32_t ignored) override = 0;
    void DetachChild(const ZPUID& child) override = 0;
    virtual void DetachAllChildren() = 0;
    virtual bool IsLodGroup() = 0;
    virtual void SetLodGroup(bool on) = 0;
    virtual int32_t GetLodRangeCount() = 0;
    virtual void AddLodRange(float distance) = 0;
    virtual void RemoveLodRange(int32_t index) = 0;
    virtual bool SetLodRangeChild(int32_t index, int32_t child) = 0;
    virtual int32_t GetLodRangeChild(int32_t index) = 0;
    virtual float GetLodRangeDistance(int32_t index) = 0;
    virtual void SetLodRangeDistance(int32_t index, float distance) = 0;
};

class ZPGroup : public ZPGroupBase, public ModelFlagBlock
{
public:
    // A group made by the factory or its registrar.
    explicit ZPGroup(ZP_GEOMETRY* owner);
    // The scene's root: visible, no tag, an empty LOD table, flat.
    struct RootTag
    {
    };
    ZPGroup(ZP_GEOMETRY* owner, RootTag);
    ~ZPGroup() override;

    const char* GetClassName() override { return "ZPGroup"; }
    bool IsInFrustum(const Frustum& frustum) override;
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    // SetPosition and SetRotation in one step: the group, its box and its
    // children are placed once.
    void Place(const Vector3& p, const Vector3& r);
    void UpdateWorldMatrix() override;
    void Render() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    void UpdateBounds() override;
    bool GetObb(OrientedBox& out) override;
    bool HasBounds() override { return m_boundsValid; }
    float GetBoundingRadius() override { return m_radius; }
    int32_t GetEditorScrollCount() override { return 6; }
    const char* GetEditorScrollName(int32_t index) override;
    void SetLodRange(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) override;
    bool AttachChild(const ZPUID& child, bool asLocal, int32_t ignored) override;
    void DetachChild(const ZPUID& child) override;
    bool ReadFromScript(const ZPUID& parentUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines after the animation lines, in the order they are
    // written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override;
    void* GetLinkedResource() override { return &Record(); }
    // A given record is copied into the group's; with recursive, every child
    // is given it too.
    void SetLinkedResource(void* resource, bool recursive) override;
    // Back to the place of the node the "resourcefile" line names; false
    // without one.
    bool ResetPosition() override;
    int32_t GetResourceCount() override { return int32_t(m_resources.size()); }
    // A GroupResourceItem, null past the end.
    void* GetResource(int32_t index) override;
    // name: the text of a name. When it equals the group's first tag
    // (ignoring case), an item with an empty name is appended and true.
    bool AddResource(void* name) override;
    // item: an item of the list, destroyed, the last item taking its place.
    bool RemoveResource(void* item) override;
    int32_t FindResource(const char* name) override;

    void DetachAllChildren() override;
    bool IsLodGroup() override { return m_lodGroup; }
    void SetLodGroup(bool on) override;
    int32_t GetLodRangeCount() override { return int32_t(m_lods.GetCount()); }
    void AddLodRange(float distance) override;
    void RemoveLodRange(int32_t index) override;
    bool SetLodRangeChild(int32_t index, int32_t child) override;
    int32_t GetLodRangeChild(int32_t index) override;
    float GetLodRangeDistance(int32_t index) override;
    void SetLodRangeDistance(int32_t index, float distance) override;
    // Removes the group from the scene lists and deletes its children
    // through the scene; releases the resource file reference.
    virtual void DeleteContents();
    virtual void UpdateBoundingRadius();

    // The level the LOD table gives for a camera at this squared distance.
    int32_t ChooseLod(float distanceSquared);
    // Shows the chosen level's child and hides the other named children
    // when the level changed.
    void SwitchLod(int32_t level);
    int32_t GetCurrentLod() const { return m_currentLod; }
    bool IsFlat() const { return m_flat; }
    void SetFlat(bool on) { m_flat = on; }
    void ReserveChildren(uint32_t count);
    // A reader attaching a run of children makes the box once, when the run
    // ends, instead of after every child: between the two calls AttachChild
    // leaves the bounds alone, and EndChildRun updates them when a child came.
    // Runs nest.
    void BeginChildRun() { ++m_childRuns; }
    void EndChildRun();
    // For an owner deleting the group's children with it: hands over the
    // children list, emptying the group's, with every child let go (no
    // parent, not attached) and neither placed in the world nor given its
    // flags again first, as none of them stays.
    CDynamicArray<ZPUID> ReleaseChildren();
    // The two grass obstacles rebuilt for a scene file loaded into the group.
    void AttachGrassObstacles(const char* fileName);
    GrassObstacle* GetMeshGrassObstacle() const { return m_meshGrass.get(); }
    GrassObstacle* GetGroupGrassObstacle() const { return m_groupGrass.get(); }

protected:
    uint32_t& FlagWord() override { return dwflags; }

private:
    static bool ReadGroupKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void PlaceBox();

    ZP_GEOMETRY* m_geometry;
    // The editor panel's distance readout, -1 until the panel was filled.
    int32_t m_lodTextWindow = -1;
    int32_t m_meshId = -1;
    int32_t m_meshNode = -1;
    OrientedBox m_box;
    bool m_particleChild = false;
    float m_radius = 1.0f;
    bool m_flat = false;
    bool m_lodGroup = false;
    GroupLodList m_lods;
    int32_t m_currentLod = -1;
    bool m_boundsValid = false;
    // Open child runs, and whether a child came during them.
    int32_t m_childRuns = 0;
    bool m_boundsPending = false;
    int32_t m_lodCounter = 0;
    // The render record, made when first asked for: most groups never are,
    // and a scene holds thousands of them.
    GeometryNodeRecord& Record();
    std::unique_ptr<GeometryNodeRecord> m_record;
    std::vector<std::unique_ptr<GroupResourceItem>> m_resources;
    std::unique_ptr<GrassObstacle> m_meshGrass;
    std::unique_ptr<GrassObstacle> m_groupGrass;
};
