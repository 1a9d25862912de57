#pragma once
// What the reference-image tests of the sample layouts share: running
// zptool gui shot on a sample layout and comparing the picture it writes
// with its reference image under tests/data/gui.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The text of a sample events file in data/System/Gui (empty when it cannot
// be read).
inline std::string SampleGuiEvents(const std::string& file)
{
    std::ifstream in(SourceDir() + "/data/System/Gui/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs "zptool gui shot" of the sample layout System\Gui\<layout> with the
// sample styles at the size for 3 frames with the events file, over the
// sample data, writing the picture to out.
inline ToolResult RunGuiShot(const std::string& layout, const std::string& size, const std::string& events,
                             const std::string& out)
{
    return RunZptool("gui", "shot 'System\\Gui\\" + layout + "' --styles 'System\\Gui\\styles.txt' --size " + size +
                                " --frames 3 --events " + ShellQuote(events) + " --program " +
                                ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out));
}

// Reads the picture at out and the reference tests/data/gui/<reference>, and
// expects them the same size and at most 8 apart in every channel; label
// names the case in a failure.
inline void ExpectShotMatchesReference(const std::string& out, const std::string& reference,
                                       const std::string& label = "")
{
    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gui/" + reference, expected, error)) << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0) << label;
    EXPECT_LE(difference, 8) << label;
}

// One shot of a sample layout: its name (and so its reference
// "<name>_640x512.png") and the events added after the sample events.
struct SampleShot
{
    const char* name;
    const char* extra;
};

// Shoots the sample layout at 640 x 512 once for each shot, with the sample
// events file and the shot's extra events, and expects each picture to match
// its reference.
inline void ExpectSampleShotsMatch(TempDir& dir, const std::string& layout, const std::string& eventsFile,
                                   const std::vector<SampleShot>& shots)
{
    const std::string settings = SampleGuiEvents(eventsFile);
    ASSERT_FALSE(settings.empty());
    for (const SampleShot& s : shots)
    {
        const std::string events = dir.Write(std::string(s.name) + ".txt", settings + s.extra);
        const std::string out = dir.File(std::string(s.name) + ".png");
        ToolResult result = RunGuiShot(layout, "640x512", events, out);
        ASSERT_EQ(result.code, 0) << s.name << result.err;
        ASSERT_NO_FATAL_FAILURE(ExpectShotMatchesReference(out, std::string(s.name) + "_640x512.png", s.name));
    }
}
