// The unit stat lines: a stat always stands under the same window id and in
// the same format in every layout that shows one.

#include "game/screens/gmMRVUnitInfo.h"

#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kLineFirst = 7000;
constexpr int32_t kLineLast = 7180;
constexpr uint32_t kStatLineShow = 0;
constexpr uint32_t kStatLineHide = 2;
constexpr uint32_t kUnlimitedMapMove = 10000;

// The attack text of an element and whether it is physical.
const char* AttackText(int32_t element, bool& physical)
{
    static const char* const kTexts[] = {
        "strUnitInfoAttkTypeEarth", "strUnitInfoAttkTypeAir",   "strUnitInfoAttkTypeWater",
        "strUnitInfoAttkTypeFire",  "strUnitInfoAttkTypeDeath", "strUnitInfoAttkTypeMind",
        "strUnitInfoAttkTypeDivine", "strUnitInfoAttkTypeSlash", "strUnitInfoAttkTypePierce",
        "strUnitInfoAttkTypeBlunt",
    };
    physical = true;
    if (element == -1)
        return "strNone";
    if (element < 0 || element > 9)
        return nullptr;
    physical = element >= 7;
    return kTexts[element];
}

CString Printf(const char* format, long long a, long long b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return CString(text);
}

CString Translated(const char* id)
{
    return CString(TranslateText(id, ""));
}

UnitStatLine Text(CString text, int32_t visibility = 1)
{
    UnitStatLine line;
    line.handled = true;
    line.hasText = true;
    line.text = std::move(text);
    line.visibility = visibility;
    return line;
}

UnitStatLine Visibility(bool shown)
{
    UnitStatLine line;
    line.handled = true;
    line.visibility = shown ? 1 : 0;
    return line;
}

CString Int(long long value)
{
    return Printf("%lld", value, 0);
}

CString UInt(uint32_t value)
{
    return Printf("%llu", static_cast<long long>(value), 0);
}

CString Resistance(int32_t value)
{
    if (value == 0)
        return CString("0%");
    char text[32];
    std::snprintf(text, sizeof text, "%+d%%", value);
    return CString(text);
}

} // namespace

int32_t UnitMapMovementLeft(MRVUNIT& unit)
{
    if ((unit.TopActionFlags() & 0x10000u) != 0)
        return int32_t(kUnlimitedMapMove);
    const int64_t left = int64_t(unit.stats.GetMovWM()) - unit.movesSpent[0];
    return int32_t(std::clamp<int64_t>(left, 0, INT32_MAX));
}

