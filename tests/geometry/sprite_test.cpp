// The sprite object: its frame clock, show-sprite switching of the render
// object's tree, a render object that is no skeleton, and its block.
#include "geometry/geometry_test_support.h"

#include "kernel/zp_heap.h"
#include "objects/model/zp_go_2drender.h"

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
