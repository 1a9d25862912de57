// Pictures of the two sample movies drawn on llvmpipe at three times each:
// every picture matches its reference, and the three differ, so the movies
// really moved between them.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MovieShot
{
    const char* scene;
    const char* reference;
    const char* camera;
};

bool ShootMovie(const TempDir& dir, const MovieShot& movie, const std::string& time, PngImage& out)
{
    const std::string path = dir.File(std::string(movie.reference) + time + ".png");
    const ToolResult result = RunZptool(
        "gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/FX/Movies/" + movie.scene) +
                   " --size 160x120 --backend gl --camera " + movie.camera + " --play Movie --time " + time +
                   " --out " + ShellQuote(path) + " --program " + ShellQuote(SourceDir() + "/data"));
    EXPECT_EQ(result.code, 0) << movie.scene << " " << time << result.err;
    std::string error;
    const bool read = result.code == 0 && ReadPngFile(path, out, error);
    EXPECT_TRUE(read) << error;
    return read;
}

} // namespace

TEST(MoviePicture, SampleMoviesMatchTheirReferencesAtThreeTimes)
{
    TempDir dir;
    const struct
    {
        MovieShot movie;
        const char* times[3];
    } cases[] = {
        {{"flag_flyby.scene", "movie_flyby_", "0,2,-8,0,0.5,0"}, {"0.3", "1", "1.6"}},
        {{"spark_burst.scene", "movie_burst_", "0,1.5,-6,0,1.2,0"}, {"0.2", "0.5", "0.8"}},
    };
    for (const auto& c : cases)
    {
        PngImage shots[3];
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(ShootMovie(dir, c.movie, c.times[i], shots[i]));
            PngImage reference;
            std::string error;
            ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/vfx/" + c.movie.reference + c.times[i] + "_160x120.png",
                                    reference, error))
                << error;
            const int difference = MaxChannelDifference(shots[i], reference);
            EXPECT_GE(difference, 0) << c.movie.scene << " " << c.times[i];
            EXPECT_LE(difference, 8) << c.movie.scene << " " << c.times[i];
        }
        EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 32) << c.movie.scene;
        EXPECT_GT(MaxChannelDifference(shots[1], shots[2]), 32) << c.movie.scene;
    }
}
