// Effect profiles: a folder of 5,000 generated profile files read as the game
// reads them at start-up (EffectProfiles/Load5000/engine; bound: 0.5 s on CI's
// machine) beside its floor, the same files listed, read and scanned into
// plain records by hand (EffectProfiles/Load5000/glibc), and profile lookups
// by name across them.
#include "game/units/gmMRVEffectManager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace {

constexpr int kEffectFiles = 5000;

// Takes the place of the log output, so that writing log lines does not weigh on the load times.
void DropLine(const char*, size_t, void*) {}

// The profiles of a generated folder: every kind of value the sample data
// has, spread over the files.
struct EffectFolder
{
    std::string folder;

    // mkdtemp rewrites the XXXXXX in place, which is why pattern is a writable string. If it
    // fails, folder stays empty, the sign the benchmarks test for, and the destructor removes
    // nothing.
    EffectFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-effects-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const char* bodies[] = {"\tduration_days 3\n\tbuff\n\tstr 5\n\tdef 2\n",
                                "\tduration_turns 3\n\tdebuff\n\tcurse 5\n\telement death\n",
                                "\theal 30\n\ticon \"\"\n",
                                "\tduration_turns 2\n\tdebuff\n\tstop\n\tparalize\n\tini -20\n",
                                "\tdamage 20\n\tsource fire\n\tdmg_str_mod 10\n\timmune_push\n"};
        // Bodies rotate by i % 5, so each of the five is used 1000 times; file 7 defines Effect_7
        // with the "heal 30" body.
        for (int i = 0; i < kEffectFiles; ++i)
        {
            std::ofstream file(folder + "/effect" + std::to_string(i) + ".effect");
            file << "// generated profile " << i << "\neffect Effect_" << i << " {\n\tnameid str_eff_" << i << "\n"
                 << bodies[i % 5] << "}\n";
        }
    }
    ~EffectFolder()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// Built on the first call and shared by the benchmarks, so the files are written once, outside the
// timed loops, and removed at normal program exit.
EffectFolder& Folder()
{
    static EffectFolder folder;
    return folder;
}

void BM_LoadEffectProfiles(benchmark::State& state)
{
    if (Folder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    LogSetSink(DropLine, nullptr);
    for (auto _ : state)
    {
        gmMRVEffectManager manager;
        // Declared after manager and so destroyed before it, which ends the use of its address
        // while the manager still exists.
        ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
        manager.ReadProfiles(Folder().folder.c_str());
        // A wrong count marks the run as failed, so a load that missed files cannot pass as a fast
        // one.
        if (manager.GetProfileCount() != uint32_t(kEffectFiles))
            state.SkipWithError("profiles missing");
        benchmark::DoNotOptimize(manager.GetProfile(0));
    }
    LogSetSink(nullptr, nullptr);
}
BENCHMARK(BM_LoadEffectProfiles)->Name("EffectProfiles/Load5000/engine")->Unit(benchmark::kMillisecond);

// A profile as the plain reader keeps it: its name and its lines' words.
struct PlainEffectProfile
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

// The words of one profile file: "effect", the name, "{", then one key and
// an optional value per line up to "}". Comments run to the end of a line.
void ScanEffectFile(const std::string& text, std::vector<PlainEffectProfile>& out)
{
    std::vector<std::string> line;
    bool inside = false;
    // Keeps a line's first word as the key and its second as the value, or an empty string if
    // there is none; further words are dropped. It stores only inside braces, where out.back() is
    // the current profile.
    auto flush = [&]() {
        if (inside && !line.empty() && line[0] != "}")
            out.back().values.emplace_back(line[0], line.size() > 1 ? line[1] : std::string());
        line.clear();
    };
    for (size_t at = 0; at < text.size();)
    {
        const char c = text[at];
        if (c == '\n')
        {
            flush();
            ++at;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++at;
            continue;
        }
        if (c == '/' && at + 1 < text.size() && text[at + 1] == '/')
        {
            // With no newline left, find gives npos, which is past any size and ends the loop.
            // Otherwise the newline is left for the branch above, so a line with a trailing
            // comment still gets flushed.
            at = text.find('\n', at);
            continue;
        }
        size_t end = at;
        // A quoted word keeps its quotes and may hold spaces; "" becomes a word of two characters.
        // One with no closing quote runs to the end of the text.
        if (c == '"')
        {
            end = text.find('"', at + 1);
            end = end == std::string::npos ? text.size() : end + 1;
        }
        else
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
        std::string word = text.substr(at, end - at);
        at = end;
        if (!inside && word == "effect")
            continue;
        if (!inside && word == "{")
        {
            inside = true;
            continue;
        }
        // Outside braces, any word but effect and { is taken as a name and opens a new record.
        if (!inside)
        {
            out.push_back(PlainEffectProfile{word, {}});
            continue;
        }
        if (word == "}")
        {
            // The flush has to come first, as it discards the line once inside is false.
            flush();
            inside = false;
            continue;
        }
        line.push_back(std::move(word));
    }
    flush();
}

void BM_LoadEffectProfilesPlain(benchmark::State& state)
{
    if (Folder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state)
    {
        std::vector<PlainEffectProfile> profiles;
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(Folder().folder))
        {
            if (entry.path().extension() != ".effect")
                continue;
            FILE* file = std::fopen(entry.path().c_str(), "rb");
            if (!file)
                continue;
            text.resize(size_t(entry.file_size()));
            // Trims the text to the bytes actually read. The string is reused from file to file,
            // so its memory can be too.
            text.resize(std::fread(text.data(), 1, text.size(), file));
            std::fclose(file);
            ScanEffectFile(text, profiles);
        }
        if (profiles.size() != size_t(kEffectFiles))
            state.SkipWithError("profiles missing");
        benchmark::DoNotOptimize(profiles.data());
    }
}
BENCHMARK(BM_LoadEffectProfilesPlain)->Name("EffectProfiles/Load5000/glibc")->Unit(benchmark::kMillisecond);

void BM_FindEffectProfile(benchmark::State& state)
{
    if (Folder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    LogSetSink(DropLine, nullptr);
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
    manager.ReadProfiles(Folder().folder.c_str());
    // Loading and its log lines are over before the loop, so only the lookups are timed.
    LogSetSink(nullptr, nullptr);
    // Three of the four differ in case from the generated names, such as EFFECT_2500 for
    // Effect_2500; i & 3 walks through them in turn.
    std::string names[4] = {"effect_0", "EFFECT_2500", "Effect_4999", "effect_123"};
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.FindProfile(names[i & 3].c_str()));
        ++i;
    }
}
BENCHMARK(BM_FindEffectProfile);

} // namespace
