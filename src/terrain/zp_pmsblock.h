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
class GENERAL_TEXTURE;
struct PmsBrush;
struct PmsStampBrush;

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

// The block vertex: position, normal, colour (A8R8G8B8), texture coordinate.
struct PmsBlockVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(PmsBlockVertex) == 36, "the block vertex is 36 bytes");

struct PmsBatch
{
    std::vector<uint8_t> layers; // ascending paint values, 1 to 4
    std::vector<uint32_t> cells;
    std::vector<PmsBlockVertex> vertices; // 4 a cell, in quad order
    std::vector<uint32_t> indexes;        // 6 a cell
    uint32_t vertexCount = 0, triangleCount = 0;
    CString pixelShader;
    class ShaderProgram* program = nullptr; // loaded on first draw
    PmsBatch() = default;
    PmsBatch(const PmsBatch&) = delete;
    PmsBatch& operator=(const PmsBatch&) = delete;
    ~PmsBatch();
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

    // Draw batches: the cells of the active level grouped by the set of
    // paint values at their corners (at most four layers a batch), with
    // their vertex data; the cell-mask overlay likewise.
    void RebuildBatches();
    static uint32_t SortLayerSet(const uint8_t in[4], uint8_t out[4]);
    int32_t FindOrCreateBatch(const uint8_t layers[4], bool create);
    int32_t BatchForCell(uint32_t cell, bool create);
    bool BuildBatchGeometry(PmsBatch& batch);
    void BuildAllBatchGeometry();
    void RefillBatchVertices();
    void LoadBatchPixelShader(PmsBatch& batch);
    void ReloadBatchShaders();
    bool BuildMaskGeometry();
    bool FillMaskVertices();
    // Draws the active level's batches (and the cell mask when shown);
    // false without a device or outside the view.
    bool Render();

    // Queries on the active level.
    bool GetVertexPosition(const VertexRecord& record, Vector3& out) const;
    bool GetVertexInfo(float x, float z, VertexRecord& out) const;
    bool GetGridPoint(float x, float z, Vector3& out) const;
    bool GetCellCorner(const PmsCellRecord& cell, int corner, Vector3& position, VertexRecord& out) const;
    bool GetCellInfo(float x, float z, struct PmsCellInfo& out) const;

    void SetBaseTexture(const char* textureName);
    uint8_t FindOrAddTexture(const char* textureName);
    bool SetLightmapTexture(const char* textureName);

    // Brushes on every level from 0 to the active one (see the level
    // operations); true when any level changed.
    bool ApplySculptBrush(const PmsBrush& brush, bool refreshVertices);
    bool ApplyStamp(const PmsStampBrush& stamp, bool refreshVertices);
    bool PaintCells(float centreX, float centreZ, float radius, uint32_t colour);
    bool PaintVertices(float centreX, float centreZ, float radius, uint8_t value, bool deferRebuild);

    void WriteText(char*& buffer, uint32_t& length);
    void ReadText(ZP_PARSER& parser);

    // Lightmap image in memory (texels A8R8G8B8, row-major) and the texture
    // it is uploaded into.
    bool AllocLightmapBuffer(uint32_t width, uint32_t height);
    void ReleaseLightmapBuffer();
    // Copies the image into the texture; false unless both exist with one size.
    bool UploadLightmap();
    // Takes a texture the block now owns (the old one is released).
    void SetLightmapTextureObject(GENERAL_TEXTURE* texture);
    // The green channel of every cell tile holding a paint edge becomes the
    // weight of the second layer of the cell (jittered).
    void BakeLayerBlend();
    // Copies the intersection of the destination rectangle (terrain
    // lightmap texels, inclusive) from the source rectangle of the image
    // (mode 0) or writes white (mode 1); false when the block has no image
    // or the rectangles miss it.
    bool StampLightmap(const uint32_t* image, uint32_t imageWidth, uint32_t imageHeight, uint32_t mode,
                       const int32_t destRect[4], const int32_t sourceRect[4]);
    // Heights from a source (see ZPProgressiveMesh::ImportHeights) on every
    // level; true when any level changed.
    bool ImportHeights(const void* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t tx, uint32_t tz,
                       float scale, int32_t mode);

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
    std::vector<uint32_t> lightmapPixels;
    uint32_t lightmapWidth = 0, lightmapHeight = 0;
    GENERAL_TEXTURE* lightmapTexture = nullptr;
    ZPUID lightmapUid;
    CString lightmapName;
    ZPCollisionObject collision;
    OrientedBox bounds;
    uint32_t activeLevel = 0xFFFFFFFFu;
    std::vector<std::unique_ptr<ZPPmsBlockSubdivision>> levels;
    std::vector<std::unique_ptr<BlockTexture>> textures;
    std::vector<std::unique_ptr<PmsBatch>> batches;
    std::vector<PmsBlockVertex> maskVertices;
    std::vector<uint32_t> maskIndexes;
    float cellOffsetX = 0.0f, cellOffsetZ = 0.0f;
    uint32_t cellsX = 0, cellsZ = 0;
    int32_t staleFrom = -1;

private:
    // After levels 0 to `last` changed: finer levels go stale, the active
    // level's collision and normals follow the new surface.
    void FinishBrush(int32_t last);
    bool ReadLevel(ZP_PARSER& parser, ZPPmsBlockSubdivision& level);
    void CopyCollisionNormals(ZPPmsBlockSubdivision& level);
};
