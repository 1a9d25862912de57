#pragma once
// ZPTerrain: the tile terrain. A grid of W x H square cells over
// (W + 1) x (H + 1) height nodes, cut into zones (collision and grid lines),
// into patches of 16 x 16 cells (ground meshes) and into groups of 8 x 8 cells
// (cliffs). It answers ground height, cell and path queries, keeps an octree
// of its own ground for picking and height sampling, builds skirts along its
// border and is stored as one "terrain" block of the scene text.
//
// Geometry is kept in plain arrays here (grid lines, ground meshes, walls):
// the drawing of the terrain uploads them to the device. Painting, shaders,
// set files, stamps, cliff pieces and geometry brushes fill the empty
// operations marked below.

#include "geometry/zp_geobrush_library.h"
#include "geometry/zp_octree_builder.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "mesh/zp_collision_object.h"
#include "Headers/zp_igobject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZP_GEOMETRY;
class ZP_GRAPHICS;
class ZP_PARSER;

// Cell numbering: cell (x, z) = x + z * W; node (x, z) = x + z * (W + 1).
constexpr uint32_t kTerrainType = 14;
constexpr uint32_t kTerrainFlags = 0x1441;
constexpr uint32_t kTerrainPatchCells = 16;
constexpr uint32_t kCellRecordBytes = 5;
constexpr uint32_t kGroupRecordBytes = 9;
constexpr uint32_t kCellMapBytes = 3;
constexpr uint32_t kPathMaxRings = 128;
// The largest side a terrain block may give; larger sizes are refused.
constexpr uint32_t kTerrainMaxCells = 1024;

// One vertex of the ground, the walls: position, normal, colour, u, v.
struct TerrainVertex
{
    Vector3 position;
    Vector3 normal;
    uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};
constexpr uint32_t kTerrainVertexBytes = 36;
// One vertex of the zone grid lines: x, y, z, 0.
constexpr uint32_t kGridLineVertexBytes = 16;

struct TerrainZone
{
    uint32_t zoneX = 0;
    uint32_t zoneZ = 0;
    uint32_t cellsX = 0;
    uint32_t cellsZ = 0;
    int32_t index = -1;
    OrientedBox box;
    ZPCollisionObject cellMesh;
    ZPCollisionObject fullMesh;
    // The grid-line buffer: its size in bytes (0: none) and the segments
    // written to it, two points each.
    uint32_t wireBytes = 0;
    std::vector<Vector3> wire;
    Vector3 centre;

    void ReleaseWire()
    {
        wireBytes = 0;
        wire.clear();
    }
};

// A quad of the ground in cell units from the terrain's low corner.
struct FlatRect
{
    float x0 = 0.0f;
    float z0 = 0.0f;
    float x1 = 0.0f;
    float z1 = 0.0f;
    float raise = 0.0f;
    float level = 0.0f;
    bool mergeable = false;
};

// One terrain brush or stamp brush: an image at the detail (high) and the
// patch (low) size, texels 0xAARRGGBB.
struct TerrainBrush
{
    CString terrainType;
    CString fileName;
    CString name;
    std::vector<uint32_t> hiPixels;
    uint32_t hiWidth = 0;
    uint32_t hiHeight = 0;
    uint32_t bitsPerPixel = 0;
    std::vector<uint32_t> loPixels;
    bool loaded = false;
    // The image could not be read or scaled: not tried again (nor logged)
    // until the set is loaded anew.
    bool loadFailed = false;
    float timeFadeIn = 0.0f;
    float timeFadeOut = 0.0f;
    float timeConst = 0.0f;
    bool randomFlip = false;
};

class GENERAL_TEXTURE;

// A detail texture: the renderer hands these to the nearest patches.
struct DetailSlot
{
    bool inUse = false;
    GENERAL_TEXTURE* texture = nullptr;
    int32_t patch = -1;
};
constexpr uint32_t kDetailSlotCount = 16;
// The kind tag of placed stamps in the object registry.
constexpr uint32_t kStampObjectKind = 82;

// A placed stamp: texelRect in detail texels of the whole terrain (x0, z0
// inclusive, x1, z1 exclusive).
struct StampInstance
{
    ZPUID uid;
    uint32_t brushIndex = 0;
    Vector3 position;
    int32_t texelRect[4] = {0, 0, 0, 0};
    std::vector<uint32_t> patchIndexes;
    bool flipX = false;
    bool flipZ = false;
};

// A patch's reference to a stamp over it: the part of the stamp's rectangle
// in this patch (inclusive bounds).
struct StampRef
{
    ZPUID uid;
    int32_t rect[4] = {0, 0, 0, 0};
};

struct TerrainPatch
{
    // The ground mesh: 4 vertices and 6 indices per flat rectangle.
    std::vector<TerrainVertex> vertices;
    std::vector<uint32_t> indices;
    uint32_t triangleCount = 0;
    uint32_t vertexCount = 0;
    float originX = 0.0f;
    float originY = 0.0f;
    float originZ = 0.0f;
    bool empty = true;
    bool visible = false;
    bool needsRestore = false;
    std::vector<uint8_t> cellDrawn;
    std::vector<float> cellRaise;
    std::vector<FlatRect> flatRects;
    uint32_t col = 0;
    uint32_t row = 0;
    OrientedBox box;
    float screenSize = 0.0f;
    int32_t detailSlot = -1;
    ZPCollisionObject collision;
    // The patch texture (low size) and the stamps over the patch.
    GENERAL_TEXTURE* texture = nullptr;
    std::vector<StampRef> stampRefs;
};

