// The battle HUD screen ("ArenaInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ARENA_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_INTERFACE s_arenaInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaInterfaceScreenName(s_arenaInterfaceScreen, "ArenaInterface");

} // namespace
