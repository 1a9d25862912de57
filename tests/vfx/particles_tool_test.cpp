// zptool vfx particles and templates: a burst's births frame by frame until
// it has played out, the live records, and the templates file listed and
// applied by its exact name.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ParticleSceneArg(const char* name)
{
    return ShellQuote(SourceDir() + "/data/Resources/FX/Particles/" + name + ".scene");
}

std::string ParticleProgramArg()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

std::vector<std::string> ParticleToolLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(ZptoolVfxParticles, ABurstEmitsOnceAndPlaysOut)
{
    // Sixty sparks at 600 a second: all born in the first tenth of a second,
    // none after, all gone once their two seconds have passed.
    const ToolResult result = RunZptool("vfx", "particles " + ParticleSceneArg("sparks") +
                                                   " --name sparks --frames 23 --dt 0.1" + ParticleProgramArg());
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = ParticleToolLines(result.out);
    ASSERT_EQ(lines.size(), 24u) << result.out;
    EXPECT_EQ(lines[0], "frame 0 alive 60 emitted 60 drawn 60");
    EXPECT_EQ(lines[1], "frame 1 alive 60 emitted 0 drawn 60");
    EXPECT_EQ(lines[22], "frame 22 alive 0 emitted 0 drawn 0");
    EXPECT_EQ(lines[23], "bounds 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
}

TEST(ZptoolVfxParticles, RecordsListTheLiveParticlesAndTheSeedMovesThem)
{
    const std::string args = "particles " + ParticleSceneArg("fire") + " --name fire --frames 5 --dt 0.1 --records";
    const ToolResult first = RunZptool("vfx", args + ParticleProgramArg());
    const ToolResult again = RunZptool("vfx", args + " --seed 1" + ParticleProgramArg());
    const ToolResult other = RunZptool("vfx", args + " --seed 9" + ParticleProgramArg());
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, again.out);
    EXPECT_NE(first.out, other.out);
    size_t records = 0, emitted = 0, lastAlive = 0;
    for (const std::string& line : ParticleToolLines(first.out))
    {
        if (line.rfind("p ", 0) == 0)
        {
            ++records;
            EXPECT_NE(line.find(" size "), std::string::npos) << line;
            EXPECT_NE(line.find(" colour 0x"), std::string::npos) << line;
        }
        size_t frame = 0, alive = 0, births = 0, drawn = 0;
        if (std::sscanf(line.c_str(), "frame %zu alive %zu emitted %zu drawn %zu", &frame, &alive, &births, &drawn) == 4)
        {
            emitted += births;
            lastAlive = alive;
            EXPECT_EQ(alive, drawn) << line;
        }
    }
    // Eighty a second for half a second, none dead yet (life 1.2 s): every
    // birth is alive and listed.
    EXPECT_GE(emitted, 39u);
    EXPECT_LE(emitted, 40u);
    EXPECT_EQ(lastAlive, emitted);
    EXPECT_EQ(records, emitted) << first.out;
}

TEST(ZptoolVfxParticles, TemplatesAreListedAndAppliedByTheirExactName)
{
    const std::string file = ShellQuote(SourceDir() + "/data/Resources/FX/particles.txt");
    const ToolResult list = RunZptool("vfx", "templates " + file + ParticleProgramArg());
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "templates 4\ntemplate \"sparks\" number 60 life 2.0000\n"
                        "template \"smoke\" number 120 life 3.0000\ntemplate \"fire\" number 200 life 1.2000\n"
                        "template \"dust\" number 80 life 2.5000\n");
    const struct
    {
        const char* name;
        int code;
        const char* applied;
    } cases[] = {
        {"smoke", 0, "applied \"smoke\" number 120 life 3.0000\n"},
        {"dust", 0, "applied \"dust\" number 80 life 2.5000\n"},
        {"Smoke", 1, nullptr},
        {"smok", 1, nullptr},
    };
    for (const auto& c : cases)
    {
        const ToolResult result =
            RunZptool("vfx", "templates " + file + " --apply " + c.name + " --to " + ParticleSceneArg("fire") +
                                 " --name fire" + ParticleProgramArg());
        EXPECT_EQ(result.code, c.code) << c.name << result.err;
        if (c.applied)
            EXPECT_NE(result.out.find(c.applied), std::string::npos) << result.out;
        else
            EXPECT_EQ(result.out.find("applied"), std::string::npos) << result.out;
    }
}

TEST(ZptoolVfxParticles, SavedTemplatesLoadBackToTheSameList)
{
    TempDir dir;
    const std::string file = ShellQuote(SourceDir() + "/data/Resources/FX/particles.txt");
    const std::string saved = dir.File("saved.txt");
    const ToolResult save = RunZptool("vfx", "templates " + file + " --save " + ShellQuote(saved) + ParticleProgramArg());
    ASSERT_EQ(save.code, 0) << save.err;
    const ToolResult resave = RunZptool("vfx", "templates " + ShellQuote(saved) + " --save " +
                                                   ShellQuote(saved + ".2") + ParticleProgramArg());
    ASSERT_EQ(resave.code, 0) << resave.err;
    EXPECT_EQ(save.out, resave.out);
    std::ifstream a(saved, std::ios::binary), b(saved + ".2", std::ios::binary);
    std::stringstream ta, tb;
    ta << a.rdbuf();
    tb << b.rdbuf();
    EXPECT_FALSE(ta.str().empty());
    EXPECT_EQ(ta.str(), tb.str());
}