// A merged mesh of cliff pieces: the mesh id, its part and the patch it
// covers ({-1, -1, -1}: a free slot).
struct CliffPiece
{
    int32_t id = -1;
    int32_t part = -1;
    int32_t patch = -1;
};

constexpr uint32_t kCliffTileCodes = 256;
constexpr uint32_t kCliffStubCodes = 16;
constexpr uint32_t kCliffStubSides = 4;

// Bits of a cliff brush's flags.
constexpr uint32_t kCliffKeepFullGround = 0x1;
constexpr uint32_t kCliffKeepEdgeGround = 0x2;
constexpr uint32_t kCliffRandomPart = 0x20;
constexpr uint32_t kCliffWater = 0x80;
constexpr uint32_t kCliffTurnFull = 0x100;
constexpr uint32_t kCliffQuarterFull = 0x200;
constexpr uint32_t kCliffTurnEdge = 0x400;
constexpr uint32_t kCliffQuarterEdge = 0x800;
constexpr uint32_t kCliffFullPieces = 0x1000;
constexpr uint32_t kCliffFollowTerrain = 0x8000;
constexpr uint32_t kCliffWaving = 0x10000;
constexpr uint32_t kCliffShadowMap = 0x20000;
constexpr uint32_t kCliffShadowed = 0x40000;
constexpr uint32_t kCliffDetailOnly = 0x80000;
constexpr uint32_t kCliffTransparent = 0x100000;

// One cliff brush: its model (the geometry tiles), the catalog of the
// model's parts by case and border stub, and the merged pieces placed on the
// painted groups.
struct CliffBrush
{
    // The integer of the brush's "cliff" line: bit 0 ground under full
    // groups, bit 1 under edge groups, bits 3 and 13 record the raise.
    uint32_t flags = 0;
    float height = 0.0f;
    CString name;
    CString modelFile;
    CString auxFile;
    CString techniqueName;
    CString soundName;
    CString label;
    bool modelLoaded = false;
    int32_t technique = -1;
    int32_t ambienceValue = -1;
    // The loaded model (mesh id, part).
    int32_t modelHandle[2] = {-1, -1};
    std::vector<CliffPiece> pieces;
    std::vector<CliffPiece> stubPieces;
    // The stub part of each stub code and side, -1 for none.
    int32_t stubs[kCliffStubCodes][kCliffStubSides];
    // The part indexes of each tile code and their weights.
    std::vector<uint32_t> tiles[kCliffTileCodes];
    std::vector<float> tileWeights[kCliffTileCodes];

    CliffBrush();
    // A brush as the list makes it: technique "modelalphatest", flags 4100.
    static std::unique_ptr<CliffBrush> Create();
    // Stores the model's name; the model is loaded when its pieces are built.
    void SetModel(const char* file);
    // Stores the model's name, releases the model held and, with load,
    // loads it (a waving cliff gets height 2 and its vertex alpha by height).
    bool SetModel(bool load, const char* file);
    // Stores the technique's name (without path and extension) and looks it up.
    void SetTechnique(const char* techName);
    // The model and every merged piece released through the geometry service.
    void Release();
    int32_t GetModelPartCount() const;
};

// The stub and tile tables of a model's parts by their "gtile", "random",
// "stub" and "side" attributes; true.
bool CollectGeometryTiles(const int32_t model[2], std::vector<uint32_t> tiles[kCliffTileCodes],
                          std::vector<float> tileWeights[kCliffTileCodes],
                          int32_t (*stubs)[kCliffStubSides]);
// The case of a group's corner flags (c0 c1 c2 c3), -1 for none.
int32_t CliffCaseOfCorners(const uint8_t corners[4]);
// The index whose weight range holds a random point of the total; 0 for
// an empty list or a zero total.
int32_t PickWeighted(const std::vector<float>& weights);

// The attribute list of one cell.
struct CellAttributeList
{
    uint32_t cell = 0;
    ZP_ATTRIBUTES attributes;
};

// A read-only view of the grid for meshes that fit themselves to it.
struct TerrainGridDescription
{
    const Vector3* nodes = nullptr;
    float cellSize = 0.0f;
    uint32_t width = 0;
    uint32_t height = 0;
    float scaleX = 1.0f;
    float scaleZ = 1.0f;
    float uvOffsetX = 0.0f;
    float uvOffsetZ = 0.0f;
    float reserved[3] = {0.0f, 0.0f, 0.0f};
    uint32_t reservedWord = 0;
    const Vector3* normals = nullptr;
};

// Integer rectangle with inclusive bounds.
struct TerrainRect
{
    int32_t x0 = 0;
    int32_t z0 = 0;
    int32_t x1 = 0;
    int32_t z1 = 0;
};
bool IntersectRects(const TerrainRect& a, const TerrainRect& b, TerrainRect* out);

