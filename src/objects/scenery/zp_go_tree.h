#pragma once
// ZPTree: a tree grown from 18 numbers and a seed. The trunk is a bent line
// of segments; branches spawn on it and on each other down to a deepest
// level, every branch gets a tube mesh, and the branches of one level carry
// leaf cards shaded by the scene's main light. All tubes are merged into one
// mesh in the tree's own space, drawn with one indexed draw, the leaves with
// a second one. The whole growth follows from the seed, so a saved tree
// grows back the same.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "objects/scenery/zp_tree_common.h"
#include "platform/d3d9/d3d9.h"

#include <array>
#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;
class ZPCollisionObject;

struct TreeSegment
{
    Vector3 start;
    Vector3 direction;
    Vector3 angles;
    float length = 0.0f;
};

struct ZPTreeBranch
{
    Vector3 position;
    Vector3 up{0.0f, 1.0f, 0.0f};
    Vector3 baseAngles;
    Matrix4 matrix;
    uint32_t level = 0;
    // The tube, in tree space.
    std::vector<Vector3> meshVertices;
    std::vector<std::array<uint32_t, 3>> meshTriangles;
    std::vector<TreeSegment> segments;
    std::vector<std::unique_ptr<ZPTreeBranch>> children;
    float length = 9.0f;
    float curvature = 0.1f;
    float baseRadius = 0.8f;
    float tipRadius = 0.05f;
    float radiusJitter = 0.05f;
    float vertexJitter = 0.01f;
    uint32_t sides = 8;
    uint32_t rings = 16;
    float startFraction = 0.3f;
    float childFactor = 1.0f;
    float lengthFactor = 0.4f;
    uint32_t minChildren = 3;
    uint32_t maxChildren = 5;
    // Segments asked for (kept with no segments made, e.g. count 0).
    uint32_t segmentCount = 12;
};

// Trunk vertex: position, normal, colour, texture (36 bytes).
struct TreeTrunkVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TreeTrunkVertex) == 36);

// Leaf vertex: corner x, y and card angle; the leaf's centre and its colour;
// texture (36 bytes).
struct TreeLeafVertex
{
    float cornerX, cornerY, angle;
    float cx, cy, cz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TreeLeafVertex) == 36);

class ZPTree : public PlainSceneObject
{
public:
    explicit ZPTree(ZP_GEOMETRY* owner);
    ~ZPTree() override;

    const char* GetClassName() override { return "ZPTree"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    bool IsInFrustum(const Frustum& frustum) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override
    {
        out = m_box;
        return true;
    }
    float GetBoundingRadius() override { return 0.02f; }
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    ZPCollisionObject* BuildCollisionData(int32_t index) override;
    int32_t GetCollisionCount() override { return 1; }
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FreeRenderData() override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    // Grows the tree again; keepSeed false draws a new seed first.
    void RebuildTree(bool keepSeed);
    void SetLeavesTexture(const char* fileName);
    void SetTrunkTexture(const char* fileName);

    ZPTreeBranch& Root() { return m_root; }
    const ZPTreeBranch& Root() const { return m_root; }
    uint32_t CountBranches() const;
    uint32_t GetLeafCount() const { return uint32_t(m_leafPositions.size()); }
    const std::vector<TreeTrunkVertex>& GetTrunkVertices() const { return m_trunkVertices; }
    const std::vector<uint16_t>& GetTrunkIndices() const { return m_trunkIndices; }
    const std::vector<TreeLeafVertex>& GetLeafVertices() const { return m_leafVertices; }
    const OrientedBox& GetBox() const { return m_box; }
    float GetTime() const { return m_time; }

    // The parameters of the block's base_params besides the root's own.
    uint32_t seed = 0;
    int32_t maxLevel = 2;
    int32_t leafLevel = 2;
    int32_t leavesPerBranch = 8;
    float leafSpread = 1.2f;
    float leafSize = 1.0f;
    bool showSkeleton = false;

    // A smaller budget for branches, leaves and growth steps than the
    // limits (for tools that grow many trees of unknown blocks).
    void SetGrowthBudget(uint32_t steps) { m_budget = steps < TREE_MAX_GROWTH_STEPS ? steps : TREE_MAX_GROWTH_STEPS; }

private:
    uint32_t Budget(uint32_t limit) const { return limit < m_budget ? limit : m_budget; }
    static bool ReadTreeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    static void WriteBaseParams(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
    static bool ReadBaseParams(ZPIGObject& object, ZP_PARSER& parser);
    ZP_GEOMETRY* Geometry() const;
    float Unit() { return float(m_random.Next()) / 32767.0f; }
    void GrowBranch(ZPTreeBranch& branch, uint32_t count, float length, float curvature, int32_t level,
                    bool keepSeed);
    void SpawnBranches(ZPTreeBranch& parent, int32_t level);
    void BuildBranchMesh(ZPTreeBranch& branch);
    void CollectLeaves(const ZPTreeBranch& branch);
    void BuildTrunkBuffers();
    void BuildLeafBuffers();
    void UploadBuffers();
    void ReleaseBuffers();
    void ClampParameters();

    ZP_GEOMETRY* m_owner;
    TreeRandom m_random;
    ZPTreeBranch m_root;
    std::vector<Vector3> m_leafPositions;
    std::vector<TreeTrunkVertex> m_trunkVertices;
    std::vector<uint16_t> m_trunkIndices;
    std::vector<TreeLeafVertex> m_leafVertices;
    std::vector<uint32_t> m_leafIndices;
    std::unique_ptr<ZPCollisionObject> m_mesh;
    uint32_t m_branchesMade = 0;
    uint32_t m_vertexTotal = 0;
    uint32_t m_stepsUsed = 0;
    uint32_t m_budget = TREE_MAX_GROWTH_STEPS;
    bool m_limitLogged = false;
    OrientedBox m_box;
    float m_time = 0.0f;
    int32_t m_panel = -1;
    CDynamicArray<ZPUID> m_lights;
    CString m_leavesTextureName;
    CString m_trunkTextureName;
    GENERAL_TEXTURE* m_leavesTexture = nullptr;
    GENERAL_TEXTURE* m_trunkTexture = nullptr;
    ShaderProgram* m_leafVS = nullptr;
    ShaderProgram* m_leafPS = nullptr;
    ShaderProgram* m_trunkVS = nullptr;
    ShaderProgram* m_trunkPS = nullptr;
    IDirect3DVertexBuffer9* m_trunkVB = nullptr;
    IDirect3DIndexBuffer9* m_trunkIB = nullptr;
    IDirect3DVertexBuffer9* m_leafVB = nullptr;
    IDirect3DIndexBuffer9* m_leafIB = nullptr;
};
