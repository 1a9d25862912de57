// Arena field generation: the same stream gives the same field, the ratio
// setting, the pass counts, keep-out chances, footprints, the key cells'
// connections, power nodes and their bonus, zones and the layout list.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_random.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Per object type, the cells along the row its markers lie on (offsets of
// the object's cell); types not listed have no markers.
class TypeMarkers : public HexMarkerSource
{
public:
    // Keyed by object type index. Offset 0 is the object's own cell, so {0, 1} describes an object
    // that also covers the cell with the next index.
    std::map<int32_t, std::vector<int32_t>> offsets;
    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override
    {
        auto it = offsets.find(map.GetCell(cell).objectType);
        if (it == offsets.end())
            return;
        for (int32_t dx : it->second)
        {
            HexMarker& m = out.AddNew();
            Vector3 centre;
            // Widened to 64 bits so that a negative offset near cell 0 gives a negative number
            // instead of wrapping. A marker that misses the grid is still added, at a far-off
            // position. Offsets follow the cell index, not the row: in a map 16 wide, cell 15 plus
            // 1 is cell 16, the start of the next row.
            const int64_t at = int64_t(cell) + dx;
            if (at >= 0 && map.GetCellCenter(uint32_t(at), centre))
                m.position = centre;
            else
                m.position = Vector3(-1000.0f, 0.0f, -1000.0f);
        }
    }
};

// Entries with arenazone_ratio feed the random-object pass, those with arenazone_ratio_pn the
// power-node pass. Zone "z" spans a whole 16 x 11 map. Zone "w" is named by two objects but has no
// arenazone line here, so a test that needs it brings its own text. The last lines give two power
// nodes per field and a bonus share of 50 percent, numbers the tests below count on.
constexpr const char* kConfig =
    "hexmap_object \"stone\" { arenazone_ref \"z\" arenazone_ratio 3 }\n"
    "hexmap_object \"log\" { arenazone_ref \"w\" arenazone_ratio 3 }\n"
    "hexmap_object \"node\" { profile \"sn_melee\" battle_param \"sn\" arenazone_ref \"z\" arenazone_ratio_pn 1 }\n"
    "hexmap_object \"grove\" { profile \"power_elves\" battle_param \"SN\" arenazone_ref \"z\" arenazone_ratio_pn 2 }\n"
    "hexmap_object \"bigrock\" { battle_param \"sn\" arenazone_ref \"w\" arenazone_ratio_pn 1 }\n"
    "arenazone \"z\" 0, 15, 0, 10\n"
    "arenazonegroupratio 3, 100\n"
    "arenazonegroupratio_pn 1, 100\n"
    "arena_terraintype_powernode \"elves\", \"power_elves\"\n"
    "arena_powernode_bonus_limit 50\n"
    "arena_maxpowernodelimitratio 2, 100\n";

// The two test settings are read by name only; they are made once here.
int32_t g_testMaxPowerNodes = 0;
CString g_testNamePowerNode;

void RegisterTestSettings()
{
    // SetUp calls this before every test while the table lives on between them, so a setting is
    // registered only when the lookup finds none. The table is given the addresses of the two
    // variables, which is why they are globals and not fixture members.
    ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    if (FindGlobalVariable(table, "ArenaTestMaxPowerNodes") < 0)
        RegisterGlobalVariable(table, "ArenaTestMaxPowerNodes", GLOBAL_CODE_INT_REF, &g_testMaxPowerNodes, 1, 1, 0);
    if (FindGlobalVariable(table, "ArenaTestNamePowerNode") < 0)
        RegisterGlobalVariable(table, "ArenaTestNamePowerNode", GLOBAL_CODE_STRING_REF, &g_testNamePowerNode, 1, 1, 0);
}

// Callers use the result without a null check, so the name has to be in the table already.
// ArenaRandomObjectRatioPerHex is not registered in RegisterTestSettings and must come from the
// table itself.
ZP_SCRIPT_VALUE* Setting(const char* name)
{
    return GetGlobalVariable(GetScriptGlobals(), name);
}

