#pragma once
// ZPGoXMesh: the mesh-file object. It shows one group of a model file as it
// stands: every part of the group gets a material (a mesh-effect
// description) and is drawn as the model meshes the model loader makes of
// the pair. Scenes hold it as a "goclass" block naming the file, the group
// and the blocks' materials; the scene imports whole model files with one
// object per group. The morph animation object drives its model meshes'
// vertex frames.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "objects/model/zp_go_animation.h"

#include <memory>
#include <vector>

class ZP_GEOMETRY;
class ZPCollisionObject;

// One part of the group with its material and the model meshes made of the
// pair.
struct XMeshBlock
{
    ZPUID part;
    ZPUID material;
    std::vector<ZPUID> items;
    // The part's triangles for ray tests, made on the first test.
    std::shared_ptr<ZPCollisionObject> collision;
};

class ZPGoXMesh : public PlainSceneObject, public XMeshMorphTarget
{
public:
    explicit ZPGoXMesh(ZP_GEOMETRY* owner);
    ~ZPGoXMesh() override;

    const char* GetClassName() override { return "ZPGoXMesh"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    // The box against the frustum: an object that shows its parts is drawn
    // where they can be seen.
    bool IsInFrustum(const Frustum& frustum) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    void* GetInterface(const char* interfaceName) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    // Group number `group` of the file, each part with the default material
    // and its model meshes; the object takes the group's name and its first
    // part's place. A file that cannot be loaded changes nothing.
    void LoadMeshFile(const char* fileName, int32_t group);
    // The group of that name; materials and model meshes are left to
    // SetBlockMaterial and RebindBlock.
    void LoadMeshGroup(const char* fileName, const char* groupName);
    // Block `index`'s material (an index past the blocks is ignored).
    void SetBlockMaterial(int32_t index, const char* materialFile);
    // Block `index`'s model meshes made again from its part and material.
    void RebindBlock(int32_t index);
    // The box round every valid part, placed by the world matrix.
    void ComputeBounds();

    // The vertex-frame operations, on every model mesh of every block.
    void BindVertexFrames(const ZPUID& frames, int32_t value) { AttachVertexFrames(uint32_t(value), frames); }
    void SetVertexFrameState(int32_t target, int32_t frameA, int32_t frameB, float weight)
    {
        SetMorphFrames(uint32_t(target), uint32_t(frameA), uint32_t(frameB), weight);
    }
    void ApplyVertexFrames() { UpdateMorphFrames(); }
    void AttachVertexFrames(uint32_t target, const ZPUID& frames) override;
    void SetMorphFrames(uint32_t target, uint32_t frameA, uint32_t frameB, float weight) override;
    void UpdateMorphFrames() override;
    const char* GetParentName() { return m_parentName.GetText(); }

    // What the editor panel shows of block `index`: its part's name or
    // "invalid mesh", its material's file name without path and extension
    // or "invalid material" (an index past the blocks shows neither).
    CString GetBlockPartText(int32_t index) const;
    CString GetBlockMaterialText(int32_t index) const;

    const std::vector<XMeshBlock>& GetBlocks() const { return m_blocks; }
    const ZPUID& GetModel() const { return m_model; }
    const char* GetMeshFileName() const { return m_meshFile.GetText(); }
    const char* GetGroupName() const { return m_groupName.GetText(); }

private:
    static bool ReadXMeshKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    ZP_GEOMETRY* Geometry() const;
    void ReleaseItems(XMeshBlock& block);
    void ReleaseMaterial(XMeshBlock& block);
    void ShowBlockMaterial();
    // The nearest hit of the segment on the valid parts; -1 for none.
    float NearestPartHit(const Vector3& start, const Vector3& end, Vector3* hit);

    ZP_GEOMETRY* m_owner;
    OrientedBox m_box;
    ZPUID m_model;
    std::vector<XMeshBlock> m_blocks;
    int32_t m_selectedBlock = 0;
    CString m_meshFile;
    CString m_groupName;
    CString m_parentName;
    int32_t m_panel = -1;
    int32_t m_requestWindow = -1;
};
