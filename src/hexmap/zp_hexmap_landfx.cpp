// Land effects: a paint set's "paintsetfx" scene stands once per block of
// 4 x 4 cells, at the block's first cell, while that cell is out of the fog.
// The effects are never written with the scene.

#include "hexmap/zp_go_hexmap.h"

#include "Headers/zp_igobject.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <cstdio>

namespace {

// Sixty degrees in radians, one side of a hexagon: an objectAngle of 2 turns the effect by
// 2.0943952, or 120 degrees.
constexpr float kLandFxAngleStep = 1.0471976f;
// Scene object type of particle systems.
constexpr uint32_t kParticleSystemKind = 10;
constexpr uint32_t kBlockSide = 4;

} // namespace

// Builds the effect group of one cell and records it both ways: the group's id goes into
// landEffects, the slot number into the cell. It does not release an effect the cell already has,
// so RefreshLandEffect frees the old slot before calling it.
bool ZPHexmap::CreateLandEffect(int32_t cell)
{
    if (cell < 0 || !IsInside(uint32_t(cell)))
        return false;
    ZPHexCell& c = cells[uint32_t(cell)];
    if (c.fog != 0)
        return false;
    const bool known = c.paintSet >= 0 && c.paintSet < int32_t(HEX_PAINT_SET_COUNT);
    const CString* scene = known ? &config.paintSets[c.paintSet].effectScene : nullptr;
    if (!scene || scene->IsEmpty())
    {
        // The marks are reset before g_scene is looked at, so land without an effect scene is
        // recorded even when there is no scene.
        c.effectPaintSet = -1;
        c.effectIndex = -1;
        return false;
    }
    if (!g_scene)
        return false;
    char name[64];
    std::snprintf(name, sizeof name, "LandFX: %d", cell);
    ZPUID id;
    g_scene->CreateObject("ZPGroup", id, name);
    ZPIGObject* group = ZPIGObject::FromUid(id);
    if (!group)
        return false;
    if (ZPIGObject::FromUid(uid))
        g_scene->AttachObject(uid, id);
    g_scene->LoadIntoGroup(scene->GetText(), id, true);
    group->SetPosition(Vector3(c.center[0], c.center[1], c.center[2]));
    group->SetRotation(Vector3(0.0f, float(c.objectAngle) * kLandFxAngleStep, 0.0f));
    group->SetFlags(HEXGROUP_NOT_SAVED, true);

    int32_t slot = -1;
    // Freed slots are reused from the end of the list. With five entries and 2 last in the free
    // list, slot 2 is taken; with an empty list the id is appended as slot 5.
    if (freeLandEffects.GetCount() != 0)
    {
        const uint32_t top = freeLandEffects.GetCount() - 1;
        slot = freeLandEffects[top];
        freeLandEffects.SetSize(top);
        landEffects[uint32_t(slot)] = id;
    }
    else
    {
        slot = int32_t(landEffects.GetCount());
        landEffects.Add(id);
    }
    c.effectPaintSet = c.paintSet;
    c.effectIndex = slot;

    // Particle systems are named after the block's column and row.
    CDynamicArray<ZPUID> inside;
    g_scene->CollectSubtree(inside, id, -1, 0, 0);
    // These are cell numbers, not block numbers: cell 136 on a map 32 wide gives "LandFX: 8 , 4".
    std::snprintf(name, sizeof name, "LandFX: %d , %d", cell % int32_t(width), cell / int32_t(width));
    for (const ZPUID& each : inside)
        if (each.kind == kParticleSystemKind)
            if (ZPIGObject* object = ZPIGObject::FromUid(each))
                object->name = name;
    return true;
}

void ZPHexmap::RefreshLandEffect(int32_t cell)
{
    if (cell < 0 || !IsInside(uint32_t(cell)))
        return;
    ZPHexCell& c = cells[uint32_t(cell)];
    const bool visible = c.fog == 0;
    // Nothing to do while the standing effect matches the land. A cell without an effect holds -1
    // and is tried again.
    if (visible && c.effectPaintSet == c.paintSet)
        return;
    if (c.effectIndex >= 0 && uint32_t(c.effectIndex) < landEffects.GetCount())
    {
        ZPUID& slot = landEffects[uint32_t(c.effectIndex)];
        if (g_scene && ZPIGObject::FromUid(slot))
            g_scene->DeleteObject(slot);
        // The slot is blanked, not removed, because removing it would shift the indices held by
        // other cells.
        slot = ZPUID();
        freeLandEffects.Add(c.effectIndex);
        c.effectIndex = -1;
        c.effectPaintSet = -1;
    }
    if (visible)
        CreateLandEffect(cell);
}

void ZPHexmap::CreateLandEffects()
{
    // Whole division leaves out a partial block at the edge: a height of 10 gives two block rows,
    // starting at rows 0 and 4.
    for (uint32_t r = 0; r < height / kBlockSide; ++r)
        for (uint32_t col = 0; col < width / kBlockSide; ++col)
            CreateLandEffect(int32_t(kBlockSide * r * width + kBlockSide * col));
}

void ZPHexmap::RefreshLandEffects()
{
    for (uint32_t r = 0; r < height / kBlockSide; ++r)
        for (uint32_t col = 0; col < width / kBlockSide; ++col)
            RefreshLandEffect(int32_t(kBlockSide * r * width + kBlockSide * col));
}

void ZPHexmap::ClearLandEffects()
{
    for (const ZPUID& id : landEffects)
        if (g_scene && ZPIGObject::FromUid(id))
            g_scene->DeleteObject(id);
    landEffects.RemoveAll();
    freeLandEffects.RemoveAll();
    // The cells forget their places too: a place kept would name another
    // block's effect once the list fills again.
    for (ZPHexCell& c : cells)
    {
        c.effectPaintSet = -1;
        c.effectIndex = -1;
    }
}
