// The front end's own work: loading a page of the main menu from its sample
// layout, and one draw of the mission loading screen by the file service's
// listener during a load (the null device).
#include "bench_gui_support.h"

#include "game/screens/gmMRVMainMenu.h"
#include "game/screens/gmMRVProgressLoading.h"
#include "kernel/zp_globals.h"

#include <strings.h>

namespace {

template <class T>
T* FrontEndScreen(const char* name)
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (strcasecmp(screen->GetName().GetText(), name) == 0)
            return dynamic_cast<T*>(screen);
    return nullptr;
}

void BM_MainMenuLoadPage(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager& gui) {
            auto* menu = FrontEndScreen<GMMRV_MAIN_MENU_INTERFACE>("MainMenu");
            const auto page = uint32_t(state.range(0));
            if (!menu || !SFMainMenuLoad(menu, &gui, page))
            {
                state.SkipWithError("the page did not load");
                return;
            }
            for (auto _ : state)
            {
                benchmark::DoNotOptimize(SFMainMenuLoad(menu, &gui, page));
                // The replaced page's windows go as the GUI's frame would
                // take them.
                gui.Update();
            }
            GMMRV_INTERFACE::DestroyWindows(menu->pageWindows);
            menu->isOpen = false;
            gui.Update();
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_MainMenuLoadPage)->Arg(0)->Arg(1)->Arg(2);

void BM_MissionLoadingListenerDraw(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager& gui) {
            auto* mission = FrontEndScreen<GMMRV_MISSION_LOADING_INTERFACE>("MRVProgressLoading");
            if (!mission || !mission->Start(-1))
            {
                state.SkipWithError("the mission loading screen did not open");
                return;
            }
            uint32_t counter = 0;
            for (auto _ : state)
            {
                if (g_ioService)
                    g_ioService->AddLoadCounter(1);
                ++counter;
                benchmark::DoNotOptimize(mission->listener.DrawNow());
            }
            mission->Close();
            mission->isOpen = false;
            if (g_ioService)
                g_ioService->SetLoadingScreen(nullptr);
            gui.Update();
            benchmark::DoNotOptimize(counter);
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_MissionLoadingListenerDraw);

} // namespace
