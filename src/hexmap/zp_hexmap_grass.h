#pragma once
// The hex map's grass: small camera-facing blades laid out per cell from
// precomputed blue-noise patterns, shaped at borders towards cells without
// grass, cleared around obstacles, bent by impulses and drawn from one shared
// dynamic vertex buffer in which every blade owns a four-vertex slot.

#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_plane.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ZPHexCell;
class GENERAL_TEXTURE;
class GpuQuery;
class ShaderProgram;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class ZPVertexDecl;

// Tunables of the grass (settings variables).
extern float GrassVisibilityDistance;
extern float GrassVisibilityBorder;
extern float GrassImpulsePeriod;
extern float GrassShakePeriod;
extern float WindDirection;
extern float GrassMaxRotationAngle;
extern float GrassMovingTime;
extern int32_t GrassSortByDistance;
extern int32_t GrassDiffusion;
extern float GrassOverlap;
extern float GrassBorder;
extern float GrassMinWidth;
extern float GrassMaxMoveAmplitude;
extern int32_t GrassDeviationAmplitude;
extern int32_t GrassDeviationPeriod;
extern int32_t GrassDeviationDirection;
extern int32_t GrassMoveDeviationPeriod;
extern int32_t GrassMoveDeviationDirection;
extern int32_t GrassMoveDeviationAmplitude;
extern float GrassObstacleDistance;

constexpr uint32_t kGrassChunks = 81;
constexpr uint32_t kGrassMaxDensity = 16384;
constexpr uint32_t kGrassSlots = 65536;
constexpr uint32_t kGrassMaxRectangles = 64;

// One blade; its bytes from the move amplitude on copy into the vertex.
struct GrassBlade
{
    float x = 0.0f;
    float z = 0.0f;
    uint32_t firstVertex = 0;
    uint8_t moveAmplitude = 0;
    uint8_t spare = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t deviation[4] = {0, 0, 0, 0};  // amplitude, period, direction, move period
    uint8_t sprite = 0;
    uint8_t dirty = 0;
    uint8_t tilt = 0;
    uint8_t borderWidth = 0;
    uint8_t obstacleWidth = 0;
    uint8_t moveDirection = 0;
    uint8_t textureCell = 0;
    float impulseTime = -1000.0f;
    float baseX = 0.0f;
    float baseZ = 0.0f;
};
static_assert(sizeof(GrassBlade) == 40, "a blade is 40 bytes");

// One vertex of the grass buffer (24 bytes, four per blade).
struct GrassVertex
{
    float x;
    float z;
    uint8_t colour0[4];  // move amplitude, spare, width, height
    uint8_t colour1[4];  // the four deviation bytes
    uint8_t indices[4];  // corner, tilt, move direction, texture cell
    float impulseTime;
};
static_assert(sizeof(GrassVertex) == 24, "a grass vertex is 24 bytes");

// An obstacle shape as the grass sees it: its distance query (0 on the
// footprint, 1 far away) and the matrix and point it was baked with. The
// shape belongs to whoever hands it out and outlives the grass's use of it.
struct GrassObstacleShape
{
    const void* data = nullptr;
    float (*distance)(const void* data, float x, float z) = nullptr;
    Matrix4 reference;
    Vector3 point;
    bool HasData() const { return distance != nullptr; }
    float Distance(float x, float z) const { return distance ? distance(data, x, z) : 1.0f; }
};

// Where the grass finds the obstacle shapes of the map's objects. Without a
// source no obstacle is gathered.
class GrassShapeSource
{
public:
    virtual ~GrassShapeSource() = default;
    // The shape carried by the scene object placed on the cell and that
    // object's world matrix; null when there is none.
    virtual const GrassObstacleShape* PlacedShape(const ZPHexCell& cell, Matrix4& world) = 0;
    // The shape of the mesh the object type names for the paint set; null
    // when there is none.
    virtual const GrassObstacleShape* TypeShape(int32_t type, int32_t paintSet) = 0;
};

struct GrassObstacleRef
{
    float s = 0.0f;
    float c = 1.0f;
    float offsetX = 0.0f;
    float offsetZ = 0.0f;
    const GrassObstacleShape* shape = nullptr;
};

class GrassCellNode;

