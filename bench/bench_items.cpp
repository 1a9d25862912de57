// Item profiles and rewards: 10,000 generated item files read as the game
// reads them at start-up, over 200 skills and 300 effects (bound: 1 s on
// CI's machine; the duplicate-id check asks an index, so the time grows with
// the count, not its square), and 10,000 rolls of a reward with generated
// items.
#include "base/crt_rand.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

constexpr int kItemFiles = 10000;
constexpr int kSkills = 200;
constexpr int kEffects = 300;

// Log sink that throws every line away. It is installed around the loads so that whatever they log
// costs no output time.
void DropItemLine(const char*, size_t, void*) {}

// Generated profile tree on disk, written by the constructor and deleted by the destructor. An
// empty folder string means that no temporary directory could be made, and both benchmarks check
// for that before they load anything.
struct ItemFolder
{
    std::string folder;

    ItemFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-items-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable
        // buffer. On failure the constructor leaves early with folder still empty, and the
        // destructor then deletes nothing.
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        std::filesystem::create_directories(folder + "/effects");
        std::filesystem::create_directories(folder + "/skills");
        std::filesystem::create_directories(folder + "/items");
        for (int i = 0; i < kEffects; ++i)
            std::ofstream(folder + "/effects/e" + std::to_string(i) + ".effect")
                << "effect Effect_" << i << " {\n\tduration_days 2\n\tstr " << i % 7 << "\n}\n";
        // All the skills share one file. The stream flushes and closes when the constructor
        // returns, before a caller can get at the folder. With fewer skills than effects, skill i
        // names Effect_i, and the last 100 effects are named by items alone.
        std::ofstream skills(folder + "/skills/all.skill");
        for (int i = 0; i < kSkills; ++i)
            skills << "skill skill_" << i << "\n\tbattle\n\tgame_effect Effect_" << i % kEffects << "\n\thp 3\n";
        const char* classes[] = {"weapon", "body", "head", "ring", "potion", "rune", "gem", "book"};
        for (int i = 0; i < kItemFiles; ++i)
        {
            std::ofstream file(folder + "/items/item" + std::to_string(i) + ".item");
            // The moduli spread the references over all effects and skills. Item 9999, for
            // example, is a book of level 5 costing 109 gold, with Effect_99 and skill_199. The
            // names must match those written above, or the items would refer to profiles that do
            // not exist.
            file << "id item_" << i << "\nclass " << classes[i % 8] << "\nlevel " << 1 + i % 5 << "\ngold_cost "
                 << 10 + i % 300 << "\ngame_effect Effect_" << i % kEffects << "\nadd_skill skill_" << i % kSkills
                 << "\nreplace head set 2\nstr 2\ndef 1\n";
        }
    }
    ~ItemFolder()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

ItemFolder& SharedItemFolder()
{
    // Built on the first call and shared by both benchmarks, so the 10,000 files are written once
    // per process, outside the timed loops, and removed at exit.
    static ItemFolder folder;
    return folder;
}

// The effects and skills the items name, read once.
struct Services
{
    // Declared before the skills, which are loaded with a pointer to it, so it is also destroyed
    // after them.
    gmMRVEffectManager effects;
    gmMRVSkillDatabase skills;
    Services()
    {
        LogSetSink(DropItemLine, nullptr);
        effects.ReadProfiles((SharedItemFolder().folder + "/effects").c_str());
        skills.Load(&effects, (SharedItemFolder().folder + "/skills").c_str());
        LogSetSink(nullptr, nullptr);
    }
};

void BM_LoadItemProfiles(benchmark::State& state)
{
    if (SharedItemFolder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    Services services;
    LogSetSink(DropItemLine, nullptr);
    for (auto _ : state)
    {
        // A new database per iteration makes every load start from no items. Its destruction falls
        // inside the timed loop too.
        gmMRVItemDatabase items;
        items.Load(&services.effects, &services.skills, (SharedItemFolder().folder + "/items").c_str());
        items.LinkItems();
        // The count is tested first, so the lookup by id only runs once all files were read.
        // item_9999 is the last one generated and names a skill, so its add_skill must be set.
        if (items.GetCount() != uint32_t(kItemFiles) || !items.FindItem("item_9999")->add_skill)
            state.SkipWithError("profiles missing");
    }
    LogSetSink(nullptr, nullptr);
}
BENCHMARK(BM_LoadItemProfiles)->Unit(benchmark::kMillisecond);

void BM_RollRewards(benchmark::State& state)
{
    if (SharedItemFolder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    Services services;
    gmMRVItemDatabase items;
    LogSetSink(DropItemLine, nullptr);
    items.Load(&services.effects, &services.skills, (SharedItemFolder().folder + "/items").c_str());
    LogSetSink(nullptr, nullptr);
    // Roll is given no database, so the loaded items are published through the global for the
    // parse and the rolls. Being declared after items, the scope ends before the database is
    // destroyed.
    ScopedGlobal<gmMRVItemDatabase> use(g_itemDatabase, &items);
    MRVREWARD reward;
    ParseInlineReward("reward gold 100-300 mana 5-10 item weapon 3 item ring 2; reward stone 10 \"item_7\" item gem 9",
                      reward);
    // The fixed seed restarts the generator at the same point each time the library calls this
    // function.
    crt_srand(1);
    for (auto _ : state)
    {
        // One iteration is a batch of 10,000 rolls, so a reported 5 ms means 500 ns a roll.
        for (int i = 0; i < 10000; ++i)
        {
            MRVREWARDRESULT result;
            reward.Roll(result);
            benchmark::DoNotOptimize(result.resources[0]);
        }
    }
}
BENCHMARK(BM_RollRewards)->Unit(benchmark::kMillisecond);

} // namespace
