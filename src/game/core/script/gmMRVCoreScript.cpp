// What the quest scripts' commands do in the core: units moved, placed,
// changed and deleted, map objects, the scripted camera, effects,
// objectives, items, fades and the dialog screen. Script errors are thrown
// for the interpreter, which shows them.

#include "game/core/script/gmMRVCoreScript.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_log.h"
#include "scene/zp_camera_controller.h"

#include <cmath>
#include <strings.h>

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kFullTurn = 6.2831855f;
constexpr int32_t kFogRadius = 8;
const char* const kDefaultFx = "resources\\fx\\arena_fx\\levelup\\fx_elves_levelup.scene";

// -1 keeps the angle; every other value is taken as degrees.
float ScriptAngle(float degrees)
{
    // The test is for exactly -1, which passes through unconverted; 90 becomes about 1.571.
    return degrees == -1.0f ? -1.0f : degrees * kDegreesToRadians;
}

// Brings an angle into the range from 0 up to a full turn. fmod keeps the sign of its input, so
// -1.57 stays -1.57 and the added turn makes it about 4.71. The camera queue reads a negative
// angle as "keep the present one", so a remembered view must be wrapped before it is queued.
float WrapTurn(float radians)
{
    float wrapped = std::fmod(radians, kFullTurn);
    return wrapped < 0.0f ? wrapped + kFullTurn : wrapped;
}

// The placed unit of that unique name (party members and reserves searched
// when asked); null when none resolves.
// The scene a script's unit command acts in: the arena in a battle, the
// world map on it; null in any other mode.
GMMRV_ARENA_SCENE* PlayedScene(GMMRVCORE& core)
{
    if (core.gameMode == MRV_GAME_MODE_ARENA)
        return &core.arenaScene;
    return core.gameMode == MRV_GAME_MODE_WORLD_MAP ? &core.worldScene : nullptr;
}

// A null name gives null, so commands can pass script arguments on unchecked. With parties set the
// one-argument lookup is used; otherwise the lookup yields an id, and an id that does not resolve
// to a unit also gives null.
MRVUNIT* ScriptUnit(const GMMRV_ARENA_SCENE& scene, const char* name, bool parties)
{
    if (!name)
        return nullptr;
    if (parties)
        return scene.FindUnitByUnicName(name);
    ZPUID id;
    return scene.FindUnitByUnicName(name, false, id) ? MRVUNIT::FromId(id) : nullptr;
}

Vector3 UnitPoint(const MRVUNIT& unit)
{
    return Vector3(unit.position[0], unit.position[1], unit.position[2]);
}

// Valid cells run from 0 to the cell count less one, and a null map has none. Callers test this
// before they cast the hex for GetCellCenter, which takes an unsigned index.
bool IsCell(const ZPHexmap* map, int32_t hex)
{
    return map && hex >= 0 && uint32_t(hex) < map->GetCellCount();
}

} // namespace

CoreScript::CoreScript(GMMRVCORE& owner) : core(owner) {}

// ---------------------------------------------------------------------------
// Units and map objects

bool CoreScript::MoveUnit(const char* name, int32_t hex)
{
    if (!name)
        return false;
    const bool moved = core.worldScene.MoveUnitToPoint(name, hex);
    // Side visibility and the units in fog depend on where units stand, so both are refreshed, but
    // only after a move that succeeded.
    if (moved)
    {
        core.World().UpdateSideVisibility(core.GetActiveSideName(), false);
        core.worldScene.UpdateUnitsInFog();
    }
    return moved;
}

// The unit, the target cell and its centre are all resolved before anything is changed, so a false
// return leaves the unit where it was.
bool CoreScript::MoveUnitAt(int32_t from, int32_t to)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    ZPUID found;
    if (!map || !core.worldScene.GetObjectIdAtHex(from, found))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(found);
    Vector3 centre;
    if (!unit || !IsCell(map, to) || !map->GetCellCenter(uint32_t(to), centre))
        return false;
    const float at[3] = {centre.x, centre.y, centre.z};
    // The present rotation is handed back to SetPosition, so the unit keeps its facing at the new
    // hex.
    const float facing[3] = {unit->rotation[0], unit->rotation[1], unit->rotation[2]};
    unit->SetPosition(at, facing, to);
    unit->mapRefresh = true;
    return true;
}

