// The battle won screen ("ArenaVictoryInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ARENA_VICTORY_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_VICTORY_INTERFACE s_arenaVictoryInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaVictoryInterfaceScreenName(s_arenaVictoryInterfaceScreen, "ArenaVictoryInterface");

} // namespace
