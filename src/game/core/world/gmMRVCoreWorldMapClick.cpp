// The local player's clicks on the world map: a first click on a hex shows
// the way there, a second click on the same hex gives the order.

#include "game/core/world/gmMRVCoreWorldMap.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexgrid.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_translate.h"

#include <strings.h>

namespace {

constexpr uint32_t kRefusalColour = 0xffff0000u;

// Gives 0 both without an input object and for an action the input does not know, so callers that
// compare with 2 or 4 simply see no click.
int32_t ReadActionState(int32_t action)
{
    InputActionState state{};
    if (!g_input || !g_input->GetActionState(action, state))
        return 0;
    return state.state;
}

// The ordered flag lets a unit through even with 0 points left; without the flag it needs more
// than 0.
bool CanSpendMove(MRVUNIT& unit)
{
    return (unit.GetStateFlags() & MRV_STATE_ORDERED) != 0 || unit.GetRemainingMovePoints() > 0;
}

} // namespace

// A length of 0, the unit's own hex, counts as reachable; only the -1 of GetWalkPathLength means
// no way.
bool CoreWorldMap::CanReachHex(int32_t from, int32_t to) const
{
    return GetWalkPathLength(from, to) >= 0;
}

// Gives -1 without a graph, for a hex outside the grid or when no path exists, 0 when both hexes
// are the same, and otherwise the number of entries in the path found. Callers must test for -1
// before comparing the length with an upper limit.
int32_t CoreWorldMap::GetWalkPathLength(int32_t from, int32_t to) const
{
    const HexGraph* graph = core.worldScene.graph ? core.worldScene.graph : core.worldScene.GetGraph();
    if (!graph || from < 0 || to < 0 || uint32_t(from) >= graph->grid.cellCount ||
        uint32_t(to) >= graph->grid.cellCount)
        return -1;
    if (from == to)
        return 0;
    HexBitSet blocked;
    blocked.Resize(graph->grid.cellCount);
    // A cell is closed if either the graph's node or the scene's own cell flags say so. The loop
    // stops at the smaller of the two counts, because the bit set is sized by the grid while
    // GetNode reads the node list.
    for (uint32_t cell = 0; cell < graph->grid.cellCount && cell < graph->GetNodes().GetCount(); ++cell)
        if ((graph->GetNode(cell).flags & HEXNODE_IMPASSABLE) != 0 ||
            (core.worldScene.GetCellFlags(int32_t(cell)) & HEXNODE_IMPASSABLE) != 0)
            blocked.Set(cell);
    // The unit's own hex and the clicked one take part in the search.
    blocked.Clear(uint32_t(from));
    blocked.Clear(uint32_t(to));
    CDynamicArray<uint32_t> path;
    if (!graph->grid.FindAreaPath(uint32_t(from), uint32_t(to), graph->grid.cellCount, blocked, path))
        return -1;
    return int32_t(path.GetCount());
}

// An object with one entrance answers with that hex unchecked. One with several entrances gets the
// first of its covered hexes met in the cells collected from the unit's hex, or -1 when none is
// connected; the caller's CanReachHex then turns the -1 into a refusal.
int32_t CoreWorldMap::FindObjectApproachHex(const GMMRVActionClass& object, int32_t unitHex) const
{
    if (!object.multiEntrance)
        return object.entranceHex;
    const HexGraph* graph = core.worldScene.graph ? core.worldScene.graph : core.worldScene.GetGraph();
    if (!graph || unitHex < 0 || uint32_t(unitHex) >= graph->grid.cellCount)
        return -1;
    // The covered hex nearest to the unit.
    constexpr uint32_t kMostHexes = 100000;
    CDynamicArray<HexCellStep> reached;
    graph->grid.CollectConnectedCells(reached, nullptr, uint32_t(unitHex), kMostHexes);
    // The reached cells must stay the outer loop: with the loops swapped, the result would follow
    // the order of coveredHexes instead of the distance from the unit.
    for (uint32_t i = 0; i < reached.GetCount() && i < kMostHexes; ++i)
        for (int32_t covered : object.coveredHexes)
            if (covered >= 0 && uint32_t(covered) == reached[i].cell)
                return covered;
    return -1;
}

