// The scene's unit list and side queries: placing a unit, units by unic name
// and by side, the towns of a side, the two battle sides and the battle's
// result, and the world map's next-unit key.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_town.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"

#include <cstring>
#include <strings.h>

namespace {

// Answers questions about a scene's units, towns and sides by walking the id lists Units and Towns
// and resolving each id with FromId at the moment of use. An id whose object is gone is therefore
// passed over instead of followed. PlaceUnitAtHex feeds Units, the queries read it, and
// FindSideTown works on the list that GetSideTowns builds. The battle queries compare a unit's
// side with PlayerBannerSide and EnemyBannerSide, so both names must be set before their answers
// mean anything. Side names are compared without regard to case except in SideHasUnits, which
// wants the exact spelling.
const char kSidesSource[] = "gmMRVArenaScene";

// Without regard to case; a null name matches only an empty one.
bool SameSideName(const CString& side, const char* name)
{
    return TextEqualNoCase(side.GetText(), name);
}

// Either sign is enough: the stored flag or the answer of IsInside. The queries below use this to
// leave out units that do not stand on the field themselves.
bool IsInsideSomething(const MRVUNIT& unit)
{
    return unit.insideFlag || unit.IsInside();
}

bool IsLandGuardian(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->landguardian;
}

// A leader with no hit points still has life while someone in its party is alive, so the test
// looks at the party when the unit's own hp is used up.
bool HasLife(const MRVUNIT& unit)
{
    return unit.hp > 0 || CountAliveUnits(unit.partyMembers) > 0;
}

} // namespace

// The order matters: the id is assigned before it goes into Units, and the map is set before the
// position is read, because the cell's place comes from unit.graph. A hex outside the graph is
// still stored in unit.hex, but the position stays at zero.
void GMMRV_ARENA_SCENE::PlaceUnitAtHex(MRVUNIT& unit, int32_t hex)
{
    unit.AssignUnitId(false);
    Units.Add(unit.id);
    HexGraph* own = GetGraph();
    unit.SetMap(own);
    for (float& p : unit.position)
        p = 0.0f;
    unit.hex = hex;
    if (unit.graph && hex >= 0 && uint32_t(hex) < unit.graph->GetNodes().GetCount())
    {
        const Vector3 at = unit.graph->GetCellPosition(uint32_t(hex));
        unit.position[0] = at.x;
        unit.position[1] = at.y;
        unit.position[2] = at.z;
    }
    unit.UpdateScenePosition();
    // Saved last, so that the previous position equals the new one and not the place the unit had
    // before.
    unit.SavePrevPosition();
}

void GMMRV_ARENA_SCENE::SetUnitsArenaMode(int32_t mode)
{
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
        {
            unit->SetArenaMode(mode);
            unit->ResetStates(true);
        }
}

// Searches depth first: the unit itself, then its party, then its reserve, and the first match
// wins. The name must not be null, which FindUnitByUnicName checks before calling. The lists must
// not lead back to a unit already being searched, or the recursion would not end.
bool GMMRV_ARENA_SCENE::FindUnitByUnicNameRec(const char* name, const ZPUID& unitId, ZPUID& out, bool recursive)
{
    out = ZPUID();
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    if (strcasecmp(unit->unitId.GetText(), name) == 0)
    {
        out = unit->id;
        return true;
    }
    if (!recursive)
        return false;
    for (const ZPUID& member : unit->partyMembers)
        if (FindUnitByUnicNameRec(name, member, out, true))
            return true;
    for (const ZPUID& member : unit->reserve)
        if (FindUnitByUnicNameRec(name, member, out, true))
            return true;
    // The nested calls write to the same out, so it is cleared again before the failure is
    // reported.
    out = ZPUID();
    return false;
}

bool GMMRV_ARENA_SCENE::FindUnitByUnicName(const char* name, bool recursive, ZPUID& out) const
{
    out = ZPUID();
    if (!name)
        return false;
    for (const ZPUID& unitId : Units)
        if (FindUnitByUnicNameRec(name, unitId, out, recursive))
            return true;
    return false;
}

