// The unit's scene objects: the visible group, levels of detail, the model
// skeleton, body parts, the arena bar, the character light and fades.
#include "game/units/gmMRVUnit.h"

#include "Headers/zp_igobject.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_bar.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_igmesh.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "objects/model/zp_go_mesh.h"
#include "objects/model/zp_skeleton_interface.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t OBJECT_HIDDEN_FLAG = 0x1000000;
constexpr uint32_t ARENA_LOOK_FLAG = 0x4000;
constexpr uint32_t MESH_KIND = 3;
constexpr int32_t UNIT_PROCESS_LEVEL = 2000;
constexpr const char* kTransparentXShader = "System\\XShader\\transparent.xshader";
constexpr const char* kCoverFx = "Resources\\FX\\Arena_FX\\Physical_Damage\\Cover\\fx_attack_cover.scene";

// The unit keeps ids rather than pointers, so each use resolves the id again and tests for null,
// because the object may have been deleted in the meantime.
ZPIGObject* ResolveObject(const ZPUID& id)
{
    return ZPIGObject::FromUid(id);
}

// Clears the caller's id even when nothing could be deleted, so a stale id never outlives the call
// and a second call does nothing.
void DeleteObject(ZPUID& id)
{
    if (g_scene && ResolveObject(id))
        g_scene->DeleteObject(id);
    id = ZPUID();
}

bool UnitInArena(const MRVUNIT& unit)
{
    return unit.mode == 1;
}

// Makes a skeleton the playing model: "Idle" by default, started, active
// unless the unit is hidden.
void StartIdle(SkeletonInterface& skeleton, bool hidden)
{
    if (!hidden)
        skeleton.SetActive(true, false);
    skeleton.SetStateByName("Idle", true, false);
    skeleton.SetPlaying(true);
}

// Gathers the mesh ids under the root first and visits afterwards, resolving each id just before
// its visit so that a mesh gone by then is skipped. The visitor is a plain function pointer, so
// lambdas passed here cannot capture and take their data through the context, which only has to
// live until this call returns.
void ForEachMesh(const ZPUID& root, void (*visit)(ZPIGObject& mesh, const void* context), const void* context)
{
    if (!g_scene || !ResolveObject(root))
        return;
    CDynamicArray<ZPUID> meshes;
    g_scene->CollectObjects(meshes, &root, int32_t(MESH_KIND), nullptr, nullptr);
    for (const ZPUID& id : meshes)
        if (ZPIGObject* mesh = ResolveObject(id))
            visit(*mesh, context);
}

} // namespace

// ---------------------------------------------------------------------------
// Pure rules

int32_t ChooseLevelOfDetail(const CDynamicArray<MRVUNITSCENE>& list, float distance, bool hidden, MRVMODELPLAY play)
{
    // Starts one past the last index, which stands for "farther than every entry". The loop takes
    // the first entry whose value reaches the distance, so the list has to be in ascending order
    // of value.
    int32_t level = int32_t(list.GetCount());
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (float(list[i].value) >= distance)
        {
            level = int32_t(i);
            break;
        }
    // A hidden unit gets level 0 whatever its distance or animation.
    if (hidden)
        return 0;
    switch (play)
    {
    // With values 20 and 50 and a distance of 30 the loop finds level 1: an idle model uses 0, one
    // step finer, and a stopped one uses 1. At distance 80 the level is 2, so idle gives 1 and
    // stopped gives 2, an index past the list that SwitchLevelOfDetail refuses, leaving the
    // current level in place.
    case MRVMODELPLAY::Idle: return level > 0 ? level - 1 : 0;
    case MRVMODELPLAY::Stopped: return level;
    case MRVMODELPLAY::NoModel:
    case MRVMODELPLAY::Other: break;
    }
    return 0;
}

