// The dialog scripts screen ("DialogInterface").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "script/zp_global_variables.h"

namespace {

class GMMRV_DIALOG_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_DIALOG_INTERFACE s_dialogInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_dialogInterfaceScreenName(s_dialogInterfaceScreen, "DialogInterface");

} // namespace

namespace ScreenSettings {
float AutoCloseDialogDelay = 3.0f;

ZP_SETTING(AutoCloseDialogDelay);
} // namespace ScreenSettings
