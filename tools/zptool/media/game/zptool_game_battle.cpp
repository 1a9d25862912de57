// "zptool game": the game-script verbs of a battle on the selected scene:
// the turn queue (initiatives, cycles, sorting, turns, waiting, summons and
// changed initiatives), morphs and their reverts, and destroying towns.
#include "zptool.h"
#include "zptool_game_verbs.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_random.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The descriptions "ini" gave units of their own, and the morph copies the
// script made; both live until the tool ends.
std::vector<std::unique_ptr<MRVUNITDESC>>& TunedDescs()
{
    // A function-local static, so the list exists on first use whatever the start-up order. Units
    // hold raw pointers to these descriptions in unit.desc; keeping each one behind a unique_ptr
    // leaves its address unchanged when the vector grows.
    static std::vector<std::unique_ptr<MRVUNITDESC>> descs;
    return descs;
}

std::vector<ZPUID>& MadeMorphs()
{
    // Filled by the "morph" verb and emptied by DeleteGameArenaUnits, which deletes the units
    // behind these ids together with those of the arena.
    static std::vector<ZPUID> morphs;
    return morphs;
}

// What a unit's rules read of its description, without the start items
// (the unit has its own copies already).
std::unique_ptr<MRVUNITDESC> CopyRuleDesc(const MRVUNITDESC& from)
{
    // The copy is made field by field. A field missing from this list keeps its default in a tuned
    // unit, so a new field that the battle rules read has to be added here too.
    auto d = std::make_unique<MRVUNITDESC>();
    d->stats = from.stats;
    d->skill_grid = from.skill_grid;
    d->landguardian = from.landguardian;
    d->no_retreat = from.no_retreat;
    d->guardian_level = from.guardian_level;
    d->next_guardian_id = from.next_guardian_id;
    d->sound_profile = from.sound_profile;
    d->id = from.id;
    d->name = from.name;
    d->side = from.side;
    d->unit_side = from.unit_side;
    d->unit_scene = from.unit_scene;
    d->unit_scene_arena = from.unit_scene_arena;
    d->model = from.model;
    d->fly = from.fly;
    d->aggro_radius = from.aggro_radius;
    d->exp_base = from.exp_base;
    d->control = from.control;
    d->cost = from.cost;
    d->move_speed = from.move_speed;
    d->race_leader = from.race_leader;
    d->atck_all = from.atck_all;
    d->healer = from.healer;
    d->keycharacter = from.keycharacter;
    d->atck_zone = from.atck_zone;
    d->attack_type = from.attack_type;
    d->unit_class = from.unit_class;
    d->leadership_cost = from.leadership_cost;
    d->level = from.level;
    d->upgrade_level = from.upgrade_level;
    d->level_cap = from.level_cap;
    d->nodesx = from.nodesx;
    d->nodesz = from.nodesz;
    d->scheme = from.scheme;
    d->ship = from.ship;
    d->wall = from.wall;
    d->ghost = from.ghost;
    d->no_rotate = from.no_rotate;
    d->names = from.names;
    return d;
}

// The unit's initiative reads n with no penalty: its own description with
// the initiative stat moved by what is missing.
bool SetBaseInitiative(MRVUNIT& unit, int32_t n)
{
    // Compares pointers, not contents: a unit that already points at one of the tool's
    // descriptions keeps it, and a second "ini" on the same unit adds no further copy.
    bool own = false;
    for (const std::unique_ptr<MRVUNITDESC>& d : TunedDescs())
        own = own || d.get() == unit.desc;
    if (!own)
    {
        // A description the tool did not make is never edited in place, since whatever else points
        // at it would change too.
        TunedDescs().push_back(CopyRuleDesc(unit.Desc()));
        unit.desc = TunedDescs().back().get();
    }
    // The tool made this description: it may change it.
    MRVUNITDESC* mine = const_cast<MRVUNITDESC*>(unit.desc);
    // Cleared before measuring, because the last line compares GetInitiative, not the maximum,
    // with n.
    unit.iniPenalty = 0;
    // The maximum need not follow the stat one for one, so the difference is measured again after
    // each correction, up to four times. With n = 50 and a maximum of 40 the stat rises by 10; if
    // the maximum then reads 52, the next pass takes 2 off.
    for (int pass = 0; pass < 4; ++pass)
    {
        unit.statsDirty = true;
        const int32_t missing = n - unit.GetMaxInitiative();
        if (missing == 0)
            break;
        mine->stats.stats[MRV_STAT_INI] += missing;
    }
    // The last pass may have moved the stat after the final reading, so the unit is marked once
    // more before the check. The result is false if four corrections did not reach n.
    unit.statsDirty = true;
    return unit.GetInitiative() == n;
}


