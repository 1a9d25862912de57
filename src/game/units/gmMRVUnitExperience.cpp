// Experience, levels and upgrades; the experience and gold a unit is worth;
// random skill learning and battle-skill uses.

#include "game/units/gmMRVFXManager.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <climits>

// The need starts at three times the base and grows by a tenth per level. With base 100, level 1
// needs 300 and level 2 needs 330; for level 3 the step of 110 grows to 121 and is tripled to 363.
// Fractions are dropped at each step, so level 4 needs 3 * 133 = 399. A level below 1 skips the
// loop and gets 330 here.
int32_t CalcLevelExp(int32_t level, int32_t base)
{
    auto clamp = [](int64_t value) {
        return int32_t(value > INT32_MAX ? INT32_MAX : value < -INT32_MAX ? -INT32_MAX : value);
    };
    if (level == 1)
        return clamp(3 * int64_t(base));
    if (level == 2)
        return clamp(int64_t(base) * 330 / 100);
    // The steps grow by a tenth per level: past the 32-bit range the need
    // stays at its largest value instead of overflowing.
    constexpr int64_t kLargest = INT32_MAX;
    int64_t previous = base;
    int64_t last = int64_t(base) * 210 / 100;
    for (int32_t k = 0; k < level - 2; ++k)
    {
        const int64_t next = last + (last - previous) * 110 / 100;
        previous = last;
        last = next;
        if (last - previous > kLargest / 3 || last - previous < -kLargest / 3)
            return last > previous ? int32_t(kLargest) : -int32_t(kLargest);
        // A step below 10 keeps its size (its tenth truncates to 0), so every
        // later level needs the same.
        if (last - previous < 10 && last - previous > -10)
            return clamp(3 * (last - previous));
    }
    return clamp(3 * (last - previous));
}

namespace {

bool IsArenaMode()
{
    UnitGame* game = GetUnitGame();
    return game && game->GetGameMode() == MRV_GAME_MODE_ARENA;
}

bool BattleFinished()
{
    UnitGame* game = GetUnitGame();
    return !game || game->GetBattleFinishState() != 0;
}

// The cap of a description for a unit of that side.
int32_t LevelCapFor(const char* sideName, const MRVUNITDESC& d)
{
    UnitGame* game = GetUnitGame();
    const bool capping = !(game && game->GetRaceIdByName(sideName) == 0);
    const int32_t worldCap = game ? game->GetUnitsLevelCap() : -1;
    const int32_t cap = MRVUNITDESC::GetLevelCap(capping, d, &worldCap);
    // No cap (-1, compared unsigned) is the neutral units' 100000: levels
    // that cost nothing then end instead of counting to the 32-bit limit.
    return uint32_t(cap) > 100000u ? 100000 : cap;
}

gmMRVUnitDescDatabase* UnitDescsOf(const MRVUNIT& unit)
{
    if (unit.unitDescs)
        return unit.unitDescs;
    UnitGame* game = GetUnitGame();
    return game ? game->GetUnitDescs() : nullptr;
}

void ShowExperienceMessage(const MRVUNIT&, const char* textId, uint32_t colour)
{
    if (UnitGame* game = GetUnitGame())
        game->ShowBattleMessage(nullptr, colour, nullptr, TranslateText(textId, textId));
}

} // namespace

int32_t MRVUNIT::GetLevelCap() const
{
    return LevelCapFor(side.GetText(), Desc());
}

