// The world-map step: the selected unit's arrival, the contact with the
// units whose zone of control it entered, the attack and interaction steps
// of the local player's and the computer's units, and the scene's selection
// as the step follows it.

#include "game/core/world/gmMRVCoreWorldMap.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

// The units other than the unit whose zone of control covers its hex, in the
// scene's order.
void CollectControllingUnits(const GMMRV_ARENA_SCENE& scene, const MRVUNIT& unit, CDynamicArray<MRVUNIT*>& out)
{
    out.RemoveAll();
    const HexGraph* graph = scene.graph ? scene.graph : scene.GetGraph();
    if (!graph || unit.hex < 0 || uint32_t(unit.hex) >= graph->grid.cellCount)
        return;
    CDynamicArray<uint32_t> cells;
    for (const ZPUID& id : scene.Units)
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || other == &unit || other->removed || other->hidden || other->hex < 0 ||
            uint32_t(other->hex) >= graph->grid.cellCount)
            continue;
        const int32_t radius = other->desc ? other->desc->control : 0;
        if (radius < 0)
            continue;
        cells.RemoveAll();
        graph->grid.CollectCellsInRadius(uint32_t(radius), uint32_t(other->hex), cells);
        for (uint32_t cell : cells)
            if (cell == uint32_t(unit.hex))
            {
                out.Add(other);
                break;
            }
    }
}

// The outline of the acting unit when the setting cannot be read.
constexpr uint32_t kWorldCurrentUnitColour = 0xFF00FF80u;

void StopForContact(MRVUNIT& unit)
{
    unit.ResetStates(true);
    unit.ClearPath();
    unit.PlayAnimation("Idle", 1, 1.0f);
}

} // namespace

bool CoreWorldMap::IsSelectionLost(const ZPUID& unit) const
{
    if (core.gameMode != MRV_GAME_MODE_WORLD_MAP)
        return true;
    if (!(core.worldScene.GetActiveUnit() == unit))
        return true;
    return MRVUNIT::FromId(unit) == nullptr;
}

bool CoreWorldMap::CheckZoneOfControlContact()
{
    MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit());
    if (!unit || !unit->HasHitPointsOrAliveMembers())
        return false;
    CDynamicArray<MRVUNIT*> listed;
    CollectControllingUnits(core.worldScene, *unit, listed);
    for (MRVUNIT* other : listed)
    {
        bool started = false;
        if (other->IsHostileTo(unit->side.GetText()))
        {
            const bool isTarget = unit->target == other->id;
            const bool flag1 = isTarget && unit->targetFlags[0];
            const bool flag2 = isTarget && unit->targetFlags[1];
            StopForContact(*unit);
            started = core.Battle().TryAttack(*other, *unit, flag1, flag2);
        }
        else if (other->HasHitPointsOrAliveMembers() && !other->dialog.IsEmpty() && core.IsCurrentPlaySideHuman())
        {
            StopForContact(*unit);
            if (core.focusFlag)
                core.SelectUnit(ZPUID(), false);
            core.Listener().OnUnitDialog(*other);
            core.Script().OpenDialog(other->dialog.GetText());
            started = true;
        }
        if (started)
            return true;
    }
    return false;
}

bool CoreWorldMap::ProcessUnitArrival()
{
    const ZPUID selected = core.worldScene.GetActiveUnit();
    MRVUNIT* unit = MRVUNIT::FromId(selected);
    if (!unit)
        return false;
    if (unit->hex == -1)
        unit->hex = unit->GetHexIndex();
    if (!unit->arrived)
        return false;
    unit->arrived = false;
    core.Listener().OnUnitArrived(*unit);
    MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(unit->side.GetText());
    if (side && core.IsComputerSide(side) && core.Net_IsLocalTurnOrOffline())
    {
        const int32_t row = core.difficulty >= 0 && core.difficulty < 3 ? core.difficulty : 0;
        const int32_t share = int32_t(int64_t(core.Turns().difficultyRules[row].expMult) * 30 / 100);
        unit->AddPendingExperience(share, true);
    }
    // The objects that act on a step (piles, heaps, zones) answer it; the
    // piles and heaps it took leave the map.
    core.worldScene.RemoveMapObjectsTouchedBy(unit->id);
    if (IsSelectionLost(selected))
        return true;
    return CheckZoneOfControlContact();
}

