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
