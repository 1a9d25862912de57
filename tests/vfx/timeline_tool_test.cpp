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

// Tests effect timelines from outside: zptool's fx and vfx commands are run, and their exit code
// and printed lines are compared with what the scenes should give. The fx tests pass a script,
// either the sample one or one written to a TempDir; the vfx tests pass a scene, an object or
// skeleton name and a number of steps or operations. The output is split into lines, which are
// then counted, ordered by position or parsed with sscanf, so the tool's exact wording is part of
// what is tested. Each test asserts exit code 0 before it reads the output of a normal run.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size())
    {
        // Empty lines inside the text are kept and a final newline adds none: "a\n\nb\n" gives
        // "a", "" and "b". The checks on the last line and on whole lists of lines depend on this.
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

ToolResult RunFx(const std::string& scriptPath)
{
    // The arguments travel as one command string, so both paths are quoted to stay single
    // arguments when a directory name holds a space.
    return RunZptool("fx", "run " + ShellQuote(scriptPath) + " --program " + ShellQuote(SourceDir() + "/data"));
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    // Whole lines are compared, so a longer line that merely contains the text is not counted.
    return size_t(std::count(lines.begin(), lines.end(), line));
}

// The place of a line in the output; -1 when absent.
long IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::find(lines.begin(), lines.end(), line);
    // -1 is less than every real place, so an order check alone would pass if its earlier line
    // were missing. Count the line as well wherever the order is checked.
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
    // levelup and spell both last 1.5 s, so they are not compared directly; the check on the last
    // line below still requires spell to finish after everything else.
    EXPECT_LT(IndexOf(lines, "done swing"), IndexOf(lines, "done spell")) << r.out;
    EXPECT_EQ(CountOf(lines, "event \"grasswave\" vs to core"), 1u) << r.out;
    // 0.6 of 1.5 s is 0.9 s, which is 0.1 s after hit's length of 0.8 s.
    EXPECT_LT(IndexOf(lines, "done hit"), IndexOf(lines, "event \"grasswave\" vs to core"))
        << "the wave comes at 0.6 of the spell's 1.5 s" << r.out;
    // Everything played is gone from the cache at the end.
    EXPECT_EQ(lines.back(), "done spell") << r.out;
}

TEST(ZptoolFxTimeline, EffectMeshesLoadWithoutErrorLines)
{
    // These effects hold mesh objects (resources\fx\shapes\fx_spark.g).
    TempDir dir;
    // Two frames of 0.05 s make only 0.1 s, well short of the shortest effect's 0.6 s. That is
    // enough here, since the test looks at loading and not at how the effects end.
    const std::string script =
        "play hit Resources\\FX\\Arena_FX\\Physical_Damage\\Defend\\fx_attack_defend.scene 0,0,0\n"
        "play cover Resources\\FX\\Arena_FX\\Physical_Damage\\Cover\\fx_attack_cover.scene 0,0,0\n"
        "play levelup Resources\\FX\\Arena_FX\\Levelup\\fx_elves_levelup.scene 0,0,0\n"
        "frames 2 0.05\n";
    const ToolResult r = RunFx(dir.Write("meshes.txt", script));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Both streams are searched, because a mesh that fails to load may show only as a logged line
    // while the tool still exits with 0.
    for (const std::string& text : {r.out, r.err})
    {
        EXPECT_EQ(text.find("file format error"), std::string::npos) << text;
        EXPECT_EQ(text.find("[EE]"), std::string::npos) << text;
    }
}