// Builds maps from config text and runs the generator on them with a seeded stream. The settings
// it touches are global, so they are put to the same values before and after each test; otherwise
// one test's ratio or node count would change the next one's field.
class HexArenaFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestSettings();
        Setting("ArenaRandomObjectRatioPerHex")->SetInt(10);
        // Zero leaves the power-node count to the config. The tests use a positive value to force
        // a count and -1 to have no power nodes.
        Setting("ArenaTestMaxPowerNodes")->SetInt(0);
        Setting("ArenaTestNamePowerNode")->SetFromText("");
    }
    void TearDown() override
    {
        Setting("ArenaRandomObjectRatioPerHex")->SetInt(10);
        Setting("ArenaTestMaxPowerNodes")->SetInt(0);
        Setting("ArenaTestNamePowerNode")->SetFromText("");
    }

    // Reads the config before anything looks up a type, then sizes the grid and rebuilds the cell
    // links last. The file name is more than a label: the generator takes the race word from it,
    // which selects the bonus power node.
    std::unique_ptr<ZPHexmap> MakeMap(const std::string& config, uint32_t w, uint32_t h, const char* name)
    {
        std::unique_ptr<ZPHexmap> map(new ZPHexmap());
        ReadHexmapIni(map->config, config.c_str(), int32_t(config.size()), "hexmap.ini");
        map->hexSize = 1.0f;
        map->SetSize(w, h);
        // The map gets a plain pointer to the fixture's source, so a test may still add offsets
        // after the map is built, and the map must not outlive the fixture.
        map->markers = &markers;
        map->arenaFileName = CString(name);
        map->RebuildCellLinks();
        return map;
    }

    struct Field
    {
        std::vector<HexArenaPlacement> placed;
        HexArenaReport report;
        // How many numbers the generator took from the stream. Two runs can place the same objects
        // and still leave the stream at different points.
        uint32_t draws = 0;
    };

    // Runs the generator with a new stream synced to the seed, so that the result depends only on
    // the map, the settings and the arguments. The map itself is changed too, so comparing two
    // runs takes two maps. A paint of -1 keeps the cells' own paint sets, while 0 or more, such as
    // the default 3, is given to the whole field.
    Field Generate(ZPHexmap& map, uint32_t seed, const std::vector<uint32_t>& key = {},
                   const std::vector<uint32_t>& kept = {}, int32_t paint = 3)
    {
        CDynamicArray<uint32_t> keyCells, keptCells;
        for (uint32_t c : key)
            keyCells.Add(c);
        for (uint32_t c : kept)
            keptCells.Add(c);
        RANDOM random("arena");
        random.Sync(seed);
        CDynamicArray<HexArenaPlacement> out;
        Field f;
        map.GenerateArenaField(random, out, keyCells, keptCells, paint, &f.report);
        f.placed.assign(out.begin(), out.end());
        f.draws = random.GetDraws();
        return f;
    }

    int32_t Type(const ZPHexmap& map, const char* name) const { return map.FindObjectType(name); }

    // The order of these members matters. Each object stands before the ScopedGlobal that
    // publishes it, and the compiler before the kernel that points to it. Members are destroyed in
    // reverse, so each global is restored before its object goes.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    LogCapture log;
    TypeMarkers markers;
};

// Compares position by position, so the same objects placed in another order count as different.
bool SamePlacements(const std::vector<HexArenaPlacement>& a, const std::vector<HexArenaPlacement>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].cell != b[i].cell || a[i].type != b[i].type || a[i].angle != b[i].angle ||
            a[i].paintSet != b[i].paintSet)
            return false;
    return true;
}

}  // namespace

