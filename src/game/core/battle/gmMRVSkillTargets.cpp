// Which units a skill reaches: the target builder (cast type, cast target,
// range, zone, line, self effect), the tests the HUD and the click handling
// ask every frame (skill on a unit, zone preview, item on a unit) and the
// skill use that applies the built list.
#include "game/core/battle/gmMRVBattleActions.h"

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexgrid.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

// Resolves a skill, a caster and an aimed unit or hex into a list of unit-and-effect entries, then
// applies that list. BuildSkillTargets does the resolving and answers 0 for success, 2 for out of
// range, 3 for an invalid target and 1 for other refusals. UseSkill turns a refusal into a hint or
// applies the entries in list order; CollectSkillTargets runs the same builder, so the zone
// preview follows the same rules. CanUseSkillOn and CanUseItemOn work without the builder, on the
// active unit and the chosen skill or item held by the core, so a changed targeting rule has to be
// carried over to them by hand.
bool EffectAffects(const MRVEFFECT* effect, const MRVUNIT& unit)
{
    // BuildSkillTargets drops each candidate that fails here, so a skill without a game effect
    // gets no main target.
    if (!effect)
        return false;
    // A unit with hit points passes for any effect. With none left and mode 1, it passes only for
    // an effect that resurrects; in another mode it still passes.
    return unit.hp > 0 || unit.mode != 1 || effect->resurrect > 0 || !effect->resurrect_mode.IsEmpty();
}

// Sides are compared by name without regard to case, so two units are allies as soon as their side
// texts match.
bool SameSideName(const MRVUNIT& a, const MRVUNIT& b)
{
    return TextEqualNoCase(a.side.GetText(), b.side.GetText());
}

// Asked before a hex is handed to the grid as unsigned, because -1 is in use as "no hex" and would
// turn into a huge cell index.
bool InGrid(const HexGrid& grid, int32_t hex)
{
    return hex >= 0 && uint32_t(hex) < grid.cellCount;
}

bool ContainsCell(const CDynamicArray<uint32_t>& cells, int32_t hex)
{
    for (uint32_t cell : cells)
        if (int32_t(cell) == hex)
            return true;
    return false;
}

// An entry for a unit carries hex -1; an entry for a hex carries a null unit id. The main flag
// later decides which entries play start effects in UseSkill.
void AddEntry(CDynamicArray<SkillTargetEntry>& out, const ZPUID& unit, const MRVEFFECT* effect, int32_t hex,
              bool show, bool main)
{
    SkillTargetEntry entry;
    entry.unit = unit;
    entry.effect = effect;
    entry.hex = hex;
    entry.showEffect = show;
    entry.mainTarget = main;
    out.Add(entry);
}

} // namespace