// True means the click is used up, by an order or by a refusal; false leaves it to the caller to
// show the way. Next to the object one click is enough, from further off the hex must already be
// the last one clicked.
bool CoreWorldMap::TryEnterMapObject(int32_t targetHex, const MRVHEXINFO& info)
{
    MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit());
    GMMRVActionClass* object = GMMRVActionClass::FromId(info.objectId);
    if (!unit || !object)
        return false;
    const MRVUNIT* leader = nullptr;
    if (object->GetKind() == MRV_ACTION_KIND_TOWN)
        leader = static_cast<MRVTOWN*>(object)->GetLeader();
    const HexGraph* graph = core.worldScene.graph ? core.worldScene.graph : core.worldScene.GetGraph();
    // Measured to the object's own hex, not to the approach hex in targetHex. Without a graph only
    // standing on the same hex counts. The tests for negative hexes come first because -1 cast to
    // uint32_t would be a huge cell index.
    const bool beside = unit->hex >= 0 && object->hex >= 0 &&
                        (unit->hex == object->hex ||
                         (graph && graph->grid.AreCellsNeighbours(uint32_t(unit->hex), uint32_t(object->hex))));
    // lastClickedHex still holds the previous click here, since HandleWorldMapClick updates it
    // only after this call.
    if (!beside && unit->lastClickedHex != info.hex)
        return false;
    // From afar, a town led by the unit's own side is refused. The result is still true, so that
    // the caller does not go on to show a way or refuse a second time.
    if (!beside && leader && leader->side.EqualNoCase(unit->side.GetText()))
    {
        RefuseWorldMapOrder(*unit, "sid_cantmoveblocked");
        return true;
    }
    unit->interaction = object->GetId();
    unit->moveTargetHex = targetHex;
    unit->PushState(MRV_STATE_GO_TO_OBJECT, -1);
    if (!beside)
        mapCameraPendingFocus = false;
    return true;
}

bool CoreWorldMap::IsMouseOverGui() const
{
    // A screen's own test, or any window of the GUI (the minimap's panel is
    // a window of its own beside the HUD's bottom panel).
    return core.IsMouseOverInterface() || (g_gui && g_gui->GetWindowUnderCursorByIndex() != 0);
}

// Only shows the text at the unit and plays its voice. States, target and last clicked hex stay as
// they are, so a caller that wants them dropped has to do it itself.
void CoreWorldMap::RefuseWorldMapOrder(MRVUNIT& unit, const char* textId)
{
    core.ShowBattleMessage("Linotype_32_border", kRefusalColour, unit.position, TranslateText(textId, textId));
    core.PlayUnitVoice(&unit, 13, 1.0f);
}

// A pending target is dealt with at once and ends the targeting. Otherwise the hex under the
// cursor is judged on each call: the action casts on a valid target or shows why it does not fit,
// and the alternative action cancels.
void CoreWorldMap::ShowSpellTargetPrompt(const MRVSPELL* spell)
{
    UpdateMapCamera();
    // A target named when the cast began (a computer side's cast).
    if (!core.pendingTarget.IsNull())
    {
        if (MRVUNIT* target = MRVUNIT::FromId(core.pendingTarget))
        {
            // The camera goes to the target only when its hex is not hidden, so a cast in hidden
            // land does not pull the view there.
            if (!core.worldScene.IsHexHidden(target->hex))
                FocusOnUnit(target->id, false);
            if (!core.IsGodModeUnit(target))
                CastSpellOnMap(-1, spell, target);
        }
        // Reached even if the target no longer exists or is a god-mode unit, so that the same
        // pending cast is not tried again on the next call.
        core.mapTargetingMode = 0;
        core.chosenSkill = nullptr;
        core.chosenSpell = nullptr;
        core.pendingTarget = ZPUID();
        return;
    }
    // Returns before either action is read, so a click on a window neither casts nor cancels.
    if (IsMouseOverGui())
    {
        if (!core.cursorHeld)
            core.SetCursor(0);
        return;
    }
    if (!core.GetActivePlayside())
        return;
    MRVHEXINFO info;
    const bool haveHex = core.worldScene.GetHexInfoAtCursor(false, info) && info.hex >= 0;
    MRVUNIT* target = haveHex ? MRVUNIT::FromId(info.unitId) : nullptr;
    bool valid = false;
    const char* prompt = nullptr;
    if (spell)
    {
        // For targets 1 and 2 the prompt is the verdict: an empty text means the unit fits, any
        // other text is the reason shown on a click, and null refuses silently. Target 3 takes any
        // hex; other values are never valid.
        if (spell->target == 1 || spell->target == 2)
        {
            prompt = core.World().SpellTargetPrompt(spell->target, target);
            valid = prompt && !*prompt;
        }
        else if (spell->target == 3)
            valid = haveHex;
    }
    bool ended = false;
    if (spell && ReadActionState(core.Screens().GetKeyActions().action) == 2)
    {
        if (valid)
        {
            CastSpellOnMap(haveHex ? info.hex : -1, spell, target);
            core.ResetTargeting();
            ended = true;
        }
        else if (prompt && *prompt)
            core.ShowStatusLine(TranslateText(prompt, prompt));
    }
    if (!ended && ReadActionState(core.Screens().GetKeyActions().altAction) == 2)
    {
        core.ResetTargeting();
        ended = true;
    }
    // Cursor 2 marks a valid target and 1 an unfit one; after a cast or a cancel it is 0 even if
    // the hex under it would still be valid.
    if (!core.cursorHeld)
        core.SetCursor(ended ? 0 : valid ? 2 : 1);
}

