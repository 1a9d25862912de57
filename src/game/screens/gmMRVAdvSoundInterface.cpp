// The advanced sound options screen ("AdvSoundInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ADV_SOUND_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ADV_SOUND_INTERFACE s_advSoundInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_advSoundInterfaceScreenName(s_advSoundInterfaceScreen, "AdvSoundInterface");

} // namespace
