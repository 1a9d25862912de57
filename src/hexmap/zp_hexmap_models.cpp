/*
 * Loads the models of placed objects and builds, places, shows and releases the scene groups that
 * stand on the map's cells. RebuildAllCellObjects is the full pass: the paint set masks come
 * first, then each cell with an object loads its type's meshes and, for a scene model, builds its
 * own group. Meshes are shared through the type records in config, while a group belongs to one
 * cell, which also remembers the file and paint set it was built from. A new group starts hidden
 * and ShowCellObject reveals it by the fog. CollectObjectMarkers later reads the markers from
 * either kind of model.
 */
#include "hexmap/zp_hexmap_models.h"

#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_settings.h"

#include "Headers/zp_igobject.h"
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Turning of one object-angle step about the vertical axis, in radians.
constexpr float kAngleStep = 1.0471976f;
constexpr int32_t kGroupProcessLevelRaise = 100;

// Presence alone counts: a found attribute sets its bit whatever its value. "gate" and
// "gatelocator" share one bit, and a list with none of the names gives 0.
uint32_t MarkerAttributes(const ZP_ATTRIBUTES& attributes)
{
    uint32_t bits = 0;
    if (attributes.Find("moorage") >= 0)
        bits |= HEX_MARKER_MOORAGE;
    if (attributes.Find("pass") >= 0)
        bits |= HEX_MARKER_PASS;
    if (attributes.Find("keep_land_nodes") >= 0)
        bits |= HEX_MARKER_KEEP_LAND_NODES;
    if (attributes.Find("gate") >= 0 || attributes.Find("gatelocator") >= 0)
        bits |= HEX_MARKER_GATE;
    return bits;
}

// Walks the tree depth first and appends to out without clearing it. A marker is a direct child of
// an object named "hexinfo" in any letter case, not the "hexinfo" object itself; the walk goes on
// below markers too.
void CollectBelow(ZPIGObject* object, int depth, CDynamicArray<HexMarker>& out)
{
    // The depth limit ends the recursion even if child links were to form a loop.
    if (!object || depth > ZP_SCENE::kMaxDepth)
        return;
    for (uint32_t i = 0; i < object->children.GetCount(); ++i)
    {
        ZPIGObject* child = ZPIGObject::FromUid(object->children[i]);
        if (!child)
            continue;
        if (strcasecmp(object->name.GetText(), "hexinfo") == 0)
        {
            HexMarker& m = out.AddNew();
            // Row 3 of the matrix is its translation, so the marker is given in world space and
            // not relative to its parent.
            m.position = child->worldMatrix.GetRow(3);
            m.attributes = MarkerAttributes(child->attributes);
        }
        CollectBelow(child, depth + 1, out);
    }
}

bool ValidType(const ZPHexmapConfig& config, int32_t type)
{
    return type >= 0 && uint32_t(type) < config.objectTypes.GetCount();
}

bool ValidPaintSet(int32_t paintSet)
{
    return paintSet >= 0 && uint32_t(paintSet) < HEX_PAINT_SET_COUNT;
}

} // namespace

bool IsSceneModel(const char* modelName)
{
    if (!modelName)
        return false;
    // The last dot decides: "oak.v2.SCENE" is a scene file, "oak.scene.bak" is not, and a name
    // without a dot is not either.
    const char* dot = std::strrchr(modelName, '.');
    return dot && strcasecmp(dot + 1, "scene") == 0;
}

bool ZPHexmap::IsSceneModel(int32_t paintSet, int32_t type) const
{
    if (!ValidType(config, type) || !ValidPaintSet(paintSet))
        return false;
    // The leading :: reaches the free function; without it the name would resolve to this member,
    // which takes two numbers.
    return ::IsSceneModel(config.objectTypes[uint32_t(type)].models[uint32_t(paintSet)].GetText());
}

void ZPHexmap::AcquireTypeMesh(int32_t paintSet, int32_t type)
{
    if (!ValidType(config, type) || !ValidPaintSet(paintSet) || !owner)
        return;
    ZPHexObjectType& t = config.objectTypes[uint32_t(type)];
    ZPHexTypeMesh& record = t.meshes[uint32_t(paintSet)];
    // An id of -1 means not loaded yet, so repeated calls for the same type and paint set cost
    // nothing after a successful load.
    if (record.meshId != -1)
        return;
    record.meshId = owner->LoadMeshFile(t.models[uint32_t(paintSet)].GetText());
    // Preparing the meshes of "tree" types for the tree drawing comes with
    // that drawing; the mesh is used as loaded until then.
}

