// The in-game menu of network games screen ("GameMenuMplInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_GAME_MENU_MPL_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_GAME_MENU_MPL_INTERFACE s_gameMenuMplInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_gameMenuMplInterfaceScreenName(s_gameMenuMplInterfaceScreen, "GameMenuMplInterface");

} // namespace
