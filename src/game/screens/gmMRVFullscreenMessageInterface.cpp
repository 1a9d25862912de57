// The full-screen message screen ("FullscreenMessageInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_FULLSCREEN_MESSAGE_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_FULLSCREEN_MESSAGE_INTERFACE s_fullscreenMessageInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_fullscreenMessageInterfaceScreenName(s_fullscreenMessageInterfaceScreen, "FullscreenMessageInterface");

} // namespace
