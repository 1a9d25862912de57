// The figure's sprite sheet baked by zptool, and drawn by the figure's
// sprite scene.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

TEST(SpritePicture, TheFigureBakesIntoASheetThatItsSpriteSceneDraws)
{
    TempDir dir;
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    const std::string figure = SourceDir() + "/data/Resources/Characters/Figure/";
    ToolResult bake = RunZptool("anim", "bake-sprite " + ShellQuote(figure + "figure.scene") +
                                            " --bones figure --backend gl --out " + ShellQuote(dir.File("sheet.t")) +
                                            " --png " + ShellQuote(dir.File("sheet.png")) + program);
    ASSERT_EQ(bake.code, 0) << bake.err;
    EXPECT_EQ(bake.out, "frames 64 time 1.333333 cell 128x128\n");
    PngImage sheet;
    std::string sheetError;
    ASSERT_TRUE(ReadPngFile(dir.File("sheet.png"), sheet, sheetError)) << sheetError;
    ASSERT_EQ(sheet.width, 1024u);
    // The colour key became transparent black; the figure's pixels are opaque.
    size_t transparent = 0, opaque = 0;
    for (size_t p = 0; p + 3 < sheet.rgba.size(); p += 4)
    {
        transparent += sheet.rgba[p + 3] == 0 && sheet.rgba[p] == 0 && sheet.rgba[p + 1] == 0 && sheet.rgba[p + 2] == 0;
        opaque += sheet.rgba[p + 3] == 0xFF;
    }
    EXPECT_EQ(transparent + opaque, sheet.rgba.size() / 4);
    EXPECT_GT(opaque, 64u * 100u);
    EXPECT_GT(transparent, opaque);
    ToolResult info = RunZptool("texture", "info " + ShellQuote(dir.File("sheet.t")));
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("1024 x 1024"), std::string::npos) << info.out;

    const std::string camera = " --size 128x96 --backend gl --camera 0,1.2,3,0,1,0";
    ToolResult sprite = RunZptool("gfx", "shot " + ShellQuote(figure + "figure_sprite.scene") + camera + " --out " +
                                             ShellQuote(dir.File("sprite.png")) + program);
    ASSERT_EQ(sprite.code, 0) << sprite.err;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(dir.File("sprite.png"), picture, error)) << error;
    // The background is the shot's clear colour (the corner); the quad with
    // the sheet's figure covers part of the picture, though the figure itself
    // is out of the scene.
    size_t covered = 0;
    for (size_t p = 0; p + 3 < picture.rgba.size(); p += 4)
        covered += picture.rgba[p] != picture.rgba[0] || picture.rgba[p + 1] != picture.rgba[1] ||
                   picture.rgba[p + 2] != picture.rgba[2];
    EXPECT_GT(covered, 200u);
    EXPECT_NE(sprite.out.find("objects 0 "), std::string::npos) << sprite.out;
}