// A null sideName takes units of every side. The result keeps the order of Units, and the return
// value says whether anything was found. With aliveOnly the unit's own hp decides, so a fallen
// leader with a living party is left out here, although HasLife would count it.
bool GMMRV_ARENA_SCENE::GetUnits(CDynamicArray<ZPUID>& out, const char* sideName, bool aliveOnly,
                                 bool exploredOnly) const
{
    out.RemoveAll();
    // The explored cells are those of the world map, whichever scene asks.
    const GMMRV_ARENA_SCENE* world = this;
    if (SceneGame* game = GetSceneGame())
        if (auto* scene = dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()))
            world = scene;
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || IsInsideSomething(*unit) || unit->removed)
            continue;
        if (exploredOnly && world->IsUnitInUnexploredHex(unitId))
            continue;
        if (aliveOnly && unit->hp <= 0)
            continue;
        if (sideName && strcasecmp(unit->side.GetText(), sideName) != 0)
            continue;
        out.Add(unitId);
    }
    return !out.IsEmpty();
}

// Looks at the placed units first and at the town garrisons only when garrisons is set. With
// aliveTest off, a dead unit that is still listed is enough. The noGuardians filter and the test
// for being inside something apply to the placed units, not to the garrisons.
bool GMMRV_ARENA_SCENE::SideHasUnits(const char* sideName, bool aliveTest, bool garrisons, bool noGuardians) const
{
    if (!sideName)
        return false;
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
        {
            ZP_LOG_CHECK_FAILED(kSidesSource);
            continue;
        }
        if (IsInsideSomething(*unit) || strcmp(unit->side.GetText(), sideName) != 0)
            continue;
        if (noGuardians && IsLandGuardian(*unit))
            continue;
        if (!aliveTest || HasLife(*unit))
            return true;
    }
    if (!garrisons)
        return false;
    for (const ZPUID& townId : Towns)
    {
        const UnitTown* town = UnitTown::FromId(townId);
        if (!town)
            continue;
        for (const ZPUID& memberId : town->garrison)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(memberId);
            if (unit && strcmp(unit->side.GetText(), sideName) == 0 && (!aliveTest || HasLife(*unit)))
                return true;
        }
    }
    return false;
}

