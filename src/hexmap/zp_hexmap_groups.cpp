/*
 * Turns the cells of a hex map into instanced draw batches, one group per block. Cell objects go
 * through AddCellObjectInstances and ground meshes through BuildMeshPaintSetBlock; both end in
 * AddObjectInstance, which finds or creates the matching batch. A group's owner must be set before
 * instances are added, because meshes are resolved through it, and bounds are worked out after the
 * instances are in place. The last two functions are separate from drawing: they project height
 * points onto the grid and keep the tallest per cell.
 */
#include "hexmap/zp_hexmap_groups.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh.h"
#include "kernel/zp_attr.h"

#include <algorithm>
#include <cstdio>

namespace {

// Tests presence only, so an attribute set to 0 still counts; callers that care about the value
// read it as well.
bool HasGroupAttribute(ZP_ATTRIBUTES& a, const char* name)
{
    return a.Find(name) >= 0;
}

// The mesh part behind a uid, or null.
ZPMeshResource* ResolveModel(ZP_GEOMETRY* owner, const int32_t uid[2])
{
    if (!owner || uid[0] < 0)
        return nullptr;
    int32_t ref[2] = {uid[0], uid[1]};
    return owner->GetMeshResource(ref);
}

// Works on a copy of the model's box, so placing one instance does not disturb the mesh resource
// that other instances share.
OrientedBox PlacedBox(const ZPMeshResource& model, const Matrix4& matrix)
{
    OrientedBox box = model.box;
    box.SetTransform(matrix);
    return box;
}

// Row 3 holds the translation, which is why the lift in AddCellObjectInstances adds to element (3,
// 1) to move an object up.
Matrix4 CellMatrix(const ZPHexCell& c, uint32_t direction)
{
    Matrix4 m = HexDirectionMatrix(direction);
    m.SetRow(3, Vector3(c.center[0], c.center[1], c.center[2]));
    return m;
}

const ZPHexPaintSet& PaintSetOf(const ZPHexmap& map, const ZPHexCell& c)
{
    // Static because a reference is returned: a cell with an out-of-range paint set gets this
    // default set, which outlives the call.
    static const ZPHexPaintSet none;
    return c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT ? map.config.paintSets[c.paintSet] : none;
}

} // namespace

// Order matters for the shadow bits: the global setting seeds them, then an explicit attribute
// overrides it either way. With ForceSelfShadows on, shadow_caster 0 and two textures, the word
// goes 0x6, then 0x4, then 0xC with the lightmap bit.
uint32_t HexRenderFlags(ZP_ATTRIBUTES& a, int32_t textureCount)
{
    uint32_t flags = g_hexmapSettings.ForceSelfShadows != 0 ? HEXRENDER_SHADOW_CASTER | HEXRENDER_SHADOW_RECEIVER : 0u;
    if (HasGroupAttribute(a, "alpha"))
        flags |= HEXRENDER_ALPHA;
    if (HasGroupAttribute(a, "shadow_caster"))
        flags = a.GetInt("shadow_caster") != 0 ? flags | HEXRENDER_SHADOW_CASTER : flags & ~HEXRENDER_SHADOW_CASTER;
    if (HasGroupAttribute(a, "shadow_receiver"))
        flags = a.GetInt("shadow_receiver") != 0 ? flags | HEXRENDER_SHADOW_RECEIVER
                                                 : flags & ~HEXRENDER_SHADOW_RECEIVER;
    if (textureCount >= 2)
        flags |= HEXRENDER_LIGHTMAP;
    // Needs both tests: a model without the attribute stays drawable, and only an explicit 0 hides
    // it.
    if (HasGroupAttribute(a, "render") && a.GetInt("render") == 0)
        flags |= HEXRENDER_NO_RENDER;
    if (HasGroupAttribute(a, "dlighting"))
        flags |= HEXRENDER_DLIGHTING;
    if (HasGroupAttribute(a, "sm_alpha_mask"))
        flags |= a.GetInt("sm_alpha_mask") == 2 ? HEXRENDER_ALPHA_MASK2 : HEXRENDER_ALPHA_MASK;
    struct Entry
    {
        const char* name;
        uint32_t bit;
    };
    // These attributes act by presence alone; their values are not read.
    static const Entry present[] = {{"static_tree", HEXRENDER_STATIC_TREE},
                                    {"hex", HEXRENDER_HEX},
                                    {"twosided", HEXRENDER_TWOSIDED},
                                    {"self_illumination", HEXRENDER_SELF_ILLUMINATION},
                                    {"not_tree", HEXRENDER_NOT_TREE},
                                    {"specular", HEXRENDER_SPECULAR},
                                    {"reflection", HEXRENDER_REFLECTION}};
    for (const Entry& e : present)
        if (HasGroupAttribute(a, e.name))
            flags |= e.bit;
    return flags;
}