bool CoreScript::AddMapObject(const char* profile, int32_t hex, int32_t angle)
{
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP)
    {
        // The object is announced to the network only after it was placed here, so a refused
        // placement sends nothing.
        if (!core.worldScene.AddMapObjectAt(hex, profile, angle))
            return false;
        // The other machines place the same object.
        core.Net().Net_SendMakeMapObject(hex);
        return true;
    }
    if (core.gameMode == MRV_GAME_MODE_ARENA)
        return core.arenaScene.AddMapObjectAt(hex, profile, angle);
    return false;
}

bool CoreScript::ClearNodeObject(int32_t hex)
{
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP)
        core.worldScene.ClearNodeObject(hex);
    else if (core.gameMode == MRV_GAME_MODE_ARENA)
        core.arenaScene.ClearNodeObject(hex);
    else
        return false;
    return true;
}

void CoreScript::StopActiveUnit()
{
    if (MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit()))
    {
        unit->ClearPath();
        unit->ResetStates(true);
    }
}

// Records the hex the unit is to face and returns; no turning is done in this call. Party members
// and reserves can be named too.
bool CoreScript::RotateUnit(const char* unitName, int32_t hex)
{
    MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, true);
    if (!unit)
        return false;
    unit->targetHex = hex;
    return true;
}

bool CoreScript::PlayAnimation(const char* unitName, const char* animation)
{
    MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, true);
    if (!unit || !animation)
        return false;
    unit->animationRequest = animation;
    unit->PlayAnimation(animation, 1, 1.0f);
    return true;
}

bool CoreScript::SetPartyHP(const char* unitName, int32_t percentage)
{
    MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, true);
    if (!unit)
        return false;
    const int32_t maximum = unit->GetMaxHp();
    // The product is taken in 64 bits, since a large maximum times the percentage could overflow
    // 32. Division drops the fraction: 30 percent of 250 is 75, but 1 percent of 50 is 0, which
    // can start the death below. The cap holds 150 percent of 250 at 250 instead of 375.
    const int64_t scaled = int64_t(maximum) * percentage / 100;
    unit->SetHp(int32_t(std::min<int64_t>(scaled, maximum)));
    if (unit->hp == 0)
    {
        // The unit dies away: a fade-out, cut short when one runs.
        unit->deathStarted = true;
        // A fade already in mode 2 keeps its elapsed time and is only shortened: a duration of 5
        // becomes 3, one of 2 stays.
        if (unit->fadeMode == 2)
            unit->fadeDuration = std::min(unit->fadeDuration, 3.0f);
        else
        {
            // Coming from mode 3 the fade starts over with a duration of 3; from the remaining
            // modes it gets a duration of 0.
            unit->fadeDuration = unit->fadeMode == 3 ? 3.0f : 0.0f;
            unit->fadeElapsed = 0.0f;
        }
        // Set last, because both tests above read the mode the unit had before.
        unit->fadeMode = 2;
    }
    return true;
}

bool CoreScript::FadeUnit(const char* unitName, int32_t milliseconds, bool hide, bool fourth)
{
    MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, true);
    if (!unit)
        return false;
    // To fade in, the unit must first be unhidden and have its scene loaded, so this comes before
    // FadeTo. The time is then given in seconds: 1500 milliseconds become 1.5.
    if (!hide)
    {
        unit->hidden = false;
        unit->LoadScene(core.worldScene.SceneGroupId, false, false);
    }
    unit->FadeTo(hide, fourth ? 1 : 0, float(milliseconds) * 0.001f, hide);
    core.World().UpdateSideVisibility(core.GetActiveSideName(), false);
    return true;
}

bool CoreScript::AddObjectItem(int32_t hex, const char* item)
{
    GMMRVActionClass* object = core.worldScene.GetMapObjectAtHex(hex);
    // The comma expression discards what AddItems returns, so the result is true whenever the hex
    // has a map object and an item was named.
    return object && item && (object->AddItems(item, 1), true);
}

bool CoreScript::RemoveObjectItem(int32_t hex, const char* item)
{
    GMMRVActionClass* object = core.worldScene.GetMapObjectAtHex(hex);
    // True means the object and the item name were given, not that the object held the item.
    return object && item && (object->RemoveItem(item), true);
}

