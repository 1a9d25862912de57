// The cell under the mouse cursor: the graphics service's camera and the far
// point under a screen position, shot at the map's built ground; and the
// hovered cell that follows it.

#include "hex_graphics_fixture.h"

#include <string>

namespace {

using hexmap_test::HexGraphicsTest;

// The cursor at a screen position chosen by the test; its world point is the
// service's own far-plane point under that position.
class CursorGraphics : public ZP_GRAPHICS
{
public:
    bool CursorToWorld(Vector3* world) override { return ScreenToWorld(cursorX, cursorY, world); }
    int32_t cursorX = 0;
    int32_t cursorY = 0;
};

class HexmapCursor : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetD3DBackend("null"));
        auto made = std::make_unique<CursorGraphics>();
        cursor = made.get();
        graphics = std::move(made);
        WorkingFolder program(SourceDir() + "/data");
        ASSERT_TRUE(program.Ok());
        ASSERT_TRUE(graphics->Init());
        ASSERT_EQ(g_graphics, graphics.get());
        map.SetSize(16, 12);
        map.RebuildCellLinks();
        map.Rebuild();
    }
    Vector3 Centre(uint32_t cell) const
    {
        Vector3 c;
        map.GetCellCenter(cell, c);
        return c;
    }
    void CursorAtMiddle()
    {
        cursor->cursorX = graphics->GetScreenWidth() / 2;
        cursor->cursorY = graphics->GetScreenHeight() / 2;
    }

    CursorGraphics* cursor = nullptr;
    ZPHexmap map;
};

} // namespace

TEST_F(HexmapCursor, TheCursorPicksTheCellUnderIt)
{
    ASSERT_GT(graphics->GetScreenWidth(), 0);
    struct Row
    {
        uint32_t cell;
        Vector3 eyeOffset;
    } rows[] = {
        {0, Vector3(-3.0f, 20.0f, -6.0f)},
        {37, Vector3(0.5f, 15.0f, -8.0f)},
        {5 + 9 * 16, Vector3(4.0f, 12.0f, 5.0f)},
        {191, Vector3(-2.0f, 30.0f, -10.0f)},  // the last cell
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cell);
        const Vector3 target = Centre(r.cell);
        ASSERT_TRUE(graphics->SetCameraLookAt(target + r.eyeOffset, target, Vector3(0.0f, 1.0f, 0.0f)));
        CursorAtMiddle();
        int32_t cell = -7;
        EXPECT_TRUE(map.GetCellUnderCursor(cell));
        EXPECT_EQ(cell, int32_t(r.cell));
    }
}

TEST_F(HexmapCursor, NoGroundOrNoCursorPointGivesNoCell)
{
    const Vector3 target = Centre(20);
    // Looking away from the map (the sky): no hit, the cell becomes -1.
    ASSERT_TRUE(
        graphics->SetCameraLookAt(target + Vector3(0.0f, 10.0f, -5.0f), target + Vector3(0.0f, 30.0f, 0.0f),
                                  Vector3(0.0f, 0.0f, 1.0f)));
    CursorAtMiddle();
    int32_t cell = 4;
    EXPECT_FALSE(map.GetCellUnderCursor(cell));
    EXPECT_EQ(cell, -1);
    // A cursor outside the screen has no world point: the cell is kept.
    cursor->cursorX = -5;
    cell = 4;
    EXPECT_FALSE(map.GetCellUnderCursor(cell));
    EXPECT_EQ(cell, 4);
}

TEST_F(HexmapCursor, TheHoveredCellFollowsTheCursorAndTheCamera)
{
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Vector3 middle = Centre(37);
    ASSERT_TRUE(graphics->SetCameraLookAt(middle + Vector3(0.5f, 15.0f, -8.0f), middle, up));
    // The cursor over each cell's centre as the camera projects it, the
    // camera standing still: the hover takes every new cell.
    for (uint32_t cell : {37u, 38u, 21u, 53u, 37u})
    {
        SCOPED_TRACE(cell);
        POINT at{};
        bool offscreen = true;
        ASSERT_TRUE(graphics->ProjectToScreenInt(Centre(cell), &at, &offscreen));
        ASSERT_FALSE(offscreen);
        cursor->cursorX = int32_t(at.x);
        cursor->cursorY = int32_t(at.y);
        map.UpdateHover(true);
        EXPECT_EQ(map.GetHoveredCell(), int32_t(cell));
    }
    // The cursor standing still, the camera moved over another cell.
    CursorAtMiddle();
    for (uint32_t cell : {100u, 5u + 9u * 16u})
    {
        SCOPED_TRACE(cell);
        ASSERT_TRUE(graphics->SetCameraLookAt(Centre(cell) + Vector3(-2.0f, 20.0f, -6.0f), Centre(cell), up));
        map.UpdateHover(true);
        EXPECT_EQ(map.GetHoveredCell(), int32_t(cell));
    }
}

TEST_F(HexmapCursor, TheHoverClearsWhenOffOrWithoutACellAndComesBackWhenOn)
{
    const Vector3 target = Centre(20);
    ASSERT_TRUE(graphics->SetCameraLookAt(target + Vector3(0.0f, 12.0f, -4.0f), target, Vector3(0.0f, 1.0f, 0.0f)));
    CursorAtMiddle();
    map.UpdateHover(true);
    ASSERT_EQ(map.GetHoveredCell(), 20);
    map.UpdateHover(false);
    EXPECT_EQ(map.GetHoveredCell(), -1) << "switched off";
    // Nothing moved since the last pick: switched on again, the cell is
    // picked again.
    map.UpdateHover(true);
    EXPECT_EQ(map.GetHoveredCell(), 20) << "switched on again";
    // The cursor off the screen has no world point.
    cursor->cursorX = -5;
    map.UpdateHover(true);
    EXPECT_EQ(map.GetHoveredCell(), -1) << "no cursor point";
    CursorAtMiddle();
    map.UpdateHover(true);
    EXPECT_EQ(map.GetHoveredCell(), 20);
    // The sky under the cursor.
    ASSERT_TRUE(graphics->SetCameraLookAt(target + Vector3(0.0f, 10.0f, -5.0f), target + Vector3(0.0f, 30.0f, 0.0f),
                                          Vector3(0.0f, 0.0f, 1.0f)));
    map.UpdateHover(true);
    EXPECT_EQ(map.GetHoveredCell(), -1) << "no ground";
    // A map rebuilt smaller under an unchanged ray: the old cell is gone.
    ASSERT_TRUE(graphics->SetCameraLookAt(target + Vector3(0.0f, 12.0f, -4.0f), target, Vector3(0.0f, 1.0f, 0.0f)));
    map.UpdateHover(true);
    ASSERT_EQ(map.GetHoveredCell(), 20);
    map.SetSize(3, 3);
    map.RebuildCellLinks();
    map.Rebuild();
    map.UpdateHover(true);
    EXPECT_EQ(map.GetHoveredCell(), -1) << "cell 20 lies beyond a map of 3 x 3";
}
