// The special actions the battle driver considers before a unit task:
// leaving the battle, a healing item from the leader, a skill; and carrying
// out the chosen one.

#include "game/ai/gmMRVArenaTasks.h"

#include "base/crt_rand.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitSkills.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <string>

#include <strings.h>

int32_t RetreatThreshold(int32_t maxHp, int32_t hp, uint32_t livingOfSide)
{
    if (livingOfSide != 1)
        return -1;
    const int32_t half = maxHp / 2;
    if (half <= 0 || hp > half)
        return -1;
    return int32_t(int64_t(half - hp) * 13107 / half + 3276);
}

bool IsSideAllHealers(const GMMRV_ARENA_SCENE& arena, const char* side)
{
    for (const ZPUID& id : arena.GetUnits())
    {
        const MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || !IsFieldUnit(*other) || strcasecmp(other->side.GetText(), side ? side : "") != 0)
            continue;
        if (!other->desc || !other->desc->healer)
            return false;
    }
    return true;
}

bool ShouldRetreat(MRVUNIT& unit, bool justReset)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    if (!arena)
        return false;
    MRVUNIT* leader = arena->GetBattleUnitOfSide(unit.side.GetText());
    if (!leader)
        leader = &unit;
    unit.UpdateStats();
    if (ArenaMoveLeft(unit) <= 0 && ArenaFullMove(unit) <= 0)
        return false;
    if (strcasecmp(leader->side.GetText(), "neutral") == 0)
        return false;
    if (unit.IsHealer() && IsSideAllHealers(*arena, unit.side.GetText()))
        return true;
    if (!justReset)
        return false;
    CDynamicArray<ZPUID> living;
    arena->GetUnits(living, unit.side.GetText(), true, false);
    const int32_t threshold = RetreatThreshold(unit.GetMaxHp(), unit.hp, living.GetCount());
    if (threshold < 0)
        return false;
    return crt_rand() <= threshold;
}

bool ChooseHealingPotion(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    if (!arena || core->AreItemsForbidden() || unit.GetHpPercent() >= 15)
        return false;
    MRVUNIT* leader = arena->GetBattleUnitOfSide(unit.side.GetText());
    if (!leader)
        return false;
    CString item;
    leader->FindBestHealingItem(&unit, item);
    if (item.IsEmpty())
        return false;
    node.itemName = item;
    node.itemOwnerId = leader->id;
    return true;
}

namespace {

bool SameSide(const MRVUNIT& a, const MRVUNIT& b)
{
    return TextEqualNoCase(a.side.GetText(), b.side.GetText());
}

bool IsWallUnit(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->wall;
}

uint32_t SkillScoreOfKind(int32_t kind)
{
    switch (kind)
    {
    case 1: case 10: case 14: case 18: return 0;
    case 6: case 9: return 1;
    case 7: case 13: return 2;
    case 4: case 12: return 3;
    case 11: case 16: return 4;
    case 2: case 5: return kSkillScoreLater;
    default: return 0xFFFFFFFFu;
    }
}

// Effects that act at once rather than through the stat block.
bool HasImmediateAction(const MRVEFFECT& p)
{
    return p.heal || p.heal_per || p.resurrect || !p.summon.IsEmpty() || p.teleport || p.teleport_target || p.push ||
           p.dispell || p.dispel_buffs || p.dispel_debuffs || p.c_ap || p.c_up || p.battleout || p.banish ||
           p.steal || p.duel || p.doppel || p.morphProfiles.GetCount() > 0 || p.end_out_battle || p.suicide;
}

// A unit that cannot move at all in the arena.
bool CannotMove(MRVUNIT& unit)
{
    return ArenaFullMove(unit) <= 0;
}

bool HasEffectOfKind(const MRVUNIT& unit, int32_t kind)
{
    for (const MRVEFFECT* profile : unit.GetEffectProfiles())
        if (profile && profile->aiKind == kind)
            return true;
    return false;
}

int32_t SummonsOf(const MRVUNIT& unit)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    return arena ? int32_t(CountSummonsOf(*arena, unit)) : 0;
}

HexGraph* ArenaGraph()
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    return arena ? arena->GetGraph() : nullptr;
}