// ---------------------------------------------------------------------------
// Items given by scripts

bool CoreScript::AddItem(const char* unitName, const char* item)
{
    MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, true);
    if (!unit || !item)
        return false;
    CString resolved(item);
    if (const gmMRVItemDatabase* profiles = core.GetItems())
    {
        bool replaced = false;
        // A proxy name is turned into the item it stands for before use, so the unit and the
        // notice get the same resolved name. Without the item database the name is used as
        // written; the replaced flag is not needed here.
        resolved = profiles->ResolveProxy(item, replaced);
    }
    unit->AddItem(resolved.GetText(), 1, nullptr);
    core.ShowGetItemForUnit(*unit, resolved.GetText());
    return true;
}

bool CoreScript::AddItemToUnitAt(int32_t hex, const char* item)
{
    ZPUID found;
    if (!core.worldScene.GetObjectIdAtHex(hex, found))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(found);
    // Goes on through the unit's unique name, so AddItem looks the unit up again and the proxy
    // handling and the notice are the same as for a named unit.
    return unit && AddItem(unit->unitId.GetText(), item);
}

bool CoreScript::RemoveItem(const char* unitName, const char* item)
{
    MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, true);
    if (!unit || !item)
        return false;
    unit->RemoveItem(item, 1);
    return true;
}

// ---------------------------------------------------------------------------
// The scripted camera

CString CoreScript::GetScriptCameraId() const
{
    const CameraController* camera = core.World().GetMapCamera();
    // The last queued move decides, not the one now running. The plain camera commands queue their
    // moves with an empty name, so an empty result means either no moves or an unnamed last one.
    if (!camera || camera->moves.IsEmpty())
        return CString("");
    return camera->moves[camera->moves.GetCount() - 1]->name;
}

namespace {

// Every camera command but Camera refuses while a named camera holds the
// view.
void RequireNoNamedCamera(const CoreScript& script, const char* command)
{
    // ThrowScriptError leaves the command by exception. The commands call this first, so a refused
    // one has queued nothing.
    const CString active = script.GetScriptCameraId();
    if (!active.IsEmpty())
        ThrowScriptError("expect Camera('%s') instead %s", active.GetText(), command);
}

// The hold of the last queued move ends (a negative hex or name).
void ReleaseLastHold(CameraController& camera)
{
    camera.ClampLastMove();
}

} // namespace

// The view the script took the camera from, remembered when the first move
// is queued.
static void SaveScriptView(CoreScript& script, const CameraController& camera)
{
    // With moves queued the camera may already stand where the script put it, and saving then
    // would lose the player's view. For the same reason commands call this before they queue their
    // own move.
    if (!camera.moves.IsEmpty())
        return;
    script.scriptViewSaved = true;
    script.scriptViewTarget = camera.target;
    script.scriptViewAngle = camera.angles.y;
    script.scriptViewDistance = camera.distance;
}

void CoreScript::SetCamera(int32_t hex, float lockTime, float height, float angle)
{
    RequireNoNamedCamera(*this, "SetCamera");
    CameraController* camera = core.World().GetMapCamera();
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!camera || !map)
        return;
    // A negative hex is a release request, not an error. A hex past the end of the map is ignored
    // further down, whereas MoveCamera throws for it.
    if (hex < 0)
    {
        ReleaseLastHold(*camera);
        return;
    }
    Vector3 centre;
    if (!IsCell(map, hex) || !map->GetCellCenter(uint32_t(hex), centre))
        return;
    SaveScriptView(*this, *camera);
    // The move time is 0, a jump, and ApplyTransform puts the camera at the centre at once. The
    // fog is then opened around the hex so that the place can be seen.
    camera->QueueMove("", &centre, 0.0f, lockTime, height, ScriptAngle(angle));
    camera->ApplyTransform(centre);
    core.OpenFog(hex, kFogRadius);
}