// Works out the result of a gain in info and leaves the unit untouched; AddExperience applies it.
// Example with base 100, level 1, 50 experience and a gain of 700, with no cap or upgrade in the
// way: 250 completes level 1 and leaves 450, 330 completes level 2 and leaves 120, which becomes
// experience at level 3. used is then 700; with a cap of 3 the 120 would be left over and used
// would be 580.
int32_t MRVUNIT::GetUpgradeInfo(int32_t gain, MRVUPGRADEINFO& info)
{
    info = MRVUPGRADEINFO();
    info.experience = experience;
    info.level = level;
    info.freePoints = skillPoints;
    info.desc = &Desc();
    // total adds up the grid costs of the skills not yet learned (cost not 0), with 1 for an entry
    // beyond the grid. The free points are held to this sum at each level gained.
    int32_t total = 0;
    const uint32_t gridCount = skills.grid ? skills.grid->cells.GetCount() : 0;
    for (uint32_t i = 0; i < skills.entries.GetCount(); ++i)
        if (skills.entries[i].skill && skills.entries[i].cost != 0)
            total += i < gridCount ? skills.grid->cells[i].cost : 1;
    int64_t left = gain > 0 ? gain : 0;
    const int32_t upgradeLevel = Desc().upgrade_level;
    gmMRVUnitDescDatabase* descs = UnitDescsOf(*this);
    // A unit without hp gains no level here, but the block after the loop can still fill its
    // experience up to the need.
    while (hp > 0)
    {
        if (uint32_t(info.level) >= uint32_t(LevelCapFor(side.GetText(), *info.desc)))
            break;
        int64_t need = int64_t(CalcLevelExp(info.level, info.desc->exp_base)) - info.experience;
        // Experience already at or above the need completes the level for nothing, even when left
        // is 0.
        if (need < 0)
            need = 0;
        if (left < need)
            break;
        ++info.levelsGained;
        info.experience = 0;
        ++info.level;
        const int32_t perLevel = info.desc->race_leader ? UnitRules::LeaderLevelupSkillGridPoints
                                                        : UnitRules::LevelupSkillGridPoints;
        info.freePoints = info.freePoints + perLevel < total ? info.freePoints + perLevel : total;
        left -= need;
        // The conditions match those of CanUpgrade but test the simulated level. An upgrade takes
        // over the new description's level and clears the points, and the loop goes on with that
        // description's base and cap.
        if (info.level >= upgradeLevel && !IsLocked() && !Desc().race_leader && hp > 0 && !IsMorph() &&
            (!IsArenaMode() || BattleFinished()))
        {
            UnitGame* game = GetUnitGame();
            const CString next = game ? game->GetUnitUpgradeName(side.GetText(), info.desc) : CString();
            const MRVUNITDESC* upgraded = descs && !next.IsEmpty() ? descs->Find(next.GetText()) : nullptr;
            if (upgraded)
            {
                info.desc = upgraded;
                info.level = upgraded->level;
                info.freePoints = 0;
                ++info.upgrades;
            }
        }
    }
    if (uint32_t(info.level) < uint32_t(LevelCapFor(side.GetText(), *info.desc)))
    {
        int64_t need = int64_t(CalcLevelExp(info.level, info.desc->exp_base)) - info.experience;
        if (need < 0)
            need = 0;
        const int64_t add = left < need ? left : need;
        info.experience += int32_t(add);
        left -= add;
    }
    info.used = int32_t(int64_t(gain) - left);
    return info.used;
}

