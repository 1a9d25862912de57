// The battle orders of "zptool core run" in the arena: the local player's
// clicks (aclick, arclick), the HUD's actions (skill, useitem, defend, pass,
// coveranswer) and the questions of targeting and cover (targets, canuse,
// cover, aunits, ascenes, await). An order runs the frames until the battle waits for the
// local player again (or is over) and prints where it stands.
#include "zptool_core_actions.h"
#include "zptool_core_game.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_go_bones.h"
#include "objects/model/zp_go_mesh.h"

#include <cstdio>
#include <string>

namespace {

// Gives printf a real string in both cases: a null unit and a unit whose id has no text print as
// "none".
const char* ActionUnitName(const MRVUNIT* unit)
{
    return unit && unit->unitId.GetText() ? unit->unitId.GetText() : "none";
}

// Reads a word as a cell index of the arena's hex grid. The bounds passed on are 0 and cellCount -
// 1, so a grid of 400 cells takes 0 to 399. Without a graph it returns false and leaves hex
// untouched.
bool ParseHexWord(GMMRVCORE& core, const std::string& word, int32_t& hex)
{
    const HexGraph* graph = core.arenaScene.GetGraph();
    return graph && ToolParseInt(word, 0, int32_t(graph->grid.cellCount) - 1, hex);
}

bool WaitsForLocalPlayer(GMMRVCORE& core)
{
    return core.Battle().WaitsForLocalPlayer() != CoreBattle::PlayerWait::none;
}

// Frames of 50 ms until the player is asked again (at most 5 minutes), then
// the line of what the battle waits for.
void RunUntilLocalInput(CoreGame& session)
{
    GMMRVCORE& core = session.Core();
    // The wait is tested only after a frame has run, so at least one frame passes even if the
    // battle already waits for the player on entry.
    for (int32_t i = 0; i < 2000; ++i)
    {
        // Headless nothing draws the units, so their skeletons (an attack
        // ends with its animation) are stepped here as drawing would.
        for (const ZPUID& id : core.arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                if (ZPBones* bones = dynamic_cast<ZPBones*>(FindSkeleton(unit->model)))
                    bones->Update(0.05f);
        // The same time step as the 0.05 s given to the skeletons above; change both together, or
        // animations and battle drift apart.
        session.Frame(50);
        if (WaitsForLocalPlayer(core))
            break;
    }
    // Looked up after the loop because the turn may have passed to another unit during the frames.
    const MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    // Asked again because the loop can also end by running out of frames. The answer is then none,
    // and the last branch prints the active unit's line just as it does for a normal turn.
    const CoreBattle::PlayerWait wait = core.Battle().WaitsForLocalPlayer();
    if (wait == CoreBattle::PlayerWait::over)
        std::printf("wait over\n");
    else if (wait == CoreBattle::PlayerWait::cover)
        std::printf("wait cover %s\n", ActionUnitName(MRVUNIT::FromId(core.coverUnit)));
    else
        std::printf("wait %s hex %d ap %d round %d\n", ActionUnitName(active), active ? active->hex : -1,
                    active ? const_cast<MRVUNIT*>(active)->GetActionPoints() : 0, core.Battle().battleRound);
}

// A click acts only on an idle unit: any state on it now is the order.
std::string OrderName(const MRVUNIT& unit, bool attacked)
{
    // Tested before the state, so a click that led to an attack record reads "skill" whatever
    // state the unit is in now.
    if (attacked)
        return "skill";
    if (unit.GetState() == MRV_STATE_IDLE)
        return "none";
    switch (unit.GetState())
    {
    case MRV_STATE_BUILD_PATH: return "move";
    case MRV_STATE_ATTACK_AT_HEX: return "strike";
    case MRV_STATE_USE_ITEM: return "item";
    // States without a word of their own keep their number, so state 7 would print as "state7".
    default: return "state" + std::to_string(unit.GetState());
    }
}

// The group right under the scene's root that holds a unit's scene
// ("Battleground" in a battle), "none" without a scene.
std::string TopGroupName(const ZPUID& sceneId)
{
    ZPIGObject* object = ZPIGObject::FromUid(sceneId);
    if (!object)
        return "none";
    // Climbs with object always one level below parent. For root > Battleground > scene, the first
    // pass finds that Battleground has a parent and moves up; the second finds that the root has
    // none and returns "Battleground". A scene directly under the root returns its own name.
    for (ZPIGObject* parent = ZPIGObject::FromUid(object->parentUid); parent;
         parent = ZPIGObject::FromUid(parent->parentUid))
    {
        if (!ZPIGObject::FromUid(parent->parentUid))
            return object->name.GetText();
        object = parent;
    }
    // Reached only if the loop body never ran: the object has no parent, so it is itself a root.
    return "root";
}

// The meshes a unit's scene draws.
int32_t CountMeshes(const ZPUID& id)
{
    ZPIGObject* object = ZPIGObject::FromUid(id);
    if (!object)
        return 0;
    // Counts the object itself, then adds its whole subtree: a mesh with two childless mesh
    // children gives 3. Ids that no longer resolve add 0.
    int32_t count = dynamic_cast<ZPMesh*>(object) ? 1 : 0;
    for (const ZPUID& child : object->children)
        count += CountMeshes(child);
    return count;
}

} // namespace

// Runs one verb, w[0], with its arguments; w must not be empty. Returns "-" if the verb is not one
// of these, "" when it was carried out, and otherwise the text of what was wrong. Results
// themselves go to stdout.
std::string RunArenaActionVerb(CoreGame& session, const std::vector<std::string>& w)
{
    GMMRVCORE& core = session.Core();
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    // Each verb handled below must also stand here; one left out returns "-" before its branch is
    // reached.
    static const char* const kVerbs[] = {"aclick", "arclick", "skill", "useitem", "defend", "pass",
                                         "targets", "canuse", "cover", "coveranswer", "aunits", "ascenes",
                                         "await"};
    bool known = false;
    for (const char* v : kVerbs)
        known = known || verb == v;
    if (!known)
        return "-";
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        return "no battle";
    // May be null, so the branches that give this unit an order check it first.
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());