// True only when the alternative action ended the targeting. A click that cancels because another
// target was pending also resets everything but returns false.
bool CoreWorldMap::UpdateSkillTargeting(const MRVSKILL* skill)
{
    UpdateMapCamera();
    MRVUNIT* acting = core.GetActiveUnit();
    if (!acting)
        return false;
    MRVHEXINFO info;
    // Works from the stored cursorHex, so ReadWorldMapCursorHex, or whoever sets the hex by hand,
    // has to come first.
    if (core.cursorHex < 0 || !core.worldScene.GetHexInfo(core.cursorHex, false, info))
    {
        if (!core.cursorHeld)
            core.SetCursor(0);
        return false;
    }
    MRVUNIT* target = MRVUNIT::FromId(info.unitId);
    const bool overGui = IsMouseOverGui();
    if (!core.cursorHeld && skill)
    {
        // A skill aims at a unit of the side it is meant for; a unit that
        // already carries the skill to its target keeps the plain cursor.
        const bool ally = target && target->side.EqualNoCase(acting->side.GetText());
        // Compares two yes/no answers. For a friendly skill an ally gives true == true and fits,
        // an enemy false == true and does not; for a skill that is neither friendly nor self, an
        // enemy gives false == false and fits.
        const bool fits = target && (skill->cast_target == MRV_SKILL_TARGET_ANY ||
                                     ally == (skill->cast_target == MRV_SKILL_TARGET_FRIENDLY ||
                                              skill->cast_target == MRV_SKILL_TARGET_SELF));
        core.SetCursor(fits ? 2 : acting->pendingSpell.IsEmpty() ? 1 : 0);
    }
    bool cancel = false;
    if (ReadActionState(core.Screens().GetKeyActions().action) == 2 && !overGui && target && skill)
    {
        core.Sound().PlayGEISSound(16, 1.0f);
        // With a skill already pending for another unit, the click drops that order instead of
        // moving it to the new target. With nothing pending, or the same target again, the skill
        // is set.
        if (!acting->pendingSpell.IsEmpty() && !(acting->pendingSpellTarget == target->id))
            cancel = true;
        else
        {
            acting->SetPendingSpell(skill->id.GetText(), target->id);
            return false;
        }
    }
    // Read without the overGui test, so targeting can be cancelled over a window too.
    const bool alt = ReadActionState(core.Screens().GetKeyActions().altAction) == 2;
    if (!alt && !cancel)
        return false;
    core.ResetTargeting();
    if (!core.cursorHeld)
        core.SetCursor(0);
    acting->ClearPendingSpell();
    return alt;
}

