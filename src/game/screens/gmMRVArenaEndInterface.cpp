// The end of a battle screen ("ArenaEndInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ARENA_END_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_END_INTERFACE s_arenaEndInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaEndInterfaceScreenName(s_arenaEndInterfaceScreen, "ArenaEndInterface");

} // namespace
