// The game files' static tables: the land kinds with their layers and races,
// the item class and item target names, and the lookups over them.

#include "game/units/gmMRVItemDatabase.h"
#include "hexmap/zp_hexmap_config.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The expected side of one table row. Two fields have other names than in HexLandKind: blockMask
// is checked against shoreBlockMask and passMask against blendMask.
struct ExpectedLandKind
{
    const char* name;
    int32_t layer;
    int32_t race;
    uint8_t land;
    uint8_t water;
    uint32_t blockMask;
    uint32_t passMask;
};

// The last two rows are further names for layers 0 and 2, with neither land nor water set. River's
// pass mask has only bit 7 clear and sea's only bit 6, so each leaves out the bit numbered like
// the other's row. The order matters, as the test compares row by row.
constexpr ExpectedLandKind kExpectedLandKinds[] = {
    {"neutral", 0, 0, 1, 0, 0u, 0xFFFFFFFFu},          {"empire", 1, 1, 1, 0, 0u, 0xFFFFFFFFu},
    {"legions", 2, 3, 1, 0, 0u, 0xFFFFFFFFu},          {"elves", 3, 2, 1, 0, 0u, 0xFFFFFFFFu},
    {"undead", 4, 5, 1, 0, 0u, 0xFFFFFFFFu},           {"dwarves", 5, 4, 1, 0, 0u, 0xFFFFFFFFu},
    {"river", 6, 0, 0, 1, 0xFFFFFFFEu, 0xFFFFFF7Fu},   {"sea", 7, 0, 0, 1, 0xFFFFFFFEu, 0xFFFFFFBFu},
    {"neutrals", 0, 0, 0, 0, 0u, 0u},                  {"demons", 2, 3, 0, 0, 0u, 0u},
};

} // namespace

TEST(GameLandKinds, TheTableHoldsTheTenRowsInOrder)
{
    // Fatal because the loop uses this count to index the expected array, and a larger table would
    // read past its ten rows.
    ASSERT_EQ(HEX_LAND_KIND_COUNT, 10u);
    for (uint32_t i = 0; i < HEX_LAND_KIND_COUNT; ++i)
    {
        const ExpectedLandKind& want = kExpectedLandKinds[i];
        const HexLandKind& row = GetLandKind(i);
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(row.name, want.name);
        EXPECT_EQ(row.layer, want.layer);
        EXPECT_EQ(row.race, want.race);
        EXPECT_EQ(row.land, want.land);
        EXPECT_EQ(row.water, want.water);
        EXPECT_EQ(row.shoreBlockMask, want.blockMask);
        EXPECT_EQ(row.blendMask, want.passMask);
    }
}

// Two functions share one name: the one in GameLandKinds gives the layer, the global one the row
// index. They agree on the first eight rows and part on the last two, where "demons" is layer 2
// but paint set 9.
TEST(GameLandKinds, NamesGiveLayersWhileTheMapsPaintSetsStayRowIndexes)
{
    struct Case
    {
        const char* name;
        int32_t layer;
        int32_t paintSet;
    } cases[] = {
        {"neutral", 0, 0}, {"EMPIRE", 1, 1},   {"Legions", 2, 2},   {"elves", 3, 3}, {"UNDEAD", 4, 4},
        {"dwarves", 5, 5}, {"river", 6, 6},    {"Sea", 7, 7},       {"neutrals", 0, 8}, {"demons", 2, 9},
        {"DEMONS", 2, 9},  {"demon", -1, -1},  {"seas", -1, -1},    {"orcs", -1, -1},   {"", -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GameLandKinds::FindLandKindByName(c.name), c.layer) << c.name;
        EXPECT_EQ(FindLandKindByName(c.name), c.paintSet) << c.name;
    }
    EXPECT_EQ(GameLandKinds::FindLandKindByName(nullptr), -1);
    // "demons" stands for the land of race 3, as "legions" does.
    EXPECT_EQ(GameLandKinds::LandLayerToRace(GameLandKinds::FindLandKindByName("demons")), 3);
}

