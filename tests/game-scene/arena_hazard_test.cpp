// The arena's hazard cells: the banners' effect zones whose effect would take
// hit points from a unit, resistances applied.
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ArenaHazards : public ::testing::Test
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
        // One profile per file.
        folder.Write("burn.effect", "effect Burn { damage 10 element fire }\n");
        folder.Write("singe.effect", "effect Singe { damage 1 element fire }\n");
        folder.Write("rot.effect", "effect Rot { curse 3 element death }\n");
        folder.Write("wither.effect", "effect Wither { damage_per 5 element death }\n");
        folder.Write("soothe.effect", "effect Soothe { heal 5 }\n");
        folder.Write("bloom.effect", "effect Bloom { heal 2 damage 3 element fire }\n");
        folder.Write("mend.effect", "effect Mend { heal_per 25 }\n");
        effects.ReadProfiles(folder.Path().c_str());
        ASSERT_EQ(effects.GetProfileCount(), 7u);
        scene().PlayerBanner = std::make_unique<ArenaBanner>();
        scene().EnemyBanner = std::make_unique<ArenaBanner>();
    }
    void TearDown() override
    {
        scene().PlayerBanner.reset();
        scene().EnemyBanner.reset();
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    static void Lay(ArenaBanner& banner, int32_t hex, const char* effect)
    {
        BannerFieldEffect record;
        record.hex = hex;
        record.effect = effect;
        banner.fieldEffects.Add(record);
    }
    // A unit of 40 hit points with the fire and death resistances given.
    MRVUNIT& Unit(const char* name, int32_t fire, int32_t death)
    {
        MRVUNITDESC& desc = world.AddDesc(name, 40);
        desc.stats.stats[MRV_STAT_RES_FIRE] = fire;
        desc.stats.stats[MRV_STAT_RES_DEATH] = death;
        // The arena lists (and at the end deletes) the units it is given.
        const int32_t hex = 60 + int32_t(placed++);
        MRVUNIT& unit = world.Make(name, name, "empire", hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, "empire", hex, false));
        return unit;
    }
    static std::vector<uint32_t> Cells(const CDynamicArray<uint32_t>& list)
    {
        return std::vector<uint32_t>(list.begin(), list.end());
    }

    SceneWorld world;
    TempDir folder;
    std::unique_ptr<ZPHexmap> map;
    uint32_t placed = 0;
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
};

TEST_F(ArenaHazards, ZoneCellsThatWouldHurtTheUnit)
{
    Lay(*scene().PlayerBanner, 12, "Burn");
    Lay(*scene().PlayerBanner, 13, "Singe");
    Lay(*scene().PlayerBanner, 14, "Soothe");
    Lay(*scene().PlayerBanner, 99, "Burn"); // outside the arena
    Lay(*scene().EnemyBanner, 30, "Rot");
    Lay(*scene().EnemyBanner, 31, "Wither");
    Lay(*scene().EnemyBanner, 12, "Rot"); // a second zone on a cell: listed once
    Lay(*scene().EnemyBanner, 32, "Unknown");
    struct Case
    {
        const char* name;
        int32_t fire, death;
        std::vector<uint32_t> cells;
    };
    // Resistances stop at 75 %; a loss below one point does not count.
    const std::vector<Case> cases{
        {"plain", 0, 0, {12, 13, 30, 31}},
        // Singe's 1 less 50 % is 0 points; Burn's 10 less 50 % still hurts.
        {"half fire", 50, 0, {12, 30, 31}},
        // Rot's 3 and Wither's 5 % of 40 (2) less 50 % are 1 point each.
        {"half death", 0, 50, {12, 13, 30, 31}},
        // Less 75 % both are 0; Burn's cell stays, Rot on it no longer counts.
        {"death ward", 0, 75, {12, 13}},
        {"both wards", 75, 75, {12}},
    };
    for (const Case& c : cases)
    {
        MRVUNIT& unit = Unit(c.name, c.fire, c.death);
        CDynamicArray<uint32_t> cells;
        scene().GetHazardCells(&unit, cells);
        EXPECT_EQ(Cells(cells), c.cells) << c.name;
    }
    // Without a unit every zone cell inside the arena counts.
    CDynamicArray<uint32_t> all;
    scene().GetHazardCells(nullptr, all);
    EXPECT_EQ(Cells(all), (std::vector<uint32_t>{12, 13, 14, 30, 31, 32}));
}

TEST_F(ArenaHazards, NoBannersOrNoMapNoHazards)
{
    MRVUNIT& unit = Unit("plain", 0, 0);
    CDynamicArray<uint32_t> cells;
    scene().PlayerBanner.reset();
    scene().EnemyBanner.reset();
    scene().GetHazardCells(&unit, cells);
    EXPECT_TRUE(cells.IsEmpty());
    scene().PlayerBanner = std::make_unique<ArenaBanner>();
    Lay(*scene().PlayerBanner, 5, "Burn");
    scene().hexmap = nullptr;
    scene().GetHazardCells(&unit, cells);
    EXPECT_TRUE(cells.IsEmpty());
    scene().hexmap = map.get();
    scene().GetHazardCells(&unit, cells);
    EXPECT_EQ(Cells(cells), std::vector<uint32_t>{5});
}

TEST_F(ArenaHazards, BannerEffectHexesListTheHealingFieldsForAUnit)
{
    Lay(*scene().PlayerBanner, 12, "Burn");
    Lay(*scene().PlayerBanner, 14, "Soothe");
    Lay(*scene().PlayerBanner, 15, "Bloom");
    Lay(*scene().EnemyBanner, 20, "Mend");
    Lay(*scene().EnemyBanner, 21, "Unknown");
    Lay(*scene().EnemyBanner, 14, "Soothe");
    struct Case
    {
        const char* name;
        int32_t fire;
        std::vector<uint32_t> cells;
    };
    // Bloom heals 2 and burns 3: a net loss, unless the fire is warded off.
    // Mend heals 25 % of 40. Both banners' fields, the player's first.
    const std::vector<Case> cases{
        {"bare", 0, {14, 20, 14}},
        {"fire ward", 75, {14, 15, 20, 14}},
    };
    for (const Case& c : cases)
    {
        MRVUNIT& unit = Unit(c.name, c.fire, 0);
        CDynamicArray<uint32_t> cells;
        cells.Add(77);
        scene().GetBannerEffectHexes(&unit, cells);
        EXPECT_EQ(Cells(cells), c.cells) << c.name;
    }
    // Without a unit every field whose effect exists.
    CDynamicArray<uint32_t> all;
    scene().GetBannerEffectHexes(nullptr, all);
    EXPECT_EQ(Cells(all), (std::vector<uint32_t>{12, 14, 15, 20, 14}));
    scene().PlayerBanner.reset();
    scene().GetBannerEffectHexes(nullptr, all);
    EXPECT_EQ(Cells(all), (std::vector<uint32_t>{20, 14}));
}

} // namespace
