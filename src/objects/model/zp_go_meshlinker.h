#pragma once
// ZPGoMeshLinker: the scene object that draws every mesh object placed below
// it as one mesh resource. It collects the meshes, hides them and builds
// either a linked mesh (baked into world space, "meshtype 0") or a merged
// mesh (one buffer drawn with each object's own transform, any other
// "meshtype"), then draws that resource in their place.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"

#include <memory>

class ZP_GEOMETRY;
class ZPMeshResource;

class ZPGoMeshLinker : public PlainSceneObject
{
public:
    explicit ZPGoMeshLinker(ZP_GEOMETRY* owner);
    ~ZPGoMeshLinker() override;

    const char* GetClassName() override { return "ZPGoMeshLinker"; }
    void Process() override {}
    void Render() override;
    // Always drawn: the built resource tests its own box against the
    // frustum (the linker's box follows only its last draw), and a linker
    // without one draws nothing.
    bool IsInFrustum(const Frustum&) override { return true; }
    void AddToScene() override;
    void RemoveFromScene() override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool GetObb(OrientedBox& out) override;
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& parentUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    // Code 2 (changed): control 1000 links, 1001 unlinks, 1002 merges.
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t last) override;

    virtual void LinkMeshes();
    virtual void MergeMeshes();
    virtual void UnlinkMeshes();

    int32_t meshType = 0;
    ZPMeshResource* GetMeshResource() const { return m_resource.get(); }
    const CDynamicArray<ZPUID>& GetCollectedMeshes() const { return m_collected; }
    const ZPUID& GetFirstMesh() const { return m_firstMesh; }

private:
    void Compose();
    void Collect(const ZPUID& id);
    void CollectAll();
    // Hides a collected mesh that has a level-0 resource and returns it.
    ZPMeshResource* TakeMesh(const ZPUID& id);

    ZP_GEOMETRY* m_owner;
    std::unique_ptr<ZPMeshResource> m_resource;
    ZPUID m_firstMesh;
    OrientedBox m_box;
    CDynamicArray<ZPUID> m_collected;
};
