// The tooltip of an effect screen ("BuffInfo").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_BUFF_INFO_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_BUFF_INFO_INTERFACE s_buffInfoScreen;
GMMRV_SCREEN_REGISTRATION s_buffInfoScreenName(s_buffInfoScreen, "BuffInfo");

} // namespace