void CoreScript::MoveCamera(int32_t hex, float moveTime, float lockTime, float height, float angle)
{
    RequireNoNamedCamera(*this, "MoveCamera");
    CameraController* camera = core.World().GetMapCamera();
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!camera || !map)
        return;
    // The sign is tested first, so a negative hex passes on to the release below. On a map of 60
    // cells, 59 is the last valid hex and 60 throws.
    if (hex >= 0 && uint32_t(hex) >= map->GetCellCount())
        ThrowScriptError("wrong target hex number '%d'", hex);
    if (hex < 0)
    {
        camera->ClampLastMove();
        return;
    }
    Vector3 centre;
    if (!map->GetCellCenter(uint32_t(hex), centre))
        return;
    SaveScriptView(*this, *camera);
    camera->QueueMove("", &centre, moveTime, lockTime, height, ScriptAngle(angle));
}

void CoreScript::MoveCameraBack(float moveTime)
{
    RequireNoNamedCamera(*this, "MoveCameraBack");
    CameraController* camera = core.World().GetMapCamera();
    // Needs a view saved by an earlier command; without one there is nowhere to return to and
    // nothing is queued.
    if (!camera || !scriptViewSaved)
        return;
    // The angle is wrapped because a saved negative one would be read as "keep the present angle"
    // and the old heading would not come back. The lock time is 0, so no hold follows the return.
    camera->QueueMove("", &scriptViewTarget, moveTime, 0.0f, scriptViewDistance, WrapTurn(scriptViewAngle));
}

void CoreScript::SetCameraOnUnit(const char* name, float lockTime, float height, float angle)
{
    RequireNoNamedCamera(*this, "SetCameraOnUnit");
    CameraController* camera = core.World().GetMapCamera();
    if (!camera)
        return;
    // Only a null name releases the hold; an empty one goes to the unit lookup. MoveCameraOnUnit
    // releases on both.
    if (!name)
    {
        ReleaseLastHold(*camera);
        return;
    }
    MRVUNIT* unit = ScriptUnit(core.worldScene, name, false);
    if (!unit)
        return;
    const Vector3 at = UnitPoint(*unit);
    SaveScriptView(*this, *camera);
    // -1 is converted too: a negative angle still keeps the view's.
    camera->QueueMove("", &at, 0.0f, lockTime, height, angle * kDegreesToRadians);
    core.OpenFog(unit->hex, kFogRadius);
}

void CoreScript::MoveCameraOnUnit(const char* name, float moveTime, float lockTime, float height, float angle)
{
    RequireNoNamedCamera(*this, "MoveCameraOnUnit");
    CameraController* camera = core.World().GetMapCamera();
    if (!camera)
        return;
    // Null and empty names both release the hold. A name that finds no unit is logged and the
    // script goes on, while Camera throws for it.
    if (!name || !*name)
    {
        ReleaseLastHold(*camera);
        return;
    }
    MRVUNIT* unit = ScriptUnit(core.worldScene, name, false);
    if (!unit)
    {
        LogError("GMMRVCORE::MoveCameraOnUnit : unit '%s' not found", name);
        return;
    }
    const Vector3 at = UnitPoint(*unit);
    SaveScriptView(*this, *camera);
    camera->QueueMove("", &at, moveTime, lockTime, height, ScriptAngle(angle));
}

