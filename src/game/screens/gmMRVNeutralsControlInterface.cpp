// The hands the neutral side to a player screen ("NeutralsControlInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_NEUTRALS_CONTROL_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_NEUTRALS_CONTROL_INTERFACE s_neutralsControlInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_neutralsControlInterfaceScreenName(s_neutralsControlInterfaceScreen, "NeutralsControlInterface");

} // namespace
