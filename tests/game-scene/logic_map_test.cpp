// The logic map: land sources among older land, ties between races, aging,
// the radius limits by level, terraforming, the land a race sees and the
// "logic_map" save block.
#include "game/scene/gmMRVLogicMap.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "scene_test_support.h"
#include "script/zp_compiler.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Indices into the logic map's layers array. The order matters as well as the names: when two
// layers are equally strong on a hex, the lower index owns it. Dwarves and undead follow as the
// fifth and sixth layers.
enum : uint32_t
{
    kNeutral = 0,
    kEmpire = 1,
    kElves = 2,
    kLegions = 3,
};

// A world-map scene on a 10 by 10 hexmap, so hexes run from 0 to 99. The compiler and kernel let
// land settings be created as script variables, and the trace records the script events the core
// fires. Members are declared in order of dependence: the kernel takes the compiler's address, and
// useKernel the kernel's.
struct LandWorld : SceneWorld
{
    LandWorld()
    {
        // The radius limits by level are kept in static tables that outlive a scene. Without this,
        // values read during an earlier test would still apply here; the destructor forgets them
        // again for the tests that follow.
        GMMRV_LOGIC_MAP::ForgetLandRadiusTables();
        core.AttachListener(&trace);
        map.SetSize(10, 10);
        for (ZPHexCell& cell : map.cells)
            cell.explored = 1;
        scene().hexmap = &map;
        scene().InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    ~LandWorld()
    {
        // The scene is cleared while its hexmap is still attached. The map pointer and the
        // listener must then be dropped, because the core belongs to the base class and outlives
        // both the map and the trace.
        scene().Clear();
        scene().hexmap = nullptr;
        core.AttachListener(nullptr);
        GMMRV_LOGIC_MAP::ForgetLandRadiusTables();
    }
    GMMRV_ARENA_SCENE& scene() { return core.worldScene; }
    GMMRV_LOGIC_MAP& land() { return scene().LogicMap; }
    // Land strength per hex, where a smaller number is stronger: 0 is the strongest and 255 means
    // no land. Writing through this reference does not change the owners until PaintLand,
    // Recompute or a turn works them out again.
    CDynamicArray<uint8_t>& strength(uint32_t layer) { return land().layers[layer]->strength; }
    void Fill(uint32_t layer, uint8_t value)
    {
        for (uint8_t& s : strength(layer))
            s = value;
    }
    // Call this before the first radius lookup, since the level tables do not pick up later
    // changes.
    void SetSetting(const char* name, int32_t value)
    {
        kernel.CreateScriptVariable(name, "int", 1, 0);
        kernel.SetIntVar(name, value);
    }
    // Hex distances from the hex on the map's graph as land spreads.
    std::vector<uint32_t> DistancesFrom(uint32_t hex, uint32_t radius)
    {
        // HEX_NO_CELL names no destination, so the fill covers everything within the radius. Cells
        // it does not reach keep HEX_UNREACHED in the returned vector, which is indexed by hex.
        map.graph.FloodFill(hex, HEX_NO_CELL, radius, 0x2030);
        std::vector<uint32_t> out(map.GetCellCount(), HEX_UNREACHED);
        for (uint32_t cell : map.graph.reached)
            out[cell] = map.graph.GetDistance(cell);
        return out;
    }
    // Makes a unit that can be a land source. The level picks its maximum radius. The name serves
    // for both the description and the unit, so the callers give different names within one world.
    MRVUNIT& Guard(const char* name, const char* side, int32_t hex, int32_t level)
    {
        MRVUNITDESC& desc = AddDesc(name);
        desc.level = level;
        desc.landguardian = 1;
        MRVUNIT& unit = Make(name, name, side, hex);
        scene().AddUnit(unit.id);
        return unit;
    }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    CoreTrace trace;
    ZPHexmap map;
};

// Elves hold the whole map at 1. The guard's land is as strong as its distance, 0 to 3, and elven
// land inside that radius drops to 2. Empire therefore wins at distances 0 and 1, ties at 2 and
// loses at 3, where elves keep the hex with 2 against 3.
TEST(LogicMap, ANewSourceWeakensOlderLandAndWinsWhereItIsCloser)
{
    LandWorld world;
    world.Fill(kElves, 1);
    MRVUNIT& guard = world.Guard("empire_guard", "empire", 55, 2);
    ASSERT_TRUE(world.land().AddLandSource(guard.id));
    EXPECT_EQ(world.land().GetLandRadius(guard.id), 3) << "GuardStartLandRadius is unset";
    const std::vector<uint32_t> distance = world.DistancesFrom(55, 3);
    // Makes sure the tie at distance 2 really occurred, so the rule for equal strengths was
    // exercised.
    bool sawTie = false;
    for (uint32_t hex = 0; hex < 100; ++hex)
    {
        const uint32_t d = distance[hex];
        if (d == HEX_UNREACHED)
        {
            EXPECT_EQ(world.strength(kElves)[hex], 1) << hex;
            EXPECT_STREQ(world.land().GetHexOwner(int32_t(hex)), "elves") << hex;
            continue;
        }
        EXPECT_EQ(world.strength(kElves)[hex], 2) << "older land weakens by one, hex " << hex;
        EXPECT_EQ(world.strength(kEmpire)[hex], d) << hex;
        // At distance 2 both stand at 2: the earlier layer (empire) keeps it.
        sawTie |= d == 2;
        EXPECT_STREQ(world.land().GetHexOwner(int32_t(hex)), d <= 2 ? "empire" : "elves") << hex << " at " << d;
    }
    EXPECT_TRUE(sawTie);
    // The map's land paint follows the owners.
    EXPECT_EQ(world.map.GetCell(55).paintSet, GMMRV_LOGIC_MAP::FindLandKindByName("empire"));
    EXPECT_EQ(world.map.GetCell(0).paintSet, GMMRV_LOGIC_MAP::FindLandKindByName("elves"));
}

// In the row 4, 3, 3 elves and legions tie below empire's 4, so elves win as the earlier layer. In
// 255, 254, 254 the weakest possible land still beats none. One hex serves all rows because
// PaintLand decides from the current strengths.
TEST(LogicMap, OwnersTakeTheStrongestLayerAndTiesTheEarlierOne)
{
    struct Case
    {
        uint8_t empire, elves, legions;
        const char* owner;
    };
    const Case cases[] = {
        {3, 3, 3, "empire"}, {4, 3, 3, "elves"},   {4, 4, 3, "legions"},
        {0, 0, 255, "empire"}, {255, 254, 254, "elves"}, {255, 255, 0, "legions"},
    };
    LandWorld world;
    for (const Case& c : cases)
    {
        world.strength(kEmpire)[7] = c.empire;
        world.strength(kElves)[7] = c.elves;
        world.strength(kLegions)[7] = c.legions;
        world.land().PaintLand();
        EXPECT_STREQ(world.land().GetHexOwner(7), c.owner) << int(c.empire) << " " << int(c.elves) << " "
                                                           << int(c.legions);
    }
}

// Aging adds one and stops at 255. On hex 3 empire goes from 254 to 255 and loses its land, while
// elves go from 253 to 254 and take the hex. Wrapping past 255 would give 0, turning lost land
// into the strongest.
TEST(LogicMap, LandAgesEachTurnAndStrength255IsNoLand)
{
    LandWorld world;
    world.strength(kEmpire)[3] = 254;
    world.strength(kElves)[3] = 253;
    world.strength(kEmpire)[4] = 253;
    world.strength(kElves)[4] = 255;
    world.strength(kLegions)[5] = 254;
    world.land().UpdateTurn();
    EXPECT_EQ(world.strength(kEmpire)[3], 255);
    EXPECT_EQ(world.strength(kElves)[3], 254);
    EXPECT_STREQ(world.land().GetHexOwner(3), "elves");
    EXPECT_EQ(world.strength(kEmpire)[4], 254);
    EXPECT_EQ(world.strength(kElves)[4], 255) << "255 stays 255";
    EXPECT_STREQ(world.land().GetHexOwner(4), "empire");
    EXPECT_EQ(world.strength(kLegions)[5], 255);
    EXPECT_EQ(world.land().best[5], 255) << "no race has land on the hex any more";
    // Any land at all now takes the hex.
    world.strength(kElves)[5] = 254;
    world.land().PaintLand();
    EXPECT_STREQ(world.land().GetHexOwner(5), "elves");
}

TEST(LogicMap, TheTurnGrowsSourcesUpToTheirLevelsMaximumAndDropsStoppedOnes)
{
    LandWorld world;
    MRVUNIT& low = world.Guard("guard_level0", "empire", 11, 0);
    MRVUNIT& high = world.Guard("guard_level1", "legions", 88, 1);
    ASSERT_TRUE(world.land().AddLandSource(low.id));
    ASSERT_TRUE(world.land().AddLandSource(high.id));
    // One below the level 1 limit of 16, so the first turn reaches the limit and the second shows
    // that the radius stays there.
    ASSERT_TRUE(world.land().SetLandRadius(high.id, 15));
    world.land().UpdateTurn();
    EXPECT_EQ(world.land().GetLandRadius(low.id), 0) << "level 0 guards hold no land of their own";
    EXPECT_EQ(world.land().GetLandRadius(high.id), 16);
    world.land().UpdateTurn();
    EXPECT_EQ(world.land().GetLandRadius(high.id), 16) << "GuardMaxLandRadius1 is 16 when unset";

    // A source whose unit is gone stops and is deleted at the next turn.
    world.scene().Units.RemoveAt(uint32_t(world.scene().Units.Find(low.id)));
    delete &low;
    world.land().UpdateTurn();
    ASSERT_EQ(world.land().sources.size(), 1u);
    EXPECT_TRUE(world.land().sources[0].id == high.id);
}

// The same level 3 town is tried as a capital, as an ordinary town and locked. The maximum is
// applied anew each turn, so losing capital status cuts the radius from 32 to 24 instead of merely
// stopping its growth.
TEST(LogicMap, ACapitalUsesTheLevelZeroTownMaximumWhateverItsLevel)
{
    LandWorld world;
    gmMRVMapObjectDatabase profiles;
    world.core.mapObjectDatabase = &profiles;
    const MRVMAPOBJECTPROFILE profile{};
    auto* town = dynamic_cast<MRVTOWN*>(world.scene().CreateMapObject("town"));
    ASSERT_NE(town, nullptr);
    town->SetHex(44);
    town->owner = "empire";
    town->profile = &profile;
    town->level = 3;
    town->capital = true;
    ASSERT_TRUE(world.land().AddLandSource(town->ownId));
    ASSERT_TRUE(world.land().SetLandRadius(town->ownId, 30));
    // Starting from 30, four turns leave room both to reach 32 and to run against it.
    for (int turn = 0; turn < 4; ++turn)
        world.land().UpdateTurn();
    EXPECT_EQ(world.land().GetLandRadius(town->ownId), 32) << "TownMaxLandRadius0 is 32 when unset";

    town->capital = false;
    world.land().UpdateTurn();
    EXPECT_EQ(world.land().GetLandRadius(town->ownId), 24) << "a level 3 town stops at 24";
    town->locked = true;
    // Far below the limit of 24, so growth would show if the lock were ignored.
    ASSERT_TRUE(world.land().SetLandRadius(town->ownId, 1));
    world.land().UpdateTurn();
    EXPECT_EQ(world.land().GetLandRadius(town->ownId), 1) << "a locked town does not grow";
    // The database is a local declared after the world and is destroyed first, so the core must
    // let go of it here.
    world.core.mapObjectDatabase = nullptr;
}

// For guards, level 2 is set to 10 and level 3, which has no setting, repeats it. The negative
// setting at level 4 counts as 0, and levels 15 and 40 carry that on. A level below zero gives 0
// even for towns, whose level 0 is set to 7.
TEST(LogicMap, LevelTablesAreReadOnceAndMissingLevelsKeepTheLevelBefore)
{
    LandWorld world;
    world.SetSetting("GuardMaxLandRadius2", 10);
    world.SetSetting("GuardMaxLandRadius4", -5);
    world.SetSetting("TownMaxLandRadius0", 7);
    struct Case
    {
        int32_t level, guard, town;
    };
    const Case cases[] = {
        {-1, 0, 0}, {0, 0, 7}, {1, 16, 7}, {2, 10, 7}, {3, 10, 7}, {4, 0, 7}, {15, 0, 7}, {40, 0, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GMMRV_LOGIC_MAP::GuardMaxLandRadius(c.level), c.guard) << c.level;
        EXPECT_EQ(GMMRV_LOGIC_MAP::TownMaxLandRadius(c.level), c.town) << c.level;
    }
    world.SetSetting("GuardMaxLandRadius2", 20);
    EXPECT_EQ(GMMRV_LOGIC_MAP::GuardMaxLandRadius(2), 10) << "the table is read once";
}

// Both words lead to the legions layer, and the capital letter in "Legions" shows that the lookup
// ignores case. A demon guard's hex therefore reports "legions" as its owner, not the side the
// unit was made with.
TEST(LogicMap, DemonsAndLegionsNameOneLayer)
{
    LandWorld world;
    EXPECT_EQ(world.land().GetRaceLayer("demons"), world.land().GetRaceLayer("Legions"));
    EXPECT_EQ(world.land().GetRaceLayer("orcs"), nullptr);
    EXPECT_EQ(world.land().layers.size(), 6u);
    MRVUNIT& guard = world.Guard("demon_guard", "demons", 50, 2);
    ASSERT_TRUE(world.land().AddLandSource(guard.id));
    EXPECT_STREQ(world.land().GetHexOwner(50), "legions");
}

// SetTerraform returns true when it changed some cell's paint. An unknown race, a hex outside 0 to
// 99 or an area already painted that way gives false.
TEST(LogicMap, TerraformPaintsTheRacesLandKindAroundTheHex)
{
    LandWorld world;
    const int32_t elves = GMMRV_LOGIC_MAP::FindLandKindByName("elves");
    EXPECT_TRUE(world.land().SetTerraform("elves", 55, 1));
    CDynamicArray<uint32_t> around;
    world.map.CollectCellsInRadius(around, 55, 1);
    // More than the centre must be collected, or the comparison below would say nothing about the
    // radius.
    ASSERT_GT(around.GetCount(), 1u);
    for (uint32_t hex = 0; hex < 100; ++hex)
        EXPECT_EQ(world.map.GetCell(hex).paintSet, around.Find(hex) >= 0 ? elves : 0) << hex;
    EXPECT_FALSE(world.land().SetTerraform("elves", 55, 1)) << "nothing changed";
    EXPECT_TRUE(world.land().SetTerraform("demons", 55, 0));
    EXPECT_EQ(world.map.GetCell(55).paintSet, GMMRV_LOGIC_MAP::FindLandKindByName("legions"));
    EXPECT_FALSE(world.land().SetTerraform("orcs", 55, 1));
    EXPECT_FALSE(world.land().SetTerraform("elves", 100, 1)) << "outside the map";
    EXPECT_FALSE(world.land().SetTerraform("elves", -1, 1));
}

// Sight uses the level 1 maximum of 16, not the smaller radius at which the source starts. Each
// hex has one byte in the result, nonzero where it is seen.
TEST(LogicMap, TheLandARaceSeesIsItsFullRadiusWithoutWater)
{
    LandWorld world;
    MRVUNIT& guard = world.Guard("elf_guard", "elves", 0, 1);
    ASSERT_TRUE(world.land().AddLandSource(guard.id));
    world.map.graph.AddCellFlags(1, HEXNODE_WATER);
    CDynamicArray<uint8_t> bits;
    world.land().UpdateVisibility("elves", bits);
    ASSERT_EQ(bits.GetCount(), 100u);
    // Measured after hex 1 became water, so the expected distances come from the same graph that
    // UpdateVisibility used.
    const std::vector<uint32_t> distance = world.DistancesFrom(0, 16);
    for (uint32_t hex = 0; hex < 100; ++hex)
        EXPECT_EQ(bits[hex] != 0, hex != 1 && distance[hex] != HEX_UNREACHED) << hex;
    // The same array is passed again with the elves' result still in it. Empire has no source, so
    // all zeros show that old contents are cleared.
    world.land().UpdateVisibility("empire", bits);
    for (uint8_t bit : bits)
        EXPECT_EQ(bit, 0);
}

// Elves stand at 0 everywhere and empire at 0 on hexes 0 to 29. Those 30 ties go to empire as the
// earlier layer, leaving 70 for elves. Events come in layer order, and races without land report
// 0.
TEST(LogicMap, RecomputeFiresEachRacesShareOfTheMap)
{
    LandWorld world;
    world.Fill(kElves, 0);
    for (uint32_t hex = 0; hex < 30; ++hex)
        world.strength(kEmpire)[hex] = 0;
    world.land().Recompute();
    std::vector<std::string> events;
    for (const ScriptEventRecord& e : world.trace.GetScriptEvents())
        events.push_back(std::string(e.eventName.GetText()) + " " + e.first.GetText() + " " + std::to_string(e.value));
    const std::vector<std::string> expected = {"Land Number neutral 0", "Land Number empire 30",
                                               "Land Number elves 70",  "Land Number legions 0",
                                               "Land Number dwarves 0", "Land Number undead 0"};
    EXPECT_EQ(events, expected);
}

// Builds one layer record as the save format has it: race, "@", a four-byte length with the low
// byte first, the raw strengths and a line end. For 100 bytes the length is 64 00 00 00 in hex.
std::string Block(const char* race, const std::string& bytes)
{
    std::string text = std::string("layer ") + race + " @ ";
    const uint32_t n = uint32_t(bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        text += char((n >> shift) & 0xFF);
    return text + bytes + "\r\n";
}

// The size is passed explicitly because the block holds zero bytes, at least in its lengths, which
// would end a plain C string early. Read expects the block's name to be consumed already.
bool ReadBlock(GMMRV_LOGIC_MAP& land, const std::string& text)
{
    ZP_PARSER parser(true);
    parser.SetText(text.c_str(), int32_t(text.size()));
    parser.GetToken();  // "logic_map"
    return land.Read(parser);
}

TEST(LogicMap, TheSaveBlockReadsBackWhatWasWritten)
{
    LandWorld world;
    for (uint32_t hex = 0; hex < 100; ++hex)
    {
        world.strength(kEmpire)[hex] = uint8_t(hex);
        world.strength(kLegions)[hex] = uint8_t(255 - hex);
    }
    // A closing brace and a line break inside the raw bytes would end the block early if the
    // reader looked for tokens there instead of counting by the length.
    world.strength(kElves)[9] = '}';
    world.strength(kElves)[10] = '\n';
    std::string saved;
    world.land().Write(saved);
    EXPECT_EQ(saved.rfind("logic_map { \r\nlayer neutral @ ", 0), 0u) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 4), " }\r\n");
    std::vector<std::vector<uint8_t>> before;
    for (const auto& layer : world.land().layers)
        before.emplace_back(layer->strength.begin(), layer->strength.end());
    // Overwrites every layer, so one the reader failed to restore would show up as 77.
    for (uint32_t layer = 0; layer < 6; ++layer)
        world.Fill(layer, 77);
    LogCapture log;
    ASSERT_TRUE(ReadBlock(world.land(), saved));
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::vector<uint8_t>(world.land().layers[i]->strength.begin(), world.land().layers[i]->strength.end()),
                  before[i])
            << i;
}