// A state of 0 asks this method to read the action itself; only 2, a single click, and 4, a double
// click, go on. The order of the cases matters, as each relies on the earlier ones having
// returned. A click counts as the second when lastClickedHex already names the same hex.
void CoreWorldMap::HandleWorldMapClick(MRVUNIT& unit, int32_t state)
{
    if (!core.Net_IsLocalTurnOrOffline() || !core.IsWorldMapInputFree() || core.focusFlag ||
        !unit.HasHitPointsOrAliveMembers())
        return;
    if (state == 0)
        state = ReadActionState(core.Screens().GetKeyActions().action);
    if (state != 2 && state != 4)
        return;
    const bool overGui = IsMouseOverGui();
    const int32_t hex = core.cursorHex;
    MRVHEXINFO info;
    const bool haveHex = hex >= 0 && core.worldScene.GetHexInfo(hex, false, info);

    // 1: a land guardian only hands the selection on.
    if (unit.desc && unit.desc->landguardian)
    {
        if (state == 2 && !overGui && haveHex)
            if (MRVUNIT* other = MRVUNIT::FromId(info.unitId))
                if (other->side.EqualNoCase(core.GetActiveSideName()))
                    core.worldScene.SetActiveUnit(other->id);
        return;
    }
    // A blocked hex that holds a unit or an object is not empty, otherwise objects on impassable
    // ground could not be clicked.
    const bool empty = !haveHex || (info.blocked && info.unitId.IsNull() && info.objectId.IsNull());
    // 2: a double click gives no order.
    if (state == 4)
    {
        if (empty)
        {
            if (!overGui)
                RefuseWorldMapOrder(unit, "sid_cantmoveblocked");
            return;
        }
        // Only the voice answers: event 4 for a hex without a unit, 5 for one with a unit. States
        // and lastClickedHex stay untouched.
        core.PlayUnitVoice(&unit, info.unitId.IsNull() ? 4 : 5, 1.0f);
        return;
    }
    // 3: a single click.
    if (overGui)
        return;
    // Must come before ResetStates below: a click during a walk, wherever it lands, only pushes
    // the step-aside state and is not remembered as a first click.
    if (unit.GetState() == MRV_STATE_WALK)
    {
        unit.PushState(MRV_STATE_STEP_ASIDE, -1);
        return;
    }
    if (empty)
    {
        // Even a refused click drops what the unit was about to do.
        unit.ResetStates(true);
        RefuseWorldMapOrder(unit, "sid_cantmoveblocked");
        return;
    }
    unit.ResetStates(true);
    int32_t targetHex = hex;
    GMMRVActionClass* object = GMMRVActionClass::FromId(info.objectId);
    // An object without an entrance hex is not entered through TryEnterMapObject; it falls through
    // to the ground case at the end, with the clicked hex itself as target.
    const bool entered = object && object->entranceHex >= 0;
    if (entered)
        targetHex = FindObjectApproachHex(*object, unit.hex);
    // Tested before lastClickedHex is written, so an unreachable hex never counts as a first
    // click.
    if (!CanReachHex(unit.hex, targetHex))
    {
        RefuseWorldMapOrder(unit, "sid_cantmoveblocked");
        return;
    }
    core.Sound().PlayGEISSound(16, 1.0f);
    if (entered)
    {
        // The order of these two lines makes the second click work. With 12 remembered, a click on
        // an object at hex 40 that is not beside the unit compares 12 with 40 and only shows the
        // way; then 40 is stored, and the next click matches and gives the order.
        const bool consumed = TryEnterMapObject(targetHex, info);
        unit.lastClickedHex = hex;
        if (consumed || (core.mapTargetingMode == 2 && info.unitId.IsNull()))
            return;
        const bool town = object->GetKind() == MRV_ACTION_KIND_TOWN;
        const MRVUNIT* leader = town ? static_cast<MRVTOWN*>(object)->GetLeader() : nullptr;
        // Only a first click from afar gets here; TryEnterMapObject has already answered a second
        // click or a unit beside the town.
        if (leader && leader->side.EqualNoCase(unit.side.GetText()))
        {
            RefuseWorldMapOrder(unit, "sid_cantmoveblocked");
            return;
        }
        // The first click shows the way to the object.
        unit.moveTargetHex = targetHex;
        unit.target = ZPUID();
        unit.targetFlags[0] = unit.targetFlags[1] = false;
        unit.PushState(town ? MRV_STATE_PATH_TO_TARGET : MRV_STATE_PATH_TO_TARGET_1, -1);
        return;
    }
    // Has to be worked out before the next line overwrites the remembered hex, or every click
    // would count as the second.
    const bool second = unit.lastClickedHex == hex;
    unit.lastClickedHex = hex;
    MRVUNIT* other = MRVUNIT::FromId(info.unitId);
    if (other && other != &unit)
    {
        if (core.mapTargetingMode == 2)
        {
            // A target close by is enchanted at once.
            const int32_t steps = GetWalkPathLength(unit.hex, other->hex);
            // The lower bound keeps out -1, no path, which would otherwise pass as close. A target
            // 2 steps away is cast on at the first click; at 3 steps the first click shows the way
            // and the second starts the walk.
            if (core.chosenSkill && steps >= 0 && steps <= 2)
            {
                CastSpellOnUnit(other, core.chosenSkill);
                unit.target = ZPUID();
            }
            else if (second)
            {
                unit.moveTargetHex = other->hex;
                unit.SetTarget(other, false, false);
                // The skill is cast when the walk ends beside the target.
                unit.SetPendingSpell(core.chosenSkill ? core.chosenSkill->id.GetText() : nullptr, other->id);
                unit.PushState(MRV_STATE_WALK, -1);
                // Comes after SetPendingSpell, which still reads chosenSkill.
                core.ResetTargeting();
            }
            else
            {
                unit.moveTargetHex = other->hex;
                unit.PushState(MRV_STATE_PATH_TO_TARGET_2, -1);
            }
            return;
        }
        if (other->side.EqualNoCase(unit.side.GetText()))
        {
            core.worldScene.SetActiveUnit(other->id);
            return;
        }
        // Move points are checked only for the order, so a unit with none left can still be shown
        // the way by a first click.
        if (second)
        {
            if (!CanSpendMove(unit))
            {
                RefuseWorldMapOrder(unit, "NoMovepoints");
                return;
            }
            unit.SetTarget(other, false, false);
            // A unit with neither a dialog nor the story mark is met with the interact state;
            // either of the two makes it an approach.
            unit.PushState(other->dialog.IsEmpty() && !other->story ? MRV_STATE_INTERACT : MRV_STATE_APPROACH_UNIT,
                           -1);
            return;
        }
        unit.moveTargetHex = other->hex;
        unit.SetTarget(other, false, false);
        unit.PushState(!other->dialog.IsEmpty() ? MRV_STATE_PATH_TO_TARGET_1 : MRV_STATE_PATH_TO_TARGET, -1);
        return;
    }
    // A blocked hex without an object gets this far only if it holds the unit itself or an id that
    // no longer resolves.
    if (info.blocked && !object)
        return;
    if (second)
    {
        if (!CanSpendMove(unit))
        {
            RefuseWorldMapOrder(unit, "NoMovepoints");
            return;
        }
        unit.moveTargetHex = targetHex;
        unit.target = ZPUID();
        unit.targetFlags[0] = unit.targetFlags[1] = false;
        // Objects with an entrance have returned above, so this one has none.
        if (object)
        {
            unit.interaction = object->GetId();
            unit.PushState(MRV_STATE_GO_TO_OBJECT, -1);
        }
        else
        {
            unit.PushState(MRV_STATE_BUILD_PATH, -1);
            core.PlayUnitVoice(&unit, 4, 1.0f);
        }
        return;
    }
    unit.moveTargetHex = targetHex;
    unit.PushState(MRV_STATE_PATH_TO_TARGET, -1);
}