// A deferred impulse; it lives as long as an event-heap entry refers to it.
class GrassImpulse
{
public:
    GrassImpulse();
    virtual ~GrassImpulse();
    virtual void Apply(GrassCellNode& node, float time) = 0;
    void AddRef() { ++refs; }
    // Drops one reference, deleting the impulse at 0.
    void Release();
    uint32_t refs = 0;
    // The impulses alive in the process.
    static uint32_t LiveCount();
};

class GrassWaveImpulse : public GrassImpulse
{
public:
    void Apply(GrassCellNode& node, float time) override;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    float speed = 0.0f;
    float startTime = 0.0f;
    uint8_t strength = 0;
};

class GrassTrailImpulse : public GrassImpulse
{
public:
    void Apply(GrassCellNode& node, float time) override;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {1.0f, 0.0f, 0.0f};
    float length = 0.0f;
    float halfWidth = 0.0f;
    float speed = 0.0f;
    float startTime = 0.0f;
    uint8_t strength = 0;
    uint8_t directionIndex = 0;
};

struct GrassEvent
{
    float time = 0.0f;
    GrassImpulse* impulse = nullptr;
};

enum : uint8_t
{
    GRASSNODE_UPLOADED = 1,
    GRASSNODE_DIRTY = 2,
    GRASSNODE_LINKED = 4,
};

class GrassCellNode
{
public:
    GrassCellNode* next = nullptr;
    GrassCellNode* previous = nullptr;
    int32_t slot = -1;
    int32_t cell = -1;
    uint8_t flags = 0;
    uint8_t grassSet = 255;
    uint8_t paintSet = 255;
    uint8_t neighbourMask = 63;
    uint32_t stamp = 0;
    uint32_t drawable = 0;
    float time = -1000.0f;
    uint32_t index = 0;  // place in the grass's node table
    std::vector<GrassBlade> blades;
    std::vector<GrassObstacleRef> obstacles;
    std::vector<GrassEvent> events;  // min-heap on time
};

struct GrassChunk
{
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float extents[3] = {0.0f, 0.0f, 0.0f};
    int32_t firstSlot = -1;
};

struct GrassLayerRef
{
    uint16_t batch = 0xFFFF;
    uint16_t pattern = 0xFFFF;
};

struct GrassRect
{
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct GrassTextureBatch
{
    CString texture;
    CString extension;
    GENERAL_TEXTURE* textureHandle = nullptr;
    GENERAL_TEXTURE* extensionHandle = nullptr;
    int32_t divX = 0;
    int32_t divY = 0;
    uint32_t written = 0;
    std::vector<GrassCellNode*> pending;
    std::vector<GrassRect> rectangles;
};

struct GrassPattern
{
    uint32_t density = 0;
    uint32_t first = 0;
    float spacing = 0.0f;
};

// What the pattern generator worked with, for tools.
struct GrassPatternInfo
{
    uint32_t density = 0;
    uint32_t gridHalfWidth = 0;   // F
    uint32_t gridHalfHeight = 0;  // H
    uint32_t kernelRadius = 0;    // R
    float spacing = 0.0f;         // 1 / F
};

// Appends 16 patterns of min(density, 16384) points each (x, z pairs in grid
// units) to the pool; returns the spacing 1/F. Draws from crt_rand.
float GenerateGrassPattern(uint32_t density, std::vector<int16_t>& pool, GrassPatternInfo* info = nullptr);

// The drawing divisions of an atlas: a division below 1 is drawn as 1, one
// above 256 as 256.
int32_t GrassDrawDivision(int32_t division);
// The texture rectangles of an atlas of w x h pixels (alpha: one byte per
// pixel, or null when the texture cannot be read), row by row.
void MeasureGrassRectangles(const uint8_t* alpha, uint32_t w, uint32_t h, int32_t divX, int32_t divY,
                            std::vector<GrassRect>& out);

// The camera a frame's cell pass sees: position, view direction and the six
// view planes (inside where normal . p <= d).
struct GrassView
{
    Vector3 camera;
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Plane planes[6];
    uint32_t planeCount = 6;
};

class HexmapGrass
{
public:
    HexmapGrass();
    ~HexmapGrass();
    HexmapGrass(const HexmapGrass&) = delete;
    HexmapGrass& operator=(const HexmapGrass&) = delete;