// A morphed unit passes the gain on to the unit it was morphed from, if that id still resolves;
// level, experience and points are stored there. The return value is the number of levels gained,
// not the experience used.
int32_t MRVUNIT::AddExperience(int32_t gain, bool show, bool loadScene, bool autoSpend)
{
    MRVUNIT* owner = FromId(morphedFrom);
    MRVUNIT& u = owner ? *owner : *this;
    MRVUPGRADEINFO info;
    u.GetUpgradeInfo(gain, info);
    // SetProfile goes first so that the level, experience and points written below are the ones
    // that remain.
    if (info.desc != &u.Desc() && info.desc)
        u.SetProfile(info.desc->id.GetText(), loadScene);
    u.experience = info.experience;
    u.level = info.level;
    u.skillPoints = info.freePoints;
    if (info.levelsGained)
        SetHp(u.GetMaxHp());
    UnitGame* game = GetUnitGame();
    // Points are spent only offline or on the local turn. The false makes the draws come from the
    // game's random stream when there is a game.
    if (autoSpend && (!game || game->Net_IsLocalTurnOrOffline()))
    {
        AutoSpendSkillPoints(false);
        if (game)
            game->Net_MarkObjectChanged(u.id);
    }
    if (show)
    {
        if (info.levelsGained)
        {
            ShowExperienceMessage(*this, uint32_t(level) < uint32_t(GetLevelCap()) ? "msg_LevelUp" : "msg_LevelCap",
                                  uint32_t(BattleMessageSettings::DefaultBattleMessageColor));
            if (info.upgrades)
                ShowExperienceMessage(*this, "msg_upgraded", uint32_t(BattleMessageSettings::DefaultBattleMessageColor));
            if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
                fx->PlayFxAttached("lighting", Desc().fxlevelup.GetText(), id);
            if (game)
                game->PlayUnitVoice(this, 3, 1.0f);
        }
        else if (info.used && IsArenaMode() && game)
        {
            CString text;
            text.Format("%s %d", TranslateText("str_AddExp", "str_AddExp"), info.used);
            game->ShowBattleMessage(nullptr, uint32_t(BattleMessageSettings::BuffBattleMessageColor), nullptr, text.GetText());
        }
    }
    return info.levelsGained;
}

bool MRVUNIT::CanUpgrade(int32_t atLevel) const
{
    if (atLevel < Desc().upgrade_level || IsLocked() || Desc().race_leader || hp <= 0 || IsMorph())
        return false;
    return !IsArenaMode() || BattleFinished();
}

// Changes the unit to its side's next description without looking at experience. Each failure
// returns before points and experience are cleared, and the refresh messages go out last, when the
// new state is complete.
bool MRVUNIT::Upgrade(bool show, bool loadScene)
{
    UnitGame* game = GetUnitGame();
    if (!game || !CanUpgrade(level))
        return false;
    const CString next = game->GetUnitUpgradeName(side.GetText(), &Desc());
    if (next.IsEmpty() || !SetProfile(next.GetText(), loadScene))
        return false;
    skillPoints = 0;
    experience = 0;
    if (show)
    {
        ShowExperienceMessage(*this, "msg_upgraded", uint32_t(BattleMessageSettings::DefaultBattleMessageColor));
        if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
            fx->PlayFxAttached("lighting", Desc().fxlevelup.GetText(), id);
    }
    if (game->IsNetworkGame() && game->Net_IsLocalTurn())
        game->Net_MarkObjectChanged(id);
    game->Tell(StatInventoryRefresh{});
    game->Tell(PartyInventoryRefresh{});
    game->Tell(TradeUnitsRefresh{});
    game->Tell(UnitUpgradeRefresh{});
    game->Tell(StartBattleSidesChanged{});
    return true;
}

// from only sets the number of steps; the levels come from AddExperience, which starts at the
// unit's current level. Each step offers the need of the level being reached, usually more than
// the current level asks. With base 100 from level 1 to 3, 330 completes level 1 (300) and leaves
// 30; then 363 - 30 = 333 covers the 300 still open at level 2 and leaves 33. The remainder is
// cleared after the loop.
bool MRVUNIT::RaiseLevel(int32_t target, int32_t from, bool show, bool loadScene, bool autoSpend)
{
    const int32_t cap = GetLevelCap();
    if (target > cap)
        target = cap;
    if (from >= target)
        return false;
    for (int32_t n = from + 1; n <= target; ++n)
    {
        const int64_t need = int64_t(CalcLevelExp(n, Desc().exp_base)) - experience;
        AddExperience(int32_t(need > INT32_MAX ? INT32_MAX : need < INT32_MIN ? INT32_MIN : need), show, loadScene,
                      autoSpend);
    }
    experience = 0;
    UpdateStats();
    hp = stats.GetHp();
    return true;
}

