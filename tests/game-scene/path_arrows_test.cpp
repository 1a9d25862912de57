// The path arrows: the marker kinds by budget, stop index and enemies, the
// phases kept on shared hexes, the headings, and the object hiding itself
// once its unit is gone.
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVPathArrows.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lays path markers on a 10 by 10 map and checks the arrays PathArrows keeps for them: hexes,
// points, kinds, phases and headings. Tests of the markers call ShowPath on an object of their own
// and read the arrays back, with Kinds joining the marker kinds into one text. The last test goes
// through the game core instead, which picks the arrows and the enemies itself. ShowPath gets the
// walking unit only as an id, so a deleted unit shows up as an id that no longer resolves.
class PathArrowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(10, 10);
        scene().hexmap = map.get();
        scene().InitPlaySides();
    }
    void TearDown() override
    {
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // The name serves as the profile too. AddUnit must accept the unit; if it does not, the test
    // records a failure and goes on.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    static CDynamicArray<uint32_t> Path(std::initializer_list<uint32_t> cells)
    {
        CDynamicArray<uint32_t> path;
        for (uint32_t cell : cells)
            path.Add(cell);
        return path;
    }
    // Kinds run from 0 to 6, so each step takes one digit and "0025" reads as four steps.
    static std::string Kinds(const PathArrows& arrows)
    {
        std::string text;
        for (int32_t kind : arrows.kinds)
            text += std::to_string(kind);
        return text;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    CDynamicArray<ZPUID> none;
};

// A step is within the budget while its index is below it. The last step beyond the budget shows 5
// and an earlier one 2. Within the budget, steps from the stop index on show 1, or 4 for the last;
// those before it show 0, or 3 for the last. Budget 3 with stop 1 on four hexes gives 0, then 1
// and 1, then 5, since index 3 is not below 3.
TEST_F(PathArrowsTest, KindsByBudgetAndStopIndex)
{
    MRVUNIT& walker = Place("walker", "empire", 44);
    struct Case
    {
        uint32_t budget, stop, length;
        const char* kinds;
    };
    const Case cases[] = {
        {9, PATH_ARROWS_NO_STOP, 4, "0003"}, {2, PATH_ARROWS_NO_STOP, 4, "0025"}, {0, PATH_ARROWS_NO_STOP, 4, "2225"},
        {4, 2, 4, "0014"},                  {3, 1, 4, "0115"},                  {9, 0, 3, "114"},
        {1, PATH_ARROWS_NO_STOP, 1, "3"},   {1, 0, 1, "4"},                     {0, 0, 1, "5"},
    };
    const uint32_t cells[] = {45, 46, 47, 48};
    for (const Case& c : cases)
    {
        PathArrows arrows(2);
        CDynamicArray<uint32_t> path;
        for (uint32_t i = 0; i < c.length; ++i)
            path.Add(cells[i]);
        arrows.ShowPath(walker.id, path, none, c.budget, c.stop);
        EXPECT_EQ(Kinds(arrows), c.kinds) << c.budget << " " << c.stop << " " << c.length;
        EXPECT_EQ(arrows.stopIndex, c.stop);
    }
}

// A hex new to the path starts at its index times a quarter turn, 1.5707964, so hex 48 at index 3
// gets three of them. A hex that was in the path before keeps its current phase, wherever it now
// stands.
TEST_F(PathArrowsTest, SharedHexesKeepTheirPhasesAndNewOnesStartByIndex)
{
    MRVUNIT& walker = Place("walker", "empire", 44);
    PathArrows arrows(2);
    arrows.ShowPath(walker.id, Path({45, 46, 47}), none, 9, PATH_ARROWS_NO_STOP);
    ASSERT_EQ(arrows.phases.GetCount(), 3u);
    arrows.phases[1] = 7.0f;  // as if it had bobbed for a while
    arrows.ShowPath(walker.id, Path({36, 46, 47, 48}), none, 9, PATH_ARROWS_NO_STOP);
    ASSERT_EQ(arrows.phases.GetCount(), 4u);
    EXPECT_FLOAT_EQ(arrows.phases[0], 0.0f);
    EXPECT_FLOAT_EQ(arrows.phases[1], 7.0f) << "hex 46 keeps its phase";
    EXPECT_FLOAT_EQ(arrows.phases[2], 2.0f * 1.5707964f) << "hex 47 keeps the phase of its old index";
    EXPECT_FLOAT_EQ(arrows.phases[3], 3.0f * 1.5707964f);
    ASSERT_EQ(arrows.hexes.GetCount(), 4u);
    EXPECT_EQ(arrows.hexes[0], 36u);
    const Vector3 at = map->graph.GetCellPosition(36);
    EXPECT_FLOAT_EQ(arrows.points[0].x, at.x);
    EXPECT_FLOAT_EQ(arrows.points[0].z, at.z);
}

TEST_F(PathArrowsTest, AnEnemyOnThePathMarksItsStepEvenTheLast)
{
    MRVUNIT& walker = Place("walker", "empire", 44);
    MRVUNIT& foe = Place("foe", "Legions", 47);
    MRVUNIT& friendly = Place("friendly", "EMPIRE", 45);
    MRVUNIT& talker = Place("talker", "legions", 46);
    talker.dialog = "greeting";
    CDynamicArray<ZPUID> listed;
    for (MRVUNIT* u : {&friendly, &talker, &foe})
        listed.Add(u->id);
    PathArrows arrows(2);
    // The foe on the last hex turns its 3 into a 6. Sides compare without case, so "EMPIRE" is the
    // walker's own.
    arrows.ShowPath(walker.id, Path({45, 46, 47}), listed, 9, PATH_ARROWS_NO_STOP);
    EXPECT_EQ(Kinds(arrows), "006") << "the same side and a unit with a dialog change nothing";
    // Only the first listed unit on the hex decides.
    CDynamicArray<ZPUID> talkerFirst;
    talkerFirst.Add(talker.id);
    foe.hex = 46;
    talkerFirst.Add(foe.id);
    arrows.ShowPath(walker.id, Path({45, 46}), talkerFirst, 9, PATH_ARROWS_NO_STOP);
    EXPECT_EQ(Kinds(arrows), "03");
}

// A heading is a quarter turn less the angle of the step to the next point. The last point has no
// next one and takes the heading before it.
TEST_F(PathArrowsTest, HeadingsFaceTheNextHexAndOneStepKeepsThem)
{
    MRVUNIT& walker = Place("walker", "empire", 44);
    PathArrows arrows(2);
    arrows.ShowPath(walker.id, Path({45, 55}), none, 9, PATH_ARROWS_NO_STOP);
    ASSERT_EQ(arrows.headings.GetCount(), 2u);
    const float dz = arrows.points[1].z - arrows.points[0].z, dx = arrows.points[1].x - arrows.points[0].x;
    EXPECT_FLOAT_EQ(arrows.headings[0], 1.5707964f - std::atan2(dz, dx));
    EXPECT_FLOAT_EQ(arrows.headings[1], arrows.headings[0]);
    arrows.headings[0] = 5.0f;
    // With one point there is no direction to take. The headings then keep their old count of 2
    // beside a single hex, so the two arrays need not be equally long.
    arrows.ShowPath(walker.id, Path({66}), none, 9, PATH_ARROWS_NO_STOP);
    ASSERT_EQ(arrows.headings.GetCount(), 2u) << "a single point leaves the headings alone";
    EXPECT_FLOAT_EQ(arrows.headings[0], 5.0f);
}

TEST_F(PathArrowsTest, AnObjectWhoseUnitIsGoneHidesItself)
{
    // Made without Place, so the scene does not hold the unit and the test can delete it itself.
    MRVUNIT& walker = world.Make("walker", "walker", "empire", 44);
    PathArrows arrows(2);
    arrows.ShowPath(walker.id, Path({45, 46}), none, 9, PATH_ARROWS_NO_STOP);
    arrows.Render();
    EXPECT_EQ(arrows.hexes.GetCount(), 2u);
    EXPECT_TRUE(arrows.dwflags & GOFLAG_VISIBLE);
    delete &walker;
    // Render finds that the unit's id no longer resolves, clears the visible flag and empties the
    // path.
    arrows.Render();
    EXPECT_FALSE(arrows.dwflags & GOFLAG_VISIBLE);
    EXPECT_TRUE(arrows.hexes.IsEmpty());
    EXPECT_TRUE(arrows.points.IsEmpty());
    // A path for a unit that does not resolve changes nothing more.
    arrows.ShowPath(ZPUID(), Path({1, 2, 3}), none, 9, PATH_ARROWS_NO_STOP);
    EXPECT_TRUE(arrows.hexes.IsEmpty());
}

TEST_F(PathArrowsTest, ClassNameModelsAndBox)
{
    PathArrows world(2), arena(3), other(5);
    EXPECT_EQ(world.GetInterface("PathArrows"), &world);
    EXPECT_EQ(world.GetInterface("arrows"), nullptr);
    EXPECT_TRUE(world.dwflags & (1u << 20));
    EXPECT_EQ(world.plvl, 513);
    EXPECT_STREQ(PathArrows::ModelFile(2, 6), "resources\\selectors\\select_map_enemy.g");
    EXPECT_STREQ(PathArrows::ModelFile(2, 5), "resources\\arrow\\arrow.g");
    EXPECT_STREQ(PathArrows::ModelFile(3, 2), "resources\\arrow\\arena_move_point_end.g");
    EXPECT_EQ(PathArrows::ModelFile(3, 6), nullptr);
    EXPECT_EQ(PathArrows::ModelFile(5, 0), nullptr);
    EXPECT_EQ(PathArrows::ModelFile(2, 7), nullptr);
    EXPECT_STREQ(world.models[0].file.GetText(), "resources\\arrow\\cursor_step.g");
    EXPECT_TRUE(arena.models[6].file.IsEmpty());
    EXPECT_TRUE(other.models[0].file.IsEmpty());
    OrientedBox box;
    EXPECT_TRUE(world.GetObb(box));
}

TEST_F(PathArrowsTest, TheCoreShowsTheUnitsPathsOnTheWorldMapsArrows)
{
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    world.core.View().CreatePathArrows();
    PathArrows* worldArrows = world.core.View().GetPathArrows(0);
    PathArrows* arenaArrows = world.core.View().GetPathArrows(1);
    ASSERT_NE(worldArrows, nullptr);
    ASSERT_NE(arenaArrows, nullptr);
    EXPECT_EQ(worldArrows->type, 2);
    EXPECT_EQ(arenaArrows->type, 3);
    // Kept to show that a second call makes no new object and, at the end, that deleting the
    // arrows ends this one.
    const ZPUID first = world.core.View().GetPathArrowsId(0);
    world.core.View().CreatePathArrows();
    EXPECT_EQ(world.core.View().GetPathArrowsId(0), first) << "made once";

    MRVUNIT& walker = Place("walker", "empire", 44);
    Place("foe", "undead", 47);
    // The call takes no list of enemies, so the foe has to come from the units in the scene. Index
    // 2 is beyond the budget of 2 and would show 2, but the enemy's 6 wins; the last step shows 5.
    world.core.ShowPathArrows(walker, Path({45, 46, 47, 48}), 2);
    EXPECT_EQ(Kinds(*worldArrows), "0065") << "the world map's units mark the enemy's step";
    EXPECT_TRUE(arenaArrows->hexes.IsEmpty());
    world.core.ClearPathArrows();
    EXPECT_TRUE(worldArrows->hexes.IsEmpty());
    world.core.View().DeletePathArrows();
    EXPECT_EQ(world.core.View().GetPathArrows(0), nullptr);
    EXPECT_EQ(first.GetObject(), nullptr);
}

} // namespace
