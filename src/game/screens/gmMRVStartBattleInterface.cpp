// The before a battle screen ("StartBattleInterface").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "script/zp_global_variables.h"

namespace {

class GMMRV_START_BATTLE_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_START_BATTLE_INTERFACE s_startBattleInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_startBattleInterfaceScreenName(s_startBattleInterfaceScreen, "StartBattleInterface");

} // namespace

namespace ScreenSettings {
float StartBattleCameraHeight = 10.0f;
float StartBattleCameraTime = 0.5f;

ZP_SETTING(StartBattleCameraHeight);
ZP_SETTING(StartBattleCameraTime);
} // namespace ScreenSettings
