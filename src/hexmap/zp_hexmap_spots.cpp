// Quest spots over usable map objects and visible units, copied from two
// reference sources, and the map's four daytime variant objects.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_hooks.h"

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_reference.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <strings.h>

namespace {

constexpr uint32_t kVariantFlag = 0x80000000u;

const char* const kInteractiveSource = "Resources\\Hexagons\\Models\\Quest_spot\\quest_spot_3.scene";
const char* const kUnitSource = "Resources\\Hexagons\\Models\\Quest_spot\\quest_spot_4.scene";

// Clears the caller's id even when the object or the scene is already gone. UpdateSpots relies on
// this to pass over list entries whose spot was removed.
void Delete(ZPUID& id)
{
    if (g_scene && ZPIGObject::FromUid(id))
        g_scene->DeleteObject(id);
    id = ZPUID();
}

// A reference source holding the scene file, never written with the scene.
ZPUID MakeSpotSource(const char* name, const char* file)
{
    // Needs a live g_scene, which CreateSpotSources checks first. The scene file is loaded into a
    // group, and that group is then attached beneath the reference source.
    ZPUID group;
    g_scene->CreateObject("ZPGroup", group, "Spots Source");
    g_scene->LoadIntoGroup(file, group, true);
    if (ZPIGObject* object = ZPIGObject::FromUid(group))
        object->SetFlags(HEXGROUP_NOT_SAVED, true);
    ZPUID source;
    g_scene->CreateObject("ZPGoRefSource", source, name);
    auto* ref = dynamic_cast<ZPGoRefSource*>(ZPIGObject::FromUid(source));
    if (!ref)
    {
        // The group is not yet attached to the source at this point, so each has to be deleted by
        // itself.
        Delete(group);
        Delete(source);
        return ZPUID();
    }
    g_scene->AttachObject(source, group);
    ref->Spawn();
    ref->SetFlags(HEXGROUP_NOT_SAVED, true);
    return source;
}

} // namespace

void ZPHexmap::DeleteSpotSources()
{
    // The copies hang under spotGroup and go first, before the sources they were made from.
    // Resetting spotsShown lets the next request to show spots build them again.
    Delete(spotGroup);
    nodeSpots.RemoveAll();
    unitSpots.RemoveAll();
    spotsShown = 0;
    Delete(interactiveSpotSource);
    Delete(unitSpotSource);
}

void ZPHexmap::CreateSpotSources()
{
    // Old sources are removed first, so a repeated call replaces them. Without a scene both ids
    // end up empty.
    Delete(interactiveSpotSource);
    Delete(unitSpotSource);
    if (!g_scene)
        return;
    interactiveSpotSource = MakeSpotSource("Spots Interactive Source", kInteractiveSource);
    unitSpotSource = MakeSpotSource("Spots Unit Source", kUnitSource);
}

void ZPHexmap::SetSpotFrustum(const Frustum* frustum)
{
    // The frustum is copied, so the caller's object need not outlive the call. Null turns the view
    // test off, and then spots are made over the whole map.
    hasSpotFrustum = frustum != nullptr;
    if (frustum)
        spotFrustum = *frustum;
}

int32_t ZPHexmap::GetSpotCell(int32_t cell)
{
    // The range test has to come before cells is indexed. Any fog on the object's cell rules out a
    // spot.
    if (cell < 0 || !IsInside(uint32_t(cell)) || cells[uint32_t(cell)].fog != 0)
        return -1;
    HexmapGame* game = GetHexmapHooks().game;
    if (!HasCellObject(uint32_t(cell)) || !game)
        return -1;
    HexSpotObject object;
    if (!game->DescribeSpotObject(cells[uint32_t(cell)].mapObject, object))
        return -1;
    if (!object.shown)
        return -1;
    if (!object.offersSpots && !object.hasItems)
        return -1;
    // The result is the cell where the spot stands, not the one asked about: an object in cell 40
    // with its entrance in cell 41 gives 41. A use state other than 1 gives -1.
    return object.useState == 1 ? object.entranceCell : -1;
}

