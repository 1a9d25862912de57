// The unit information screen ("UnitInfoInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_UNIT_INFO_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_UNIT_INFO_INTERFACE s_unitInfoInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_unitInfoInterfaceScreenName(s_unitInfoInterfaceScreen, "UnitInfoInterface");

} // namespace