TEST_F(HexArenaFieldTest, TheSameSeedGivesTheSameField)
{
    bool anyDiffers = false;
    Field first;
    for (uint32_t seed : {1u, 2u, 77u})
    {
        // On a 16 x 11 map the key cells 17 and 158 are row 1, column 1 and row 9, column 14 (9 *
        // 16 + 14), near opposite corners.
        auto a = MakeMap(kConfig, 16, 11, "arena_back_land_elves_01_noon");
        auto b = MakeMap(kConfig, 16, 11, "arena_back_land_elves_01_noon");
        const Field fa = Generate(*a, seed, {17, 158});
        const Field fb = Generate(*b, seed, {17, 158});
        ASSERT_FALSE(fa.placed.empty()) << seed;
        EXPECT_TRUE(SamePlacements(fa.placed, fb.placed)) << seed;
        EXPECT_EQ(fa.draws, fb.draws) << seed;
        // The list and the map are written separately, so equal lists do not prove equal cells.
        for (uint32_t i = 0; i < a->GetCellCount(); ++i)
        {
            EXPECT_EQ(a->GetCell(i).objectType, b->GetCell(i).objectType) << seed << " cell " << i;
            EXPECT_EQ(a->GetCell(i).objectAngle, b->GetCell(i).objectAngle) << seed << " cell " << i;
        }
        // Seed 1 is the reference for the others. A single difference is enough, which catches a
        // generator that ignores its seed without requiring every pair of seeds to differ.
        if (seed == 1u)
            first = fa;
        else
            anyDiffers = anyDiffers || !SamePlacements(first.placed, fa.placed);
    }
    EXPECT_TRUE(anyDiffers);
}

TEST_F(HexArenaFieldTest, RatioOutsideOneToHundredActsAsTenAndIsWrittenBack)
{
    // 0 and 101 lie just outside the range, 1 and 100 are its ends. A value outside is replaced by
    // 10, not clamped to the nearer end, so 150 gives 10 and not 100.
    struct Case
    {
        int32_t set;
        int32_t used;
    } cases[] = {{0, 10}, {150, 10}, {-3, 10}, {101, 10}, {1, 1}, {100, 100}, {37, 37}};
    for (const Case& c : cases)
    {
        Setting("ArenaRandomObjectRatioPerHex")->SetInt(c.set);
        auto map = MakeMap(kConfig, 8, 5, "arena_back_land_elves_01_noon");
        const Field f = Generate(*map, 5);
        EXPECT_EQ(f.report.ratio, c.used) << c.set;
        // The setting itself must change: after a run with 150 it reads 10.
        EXPECT_EQ(Setting("ArenaRandomObjectRatioPerHex")->GetInt(), c.used) << c.set;
    }
}

TEST_F(HexArenaFieldTest, ThirtySevenFreeCellsAimAtThreeOrFourBySeventyPercent)
{
    uint32_t fours = 0;
    const uint32_t runs = 300;
    for (uint32_t seed = 1; seed <= runs; ++seed)
    {
        auto map = MakeMap(kConfig, 8, 5, "arena_back_land_elves_01_noon");
        // 8 x 5 cells less three key cells leave 37. Ten percent of that is 3.7, so the pass aims
        // at 3 and takes a fourth with probability 0.7.
        const Field f = Generate(*map, seed, {0, 1, 2});
        ASSERT_TRUE(f.report.passCounts[0] == 3 || f.report.passCounts[0] == 4) << seed;
        fours += f.report.passCounts[0] == 4 ? 1u : 0u;
    }
    // About 210 of the 300 runs should aim at four; the bounds accept 181 to 239. The seeds are
    // fixed, so the outcome repeats from run to run.
    EXPECT_GT(fours, runs * 60 / 100);
    EXPECT_LT(fours, runs * 80 / 100);
}

TEST_F(HexArenaFieldTest, TestMaxPowerNodesPlacesThatManyAndNoBonusNode)
{
    // Five overrides the two that the config would give.
    Setting("ArenaTestMaxPowerNodes")->SetInt(5);
    for (uint32_t seed : {3u, 9u, 21u})
    {
        auto map = MakeMap(kConfig, 16, 11, "arena_back_land_elves_01_noon");
        const Field f = Generate(*map, seed);
        EXPECT_EQ(f.report.powerNodeCount, 5);
        EXPECT_EQ(f.report.passCounts[1], 5);
        // The bonus type is still found from the race word; only its count is zero. The loop below
        // then checks that no "grove" comes in as an ordinary power node either.
        EXPECT_EQ(f.report.bonusType, Type(*map, "grove"));
        EXPECT_EQ(f.report.bonusCount, 0);
        uint32_t nodes = 0;
        for (const HexArenaPlacement& p : f.placed)
        {
            EXPECT_NE(p.type, Type(*map, "grove")) << seed;
            if (p.type == Type(*map, "node"))
            {
                ++nodes;
                EXPECT_EQ(map->GetCell(uint32_t(p.cell)).grassSet, -1);
            }
        }
        EXPECT_GT(nodes, 0u) << seed;
        // The report holds the number aimed at. Fewer may be placed, so the list is checked
        // against a range and not for exactly five.
        EXPECT_LE(nodes, 5u) << seed;
    }
}

