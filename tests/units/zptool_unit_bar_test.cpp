// zptool unit run's bar verbs over the sample data: the bars' lines after
// runs of frames, the picture of "bar" with the camera on the unit, and the
// verbs' refusals.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunUnitBarScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/script.txt";
    std::ofstream(path) << text;
    return RunZptool("unit", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

std::vector<std::string> Prefixed(const std::string& out, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        for (const std::string& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
            {
                kept.push_back(line);
                break;
            }
    return kept;
}

const char kArenaScript[] = "side empire 1 1\n"
                      "side demons 0 0\n"
                      "new knight empire_melee empire\n"
                      "new imp demons_melee demons\n"
                      "map 8 6 2.0\n"
                      "place knight 10\n"
                      "place imp 18\n"
                      "arenamap\n";

TEST(ZptoolUnitBar, FramesFadeTheBarsAndShowMarksStanceAndDeath)
{
    TempDir dir;
    const ToolResult result = RunUnitBarScript(dir, std::string(kArenaScript) +
                                                        "barmode 1\nbarshown knight\nbar knight\nbar imp\n"
                                                        "effect knight Blessing_Strength\neffect imp Curse_Weakness\n"
                                                        "effect imp Blessing_Strength\ndefend knight\n"
                                                        "frames 1 0.1\nhp imp 0\nframes 2 0.5\n"
                                                        "effect knight Arena_EndOutBattle\nframes 1 0\n"
                                                        "barmode 0\nbarshown -\nframes 1 0.5\nbarmode 2\nframes 1 0\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> expected = {
        "bar knight made order 700",
        // Both bars start at the base fade 0.8: alpha floor(0.2 * 223).
        "draw knight own colour 2CFFFFFF bar 272,226,368,240 life 272,226,368,240",
        "bar imp made order 700",
        "draw imp enemy colour 2CFFFFFF bar 272,226,368,240 life 272,226,368,240",
        // The shown knight gains 0.4 in 0.1 s; the imp stays at the base.
        "bar knight alpha 133 life 96 marks buff stance defence",
        "bar imp alpha 44 life 96 marks both stance none",
        // One second after its death the imp's bar is two thirds visible.
        "bar knight alpha 223 life 96 marks buff stance defence",
        "bar imp alpha 148 life 0 marks both stance none",
        // Leaving the battle shows the run icon over the defence.
        "bar knight alpha 223 life 96 marks buff stance run",
        "bar imp alpha 148 life 0 marks both stance none",
        // Mode 0: full strength for every bar; mode 2: none.
        "bar knight alpha 223 life 96 marks buff stance run",
        "bar imp alpha 223 life 0 marks both stance none",
        "bar knight hidden",
        "bar imp hidden",
    };
    EXPECT_EQ(Prefixed(result.out, {"bar ", "draw "}), expected) << result.out;
}

TEST(ZptoolUnitBar, BarVerbsRefuseBadArguments)
{
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"barmode 3", "expected barmode 0|1|2"},
        {"barmode", "wrong number of arguments"},
        {"barshown nobody", "unknown unit 'nobody'"},
        {"bar nobody", "unknown unit 'nobody'"},
        {"bar knight extra", "wrong number of arguments"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunUnitBarScript(dir, std::string(kArenaScript) + c.line + "\n");
        EXPECT_NE(result.code, 0) << c.line;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.line << ": " << result.err;
    }
}

} // namespace
