// The unit and battle rule settings and the small helpers beside them.
#include "game/units/gmMRVUnitSettings.h"

#include "base/binary_io.h"
#include "game/units/gmMRVStats.h"
#include "kernel/zp_random.h"
#include "net/zp_net_page_pool.h"
#include "script/zp_global_variables.h"

#include <cstring>

namespace UnitRules
{
// Gives the rule numbers their defaults, registers them as settings, and uses some of them to turn
// two units' stats into crit and evasion results. CalcCritAndFlee compares the attacker's crit
// with the target's flee, sends both ratios through MapRatioToChance, and rolls only when it is
// given a stream. The class name table is filled by a static object during start-up and read by
// GetUnitClassString. JoinTexts builds one text from ids through a callback, and
// CreateUnitCmdMessage sizes and pre-fills a network page that its caller completes.
float UnitToShipMorphTime = 1.0f;
float GrassAttackTrailTime = 0.25f;
float GrassAttackTrailWidth = 0.75f;
float GrassAttackTrailAmplitude = 1.0f;
float GrassUnitMoveAmplitude = 0.3f;
int32_t LeaderStartSkillGridPoints = 2;
int32_t LeaderLevelupSkillGridPoints = 2;
int32_t LevelupSkillGridPoints = 1;
int32_t DefenceStanceFactor = 50;
int32_t CritDefenceDec = 50;
int32_t BonusNodeMult = 200;
int32_t LowHealthLimit = 30;
float DeadUnitTransparency = 0.2f;
int32_t BattleExpDiv = 600;
float fPersonActionSoundVolume = 0.876033f;
float fPersonFXMagicSoundVolume = 0.88843f;
float fPersonFXSoundVolume = 0.847107f;
float fPersonFXCreatureSoundVolume = 0.933885f;
int32_t CritMin = 100;
int32_t CritMax = 400;
int32_t CritProbMin = 5;
int32_t CritProbMax = 75;
int32_t FleeMin = 100;
int32_t FleeMax = 300;
int32_t FleeProbMin = 5;
int32_t FleeProbMax = 50;
int32_t BaseRecovery = 5;
int32_t WarriorRecovery = 15;
int32_t TownRecovery = 10;
int32_t MobStartLevel1 = 20;
int32_t MobStartLevel2 = 40;
int32_t BuyPriceCoef = 100;
int32_t SellPriceCoef = 25;

// A new setting has three places to keep in step: its definition above, its line here and its
// extern declaration in the header.
ZP_SETTING(UnitToShipMorphTime);
ZP_SETTING(GrassAttackTrailTime);
ZP_SETTING(GrassAttackTrailWidth);
ZP_SETTING(GrassAttackTrailAmplitude);
ZP_SETTING(GrassUnitMoveAmplitude);
ZP_SETTING(LeaderStartSkillGridPoints);
ZP_SETTING(LeaderLevelupSkillGridPoints);
ZP_SETTING(LevelupSkillGridPoints);
ZP_SETTING(DefenceStanceFactor);
ZP_SETTING(CritDefenceDec);
ZP_SETTING(BonusNodeMult);
ZP_SETTING(BuyPriceCoef);
ZP_SETTING(SellPriceCoef);
ZP_SETTING(LowHealthLimit);
ZP_SETTING(DeadUnitTransparency);
ZP_SETTING(BattleExpDiv);
ZP_SETTING(MobStartLevel1);
ZP_SETTING(MobStartLevel2);
ZP_SETTING(fPersonActionSoundVolume);
ZP_SETTING(fPersonFXMagicSoundVolume);
ZP_SETTING(fPersonFXSoundVolume);
ZP_SETTING(fPersonFXCreatureSoundVolume);
ZP_SETTING(CritMin);
ZP_SETTING(CritMax);
ZP_SETTING(CritProbMin);
ZP_SETTING(CritProbMax);
ZP_SETTING(FleeMin);
ZP_SETTING(FleeMax);
ZP_SETTING(FleeProbMin);
ZP_SETTING(FleeProbMax);
ZP_SETTING(BaseRecovery);
ZP_SETTING(WarriorRecovery);
ZP_SETTING(TownRecovery);
} // namespace UnitRules

// Ratios at or beyond an end return that end's chance; the rest are interpolated. With 100 to 400
// mapped to 5 to 75, a ratio of 250 gives 5 + 70 * 150 / 300 = 40. The division truncates: with
// 100 to 300 mapped to 5 to 50, a ratio of 200 gives 5 + 22 = 27.
int32_t MapRatioToChance(int64_t ratio, int32_t low, int32_t high, int32_t lowChance, int32_t highChance)
{
    if (low < high)
    {
        if (ratio >= high)
            return highChance;
        if (ratio <= low)
            return lowChance;
    }
    else
    {
        // Checked in this order, equal ends never reach the division.
        if (ratio >= low)
            return lowChance;
        if (ratio <= high)
            return highChance;
    }
    // When low is above high, both ratio - low and the divisor are negative, so the signs cancel
    // and one formula serves both directions.
    int64_t value = int64_t(lowChance) +
                    (int64_t(highChance) - lowChance) * (ratio - low) / (int64_t(high) - low);
    return int32_t(value);
}