// The token ids of the terrain block's keywords.
enum TerrainKeywordId : int32_t
{
    TKEY_TERRAIN = 75,
    TKEY_OCTREEDATA = 129,
    TKEY_MAPDATA = 153,
    TKEY_LIGHTMAP = 220,
    TKEY_SIZE = 332,
    TKEY_ATTR_NODE = 342,
    TKEY_NATTR = 343,
    TKEY_WALLS = 344,
    TKEY_BRUSH_SET = 351,
    TKEY_NODE_MATERIALS_NUM = 353,
    TKEY_CLIFF_SET = 354,
    TKEY_STAMP_SET = 355,
    TKEY_NODE_CLIPPING = 356,
    TKEY_HILOWPARAMS = 357,
    TKEY_OCTREEHEIGHTDATA = 358,
    TKEY_FUZZY_EDGE = 359,
    TKEY_STAMP_DATA = 360,
    TKEY_GEOBRUSH_DATA = 361,
    TKEY_GEOBRUSH_SET = 362,
};

// One frame of the editing tools' input: the states of the "]", "[" and
// "lbutton" actions (0 up, 1 held, 2 went down, 3 went up), whether the left
// button is down, whether Ctrl is held, whether a GUI window is under the
// cursor, and the pick ray from the camera to the point under the cursor.
struct TerrainToolInput
{
    int32_t grow = 0;
    int32_t shrink = 0;
    int32_t leftButton = 0;
    bool leftDown = false;
    bool ctrl = false;
    bool overGui = false;
    bool hasRay = false;
    Vector3 rayFrom;
    Vector3 rayTo;
};

class ZPTerrainInterface : public ZPIGObject
{
public:
    virtual void NotifyTerrainChanged() = 0;
    virtual void SetSize(uint32_t w, uint32_t h) = 0;
    virtual void SetWidth(uint32_t w) = 0;
    virtual void SetHeight(uint32_t h) = 0;
    virtual void GetSize(uint32_t& w, uint32_t& h) = 0;
    virtual void SetCellSize(float size) = 0;
    virtual float GetCellSize() = 0;
    virtual bool GetCellCenter(int32_t cell, Vector3& out) = 0;
    virtual int32_t GetCellAtPosition(const Vector3& p) = 0;
    virtual float GetHeightAt(const Vector3& p) = 0;
    virtual bool FindPath(std::vector<uint32_t>& out, int32_t x0, int32_t z0, int32_t x1, int32_t z1) = 0;
    virtual bool FindPathBetweenCells(std::vector<uint32_t>& out, int32_t from, int32_t to) = 0;
    virtual bool CreateGrid(ZP_PARSER* parser, float cellSize, uint32_t w, uint32_t h) = 0;
    virtual void GetGridDescription(TerrainGridDescription& out) = 0;
    virtual ZPOctreeBuilder& GetOctree() = 0;

    uint8_t fuzzyEdge = 0;
    uint8_t showOctreeMesh = 0;
    uint8_t cliffEraseMode = 0;
    uint8_t stampMode = 0;
    uint8_t geobrushMode = 0;
    uint8_t geobrushEraseMode = 0;
    float geobrushRadius = 1.0f;
    int32_t currentStampBrush = -1;
    int32_t currentGeobrush = -1;
};

class ZPTerrain : public ZPTerrainInterface
{
public:
    explicit ZPTerrain(ZP_GEOMETRY* owner);
    ~ZPTerrain() override;