// Queues a move under a camera id. The target is chosen in this order: the special return name, a
// unit's name, a hex other than -1, and otherwise none, when a null target is queued. The hold
// ends by time or, when lockCameraId is given, is tied to that other camera.
void CoreScript::Camera(const char* cameraId, const char* lockCameraId, float lockTime, const char* targetName,
                       int32_t targetHex, float height, float angle, float moveTime)
{
    const char* id = cameraId ? cameraId : "";
    const CString active = GetScriptCameraId();
    // Moves may follow one another under the same id, compared without case. While "cam1" is last
    // in the queue, "CAM1" is accepted, but another id or an empty one throws.
    if (!active.IsEmpty() && strcasecmp(active.GetText(), id) != 0)
        ThrowScriptError("expect camera id '%s' instead '%s'", active.GetText(), id);
    CameraController* camera = core.World().GetMapCamera();
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!camera || !map)
        return;
    Vector3 target;
    bool hasTarget = false;
    float convertedAngle = ScriptAngle(angle);
    // The hex escape ends before the 'r', which is no hex digit, so the text is the byte 0x1B
    // followed by "return". The leading control byte keeps it apart from ordinary unit names.
    if (targetName && strcasecmp(targetName, "\x1breturn") == 0)
    {
        const bool saved = scriptViewSaved;
        target = saved ? scriptViewTarget : camera->target;
        hasTarget = true;
        // Negative height and angle ask for the old values, from the saved view or, when none was
        // saved, from the camera as it stands. Values the script gave are kept.
        if (height < 0.0f)
            height = saved ? scriptViewDistance : camera->distance;
        if (convertedAngle < 0.0f)
            convertedAngle = WrapTurn(saved ? scriptViewAngle : camera->angles.y);
    }
    else if (targetName && *targetName)
    {
        MRVUNIT* unit = ScriptUnit(core.worldScene, targetName, false);
        if (!unit)
            ThrowScriptError("unknown unit '%s'", targetName);
        target = UnitPoint(*unit);
        hasTarget = true;
    }
    else if (targetHex != -1)
    {
        if (!IsCell(map, targetHex) || !map->GetCellCenter(uint32_t(targetHex), target))
            ThrowScriptError("wrong target hex number '%d'", targetHex);
        hasTarget = true;
    }
    // Must follow the return branch: with an empty queue this overwrites the saved view with the
    // present one, and a return would then lead to where the camera already is.
    SaveScriptView(*this, *camera);
    // The lock time is not used on this path, so a negative one is refused only for the timed hold
    // below.
    if (lockCameraId && *lockCameraId)
    {
        camera->QueueMoveTo(id, hasTarget ? &target : nullptr, moveTime, lockCameraId, height, convertedAngle);
        return;
    }
    if (lockTime < 0.0f)
        ThrowScriptError("wrong lock time value '%f'", double(lockTime));
    camera->QueueMove(id, hasTarget ? &target : nullptr, moveTime, lockTime, height, convertedAngle);
}

void CoreScript::ReleaseCamera()
{
    if (CameraController* camera = core.World().GetMapCamera())
        camera->ClampLastMove();
}

// ---------------------------------------------------------------------------
// Effects and objectives

bool CoreScript::PlayFX(const char* file, int32_t hex)
{
    // Every mode but the arena falls back to the world scene here; PlayFXOnUnit is stricter and
    // refuses the other modes.
    GMMRV_ARENA_SCENE& scene = core.gameMode == MRV_GAME_MODE_ARENA ? core.arenaScene : core.worldScene;
    ZPHexmap* map = scene.GetHexmap();
    Vector3 centre;
    if (!IsCell(map, hex) || !map->GetCellCenter(uint32_t(hex), centre))
        return false;
    const char* scene3d = file && *file ? file : kDefaultFx;
    // The result tells whether the hex was valid: without an effects manager nothing plays and the
    // call still returns true.
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
    {
        const float at[3] = {centre.x, centre.y, centre.z};
        fx->PlayFx(ZPUID(), "lighting", scene3d, at);
    }
    return true;
}

bool CoreScript::PlayFXOnUnit(const char* file, const char* unitName)
{
    if (core.gameMode != MRV_GAME_MODE_ARENA && core.gameMode != MRV_GAME_MODE_WORLD_MAP)
        return false;
    GMMRV_ARENA_SCENE& scene = core.gameMode == MRV_GAME_MODE_ARENA ? core.arenaScene : core.worldScene;
    MRVUNIT* unit = ScriptUnit(scene, unitName, false);
    // PlayFX picks the scene by the same mode test, so the unit's hex is read on the map the unit
    // was found in.
    return unit && PlayFX(file, unit->hex);
}

// The side the objectives and status lines speak to: the acting side, or in
// battle for the neutrals the side that plays them.
static MRV_PLAYSIDE* NoticeSide(const GMMRVCORE& core)
{
    MRV_PLAYSIDE* side = core.GetActivePlayside();
    // Race id 0 marks the neutrals. The side is replaced only in the two battle modes and only
    // when a controller is set; otherwise the acting side stays, which may be null.
    if (side && (core.gameMode == MRV_GAME_MODE_ARENA || core.gameMode == MRV_GAME_MODE_START_BATTLE) &&
        core.GetRaceIdByName(side->raceName.GetText()) == 0 && core.neutralsController)
        side = core.neutralsController;
    return side;
}