uint32_t HexObjectGroup::InstanceCount() const
{
    uint32_t n = 0;
    for (const auto& b : batches)
        n += uint32_t(b->instances.size());
    return n;
}

bool HexmapRenderProxy::LoadShaderPermutations(HexmapRenderProxy* batch)
{
    if (!batch)
        return false;
    // Every slot is emptied first because neither path below is sure to refill them all: a custom
    // shader uses slot 0 of each array, and some vertex permutations may be skipped.
    for (HexShaderSlot& s : batch->vertexShaders)
        s.Release();
    for (HexShaderSlot& s : batch->pixelShaders)
        s.Release();
    if (!batch->customShader.IsEmpty())
    {
        // An "hshader" of "foo" gives HexmapObj_foo.fx for the vertex shader and
        // HexmapObj_fooPS.fx for the pixel shader. A longer name is cut at the buffer size, not
        // written past it.
        char vs[512], ps[512];
        std::snprintf(vs, sizeof vs, "system\\shaders\\HexmapObj_%s.fx", batch->customShader.GetText());
        std::snprintf(ps, sizeof ps, "system\\shaders\\HexmapObj_%sPS.fx", batch->customShader.GetText());
        batch->vertexShaders[0].Load(true, vs, "");
        batch->pixelShaders[0].Load(false, ps, "");
        return true;
    }
    CString list;
    // When HexBatchVertexDefines returns false for an index, that slot stays released, so code
    // using the slots must allow for gaps.
    for (uint32_t j = 0; j < 4; ++j)
        if (HexBatchVertexDefines(batch->renderFlags, j, list))
            batch->vertexShaders[j].Load(true, HEXMAP_OBJ_VS, list);
    for (uint32_t j = 0; j < 8; ++j)
        batch->pixelShaders[j].Load(false, HEXMAP_OBJ_PS, HexBatchPixelDefines(batch->renderFlags, j));
    return true;
}

// Adds one mesh part to the group and returns false, leaving the group unchanged, if the part
// cannot be resolved. The new instance is built in full before the batch lookup, then ownership
// moves into the batch.
bool ZPHexmap::AddObjectInstance(HexObjectGroup& group, const int32_t uid[2], const Matrix4& matrix,
                                 uint32_t typeFlags, int32_t land, int32_t cell, bool underground)
{
    ZPMeshResource* model = ResolveModel(group.owner, uid);
    if (!model)
        return false;
    ZP_ATTRIBUTES& a = model->attributes;
    const uint32_t renderFlags = HexRenderFlags(a, model->GetTextureCount());
    // Any one of three sources is enough: the caller's argument, the model's attribute or the
    // object type's flag. None of them can switch the others off.
    underground = underground || HasGroupAttribute(a, "underground") || (typeFlags & HEXOBJ_UNDERGROUND) != 0;
    auto instance = std::make_unique<HexObjectInstance>();
    instance->uid[0] = uid[0];
    instance->uid[1] = uid[1];
    instance->matrix = matrix;
    instance->underground = underground;
    instance->cell = cell;
    instance->bounds = PlacedBox(*model, matrix);
    for (int32_t k = 0; k < 4; ++k)
    {
        // The longest name built here, such as "animateuvdeltau3", takes 17 bytes with its
        // terminator. The deltas are read even when the animation is disabled.
        char name[32];
        std::snprintf(name, sizeof name, "animateuv%d", k);
        HexUvAnimation& uv = instance->uvAnimation[k];
        uv.enabled = HasGroupAttribute(a, name) && a.GetInt(name) != 0;
        std::snprintf(name, sizeof name, "animateuvdeltau%d", k);
        uv.du = a.GetFloat(name);
        std::snprintf(name, sizeof name, "animateuvdeltav%d", k);
        uv.dv = a.GetFloat(name);
    }
    const void* material = model->GetFirstTextureSet();
    HexmapRenderProxy* batch = nullptr;
    for (const auto& b : group.batches)
    {
        // All four values form the batch key, so the same model placed on two land kinds ends up
        // in two batches. The search is linear over the group's batches.
        if (b->renderFlags == renderFlags && b->material == material && b->typeFlags == typeFlags &&
            b->landKind == land)
        {
            batch = b.get();
            break;
        }
    }
    if (!batch)
    {
        // Batches are held by pointer, so growing the vector does not move existing ones and the
        // raw pointer taken here stays valid.
        group.batches.push_back(std::make_unique<HexmapRenderProxy>());
        batch = group.batches.back().get();
        batch->material = material;
        batch->renderFlags = renderFlags;
        batch->landKind = land;
        batch->typeFlags = typeFlags;
        batch->map = this;
        if (HasGroupAttribute(a, "hshader"))
            batch->customShader = a.GetString("hshader");
        // Has to follow the assignments above, since the loader reads renderFlags and customShader
        // from the batch.
        HexmapRenderProxy::LoadShaderPermutations(batch);
    }
    batch->AppendInstance(std::move(instance));
    return true;
}