// Returns true once the verb and its number of words match, even when the verb then fails; the
// failure is told through error, which stays empty on success. False means the line belongs to
// another handler. w must hold at least the verb.
bool HandleBattleVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    GMMRV_ARENA_SCENE& scene = c.scene;
    int32_t a = 0;
    error.clear();
    if (verb == "queue" && n == 0)
        return std::printf("queue %s\n", GameQueueText(scene).c_str()), true;
    if (verb == "rebuildqueue" && n == 0)
        return scene.RebuildTurnQueue(), true;
    if (verb == "revertall" && n == 0)
        return scene.RevertAllMorphs(), true;
    if (verb == "sortqueue" && n == 1)
    {
        uint32_t seed = 0;
        if (!ToolParseDecimal(w[1], 0, 0xFFFFFFFFu, seed))
            return error = "bad seed", true;
        // A generator of its own, synced to the seed from the script, so the same seed gives the
        // sort the same draws.
        RANDOM battle("battle");
        battle.Sync(seed);
        scene.SortUnitsByInitiative(battle);
        return true;
    }
    if (verb == "townat" && n == 1)
    {
        if (!ToolParseInt(w[1], -1, 1 << 20, a))
            return error = "bad hex", true;
        ZPUID town;
        // "none" covers both a hex without a town and a town id that no longer resolves to an
        // object.
        const GMMRVActionClass* found = scene.GetTownIdAtHex(a, town) ? GMMRVActionClass::FromId(town) : nullptr;
        return found ? std::printf("townat \"%s\"\n", found->uniqueName.GetText()) : std::printf("townat none\n"),
               true;
    }
    // A second word of "-" is handed to DestroyTown as an empty text.
    if (verb == "destroytown" && n == 2)
    {
        // The cast gives null for an unknown name and also for an object that is not a town, so
        // both end in the same error.
        MRVTOWN* town = dynamic_cast<MRVTOWN*>(FindGameScriptObject(scene, w[1]));
        if (!town)
            return error = "unknown town", true;
        // The town is gone after the call; its script events are the core's,
        // listed by "events" with the rest.
        scene.DestroyTown(*town, w[2] == "-" ? "" : w[2].c_str());
        return true;
    }

    // These verbs share a unit id as their first argument, so they are matched together and the
    // unit is looked up once below. A third argument of "morph" other than "lock" leaves the line
    // unhandled.
    const bool unitVerb = ((verb == "ini" || verb == "qcycle" || verb == "advance" || verb == "wait" ||
                            verb == "iniupdate") &&
                           n == 2) ||
                          ((verb == "canwait" || verb == "insert" || verb == "index" || verb == "revert") && n == 1) ||
                          (verb == "morph" && (n == 2 || (n == 3 && w[3] == "lock")));
    if (!unitVerb)
        return false;
    MRVUNIT* unit = MRVUNIT::FindByUnitId(w[1].c_str());
    if (!unit)
        return error = "no unit '" + w[1] + "'", true;
    if (verb == "canwait")
        return std::printf("canwait %d\n", scene.CanWaitInTurnQueue(unit->id) ? 1 : 0), true;
    if (verb == "insert")
        return scene.InsertIntoTurnQueue(unit->id), true;
    if (verb == "index")
        return std::printf("index %d\n", scene.IndexOfUnit(unit->id)), true;
    if (verb == "revert")
        return std::printf("revert %d\n", scene.RevertMorph(unit->id) ? 1 : 0), true;
    if (verb == "morph")
    {
        ZPUID made;
        // Three arguments can only mean "lock" here, as checked above. A refused morph is a
        // printed result, not an error.
        if (!scene.MorphUnit(made, unit->id, w[2].c_str(), n == 3))
            return std::printf("morph none\n"), true;
        MadeMorphs().push_back(made);
        const MRVUNIT* morph = MRVUNIT::FromId(made);
        return std::printf("morph \"%s\"\n", morph ? morph->unitId.GetText() : ""), true;
    }
    // The verbs left from here on take a number as their second argument, which is why the ones
    // without it are answered above.
    if (!ToolParseInt(w[2], -1000, 1000, a))
        return error = "bad number", true;
    if (verb == "ini")
    {
        // The range is tested first, so a number outside 10 to 100 is refused before the unit is
        // touched.
        if (a < 10 || a > 100 || !SetBaseInitiative(*unit, a))
            return error = "initiative out of reach", true;
        return true;
    }
    // Sets the cycle that GameQueueText prints last for the unit; the queue itself is not sorted
    // again here.
    if (verb == "qcycle")
        return unit->arenaCounters[1] = a, true;
    if (verb == "advance")
        return scene.AdvanceTurnQueue(unit->id, a), true;
    if (verb == "wait")
        return scene.WaitInTurnQueue(unit->id, a), true;
    // Just "iniupdate" can get this far. Another verb with a number added to unitVerb needs its
    // own branch above, or it would run this call.
    return scene.UpdateTurnQueueForUnit(unit->id, a), true;
}

const GameVerbRecord s_battleVerbs(&HandleBattleVerbs);

} // namespace

// Writes one id:initiative:cycle group per queue entry, parted by spaces, such as "a:40:1 b:35:1".
// An id that no longer resolves shows as "-", and so does an empty queue.
std::string GameQueueText(GMMRV_ARENA_SCENE& scene)
{
    std::string text;
    for (const ZPUID& id : scene.Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        text += text.empty() ? "" : " ";
        text += unit ? std::string(unit->unitId.GetText()) + ":" + std::to_string(unit->GetInitiative()) + ":" +
                           std::to_string(unit->arenaCounters[1])
                     : std::string("-");
    }
    return text.empty() ? "-" : text;
}

void DeleteGameArenaUnits(GMMRV_ARENA_SCENE& arena)
{
    // The ids are copied out and both lists emptied before the first delete, so nothing walks a
    // list while its units go away. A morph may stand in both lists.
    std::vector<ZPUID> owned(arena.Units.begin(), arena.Units.end());
    owned.insert(owned.end(), MadeMorphs().begin(), MadeMorphs().end());
    arena.Units.RemoveAll();
    MadeMorphs().clear();
    // An id is deleted once: it no longer resolves afterwards.
    for (const ZPUID& id : owned)
        delete MRVUNIT::FromId(id);
}