bool CoreScript::AddObjectiveID(const char* id, const char* textId, int32_t secondary, int32_t fourth)
{
    const MRV_PLAYSIDE* side = NoticeSide(core);
    // An objective is added only when the noticed side has player type 1, so for other sides the
    // script gets false and nothing is listed.
    if (!side || side->playerType != 1 || !id)
        return false;
    // The list takes a "primary" flag, the reverse of the script's argument: secondary 0 passes
    // true, any other value false.
    const bool added = core.View().Objectives().AddObjective(id, textId ? textId : "", secondary == 0, 0xFFDDDDDDu,
                                                             "Bookman_22", fourth != 0);
    return added;
}

bool CoreScript::CompleteObjective(const char* id, bool completed, bool quiet)
{
    return id && core.View().Objectives().SetObjectiveResult(id, completed, quiet);
}

bool CoreScript::OpenDialog(const char* file)
{
    if (!file)
    {
        LogError("Invalid Dialog File Name: null");
        return false;
    }
    // A computer side is shown no dialog. The completion event is sent at once, so a script
    // waiting for the end of the dialog can go on.
    if (core.IsCurrentSideComputer())
    {
        core.SendScriptEvent(file, nullptr, "Dialog Complete", 0);
        return true;
    }
    // The screen is opened first and then told which file to load. The cursor is reset only when
    // nothing holds it.
    core.ShowInterface("DialogInterface", false);
    core.Tell(DialogLoadScript{file});
    if (!core.cursorHeld)
        core.SetCursor(0);
    return true;
}

// Searches the world map without party members or reserves. An unknown or null name gives a null
// id; the setters below resolve it again and do nothing when no unit comes back.
ZPUID CoreScript::FindMapUnitId(const char* unitName) const
{
    const MRVUNIT* unit = ScriptUnit(core.worldScene, unitName, false);
    return unit ? unit->id : ZPUID();
}

void CoreScript::UnitStory(const char* unitName, bool story)
{
    if (MRVUNIT* unit = MRVUNIT::FromId(FindMapUnitId(unitName)))
        unit->story = story;
}

void CoreScript::UnitImmortal(const char* unitName, bool immortal)
{
    if (MRVUNIT* unit = MRVUNIT::FromId(FindMapUnitId(unitName)))
        unit->immortal = immortal;
}

void CoreScript::UnitDontAttakSummon(const char* unitName, bool dontAttack)
{
    MRVUNIT* unit = MRVUNIT::FromId(FindMapUnitId(unitName));
    if (!unit)
        return;
    // One bit of flagWord is set or cleared, and the unit's other flags are left as they are.
    if (dontAttack)
        unit->flagWord |= MRV_UNIT_FLAG_NO_SUMMON_ATTACK;
    else
        unit->flagWord &= ~MRV_UNIT_FLAG_NO_SUMMON_ATTACK;
}

void CoreScript::FetchVeteran(int32_t hex)
{
    core.ShowInterface("FetchVeteranInterface", false);
    core.Tell(FetchVeteranHex{hex});
}

// ---------------------------------------------------------------------------
// Deleting, killing and changing units

