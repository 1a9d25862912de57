#pragma once
// ZPGoCrowd: many copies of a few animated models drawn cheaply. A group
// holds one model, animated by a file of per-vertex frames, expanded at load
// into buffers of 20 copies side by side (one pair of streams per frame:
// this frame and the next); one draw renders up to 20 instances that show
// the same frame, each copy taking its world matrix from a vertex-shader
// constant array and blending the two frames in the shader. The crowd has
// no scene block and no editor page: groups and instances are made through
// its operations.

#include "geometry/zp_go_plain.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_GEOMETRY;
class ShaderProgram;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

constexpr int32_t kCrowdObjectType = 50;
constexpr uint32_t kCrowdBatchSize = 20;

struct CrowdModel
{
    CrowdModel() = default;
    ~CrowdModel();
    CrowdModel(const CrowdModel&) = delete;
    CrowdModel& operator=(const CrowdModel&) = delete;

    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    // Stream 0 (this frame) and stream 1 (the next) of each frame; a frame
    // whose buffers could not be made keeps null ones.
    std::vector<std::pair<IDirect3DVertexBuffer9*, IDirect3DVertexBuffer9*>> frames;
    uint32_t frameCount = 0;
    uint32_t triangleCount = 0;
    uint32_t vertexCount = 0;
    float frameRate = 5.0f;
};

struct CrowdInstance
{
    Matrix4 world;
    uint32_t frame = 0;
    float blend = 0.0f;
    float time = 0.0f;
    CrowdModel* model = nullptr;
    ZPUID uid;
    ZPUID groupUid;
    float speed = 1.0f;
};

struct CrowdGroup
{
    ZPUID uid;
    CString name;
    float radius = 0.0f;
    ShaderProgram* shader = nullptr;
    ShaderProgram* shadowShader = nullptr;
    uint32_t batchSize = kCrowdBatchSize;
    std::vector<std::unique_ptr<CrowdModel>> models;
    std::vector<std::unique_ptr<CrowdInstance>> instances;
    std::vector<uint32_t> batchList;
};

class ZPGoCrowd : public PlainSceneObject
{
public:
    explicit ZPGoCrowd(ZP_GEOMETRY* owner);
    ~ZPGoCrowd() override;

    const char* GetClassName() override { return "ZPGoCrowd"; }
    void Process() override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;

    ZPUID CreateGroup(const char* groupName);
    // Case-sensitive; the null id when none.
    ZPUID FindGroup(const char* groupName) const;
    bool LoadGroupModel(const ZPUID& group, int32_t unused, const char* modelFile, const char* framesFile);
    ZPUID AddInstance(const ZPUID& group);
    void RemoveInstance(const ZPUID& instance);
    void SetInstanceMatrix(const ZPUID& instance, const Matrix4& matrix);
    float GetGroupRadius(const ZPUID& group) const;
    void SetInstanceSpeed(const ZPUID& instance, float speed);

    // Advances every clock by dt seconds (Process uses the frame's step).
    void Advance(float dt);
    CrowdGroup* GetGroup(const ZPUID& id) const;
    CrowdInstance* GetInstance(const ZPUID& id) const;
    uint32_t GetGroupCount() const { return uint32_t(groups.size()); }
    CrowdGroup* GetGroupAt(uint32_t i) const { return i < groups.size() ? groups[i].get() : nullptr; }

    // Draw calls and instances drawn by the last Render.
    uint32_t lastDraws = 0;
    uint32_t lastInstancesDrawn = 0;

private:
    void DrawBatch(CrowdGroup& group, CrowdModel& model, uint32_t frame);
    void DestroyGroup(CrowdGroup& group);

    ZP_GEOMETRY* m_owner;
    ZPVertexDecl m_declaration;
    std::vector<std::unique_ptr<CrowdGroup>> groups;
};
