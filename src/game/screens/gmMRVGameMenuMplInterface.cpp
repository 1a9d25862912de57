// The in-game menu of network games ("GameMenuMplInterface").

#include "game/screens/gmMRVGameMenu.h"

namespace {

GMMRV_GAME_MENU_MPL_INTERFACE s_gameMenuMplInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_gameMenuMplInterfaceScreenName(s_gameMenuMplInterfaceScreen, "GameMenuMplInterface");

} // namespace
