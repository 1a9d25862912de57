// The town view's build panel: one fill of the selected building's panel,
// and the per-frame glow of the tree tabs over a town of five trees of four
// buildings each (the null device).
#include "bench_gui_support.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVTownScreens.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"

#include <functional>
#include <string>

namespace {

// Five trees; every building but the first of a tree needs the one before
// and costs more gold than the side holds, so that the glow test walks each
// tree to its end.
std::string FiveTreeTown()
{
    std::string text = "playside \"empire\"\ncapital\n";
    for (int32_t tree = 0; tree < 5; ++tree)
    {
        text += "buildtree \"tree" + std::to_string(tree) + "\"\n{\n";
        for (int32_t b = 0; b < 4; ++b)
        {
            const std::string name = "b" + std::to_string(tree) + "_" + std::to_string(b);
            text += "  building \"" + name + "\" { level 1 gui_id " + std::to_string(510001 + b) +
                    " cost_gold " + std::to_string(b == 0 ? 0 : 100000) + " cost_stone 5";
            if (b > 0)
                text += " required \"b" + std::to_string(tree) + "_" + std::to_string(b - 1) + "\"";
            text += b == 0 ? " default }\n" : " }\n";
        }
        text += "}\n";
    }
    return text;
}

void WithTownView(benchmark::State& state, const std::function<void(GMMRV_TOWN_VIEW_INTERFACE&)>& run)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            GMMRVCORE core;
            core.Screens().InitInterfaces();
            core.gameMode = MRV_GAME_MODE_WORLD_MAP;
            MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide("empire");
            side->playerType = 1;
            side->SetResourceAmount(MRV_RESOURCE_GOLD, 5000);
            side->SetResourceAmount(MRV_RESOURCE_STONE, 500);
            core.worldScene.CurrentSide = "empire";
            auto* town = dynamic_cast<MRVTOWN*>(core.worldScene.CreateMapObject("town"));
            auto* view =
                dynamic_cast<GMMRV_TOWN_VIEW_INTERFACE*>(core.Screens().GetInterfaceByName("TownViewInterface"));
            if (!town || !view)
            {
                state.SkipWithError("no town or no town view");
                return;
            }
            town->SetHex(3);
            town->Init("bench_town", Vector3(0.0f, 0.0f, 0.0f));
            const std::string text = FiveTreeTown();
            GMMRVActionClass::LoadDescText(*town, text.c_str(), "bench.town");
            core.SetOpenTownId(town->id);
            if (!core.ShowInterface("TownViewInterface", true) || !view->isOpen)
                state.SkipWithError("the town view did not open");
            else
            {
                view->OpenBuildTreePage(0);
                run(*view);
            }
            core.CloseAllInterfaces(nullptr);
            view->Close();
        },
        ZP_SOURCE_DIR "/data");
}

void BM_TownFillBuildingPanel(benchmark::State& state)
{
    WithTownView(state, [&](GMMRV_TOWN_VIEW_INTERFACE& view) {
        view.SelectBuilding(510002);
        for (auto _ : state)
            view.FillBuildingPanel();
        state.counters["canBuild"] = view.canBuild ? 1.0 : 0.0;
    });
}
BENCHMARK(BM_TownFillBuildingPanel);

void BM_TownTabGlowFiveTrees(benchmark::State& state)
{
    WithTownView(state, [&](GMMRV_TOWN_VIEW_INTERFACE& view) {
        for (auto _ : state)
            view.UpdateTabGlow();
        state.counters["trees"] = double(view.Town() ? view.Town()->buildTrees.GetCount() : 0);
    });
}
BENCHMARK(BM_TownTabGlowFiveTrees);

} // namespace