void CoreScript::DeleteUnit(MRVUNIT* unit, MRVUNIT* leader, bool network)
{
    // Takes the unit out in a fixed order: its town lets it go, its party and reserve are deleted,
    // its leader drops it, and then the unit itself goes and the scripts are told. The caller's
    // pointer is dead afterwards. A null unit is ignored.
    if (!unit)
        return;
    if (MRVTOWN* town = MRVTOWN::FromId(unit->holder))
        town->ReleaseLeader(unit, false);
    CleanPartyIds(*unit);
    // Deletes the followers one at a time, always the first party member or, when none is left,
    // the first reserve. CleanPartyIds has removed the ids that do not resolve, so a null member
    // means both lists are empty and the loop ends.
    for (;;)
    {
        MRVUNIT* member = unit->partyMembers.IsEmpty() ? nullptr : MRVUNIT::FromId(unit->partyMembers[0]);
        if (!member && !unit->reserve.IsEmpty())
            member = MRVUNIT::FromId(unit->reserve[0]);
        if (!member)
            break;
        // The network message and the removal from the party both need the member, so they come
        // before its delete.
        if (network)
            core.SendDeletedUnit(*member);
        core.ForgetNetUnit(member->id);
        unit->RemovePartyMember(member);
        delete member;
        // Drops ids the delete has left unresolved. A stale id at index 0 would otherwise hide the
        // valid ones behind it and end the loop too soon.
        CleanPartyIds(*unit);
    }
    if (leader)
    {
        leader->RemovePartyMember(unit);
        if (network)
            core.Net_MarkObjectChanged(leader->id);
    }
    if (network)
        core.SendDeletedUnit(*unit);
    // The names are copied while the unit and its killer can still be read, since the event below
    // is sent after the unit is deleted. The killer's name stays empty when none is found.
    const CString name = unit->unitId;
    CString killer;
    if (const MRVUNIT* last = unit->FindKiller())
        killer = last->unitId;
    core.worldScene.DeleteUnit(unit, true);
    ZP_ATTRIBUTES values;
    values.SetString("killer", killer.GetText());
    // Sent last, so a script that handles the kill runs after the unit was removed from the scene.
    core.SendScriptEvent(name.GetText(), killer.GetText(), "Kill Unit", 0, &values);
}

void CoreScript::CleanPartyIds(MRVUNIT& unit)
{
    // Runs from the end so that RemoveAt shifts only entries already checked. The decrement inside
    // the test suits the unsigned index: three entries are visited as 2, 1, 0, and an empty list
    // is not entered.
    for (uint32_t i = unit.partyMembers.GetCount(); i-- > 0;)
        if (!MRVUNIT::FromId(unit.partyMembers[i]))
            unit.partyMembers.RemoveAt(i);
    for (uint32_t i = unit.reserve.GetCount(); i-- > 0;)
        if (!MRVUNIT::FromId(unit.reserve[i]))
            unit.reserve.RemoveAt(i);
}

void CoreScript::SetUnitSide(const char* unitName, const char* sideName)
{
    if (!unitName || !sideName)
        return;
    GMMRV_ARENA_SCENE* scene = PlayedScene(core);
    MRVUNIT* unit = scene ? ScriptUnit(*scene, unitName, false) : nullptr;
    if (!unit)
        return;
    unit->SetSide(sideName);
    const char* acting = core.GetActiveSideName();
    // The selected unit may have just left the acting side, which must not keep it selected. The
    // first unit found for the acting side takes its place, or a null id clears the selection. The
    // check ignores case, and a null acting name counts as empty.
    if (scene->GetActiveUnit() == unit->id && strcasecmp(sideName, acting ? acting : "") != 0)
    {
        CDynamicArray<ZPUID> units;
        core.worldScene.GetUnits(units, acting, true, true);
        core.SetSceneSelection(units.IsEmpty() ? ZPUID() : units[0], true);
    }
}

void CoreScript::KillUnitByName(const char* unitName)
{
    GMMRV_ARENA_SCENE* scene = PlayedScene(core);
    MRVUNIT* unit = scene ? ScriptUnit(*scene, unitName, false) : nullptr;
    if (!unit)
        return;
    // Read before the hit points are cleared, because afterwards every unit would look dead. A
    // unit already at 0 gets no second Kill.
    const bool alive = unit->hp > 0;
    unit->SetHp(0);
    if (!alive)
        return;
    // While an effect is being applied to the unit the kill is only marked as pending, so the unit
    // is not killed in the middle of it.
    if (unit->applyingEffect)
        unit->killPending = true;
    else
        unit->Kill();
}

// Gathers each side's units as ids first and kills afterwards, so the kills do not disturb the
// list being walked. The result is true once a summoned unit has been found.
bool CoreScript::KillSummon()
{
    bool killed = false;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
    {
        CDynamicArray<ZPUID> units;
        core.CollectSceneObjects(units, core.worldScene.Sides.Get(i)->raceName.GetText(), false, false);
        for (const ZPUID& id : units)
        {
            // Resolved anew for each id, since an earlier kill may have removed the unit.
            MRVUNIT* unit = MRVUNIT::FromId(id);
            if (!unit || !unit->summon)
                continue;
            KillUnitByName(unit->unitId.GetText());
            killed = true;
        }
    }
    return killed;
}
