// zptool gfx quad | sprite | line | screenshot on the command line.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ZptoolGfx2D, QuadPrintsItsFourVerticesOrNothing)
{
    ToolResult cut = RunZptool("gfx", "quad -50 0 50 100 --uv 0 0 1 1 --clip 0 0 100 100");
    ASSERT_EQ(cut.code, 0) << cut.err;
    EXPECT_EQ(cut.out, "0.0000 100.0000 0.5000 1.0000\n"
                       "50.0000 100.0000 1.0000 1.0000\n"
                       "0.0000 0.0000 0.5000 0.0000\n"
                       "50.0000 0.0000 1.0000 0.0000\n");
    ToolResult scaled = RunZptool("gfx", "quad 0 0 100 100 --gui-scale 1600x1200");
    ASSERT_EQ(scaled.code, 0) << scaled.err;
    EXPECT_EQ(scaled.out, "0.0000 117.1875 0.0000 1.0000\n"
                          "117.1875 117.1875 1.0000 1.0000\n"
                          "0.0000 0.0000 0.0000 0.0000\n"
                          "117.1875 0.0000 1.0000 0.0000\n");
    EXPECT_EQ(RunZptool("gfx", "quad 10 10 10 50 --clip 0 0 100 100").out, "nothing drawn\n");
    EXPECT_EQ(RunZptool("gfx", "quad 200 0 300 50 --clip 0 0 100 100").out, "nothing drawn\n");
    // Without clipping a zero-width rectangle is drawn degenerate.
    EXPECT_EQ(RunZptool("gfx", "quad 10 10 10 50").out.size(), 4u * 30u);
}

TEST(ZptoolGfx2D, SpriteIsSnappedOutwards)
{
    ToolResult sprite = RunZptool("gfx", "sprite 10.4 20.6 30.2 40.5");
    ASSERT_EQ(sprite.code, 0) << sprite.err;
    EXPECT_EQ(sprite.out, "10.0000 41.0000 -0.0202 1.0251\n"
                          "31.0000 41.0000 1.0404 1.0251\n"
                          "10.0000 20.0000 -0.0202 -0.0302\n"
                          "31.0000 41.0000 1.0404 1.0251\n"
                          "10.0000 20.0000 -0.0202 -0.0302\n"
                          "31.0000 20.0000 1.0404 -0.0302\n");
}

TEST(ZptoolGfx2D, LineIsCutOrRejected)
{
    EXPECT_EQ(RunZptool("gfx", "line 0 50 200 50 --clip 10 10 100 100").out, "10 50 100 50\n");
    EXPECT_EQ(RunZptool("gfx", "line 50 200 50 -5 --clip 10 10 100 100").out, "50 100 50 10\n");
    EXPECT_EQ(RunZptool("gfx", "line 0 0 300 200 --clip 10 10 100 100").out, "0 0 300 200\n");
    EXPECT_EQ(RunZptool("gfx", "line 5 5 5 5 --clip 0 0 100 100").out, "rejected\n");
    EXPECT_EQ(RunZptool("gfx", "line 0 5 200 5 --clip 10 10 100 100").out, "rejected\n");
}

TEST(ZptoolGfx2D, BadArgumentsAreRefused)
{
    EXPECT_EQ(RunZptool("gfx", "quad 1 2 3").code, 1);
    EXPECT_EQ(RunZptool("gfx", "quad 1 2 3 x").code, 1);
    EXPECT_EQ(RunZptool("gfx", "quad 1 2 3 4 --uv 0 0 1").code, 1);
    EXPECT_EQ(RunZptool("gfx", "quad 1 2 3 4 --gui-scale 0x0").code, 1);
    EXPECT_EQ(RunZptool("gfx", "sprite 1 2 3 4 --clip 0 0 1 1").code, 1);
    EXPECT_EQ(RunZptool("gfx", "line 1 2 3 4").code, 1);
    EXPECT_EQ(RunZptool("gfx", "line 1 2 3 4.5 --clip 0 0 9 9").code, 1);
}

TEST(ZptoolGfx2D, ScreenshotWritesTheNextNumberInTheFolder)
{
    TempDir dir;
    dir.Write("shot_0000.tga", "kept");
    std::string args = "screenshot --size 64x48 --backend null --program " + SampleProgram() + " --dir " +
                       ShellQuote(dir.Path());
    ToolResult first = RunZptool("gfx", args);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "shot_0001.tga\n");
    EXPECT_EQ(std::filesystem::file_size(dir.File("shot_0001.tga")), 18u + 64u * 48u * 4u);
    EXPECT_EQ(ReadWholeFile(dir.File("shot_0000.tga")), "kept");
    EXPECT_EQ(RunZptool("gfx", args).out, "shot_0002.tga\n");
}

