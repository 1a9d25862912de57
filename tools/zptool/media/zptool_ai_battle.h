#pragma once
// "zptool ai battle" and "zptool ai retreat": the battle opponent playing a
// battle scenario to its end, and its retreat test for one unit.

#include "zptool.h"

#include <cstdint>
#include <string>
#include <vector>

// One fighter line of a battle scenario.
struct BattleScenarioFighter
{
    std::string name;
    std::string side;
    int32_t hex = -1;
    int32_t wound = 0;
    int line = 0;
};

// A battle scenario (tests/data/ai/*.battle): "arena sample" (the sample
// mission's battle), "side NAME computer|human", "fighter NAME SIDE [hex H]
// [wound N]"; # starts a comment.
struct BattleScenario
{
    std::string arena;
    std::vector<std::pair<std::string, std::string>> sides;
    std::vector<BattleScenarioFighter> fighters;
};

// Parses the text; false with "FILE:LINE: message" in error.
bool ParseBattleScenario(const std::string& text, const std::string& file, BattleScenario& out, std::string& error);

int RunAiBattle(const ZpToolArgs& args);
int RunAiRetreat(const ZpToolArgs& args);