// The average hit-point percentage of the side's units in the list, the
// dead counted 0.
int32_t SideHpPercent(const CDynamicArray<MRVUNIT*>& all, const MRVUNIT& unit)
{
    int64_t sum = 0, count = 0;
    for (MRVUNIT* other : all)
        if (SameSide(*other, unit))
        {
            sum += other->hp > 0 ? other->GetHpPercent() : 0;
            ++count;
        }
    return count ? int32_t(sum / count) : 0;
}

} // namespace

bool IsUsableSkillEntry(const MRVUNITSKILL& entry)
{
    return entry.skill && entry.skill->battle && entry.skill->game_effect && MRVUNITSKILLS::IsReady(entry);
}

bool DecideSkillUse(uint32_t score, bool unitTaskStarted, int32_t draw)
{
    if (unitTaskStarted || score == 0)
        return true;
    if (score == kSkillScoreLater)
        return false;
    return uint32_t(draw) * score * 100u < 1638350u;
}

void ApplySkillTargetMode(int32_t mode, int32_t aiKind, int32_t plannedHex, uint32_t areaRadius, const HexGrid& grid,
                          CDynamicArray<ArenaSkillTarget>& targets, int32_t& hex)
{
    if (targets.IsEmpty())
        return;
    if (mode == MRV_SKILL_CAST_ALL)
        return;
    if (mode == MRV_SKILL_CAST_ZONE)
    {
        uint32_t best = 0;
        bool bestDirect = false;
        int32_t bestCell = -1;
        CDynamicArray<uint32_t> around;
        for (uint32_t c = 0; c < grid.cellCount; ++c)
        {
            around.RemoveAll();
            grid.CollectCellsInRadius(areaRadius, c, around);
            uint32_t count = 0;
            bool direct = false;
            for (const ArenaSkillTarget& t : targets)
            {
                if (t.hex >= 0 && around.Find(uint32_t(t.hex)) >= 0)
                    ++count;
                direct = direct || t.hex == int32_t(c);
            }
            if (count > best || (count == 0 && best == 0 && bestCell < 0) ||
                (count == best && best > 0 && direct && !bestDirect))
            {
                best = count;
                bestDirect = direct;
                bestCell = int32_t(c);
            }
        }
        hex = bestCell;
        targets.RemoveAll();
        return;
    }
    if (mode == MRV_SKILL_CAST_AROUND)
    {
        for (uint32_t i = targets.GetCount(); i-- > 0;)
            if (plannedHex < 0 || targets[i].hex < 0 ||
                !grid.AreCellsNeighbours(uint32_t(plannedHex), uint32_t(targets[i].hex)))
                targets.RemoveAt(i);
        return;
    }
    if (aiKind == 4 || aiKind == 7)
    {
        uint32_t most = 0;
        for (uint32_t i = 1; i < targets.GetCount(); ++i)
            if (targets[i].summons > targets[most].summons)
                most = i;
        if (most != 0)
        {
            CDynamicArray<ArenaSkillTarget> ordered;
            ordered.Add(targets[most]);
            for (uint32_t i = 0; i < targets.GetCount(); ++i)
                if (i != most)
                    ordered.Add(targets[i]);
            targets = ordered;
        }
    }
    while (targets.GetCount() > 1)
        targets.RemoveAt(targets.GetCount() - 1);
}

int32_t PickResurrectHex(const CDynamicArray<uint32_t>& hexes, int32_t draw)
{
    if (hexes.IsEmpty() || draw < 0)
        return -1;
    return int32_t(hexes[uint32_t(int64_t(draw) * hexes.GetCount() / 32768)]);
}

int32_t FindUsableSkillOfKind(MRVUNIT& unit, int32_t aiKind)
{
    for (uint32_t i = 0; i < unit.skills.entries.GetCount(); ++i)
    {
        const MRVUNITSKILL& entry = unit.skills.entries[i];
        if (IsUsableSkillEntry(entry) && entry.skill->game_effect->aiKind == aiKind)
            return int32_t(i);
    }
    return -1;
}

