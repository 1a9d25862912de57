// The figure's skeleton in pictures: its walk drawn at two times, a forced
// state that does not exist, and the play of its attack into its idle.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Runs the command-line tool as a separate process and judges it by exit code, printed text and
// the images it saves. Shot builds the drawing command with a fixed size, camera and backend, so
// that two images differ only through the extra arguments. Differing then compares the images,
// while the last test reads the tool's printed steps instead.
const std::string kFigure = "/data/Resources/Characters/Figure/figure.scene";

std::string Shot(const TempDir& dir, const std::string& name, const std::string& extra, ToolResult& result)
{
    // The name must be distinct within one directory, or a later shot would overwrite an image
    // still to be compared.
    const std::string out = dir.File(name + ".png");
    result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + kFigure) +
                                  " --size 128x96 --backend gl --camera 0,1.2,3,0,1,0 --out " + ShellQuote(out) +
                                  " --program " + ShellQuote(SourceDir() + "/data") + extra);
    return out;
}

// How many pixels differ.
size_t Differing(const PngImage& a, const PngImage& b)
{
    // Images of different sizes count as the largest possible value, so they can never pass as
    // equal.
    if (a.rgba.size() != b.rgba.size())
        return size_t(-1);
    size_t n = 0;
    // A pixel takes four bytes, of which the first three are compared; a difference in the fourth
    // alone is not counted.
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4)
        n += !std::equal(a.rgba.begin() + long(i), a.rgba.begin() + long(i) + 3, b.rgba.begin() + long(i));
    return n;
}

} // namespace

TEST(BonesPicture, TheWalkAtTwoTimesGivesTwoPictures)
{
    TempDir dir;
    ToolResult early, late, again;
    const std::string a = Shot(dir, "early", " --state figure=Walk --time 0.2", early);
    const std::string b = Shot(dir, "late", " --state figure=Walk --time 0.6", late);
    // Repeating the first shot shows that drawing is repeatable. Without it, the difference
    // between the two times could be mere noise.
    const std::string c = Shot(dir, "again", " --state figure=Walk --time 0.2", again);
    ASSERT_EQ(early.code, 0) << early.err;
    ASSERT_EQ(late.code, 0) << late.err;
    ASSERT_EQ(again.code, 0) << again.err;
    PngImage pa, pb, pc;
    std::string error;
    ASSERT_TRUE(ReadPngFile(a, pa, error)) << error;
    ASSERT_TRUE(ReadPngFile(b, pb, error)) << error;
    ASSERT_TRUE(ReadPngFile(c, pc, error)) << error;
    EXPECT_GT(Differing(pa, pb), 20u);
    EXPECT_EQ(Differing(pa, pc), 0u);
}

TEST(BonesPicture, AMissingStateOrSkeletonIsRefused)
{
    TempDir dir;
    ToolResult result;
    Shot(dir, "none", " --state figure=Swim", result);
    EXPECT_NE(result.code, 0);
    // The message must name the missing state, so a failure for some other reason does not pass.
    EXPECT_NE(result.err.find("Swim"), std::string::npos) << result.err;
    Shot(dir, "nobody", " --state nobody=Walk", result);
    EXPECT_NE(result.code, 0);
}

TEST(BonesPicture, TheAttackHandsOverToIdle)
{
    // Sixteen steps of 0.05 cover 0.8 seconds. Within that time the attack must send its sound
    // event, pass frame 9 and have handed over by the last step.
    ToolResult r = RunZptool("anim", "play " + ShellQuote(SourceDir() + kFigure) +
                                         " --bones figure --state Attack --dt 0.05 --steps 16 --program " +
                                         ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("event Sound \"Resources\\Characters\\Figure\\figure_hit.alias\""), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("state Attack frame 9 next 10 loop 1 blend 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("step 16 state Idle"), std::string::npos) << r.out;
}
