// The battle's result banners: won ("ArenaVictoryInterface") and lost
// ("ArenaDefeatInterface"), each its own layout with the mode's music.

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

namespace {

class GMMRV_ARENA_RESULT_INTERFACE final : public GMMRV_INTERFACE
{
public:
    explicit GMMRV_ARENA_RESULT_INTERFACE(const char* layout) : m_layout(layout) { windowList = &windows; }
    bool Open() override
    {
        if (isOpen)
            return true;
        // Without a GUI (a headless core) the screen opens with no windows.
        if (g_gui && !g_gui->LoadLayout(&windows, m_layout, nullptr, nullptr, 0))
        {
            DestroyWindows(windows);
            return false;
        }
        isOpen = true;
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Sound().PlayModeMusic();
        return true;
    }
    void Close() override
    {
        DestroyWindows(windows);
        isOpen = false;
    }

private:
    const char* m_layout;
    CDynamicArray<ZPUID> windows;
};

GMMRV_ARENA_RESULT_INTERFACE s_arenaVictoryInterfaceScreen("system\\MRVArenaVictory.rs");
GMMRV_SCREEN_REGISTRATION s_arenaVictoryInterfaceScreenName(s_arenaVictoryInterfaceScreen, "ArenaVictoryInterface");
GMMRV_ARENA_RESULT_INTERFACE s_arenaDefeatInterfaceScreen("system\\MRVArenaDefeat.rs");
GMMRV_SCREEN_REGISTRATION s_arenaDefeatInterfaceScreenName(s_arenaDefeatInterfaceScreen, "ArenaDefeatInterface");

} // namespace
