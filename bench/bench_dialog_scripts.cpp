// Dialog scripts: reading a 200-node script into nodes and answers, beside
// only tokenizing the same text with the script's keywords.

#include "game/screens/gmMRVDialog.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Writes the nodes as a chain: node 0 has one answer that links to n1 and carries an event, and
// one with an empty id. The last link names n200, which the text does not define.
std::string DialogOf200Nodes()
{
    std::string text = "dialog_nameid Dialog_Bench\n";
    for (int i = 0; i < 200; ++i)
    {
        const std::string n = std::to_string(i);
        text += "node n" + n + "\nnameid Name_Speaker\nicon \"resources\\character_default_icon.t\"\n";
        text += "textid Dlg_Bench_" + n + "\nnext_delay 2.5\n";
        text += "answerid Dlg_Bench_Go_" + n + "\nlink n" + std::to_string(i + 1) + "\nevent \"bench_event\" \"x\"\n";
        text += "answerid \"\"\n";
    }
    return text;
}

void DialogScriptParse200Nodes(benchmark::State& state)
{
    const std::string text = DialogOf200Nodes();
    for (auto _ : state)
    {
        // A fresh script per pass keeps the nodes of one parse out of the next.
        DialogScript script;
        ParseDialogScriptText(text.c_str(), int32_t(text.size()), "bench.dlg", "bench", script);
        benchmark::DoNotOptimize(script.nodes.size());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(DialogScriptParse200Nodes);

void DialogScriptTokenize200Nodes(benchmark::State& state)
{
    const std::string text = DialogOf200Nodes();
    ZP_PARSER parser(true);
    AddDialogScriptKeywords(parser);
    parser.SetLineMode(true);
    for (auto _ : state)
    {
        // The keywords are added once, before the loop; the text has to be set again because each
        // pass reads it to the end.
        parser.SetText(text.c_str(), int32_t(text.size()));
        int32_t tokens = 0;
        for (int32_t t = parser.GetToken(); t != TOKEN_END && t != END_OF_DATA; t = parser.GetToken())
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    // Counts nodes and not tokens, so the rate can stand beside that of the full parse.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(DialogScriptTokenize200Nodes);

} // namespace