// The arena's own attack-hex searches are not there; an enemy counts as
// within reach when the unit could damage it and one of the cells next to it
// lies in the planned hex's surroundings (two cells) or in the reach.
bool ChooseSelfBuff(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit, int32_t plannedHex)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!graph || !unit.desc || unit.desc->unit_class != 0 || plannedHex < 0)
        return false;
    const int32_t index = FindUsableSkillOfKind(unit, 19);
    if (index < 0)
        return false;
    const MRVSKILL* skill = unit.skills.entries[uint32_t(index)].skill;
    if (!unit.HasApFor(skill) || HasEffectOfKind(unit, 19))
        return false;
    CDynamicArray<uint32_t> near, reach, ring;
    graph->grid.CollectCellsInRadius(2, uint32_t(plannedHex), near);
    arena->GetReachableHexes(plannedHex, ArenaMoveLeft(unit) + 1, reach);
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* enemy = MRVUNIT::FromId(id);
        if (!enemy || enemy == &unit || !IsFieldUnit(*enemy) || SameSide(*enemy, unit) ||
            EstimateArenaDamage(unit, *enemy) <= 0)
            continue;
        if (near.Find(uint32_t(enemy->hex)) >= 0)
            return false;
        AttackRing(*enemy, graph->grid, ring);
        for (uint32_t cell : ring)
            if (reach.Find(cell) >= 0)
                return false;
    }
    node.chosenSkill = skill;
    return true;
}

bool IsTargetInSkillRange(const MRVSKILL& skill, int32_t plannedHex, const MRVUNIT& target)
{
    HexGraph* graph = ArenaGraph();
    if (!graph || plannedHex < 0 || target.hex < 0 || uint32_t(plannedHex) >= graph->grid.cellCount ||
        uint32_t(target.hex) >= graph->grid.cellCount)
        return false;
    if (plannedHex == target.hex)
        return true;
    CDynamicArray<uint32_t> path;
    if (!graph->FindPath(path, uint32_t(plannedHex), uint32_t(target.hex), false, HEXQUERY_NOTHING_BLOCKS))
        return false;
    return int64_t(path.GetCount()) <= int64_t(skill.skill_range);
}

bool HasDamagingSkillOfElement(MRVUNIT& attacker, MRVUNIT& unit, int32_t element)
{
    const bool shielded = unit.stats.flags[MRV_FLAG_IMMUNE_PHYS_DAMAGE] && IsPhysicalElement(element);
    for (const MRVUNITSKILL& entry : attacker.skills.entries)
    {
        if (!IsUsableSkillEntry(entry))
            continue;
        const MRVEFFECT& p = *entry.skill->game_effect;
        if (p.element != element)
            continue;
        if (p.damage || p.damage_per || p.attack_pow)
            return true;
        if ((p.curse || p.curse_pow) && !shielded)
            return true;
    }
    return false;
}

bool IsElementUsedAgainst(MRVUNIT& unit, const CDynamicArray<MRVUNIT*>& otherCamp, int32_t element)
{
    const bool shielded = unit.stats.flags[MRV_FLAG_IMMUNE_PHYS_DAMAGE] && IsPhysicalElement(element);
    for (MRVUNIT* other : otherCamp)
    {
        if (!other->desc || other->desc->healer)
            continue;
        if (other->desc->attack_type == element && !shielded)
            return true;
        if (HasDamagingSkillOfElement(*other, unit, element))
            return true;
    }
    return false;
}

bool IsEffectUseful(const MRVSKILL& skill, const MRVEFFECT& effect, bool enemy, MRVUNIT& unit,
                    const CDynamicArray<MRVUNIT*>& otherCamp)
{
    if (effect.damage || effect.damage_per)
    {
        if (skill.cast_target == MRV_SKILL_TARGET_ENEMY && skill.element != -1 && enemy)
            return MRVSTATS::GetResistance(skill.element, unit.stats) < 100;
        return true;
    }
    if (!effect.stackable && unit.HasEffectProfile(&effect))
        return false;
    if (HasImmediateAction(effect))
        return true;
    if (!effect.changesStats)
        return false;
    MRVSTATS preview;
    unit.CalcStatsPreview(&effect, preview);
    unit.UpdateStats();
    const MRVSTATS& now = unit.stats;
    auto useful = [enemy](int32_t current, int32_t after) { return enemy ? after < current : current < after; };
    static const int32_t kOrder[] = {MRV_STAT_DMG, MRV_STAT_CRIT, MRV_STAT_FLEE, MRV_STAT_INI,
                                     MRV_STAT_MOV, MRV_STAT_ATCK_RANGE, MRV_STAT_HP};
    for (int32_t stat : kOrder)
        if (useful(now.GetDerived(stat), preview.GetDerived(stat)))
            return true;
    const int32_t cover = now.GetDerived(MRV_STAT_COVER), coverAfter = preview.GetDerived(MRV_STAT_COVER);
    if (useful(cover, coverAfter) && !CannotMove(unit))
    {
        if (enemy && int64_t(unit.coverPoints) <= int64_t(cover) - coverAfter)
            return true;
        if (!enemy && unit.coverPoints == 0)
            return true;
    }
    for (int32_t element = 0; element < 10; ++element)
        if (useful(MRVSTATS::GetResistance(element, now), MRVSTATS::GetResistance(element, preview)) &&
            IsElementUsedAgainst(unit, otherCamp, element))
            return true;
    return false;
}

