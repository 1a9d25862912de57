// The battle lost screen ("ArenaDefeatInterface").

#include "game/core/gmMRVInterface.h"

namespace {

// Registers a screen for a lost battle that overrides nothing, so it behaves exactly as
// GMMRV_INTERFACE does.
class GMMRV_ARENA_DEFEAT_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_DEFEAT_INTERFACE s_arenaDefeatInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaDefeatInterfaceScreenName(s_arenaDefeatInterfaceScreen, "ArenaDefeatInterface");

} // namespace
