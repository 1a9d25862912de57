// The 3-D town view screen ("TownViewInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_TOWN_VIEW_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_TOWN_VIEW_INTERFACE s_townViewInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townViewInterfaceScreenName(s_townViewInterfaceScreen, "TownViewInterface");

} // namespace
