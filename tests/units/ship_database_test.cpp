// Ship profiles: the reader's values and warnings, lookups by id and the
// ship a unit uses (named by its description, else by race and text id).

#include "unit_test_support.h"

#include "game/units/gmMRVShipDatabase.h"
#include "kernel/zp_hash.h"
#include "support/log_capture.h"
#include "script/zp_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Reads each text as one ship file.
void ReadShips(gmMRVShipDatabase& ships, std::initializer_list<const char*> files)
{
    // One parser with the ship keywords registered reads the files in turn, so the ships pile up
    // in the database in the order of the list. Tests rely on that order when they compare
    // indices.
    ZP_PARSER parser(true);
    gmMRVShipDatabase::RegisterKeywords(parser);
    parser.SetLineMode(true);
    for (const char* text : files)
    {
        parser.SetText(text, int32_t(std::strlen(text)), CString("test.ship"));
        ships.ReadStatements(parser);
        // Takes the finished text away from the parser before the next one is set.
        parser.SetText(nullptr, 0);
    }
}

// Every text makes one ship, even an empty one, so each case expects a count of 1 in a fresh
// database. The rows show that keywords match in any case, may come in any order and need no line
// breaks between them. A value that is not given stays at its default: empty text, offset 0 or no
// waterbeast.
TEST(ShipDatabase, ReadsTheValuesOfAShipFile)
{
    struct Case
    {
        const char* text;
        const char* id;
        const char* scene;
        const char* race;
        const char* morph;
        float offset;
        bool waterbeast;
    };
    // The quoted scene path reaches the ship with its single backslashes intact, so "\s" and "\b"
    // inside the quotes are not taken as escapes.
    const Case cases[] = {
        {"id boat\nscene \"resources\\ships\\boat.scene\"\nrace Elves\nmorph_fx fx.scene\noffset 1\n", "boat",
         "resources\\ships\\boat.scene", "Elves", "fx.scene", 1.0f, false},
        {"ID beast SCENE b.scene Waterbeast OFFSET -0.5", "beast", "b.scene", "", "", -0.5f, true},
        {"waterbeast id w offset 0.25", "w", "", "", "", 0.25f, true},
        {"", "", "", "", "", 0.0f, false},
    };
    for (const Case& c : cases)
    {
        gmMRVShipDatabase ships;
        QuietLog quiet;
        ReadShips(ships, {c.text});
        // An ASSERT, because GetShip(0) below needs a ship to return.
        ASSERT_EQ(ships.GetCount(), 1u) << c.text;
        const MRVSHIP& s = ships.GetShip(0);
        EXPECT_STREQ(s.id.GetText(), c.id) << c.text;
        EXPECT_STREQ(s.scene.GetText(), c.scene) << c.text;
        EXPECT_STREQ(s.race.GetText(), c.race) << c.text;
        EXPECT_STREQ(s.morph_fx.GetText(), c.morph) << c.text;
        EXPECT_FLOAT_EQ(s.offset, c.offset) << c.text;
        EXPECT_EQ(s.waterbeast, c.waterbeast) << c.text;
    }
}

// The files of a case go into one database, so an id can clash with that of an earlier file as
// well as with one in its own.
TEST(ShipDatabase, WarnsOfDuplicatesAndUnknownWords)
{
    struct Case
    {
        std::vector<const char*> files;
        const char* warning; // null: none
        uint32_t count;
    };
    // Ids are compared without case, and the message quotes the later spelling. A duplicate is
    // still added, so "id a" and "id A" leave 2 ships. A single file can also warn: its ship
    // already counts in the lookup, so an empty id matches the ship's own unset id, and a second
    // "id a" matches the first. Numbers and punctuation are skipped without a word.
    const Case cases[] = {
        {{"id a", "id b"}, nullptr, 2},
        {{"id a", "id A"}, "duplicate ship id 'A'", 2},
        {{"id \"\""}, "duplicate ship id ''", 1},
        {{"id a id a"}, "duplicate ship id 'a'", 1},
        {{"id a\nsails 3"}, "unrecognized token 'sails'", 1},
        {{"id a ; , 7 ( )"}, nullptr, 1},
    };
    for (const Case& c : cases)
    {
        gmMRVShipDatabase ships;
        LogCapture log;
        ZP_PARSER parser(true);
        gmMRVShipDatabase::RegisterKeywords(parser);
        for (const char* text : c.files)
        {
            parser.SetText(text, int32_t(std::strlen(text)), CString("x.ship"));
            ships.ReadStatements(parser);
        }
        parser.SetText(nullptr, 0);
        EXPECT_EQ(ships.GetCount(), c.count) << c.files[0];
        if (c.warning)
        {
            EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
            EXPECT_TRUE(log.Contains("x.ship(")) << "warnings name the file and line: " << log.Text();
        }
        else
            EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    }
}

