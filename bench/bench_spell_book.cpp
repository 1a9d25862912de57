// The spell book's own work: filling a level page of five spells of the
// side's list, each with prices in three resources (the null device).
#include "bench_gui_support.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVSpellCast.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"

#include <string>

namespace {

void BM_SpellBookLevelPage(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager&) {
            // Both databases are declared outside the core's block because the core and the book
            // hold pointers to them; they are cleared after the core is gone.
            gmMRVItemDatabase items;
            gmMRVSpellDatabase spells;
            {
                GMMRVCORE core;
                core.itemDatabase = &items;
                core.Screens().InitInterfaces();
                core.gameMode = MRV_GAME_MODE_WORLD_MAP;
                MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide("empire");
                side->playerType = 1;
                side->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
                // The costs are 20, 40, 60, 80 and 100 in each of the three resources, while the
                // side was given 100 gold, enough for the gold part of even the dearest spell. The
                // second field of the side's entries alternates 0, 1, 0, 1, 0.
                for (int32_t i = 0; i < 5; ++i)
                {
                    MRVSPELL& spell = spells.AddSpell();
                    spell.id = ("spell_" + std::to_string(i)).c_str();
                    spell.name = spell.id;
                    spell.level = 1;
                    for (int32_t k : {MRV_RESOURCE_GOLD, MRV_RESOURCE_STONE, MRV_RESOURCE_GROVE_MANA})
                        spell.costs[MRV_SPELL_COST_LEARN][k] = 20 * (i + 1);
                    side->spells.Add(MRVSIDESPELL{spell.id, uint8_t(i % 2)});
                }
                // The book gets its database before it is opened, and gives it up below before
                // spells is cleared.
                SetSpellBookDatabase(&spells);
                GMMRV_SPELL_CAST_INTERFACE* book = GetSpellCastScreen();
                if (!core.ShowInterface("SpellCastInterface", true) || !book->isOpen)
                    state.SkipWithError("the spell book did not open");
                else
                {
                    // Opening the screen is not timed, just the refilling of level 1, where all
                    // five spells belong.
                    for (auto _ : state)
                        book->FillLevel(1);
                    state.counters["rows"] = double(book->list.GetCount());
                }
                core.CloseAllInterfaces(nullptr);
                book->Close();
                SetSpellBookDatabase(nullptr);
            }
            spells.Clear();
            items.Clear();
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(BM_SpellBookLevelPage);

} // namespace
