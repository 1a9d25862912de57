/*
 * Plays visual effects, each loaded from a scene file into its own scene group and run either as a
 * timeline at a point or as an arrow in flight. The play functions record the request, take an
 * effect from the manager's cache or load one, set its owner and then start it. Step advances the
 * cached effects once per frame, then drops the finished ones unless they are persistent. Effects
 * pass their positions and ids to readers through the manager's parameter table. The manager also
 * blends the main light during arena fades, working from the colours saved on entering the arena.
 */
#include "game/units/gmMRVFXManager.h"

#include "Headers/zp_igobject.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_frame_timer.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_event.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/scenery/zp_go_sound.h"
#include "scene/zp_scene.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

ZP_MEL_REGISTER_CLASS(GMMRVFXMANAGER, "GMMRVFXMANAGER");

// The manager Get returns. It is not owned here: the first manager constructed takes the slot and
// gives it up in its destructor.
GMMRVFXMANAGER* s_fxManager = nullptr;

// The name the internal checks of this file log.
constexpr const char* kFxManagerSource = "gmMRVFXManager";

constexpr uint32_t FX_GROUP_FLAG = 0x4000;
constexpr uint32_t HIDDEN_FLAG = 0x1000000;
// Ids in the manager's parameter table. The source and target entries carry points, the other
// three carry object ids. MRVFXSCENE::Play fills all five, Start only the movie.
constexpr uint32_t PARAM_SOURCE = 1500000;
constexpr uint32_t PARAM_TARGET = 1500001;
constexpr uint32_t PARAM_MOVIE = 1500002;
constexpr uint32_t PARAM_OWN = 1500003;
constexpr uint32_t PARAM_OTHER = 1500004;

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Without a sound service the factor is 1, so products with it keep the configured volume.
float MasterVolume()
{
    return g_soundService ? g_soundService->GetSoundVolume() : 1.0f;
}

bool SameName(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

// Row 3 of the world matrix holds the translation. An object without a matrix falls back to its
// own position field.
Vector3 WorldPosition(ZPIGObject* object)
{
    const Matrix4* world = object->GetWorldMatrix();
    return world ? world->GetRow(3) : object->position;
}

// Null means no such locator, and callers then fall back to a plain unit position. The owner has
// to resolve before the scene is searched.
ZPIGObject* FindLocator(const ZPUID& owner, const char* name)
{
    if (!g_scene || !ZPIGObject::FromUid(owner) || !name || !*name)
        return nullptr;
    ZPUID found;
    if (!g_scene->FindObject(found, name, &owner))
        return nullptr;
    return ZPIGObject::FromUid(found);
}

// Loads a scene file into a new empty group under the root; the group's id,
// or the null id (logged) on failure.
bool LoadFxGroup(const char* sceneFile, const char* groupName, ZPUID& group)
{
    if (!g_scene || !g_scene->CreateObjectByType(group, 5, groupName) || !ZPIGObject::FromUid(group))
    {
        LogError("ERROR: %s, %d", kFxManagerSource, __LINE__);
        group = ZPUID();
        return false;
    }
    // Raised only around the load call and lowered before the result is looked at, so a failed
    // load cannot leave it set.
    GMMRVFXMANAGER::loadingFx = true;
    bool ok = g_scene->LoadIntoGroup(sceneFile, group, true);
    GMMRVFXMANAGER::loadingFx = false;
    if (!ok)
    {
        LogError("MRV FXManager: cant load scene '%s'", sceneFile);
        // The group already exists at this point, so a failed load has to delete it or an empty
        // group would stay in the scene.
        g_scene->DeleteObject(group);
        group = ZPUID();
        return false;
    }
    return true;
}

// The id is nulled even if the object was already gone. That makes Release repeatable: the manager
// calls it before erasing an effect, and the destructor calls it again.
void DeleteIfValid(ZPUID& id)
{
    if (g_scene && ZPIGObject::FromUid(id))
        g_scene->DeleteObject(id);
    id = ZPUID();
}

} // namespace