// The length, not a terminator, ends the name, so a name can be taken out of a longer text. It
// must match a table name in full over that length, without regard to case.
TEST(GameLandKinds, NameWithLengthComparesExactlyThatManyCharacters)
{
    struct Case
    {
        const char* name;
        int32_t length;
        int32_t layer;
    } cases[] = {
        {"demonsXYZ", 6, 2},    // the rest of the text is not looked at
        {"neutrals", 7, 0},     // a prefix that is a name of its own
        {"neutrals", 8, 0},     // the longer name, also layer 0
        {"sea", 2, -1},         // "se" is no name
        {"river", 0, -1},       // the empty name
        {"river", -1, -1},      // a negative length
        {"riverbank", 9, -1},   // longer than every name
        {"SEA", 3, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameLandKinds::FindLandKindByNameRef(c.name, c.length), c.layer) << c.name << " " << c.length;
    // A null text is refused even when the length claims three characters, so the pointer has to
    // be tested before the first one is read.
    EXPECT_EQ(GameLandKinds::FindLandKindByNameRef(nullptr, 3), -1);
}

TEST(GameLandKinds, LayersAndRacesMapBothWays)
{
    // Layers 2 and 3 trade places with each other, and so do 4 and 5. The mapping is its own
    // inverse for 0 to 5, which is why the array for the other direction begins with the same six
    // numbers.
    const int32_t raceOfLayer[] = {0, 1, 3, 2, 5, 4, 0, 0};
    for (int32_t layer = 0; layer < 8; ++layer)
        EXPECT_EQ(GameLandKinds::LandLayerToRace(layer), raceOfLayer[layer]) << layer;
    // Records 8 and 9 exist but are no layers.
    for (int32_t layer : {8, 9, -1, 1000})
        EXPECT_EQ(GameLandKinds::LandLayerToRace(layer), 0) << layer;

    const int32_t layerOfRace[] = {0, 1, 3, 2, 5, 4};
    for (int32_t race = 0; race < 6; ++race)
        EXPECT_EQ(GameLandKinds::RaceToLandLayer(race), layerOfRace[race]) << race;
    // Race 0 is also river's and sea's: the first row, "neutral", wins.
    EXPECT_EQ(GameLandKinds::RaceToLandLayer(0), 0);
    // An unknown race falls back to layer 0, "neutral", unlike the name lookups, which answer -1.
    // The caller cannot tell it from a real race 0.
    for (int32_t race : {6, -1, 99})
        EXPECT_EQ(GameLandKinds::RaceToLandLayer(race), 0) << race;
}

TEST(GameItemNames, TheTablesHoldTheNamesInIdOrder)
{
    const char* const classes[] = {"weapon", "body",     "head",   "accessory", "footgears", "ring",
                                   "book",   "talisman", "banner", "potion",    "rune",      "gem"};
    // The count is checked before the loop because it bounds the reads from the local array of
    // twelve names.
    ASSERT_EQ(int32_t(MRV_ITEM_TYPE_COUNT), 12);
    for (int32_t i = 0; i < MRV_ITEM_TYPE_COUNT; ++i)
    {
        EXPECT_STREQ(g_itemClassNames[i], classes[i]);
        EXPECT_EQ(GetItemClassId(classes[i]), i) << classes[i];
    }
    // Target 0 has the empty name, so the ids of real targets begin at 1.
    const char* const targets[] = {"", "enemy", "ally", "zone", "all"};
    ASSERT_EQ(int32_t(MRV_ITEM_TARGET_COUNT), 5);
    for (int32_t i = 0; i < MRV_ITEM_TARGET_COUNT; ++i)
    {
        EXPECT_STREQ(g_itemTargetNames[i], targets[i]);
        EXPECT_EQ(GetItemTargetId(targets[i]), i) << targets[i];
    }
}

// Only rings, runes and gems have a plural; "weapons" is refused. Nothing is trimmed and no prefix
// is accepted, so "ring " and "rin" both give -1.
TEST(GameItemNames, ClassIdsIgnoreCaseAndKnowThreePlurals)
{
    struct Case
    {
        const char* name;
        int32_t id;
    } cases[] = {
        {"WEAPON", 0}, {"Footgears", 4}, {"RINGS", 5},    {"rings", 5},     {"runes", 10},  {"Runes", 10},
        {"gems", 11},  {"gem", 11},      {"weapons", -1}, {"potions", -1},  {"footgear", -1}, {"ring ", -1},
        {"rin", -1},   {"", -1},         {"sword", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetItemClassId(c.name), c.id) << c.name;
    EXPECT_EQ(GetItemClassId(nullptr), -1);
}

// An unknown target gives 0, the same answer as for the empty name, while an unknown class gives
// -1. A misspelt "allies" therefore reads as no target at all.
TEST(GameItemNames, TargetIdsIgnoreCaseAndGiveZeroForNone)
{
    struct Case
    {
        const char* name;
        int32_t id;
    } cases[] = {
        {"ZONE", 3}, {"Enemy", 1}, {"ALLY", 2}, {"all", 4}, {"allies", 0}, {"al", 0}, {"zones", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetItemTargetId(c.name), c.id) << c.name;
    EXPECT_EQ(GetItemTargetId(nullptr), 0);
}
