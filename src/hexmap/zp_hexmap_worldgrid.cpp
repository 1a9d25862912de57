// The world grid: block groups of entries over the map's cells, the pool of
// model copies that outline the selected cells in view, and the minimap's
// filled hexagons of the selection.

#include "hexmap/zp_hexmap_worldgrid.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_reference.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "scene/zp_scene.h"
#include "script/zp_global_variables.h"

#include <algorithm>
#include <cfloat>

// Outlines a set of selected hexagonal cells in the scene with a reused pool of model copies, and
// draws the same selection flat for the minimap. Build packs the cells into one entry array
// ordered by block. SetSelection stores the bits, and the next Update finds the selected cells in
// view and gives them to instances through AssignInstance and UpdateInstance. An entry and its
// instance point at each other, so both must change together. Render reads the selection directly
// and uses neither entries nor instances.
CString WorldGridCell;
CString WorldGridSide;
// Read once, when a grid is constructed; each instance is seven scene objects, so 350 means 2450
// copies.
int32_t CreateGridCells = 350;
// Build puts this value into the group boxes, while cell boxes read it on each query, so a later
// change reaches the group boxes only with the next Build.
float WorldGridCellHeight = 1.0f;
int32_t MinimapSelectedAreaColor = int32_t(0x80F0FFF0u);

ZP_SETTING(WorldGridCell);
ZP_SETTING(WorldGridSide);
ZP_SETTING(CreateGridCells);
ZP_SETTING(WorldGridCellHeight);
ZP_SETTING(MinimapSelectedAreaColor);