TEST_F(HexArenaFieldTest, BonusNodesComeFirstWithTheirCount)
{
    // Two power nodes, limit 50: one bonus node, or two with probability 0.
    for (uint32_t seed : {4u, 12u})
    {
        auto map = MakeMap(kConfig, 16, 11, "arena_back_land_elves_01_noon");
        const Field f = Generate(*map, seed);
        EXPECT_EQ(f.report.powerNodeName, "power_elves");
        // The count of two comes from arena_maxpowernodelimitratio. Half of it is exactly 1.0,
        // which leaves no fraction to draw for, so the bonus count is the same for every seed.
        EXPECT_EQ(f.report.powerNodeCount, 2);
        EXPECT_EQ(f.report.bonusCount, 1);
        std::vector<int32_t> nodeTypes;
        // Random objects such as "stone" are in the same list and are filtered out. What remains
        // keeps the order of placing, so the bonus node must be the first entry.
        for (const HexArenaPlacement& p : f.placed)
            if (p.type == Type(*map, "node") || p.type == Type(*map, "grove"))
                nodeTypes.push_back(p.type);
        ASSERT_FALSE(nodeTypes.empty()) << seed;
        EXPECT_EQ(nodeTypes[0], Type(*map, "grove")) << seed;
        for (size_t i = 1; i < nodeTypes.size(); ++i)
            EXPECT_EQ(nodeTypes[i], Type(*map, "node")) << seed;
    }
}

TEST_F(HexArenaFieldTest, PowerNodeNameFromRaceWordOrTestSetting)
{
    // An empty test name leaves the choice to the race word in the file name, and "none" results
    // when there is no such word or the config has no line for it, as with empire. A test name
    // replaces the race word even in an elves file. It is reported as typed but matched to
    // profiles without regard to case, so "SN_MELEE" finds "sn_melee". A name that no profile has
    // gives type -1 and no bonus.
    struct Case
    {
        const char* file;
        const char* testName;
        const char* name;
        const char* bonus;  // type name or null
        int32_t bonusCount;
    } cases[] = {
        {"arena_back_land_elves_01_noon", "", "power_elves", "grove", 1},
        {"dungeon_crypt_noon", "", "none", nullptr, 0},
        {"arena_back_land_empire_01_noon", "", "none", nullptr, 0},
        {"dungeon_crypt_noon", "SN_MELEE", "SN_MELEE", "node", 1},
        {"arena_back_land_elves_01_noon", "sn_nothing", "sn_nothing", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        Setting("ArenaTestNamePowerNode")->SetFromText(c.testName);
        auto map = MakeMap(kConfig, 16, 11, c.file);
        const Field f = Generate(*map, 8);
        EXPECT_EQ(f.report.powerNodeName, c.name) << c.file << " " << c.testName;
        EXPECT_EQ(f.report.bonusType, c.bonus ? Type(*map, c.bonus) : -1) << c.file << " " << c.testName;
        EXPECT_EQ(f.report.bonusCount, c.bonusCount) << c.file << " " << c.testName;
        if (!c.bonus)
        {
            // "grove" has a power-node ratio of its own, yet it must not turn up when it isn't the
            // chosen bonus.
            for (const HexArenaPlacement& p : f.placed)
                EXPECT_NE(p.type, Type(*map, "grove")) << c.file;
        }
    }
}

TEST_F(HexArenaFieldTest, AfterAnObjectTheNextPickIsFarAway)
{
    // Random-object pass only (no power nodes), three or four objects.
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        // Two percent of 176 cells is 3.52, hence three or four objects. A low ratio keeps the
        // field sparse, so cells beyond the radius are still left for the second pick.
        Setting("ArenaRandomObjectRatioPerHex")->SetInt(2);
        auto map = MakeMap(kConfig, 16, 11, "dungeon_noon");
        Setting("ArenaTestMaxPowerNodes")->SetInt(-1);
        const Field f = Generate(*map, seed);
        // Asserted because the check below reads the second placement.
        ASSERT_GE(f.placed.size(), 2u) << seed;
        // Every cell within five of the first lost chance; the second came
        // from those still at 100.
        EXPECT_FALSE(map->graph.grid.IsCellWithinRadius(uint32_t(f.placed[0].cell), uint32_t(f.placed[1].cell), 5))
            << seed;
    }
}

