#pragma once
// The selected land of the map shown two ways: an outline in the world
// (pooled copies of a cell model on every selected cell in view and of a side
// model on each of its sides that borders unselected land or the map's edge)
// and the area object that draws every selected cell as a filled hexagon,
// which the game core renders from above into its minimap.

#include "Headers/zp_igobject.h"
#include "graphics/zp_vertex_decls.h"
#include "hexmap/zp_hexgrid.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <vector>

class Frustum;
class ShaderProgram;
class WorldGrid;
class ZP_GEOMETRY;
struct ZPHexCell;

// Settings: the scene files of the two models, the pool made at once, the
// height of the visibility boxes and the minimap colour (ARGB).
extern CString WorldGridCell;
extern CString WorldGridSide;
extern int32_t CreateGridCells;
extern float WorldGridCellHeight;
extern int32_t MinimapSelectedAreaColor;

constexpr uint32_t WORLDGRID_GROUPS = 81;
// An entry holds a cell as cell x 4 + 1, or an instance as index x 4; bit 1
// marks the last entry of a group whatever the entry holds.
constexpr uint32_t WORLDGRID_ENTRY_CELL = 0x1;
constexpr uint32_t WORLDGRID_ENTRY_LAST = 0x2;

// The cells of one terrain block: their box and their first entry (-1: none).
struct WorldGridGroup
{
    Vector3 centre;
    Vector3 halfExtents;
    int32_t firstEntry = -1;
};

// One pooled copy set: the cell it shows, its entry, the kept flag of the
// current update, the shown mask (bit 0 the cell object, bit i + 1 side i)
// and its seven scene objects.
struct WorldGridInstance
{
    int32_t cell = -1;
    int32_t entry = -1;
    uint8_t kept = 0;
    uint32_t shownMask = 0;
    ZPUID cellObject;
    ZPUID sideObjects[6];
};

// The minimap render object (kind 54), kept by the grid and never placed in
// the scene.
class WorldGridAreaObject : public ZPIGObject
{
public:
    explicit WorldGridAreaObject(WorldGrid& owner);
    const char* GetClassName() override { return "WorldGridAreaObject"; }
    void Render() override;

    // The selected cells the last render drew.
    uint32_t lastDrawnCells = 0;

private:
    WorldGrid& m_grid;
};

class WorldGrid
{
public:
    // Sources, the first pool, the frame hook with the geometry service,
    // the minimap's device objects and the area object.
    explicit WorldGrid(ZP_GEOMETRY* geometry);
    ~WorldGrid();
    WorldGrid(const WorldGrid&) = delete;
    WorldGrid& operator=(const WorldGrid&) = delete;

    // Groups and entries for a map of width x height cells of size s.
    void Build(uint32_t width, uint32_t height, float size, const CDynamicArray<ZPHexCell>& cells);
    // A selection of the wrong size is emptied and hides every instance.
    void SetSelection(const HexBitSet& bits);
    // The frame's update with the camera's view, or with the given view.
    void Update();
    void Update(const Frustum& frustum);
    ZPUID CreateSource(const CString& setting, const char* name);
    // Appends a new instance to the pool; its index.
    uint32_t CreateInstance();
    void AssignInstance(uint32_t entry, uint32_t instance);
    void UpdateInstance(bool show, uint32_t instance);
    void ComputeGroupBox(uint32_t group);
    void GetCellBox(uint32_t cell, Vector3& centre, Vector3& halfExtents) const;
    // The cell an entry holds or shows (HEX_NO_CELL for a stale instance).
    uint32_t EntryCell(uint32_t entry) const;
    // The grid centre of a cell (height 0).
    Vector3 CellCentre(uint32_t cell) const;
    bool IsSelected(uint32_t cell) const { return selection.Test(cell); }
    // The map's lighting switches: off hides every instance and stops the
    // updates, on lets them run again.
    void Disable();
    void Enable() { enabled = 1; }
    // The area object's id with the geometry service (null without one).
    const ZPUID& GetAreaId() const { return areaId; }
    WorldGridAreaObject* GetAreaObject() const { return area.get(); }

    // Metrics copied from the map.
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t cellCount = 1;
    float size = 0.0f;
    float columnStep = 0.0f;
    float rowStep = 0.0f;
    float halfRowStep = 0.0f;
    WorldGridGroup groups[WORLDGRID_GROUPS];
    CDynamicArray<uint32_t> entries;
    HexBitSet selection;
    std::vector<WorldGridInstance> instances;
    ZPUID cellSource;
    ZPUID sideSource;
    ShaderProgram* vertexShader = nullptr;
    ShaderProgram* pixelShader = nullptr;
    int32_t technique = -1;
    ZPVertexDecl declaration;
    uint8_t enabled = 1;

private:
    class FrameHook;
    ZP_GEOMETRY* m_geometry = nullptr;
    std::unique_ptr<FrameHook> m_frameHook;
    std::unique_ptr<WorldGridAreaObject> area;
    ZPUID areaId;
    // The needed entries of the current update (kept to spare allocations).
    std::vector<uint32_t> m_needed;
};
