// The main menu screen ("MainMenu").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_MAIN_MENU_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_MAIN_MENU_INTERFACE s_mainMenuScreen;
GMMRV_SCREEN_REGISTRATION s_mainMenuScreenName(s_mainMenuScreen, "MainMenu");

} // namespace
