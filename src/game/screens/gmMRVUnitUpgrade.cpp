// The unit upgrade screen ("UnitUpgrade").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_UNIT_UPGRADE_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_UNIT_UPGRADE_INTERFACE s_unitUpgradeScreen;
GMMRV_SCREEN_REGISTRATION s_unitUpgradeScreenName(s_unitUpgradeScreen, "UnitUpgrade");

} // namespace
