// The party and inventory of a leader screen ("PartyInventory").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "script/zp_global_variables.h"

namespace {

class GMMRV_PARTY_INVENTORY_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_PARTY_INVENTORY_INTERFACE s_partyInventoryScreen;
GMMRV_SCREEN_REGISTRATION s_partyInventoryScreenName(s_partyInventoryScreen, "PartyInventory");

} // namespace

namespace ScreenSettings {
int32_t InventoryBorder = 1;

ZP_SETTING(InventoryBorder);
} // namespace ScreenSettings
