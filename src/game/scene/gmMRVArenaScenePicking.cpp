// Choosing a unit among the placed ones by a mask of conditions, counting a
// unit's living summons, the world map's right click and the unit list a
// battle starts with.

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_town.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_input.h"
#include "kernel/zp_globals.h"
#include "sound/zp_sound_service.h"

#include <Headers/igui.h>
#include <cstring>

namespace {

// The chooser's estimate against the unit; -1 when it fails or is blocked.
int32_t EstimateDamage(MRVUNIT& unit, MRVUNIT& chooser)
{
    MRVDAMAGERESULT result;
    if (!unit.CalcDamage(-1, result, &chooser, false, nullptr, false) || result.immune)
        return -1;
    return result.damage;
}

// Each mask bit adds one condition and an unset bit tests nothing, so a mask of 0 passes every
// unit. With 0x2 and 0x4 both set no unit can pass. The chooser is not excluded and counts as its
// own side.
bool PassesPickMask(const GMMRV_ARENA_SCENE& scene, MRVUNIT& unit, MRVUNIT& chooser, uint32_t mask)
{
    const bool sameSide = strcmp(unit.side.GetText(), chooser.side.GetText()) == 0;
    if (((mask & 0x2) && !sameSide) || ((mask & 0x4) && sameSide))
        return false;
    if ((mask & 0x80) && !unit.IsHealer())
        return false;
    // A failed or blocked estimate is -1, so this test drops it together with a hit that would do
    // 0.
    if ((mask & 0x1000) && EstimateDamage(unit, chooser) <= 0)
        return false;
    // Without a hexmap the range condition is skipped and the unit passes.
    if (mask & 0x2000)
        if (const ZPHexmap* map = scene.GetHexmap())
        {
            chooser.UpdateStats();
            const int32_t range = chooser.stats.GetAtckRange();
            HexGrid grid;
            grid.Init({map->width, map->height, map->hexSize});
            // The sign tests must come before the casts: a hex of -1 would turn into a huge
            // unsigned cell number.
            if (chooser.hex < 0 || unit.hex < 0 || range < 0 ||
                !grid.IsCellWithinRadius(uint32_t(chooser.hex), uint32_t(unit.hex), uint32_t(range)))
                return false;
        }
    return true;
}

// Whether the candidate is strictly better than the choice by the rule.
bool IsBetterPick(MRVUNIT& candidate, MRVUNIT& choice, MRVUNIT& chooser, uint32_t rule)
{
    switch (rule)
    {
    case 0x8:
    case 0x10:
        // A percentage needs a positive maximum on both sides; otherwise the present choice stays.
        if (candidate.GetMaxHp() <= 0 || choice.GetMaxHp() <= 0)
            return false;
        return rule == 0x8 ? candidate.GetHpPercent() < choice.GetHpPercent()
                           : candidate.GetHpPercent() > choice.GetHpPercent();
    // Both units' stats are updated before they are compared, here and in the range rule below.
    case 0x20:
        candidate.UpdateStats();
        choice.UpdateStats();
        return candidate.stats.GetDmg() > choice.stats.GetDmg();
    case 0x40:
        candidate.UpdateStats();
        choice.UpdateStats();
        return candidate.stats.GetAtckRange() > choice.stats.GetAtckRange();
    // A failed estimate of -1 ranks below a valid one of 0, so a unit that can be calculated wins
    // over one that cannot.
    case 0x200: return EstimateDamage(candidate, chooser) > EstimateDamage(choice, chooser);
    default: return false;
    }
}

// A unit that enters the battle's scene shows itself again from nothing.
constexpr float kArenaFadeInSeconds = 1.0f;

// Needs the unit's scene to be loaded first, as SetUnits does. The transparency is set before
// FadeTo so that the fade starts from there.
void RestartFadeIn(MRVUNIT& unit)
{
    unit.fadeMode = 0;
    unit.SetTransparency(1.0f);
    unit.FadeTo(false, 0, kArenaFadeInSeconds, false);
}

} // namespace

// Filters the placed units by the mask, then keeps the best one by at most one ranking rule. Only
// a strictly better unit replaces the choice, so ties go to the earlier candidate. Returns null
// without a chooser or when no unit passes.
MRVUNIT* GMMRV_ARENA_SCENE::PickUnit(MRVUNIT* chooser, uint32_t mask) const
{
    if (!chooser)
        return nullptr;
    CDynamicArray<MRVUNIT*> candidates, summoners;
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !unit->IsAliveAndActive() || !PassesPickMask(*this, *unit, *chooser, mask))
            continue;
        // With 0x800, units that have living summons are set aside and appended after the others.
        // This changes the order only: with A summoning and B not, the list is B, A, and A still
        // wins under 0x20 if its damage is 12 against 10.
        if ((mask & 0x800) && CountSideUnitsTargeting(unit) > 0)
            summoners.Add(unit);
        else
            candidates.Add(unit);
    }
    for (MRVUNIT* unit : summoners)
        candidates.Add(unit);
    if (candidates.IsEmpty())
        return nullptr;
    uint32_t rule = 0;
    // One rule bit selects that rule; a second one turns it into ~0, which stands for no usable
    // rule. For example 0x8 with 0x20 gives ~0, and the first candidate is returned as if no rule
    // had been set.
    for (uint32_t bit : {0x8u, 0x10u, 0x20u, 0x40u, 0x200u})
        if (mask & bit)
            rule = rule == 0 ? bit : ~0u;
    MRVUNIT* choice = candidates[0];
    if (rule != 0 && rule != ~0u)
        for (uint32_t i = 1; i < candidates.GetCount(); ++i)
            if (IsBetterPick(*candidates[i], *choice, *chooser, rule))
                choice = candidates[i];
    return choice;
}

