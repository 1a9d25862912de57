// The arena banners: the hex records of field_center and field_random, the
// summoned wall's column, teleports (also with fewer free cells than
// units), start and turn actions, and the save block's round trip.
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVItemDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_movie2.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs a banner's actions in a scene with a 10 x 8 hex map and checks the records, cell marks and
// unit positions they leave. The fixture fills item with actions, MakeBanner hands that item and
// the scene to a banner, and the tests then call its steps directly. Summons and teleports reach
// this recorder through the static pointer s_trace; each call becomes one line of text, so
// comparing the lines checks order as well as content. Cells are numbered column + 10 * row
// throughout.
struct RecordingTrace : ArenaBanner::Trace
{
    std::vector<std::string> lines;
    void Summon(const char* profile, const char* side, int32_t hex) override
    {
        lines.push_back(std::string("summon ") + profile + " " + side + " " + std::to_string(hex));
    }
    void Teleport(const MRVUNIT& unit, int32_t from, int32_t to) override
    {
        lines.push_back(std::string("teleport ") + unit.unitId.GetText() + " " + std::to_string(from) + " " +
                        std::to_string(to));
    }
};

class ArenaBanners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The map gets its size and is handed to the scene before BuildArenaGrid, because the grid
        // takes its cells from it: 10 x 8 gives cells 0 to 79.
        map.reset(new ZPHexmap());
        map->SetSize(10, 8);
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        scene().BuildArenaGrid();
        scene().ArenaCenterHex = 45; // column 5, row 4
        item.id = "test_banner";
        item.banner = std::make_unique<BannerDesc>();
        ArenaBanner::s_trace = &trace;
    }
    // world is declared first and so destroyed last, after trace, item and map. The scene inside
    // it would outlive everything it points to, so the static trace pointer, the banner holding
    // &item and the bare map pointer are all released here while their targets still exist.
    void TearDown() override
    {
        ArenaBanner::s_trace = nullptr;
        scene().PlayerBanner.reset();
        // The arena lists the units it fights with; the test made them.
        scene().DeleteUnits();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    // Actions are appended, so the first one added is the actions[0] that the tests pass on by
    // hand. start separates the actions run when the battle begins (1) from those run on a turn
    // (0).
    void AddAction(bool start, int32_t target, const char* effect, const char* parameter = "fx.scene")
    {
        BannerAction action;
        action.start = start ? 1 : 0;
        action.target = target;
        action.effect = effect;
        action.parameter = parameter;
        item.banner->actions.Add(action);
    }
    // The scene owns the banner. The returned reference is valid until PlayerBanner is replaced or
    // reset, at the latest in TearDown.
    ArenaBanner& MakeBanner(const char* side = "empire")
    {
        scene().PlayerBannerSide = side;
        scene().PlayerBanner =
            std::make_unique<ArenaBanner>(&scene(), &item, 0, Vector3(0, 0, 0), ZPUID(), side);
        return *scene().PlayerBanner;
    }
    // world.Make alone only creates the unit; AddUnit puts it on the arena's own list as well. The
    // name serves as both arguments of Make, which is why FX and trace checks can refer to units
    // by it.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        return unit;
    }
    void Block(int32_t cell) { map->graph.AddCellFlags(uint32_t(cell), HEXNODE_IMPASSABLE); }
    // Walks all 80 cells and blocks those not listed. It only adds flags, so a cell blocked
    // earlier stays blocked even when it is listed as free.
    void BlockAllBut(std::initializer_list<int32_t> free)
    {
        for (int32_t cell = 0; cell < 80; ++cell)
            if (std::find(free.begin(), free.end(), cell) == free.end())
                Block(cell);
    }
    // Turns hex numbers back into column and row in record order: 34 becomes {4, 3}.
    static std::vector<std::pair<int32_t, int32_t>> Cells(const ArenaBanner& banner)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const BannerFieldEffect& record : banner.fieldEffects)
            out.emplace_back(record.hex % 10, record.hex / 10);
        return out;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    MRVITEM item;
    RecordingTrace trace;
};

