// The naming a leader screen ("LeaderNameInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_LEADER_NAME_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_LEADER_NAME_INTERFACE s_leaderNameInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_leaderNameInterfaceScreenName(s_leaderNameInterfaceScreen, "LeaderNameInterface");

} // namespace
