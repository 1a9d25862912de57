// The battle result details per unit screen ("ArenaEndDetailsInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ARENA_END_DETAILS_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_END_DETAILS_INTERFACE s_arenaEndDetailsInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaEndDetailsInterfaceScreenName(s_arenaEndDetailsInterfaceScreen, "ArenaEndDetailsInterface");

} // namespace
