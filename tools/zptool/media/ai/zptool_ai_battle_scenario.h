#pragma once
// The battle scenarios of "zptool ai battle" and their reader (no tool
// services, so that the fuzz target links it alone).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One fighter line of a battle scenario.
struct BattleScenarioFighter
{
    std::string name;
    std::string side;
    // A description id, or "melee", "ranged", "healer" for the side's own
    // (SIDE_melee, SIDE_range, SIDE_healer); empty keeps the unit's.
    std::string desc;
    int32_t hex = -1;
    int32_t wound = 0;
    std::vector<std::pair<std::string, int32_t>> items;
    bool leader = false;
    int line = 0;
};

// A class zone line: the zone's name and hexes.
struct BattleScenarioZone
{
    std::string name;
    std::vector<int32_t> hexes;
    int line = 0;
};

// A banner line: the side and the item profile of its battle banner.
struct BattleScenarioBanner
{
    std::string side;
    std::string profile;
    int line = 0;
};

// A battle scenario (tests/data/ai/*.battle): "arena NAME|sample" (the
// sample mission's battle, fought on the arena file NAME of the program
// folder, or with sample on the arena the battle chooses), "side NAME
// computer|human", "fighter NAME SIDE [desc D|melee|ranged|healer] [hex H]
// [wound N] [item NAME COUNT]... [leader]" (a NAME of no unit yet is a new
// unit of the description, which joins the party of its side's leader),
// "zone sn_melee|sn_magic|sn_range HEX...", "banner SIDE PROFILE" (the side
// fights under that banner item, its start zones laid); # starts a comment.
struct BattleScenario
{
    std::string arena;
    int arenaLine = 0;
    std::vector<std::pair<std::string, std::string>> sides;
    std::vector<BattleScenarioFighter> fighters;
    std::vector<BattleScenarioZone> zones;
    std::vector<BattleScenarioBanner> banners;
};

// Parses the text; false with "FILE:LINE: message" in error.
bool ParseBattleScenario(const std::string& text, const std::string& file, BattleScenario& out, std::string& error);
