// The options screen ("OptionsInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_OPTIONS_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_OPTIONS_INTERFACE s_optionsInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_optionsInterfaceScreenName(s_optionsInterfaceScreen, "OptionsInterface");

} // namespace
