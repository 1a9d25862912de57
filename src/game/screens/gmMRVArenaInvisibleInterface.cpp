// The stands in for the HUD while a battle runs unseen screen ("ArenaInvisibleInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ARENA_INVISIBLE_INTERFACE final : public GMMRV_INTERFACE
{
public:
    // Stays while screens are closed around a battle that runs unseen.
    bool IsAutoClosable() override { return false; }
};

GMMRV_ARENA_INVISIBLE_INTERFACE s_arenaInvisibleInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaInvisibleInterfaceScreenName(s_arenaInvisibleInterfaceScreen, "ArenaInvisibleInterface");

} // namespace
