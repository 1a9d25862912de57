#pragma once
// ZPPmsBlockSubdivision: one detail level of a sculpt block, the vertex grid
// of the block at one resolution. Level 0 has the block's cell counts; every
// further level doubles both. Besides positions, normals and texture
// coordinates a level keeps a paint value per vertex (an index into the
// terrain's texture list), a cell-mask colour per cell, numbered stamp index
// layers that override paint values and named snapshots of the paint values.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZPProgressiveMesh;

// Sculpt flags of a brush step.
constexpr uint32_t PMS_SCULPT_PLAIN = 0x01;
constexpr uint32_t PMS_SCULPT_SMOOTH = 0x02;
constexpr uint32_t PMS_SCULPT_RESET = 0x04;
constexpr uint32_t PMS_SCULPT_IMAGE_UV = 0x08;
constexpr uint32_t PMS_STAMP_MAX = 0x10;
constexpr uint32_t PMS_STAMP_MIN = 0x20;
constexpr uint32_t PMS_STAMP_ADD = 0x40;
constexpr uint32_t PMS_STAMP_SUB = 0x80;
constexpr uint32_t PMS_STAMP_SET = 0x100;
constexpr uint32_t PMS_STAMP_MODES = 0x1F0;

// One brush step as the levels see it. The centre and radius are in
// level-0 cells of the whole terrain. A circular brush may carry a 32-bit
// image (its alpha weights the brush); a square stamp brush carries 16-bit
// heights, optionally read from the tile of a 4 x 4 atlas at tileX, tileY.
struct PmsBrush
{
    float centreX = 0.0f, centreZ = 0.0f;
    Vector3 direction{0.0f, 1.0f, 0.0f};
    float radius = 0.0f;
    float strength = 0.0f;
    uint32_t flags = PMS_SCULPT_PLAIN;
    const uint32_t* texels = nullptr;
    const uint16_t* heights = nullptr;
    uint32_t width = 0, height = 0;
    bool tiled = false;
    int32_t tileX = 0, tileY = 0;
};

// A height stamp placed by the stamp tool: heights read from the source
// rectangle of a 16-bit image; with material colours of the same size, the
// stamp index layer layerId takes the texture of each vertex's material.
struct PmsStampBrush
{
    float centreX = 0.0f, centreZ = 0.0f;
    Vector3 direction{0.0f, 1.0f, 0.0f};
    float radius = 0.0f;
    float strength = 0.0f;
    float base = 0.5f;
    uint32_t flags = PMS_STAMP_SET;
    const uint16_t* heights = nullptr;
    uint32_t width = 0, height = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    const uint32_t* materialColours = nullptr;
    int32_t stampIndex = -1;
    int32_t layerId = 0;
};

constexpr uint32_t PMS_CELL_MASKED = 0x7FFF0000u;
constexpr uint32_t PMS_CELL_OPEN = 0x7F00FF00u;
constexpr uint8_t PMS_NO_STAMP = 255;

struct PaintSnapshot
{
    CString name;
    std::vector<uint8_t> values;
};

struct StampIndexLayer
{
    int32_t id = 0;
    std::vector<uint8_t> values; // 255: no override
};

struct PmsCellInfo
{
    uint8_t masked = 0;
    Vector3 centre;
    uint8_t paint = 0;
};

class ZPPmsBlockSubdivision
{
public:
    ZPPmsBlockSubdivision(ZPProgressiveMesh* owner, uint32_t blockIndex);
    virtual ~ZPPmsBlockSubdivision();
    ZPPmsBlockSubdivision(const ZPPmsBlockSubdivision&) = delete;
    ZPPmsBlockSubdivision& operator=(const ZPPmsBlockSubdivision&) = delete;

    bool Init(uint32_t cellsX, uint32_t cellsZ, float cellSize, const Vector3& origin);
    bool SubdivideFrom(const ZPPmsBlockSubdivision* parent);
    bool PropagateFrom(const ZPPmsBlockSubdivision* parent);
    bool RelaxUVs();
    bool StitchNormalsX(ZPPmsBlockSubdivision* neighbour);
    bool StitchNormalsZ(ZPPmsBlockSubdivision* neighbour);
    uint8_t GetEffectivePaint(uint32_t vertex) const;
    void FillPaint(uint8_t value);
    bool GetCellInfo(float x, float z, PmsCellInfo& out) const;
    void ClassifyCellsBySlope(float threshold);
    void SaveSnapshot(const char* snapshotName);
    PaintSnapshot* FindSnapshot(const char* snapshotName);
    void RemoveSnapshot(PaintSnapshot* record);
    bool AddStampLayer(int32_t id);
    StampIndexLayer* FindStampLayer(int32_t id);
    void Clear();

    // Brushes (every call reports whether this level changed). Sculpt is the
    // level-0 brush; SculptRefined the brush of a finer level, which first
    // takes the even grid points from its parent.
    bool Sculpt(const PmsBrush& brush);
    bool SculptRefined(const PmsBrush& brush, const ZPPmsBlockSubdivision* parent);
    bool StampHeights(const PmsStampBrush& stamp);
    bool PaintCellColour(float centreX, float centreZ, float radius, uint32_t colour);
    bool PaintVertices(float centreX, float centreZ, float radius, uint8_t value,
                       const ZPPmsBlockSubdivision* parent);
    bool ApplySmoothDelta();
    // Imports: heights (mode 2 positions, 1 16-bit values, else the alpha of
    // 32-bit texels) and paint values from mask colours; tx and tz are the
    // terrain's level-0 vertex counts.
    bool ImportHeights(const void* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t tx, uint32_t tz,
                       float scale, int32_t mode);
    bool ImportPaintMap(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t tx, uint32_t tz);
    // Paint values from a map of the terrain's level-0 size (see the owner's
    // ApplyMaterialIndexMap); the stamp mask of the level into a map.
    bool ApplyMaterialMap(const uint8_t* map, uint32_t width, uint32_t height, uint8_t emptyValue, bool useSets,
                          const char* snapshotName);
    void BuildStampMask(uint8_t* map, uint32_t width, uint32_t height) const;
    void CollectBrushPoints(float centreX, float centreZ, float radius, bool square, std::vector<float>& out) const;
    // The grid coordinate of a vertex in this level's cells of the whole
    // terrain.
    float GridX(uint32_t column) const { return float(column) + cellOffsetX * float(factor); }
    float GridZ(uint32_t row) const { return float(row) + cellOffsetZ * float(factor); }

    uint32_t VertexCount() const { return vertsX * vertsZ; }
    uint32_t CellCount() const { return cellsX * cellsZ; }

    ZPProgressiveMesh* owner;
    uint32_t blockIndex;
    uint32_t factor = 1;
    uint32_t cellsX = 0, cellsZ = 0;
    uint32_t vertsX = 0, vertsZ = 0;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector3> smoothDelta;
    Vector3 origin;
    std::vector<float> uvs; // two a vertex
    float cellOffsetX = 0.0f, cellOffsetZ = 0.0f;
    float gridStep = 1.0f;
    float uvScale = 2.0f;
    std::vector<uint8_t> paint;
    std::vector<uint32_t> cellColours;
    uint8_t normalsDirty = 0;
    std::vector<std::unique_ptr<PaintSnapshot>> snapshots;
    std::vector<std::unique_ptr<StampIndexLayer>> stampLayers;

private:
    bool Allocate(uint32_t cx, uint32_t cz);
};