void ZPHexmap::CreateSpotGroups(bool show, const CDynamicArray<ZPUID>& units, const char* excludedSide)
{
    // Asking for the state already in force does nothing, so new units or a new frustum take
    // effect only after the spots have been hidden and shown again.
    if (uint8_t(show) == spotsShown)
        return;
    spotsShown = uint8_t(show);
    Delete(spotGroup);
    nodeSpots.RemoveAll();
    unitSpots.RemoveAll();
    if (!show || !g_scene)
        return;
    g_scene->CreateObject("ZPGroup", spotGroup, "GroupSpotsObject");
    if (!ZPIGObject::FromUid(spotGroup))
        return;
    // With radius 0 only the centre point is tested, so a spot just outside the view is left out
    // even if its model would reach into it.
    auto inView = [this](const Vector3& at) { return !hasSpotFrustum || spotFrustum.TestSphere(at, 0.0f); };
    char name[600];
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const int32_t s = GetSpotCell(int32_t(i));
        // The entrance cell comes from the game hook, so it is checked against the map before it
        // is used as an index.
        if (s < 0 || !IsInside(uint32_t(s)))
            continue;
        const ZPHexCell& at = cells[uint32_t(s)];
        const Vector3 centre(at.center[0], at.center[1], at.center[2]);
        if (!inView(centre))
            continue;
        std::snprintf(name, sizeof name, "node %d", int32_t(i));
        const ZPUID copy = g_scene->CreateReferenceCopy(interactiveSpotSource, name);
        ZPIGObject* object = ZPIGObject::FromUid(copy);
        if (!object)
            continue;
        g_scene->AttachObject(spotGroup, copy);
        // Stores the object's cell i and not the entrance s, because UpdateSpots passes this
        // number to GetSpotCell again.
        nodeSpots.Add(HexNodeSpot{copy, int32_t(i)});
        object->SetPosition(centre);
    }
    HexmapGame* game = GetHexmapHooks().game;
    for (const ZPUID& unit : units)
    {
        HexSpotUnit u;
        if (!game || !game->DescribeSpotUnit(unit, u))
            continue;
        // Only a transparency of exactly 1 hides the unit here; 0.99 still gets a spot.
        if (u.removed || u.transparency == 1.0f || u.inUnexploredHex || u.outOfSight)
            continue;
        // The side name is compared without regard to case, and a null excludedSide leaves no side
        // out.
        if (excludedSide && strcasecmp(u.side.GetText(), excludedSide) == 0)
            continue;
        if (!inView(u.position))
            continue;
        // A very long unit name is cut to fit the buffer, which affects only the name of the copy.
        std::snprintf(name, sizeof name, "unit spot - %s", u.name.GetText());
        const ZPUID copy = g_scene->CreateReferenceCopy(unitSpotSource, name);
        ZPIGObject* object = ZPIGObject::FromUid(copy);
        if (!object)
            continue;
        g_scene->AttachObject(spotGroup, copy);
        unitSpots.Add(HexUnitSpot{copy, unit});
        object->SetPosition(u.position);
    }
}

void ZPHexmap::UpdateSpots()
{
    if (!spotsShown)
        return;
    // A spot goes once its object stops qualifying, for example when fog returns to the cell. Its
    // entry stays in the list with an empty id, so the array is not changed while it is being
    // walked.
    for (HexNodeSpot& spot : nodeSpots)
        if (ZPIGObject::FromUid(spot.spot) && GetSpotCell(spot.cell) == -1)
            Delete(spot.spot);
    HexmapGame* game = GetHexmapHooks().game;
    for (HexUnitSpot& spot : unitSpots)
    {
        ZPIGObject* object = ZPIGObject::FromUid(spot.spot);
        if (!object)
            continue;
        HexSpotUnit u;
        // Existing unit spots follow their unit's position and are deleted when the game no longer
        // describes it. The side, sight and frustum tests are made only when the spots are
        // created.
        if (game && game->DescribeSpotUnit(spot.unit, u))
            object->SetPosition(u.position);
        else
            Delete(spot.spot);
    }
}

void ZPHexmap::SelectVariantObject(int32_t index)
{
    if (index == currentVariant)
        return;
    // All variants are hidden and lose the flag first, so at most one carries it afterwards.
    for (const ZPUID& id : variantObjects)
    {
        if (ZPIGObject* object = ZPIGObject::FromUid(id))
        {
            object->SetVisible(false, true);
            object->ClearFlags(kVariantFlag, true);
        }
    }
    currentVariant = index;
    // An index outside 0 to 3 is still remembered as current, but selects nothing, which leaves
    // every variant hidden and without the flag.
    if (index >= 0 && index < 4)
        if (ZPIGObject* object = ZPIGObject::FromUid(variantObjects[index]))
            object->SetFlags(kVariantFlag, true);
}