TEST(ZptoolFxTimeline, TheSwordSwingLeavesATrailThatFades)
{
    TempDir dir;
    std::string script = "play swing Resources\\FX\\Arena_FX\\Swing\\fx_sword_swing.scene 0,0,0\n";
    // Each round advances one frame and then prints the trail, which gives one snapshot per step.
    // 24 steps of 0.05 s reach 1.2 s, so the last snapshot is still taken before the swing's end
    // at 1.4 s.
    for (int i = 0; i < 24; ++i)
        script += "frames 1 0.05\ntrails\n";
    const ToolResult r = RunFx(dir.Write("swing.txt", script));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // One snapshot of the trail. The bone count is checked while parsing and is therefore not
    // kept.
    struct Seen
    {
        unsigned samples, triangles, alpha;
    };
    std::vector<Seen> seen;
    for (const std::string& line : Lines(r.out))
    {
        Seen s{};
        unsigned bones = 0;
        // sscanf returns how many numbers it converted, so only a line with all four counts as a
        // snapshot; other output, such as "done" lines, is passed over.
        if (std::sscanf(line.c_str(), "trail \"trail\" samples %u bones %u triangles %u alpha %u", &s.samples, &bones,
                        &s.triangles, &s.alpha) == 4)
        {
            EXPECT_EQ(bones, 2u) << line;
            seen.push_back(s);
        }
    }
    // Stops the test before front() is called on an empty list, and makes sure there are enough
    // snapshots to show the rise and the fade.
    ASSERT_GE(seen.size(), 10u) << r.out;
    // Nothing before "trail_start"; a ribbon while the blade swings; then the
    // alpha falls to 0 and the samples are dropped.
    EXPECT_EQ(seen.front().samples, 0u) << r.out;
    const auto drawn = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.triangles > 0; });
    ASSERT_NE(drawn, seen.end()) << r.out;
    EXPECT_EQ(drawn->alpha, 255u) << r.out;
    // The search starts at the first drawn snapshot, so whatever alpha the trail had before its
    // start cannot be taken for the fade.
    const auto fading = std::find_if(drawn, seen.end(), [](const Seen& s) { return s.alpha < 255; });
    ASSERT_NE(fading, seen.end()) << r.out;
    EXPECT_GT(fading->samples, 0u) << "it fades before it is cleared\n" << r.out;
    unsigned last = 255;
    // Alpha may stay equal from one snapshot to the next but must not rise while samples remain.
    // The loop stops at the first empty snapshot, which is checked separately below.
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
    // PLAY in a script marks where the play line is repeated; events is how many grass wave lines
    // the whole run must print.
    struct Case
    {
        const char* name;
        const char* script;
        size_t events;
    };
    const std::string spell = "play spell Resources\\FX\\Arena_FX\\Spell\\fx_spell_bolt.scene 0,0,0\n";
    // The event is due at 0.9 s of the 1.5 s timeline. 40 frames of 0.05 s make 2.0 s and run past
    // the end, while 10 frames make 0.5 s and stop before the event. Two plays send two events,
    // whether they follow each other or overlap.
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
        // Each pass searches from the beginning again. The loop ends because the inserted line has
        // only a lowercase "play", which the case-sensitive search does not match; 5 is the length
        // of "PLAY" with its newline.
        for (size_t at = script.find("PLAY\n"); at != std::string::npos; at = script.find("PLAY\n"))
            script.replace(at, 5, spell);
        const ToolResult r = RunFx(dir.Write("spell.txt", script));
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        EXPECT_EQ(CountOf(Lines(r.out), "event \"grasswave\" vs to core"), c.events) << c.name << "\n" << r.out;
    }
}

namespace {

std::string Program()
{
    // The leading space lets callers append this straight after their last option.
    return " --program " + ShellQuote(SourceDir() + "/data");
}

// Four events that differ in what they leave out: "calm" has no parameters and "hurt" not even an
// event name, so the defaults show in their output.
const char* const kEventScene = "group \"g\"\n{\n"
                                "\tchild goclass \"ZPGoEvent\" \"shake\" \n{\n\teventname \"cam_shake\"\n"
                                "\tparam1 \"amp 2 time 0.5\"\n}\n"
                                "\tchild goclass \"ZPGoEvent\" \"wave\" \n{\n\teventname \"grasswave\"\n"
                                "\tparam0 \"radius 20 time 2\"\n}\n"
                                "\tchild goclass \"ZPGoEvent\" \"calm\" \n{\n\teventname \"grasswave\"\n}\n"
                                "\tchild goclass \"ZPGoEvent\" \"hurt\" \n{\n}\n"
                                "}\n";

} // namespace

