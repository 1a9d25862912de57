#pragma once
// ZPGoGrass: a field of grass items over the ground, each a camera-facing
// sprite cut from an atlas or an instance of a small model. The editor paints
// items with a circular brush onto an occupancy grid laid over the ground and
// erases them by radius; every item is one line of the scene block. Sprites go
// out in one indexed draw, sorted by camera distance a few bubble passes a
// frame; models are drawn one part at a time per item. The geometry factory
// makes it as type 16.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_GEOMETRY;
class ZP_GRAPHICS;
class GENERAL_TEXTURE;
class ShaderProgram;
class ZPVertexDecl;
class Frustum;

// One grass item: the foot of the item, the sort key (squared camera
// distance), the turn about the vertical axis and the atlas cell.
struct GrassRecord
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float sortKey = 0.0f;
    float angle = 0.0f;
    float column = 0.0f, row = 0.0f;
};
static_assert(sizeof(GrassRecord) == 28);

// One grid point: whether an item stands in the cell it opens, and the
// ground height there (for the grid lines).
struct GrassCell
{
    int32_t occupied = 0;
    float height = 0.0f;
};
static_assert(sizeof(GrassCell) == 8);

// A sprite vertex: the corner offset in the sprite's plane, the item's
// position, the atlas uv.
struct GrassSpriteVertex
{
    float cx, cy, cz;
    float px, py, pz;
    float u, v;
};
static_assert(sizeof(GrassSpriteVertex) == 32);

// The largest grid the field accepts along either axis.
constexpr uint32_t GRASS_GRID_MAX = 4096;

// The uv rectangle of atlas cell (column, row) in an atlas of
// spriteInTexture x spriteInTexture sprites: u0, v0, u1, v1.
void GrassAtlasCell(float column, float row, float spriteInTexture, float out[4]);

// Controls of the grass pages, by id. Field page: the model switch, sorting,
// box and grid drawing, drawing values, atlas and model files, the grid step,
// the grid-corner and ground-pick switches and a state line. Brush page: paint,
// erase, radius and the item counts of one click.
enum GrassPanelId : int32_t
{
    GRASS_ID_MODELS = 9101,
    GRASS_ID_SORTED = 9102,
    GRASS_ID_RENDERBOX = 9103,
    GRASS_ID_RENDERGRID = 9104,
    GRASS_ID_MAXDIST = 9105,
    GRASS_ID_POLYSIZE = 9106,
    GRASS_ID_ATLAS = 9107,
    GRASS_ID_SORTEDLEVEL = 9108,
    GRASS_ID_TEXTURE = 9109,
    GRASS_ID_MODEL = 9110,
    GRASS_ID_GRIDSTEP = 9111,
    GRASS_ID_CORNERS = 9112,
    GRASS_ID_TARGET = 9113,
    GRASS_ID_STATE = 9114,
    GRASS_ID_PAINT = 9120,
    GRASS_ID_ERASE = 9121,
    GRASS_ID_RADIUS = 9122,
    GRASS_ID_BRUSHMIN = 9123,
    GRASS_ID_BRUSHMAX = 9124,
};

class ZPGoGrassBase : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;
    ~ZPGoGrassBase() override = default;
};

class ZPGoGrass : public ZPGoGrassBase
{
public:
    explicit ZPGoGrass(ZP_GEOMETRY* owner);
    ~ZPGoGrass() override;

    // ZPIGObject
    const char* GetClassName() override { return "ZPGoGrass"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    void Process() override;
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    // The items' box; a field without items is drawn for its grid and corner.
    bool IsInFrustum(const Frustum& frustum) override;
    // The sprite buffers live in the default pool: gone with the device,
    // made and filled again after it.
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    bool GetObb(OrientedBox& out) override
    {
        out = m_box;
        return true;
    }
    int32_t GetEditorScrollCount() override { return 6; }
    const char* GetEditorScrollName(int32_t index) override;
    // The field and brush pages (scrollgrass.rs, scrollgrassbrush.rs).
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t event, int32_t window, int32_t id, int32_t value) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();

