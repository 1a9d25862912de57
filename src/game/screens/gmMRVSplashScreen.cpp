// The picture while an arena loads screen ("SplashScreen").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SPLASH_SCREEN_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SPLASH_SCREEN_INTERFACE s_splashScreenScreen;
GMMRV_SCREEN_REGISTRATION s_splashScreenScreenName(s_splashScreenScreen, "SplashScreen");

} // namespace
