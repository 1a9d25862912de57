// The loading a saved game screen ("LoadGameInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_LOAD_GAME_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_LOAD_GAME_INTERFACE s_loadGameInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_loadGameInterfaceScreenName(s_loadGameInterfaceScreen, "LoadGameInterface");

} // namespace
