// The battle won screen ("ArenaVictoryInterface").

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

namespace {

class GMMRV_ARENA_VICTORY_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_ARENA_VICTORY_INTERFACE() { windowList = &windows; }
    bool Open() override
    {
        if (isOpen)
            return true;
        // Without a GUI (a headless core) the screen opens with no windows.
        if (g_gui && !g_gui->LoadLayout(&windows, "system\\MRVArenaVictory.rs", nullptr, nullptr, 0))
        {
            DestroyWindows(windows);
            return false;
        }
        isOpen = true;
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->PlayModeMusic();
        return true;
    }
    void Close() override
    {
        DestroyWindows(windows);
        isOpen = false;
    }

private:
    CDynamicArray<ZPUID> windows;
};

GMMRV_ARENA_VICTORY_INTERFACE s_arenaVictoryInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaVictoryInterfaceScreenName(s_arenaVictoryInterfaceScreen, "ArenaVictoryInterface");

} // namespace