void CoreWorldMap::UnitInteract(MRVUNIT& unit)
{
    switch (unit.GetState())
    {
    case MRV_STATE_INTERACT:
    {
        MRVUNIT* target = MRVUNIT::FromId(unit.target);
        if (!target)
        {
            unit.PopState();
            return;
        }
        if (unit.IsNextTo(target))
        {
            const bool flag1 = unit.targetFlags[0];
            const bool flag2 = unit.targetFlags[1];
            unit.ResetStates(true);
            unit.ClearPath();
            core.Battle().TryAttack(*target, unit, flag1, flag2);
        }
        else
            unit.PushState(MRV_STATE_GO_TO_TARGET_UNIT, -1);
        return;
    }
    case MRV_STATE_ARRIVED_AT_TARGET: unit.PopState(); return;
    case MRV_STATE_ARRIVED_NEXT_TO_UNIT:
    {
        MRVUNIT* target = MRVUNIT::FromId(unit.target);
        if (!target || !target->HasHitPointsOrAliveMembers())
            return;
        if (target->dialog.IsEmpty())
        {
            if (!unit.story && !unit.side.EqualNoCase(target->side.GetText()))
            {
                unit.PopState();
                unit.PushState(MRV_STATE_INTERACT, -1);
                UnitInteract(unit);
            }
            return;
        }
        unit.ResetStates(true);
        unit.ClearPath();
        if (unit.summon)
        {
            if (core.IsCurrentPlaySideHuman())
                core.ShowBattleMessage(BattleMessageSettings::WorldmapBattleMessageFont.GetText(),
                                       uint32_t(BattleMessageSettings::ErrorBattleMessageColor), target->position,
                                       TranslateText("msg_SummonCantUnitInteract", "msg_SummonCantUnitInteract"));
            return;
        }
        unit.PlayAnimation("Idle", 1, 1.0f);
        core.ShowInterface("DialogInterface", false);
        core.Tell(DialogLoadScript{target->dialog.GetText()});
        return;
    }
    case MRV_STATE_ENTER_TOWN:
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(unit.interaction))
            UseMapObject(*object, unit);
        unit.PopStateIfTop(MRV_STATE_ENTER_TOWN, unit.actionStates.GetCount());
        return;
    default: return;
    }
}

void CoreWorldMap::UpdateComputerUnitAction(MRVUNIT& unit)
{
    switch (unit.GetState())
    {
    case MRV_STATE_INTERACT:
    {
        MRVUNIT* target = MRVUNIT::FromId(unit.target);
        if (target && target->HasHitPointsOrAliveMembers() && unit.IsNextTo(target))
        {
            core.Battle().TryAttack(*target, unit, false, false);
            return;
        }
        unit.PopState();
        return;
    }
    case MRV_STATE_ENTER_TOWN:
    {
        // The computer opponent names the object in targetObjectId; a unit
        // sent by other means keeps its interaction.
        const ZPUID objectId = unit.targetObjectId.IsNull() ? unit.interaction : unit.targetObjectId;
        unit.targetObjectId = ZPUID();
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(objectId))
            UseMapObject(*object, unit);
        unit.PopStateIfTop(MRV_STATE_ENTER_TOWN, unit.actionStates.GetCount());
        return;
    }
    default: return;
    }
}

void CoreWorldMap::UpdateRemoteTurn()
{
    if (core.gameMode != MRV_GAME_MODE_WORLD_MAP)
        return;
    UpdateMapCamera();
    // Another machine's side acts: no range of ours stays on the map.
    core.worldScene.ShowMoveRange();
    MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit());
    if (unit)
        FocusOnUnit(unit->id, false);
    if (unit && unit->arrived)
        unit->arrived = false;
}