uint32_t MRVUNIT::GetBattleExpValue() const
{
    if (summon && !worldMapSummon)
        return 0;
    int32_t l = level;
    UnitGame* game = GetUnitGame();
    // In game kind 0 above difficulty 0, a computer unit outside the story is valued at a lower
    // level. If m were 20, a level 6 unit gives 600 / 120 = 5 and counts as level 1; a level 30
    // unit gives 25, held to 12, and counts as level 18. At least 1 is taken off, so level 1 drops
    // to 0 and is lifted back below.
    if (game && game->GetGameKind() == 0 && game->IsComputerUnit(id) && !story && game->GetDifficulty() != 0)
    {
        const int32_t m = game->GetDifficulty() == 1 ? UnitRules::MobStartLevel1 : UnitRules::MobStartLevel2;
        uint32_t r = uint32_t(l) * 100u / uint32_t(m + 100);
        r = r < 1 ? 1 : r > 12 ? 12 : r;
        l -= int32_t(r);
    }
    if (l < 1)
        l = 1;
    const int32_t divisor = UnitRules::BattleExpDiv != 0 ? UnitRules::BattleExpDiv : 1;
    return uint32_t(int64_t(CalcLevelExp(l, Desc().exp_base)) * 100 / divisor);
}

void MRVUNIT::CountLeaderExperience(int32_t amount)
{
    if (!leader)
        return;
    MRV_PLAYSIDE* playside = GetPlayside();
    if (!playside)
        return;
    (story ? playside->storyLeaderExp : playside->leaderExp) += amount;
}

// By level the price is 450 per level, except that level 1 keeps the description's cost. Level 3
// costs 3 * 900 / 2 = 1350, and a buyer's discount of 10 takes off 135, leaving 1215. The buyer's
// stats are refreshed first so that the discount is current.
int32_t MRVUNIT::GetGoldCost(MRVUNIT* buyer, bool byLevel) const
{
    int64_t cost = Desc().cost;
    if (byLevel && level != 1)
        cost = int64_t(uint32_t(level) * 900u / 2u);
    if (buyer)
    {
        buyer->UpdateStats();
        const int32_t discount = buyer->stats.GetDiscount();
        cost -= cost * discount / 100;
    }
    return cost < 1 ? 0 : int32_t(cost);
}

// ---------------------------------------------------------------------------
// Skills

int32_t MRVUNIT::FindSkill(const MRVUNITSKILLS& list, const char* skillName)
{
    if (!skillName)
        return -1;
    for (uint32_t i = 0; i < list.entries.GetCount(); ++i)
        if (list.entries[i].skill && list.entries[i].skill->name.EqualNoCase(skillName))
            return int32_t(i);
    return -1;
}

// A cost of 0 marks the skill as learned. revision rises only on a real change, while a call with
// a valid index marks the stats dirty either way.
void MRVUNIT::SetSkillCost(uint32_t index, int32_t cost)
{
    if (index >= skills.entries.GetCount())
        return;
    if (skills.entries[index].cost != cost)
        ++skills.revision;
    skills.entries[index].cost = cost;
    statsDirty = true;
}

void MRVUNIT::SetSkillUsesLeft(uint32_t index, int32_t uses)
{
    if (index >= skills.entries.GetCount())
        return;
    if (skills.entries[index].usesLeft != uses)
        ++skills.revision;
    skills.entries[index].usesLeft = uses;
    statsDirty = true;
}

// An entry at 0 stays at 0 and only logs a warning, so the count cannot run down to -1, which
// stands for unlimited uses.
void MRVUNIT::SpentBattleSkill(uint32_t index)
{
    if (index >= skills.entries.GetCount())
        return;
    MRVUNITSKILL& entry = skills.entries[index];
    if (!entry.skill || entry.usesLeft == -1)
        return;
    if (entry.usesLeft > 0)
    {
        --entry.usesLeft;
        ++skills.revision;
        statsDirty = true;
        LogTrace("MRVUNIT::SpentBattleSkill : '%s' have %d of '%s' left", unitId.GetText(), entry.usesLeft,
                 entry.skill->id.GetText());
    }
    else
        LogWarning("MRVUNIT::SpentBattleSkill : '%s' tried to use expended skill '%s'", unitId.GetText(),
                   entry.skill->id.GetText());
}

