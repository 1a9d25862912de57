// The loading screen screen ("ProgressLoading").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_PROGRESS_LOADING_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_PROGRESS_LOADING_INTERFACE s_progressLoadingScreen;
GMMRV_SCREEN_REGISTRATION s_progressLoadingScreenName(s_progressLoadingScreen, "ProgressLoading");

} // namespace
