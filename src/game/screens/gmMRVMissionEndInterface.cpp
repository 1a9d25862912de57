// The mission results screen ("MissionEndInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_MISSION_END_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_MISSION_END_INTERFACE s_missionEndInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_missionEndInterfaceScreenName(s_missionEndInterfaceScreen, "MissionEndInterface");

} // namespace