// A record must name a known race and carry exactly one byte per cell. The 99 and 4000 byte
// records state their true lengths, so they are refused for not matching the map's 100 cells. A
// refused record leaves the layer's strengths at 9.
TEST(LogicMap, TheSaveBlockRefusesLayersThatDoNotFit)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const std::string full(100, '\x05');
    const Case cases[] = {
        {"unknown race", "logic_map { " + Block("orcs", full) + " }"},
        {"too short", "logic_map { " + Block("empire", std::string(99, '\x05')) + " }"},
        {"too long", "logic_map { " + Block("empire", std::string(4000, '\x05')) + " }"},
        {"no block", "logic_map { layer empire 5 }"},
        {"name missing", "logic_map { layer }"},
    };
    for (const Case& c : cases)
    {
        LandWorld world;
        world.Fill(kEmpire, 9);
        LogCapture log;
        ReadBlock(world.land(), c.text);
        EXPECT_TRUE(log.Contains("ERROR: gmMRVLogicMap, ")) << c.what << "\n" << log.Text();
        for (uint8_t s : world.strength(kEmpire))
            ASSERT_EQ(s, 9) << c.what;
    }
    // A good layer after a refused one is still read.
    LandWorld world;
    LogCapture log;
    // The reader must skip exactly the refused record's 100 bytes to find the next one. The second
    // record is named "demons" and so lands in the legions layer.
    ReadBlock(world.land(), "logic_map { " + Block("orcs", full) + Block("demons", full) + " }");
    EXPECT_EQ(world.strength(kLegions)[42], 5);
}

} // namespace