// Works in steps: caster check, candidates and centre, main targets with their lines, zone, hex
// entry, self effect. The list keeps that order, and UseSkill applies it in that order. The range
// is measured from casterHex, not from caster->hex, so a cast can be tested from a hex the caster
// does not stand on.
int32_t BattleActions::BuildSkillTargets(const MRVSKILL* skill, MRVUNIT* caster, int32_t casterHex, MRVUNIT* target,
                                         int32_t hex, CDynamicArray<SkillTargetEntry>& out) const
{
    // Cleared before the first return, and codes 2 and 3 are returned before anything is added, so
    // a code other than 0 always comes with an empty list.
    out.RemoveAll();
    if (!skill)
        return 1;
    const bool arena = core.gameMode == MRV_GAME_MODE_ARENA;
    const GMMRV_ARENA_SCENE& scene = arena ? core.arenaScene : core.worldScene;
    const HexGraph* graph = scene.GetGraph();
    static const HexGrid kNoGrid;
    const HexGrid& grid = graph ? graph->grid : kNoGrid;
    // Without a caster, or with casterHex outside the grid, distance is not tested at all. inRange
    // passes casterHex on unchecked, so it may be called only behind this flag.
    const bool rangeTest = caster && InGrid(grid, casterHex);
    auto inRange = [&](const MRVUNIT& unit) {
        // A negative skill range counts as 0; cast to unsigned as it is, it would become an
        // enormous one.
        return InGrid(grid, unit.hex) &&
               grid.AreCellsConnected(uint32_t(unit.hex), uint32_t(casterHex), uint32_t(std::max(skill->skill_range, 0)));
    };

    // 1: the cast target.
    bool selfCast = false;
    switch (skill->cast_target)
    {
    case MRV_SKILL_TARGET_SELF:
        if (!caster)
            return 1;
        selfCast = true;
        break;
    case MRV_SKILL_TARGET_FRIENDLY:
    case MRV_SKILL_TARGET_ENEMY:
        // Friend and enemy can only be told apart relative to a caster. Only the "any" target gets
        // past this switch without one.
        if (!caster)
            return skill->cast_type == MRV_SKILL_CAST_ALL ? 1 : 3;
        break;
    case MRV_SKILL_TARGET_ANY: break;
    default: return 1;
    }

    // 2, 3: the candidates and the centre by cast type.
    CDynamicArray<ZPUID> candidates;
    // Stays -1 when there is no zone to walk. centreUnit is remembered beside it so that step 5
    // can leave that unit out.
    int32_t centreHex = -1;
    const MRVUNIT* centreUnit = nullptr;
    // hit means the skill took effect somewhere, even with an empty list. It decides on the hex
    // entry, the self effect and the result code.
    bool hit = false, hexCentred = false, showZone = false;
    switch (skill->cast_type)
    {
    case MRV_SKILL_CAST_ALL:
        if (selfCast)
            candidates.Add(caster->id);
        else if (!arena)
            return 1;
        else
            for (const ZPUID& id : core.arenaScene.Units)
            {
                MRVUNIT* unit = MRVUNIT::FromId(id);
                if (!unit || unit->removed || unit->outOfBattle || !unit->IsValidTarget(caster, unit, skill))
                    continue;
                // Only living units other than the caster are held to the range: with range 3 a
                // living unit 4 cells away is dropped, while one without hit points stays a
                // candidate at any distance.
                if (unit != caster && unit->hp > 0 && rangeTest && !inRange(*unit))
                    continue;
                candidates.Add(unit->id);
            }
        break;
    case MRV_SKILL_CAST_ZONE:
    case MRV_SKILL_CAST_SINGLE:
    {
        const bool zone = skill->cast_type == MRV_SKILL_CAST_ZONE;
        if (selfCast)
        {
            candidates.Add(caster->id);
            if (zone)
                centreHex = casterHex, centreUnit = caster;
        }
        else if (target && (target->hp > 0 || !zone))
        {
            // Validity comes before distance, so a wrong target that is also too far away is
            // reported as invalid (3), not as out of range (2).
            if (!target->IsValidTarget(caster, target, skill))
                return 3;
            if (target->hp > 0 && target != caster && rangeTest && !inRange(*target))
                return 2;
            // A valid target the effect cannot touch adds no candidate and no centre. Nothing is
            // hit then and the function ends with code 1.
            if (EffectAffects(skill->game_effect, *target))
            {
                candidates.Add(target->id);
                if (zone)
                    centreHex = target->hex, centreUnit = target;
            }
        }
        else if (!zone)
            return 3;
        else
        {
            // A zone aimed at a dead unit is aimed at its hex.
            const int32_t at = target ? target->hex : hex;
            // Neither a unit nor a hex to aim at.
            if (at == -1)
                return 3;
            if (rangeTest && !(InGrid(grid, at) && grid.AreCellsConnected(uint32_t(at), uint32_t(casterHex),
                                                                           uint32_t(std::max(skill->skill_range, 0)))))
                return 2;
            centreHex = at;
            hexCentred = true;
            // The hex entry of step 6 is built from this variable, so it has to follow the dead
            // unit's hex.
            hex = at;
        }
        break;
    }
    case MRV_SKILL_CAST_AROUND:
        if (selfCast)
        {
            // The zone is centred on the caster even when the effect does not touch the caster
            // itself.
            if (EffectAffects(skill->game_effect, *caster))
                candidates.Add(caster->id);
            centreHex = casterHex, centreUnit = caster;
        }
        else
        {
            if (!caster)
                return 1;
            centreHex = casterHex, centreUnit = caster;
            // There is no main target here, so the surrounding units show the effect themselves.
            // hit is set at once: the cast succeeds, and the self effect applies, even with nobody
            // nearby.
            showZone = true;
            hit = true;
        }
        break;
    default: return 1;
    }

    // 4: the main targets, each followed by its line.
    for (const ZPUID& id : candidates)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        // Candidates of an "all" cast and self casts arrive here without this test having been
        // made.
        if (!unit || !EffectAffects(skill->game_effect, *unit))
            continue;
        if (skill->game_effect)
            AddEntry(out, unit->id, skill->game_effect, -1, true, true);
        hit = true;
        // A line needs a direction, so the caster itself and a unit on the caster's own hex draw
        // none.
        if (!arena || !skill->line_effect || !caster || unit == caster || unit->hex == casterHex ||
            !InGrid(grid, casterHex) || !InGrid(grid, unit->hex) || skill->line <= 0)
            continue;
        CDynamicArray<uint32_t> line;
        // From the candidate on, in the direction from the caster to it.
        grid.CollectCellsInDirection(line, uint32_t(unit->hex), uint32_t(casterHex), uint32_t(skill->line));
        // The line takes only units of a side other than the caster's, whatever side the main
        // target is on. A unit on the lines of two candidates gets an entry from each.
        for (const ZPUID& otherId : core.arenaScene.Units)
        {
            MRVUNIT* other = MRVUNIT::FromId(otherId);
            if (!other || !other->IsAliveAndActive() || SameSideName(*other, *caster) ||
                !other->IsValidTarget(caster, other, skill) || !ContainsCell(line, other->hex))
                continue;
            AddEntry(out, other->id, skill->line_effect, -1, true, false);
        }
    }

    // 5: the zone. A centre outside the grid ends the walk before it starts.
    if (centreHex != -1 && skill->game_effect && arena && skill->skill_zone_radius != 0 && InGrid(grid, centreHex))
    {
        CDynamicArray<uint32_t> zone;
        grid.CollectCellsInRadius(uint32_t(std::max(skill->skill_zone_radius, 0)), uint32_t(centreHex), zone);
        for (const ZPUID& id : scene.Units)
        {
            MRVUNIT* unit = MRVUNIT::FromId(id);
            // For a zone cast on a unit, the centre unit already has its main entry and would be
            // affected twice. For an around cast this test keeps the caster out.
            if (!unit || !unit->IsAliveAndActive() || unit == centreUnit || unit->hex == centreHex ||
                !unit->IsValidTarget(caster, unit, skill) || !InGrid(grid, unit->hex) || !ContainsCell(zone, unit->hex))
                continue;
            AddEntry(out, unit->id, skill->game_effect, -1, showZone, false);
            // A zone aimed at a hex counts as a hit only when it catches somebody. On empty ground
            // the result is code 1, with neither hex entry nor self effect.
            if (hexCentred)
                hit = true;
        }
    }

    // 6: the hex entry; 7: the self effect.
    if (hexCentred && skill->game_effect && hit)
        AddEntry(out, ZPUID(), skill->game_effect, hex, true, true);
    if (caster && hit && skill->self_effect)
        AddEntry(out, caster->id, skill->self_effect, -1, true, false);
    // An around cast that finds nobody and has no self effect still returns 0, with an empty list,
    // because hit is set.
    return out.GetCount() == 0 && !hit ? 1 : 0;
}

