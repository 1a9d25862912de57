#pragma once
// ZPGoTree2: a tree grown from a seed, a number of branching levels and
// nine named spline tracks that shape the branches level by level. Branches
// with children are drawn as tubes, branches without children as flat twig
// sprites with a cloud of swaying leaf cards around each. A table of camera
// distances lowers the number of tube sides far from the camera. Templates
// are tree scenes under "Resources\TreesTemplate\" whose parameters a tree
// takes over. The geometry factory makes it as type 42 ("tree2").

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "geometry/zp_track_list.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "objects/scenery/zp_tree_common.h"
#include "platform/d3d9/d3d9.h"

#include <memory>
#include <string>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;
class ZPVertexDecl;

constexpr int32_t TREE2_KIND = 42;

class ZPGoTree2;
// Reads a template's scene file and copies its first tree's parameters into
// target; false when the file holds no tree. The scene sets it.
using Tree2TemplateLoader = bool (*)(const char* path, ZPGoTree2* target);
void SetTree2TemplateLoader(Tree2TemplateLoader loader);

// The track indices, in the order the tree makes them.
enum Tree2Track : uint32_t
{
    TREE2_LENGTH = 0,
    TREE2_TRUNK,
    TREE2_BONES,
    TREE2_RADIUS,
    TREE2_RADIUS_SCALE,
    TREE2_VSCALE,
    TREE2_BONE_ANGLE,
    TREE2_TRUNK_ANGLE,
    TREE2_SEGMENT,
    TREE2_TRACK_COUNT
};

struct Tree2Lod
{
    float distance = 0.0f;
    float scale = 1.0f;
};

struct Tree2SpinePoint
{
    Vector3 position;
    Vector3 angles;
};

// One branch; the root is the trunk.
struct Tree2Node
{
    float length = 5.0f;
    Vector3 startPosition;
    Vector3 startAngles;
    uint32_t ringSides = 9;
    uint32_t firstVertex = 0;
    float radius = 1.0f;
    float vScale = 1.0f;
    std::vector<std::unique_ptr<Tree2Node>> children;
    std::vector<Tree2SpinePoint> spine;
};

struct Tree2Tip
{
    Vector3 position;
    Vector3 angles;
};

// Trunk and twig vertex: position, normal, texture (32 bytes).
struct Tree2TrunkVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(Tree2TrunkVertex) == 32);

// Leaf vertex: the leaf's centre, atlas u, v and a depth offset, then the
// corner angle, the size and two random values of the leaf (40 bytes).
struct Tree2LeafVertex
{
    float x, y, z;
    float u, v, depth;
    float angle, size, w1, w2;
};
static_assert(sizeof(Tree2LeafVertex) == 40);

class ZPGoTree2 : public PlainSceneObject
{
public:
    explicit ZPGoTree2(ZP_GEOMETRY* owner);
    ~ZPGoTree2() override;

