// The race and day-time words of arena names: first word of the table that
// occurs anywhere in the name, compared with letter case.
#include "hexmap/zp_hexmap_arena.h"
#include "hexmap/zp_hexmap_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ArenaWords, RaceNumberIsTheFirstTableWordFoundAnywhere)
{
    struct Case
    {
        const char* name;
        int32_t race;
    };
    const Case cases[] = {
        {"arena_back_land_elves_01_noon", 1},
        {"arena_back_land_empire_02_night", 2},
        {"legions", 3},
        {"resources\\arenas\\neutrals_x", 4},
        {"arena_undead", 5},
        {"dwarveshold", 6},
        {"undead_and_elves", 1},   // elves comes first in the table
        {"dwarves_undead", 5},     // undead is tested before dwarves
        {"arena_Elves_01_noon", 0}, // letter case counts
        {"neutral_plain", 0},      // the word is "neutrals"
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetRaceNumberFromName(c.name), c.race) << (c.name ? c.name : "(null)");
}

TEST(ArenaWords, DaytimeIsTheFirstTableWordFoundAnywhere)
{
    struct Case
    {
        const char* name;
        const char* daytime;
    };
    const Case cases[] = {
        {"arena_back_land_elves_01_noon", "noon"},
        {"night_and_noon", "noon"},   // noon is tested before night
        {"afternoon", "noon"},        // a word inside a word counts
        {"evening_morning", "morning"},
        {"late_evening", "evening"},
        {"night", "night"},
        {"Noon_arena", nullptr},
        {"arena_dusk", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        const char* found = GetDaytimeFromName(c.name);
        if (!c.daytime)
            EXPECT_EQ(found, nullptr) << c.name;
        else
            EXPECT_STREQ(found, c.daytime) << c.name;
    }
}

TEST(ArenaWords, SchemeNamesAndPowerNodeRacesUseTheSameWords)
{
    EXPECT_EQ(HexRaceNumber("undead_and_elves"), GetRaceNumberFromName("undead_and_elves"));
    HexArenaSchemeName name;
    ASSERT_TRUE(ParseArenaSchemeName("arena_back_land_undead_03_afternoon", name));
    EXPECT_EQ(name.race, "undead");
    EXPECT_EQ(name.daytime, "noon");
    EXPECT_FALSE(ParseArenaSchemeName("arena_back_land_Undead_03_noon", name));
    EXPECT_EQ(GetArenaRaceWord(0), nullptr);
    EXPECT_EQ(GetArenaRaceWord(7), nullptr);
}

} // namespace