bool BattleActions::CanUseSkillOn(const MRVUNIT* target) const
{
    const MRVSKILL* skill = core.chosenSkill;
    MRVUNIT* caster = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!skill || !target || !caster || !target->IsValidTarget(caster, target, skill))
        return false;
    if (const MRVEFFECT* effect = skill->game_effect)
    {
        // Decided before the range test, so a unit without hit points qualifies at any distance.
        if (!effect->resurrect_mode.IsEmpty())
            return target->hp == 0;
        // A doppel effect is refused on units whose leadership cost is above 1; a cost of 1
        // passes.
        if (effect->doppel && target->desc && target->desc->leadership_cost > 1)
            return false;
    }
    const HexGraph* graph = core.arenaScene.GetGraph();
    if (!graph || !InGrid(graph->grid, target->hex) || !InGrid(graph->grid, caster->hex) ||
        !graph->grid.AreCellsConnected(uint32_t(target->hex), uint32_t(caster->hex),
                                       uint32_t(std::max(skill->skill_range, 0))))
        return false;
    return target->hp > 0;
}

// The cells are filled before the builder runs, so they stay filled when the result is false
// because nobody is caught or the hex is out of range. The ids are filled only on success.
bool BattleActions::CollectSkillTargets(int32_t hex, CDynamicArray<uint32_t>* cells, CDynamicArray<ZPUID>* ids) const
{
    if (cells)
        cells->RemoveAll();
    if (ids)
        ids->RemoveAll();
    const MRVSKILL* skill = core.chosenSkill;
    MRVUNIT* caster = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!skill || !caster || skill->cast_type != MRV_SKILL_CAST_ZONE)
        return false;
    const HexGraph* graph = core.arenaScene.GetGraph();
    if (cells && graph && InGrid(graph->grid, hex))
        graph->grid.CollectCellsInRadius(uint32_t(std::max(skill->skill_zone_radius, 0)), uint32_t(hex), *cells);
    CDynamicArray<SkillTargetEntry> entries;
    // With no target passed, a zone that is not a self cast takes the builder's hex branch,
    // whoever stands on the hex.
    if (BuildSkillTargets(skill, caster, caster->hex, nullptr, hex, entries) != 0)
        return false;
    // The builder's hex entry is passed on with its null id, so a reader has to expect an id that
    // resolves to no unit.
    if (ids)
        for (const SkillTargetEntry& entry : entries)
            if (entry.unit != caster->id)
                ids->Add(entry.unit);
    return true;
}

