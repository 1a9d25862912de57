#pragma once
// ZPPmsBlock: one block of the sculpted terrain. It owns the editable surface
// of its rectangle as a stack of detail levels (coarsest first), the
// collision mesh of its current level and a short list of texture names. It
// is no scene object: the terrain creates, drives, writes and reads it.

#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "mesh/zp_collision_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZPProgressiveMesh;
class ZPPmsBlockSubdivision;
class ZP_PARSER;

// The terrain's pick record of one vertex.
struct VertexRecord
{
    int32_t block = -1;
    uint32_t vertex = 0;
    float column = 0.0f, row = 0.0f;
    float u = 0.0f, v = 0.0f;
    Vector3 position;
    Vector3 normal;
    uint8_t paint = 0;
};

struct PmsCellRecord
{
    uint32_t column = 0;
    uint32_t row = 0;
};

struct BlockTexture
{
    CString name;
};

class ZPPmsBlock
{
public:
    ZPPmsBlock(ZPProgressiveMesh* owner, uint32_t index);
    virtual ~ZPPmsBlock();
    ZPPmsBlock(const ZPPmsBlock&) = delete;
    ZPPmsBlock& operator=(const ZPPmsBlock&) = delete;

    bool Create(uint32_t cellsX, uint32_t cellsZ, float cellSize, const Vector3& origin);
    void SetCellOffset(float x, float z);
    bool AddLevel();
    // Deletes the finest level when more than one is held.
    bool RemoveLastLevel();
    bool SetActiveLevel(uint32_t level, bool rebuildRender, bool forceNormals);
    void RefreshCollision(uint32_t level);
    // After a brush edited levels 0 to the active one: finer levels are now
    // stale from the active level on.
    void MarkEdited();
    void ReleaseResources();
    void ReleaseMaskBuffers() {}

    // Queries on the active level.
    bool GetVertexPosition(const VertexRecord& record, Vector3& out) const;
    bool GetVertexInfo(float x, float z, VertexRecord& out) const;
    bool GetGridPoint(float x, float z, Vector3& out) const;
    bool GetCellCorner(const PmsCellRecord& cell, int corner, Vector3& position, VertexRecord& out) const;
    bool GetCellInfo(float x, float z, struct PmsCellInfo& out) const;

    void SetBaseTexture(const char* textureName);
    uint8_t FindOrAddTexture(const char* textureName);
    bool SetLightmapTexture(const char* textureName);

    void WriteText(char*& buffer, uint32_t& length);
    void ReadText(ZP_PARSER& parser);

    ZPPmsBlockSubdivision* Level(uint32_t level) const
    {
        return level < levels.size() ? levels[level].get() : nullptr;
    }
    ZPPmsBlockSubdivision* Active() const { return Level(activeLevel); }
    uint32_t LevelCount() const { return uint32_t(levels.size()); }

    ZPProgressiveMesh* owner;
    uint32_t index;
    uint8_t useChecker = 0;
    uint8_t shadowsEnabled = 0;
    uint8_t lightmapEnabled = 0;
    uint8_t showCellMask = 0;
    ZPUID lightmapUid;
    CString lightmapName;
    ZPCollisionObject collision;
    OrientedBox bounds;
    uint32_t activeLevel = 0xFFFFFFFFu;
    std::vector<std::unique_ptr<ZPPmsBlockSubdivision>> levels;
    std::vector<std::unique_ptr<BlockTexture>> textures;
    float cellOffsetX = 0.0f, cellOffsetZ = 0.0f;
    uint32_t cellsX = 0, cellsZ = 0;
    int32_t staleFrom = -1;

private:
    bool ReadLevel(ZP_PARSER& parser, ZPPmsBlockSubdivision& level);
    void CopyCollisionNormals(ZPPmsBlockSubdivision& level);
};
