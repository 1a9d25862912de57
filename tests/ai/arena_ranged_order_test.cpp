// The ranged task's target order: the side's preferred order picks among the
// enemies in range, and only the order bits of that value count.

#include "game-scene/scene_test_support.h"

#include "base/crt_rand.h"
#include "game/ai/gmMRVArenaTasks.h"
#include "game/units/gmMRVPlaySide.h"
#include "hexmap/zp_go_hexmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ArenaRangedOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(10, 8);
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        scene().BuildArenaGrid();
        world.core.Battle().BuildBattleLogic();
        SetArenaOpponentCore(world.core.Battle().battleOpponentCore.get());
        side = scene().FindPlaySide("empire");
        if (!side)
            side = world.AddSide("empire", 0, 0);
        ASSERT_NE(side, nullptr);
    }
    void TearDown() override
    {
        SetArenaOpponentCore(nullptr);
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    MRVUNIT& Place(const char* name, const char* side, int32_t hex, int32_t hp, int32_t dmg, int32_t range)
    {
        MRVUNITDESC& desc = world.AddDesc(name, hp);
        desc.stats.stats[MRV_STAT_DMG] = dmg;
        desc.stats.stats[MRV_STAT_ATCK_RANGE] = range;
        desc.unit_class = MRV_UNIT_CLASS_RANGE;
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        return unit;
    }
    // Seeds rand so that its next draw leaves the choice to the side's
    // order (a draw below 16383 prefers healers).
    static void SeedForTheSideOrder()
    {
        for (uint32_t seed = 1;; ++seed)
        {
            crt_srand(seed);
            if (crt_rand() >= 16383)
            {
                crt_srand(seed);
                return;
            }
        }
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    MRV_PLAYSIDE* side = nullptr;
};

TEST_F(ArenaRangedOrder, TheSidesOrderPicksTheTarget)
{
    MRVUNIT& archer = Place("archer", "empire", 44, 30, 2, 6);
    MRVUNIT& strong = Place("strong", "raiders", 46, 40, 9, 1);
    MRVUNIT& hurt = Place("hurt", "raiders", 48, 40, 1, 5);
    hurt.hp = 12;
    struct Case
    {
        int32_t order;
        uint32_t used;
        const MRVUNIT* target;
    };
    const std::vector<Case> cases{
        {8, 8, &hurt},             // the lowest hit-point percentage
        {0x10, 0x10, &strong},     // the highest
        {0x20, 0x20, &strong},     // the most damage
        {0x40, 0x40, &hurt},       // the longest attack range
        {0, 0, &strong},           // the first of the list
        {0x8 | 0x2, 8, &hurt},     // a filter bit does not pass
        {0x10 | 0x80, 0x10, &strong},
    };
    for (const Case& c : cases)
    {
        side->arenaStrategyTarget = c.order;
        EXPECT_EQ(PreferredTargetOrder(scene(), archer), c.used) << c.order;
        SeedForTheSideOrder();
        EXPECT_EQ(ChooseRangedTargetHex(archer), c.target->hex) << c.order;
    }
    // A unit of a side the scenes do not know keeps the lowest percentage.
    MRVUNIT& stray = Place("stray", "nobody", 10, 30, 2, 6);
    EXPECT_EQ(PreferredTargetOrder(scene(), stray), 8u);
}

} // namespace