// On a full disk (a file-size limit of 4 KiB here) the picture cannot be
// written whole: the tool says so, fails, and leaves no cut file.
TEST(ZptoolGfx2D, ScreenshotOnAFullDiskFailsAndLeavesNoCutFile)
{
    TempDir dir;
    std::string line = "ulimit -f 4 && " + ShellQuote(ZptoolPath()) + " gfx screenshot --size 64x48 --backend null " +
                       "--program " + SampleProgram() + " --dir " + ShellQuote(dir.Path());
    ToolResult result;
    result.code = RunCommand(line, &result.out, &result.err);
    EXPECT_EQ(result.code, 1) << result.err;
    EXPECT_NE(result.out.find("[EE] Screenshot \"shot_0000.tga\" not written: the disk is full or the file too large"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("no screenshot was written"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot_0000.tga")));
}

} // namespace

#include "graphics/png_image.h"
#include "platform/d3dx9/d3dx9_tga.h"

namespace {

// The 2d scene drawn by the OpenGL back end (headless, llvmpipe).
TEST(ZptoolGfx2D, SceneMatchesItsReferenceImageOnGl)
{
    TempDir folder;
    std::string out = folder.File("2d.png");
    ToolResult result =
        RunZptool("gfx", "shot 2d --size 1024x720 --backend gl --out " + ShellQuote(out) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/2d_1024x720.png", reference));
    EXPECT_LE(MaxChannelDifference(shot, reference), 2);
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    const uint32_t background = 0x0096ffu;
    EXPECT_EQ(pixel(50, 50), 0xd03030u);
    EXPECT_EQ(pixel(96, 260), 0xe0c040u);
    EXPECT_EQ(pixel(20, 600), background);
    // The nested clip rectangles hold the oversized checkers inside them.
    EXPECT_NE(pixel(20, 302), background);
    EXPECT_EQ(pixel(14, 400), background);
    EXPECT_EQ(pixel(340, 302), background);
    EXPECT_EQ(pixel(200, 545), background);
    // The texture drawn into comes back: its clear colour at the edge.
    EXPECT_EQ(pixel(884, 564), 0x202040u);
}

// The colour at (x, y) of the file's picture as ImageMagick reads it
// ("#RRGGBB"), empty when it cannot tell. ImageMagick keeps the rows in the
// order stored and notes the origin; -auto-orient turns them by it.
std::string MagickPixel(const std::string& file, uint32_t x, uint32_t y, bool autoOrient)
{
    std::string out;
    std::string line = "convert " + ShellQuote(file) + (autoOrient ? " -auto-orient" : "") + " -crop 1x1+" +
                       std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:-";
    if (RunCommand(line, &out) != 0)
        return "";
    size_t hash = out.find('#', out.find('\n'));
    return hash == std::string::npos ? "" : out.substr(hash, 7);
}

// The F9 screenshot of a frame drawn by the OpenGL back end, read back as an
// ordinary TGA reader reads it: the rows come out as they were on the
// screen, the red rectangle near the top-left corner at the top.
TEST(ZptoolGfx2D, ScreenshotOnGlReadsBackUprightInTgaReaders)
{
    TempDir dir;
    ToolResult result = RunZptool("gfx", "screenshot --scene 2d --size 1024x720 --backend gl --program " +
                                             SampleProgram() + " --dir " + ShellQuote(dir.Path()));
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(result.out, "shot_0000.tga\n");
    const std::string file = dir.File("shot_0000.tga");
    const std::string bytes = ReadWholeFile(file);
    ASSERT_EQ(bytes.size(), 18u + 1024u * 720u * 4u);
    // Uncompressed true colour, 1024 x 720, 32 bits, origin bottom left.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0xd0, 0x02, 32, 0};
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(uint8_t(bytes[i]), header[i]) << "header byte " << i;

    TgaPicture picture;
    std::string error;
    ASSERT_TRUE(ReadTga(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture, error)) << error;
    PngImage read = PngFromBgra(reinterpret_cast<const uint8_t*>(picture.texels.data()), picture.width,
                                picture.height, picture.width * 4);
    for (size_t i = 3; i < read.rgba.size(); i += 4)
        read.rgba[i] = 255;
    PngImage reference;
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/2d_1024x720.png", reference));
    EXPECT_LE(MaxChannelDifference(read, reference), 2);
    EXPECT_EQ(PngPixel(read, 50, 50) & 0xffffffu, 0xd03030u);
    EXPECT_EQ(PngPixel(read, 50, 719 - 50) & 0xffffffu, 0x0096ffu);

    // ImageMagick, where it is installed (Debian package imagemagick).
    std::string version;
    if (RunCommand("identify -version", &version) != 0 || version.find("ImageMagick") == std::string::npos)
        return;
    std::string size;
    EXPECT_EQ(RunCommand("identify -format '%w %h %[orientation]' " + ShellQuote(file), &size), 0);
    EXPECT_EQ(size, "1024 720 BottomLeft");
    EXPECT_EQ(MagickPixel(file, 50, 50, true), "#D03030");
    EXPECT_EQ(MagickPixel(file, 50, 719 - 50, true), "#0096FF");
    // As stored, the screen's bottom row comes first.
    EXPECT_EQ(MagickPixel(file, 50, 719 - 50, false), "#D03030");
    EXPECT_EQ(MagickPixel(file, 50, 50, false), "#0096FF");
}

} // namespace
