// The stat tooltip screen ("StatInfo").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_STAT_INFO_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_STAT_INFO_INTERFACE s_statInfoScreen;
GMMRV_SCREEN_REGISTRATION s_statInfoScreenName(s_statInfoScreen, "StatInfo");

} // namespace