// True only while LoadFxGroup is reading a scene file, so code that runs during the load can tell
// that it serves an effect.
bool GMMRVFXMANAGER::loadingFx = false;

// --- Ids ---

MRVFXOBJECT::~MRVFXOBJECT()
{
    if (g_objectRegistry && !m_id.IsNull())
        g_objectRegistry->Remove(m_id);
}

// Registers on first use, so an effect nobody asks an id of never enters the registry. With no
// registry the null id is returned and the next call tries again.
ZPUID MRVFXOBJECT::GetId()
{
    if (m_id.IsNull() && g_objectRegistry)
        m_id = g_objectRegistry->Add(this, MRV_FX_KIND);
    return m_id;
}

MRVFXOBJECT* MRVFXOBJECT::FromId(const ZPUID& fxId)
{
    // The kind test is what makes the cast below valid, as the registry also holds objects of
    // other types.
    if (!g_objectRegistry || fxId.IsNull() || fxId.kind != MRV_FX_KIND)
        return nullptr;
    return static_cast<MRVFXOBJECT*>(g_objectRegistry->Resolve(fxId));
}

// --- The scene kind ---

MRVFXSCENE::~MRVFXSCENE()
{
    // A virtual call in a destructor resolves to this class's own version, so each effect kind has
    // to release its objects in its own destructor; the base could not do it.
    Release();
}

// Leaves the effect loaded but not playing. A second call returns at once and keeps the first
// scene, whatever file it names.
bool MRVFXSCENE::Load(const char* file)
{
    if (loaded)
        return true;
    if (!file || !*file)
    {
        LogError("ERROR: %s, %d", kFxManagerSource, __LINE__);
        return false;
    }
    if (!LoadFxGroup(file, "", rootGroup))
        return false;
    ZPIGObject* root = ZPIGObject::FromUid(rootGroup);
    root->SetFlags(FX_GROUP_FLAG, false);
    // The first direct child whose name or class name is exactly "Movie", case included, becomes
    // the timeline. If there is none, the load still succeeds and the effect simply counts as
    // done.
    for (const ZPUID& child : root->children)
    {
        ZPIGObject* object = ZPIGObject::FromUid(child);
        if (object && (std::strcmp(object->name.GetText(), "Movie") == 0 ||
                       std::strcmp(object->GetClassName() ? object->GetClassName() : "", "Movie") == 0))
        {
            movie = child;
            object->SetAttribute("scene", file, false);
            break;
        }
    }
    // The timeline waits hidden until the effect is played.
    if (ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie))
        timeline->Hide();
    loaded = true;
    return true;
}

void MRVFXSCENE::SetSoundVolume(float volume)
{
    if (!g_scene || !ZPIGObject::FromUid(movie))
        return;
    CDynamicArray<ZPUID> below;
    g_scene->CollectSubtree(below, movie, 0, 0, 0);
    for (const ZPUID& id : below)
        if (auto* sound = dynamic_cast<ZPGoSound*>(ZPIGObject::FromUid(id)))
            sound->SetVolume(volume);
}

// Attaches instead of placing: the object is handed to the timeline as its caster, and the movie
// is not moved as it is in Play.
bool MRVFXSCENE::Start(const ZPUID& object)
{
    if (!loaded)
        return false;
    // Keeps AcquireFx from handing a persistent effect out a second time while it plays. IsDone
    // clears it again.
    busy = true;
    if (ZPIGObject::FromUid(movie))
    {
        // The setting is limited to 0..1 before scaling: 1.5 with a master volume of 0.8 gives
        // 0.8, and 0.5 gives 0.4.
        SetSoundVolume(Clamp01(UnitRules::fPersonFXSoundVolume) * MasterVolume());
        if (ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie))
            timeline->ProcessCommandData(MOVIE2_COMMAND_CASTER, &object, 0);
        if (GMMRVFXMANAGER* manager = GMMRVFXMANAGER::Get())
            manager->SetFxParameter(PARAM_MOVIE, movie);
        StartMovie();
    }
    return true;
}

