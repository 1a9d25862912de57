// The world-map camera in the world-map step: the player's input and the
// queued moves each frame, and the focus on the acting unit (a selection
// not yet in view is centred once, a walking unit is kept in view).

#include "game/core/world/gmMRVCoreWorldMap.h"

#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVCoreView.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_vector.h"
#include "scene/zp_camera_controller.h"

CameraController* CoreWorldMap::GetMapCamera() const
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    return map ? &map->camera : nullptr;
}

bool CoreWorldMap::HasQueuedCameraMoves() const
{
    const CameraController* camera = GetMapCamera();
    return camera && !camera->moves.IsEmpty();
}

void CoreWorldMap::UpdateMapCamera()
{
    CameraController* camera = GetMapCamera();
    if (!camera)
        return;
    camera->host = core.View().GetCameraHost();
    const bool allowed = core.Screens().IsCameraControlAllowed() && !core.focusFlag;
    if (camera->controlEnabled && !allowed)
    {
        // A screen or a scripted camera takes the control: an edge scroll
        // or a drag in progress ends with it.
        camera->scrollFlags = 0;
        camera->EndRotation();
    }
    camera->controlEnabled = allowed;
    // The right button that opened an object's card does not turn the map.
    camera->rotationBlocked = core.rightClickInfo;
    camera->Update();
    // While the camera scrolls or plays a move the cursor stays as it is.
    core.cursorHeld = !camera->moves.IsEmpty() || camera->rotating || camera->scrollFlags != 0;
}

bool CoreWorldMap::FocusOnUnit(const ZPUID& id, bool arena)
{
    MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit)
        return false;
    if (arena)
        return true;
    if (!(id == mapCameraFocusUnit))
    {
        // A new selection is brought into view once.
        mapCameraFocusUnit = id;
        mapCameraPendingFocus = true;
    }
    CameraController* camera = GetMapCamera();
    const bool walking = unit->path.GetCount() > 0;
    if (!camera || (!mapCameraPendingFocus && !walking) || HasQueuedCameraMoves())
        return true;
    // The player's own units by bAllowPlayerLeaderTrack, the others by
    // bAllowOpponentLeaderTrack; a unit in the fog is not given away.
    const bool allowed = core.IsLocalUnit(unit) ? core.allowPlayerLeaderTrack : core.allowOpponentLeaderTrack;
    if (!allowed || (!core.focusFlag && core.worldScene.IsUnitOutOfSight(id)))
        return true;
    const Vector3 at(unit->position[0], unit->position[1], unit->position[2]);
    const Vector3 d = camera->target - at;
    if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-6f)
        camera->ApplyTransform(at);
    if (!walking)
        mapCameraPendingFocus = false;
    return true;
}

void CoreWorldMap::MoveMapCameraTo(const MRVUNIT* unit)
{
    core.Listener().OnCameraMoveTo(unit);
    CameraController* camera = GetMapCamera();
    if (!camera)
        return;
    if (unit)
    {
        camera->ApplyTransform(Vector3(unit->position[0], unit->position[1], unit->position[2]));
        // From here the camera follows the unit; it stands over it already.
        mapCameraFocusUnit = unit->id;
        mapCameraPendingFocus = false;
        return;
    }
    if (const GMMRVActionClass* town = GMMRVActionClass::FromId(core.worldScene.SelectedTownId))
        camera->ApplyTransform(Vector3(town->position[0], town->position[1], town->position[2]));
}

void CoreWorldMap::SaveMapView()
{
    const CameraController* camera = GetMapCamera();
    if (!camera)
        return;
    // The controller's own view: a fly-over that plays or holds now leaves
    // it as the player left it.
    savedMapView.valid = true;
    savedMapView.target = camera->target;
    savedMapView.angles = camera->angles;
    savedMapView.distance = camera->distance;
}

void CoreWorldMap::FreeMapCamera()
{
    if (!core.scriptedCamera)
        core.freeCamera = true;
    else
        mapCameraFocusUnit = ZPUID();
}

void CoreWorldMap::RestoreSavedMapView()
{
    core.Listener().OnRestoreSavedView();
    CameraController* camera = GetMapCamera();
    if (!camera || !savedMapView.valid || !core.freeCamera)
        return;
    // Taken once: later changes of the control leave the view to the
    // player. The moves queued before the battle (the approach and its way
    // back) are over with it.
    savedMapView.valid = false;
    core.freeCamera = false;
    camera->ResetMoves();
    camera->EndRotation();
    camera->target = savedMapView.target;
    camera->angles = savedMapView.angles;
    camera->distance = savedMapView.distance;
    camera->eye = camera->target - CameraForward(camera->angles) * camera->distance;
    // The world-map step shows it; the battle's picture stays until then.
}
