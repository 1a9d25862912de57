// The town garrison and party screen ("TownUnitInterface").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "script/zp_global_variables.h"

namespace {

class GMMRV_TOWN_UNIT_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_TOWN_UNIT_INTERFACE s_townUnitInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townUnitInterfaceScreenName(s_townUnitInterfaceScreen, "TownUnitInterface");

} // namespace

namespace ScreenSettings {
int32_t HealCost = 1;
int32_t ResurrectBaseCost = 200;
int32_t ResurrectCostFactor = 6;
int32_t ResurrectLeadershipFactor = 50;

ZP_SETTING(HealCost);
ZP_SETTING(ResurrectBaseCost);
ZP_SETTING(ResurrectCostFactor);
ZP_SETTING(ResurrectLeadershipFactor);
} // namespace ScreenSettings
