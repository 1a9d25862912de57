// Save blocks: writing 500 leaders with full parties of seven and reading
// them all back (bound: 100 ms on CI's machine).
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times a full save and load of 500 leaders through text blocks in memory, without touching a
// disk. The setup registers one item and one unit description, connects both databases to the core
// and lets the core create the leaders, each of which then adds seven members. A round first
// writes every leader to its own string and then parses all the strings back into new units. The
// object registry has to be in place before the first object is made, since units are found by
// their id.
void BM_PartySaveBlocksWrittenAndRead(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    auto* item = new MRVITEM();
    item->id = "sword";
    item->type = MRV_ITEM_WEAPON;
    items.AddItem(item);
    auto* desc = new MRVUNITDESC();
    desc->id = "soldier";
    desc->stats.stats[MRV_STAT_HP] = 30;
    desc->stats.stats[MRV_STAT_LEADERSHIP] = 20;
    if (std::unique_ptr<MRVUNITITEM> start = items.CreateUnitItem("sword", 1, true))
        desc->start_items.push_back(std::move(start));
    descs.AddDesc(desc);
    // The services and the core's database pointers are set before the first CreateUnit, which has
    // only the name "soldier" to go by.
    descs.SetServices(&items, nullptr);
    core.unitDescDatabase = &descs;
    core.itemDatabase = &items;
    std::vector<std::unique_ptr<MRVUNIT>> leaders;
    for (int32_t i = 0; i < 500; ++i)
    {
        ZPUID made;
        core.CreateUnit("soldier", made, false, true, false);
        // CreateUnit reports only an id. The lookup turns it into a pointer, which the unique_ptr
        // then owns and deletes.
        leaders.emplace_back(MRVUNIT::FromId(made));
        leaders.back()->SetUnitId(("leader" + std::to_string(i)).c_str());
        leaders.back()->leader = true;
        for (int32_t m = 0; m < 7; ++m)
            leaders.back()->NewPartyMember("soldier");
    }
    size_t bytes = 0;
    std::vector<std::string> blocks(leaders.size());
    for (auto _ : state)
    {
        // Reset in each round, so the counter shows the size of one complete save and not a sum
        // over all rounds.
        bytes = 0;
        for (size_t i = 0; i < leaders.size(); ++i)
        {
            blocks[i].clear();
            leaders[i]->WriteUnit(blocks[i], false, true, false);
            bytes += blocks[i].size();
        }
        // Read back as the load-game reader reads each leader's block.
        for (const std::string& block : blocks)
        {
            // Each loaded unit is deleted before the next block is read, so units do not pile up
            // across rounds, and their destruction is part of the time.
            std::unique_ptr<MRVUNIT> loaded(LoadUnitFromText(block.c_str(), "bench"));
            benchmark::DoNotOptimize(loaded.get());
        }
    }
    state.counters["bytes"] = double(bytes);
    // The leaders go first, while the item and description databases they were built from are
    // still filled.
    leaders.clear();
    items.Clear();
    descs.Clear();
}
BENCHMARK(BM_PartySaveBlocksWrittenAndRead)->Unit(benchmark::kMillisecond);

} // namespace
