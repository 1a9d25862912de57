#pragma once
// "zptool ai battle" and "zptool ai retreat": the battle opponent playing a
// battle scenario to its end, and its retreat test for one unit.

#include "zptool.h"
#include "zptool_ai_battle_scenario.h"

#include <cstdint>
#include <string>
#include <vector>

class CoreGame;
class GMMRVCORE;

// The sample mission's battle begun in the session: its world map, the lord's
// walk onto the raiders, then the arena (false when any step fails).
bool StartSampleBattle(CoreGame& session);
// The sample battle begun and adjusted by the battle scenario read from FILE
// (named in the messages): on its arena, with its new fighters in their
// leaders' parties, then its fighter, zone and banner lines applied; false
// after a "zptool:" line naming the fault.
bool StartScenarioBattle(CoreGame& session, const BattleScenario& scenario, const std::string& file);
// The battle opponent plays every unit from now on, its draws seeded.
void LetBattleOpponentPlayAll(GMMRVCORE& core, int32_t seed);
// 64-bit FNV-1a over the arena units' names, hexes, hit points and action
// points: the digest "zptool ai battle" prints.
uint64_t BattleDigest(GMMRVCORE& core);

int RunAiBattle(const ZpToolArgs& args);
int RunAiRetreat(const ZpToolArgs& args);
