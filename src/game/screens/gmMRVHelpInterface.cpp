// The help pages and videos screen ("HelpInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_HELP_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_HELP_INTERFACE s_helpInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_helpInterfaceScreenName(s_helpInterfaceScreen, "HelpInterface");

} // namespace