    // --- Scene-object operations. ---
    const char* GetClassName() override { return "ZPTerrain"; }
    OrientedBox* GetBoundingBox() override { return &boundsBox; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void SyncFromMatrix(const Matrix4& m) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    bool GetObb(OrientedBox& out) override;
    void UpdateWorldMatrix() override;
    float GetBoundingRadius() override;
    void SetFlags(uint32_t mask, bool recursive) override;
    void ClearFlags(uint32_t mask, bool recursive) override;
    int32_t GetEditorScrollCount() override { return 9; }
    const char* GetEditorScrollName(int32_t index) override;
    ZPCollisionObject* BuildCollisionData(int32_t index) override;
    int32_t GetCollisionCount() override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them.
    static std::span<const GoField> Fields();
    // What the block being read has said so far, for its later lines and
    // the completion.
    struct BlockReadState
    {
        bool walls = false;
        bool heightsRead = false;
        bool octreeRead = false;
        bool sizeRead = false;
        int32_t attributeCell = -1;
        uint32_t pendingW = 0;
        uint32_t pendingH = 0;
        float pendingCell = 0.0f;
    };
    BlockReadState blockRead;
    // Set by a line whose data could not be appended: the block ends there.
    bool blockWriteFailed = false;

    // --- The terrain's own table. ---
    void NotifyTerrainChanged() override {}
    void SetSize(uint32_t w, uint32_t h) override;
    void SetWidth(uint32_t w) override;
    void SetHeight(uint32_t h) override;
    void GetSize(uint32_t& w, uint32_t& h) override
    {
        w = width;
        h = height;
    }
    void SetCellSize(float size) override;
    float GetCellSize() override { return cellSize; }
    void SetEditValue(int32_t value) { editValue = value; }
    int32_t GetEditValue() const { return editValue; }
    void BeginEdit() {}
    bool ApplyEdit(int32_t /*value*/) { return false; }
    int32_t GetEditTarget() { return -1; }
    bool ApplyEditAt(int32_t /*value*/) { return false; }
    int32_t GetEditTargetAt() { return -1; }
    bool TestCell(int32_t /*cell*/) { return false; }
    bool TestCellPair(int32_t /*a*/, int32_t /*b*/) { return false; }
    void MarkCells(int32_t /*a*/, int32_t /*b*/) {}
    void SetShowGrid(bool on);
    bool GetCellCenter(int32_t cell, Vector3& out) override;
    void SetBrushPaintMode(bool on) { brushPaintMode = on; }
    bool GetBrushPaintMode() const { return brushPaintMode != 0; }
    int32_t GetHoverCell() const { return hoverCell; }
    void SetToolMode(int32_t mode)
    {
        toolMode = mode;
        lastToolNode = -1;
    }
    int32_t GetToolMode() const { return toolMode; }
    int32_t GetTerrainBrushCount() const { return int32_t(terrainBrushes.size()); }
    const char* GetTerrainBrushName(int32_t index);
    void SelectTerrainBrush(int32_t /*index*/) {}
    int32_t GetCurrentZone() const { return currentZone; }
    bool WriteMapData(char*& buffer, uint32_t& length);
    void OnCellMapChanged() {}
    bool FindPathBetweenCells(std::vector<uint32_t>& out, int32_t from, int32_t to) override;
    bool FindPath(std::vector<uint32_t>& out, int32_t x0, int32_t z0, int32_t x1, int32_t z1) override;
    int32_t GetCellAtPosition(const Vector3& p) override;
    void SetGrid(float size, uint32_t w, uint32_t h);
    bool CreateGrid(ZP_PARSER* parser, float size, uint32_t w, uint32_t h) override;
    void SetEditorFlag(bool on) { editorOptionFlag = on; }
    float GetToolRadius() const { return toolRadius; }
    void SetToolRadius(float r) { toolRadius = r; }
    // Set files, shaders, painting, stamps and geometry brushes: filled by
    // their own code; here they only keep the names.
    bool LoadTerrainBrushSet(const char* fileName);
    bool LoadCliffBrushSet(const char* fileName);
    bool LoadStampBrushSet(const char* fileName);
    bool LoadGeobrushSet(const char* /*fileName*/) { return false; }
    // A new terrain brush set file holding only its header line; false when
    // the file cannot be written.
    bool WriteTerrainBrushSetHeader(const char* filePath);
    void SetToolStrength(float value) { toolStrength = value; }
    void OnBrushChanged(int32_t /*value*/) {}
    void* GetBrushTexture(int32_t /*value*/) { return nullptr; }
    void* GetBrushPreview(int32_t /*value*/) { return nullptr; }
    void* GetBrushInfo(int32_t /*value*/) { return nullptr; }
    float GetToolStrength() const { return toolStrength; }
    float GetHeightAt(const Vector3& p) override;
    void SetCellPickMode(bool on) { cellPickMode = on; }
    bool GetCellPickMode() const { return cellPickMode != 0; }
    ZP_ATTRIBUTES* GetNodeAttributes(int32_t cell);
    void SetShowNodeAttributes(bool on) { showNodeAttributes = on; }
    void SetNodeAttributes(int32_t cell, bool create);
    int32_t GetNodeAttributeCount() const { return int32_t(nodeAttributes.size()); }
    int32_t GetNodeAttributeCell(int32_t index) const;
    const Vector3* GetNodePositions(uint32_t& w, uint32_t& h) const
    {
        w = width;
        h = height;
        return nodePositions.empty() ? nullptr : nodePositions.data();
    }
    bool HasWalls() const { return hasWalls != 0; }
    void SetWalls(bool on);
    int32_t GetTrianglesAroundCell(Vector3* out, int32_t cell, int32_t radius);
    void SetHeightEditMode(bool on);
    bool GetHeightEditMode() const { return heightEditMode != 0; }
    void SetCliffPaintMode(bool on) { cliffPaintMode = on; }
    bool GetCliffPaintMode() const { return cliffPaintMode != 0; }
    void SetCurrentTerrainBrush(int32_t index);
    int32_t GetCurrentTerrainBrush() const { return currentTerrainBrush; }
    void SetCurrentCliffBrush(int32_t index);
    int32_t GetCurrentCliffBrush() const { return currentCliffBrush; }
    int32_t GetCliffBrushCount() const { return int32_t(cliffBrushes.size()); }
    void SetCliffTransparency(bool on) { cliffTransparency = on; }
    bool ManagerCallA() { return true; }
    bool ManagerCallB() { return true; }
    bool ManagerCallC() { return true; }
    bool SetSizeParams(uint32_t w, uint32_t h, float size, uint32_t loW, uint32_t loH, uint32_t hiW, uint32_t hiH);
    void BuildOctree(bool sampleHeights);
    float GetCellHeightRange(int32_t cell);
    void PlaceManagerObjects() {}
    bool PlaceStampAtNode(int32_t brush, int32_t node);
    int32_t GetStampCount() const { return int32_t(stamps.size()); }
    int32_t GetStampBrushCount() const { return int32_t(stampBrushes.size()); }
    int32_t GetGeobrushCount() const { return int32_t(geobrushLibrary.GetCount()); }
    const char* GetGeobrushName(int32_t index);
    int32_t FindGeobrush(const char* name);
    bool SetCurrentStampBrush(int32_t index);
    void GetGridDescription(TerrainGridDescription& out) override;
    ZPOctreeBuilder& GetOctree() override { return octree; }
    void ReleaseAll();
    void Rebuild(bool recreateCellData);
    void ToggleCellDiagonal(int32_t cell);
    bool GetAuxFlag() const { return auxFlag != 0; }
    void SetAuxFlag(bool on) { auxFlag = on; }

    // --- Grid geometry. ---
    void BuildGrid(float amplitude);
    void AllocNodeHeights();
    void AllocNodeBytes();
    void ComputeNormals();
    void ComputeZoneNormals(int32_t zone);
    bool BuildZoneWireBuffer(int32_t zone);
    void BuildZoneWireBuffers();
    void ReleaseZoneWireBuffers();
    void BuildZoneFullMesh(int32_t zone);
    void BuildZoneCellMesh(int32_t zone);
    void BuildCollisionMeshes();
    void SampleOctreeHeights();
    void UpdateBoundsFromPatches();
    void UpdatePatchBoxes();
    bool GetCellCorner(int32_t cell, int32_t corner, Vector3& out);
    int32_t CellCornerNode(int32_t cell, int32_t corner);
    int32_t GroupCornerIndex(int32_t group, int32_t corner);
    int32_t CellGroup(int32_t cell);
    int32_t GroupCornerToNode(int32_t corner);
    bool GetGroupCenter(int32_t group, Vector3& out);
    int32_t NearestGroupCorner(int32_t group, const Vector3& point);

    // --- Grid services. ---
    void BuildZones();
    bool IsDirtyZone(int32_t zone) const;
    void AddDirtyZone(int32_t zone);
    void MarkZonesAround(int32_t radius, int32_t cell);
    void ApplyNodeHeights();
    bool ApplyZoneNodeHeights(int32_t zone);
    void RefreshTerrain();
    void RemoveNodeAttributesAt(int32_t index);

    // --- Map data and walls. ---
    void AllocCellData();
    bool IsEdgeCellOpen(int32_t cell, float* height);
    void BuildWalls();

    // --- Patches. ---
    bool CreatePatchGrid(uint32_t pcz, uint32_t pz, uint32_t pcx, uint32_t px, bool keepNodes);
    void InitNodePositions();
    void InitNodeNormals();
    void ReleasePatches();
    void ReleasePatch(TerrainPatch& patch, bool keepTexture);
    bool BuildPatch(TerrainPatch& patch, uint32_t col, uint32_t row);
    void MergeFlatRects(TerrainPatch& patch);
    bool BuildPatchMesh(TerrainPatch& patch);
    bool UpdatePatchBox(TerrainPatch& patch);
    void RebuildAllPatches();
    void RebuildPatches();
    void ReleasePatchResources();
    void RestorePatchResources();
    void MarkAllPatches(uint8_t value);
    void MarkPatchOfCell(int32_t cell, uint8_t value);
    int32_t PatchOfGroup(int32_t group);
    void MarkPatchesAroundNode(int32_t node);
    void MarkPatchesAroundGroupCorner(int32_t corner);

    // --- Brush, stamp and cliff set files. ---
    bool SaveTerrainBrushSet(const char* filePath);
    bool SaveCliffBrushSet(const char* filePath);
    bool AddTerrainBrush(const char* imageFile, bool loadNow);
    bool LoadBrushImage(TerrainBrush& brush);
    TerrainBrush* LoadStampBrush(const char* imageFile);
    void ClearStampBrushes();
    CliffBrush* AddCliffBrush(const char* brushName);
    void ClearCliffBrushes();
    void RemoveCliffBrush(int32_t index);
    const char* GetCliffBrushName(int32_t index);
    const char* GetCliffBrushLabel(int32_t index);

    // --- Painting and detail slots. ---
    TerrainBrush* GetTerrainBrushRecord(int32_t index);
    const uint32_t* GetBrushTexels(int32_t index, bool high);
    bool PaintCell(uint32_t row, uint32_t col, uint32_t cell, uint32_t* target, uint32_t n, uint32_t stride,
                   bool high);
    bool PaintPatch(bool high, uint32_t patch);
    void PaintAllPatches();
    void RepaintPatch(int32_t patch);
    bool AssignDetailSlot(uint32_t slot, uint32_t patch);
    bool CreateDetailTextures();
    void ReleaseDetailTextures();
    void ResetDetailSlots();
    GENERAL_TEXTURE* CreateTerrainBrushPreview(int32_t index, uint32_t w, uint32_t h);
    GENERAL_TEXTURE* CreateStampBrushPreview(int32_t index, uint32_t w, uint32_t h);
    bool GetCellTerrainTypes(int32_t cell, CString out[5]);
    // The patch textures: created at the low size and painted.
    void CreatePatchTextures();
    void ReleasePatchTextures();

    // --- Stamps. ---
    bool PlaceStamp(int32_t brush, const Vector3& point);
    bool PlaceCurrentStamp(const Vector3& point) { return PlaceStamp(currentStampBrush, point); }
    int32_t FindStampBrush(const char* brushName);
    bool PlaceStampByName(const char* brushName, const Vector3& point)
    {
        return PlaceStamp(FindStampBrush(brushName), point);
    }
    const char* GetStampBrushName(int32_t index);
    void RemoveStamp(int32_t index);
    void ClearStamps();
    bool PaintPatchStamps(bool high, uint32_t patch);
    bool PaintStamp(const TerrainPatch& patch, uint32_t ref);

    // --- Cliffs. ---
    // Sets (or in erase mode clears) a corner flag of a group for cliff
    // brush k; false when nothing could be done.
    bool SetCliffCorner(int32_t k, int32_t group, int32_t corner);
    // The corners of the groups that share the group node (one group with
    // Ctrl or in single-group mode); with refresh the patches are rebuilt.
    void PaintCliffAtGroupNode(int32_t k, int32_t node, bool refresh);
    // The cliff and terrain brush mouse tools.
    void PaintCliffAroundGroupNode(int32_t node);
    void PaintBrushAroundNode(int32_t node);
    void SetNodeMark(int32_t brush, int32_t node);
    void RandomizeGroupValues(int32_t k, bool edge);
    void RerollCliffParts(int32_t k);
    // The merged pieces of cliff brush k (only the marked patches while
    // dirtyZonesOnly is set); false for a bad index or no groups.
    bool BuildCliffPieces(int32_t k);
    // The tile (stub) parts of cliff brush k that a piece of one patch
    // merges, each with its placement.
    struct CliffInstances
    {
        std::vector<std::array<int32_t, 2>> parts;
        std::vector<Matrix4> matrices;
    };
    void CollectCliffPatchInstances(const CliffBrush& brush, int32_t k, uint32_t pcol, uint32_t prow,
                                    CliffInstances& tiles, CliffInstances& stubs);
    // The same over every patch: what the pieces of brush k hold, unmerged.
    void CollectCliffInstances(int32_t k, CliffInstances& tiles, CliffInstances& stubs);
    void RebuildAllCliffs();
    // The W x H map of water cliffs the water object receives (255: none);
    // false without cell records.
    bool BuildWaterCliffMap(std::vector<uint8_t>& map);
    void UpdateWaterCliffMap();
    void DrapeCliffPieces(int32_t k);
    bool RefreshPatches();
    void RenderCliffs();
    void SetDetailLevel(int32_t level);
    void ReleaseCliffBrush(CliffBrush& brush);
    void ReleaseCliffModels();
    // The ambience entries of the groups seen on the screen.
    struct TerrainAmbienceEntry
    {
        int32_t sound = 0;
        float distance = 0.0f;
    };
    bool CollectTerrainAmbience(std::vector<TerrainAmbienceEntry>& out);
    void UpdateTerrainAmbience();
    // The sound service's ambience configuration the terrain mixes by the
    // cliffs in view (none until the owner binds one).
    void SetAmbience(const ZPUID& id) { ambienceId = id; }
    ZPUID ambienceId;
    // Tile instances placed by the last BuildCliffPieces.
    uint32_t lastCliffInstances = 0;
    // Draw calls of cliff pieces and stubs in the last RenderCliffs.
    uint32_t lastCliffDraws = 0;

    // --- Per-frame input, picking and the height tool. ---
    // The input of this frame: the injected input when one is set, else the
    // kernel's actions, the GUI and the camera ray under the cursor.
    TerrainToolInput ReadToolInput();
    // The tool-radius keys of one frame.
    void Process() override;
    void ProcessInput(const TerrainToolInput& in);
    // The cell under the pick ray, -1 when there is none or it is blocked
    // (hoverCell keeps the cell).
    int32_t PickCell();
    int32_t PickCellOnZones(float& distance);
    int32_t PickCellOnOctree(float& distance);
    float PickByRay(ZPUID& out, const Vector3& from, const Vector3& to, Vector3* hit) override;
    // Raises, lowers, levels or sets the nodes around the node by toolMode
    // and refreshes the zones around the cell under the cursor.
    void ApplyHeightTool(int32_t node);
    // The nodes (group corners) the tool reaches around a node (a group
    // corner), at their points: what the markers are drawn at.
    void DrawNodeMarkers(int32_t node);
    void DrawGroupMarkers(int32_t corner);
    // The editor step at the start of drawing: picking and every active tool.
    void RunEditorStep(const TerrainToolInput& in);
    // Draws markerBox at every marker point as red lines (nothing without
    // graphics); Render calls it after the ground.
    void DrawMarkerBoxes();
    // The points the last markers were placed at.
    std::vector<Vector3> markerPoints;
    // Where the pick ray of the last frame was taken from and to.
    Vector3 pickFrom;
    Vector3 pickTo;
    // An input that replaces the kernel's (scripts and tests drive frames
    // with it); null reads the kernel.
    const TerrainToolInput* injectedInput = nullptr;
    // Ctrl as the running tool step read it (the cliff tool paints one
    // group while it is held).
    bool toolCtrlDown = false;

    // --- Geometry-brush sets. ---
    // The set's entries, each with the copies placed with it and their
    // merged batches per patch.
    GeobrushLibrary geobrushLibrary;
    bool LoadGeobrushModel(int32_t index, bool load);
    bool SetCurrentGeobrush(int32_t index, bool loadModel);
    // A copy of the entry at the point (in erase mode: the copies near it
    // erased); false for a bad index.
    bool PlaceGeobrush(int32_t index, const Vector3& point);
    char* GetGeobrushInfo(int32_t index);
    // The copies of the entry (every entry for an index past the end)
    // strictly closer than geobrushRadius to the point removed; true.
    bool EraseGeobrushes(int32_t index, const Vector3& point);
    // The entry's copies replaced by n records of 44 bytes; refused (the
    // entry keeps its copies) for a bad index, no bytes, or a byte count
    // that is not n x 44.
    bool ReadGeobrushData(int32_t index, uint32_t n, const uint8_t* bytes, size_t byteCount);
    void RebuildGeobrushBatches(int32_t index);
    void RebuildAllGeobrushBatches();
    void RenderGeobrushes();
    // The patch (clamped) of a world point.
    int32_t GeobrushPatchOf(const Vector3& p) const;
    // geobrush_data records of the block read for entries the set does not
    // hold: written back as read.
    struct UnreadGeobrushData
    {
        int32_t entry = -1;
        std::vector<uint8_t> bytes;
    };
    std::vector<UnreadGeobrushData> unreadGeobrushData;

    // --- The editor panel. ---
    void FillEditorPanel(int32_t panel) override;
    // Events 2 (click), 15 (text committed, read from the window), 1023
    // (list selection) and 8000 (a file chosen: the window's text, the asking
    // control's id in value); always false.
    bool OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value) override;
    CliffBrush* CurrentCliffBrushRecord();
    // What follows a click on a cliff flag box of the given brush.
    void AfterCliffFlag(uint8_t after, int32_t cliffBrush);
    // The control whose file request is pending, -1 for none.
    int32_t pendingFileRequest = -1;

