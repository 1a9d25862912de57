// The program's entry point.

#include "main/zp_startup.h"

#include "platform/window/win_window.h"

namespace {

// Runs before the static initialisers of the libraries and of the program,
// which take a good part of the start: a close request (SIGINT, SIGTERM)
// that comes meanwhile waits, blocked, until WinMain installs the handlers
// that end the run in order and takes it then.
void HoldCloseSignalsAtStart(int, char**, char**)
{
    HoldCloseSignals();
}

__attribute__((section(".preinit_array"), used)) void (*s_holdCloseSignals)(int, char**, char**) = &HoldCloseSignalsAtStart;

} // namespace

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