bool MRVFXSCENE::Play(const MRVFXPLAYPARAMS& params)
{
    if (!loaded)
        return false;
    busy = true;
    ZPIGObject* movieObject = ZPIGObject::FromUid(movie);
    if (movieObject)
    {
        SetSoundVolume(params.soundVolume);
        Vector3 source = params.otherFxPoint;
        Vector3 target = params.ownFxPoint;
        // The movie stands at the other side's effect point with the other side's rotation. When
        // an effect stays on its own unit, PlayFxOnUnit has copied the own values into those
        // fields.
        movieObject->SetPosition(source);
        movieObject->SetRotation(params.otherDirection);
        // The table has one slot per id for all effects, so every play overwrites the values of
        // the one before. They are set before StartMovie so that whatever reads them from the
        // start on finds this play's values.
        if (GMMRVFXMANAGER* manager = GMMRVFXMANAGER::Get())
        {
            manager->SetFxParameter(PARAM_SOURCE, source);
            manager->SetFxParameter(PARAM_TARGET, target);
            manager->SetFxParameter(PARAM_OWN, params.ownObject);
            manager->SetFxParameter(PARAM_OTHER, params.otherObject);
            manager->SetFxParameter(PARAM_MOVIE, movie);
        }
        StartMovie();
    }
    lastParams = params;
    return true;
}

void MRVFXSCENE::StartMovie()
{
    if (ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie))
    {
        timeline->Show();
        timeline->Start(true);
    }
    // Until a frame shows otherwise, the geometry service is taken to step
    // the timeline.
    m_geometryFrame = g_geometry ? g_geometry->GetFrameCounter() - 1 : -1;
}

void MRVFXSCENE::Update(float dt)
{
    // The geometry service steps the timeline with the scene's objects in
    // every frame it draws. Where no frame is drawn between two updates
    // (a game run without a window), the timeline is stepped here instead,
    // so that the effect still ends.
    ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie);
    if (!timeline || !g_geometry)
        return;
    const int32_t frame = g_geometry->GetFrameCounter();
    // An unchanged counter means nothing was drawn since the last Update. Stepping in the other
    // case too would run the timeline at double speed.
    if (frame == m_geometryFrame && timeline->playing)
        timeline->Step(dt);
    m_geometryFrame = frame;
}

// More than a query: it also refreshes busy, which is what frees a persistent effect for reuse.
bool MRVFXSCENE::IsDone()
{
    // Done when the movie is gone or its timeline has finished; a "Movie"
    // that is no timeline has nothing to play.
    ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie);
    bool done = !timeline || timeline->IsDone();
    busy = !done;
    return done;
}

void MRVFXSCENE::Release()
{
    DeleteIfValid(movie);
    DeleteIfValid(rootGroup);
}

// Reaches only objects that are already loaded, so the manager calls it after AcquireFx and before
// the effect starts.
void MRVFXSCENE::SetOwner(const ZPUID& owner)
{
    // Events such as damage act for the owner.
    if (!g_scene || !ZPIGObject::FromUid(rootGroup))
        return;
    CDynamicArray<ZPUID> below;
    g_scene->CollectSubtree(below, rootGroup, 0, 0, 0);
    for (const ZPUID& id : below)
        if (auto* event = dynamic_cast<ZPGoEvent*>(ZPIGObject::FromUid(id)))
            event->SetTargetUid(owner);
}

void MRVFXSCENE::SetMovieFlag(uint8_t value)
{
    if (ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie))
        timeline->loop = value != 0;
}

uint8_t MRVFXSCENE::GetMovieFlag()
{
    ZPGoMovie2* timeline = ZPGoMovie2::FromUid(movie);
    return timeline && timeline->loop ? 1 : 0;
}

// --- The arrow kind ---