    // --- Drawing. ---
    void LoadShaders();
    void ReleaseShaders();
    void SetDwFlagBit23(bool on, bool recursive) override;
    void Render() override;
    // The scene's visibility sets take the terrain while its bounds are seen.
    bool IsInFrustum(const Frustum& frustum) override;
    void RenderPatches();
    // Device loss drops the shaders and textures; the restore makes them
    // again and repaints the patch textures (the detail slots are repainted
    // when next handed out).
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void SetLightingMode(int32_t mode) override;
    void UpdateLighting(int32_t value) override;
    // Counts of the last RenderPatches: patches and triangles drawn, calls.
    uint32_t lastPatchesDrawn = 0;
    uint32_t lastTrianglesDrawn = 0;
    uint32_t lastDrawCalls = 0;

    // The completion of a block read (also after a block's children): paint
    // maps, patch grid, walls, octree, stamps.
    void CompleteRead(bool walls, bool heightsRead, bool octreeRead);
    // Keeps the nodes and cells of a grid of oldW x oldH cells that lie in
    // the current (smaller) size, placed for the current size.
    void CropGrid(uint32_t oldW, uint32_t oldH);

    // The node (x, z) and cell (x, z) indexes.
    uint32_t NodeIndex(uint32_t x, uint32_t z) const { return x + z * (width + 1); }
    float GridX0() const { return -float(width / 2) * cellSize; }
    float GridZ0() const { return -float(height / 2) * cellSize; }
    uint32_t GroupCount() const { return groupSize ? (width * height) / (groupSize * groupSize) : 0; }
    // The last message window asked for: title and text (empty: none).
    const CString& GetLastMessageTitle() const { return lastMessageTitle; }
    const CString& GetLastMessageText() const { return lastMessageText; }

