// The battle HUD screen ("ArenaInterface").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "script/zp_global_variables.h"

namespace {

class GMMRV_ARENA_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_INTERFACE s_arenaInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaInterfaceScreenName(s_arenaInterfaceScreen, "ArenaInterface");

} // namespace

namespace ScreenSettings {
int32_t ArenaCurrentUnitColor = int32_t(0xFF00FF80u);
int32_t ArenaAllyUnitColor = int32_t(0xFF0080FFu);
int32_t ArenaEnemyUnitColor = int32_t(0xFFFF4000u);

ZP_SETTING(ArenaCurrentUnitColor);
ZP_SETTING(ArenaAllyUnitColor);
ZP_SETTING(ArenaEnemyUnitColor);
} // namespace ScreenSettings
