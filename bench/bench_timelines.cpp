// Effect timelines: 50 timelines of 20 listed event objects each, stepped
// once per frame at 60 frames a second; they loop, so every frame some
// entries start, some end and now and then a timeline rewinds its list.
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_event.h"
#include "objects/effects/zp_go_movie2.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kBenchTimelines = 50;
constexpr int32_t kBenchEntries = 20;

void TimelinesStepped(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    std::vector<std::unique_ptr<ZPGoEvent>> events;
    std::vector<std::unique_ptr<ZPGoMovie2>> timelines;
    for (int32_t t = 0; t < kBenchTimelines; ++t)
    {
        auto timeline = std::make_unique<ZPGoMovie2>(nullptr);
        ids.Add(static_cast<ZPRenderable*>(timeline.get()), MOVIE2_OBJECT_KIND, timeline->uid);
        timeline->length = 0.5f + 0.02f * float(t);
        timeline->loop = true;
        for (int32_t e = 0; e < kBenchEntries; ++e)
        {
            auto event = std::make_unique<ZPGoEvent>(nullptr);
            ids.Add(static_cast<ZPRenderable*>(event.get()), EVENT_OBJECT_KIND, event->uid);
            Movie2Entry& entry = timeline->entries.AddNew();
            entry.object = event->uid;
            entry.start = float(e) / float(kBenchEntries);
            entry.end = entry.start + 0.3f;
            events.push_back(std::move(event));
        }
        timeline->Start(true);
        timelines.push_back(std::move(timeline));
    }
    for (auto _ : state)
        for (auto& timeline : timelines)
            timeline->Step(1.0f / 60.0f);
    state.counters["entries"] = double(kBenchTimelines * kBenchEntries);
    for (auto& timeline : timelines)
        ids.Remove(timeline->uid);
    for (auto& event : events)
        ids.Remove(event->uid);
}
BENCHMARK(TimelinesStepped)->Unit(benchmark::kMicrosecond);

} // namespace
