// The unit card's fill of a leader with a full party: stat lines, map
// lines, icon lists, stat reference and skill page over the sample layout
// (the null device).
#include "bench_gui_support.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVUnitInfo.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"

#include <vector>

namespace {

void BM_UnitCardFill(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            gmMRVSkillDatabase skills;
            ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
            gmMRVItemDatabase items;
            gmMRVUnitDescDatabase descs;
            descs.SetServices(&items, &skills);
            auto* desc = new MRVUNITDESC();
            desc->id = "fighter";
            descs.AddDesc(desc);
            std::vector<MRVUNIT*> units;
            {
                GMMRVCORE core;
                core.unitDescDatabase = &descs;
                core.itemDatabase = &items;
                core.Screens().InitInterfaces();
                core.gameMode = MRV_GAME_MODE_WORLD_MAP;
                core.worldScene.GetOrAddPlaySide("empire")->playerType = 1;
                for (int32_t i = 0; i < 13; ++i)
                {
                    ZPUID made;
                    if (!core.CreateUnit("fighter", made, false, true, false))
                        break;
                    units.push_back(MRVUNIT::FromId(made));
                    units.back()->SetSide("empire");
                    units.back()->hp = 10;
                    // The party fills first, then the reserve.
                    if (i > 0 && !units[0]->AddPartyMember(units.back()))
                        units[0]->AddToReserve(units.back());
                }
                GMMRV_UNIT_INFO_INTERFACE* card = GetUnitInfoScreen();
                if (units.empty())
                    state.SkipWithError("no units");
                else
                {
                    core.Tell(UnitInfoShowUnitWithHolder{100u, units[0]->id});
                    if (!core.ShowInterface("UnitInfoInterface", true) || !card->isOpen)
                        state.SkipWithError("the card did not open");
                    else
                    {
                        for (auto _ : state)
                        {
                            units[0]->statsDirty = true;
                            card->FillCard();
                        }
                        CDynamicArray<ZPUID> party;
                        card->BuildPartyList(party);
                        state.counters["party"] = double(party.GetCount());
                    }
                }
                core.CloseAllInterfaces(nullptr);
                card->Close();
                // A leader takes its party along: each unit goes once, by id.
                std::vector<ZPUID> ids;
                for (MRVUNIT* unit : units)
                    ids.push_back(unit->id);
                for (const ZPUID& id : ids)
                    delete MRVUNIT::FromId(id);
                units.clear();
            }
            descs.Clear();
            skills.Clear();
            items.Clear();
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_UnitCardFill);

} // namespace
