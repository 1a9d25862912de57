// The map objects of a large mission: creating 400 of them from the cells
// of a 128 x 128 map, and their turn step (owners from the land, income).
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr uint32_t kObjectMapSide = 128;
constexpr int32_t kPlacedObjects = 400;

// A core with its world map of 128 x 128 cells over the six races' lands and
// 400 placed objects of five profiles (one of them plain item piles).
struct ObjectBenchWorld
{
    ObjectRegistry ids;
    // Set before core is constructed and restored after it is destroyed, so the registry is in
    // place for core's whole life.
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVMapObjectDatabase profiles;
    gmMRVItemDatabase items;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};

    ObjectBenchWorld()
    {
        core.mapObjectDatabase = &profiles;
        core.itemDatabase = &items;
        auto* potion = new MRVITEM();
        potion->id = "potion";
        items.AddItem(potion);
        // Each text is one profile, and its id must equal a name in the object type list below.
        // The chest gives no action_class.
        const char* const texts[] = {
            "id chest\nonce\n",
            "id mana\naction_class resource\n",
            "id shop\naction_class shop\n",
            "id spring\naction_class resp\n{\n respawn 3\n}\n",
        };
        for (const char* text : texts)
        {
            // Each text gets its own parser, with the keywords and line mode set before
            // ReadStatements runs.
            ZP_PARSER parser;
            gmMRVMapObjectDatabase::RegisterKeywords(parser);
            parser.SetText(text, -1);
            parser.SetLineMode(true);
            profiles.ReadStatements(parser);
        }
        map->SetSize(kObjectMapSide, kObjectMapSide);
        // The order fixes the type indices 0 to 4 that the cells use. The last type has an empty
        // profile and stands for the plain item piles.
        for (const char* profile : {"chest", "mana", "shop", "spring", ""})
        {
            ZPHexObjectType& type = map->config.objectTypes.AddNew();
            type.name = profile;
            type.profile = profile;
        }
        const uint32_t cells = kObjectMapSide * kObjectMapSide;
        // Rows are painted in turn with sets 0 to 5: cell 1000 is in row 7 and gets set 1.
        for (uint32_t cell = 0; cell < cells; ++cell)
            map->cells[cell].paintSet = int32_t(cell / kObjectMapSide % 6);
        // The last object lands on cell 16359, just below the map's 16384, so the modulo does not
        // wrap yet. Object 10 takes cell 410, in row 3. Each of the five types gets 80 objects.
        for (int32_t i = 0; i < kPlacedObjects; ++i)
        {
            // An odd stride reaches 400 distinct cells of the 16384.
            ZPHexCell& cell = map->cells[uint32_t(i) * 41u % cells];
            cell.objectType = i % 5;
            // The name must match the id of the item added to the database above.
            cell.container.AddNew() = ZPHexContainerItem{CString("potion"), 2};
        }
        // The scene borrows the map, which this struct owns.
        core.worldScene.hexmap = map.get();
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    ~ObjectBenchWorld()
    {
        // The scene is cleared while its map and items still exist. The pointer is then dropped
        // because map, declared after core, is destroyed before it.
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        items.Clear();
    }
};

void BM_InitMapObjects400On128(benchmark::State& state)
{
    ObjectBenchWorld world;
    for (auto _ : state)
    {
        // Every iteration runs on the same world, whose objects exist from the second pass on. The
        // objects counter reports the final number, so a value other than 400 shows that the
        // passes did not leave one object per placed cell.
        world.core.worldScene.InitMapObjects();
        benchmark::DoNotOptimize(world.core.worldScene.MapObjects.GetCount());
    }
    state.counters["objects"] = double(world.core.worldScene.MapObjects.GetCount());
    state.SetItemsProcessed(state.iterations() * kPlacedObjects);
}
BENCHMARK(BM_InitMapObjects400On128)->Unit(benchmark::kMillisecond);

void BM_UpdateMapObjectsTurn400On128(benchmark::State& state)
{
    ObjectBenchWorld world;
    // Created once, outside the timed loop, so that only the turn step is measured.
    world.core.worldScene.InitMapObjects();
    int32_t turn = 0;
    for (auto _ : state)
    {
        // The number rises before each step, starting at 1, so no turn is played twice. The world
        // is not reset, and each step continues from the state the last one left.
        world.core.turnNumber = ++turn;
        world.core.worldScene.UpdateMapObjectsTurn(false);
        benchmark::DoNotOptimize(world.core.worldScene.Sides.Get(1)->turnCounters[0]);
    }
    state.counters["objects"] = double(world.core.worldScene.MapObjects.GetCount());
    // Counts objects rather than turns, so the rate is per object and compares with the creation
    // benchmark.
    state.SetItemsProcessed(state.iterations() * kPlacedObjects);
}
BENCHMARK(BM_UpdateMapObjectsTurn400On128)->Unit(benchmark::kMicrosecond);

} // namespace
