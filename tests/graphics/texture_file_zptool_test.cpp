/*
 * Runs the zptool command line program and compares its exit code, output and error text with
 * fixed expectations. The texture commands describe, load, make and save texture files, the image
 * commands resize and cut pictures, and the gfx commands print fog texels and draw a scene into a
 * PNG. Input is either the sample data in the source tree or a generated pattern in a temporary
 * folder, and results are often read back by a second run of the tool. Output is compared to the
 * letter, so a change in its wording breaks these tests.
 */
#include "graphics/png_image.h"
#include "graphics/tga_test_support.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <utility>

using namespace tga_test;

namespace
{

// The arguments reach the tool as one string, so the path is quoted to stay a single argument even
// with spaces in it.
std::string Data(const std::string& relative) { return ShellQuote(SourceDir() + "/data/" + relative); }

TEST(TextureFileZptool, SampleTexturesDescribeThemselves)
{
    struct Case
    {
        const char* file;
        const char* info;
        const char* load;
    };
    // The byte counts cover all faces and frames. The DXT1 cube takes 32 * 32 / 2 = 512 bytes a
    // face, 3072 for six. The animation takes 5460 bytes for a chain of six levels, 16380 for
    // three frames.
    const Case cases[] = {
        {"System/resources/dat_logo.t",
         "version 1 format 8 DXT5 kind 0 levels 1 128 x 32 alpha 1 blend 0 animation 0 frames 1 fps 15.0\n",
         "128 x 32, 1 levels, DXT5, 4096 bytes\n"},
        {"System/resources/mouse.t",
         "version 1 format 5 A8R8G8B8 kind 0 levels 1 32 x 32 alpha 1 blend 0 animation 0 frames 1 fps 15.0\n",
         "32 x 32, 1 levels, A8R8G8B8, 4096 bytes\n"},
        {"Resources/textures/sample_cube.t",
         "version 1 format 6 DXT1 kind 1 levels 1 32 x 32 alpha 0 blend 0 animation 0 frames 1 fps 0.0\n",
         "32 x 32, 1 levels, DXT1, 3072 bytes\n"},
        {"Resources/textures/sample_anim.t",
         "version 1 format 5 A8R8G8B8 kind 0 levels 6 32 x 32 alpha 1 blend 0 animation 2 frames 3 fps 4.0\n",
         "32 x 32, 6 levels, A8R8G8B8, 16380 bytes\n"},
        {"Resources/Cursors/cursor.t",
         "version 1 format 5 A8R8G8B8 kind 0 levels 1 32 x 32 alpha 1 blend 0 animation 0 frames 1 fps 15.0\n",
         "32 x 32, 1 levels, A8R8G8B8, 4096 bytes\n"},
        {"Resources/Interface/Cursors/cursor_wait.t",
         "version 1 format 5 A8R8G8B8 kind 0 levels 1 32 x 32 alpha 1 blend 0 animation 0 frames 1 fps 15.0\n",
         "32 x 32, 1 levels, A8R8G8B8, 4096 bytes\n"},
    };
    for (const Case& c : cases)
    {
        // Info prints the fields of the header, while load builds the texture and prints what came
        // of it, so the two can fail separately.
        ToolResult info = RunZptool("texture", std::string("info ") + Data(c.file));
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_EQ(info.out, c.info);
        ToolResult load = RunZptool("texture", std::string("load ") + Data(c.file));
        ASSERT_EQ(load.code, 0) << load.err;
        EXPECT_EQ(load.out, c.load);
    }
}

TEST(TextureFileZptool, MakeTThenLoadWithStartMipsAndProbes)
{
    TempDir dir;
    Picture picture = Pattern(64, 32);
    std::string tga = dir.Write("p.tga", Tga(picture, {32, false, false}));
    ToolResult make =
        RunZptool("texture", "make-t " + ShellQuote(dir.File("p.t")) + " " + ShellQuote(tga) + " --levels 4");
    ASSERT_EQ(make.code, 0) << make.err;
    ToolResult info = RunZptool("texture", "info " + ShellQuote(dir.File("p.t")));
    EXPECT_EQ(info.out, "version 1 format 5 A8R8G8B8 kind 0 levels 4 64 x 32 alpha 1 blend 0 animation 0 frames 1 "
                        "fps 15.0\n");
    char probe[64];
    // Format 5 keeps every channel whole, so the texel read back must equal the one in the
    // generated picture.
    std::snprintf(probe, sizeof probe, "3,5 %08X\n", picture.At(3, 5));
    ToolResult load = RunZptool("texture", "load " + ShellQuote(dir.File("p.t")) + " --probe 3,5");
    ASSERT_EQ(load.code, 0) << load.err;
    // Four levels from 64 x 32 down to 8 x 4 hold 2048 + 512 + 128 + 32 = 2720 texels, 10880 bytes
    // at four bytes each.
    EXPECT_EQ(load.out, std::string("64 x 32, 4 levels, A8R8G8B8, 10880 bytes\n") + probe);
    ToolResult start = RunZptool("texture", "load " + ShellQuote(dir.File("p.t")) + " --start-mip 2");
    // Start mip 2 leaves 16 x 8 and 8 x 4, which is 160 texels or 640 bytes.
    EXPECT_EQ(start.out, "16 x 8, 2 levels, A8R8G8B8, 640 bytes\n");
    ToolResult tgaLoad = RunZptool("texture", "load " + ShellQuote(tga) + " --no-mips");
    EXPECT_EQ(tgaLoad.out, "64 x 32, 1 levels, A8R8G8B8, 8192 bytes\n");

    ToolResult missing = RunZptool("texture", "load " + ShellQuote(dir.File("gone.t")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("texture not found : "), std::string::npos) << missing.err;
    // 70 bytes are more than a header needs, so this file is refused for the values in its fields
    // and not for its length.
    dir.Write("bad.t", std::string(70, '\x7f'));
    ToolResult bad = RunZptool("texture", "load " + ShellQuote(dir.File("bad.t")));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("cant read texture file header : "), std::string::npos) << bad.err;
}

TEST(TextureFileZptool, CubeFramesAndSavedPicturesRoundTrip)
{
    TempDir dir;
    // Each name is added with a space in front, so the list can follow the option directly.
    std::string faces;
    for (int face = 0; face < 6; ++face)
        faces +=
            " " + ShellQuote(dir.Write("f" + std::to_string(face) + ".tga", Tga(Pattern(16, 16), {24, true, false})));
    ToolResult cube = RunZptool("texture", "make-t " + ShellQuote(dir.File("c.t")) + " --cube" + faces);
    ASSERT_EQ(cube.code, 0) << cube.err;
    // Pictures of 24 bits have no alpha and become X8R8G8B8, still four bytes a texel: 16 * 16 * 4
    // * 6 = 6144.
    EXPECT_EQ(RunZptool("texture", "load " + ShellQuote(dir.File("c.t"))).out,
              "16 x 16, 1 levels, X8R8G8B8, 6144 bytes\n");
    std::string frames;
    for (int frame = 0; frame < 3; ++frame)
        frames +=
            " " + ShellQuote(dir.Write("a" + std::to_string(frame) + ".tga", Tga(Pattern(8, 8), {32, false, false})));
    ToolResult anim = RunZptool("texture", "make-t " + ShellQuote(dir.File("a.t")) + " --frames" + frames +
                                               " --fps 6 --blend --no-mips");
    ASSERT_EQ(anim.code, 0) << anim.err;
    EXPECT_EQ(RunZptool("texture", "info " + ShellQuote(dir.File("a.t"))).out,
              "version 1 format 5 A8R8G8B8 kind 0 levels 1 8 x 8 alpha 1 blend 1 animation 2 frames 3 fps 6.0\n");

    std::string tga = dir.Write("p.tga", Tga(Pattern(8, 4), {32, false, false}));
    ASSERT_EQ(RunZptool("texture", "save-tga " + ShellQuote(tga) + " " + ShellQuote(dir.File("q.tga"))).code, 0);
    ToolResult first = RunZptool("image", "tga " + ShellQuote(dir.File("q.tga")));
    char expected[64];
    // The first texel of the saved picture is the one at 0, 0. With --flip it comes from the last
    // row, which is row 3 in a picture four high, so a picture saved upside down fails both
    // checks.
    std::snprintf(expected, sizeof expected, "8 x 4 bpp 32 first %08X\n", Pattern(8, 4).At(0, 0));
    EXPECT_EQ(first.out, expected);
    ToolResult flipped = RunZptool("image", "tga " + ShellQuote(dir.File("q.tga")) + " --flip");
    std::snprintf(expected, sizeof expected, "8 x 4 bpp 32 first %08X\n", Pattern(8, 4).At(0, 3));
    EXPECT_EQ(flipped.out, expected);
}

TEST(TextureFileZptool, ImageResizeAndTiles)
{
    TempDir dir;
    std::string sheet = dir.Write("sheet.tga", Tga(Pattern(512, 256), {32, false, false}));
    ToolResult tiles = RunZptool("image", "tiles " + ShellQuote(sheet) + " 2 2");
    ASSERT_EQ(tiles.code, 0) << tiles.err;
    EXPECT_EQ(tiles.out, "256 x 128\n256 x 128\n256 x 128\n256 x 128\n");
    ToolResult resize =
        RunZptool("image", "resize " + ShellQuote(sheet) + " 64 64 --filter " + ShellQuote(dir.File("small.tga")));
    ASSERT_EQ(resize.code, 0) << resize.err;
    // Only the size and depth are compared, since the filter mixes texels and the first colour is
    // not known in advance.
    EXPECT_EQ(RunZptool("image", "tga " + ShellQuote(dir.File("small.tga"))).out.substr(0, 15), "64 x 64 bpp 32 ");
    // A width of 63 is refused, where 64 was accepted above.
    EXPECT_NE(RunZptool("image", "resize " + ShellQuote(sheet) + " 63 64 " + ShellQuote(dir.File("x.tga"))).code, 0);
}

// In each expected texel the alpha and the share of the fog colour add up to 255. For linear fog
// from 10 to 110, position 60 is halfway: alpha is 80 (128) and FF8040 shrinks to 7F4020. Position
// 0 lies before the start and gets no fog colour.
TEST(TextureFileZptool, FogTexelsPerMode)
{
    ToolResult linear = RunZptool("gfx", "fog linear 10 110 0 0 512 FF8040 0 60 110");
    ASSERT_EQ(linear.code, 0) << linear.err;
    EXPECT_EQ(linear.out, "0 FF000000\n60 807F4020\n110 00FF8040\n");
    EXPECT_EQ(RunZptool("gfx", "fog none 0 100 0.5 0 512 FFFFFF 7").out, "7 FF000000\n");
    EXPECT_EQ(RunZptool("gfx", "fog exp 0 1 0.01 0 512 FFFFFF 0 100").out, "0 00FFFFFF\n100 A25D5D5D\n");
    EXPECT_NE(RunZptool("gfx", "fog fancy 0 1 0 0 512 FFFFFF 0").code, 0);
    // Positions count from 0, so with 512 texels the last valid one is 511. An unknown mode fails
    // in the same way, with an exit code other than 0.
    EXPECT_NE(RunZptool("gfx", "fog linear 0 1 0 0 512 FFFFFF 512").code, 0);
}

// A scene that cannot be drawn fails with the service's lines that say why.
TEST(TextureFileZptool, FailedSceneKeepsTheServicesLines)
{
    TempDir folder;
    std::string program = folder.File("program");
    std::filesystem::create_directories(program);
    // Only System is linked into the program folder, so the textures under Resources that the
    // scene needs cannot be found.
    std::filesystem::create_directory_symlink(SourceDir() + "/data/System", program + "/System");
    ToolResult result = RunZptool("gfx", "shot files --size 320x240 --backend gl --out " +
                                             ShellQuote(folder.File("files.png")) + " --program " + ShellQuote(program));
    EXPECT_EQ(result.code, 1);
    // The log line about the texture arrives on the standard output, the tool's own verdict on the
    // error output, so each is searched separately.
    EXPECT_NE(result.out.find("[EE] texture not found : Resources\\textures\\sample_cube.t"), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("the scene 'files' could not be drawn"), std::string::npos) << result.err;
    EXPECT_NE(RunZptool("gfx", "shot nothing --out x.png").err.find("unknown scene 'nothing'"), std::string::npos);
}

TEST(TextureFileZptool, FilesSceneMatchesItsReferenceImage)
{
    TempDir folder;
    std::string out = folder.File("files.png");
    ToolResult result = RunZptool("gfx", "shot files --size 640x336 --backend gl --out " + ShellQuote(out) +
                                             " --program " + ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/files_640x336.png", reference));
    // No difference at all is allowed, so any intended change to the scene needs a new reference
    // image.
    EXPECT_EQ(MaxChannelDifference(shot, reference), 0);
    // Packs red, green and blue into one number like 0xRRGGBB and drops alpha. The position must
    // lie inside the image, as nothing checks it.
    auto pixel = [&](uint32_t x, uint32_t y)
    {
        const uint8_t* p = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // Cube faces in face order (DXT1 colours), the fog strip's start and end.
    EXPECT_NE(pixel(8 + 4, 148), pixel(8 + 72 + 4, 148));
    // The fog strip is 512 pixels wide and starts at x = 8, so its last pixel is at 8 + 511.
    EXPECT_EQ(pixel(8, 310), 0x000000u);
    EXPECT_EQ(pixel(8 + 511, 310), 0xc08040u);
    // The cross-faded texture half a period in: its render target holds the
    // first frame (204080) weighed by alpha 128 and the second (E0C000) by
    // the rest, in every corner of the square.
    auto blend = [](uint32_t first, uint32_t second, int shift)
    { return (((first >> shift) & 0xff) * 128 + ((second >> shift) & 0xff) * 127 + 127) / 255; };
    // The square runs from 224 to 255 both ways. Checking its corners as well as the middle
    // catches a blend that covers only part of the render target.
    for (auto [x, y] : {std::pair{224u, 224u}, {255u, 224u}, {224u, 255u}, {255u, 255u}, {240u, 240u}})
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(double((pixel(x, y) >> shift) & 0xff), double(blend(0x204080u, 0xe0c000u, shift)), 1.0)
                << x << "," << y << " channel " << shift;
}

} // namespace
