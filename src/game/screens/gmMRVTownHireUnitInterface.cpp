// The hiring units in a town screen ("TownHireUnitInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_TOWN_HIRE_UNIT_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_TOWN_HIRE_UNIT_INTERFACE s_townHireUnitInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townHireUnitInterfaceScreenName(s_townHireUnitInterfaceScreen, "TownHireUnitInterface");

} // namespace
