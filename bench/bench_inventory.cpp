// The inventory screens' grids on the null device: refilling the item grid
// with 60 items (the screens' RefillItems: clear, one cell per item of the
// shown category, the scroll bar) and rebuilding the party and reserve
// portrait grids of a full party with its locks (PartyGrids::Refresh).

#include "bench_gui_support.h"

#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "gui/zp_wndfield.h"

#include <memory>
#include <vector>

namespace {

void InventoryRefillItems60(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        std::vector<std::unique_ptr<MRVITEM>> profiles;
        for (int32_t i = 0; i < 60; ++i)
        {
            profiles.push_back(std::make_unique<MRVITEM>());
            profiles.back()->type = i % 12;
        }
        ZPUID field, bar;
        gui.CreateWindowByUid(&field, "windowsfield", "", 0, 0, 0, 360, 320, nullptr);
        gui.CreateWindowByUid(&bar, "slider3", "", 0, 0, 330, 360, 24, nullptr);
        gui.SendMessage(&field, FIELDMSG_GRIDDIMENSION, 4, 4);
        InventoryGrid grid;
        grid.Init(field);
        grid.SetScrollbar(bar);
        ItemFilter filter;
        for (auto _ : state)
        {
            grid.Clear();
            for (int32_t i = 0; i < 60; ++i)
                if (filter.Accepts(profiles[size_t(i)]->type))
                    grid.AddItem(profiles[size_t(i)].get(), i + 1, false);
            grid.UpdateScrollbar();
            state.PauseTiming();
            gui.Update(); // the cleared cells leave the window table
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * 60);
    });
}
BENCHMARK(InventoryRefillItems60)->Name("Inventory/RefillItems60");

void PartyGridsRefresh(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        std::vector<std::unique_ptr<MRVUNIT>> units;
        PartyGrids grids;
        ZPUID partyWindow, reserveWindow;
        gui.CreateWindowByUid(&partyWindow, "windowsfield", "", 0, 0, 0, 220, 440, nullptr);
        gui.CreateWindowByUid(&reserveWindow, "windowsfield", "", 0, 0, 460, 220, 220, nullptr);
        grids.InitPartyGrid(partyWindow);
        grids.InitReserveGrid(reserveWindow);
        grids.party.reserveSize = 2;
        for (uint32_t slot = 0; slot < 10; ++slot)
        {
            units.push_back(std::make_unique<MRVUNIT>());
            grids.party.SetSlot(slot, units.back()->id);
        }
        grids.owner = units.front()->id;
        for (auto _ : state)
        {
            grids.Refresh();
            state.PauseTiming();
            gui.Update();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * 10);
    });
}
BENCHMARK(PartyGridsRefresh)->Name("Inventory/PartyGridsRefresh");

} // namespace