bool MRVUNIT::HasApFor(const MRVSKILL* skill)
{
    if (!skill)
        return false;
    return skill->request_ap == 0 || GetActionPoints() >= skill->request_ap;
}

// Learns one skill next to those already learned or next to the grid's start. board holds 1 for a
// learned cell, 2 for an open neighbour and 0 for the rest. A false result ends the loop in
// AutoSpendSkillPoints.
bool MRVUNIT::LearnRandomSkill(RANDOM& stream)
{
    if (skillPoints <= 0)
        return false;
    UpdateStats();
    const MRVSKILLGRID* grid = skills.grid;
    if (!grid)
        return false;
    constexpr int32_t kSide = MRV_SKILL_GRID_SIDE;
    uint8_t board[kSide * kSide] = {};
    auto mark = [&](int32_t x, int32_t y) {
        const int32_t around[4][2] = {{x - 1, y}, {x, y - 1}, {x + 1, y}, {x, y + 1}};
        for (const auto& n : around)
            if (n[0] >= 0 && n[0] < kSide && n[1] >= 0 && n[1] < kSide && board[n[0] * kSide + n[1]] == 0)
                board[n[0] * kSide + n[1]] = 2;
    };
    mark(grid->start_x, grid->start_y);
    const uint32_t gridCount = skills.GetGridCount();
    for (uint32_t i = 0; i < gridCount; ++i)
    {
        const MRVSKILLGRIDCELL& cell = grid->cells[i];
        if (skills.entries[i].cost != 0 || cell.x < 0 || cell.x >= kSide || cell.y < 0 || cell.y >= kSide)
            continue;
        // The 1 also overwrites a 2 left by an earlier neighbour, and mark changes only cells at
        // 0, so a learned cell is not offered again.
        board[cell.x * kSide + cell.y] = 1;
        mark(cell.x, cell.y);
    }
    CDynamicArray<int32_t> candidates;
    for (int32_t x = 0; x < kSide; ++x)
        for (int32_t y = 0; y < kSide; ++y)
            if (board[x * kSide + y] == 2 && grid->cell_map[x * kSide + y] != -1)
                candidates.Add(grid->cell_map[x * kSide + y]);
    if (!candidates.GetCount())
        return false;
    // Scales a random number from 0 to 32767 to an index: with 5 candidates, 20000 gives 100000 /
    // 32768 = 3.
    const uint32_t pick = stream.Next() * candidates.GetCount() / 32768u;
    const int32_t cellIndex = candidates[pick];
    if (cellIndex < 0 || uint32_t(cellIndex) >= skills.entries.GetCount())
        return false;
    MRVUNITSKILL& entry = skills.entries[uint32_t(cellIndex)];
    // There is no second draw when the pick is too dear, so the call fails even if a cheaper
    // candidate was open.
    if (skillPoints < entry.cost)
        return false;
    skillPoints -= entry.cost;
    if (skillPoints < 0)
        skillPoints = 0;
    entry.cost = 0;
    ++skills.revision;
    statsDirty = true;
    return true;
}

bool MRVUNIT::AutoSpendSkillPoints(bool ownStream)
{
    UnitGame* game = GetUnitGame();
    if (Desc().race_leader)
    {
        const MRV_PLAYSIDE* playside = GetPlayside();
        // A race leader of player type 2 keeps its points for later, as does one of type 1 outside
        // auto game mode.
        if (playside && (playside->playerType == 2 || (playside->playerType == 1 && !(game && game->IsAutoGameMode()))))
            return false;
    }
    RANDOM fresh("unit");
    fresh.Sync(1000);
    // The fresh stream leaves the game's own stream untouched; drawing from GameRandom advances it
    // for whatever draws next.
    RANDOM& stream = ownStream || !game ? fresh : GetUnitGame()->GameRandom();
    bool learned = false;
    while (LearnRandomSkill(stream))
        learned = true;
    return learned;
}
