// The core's services to the front-end screens: the screen fade that ends in
// a screen's SwitchTo, the daytime-lighting hold, the shared menu scene, the
// difficulty setting and whether the game may be saved now.

#include "game/core/screens/gmMRVCoreScreens.h"

#include "game/core/gmMRVCore.h"

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_strings.h"
#include "scene/zp_scene.h"

#include <Headers/zp_igobject.h>

namespace {

constexpr float kScreenFadeSeconds = 0.3f;
constexpr int32_t kMenuSceneKind = 5;
constexpr uint32_t kMenuSceneFlag = 0x4000;

// A null id matches no screen, so a request made with no leaving screen resolves to null here and
// UpdateFadedSwitch then calls nothing.
GMMRV_INTERFACE* ScreenById(const ZPUID& id)
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (!id.IsNull() && screen->id == id)
            return screen;
    return nullptr;
}

} // namespace

int32_t GetDifficultyLevel(int32_t defaultLevel)
{
    if (!g_kernel)
        return defaultLevel;
    bool found = false;
    const int32_t level = g_kernel->GetIntVar("iDifficultyLevel", &found);
    // A value outside 0 to 2 counts as unset: a stored 3 gives defaultLevel, as does a missing
    // variable.
    return found && level >= 0 && level <= 2 ? level : defaultLevel;
}

// Only records the request and starts the fade; UpdateFadedSwitch makes the switch on a later
// frame update. A null name is kept as an empty string.
void CoreScreens::SwitchInterfaceFaded(const char* name, const ZPUID& leaving)
{
    fadeLeaving = leaving;
    fadeSwitchName = name ? name : "";
    fadeSwitchPending = true;
    core.View().ShowLoadingScreen(kScreenFadeSeconds);
}

void CoreScreens::SwitchInterfaceFadedImage(const char* pictureKey, const char* name, const ZPUID& leaving)
{
    if (pictureKey)
        core.View().SetLoadingImage(pictureKey);
    SwitchInterfaceFaded(name, leaving);
}

void CoreScreens::UpdateFadedSwitch()
{
    if (!fadeSwitchPending)
        return;
    // The request stays pending until the loading screen is shown, so this is tried again on the
    // next call.
    if (!core.View().IsLoadingScreenShown())
        return;
    // Taken before the call: the screen's SwitchTo may start a fade of its
    // own, which must not be cleared here.
    const ZPUID leaving = fadeLeaving;
    const CString name = fadeSwitchName;
    fadeSwitchPending = false;
    core.View().HideLoadingScreen(kScreenFadeSeconds);
    // The screen is looked up by id only now, so one that left the registry during the fade is
    // skipped and the switch is dropped.
    if (GMMRV_INTERFACE* screen = ScreenById(leaving))
        screen->SwitchTo(name.GetText());
}

ZPUID CoreScreens::LoadMenuScene()
{
    if (!menuScene.IsNull() && ZPIGObject::FromUid(menuScene))
        return menuScene;
    // The old id no longer resolves; clearing it makes the early return below yield a null id
    // instead of a stale one.
    menuScene = ZPUID();
    if (!g_scene)
        return menuScene;
    if (!g_scene->CreateObjectByType(menuScene, kMenuSceneKind, "Campaign Select Scene"))
    {
        menuScene = ZPUID();
        return menuScene;
    }
    const char* file = GetResourceString("main_menu_scene");
    // A failed load is only logged. The created object stays and its id is returned, so later
    // calls reuse it while it resolves.
    if (!file || !g_scene->LoadIntoGroup(file, menuScene, false))
        LogWarning("the menu scene '%s' could not be loaded", file ? file : "");
    if (ZPIGObject* scene = ZPIGObject::FromUid(menuScene))
        scene->SetFlags(kMenuSceneFlag, false);
    return menuScene;
}

void CoreScreens::RestartMap()
{
    core.Listener().OnRestartMap(core.missionFile.GetText());
    // Map, lord and kind are copied before the screens close and the game is reset, so StartMap
    // does not depend on what the reset leaves in the core. Without a player side the lord is 0.
    const CString map = core.missionFile;
    const MRV_PLAYSIDE* side = core.GetPlayerPlayside();
    const int32_t lord = side ? side->lordType : 0;
    const int32_t kind = core.gameType;
    CloseAllInterfaces(nullptr);
    core.Missions().ResetGame();
    core.SetGameMode(MRV_GAME_MODE_NONE);
    core.Kept().RestoreVeteransFromText();
    if (!core.Missions().StartMap(map.GetText(), lord, kind, false))
        core.SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    core.Kept().StartMissionAchievements();
}