// While the hex is set by hand the mouse must not overwrite it.
void CoreWorldMap::ReadWorldMapCursorHex()
{
    if (!cursorHexByHand)
        core.cursorHex = core.worldScene.GetHexUnderCursor();
}

// The first match decides, in the order window, no hex, unit, object, ground. Several branches
// return without setting anything, and the cursor then stays as it was.
void CoreWorldMap::UpdateWorldMapCursor()
{
    if (!core.Screens().IsCameraControlAllowed() || core.focusFlag)
        return;
    const bool selection = MRVUNIT::FromId(core.worldScene.GetActiveUnit()) != nullptr;
    if (IsMouseOverGui())
    {
        if (!core.cursorHeld)
            core.SetCursor(0);
        return;
    }
    MRVHEXINFO info;
    if (core.cursorHex < 0 || !core.worldScene.GetHexInfo(core.cursorHex, false, info))
    {
        core.SetCursor(6);
        return;
    }
    const MRV_PLAYSIDE* acting = core.GetActivePlayside();
    const char* actingName = core.GetActiveSideName();
    if (!info.unitId.IsNull())
    {
        const MRVUNIT* unit = MRVUNIT::FromId(info.unitId);
        if (!unit)
            return;
        // Tested before dialog and side, so that the cursor does not give away a unit on a hidden
        // hex.
        if (core.gameMode == MRV_GAME_MODE_WORLD_MAP && core.worldScene.IsHexHidden(core.cursorHex) && selection)
            core.SetCursor(0);
        else if (!unit->dialog.IsEmpty() && selection)
            core.SetCursor(3);
        else if (unit->side.EqualNoCase(actingName))
            core.SetCursor(0);
        else if (acting)
            core.SetCursor(selection ? 5 : 6);
        return;
    }
    if (GMMRVActionClass* object = GMMRVActionClass::FromId(info.objectId))
    {
        if (object->HidesInfo())
            return;
        const bool open = object->IsUsable(actingName);
        // Dungeons and towns need both a usable object and a selected unit for cursor 5: a usable
        // town with nobody selected still shows 8. The first group depends on usability alone.
        switch (object->GetKind())
        {
        case MRV_ACTION_KIND_OBJECT:
        case MRV_ACTION_KIND_SHOP:
        case MRV_ACTION_KIND_MERCENARY:
        case MRV_ACTION_KIND_UNITUPGRADE: core.SetCursor(open ? 21 : 22); break;
        case MRV_ACTION_KIND_DUNGEON: core.SetCursor(open && selection ? 5 : 22); break;
        case MRV_ACTION_KIND_TOWN: core.SetCursor(open && selection ? 5 : 8); break;
        default: core.SetCursor(4); break;
        }
        return;
    }
    core.SetCursor(info.blocked ? 6 : 0);
}
