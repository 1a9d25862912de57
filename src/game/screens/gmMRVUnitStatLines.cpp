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
#include <iterator>
#include <vector>

namespace {

// Turns a numbered stat window into the text or visibility it needs for a given unit.
// FillUnitStatLines refreshes the unit's stats, walks the windows and asks ComputeUnitStatLine
// about each id in the stat range. That function works out the shared inputs, then either applies
// the resistance rule or finds a rule in kStatLines by binary search. The rule's answer says
// whether the line is handled, whether it has text and whether it is shown, and the fill applies
// those parts separately. The two map lines, 7067 and 7068, are filled by FillUnitMapLines
// instead.
constexpr int32_t kLineFirst = 7000;
constexpr int32_t kLineLast = 7180;
// The values ShowWindow takes as its state. They differ from UnitStatLine::visibility, where 1
// shows and 0 hides, so the fill has to translate one into the other.
constexpr uint32_t kStatLineShow = 0;
constexpr uint32_t kStatLineHide = 2;
constexpr uint32_t kUnlimitedMapMove = 10000;

// The attack text of an element and whether it is physical.
const char* AttackText(int32_t element, bool& physical)
{
    // Indexed directly by the element number, so the order must stay in step with it. The physical
    // elements have to remain the last three for the test below.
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
    // Element 3 gives the fire text and false, element 8 the pierce text and true.
    physical = element >= 7;
    return kTexts[element];
}

// Both numbers are passed whatever the format holds; a format with one conversion ignores the
// second. Conversions must be of the long long size to match the arguments. Two 64-bit numbers and
// a slash take at most 41 characters, so 64 bytes hold them.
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

// Leaves hasText at its default, so a rule that only shows or hides a window does not touch its
// caption.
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

// Widening from 32 unsigned bits keeps large values positive. A negative number cast to uint32_t
// by a row arrives here as a large one: -1 prints as 4294967295.
CString UInt(uint32_t value)
{
    return Printf("%llu", static_cast<long long>(value), 0);
}

CString Resistance(int32_t value)
{
    // Zero is split off because the signed format would print it as "+0%". Other values carry
    // their sign: 25 gives "+25%" and -10 gives "-10%".
    if (value == 0)
        return CString("0%");
    char text[32];
    std::snprintf(text, sizeof text, "%+d%%", value);
    return CString(text);
}

// What the stat line rules read of a unit, worked out once a call.
struct StatLineInput
{
    // The references are borrowed from the caller of ComputeUnitStatLine and last for that call,
    // so a rule must not keep them.
    MRVUNIT& unit;
    const MRVUNITDESC& desc;
    const MRVSTATS& stats;
    bool healer;
    bool physical;
    const char* attack;
    bool atCap;
};

// The rule is a plain function pointer, which lets the table be constexpr. A lambda used as a row
// must therefore capture nothing and take all it needs from the input.
struct StatLineRow
{
    int32_t lineId;
    UnitStatLine (*rule)(const StatLineInput& in);
};

UnitStatLine ClassLine(const StatLineInput& in)
{
    static const char* const kClass[] = {"strUnitInfoClassMelee", "strUnitInfoClassMage", "strUnitInfoClassRange",
                                         "strUnitInfoClassRogue"};
    // An unknown class is still a handled, visible line but has no text, so the window keeps the
    // caption it had.
    if (in.desc.unit_class < 0 || in.desc.unit_class > 3)
        return UnitStatLine{true, false, CString(), 1};
    // Healer replaces the class text for class 1 alone; a healer of another class keeps that
    // class's own text.
    return Text(Translated(in.desc.unit_class == 1 && in.healer ? "sid_healer" : kClass[in.desc.unit_class]));
}

UnitStatLine RangeLine(const StatLineInput& in)
{
    const int32_t range = in.stats.GetAtckRange();
    // A range of 3 asks for the text "strRange3". Ranges of 1, 0 or below fall through to the
    // melee text.
    if (range >= 2)
    {
        char id[32];
        std::snprintf(id, sizeof id, "strRange%d", range);
        return Text(Translated(id));
    }
    return Text(Translated("strUnitInfoAttkMelee"));
}

UnitStatLine LevelLine(const StatLineInput& in)
{
    CString text = Int(in.unit.level);
    if (in.atCap)
        text += TranslateText("str_levelcap2", "");
    return Text(text);
}

UnitStatLine ExperienceLine(const StatLineInput& in)
{
    if (in.atCap)
        return Text(Translated("str_levelcap"));
    // The experience shown is limited to the need, so 130 gathered of 100 reads "100/100" and not
    // "130/100".
    const int32_t need = CalcLevelExp(in.unit.level, in.desc.exp_base);
    return Text(Printf("%lld/%lld", std::min(in.unit.experience, need), need));
}

// Sorted by id for the lookup. The resistance lines are not rows: they share
// one rule over their range.
constexpr StatLineRow kStatLines[] = {
    {7000, ClassLine},
    {7001, RangeLine},
    {7002, [](const StatLineInput& in) { return Text(in.attack ? Translated(in.attack) : CString()); }},
    {7010, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_VIT])); }},
    {7011, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_STR])); }},
    {7012, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_SPD])); }},
    {7013, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_AGI])); }},
    {7014, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_DEX])); }},
    {7015, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_DEF])); }},
    {7016, [](const StatLineInput& in) { return Text(Int(in.stats.stats[MRV_STAT_RES])); }},
    {7017, [](const StatLineInput& in) { return Text(Int(in.stats.GetDmg())); }},
    {7018, [](const StatLineInput& in) { return Text(Int(in.stats.GetCrit()), in.healer ? 0 : 1); }},
    {7019, [](const StatLineInput& in) { return Text(Int(in.stats.GetFlee())); }},
    {7020, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.unit.GetMaxInitiative()))); }},
    {7021, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.unit.GetRemainingMovePoints(1)))); }},
    {7022, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.unit.GetRemainingMovePoints(0)))); }},
    {7023, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.unit.GetActionPoints()))); }},
    {7024, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.unit.GetMaxCoverPoints()))); }},
    {7025, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.unit.GetLeadership()))); }},
    {7026, [](const StatLineInput& in) { return Text(Int(in.stats.GetViewRadius())); }},
    {7027, [](const StatLineInput& in) { return Text(Int(in.stats.GetReserve())); }},
    {7028, [](const StatLineInput& in) { return Text(Int(in.stats.GetVampire())); }},
    {7029, [](const StatLineInput& in) { return Text(Int(in.stats.GetFleeChance())); }},
    {7030, [](const StatLineInput& in) { return Text(Int(in.stats.GetIniChance())); }},
    {7046, LevelLine},
    {7047, [](const StatLineInput& in) { return Text(Int(in.stats.GetHp())); }},
    {7048, ExperienceLine},
    {7049,
     [](const StatLineInput& in)
     {
         // The order decides when both flags are set: a unit that hits all is described as such
         // even if its zone flag is on too.
         return Text(Translated(in.desc.atck_all    ? "str_targetall"
                                : in.desc.atck_zone ? "str_targetmass"
                                                    : "str_targetsingle"));
     }},
    {7050, [](const StatLineInput& in) { return Visibility(!in.healer); }},
    {7051, [](const StatLineInput& in) { return Visibility(in.healer); }},
    {7052, [](const StatLineInput& in) { return Visibility(!in.healer); }},
    {7053, [](const StatLineInput& in) { return Visibility(in.physical); }},
    {7054, [](const StatLineInput& in) { return Visibility(!in.physical); }},
    {7055, [](const StatLineInput& in) { return Text(UInt(uint32_t(in.desc.leadership_cost))); }},
    {7056, [](const StatLineInput& in) { return Text(Int(in.stats.GetRecovery())); }},
    {7057, [](const StatLineInput& in) { return Text(Int(in.stats.GetDiscount())); }},
    {7058, [](const StatLineInput& in) { return Text(Int(in.stats.GetBonusExp())); }},
    {7059, [](const StatLineInput& in) { return Text(Int(in.stats.GetZoneRadius())); }},
    {7060, [](const StatLineInput& in) { return Text(Printf("%lld/%lld", in.unit.hp, in.unit.GetMaxHp())); }},
    {7061,
     [](const StatLineInput& in)
     {
         // Argument 1 pairs with GetMov here, while 7062 pairs argument 0 with GetMovWM. Swapping
         // either half would show the remainder of one pool over the size of the other.
         return Text(Printf("%llu/%llu", uint32_t(in.unit.GetRemainingMovePoints(1)), uint32_t(in.stats.GetMov())));
     }},
    {7062,
     [](const StatLineInput& in)
     {
         return Text(
             Printf("%llu/%llu", uint32_t(in.unit.GetRemainingMovePoints(0)), uint32_t(in.stats.GetMovWM())));
     }},
    {7063,
     [](const StatLineInput& in)
     { return Text(Printf("%lld/%lld", in.unit.GetCoverPoints(), in.unit.GetMaxCoverPoints())); }},
    {7065,
     [](const StatLineInput& in)
     { return Text(Printf("%lld/%lld", in.unit.GetInitiative(), in.unit.GetMaxInitiative())); }},
    {7066,
     [](const StatLineInput& in) { return Text(Printf("%lld/%lld", in.unit.GetActionPoints(), in.stats.GetAp())); }},
    {7069, [](const StatLineInput& in) { return Text(Int(in.stats.GetCritChance())); }},
    {7180, [](const StatLineInput& in) { return Visibility(in.unit.story); }},
};

