// zptool cursor: info on the sample cursors and on files it made itself,
// make from TGA pictures, and refusals that leave no file behind.

#include "platform/d3dx9/d3dx9_tga.h"
#include "platform/win32/win_cursor_file.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string SampleCursor(const std::string& name)
{
    return SourceDir() + "/data/Resources/Interface/Cursors/" + name;
}

// A w x h picture whose texels tell their place; alpha 0 on the diagonal.
TgaPicture PlacePicture(uint32_t w, uint32_t h, uint32_t seed)
{
    // Texels go in row by row from y = 0, each as alpha 0xFF, then seed, y and x in a byte of
    // their own. With seed 1 the texel at x 19, y 11 is 0xFF010B13, so a swapped axis, a flipped
    // picture or the wrong frame shows up in a comparison. The diagonal is plain 0 and holds
    // neither seed nor place.
    TgaPicture picture;
    picture.width = w;
    picture.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            picture.texels.push_back(x == y ? 0u : 0xFF000000u | (seed << 16) | (y << 8) | x);
    return picture;
}

std::string WritePicture(const TempDir& dir, const std::string& name, const TgaPicture& picture)
{
    std::vector<uint8_t> bytes = WriteTga(picture);
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Parse failures are recorded with EXPECT_TRUE, which does not stop the test, so a caller still
// gets a CursorFile back. Callers therefore assert the number of frames before they index into
// them.
CursorFile ReadCursor(const std::string& path)
{
    std::string bytes = ReadWholeFile(path);
    CursorFile file;
    std::string error;
    EXPECT_TRUE(ParseCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file, error))
        << error;
    return file;
}

bool OutputExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

TEST(CursorTool, InfoOfTheSampleCursors)
{
    ToolResult arrow = RunZptool("cursor", "info " + ShellQuote(SampleCursor("arrow.cur")));
    EXPECT_EQ(arrow.code, 0) << arrow.err;
    EXPECT_EQ(arrow.out, "32 x 32 hotspot 0,0 frames 1\n");
    ToolResult busy = RunZptool("cursor", "info " + ShellQuote(SampleCursor("busy.ani")));
    EXPECT_EQ(busy.code, 0) << busy.err;
    // The animation prints one line for each step after the summary line, while the still cursor
    // above prints the summary alone.
    std::string expected = "32 x 32 hotspot 15,15 frames 8\n";
    for (int i = 0; i < 8; ++i)
        expected += "step " + std::to_string(i) + " frame " + std::to_string(i) + " jiffies 6\n";
    EXPECT_EQ(busy.out, expected);
}

TEST(CursorTool, MakeWritesTheCursorOfOnePictureAndTheAnimationOfSeveral)
{
    TempDir dir;
    std::string a = WritePicture(dir, "a.tga", PlacePicture(20, 12, 1));
    std::string b = WritePicture(dir, "b.tga", PlacePicture(20, 12, 2));
    std::string cur = dir.File("one.cur"), ani = dir.File("two.ani");

    // 19,11 is the last column and row of a 20 x 12 picture, the furthest hot spot that still lies
    // inside it. The refusal test below has the other side of that edge, 8,0 on an 8 x 8 picture.
    ToolResult one = RunZptool("cursor", "make " + ShellQuote(cur) + " " + ShellQuote(a) + " --hotspot 19,11");
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(RunZptool("cursor", "info " + ShellQuote(cur)).out, "20 x 12 hotspot 19,11 frames 1\n");
    CursorFile file = ReadCursor(cur);
    ASSERT_EQ(file.frames.size(), 1u);
    // The comparison is exact, so row order, colour and the zero alpha of the diagonal must all
    // survive the way from TGA to cursor and back.
    EXPECT_EQ(file.frames[0].pixels, PlacePicture(20, 12, 1).texels);

    // Picture a is given twice and still makes two frames: three names give frames 0, 1 and 2,
    // with no merging of equal pictures. Without --hotspot the hot spot is 0,0.
    ToolResult two = RunZptool("cursor", "make " + ShellQuote(ani) + " " + ShellQuote(a) + " " + ShellQuote(b) + " " +
                                             ShellQuote(a) + " --rate 4");
    ASSERT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(RunZptool("cursor", "info " + ShellQuote(ani)).out,
              "20 x 12 hotspot 0,0 frames 3\nstep 0 frame 0 jiffies 4\nstep 1 frame 1 jiffies 4\n"
              "step 2 frame 2 jiffies 4\n");
    CursorFile animated = ReadCursor(ani);
    ASSERT_EQ(animated.frames.size(), 3u);
    // The middle frame must carry seed 2, which shows that frames keep the order of the command
    // line.
    EXPECT_EQ(animated.frames[1].pixels, PlacePicture(20, 12, 2).texels);
}

TEST(CursorTool, RefusalsSayWhyAndWriteNothing)
{
    TempDir dir;
    std::string a = WritePicture(dir, "a.tga", PlacePicture(8, 8, 1));
    // 257 is one more than the largest side, and the height of 1 leaves the width as the only
    // reason to refuse.
    std::string big = WritePicture(dir, "big.tga", PlacePicture(257, 1, 1));
    std::string junk = dir.Write("junk.tga", "not a picture");
    std::string out = dir.File("out.cur");
    struct Case
    {
        std::string args;
        std::string message;
    };
    std::vector<Case> cases = {
        {"make " + out + " " + a + " --hotspot 8,0", "hot spot 8,0 outside the 8 x 8 picture"},
        {"make " + out + " " + a + " --hotspot 3", "bad hot spot '3' (X,Y)"},
        {"make " + out + " " + a + " --hotspot -1,2", "bad hot spot '-1,2' (X,Y)"},
        {"make " + out + " " + a + " " + a + " --rate 0", "bad rate '0' (jiffies, 1 or more)"},
        {"make " + out + " " + a + " " + a + " --rate 1x", "bad rate '1x' (jiffies, 1 or more)"},
        {"make " + out + " " + a + " --rate 5", "--rate needs several pictures"},
        {"make " + out + " " + big, "257 x 1 is larger than 256"},
        {"make " + out + " " + junk, junk + ": "},
        {"make " + out + " " + dir.File("none.tga"), "cannot open"},
        {"make " + out, "usage: zptool cursor"},
        {"info " + junk, junk + ": not a cursor or icon file"},
        {"info " + dir.File("none.cur"), "cannot open"},
        {"frobnicate", "usage: zptool cursor"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("cursor", c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        // The message is looked for anywhere in the error text, so a case may give just the part
        // that matters, such as "cannot open" without the path.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
        // The make cases share one output path, so a file left by one of them would fail the later
        // cases as well.
        EXPECT_FALSE(OutputExists(out)) << c.args;
    }
}
