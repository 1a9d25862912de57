// The item use in battle screen ("ArenaInventoryInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ARENA_INVENTORY_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ARENA_INVENTORY_INTERFACE s_arenaInventoryInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaInventoryInterfaceScreenName(s_arenaInventoryInterfaceScreen, "ArenaInventoryInterface");

} // namespace
