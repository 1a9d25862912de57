// A new game turn on the world map (CoreTurns::StartTurn): six sides with
// income in every resource, 200 map objects owned in turn by the races,
// each counting its income and reported to the scripts. Bound: 1 ms a turn.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CoreStartTurnSixSides200Objects(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.gameType = 1;
    core.difficulty = 2;
    core.Turns().difficultyRules[2].incomeMult = 150;
    const char* const races[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};
    for (int32_t r = 0; r < 6; ++r)
        core.worldScene.GetOrAddPlaySide(races[r])->playerType = r == 1 ? 1 : 0;
    core.worldScene.PlayerSide = "empire";
    MRVMAPOBJECTPROFILE profile;
    profile.quest = true;
    const char* const names[] = {"mine", "sawmill", "tower", "well"};
    for (int32_t i = 0; i < 200; ++i)
    {
        auto* object = new GMMRVActionClass(MRV_ACTION_KIND_RESOURCE);
        object->profile = &profile;
        object->profileName = names[i % 4];
        object->owner = races[i % 6];
        object->resourceName = "GoldStone";
        core.worldScene.MapObjects.Add(object->ownId);
    }
    for (auto _ : state)
    {
        // The map objects count the income again each turn; the bench gives
        // every side some in every resource before each turn.
        for (uint32_t s = 0; s < core.worldScene.Sides.GetCount(); ++s)
            for (int32_t& income : core.worldScene.Sides.Get(s)->turnCounters)
                income = 7;
        core.Turns().StartTurn(false);
        TraceOf(core).ClearRecords();
        TraceOf(core).ClearScriptEvents();
    }
    state.counters["turn"] = double(core.turnNumber);
    state.SetItemsProcessed(state.iterations());
    core.worldScene.DeleteMapObjects();
}
BENCHMARK(BM_CoreStartTurnSixSides200Objects)->Unit(benchmark::kMicrosecond);

} // namespace