UnitStatLine ComputeUnitStatLine(int32_t lineId, MRVUNIT& unit, const MRVUNITDESC& desc)
{
    const MRVSTATS& stats = unit.stats;
    const bool healer = desc.healer != 0;
    bool physical = true;
    const char* attack = AttackText(desc.attack_type, physical);
    const bool atCap = unit.level >= unit.GetLevelCap();
    if (lineId >= 7031 && lineId <= 7040)
        return Text(Resistance(MRVSTATS::GetResistance(lineId - 7031, stats)));
    switch (lineId)
    {
    case 7000: {
        static const char* const kClass[] = {"strUnitInfoClassMelee", "strUnitInfoClassMage", "strUnitInfoClassRange",
                                             "strUnitInfoClassRogue"};
        if (desc.unit_class < 0 || desc.unit_class > 3)
            return UnitStatLine{true, false, CString(), 1};
        return Text(Translated(desc.unit_class == 1 && healer ? "sid_healer" : kClass[desc.unit_class]));
    }
    case 7001: {
        const int32_t range = stats.GetAtckRange();
        if (range >= 2)
        {
            char id[32];
            std::snprintf(id, sizeof id, "strRange%d", range);
            return Text(Translated(id));
        }
        return Text(Translated("strUnitInfoAttkMelee"));
    }
    case 7002: return Text(attack ? Translated(attack) : CString());
    case 7010: return Text(Int(stats.stats[MRV_STAT_VIT]));
    case 7011: return Text(Int(stats.stats[MRV_STAT_STR]));
    case 7012: return Text(Int(stats.stats[MRV_STAT_SPD]));
    case 7013: return Text(Int(stats.stats[MRV_STAT_AGI]));
    case 7014: return Text(Int(stats.stats[MRV_STAT_DEX]));
    case 7015: return Text(Int(stats.stats[MRV_STAT_DEF]));
    case 7016: return Text(Int(stats.stats[MRV_STAT_RES]));
    case 7017: return Text(Int(stats.GetDmg()));
    case 7018: return Text(Int(stats.GetCrit()), healer ? 0 : 1);
    case 7019: return Text(Int(stats.GetFlee()));
    case 7020: return Text(UInt(uint32_t(unit.GetMaxInitiative())));
    case 7021: return Text(UInt(uint32_t(unit.GetRemainingMovePoints(1))));
    case 7022: return Text(UInt(uint32_t(unit.GetRemainingMovePoints(0))));
    case 7023: return Text(UInt(uint32_t(unit.GetActionPoints())));
    case 7024: return Text(UInt(uint32_t(unit.GetMaxCoverPoints())));
    case 7025: return Text(UInt(uint32_t(unit.GetLeadership())));
    case 7026: return Text(Int(stats.GetViewRadius()));
    case 7027: return Text(Int(stats.GetReserve()));
    case 7028: return Text(Int(stats.GetVampire()));
    case 7029: return Text(Int(stats.GetFleeChance()));
    case 7030: return Text(Int(stats.GetIniChance()));
    case 7046: {
        CString text = Int(unit.level);
        if (atCap)
            text += TranslateText("str_levelcap2", "");
        return Text(text);
    }
    case 7047: return Text(Int(stats.GetHp()));
    case 7048: {
        if (atCap)
            return Text(Translated("str_levelcap"));
        const int32_t need = CalcLevelExp(unit.level, desc.exp_base);
        return Text(Printf("%lld/%lld", std::min(unit.experience, need), need));
    }
    case 7049:
        return Text(Translated(desc.atck_all ? "str_targetall" : desc.atck_zone ? "str_targetmass" : "str_targetsingle"));
    case 7050: return Visibility(!healer);
    case 7051: return Visibility(healer);
    case 7052: return Visibility(!healer);
    case 7053: return Visibility(physical);
    case 7054: return Visibility(!physical);
    case 7055: return Text(UInt(uint32_t(desc.leadership_cost)));
    case 7056: return Text(Int(stats.GetRecovery()));
    case 7057: return Text(Int(stats.GetDiscount()));
    case 7058: return Text(Int(stats.GetBonusExp()));
    case 7059: return Text(Int(stats.GetZoneRadius()));
    case 7060: return Text(Printf("%lld/%lld", unit.hp, unit.GetMaxHp()));
    case 7061:
        return Text(Printf("%llu/%llu", uint32_t(unit.GetRemainingMovePoints(1)), uint32_t(stats.GetMov())));
    case 7062:
        return Text(Printf("%llu/%llu", uint32_t(unit.GetRemainingMovePoints(0)), uint32_t(stats.GetMovWM())));
    case 7063: return Text(Printf("%lld/%lld", unit.GetCoverPoints(), unit.GetMaxCoverPoints()));
    case 7065: return Text(Printf("%lld/%lld", unit.GetInitiative(), unit.GetMaxInitiative()));
    case 7066: return Text(Printf("%lld/%lld", unit.GetActionPoints(), stats.GetAp()));
    case 7069: return Text(Int(stats.GetCritChance()));
    case 7180: return Visibility(unit.story);
    default: return UnitStatLine{};
    }
}

void FillUnitStatLines(const CDynamicArray<ZPUID>& windows, MRVUNIT& unit, const MRVUNITDESC& desc, bool keepShown)
{
    unit.UpdateStats();
    if (!g_gui)
        return;
    for (const ZPUID& window : windows)
    {
        const int32_t lineId = g_gui->GetWindowId(&window);
        if (lineId < kLineFirst || lineId > kLineLast)
            continue;
        const UnitStatLine line = ComputeUnitStatLine(lineId, unit, desc);
        if (!line.handled)
            continue;
        if (line.hasText)
            g_gui->SetText(&window, line.text.GetText());
        if (line.visibility == 0)
            g_gui->ShowWindow(&window, kStatLineHide);
        else if (line.visibility == 1 && !keepShown)
            g_gui->ShowWindow(&window, kStatLineShow);
    }
}

void FillUnitMapLines(const CDynamicArray<ZPUID>& windows, MRVUNIT& unit, const ZPUID& holder)
{
    if (!g_gui || !(holder == unit.id))
        return;
    for (const ZPUID& window : windows)
    {
        const int32_t lineId = g_gui->GetWindowId(&window);
        if (lineId == 7068)
            g_gui->SetText(&window, UInt(uint32_t(unit.GetLeadership())).GetText());
        else if (lineId == 7067)
            g_gui->SetText(&window, Printf("%llu/%llu", uint32_t(UnitMapMovementLeft(unit)),
                                           uint32_t(unit.stats.GetMovWM()))
                                        .GetText());
    }
}