    // The field's own operations.
    void SetGrassTexture(const char* fileName);
    void SetGrassModel(const char* fileName);
    // The grid from the corners and the step, every cell empty; false (and no
    // grid) for a step of 0 or a grid larger than GRASS_GRID_MAX a side.
    bool CreateGrid();
    void AddRecord(const GrassRecord& record);
    void CreateBuffers();
    void FillVertexBuffer();
    void ReleaseResources();
    void PaintAt(float px, float py, float pz);
    void EraseAt(float px, float py, float pz);
    // One frame's sorting: sort keys from the camera, then sortedLevel bubble
    // passes (nearest first).
    void SortStep(const Vector3& camera);
    // The attempts the last PaintAt made.
    uint32_t GetLastPaintAttempts() const { return m_lastAttempts; }

    // Editor modes, set from outside (the panels, the tool).
    int32_t brushMode = 0;
    bool selectingTarget = false;
    int32_t gridCornerMode = 0;
    ZPUID target;

    // Fields as the scene block names them.
    bool sorted = true;
    uint32_t sortedLevel = 1;
    float maxDist = 25.0f;
    float polySize = 1.0f;
    float spriteInTexture = 2.0f;
    CString grassTex;
    CString grassModel;
    uint32_t grassType = 0;
    float brushRadius = 5.0f;
    uint32_t brushMin = 10;
    uint32_t brushMax = 100;
    bool renderBox = true;
    float gridStep = 0.1f;
    uint32_t gridSizeX = 0, gridSizeZ = 0;
    bool renderGrid = false;
    Vector3 gridMin{0.0f, 0.0f, 0.0f};
    Vector3 gridMax{0.0f, 0.0f, 0.0f};

    const std::vector<GrassRecord>& GetRecords() const { return m_records; }
    bool HasGrid() const { return !m_grid.empty(); }
    // Null outside the grid.
    const GrassCell* GetCell(uint32_t i, uint32_t j) const;
    uint32_t CountOccupied() const;
    const Vector3& GetBoundsMin() const { return m_boundsMin; }
    const Vector3& GetBoundsMax() const { return m_boundsMax; }
    bool HasBuffers() const { return m_vertexBuffer && m_indexBuffer; }
    // The sprite vertices and indices in the buffers (false without them).
    bool ReadBuffers(std::vector<GrassSpriteVertex>& vertices, std::vector<uint32_t>& indices);
    float GetTime() const { return m_time; }
    const int32_t* GetModelMesh() const { return m_modelMesh; }

private:
    void UpdateEditorSelection();
    void EditorModeDone();
    static bool ReadGrassKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    static void WriteGridData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader* writer);
    static bool ReadGridData(ZPIGObject& object, ZP_PARSER& parser);
    void ResetBounds();
    void GrowBounds(const Vector3& p);
    void UpdateBox();
    // The cell of a point, false outside the cells.
    bool CellOf(float x, float z, uint32_t& i, uint32_t& j) const;
    void RenderSprites();
    void RenderModels();
    void RenderDebug();

    ZP_GRAPHICS* m_graphics = nullptr;
    ZP_GEOMETRY* m_owner = nullptr;
    OrientedBox m_box;
    Vector3 m_boundsMin, m_boundsMax;
    float m_time = 0.0f;
    GENERAL_TEXTURE* m_texture = nullptr;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    std::unique_ptr<ZPVertexDecl> m_vertexDecl;
    ShaderProgram* m_spriteShader = nullptr;
    int32_t m_clickAction = -1;
    int32_t m_modelMesh[2] = {-1, 0};
    std::vector<GrassRecord> m_records;
    // gridSizeX rows of gridSizeZ cells.
    std::vector<std::vector<GrassCell>> m_grid;
    uint32_t m_lastAttempts = 0;
    int32_t m_panel = -1;
    bool m_panelBusy = false;
};