TEST(ZptoolFxTimeline, ATimelineReportsEachChangeAndItsEnd)
{
    // 16 steps of 0.1 s reach 1.6 s, just over the 1.5 s length, so the run gets past the end and
    // "done" can appear.
    const ToolResult r = RunZptool("vfx", "timeline " +
                                              ShellQuote(SourceDir() + "/data/Resources/FX/Arena_FX/Spell/fx_spell_bolt.scene") +
                                              " --name Movie --steps 16 --dt 0.1" + Program());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // 1.5 s: charge and way from 0, wave and impact from 0.6, charge paused
    // at 0.5, impact at 0.9, way and wave at the end (in list order); done
    // once the time passes 1.
    const std::vector<std::string> changes = {"play \"charge\"", "play \"way\"",     "pause \"charge\"",
                                              "play \"wave\"",   "play \"impact\"",  "pause \"impact\"",
                                              "pause \"way\"",   "pause \"wave\"",   "done"};
    std::vector<std::string> seen;
    // Lines starting with "t " give the time of a step and are left out, which keeps only the
    // changes. rfind with position 0 tests the prefix alone.
    for (const std::string& line : lines)
        if (line.rfind("t ", 0) != 0)
            seen.push_back(line);
    // Comparing whole lists makes a missing, repeated, extra or misplaced change fail.
    EXPECT_EQ(seen, changes) << r.out;
    // The time is printed in seconds and comes before the changes of its step: even what starts at
    // 0 is listed after the first 0.1 s.
    EXPECT_EQ(lines.front(), "t 0.1") << r.out;
    EXPECT_NE(RunZptool("vfx", "timeline " +
                                   ShellQuote(SourceDir() + "/data/Resources/FX/Arena_FX/Spell/fx_spell_bolt.scene") +
                                   " --name wave" + Program())
                  .code,
              0)
        << "an event is no timeline";
}

TEST(ZptoolFxTimeline, AnEventSendsOnceAndTheCoreAnswers)
{
    // ops are applied from left to right within one run, and out is the complete output expected.
    struct Case
    {
        const char* name;
        const char* ops;
        std::vector<std::string> out;
    };
    // An event starts disarmed, so a first play sends nothing; stop arms it and the next play
    // sends once and disarms it. In "play,stop,play,play" only the third operation sends. While
    // hidden, play neither sends nor disarms, so after show the event can still go out. For
    // "wave", radius 20 over time 2 gives speed 10.
    const Case cases[] = {
        {"shake", "play,stop,play,play",
         {"armed 0", "armed 1", "sent \"cam_shake\" ss to core", "armed 0", "shake 0.1250 0.2500 0.1250 time 0.5000",
          "armed 0"}},
        {"shake", "stop,hide,play,show,play",
         {"armed 1", "armed 1", "armed 1", "armed 1", "sent \"cam_shake\" ss to core", "armed 0",
          "shake 0.1250 0.2500 0.1250 time 0.5000"}},
        {"wave", "stop,play", {"armed 1", "sent \"grasswave\" vs to core", "armed 0", "wave speed 10.0000 radius 20.0000"}},
        // Radius 10 over one second: speed 10 as well.
        {"calm", "stop,play", {"armed 1", "sent \"grasswave\" vs to core", "armed 0", "wave speed 10.0000 radius 10.0000"}},
        {"hurt", "stop,play", {"armed 1", "sent \"Damage\" n to core", "armed 0"}},
    };
    TempDir dir;
    // One scene file serves every case; armed states do not carry over, since each case is a run
    // of its own.
    const std::string scene = dir.Write("events.scene", kEventScene);
    for (const Case& c : cases)
    {
        const ToolResult r = RunZptool("vfx", "event " + ShellQuote(scene) + " --name " + c.name + " --ops " + c.ops +
                                                  Program());
        ASSERT_EQ(r.code, 0) << c.name << " " << c.ops << r.out << r.err;
        EXPECT_EQ(Lines(r.out), c.out) << c.name << " " << c.ops << "\n" << r.out;
    }
    // An unknown operation must fail the run even though a valid one comes before it.
    EXPECT_NE(RunZptool("vfx", "event " + ShellQuote(scene) + " --name hurt --ops stop,jump" + Program()).code, 0);
}

