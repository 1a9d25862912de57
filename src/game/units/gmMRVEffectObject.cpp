// Effect instances (gmMRVEffectObject.h): what an instance does to its
// target when applied, on its ticks and at its end.
#include "game/units/gmMRVEffectObject.h"

#include "Headers/zp_igobject.h"

#include "game/units/gmMRVFXManager.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace {

// The scene-object kind of the movie that plays a state FX.
constexpr uint32_t kStateFxMovieKind = 28;

// The name a unit shows in battle texts: its display name, else its id.
CString DisplayName(const MRVUNIT* unit)
{
    // The caster pointer may be null when a text is built, so a null unit yields an empty name
    // instead of being dereferenced.
    if (!unit)
        return CString("");
    return unit->name.IsEmpty() ? unit->unitId : unit->name;
}

// Holds the address of each constructed and not yet destroyed instance. FromId looks a resolved
// pointer up here before it reads the object, because other kinds of object share tag 0 in the
// registry.
std::unordered_set<const MRVEFFECTOBJECT*>& LiveInstances()
{
    // As a function-local static the set is built on first use, so it exists before the first
    // constructor inserts into it.
    static std::unordered_set<const MRVEFFECTOBJECT*> s_live;
    return s_live;
}

const char* MessageFont()
{
    // Without a game object the world map font is used.
    UnitGame* game = GetUnitGame();
    return (game && game->GetGameMode() == MRV_GAME_MODE_ARENA ? BattleMessageSettings::ArenaBattleMessageFont
                                        : BattleMessageSettings::WorldmapBattleMessageFont)
        .GetText();
}

// A log text of an id with the caster, target and value filled in.
CString LogLine(const char* textId, const MRVUNIT* caster, const MRVUNIT& target, int32_t value)
{
    TEXT_PARAMS params;
    // The amount is stored under three names so that heal and damage templates can both be filled
    // here; a null caster gives an empty attacker name.
    params.AddString("attacker", DisplayName(caster));
    params.AddString("target", DisplayName(&target));
    params.AddInt("value", value);
    // The core's log templates name the amount by its kind.
    params.AddInt("heal", value);
    params.AddInt("dmg", value);
    CString text;
    ExpandTextTemplate(text, CString(TranslateText(textId, textId)), &params);
    return text;
}

// The sign comes from the prefix alone, so callers pass a positive amount: a change of -7 is
// written with "-" and 7.
CString Number(const char* prefix, int32_t value)
{
    CString text;
    text.Format("%s%d", prefix, value);
    return text;
}

} // namespace

MRVEFFECTOBJECT::MRVEFFECTOBJECT()
{
    // Without a registry the id is left as constructed, and FromId then finds nothing.
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, 0);
    LiveInstances().insert(this);
}

MRVEFFECTOBJECT::~MRVEFFECTOBJECT()
{
    // Leaves the live set and the registry together, so FromId can no longer return this instance.
    LiveInstances().erase(this);
    if (g_objectRegistry)
        g_objectRegistry->Remove(id);
}

// Turns an id into a live effect, or null. The registry tells whether the id is valid, but not
// that its object is an effect.
MRVEFFECTOBJECT* MRVEFFECTOBJECT::FromId(const ZPUID& effectId)
{
    if (effectId.IsNull() || !g_objectRegistry || !g_objectRegistry->IsValid(effectId))
        return nullptr;
    auto* object = static_cast<MRVEFFECTOBJECT*>(g_objectRegistry->Resolve(effectId));
    // The order of the tests matters: the set lookup compares just the address, and the object's
    // own id is read once it is known to be an effect.
    return object && LiveInstances().count(object) && object->id == effectId ? object : nullptr;
}

// The base instance has no action of its own and reports that nothing changed; MRVSTATSEFFECT does
// the work.
bool MRVEFFECTOBJECT::Apply(RANDOM*, const MRVSKILL*, int32_t) { return false; }

// The state FX is not stopped here. OnRemove does that and has to run before the instance is
// destroyed.
MRVSTATSEFFECT::~MRVSTATSEFFECT()
{
    logText = CString();
    messageText = CString();
}

// A live effect of another class gives null, just as an unknown id does.
MRVSTATSEFFECT* MRVSTATSEFFECT::FromId(const ZPUID& effectId)
{
    return dynamic_cast<MRVSTATSEFFECT*>(MRVEFFECTOBJECT::FromId(effectId));
}

