// The credits video screen ("Credits").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_CREDITS_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_CREDITS_INTERFACE s_creditsScreen;
GMMRV_SCREEN_REGISTRATION s_creditsScreenName(s_creditsScreen, "Credits");

} // namespace
