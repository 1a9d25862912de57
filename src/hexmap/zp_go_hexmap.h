#pragma once
// The hex map's cells and placed objects: the cell records, the grid and the
// movement graph sized with them, the position queries, placing and removing
// hex objects, the owner links of the cells a multi-hex object covers through
// its "hexinfo" markers, and the graph flags and paint sets that land kinds
// and objects give the cells. The markers of an object come from a marker
// source (scene groups or mesh locators of its model).

#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "Headers/zp_igobject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>


struct ZPHexContainerItem
{
    CString name;
    int32_t amount = 0;
};

struct ZPHexCell
{
    int32_t paintSet = 0;
    float center[3] = {0.0f, 0.0f, 0.0f};
    int32_t objectType = -1;
    int32_t coveringType = -1;
    int32_t ownerCell = -1;
    int32_t tileA = -1;
    uint16_t meshVariant = 0xFFFF;
    uint16_t meshRotation = 0;
    int32_t objectVariant = -1;
    int32_t grassSet = -1;
    float markerHeight = 0.0f;
    float objectHeight = 0.0f;
    uint8_t fog = 1;
    uint8_t objectFog = 1;
    uint8_t plainGround = 0;
    uint8_t covered = 0;
    uint8_t explored = 0;
    uint32_t block = 0;
    int32_t tileColumn = 0;
    int32_t tileRow = 8;
    int32_t tileRotation = 0;
    int32_t objectAngle = 0;
    int32_t arenaValue = 0;
    ZPUID mapObject;
    CDynamicArray<uint32_t> cellList;
    CDynamicArray<ZPHexContainerItem> container;
    CString modelName;
    CString uniqueName;
    CString objectName;
    int32_t modelPaintSet = -1;
    int32_t savedPaintSet = 0;
    int32_t meshMarker = -1;
    int32_t neighbourMask = 63;
    int32_t loadedPaintSet = 0;
    int32_t furtherIndexes[2] = {-1, -1};
    ZPUID spareObject;
    ZPUID modelObject;
    uint8_t pass = 0;
    uint8_t gameObject = 0;
};

// Attributes of a "hexinfo" marker.
enum : uint32_t
{
    HEX_MARKER_PASS = 0x1,
    HEX_MARKER_MOORAGE = 0x2,
    HEX_MARKER_KEEP_LAND_NODES = 0x4,
};

struct HexMarker
{
    Vector3 position;  // world position
    uint32_t attributes = 0;
};

class ZPHexmap;

// Where the markers of a placed object come from: the scene group built for
// the cell, or the locators of the type's mesh for the cell's paint set, in
// the order they list them, already placed at the cell and turned by its angle.
class HexMarkerSource
{
public:
    virtual ~HexMarkerSource() = default;
    virtual void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) = 0;
    // Deletes the model built for the cell's object, if any.
    virtual void ReleaseModel(ZPHexmap& /*map*/, uint32_t /*cell*/) {}
};

// Graph flags the cells receive.
enum : uint32_t
{
    HEXCELL_BLOCKED = 0x1,
    HEXCELL_LAND_TRANSFER = 0x10,
    HEXCELL_WATER = 0x20,
    HEXCELL_MOORAGE = 0x40,
    HEXCELL_NOT_LAND = 0x80,
    HEXCELL_KEPT = 0x100,
};

struct HexRect
{
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
};

// (mesh variant, rotation) of a six-bit edge mask.
void MeshVariantFromMask(uint32_t mask, uint32_t& variant, uint32_t& rotation);

class ZP_GEOMETRY;
struct HexTerrain;
struct HexDeviceResources;
struct HexTerrainBlock;
struct HexGeometry;
struct HexBox;
struct HexBorderLists;
struct HexTerrainVertex;
struct HexGroundRecord;
struct HexGroundPiece;
class IDirect3DTexture9;
struct HexObjectGroup;
class HexHeightPointSource;
class Matrix4;

// Vertices below end belong to cell (terrain block filling).
struct HexCellRange
{
    int32_t cell;
    uint32_t end;
};

