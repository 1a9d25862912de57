// Reading the header of a 2 MB saved game (the header statements among
// every other statement of a save, blocks and raw numbers included) beside
// the plain tokenizer over the same text with line mode on. The header read
// passes over all but a few statements one token at a time: its bound is
// the plain tokenizer's time x 1.5.

#include "game/core/saves/gmMRVSaveInfo.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

const std::string& SaveText()
{
    static const std::string text = []
    {
        std::string s;
        s.reserve(2u << 20);
        s += "save_info \"bench\";\nscene_name \"resources\\maps\\none.scene\";\nplayerside \"Empire\";\n"
             "briefing \"Briefing_Bench\";\nsave_icon \"thumb.t\";\nturn 40;\nmultiplayer_game;\n";
        char block[512];
        for (unsigned i = 0; s.size() < (2u << 20); ++i)
        {
            const int n = std::snprintf(block, sizeof block,
                                        "unit \"unit_%u\"\n{\n\tprofile \"empire_melee\";\n\thex %u;\n"
                                        "\tstats %u, %u, %u, %u;\n\tposition %u.%u, -%u.5, 0.0;\n"
                                        "\titems { \"potion_heal\" %u; \"banner\" 1; }\n}\n"
                                        "kills_%u %u;\n",
                                        i, i % 400, i % 97, i % 13, i % 7, i % 5, i % 1000, i % 10, i % 7, i % 3, i % 9,
                                        i);
            s.append(block, size_t(n));
            if (i % 500 == 0)
                s += "network_player\n{\n\tname \"Ann\";\n\trace \"elves\";\n\tnet_id \"76561198000000001\";\n"
                     "\tlord_type 2;\n\tpause_left 90.000000;\n}\nlobby_attribute \"speed\" \"fast\";\n";
        }
        return s;
    }();
    return text;
}

void BM_SaveHeaderRead(benchmark::State& state)
{
    const std::string& text = SaveText();
    for (auto _ : state)
    {
        SaveInfo info;
        ReadSaveInfoText(text.c_str(), int32_t(text.size()), "saves\\bench.dat", info);
        benchmark::DoNotOptimize(info.turn);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SaveHeaderRead)->Unit(benchmark::kMillisecond);

void BM_SaveHeaderPlainTokens(benchmark::State& state)
{
    const std::string& text = SaveText();
    for (auto _ : state)
    {
        ZP_PARSER parser(true);
        parser.SetLineMode(true);
        parser.SetText(text.c_str(), int32_t(text.size()));
        int64_t tokens = 0;
        for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SaveHeaderPlainTokens)->Unit(benchmark::kMillisecond);

} // namespace
