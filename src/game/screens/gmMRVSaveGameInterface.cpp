// The saving a game screen ("SaveGameInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SAVE_GAME_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SAVE_GAME_INTERFACE s_saveGameInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_saveGameInterfaceScreenName(s_saveGameInterfaceScreen, "SaveGameInterface");

} // namespace