    // Binds the grass sets (texture batches, patterns, maxW and maxH);
    // returns the number of sets bound.
    uint32_t SetGrassSets(const CDynamicArray<ZPHexGrassSet>* sets);
    // Binds the map's cells (chunks and slots); keeps the nodes of cells
    // that still have grass.
    void SetMap(const CDynamicArray<ZPHexObjectType>* types, uint32_t height, uint32_t width, float hexSize,
                const CDynamicArray<ZPHexCell>* cells);
    // The per-frame pass and drawing; does nothing without the buffers.
    void Render(GENERAL_TEXTURE* fog);
    // Starts the graphics service's current frame with a step of the
    // caller's choice (tools that draw frames without the frame timer);
    // Render then takes the frame as started.
    void BeginFrame(float step);

    void AddImpulse(const Vector3& position, const Vector3& previous, float radius, float strength);
    // Both return the number of nodes that took the impulse.
    uint32_t AddWave(const Vector3& position, float radius, float strength, float speed);
    uint32_t AddImpulseRect(const Vector3& end, const Vector3& start, float halfWidth, float strength, float speed);

    bool OnDeviceRestored();
    void OnDeviceLost();

    // The node of a slot, made and laid out when the cell has grass.
    GrassCellNode* GetOrCreateNode(uint32_t slot);

    // --- Steps of the frame, open to tools and tests. ---
    // A new frame: recycle slots, advance the frame counter, expire nodes,
    // advance the grass time by step seconds.
    void NewFrame(float step);
    // Visibility, nodes, layout and node steps of every visible cell; the
    // draw candidates of the frame.
    void CellPass(const GrassView& view);
    // The steps of a node with blades: border shaping, obstacles, compaction
    // and due events.
    void StepNode(GrassCellNode& node);

    // The slot of a cell, -1 when the cell has none.
    int32_t FindSlot(uint32_t cell) const;
    GrassCellNode* SlotNode(uint32_t slot) const;
    void SetObstacleSource(GrassShapeSource* source) { m_obstacles = source; }
    double GetTime() const { return m_time; }
    void SetTime(double t) { m_time = t; }
    uint32_t GetFrame() const { return m_frame; }
    uint32_t GetNodeCount() const;
    uint32_t GetSlotCount() const { return uint32_t(m_slots.size()); }
    const GrassChunk& GetChunk(uint32_t i) const { return m_chunks[i]; }
    const std::vector<GrassTextureBatch>& GetBatches() const { return m_batches; }
    const std::vector<GrassPattern>& GetPatterns() const { return m_patterns; }
    const std::vector<int16_t>& GetPool() const { return m_pool; }
    const GrassLayerRef* GetLayerRef(uint32_t set, uint32_t layer) const;
    float GetMaxWidth() const { return m_maxW; }
    float GetMaxHeight() const { return m_maxH; }
    uint32_t GetFreeSlotCount() const { return uint32_t(m_free.size()); }
    uint32_t GetBladesDrawn() const { return uint32_t(m_bladesDrawn); }
    uint32_t GetDrawListSize() const { return m_lastDrawn; }
    bool HasBuffers() const { return m_vertexBuffer && m_indexBuffer; }
    // The shader's texture rectangles of a batch: at most 64, from the
    // drawing divisions.
    uint32_t ShaderRectangles(const GrassTextureBatch& batch, float* out) const;
    // Upload budget and draw list from the frame's candidates (no drawing);
    // the nodes that would be drawn.
    uint32_t BuildDrawList();

    // Per-blade spread of an impulse (tests).
    static uint8_t SpreadDirection(uint32_t k);
    static uint8_t SpreadAmplitude(uint8_t a);
    static uint8_t StrengthByte(float x);
    static uint8_t DirectionIndex(float x, float z);
    // Blades hit since the process started (tools count a call's hits).
    static uint64_t HitCount();
    static void HitBlade(GrassCellNode& node, GrassBlade& blade, uint32_t direction, uint8_t strength, float time);
    // Every slot free (65535 handed out first), the other two lists empty.
    void ResetSlotLists();

private:
    struct Candidate
    {
        GrassCellNode* node;
        float distance;
    };
    struct NodeList
    {
        GrassCellNode* head = nullptr;
        GrassCellNode* tail = nullptr;
    };