MRVFXARROW::~MRVFXARROW()
{
    Release();
}

bool MRVFXARROW::Load(const char* file)
{
    if (loaded)
        return true;
    if (!file || !*file)
    {
        LogError("ERROR: %s, %d", kFxManagerSource, __LINE__);
        return false;
    }
    CString name = CString("Arrow: ") + file;
    if (!LoadFxGroup(file, name.GetText(), arrowGroup))
        return false;
    // Hidden until Play, because a preloaded arrow would otherwise stand in the scene.
    ZPIGObject::FromUid(arrowGroup)->SetFlags(HIDDEN_FLAG | FX_GROUP_FLAG, false);
    loaded = true;
    return true;
}

// The flight runs from the shooter's "Weapon_Arrow" locator to the other side's effect point. If
// the locator is not found, it starts at the shooter's plain position.
bool MRVFXARROW::Play(const MRVFXPLAYPARAMS& params)
{
    arrived = false;
    ZPIGObject* group = ZPIGObject::FromUid(arrowGroup);
    if (group)
        group->ClearFlags(HIDDEN_FLAG, false);
    start = params.ownPosition;
    end = params.otherFxPoint;
    if (ZPIGObject* locator = FindLocator(params.ownObject, "Weapon_Arrow"))
    {
        start = WorldPosition(locator);
        if (group)
        {
            group->SetPosition(start);
            if (ZPIGObject* own = ZPIGObject::FromUid(params.ownObject))
                group->SetRotation(own->rotation);
        }
        shooter = params.ownObject;
    }
    current = start;
    lastParams = params;
    busy = true;
    return loaded;
}

void MRVFXARROW::Update(float dt)
{
    if (arrived)
        return;
    Vector3 path = end - start;
    float pathLength = std::sqrt(path.x * path.x + path.y * path.y + path.z * path.z);
    // Unit direction of the whole flight, with a zero vector for a path without length. From
    // (0,0,0) to (3,0,4) the length is 5 and the direction (0.6, 0, 0.8).
    Vector3 d = pathLength > 0.0f ? Vector3(path.x / pathLength, path.y / pathLength, path.z / pathLength)
                                  : Vector3();
    float step = dt * speed;
    Vector3 left = end - current;
    float remaining = std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z);
    ZPIGObject* locator = FindLocator(shooter, "Weapon_Arrow");
    ZPIGObject* group = ZPIGObject::FromUid(arrowGroup);
    // Tested before moving, so the arrow never overshoots. With 5 to go and a step of 2 it moves
    // twice, and the third step covers the remaining 1 and lands exactly on the end. A path
    // without length arrives at the first update.
    if (step >= remaining)
    {
        arrived = true;
        current = end;
        // The arrow on the weapon is hidden during the flight and shown again here, as the flying
        // one disappears, so the two are not seen together.
        if (locator)
            locator->ClearFlags(HIDDEN_FLAG, false);
        if (group)
            group->SetFlags(HIDDEN_FLAG, false);
        return;
    }
    current += Vector3(d.x * step, d.y * step, d.z * step);
    // Heading from the horizontal part of the flight, the up axis kept.
    float horizontal = std::sqrt(path.x * path.x + path.z * path.z);
    // A purely vertical flight has no heading, so the last one is kept instead of dividing by
    // zero.
    if (horizontal > 0.0f)
        forward = Vector3(path.x / horizontal, 0.0f, path.z / horizontal);
    if (group)
    {
        group->SetPosition(current);
        // Yaw is measured from the z axis towards x: a heading of (0.6, 0, 0.8) gives about 0.64
        // radians.
        group->SetRotation(Vector3(0.0f, std::atan2(forward.x, forward.z), 0.0f));
    }
    if (locator)
        locator->SetFlags(HIDDEN_FLAG, false);
}

void MRVFXARROW::Release()
{
    DeleteIfValid(arrowGroup);
}

// --- The manager ---

