// The dialog scripts screen ("DialogInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_DIALOG_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_DIALOG_INTERFACE s_dialogInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_dialogInterfaceScreenName(s_dialogInterfaceScreen, "DialogInterface");

} // namespace
