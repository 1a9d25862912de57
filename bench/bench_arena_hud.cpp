// The battle HUD's own work: one frame of the HUD with 16 unit panels of
// both sides at rest (values sent, slots laid out, order kept), and one step
// of 20 floating battle texts (the null device).
#include "bench_gui_support.h"

#include "game/core/view/gmMRVBattleBubbles.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"

#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

void BM_ArenaHudFrame(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            gmMRVSkillDatabase skills;
            // Declared after skills, so it is destroyed first and the global does not outlast the
            // database it names.
            ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
            gmMRVItemDatabase items;
            gmMRVUnitDescDatabase descs;
            descs.SetServices(&items, &skills);
            auto* desc = new MRVUNITDESC();
            desc->id = "fighter";
            descs.AddDesc(desc);
            // The units live outside the core's block, yet they are cleared inside it, while the
            // core and its arena still exist.
            std::vector<std::unique_ptr<MRVUNIT>> units;
            {
                GMMRVCORE core;
                core.unitDescDatabase = &descs;
                core.itemDatabase = &items;
                core.Screens().InitInterfaces();
                core.gameMode = MRV_GAME_MODE_ARENA;
                for (int32_t i = 0; i < 16; ++i)
                {
                    ZPUID made;
                    // A failed creation ends the loop early and leaves fewer units; the panels
                    // counter then shows the shortfall.
                    if (!core.CreateUnit("fighter", made, false, true, false))
                        break;
                    // The unique_ptr takes over the unit, while the arena's list holds just its
                    // id. Odd indexes go to legions and even ones to empire, eight a side.
                    units.emplace_back(MRVUNIT::FromId(made));
                    units.back()->SetSide(i % 2 ? "legions" : "empire");
                    units.back()->hp = 10;
                    core.arenaScene.Units.Add(made);
                }
                GMMRV_ARENA_INTERFACE* hud = nullptr;
                // Walks the linked list of screens and compares names without regard to case. The
                // cast gives null for a screen of another type, which the check below treats like
                // a missing one.
                for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
                    if (strcasecmp(screen->GetName().GetText(), "ArenaInterface") == 0)
                        hud = dynamic_cast<GMMRV_ARENA_INTERFACE*>(screen);
                // The null test comes first, so nothing is opened when the HUD was not found.
                if (!hud || !core.ShowInterface("ArenaInterface", true))
                    state.SkipWithError("the HUD did not open");
                else
                {
                    // The panels slide in, then rest.
                    for (int32_t i = 0; i < 200; ++i)
                        hud->Update();
                    for (auto _ : state)
                        hud->Update();
                    // Read after the timed loop, so looking up the count costs the result nothing.
                    state.counters["panels"] = double(hud->GetPanels().GetCount());
                }
                // Screens close first, then the ids leave the arena, and the units are deleted
                // last. This way neither an open screen nor the arena list refers to a unit that
                // is gone.
                core.CloseAllInterfaces(nullptr);
                if (hud)
                    hud->Close();
                core.arenaScene.Units.RemoveAll();
                units.clear();
            }
            // Cleared only once the core's block has ended, since the core points at these
            // databases. The descriptions go first because they were given the other two.
            descs.Clear();
            skills.Clear();
            items.Clear();
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_ArenaHudFrame);

void BM_BattleBubblesUpdate(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            BattleBubbles bubbles;
            // Ten texts to a row, 64 apart, in two rows: text 13 reads "91" and stands at x = 64 *
            // 3 = 192, y = 300 + 64 = 364.
            for (int32_t i = 0; i < 20; ++i)
                bubbles.ShowText(std::to_string(i * 7).c_str(), "", 64 * (i % 10), 300 + 64 * (i / 10), Vector3(),
                                 true, 0xFFEFEFE0u, 1000.0f);
            // Checked before timing, because with fewer texts a step would do less work and look
            // faster.
            if (bubbles.GetCount() != 20)
            {
                state.SkipWithError("the texts were not shown");
                return;
            }
            // Steps this small add up to 1.0 only after 10,000 passes. The counter below tells
            // whether the 20 texts lasted the whole run.
            for (auto _ : state)
                bubbles.Step(0.0001f);
            state.counters["bubbles"] = double(bubbles.GetCount());
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_BattleBubblesUpdate);

} // namespace