// Returns false when the cell yields nothing to draw: no valid type, an invisible type, a
// gameObject on the cell, no mesh or no owner. True means the parts were tried; a part that fails
// to resolve is skipped without changing the result.
bool ZPHexmap::AddCellObjectInstances(HexObjectGroup& group, uint32_t cell, bool lift)
{
    const ZPHexCell& c = cells[cell];
    if (c.objectType < 0 || uint32_t(c.objectType) >= config.objectTypes.GetCount())
        return false;
    const ZPHexObjectType& type = config.objectTypes[uint32_t(c.objectType)];
    if ((type.flags & HEXOBJ_INVISIBLE) || c.gameObject)
        return false;
    int32_t meshId = -1;
    // Types with several parts pick their mesh by the cell's variant, others by its paint set. An
    // index out of range leaves meshId at -1, and the cell is dropped below.
    if (type.severalParts)
    {
        if (c.objectVariant >= 0 && uint32_t(c.objectVariant) < type.partMeshes.GetCount())
            meshId = type.partMeshes[uint32_t(c.objectVariant)].meshId;
    }
    else if (c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT)
    {
        meshId = type.meshes[uint32_t(c.paintSet)].meshId;
    }
    if (meshId < 0 || !group.owner)
        return false;
    // A negative angle is clamped to direction 0; cast straight to unsigned it would become a huge
    // direction.
    Matrix4 matrix = CellMatrix(c, uint32_t(std::max(c.objectAngle, 0)));
    // The lift applies only on raised ground that is not covered, and only if the caller asks for
    // it. A DwarvesGroundLiftUp of 0.5 raises the object by 0.51.
    if (lift && g_hexmapSettings.DwarvesObjectsLiftUp != 0 && PaintSetOf(*this, c).raisedGround && c.covered == 0)
        matrix(3, 1) += g_hexmapSettings.DwarvesGroundLiftUp + 0.01f;
    const int32_t parts = group.owner->GetMeshPartCount(meshId);
    for (int32_t p = 0; p < parts; ++p)
    {
        const int32_t uid[2] = {meshId, p};
        AddObjectInstance(group, uid, matrix, type.flags, c.paintSet, int32_t(cell), type.severalParts != 0);
    }
    return true;
}

// Creates the terrain on first use, but only for a valid block. The pointer refers into terrain,
// so it must not outlive it.
HexObjectGroup* ZPHexmap::GetObjectGroup(uint32_t block)
{
    if (block >= kHexBlockSlots)
        return nullptr;
    if (!terrain)
        terrain = std::make_unique<HexTerrain>();
    return &terrain->groups[block];
}