// Starts every part from set 0, then lets each worn item's replacements compete part by part. The
// highest set wins whatever the slot order, and a replacement naming its own scene file beats any
// set.
void ComposeBodySet(const MRVUNITDESC& desc, const MRVITEM* const (&worn)[MRV_EQUIP_SLOT_COUNT],
                    CString (&parts)[MRV_BODY_PART_COUNT])
{
    constexpr int32_t kLocked = 3;
    // Holds the set number each part was last taken from, or kLocked once an item has supplied its
    // own file.
    int32_t levels[MRV_BODY_PART_COUNT] = {};
    for (int32_t i = 0; i < MRV_BODY_PART_COUNT; ++i)
        parts[i] = desc.sets[0][i];
    for (const MRVITEM* item : worn)
    {
        if (!item)
            continue;
        for (const MRVITEMREPLACEMENT& r : item->replacements)
        {
            if (r.body_part < 0 || r.body_part >= MRV_BODY_PART_COUNT)
                continue;
            const uint32_t part = uint32_t(r.body_part);
            // A set outside 0 to 2 means the replacement carries its own scene. The part is then
            // locked at 3, above any set number, so only another such scene from a later item can
            // change it.
            if (r.set < 0 || r.set > 2)
            {
                parts[part] = r.scene;
                levels[part] = kLocked;
            }
            else if (r.set > levels[part])
            {
                parts[part] = desc.sets[r.set][part];
                levels[part] = r.set;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Loading and releasing

ZPUID MRVUNIT::GetSceneParentGroup() const
{
    // Gives a null id when there is no game; the loading code resolves the parent before
    // attaching, so the scene is then built without one.
    UnitGame* game = GetUnitGame();
    if (!game)
        return ZPUID();
    return UnitInArena(*this) ? game->GetArenaGroup() : game->GetWorldMapGroup();
}

const CDynamicArray<MRVUNITSCENE>* MRVUNIT::GetLodList() const
{
    if (!desc)
        return nullptr;
    // The arena list is used only when it has entries; otherwise an arena unit falls back on the
    // ordinary list. The result is null only without a description.
    if (UnitInArena(*this) && !desc->unit_scene_arena.IsEmpty())
        return &desc->unit_scene_arena;
    return &desc->unit_scene;
}

void MRVUNIT::LoadScene(const ZPUID& parent, bool computeHex, bool force)
{
    // A scene is loaded while the flag says so and its objects are there: a
    // plain ReleaseScene (a town taking the unit in, a new profile) deletes
    // them and leaves the flag.
    const bool loaded = !sceneReleased && (ResolveObject(visibleScene) || ResolveObject(model));
    if (removed || loaded)
        return;
    // In mode 0 a unit with no hit points of its own still counts as living while someone in its
    // party is alive.
    bool living = hp > 0 || (mode == 0 && CountAliveUnits(partyMembers) > 0);
    (void)computeHex; // the hex follows the position once units walk on a graph here
    // Force skips only this living test. A unit that is removed or already loaded has been turned
    // away above, forced or not.
    if (!force && !living)
        return;
    const CDynamicArray<MRVUNITSCENE>* list = GetLodList();
    // The entry for the current level decides the route: with a scene file the whole set of levels
    // is built, without one a single skeleton object is made from the description's model.
    const bool hasLodFile = list && !(*list)[uint32_t(currentLod)].scene.IsEmpty();
    if (hasLodFile)
        LoadCharacterScene(parent);
    else if (g_scene)
    {
        DeleteObject(model);
        ZPUID made;
        if (g_scene->CreateObjectByType(made, int32_t(SKELETON_KIND), unitId.GetText()))
        {
            model = made;
            // Points the scene object back at this unit, as LoadCharacterScene does for the
            // skeleton of each level.
            if (ZPIGObject* object = ResolveObject(model))
                object->SetTargetUid(id);
            if (desc && !desc->model.IsEmpty() && ResolveObject(model))
                g_scene->LoadIntoGroup(desc->model.GetText(), model, true);
            if (SkeletonInterface* skeleton = FindSkeleton(model))
                StartIdle(*skeleton, hidden);
            if (ResolveObject(parent))
                g_scene->AttachObject(parent, model, false, false);
        }
    }
    if (ZPIGObject* scene = ResolveObject(visibleScene))
        scene->SetOpacity(1.0f - transparency);
    if (ZPIGObject* object = ResolveObject(model))
        object->SetOpacity(1.0f - transparency);
    // The unit's own scene takes the place of the ship, so the ship object goes once loading is
    // done.
    DeleteObject(shipScene);
    SetTransparency(transparency);
    UpdateScenePosition();
    // Has to come after the scene is built, because the light is set on the meshes that exist at
    // this moment; meshes loaded later do not get it.
    AttachCharacterLight();
    sceneReleased = false;
    UpdateScenePosition();
    // A big unit's cells come with its arena scene.
    CollectHexInfoMarkers();
}

// Builds one group holding a child group per level of detail, with only the current level visible,
// then hangs the body parts on the outer group so that they do not belong to a single level.
// Returns false when there is no description, no scene or no group could be made; a level that
// fails to load is logged and skipped.
bool MRVUNIT::LoadCharacterScene(const ZPUID& parent)
{
    DeleteObject(visibleScene);
    lodScenes.RemoveAll();
    if (!desc || !g_scene)
        return false;
    ZPUID group;
    if (!g_scene->CreateObjectByType(group, 5, unitId.GetText()))
        return false;
    visibleScene = group;
    if (ResolveObject(parent))
        g_scene->AttachObject(parent, visibleScene, false, false);
    if (UnitInArena(*this) && !ResolveObject(charBar))
        CreateCharBar();

    const CDynamicArray<MRVUNITSCENE>& list = *GetLodList();
    model = ZPUID();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        // An entry is added for every level before anything can fail, so indices in lodScenes keep
        // matching the description's list. A level that did not load stays a null id, which
        // SwitchLevelOfDetail rejects.
        lodScenes.Add(ZPUID());
        const CString& file = list[i].scene;
        if (file.IsEmpty())
        {
            LogError("invalid character [%s] scene name, lod: %d", profileName.GetText(), int32_t(i));
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "lod_%d", int32_t(i));
        ZPUID lod;
        if (!g_scene->CreateObjectByType(lod, 5, name))
            continue;
        g_scene->AttachObject(visibleScene, lod, false, false);
        if (!g_scene->LoadIntoGroup(file.GetText(), lod, true))
        {
            g_scene->DeleteObject(lod);
            LogError("character [%s] scene [%s] load error", profileName.GetText(), file.GetText());
            continue;
        }
        lodScenes[i] = lod;
        ZPIGObject* lodObject = ResolveObject(lod);
        lodObject->AddProcessLevel(UNIT_PROCESS_LEVEL, false);
        lodObject->SetFlags(GOFLAG_NOT_SAVED, true);
        ZPUID skeletonId;
        if (g_scene->FindObjectByType(skeletonId, SKELETON_KIND, &lod, nullptr))
        {
            // The first skeleton found serves as a fallback, and the current level's skeleton
            // replaces it when that level is reached.
            if (model.IsNull() || int32_t(i) == currentLod)
                model = skeletonId;
            if (ZPIGObject* skeleton = ResolveObject(skeletonId))
            {
                skeleton->SetTargetUid(id);
                if (UnitInArena(*this))
                    skeleton->SetFlags(ARENA_LOOK_FLAG, true);
            }
            if (int32_t(i) == currentLod)
                if (SkeletonInterface* skeleton = FindSkeleton(skeletonId))
                    StartIdle(*skeleton, hidden);
        }
        if (int32_t(i) != currentLod)
            lodObject->SetFlags(OBJECT_HIDDEN_FLAG, true);
    }
    // Runs before the body parts are added and settles which level is shown and which skeleton is
    // the model. The current level's skeleton is already the model here, so no animation state is
    // copied.
    SwitchLevelOfDetail(currentLod);

    CString parts[MRV_BODY_PART_COUNT];
    if (BuildBodySet(parts))
        for (int32_t i = 0; i < MRV_BODY_PART_COUNT; ++i)
            LoadSceneIntoGroup(parts[i].GetText(), visibleScene, i);

    // Comes after the body parts are loaded so that their meshes receive the shader as well as
    // those of the levels.
    ForEachMesh(
        visibleScene,
        [](ZPIGObject& mesh, const void*) {
            if (ZPMesh* m = dynamic_cast<ZPMesh*>(&mesh))
                m->SetXShader(kTransparentXShader);
        },
        nullptr);
    sceneReleased = false;
    if (desc->force_transparent)
        if (ZPIGObject* scene = ResolveObject(visibleScene))
            scene->SetForceTransparent(true);
    return true;
}

// Turns the equipment slots into item records and lets ComposeBodySet choose the files. The result
// goes to the caller and is also kept in bodyParts.
bool MRVUNIT::BuildBodySet(CString (&parts)[MRV_BODY_PART_COUNT])
{
    if (!desc)
        return false;
    const MRVITEM* worn[MRV_EQUIP_SLOT_COUNT] = {};
    for (uint32_t slot = 0; slot < MRV_EQUIP_SLOT_COUNT; ++slot)
    {
        const MRVUNITITEM* item = MRVUNITITEM::FromId(equipment[slot]);
        // An empty slot, an item without a profile or a missing item database leaves the entry
        // null, which ComposeBodySet skips.
        if (item && items && item->profile >= 0)
            worn[slot] = items->ItemAt(uint32_t(item->profile));
    }
    ComposeBodySet(*desc, worn, parts);
    for (int32_t i = 0; i < MRV_BODY_PART_COUNT; ++i)
        bodyParts[i] = parts[i];
    return true;
}

// Returns a null id when nothing was created, but the new group's id when only the file failed to
// load, so a valid id does not prove that the part has content.
ZPUID LoadSceneIntoGroup(const char* file, const ZPUID& parent, int32_t partIndex)
{
    if (!file || !*file || !g_scene || !ZPIGObject::FromUid(parent))
        return ZPUID();
    ZPUID bones;
    // The skeleton is looked up before the part is loaded, so the search finds one already under
    // the parent and not one the part's own file brings in.
    const bool hasBones = g_scene->FindObjectByType(bones, SKELETON_KIND, &parent, nullptr);
    ZPUID group;
    if (!g_scene->CreateObjectByType(group, 5, GetBodyPartName(partIndex)))
        return ZPUID();
    g_scene->AttachObject(parent, group, false, false);
    // The scene reader logs a file it cannot read; the part stays empty.
    if (!g_scene->LoadIntoGroup(file, group, true))
        return group;
    ZPIGObject* groupObject = ZPIGObject::FromUid(group);
    // Works on a copy of the child list, so the loop does not depend on the group's own list
    // staying unchanged while children are linked.
    CDynamicArray<ZPUID> found(groupObject->children);
    for (const ZPUID& child : found)
    {
        if (hasBones)
            g_scene->LinkToBones(bones, child);
        if (ZPIGObject* object = ZPIGObject::FromUid(child))
            object->SetProcessLevel(UNIT_PROCESS_LEVEL, true);
    }
    return group;
}

void MRVUNIT::ReloadSceneKeepingAnimation()
{
    // A unit that shows nothing yet gets its scene when it is placed.
    if (!ResolveObject(visibleScene) && !ResolveObject(model))
        return;
    // The state name is copied out now, because the skeleton that owns it is deleted during the
    // reload.
    CString animation;
    if (SkeletonInterface* skeleton = FindSkeleton(model))
        animation = skeleton->GetStateName();
    // The group the scene hangs in now takes precedence over the one chosen by mode, so a unit
    // shown in some other group, such as the one from ShowInSceneGroup, stays there.
    ZPUID parent = GetSceneParentGroup();
    if (ZPIGObject* scene = ResolveObject(visibleScene))
        if (ResolveObject(scene->parentUid))
            parent = scene->parentUid;
    // Without this LoadScene would see a loaded unit and return at once. The old objects are left
    // for the loading code to delete.
    sceneReleased = true;
    LoadScene(parent, false, false);
    if (!animation.IsEmpty())
        if (SkeletonInterface* skeleton = FindSkeleton(model))
            skeleton->SetStateByName(animation.GetText(), true, true);
}

// Drops the scene objects but leaves sceneReleased alone; UnloadScene is the variant that also
// sets the flag.
void MRVUNIT::ReleaseScene()
{
    DeleteObject(visibleScene);
    DeleteObject(shipScene);
    lodScenes.RemoveAll();
    model = ZPUID();
    charBar = ZPUID();
}

void MRVUNIT::UnloadScene()
{
    if (sceneReleased)
        return;
    ReleaseScene();
    sceneReleased = true;
}

void MRVUNIT::UpdateScenePosition()
{
    const Vector3 at(position[0], position[1], position[2]);
    const Vector3 turn(rotation[0], rotation[1], rotation[2]);
    if (ZPIGObject* ship = ResolveObject(shipScene))
    {
        // The world map's water height comes with the ship mode; the offset
        // lifts the ship model.
        ship->SetPosition(Vector3(at.x, at.y + shipHeightOffset, at.z));
        ship->SetRotation(turn);
    }
    // The model lies inside the visible group when there is one, so moving the group is enough.
    // The model is moved directly only when it stands alone.
    ZPIGObject* scene = ResolveObject(visibleScene);
    if (!scene)
        scene = ResolveObject(model);
    if (scene)
    {
        scene->SetPosition(at);
        scene->SetRotation(turn);
    }
}

// ---------------------------------------------------------------------------
// Animation and levels of detail

void MRVUNIT::PlayAnimation(const char* animation, int32_t loop, float speed)
{
    if (stopped || !animation)
        return;
    // Outside the GUI any animation other than idle is played on the finest level. The switch must
    // come before the skeleton is looked up, since it can change which skeleton is the model.
    if (!shownInGui && strcasecmp(animation, "idle") != 0 && currentLod != 0)
        SwitchLevelOfDetail(0);
    (void)loop; // a state's own follow-up decides whether it repeats
    if (SkeletonInterface* skeleton = FindSkeleton(model))
    {
        skeleton->SetStateByName(animation, false, true);
        skeleton->SetPlaying(true);
        skeleton->speedFactor = speed;
    }
}

// Shows one level, hides the others and carries the running animation across. An index out of
// range or a level that did not load returns false before anything is changed.
bool MRVUNIT::SwitchLevelOfDetail(int32_t index)
{
    if (index < 0 || uint32_t(index) >= lodScenes.GetCount())
        return false;
    ZPIGObject* target = ResolveObject(lodScenes[uint32_t(index)]);
    if (!target)
        return false;
    for (uint32_t i = 0; i < lodScenes.GetCount(); ++i)
        if (int32_t(i) != index)
            if (ZPIGObject* other = ResolveObject(lodScenes[i]))
                other->SetFlags(OBJECT_HIDDEN_FLAG, true);
    target->ClearFlags(OBJECT_HIDDEN_FLAG, true);
    // Taken before model is reassigned below, as this is the skeleton whose state, frame and speed
    // are handed on.
    SkeletonInterface* old = FindSkeleton(model);
    ZPUID next;
    if (g_scene && g_scene->FindObjectByType(next, SKELETON_KIND, &lodScenes[uint32_t(index)], nullptr))
    {
        SkeletonInterface* skeleton = FindSkeleton(next);
        if (skeleton && old && skeleton != old)
        {
            CString state = old->GetStateName();
            const int32_t frame = old->GetCurrentFrame();
            const float speed = old->speedFactor;
            if (!hidden)
                skeleton->SetActive(true, false);
            skeleton->SetStateByName(state.GetText(), true, true);
            // The frame is set after the state it belongs to, so the new level continues where the
            // old one was instead of starting the animation again.
            skeleton->SetFrame(frame);
            skeleton->speedFactor = speed;
            skeleton->SetPlaying(true);
        }
        // A level without a skeleton does not get here, and model then keeps pointing at the
        // previous level's skeleton.
        model = next;
    }
    currentLod = index;
    return true;
}

void MRVUNIT::UpdateLevelOfDetail()
{
    if (!desc)
        return;
    // Arena units and units shown in the GUI stay on level 0; only the remaining ones are judged
    // by camera distance.
    int32_t level = 0;
    if (!UnitInArena(*this) && !shownInGui)
    {
        Vector3 eye;
        if (g_graphics)
            g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
        const float dx = eye.x - position[0], dy = eye.y - position[1], dz = eye.z - position[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        MRVMODELPLAY play = MRVMODELPLAY::NoModel;
        if (SkeletonInterface* skeleton = FindSkeleton(model))
        {
            if (!skeleton->IsPlaying())
                play = MRVMODELPLAY::Stopped;
            else
                play = strcasecmp(skeleton->GetStateName(), "Idle") == 0 ? MRVMODELPLAY::Idle : MRVMODELPLAY::Other;
        }
        level = ChooseLevelOfDetail(*GetLodList(), distance, hidden, play);
    }
    if (level != currentLod)
        SwitchLevelOfDetail(level);
}

// ---------------------------------------------------------------------------
// Bar, light, transparency and fades

void MRVUNIT::CreateCharBar()
{
    if (!g_scene || !ResolveObject(visibleScene))
        return;
    // Without the bar class registered the unit simply has no bar.
    ZPUID bar;
    if (!g_scene->CreateObject("ZPGoKVCharBar", bar, "bar") || !ResolveObject(bar))
        return;
    charBar = bar;
    // The bar reads the unit each frame by its id.
    if (auto* unitBar = dynamic_cast<UnitBar*>(ResolveObject(charBar)))
        unitBar->SetUnitUid(id);
    g_scene->AttachObject(visibleScene, charBar, false, false);
    // The bar starts hidden and appears when UpdateCharBar is called with show set.
    ResolveObject(charBar)->SetFlags(OBJECT_HIDDEN_FLAG, false);
}

// A missing bar is created only in the arena and only when it is to be shown; hiding never creates
// one.
void MRVUNIT::UpdateCharBar(bool show)
{
    if (UnitInArena(*this) && show && !ResolveObject(charBar))
        CreateCharBar();
    if (ZPIGObject* bar = ResolveObject(charBar))
    {
        if (show)
            bar->ClearFlags(OBJECT_HIDDEN_FLAG, false);
        else
            bar->SetFlags(OBJECT_HIDDEN_FLAG, false);
    }
}

// Returns false when the geometry has no light of that name. The meshes are then left as they
// were.
bool MRVUNIT::AttachCharacterLight()
{
    ZPLight* light = g_geometry ? g_geometry->FindLight("CharacterLight") : nullptr;
    if (!light)
        return false;
    const ZPUID lightId = light->uid;
    ForEachMesh(
        GetCurrentSceneId(),
        [](ZPIGObject& mesh, const void* context) {
            if (ZPIGMesh* m = dynamic_cast<ZPIGMesh*>(&mesh))
                m->SetSingleLight(*static_cast<const ZPUID*>(context));
        },
        &lightId);
    return true;
}

// Transparency is the reverse of opacity: 0 is fully visible and 1 invisible, so 0.25 gives an
// opacity of 0.75. The value is stored even with no scene present, and LoadScene applies it later.
void MRVUNIT::SetTransparency(float value)
{
    transparency = value;
    if (ZPIGObject* scene = ResolveObject(GetCurrentSceneId()))
        scene->SetOpacity(1.0f - value);
}

// Only sets up a fade; UpdateFade carries it out. Mode 0 is faded out, 1 fully shown, 2 fading out
// and 3 fading in. Fading in does not load the scene, so that is up to the caller.
void MRVUNIT::FadeTo(bool fadeOut, int32_t tag, float duration, bool hideRequest)
{
    if (fadeOut)
    {
        // The newest request replaces tag and hide flag even in the middle of a fade out, so a
        // later call without hideRequest cancels an earlier one that had it.
        fadeTag = tag;
        fadeHide = hideRequest;
        if (fadeMode == 0)
        {
            fadeMode = 2;
            // A unit already faded out has nothing to fade, but it still passes through mode 2
            // with zero duration, so the next UpdateFade does the unloading and any hide request.
            fadeDuration = 0.0f;
        }
        else if (fadeMode == 2)
            fadeDuration = std::fmin(fadeDuration, duration);
        else
        {
            fadeMode = 2;
            fadeDuration = duration;
        }
        fadeElapsed = 0.0f;
        return;
    }
    // Already shown and loaded, so no fade is needed. If the scene has been released the code goes
    // on and starts a real fade in.
    if (fadeMode == 1 && !sceneReleased)
    {
        SetTransparency(0.0f);
        return;
    }
    if (fadeMode == 3)
        fadeDuration = std::fmin(fadeDuration, duration);
    else
    {
        fadeMode = 3;
        fadeDuration = duration;
        fadeTag = tag;
        // Turning a fade out into a fade in drops its pending hide request, so the unit is not
        // marked removed.
        fadeHide = false;
    }
    fadeElapsed = 0.0f;
}

void MRVUNIT::UpdateFade(float dt)
{
    if (fadeMode != 2 && fadeMode != 3)
        return;
    fadeElapsed += dt;
    // Progress stays at 1 for a zero duration, which avoids the division and finishes the fade in
    // this same call.
    float p = 1.0f;
    if (fadeDuration > 0.0f && fadeElapsed / fadeDuration < 1.0f)
        p = fadeElapsed / fadeDuration;
    if (fadeMode == 2)
        SetTransparency(std::fmax(transparency, p));
    else
        SetTransparency(std::fmin(transparency, 1.0f - p));
    if (fadeElapsed < fadeDuration)
        return;
    if (fadeMode == 2)
    {
        // The scene is released only once the unit is fully transparent.
        UnloadScene();
        if (fadeHide)
        {
            fadeHide = false;
            // From here on LoadScene refuses this unit, even when forced. The flag is set before
            // the notification, so listeners already see the unit as removed.
            removed = true;
            UnitGame* game = GetUnitGame();
            if (game)
                game->OnNotify("UpdateUnitsToMap");
            // A unit that vanishes while under an order is stopped, and the current selection is
            // cleared.
            if (IsOrderedState())
            {
                FireUnitStop();
                if (game)
                    game->SelectUnit(ZPUID(), false);
            }
        }
        fadeMode = 0;
    }
    else
        fadeMode = 1;
    fadeTag = 0;
    fadeElapsed = 0.0f;
}

// Sets the opacity directly and leaves the transparency field alone, so the next SetTransparency,
// for example from a running fade, overrides it.
void MRVUNIT::UpdateAliveAlpha()
{
    if (ZPIGObject* scene = ResolveObject(visibleScene))
        scene->SetOpacity(hp > 0 ? 1.0f : UnitRules::DeadUnitTransparency);
}

// Reports the progress of whatever state the skeleton is in, without checking which, so the value
// speaks of death only while the death animation plays. A unit without a skeleton gives 0.
float MRVUNIT::GetDeathProgress() const
{
    SkeletonInterface* skeleton = FindSkeleton(model);
    if (!skeleton)
        return 0.0f;
    int32_t frame = 0, length = 0;
    return skeleton->GetStateProgress(frame, length);
}

void MRVUNIT::ShowCover()
{
    UnitGame* game = GetUnitGame();
    if (game && game->CanShowBattleMessage())
    {
        const CString& font = game->GetGameMode() == MRV_GAME_MODE_ARENA ? BattleMessageSettings::ArenaBattleMessageFont
                                                  : BattleMessageSettings::WorldmapBattleMessageFont;
        game->ShowBattleMessage(font.GetText(), uint32_t(BattleMessageSettings::DefaultBattleMessageColor), position,
                                TranslateText("msg_Cover", "msg_Cover"));
    }
    // The effect does not depend on the message: it plays even when battle messages cannot be
    // shown.
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        fx->PlayFxOnUnit(this, nullptr, nullptr, "lighting", kCoverFx, true, false);
}

// Puts the unit into a new group of its own and hands that group to the caller, who has to place
// it; nothing here attaches it to a parent. The output stays null if the group cannot be made.
void MRVUNIT::ShowInSceneGroup(ZPUID& out)
{
    out = ZPUID();
    ZPUID group;
    if (!g_scene || !g_scene->CreateObjectByType(group, 5, "unit_scene_group"))
        return;
    // An existing scene must go first, or LoadScene would return early and leave the new group
    // empty. The load is forced so that a dead unit can be shown too.
    if (!sceneReleased)
        UnloadScene();
    LoadScene(group, false, true);
    // This overwrites the unit's own position and rotation, not just those of the scene, so the
    // former values are lost unless the caller has kept them.
    position[0] = position[1] = position[2] = 0.0f;
    rotation[0] = rotation[1] = rotation[2] = 0.0f;
    UpdateScenePosition();
    shownInGui = true;
    out = group;
}

// Takes the scene out and puts it back so that it is registered afresh. A released unit is
// skipped.
void MRVUNIT::RefreshSceneInGeometry()
{
    if (sceneReleased)
        return;
    if (ZPIGObject* scene = ResolveObject(GetCurrentSceneId()))
    {
        scene->RemoveFromScene();
        scene->AddToScene();
    }
}

void MRVUNIT::UpdateInScreen(float dt)
{
    clock += dt;
    // The level is settled first, since a switch can change the model whose animation is checked
    // below.
    UpdateLevelOfDetail();
    if (animationRequest.IsEmpty())
        return;
    SkeletonInterface* skeleton = FindSkeleton(model);
    // A requested animation is over when the skeleton is gone, has moved to another state or has
    // reached the end of this one. The request is then cleared and the unit asked to return to
    // Idle, which PlayAnimation ignores for a stopped unit.
    if (!skeleton || !skeleton->IsInState(animationRequest.GetText()) || skeleton->GetStateFraction() >= 1.0f)
    {
        animationRequest = CString();
        PlayAnimation("Idle", 1, 1.0f);
    }
}
