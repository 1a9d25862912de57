#pragma once
// The tunable numbers of the unit and battle rules (typed settings with their
// defaults), the critical-hit and evasion roll, the unit class names, the
// common part of the unit command messages and the joining of unit texts.

#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "net/zp_net_lockstep.h"

#include <cstdint>

class NetPagePool;
class RANDOM;
struct MRVSTATS;
struct NetPage;

// The settings, registered under these names before main.
namespace UnitRules
{
extern float UnitToShipMorphTime;
extern float GrassAttackTrailTime;
extern float GrassAttackTrailWidth;
extern float GrassAttackTrailAmplitude;
extern float GrassUnitMoveAmplitude;
extern int32_t LeaderStartSkillGridPoints;
extern int32_t LeaderLevelupSkillGridPoints;
extern int32_t LevelupSkillGridPoints;
extern int32_t DefenceStanceFactor;
extern int32_t CritDefenceDec;
// Item prices in percent of the gold cost.
extern int32_t BuyPriceCoef;
extern int32_t SellPriceCoef;
extern int32_t BonusNodeMult;
extern int32_t LowHealthLimit;
extern float DeadUnitTransparency;
extern int32_t BattleExpDiv;
// The start levels of computer parties at difficulties 1 and 2.
extern int32_t MobStartLevel1;
extern int32_t MobStartLevel2;
extern float fPersonActionSoundVolume;
extern float fPersonFXMagicSoundVolume;
extern float fPersonFXSoundVolume;
extern float fPersonFXCreatureSoundVolume;
extern int32_t CritMin;
extern int32_t CritMax;
extern int32_t CritProbMin;
extern int32_t CritProbMax;
extern int32_t FleeMin;
extern int32_t FleeMax;
extern int32_t FleeProbMin;
extern int32_t FleeProbMax;
extern int32_t BaseRecovery;
extern int32_t WarriorRecovery;
extern int32_t TownRecovery;
} // namespace UnitRules

// The crit chance of the attacker and the evasion chance of the target (per
// cent); with a stream, two draws decide both flags, never both true.
void CalcCritAndFlee(const MRVSTATS& attacker, const MRVSTATS& target, RANDOM* stream, bool& crit, bool& flee,
                     int32_t& critChance, int32_t& fleeChance);
// The chance for a ratio (per cent) on the line through (low, lowChance) and
// (high, highChance), held at the ends; with low >= high the ends swap roles.
int32_t MapRatioToChance(int64_t ratio, int32_t low, int32_t high, int32_t lowChance, int32_t highChance);

struct MRVUNITCLASSNAME
{
    CString name;
    int32_t id = 0;
};
extern MRVUNITCLASSNAME UnitClassNameTable[MRV_UNIT_CLASS_COUNT];
// The class name of a class id, "UNKNOWN UNITCLASS" for any other id.
const char* GetUnitClassString(int32_t classId);

// The texts of the ids in list order, joined by the separator.
using UnitTextOfId = CString (*)(const ZPUID& id, void* user);
void JoinTexts(const CDynamicArray<ZPUID>& ids, UnitTextOfId textOf, void* user, const char* separator,
               CString& out);

constexpr uint32_t GMMRV_NM_UNIT_CMD = 11000;

// The sub-commands (UNIT_CMD_PROCESSATTACK, UNIT_CMD_PROCESSPATH,
// UNIT_CMD_ACTION_COMPLETE, UNIT_CMD_RETREAT ...) are the lockstep's.

// The message size of one of the four sub-commands, 0 for any other.
uint32_t GetUnitCmdMessageSize(uint32_t subCommand);
// Takes a fresh page from the pool and writes the common part of a unit
// command message of that sub-command at its start; the caller completes and
// sends it. Null for a sub-command other than the four.
NetPage* CreateUnitCmdMessage(NetPagePool& pool, uint32_t subCommand);