void CoreWorldMap::UpdateWorldMap()
{
    if (core.gameMode != MRV_GAME_MODE_WORLD_MAP)
        return;
    // 1: the map objects show their state (a town its owner's shield) and
    // their ambient loops follow the camera.
    core.worldScene.RefreshMapObjectViews();
    core.worldScene.UpdateMapObjectAmbientSounds();
    // 2: a cast's effect still plays.
    if (IsSpellFxPlaying())
    {
        UpdateMapCamera();
        return;
    }
    if (!core.Net_IsLocalTurnOrOffline())
    {
        UpdateRemoteTurn();
        return;
    }
    MRV_PLAYSIDE* acting = core.GetActivePlayside();
    // 6: a scripted camera move plays out (the frame update moved the units).
    if (HasQueuedCameraMoves())
    {
        UpdateMapCamera();
        return;
    }
    // 8: the unit a human side acts with is outlined in this frame.
    ZPUID outlined;
    uint32_t colour = 0;
    if (ChooseSelectedUnitHighlight(outlined, colour))
        core.View().HighlightObject(outlined, colour);
    // 9: the targeting steps.
    if (core.mapTargetingMode == 1)
    {
        ShowSpellTargetPrompt(core.chosenSpell);
        return;
    }
    if (core.mapTargetingMode == 2)
    {
        ReadWorldMapCursorHex();
        if (UpdateSkillTargeting(core.chosenSkill))
            return;
    }
    // 10: the frame update stepped the units already.
    if (core.Screens().IsInterfaceOpen("DialogInterface"))
        return;
    // 11: the right button asks for the card of what lies under it.
    core.worldScene.HandleRightClick();
    UpdateMapCamera();
    // 12.
    ReadWorldMapCursorHex();
    if (core.mapTargetingMode == 0)
        UpdateWorldMapCursor();
    // The acting side's logic tree: its debug view and its step.
    core.StepSideLogic();
    // 13: the unit to act.
    ZPUID selected = core.worldScene.GetActiveUnit();
    if (!MRVUNIT::FromId(selected))
    {
        // The range of a unit that is gone goes with it.
        core.worldScene.ClearMoveRange();
        if (acting && core.IsComputerSide(acting))
        {
            ZPUID next;
            if (!core.worldScene.SelectNextUnmarkedUnit(acting->raceName.GetText(), core.turnNumber, next))
                return;
            core.worldScene.SetActiveUnit(next);
            selected = next;
        }
        else if (acting)
        {
            const ZPUID first = core.worldScene.FindFirstSideUnit(acting->raceName.GetText(), true);
            if (!MRVUNIT::FromId(first))
                return;
            core.worldScene.SetActiveUnit(first);
            selected = first;
        }
        else
            return;
    }
    // 14.
    if (IsSelectionLost(selected))
        return;
    FocusOnUnit(selected, false);
    if (ProcessUnitArrival())
        return;
    MRVUNIT* unit = MRVUNIT::FromId(selected);
    if (!unit)
        return;
    // 15.
    if (core.IsCurrentPlaySideHuman() && !core.autoGameMode)
    {
        // The player drives the unit: its way to the clicked hex is shown.
        unit->cameraFollow = true;
        unit->ShowPathArrows(true);
        HandleWorldMapClick(*unit, clickState);
        clickState = 0;
        if (MRVUNIT::FromId(selected))
            UnitInteract(*unit);
    }
    else
    {
        unit->cameraFollow = false;
        UpdateComputerUnitAction(*unit);
    }
    // 16.
    if (IsSelectionLost(selected) || ProcessUnitArrival())
        return;
    core.worldScene.ShowMoveRange();
}

bool CoreWorldMap::ChooseSelectedUnitHighlight(ZPUID& model, uint32_t& colour) const
{
    const MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit());
    if (!unit || !core.IsCurrentPlaySideHuman())
        return false;
    model = unit->GetCurrentSceneId();
    bool found = false;
    const int32_t setting = g_kernel ? g_kernel->GetIntVar("WorldCurrentUnitColor", &found) : 0;
    colour = found ? uint32_t(setting) : kWorldCurrentUnitColour;
    return !model.IsNull();
}

bool CoreWorldMap::UseMapObject(GMMRVActionClass& object, MRVUNIT& unit)
{
    const ZPUID objectId = object.GetId();
    if (object.Interact(&unit))
        return true;
    if (object.StartGuardBattle(&unit))
        return true;
    object.GiveItemsToUnit(&unit);
    if (!object.Use(&unit))
    {
        unit.ResetStates(true);
        return false;
    }
    GMMRVActionClass* still = GMMRVActionClass::FromId(objectId);
    if (still && still->IsRemovedAfterUse())
        core.worldScene.RemoveMapObject(objectId);
    return true;
}