// The search looks for a neighbour pair that fails to rise, so a repeated id stops the build as
// well as a misplaced one. Without this, the binary search could silently miss rows.
static_assert(std::ranges::adjacent_find(kStatLines, std::ranges::greater_equal{}, &StatLineRow::lineId) ==
                  std::end(kStatLines),
              "the stat lines ascend by id");

const StatLineRow* FindStatLine(int32_t lineId)
{
    const StatLineRow* row = std::lower_bound(std::begin(kStatLines), std::end(kStatLines), lineId,
                                              [](const StatLineRow& r, int32_t id) { return r.lineId < id; });
    // The lower bound is the first row at or after the id, so equality must be checked: 7064 lands
    // on row 7065 and yields null.
    return row != std::end(kStatLines) && row->lineId == lineId ? row : nullptr;
}

} // namespace

int32_t UnitMapMovementLeft(MRVUNIT& unit)
{
    // With this flag on the top action, the moves already spent do not matter and the fixed large
    // number is returned.
    if ((unit.TopActionFlags() & 0x10000u) != 0)
        return int32_t(kUnlimitedMapMove);
    // Subtracting in 64 bits cannot overflow. Overspending ends at zero: 12 points with 15 spent
    // leaves 0, not -3.
    const int64_t left = int64_t(unit.stats.GetMovWM()) - unit.movesSpent[0];
    return int32_t(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// Reads unit.stats as they stand and does not refresh them, so a direct caller needs up-to-date
// stats first. FillUnitStatLines sees to that itself.
UnitStatLine ComputeUnitStatLine(int32_t lineId, MRVUNIT& unit, const MRVUNITDESC& desc)
{
    const MRVSTATS& stats = unit.stats;
    const bool healer = desc.healer != 0;
    bool physical = true;
    const char* attack = AttackText(desc.attack_type, physical);
    const bool atCap = unit.level >= unit.GetLevelCap();
    // The ten ids map to resistance indexes 0 to 9, so 7034 reads index 3. They are taken before
    // the table search, which has no rows for them.
    if (lineId >= 7031 && lineId <= 7040)
        return Text(Resistance(MRVSTATS::GetResistance(lineId - 7031, stats)));
    const StatLineRow* row = FindStatLine(lineId);
    if (!row)
        return UnitStatLine{};
    return row->rule(StatLineInput{unit, desc, stats, healer, physical, attack, atCap});
}

// The ids come out in ascending order. The resistance lines and the two map lines are absent, as
// they have no rows.
std::vector<int32_t> UnitStatLineTableIds()
{
    std::vector<int32_t> ids;
    for (const StatLineRow& row : kStatLines)
        ids.push_back(row.lineId);
    return ids;
}

void FillUnitStatLines(const CDynamicArray<ZPUID>& windows, MRVUNIT& unit, const MRVUNITDESC& desc, bool keepShown)
{
    // Done before the interface check, so the stats are refreshed even when there is nothing to
    // draw on.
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
        // Hiding applies whatever keepShown says; that flag holds back the showing alone. With it
        // set, a window that was already hidden stays hidden although its text is updated.
        if (line.visibility == 0)
            g_gui->ShowWindow(&window, kStatLineHide);
        else if (line.visibility == 1 && !keepShown)
            g_gui->ShowWindow(&window, kStatLineShow);
    }
}

void FillUnitMapLines(const CDynamicArray<ZPUID>& windows, MRVUNIT& unit, const ZPUID& holder)
{
    // The map lines are filled just for the unit that is itself the holder; for another unit the
    // windows keep what they had.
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
