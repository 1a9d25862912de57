// The line layout of an info panel: eight lines of text laid out in a panel
// of eight frames with their text windows (the item tooltip's count), every
// line shown, against the same panel with its last line empty.
#include "bench_gui_support.h"

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVInfoPanel.h"

#include <string>

namespace {

std::string EightLinePanel()
{
    std::string text = "window { class \"zpwndstd\"; id 100; pos 0, 0, 320, 240; noparent; makewindow;\n";
    for (int32_t i = 0; i < 8; ++i)
        text += "window { class \"zpwndstd\"; id " + std::to_string(10 + i) + "; pos 8, " + std::to_string(8 + 28 * i) +
                ", 304, 24; nostdbackground; window { class \"text\"; id " + std::to_string(20 + i) +
                "; pos 0, 0, 304, 24; nostdbackground; multiline; } }\n";
    return text + "}\n";
}

void BM_LayoutInfoLines(benchmark::State& state)
{
    const bool withEmpty = state.range(0) != 0;
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        CDynamicArray<ZPUID> windows;
        if (!gui.ParseLayoutText(EightLinePanel().c_str(), &windows, nullptr, nullptr, 0) || windows.GetCount() == 0)
        {
            state.SkipWithError("the panel did not load");
            return;
        }
        InfoLine lines[8];
        for (int32_t i = 0; i < 8; ++i)
        {
            lines[i].captionId = 10 + i;
            lines[i].textId = 20 + i;
            lines[i].text = "Defence +2 for 3 turns";
        }
        // Only the last line may be empty: the lines above it stay where they
        // were designed, so the panel is the same at every iteration.
        if (withEmpty)
            lines[7].text = CString();
        int64_t laidOut = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(LayoutInfoLines(windows, lines, 8));
            laidOut += lines[7].laidOut ? 1 : 0;
        }
        if (laidOut != state.iterations())
            state.SkipWithError("the lines were not laid out");
        GMMRV_INTERFACE::DestroyWindows(windows);
    });
}
BENCHMARK(BM_LayoutInfoLines)->Arg(0)->Arg(1);

} // namespace
