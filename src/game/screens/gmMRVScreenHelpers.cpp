// Helpers the front-end screens share.

#include "game/screens/gmMRVScreenHelpers.h"

#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <Headers/zp_igobject.h>

WindowCallback ScreenWindowCallback(const GMMRV_INTERFACE& screen)
{
    return screen.commandHandler ? CoreWindowCallback : nullptr;
}

ZPUID FindSceneObject(const char* name, const ZPUID& parent)
{
    ZPUID found;
    if (!g_scene || !name || parent.IsNull() || !g_scene->FindObject(found, name, &parent))
        return ZPUID();
    return found;
}

ZPCameraTrackBase* CameraTrackOf(const ZPUID& object)
{
    if (object.IsNull())
        return nullptr;
    ZPIGObject* found = ZPIGObject::FromUid(object);
    return found ? found->GetCameraTrack() : nullptr;
}