TEST_F(HexArenaFieldTest, ATwoCellObjectCountsTwo)
{
    // Zone w holds a two-cell power node; four power-node cells make two objects.
    const std::string config =
        "hexmap_object \"bigrock\" { battle_param \"sn\" arenazone_ref \"w\" arenazone_ratio_pn 1 }\n"
        "arenazone \"w\" 0, 15, 0, 10\n"
        "arenazonegroupratio 3, 100\n"
        "arenazonegroupratio_pn 1, 100\n";
    for (uint32_t seed : {2u, 6u, 30u})
    {
        auto map = MakeMap(config, 16, 11, "dungeon_noon");
        // The type index exists only once the config has been read, so the offsets are filled in
        // after MakeMap. The map sees them through its pointer to the fixture's markers.
        markers.offsets[Type(*map, "bigrock")] = {0, 1};
        Setting("ArenaTestMaxPowerNodes")->SetInt(4);
        const Field f = Generate(*map, seed);
        // The limit is counted in cells: 4 cells at 2 per object make exactly 2 objects.
        ASSERT_EQ(f.placed.size(), 2u) << seed;
        for (const HexArenaPlacement& p : f.placed)
            EXPECT_EQ(map->GetCell(uint32_t(p.cell) + 1).ownerCell, p.cell) << seed;
    }
}

TEST_F(HexArenaFieldTest, NoObjectSealsAKeyCellOff)
{
    // A corridor along row 5 between two key cells; every other cell kept.
    const uint32_t w = 12, h = 11, row = 5;
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < w * h; ++i)
        if (i / w != row)
            kept.push_back(i);
    // The corridor is cells 60 to 71 and the key cells are its two ends. An object on any cell
    // between them would cut the ends off from each other, so every try has to be refused.
    const std::vector<uint32_t> key = {row * w, row * w + w - 1};
    // This flag is static and holds for every map, so it must be set back at the end. Only EXPECTs
    // stand in between; an ASSERT that failed would return early and leave it false for later
    // tests.
    ZPHexmap::s_markBorder = false;
    for (uint32_t seed : {1u, 2u, 3u})
    {
        Setting("ArenaRandomObjectRatioPerHex")->SetInt(100);
        auto sealed = MakeMap(kConfig, w, h, "dungeon_noon");
        const Field f = Generate(*sealed, seed, key, kept);
        EXPECT_TRUE(f.placed.empty()) << seed;
        // The pass did aim at some objects, so the empty field comes from refusals and not from a
        // count of zero.
        EXPECT_GT(f.report.passCounts[0], 0) << seed;
        // Without key cells the corridor takes objects.
        auto open = MakeMap(kConfig, w, h, "dungeon_noon");
        const Field g = Generate(*open, seed, {}, kept);
        EXPECT_FALSE(g.placed.empty()) << seed;
        for (const HexArenaPlacement& p : g.placed)
            EXPECT_EQ(uint32_t(p.cell) / w, row) << seed;
    }
    ZPHexmap::s_markBorder = true;
}

