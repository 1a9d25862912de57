// The unit stats and inventory screen ("StatInventory").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_STAT_INVENTORY_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_STAT_INVENTORY_INTERFACE s_statInventoryScreen;
GMMRV_SCREEN_REGISTRATION s_statInventoryScreenName(s_statInventoryScreen, "StatInventory");

} // namespace
