// One frame of the world-map HUD with nothing changed since the last: the
// empty world map against one with 20 units and 6 towns of the acting side
// (the lists are compared, no window is refilled).
#include "bench_gui_support.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVWorldMapInterface.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"

#include <memory>
#include <strings.h>
#include <vector>

namespace {

class BenchHudServices final : public WorldMapHudServices
{
public:
    intptr_t GetMinimap() override { return 0; }
    int32_t GetFogSetting() override { return 0; }
    void SetFogSetting(int32_t) override {}
    int32_t GetFogMode() override { return 3; }
    void SetFogMode(int32_t) override {}
    void UpdateFog() override {}
    bool IsCameraLocked() override { return false; }
    void SetCameraTarget(float, float, float) override {}
    void CentreOnTown(const ZPUID&) override {}
};

void BM_WorldMapHudUpdate(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            BenchHudServices services;
            SetWorldMapHudServices(&services);
            gmMRVSkillDatabase skills;
            ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
            gmMRVItemDatabase items;
            gmMRVUnitDescDatabase descs;
            descs.SetServices(&items, &skills);
            auto* desc = new MRVUNITDESC();
            desc->id = "walker";
            descs.AddDesc(desc);
            std::vector<std::unique_ptr<MRVUNIT>> units;
            std::vector<std::unique_ptr<MRVTOWN>> towns;
            {
                GMMRVCORE core;
                core.unitDescDatabase = &descs;
                core.itemDatabase = &items;
                core.Screens().InitInterfaces();
                core.gameMode = MRV_GAME_MODE_WORLD_MAP;
                core.worldScene.GetOrAddPlaySide("empire")->playerType = 1;
                core.worldScene.CurrentSide = "empire";
                const bool busy = state.range(0) != 0;
                for (int32_t i = 0; busy && i < 20; ++i)
                {
                    ZPUID made;
                    if (!core.CreateUnit("walker", made, false, true, false))
                        break;
                    units.emplace_back(MRVUNIT::FromId(made));
                    units.back()->SetSide("empire");
                    units.back()->hp = 10;
                    core.worldScene.AddUnit(made);
                }
                for (int32_t i = 0; busy && i < 6; ++i)
                {
                    towns.push_back(std::make_unique<MRVTOWN>());
                    towns.back()->SetSide("empire");
                    towns.back()->name = "Town";
                    core.worldScene.Towns.Add(towns.back()->id);
                }
                GMMRV_WORLD_MAP_INTERFACE* hud = nullptr;
                for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
                    if (strcasecmp(screen->GetName().GetText(), "WorldMapInterface") == 0)
                        hud = dynamic_cast<GMMRV_WORLD_MAP_INTERFACE*>(screen);
                if (!hud || !core.ShowInterface("WorldMapInterface", true))
                    state.SkipWithError("the HUD did not open");
                else
                {
                    hud->Update();
                    for (auto _ : state)
                        hud->Update();
                    state.counters["leaders"] = double(hud->leaderList.GetCount());
                    state.counters["towns"] = double(hud->townList.GetCount());
                }
                core.CloseAllInterfaces(nullptr);
                if (hud)
                    hud->Close();
                core.worldScene.Units.RemoveAll();
                core.worldScene.Towns.RemoveAll();
                units.clear();
                towns.clear();
            }
            SetWorldMapHudServices(nullptr);
            descs.Clear();
            skills.Clear();
            items.Clear();
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_WorldMapHudUpdate)->Arg(0)->Arg(1);

} // namespace