bool IsSkillUseful(const MRVSKILL& skill, MRVUNIT& unit, int32_t plannedHex, MRVUNIT& target, bool enemy,
                   const CDynamicArray<MRVUNIT*>& all, const CDynamicArray<MRVUNIT*>& allies,
                   const CDynamicArray<MRVUNIT*>& enemies, uint32_t depth)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    CDynamicArray<ArenaSkillEffect> affected;
    if (!core || !core->GetSkillEffects(skill, unit, plannedHex, &target, affected))
        return false;
    for (const ArenaSkillEffect& entry : affected)
    {
        MRVUNIT* other = MRVUNIT::FromId(entry.unit);
        if (!other || !entry.effect)
            continue;
        if (IsEffectUseful(skill, *entry.effect, enemy, *other, enemy ? allies : enemies))
            return true;
        if (!entry.effect->add_skill.IsEmpty() && other == &unit && depth < 3)
        {
            const MRVSKILL* added = g_skillDatabase ? g_skillDatabase->FindSkill(entry.effect->add_skill.GetText())
                                                       : nullptr;
            uint32_t score = 0;
            CDynamicArray<ZPUID> targets;
            int32_t hex = -1;
            if (added && added->game_effect &&
                CollectSkillTargets(*added, *added->game_effect, unit, plannedHex, all, allies, enemies, depth + 1,
                                    score, targets, hex))
                return true;
        }
    }
    return false;
}

