// The town garrison and party screen ("TownUnitInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_TOWN_UNIT_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_TOWN_UNIT_INTERFACE s_townUnitInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townUnitInterfaceScreenName(s_townUnitInterfaceScreen, "TownUnitInterface");

} // namespace
