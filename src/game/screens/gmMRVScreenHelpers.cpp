// Helpers the front-end screens share.

#include "game/screens/gmMRVScreenHelpers.h"

#include "game/core/gmMRVCore.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_settings_store.h"
#include "scene/zp_scene.h"

#include <Headers/zp_igobject.h>

// Gives the front-end screens their window callback, scene lookups and access to settings.
// Settings are read and written by name in the kernel first and in the process store when that
// fails; ProcessSettings supplies the second store.
WindowCallback ScreenWindowCallback(const GMMRV_INTERFACE& screen)
{
    return screen.commandHandler ? CoreWindowCallback : nullptr;
}

ZPUID FindSceneObject(const char* name, const ZPUID& parent)
{
    ZPUID found;
    // A failed search returns a fresh id, not whatever the search left in found.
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

namespace {

SettingsStore* ProcessSettings()
{
    // Null when the process store is the kernel's own, so that one store is not asked twice.
    return g_settingsStore && (!g_kernel || g_settingsStore != &g_kernel->GetSettings()) ? g_settingsStore : nullptr;
}

} // namespace

bool ReadIntSetting(const char* name, int32_t& value)
{
    bool found = false;
    // Assigned even when nothing was found, so callers may use the value only on true.
    if (g_kernel)
        value = g_kernel->GetIntVar(name, &found);
    if (!found)
        if (SettingsStore* store = ProcessSettings())
            found = store->ReadInt(name, value);
    return found;
}

bool ReadFloatSetting(const char* name, float& value)
{
    bool found = false;
    if (g_kernel)
        value = g_kernel->GetFloatVar(name, &found);
    if (!found)
        if (SettingsStore* store = ProcessSettings())
            found = store->ReadFloat(name, value);
    return found;
}

bool WriteIntSetting(const char* name, int32_t value)
{
    // A kernel that refuses the write leads to the process store, just as a missing kernel does.
    if (g_kernel && g_kernel->SetIntVar(name, value))
        return true;
    SettingsStore* store = ProcessSettings();
    return store && store->WriteInt(name, value);
}

bool WriteFloatSetting(const char* name, float value)
{
    if (g_kernel && g_kernel->SetFloatVar(name, value))
        return true;
    SettingsStore* store = ProcessSettings();
    return store && store->WriteFloat(name, value);
}