    // --- Fields. ---
    float scrollTime1 = 0.0f;
    float scrollTime2 = 0.0f;
    OrientedBox terrainBox;
    uint8_t deviceLostFlag = 0;
    uint8_t brushPaintMode = 0;
    uint8_t heightEditMode = 0;
    uint8_t cliffPaintMode = 0;
    uint8_t allowAnyBrushIndex = 0;
    uint8_t cliffSingleGroupMode = 0;
    uint8_t showGrid = 0;
    float cellSize = 1.0f;
    uint32_t width = 2;
    uint32_t height = 2;
    int32_t hoverCell = -1;
    std::vector<Vector3> nodePositions;
    std::vector<Vector3> snappedPositions;
    std::vector<Vector3> nodeNormals;
    std::vector<float> nodeHeights;
    std::vector<uint8_t> nodeBytes;
    uint32_t nodeHeightCount = 0;
    uint32_t nodeCount = 0;
    uint32_t nodeByteCount = 0;
    uint32_t normalCount = 0;
    // The wall skirts: vertices and 32-bit indexes.
    std::vector<TerrainVertex> wallVertices;
    std::vector<uint32_t> wallIndices;
    std::vector<std::unique_ptr<TerrainZone>> zones;
    std::vector<uint8_t> cellMap;
    int32_t currentZone = -1;
    int32_t currentTerrainBrush = -1;
    int32_t currentCliffBrush = -1;
    int32_t shiftAction = -1;
    uint8_t auxFlag = 1;
    std::vector<float> pathDistances;
    int32_t toolMode = -1;
    int32_t leftButtonAction = -1;
    int32_t lastToolNode = -1;
    float toolRadius = 4.0f;
    uint32_t zonesX = 0;
    uint32_t zonesZ = 0;
    uint32_t zoneCellsX = 64;
    uint32_t zoneCellsZ = 64;
    std::vector<int32_t> dirtyZones;
    uint8_t dirtyZonesOnly = 0;
    int32_t growToolAction = -1;
    int32_t shrinkToolAction = -1;
    float toolStrength = 0.1f;
    float toolSetHeight = 0.0f;
    float uvScaleX = 1.0f;
    float uvScaleZ = 1.0f;
    float uvOffsetX = 1.0f;
    float uvOffsetZ = 1.0f;
    uint8_t hasWalls = 0;
    uint8_t cellPickMode = 0;
    uint8_t showNodeAttributes = 0;
    std::vector<std::unique_ptr<CellAttributeList>> nodeAttributes;
    int32_t editValue = 0;
    uint8_t panelFilling = 0;
    int32_t editorPanel = -1;
    std::vector<std::unique_ptr<CliffBrush>> cliffBrushes;
    CString brushSetName;
    CString cliffSetName;
    CString stampSetName;
    CString geobrushSetName;
    std::vector<uint8_t> patchFlags;
    std::vector<uint8_t> nodeMarks;
    uint32_t groupSize = 8;
    std::vector<uint8_t> cellRecords;
    std::vector<uint8_t> groupRecords;
    uint8_t nodeClipping = 0;
    uint8_t nodeClippingAux = 0;
    uint8_t clippingChanged = 0;
    Vector3 lastCameraPosition;
    Vector3 lastCameraTarget;
    ZPUID waterUid;
    std::vector<ZPUID> skyMeshUids;
    uint8_t cliffsEnabled = 1;
    uint32_t groupsPerPatch = 2;
    uint8_t shadowMapShaders = 0;
    uint8_t detailPass = 0;
    uint32_t wallTriangleCount = 0;
    uint32_t wallVertexCount = 0;
    uint8_t editorOptionFlag = 0;
    OrientedBox boundsBox;
    OrientedBox markerBox;
    ZP_GEOMETRY* geometry = nullptr;
    ZP_GRAPHICS* graphics = nullptr;
    uint8_t cliffTransparency = 0;
    std::vector<std::unique_ptr<TerrainPatch>> patches;
    uint32_t patchCellsX = kTerrainPatchCells;
    uint32_t patchCellsZ = kTerrainPatchCells;
    uint32_t patchesX = 0;
    uint32_t patchesZ = 0;
    uint32_t detailTexelsPerCell = 0;
    ZPOctreeBuilder octree;
    std::vector<uint32_t> hiResMap;
    uint32_t hiResWidth = 0;
    uint32_t hiResHeight = 0;
    uint32_t patchTexelsPerCell = 0;
    std::vector<uint32_t> loResMap;
    uint32_t loResWidth = 0;
    uint32_t loResHeight = 0;
    float ambienceTimer = 0.0f;
    uint32_t hilowParams[4] = {128, 128, 512, 512};
    std::vector<std::unique_ptr<TerrainBrush>> terrainBrushes;
    std::vector<std::unique_ptr<TerrainBrush>> stampBrushes;
    std::vector<std::unique_ptr<StampInstance>> stamps;
    DetailSlot detailSlots[kDetailSlotCount];
    uint32_t paintRowBuffer[256] = {};
    // Shaders and the vertex declaration of the ground.
    struct ShaderPair
    {
        void* vertex = nullptr;
        void* pixel = nullptr;
    };
    ShaderPair terrainShaders;
    ShaderPair treeShaders;
    ShaderPair cliffShadowShaders;
    ShaderPair geobrushShaders[4];
    ShaderPair cliffStubShaders;
    void* terrainVertexDecl = nullptr;
    // The stamp_data entries of the block being read.
    struct PendingStamp
    {
        int32_t brush = -1;
        Vector3 position;
    };
    std::vector<PendingStamp> pendingStamps;
    // Stamps of the block whose brush was missing when it was read: kept and
    // written back so that saving the scene loses none.
    std::vector<PendingStamp> unplacedStamps;
    uint8_t useOctreeHeights = 1;

private:
    void PlaceWorld();
    void SetMarkerAround(const Vector3& centre);
    void PlaceZone(TerrainZone& zone);
    const std::vector<Vector3>& GridSource() const { return useOctreeHeights ? snappedPositions : nodePositions; }
    void ComputeNodeNormal(uint32_t x, uint32_t z);
    void EnsureNormalArray();
    void ResizePatchFlags();
    void AllocPaintMaps();
    void BuildZoneMesh(int32_t zone, ZPCollisionObject& mesh, bool diagonals);
    bool ZoneSkipped(int32_t zone) const;
    bool CellBlocked(uint32_t x, uint32_t z) const;
    void ComputePathDistances(int32_t x0, int32_t z0, int32_t x1, int32_t z1);
    void ShowMessage(const char* text, const char* title);
    void CreateCompanions();
    void CreateInputActions();

    CString lastMessageTitle;
    CString lastMessageText;
};