    if (verb == "aclick" && (n == 1 || (n == 2 && w[2] == "key")))
    {
        int32_t hex = 0;
        if (!ParseHexWord(core, w[1], hex))
            return "bad hex";
        if (!active || !core.IsLocalUnit(active))
            return "no local unit acts";
        // Remembers the length of the trace so that only records added by this click are searched.
        // With 12 before and 14 after, the loop looks at 12 and 13 and ignores attacks from
        // earlier orders.
        const size_t records = TraceOf(core).GetRecords().size();
        core.Actions().pendingArenaClick.left = true;
        core.Actions().pendingArenaClick.hex = hex;
        // Written for both forms of the verb, so that "key" from an earlier click doesn't carry
        // over to a plain one.
        core.Actions().pendingArenaClick.selectKey = n == 2;
        core.Actions().HandleArenaClick(active);
        bool attacked = false;
        const auto& all = TraceOf(core).GetRecords();
        for (size_t i = records; i < all.size(); ++i)
            attacked = attacked || all[i].operation == "Attack";
        // Taken before any frame runs, since the frames carry the order out and change the unit's
        // state.
        const std::string order = OrderName(*active, attacked);
        // The clicked hex stands unless the order holds its own: a strike keeps it in the state's
        // parameter, a move in moveTargetHex. Either may differ from the click.
        int32_t target = hex;
        if (order == "strike")
            target = active->GetStateParam();
        else if (order == "move")
            target = active->moveTargetHex;
        std::printf("aclick %s %d %d\n", order.c_str(), target, core.Actions().GetTargetingMode());
        RunUntilLocalInput(session);
        return "";
    }
    if (verb == "arclick" && n == 0)
    {
        if (!active)
            return "no unit acts";
        core.Actions().pendingArenaClick.right = true;
        core.Actions().HandleArenaClick(active);
        std::printf("arclick mode %d\n", core.Actions().GetTargetingMode());
        return "";
    }
    if (verb == "skill" && n == 1)
    {
        const size_t records = TraceOf(core).GetRecords().size();
        core.Actions().SelectSkill(w[1].c_str());
        // A skill took effect in one of two ways: it switched targeting on, or it attacked at once
        // and left an "Attack" record.
        bool acted = core.Actions().GetTargetingMode() != 0;
        const auto& all = TraceOf(core).GetRecords();
        for (size_t i = records; i < all.size(); ++i)
            acted = acted || all[i].operation == "Attack";
        std::printf("skill %d mode %d\n", acted ? 1 : 0, core.Actions().GetTargetingMode());
        // While targeting is on, the skill still needs its target, so no frames run and the next
        // verb can give the click.
        if (acted && core.Actions().GetTargetingMode() == 0)
            RunUntilLocalInput(session);
        return "";
    }
    if (verb == "useitem" && n == 1)
    {
        const MRVITEM* item = core.GetItems() ? core.GetItems()->FindItem(w[1].c_str()) : nullptr;
        if (item && active && core.IsLocalUnit(active))
        {
            // The item is set before targeting starts; no frames run here, as nothing has been
            // ordered yet.
            core.SetUsedItem(item);
            core.Actions().SetTargetingMode(1);
        }
        std::printf("item %d mode %d\n", item && active && core.IsLocalUnit(active) ? 1 : 0,
                    core.Actions().GetTargetingMode());
        return "";
    }
    if (verb == "defend" && n == 0)
    {
        if (!active || !core.IsLocalUnit(active))
            return "no local unit acts";
        core.Actions().UnitDefend(active);
        RunUntilLocalInput(session);
        return "";
    }
    if (verb == "pass" && n == 0)
    {
        const size_t records = TraceOf(core).GetRecords().size();
        const bool passed = core.Actions().GiveUpTurn();
        std::string hint = "-";
        const auto& all = TraceOf(core).GetRecords();
        // The last message wins, and only its last word is kept: arguments "a b c" give "c".
        // Without a space, rfind returns npos, adding 1 wraps to 0, and the whole text is kept.
        for (size_t i = records; i < all.size(); ++i)
            if (all[i].operation == "ShowBattleMessage")
                hint = all[i].args.substr(all[i].args.rfind(' ') + 1);
        std::printf("pass %d %s\n", passed ? 1 : 0, hint.c_str());
        // A refused pass prints its line but advances no frames.
        if (passed)
            RunUntilLocalInput(session);
        return "";
    }
    if (verb == "targets" && n == 2)
    {
        const MRVSKILL* skill = g_skillDatabase ? g_skillDatabase->FindSkill(w[1].c_str()) : nullptr;
        if (!skill && core.databases)
            skill = core.databases->Skills().FindSkill(w[1].c_str());
        if (!skill)
            return "unknown skill '" + w[1] + "'";
        MRVUNIT* target = nullptr;
        int32_t hex = -1;
        // The word is tried as a hex first, so a unit id that is also a number within the grid is
        // taken as a hex.
        if (!ParseHexWord(core, w[2], hex))
        {
            // Sets hex back to -1 whatever the failed parse left there, so that the call below
            // gets either a unit or a hex, never both.
            hex = -1;
            target = MRVUNIT::FindByUnitId(w[2].c_str());
            if (!target)
                return "bad unit or hex '" + w[2] + "'";
        }
        CDynamicArray<SkillTargetEntry> entries;
        const int32_t code =
            core.Actions().BuildSkillTargets(skill, active, active ? active->hex : -1, target, hex, entries);
        std::printf("targets code %d\n", code);
        for (const SkillTargetEntry& entry : entries)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(entry.unit);
            const char* effect = entry.effect ? entry.effect->name.GetText() : "-";
            if (unit)
                std::printf("target %s %s\n", ActionUnitName(unit), effect);
            else
                std::printf("target %d %s\n", entry.hex, effect);
        }
        return "";
    }
    if (verb == "canuse" && n == 2)
    {
        const MRVSKILL* skill = g_skillDatabase ? g_skillDatabase->FindSkill(w[1].c_str()) : nullptr;
        MRVUNIT* target = MRVUNIT::FindByUnitId(w[2].c_str());
        if (!skill || !target)
            return "unknown skill or unit";
        // CanUseSkillOn takes only the target and finds the skill in chosenSkill, so the skill is
        // swapped in for the call and the player's own choice put back. The question thus leaves
        // the selection as it was.
        const MRVSKILL* kept = core.chosenSkill;
        core.chosenSkill = skill;
        const bool can = core.Actions().CanUseSkillOn(target);
        core.chosenSkill = kept;
        std::printf("canuse %d\n", can ? 1 : 0);
        return "";
    }
    if (verb == "cover" && n == 0)
    {
        std::string ids;
        for (const ZPUID& id : core.Battle().coverCandidates)
            ids += std::string(ids.empty() ? "" : ",") + ActionUnitName(MRVUNIT::FromId(id));
        // The same bit that coveranswer tests; coverUnit is printed only while it is set.
        const bool asked = (core.coreFlags & 0x20u) != 0;
        std::printf("cover candidates %s asked %s\n", ids.empty() ? "-" : ids.c_str(),
                    asked ? ActionUnitName(MRVUNIT::FromId(core.coverUnit)) : "-");
        return "";
    }
    if (verb == "coveranswer" && n == 1 && (w[1] == "0" || w[1] == "1"))
    {
        if (!(core.coreFlags & 0x20u))
            return "no cover choice asked";
        core.Battle().FinishCover(w[1] == "1");
        RunUntilLocalInput(session);
        return "";
    }
    if (verb == "await" && n == 0)
    {
        RunUntilLocalInput(session);
        return "";
    }
    if (verb == "aunits" && n == 0)
    {
        for (const ZPUID& id : core.arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                std::printf("aunit %s side %s hex %d hp %d state %d mp %d\n", ActionUnitName(unit), unit->side.GetText(),
                            unit->hex, unit->hp, unit->GetState(), unit->GetRemainingMovePoints());
        return "";
    }
    if (verb == "ascenes" && n == 0)
    {
        for (const ZPUID& id : core.arenaScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
            {
                // A unit without a current scene is looked up by its model instead.
                const ZPUID sceneId = unit->GetCurrentSceneId().IsNull() ? unit->model : unit->GetCurrentSceneId();
                std::printf("ascene %s group %s meshes %d\n", ActionUnitName(unit), TopGroupName(sceneId).c_str(),
                            CountMeshes(sceneId));
            }
        return "";
    }
    // Reached by a known verb whose branch didn't match, through the count or through a word it
    // doesn't accept, such as "coveranswer 2".
    return "wrong argument count for '" + verb + "'";
}