bool GMMRV_ARENA_SCENE::SideHasLandGuardian(const char* sideName) const
{
    // Without a name the question is asked for the side now acting. If there is no game or no
    // active side, the name stays empty.
    CString name = sideName ? CString(sideName) : CString();
    if (!sideName)
        if (SceneGame* game = GetSceneGame())
            if (const MRV_PLAYSIDE* acting = game->GetActivePlayside())
                name = acting->raceName;
    for (const ZPUID& unitId : Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (SameSideName(unit->side, name.GetText()) && IsLandGuardian(*unit))
                return true;
    return false;
}

// A null sideName drops the filter on the town's side. A locked town is left out unless allTowns
// is set, the side is a local one in a hot-seat game, or the town's leader belongs to the side.
// For example, a locked town whose leader is of sideName is listed even with allTowns false.
bool GMMRV_ARENA_SCENE::GetSideTowns(CDynamicArray<ZPUID>& out, const char* sideName, bool allTowns) const
{
    out.RemoveAll();
    SceneGame* game = GetSceneGame();
    for (const ZPUID& townId : Towns)
    {
        const UnitTown* town = UnitTown::FromId(townId);
        if (!town)
            continue;
        if (sideName && strcasecmp(town->side.GetText(), sideName) != 0)
            continue;
        bool taken = !town->locked || allTowns;
        if (!taken && game && game->IsHotSeatGame())
            taken = game->IsLocalSide(game->GetPlaysideByRaceName(sideName));
        if (!taken)
            if (const MRVUNIT* leader = MRVUNIT::FromId(town->leader))
                taken = SameSideName(leader->side, sideName);
        if (taken)
            out.Add(townId);
    }
    return !out.IsEmpty();
}

// The mask bits are 1 for a capital, 2 for a town without a leader and 4 for an empty garrison.
// One matching bit is enough: mask 6 returns the first town that lacks a leader or has nobody in
// its garrison. Mask 0 matches no town and gives null.
UnitTown* GMMRV_ARENA_SCENE::FindSideTown(const char* sideName, uint32_t mask) const
{
    CDynamicArray<ZPUID> towns;
    GetSideTowns(towns, sideName, false);
    for (const ZPUID& townId : towns)
    {
        // No null test is needed, because GetSideTowns has just left out the ids that do not
        // resolve.
        UnitTown* town = UnitTown::FromId(townId);
        uint32_t properties = 0;
        if (town->capital)
            properties |= 1;
        if (!MRVUNIT::FromId(town->leader))
            properties |= 2;
        if (town->garrison.IsEmpty())
            properties |= 4;
        if (properties & mask)
            return town;
    }
    return nullptr;
}

// A name that is neither of the two battle sides gives an empty string, so callers must be ready
// for one.
void GMMRV_ARENA_SCENE::GetOpponentSide(const char* sideName, CString& out) const
{
    if (SameSideName(PlayerBannerSide, sideName))
        out = EnemyBannerSide;
    else if (SameSideName(EnemyBannerSide, sideName))
        out = PlayerBannerSide;
    else
        out = CString();
}

MRVUNIT* GMMRV_ARENA_SCENE::GetBattleUnitOfSide(const char* sideName) const
{
    for (const ZPUID* battleUnit : {&BattleUnitA, &BattleUnitB})
        if (MRVUNIT* unit = MRVUNIT::FromId(*battleUnit); unit && SameSideName(unit->side, sideName))
            return unit;
    return nullptr;
}

// Returns 0 while both sides still have a fighter, 1 when the battle is decided, and 2 when it is
// decided and was a foreign net battle. Walls do not hold a side's place. If only an enemy unit is
// left, winner is EnemyBannerSide; if nobody is left, the battle is still over but winner stays
// empty.
int32_t GMMRV_ARENA_SCENE::GetBattleResult(CString& winner) const
{
    winner = CString();
    bool player = false, enemy = false;
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        // A unit that left the battle (an effect took it off the field) no
        // longer holds its side's place.
        if (!unit || unit->hp <= 0 || unit->removed || unit->outOfBattle || IsInsideSomething(*unit) ||
            (unit->desc && unit->desc->wall))
            continue;
        if (unit->side.EqualNoCase(PlayerBannerSide.GetText()))
            player = true;
        else if (unit->side.EqualNoCase(EnemyBannerSide.GetText()))
            enemy = true;
    }
    if (player && enemy)
        return 0;
    if (player)
        winner = PlayerBannerSide;
    else if (enemy)
        winner = EnemyBannerSide;
    SceneGame* game = GetSceneGame();
    return game && game->Net_IsForeignBattle() ? 2 : 1;
}

// Steps through a side's living units, one for each call, by stamping the chosen unit with mark.
// With three units and mark 5, three calls give the three units and the fourth returns false with
// an empty out. To go round again the caller has to pass a different mark.
bool GMMRV_ARENA_SCENE::SelectNextUnmarkedUnit(const char* sideName, int32_t mark, ZPUID& out)
{
    out = ZPUID();
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || IsInsideSomething(*unit) || !SameSideName(unit->side, sideName) || !HasLife(*unit) ||
            unit->sideCycleMark == mark)
            continue;
        unit->sideCycleMark = mark;
        out = unitId;
        SetActiveUnit(unitId, true);
        return true;
    }
    return false;
}

// Walls and ids of another kind are refused. The message with the unit and the game mode is sent
// before the interface is shown.
bool GMMRV_ARENA_SCENE::OpenUnitInfo(const ZPUID& unitId) const
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || unitId.kind != MRV_UNIT_KIND || (unit->desc && unit->desc->wall))
        return false;
    SceneGame* game = GetSceneGame();
    if (!game)
        return false;
    game->Tell(UnitInfoShowUnitWithHolder{uint32_t(game->GetGameMode()), unitId});
    game->ShowInterface("UnitInfoInterface", false);
    return true;
}