void CalcCritAndFlee(const MRVSTATS& attacker, const MRVSTATS& target, RANDOM* stream, bool& crit, bool& flee,
                     int32_t& critChance, int32_t& fleeChance)
{
    // Derived values are 0 or more; one more than the largest still fits,
    // and the ratios are taken in 64 bits so a huge stat cannot wrap.
    uint64_t c = uint64_t(uint32_t(attacker.GetCrit())) + 1;
    // The added 1 also keeps each value usable as a divisor when the stat is 0.
    uint64_t f = uint64_t(uint32_t(target.GetFlee())) + 1;
    using namespace UnitRules;
    // Crit 49 against flee 19 gives c = 50 and f = 20: the crit ratio 250 becomes 40 per cent by
    // default, while the flee ratio 40 lies under FleeMin and gives FleeProbMin, 5.
    critChance = MapRatioToChance(int64_t(c * 100 / f), CritMin, CritMax, CritProbMin, CritProbMax);
    fleeChance = MapRatioToChance(int64_t(f * 100 / c), FleeMin, FleeMax, FleeProbMin, FleeProbMax);
    crit = false;
    flee = false;
    // Without a stream the caller still gets both chances, with both flags false and no random
    // number used up.
    if (!stream)
        return;
    // Both draws are taken before either is tested, so a call with a stream advances it by two
    // whatever the outcome.
    int64_t roll1 = int64_t(stream->Next()) * 100 / 32768;
    int64_t roll2 = int64_t(stream->Next()) * 100 / 32768;
    crit = roll1 <= critChance;
    flee = roll2 <= fleeChance;
    // A critical hit and an evasion in the same roll cancel each other, leaving an ordinary hit.
    if (crit && flee)
        crit = flee = false;
}

MRVUNITCLASSNAME UnitClassNameTable[MRV_UNIT_CLASS_COUNT];

namespace {
struct UnitClassNamesBuilder
{
    UnitClassNamesBuilder()
    {
        // The position in this list becomes the class id, so the order must follow the ids.
        static constexpr const char* kNames[MRV_UNIT_CLASS_COUNT] = {"MELEE", "CASTER", "RANGE", "ROGUE"};
        for (int32_t i = 0; i < MRV_UNIT_CLASS_COUNT; ++i)
            UnitClassNameTable[i] = {CString(kNames[i]), i};
    }
};
// Must stay below UnitClassNameTable: statics of one source file are constructed in order of
// definition, and the table's strings have to exist before this constructor assigns them.
UnitClassNamesBuilder s_unitClassNamesBuilder;
} // namespace

const char* GetUnitClassString(int32_t classId)
{
    if (classId < 0 || classId >= MRV_UNIT_CLASS_COUNT)
        return "UNKNOWN UNITCLASS";
    // The pointer refers to the table's own string, so the caller must not free it.
    return UnitClassNameTable[classId].name.GetText();
}

void JoinTexts(const CDynamicArray<ZPUID>& ids, UnitTextOfId textOf, void* user, const char* separator, CString& out)
{
    // The text is gathered in a local, so out keeps its old content while the callback runs. An
    // empty list gives an empty text, and an empty item text still gets its separator.
    CString joined("");
    for (uint32_t i = 0; i < ids.GetCount(); ++i)
    {
        if (i > 0 && separator)
            joined += separator;
        if (textOf)
            joined += textOf(ids[i], user);
    }
    out = joined;
}

uint32_t GetUnitCmdMessageSize(uint32_t subCommand)
{
    switch (subCommand)
    {
    case UNIT_CMD_PROCESSPATH:
    case UNIT_CMD_PROCESSATTACK:
        return 64;
    case UNIT_CMD_ACTION_COMPLETE:
    case UNIT_CMD_RETREAT:
        return 56;
    default:
        return 0;
    }
}

NetPage* CreateUnitCmdMessage(NetPagePool& pool, uint32_t subCommand)
{
    uint32_t size = GetUnitCmdMessageSize(subCommand);
    // Tested before a page is requested, so an unsupported sub-command takes nothing from the
    // pool.
    if (size == 0)
        return nullptr;
    NetPage* page = pool.GetPage();
    uint8_t* m = page->data.get();
    // A reused page still holds an older message: the caller's fields start
    // from zero, not from its bytes.
    std::memset(m, 0, size);
    page->usedSize += size;
    StoreU32LE(m + 0, GMMRV_NM_UNIT_CMD);
    StoreU32LE(m + 4, page->usedSize);
    StoreU64LE(m + 16, 0);
    m[24] = 0;
    StoreU32LE(m + 40, subCommand);
    StoreU32LE(m + 44, 0xFFFFFFFFu);
    float minusOne = -1.0f;
    uint32_t bits;
    // Copies the bit pattern of -1.0f (0xBF800000) so that the float can be stored in fixed
    // little-endian order like the integers.
    std::memcpy(&bits, &minusOne, sizeof bits);
    StoreU32LE(m + 48, bits);
    if (subCommand == UNIT_CMD_PROCESSPATH)
    {
        // These two fields end at byte 64, which is why this sub-command needs the larger size;
        // the common fields end at byte 52.
        StoreU32LE(m + 56, 0xFFFFFFFFu);
        StoreU32LE(m + 60, 0xFFFFFFFFu);
    }
    return page;
}
