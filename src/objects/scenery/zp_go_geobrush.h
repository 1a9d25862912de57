#pragma once
// ZPGeobrush: everything painted with geometry brushes on a map. For every
// brush of its library it keeps the placed copies and merges them per chunk
// of a 64 x 64 cell grid (4 x 4 chunks of 16 x 16 cells) into one static
// batch each. The chunk meshes of brushes marked "inoctree" are numbered
// triangle by triangle and feed the object's own octree, which serves to
// pick single copies in the editor and is saved with the scene. The editor
// tools (painting, erasing, picking, rotating, scattering, the panel) are in
// zp_go_geobrush_tools.cpp.

#include "geometry/zp_geobrush_library.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "geometry/zp_octree_builder.h"
#include "kernel/math/zp_bounds.h"

#include <cstdint>

class ZP_GEOMETRY;
class ShaderProgram;
class ZPProgressiveMesh;

constexpr int32_t kGeobrushObjectType = 86;
constexpr uint32_t kGeobrushGridWidth = 64;
constexpr uint32_t kGeobrushChunksAcross = 4;
constexpr uint32_t kSculptedTerrainType = 83;

class ZPGeobrush : public PlainSceneObject
{
public:
    explicit ZPGeobrush(ZP_GEOMETRY* owner);
    ~ZPGeobrush() override;

    const char* GetClassName() override { return "ZPGeobrush"; }
    void Process() override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void* GetInterface(const char* interfaceName) override;
    OrientedBox* GetBoundingBox() override { return &box; }
    // The chunk meshes spread over the whole map, far from the object's own
    // box: the object is always drawn.
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    bool IntersectsObb(const OrientedBox& other) override;
    bool GetObb(OrientedBox& out) override
    {
        out = box;
        return true;
    }
    // Children only: the chunk meshes are never hit here.
    float PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit) override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    ZPCollisionObject* BuildCollisionData(int32_t index) override;
    int32_t GetCollisionCount() override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t control, int32_t value, int32_t text) override;

    // --- Brushes and chunk meshes. ---
    bool LoadBrushLibrary(const char* fileName);
    // Rebuilds that brush's chunk meshes; with a counter, the batches of an
    // "inoctree" brush are numbered from it and it is advanced.
    bool BuildBrushBatches(int32_t brush, int32_t* counter);
    void RebuildAllBrushes();
    void SetUseOctree(bool on);
    // Replaces the brush's nodes with count 44-byte records.
    bool LoadBrushNodes(int32_t brush, uint32_t count, const uint8_t* records);
    void DrawBrushes();
    // The chunk (column, row) of a point, clamped to the grid.
    static void ChunkOf(const Vector3& p, uint32_t& column, uint32_t& row);

    // The scene's sculpted terrain (type 83), or null.
    static ZPProgressiveMesh* FindSculptedTerrain();

    // --- Editor tools. ---
    bool PlaceNode(int32_t brush, bool eraseFirst, bool rebuild, const Vector3& rotation, Vector3 point);
    bool EraseNodes(int32_t brush, const Vector3& point);
    // The octree's triangle under the ray (start, end); -1 for none.
    int32_t PickNodeAlong(const Vector3& start, const Vector3& end, Vector3* point, float* distance);
    // The same with the ray from the camera through the cursor.
    int32_t PickNode(Vector3* point, float* distance);
    bool SelectNodeByHit(int32_t triangle, int32_t& brush, int32_t& node);
    bool ScatterOnTexture(int32_t brush, int32_t density, int32_t texture, float jitter, float probability,
                          float rotationRange);
    void FillBrushList();
    bool RemoveSelectedBrush(int32_t brush);
    bool ClearBrushNodes(int32_t brush);
    void RebuildWithOctree();
    void SetRotateMode(bool on);
    // The per-frame editor step run by Render.
    void EditorStep();

    GeobrushLibrary library;
    ZPOctreeBuilder octree;
    OrientedBox box;
    ZPUID shadowShaderGraph;
    ShaderProgram* waveShader = nullptr;
    bool useOctree = false;
    bool panelFlag8009 = false;
    bool panelGuard = false;
    bool rotateMode = false;
    int32_t previewMesh[2] = {-1, -1};
    bool paintMode = false;
    bool eraseMode = false;
    int32_t selectedBrush = -1;
    int32_t paintAction = -1;
    int32_t selectAction = -1;
    GeobrushEntry* selectedEntry = nullptr;
    int32_t selectedNode = -1;
    int32_t panel = 0;
    float eraseRadius = 2.0f;
    float waveTime = 0.0f;
    // Draw calls made by the last DrawBrushes.
    uint32_t lastDraws = 0;

private:
    static bool ReadGeobrushKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    static void WriteBrushData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
    static bool ReadBrushData(ZPIGObject& object, ZP_PARSER& parser);
    static void WriteOctreeData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
    static bool ReadOctreeData(ZPIGObject& object, ZP_PARSER& parser);
    ZP_GEOMETRY* Service() const;
    ZP_GEOMETRY* m_geometry;
};
