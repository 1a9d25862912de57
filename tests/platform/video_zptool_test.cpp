// zptool video make-wmv and info.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

TEST(VideoZptool, MakeWmvThenInfoDescribesTheClip)
{
    TempDir dir;
    // The folder is passed along so that the bare name clip.wmv, here and in the info call, means
    // a file in the temporary folder.
    ToolResult made = RunZptool("video", "make-wmv clip.wmv --size 640x480 --frames 10 --fps 25", dir.Path());
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, "clip.wmv: 640 x 480, 10 frames at 25 fps\n");
    ToolResult info = RunZptool("video", "info clip.wmv", dir.Path());
    ASSERT_EQ(info.code, 0) << info.err;
    // 640 needs a texture side of 1024, and 480 fits into 512.
    EXPECT_EQ(info.out, "kind 1 640 x 480 frames 10 fps 25 texture 1024 x 512\n");
    EXPECT_EQ(info.err, "");
}

TEST(VideoZptool, InfoChoosesTheFileAsThePlayerDoes)
{
    TempDir dir;
    // 512 x 512 is already a power of two, yet the table below expects 1024 x 1024: the side
    // chosen is the next power above the size, not an equal one.
    ASSERT_EQ(RunZptool("video", "make-wmv a.wmv --size 512x512 --frames 10 --fps 29.97", dir.Path()).code, 0);
    ASSERT_EQ(RunZptool("video", "make-wmv b.wmv --size 320x240 --frames 4 --fps 15", dir.Path()).code, 0);
    // After this a exists just as .wmv and b just as .bik, though both hold Windows Media data.
    // The first number printed tells them apart.
    ASSERT_EQ(std::rename(dir.File("b.wmv").c_str(), dir.File("b.bik").c_str()), 0);
    struct Case
    {
        const char* asked;
        const char* out;
    } cases[] = {
        {"a.wmv", "kind 1 512 x 512 frames 10 fps 29.97 texture 1024 x 1024\n"},
        {"a.bik", "kind 1 512 x 512 frames 10 fps 29.97 texture 1024 x 1024\n"},
        {"a", "kind 1 512 x 512 frames 10 fps 29.97 texture 1024 x 1024\n"},
        {"b.wmv", "kind 2 320 x 240 frames 4 fps 15 texture 512 x 256\n"},
        {"b.avi", "kind 2 320 x 240 frames 4 fps 15 texture 512 x 256\n"},
    };
    // The extension asked for doesn't decide: a.bik and plain a lead to a.wmv, while b.wmv and
    // b.avi lead to b.bik.
    for (const Case& c : cases)
    {
        ToolResult info = RunZptool("video", std::string("info ") + c.asked, dir.Path());
        EXPECT_EQ(info.code, 0) << c.asked << ": " << info.err;
        EXPECT_EQ(info.out, c.out) << c.asked;
    }
}

TEST(VideoZptool, BadArgumentsAndFilesFail)
{
    TempDir dir;
    dir.Write("notes.wmv", "not a video");
    // Most make-wmv lines spoil one argument of an otherwise complete command. 641x480, for
    // example, has an odd width, while 640x480 is accepted in the first test.
    const char* cases[] = {
        "",
        "frobnicate",
        "info",
        "info missing.wmv",
        "info notes.wmv",
        "make-wmv out.wmv",
        "make-wmv out.wmv --size 640 --frames 2 --fps 25",
        "make-wmv out.wmv --size 641x480 --frames 2 --fps 25",
        "make-wmv out.wmv --size 8x8 --frames 2 --fps 25",
        "make-wmv out.wmv --size 640x480 --frames 0 --fps 25",
        "make-wmv out.wmv --size 640x480 --frames 2 --fps 0",
        "make-wmv out.wmv --size 640x480 --frames 2 --fps abc",
        "make-wmv out.wmv --size 640x480 --frames 2 --fps 25 --level 2",
        "make-wmv out.wmv --size 640x480 --frames 2 --fps 25 --color red",
        "make-wmv out.wmv --size 640x480 --frames 2 --fps",
        "make-wmv nofolder/out.wmv --size 64x48 --frames 2 --fps 25",
    };
    for (const char* args : cases)
    {
        ToolResult result = RunZptool("video", args, dir.Path());
        // Failure shows in three ways: a nonzero exit code, a message on the error stream and
        // nothing on the normal output, so scripts can't take an error for a result.
        EXPECT_NE(result.code, 0) << args;
        EXPECT_NE(result.err, "") << args;
        EXPECT_EQ(result.out, "") << args;
    }
    // Arguments are refused before any output is left behind, either under the final name or under
    // the .part name.
    EXPECT_EQ(ReadWholeFile(dir.File("out.wmv")), "");
    EXPECT_EQ(ReadWholeFile(dir.File("out.wmv.part")), "");
}