TEST_F(ArenaBanners, FieldCenterTakesTwelveCellsAroundTheCentreInOrder)
{
    AddAction(true, BANNER_TARGET_FIELD_CENTER, "Poison");
    ArenaBanner& banner = MakeBanner();
    banner.PrepareFieldEffects(1);
    // Three columns of four cells each, taken one row step at a time from left to right. With the
    // centre at column 5, row 4, columns 4 and 6 cover rows 3 to 6, while column 5 covers rows 2
    // to 5.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{4, 3}, {5, 2}, {6, 3}, {4, 4}, {5, 3}, {6, 4},
                                                               {4, 5}, {5, 4}, {6, 5}, {4, 6}, {5, 5}, {6, 6}};
    EXPECT_EQ(Cells(banner), expected);
    for (const BannerFieldEffect& record : banner.fieldEffects)
    {
        EXPECT_EQ(record.effect, CString("Poison"));
        EXPECT_GE(record.delay, 0.0f);
        EXPECT_LT(record.delay, 2.0f);
        EXPECT_EQ(scene().ArenaCells[uint32_t(record.hex)].banner[0], 1) << record.hex;
    }
    // The turn actions are not prepared with the start actions.
    banner.PrepareFieldEffects(0);
    EXPECT_TRUE(banner.fieldEffects.IsEmpty());
    EXPECT_EQ(scene().ArenaCells[45].banner[0], 0) << "the old records' marks go with them";

    // A centre in column 0 loses the four cells of column -1; a blocked
    // cell gets none.
    scene().ArenaCenterHex = 40;
    // Cell 41 is column 1, row 4, one of the eight cells left after column -1 is dropped, so
    // blocking it brings the count to seven.
    Block(41);
    banner.PrepareFieldEffects(1);
    EXPECT_EQ(banner.fieldEffects.GetCount(), 7u);
    for (const auto& [column, row] : Cells(banner))
        EXPECT_FALSE(column == 1 && row == 4);
}

TEST_F(ArenaBanners, FieldRandomTakesNineFreeCellsAtMost)
{
    AddAction(false, BANNER_TARGET_FIELD_RANDOM, "Firebolt_Damage");
    ArenaBanner& banner = MakeBanner();
    banner.PrepareFieldEffects(0);
    EXPECT_EQ(banner.fieldEffects.GetCount(), 9u);
    std::vector<int32_t> hexes;
    for (const BannerFieldEffect& record : banner.fieldEffects)
        hexes.push_back(record.hex);
    // std::unique only finds equal neighbours, so the list has to be sorted first for the check to
    // catch every repeat.
    std::sort(hexes.begin(), hexes.end());
    EXPECT_EQ(std::unique(hexes.begin(), hexes.end()), hexes.end()) << "no cell twice";

    BlockAllBut({3, 17, 30, 62, 79});
    banner.PrepareFieldEffects(0);
    // Five free cells give five records, not fourteen: a new preparation replaces the nine records
    // of the one before.
    EXPECT_EQ(banner.fieldEffects.GetCount(), 5u);
    for (const BannerFieldEffect& record : banner.fieldEffects)
        EXPECT_TRUE(record.hex == 3 || record.hex == 17 || record.hex == 30 || record.hex == 62 || record.hex == 79);
}

TEST_F(ArenaBanners, SummonWallStandsBetweenTheSideAndTheCentre)
{
    AddAction(false, BANNER_TARGET_SUMMON_WALL, "wall");
    ArenaBanner& banner = MakeBanner();
    // Every unit of the side two columns right of the centre column 5: the
    // wall stands in column 6, on each free row.
    Place("a", "empire", 7 + 10 * 2);
    Place("b", "empire", 7 + 10 * 5);
    Place("foe", "undead", 6 + 10 * 3);
    scene().PlaceUnitsOnHexes();
    // Closes the last row of column 6. Together with the foe in row 3 this leaves rows 0, 1, 2, 4,
    // 5 and 6, so the trace runs from hex 6 to hex 66.
    Block(6 + 10 * 7);
    banner.SummonWall(item.banner->actions[0]);
    std::vector<std::string> expected;
    for (int32_t row = 0; row < 7; ++row)
        if (row != 3)
            expected.push_back("summon wall empire " + std::to_string(6 + 10 * row));
    EXPECT_EQ(trace.lines, expected);

    // Units on both sides of the centre: no wall.
    trace.lines.clear();
    // Column 2 lies left of the centre while the first two units stand in column 7, so the side no
    // longer has a single direction to wall off.
    Place("c", "empire", 2 + 10 * 4);
    banner.SummonWall(item.banner->actions[0]);
    EXPECT_TRUE(trace.lines.empty());
}

