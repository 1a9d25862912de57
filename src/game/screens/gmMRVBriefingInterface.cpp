// The mission briefing screen ("BriefingInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_BRIEFING_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_BRIEFING_INTERFACE s_briefingInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_briefingInterfaceScreenName(s_briefingInterfaceScreen, "BriefingInterface");

} // namespace
