// The world-map HUD's reach into the game: the minimap picture, the fog
// mode and its setting, the map camera and the world map's skill use.

#include "game/core/world/gmMRVWorldMapHud.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_vector.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_global_variables.h"

namespace {

// Only the pointer is kept, not ownership, so a service must be replaced or set to null here
// before it is destroyed.
WorldMapHudServices* s_hudServices = nullptr;

// 0: the player's land on the minimap, 1: the plain map.
int32_t MinimapFogMode = 0;
ZP_SETTING(MinimapFogMode);

} // namespace

WorldMapHudServices* GetWorldMapHudServices()
{
    return s_hudServices;
}

void SetWorldMapHudServices(WorldMapHudServices* services)
{
    s_hudServices = services;
}

int32_t GetMinimapFogSetting()
{
    return MinimapFogMode;
}

void SetMinimapFogSetting(int32_t value)
{
    MinimapFogMode = value;
}

// The id is copied into a member because its address is handed out; a local would be gone on
// return. The address holds as long as this object, and the next call overwrites the id behind it.
intptr_t CoreWorldMapHud::GetMinimap()
{
    minimapPicture = core.View().GetMinimapPicture();
    return reinterpret_cast<intptr_t>(&minimapPicture);
}

int32_t CoreWorldMapHud::GetFogSetting()
{
    return GetMinimapFogSetting();
}

// Changes only the stored setting. The minimap's mode is separate and has to be set through
// SetFogMode.
void CoreWorldMapHud::SetFogSetting(int32_t value)
{
    SetMinimapFogSetting(value);
}

int32_t CoreWorldMapHud::GetFogMode()
{
    return core.View().GetMinimapMode();
}

void CoreWorldMapHud::SetFogMode(int32_t mode)
{
    core.View().SetMinimapMode(mode);
}

void CoreWorldMapHud::UpdateFog()
{
    core.View().UpdateFog();
}

bool CoreWorldMapHud::IsCameraLocked()
{
    const CameraController* camera = core.World().GetMapCamera();
    return !camera || !camera->controlEnabled || !camera->moves.IsEmpty();
}

// Does not ask IsCameraLocked; a caller that respects the lock must test it first.
void CoreWorldMapHud::SetCameraTarget(float x, float y, float z)
{
    CameraController* camera = core.World().GetMapCamera();
    if (!camera)
        return;
    camera->userMoved = true;
    camera->ApplyTransform(Vector3(x, y, z));
}

void CoreWorldMapHud::CentreOnTown(const ZPUID& town)
{
    CameraController* camera = core.World().GetMapCamera();
    const MRVTOWN* shown = town.IsNull() ? nullptr : MRVTOWN::FromId(town);
    if (!camera || !shown)
        return;
    // The town's own position serves when it has no hex or no hex map is loaded. Height is dropped
    // in both cases: a town at (12, 3, 40) gives (12, 0, 40).
    Vector3 at(shown->position[0], 0.0f, shown->position[2]);
    if (shown->hex >= 0 && core.worldScene.GetHexmap())
    {
        const Vector3 centre = core.worldScene.GetHexCenter(shown->hex);
        at = Vector3(centre.x, 0.0f, centre.z);
    }
    camera->userMoved = true;
    camera->ApplyTransform(at);
    core.View().RequestMinimapRedraw();
}

