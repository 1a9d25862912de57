// The message box screen ("MessageBoxInterface").

#include "game/screens/gmMRVMessageBox.h"

namespace {

GMMRV_MESSAGE_BOX_INTERFACE s_messageBoxScreen;
GMMRV_SCREEN_REGISTRATION s_messageBoxScreenName(s_messageBoxScreen, "MessageBoxInterface");

} // namespace
