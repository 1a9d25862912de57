// Units in the scene: the level-of-detail choice of 300 units a frame
// (Units/LevelOfDetail300/engine) beside its floor, the same distances and
// play states run through the same three-level table in a plain loop; and
// 1,000 effect plays taken out of the FX manager's cache by one frame step.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

void DropUnitSceneLine(const char*, size_t, void*) {}

// 300 units of a description with three levels of detail, spread from the
// camera at the origin out to 1,200 units.
void BM_UnitLevelOfDetail300(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    MRVUNITDESC desc;
    for (int32_t distance : {20, 50, 1000})
        desc.unit_scene.Add(MRVUNITSCENE{CString("lod.scene"), distance});
    std::vector<std::unique_ptr<MRVUNIT>> units;
    for (int32_t i = 0; i < 300; ++i)
    {
        auto unit = std::make_unique<MRVUNIT>();
        unit->desc = &desc;
        unit->position[0] = float(i) * 4.0f;
        unit->position[2] = float(i % 7);
        units.push_back(std::move(unit));
    }
    const MRVMODELPLAY plays[] = {MRVMODELPLAY::Idle, MRVMODELPLAY::Stopped, MRVMODELPLAY::Other};
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (size_t i = 0; i < units.size(); ++i)
        {
            MRVUNIT& unit = *units[i];
            unit.UpdateLevelOfDetail();
            sum += ChooseLevelOfDetail(desc.unit_scene, unit.position[0], false, plays[i % 3]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_UnitLevelOfDetail300)->Name("Units/LevelOfDetail300/engine");

void BM_UnitLevelOfDetail300Plain(benchmark::State& state)
{
    struct PlainUnit
    {
        float position[3];
        int32_t play;   // 0 idle, 1 stopped, 2 another state
        int32_t level;
    };
    const float distances[3] = {20.0f, 50.0f, 1000.0f};
    std::vector<PlainUnit> units(300);
    for (int32_t i = 0; i < 300; ++i)
        units[size_t(i)] = PlainUnit{{float(i) * 4.0f, 0.0f, float(i % 7)}, i % 3, 0};
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (PlainUnit& unit : units)
        {
            const float distance = std::sqrt(unit.position[0] * unit.position[0] +
                                             unit.position[1] * unit.position[1] +
                                             unit.position[2] * unit.position[2]);
            int32_t level = 3;
            for (int32_t k = 0; k < 3; ++k)
                if (distances[k] >= distance)
                {
                    level = k;
                    break;
                }
            unit.level = unit.play == 0 ? std::max(level - 1, 0) : unit.play == 1 ? level : 0;
            sum += unit.level;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_UnitLevelOfDetail300Plain)->Name("Units/LevelOfDetail300/floor");

// 1,000 plays of one effect at different points (each a fresh object, as
// plays are never shared), then the frame step that removes them all.
void BM_FxPlayAndRemove1000(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    LogSetSink(&DropUnitSceneLine, nullptr);
    {
        GMMRVFXMANAGER fx;
        fx.Preload({{CString("cover"), CString("cover.scene")}});
        for (auto _ : state)
        {
            for (int32_t i = 0; i < 1000; ++i)
            {
                const float at[3] = {float(i), 0.0f, 0.0f};
                fx.PlayFx(ZPUID(), "hit", "hit.scene", at);
            }
            fx.Step(0.02f);
            if (fx.GetCache().size() != 1)
                state.SkipWithError("the finished plays stayed in the cache");
            fx.ClearRecords();
        }
        state.SetItemsProcessed(state.iterations() * 1000);
    }
    LogSetSink(nullptr, nullptr);
}
BENCHMARK(BM_FxPlayAndRemove1000);

} // namespace
