#pragma once
// ZPGoAnimation: drives the morph animation of a mesh-file object from a
// skeleton's playback. It binds the mesh-file object, the skeleton and a
// loaded vertex-frame file by id, and every frame hands the mesh-file object
// the frames and the skeleton's frame pair. It draws nothing itself; the
// editor picks its two objects and its file.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_string.h"

class ZP_GEOMETRY;

// What a mesh-file object (type 46) offers the morph animation object, found
// through GetInterface by XMESH_MORPH_INTERFACE: the model-mesh operations of
// the geometry service applied to each of its model meshes.
class XMeshMorphTarget
{
public:
    virtual ~XMeshMorphTarget() = default;
    virtual void AttachVertexFrames(uint32_t target, const ZPUID& frames) = 0;
    virtual void SetMorphFrames(uint32_t target, uint32_t frameA, uint32_t frameB, float weight) = 0;
    virtual void UpdateMorphFrames() = 0;
};

constexpr const char* XMESH_MORPH_INTERFACE = "ZPGoXMesh";
constexpr uint32_t MESH_FILE_OBJECT_KIND = 46;
constexpr uint32_t MORPH_ANIMATION_KIND = 47;

class ZPGoAnimation : public PlainSceneObject
{
public:
    explicit ZPGoAnimation(ZP_GEOMETRY* owner);
    ~ZPGoAnimation() override;

    const char* GetClassName() override { return "ZPGoAnimation"; }
    void Process() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& parentUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override;
    // message 2 (a button): its window and id; message 8000 (the file
    // browser's answer, in the window of the file button): the request
    // number last.
    bool OnEditorEvent(int32_t message, int32_t window, int32_t a, int32_t last) override;

    // Releases the current vertex frames and loads the named file (the null
    // id when it cannot be loaded).
    void SetMorphFile(const char* fileName);

    ZPUID meshId;
    ZPUID skeletonId;
    ZPUID framesId;
    CString morphFile;
    uint8_t pickMesh = 0;
    uint8_t pickSkeleton = 0;

private:
    static bool ReadAnimationKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    ZP_GEOMETRY* m_owner;
    // The window of the file button while a file request is pending.
    int32_t m_requestWindow = -1;
};