    const char* GetClassName() override { return "ZPGoTree2"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    bool IsInFrustum(const Frustum& frustum) override;
    void Process() override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void SetPosition(const Vector3& p) override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool GetObb(OrientedBox& out) override
    {
        out = m_box;
        return true;
    }
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 6; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FreeRenderData() override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;
    // The default-pool buffers go before a reset and are grown again after.
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;

    // The tracks, by index in the tree's order.
    SplineTrack* GetTrack(uint32_t index) const { return m_tracks.GetTrack(index); }
    uint32_t GetTrackCount() const { return m_tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) const { return m_tracks.FindTrack(trackName); }
    void ResampleTracks() { m_tracks.Resample(20); }

    // Seeds the stream and grows the hierarchy and every buffer again.
    void Rebuild();
    // Parameters, tracks, LOD table and seed into target, which then
    // resamples and rebuilds; false for null.
    bool CopyParametersTo(ZPGoTree2* target);
    // The template at the selected index of the template list applied.
    void ApplyTemplate();
    // The template list: the scene files of "Resources\TreesTemplate\",
    // filled when first asked (after packs and mods are mounted).
    static const std::vector<CString>& GetTemplateNames();
    static void ForgetTemplateNames();
    void SetTemplateIndex(int32_t index) { m_templateIndex = index; }

    void SetTrunkTexture(const char* fileName);
    void SetBranchTexture(const char* fileName);
    void SetLeavesTexture(const char* fileName);
    void ReleaseGeometry();

    // What the tree grew, for the tools and tests.
    const Tree2Node* GetRoot() const { return m_root.get(); }
    uint32_t CountBranches() const; // below the root
    uint32_t GetTipCount() const { return uint32_t(m_tips.size()); }
    uint32_t GetLeafCount() const { return uint32_t(m_leafPositions.size()); }
    int32_t GetCurrentLod() const { return m_currentLod; }
    float GetLodScale() const { return m_lodScale; }
    const std::vector<Tree2Lod>& GetLodTable() const { return m_lods; }
    std::vector<Tree2Lod>& LodTable() { return m_lods; }
    const std::vector<Tree2TrunkVertex>& GetTrunkVertices() const { return m_trunkVertices; }
    const std::vector<uint32_t>& GetTrunkIndices() const { return m_trunkIndices; }
    const std::vector<Tree2TrunkVertex>& GetTwigVertices() const { return m_twigVertices; }
    const std::vector<Tree2LeafVertex>& GetLeafVertices() const { return m_leafVertices; }
    bool HasTrunkBuffers() const { return m_trunkVB && m_trunkIB; }
    float GetTime() const { return m_time; }
    const OrientedBox& GetBox() const { return m_box; }

    // The parameters (public: the editor, the tools and the tests set them).
    int32_t seed = 0;
    int32_t levelTrunks = 3;
    bool parentRadiusCheck = true;
    bool drawTrunk = true;
    bool drawBranches = true;
    bool drawLeaves = true;
    bool fullTubeGeometry = false;
    bool autoRebuild = false;
    bool showSkeleton = false;
    float branchSizeMin = 0.5f;
    float branchSizeMax = 1.5f;
    float leavesSizeMin = 0.2f;
    float leavesSizeMax = 0.5f;
    int32_t leavesPerTrunk = 5;
    float leavesRadius = 0.4f;
    int32_t leavesTileX = 1;
    int32_t leavesTileY = 1;
    CString trunkTextureName;
    CString branchTextureName;
    CString leavesTextureName;

    // A smaller budget for branches, leaves and growth steps than the
    // limits (for tools that grow many trees of unknown blocks).
    void SetGrowthBudget(uint32_t steps) { m_budget = steps < TREE_MAX_GROWTH_STEPS ? steps : TREE_MAX_GROWTH_STEPS; }

private:
    uint32_t Budget(uint32_t limit) const { return limit < m_budget ? limit : m_budget; }
    static bool ReadTreeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    ZP_GEOMETRY* Geometry() const;
    float Track(uint32_t index, float t) const;
    // A count read from a track: negative and non-numbers give 0, more
    // than the limit gives the limit (logged).
    uint32_t TrackCount(uint32_t index, float t) const;
    uint32_t RingSides(float t) const;
    float Uniform(float lo, float hi);
    void ClampParameters();
    void BuildSpine(Tree2Node& node, float t);
    void GenerateChildren(Tree2Node& parent, int32_t level);
    void BuildTrunkBuffers();
    void BuildTwigSprites();
    void BuildLeaves();
    void UploadBuffers();
    void ReleaseDeviceBuffers();
    void DrawSkeleton();
    void LoadShaders();
    void ReleaseShaders();

    ZP_GEOMETRY* m_owner;
    TreeRandom m_random;
    SplineTrackList m_tracks;
    std::unique_ptr<Tree2Node> m_root;
    std::vector<Tree2Tip> m_tips;
    std::vector<Vector3> m_leafPositions;
    std::vector<Tree2TrunkVertex> m_trunkVertices;
    std::vector<uint32_t> m_trunkIndices;
    std::vector<Tree2TrunkVertex> m_twigVertices;
    std::vector<Tree2LeafVertex> m_leafVertices;
    std::vector<uint32_t> m_leafIndices;
    uint32_t m_branchesMade = 0;
    uint32_t m_stepsUsed = 0;
    uint32_t m_budget = TREE_MAX_GROWTH_STEPS;
    bool m_limitLogged = false;
    std::vector<Tree2Lod> m_lods;
    int32_t m_currentLod = 0;
    int32_t m_selectedLod = 0;
    float m_newLodDistance = 1.0f;
    float m_lodScale = 1.0f;
    int32_t m_templateIndex = 0;
    int32_t m_panel = -1;
    CDynamicArray<ZPUID> m_lights;
    OrientedBox m_box;
    float m_time = 0.0f;
    bool m_deviceLost = false;

    IDirect3DVertexBuffer9* m_trunkVB = nullptr;
    IDirect3DIndexBuffer9* m_trunkIB = nullptr;
    IDirect3DVertexBuffer9* m_twigVB = nullptr;
    IDirect3DVertexBuffer9* m_leafVB = nullptr;
    IDirect3DIndexBuffer9* m_leafIB = nullptr;
    std::unique_ptr<ZPVertexDecl> m_trunkDecl;
    std::unique_ptr<ZPVertexDecl> m_leafDecl;
    GENERAL_TEXTURE* m_trunkTexture = nullptr;
    GENERAL_TEXTURE* m_branchTexture = nullptr;
    GENERAL_TEXTURE* m_leavesTexture = nullptr;
    ShaderProgram* m_trunkVS = nullptr;
    ShaderProgram* m_trunkPS = nullptr;
    ShaderProgram* m_leafVS = nullptr;
    ShaderProgram* m_leafPS = nullptr;
    ShaderProgram* m_leafShadowVS = nullptr;
    ShaderProgram* m_leafShadowPS = nullptr;
    ShaderProgram* m_trunkShadowVS = nullptr;
    ShaderProgram* m_trunkShadowPS = nullptr;
};
