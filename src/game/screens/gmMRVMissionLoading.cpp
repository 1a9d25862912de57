// The mission loading screen screen ("MRVProgressLoading").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_MISSION_LOADING_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_MISSION_LOADING_INTERFACE s_mRVProgressLoadingScreen;
GMMRV_SCREEN_REGISTRATION s_mRVProgressLoadingScreenName(s_mRVProgressLoadingScreen, "MRVProgressLoading");

} // namespace