TEST_F(ArenaBanners, SummonWallLeftOfTheCentre)
{
    AddAction(false, BANNER_TARGET_SUMMON_WALL, "wall");
    ArenaBanner& banner = MakeBanner();
    // Units three and four columns left of the centre: the wall stands one
    // column right of the nearest.
    Place("a", "empire", 2 + 10 * 2);
    Place("b", "empire", 1 + 10 * 5);
    // The nearest unit is in column 2, so the wall belongs in column 3; only its rows 1 and 6 stay
    // open, which gives hexes 13 and 63.
    BlockAllBut({3 + 10 * 1, 3 + 10 * 6});
    banner.SummonWall(item.banner->actions[0]);
    const std::vector<std::string> expected = {"summon wall empire 13", "summon wall empire 63"};
    EXPECT_EQ(trace.lines, expected);
}

TEST_F(ArenaBanners, TeleportSwapsTwoUnitsOnTheirOnlyFreeCells)
{
    AddAction(false, BANNER_TARGET_TELEPORT, "", "");
    ArenaBanner& banner = MakeBanner();
    MRVUNIT& a = Place("a", "empire", 12);
    MRVUNIT& b = Place("b", "undead", 57);
    // The cells the units stand on count as free for the teleport, and with no others open the
    // only way for both to move is to trade places.
    BlockAllBut({12, 57});
    scene().PlaceUnitsOnHexes();
    banner.TeleportUnits(item.banner->actions[0]);
    EXPECT_EQ(a.hex, 57);
    EXPECT_EQ(b.hex, 12);
    EXPECT_EQ(trace.lines.size(), 2u);
}

TEST_F(ArenaBanners, TeleportWithFewerFreeCellsThanUnitsStaysInTheCellList)
{
    AddAction(false, BANNER_TARGET_TELEPORT, "", "");
    ArenaBanner& banner = MakeBanner();
    // Two units stand on blocked cells: one free cell for three units.
    MRVUNIT& a = Place("a", "empire", 12);
    MRVUNIT& b = Place("b", "undead", 57);
    MRVUNIT& c = Place("c", "undead", 70);
    // Cell 12 is the only candidate, and unit a already stands on it. The units on 57 and 70 must
    // keep their hexes rather than be given an entry past the end of a one-cell list.
    BlockAllBut({12});
    scene().PlaceUnitsOnHexes();
    banner.TeleportUnits(item.banner->actions[0]);
    EXPECT_EQ(a.hex, 12);
    EXPECT_EQ(b.hex, 57);
    EXPECT_EQ(c.hex, 70);
    EXPECT_TRUE(trace.lines.empty());
}

TEST_F(ArenaBanners, StartAndTurnActionsAreKeptApart)
{
    AddAction(false, BANNER_TARGET_OWNER, "Valor");
    ArenaBanner& banner = MakeBanner();
    EXPECT_FALSE(banner.StartTurnAction(1)) << "only a turn action";
    // A refused call must leave acting unset.
    EXPECT_FALSE(banner.acting);
    EXPECT_TRUE(banner.StartTurnAction(0)) << "without a skeleton the actions run at once";
    EXPECT_TRUE(banner.acting);
    EXPECT_FALSE(banner.attackPlaying);
    banner.disabled = true;
    EXPECT_FALSE(banner.StartTurnAction(0));
}

// Reads into the scene's current banner, which must already exist, and reports success through ok.
// The text has to start at the opening brace, since Read does not take the header line that Write
// puts before it.
ArenaBanner* ReadBlock(GMMRV_ARENA_SCENE& scene, const std::string& text, bool& ok)
{
    ZP_PARSER parser(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("save"));
    ArenaBanner* banner = scene.PlayerBanner.get();
    ok = banner->Read(parser);
    return banner;
}

TEST_F(ArenaBanners, SaveBlockRoundTrip)
{
    AddAction(true, BANNER_TARGET_FIELD_CENTER, "Poison", "fx\\poison.scene");
    ArenaBanner& banner = MakeBanner();
    std::string empty;
    banner.Write(empty);
    // Without records the block is still written, with the header and an empty pair of braces.
    EXPECT_EQ(empty, "arena_banner \"empire\" \"test_banner\" 0 0.000 0.000 0.000\n{\n}\n");

    banner.PrepareFieldEffects(1);
    std::string block;
    banner.Write(block);
    // Twelve is the number of records, and hex 34 is column 4, row 3, the first cell in the
    // field_center order.
    EXPECT_NE(block.find("  field_hexes 1 12\n      34 \"fx\\poison.scene\" \"Poison\"\n"), std::string::npos)
        << block;
    // Cuts off the header so that Read starts at the brace.
    const std::string body = block.substr(block.find('{'));
    // The records are dropped first, so those written again below can only come from the text.
    banner.ClearFieldEffects();
    bool ok = false;
    ReadBlock(scene(), body, ok);
    EXPECT_TRUE(ok);
    std::string again;
    banner.Write(again);
    EXPECT_EQ(again, block);
    EXPECT_EQ(scene().ArenaCells[34].banner[0], 1);
}