bool CollectSkillTargets(const MRVSKILL& skill, const MRVEFFECT& profile, MRVUNIT& unit, int32_t plannedHex,
                         const CDynamicArray<MRVUNIT*>& all, const CDynamicArray<MRVUNIT*>& allies,
                         const CDynamicArray<MRVUNIT*>& enemies, uint32_t depth, uint32_t& score,
                         CDynamicArray<ZPUID>& targets, int32_t& hex)
{
    targets.RemoveAll();
    hex = -1;
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!graph)
        return false;
    const int32_t kind = profile.aiKind;
    score = SkillScoreOfKind(kind);
    CDynamicArray<ArenaSkillTarget> found;
    auto take = [&](MRVUNIT& candidate) {
        ArenaSkillTarget t;
        t.unit = candidate.id;
        t.hex = candidate.hex;
        t.summons = uint32_t(SummonsOf(candidate));
        found.Add(t);
    };
    auto useful = [&](MRVUNIT& candidate, bool enemy) {
        return IsSkillUseful(skill, unit, plannedHex, candidate, enemy, all, allies, enemies, depth);
    };
    if (kind == 2)
    {
        arena->PlaceUnitsOnHexes(true);
        CDynamicArray<uint32_t> free;
        if (!arena->GetHexesInRadius(plannedHex, 2, free))
            return false;
    }
    if (kind == 13 || (kind == 14 && unit.GetHpPercent() <= 20) ||
        (kind == 16 && SideHpPercent(all, unit) < 10))
    {
        targets.Add(unit.id);
        return true;
    }
    if (kind == 13 || kind == 14 || kind == 16)
        return false;
    if (kind == 18)
    {
        MRVUNIT* best = nullptr;
        float bestBalance = 0.0f;
        for (MRVUNIT* candidate : all)
        {
            if (candidate == &unit || candidate->IsHealer() || !candidate->IsValidTarget(&unit, candidate, &skill) ||
                !IsTargetInSkillRange(skill, plannedHex, *candidate) || !MRVEFFECT::IsUsefulFor(&profile, candidate))
                continue;
            const float balance = unit.GetBattleBalance(candidate->id, false);
            if (balance > 0.0f && (!best || balance > bestBalance))
            {
                best = candidate;
                bestBalance = balance;
            }
        }
        if (!best)
            return false;
        targets.Add(best->id);
        return true;
    }
    const bool casterHealthy = unit.GetHpPercent() >= 50;
    for (MRVUNIT* candidate : all)
    {
        if (!candidate->IsValidTarget(&unit, candidate, &skill))
            continue;
        const bool own = SameSide(*candidate, unit);
        const bool alive = candidate->hp > 0;
        switch (kind)
        {
        case 1:
            if (own && alive && candidate->GetHpPercent() <= 20 && useful(*candidate, false))
                take(*candidate);
            break;
        case 2:
            if (own && !alive && IsTargetInSkillRange(skill, plannedHex, *candidate))
                take(*candidate);
            break;
        case 4:
            if (!own && alive && useful(*candidate, true))
                take(*candidate);
            break;
        case 5:
        case 6:
            if (own && alive && useful(*candidate, false))
                take(*candidate);
            break;
        case 7:
            if (!own && alive && candidate->GetHpPercent() >= 70 && useful(*candidate, true))
                take(*candidate);
            break;
        case 9:
            if (own && alive && candidate->HasDebuff() && IsTargetInSkillRange(skill, plannedHex, *candidate))
                take(*candidate);
            break;
        case 10:
            if (own && alive && casterHealthy && candidate->coverPoints == 0 &&
                candidate->ClampCoverPoints(-profile.c_cover) != 0 && !CannotMove(*candidate) &&
                IsTargetInSkillRange(skill, plannedHex, *candidate))
                take(*candidate);
            break;
        case 11:
        {
            const int32_t index = arena->IndexOfUnit(candidate->id);
            if (!own && alive && index >= 0 && index <= 2 && IsTargetInSkillRange(skill, plannedHex, *candidate))
                take(*candidate);
            break;
        }
        case 12:
            if (own && alive && candidate->level > unit.level + 4 &&
                IsTargetInSkillRange(skill, plannedHex, *candidate))
                take(*candidate);
            break;
        default:
            return false;
        }
    }
    ApplySkillTargetMode(skill.cast_type, kind, plannedHex, uint32_t(std::max(skill.skill_zone_radius, 0)),
                         graph->grid, found, hex);
    for (const ArenaSkillTarget& t : found)
        targets.Add(t.unit);
    return !targets.IsEmpty() || hex >= 0;
}

bool ChooseSkill(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit, int32_t plannedHex)
{
    node.chosenSkill = nullptr;
    node.skillTargets.RemoveAll();
    node.skillTargetHex = -1;
    if (node.skillsChecked && !node.unitTaskStarted)
        return false;
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    if (!arena || core->AreSkillsForbidden() || !arena->GetGraph())
        return false;
    if (ChooseSelfBuff(node, unit, plannedHex))
    {
        ArenaDecision(unit, "skill %s hex %d targets %s", node.chosenSkill->name.GetText(), unit.hex,
                      unit.unitId.GetText());
        return true;
    }
    CDynamicArray<MRVUNIT*> all, allies, enemies;
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || !other->desc || other->disabled)
            continue;
        all.Add(other);
        if (other->hp <= 0 || IsWallUnit(*other))
            continue;
        (SameSide(*other, unit) ? allies : enemies).Add(other);
    }
    uint32_t best = 0xFFFFFFFFu;
    bool found = false;
    const int32_t actionPoints = unit.GetActionPoints();
    for (const MRVUNITSKILL& entry : unit.skills.entries)
    {
        if (!IsUsableSkillEntry(entry) || (entry.skill->request_ap > 0 && actionPoints < entry.skill->request_ap))
            continue;
        if (node.onceSkillUsed && entry.skill->game_effect->aiKind == 6)
            continue;
        uint32_t score = 0;
        CDynamicArray<ZPUID> targets;
        int32_t hex = -1;
        if (!CollectSkillTargets(*entry.skill, *entry.skill->game_effect, unit, plannedHex, all, allies, enemies, 0,
                                 score, targets, hex))
            continue;
        if (found && score >= best)
            continue;
        found = true;
        best = score;
        node.chosenSkill = entry.skill;
        node.skillTargets = targets;
        node.skillTargetHex = hex;
    }
    if (!found)
        return false;
    node.skillsChecked = 1;
    const bool started = node.unitTaskStarted != 0;
    const bool use = DecideSkillUse(best, started, started || best == 0 || best == kSkillScoreLater ? 0 : crt_rand());
    if (!use)
        return false;
    std::string names;
    for (const ZPUID& id : node.skillTargets)
        if (const MRVUNIT* target = MRVUNIT::FromId(id))
            names += (names.empty() ? "" : ",") + std::string(target->unitId.GetText());
    ArenaDecision(unit, "skill %s hex %d targets %s", node.chosenSkill->name.GetText(), node.skillTargetHex,
                  names.empty() ? "-" : names.c_str());
    return true;
}