TEST(ZptoolFxTimeline, ATrailFollowsItsStartAndEnd)
{
    // drawn and fadesOut say whether a ribbon must appear at some step and whether it must later
    // be empty again.
    struct Case
    {
        const char* name;
        const char* options;
        bool drawn;
        bool fadesOut;
    };
    // The tool sends the skeleton's "trail_start" and "trail_end" commands
    // at the steps given.
    const Case cases[] = {
        {"started and ended: drawn, then faded out", "--steps 20 --start 2 --end 9", true, true},
        {"never started: nothing", "--steps 20", false, false},
        {"started, never ended: drawn at full alpha", "--steps 20 --start 2", true, false},
    };
    const std::string scene = SourceDir() + "/data/Resources/FX/Arena_FX/Swing/fx_sword_swing.scene";
    for (const Case& c : cases)
    {
        const ToolResult r = RunZptool("vfx", "trail " + ShellQuote(scene) +
                                                  " --skeleton sword --state Attack --dt 0.05 " +
                                                  c.options + Program());
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        bool drawn = false, faded = false;
        for (const std::string& line : Lines(r.out))
        {
            unsigned samples = 0, bones = 0, triangles = 0, alpha = 0;
            // Every output line has to be a trail line here; any other text fails the test instead
            // of being skipped.
            ASSERT_EQ(std::sscanf(line.c_str(), "trail samples %u bones %u triangles %u alpha %u", &samples, &bones,
                                  &triangles, &alpha),
                      4)
                << line;
            // The order of these two updates matters. An empty trail counts as faded only after a
            // ribbon was seen, so the empty steps before the start, or of a trail that never
            // starts, do not set it.
            drawn = drawn || (samples > 1 && triangles > 0);
            faded = faded || (drawn && samples == 0 && alpha == 0);
        }
        EXPECT_EQ(drawn, c.drawn) << c.name << "\n" << r.out;
        EXPECT_EQ(faded, c.fadesOut) << c.name << "\n" << r.out;
    }
}

TEST(ZptoolFxTimeline, TheSpellsWayCarriesItsBoltFromCasterToTarget)
{
    const std::string scene = SourceDir() + "/data/Resources/FX/Arena_FX/Spell/fx_spell_bolt.scene";
    // After 3 steps the copies have been under way for 0.3, 0.2 and 0.1 s of their 0.6 s. The last
    // one starts at 0.2 s and arrives at 0.8 s, so 12 steps, or 1.2 s, leave all of them at the
    // target. Positions are checked as ranges of x, not as exact points.
    struct Case
    {
        const char* name;
        int steps;
        int playing;
        int shown;
        float minX, maxX;
    };
    // Three trajectories 0.1 s apart from the caster at x = 0 to the target
    // at x = 6, 0.6 s each: waiting at the start, on the way, arrived.
    const Case cases[] = {
        {"not yet stepped", 0, 1, 0, -2.5f, 0.5f},
        {"on the way", 3, 1, 1, 0.5f, 5.5f},
        {"run over: paused where they ended", 12, 0, 1, 4.5f, 6.5f},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = RunZptool("vfx", "way " + ShellQuote(scene) + " --name way --steps " +
                                                  std::to_string(c.steps) + " --dt 0.1" + Program());
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        // One line for the way, one for the number of copies and one for each of three copies. The
        // fixed indexes below depend on this count.
        ASSERT_EQ(lines.size(), 5u) << c.name << "\n" << r.out;
        float time = 0.0f;
        int playing = -1;
        ASSERT_EQ(std::sscanf(lines[0].c_str(), "way \"way\" time %f playing %d", &time, &playing), 2) << lines[0];
        EXPECT_EQ(playing, c.playing) << c.name;
        EXPECT_EQ(lines[1], "copies 3") << c.name;
        for (unsigned k = 0; k < 3; ++k)
        {
            // The starting values 9 and -1 lie outside what a correct line holds, so they cannot
            // pass for parsed results.
            unsigned index = 9, trajectory = 9;
            int shown = -1, copyPlaying = -1;
            float x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(lines[2 + k].c_str(),
                                  "copy %u \"system clone\" trajectory %u shown %d playing %d pos %f %f %f", &index,
                                  &trajectory, &shown, &copyPlaying, &x, &y, &z),
                      7)
                << lines[2 + k];
            EXPECT_EQ(trajectory, k) << "one source: copy k on trajectory k";
            EXPECT_EQ(shown, c.shown) << c.name << " " << lines[2 + k];
            EXPECT_GE(x, c.minX) << c.name << " " << lines[2 + k];
            EXPECT_LE(x, c.maxX) << c.name << " " << lines[2 + k];
        }
    }
    // "wave" exists in this scene but is an event, so the failure comes from its kind and not from
    // an unknown name.
    EXPECT_NE(RunZptool("vfx", "way " + ShellQuote(scene) + " --name wave" + Program()).code, 0)
        << "an event is no way object";
}
