// zptool's movie commands: the sample listings build the sample files and
// list back as they are; the fly-by plays, fades its light and stops once;
// truncated and foreign files are refused with their log line.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

std::string ProgramOption()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

std::string MovieFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t MovieCountOf(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ZptoolVfxMovie, SampleListingsBuildTheSampleFilesAndListBack)
{
    TempDir dir;
    for (const char* name : {"flag_flyby", "spark_burst"})
    {
        const std::string listing = SourceDir() + "/data/Sources/FX/Movies/" + name + ".movie.txt";
        const std::string built = dir.File(std::string(name) + ".movie");
        ToolResult result = RunZptool("vfx", "movie build " + ShellQuote(built) + " " + ShellQuote(listing));
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(MovieFileBytes(built), MovieFileBytes(SourceDir() + "/data/Resources/FX/Movies/" + name + ".movie")) << name;
        result = RunZptool("vfx", "movie dump " + ShellQuote(built));
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, MovieFileBytes(listing)) << name;
    }
}

TEST(ZptoolVfxMovie, FlybyPlaysFadesItsLightAndStopsOnce)
{
    const std::string file = SourceDir() + "/data/Resources/FX/Movies/flag_flyby.movie";
    ToolResult info = RunZptool("vfx", "movie info " + ShellQuote(file) + ProgramOption());
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(info.out, "movie frames 20 fps 10.0000 duration 2.0000 objects 3 skeleton 0 framedata 2560\n"
                        "object 0 type 3 \"flag\"\nobject 1 type 4 \"light\"\nobject 2 type 17 \"camera track\"\n");
    const ToolResult play = RunZptool("vfx", "movie play " + ShellQuote(file) + " --steps 30 --dt 0.1" + ProgramOption());
    ASSERT_EQ(play.code, 0) << play.err;
    EXPECT_EQ(MovieCountOf(play.out, "stop\n"), 1u) << play.out;
    // The light's red falls from frame to frame down to its last value.
    std::smatch first, last;
    const std::regex light("object 1 pos [-0-9. ]+alpha [-0-9.]+ light ([0-9.]+)");
    ASSERT_TRUE(std::regex_search(play.out, first, light));
    std::string rest = play.out;
    for (std::smatch m; std::regex_search(rest, m, light); rest = m.suffix())
        last = m;
    EXPECT_GT(std::stod(first[1]), 0.7);
    EXPECT_NEAR(std::stod(last[1]), 0.15, 1e-3);
    // After the stop every object is at alpha 0.
    const std::string after = play.out.substr(play.out.rfind("frame "));
    EXPECT_EQ(MovieCountOf(after, "alpha 0.0000"), 3u) << after;
}

TEST(ZptoolVfxMovie, TruncatedAndForeignFilesAreRefused)
{
    TempDir dir;
    const std::string sample = MovieFileBytes(SourceDir() + "/data/Resources/FX/Movies/flag_flyby.movie");
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* line;
    };
    const Case cases[] = {
        {"foreign", "PK\x03\x04 not a movie at all", "movie file format error"},
        {"cut in the header", sample.substr(0, 6), "ERROR: zp_go_movie"},
        {"cut in the attributes", sample.substr(0, 30), "ERROR: zp_go_movie"},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir.File(std::string(c.name) + ".movie");
        std::ofstream(path, std::ios::binary) << c.bytes;
        const ToolResult result = RunZptool("vfx", "movie info " + ShellQuote(path) + ProgramOption());
        EXPECT_EQ(result.code, 1) << c.name;
        EXPECT_NE(result.err.find(c.line), std::string::npos) << c.name << ": " << result.err;
    }
    // Cut inside the objects or the frames: read, and played without a crash.
    for (size_t cut : {size_t(200), sample.size() - 5})
    {
        const std::string path = dir.File("cut" + std::to_string(cut) + ".movie");
        std::ofstream(path, std::ios::binary) << sample.substr(0, cut);
        const ToolResult result = RunZptool("vfx", "movie play " + ShellQuote(path) + " --steps 40 --dt 0.1" + ProgramOption());
        EXPECT_EQ(result.code, 0) << cut << result.err;
    }
}

TEST(ZptoolVfxMovie, FlowOfAModelStepsThroughItsFramesAndLoops)
{
    TempDir dir;
    std::string body;
    auto u32 = [&body](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            body.push_back(char(v >> (8 * i)));
    };
    auto f32 = [&](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    auto text = [&](const std::string& t) {
        u32(uint32_t(t.size() + 1));
        body += t;
        body.push_back('\0');
    };
    u32(3);
    u32(4);
    for (const char* pair : {"fps", "4", "maxparticle", "2", "born", "2"})
        text(pair);
    for (int frame = 0; frame < 4; ++frame)
    {
        u32(2);
        for (int slot = 0; slot < 2; ++slot)
        {
            u32(uint32_t(slot));
            for (float v : {float(frame), 0.0f, 0.0f, 100.0f, 100.0f, 1.0f, 0.0f})
                f32(v);
            u32(1);
            f32(0.5f);
        }
    }
    std::filesystem::create_directories(dir.File("Resources"));
    {
        std::ofstream out(dir.File("Resources/burst.g"), std::ios::binary);
        std::string chunk;
        std::swap(chunk, body);
        u32(13);
        u32(uint32_t(chunk.size()));
        out << body << chunk;
    }
    const ToolResult result = RunZptool("vfx", "flow 'Resources\\burst.g' 0 --steps 6 --dt 0.25 --program " +
                                                   ShellQuote(dir.Path()));
    ASSERT_EQ(result.code, 0) << result.err;
    // The first advance applies no frame; the second applies one whose
    // slots were empty before; then both frames hold the slots.
    EXPECT_EQ(result.out, "flow previous 0 current 1 fraction 0.0000 drawn 0\n"
                          "flow previous 1 current 2 fraction 0.0000 drawn 0\n"
                          "flow previous 2 current 3 fraction 0.0000 drawn 2\n"
                          "flow previous 3 current 0 fraction 0.0000 drawn 0\n"
                          "flow previous 0 current 1 fraction 0.0000 drawn 2\n"
                          "flow previous 1 current 2 fraction 0.0000 drawn 2\n");
    const ToolResult missing = RunZptool("vfx", "flow 'Resources\\burst.g' 3 --program " + ShellQuote(dir.Path()));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("ERROR: zp_go_particles_flow"), std::string::npos) << missing.err;
}
