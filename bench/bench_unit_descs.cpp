// Unit descriptions: 10,000 generated description files naming the sample
// items and skill grids, read as the game reads them at start-up (bound:
// 1.5 s on CI's machine), and the whole game-data loader on the sample
// program folder in the game core's order.
#include "files/zp_io_service.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

constexpr int kDescFiles = 10000;
const std::string kProfiles = std::string(ZP_SOURCE_DIR) + "/data/Resources/Profiles";

void DropLine(const char*, size_t, void*) {}

struct DescFolder
{
    std::string folder;

    DescFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-units-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const char* items[] = {"sword_of_dawn", "elven_bow", "iron_mail", "potion_heal", "ring_of_fire", "tome_of_fire"};
        const char* grids[] = {"empire_grid", "elves_grid", "demons_grid", "leader_grid"};
        const char* events[] = {"Hire", "Select_m", "Strike", "Victory"};
        for (int i = 0; i < kDescFiles; ++i)
        {
            std::ofstream file(folder + "/unit" + std::to_string(i) + ".char");
            file << "id \"unit-" << i << "\"\nname \"Unit " << i << "\"\nunit_class " << (i % 2 ? "range" : "melee")
                 << "\nattack_type fire\nlevel " << 1 + i % 9 << "\nlevels_to_up 3\nlevel_cap 20\nskill_grid "
                 << grids[i % 4] << "\nitem " << items[i % 6] << ", 1, 1\nitem " << items[(i + 1) % 6]
                 << ", 2, 0\ngeus " << events[i % 4] << ", \"v" << i << "\"\nset 1 { body \"b.scene\" head \"h.scene\" }\n"
                 << (i % 10 == 0 ? "landguardian\n" : "") << "str 5 dex 4 vit 6 hp 20 dmg 3 mov 4 ap 2\n";
        }
    }
    ~DescFolder()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

DescFolder& Folder()
{
    static DescFolder folder;
    return folder;
}

void BM_LoadUnitDescriptions(benchmark::State& state)
{
    if (Folder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    LogSetSink(DropLine, nullptr);
    gmMRVEffectManager effects;
    effects.ReadProfiles((kProfiles + "/effects").c_str());
    gmMRVSkillDatabase skills;
    skills.Load(&effects, (kProfiles + "/Skills").c_str());
    gmMRVItemDatabase items;
    items.Load(&effects, &skills, (kProfiles + "/items").c_str());
    for (auto _ : state)
    {
        gmMRVUnitDescDatabase db;
        db.Load(&items, &skills, Folder().folder.c_str(), (kProfiles + "/schemes").c_str());
        const MRVUNITDESC* last = db.Find("unit-9999");
        if (db.GetCount() != uint32_t(kDescFiles) || !last || last->start_items.size() != 2 || !last->skill_grid)
            state.SkipWithError("descriptions missing");
    }
    LogSetSink(nullptr, nullptr);
}
BENCHMARK(BM_LoadUnitDescriptions)->Unit(benchmark::kMillisecond);

void BM_LoadGameData(benchmark::State& state)
{
    // The game reads its profiles from the program folder it runs in.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(ZP_SOURCE_DIR "/data");
    LogSetSink(DropLine, nullptr);
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel{&compiler};
        ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
        ZP_IO_SERVICE files{ZP_SOURCE_DIR "/data"};
        ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
        for (auto _ : state)
        {
            gmMRVEffectManager effects;
            ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
            GameDatabases databases;
            databases.Construct(effects);
            databases.Init();
            if (!databases.UnitDescs().Find("empire_leader") || databases.Voices().GetCount() == 0)
                state.SkipWithError("sample data missing");
        }
    }
    LogSetSink(nullptr, nullptr);
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond);

} // namespace
