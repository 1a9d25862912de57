// The in-game menu screen ("GameMenuInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_GAME_MENU_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_GAME_MENU_INTERFACE s_gameMenuInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_gameMenuInterfaceScreenName(s_gameMenuInterfaceScreen, "GameMenuInterface");

} // namespace
