// zptool fx run over the sample effects: every effect scene plays its
// timeline to its end and is reported done once, the spell's grass wave is
// sent once per play, and the sword swing leaves a trail that fades out.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

ToolResult RunFx(const std::string& scriptPath)
{
    return RunZptool("fx", "run " + ShellQuote(scriptPath) + " --program " + ShellQuote(SourceDir() + "/data"));
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::count(lines.begin(), lines.end(), line));
}

// The place of a line in the output; -1 when absent.
long IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : long(it - lines.begin());
}

} // namespace

TEST(ZptoolFxTimeline, EverySampleEffectPlaysToItsEndAndIsReportedDoneOnce)
{
    const ToolResult r = RunFx(SourceDir() + "/data/Sources/FX/Arena_FX/play_all.txt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    for (const char* name : {"hit", "cover", "levelup", "spell", "swing"})
        EXPECT_EQ(CountOf(lines, std::string("done ") + name), 1u) << name << "\n" << r.out;
    // The timelines' lengths order their ends: cover 0.6 s, hit 0.8 s, swing
    // 1.4 s, levelup 1.5 s, spell 1.5 s.
    EXPECT_LT(IndexOf(lines, "done cover"), IndexOf(lines, "done hit")) << r.out;
    EXPECT_LT(IndexOf(lines, "done hit"), IndexOf(lines, "done swing")) << r.out;
    EXPECT_LT(IndexOf(lines, "done swing"), IndexOf(lines, "done spell")) << r.out;
    EXPECT_EQ(CountOf(lines, "event \"grasswave\" vs to core"), 1u) << r.out;
    EXPECT_LT(IndexOf(lines, "done hit"), IndexOf(lines, "event \"grasswave\" vs to core"))
        << "the wave comes at 0.6 of the spell's 1.5 s" << r.out;
    // Everything played is gone from the cache at the end.
    EXPECT_EQ(lines.back(), "done spell") << r.out;
}

TEST(ZptoolFxTimeline, TheSwordSwingLeavesATrailThatFades)
{
    TempDir dir;
    std::string script = "play swing Resources\\FX\\Arena_FX\\Swing\\fx_sword_swing.scene 0,0,0\n";
    for (int i = 0; i < 24; ++i)
        script += "frames 1 0.05\ntrails\n";
    const ToolResult r = RunFx(dir.Write("swing.txt", script));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    struct Seen
    {
        unsigned samples, triangles, alpha;
    };
    std::vector<Seen> seen;
    for (const std::string& line : Lines(r.out))
    {
        Seen s{};
        unsigned bones = 0;
        if (std::sscanf(line.c_str(), "trail \"trail\" samples %u bones %u triangles %u alpha %u", &s.samples, &bones,
                        &s.triangles, &s.alpha) == 4)
        {
            EXPECT_EQ(bones, 2u) << line;
            seen.push_back(s);
        }
    }
    ASSERT_GE(seen.size(), 10u) << r.out;
    // Nothing before "trail_start"; a ribbon while the blade swings; then the
    // alpha falls to 0 and the samples are dropped.
    EXPECT_EQ(seen.front().samples, 0u) << r.out;
    const auto drawn = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.triangles > 0; });
    ASSERT_NE(drawn, seen.end()) << r.out;
    EXPECT_EQ(drawn->alpha, 255u) << r.out;
    const auto fading = std::find_if(drawn, seen.end(), [](const Seen& s) { return s.alpha < 255; });
    ASSERT_NE(fading, seen.end()) << r.out;
    EXPECT_GT(fading->samples, 0u) << "it fades before it is cleared\n" << r.out;
    unsigned last = 255;
    for (auto it = fading; it != seen.end() && it->samples > 0; ++it)
    {
        EXPECT_LE(it->alpha, last) << r.out;
        last = it->alpha;
    }
    const auto cleared = std::find_if(fading, seen.end(), [](const Seen& s) { return s.samples == 0; });
    ASSERT_NE(cleared, seen.end()) << r.out;
    EXPECT_EQ(cleared->alpha, 0u) << r.out;
}

TEST(ZptoolFxTimeline, AnEventFiresOncePerPlay)
{
    struct Case
    {
        const char* name;
        const char* script;
        size_t events;
    };
    const std::string spell = "play spell Resources\\FX\\Arena_FX\\Spell\\fx_spell_bolt.scene 0,0,0\n";
    const Case cases[] = {
        {"played once, run past its end", "frames 40 0.05\n", 1},
        {"not yet at the event's start", "frames 10 0.05\n", 0},
        {"played twice, one after the other", "frames 40 0.05\nPLAY\nframes 40 0.05\n", 2},
        {"played twice at once: two effects", "PLAY\nframes 40 0.05\n", 2},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        std::string script = spell + c.script;
        for (size_t at = script.find("PLAY\n"); at != std::string::npos; at = script.find("PLAY\n"))
            script.replace(at, 5, spell);
        const ToolResult r = RunFx(dir.Write("spell.txt", script));
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        EXPECT_EQ(CountOf(Lines(r.out), "event \"grasswave\" vs to core"), c.events) << c.name << "\n" << r.out;
    }
}