namespace {

// Heal of steps 10, 11 and the regen tick: the change with its texts.
bool HealStep(MRVSTATSEFFECT& effect, MRVUNIT& target, MRVUNIT* caster, int64_t amount)
{
    // The sum is taken in 64 bits and then limited to 0..INT32_MAX, so a large heal cannot wrap
    // into a negative value.
    const int64_t wanted = target.hp + amount;
    const int32_t change = target.SetHp(int32_t(wanted > INT32_MAX ? INT32_MAX : wanted < 0 ? 0 : wanted));
    if (change != 0)
    {
        // The texts use the change that SetHp reports, not the amount asked for. A negative amount
        // is possible: a change of -5 gives "-5" in the damage colour.
        effect.logText = LogLine("sid_log_heal", caster, target, change);
        effect.messageText = change > 0 ? Number("+", change) : Number("-", -change);
        effect.messageColour = uint32_t(change > 0 ? BattleMessageSettings::HealBattleMessageColor
                                                   : BattleMessageSettings::DamageBattleMessageColor);
    }
    // True even when the hit points did not move, so the caller counts the step as done.
    return true;
}

void Immune(MRVSTATSEFFECT& effect)
{
    // Sets only the text; colour and log text keep their values. In Apply this text also keeps the
    // bubble text from being filled in at the end.
    effect.messageText = TranslateText("msg_Immune", "msg_Immune");
}

// Step 9's refusals are shown at once, to the local human side only.
void ShowNow(const char* textId)
{
    // The notice bypasses messageText, so it appears even when Apply goes on to report no change.
    UnitGame* game = GetUnitGame();
    if (!game || !game->IsSideHuman())
        return;
    const char* text = TranslateText(textId, textId);
    if (game->GetGameMode() == MRV_GAME_MODE_ARENA)
        game->ShowActionHint(text);
    else
        game->ShowBattleMessage(MessageFont(), uint32_t(BattleMessageSettings::DefaultBattleMessageColor), nullptr, text);
}

// The loss of a damage or curse step: the raw amount less the resistance.
int32_t Loss(MRVUNIT& target, int32_t element, int64_t raw)
{
    if (raw == 0)
        return 0;
    // The resistance is read from target.stats, which must be brought up to date first.
    target.UpdateStats();
    const int64_t r = MRVSTATS::GetResistance(element, target.stats);
    // Resistance is a percentage. With raw 40, a resistance of 25 gives 75 * 40 / 100 = 30 and one
    // of -50 gives 60; one of 120 gives -8, which becomes 0 so that a hit never heals. Division
    // drops fractions: raw 1 at resistance 30 gives 0.
    const int64_t loss = (100 - r) * raw / 100;
    return int32_t(loss < 0 ? 0 : loss > INT32_MAX ? INT32_MAX : loss);
}

// The target's effects that a dispel may remove, in list order.
std::vector<ZPUID> Dispellable(const MRVUNIT& target, const MRVSTATSEFFECT& self, int kind)
{
    // Ids are collected rather than indices or pointers, because the list changes while
    // RemoveEffects works through them. Kind 1 keeps buffs, kind 2 keeps debuffs, and 0 keeps both
    // and those that are neither.
    std::vector<ZPUID> out;
    for (const ZPUID& effectId : target.effects)
    {
        const MRVEFFECTOBJECT* other = MRVEFFECTOBJECT::FromId(effectId);
        // The dispel never removes itself while it is being applied.
        if (!other || other == &self || !other->profile || other->profile->dontdispell)
            continue;
        if (kind == 1 && !other->profile->buff)
            continue;
        if (kind == 2 && !other->profile->debuff)
            continue;
        out.push_back(effectId);
    }
    return out;
}

bool RemoveEffects(MRVUNIT& target, const std::vector<ZPUID>& chosen)
{
    bool removed = false;
    for (size_t i = chosen.size(); i-- > 0;)
    {
        // The index is looked up anew for each id, since an earlier removal can shift the list. An
        // id that is no longer there is skipped.
        const int index = IndexOfUid(target.effects, chosen[i]);
        if (index >= 0 && target.EffectDel(uint32_t(index), false))
            removed = true;
    }
    return removed;
}

// The scene whose hex map the battle steps use: the arena in the arena and
// while a battle starts, else the world map.
UnitMap* BattleScene(UnitGame* game)
{
    if (!game)
        return nullptr;
    return &game->BattleMap();
}

bool InGrid(const HexGraph& graph, int32_t hex)
{
    // The cell must exist in both the grid and the node array, as IsFreeCell goes on to index the
    // nodes.
    return hex >= 0 && uint32_t(hex) < graph.grid.cellCount && uint32_t(hex) < graph.GetNodes().GetCount();
}

bool IsFreeCell(const HexGraph& graph, uint32_t cell)
{
    // The range test comes first and guards GetNode. A cell counts as free when it is neither
    // impassable nor occupied.
    return InGrid(graph, int32_t(cell)) &&
           (graph.GetNode(cell).flags & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) == 0;
}

// Moves the unit onto the cell's centre and re-marks the scene's occupied
// cells.
void PlaceOnCell(MRVUNIT& unit, UnitMap& scene, uint32_t cell)
{
    // The graph is used without a test, so callers must have checked that the scene has one. Apply
    // does so through its map pointer.
    const Vector3 centre = HexCellCenter(scene.GetGraph()->grid, cell);
    const float at[3] = {centre.x, centre.y, centre.z};
    // Passing the present rotation on keeps the unit's facing; only its place changes.
    const float turn[3] = {unit.rotation[0], unit.rotation[1], unit.rotation[2]};
    unit.SetPosition(at, turn, int32_t(cell));
    // Later steps of the same Apply test the occupied flags through IsFreeCell, so these must
    // reflect the move at once.
    scene.PlaceUnitsOnHexes();
}

// The ground direction from one cell centre to another, false when both
// centres coincide.
bool GroundDirection(const HexGrid& grid, uint32_t from, uint32_t to, Vector3& out)
{
    const Vector3 a = HexCellCenter(grid, from), b = HexCellCenter(grid, to);
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Guards the divisions below against a zero length; written this way round it also rejects a
    // length that is not a number.
    if (!(length > 0.0f))
        return false;
    out = Vector3(dx / length, 0.0f, dz / length);
    return true;
}

// The point one row step beyond the target on the ground line from the
// source through it.
bool PointBeyond(const HexGrid& grid, uint32_t from, uint32_t to, Vector3& out)
{
    Vector3 direction;
    if (!GroundDirection(grid, from, to, direction))
        return false;
    const Vector3 b = HexCellCenter(grid, to);
    // The direction has length 1, so the point lies exactly one rowStep past the target's centre.
    // With the target at x 10, direction (1, 0) and a rowStep of 1.5, it lies at x 11.5. The
    // height is the target's.
    out = Vector3(b.x + direction.x * grid.rowStep, b.y, b.z + direction.z * grid.rowStep);
    return true;
}

// The cell next to the target that lies nearest the point beyond it on the
// line from the caster: free, or the caster's own cell. HEX_NO_CELL when
// none.
uint32_t ShadowStepCell(const HexGraph& graph, uint32_t casterCell, uint32_t targetCell)
{
    // Fails when caster and target share a cell centre, as there is then no far side.
    Vector3 beyond;
    if (!PointBeyond(graph.grid, casterCell, targetCell, beyond))
        return HEX_NO_CELL;
    uint32_t best = HEX_NO_CELL;
    float bestDistance = 0.0f;
    for (uint32_t k = 0; k < 6; ++k)
    {
        const uint32_t n = graph.grid.GetNeighbour(targetCell, k);
        // The caster's cell is accepted although the caster occupies it; when it is the best one,
        // the caster ends up where it stood.
        if (n == HEX_NO_CELL || (n != casterCell && !IsFreeCell(graph, n)))
            continue;
        const Vector3 c = HexCellCenter(graph.grid, n);
        const float dx = c.x - beyond.x, dz = c.z - beyond.z;
        // Squared distances are enough for comparing, so no root is taken.
        const float distance = dx * dx + dz * dz;
        // The strict comparison keeps the first neighbour when two are equally near.
        if (best == HEX_NO_CELL || distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

// A draw of the standard generator over n values; only its low 15 bits are
// used, so the index stays below n whatever the generator's range.
uint32_t StdDraw(uint32_t n)
{
    // Scales 0..32767 to 0..n-1. For n = 6, a draw of 16384 gives 98304 >> 15 = 3 and the highest,
    // 32767, gives 5. Callers must pass n above 0, since the result is used as an index.
    return uint32_t((uint64_t(uint32_t(std::rand()) & 0x7FFFu) * n) >> 15);
}

} // namespace

// Runs the profile's steps in a fixed order, each on the unit as the steps before left it. The
// result tells whether the effect took hold. Steps that write messageText or logText replace
// earlier ones, so ShowMessages later shows the last text written.
bool MRVSTATSEFFECT::Apply(RANDOM* stream, const MRVSKILL* skill, int32_t sourceHex)
{
    if (!profile)
        return false;
    // PlayFx overwrites fxGroup, so a group from an earlier application is deleted first.
    // Otherwise its id would be lost and it could not be removed.
    StopFx();
    MRVUNIT* t = MRVUNIT::FromId(target);
    if (!t)
        return false;
    const MRVEFFECT& p = *profile;
    UnitGame* game = GetUnitGame();
    MRVUNIT* casterUnit = MRVUNIT::FromId(caster);
    // Read once before the steps run; the leader-only steps below rely on this value even if an
    // earlier step alters the unit.
    const bool leader = t->leader;
    bool changed = false;
    logText = CString();
    messageText = CString();
    messageColour = uint32_t(BattleMessageSettings::DefaultBattleMessageColor);
    // Scales a generator value of 0..32767 to 0..n-1: 16384 with n = 100 gives 50. Without a
    // stream, or with n below 1, the result is 0, so a pick falls on the first entry.
    auto draw = [stream](int64_t n) -> int64_t { return stream && n > 0 ? int64_t(stream->Next()) * n / 32768 : 0; };

    // Both the scene and its graph may be missing; the steps that move units check map before they
    // use either.
    UnitMap* scene = BattleScene(game);
    HexGraph* map = scene ? scene->GetGraph() : nullptr;
    // push: one row step on along the ground line from the source; a blocked,
    // occupied or missing cell adds push_collide instead.
    if (p.push)
    {
        // Effects can grant the immunity flags, so the stats are refreshed before a flag is read.
        // The teleport, morph and doppel steps do the same.
        t->UpdateStats();
        if (t->stats.flags[MRV_FLAG_IMMUNE_PUSH])
            Immune(*this);
        else if (casterUnit && map)
        {
            // A source hex of -1 stands for the caster's own cell.
            const int32_t from = sourceHex == -1 ? casterUnit->hex : sourceHex;
            uint32_t cell = HEX_NO_CELL;
            Vector3 beyond;
            // Both cells are checked before their centres are computed. If one lies off the grid,
            // cell stays HEX_NO_CELL and the push counts as a collision.
            if (InGrid(*map, from) && InGrid(*map, t->hex) &&
                PointBeyond(map->grid, uint32_t(from), uint32_t(t->hex), beyond))
                cell = map->grid.CellFromPoint(beyond);
            if (cell != HEX_NO_CELL && IsFreeCell(*map, cell))
                PlaceOnCell(*t, *scene, cell);
            else if (!p.push_collide.IsEmpty())
                t->EffectAdd(p.push_collide.GetText(), true, true, casterUnit, sourceHex, nullptr, skill);
            // Counts as a change even if the unit stayed put and no collision effect was named.
            changed = true;
        }
    }
    // attack_pow: one curse-style attack of the caster.
    if (p.attack_pow && casterUnit)
    {
        t->ApplyCurseDamage(casterUnit, p.attack_pow, p.element, skill);
        changed = true;
    }
    // dispell: n random effects; a count below 1 removes nothing.
    if (p.dispell)
    {
        // Starts from every removable effect and strikes out random ones until the wanted number
        // is left. With five candidates and a count of 2, three draws are made over 5, 4 and 3
        // entries; with two or fewer candidates, none is made and all go.
        std::vector<ZPUID> chosen = Dispellable(*t, *this, 0);
        // Without the test, a negative count would turn into a huge size_t and every candidate
        // would be removed.
        const size_t keep = p.dispell < 1 ? 0 : size_t(p.dispell);
        while (chosen.size() > keep)
            chosen.erase(chosen.begin() + draw(int64_t(chosen.size())));
        changed |= RemoveEffects(*t, chosen);
    }
    // The candidates are gathered again for each dispel step, so effects removed just before are
    // not chosen a second time.
    if (p.dispel_buffs)
        changed |= RemoveEffects(*t, Dispellable(*t, *this, 1));
    if (p.dispel_debuffs)
        changed |= RemoveEffects(*t, Dispellable(*t, *this, 2));
    // shadowstep: the caster moves next to the target, on its far side.
    if (p.shadowstep && casterUnit)
    {
        if (map && InGrid(*map, casterUnit->hex) && InGrid(*map, t->hex))
        {
            const uint32_t cell = ShadowStepCell(*map, uint32_t(casterUnit->hex), uint32_t(t->hex));
            if (cell != HEX_NO_CELL)
                PlaceOnCell(*casterUnit, *scene, cell);
        }
        // Set even when no cell was found and the caster did not move.
        changed = true;
    }
    if (p.battleout)
    {
        // The unit is only marked here; the remaining steps still run on it.
        t->outOfBattle = true;
        t->attackerRecords.clear();
        t->sceneReleased = true;
        if (game)
            game->Tell(ArenaUnitPanelsChanged{});
        changed = true;
    }
    // teleport: random cells until a free one; at most as many draws as the
    // map has cells, after which the unit stays where it is.
    if (p.teleport)
    {
        t->UpdateStats();
        if (t->stats.flags[MRV_FLAG_IMMUNE_TELEPORT])
            Immune(*this);
        else
        {
            // Without a map the count is 0, so the loop does not run and map is not dereferenced.
            const uint32_t cells = map ? map->grid.cellCount : 0;
            for (uint32_t i = 0; i < cells; ++i)
            {
                const uint32_t cell = uint32_t(draw(cells));
                if (!IsFreeCell(*map, cell))
                    continue;
                PlaceOnCell(*t, *scene, cell);
                // Played after the move, so the FX appears at the new place.
                if (!p.fx_teleport.IsEmpty())
                    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
                        fx->PlayFx(t->id, "lighting", p.fx_teleport.GetText(), t->position);
                break;
            }
            changed = true;
        }
    }
    if (p.resurrect || !p.resurrect_mode.IsEmpty())
    {
        const MRVUNIT* active = game ? MRVUNIT::FromId(game->GetActiveUnitId()) : nullptr;
        const char* actingRace = active ? active->side.GetText() : "";
        // Only a dead unit of the active unit's side can be revived. Both refusals show their
        // notice at once and leave changed as it was.
        if (t->hp != 0)
            ShowNow("msg_buff_alive");
        else if (strcasecmp(t->side.GetText(), actingRace) != 0)
            ShowNow("msg_InvalidTarget");
        else
        {
            // With only resurrect_mode set there is no percentage to restore, so the game is asked
            // to let a hex be chosen.
            if (p.resurrect == 0)
            {
                if (game)
                    game->ChooseResurrectHex(*t, p.resurrect_mode.GetText(), skill);
            }
            else
            {
                // A percentage of the maximum, at least 1 because 0 would leave the unit dead: 30
                // percent of 250 gives 75, while 10 percent of 5 gives 0 and is raised to 1.
                const int64_t value = int64_t(p.resurrect) * t->GetMaxHp() / 100;
                t->SetHp(int32_t(value < 1 ? 1 : value > INT32_MAX ? INT32_MAX : value));
                if (game && game->GetGameMode() == MRV_GAME_MODE_ARENA)
                {
                    // In the arena the spent points are cleared, but the unit comes back as
                    // finished. That state is pushed after the reset, which would otherwise
                    // discard it, and before the turn queue is updated.
                    t->iniPenalty = 0;
                    t->spentAp = t->spentUp = t->spentCover = 0;
                    t->movesSpent[1] = 0;
                    t->ResetStates(true);
                    t->PushState(MRV_STATE_FINISHED, -1);
                    game->UpdateTurnQueueForUnit(t->id, 0);
                }
                t->AddExperience(0, false, false, true);
                t->transparency = t->hp > 0 ? 1.0f : UnitRules::DeadUnitTransparency;
            }
            changed = true;
        }
    }
    // Checked after the resurrect step, so one profile can revive a unit and then heal it. The
    // dead are not healed.
    if (p.heal && t->hp > 0)
        changed |= HealStep(*this, *t, casterUnit, p.heal);
    // A share of the maximum, not of the present hit points: 10 percent of 250 heals 25. A unit at
    // full health is skipped.
    if (p.heal_per && t->hp > 0 && t->hp < t->GetMaxHp())
        changed |= HealStep(*this, *t, casterUnit, int64_t(p.heal_per) * t->GetMaxHp() / 100);
    if ((p.damage || p.damage_per) && t->hp > 0)
    {
        // When both are set, damage_per wins and the flat damage is ignored.
        const int64_t raw = p.damage_per ? int64_t(p.damage_per) * t->GetMaxHp() / 100 : p.damage;
        // SetHp reports a signed change; negating it makes a loss positive. Zero, as with a
        // resistance of 100, is shown as immunity.
        const int32_t change = -t->SetHp(t->hp - Loss(*t, p.element, raw));
        if (change == 0)
            Immune(*this);
        else
        {
            // Damage from a skill with a self-trigger bit leaves no attacker record; damage
            // without a skill does. A missing caster is recorded with hex -1.
            if (!(skill && (skill->triggers & MRV_SKILL_SELF_TRIGGER_MASK)))
                t->AddAttackerRecord(casterUnit, MRV_SKILL_ON_DAMAGED, casterUnit ? casterUnit->hex : -1);
            logText = LogLine("sid_log_damage", casterUnit, *t, change);
            messageText = Number("-", change);
            messageColour = uint32_t(BattleMessageSettings::DamageBattleMessageColor);
        }
        changed = true;
    }
    if (p.exp)
    {
        const int32_t amount = int32_t(int64_t(p.exp) * 100 / 100);
        t->AddExperience(amount, false, false, true);
        // A leader's gain is also added to its side, in separate counters for story units and
        // others.
        if (leader && game)
        {
            MRV_PLAYSIDE* side = game->GetPlaysideByRaceName(t->side.GetText());
            if (side)
                (t->story ? side->storyLeaderExp : side->leaderExp) += amount;
        }
        changed = true;
    }
    // Point changes: positive values give points back.
    const bool arena = game && game->GetGameMode() == MRV_GAME_MODE_ARENA;
    // The fields hold points spent, so the value is negated: c_mov 2 asks for -2, and whatever
    // part the clamp allows is added to movesSpent. Index 1 is the arena count, index 0 the world
    // map count.
    if (p.c_mov && arena && !(t->TopActionFlags() & 1))
    {
        t->movesSpent[1] += t->ClampMoveSpend(1, -p.c_mov);
        changed = true;
    }
    if (p.c_movwm && !arena && !(t->TopActionFlags() & 1))
    {
        t->movesSpent[0] += t->ClampMoveSpend(0, -p.c_movwm);
        changed = true;
    }
    if (p.c_cover && arena)
    {
        t->spentCover += t->ClampCoverPoints(-p.c_cover);
        changed = true;
    }
    if (p.c_ini && arena)
    {
        t->iniPenalty += t->ClampIniChange(-p.c_ini);
        changed = true;
    }
    if (p.c_ap && arena)
    {
        // The points must change before the state is chosen below. A finished unit that gains
        // points becomes idle again, while one left with none, or paralysed, is finished.
        t->spentAp += t->ClampApChange(-p.c_ap);
        t->ResetStates(true);
        t->PushState(t->IsParalysed() || t->GetActionPoints() == 0 ? MRV_STATE_FINISHED : MRV_STATE_IDLE, -1);
        changed = true;
    }
    if (p.c_up && arena)
    {
        t->spentUp += t->ClampUsePoints(-p.c_up);
        changed = true;
    }
    if (p.morphProfiles.GetCount() != 0)
    {
        t->UpdateStats();
        const int32_t cost = t->desc ? t->desc->leadership_cost : 1;
        // The list is ordered by leadership cost, starting at 1: cost 3 takes entry 2. A cost
        // below 1 takes entry 0, and a unit without a description counts as cost 1. A cost beyond
        // the list is treated as immunity.
        const uint32_t index = uint32_t(cost - 1 < 0 ? 0 : cost - 1);
        if (t->stats.flags[MRV_FLAG_IMMUNE_MORPH] || index >= p.morphProfiles.GetCount() || t->IsMorph() || !game)
            Immune(*this);
        else
        {
            // The follow-up effect goes to the unit that ReplaceByMorph returns, not to the one it
            // replaced.
            MRVUNIT* morph = game->ReplaceByMorph(*t, p.morphProfiles[index].GetText());
            if (morph && !p.followUpEffect.IsEmpty())
                morph->EffectAdd(p.followUpEffect.GetText(), true, false, casterUnit, sourceHex, nullptr, skill);
            changed = true;
        }
    }
    if (p.teleport_target)
    {
        t->UpdateStats();
        if (t->stats.flags[MRV_FLAG_IMMUNE_TELEPORT])
            Immune(*this);
        else
        {
            if (game)
                game->ChooseTeleportHex(*t, p.fx_teleport.GetText(), skill);
            changed = true;
        }
    }
    if (p.doppel && casterUnit)
    {
        // Here the caster is the one replaced, taking the target's profile, while immunity and
        // leadership cost are tested on the target.
        t->UpdateStats();
        if (t->stats.flags[MRV_FLAG_IMMUNE_DOPEL] || (t->desc && t->desc->leadership_cost > 1) ||
            casterUnit->IsMorph() || !game)
            Immune(*this);
        else
        {
            MRVUNIT* copy = game->ReplaceByMorph(*casterUnit, t->profileName.GetText());
            if (copy && !p.followUpEffect.IsEmpty())
                copy->EffectAdd(p.followUpEffect.GetText(), false, false, casterUnit, sourceHex, nullptr, skill);
            changed = true;
        }
    }
    if (p.banish && t->summon)
    {
        const bool alive = t->hp > 0;
        // Must be read before hp is set to 0, since RecordHpChange needs the percentage from
        // before.
        const int32_t oldPercent = t->GetHpPercent();
        const int32_t old = t->hp;
        t->hp = 0;
        if (old != 0)
            t->RecordHpChange(oldPercent);
        if (alive)
        {
            // While an effect is being applied to the unit, the kill is left pending instead of
            // being carried out in the middle of it.
            if (t->applyingEffect)
                t->killPending = true;
            else
                t->Kill();
        }
        changed = true;
    }
    if (!p.summon.IsEmpty() && game && !game->IsApplyingReceivedCommand())
    {
        // Outside the arena the unit appears at the cursor hex. In the arena, autosummon 0 asks
        // for an area, and another value places that many units around the target below.
        if (game->GetGameMode() != MRV_GAME_MODE_ARENA)
            changed |= game->SummonUnit(p.summon.GetText(), t->side.GetText(), game->GetCursorHex());
        else if (p.autosummon == 0)
        {
            game->ChooseSummonArea(p.summon.GetText(), p.fx_start.GetText());
            changed = true;
        }
        else
        {
            int32_t left = p.autosummon;
            // The search widens one radius at a time: with range 1 and over 2 it tries 1, 2 and 3,
            // and stops early once enough units stand.
            const int32_t last = p.autosummonrange + p.autosummonover;
            for (int32_t r = p.autosummonrange; r <= last && left > 0; ++r)
            {
                CDynamicArray<uint32_t> hexes;
                game->ArenaMap().GetHexesInRadius(t->hex, r, hexes);
                while (hexes.GetCount() != 0 && left > 0)
                {
                    // Uses the standard generator, so these draws do not advance the stream passed
                    // to Apply.
                    const uint32_t index = StdDraw(hexes.GetCount());
                    const uint32_t hex = hexes[index];
                    // Each hex drawn is taken out whether or not the summon works, so the loop
                    // ends even when every hex is refused.
                    hexes.RemoveAt(index);
                    if (game->SummonUnit(p.summon.GetText(), t->side.GetText(), int32_t(hex)))
                    {
                        --left;
                        changed = true;
                    }
                }
            }
        }
    }
    // Nothing else is done for stop in this method; it just makes the effect count as applied.
    if (p.stop)
        changed = true;
    if (p.steal && leader && casterUnit && game && game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP)
    {
        casterUnit->UpdateStats();
        const int32_t ini = casterUnit->stats.GetIni();
        // Twice the caster's initiative, at most 50. An initiative of 15 gives 30, so draws of
        // 31..99 fail and 0..30 succeed.
        const int32_t chance = 2 * ini < 50 ? 2 * ini : 50;
        if (draw(100) > chance)
        {
            messageText = TranslateText("Msg_StealSkillFailed", "Msg_StealSkillFailed");
            messageColour = uint32_t(BattleMessageSettings::SkillFailedBattleMessageColor);
            game->OrderUnitActionOn(*casterUnit, *t, false, false);
        }
        else
        {
            // Pairs of a worn flag and an equipment slot or inventory index. Worn and carried
            // items share one list, so every entry weighs the same: two worn and three carried
            // make five.
            std::vector<std::pair<bool, uint32_t>> entries;
            for (uint32_t slot = 0; slot < MRV_EQUIP_SLOT_COUNT; ++slot)
                if (MRVUNITITEM::FromId(t->equipment[slot]))
                    entries.emplace_back(true, slot);
            for (uint32_t i = 0; i < t->inventory.GetCount(); ++i)
                if (t->GetItem(i))
                    entries.emplace_back(false, i);
            if (entries.empty())
                game->ShowMessageBox(TranslateText("Msg_HLInfo", "Msg_HLInfo"),
                                     TranslateText("Msg_NoItemsToSteal", "Msg_NoItemsToSteal"), kOkBoxType);
            else
            {
                const auto entry = entries[size_t(draw(int64_t(entries.size())))];
                const MRVUNITITEM* item = entry.first ? MRVUNITITEM::FromId(t->equipment[entry.second])
                                                      : t->GetItem(entry.second);
                // The name is kept in its own string before the item is unequipped and removed,
                // because the item pointer is not used after that.
                const CString itemName = item ? item->name : CString();
                if (entry.first)
                    t->UnequipSlot(entry.second, false);
                // The caster receives the item only if the target really lost it, so a failed
                // removal cannot duplicate it.
                if (!itemName.IsEmpty() && t->RemoveItem(itemName.GetText(), 1))
                {
                    casterUnit->AddItem(itemName.GetText(), 1, nullptr);
                    game->ShowReceivedItem(*casterUnit, itemName.GetText());
                    game->Net_MarkObjectChanged(t->id);
                    game->Net_MarkObjectChanged(casterUnit->id);
                }
            }
            messageText = TranslateText("Msg_StealSkillSucceeded", "Msg_StealSkillSucceeded");
            messageColour = uint32_t(BattleMessageSettings::SkillSucceededBattleMessageColor);
        }
        changed = true;
    }
    if (p.duel && leader && casterUnit && game && game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP)
    {
        casterUnit->UpdateStats();
        const int32_t flee = casterUnit->stats.GetDerived(MRV_STAT_FLEE);
        // The caster's flee value, at most 75: a value of 40 fails on draws of 41..99. Success
        // orders an attack, failure another action on the target.
        const int32_t chance = flee < 75 ? flee : 75;
        if (draw(100) > chance)
        {
            game->OrderUnitActionOn(*casterUnit, *t, true, false);
            messageText = TranslateText("Msg_DuelSkillFailed", "Msg_DuelSkillFailed");
            messageColour = uint32_t(BattleMessageSettings::SkillFailedBattleMessageColor);
        }
        else
        {
            game->OrderUnitAttackOn(*casterUnit, *t, t->hex, true, true);
            messageText = TranslateText("Msg_DuelSkillSucceeded", "Msg_DuelSkillSucceeded");
            messageColour = uint32_t(BattleMessageSettings::SkillSucceededBattleMessageColor);
        }
        changed = true;
    }
    if (p.openfog && leader && game)
    {
        game->OpenFog(t->hex, p.openfog);
        changed = true;
    }
    if (p.getskills && leader)
    {
        t->UpdateStats();
        bool open = false;
        // A skill point is given only while some skill still has a cost above 0, that is,
        // something to spend it on.
        for (const MRVUNITSKILL& entry : t->skills.entries)
            if (entry.skill && entry.cost > 0)
                open = true;
        if (open)
        {
            t->skillPoints = t->skillPoints + 1 < 1 ? 0 : t->skillPoints + 1;
            messageText = TranslateText("msg_skilladd", "msg_skilladd");
            changed = true;
        }
    }
    if ((p.resource_gold || p.resource_stone) && leader && game)
    {
        MRV_PLAYSIDE* side = game->GetPlaysideByRaceName(t->side.GetText());
        if (p.resource_gold)
            game->AddResource(side, 0, p.resource_gold);
        if (p.resource_stone)
            game->AddResource(side, 1, p.resource_stone);
        changed = true;
    }
    if (p.resourceItems.GetCount() && leader)
    {
        // Picks one name from the list. If AddItem refuses it, the step does not count as a
        // change.
        const CString& name = p.resourceItems[uint32_t(draw(int64_t(p.resourceItems.GetCount())))];
        if (t->AddItem(name.GetText(), 1, nullptr))
        {
            if (game)
            {
                game->Net_MarkObjectChanged(t->id);
                game->ShowReceivedItem(*t, name.GetText());
            }
            changed = true;
        }
    }
    // The periodic work happens in Tick. Here a living target is enough for the effect to count as
    // applied.
    if (p.periodic && t->hp > 0)
        changed = true;
    // The profile's own text is a fallback, used when something changed and no step wrote a
    // message.
    if (changed && messageText.IsEmpty() && !p.bubbleText.IsEmpty())
    {
        MRVEFFECT_DESC_PARAM values(profile, casterUnit);
        ExpandTextTemplate(messageText, p.bubbleText, &values);
        messageColour = uint32_t(p.buff ? BattleMessageSettings::BuffBattleMessageColor : BattleMessageSettings::DebuffBattleMessageColor);
    }
    // A profile that changes stats takes hold even if none of the steps above did anything.
    return p.changesStats ? true : changed;
}

void MRVSTATSEFFECT::PlayFx()
{
    MRVUNIT* t = MRVUNIT::FromId(target);
    if (!profile || !t)
        return;
    // The state FX rides on the character scene: it moves, fades and goes
    // with the unit's figure.
    ZPIGObject* figure = ZPIGObject::FromUid(t->visibleScene);
    if (!profile->fx_unit.IsEmpty() && figure && g_scene)
    {
        ZPUID group;
        if (g_scene->CreateObjectByType(group, 5, "EState Fx"))
        {
            // When loading fails, the empty group is deleted again and fxGroup is not set, so
            // nothing is left behind in the scene.
            if (!g_scene->LoadIntoGroup(profile->fx_unit.GetText(), group, true))
            {
                LogError("%s effect wasn't found =(", profile->fx_unit.GetText());
                g_scene->DeleteObject(group);
            }
            else
            {
                ZPUID movie;
                if (g_scene->FindObjectByType(movie, kStateFxMovieKind, &group, nullptr))
                    if (ZPIGObject* movieObject = ZPIGObject::FromUid(movie))
                        movieObject->Play();
                g_scene->AttachObject(t->visibleScene, group, false, false);
                // Remembered only once the group is loaded and attached; StopFx deletes it through
                // this id.
                fxGroup = group;
            }
        }
    }
    // This FX needs no figure. It is handed to the unit, and StopFx does not touch it.
    if (!profile->fx_start.IsEmpty())
        if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
            t->AddFx(fx->PlayFx(t->id, "lighting", profile->fx_start.GetText(), t->position));
}

void MRVSTATSEFFECT::ShowMessages(const float* position)
{
    UnitGame* game = GetUnitGame();
    if (!position || !game)
        return;
    if (game->GetGameMode() != MRV_GAME_MODE_ARENA)
    {
        UnitMap& worldMap = game->WorldMap();
        if (const ZPHexmap* map = worldMap.GetHexmap())
        {
            // On the world map nothing is shown for a hidden hex, which would give away what
            // happens there. A point outside the map does not hold the text back.
            const uint32_t cell = map->GetCellAtPoint(Vector3(position[0], position[1], position[2]));
            if (cell != HEX_NO_CELL && worldMap.IsHexHidden(int32_t(cell)))
                return;
        }
    }
    // CanShowBattleMessage holds back the floating text alone; the arena log line below is written
    // regardless.
    if (!messageText.IsEmpty() && game->CanShowBattleMessage())
        game->ShowBattleMessage(MessageFont(), messageColour, position, messageText.GetText());
    if (game->GetGameMode() == MRV_GAME_MODE_ARENA && !logText.IsEmpty())
        game->ArenaPrintf(logText.GetText());
}

void MRVSTATSEFFECT::OnRemove()
{
    // Done before the target is looked up, so the FX goes even if the unit no longer exists.
    StopFx();
    MRVUNIT* t = MRVUNIT::FromId(target);
    if (profile && profile->morphed && t)
        if (UnitGame* game = GetUnitGame())
            game->RevertMorph(t->morphedFrom);
}

bool MRVSTATSEFFECT::Tick()
{
    // Cleared on each tick, so a text from Apply or an earlier tick is not shown again.
    logText = CString();
    messageText = CString();
    MRVUNIT* t = MRVUNIT::FromId(target);
    if (!t || !profile)
        return false;
    const MRVEFFECT& p = *profile;
    MRVUNIT* casterUnit = MRVUNIT::FromId(caster);
    if (p.regen && t->hp > 0)
    {
        // The overflow test is made in 64 bits; the plain sum is taken only when it fits.
        const int32_t change = t->SetHp(int32_t(int64_t(t->hp) + p.regen > INT32_MAX ? INT32_MAX : t->hp + p.regen));
        if (change != 0)
        {
            logText = LogLine("sid_log_heal", casterUnit, *t, change);
            messageText = change > 0 ? Number("+", change) : Number("-", -change);
            messageColour = uint32_t(BattleMessageSettings::HealBattleMessageColor);
        }
    }
    if (p.regen_pow && t->hp > 0 && casterUnit)
        t->HealByCasterPower(casterUnit->id, p.regen_pow);
    if (p.curse)
    {
        // The resistance is applied on every tick. Its text replaces that of the regen step above,
        // so one message per tick remains.
        const int32_t change = -t->SetHp(t->hp - Loss(*t, p.element, p.curse));
        if (change == 0)
            Immune(*this);
        else
        {
            t->AddAttackerRecord(casterUnit, MRV_SKILL_ON_DAMAGED, casterUnit ? casterUnit->hex : -1);
            logText = LogLine("sid_log_damage", casterUnit, *t, change);
            messageText = Number("-", change);
            messageColour = uint32_t(BattleMessageSettings::DamageBattleMessageColor);
        }
    }
    if (p.curse_pow && casterUnit)
        t->ApplyCurseDamage(casterUnit, p.curse_pow, p.element, nullptr);
    // Effects counted in days kill their unit on the tick where 1 or 0 days remain; a negative
    // count never does. Those counted in turns do it in Expire.
    if (p.suicide && p.durationUnit == MRV_DURATION_DAYS && remaining <= 1 && remaining >= 0)
    {
        t->SetHp(0);
        if (!p.bubbleText.IsEmpty())
        {
            MRVEFFECT_DESC_PARAM values(profile, casterUnit);
            ExpandTextTemplate(messageText, p.bubbleText, &values);
        }
    }
    // The texts go out before CheckEndOutBattle, whose answer becomes the result of the tick.
    ShowMessages(t->position);
    return t->CheckEndOutBattle();
}

bool MRVSTATSEFFECT::Expire()
{
    logText = CString();
    messageText = CString();
    MRVUNIT* t = MRVUNIT::FromId(target);
    if (!t)
        return false;
    // The counterpart of the day check in Tick: a turn-based effect kills its unit only if it ran
    // down to exactly 0.
    if (profile && profile->suicide && profile->durationUnit == MRV_DURATION_TURNS && remaining == 0)
    {
        t->SetHp(0);
        if (!profile->bubbleText.IsEmpty())
        {
            MRVEFFECT_DESC_PARAM values(profile, MRVUNIT::FromId(caster));
            ExpandTextTemplate(messageText, profile->bubbleText, &values);
        }
    }
    ShowMessages(t->position);
    return true;
}

void MRVSTATSEFFECT::StopFx()
{
    // The id is resolved first, since the group may already have gone with the figure it was
    // attached to. Clearing fxGroup afterwards makes repeated calls harmless.
    if (g_scene && ZPIGObject::FromUid(fxGroup))
        g_scene->DeleteObject(fxGroup);
    fxGroup = ZPUID();
}