bool BattleActions::CanUseItemOn(const MRVUNIT* target) const
{
    const MRVITEM* item = core.usedItem;
    const MRVUNIT* user = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    if (!item || !target || !user)
        return false;
    const MRVEFFECT* effect = item->game_effect;
    // An item without an effect may be used on any unit.
    if (!effect)
        return true;
    // Asked before the buff test, since that path ends by demanding a living target.
    if (item->CanResurrect())
        return target->hp == 0 && SameSideName(*target, *user);
    // A buff needs a target of the user's own side, anything else a target of another side.
    if (effect->buff != SameSideName(*target, *user))
        return false;
    return target->hp > 0;
}

// ---------------------------------------------------------------------------
// Using a skill

bool GMMRVCORE::UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex)
{
    return arena.UseSkill(skill, user, hex, other, otherHex);
}

// hex is the place the user casts from, otherHex the place aimed at. A refusal returns before any
// effect is applied or any fx is played.
bool BattleActions::UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex)
{
    if (!skill)
        return false;
    LogTrace("GMMRVCORE::UseSkill: '%s' use '%s' on '%s' hex %d", user ? user->unitId.GetText() : "(null)",
             skill->name.GetText(), other ? (other->unitId.GetText() ? other->unitId.GetText() : "") : "(null)",
             otherHex);
    CDynamicArray<SkillTargetEntry> entries;
    const int32_t code = BuildSkillTargets(skill, user, hex, other, otherHex, entries);
    // Reported for refused attempts too, with their code, before any hint appears.
    core.Listener().OnUseSkill(skill->id.GetText(), user, hex, other, otherHex, code, entries.GetCount());
    if (code == 2)
    {
        ShowActionHint(TranslateText("msg_OutOfRange", "msg_OutOfRange"), nullptr, true);
        return false;
    }
    if (code == 3)
    {
        ShowActionHint(TranslateText("msg_InvalidTarget", "msg_InvalidTarget"), user, true);
        return false;
    }
    if (code != 0)
    {
        // Code 1 gives a hint only when the effect names a text for it; otherwise the refusal is
        // silent.
        if (skill->game_effect && !skill->game_effect->denyuseid.IsEmpty())
            ShowActionHint(TranslateText(skill->game_effect->denyuseid.GetText(), skill->game_effect->denyuseid.GetText()),
                           user, true);
        return false;
    }
    GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get();
    for (const SkillTargetEntry& entry : entries)
    {
        // Looked up again for each entry, since the list holds ids and not pointers.
        MRVUNIT* unit = MRVUNIT::FromId(entry.unit);
        if (!unit)
        {
            // An entry without a unit is the aimed hex: it only plays the start effect there and
            // applies nothing.
            if (fx && entry.mainTarget && entry.showEffect && entry.effect && !entry.effect->fx_start.IsEmpty() &&
                core.arenaScene.GetGraph() && InGrid(core.arenaScene.GetGraph()->grid, entry.hex))
            {
                const Vector3 centre = HexCellCenter(core.arenaScene.GetGraph()->grid, uint32_t(entry.hex));
                const float at[3] = {centre.x, centre.y, centre.z};
                fx->PlayFx(ZPUID(), "lighting", entry.effect->fx_start.GetText(), at);
            }
            continue;
        }
        // The resist: a draw of 1..100 of the caster's stream against the
        // target's resistance to the skill's element.
        bool resisted = false;
        // The self effect cannot be resisted, nor can a skill with a negative element. Each test
        // uses up one number of the caster's stream, so a different entry order would change the
        // later results.
        if (user && skill->element >= 0 && entry.effect != skill->self_effect && EffectAffects(entry.effect, *unit))
        {
            unit->UpdateStats();
            // A value of 16384 gives 16384 * 100 / 32768 + 1 = 51, which a resistance of 51
            // resists and one of 50 does not.
            const int32_t draw = int32_t(user->random.Next() * 100u / 32768u) + 1;
            resisted = draw <= MRVSTATS::GetResistance(skill->element, unit->stats);
        }
        core.Listener().OnSkillEffect(*unit, entry.effect ? entry.effect->name.GetText() : nullptr, resisted);
        if (!resisted)
            unit->EffectAddImpl(unit, entry.effect, entry.showEffect, false, user, -1, nullptr, skill, nullptr);
        // A resisted main target still gets these visuals; only the effect itself is withheld
        // above.
        if (entry.mainTarget && fx)
        {
            // A skill with a scene of its own plays that once on the user after the loop, in place
            // of the start effect on each target.
            if (skill->fx_scene.IsEmpty() && entry.effect && !entry.effect->fx_start.IsEmpty())
                unit->AddFx(fx->PlayFxOnUnit(unit, user, nullptr, "lighting", entry.effect->fx_start.GetText(), true,
                                             false));
            if (!skill->target_fx.IsEmpty())
                unit->AddFx(fx->PlayFxOnUnit(unit, user, nullptr, "lighting", skill->target_fx.GetText(), true, false));
        }
    }
    if (fx && user && !skill->fx_scene.IsEmpty())
        user->AddFx(fx->PlayFxOnUnit(user, nullptr, nullptr, "lighting", skill->fx_scene.GetText(), true, false));
    return true;
}