namespace {

constexpr uint32_t kHiddenFlag = 0x1000000u;
constexpr uint32_t kNotSavedFlag = 0x400000u;
constexpr uint32_t kAreaKind = 54;
// Minus pi/3, a sixth of a turn.
constexpr float kSideTurn = -1.0471976f;
constexpr const char* kTechnique = "SelectedAreaToMinimap";

// One stream, one element: the (x, z) of a corner as texture coordinate 0.
const D3DVERTEXELEMENT9 kGridElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// The corner offsets (a, b) of a hexagon in half steps, in fan order.
constexpr float kCorners[6][2] = {{2, 0}, {1, 1}, {-1, 1}, {-2, 0}, {-1, -1}, {1, -1}};

void DeleteSceneObject(ZPUID& id)
{
    if (g_scene && ZPIGObject::FromUid(id))
        g_scene->DeleteObject(id);
    id = ZPUID();
}

void ShowObject(const ZPUID& id, bool show)
{
    if (ZPIGObject* object = ZPIGObject::FromUid(id))
    {
        if (show)
            object->ClearFlags(kHiddenFlag, true);
        else
            object->SetFlags(kHiddenFlag, true);
    }
}

void ReleaseGridProgram(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

} // namespace

// Runs the grid's update every frame from the geometry service.
class WorldGrid::FrameHook : public ZPIGObject
{
public:
    explicit FrameHook(WorldGrid& owner) : m_grid(owner) {}
    void Process() override { m_grid.Update(); }

private:
    WorldGrid& m_grid;
};

WorldGridAreaObject::WorldGridAreaObject(WorldGrid& owner) : m_grid(owner)
{
    uid.kind = kAreaKind;
    name = "World Grid Area";
}

WorldGrid::WorldGrid(ZP_GEOMETRY* geometry) : m_geometry(geometry)
{
    // The sources come first, because CreateInstance copies them.
    cellSource = CreateSource(WorldGridCell, "Cell Source");
    sideSource = CreateSource(WorldGridSide, "Side Source");
    const uint32_t pool = CreateGridCells > 0 ? uint32_t(CreateGridCells) : 0u;
    instances.reserve(pool);
    for (uint32_t i = 0; i < pool; ++i)
        CreateInstance();
    m_frameHook = std::make_unique<FrameHook>(*this);
    // The service gets a raw pointer, so the destructor has to unregister the hook before freeing
    // it.
    if (m_geometry)
        m_geometry->AddUpdateHook(m_frameHook.get());
    if (g_graphics && g_graphics->GetDevice())
    {
        declaration.Create(kGridElements);
        technique = g_graphics->FindTechnique(kTechnique);
        vertexShader = g_graphics->LoadVertexShader("System\\Shaders\\SelectedAreaToMinimapVS.fx", "");
        pixelShader = g_graphics->LoadPixelShader("System\\Shaders\\SelectedAreaToMinimapPS.fx", "");
    }
    area = std::make_unique<WorldGridAreaObject>(*this);
    if (m_geometry && !m_geometry->CreateObjectByType(areaId, int32_t(kAreaKind), "World Grid Area", area.get()))
        areaId = ZPUID();
}

WorldGrid::~WorldGrid()
{
    if (m_geometry)
        m_geometry->RemoveUpdateHook(m_frameHook.get());
    m_frameHook.reset();
    // The copies go with their records, so none stays hidden in the scene.
    for (WorldGridInstance& instance : instances)
    {
        DeleteSceneObject(instance.cellObject);
        for (ZPUID& side : instance.sideObjects)
            DeleteSceneObject(side);
    }
    instances.clear();
    DeleteSceneObject(cellSource);
    DeleteSceneObject(sideSource);
    ReleaseGridProgram(vertexShader);
    ReleaseGridProgram(pixelShader);
    // The registration is removed while the area object still exists, since the service was given
    // its raw pointer.
    if (m_geometry && ZPIGObject::FromUid(areaId))
        m_geometry->DeleteObject(areaId);
    area.reset();
    declaration.Release();
}

ZPUID WorldGrid::CreateSource(const CString& setting, const char* sourceName)
{
    if (!g_scene)
        return ZPUID();
    ZPUID source;
    const CString objectName = CString("World Grid ") + sourceName;
    g_scene->CreateObject("ZPGoRefSource", source, objectName.GetText());
    auto* ref = dynamic_cast<ZPGoRefSource*>(ZPIGObject::FromUid(source));
    if (!ref)
    {
        DeleteSceneObject(source);
        return ZPUID();
    }
    // An empty setting still yields a source, just one with no model file loaded for it.
    if (!setting.IsEmpty())
    {
        ZPUID group;
        g_scene->CreateObject("ZPGroup", group, setting.GetText());
        if (ZPIGObject::FromUid(group))
        {
            g_scene->LoadIntoGroup(setting.GetText(), group, true);
            g_scene->AttachObject(source, group);
        }
    }
    ref->Spawn();
    ref->SetFlags(kNotSavedFlag, true);
    ref->SetInReflectionSet(false, true);
    return source;
}

// The objects start hidden to agree with a shownMask of 0, because UpdateInstance touches only
// objects whose bit changes. Without a scene the record is still added, with null ids.
uint32_t WorldGrid::CreateInstance()
{
    WorldGridInstance instance;
    if (g_scene)
    {
        instance.cellObject = g_scene->CreateReferenceCopy(cellSource, "");
        ShowObject(instance.cellObject, false);
        for (uint32_t i = 0; i < 6; ++i)
        {
            instance.sideObjects[i] = g_scene->CreateReferenceCopy(sideSource, "");
            ShowObject(instance.sideObjects[i], false);
            // The turn is set once here, since AssignInstance changes positions only. Side 2, for
            // example, is turned by about -2.094 radians.
            if (ZPIGObject* side = ZPIGObject::FromUid(instance.sideObjects[i]))
                side->SetRotation(Vector3(0.0f, float(i) * kSideTurn, 0.0f));
        }
    }
    instances.push_back(instance);
    return uint32_t(instances.size() - 1);
}

// The shift drops both flag bits. Entry 23 is cell 5 ending a group (5 x 4 + 1 + 2); entry 14 is
// instance 3 ending a group, whose cell is looked up.
uint32_t WorldGrid::EntryCell(uint32_t entry) const
{
    if (entry & WORLDGRID_ENTRY_CELL)
        return entry >> 2;
    const uint32_t n = entry >> 2;
    return n < instances.size() && instances[n].cell >= 0 ? uint32_t(instances[n].cell) : HEX_NO_CELL;
}

// Odd columns are shifted by half a row. With width 10, cell 13 is column 3, row 1: x is 4.5 sizes
// and z is 1.732 + 0.866 = 2.598 sizes.
Vector3 WorldGrid::CellCentre(uint32_t cell) const
{
    const uint32_t column = cell % width;
    const uint32_t row = cell / width;
    return Vector3(float(column) * columnStep, 0.0f,
                   float(row) * rowStep + ((column & 1u) ? halfRowStep : 0.0f));
}

void WorldGrid::Build(uint32_t w, uint32_t h, float s, const CDynamicArray<ZPHexCell>& cells)
{
    width = w > 0 ? w : 1;
    height = h > 0 ? h : 1;
    cellCount = w * h;
    size = s;
    columnStep = 1.5f * s;
    rowStep = 2.0f * 0.8660254f * s;
    halfRowStep = 0.8660254f * s;
    // The old entries are gone: no instance shows one of them any more.
    for (WorldGridInstance& instance : instances)
        instance.entry = -1;
    // Sorting by block keeps each group's entries contiguous. A cell whose block is 81 or more
    // gets no entry and so no outline, though Render still draws it.
    std::vector<uint32_t> byGroup[WORLDGRID_GROUPS];
    const uint32_t known = std::min(cellCount, cells.GetCount());
    for (uint32_t i = 0; i < known; ++i)
        if (cells[i].block < WORLDGRID_GROUPS)
            byGroup[cells[i].block].push_back(i);
    entries.RemoveAll();
    for (uint32_t g = 0; g < WORLDGRID_GROUPS; ++g)
    {
        groups[g] = WorldGridGroup();
        if (byGroup[g].empty())
            continue;
        groups[g].firstEntry = int32_t(entries.GetCount());
        for (uint32_t cell : byGroup[g])
            entries.Add(cell * 4u + WORLDGRID_ENTRY_CELL);
        // The flag ends the walk over a group, since only its first entry is stored. Cells 4, 5
        // and 6 become 17, 21 and 27.
        entries[entries.GetCount() - 1] |= WORLDGRID_ENTRY_LAST;
        ComputeGroupBox(g);
    }
    // The old bits are checked against the new cell count: going from 10 x 10 to 20 x 5 cells
    // keeps them, going to 12 x 10 empties them.
    const HexBitSet own = selection;
    SetSelection(own);
}

void WorldGrid::ComputeGroupBox(uint32_t group)
{
    if (group >= WORLDGRID_GROUPS || groups[group].firstEntry < 0)
        return;
    Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector3 hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t e = uint32_t(groups[group].firstEntry); e < entries.GetCount(); ++e)
    {
        const uint32_t entry = entries[e];
        const Vector3 c = CellCentre(EntryCell(entry));
        lo = Vector3(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = Vector3(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
        if (entry & WORLDGRID_ENTRY_LAST)
            break;
    }
    // So far the box spans cell centres only, so it grows by half a hexagon on each side and by
    // the cell height upwards.
    lo = Vector3(lo.x - size, lo.y, lo.z - halfRowStep);
    hi = Vector3(hi.x + size, hi.y + WorldGridCellHeight, hi.z + halfRowStep);
    groups[group].centre = (lo + hi) * 0.5f;
    groups[group].halfExtents = (hi - lo) * 0.5f;
}

void WorldGrid::GetCellBox(uint32_t cell, Vector3& centre, Vector3& halfExtents) const
{
    const Vector3 c = CellCentre(cell);
    centre = Vector3(c.x, WorldGridCellHeight * 0.5f, c.z);
    halfExtents = Vector3(size, WorldGridCellHeight * 0.5f, halfRowStep);
}

void WorldGrid::SetSelection(const HexBitSet& bits)
{
    selection = bits;
    // When the size fits, the next Update picks up the new bits. On a mismatch the instances are
    // hidden at once, because Update returns early on an empty selection.
    if (selection.GetSize() == cellCount)
        return;
    selection = HexBitSet();
    for (uint32_t n = 0; n < instances.size(); ++n)
        UpdateInstance(false, n);
}

void WorldGrid::Disable()
{
    if (!enabled)
        return;
    // Update does nothing while disabled, so the hiding has to happen here. The instances keep
    // their entries, and Update can show them again in place after Enable.
    enabled = 0;
    for (uint32_t n = 0; n < instances.size(); ++n)
        UpdateInstance(false, n);
}

void WorldGrid::Update()
{
    if (g_graphics)
        Update(g_graphics->GetFrustum());
}

namespace {

bool GridBoxInView(const Frustum& frustum, const Vector3& centre, const Vector3& halfExtents)
{
    OrientedBox box;
    box.SetMinMax(centre - halfExtents, centre + halfExtents);
    return frustum.TestBox(box, false);
}

} // namespace

// The first pass marks instances that already show a wanted cell as kept and notes the other
// wanted cells in m_needed. Only then are free instances reassigned, so none still wanted is
// taken. With three instances, one kept, and four cells needed, two are reassigned and two more
// created.
void WorldGrid::Update(const Frustum& frustum)
{
    if (!enabled || selection.GetSize() == 0)
        return;
    m_needed.clear();
    for (const WorldGridGroup& group : groups)
    {
        if (group.firstEntry < 0 || !GridBoxInView(frustum, group.centre, group.halfExtents))
            continue;
        for (uint32_t e = uint32_t(group.firstEntry); e < entries.GetCount(); ++e)
        {
            const uint32_t entry = entries[e];
            const bool holdsCell = (entry & WORLDGRID_ENTRY_CELL) != 0;
            const uint32_t cell = EntryCell(entry);
            Vector3 centre, half;
            GetCellBox(cell, centre, half);
            if (cell < cellCount && selection.Test(cell) && GridBoxInView(frustum, centre, half))
            {
                if (holdsCell)
                    m_needed.push_back(e);
                else
                    instances[entry >> 2].kept = 1;
            }
            if (entry & WORLDGRID_ENTRY_LAST)
                break;
        }
    }
    for (uint32_t n = 0; n < instances.size(); ++n)
    {
        if (instances[n].kept)
        {
            // A kept instance is refreshed too: its neighbours may have been selected or
            // deselected since, which changes the sides to show.
            UpdateInstance(true, n);
            instances[n].kept = 0;
        }
        else if (m_needed.empty())
            UpdateInstance(false, n);
        else
        {
            AssignInstance(m_needed.back(), n);
            m_needed.pop_back();
        }
    }
    while (!m_needed.empty())
    {
        const uint32_t n = CreateInstance();
        AssignInstance(m_needed.back(), n);
        m_needed.pop_back();
    }
}

// Moves instance n to the cell held by entry e; an entry that already belongs to an instance is
// left alone.
void WorldGrid::AssignInstance(uint32_t e, uint32_t n)
{
    if (n >= instances.size() || e >= entries.GetCount() || !(entries[e] & WORLDGRID_ENTRY_CELL))
        return;
    WorldGridInstance& instance = instances[n];
    if (instance.entry >= 0 && uint32_t(instance.entry) < entries.GetCount())
    {
        // The entry left behind gets its cell back, or later updates would take that cell as still
        // shown. If instance 3 showed cell 5 in a last entry, 14 becomes 23.
        uint32_t& old = entries[uint32_t(instance.entry)];
        old = uint32_t(instance.cell) * 4u + WORLDGRID_ENTRY_CELL + (old & WORLDGRID_ENTRY_LAST);
    }
    instance.entry = int32_t(e);
    instance.cell = int32_t(entries[e] >> 2);
    // The end flag belongs to the position and must survive, or a walk would run on into the next
    // group. The cell is read first because this overwrites it.
    entries[e] = n * 4u + (entries[e] & WORLDGRID_ENTRY_LAST);
    const Vector3 at = CellCentre(uint32_t(instance.cell));
    if (ZPIGObject* object = ZPIGObject::FromUid(instance.cellObject))
        object->SetPosition(at);
    for (const ZPUID& side : instance.sideObjects)
        if (ZPIGObject* object = ZPIGObject::FromUid(side))
            object->SetPosition(at);
    UpdateInstance(true, n);
}

// Switches only the objects whose wanted state differs from shownMask. With every neighbour
// selected except number 2, the mask is 1 + 8 = 9; once that one is selected too, it becomes 1,
// the difference is 8, and only side 2 is hidden.
void WorldGrid::UpdateInstance(bool show, uint32_t n)
{
    if (n >= instances.size())
        return;
    WorldGridInstance& instance = instances[n];
    uint32_t mask = 0;
    if (show && instance.cell >= 0 && uint32_t(instance.cell) < cellCount)
    {
        mask = 1;
        HexGrid grid;
        grid.width = width;
        grid.height = height;
        grid.cellCount = cellCount;
        const uint32_t cell = uint32_t(instance.cell);
        for (uint32_t i = 0; i < 6; ++i)
        {
            const uint32_t neighbour = HexNeighbourCell(grid, cell % width, cell / width, i);
            if (neighbour == HEX_NO_CELL || !selection.Test(neighbour))
                mask |= 1u << (i + 1);
        }
    }
    const uint32_t changed = mask ^ instance.shownMask;
    if (changed & 1u)
        ShowObject(instance.cellObject, (mask & 1u) != 0);
    for (uint32_t i = 0; i < 6; ++i)
        if (changed & (1u << (i + 1)))
            ShowObject(instance.sideObjects[i], (mask & (1u << (i + 1))) != 0);
    instance.shownMask = mask;
}

void WorldGridAreaObject::Render()
{
    lastDrawnCells = 0;
    WorldGrid& grid = m_grid;
    std::vector<float> vertices;
    std::vector<uint32_t> indexes;
    for (uint32_t c = 0; c < grid.cellCount; ++c)
    {
        if (!grid.selection.Test(c))
            continue;
        const uint32_t u = c % grid.width;
        const uint32_t v = c / grid.width;
        const uint32_t first = uint32_t(vertices.size() / 2);
        for (const auto& corner : kCorners)
        {
            // The factors count half steps, which matches CellCentre. For column 1, row 0 and size
            // 1, the corner (2, 0) lands at x = 2.5, z = 0.866.
            vertices.push_back((3.0f * float(u) + corner[0]) * grid.size * 0.5f);
            vertices.push_back((2.0f * float(v) + float(u % 2u) + corner[1]) * grid.halfRowStep);
        }
        // Four triangles fan out from the first corner, giving 12 indexes per cell; the cell count
        // below relies on that.
        for (uint32_t t = 1; t < 5; ++t)
        {
            indexes.push_back(first);
            indexes.push_back(first + t);
            indexes.push_back(first + t + 1);
        }
    }
    const uint32_t count = uint32_t(indexes.size() / 12);
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (count == 0 || !device)
        return;
    // Without its shaders the pass would draw with whatever is set; it draws
    // nothing instead.
    if (!grid.vertexShader || !grid.pixelShader || !grid.declaration.GetDeclaration())
        return;
    Matrix4 viewProjection = MatrixMultiply(g_graphics->GetViewMatrix(), g_graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    device->SetVertexShaderConstantF(9, viewProjection.m, 4);
    const uint32_t argb = uint32_t(MinimapSelectedAreaColor);
    // The packed ARGB value is spread out in red, green, blue, alpha order. The default 0x80F0FFF0
    // gives about 0.94, 1.0, 0.94 and 0.50.
    const float colour[4] = {float((argb >> 16) & 0xFFu) / 255.0f, float((argb >> 8) & 0xFFu) / 255.0f,
                             float(argb & 0xFFu) / 255.0f, float(argb >> 24) / 255.0f};
    device->SetVertexShaderConstantF(91, colour, 1);
    grid.declaration.Apply();
    g_graphics->SetVertexShader(grid.vertexShader);
    g_graphics->SetPixelShader(grid.pixelShader);
    g_graphics->BeginTechnique(kTechnique, grid.technique);
    g_graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(vertices.size() / 2), count * 4u,
                                       indexes.data(), true, vertices.data(), 8);
    g_graphics->EndTechnique(kTechnique, grid.technique);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    lastDrawnCells = count;
}

// --- The map's side ---

void ZPHexmap::SetMinimapSelection(const HexBitSet& bits)
{
    // The grid is made at the first selection. Build has to run before SetSelection, because a new
    // grid has a cellCount of 1 and would empty a selection of another size.
    if (!worldGrid)
    {
        worldGrid = std::make_unique<WorldGrid>(owner ? owner : g_geometry);
        worldGrid->Build(width, height, hexSize, cells);
    }
    worldGrid->SetSelection(bits);
}

WorldGridAreaObject* ZPHexmap::GetMinimapSelectionValue() const
{
    return worldGrid ? worldGrid->GetAreaObject() : nullptr;
}

void ZPHexmap::SetLightingMode(int32_t value)
{
    // The value is not looked at: any call hides the outline until UpdateLighting is called.
    if (worldGrid)
        worldGrid->Disable();
    ZPIGObject::SetLightingMode(value);
}

void ZPHexmap::UpdateLighting(int32_t value)
{
    if (worldGrid)
        worldGrid->Enable();
    ZPIGObject::UpdateLighting(value);
}
