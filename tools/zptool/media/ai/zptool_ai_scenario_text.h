#pragma once
// The text of a computer-opponent scenario, read line by line before any of
// it is built: grid W H | block HEX... | side NAME computer|human [gold G]
// [stone S] | unit NAME SIDE HEX [desc D] [aggro R] [mov M] [wound N] [story]
// [dialog] [fought SIDE] | item UNIT NAME COUNT | town NAME SIDE HEX [desc D]
// [capital] [entrance HEX] [leader UNIT] | object KIND NAME HEX [entrance
// HEX] [pickup]; '#' starts a comment. pickup: an item pile that computer
// units take.

#include <cstdint>
#include <string>
#include <vector>

struct AiScenarioSideLine
{
    int line = 0;
    std::string name;
    bool computer = false;
    int32_t gold = -1; // -1: kept
    int32_t stone = -1;
};

struct AiScenarioUnitLine
{
    int line = 0;
    std::string name;
    std::string side;
    int32_t hex = 0;
    std::string desc; // empty: the side's sample leader
    int32_t aggro = -1; // -1: the description's
    int32_t mov = -1;   // movement points left on the world map; -1: all
    int32_t wound = 0;  // hit points below the maximum
    bool story = false;
    bool dialog = false;
    std::vector<std::string> fought;
};

struct AiScenarioItemLine
{
    int line = 0;
    std::string unit;
    std::string name;
    int32_t count = 1;
};

struct AiScenarioTownLine
{
    int line = 0;
    std::string name;
    std::string side;
    int32_t hex = 0;
    std::string desc; // empty: the side's sample town
    bool capital = false;
    int32_t entrance = -1; // -1: the map's
    std::string leader;
};

// KIND: a map-object profile; its action class makes the object.
struct AiScenarioObjectLine
{
    int line = 0;
    std::string kind;
    std::string name;
    int32_t hex = 0;
    int32_t entrance = -1;
    bool pickup = false;
};

struct AiScenarioText
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int32_t> blocked;
    std::vector<AiScenarioSideLine> sides;
    std::vector<AiScenarioUnitLine> units;
    std::vector<AiScenarioItemLine> items;
    std::vector<AiScenarioTownLine> towns;
    std::vector<AiScenarioObjectLine> objects;
};

// False with "LINE: why" for the first line refused.
bool ParseAiScenario(const std::string& text, AiScenarioText& out, std::string& error);
