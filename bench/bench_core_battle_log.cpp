// A battle-log damage line built from the sample's translated templates:
// the template and the critical note looked up, four values expanded
// (bound: 5 us).
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Loads the translated rule texts, creates two units from one desc and times the building of a
// damage line between them. The texts are made global before the core exists, and a failed load
// ends the run before there is anything to clean up. The finished line is checked once after the
// loop, outside the timing.
void BM_CoreLogDamageTranslated(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    TRANSLATE texts;
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
    if (!texts.LoadTextFile(ZP_SOURCE_DIR "/data/System/Texts/rules.txt"))
    {
        state.SkipWithError("the sample texts did not load");
        return;
    }
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    core.unitDescDatabase = &descs;
    auto* desc = new MRVUNITDESC();
    desc->id = "fighter";
    descs.AddDesc(desc);
    ZPUID attackerId, targetId;
    core.CreateUnit("fighter", attackerId, false, true, false);
    core.CreateUnit("fighter", targetId, false, true, false);
    MRVUNIT* attacker = MRVUNIT::FromId(attackerId);
    MRVUNIT* target = MRVUNIT::FromId(targetId);
    // Both units share a desc, so these names tell them apart; the check below looks for the
    // target's.
    attacker->name = "Lord Aldric";
    target->name = "Morgath the Red";
    CString line;
    bool critical = false;
    for (auto _ : state)
    {
        core.Battle().LogDamage(attacker, target, 12, critical, line);
        // Alternates plain and critical hits, so the reported time is the average of both kinds of
        // line.
        critical = !critical;
        benchmark::DoNotOptimize(line.GetText());
    }
    if (line.IsEmpty() || std::string(line.GetText()).find("Morgath the Red") == std::string::npos)
        state.SkipWithError("no translated line");
    state.SetItemsProcessed(int64_t(state.iterations()));
    // The units are deleted here by hand, before the descs they were created from.
    delete attacker;
    delete target;
    descs.Clear();
}
BENCHMARK(BM_CoreLogDamageTranslated)->Unit(benchmark::kMicrosecond);

} // namespace
