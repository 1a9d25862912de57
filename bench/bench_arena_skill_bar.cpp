// The battle HUD's skill bar: rebuilding the bar of a unit with 16 battle
// skills (16 button layouts loaded, placed and labelled) on the null device.
#include "bench_gui_support.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"

#include <memory>
#include <string>
#include <strings.h>

namespace {

void BM_ArenaSkillBarRebuild(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            gmMRVSkillDatabase skills;
            // Destroyed before skills, being declared after it, so the global is given up while
            // the database still exists.
            ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
            gmMRVItemDatabase items;
            gmMRVUnitDescDatabase descs;
            descs.SetServices(&items, &skills);
            MRVSKILLGRID* grid = skills.AddGrid("bench_grid");
            for (int32_t i = 0; i < 16; ++i)
            {
                MRVSKILL* skill = skills.AddSkill(("bench_skill_" + std::to_string(i)).c_str());
                skill->battle = true;
                // Costs run 0, 1, 2 and round again, so six of the 16 skills ask for 0 and five
                // each for 1 and 2.
                skill->request_ap = i % 3;
                MRVSKILLGRIDCELL cell;
                cell.skill = skill;
                cell.cost = 0;
                // Each skill gets its own column in row 0, so no two cells share a place in the
                // grid.
                cell.x = i;
                cell.y = 0;
                grid->cells.Add(cell);
            }
            auto* desc = new MRVUNITDESC();
            desc->id = "caster";
            // The description points at a grid held by the skill database, which is why the
            // descriptions are cleared before the skills at the end.
            desc->skill_grid = grid;
            descs.AddDesc(desc);
            {
                GMMRVCORE core;
                core.unitDescDatabase = &descs;
                core.itemDatabase = &items;
                core.Screens().InitInterfaces();
                core.gameMode = MRV_GAME_MODE_ARENA;
                core.worldScene.GetOrAddPlaySide("empire")->playerType = 1;
                // The current side is the one the unit joins below, so the bar is built for a unit
                // of the side in play.
                core.worldScene.CurrentSide = "empire";
                ZPUID made;
                std::unique_ptr<MRVUNIT> unit;
                // When creation fails the pointer stays null, and the check before the timing
                // reports it.
                if (core.CreateUnit("caster", made, false, true, false))
                    unit.reset(MRVUNIT::FromId(made));
                GMMRV_ARENA_INTERFACE* hud = nullptr;
                for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
                    if (strcasecmp(screen->GetName().GetText(), "ArenaInterface") == 0)
                        hud = dynamic_cast<GMMRV_ARENA_INTERFACE*>(screen);
                if (unit)
                {
                    unit->SetSide("empire");
                    unit->hp = 10;
                    // Filled from the finished grid of 16 cells; the count check further down
                    // relies on this.
                    unit->skills.InitFromGrid(grid);
                    core.arenaScene.Units.Add(made);
                    core.arenaScene.SetActiveUnitId(made);
                }
                // The tests run from left to right, so the screen is opened only when both the
                // unit and the HUD exist.
                if (!unit || !hud || !core.ShowInterface("ArenaInterface", true))
                    state.SkipWithError("the HUD did not open");
                else
                {
                    // The first build is left out of the timing, so one-off work does not weigh on
                    // the mean, and the count can be checked.
                    hud->BuildSkillBar(made);
                    // Once an error is set, the library runs the loop below zero times, so no time
                    // is reported for a bar of the wrong size.
                    if (hud->GetSkillIndexes().GetCount() != 16)
                        state.SkipWithError("the bar does not hold 16 buttons");
                    for (auto _ : state)
                    {
                        // A new version of the skill list: the whole bar again.
                        ++unit->skills.revision;
                        hud->BuildSkillBar(made);
                    }
                    state.counters["buttons"] = double(hud->GetSkillIndexes().GetCount());
                }
                // The screens close while the unit is still there. Then the arena forgets it, both
                // in its list and as the active unit, and only after that is it deleted.
                core.CloseAllInterfaces(nullptr);
                if (hud)
                    hud->Close();
                core.arenaScene.Units.RemoveAll();
                core.arenaScene.SetActiveUnitId(ZPUID());
                unit.reset();
            }
            // Runs after the core's block has ended, as the core holds pointers to the
            // descriptions and items.
            descs.Clear();
            skills.Clear();
            items.Clear();
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_ArenaSkillBarRebuild);

} // namespace
