// Quests: 1,000 events dispatched to 50 quests on the world map (each event
// starts the script of the quest whose zone it names, the others look and
// pass), and one run of a 200-command script.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void DropLog(const char*, size_t, void*) {}

struct QuestBenchWorld
{
    QuestBenchWorld()
    {
        map.SetSize(16, 16);
        core.worldScene.hexmap = &map;
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        LogSetSink(&DropLog, nullptr);
    }
    ~QuestBenchWorld()
    {
        LogSetSink(nullptr, nullptr);
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    ZPHexmap map;
};

void BM_QuestDispatch1000EventsTo50Quests(benchmark::State& state)
{
    QuestBenchWorld world;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    for (int32_t i = 0; i < 50; ++i)
    {
        HexmapQuest& quest = world.map.quests.AddNew();
        quest.name = ("quest_" + std::to_string(i)).c_str();
        quest.triggerEvent = "Enter Trigger";
        quest.parameters[0] = ("zone_" + std::to_string(i)).c_str();
        quest.parameters[1] = "any";
        HexmapQuestLink& link = quest.links.AddNew();
        link.name = "main";
        link.script = "IncCounter(\"entered\")";
    }
    int64_t events = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A cycle that never runs out keeps every quest open.
        for (HexmapQuest& quest : world.map.quests)
        {
            quest.cycleCount = 1 << 30;
            quest.state.finished = false;
        }
        TraceOf(world.core).ClearRecords();
        TraceOf(world.core).ClearScriptEvents();
        state.ResumeTiming();
        for (int32_t e = 0; e < 1000; ++e)
            scene.PostEvent("Enter Trigger", ("zone_" + std::to_string(e % 50)).c_str(), "walker", 0);
        scene.ProcessEvents();
        events += 1000;
    }
    state.SetItemsProcessed(events);
}
BENCHMARK(BM_QuestDispatch1000EventsTo50Quests)->Unit(benchmark::kMillisecond);

void BM_QuestScript200Commands(benchmark::State& state)
{
    QuestBenchWorld world;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    MRVTRIGGERZONE zone;
    zone.name = "border";
    zone.hexes.Add(3);
    scene.TriggerZones.Add(zone);
    std::string script;
    for (int32_t i = 0; i < 50; ++i)
        script += "IncCounter(\"count\", 2);\nAIZoneActive(\"border\", 1);\nSetQuestStatus(\"runner\", yes);\n"
                  "OpenFog(" + std::to_string(i) + ", 2);\n";
    HexmapQuest& quest = world.map.quests.AddNew();
    quest.name = "runner";
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Events.RemoveAll();
        TraceOf(world.core).ClearRecords();
        TraceOf(world.core).ClearScriptEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.ExecuteQuestScript(script.c_str(), &quest));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_QuestScript200Commands)->Unit(benchmark::kMicrosecond);

} // namespace