// Clears all groups first, then fills them in a single pass over the cells, and refreshes the
// bounds once at the end.
bool ZPHexmap::RebuildAllPaintSetMeshes()
{
    if (!terrain)
        terrain = std::make_unique<HexTerrain>();
    for (HexObjectGroup& g : terrain->groups)
    {
        g.Clear();
        g.owner = owner;
    }
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const ZPHexCell& c = cells[i];
        // A cell whose modelObject uid resolves to an existing object gets no instance here.
        if (c.objectType < 0 || c.block >= kHexBlockSlots || ZPIGObject::FromUid(c.modelObject))
            continue;
        AddCellObjectInstances(terrain->groups[c.block], i, true);
    }
    UpdateObjectGroupBounds();
    return true;
}

// Refills one block without the lift and leaves the group's bounds as they were;
// UpdateObjectGroupBounds recalculates those.
bool ZPHexmap::RebuildPaintSetMesh(uint32_t block)
{
    HexObjectGroup* group = block < kHexBlockSlots ? GetObjectGroup(block) : nullptr;
    if (!group)
        return false;
    group->Clear();
    group->owner = owner;
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (cells[i].objectType >= 0 && cells[i].block == block)
            AddCellObjectInstances(*group, i, false);
    return true;
}

void ZPHexmap::RebuildPaintSetMeshBlocks()
{
    // Each block scans the whole cell array again, so the cost grows with blocks times cells.
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        RebuildPaintSetMesh(b);
}

void ZPHexmap::UpdateObjectGroupBounds()
{
    if (!terrain)
        return;
    for (HexObjectGroup& g : terrain->groups)
    {
        // Inverted start values let the first box set both corners; they must not reach the
        // group's box, hence the any flag.
        Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
        bool any = false;
        for (const auto& b : g.batches)
        {
            for (const auto& inst : b->instances)
            {
                ZPMeshResource* model = ResolveModel(owner, inst->uid);
                if (!model)
                    continue;
                OrientedBox box = PlacedBox(*model, inst->matrix);
                box.UpdateWorldExtents();
                const Vector3 a = box.worldCentre - box.worldExtents, z = box.worldCentre + box.worldExtents;
                lo = Vector3(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
                hi = Vector3(std::max(hi.x, z.x), std::max(hi.y, z.y), std::max(hi.z, z.z));
                any = true;
            }
        }
        g.bounds = OrientedBox();
        if (any)
        {
            // Pads the sides by one unit but not the height. A single box from (2, 0, 4) to (4, 3,
            // 6) becomes (1, 0, 3) to (5, 3, 7), with centre (3, 1.5, 5) and extents (2, 1.5, 2).
            lo.x -= 1.0f;
            lo.z -= 1.0f;
            hi.x += 1.0f;
            hi.z += 1.0f;
            g.bounds.localCentre = (lo + hi) * 0.5f;
            g.bounds.extents = (hi - lo) * 0.5f;
        }
        g.bounds.Reset();
    }
}

// Appends the ground meshes of the listed cells and sets the group's bounds from those cells
// alone. Existing batches are not cleared here, and the entries of list must be valid cell
// indices.
bool ZPHexmap::BuildMeshPaintSetBlock(const uint32_t* list, uint32_t count, HexObjectGroup& group)
{
    group.owner = owner;
    Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t cell = list[i];
        const ZPHexCell& c = cells[cell];
        // Plain ground skips this test. Otherwise an object or covering type without
        // HEXOBJ_KEEP_LAND_NODES replaces the ground mesh, and one such type is enough.
        if (!c.plainGround)
        {
            bool covers = false;
            for (int32_t t : {c.objectType, c.coveringType})
                if (t >= 0 && uint32_t(t) < config.objectTypes.GetCount() &&
                    !(config.objectTypes[uint32_t(t)].flags & HEXOBJ_KEEP_LAND_NODES))
                    covers = true;
            if (covers)
                continue;
        }
        if (c.paintSet < 0 || uint32_t(c.paintSet) >= HEX_PAINT_SET_COUNT)
            continue;
        ZPHexPaintSet& set = config.paintSets[uint32_t(c.paintSet)];
        if (c.meshVariant >= set.meshes.GetCount())
            continue;
        ZPHexPaintSetMesh& entry = set.meshes[c.meshVariant];
        if (entry.name.IsEmpty())
            continue;
        // Meshes load on first use, and the id is stored in the map's shared paint set, so later
        // cells with the same variant reuse it. Clearing the name after a failure makes those
        // cells stop at the empty-name test.
        if (entry.meshId == -1)
        {
            entry.meshId = owner ? owner->LoadMesh(entry.name.GetText()) : -1;
            if (entry.meshId < 0)
            {
                entry.meshId = -1;
                entry.name = "";  // never tried again
                continue;
            }
        }
        const Matrix4 matrix = CellMatrix(c, c.meshRotation);
        float low = 1e20f, high = -1e20f;
        const int32_t parts = owner->GetMeshPartCount(entry.meshId);
        for (int32_t p = 0; p < parts; ++p)
        {
            const int32_t uid[2] = {entry.meshId, p};
            // Ground meshes carry no object type flags and are marked underground, which keeps
            // their batches apart from those of types with flags set.
            AddObjectInstance(group, uid, matrix, 0, c.paintSet, int32_t(cell), true);
            if (ZPMeshResource* model = ResolveModel(owner, uid))
            {
                low = std::min(low, model->box.localCentre.y - model->box.extents.y);
                high = std::max(high, model->box.localCentre.y + model->box.extents.y);
            }
        }
        // Still inverted means no part could be resolved; the cell then counts as flat at its
        // centre height.
        if (low > high)
            low = high = 0.0f;
        lo = Vector3(std::min(lo.x, c.center[0]), std::min(lo.y, c.center[1] + low), std::min(lo.z, c.center[2]));
        hi = Vector3(std::max(hi.x, c.center[0]), std::max(hi.y, c.center[1] + high), std::max(hi.z, c.center[2]));
        any = true;
    }
    if (!any)
        lo = hi = Vector3();
    // The stored corners span cell centres only sideways, while the box is widened by hexSize to
    // take in the outer cells. Centres at x 10 and 30 with hexSize 5 give minimum 10 and maximum
    // 30, but a box from 5 to 35.
    group.minimum = lo;
    group.maximum = hi;
    lo.x -= hexSize;
    lo.z -= hexSize;
    hi.x += hexSize;
    hi.z += hexSize;
    group.bounds = OrientedBox();
    group.bounds.localCentre = (lo + hi) * 0.5f;
    group.bounds.extents = (hi - lo) * 0.5f;
    group.bounds.Reset();
    return true;
}