void ZPHexmap::RebuildObjectTypeGroup(int32_t type)
{
    if (!ValidType(config, type))
        return;
    ZPHexObjectType& t = config.objectTypes[uint32_t(type)];
    // A type with several parts has one mesh per part whatever the paint set, so the mask below is
    // not consulted for it.
    if (t.severalParts)
    {
        if (!owner)
            return;
        for (uint32_t i = 0; i < t.partMeshes.GetCount(); ++i)
        {
            ZPHexPartMesh& part = t.partMeshes[i];
            if (part.meshId != -1)
                continue;
            // There may be fewer names than part records; a part without a name asks for an empty
            // one.
            const char* name = i < t.partNames.GetCount() ? t.partNames[i].GetText() : "";
            part.meshId = owner->LoadMeshFile(name);
            part.secondId = 0;
        }
        return;
    }
    if (t.paintSetMask == 0)
        return;
    for (int32_t p = 0; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
    {
        // Bit p stands for paint set p: a mask of 5 handles sets 0 and 2. Scene models are just
        // marked here, since RebuildHexObjects builds them per cell.
        if (!((t.paintSetMask >> p) & 1u))
            continue;
        if (IsSceneModel(p, type))
            t.meshes[p].sceneModel = 1;
        else
            AcquireTypeMesh(p, type);
    }
}

void ZPHexmap::CreateTypeSceneGroup(ZPUID& slot, int32_t paintSet, int32_t type)
{
    // A slot that already names a living object is left alone, so calling again does not load the
    // scene twice.
    if (ZPIGObject::FromUid(slot) || !g_scene || !ValidType(config, type) || !ValidPaintSet(paintSet))
        return;
    const ZPHexObjectType& t = config.objectTypes[uint32_t(type)];
    if (!g_scene->CreateObject("ZPGroup", slot, t.profile.GetText()))
        return;
    ZPIGObject* group = ZPIGObject::FromUid(slot);
    if (!group)
        return;
    g_scene->LoadIntoGroup(t.models[uint32_t(paintSet)].GetText(), slot, true);
    group->SetFlags(HEXGROUP_NOT_SAVED | HEXGROUP_NO_PICK, true);
    group->SetFlags(HEXGROUP_HIDDEN, true);
}

// Returns true when the cell has a group fitting its type and paint set, whether built now or
// kept. False is also the normal answer for a type drawn from a mesh.
bool ZPHexmap::RebuildHexObjects(uint32_t cell)
{
    if (!IsInside(cell) || !ValidType(config, cells[cell].objectType))
        return false;
    const int32_t type = cells[cell].objectType;
    const int32_t p = cells[cell].paintSet;
    if (!IsSceneModel(p, type))
        return false;
    const CString& model = config.objectTypes[uint32_t(type)].models[uint32_t(p)];
    {
        const ZPHexCell& c = cells[cell];
        // The group is kept when it still lives and both file and paint set match. The same file
        // under another paint set is built anew.
        if (ZPIGObject::FromUid(c.modelObject) && strcasecmp(c.modelName.GetText(), model.GetText()) == 0 &&
            c.modelPaintSet == p)
            return true;
    }
    if (!g_scene)
        return false;
    // Must come before the new id is stored, or the old group would stay in the scene with no cell
    // pointing at it.
    ReleaseCellModel(cell);
    char name[32];
    std::snprintf(name, sizeof(name), "HO:%u", cell);
    ZPUID id;
    g_scene->CreateObject("ZPGroup", id, name);
    cells[cell].modelObject = id;
    ZPIGObject* group = ZPIGObject::FromUid(id);
    if (!group)
        return false;
    if (ZPIGObject::FromUid(uid))
        g_scene->AttachObject(uid, id);
    g_scene->LoadIntoGroup(model.GetText(), id, true);
    PlaceCellGroup(*group, cell);
    group->SetFlags(HEXGROUP_NOT_SAVED, true);
    group->SetFlags(HEXGROUP_HIDDEN, true);
    SetupHexObjectMaterials(id, (config.objectTypes[uint32_t(type)].flags & HEXOBJ_UNDERGROUND) != 0, cell);
    ApplyHexNodeMaterial(cell);
    group->AddProcessLevel(kGroupProcessLevelRaise, true);
    ShowCellObject(cell);
    // Recorded last. ReleaseCellModel has emptied both fields, so a build that stopped earlier
    // leaves nothing for the check above to match.
    cells[cell].modelName = model;
    cells[cell].modelPaintSet = p;
    UpdateRodPlantEffect(int32_t(cell));
    return true;
}

void ZPHexmap::PlaceCellGroup(ZPIGObject& group, uint32_t cell) const
{
    // The lift on raised ground is kept whenever the group is placed again
    // (to read its markers), not only when it is built.
    const ZPHexCell& c = cells[cell];
    Vector3 at(c.center[0], c.center[1], c.center[2]);
    if (g_hexmapSettings.DwarvesObjectsLiftUp != 0 && ValidPaintSet(c.paintSet) &&
        config.paintSets[uint32_t(c.paintSet)].raisedGround && c.covered == 0)
        at.y += g_hexmapSettings.DwarvesGroundLiftUp + 0.01f;
    group.SetPosition(at);
    // Six steps make a full turn: angle 3 gives 3 x 1.0471976, about 3.14159, which is half a
    // turn.
    group.SetRotation(Vector3(0.0f, float(uint32_t(c.objectAngle)) * kAngleStep, 0.0f));
}

void ZPHexmap::RebuildAllCellObjects()
{
    // The masks are needed first, because RebuildObjectTypeGroup skips a paint set whose bit is
    // off.
    RecomputeObjectTypeMasks();
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        if (cells[i].objectType < 0)
            continue;
        RebuildObjectTypeGroup(cells[i].objectType);
        RebuildHexObjects(i);
    }
}

