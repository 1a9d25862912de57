// The preview models of the map's unit records: each record's unit
// description shown standing on its cell, turned to its direction and
// playing "Idle", with its body parts, until the game makes the real units.
// Also the saved paint sets a map takes while a game loads.

#include "base/crt_rand.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "objects/model/zp_skeleton_interface.h"
#include "platform/win32/win_time.h"
#include "scene/zp_scene.h"

#include <algorithm>

namespace {

// A unit record's direction counts sixths of a turn.
constexpr float kUnitTurnStep = 1.0471976f;
// Preview models are not written to scene files and not picked.
constexpr uint32_t kUnitModelFlags = 0x440000;
// BuildUnitModel looks under each model for an object of this kind and passes its id to
// FindSkeleton.
constexpr uint32_t kSkeletonKind = 9;

} // namespace

HexUnitModelSource* ZPHexmap::GetUnitModelSource() const
{
    // A source set on this map wins over the one from the hooks. The result is null when neither
    // is set, so callers check it before use.
    return unitModelSource ? unitModelSource : GetHexmapHooks().unitModels;
}

// Deletes the record's earlier model first, so a second call replaces the model instead of adding
// one. On false the caller goes on with the next record, as ShowUnits does.
bool ZPHexmap::BuildUnitModel(HexmapUnitEntry& entry, HexUnitModelSource& source)
{
    if (g_scene && ZPIGObject::FromUid(entry.modelObject))
        g_scene->DeleteObject(entry.modelObject);
    // Cleared before any step that can fail, so that a failed build leaves no old id behind for
    // the body part loop in ShowUnits.
    entry.modelObject = ZPUID();
    HexUnitModelDesc desc;
    if (!g_scene || !source.DescribeUnitModel(entry.profile.GetText(), desc))
    {
        LogWarning("unit '%s' on cell %d: no unit description '%s'", entry.uniqueId.GetText(), entry.cell,
                   entry.profile.GetText());
        return false;
    }
    ZPUID id;
    g_scene->CreateObject("ZPGroup", id, desc.name.GetText());
    ZPIGObject* model = ZPIGObject::FromUid(id);
    if (!model)
        return false;
    entry.modelObject = id;
    if (ZPIGObject::FromUid(uid))
        g_scene->AttachObject(uid, id);
    if (!desc.scene.IsEmpty())
        g_scene->LoadIntoGroup(desc.scene.GetText(), id, true);
    model->SetFlags(kUnitModelFlags, true);
    if (desc.forceTransparent)
        model->SetForceTransparent(true);
    Vector3 at;
    // A record with a negative cell has no centre to look up, and its model goes to the default
    // position.
    if (entry.cell >= 0)
        GetCellCenter(uint32_t(entry.cell), at);
    model->SetPosition(at);
    // The turn is about the vertical axis: direction 2 gives 2 * 1.0471976 = 2.094 radians, or 120
    // degrees.
    model->SetRotation(Vector3(0.0f, float(entry.direction) * kUnitTurnStep, 0.0f));
    ZPUID skeletonId;
    // A model without a skeleton still counts as built; it just stands without an animation.
    if (g_scene->FindObjectByType(skeletonId, kSkeletonKind, &id, nullptr))
        if (SkeletonInterface* skeleton = FindSkeleton(skeletonId))
        {
            skeleton->SetStateByName("Idle", true, false);
            skeleton->SetPlaying(true);
        }
    return true;
}

void ZPHexmap::ShowUnits(bool show)
{
    HexmapGame* game = GetHexmapHooks().game;
    if ((game && game->IsArenaLoading()) || showUnits == (show ? 1 : 0))
        return;
    showUnits = show ? 1 : 0;
    if (show)
    {
        HexUnitModelSource* source = GetUnitModelSource();
        if (!source)
            return;
        // Seeds the shared generator from the tick count, so random numbers drawn while the models
        // are built differ from one showing to the next.
        crt_srand(GetTickCount());
        for (HexmapUnitEntry& entry : unitEntries)
            BuildUnitModel(entry, *source);
        // The body parts once every model stands.
        for (HexmapUnitEntry& entry : unitEntries)
        {
            ZPIGObject* model = ZPIGObject::FromUid(entry.modelObject);
            HexUnitModelDesc desc;
            // The description is asked for again because BuildUnitModel keeps its copy local.
            // Records whose model failed are passed over.
            if (!model || !source->DescribeUnitModel(entry.profile.GetText(), desc))
                continue;
            for (int32_t part = 0; part < HexUnitModelDesc::kBodyParts; ++part)
                if (!desc.bodyParts[part].IsEmpty())
                    source->LoadBodyPart(desc.bodyParts[part].GetText(), entry.modelObject, part);
            // BuildUnitModel set these flags before the parts were loaded, so they are applied
            // again now.
            model->SetFlags(kUnitModelFlags, true);
        }
    }
    else
        ReleaseUnitModels();
    for (HexmapUnitEntry& entry : unitEntries)
        if (ZPIGObject* model = ZPIGObject::FromUid(entry.modelObject))
            model->SetRotation(Vector3(0.0f, float(entry.direction) * kUnitTurnStep, 0.0f));
}

bool ZPHexmap::GameVariableIsOne(const char* name)
{
    return g_kernel && g_kernel->GetIntVar(name, nullptr) == 1;
}

bool ZPHexmap::ApplySavedPaintSets()
{
    HexmapGame* game = GetHexmapHooks().game;
    CDynamicArray<uint8_t> saved;
    // The tests run left to right, so the saved sets are fetched only when there is a game and the
    // variable is exactly 1.
    if (!game || !GameVariableIsOne("MRVGameLoading") || !game->GetSavedPaintSets(saved))
        return false;
    // The shorter of the two arrays decides: 100 saved values on a map of 120 cells set the first
    // 100, and the last 20 keep their paint set.
    const uint32_t n = std::min(saved.GetCount(), cells.GetCount());
    for (uint32_t i = 0; i < n; ++i)
        cells[i].paintSet = saved[i];
    return n > 0;
}
