// The asking screen's object, one for the whole test program like every
// screen.

#include "screens/screens_test_support.h"

namespace screens_test {

namespace {
AskingScreen s_askingScreen;
GMMRV_SCREEN_REGISTRATION s_askingScreenName(s_askingScreen, "ScreenTestAsker");
} // namespace

AskingScreen& Asker()
{
    return s_askingScreen;
}

} // namespace screens_test