namespace {

bool ExecuteSkill(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit)
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    const MRVSKILL* skill = node.chosenSkill;
    const MRVEFFECT* profile = skill ? skill->game_effect : nullptr;
    if (!core || !profile)
        return false;
    if (profile->aiKind == 19 || profile->aiKind == 2)
    {
        if (profile->aiKind == 19)
        {
            unit.EffectAdd(profile->name.GetText(), true, false, &unit, 0, nullptr, skill);
            core->SkillApplied(unit, *skill, unit, unit.hex, profile->name.GetText());
        }
        else
        {
            GMMRV_ARENA_SCENE* arena = core->GetArena();
            MRVUNIT* target = node.skillTargets.IsEmpty() ? nullptr : MRVUNIT::FromId(node.skillTargets[0]);
            if (!arena || !target)
                return false;
            arena->PlaceUnitsOnHexes(true);
            CDynamicArray<uint32_t> hexes;
            arena->GetHexesInRadius(unit.hex, 2, hexes);
            const int32_t hex = hexes.IsEmpty() ? -1 : PickResurrectHex(hexes, crt_rand());
            if (hex < 0)
                return false;
            arena->PlaceUnitAtHex(*target, hex);
            const char* effect = profile->resurrect_mode.IsEmpty() ? profile->name.GetText()
                                                                   : profile->resurrect_mode.GetText();
            target->EffectAdd(effect, true, false, &unit, 0, nullptr, skill);
            core->SkillApplied(unit, *skill, *target, hex, effect);
        }
        unit.ResetStates(true);
        unit.PushState(MRV_STATE_FINISHED, -1);
        return true;
    }
    if (node.skillTargets.IsEmpty() && node.skillTargetHex == -1)
        return false;
    if (profile->aiKind == 6)
        node.onceSkillUsed = 1;
    MRVUNIT* target = node.skillTargets.IsEmpty() ? nullptr : MRVUNIT::FromId(node.skillTargets[0]);
    bool keepsActing = false;
    if (!core->UseSkill(unit, *skill, target, node.skillTargetHex, keepsActing))
        return false;
    if (!keepsActing)
    {
        unit.ResetStates(true);
        unit.PushState(MRV_STATE_FINISHED, -1);
    }
    return true;
}

} // namespace

bool ExecutePendingAction(MRVLOGICNODE_PROCESS_UNITS_ARENA& node, MRVUNIT& unit)
{
    switch (node.pendingAction)
    {
    case 1:
        ArenaDecision(unit, "retreat");
        unit.EndOutBattle();
        return true;
    case 2:
    {
        MRVUNIT* owner = MRVUNIT::FromId(node.itemOwnerId);
        if (!owner || !owner->HasItem(node.itemName.GetText()))
            return false;
        if (!owner->UseItemByName(node.itemName.GetText(), &unit, owner, owner, true))
            return false;
        ArenaDecision(unit, "item %s from %s", node.itemName.GetText(), owner->unitId.GetText());
        unit.SpendActionPoints(1);
        return true;
    }
    case 3:
        return ExecuteSkill(node, unit);
    default:
        return false;
    }
}