TEST_F(ArenaBanners, SaveBlockReadsNoMoreRecordsThanItHolds)
{
    MakeBanner();
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t records;
    };
    // The second number after field_hexes is just an upper limit: reading stops at the closing
    // brace, so a count of 100000000 with one record yields one, and -5 yields none. A missing
    // closing brace fails but keeps the record already read, a missing opening brace fails with
    // none, and an unknown key is skipped with its value.
    const Case cases[] = {
        {"{ field_hexes 1 2 5 \"a\" \"b\" 6 \"c\" \"d\" }", true, 2},
        {"{ field_hexes 1 100000000 5 \"a\" \"b\" }", true, 1},
        {"{ field_hexes 1 -5 }", true, 0},
        {"{ field_hexes 1 3 5 \"a\" \"b\"", false, 1},
        {"field_hexes 1 1 5 \"a\" \"b\" }", false, 0},
        {"{ other 7 }", true, 0},
        {"{\n  field_hexes 1 2\n      5 \"a\" \"b\"\n      6 \"c\" \"d\"\n}\n", true, 2},
        {"{ field_hexes 1 1 5 \"x\\\\y.scene\" \"b\" }", true, 1},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        // The cases share one banner, so records left by one would spoil the count of the next.
        scene().PlayerBanner->ClearFieldEffects();
        bool ok = false;
        ArenaBanner* banner = ReadBlock(scene(), c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(banner->fieldEffects.GetCount(), c.records) << c.text;
    }
}

} // namespace

// A "Damage" event strikes the hex records whose FX is not a movie at once;
// a movie's record only when the sender is the movie or one of its objects,
// and only while the movie is still there.
TEST_F(ArenaBanners, DamageFromAMovieStrikesOnlyItsOwnRecords)
{
    ArenaBanner& banner = MakeBanner();
    banner.acting = true;
    ZPGoMovie2 movie(nullptr);
    // The record knows its FX by uid only, so the movie has to be registered to be found from it.
    movie.uid = g_objectRegistry->Add(&movie, MOVIE2_OBJECT_KIND);
    Movie2Entry entry;
    entry.object = ZPUID{7, 7, 7, 7};
    movie.entries.Add(entry);
    ZPUID gone;
    {
        ZPGoMovie2 ended(nullptr);
        // Gives a uid that was issued for a movie but no longer leads to an object, unlike plain,
        // which was not issued for a movie at all.
        gone = g_objectRegistry->Add(&ended, MOVIE2_OBJECT_KIND);
        g_objectRegistry->Remove(gone);
    }
    const ZPUID plain{3, 3, 3, 5};
    // The order of this list is the order of the flags that done() returns: the live movie, the
    // plain FX, the ended movie.
    for (const ZPUID& fx : {movie.uid, plain, gone})
    {
        BannerFieldEffect record;
        record.hex = 10;
        record.effect = "Poison";
        record.fxObject = fx;
        banner.fieldEffects.Add(record);
    }
    const auto done = [&banner]
    {
        std::vector<bool> out;
        for (const BannerFieldEffect& record : banner.fieldEffects)
            out.push_back(record.done);
        return out;
    };
    MESSAGE message{};
    const ZPUID stranger{9, 9, 9, 9};
    // The stranger is neither the movie nor one of its entries, so the movie's record stays open,
    // while the plain FX does not depend on the sender.
    banner.OnMessage("Damage", &stranger, message);
    EXPECT_EQ(done(), (std::vector<bool>{false, true, false})) << "only the FX that is no movie";
    banner.OnMessage("Damage", &entry.object, message);
    EXPECT_EQ(done(), (std::vector<bool>{true, true, false})) << "the movie's own object";
    // Here the sender matches the third record's FX exactly, yet the movie behind it no longer
    // exists, so the record stays open.
    banner.OnMessage("Damage", &gone, message);
    EXPECT_EQ(done(), (std::vector<bool>{true, true, false})) << "a movie that is gone strikes no more";
    banner.fieldEffects.RemoveAll();
    // The movie is a local object, so its registry entry must go before it leaves scope.
    g_objectRegistry->Remove(movie.uid);
}