void ZPHexmap::ReleaseCellModel(uint32_t cell)
{
    if (!IsInside(cell))
        return;
    ZPHexCell& c = cells[cell];
    if (g_scene && ZPIGObject::FromUid(c.modelObject))
    {
        // The materials are dropped while the object still exists; after DeleteObject the pointer
        // could not be used.
        ForgetObjectMaterials(ZPIGObject::FromUid(c.modelObject));
        g_scene->DeleteObject(c.modelObject);
    }
    c.modelObject = ZPUID();
    c.modelPaintSet = -1;
    c.modelName = CString();
}

// Takes the first source there is: the markers hook, then the cell's scene group, then the nodes
// of the type's mesh. The cell index must be valid, as it is not checked here.
void ZPHexmap::CollectObjectMarkers(uint32_t cell, CDynamicArray<HexMarker>& out)
{
    if (markers)
    {
        markers->CollectMarkers(*this, cell, out);
        return;
    }
    const ZPHexCell& c = cells[cell];
    if (ZPIGObject* group = ZPIGObject::FromUid(c.modelObject))
    {
        PlaceCellGroup(*group, cell);
        CollectBelow(group, 0, out);
        return;
    }
    if (!owner || !ValidType(config, c.objectType) || !ValidPaintSet(c.paintSet))
        return;
    const int32_t meshId = config.objectTypes[uint32_t(c.objectType)].meshes[uint32_t(c.paintSet)].meshId;
    const MeshEntry* entry = meshId >= 0 ? owner->meshes.GetEntry(meshId) : nullptr;
    if (!entry)
        return;
    const Matrix4& turn = HexDirectionMatrix(uint32_t(c.objectAngle));
    for (const auto& node : entry->nodes)
    {
        if (strcasecmp(node->name.GetText(), "hexinfo") != 0)
            continue;
        HexMarker& m = out.AddNew();
        // Mesh nodes are in model space, so each is turned by the object's angle first and then
        // moved to the cell's centre.
        const Vector3 p = Vec3TransformPoint(node->position, turn);
        m.position = Vector3(p.x + c.center[0], p.y + c.center[1], p.z + c.center[2]);
        m.attributes = MarkerAttributes(node->attributes);
    }
}

// Returns true when there is no group to show or when this call revealed it, and false when
// nothing changed, including for a group already visible.
bool ZPHexmap::ShowCellObject(uint32_t cell)
{
    if (!IsInside(cell))
        return false;
    const ZPHexCell& c = cells[cell];
    // A cell without an object of its own stands for the object of its owner cell, so an object
    // spread over several cells appears once one of them is free of fog.
    int32_t ownerCell = c.objectType != -1 ? int32_t(cell) : c.ownerCell;
    if (ownerCell < 0 || !IsInside(uint32_t(ownerCell)))
        return false;
    const ZPHexCell& o = cells[uint32_t(ownerCell)];
    ZPIGObject* group = ZPIGObject::FromUid(o.modelObject);
    if (!group)
        return true;
    const bool noHide =
        ValidType(config, o.objectType) && (config.objectTypes[uint32_t(o.objectType)].flags & HEXOBJ_NOHIDE) != 0;
    if ((c.objectFog == 0 || noHide) && (group->dwflags & HEXGROUP_HIDDEN) != 0)
    {
        group->ClearFlags(HEXGROUP_HIDDEN, true);
        return true;
    }
    return false;
}

void ZPHexmap::RefreshCellObjects()
{
    // Hiding is finished before any showing starts. A group can be revealed through a cell other
    // than its owner, and in a single loop a later hide could undo that.
    for (ZPHexCell& c : cells)
        if (ZPIGObject* group = ZPIGObject::FromUid(c.modelObject))
            group->SetFlags(HEXGROUP_HIDDEN, true);
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        ShowCellObject(i);
}
