#pragma once
// "zptool ai battle" and "zptool ai retreat": the battle opponent playing a
// battle scenario to its end, and its retreat test for one unit.

#include "zptool.h"
#include "zptool_ai_battle_scenario.h"

#include <cstdint>
#include <string>
#include <vector>

int RunAiBattle(const ZpToolArgs& args);
int RunAiRetreat(const ZpToolArgs& args);