void ZPHexmap::RaiseCellHeights(const Matrix4& m, const std::vector<Vector3>& points)
{
    for (const Vector3& p : points)
    {
        const float x = m(0, 0) * p.x + m(1, 0) * p.y + m(3, 0);
        const float z = m(0, 2) * p.x + m(1, 2) * p.y + m(3, 2);
        const uint32_t cell = graph.grid.CellIndexFromPosition(x, z);
        // Points that fall outside the map are dropped. The height is compared as given, without
        // the matrix, so points of 1.5 and 0.8 in one cell leave 1.5.
        if (cell < cells.GetCount())
            cells[cell].objectHeight = std::max(cells[cell].objectHeight, p.z);
    }
}

void ZPHexmap::ComputeCellObjectHeights(const HexHeightPointSource* source)
{
    // All cells are reset before any point is projected, because an object can raise cells other
    // than its own. Zero is also the floor: negative heights have no effect, and a null source
    // leaves the map flat.
    for (ZPHexCell& c : cells)
        c.objectHeight = 0.0f;
    if (!source)
        return;
    std::vector<Vector3> points;
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const ZPHexCell& c = cells[i];
        Matrix4 world;
        points.clear();
        // The placed object and the type's mesh both contribute, and the maximum makes their order
        // irrelevant. The shared buffer is cleared before each query so one source's points are
        // not projected with the other's matrix.
        if (source->ObjectPoints(*this, i, world, points))
            RaiseCellHeights(world, points);
        if (c.objectType < 0 || uint32_t(c.objectType) >= config.objectTypes.GetCount() || c.paintSet < 0 ||
            uint32_t(c.paintSet) >= HEX_PAINT_SET_COUNT)
            continue;
        const int32_t meshId = config.objectTypes[uint32_t(c.objectType)].meshes[uint32_t(c.paintSet)].meshId;
        points.clear();
        if (meshId >= 0 && source->MeshPoints(meshId, points))
            RaiseCellHeights(CellMatrix(c, uint32_t(std::max(c.objectAngle, 0))), points);
    }
}