    void FreeAllNodes();
    void FreeNode(GrassCellNode* node);
    GrassCellNode* NewNode(uint32_t slot, uint32_t cell);
    void LinkHead(NodeList& list, GrassCellNode* node);
    void Unlink(GrassCellNode* node);
    NodeList& ListOf(GrassCellNode* node) { return (node->flags & GRASSNODE_UPLOADED) ? m_uploaded : m_resident; }
    void ExpireList(NodeList& list);
    const ZPHexGrassLayer* CellLayer(const ZPHexCell& cell, GrassLayerRef* ref) const;
    void LayOut(GrassCellNode& node);
    void ShapeBorders(GrassCellNode& node);
    void GatherObstacles(GrassCellNode& node);
    void Compact(GrassCellNode& node);
    void FireEvents(GrassCellNode& node);
    void PushEvent(GrassCellNode& node, float time, GrassImpulse* impulse);
    void ReleaseSlots(GrassCellNode& node);
    void ReleaseSlot(GrassCellNode& node, uint32_t slot);
    void RecycleSlots();
    bool UploadNode(GrassCellNode& node);
    void WriteBlade(const GrassBlade& blade, uint32_t slot);
    bool LockVertices();
    void UnlockVertices();
    void DrawList();
    void Flush(bool restart);
    void QueueNode(GrassCellNode& node);
    void ReleaseBatchTextures(GrassTextureBatch& batch);
    void ReleaseQueries();
    void LoadBatchTextures(GrassTextureBatch& batch);
    bool BoxVisible(const GrassView& view, const float* centre, const float* extents) const;
    Vector3 CellCentre(uint32_t cell) const;
    void Neighbours(uint32_t cell, uint32_t out[6]) const;
    template <class F>
    void ForEachSlotInBox(const float* centre, const float* extents, F&& visit);

    // Map binding.
    GrassChunk m_chunks[kGrassChunks];
    std::vector<uint32_t> m_slots;
    std::vector<std::unique_ptr<GrassCellNode>> m_nodes;  // by node index; null where free
    std::vector<uint32_t> m_freeNodes;
    uint32_t m_frame = 0;
    int32_t m_graphicsFrame = -1;
    double m_time = 0.0;
    int32_t m_bladesDrawn = 0;
    uint32_t m_lastDrawn = 0;
    NodeList m_uploaded;
    NodeList m_resident;
    std::vector<std::vector<GrassLayerRef>> m_layerRefs;
    std::vector<GrassTextureBatch> m_batches;
    std::vector<GrassPattern> m_patterns;
    std::vector<int16_t> m_pool;
    const CDynamicArray<ZPHexGrassSet>* m_sets = nullptr;
    uint32_t m_width = 1;
    uint32_t m_height = 1;
    uint32_t m_cellCount = 1;
    float m_size = 0.0f;
    float m_columnStep = 0.0f;
    float m_rowStep = 0.0f;
    float m_halfRowStep = 0.0f;
    HexGrid m_grid;
    const CDynamicArray<ZPHexCell>* m_cells = nullptr;
    const CDynamicArray<ZPHexObjectType>* m_types = nullptr;
    float m_maxW = 0.0f;
    float m_maxH = 0.0f;
    float m_tilt[32][9];
    float m_moveDirections[24][4];
    GrassShapeSource* m_obstacles = nullptr;
    std::vector<uint32_t> m_objectCells;
    std::vector<GrassObstacleRef> m_newRefs;
    std::vector<Candidate> m_candidates;
    std::vector<GrassCellNode*> m_drawList;
    GENERAL_TEXTURE* m_fog = nullptr;
    GrassView m_view;

    // Vertex slots.
    std::vector<uint32_t> m_free;
    std::vector<uint32_t> m_freedLastFrame;
    std::vector<uint32_t> m_freedThisFrame;

    // Device resources.
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    std::unique_ptr<ZPVertexDecl> m_declaration;
    ShaderProgram* m_vertexShader = nullptr;
    ShaderProgram* m_pixelShaders[2] = {nullptr, nullptr};
    int32_t m_technique = -1;
    int32_t m_registers[5] = {-1, -1, -1, -1, -1};
    GpuQuery* m_queries[2] = {nullptr, nullptr};
    bool m_queryIssued[2] = {false, false};
    uint32_t m_queryCurrent = 0;
    GrassVertex* m_locked = nullptr;
    uint32_t m_queued = 0;
    uint32_t m_batchStart = 0;
    std::vector<uint32_t> m_pendingBatches;
    bool m_deferred = false;
};