// Counts the living summons whose summoner is this unit and whose side text equals its own;
// targets play no part. PickUnit uses it for bit 0x800.
uint32_t GMMRV_ARENA_SCENE::CountSideUnitsTargeting(const MRVUNIT* unit) const
{
    if (!unit)
        return 0;
    uint32_t count = 0;
    for (const ZPUID& otherId : Units)
    {
        const MRVUNIT* other = MRVUNIT::FromId(otherId);
        if (!other || !other->IsAliveAndActive() || (other->desc && other->desc->wall) || !other->summon || other == unit)
            continue;
        if (strcmp(other->side.GetText(), unit->side.GetText()) == 0 && other->summoner == unit->id)
            ++count;
    }
    return count;
}

void GMMRV_ARENA_SCENE::HandleRightClick()
{
    SceneGame* game = GetSceneGame();
    if (!game || !g_input)
        return;
    InputActionState action;
    const int32_t state =
        RightClickAction >= 0 && g_input->GetActionState(RightClickAction, action) ? action.state : 0;
    ZPUID window;
    const bool overGui = g_gui && g_gui->GetWindowUnderCursor(&window) && !window.IsNull();
    if (!game->IsMouseOverInterface() && !overGui && state == INPUT_STATE_PRESSED)
    {
        MRVHEXINFO info;
        if (!GetHexInfoAtCursor(false, info))
            return;
        // The unit is looked up before the map object, so on a hex that holds both the unit
        // answers the click.
        if (MRVUNIT::FromId(info.unitId))
        {
            // A unit on a hidden world map hex opens nothing, yet the click still ends here, so
            // the object below is not shown either.
            if (!(game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP && IsHexHidden(info.hex)))
                OpenUnitInfo(info.unitId);
            return;
        }
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(info.objectId))
        {
            RightClickMapObject(*game, *object);
            return;
        }
    }
    // This stands outside the interface test above, so a release over a window still clears the
    // info that a press on the map had shown.
    if (state == INPUT_STATE_RELEASED)
        game->SetRightClickInfoShown(false);
}

// Plays the object's sound, then either opens a unit's info for a locked town or shows the
// tooltip.
void GMMRV_ARENA_SCENE::RightClickMapObject(SceneGame& game, GMMRVActionClass& object)
{
    if (object.profile && !object.profile->sound_interract.IsEmpty() && g_soundService)
        g_soundService->PlayAlias(object.profile->sound_interract.GetText(), 1.0f, true);
    if (object.GetKind() == MRV_ACTION_KIND_TOWN)
    {
        const auto* town = dynamic_cast<const MRVTOWN*>(&object);
        if (town && town->locked)
        {
            // The leader comes first, then the first garrison unit. If neither id resolves to a
            // unit, the town falls through to the tooltip like other objects.
            if (MRVUNIT::FromId(town->leader))
                return (void)OpenUnitInfo(town->leader);
            if (!town->garrison.IsEmpty() && MRVUNIT::FromId(town->garrison[0]))
                return (void)OpenUnitInfo(town->garrison[0]);
        }
    }
    // No other kind answers a right click itself: each shows its tooltip
    // (the tooltip leaves out what an object keeps hidden).
    game.ShowInterface("MapObjectInfo", false);
    game.Tell(MapObjectInfoShow{&object});
    game.SetRightClickInfoShown(true);
}

// Replaces the arena's list with the resolvable units of ids, in the same order. The list passed
// in must not be Units itself, since that is emptied before ids is read.
void GMMRV_ARENA_SCENE::SetUnits(const CDynamicArray<ZPUID>& ids, bool skipDead)
{
    Units.RemoveAll();
    for (const ZPUID& unitId : ids)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
            continue;
        // The flag keeps the old scene from being released twice. This comes before the dead are
        // skipped, so a dead unit left out of the list has its scene released too.
        if (!unit->sceneReleased)
        {
            unit->ReleaseScene();
            unit->sceneReleased = true;
        }
        if (skipDead && unit->hp <= 0)
            continue;
        Units.Add(unit->id);
        unit->SetMap(GetGraph());
        // Only a unit whose description says "none" for its ship, in any letter case, misses this
        // call; an empty entry or no description gets it.
        if (!unit->desc || unit->desc->ship.IsEmpty() || !unit->desc->ship.EqualNoCase("none"))
            unit->SetShip(false);
        // With skipDead off a dead unit stays listed and goes through the steps below, but no
        // scene is loaded or faded in for it.
        if (unit->hp > 0)
        {
            unit->LoadScene(SceneGroupId, false, false);
            RestartFadeIn(*unit);
        }
        unit->PlayAnimation("Idle", 1, 1.0f);
        unit->SetArenaMode(1);
        unit->ResetStates(true);
        // The turn queue passes over units with this flag, so it has to be cleared for the unit to
        // get turns.
        unit->outOfBattle = false;
    }
}