TEST_F(HexArenaFieldTest, KeyKeptAndTakenCellsReceiveNothing)
{
    // At 100 percent the pass tries to fill the map, so a forbidden cell is not spared by mere
    // luck.
    Setting("ArenaRandomObjectRatioPerHex")->SetInt(100);
    const std::vector<uint32_t> key = {20, 40, 60};
    const std::vector<uint32_t> kept = {21, 41, 61};
    for (uint32_t seed : {1u, 5u})
    {
        auto map = MakeMap(kConfig, 16, 11, "arena_back_land_elves_01_noon");
        // Cell 100 is occupied before the generator starts, and the generator may not place a
        // second object there.
        ASSERT_TRUE(map->SetCellObject(100, "stone", 0));
        const Field f = Generate(*map, seed, key, kept);
        ASSERT_FALSE(f.placed.empty());
        for (const HexArenaPlacement& p : f.placed)
        {
            EXPECT_NE(p.cell, 100);
            for (uint32_t c : key)
                EXPECT_NE(uint32_t(p.cell), c);
            for (uint32_t c : kept)
                EXPECT_NE(uint32_t(p.cell), c);
        }
    }
}

TEST_F(HexArenaFieldTest, LayoutListPaintSetsAndZonesOutsideTheGrid)
{
    // The zone reaches beyond the grid on every side; it is clipped.
    const std::string config = "hexmap_object \"stone\" { arenazone_ref \"z\" arenazone_ratio 3 }\n"
                               "arenazone \"z\" -4, 40, -9, 1000\n"
                               "arenazonegroupratio 3, 100\n"
                               "arenazonegroupratio_pn 1, 100\n"
                               "arena_maxpowernodelimitratio 0, 100\n";
    auto map = MakeMap(config, 10, 7, "dungeon_noon");
    for (uint32_t i = 0; i < map->GetCellCount(); ++i)
        map->SetCellPaintSet(i, int32_t(i % 5));
    // The sets are saved before Generate is called with -1, which has to leave every cell with the
    // set it had.
    map->SaveCellPaintSets();
    const Field f = Generate(*map, 11, {}, {}, -1);
    ASSERT_FALSE(f.placed.empty());
    // The node limit of zero in the config rules out power nodes, so the layout holds stones only,
    // one entry per placement and in the same order.
    ASSERT_EQ(map->arenaLayout.GetCount(), f.placed.size());
    for (size_t i = 0; i < f.placed.size(); ++i)
    {
        EXPECT_EQ(map->arenaLayout[uint32_t(i)].cell, uint32_t(f.placed[i].cell));
        EXPECT_STREQ(map->arenaLayout[uint32_t(i)].typeName.GetText(), "stone");
        // A placement carries the paint set of its cell: an object on cell 23 has set 3.
        EXPECT_EQ(f.placed[i].paintSet, f.placed[i].cell % 5);
    }
    for (uint32_t i = 0; i < map->GetCellCount(); ++i)
        EXPECT_EQ(map->GetCell(i).paintSet, int32_t(i % 5)) << i;
    // A given paint set paints every cell.
    auto painted = MakeMap(config, 10, 7, "dungeon_noon");
    // The set goes to all 70 cells, not just to those that received an object.
    Generate(*painted, 11, {}, {}, 2);
    for (uint32_t i = 0; i < painted->GetCellCount(); ++i)
        EXPECT_EQ(painted->GetCell(i).paintSet, 2) << i;
}

TEST_F(HexArenaFieldTest, EmptyRatioListsLogAndPlaceNothing)
{
    // Neither arenazonegroupratio line is present, so no group can be drawn although the object
    // and its zone are valid.
    const std::string config = "hexmap_object \"stone\" { arenazone_ref \"z\" arenazone_ratio 3 }\n"
                               "arenazone \"z\" 0, 9, 0, 6\n";
    auto map = MakeMap(config, 10, 7, "dungeon_noon");
    const Field f = Generate(*map, 3);
    EXPECT_TRUE(f.placed.empty());
    EXPECT_TRUE(log.Contains("Устаревшая версия hexmap!"));
    // With no list to draw from, the power-node count is reported as -1 and not as 0.
    EXPECT_EQ(f.report.powerNodeCount, -1);
}
