// The sprite object: its frame clock, show-sprite switching of the render
// object's tree, a render object that is no skeleton, its block, and the
// figure's sheet baked by the tool and drawn by its scene.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_heap.h"
#include "kit/png_image.h"
#include "objects/model/zp_go_2drender.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <string>

using namespace geometry_test;

namespace {

class SpriteTest : public GeometryTest
{
protected:
    ZPGo2DRender& NewSprite()
    {
        const ZPUID id = Make("sprite", "ZPGo2DRender");
        made.push_back(id);
        auto* sprite = dynamic_cast<ZPGo2DRender*>(&Obj(id));
        if (!sprite)
        {
            ADD_FAILURE() << "no sprite";
            static ZPGo2DRender s_none(nullptr);
            return s_none;
        }
        return *sprite;
    }
    ~SpriteTest() override
    {
        for (const ZPUID& id : made)
            if (ZPIGObject::FromUid(id))
                geometry.DeleteObject(id);
    }
    std::vector<ZPUID> made;
};

} // namespace

TEST_F(SpriteTest, FramesFollowTheClockAndAnAnimationWithoutLengthShowsFrameZero)
{
    ZPGo2DRender& sprite = NewSprite();
    struct Case
    {
        float time;
        float clock;
        uint32_t frame;
    };
    const Case cases[] = {{2.0f, 0.0f, 0}, {2.0f, 1.0f, 32}, {2.0f, 1.99f, 63}, {0.0f, 0.5f, 0}, {-1.0f, 0.5f, 0}};
    for (const Case& c : cases)
    {
        sprite.animationTime = c.time;
        sprite.animationClock = c.clock;
        EXPECT_EQ(sprite.CurrentFrame(), c.frame) << c.time << " " << c.clock;
    }
    sprite.animationTime = 1.0f;
    sprite.animationClock = 0.9f;
    sprite.Advance(0.2f);
    EXPECT_EQ(sprite.animationClock, 0.0f);
}

TEST_F(SpriteTest, ShowSpriteTakesTheRenderObjectTreeOutOfTheSceneAndBack)
{
    ZPGo2DRender& sprite = NewSprite();
    const ZPUID object = Make("object");
    const ZPUID child = Make("child");
    made.push_back(object);
    made.push_back(child);
    ASSERT_TRUE(Obj(object).AttachChild(child, false, 0));
    Obj(object).AddToScene();
    Obj(child).AddToScene();
    ASSERT_NE(Obj(object).sceneIndex, -1);
    sprite.SetRenderObject(object);
    EXPECT_EQ(Obj(object).sceneIndex, -1);
    EXPECT_EQ(Obj(child).sceneIndex, -1);
    sprite.SetShowSprite(false);
    EXPECT_NE(Obj(object).sceneIndex, -1);
    EXPECT_NE(Obj(child).sceneIndex, -1);
    sprite.SetShowSprite(true);
    EXPECT_EQ(Obj(child).sceneIndex, -1);
    // Without a graphics service nothing is baked, and a render object that
    // is no skeleton has no animation length.
    sprite.animationTime = 3.0f;
    EXPECT_FALSE(sprite.RenderFrames());
    EXPECT_EQ(sprite.animationFrame, 64);
    EXPECT_FALSE(sprite.BuildSpriteSheet());
    EXPECT_FALSE(sprite.SaveSpriteSheet("x.t"));
}

TEST_F(SpriteTest, BlockWritesItsQuadAndGrid)
{
    ZPGo2DRender& sprite = NewSprite();
    sprite.xNumFrame = 4;
    sprite.fullTexture = "sheet.t";
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(sprite.WriteToScript(buffer, length, nullptr));
    const std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    EXPECT_EQ(text.rfind("\tgoclass \"ZPGo2DRender\" \"sprite\" \n{\r\n", 0), 0u) << text;
    for (const char* line : {"\tpolysize 3.000000\r\n", "\tanimationframe 64\r\n", "\tuidrenderobj -1 -1\r\n",
                             "\txnumframe 4\r\n", "\tynumframe 8\r\n", "\tfov 0.500000\r\n", "\taspect 0.700000\r\n",
                             "\tfulltexture \"sheet.t\"\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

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