GMMRVFXMANAGER::GMMRVFXMANAGER()
{
    if (!s_fxManager)
        s_fxManager = this;
}

GMMRVFXMANAGER::~GMMRVFXMANAGER()
{
    Clear();
    if (s_fxManager == this)
        s_fxManager = nullptr;
}

// Takes the manager slot if it is empty. A failure to join the main chain is logged but does not
// make Init fail.
bool GMMRVFXMANAGER::Init()
{
    if (!s_fxManager)
        s_fxManager = this;
    if (!JoinMainChain(*this))
        LogError("ERROR: %s, %d", kFxManagerSource, __LINE__);
    return true;
}

GMMRVFXMANAGER* GMMRVFXMANAGER::Get()
{
    return s_fxManager;
}

int32_t GMMRVFXMANAGER::Process(int32_t phase)
{
    // Only phase 0 advances the effects, so they move once per pass over the phases. Without a
    // kernel the step is 0, yet finished effects are still removed.
    if (phase == 0)
        Step(g_kernel ? g_kernel->GetFrameTimer().GetStep() : 0.0f);
    return 0;
}

void GMMRVFXMANAGER::Step(float dt)
{
    StepLightFade(dt);
    m_cache.erase(std::remove(m_cache.begin(), m_cache.end(), nullptr), m_cache.end());
    for (auto& object : m_cache)
        object->Update(dt);
    // Runs after all updates, so an effect that ends in this step is also removed in it. Erasing
    // destroys the object, which ends the life of any raw pointer a play function returned for it.
    for (auto it = m_cache.begin(); it != m_cache.end();)
    {
        MRVFXOBJECT& object = **it;
        if (object.IsDone())
        {
            object.Reset();
            if (!object.persistent)
            {
                object.Release();
                it = m_cache.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Returns an idle persistent copy if there is one, otherwise loads a new effect; a second play of
// a busy preloaded effect therefore gets its own copy. The file name is compared without case, the
// effect name with case. The cache owns the result. Null comes back only for a null name: after a
// failed Load the object is still returned, and its Play gives false.
MRVFXOBJECT* GMMRVFXMANAGER::AcquireFx(const char* sceneFile, const char* fxName, bool persistent)
{
    if (!sceneFile || !fxName)
        return nullptr;
    for (auto& object : m_cache)
        if (object && SameName(object->sceneFile, sceneFile) && std::strcmp(object->fxName.GetText(), fxName) == 0 &&
            object->persistent && !object->busy)
            return object.get();
    std::unique_ptr<MRVFXOBJECT> made;
    if (std::strcmp(fxName, "arrow") == 0 || std::strcmp(fxName, "Arrow") == 0)
        made = std::make_unique<MRVFXARROW>();
    else
        made = std::make_unique<MRVFXSCENE>();
    made->sceneFile = sceneFile;
    made->fxName = fxName;
    made->persistent = persistent;
    made->Load(sceneFile);
    m_cache.push_back(std::move(made));
    return m_cache.back().get();
}

// Plays on the other unit if one is given and keepOnOwn is off, otherwise on the own unit, whose
// values then fill both sides of the parameters. The own unit is required.
MRVFXOBJECT* GMMRVFXMANAGER::PlayFxOnUnit(MRVUNIT* own, MRVUNIT* other, const Vector3* point, const char* fxName,
                                          const char* sceneFile, bool keepOnOwn, bool faceAway)
{
    if (!own)
        return nullptr;
    MRVFXPLAYPARAMS params;
    params.ownPosition = Vector3(own->position[0], own->position[1], own->position[2]);
    params.ownFxPoint = GetUnitFxPoint(*own);
    params.otherPosition = params.ownFxPoint;
    params.ownDirection = Vector3(own->rotation[0], own->rotation[1], own->rotation[2]);
    params.ownObject = own->GetCurrentSceneId();
    if (other && !keepOnOwn)
    {
        params.otherPosition = Vector3(other->position[0], other->position[1], other->position[2]);
        params.otherObject = other->GetCurrentSceneId();
        params.otherFxPoint = GetUnitFxPoint(*other);
        params.otherDirection = Vector3(other->rotation[0], other->rotation[1], other->rotation[2]);
    }
    else
    {
        params.otherPosition = params.ownPosition;
        params.otherObject = params.ownObject;
        params.otherFxPoint = params.ownFxPoint;
        params.otherDirection = params.ownDirection;
        // Turns an effect that stays on the own unit away from the other unit, or from the point
        // if there is no unit. With the own effect point at x = 5 and the other at x = 2, toward
        // is (3, 0, 0) and the yaw about 1.57.
        if (faceAway && (other || point))
        {
            Vector3 from = other ? Vector3(other->position[0], other->position[1], other->position[2]) : *point;
            Vector3 toward = params.ownFxPoint - from;
            params.otherDirection = Vector3(0.0f, std::atan2(toward.x, toward.z), 0.0f);
        }
    }
    if (other && other->desc)
    {
        params.locatorName = other->desc->fx_locator;
        params.locatorObject = other->GetCurrentSceneId();
    }
    params.soundVolume = UnitRules::fPersonFXCreatureSoundVolume;
    float at[3] = {params.ownFxPoint.x, params.ownFxPoint.y, params.ownFxPoint.z};
    // Reported before the effect is acquired, so the request is on record even if nothing can be
    // played.
    Report("PlayFxOnUnit", sceneFile, fxName, own->id, at);
    MRVFXOBJECT* object = AcquireFx(sceneFile, fxName, false);
    if (object)
    {
        object->SetOwner(own->id);
        object->Play(params);
    }
    return object;
}

// Target ids that no longer resolve to a unit are skipped, so the result can be shorter than the
// list and its entries need not line up with it. The pointers stay owned by the cache.
std::vector<MRVFXOBJECT*> GMMRVFXMANAGER::PlayFxOnTargets(MRVUNIT* own, const CDynamicArray<ZPUID>& targets,
                                                          const char* fxName, const char* sceneFile, bool faceAway)
{
    std::vector<MRVFXOBJECT*> played;
    if (!own)
        return played;
    for (const ZPUID& id : targets)
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other)
            continue;
        const Vector3 at(other->position[0], other->position[1], other->position[2]);
        if (MRVFXOBJECT* object = PlayFxOnUnit(own, other, &at, fxName, sceneFile, false, faceAway))
            played.push_back(object);
    }
    return played;
}

MRVFXOBJECT* GMMRVFXMANAGER::PlayFx(const ZPUID& object, const char* fxName, const char* sceneFile,
                                    const float* position)
{
    Report("PlayFx", sceneFile, fxName, object, position);
    MRVFXPLAYPARAMS params;
    Vector3 x = position ? Vector3(position[0], position[1], position[2]) : Vector3();
    // All four points coincide, so the effect plays at this place whichever of them it reads.
    params.ownPosition = params.otherPosition = params.ownFxPoint = params.otherFxPoint = x;
    params.soundVolume = Clamp01(UnitRules::fPersonFXMagicSoundVolume) * MasterVolume();
    MRVFXOBJECT* fx = AcquireFx(sceneFile, fxName, false);
    if (fx)
    {
        fx->SetOwner(object);
        fx->Play(params);
    }
    return fx;
}

MRVFXOBJECT* GMMRVFXMANAGER::PlayFxAttached(const char* fxName, const char* sceneFile, const ZPUID& object)
{
    Report("PlayFxAttached", sceneFile, fxName, object, nullptr);
    MRVFXOBJECT* fx = AcquireFx(sceneFile, fxName, false);
    if (fx)
    {
        fx->SetOwner(ZPUID());
        fx->Start(object);
    }
    return fx;
}

// Takes the effect name first, while the overload below takes the scene file first. Both are plain
// strings, so the compiler will not notice a swap.
MRVFXOBJECT* GMMRVFXMANAGER::PlayFxForObject(const char* fxName, const char* sceneFile,
                                             const MRVFXPLAYPARAMS& params)
{
    float at[3] = {params.ownPosition.x, params.ownPosition.y, params.ownPosition.z};
    Report("PlayFxForObject", sceneFile, fxName, params.ownObject, at);
    MRVFXOBJECT* fx = AcquireFx(sceneFile, fxName, false);
    if (fx)
    {
        fx->SetOwner(ZPUID());
        fx->Play(params);
    }
    return fx;
}

void GMMRVFXMANAGER::PlayFxForObject(const char* sceneFile, const char* fxName, const FxTargetRecord& target)
{
    // The listener's own parameters: the caster's bones at the offset, the
    // other position cleared.
    MRVFXPLAYPARAMS params;
    params.ownObject = target.casterBones;
    params.ownPosition = params.ownFxPoint = Vector3(target.offset[0], target.offset[1], target.offset[2]);
    // Recorded under the name "PlayFx", so in the records these plays look the same as those of
    // PlayFx itself.
    Report("PlayFx", sceneFile, fxName, target.casterBones, target.offset);
    MRVFXOBJECT* fx = AcquireFx(sceneFile, fxName, false);
    if (fx)
    {
        fx->SetOwner(ZPUID());
        fx->Play(params);
    }
}

// Destroys persistent effects too, so preloaded ones have to be loaded again and pointers handed
// out earlier become invalid. The parameter table is kept.
void GMMRVFXMANAGER::Clear()
{
    for (auto& object : m_cache)
        if (object)
            object->Release();
    m_cache.clear();
    m_records.clear();
}

// Loads effects ahead of their first play. An entry with an idle persistent copy in the cache adds
// no second one.
void GMMRVFXMANAGER::Preload(const std::vector<MRVFXPRELOAD>& list)
{
    for (const MRVFXPRELOAD& entry : list)
        AcquireFx(entry.sceneFile.GetText(), entry.fxName.GetText(), true);
}

namespace {

// Without a main light the arrays are left as they were, so callers keep their earlier values.
void ReadLight(float ambient[4], float diffuse[4])
{
    ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr;
    if (!light)
        return;
    const D3DCOLORVALUE& a = light->light.Ambient;
    const D3DCOLORVALUE& d = light->light.Diffuse;
    ambient[0] = a.r, ambient[1] = a.g, ambient[2] = a.b, ambient[3] = a.a;
    diffuse[0] = d.r, diffuse[1] = d.g, diffuse[2] = d.b, diffuse[3] = d.a;
}

void WriteLight(const float ambient[4], const float diffuse[4])
{
    ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr;
    if (!light)
        return;
    light->light.Ambient = D3DCOLORVALUE{ambient[0], ambient[1], ambient[2], ambient[3]};
    light->light.Diffuse = D3DCOLORVALUE{diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
}

bool InArena()
{
    UnitGame* game = GetUnitGame();
    return game && game->GetGameMode() == MRV_GAME_MODE_ARENA;
}

} // namespace

// Takes the snapshot that ApplyLightFade blends from, so it has to run before a fade begins. State
// 0 means that no fade is running.
void GMMRVFXMANAGER::OnArenaEnter()
{
    ReadLight(savedAmbient, savedDiffuse);
    std::copy(savedAmbient, savedAmbient + 4, currentAmbient);
    std::copy(savedDiffuse, savedDiffuse + 4, currentDiffuse);
    fadeAmount = 0.0f;
    fadeState = 0;
    if (InArena())
        pointLight[0] = pointLight[1] = pointLight[2] = 0.0f;
}

void GMMRVFXMANAGER::OnArenaLeave()
{
    if (fadeState == 0)
        return;
    WriteLight(savedAmbient, savedDiffuse);
    fadeState = 0;
    fadeAmount = 0.0f;
}

void GMMRVFXMANAGER::StepLightFade(float dt)
{
    if (!fadeEnabled || !InArena() || fadeState == 0)
        return;
    // State 1 raises the amount and any other running state lowers it, so a full fade takes a
    // total dt of 1.
    fadeAmount += fadeState == 1 ? dt : -dt;
    if (fadeAmount >= 1.0f || fadeAmount <= 0.0f)
    {
        // An amount of 0.95 with a dt of 0.1 reaches 1.05 and is cut to 1. The state goes idle,
        // but the light is still written below, so the fade ends exactly on its final colours.
        fadeAmount = Clamp01(fadeAmount);
        fadeState = 0;
    }
    ApplyLightFade();
}

void GMMRVFXMANAGER::ApplyLightFade()
{
    float t = fadeAmount;
    for (int i = 0; i < 3; ++i)
    {
        // Ambient moves towards white and diffuse towards black. At t = 0.25 an ambient of 0.4
        // becomes 0.4 * 0.75 + 0.25 = 0.55, and a diffuse of 0.8 becomes 0.6. Blending from the
        // saved colours, not the current ones, keeps errors from adding up and makes t = 0 restore
        // the light.
        currentAmbient[i] = savedAmbient[i] * (1.0f - t) + t;
        currentDiffuse[i] = savedDiffuse[i] * (1.0f - t);
        pointLight[i] = t;
    }
    currentAmbient[3] = savedAmbient[3];
    currentDiffuse[3] = savedDiffuse[3];
    WriteLight(currentAmbient, currentDiffuse);
}

// Each id has one entry with room for both a point and an object id. Setting one kind leaves the
// other as it was.
void GMMRVFXMANAGER::SetFxParameter(uint32_t parameterId, const Vector3& value)
{
    for (Parameter& p : m_parameters)
        if (p.id == parameterId)
        {
            p.value = value;
            return;
        }
    m_parameters.push_back(Parameter{parameterId, value, ZPUID()});
}

void GMMRVFXMANAGER::SetFxParameter(uint32_t parameterId, const ZPUID& value)
{
    for (Parameter& p : m_parameters)
        if (p.id == parameterId)
        {
            p.uid = value;
            return;
        }
    m_parameters.push_back(Parameter{parameterId, Vector3(), value});
}

// Tells whether the id has an entry, not whether a point was set: an id set only with an object id
// yields true and a default vector. Without an entry out is left untouched.
bool GMMRVFXMANAGER::GetFxParameter(uint32_t parameterId, Vector3& out) const
{
    for (const Parameter& p : m_parameters)
        if (p.id == parameterId)
        {
            out = p.value;
            return true;
        }
    return false;
}

void GMMRVFXMANAGER::Report(const char* operation, const char* sceneFile, const char* fxName, const ZPUID& target,
                            const float* position)
{
    FxRecord record;
    record.operation = operation;
    record.scene = sceneFile ? sceneFile : "";
    record.fxName = fxName ? fxName : "";
    record.target = target;
    if (position)
        for (int i = 0; i < 3; ++i)
            record.position[i] = position[i];
    m_records.push_back(record);
    // Kept in the core's record too, so that plays and the core's requests
    // read in one order.
    UnitGame* game = GetUnitGame();
    if (!game)
        return;
    // The strings come from the record because the arguments may be null, while the record holds
    // empty text instead. The unit is null when the target id does not resolve to one.
    game->ReportFxPlay(operation, record.scene.c_str(), record.fxName.c_str(), MRVUNIT::FromId(record.target));
}

// Uses the locator named in the unit's description, and the unit's own position when there is no
// description, no locator name or no such object in the scene.
Vector3 GetUnitFxPoint(const MRVUNIT& unit)
{
    Vector3 position(unit.position[0], unit.position[1], unit.position[2]);
    if (!unit.desc || unit.desc->fx_locator.IsEmpty())
        return position;
    ZPIGObject* locator = FindLocator(unit.GetCurrentSceneId(), unit.desc->fx_locator.GetText());
    return locator ? WorldPosition(locator) : position;
}
