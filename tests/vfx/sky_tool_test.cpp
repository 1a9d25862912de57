// zptool vfx on the sky sample scene: the sun seen straight on, from the side
// and from behind a crate; its beams born; its lights dimmed and brightened
// in a loop; its projector's levels; its rain's lines.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SkyScene()
{
    return ShellQuote(SourceDir() + "/data/Resources/Scenes/sky.scene") + " --program " +
           ShellQuote(SourceDir() + "/data");
}

std::vector<std::string> SkyLines(const std::string& text, const char* prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

struct SunLine
{
    float x = 0, y = 0, z = 0, angle = 0, visibility = -1, sx = 0, sy = 0;
};

SunLine ReadSunLine(const std::string& line)
{
    SunLine s;
    EXPECT_EQ(std::sscanf(line.c_str(), "sun pos %f %f %f angle %f visibility %f screen %f %f", &s.x, &s.y, &s.z,
                          &s.angle, &s.visibility, &s.sx, &s.sy),
              7)
        << line;
    return s;
}

} // namespace

TEST(ZptoolVfxSky, SunFadesBehindTheCrateAndItsFlaresFollowTheCentre)
{
    const struct
    {
        const char* camera;
        float lastVisibility;
        bool flaresClear;
    } cases[] = {
        // Straight at the sun: in view, at the centre, every flare clear.
        {"0,2,-7,0,6,12", 1.0f, true},
        // From the side: in view, flares drawn.
        {"0,2,-7,3,2.5,10", 1.0f, false},
        // The crate "blind" stands between: gone after the fade time, and
        // its flares with it, though the sun is off the centre.
        {"3,0.75,0,1,5,12", 0.0f, true},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("vfx", "sun " + SkyScene() + " --name 'sky sun' --steps 4 --dt 0.25 --camera " +
                                                       c.camera);
        ASSERT_EQ(result.code, 0) << c.camera << result.err;
        const std::vector<std::string> suns = SkyLines(result.out, "sun ");
        const std::vector<std::string> flares = SkyLines(result.out, "flare ");
        ASSERT_EQ(suns.size(), 4u) << result.out;
        ASSERT_EQ(flares.size(), 24u) << result.out;
        const SunLine last = ReadSunLine(suns.back());
        EXPECT_FLOAT_EQ(last.x, 0.0f);
        EXPECT_FLOAT_EQ(last.y, 6.0f);
        EXPECT_FLOAT_EQ(last.z, 12.0f);
        EXPECT_FLOAT_EQ(last.visibility, c.lastVisibility) << c.camera;
        float alphaSum = 0.0f;
        for (const std::string& line : std::vector<std::string>(flares.end() - 6, flares.end()))
        {
            unsigned index = 0;
            float x = 0, y = 0, size = 0, alpha = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "flare %u x %f y %f size %f alpha %f", &index, &x, &y, &size, &alpha), 5);
            alphaSum += alpha;
        }
        EXPECT_EQ(alphaSum == 0.0f, c.flaresClear) << c.camera << "\n" << result.out;
    }
}

TEST(ZptoolVfxSky, WindowBeamsAreBornUpToTheirCount)
{
    const ToolResult result = RunZptool("vfx", "beams " + SkyScene() + " --name 'window beams' --steps 60 --dt 0.1");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = SkyLines(result.out, "beams ");
    ASSERT_EQ(lines.size(), 60u);
    unsigned lastEmitted = 0, maxAlive = 0;
    for (const std::string& line : lines)
    {
        unsigned alive = 0, emitted = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "beams alive %u emitted %u", &alive, &emitted), 2) << line;
        EXPECT_GE(emitted, lastEmitted);
        EXPECT_LE(alive, 16u);
        EXPECT_LE(alive, emitted);
        lastEmitted = emitted;
        maxAlive = alive > maxAlive ? alive : maxAlive;
    }
    // Beams live two seconds and loop: over six seconds more are born than
    // the sixteen records hold at once.
    EXPECT_GT(lastEmitted, 16u);
    EXPECT_GE(maxAlive, 8u);
}

TEST(ZptoolVfxSky, LightsDimAndBrightenInALoop)
{
    const ToolResult result =
        RunZptool("vfx", "lightshade " + SkyScene() + " --name dimmer --steps 9 --dt 1 --hide");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = SkyLines(result.out, "light ");
    // Four lights a step, then four after hiding.
    ASSERT_EQ(lines.size(), 40u) << result.out;
    std::vector<float> sunSeen;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        char name[64] = {};
        float intensity = -1;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "light \"%63[^\"]\" intensity %f", name, &intensity), 2) << lines[i];
        if (i % 4 == 0)
            sunSeen.push_back(intensity);
        else
            EXPECT_FLOAT_EQ(intensity, sunSeen.back()) << "every light gets the same shade";
    }
    // Lifetime 4: full at 0 s, darkest about 2 s, full again at 4 s and 8 s.
    EXPECT_FLOAT_EQ(sunSeen[0], 1.0f);
    EXPECT_LT(sunSeen[2], 0.3f);
    EXPECT_GT(sunSeen[1], sunSeen[2]);
    EXPECT_LT(sunSeen[2], sunSeen[3]);
    EXPECT_FLOAT_EQ(sunSeen[4], sunSeen[0]);
    EXPECT_FLOAT_EQ(sunSeen[6], sunSeen[2]);
    EXPECT_FLOAT_EQ(sunSeen[8], sunSeen[0]);
    EXPECT_FLOAT_EQ(sunSeen[9], 1.0f) << "hiding gives every light full intensity";
}

TEST(ZptoolVfxSky, ProjectorLevelsAfterEachIntensity)
{
    const ToolResult result = RunZptool("vfx", "projector " + SkyScene() +
                                                   " --name 'ground light' --intensity 1 --intensity 1 "
                                                   "--intensity 0.45 --intensity 0");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "projector level 255 dirty 1\nprojector level 255 dirty 0\nprojector level 127 dirty 1\n"
                          "projector level 0 dirty 1\n");
}

TEST(ZptoolVfxSky, RainHasTwoVerticesALine)
{
    const ToolResult result = RunZptool("vfx", "rain " + SkyScene() + " --name rain");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "rain lines 1500 vertices 3000\n");
    const ToolResult missing = RunZptool("vfx", "rain " + SkyScene() + " --name dimmer");
    EXPECT_NE(missing.code, 0);
}