// The four files give the indices 0 to 3. "boat" fits ships 0 and 2 when case is ignored, and the
// lower index wins. The empty file makes ship 3 with an empty id, which is what both "" and null
// find.
TEST(ShipDatabase, IndexOfFindsTheFirstShipOfAnId)
{
    gmMRVShipDatabase ships;
    QuietLog quiet;
    ReadShips(ships, {"id boat race elves", "id Raft", "id BOAT race empire", ""});
    struct Case
    {
        const char* id;
        int32_t index;
    };
    const Case cases[] = {{"boat", 0}, {"Boat", 0}, {"raft", 1}, {"ship", -1}, {"", 3}, {nullptr, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ships.IndexOf(c.id), c.index) << (c.id ? c.id : "null");
}

TEST(ShipDatabase, AUnitUsesTheShipItsDescriptionNames)
{
    UnitWorld world;
    world.AddDesc("sailor").ship = "barge";
    world.AddDesc("lost").ship = "no_such";
    world.AddDesc("plain");
    gmMRVShipDatabase ships;
    QuietLog quiet;
    ReadShips(ships, {"id boat race elves", "id barge race empire"});
    MRVUNIT& sailor = world.Make("sailor", "s1");
    sailor.SetSide("elves");
    // The unit's side is elves and ship 0 is an elven one, yet the name "barge" decides and gives
    // ship 1.
    EXPECT_EQ(ships.GetShipIndexForUnit(&sailor), 1) << "the named ship, whatever the race";
    MRVUNIT& lost = world.Make("lost", "l1");
    lost.SetSide("elves");
    {
        LogCapture log;
        // A named ship that does not exist ends the search: there is no fallback to the race,
        // although ship 0 would fit the elves.
        EXPECT_EQ(ships.GetShipIndexForUnit(&lost), -1);
        EXPECT_TRUE(log.Contains("unit 'l1' have wrong ship id 'no_such'")) << log.Text();
    }
    MRVUNIT& plain = world.Make("plain", "p1");
    plain.SetSide("orcs");
    {
        LogCapture log;
        // This description names no ship, so the race is tried, and no ship has the race orcs.
        EXPECT_EQ(ships.GetShipIndexForUnit(&plain), -1);
        EXPECT_TRUE(log.Contains("no ship for unit 'p1' (orcs)")) << log.Text();
    }
    EXPECT_EQ(ships.GetShipIndexForUnit(nullptr), -1);
}

// The ships of the unit's race, compared without case, form a list in database order, here 0, 2
// and 3. The hash of the unit's text id modulo the length of that list picks one: a remainder of 1
// gives the second entry, ship 2. The choice depends on the id alone, so it needs no stored state
// to stay the same between calls.
TEST(ShipDatabase, TheShipOfARaceIsChosenByTheTextIdsHash)
{
    UnitWorld world;
    world.AddDesc("plain");
    gmMRVShipDatabase ships;
    QuietLog quiet;
    ReadShips(ships, {"id d1 race demons", "id e1 race elves", "id d2 race DEMONS", "id d3 race demons"});
    const int32_t demonShips[] = {0, 2, 3};
    std::vector<int32_t> seen;
    for (const char* id : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"})
    {
        MRVUNIT& unit = world.Make("plain", id);
        unit.SetSide("demons");
        const int32_t chosen = ships.GetShipIndexForUnit(&unit);
        EXPECT_EQ(chosen, demonShips[ElfHashNoCase(id) % 3]) << id;
        EXPECT_EQ(ships.GetShipIndexForUnit(&unit), chosen) << "the same unit keeps its ship";
        seen.push_back(chosen);
    }
    // Sorting first brings equal indices together, which std::unique needs to drop them. What is
    // left is the number of different ships chosen.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_GT(seen.size(), 1u) << "units of one race get different ships";
}

// With one ship the only valid index is 0, so -1 and 1 are the nearest misses on both sides. -1 is
// also what GetShipIndexForUnit returns when it finds no ship.
TEST(ShipDatabase, AShipSceneOutsideTheArrayIsTheNullId)
{
    gmMRVShipDatabase ships;
    QuietLog quiet;
    ReadShips(ships, {"id boat"});
    EXPECT_TRUE(ships.LoadShipScene(-1).IsNull());
    EXPECT_TRUE(ships.LoadShipScene(1).IsNull());
}

} // namespace
