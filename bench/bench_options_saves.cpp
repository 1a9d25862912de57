// The options and save screens' own work: filling the save screen's list
// from a folder of 200 saves (the folder scan and each header read), and the
// modifications page's states of 20 packs against each other and the game's
// files.
#include "bench_gui_support.h"

#include "files/zp_file_index.h"
#include "game/screens/gmMRVModsPage.h"
#include "game/screens/gmMRVSaveScreens.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/win32/path_resolver.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Times two pieces of list work behind the GUI. The save benchmark writes generated save files to
// the kernel's save folder, loads the save screen's layout on a null device, refills the list in
// each round and removes the folder at the end. The modifications benchmark builds its file
// indexes in memory and has each round work out the pack states afresh. The screen lookup walks
// the global chain of interfaces, ignores case in names, and gives null both for an unknown name
// and for a screen of another type.
template <class T>
T* OptionsSavesScreen(const char* name)
{
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (strcasecmp(screen->GetName().GetText(), name) == 0)
            return dynamic_cast<T*>(screen);
    return nullptr;
}

void BM_SaveListFill(benchmark::State& state)
{
    // The compiler is declared before the kernel that is given its address, so it is destroyed
    // after it. GetSaveFolder below needs the kernel, so both come before any file work.
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    const std::string folder = ResolvePath(kernel.GetSaveFolder());
    // Files left by an earlier run would lengthen the scan and make the item count below wrong, so
    // the folder starts out empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const int32_t saves = int32_t(state.range(0));
    // Each stream is a temporary that closes at the end of its statement, so every file is
    // complete before the first scan.
    for (int32_t i = 0; i < saves; ++i)
        std::ofstream(folder + "/save " + std::to_string(i) + ".dat")
            << "save_info \"bench\";\nscene_name \"resources\\\\maps\\\\mission_vale.scene\";\nplayerside \"empire\";\n"
            << "turn " << i << ";\n";
    WithGuiOnNullDevice(
        state,
        [&](GuiManager& gui) {
            auto* screen = OptionsSavesScreen<GMMRV_SAVE_GAME_INTERFACE>("SaveGameInterface");
            if (!screen || !gui.LoadLayout(&screen->windows, "system\\MRVSaveGameInterface.rs", nullptr, nullptr, 0))
            {
                state.SkipWithError("the save screen's layout did not load");
                return;
            }
            for (auto _ : state)
            {
                // The window lookup and the message to the list are inside the timed loop, so
                // their cost is part of the result.
                const ZPUID list = screen->FindWindowById(kSaveList);
                gui.SendMessage(&list, 1008, 0, 0);
                benchmark::DoNotOptimize(screen->FillList(kSaveList, false));
            }
            GMMRV_INTERFACE::DestroyWindows(screen->windows);
            gui.Update();
        },
        ZP_SOURCE_DIR "/data");
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * saves);
}
BENCHMARK(BM_SaveListFill)->Arg(200);

void BM_ModStates(benchmark::State& state)
{
    const int32_t packs = int32_t(state.range(0));
    ZP_FILE_INDEX base;
    const int32_t resources = base.AddFolder("resources\\");
    // Names are game_N here and packP_F in the packs, so no pack shares a name with the base
    // index.
    for (int32_t i = 0; i < 500; ++i)
        base.AddEntry(("game_" + std::to_string(i) + ".txt").c_str(), resources, -1, -1, 0, 1, "", nullptr);
    std::vector<ModListEntry> entries(static_cast<size_t>(packs));
    for (int32_t p = 0; p < packs; ++p)
    {
        ModListEntry& entry = entries[size_t(p)];
        entry.packName = ("pack" + std::to_string(p)).c_str();
        // Of 20 packs, numbers 2, 5, 8, 11, 14 and 17 start with state 0 and the other fourteen
        // with state 1.
        entry.state = p % 3 == 2 ? 0 : 1;
        entry.index = std::make_unique<ZP_FILE_INDEX>();
        const int32_t own = entry.index->AddFolder("resources\\");
        // Fifty files each; every fifth pack shares one with its neighbour.
        for (int32_t f = 0; f < 50; ++f)
            entry.index->AddEntry(("pack" + std::to_string(p) + "_" + std::to_string(f) + ".txt").c_str(), own, -1, -1,
                                  0, 0, "", nullptr);
        // Packs 4, 9, 14 and 19 repeat the first file of the pack before them, so pack 4 also
        // holds pack3_0.txt. In the pairs 3/4 and 18/19 both packs start with state 1; in 8/9 and
        // 13/14 one of the two starts with state 0.
        if (p % 5 == 4)
            entry.index->AddEntry(("pack" + std::to_string(p - 1) + "_0.txt").c_str(), own, -1, -1, 0, 0, "", nullptr);
    }
    std::vector<int32_t> states;
    for (const ModListEntry& entry : entries)
        states.push_back(entry.state);
    for (auto _ : state)
    {
        // UpdateModStates works on the entries in place, so the starting states are put back
        // first; otherwise later rounds would begin from the results of the round before.
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].state = states[i];
        UpdateModStates(entries, base);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * packs);
}
BENCHMARK(BM_ModStates)->Arg(20);

} // namespace