// The scene object of one hex map (type 53, object "Hexmap"). It always lies
// at the world origin and is never culled as a whole.
class ZPHexmap : public ZPIGObject
{
public:
    // Without an owner (tests, tools) nothing is asked of the services.
    ZPHexmap() : ZPHexmap(nullptr) {}
    explicit ZPHexmap(ZP_GEOMETRY* owner);
    ~ZPHexmap() override;

    // The map is made as one large block of the engine heap.
    static void* operator new(size_t size);
    static void operator delete(void* p);
    ZPHexmap(const ZPHexmap&) = delete;
    ZPHexmap& operator=(const ZPHexmap&) = delete;

    // The border ring of the graph is blocked while this is on (the default);
    // the game turns it off while it loads a saved game or an arena.
    static bool s_markBorder;

    ZPHexmapConfig config;
    CDynamicArray<ZPHexCell> cells;
    HexGraph graph;
    uint32_t width = 0;
    uint32_t height = 0;
    float hexSize = 1.5f;
    int32_t defaultGrassSet = -1;
    HexMarkerSource* markers = nullptr;

    bool SetSize(uint32_t w, uint32_t h);
    uint32_t GetCellCount() const { return cells.GetCount(); }
    bool IsInside(uint32_t cell) const { return cell < cells.GetCount(); }
    const ZPHexCell& GetCell(uint32_t cell) const { return cells[cell]; }

    bool GetCellCenter(uint32_t cell, Vector3& out) const;
    uint32_t GetCellAtPoint(const Vector3& point) const;
    void GetMapExtent(HexRect& out) const;
    void GetCameraBounds(HexRect& out) const;
    uint32_t CollectCellsInRadius(CDynamicArray<uint32_t>& out, uint32_t centre, uint32_t radius) const;
    bool IsWaterCell(uint32_t cell) const;

    int32_t FindObjectType(const char* name) const;
    bool SetCellObject(uint32_t cell, const char* typeName, int32_t angle);
    void RemoveCellObject(uint32_t cell);
    bool ClearCellObject(uint32_t cell);
    void ClearOwnerLinks(uint32_t cell);
    int32_t GetOwnerCell(uint32_t cell) const;
    void SetCellObjectUid(uint32_t cell, const ZPUID& id);

    void RebuildCellLinks();
    void ApplyCellObjectNodes(uint32_t cell);
    void ApplyObjectPaintSets();
    void UpdateObjectTileClasses();
    uint32_t ComputeEdgeMask(uint32_t cell, int32_t marker) const;

    bool SetPaintSets(const CDynamicArray<uint8_t>& paintSets);
    void SaveCellPaintSets();
    void ResetCellGrassSets();
    void SetCellPaintSet(uint32_t cell, int32_t paintSet);
    void RecomputeObjectTypeMasks();

    // --- Scene-object operations. ---
    const char* GetClassName() override { return "ZPHexmap"; }
    // Advances the animation time and the fog darkening by the kernel's step.
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    // Both ignore their argument: the map stays at the origin unturned.
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;

    // The frame step for a time step t.
    void Step(float t);
    // Full rebuild after the map changed.
    void Rebuild();
    // Releases what a loaded map built; the configuration stays.
    virtual void ClearContent();
    // Asks for the fog to darken during the next step.
    void RequestFogDarkening() { fogDarkenRequest = 1; }

    ZP_GEOMETRY* owner = nullptr;
    float secondSize = 71.0f;
    float thirdSize = 0.35f;
    float animationTime = 0.0f;
    float waterLevel = -0.5f;
    CString missionNameId;
    int32_t mapLevelRange[2] = {-1, -1};
    uint32_t minimapSize[2] = {256, 256};
    float fogDarkenLevel = 0.0f;
    uint8_t fogDarkenRequest = 0;
    uint8_t fogDirty = 0;
    uint8_t fogAllOpen = 0;
    int32_t techniqueNoCull = -1;
    int32_t techniqueShadow = -1;
    int32_t techniqueAddFog = -1;
    int32_t techniqueHideFog = -1;
    // Cells per spatial block, filled by the rebuild (blocks 0..80).
    CDynamicArray<uint32_t> blockCells[81];

    // --- Terrain and border meshes (zp_hexmap_terrain.cpp, zp_hexmap_borders.cpp). ---
    std::unique_ptr<HexTerrain> terrain;
    bool IsPlainGround(uint32_t cell) const;
    // hasGround: per cell, whether an object brings its own ground.
    void ComputeCoveredBytes(const std::vector<uint8_t>& hasGround);
    // The ground records of the cells, one per cell (none where there is none).
    // The object-ground part of a terrain block; the emitted ground positions
    // are appended for the block bounds.
    void BuildTerrainBlockGround(const uint32_t* list, uint32_t count, HexTerrainBlock& block,
                                 const std::vector<HexGroundRecord>& grounds, std::vector<Vector3>& positions);
    HexGroundRecord FindObjectGround(uint32_t cell);
    bool IsFlatGroundMesh(const Matrix4& matrix, const int32_t uid[2]);
    bool CollectGroundPieces(uint32_t cell, const HexGroundRecord& record, IDirect3DTexture9*& texture0,
                             IDirect3DTexture9*& texture1, std::vector<HexGroundPiece>& pieces);
    void BuildHexGeometry(uint32_t cell, float base, HexGeometry& out) const;
    HexBox GetMapBox() const;
    bool BuildTerrainBlock(const uint32_t* list, uint32_t count, HexTerrainBlock& block, float base,
                           const std::vector<HexGroundRecord>* grounds);
    bool FillTerrainBlockBuffers(HexTerrainBlock& block, const HexGeometry& mesh,
                                 const std::vector<HexCellRange>& ranges);
    bool BuildBlockCollision(const uint32_t* list, uint32_t count, HexTerrainBlock& block);
    void ReleaseTerrainBlocks();
    void ReleasePaintSetResources();
    void BuildBorderMeshes();
    // Cells with a neighbour of another land kind, per block.
    void CollectBorderCells(std::vector<uint32_t> (&out)[81]) const;
    void BuildBorderLists(const std::vector<uint32_t>& borderCells, HexBorderLists& out) const;
    // Vertices of the plain hexes of a terrain block.
    void MakeTerrainVertices(const HexGeometry& mesh, const std::vector<HexCellRange>& ranges,
                             std::vector<HexTerrainVertex>& out) const;
    // The rebuild's terrain steps: blocks, collision and borders.
    void RebuildTerrain();

    // --- Object groups (zp_hexmap_groups.cpp). ---
    bool AddObjectInstance(HexObjectGroup& group, const int32_t uid[2], const Matrix4& matrix, uint32_t typeFlags,
                           int32_t land, int32_t cell, bool underground);
    // The parts of the cell's object type mesh; lift: the dwarf land lift.
    bool AddCellObjectInstances(HexObjectGroup& group, uint32_t cell, bool lift);
    HexObjectGroup* GetObjectGroup(uint32_t block);
    bool RebuildPaintSetMesh(uint32_t block);
    void RebuildPaintSetMeshBlocks();
    bool RebuildAllPaintSetMeshes();
    void UpdateObjectGroupBounds();
    bool BuildMeshPaintSetBlock(const uint32_t* list, uint32_t count, HexObjectGroup& group);
    void RaiseCellHeights(const Matrix4& m, const std::vector<Vector3>& points);
    // Without a source every height is 0.
    void ComputeCellObjectHeights(const HexHeightPointSource* source);

    // --- Shaders (zp_hexmap_shaders.cpp). ---
    std::unique_ptr<HexDeviceResources> deviceResources;
    // Declarations, shader permutations and techniques; false without them.
    bool CreateDeviceResources();

private:
    void SetTransform();
    // Returns the meshes of the hex object types to the owner.
    void ReleaseTypeMeshes();

    CDynamicArray<HexMarker> m_markers;
};
