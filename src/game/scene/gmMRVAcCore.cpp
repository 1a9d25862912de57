// The game-core requests of the map objects that give, pay, sell and hire.

#include "game/scene/gmMRVAcCore.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"

#include <cstdio>
#include <string>

namespace MapObjectCore {

namespace {

// Passes the map objects' requests on to the current game, which is fetched anew through
// GetSceneGame on each call, so no game pointer is kept here. Without a game, actions do nothing
// or return false, while the questions fall back to fixed answers: IsLocalTurn and IsLocalUnit say
// true, the other yes-or-no questions say false. The one piece of state is the mission file query,
// which SetMissionFileQuery stores and MissionFile calls.
MissionFileQuery& Query()
{
    // Callers get a reference to this variable, so the setter can assign through it; it stays null
    // until a query is set.
    static MissionFileQuery query = nullptr;
    return query;
}

} // namespace

GMMRV_ARENA_SCENE* WorldScene()
{
    SceneGame* game = GetSceneGame();
    // The cast also gives null when the world map is of another scene class, so callers must test
    // the result even while a game runs.
    return game ? dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()) : nullptr;
}

MRV_PLAYSIDE* FindSide(const char* sideName)
{
    const SceneGame* game = GetSceneGame();
    // Null and empty names stop here, so the lookup below receives only a name with text in it.
    if (!game || !sideName || !*sideName)
        return nullptr;
    return game->GetPlaysideByRaceName(sideName);
}

bool IsLocalTurn()
{
    const SceneGame* game = GetSceneGame();
    // With no game the turn counts as local, so the objects' own turn checks still let a use
    // through.
    return !game || game->Net_IsLocalTurnOrOffline();
}

bool IsLocalSide(const char* sideName)
{
    const SceneGame* game = GetSceneGame();
    const MRV_PLAYSIDE* side = FindSide(sideName);
    // An unknown side is not local, and neither is any side without a game; IsLocalUnit answers
    // the opposite way in that last case.
    return game && side && game->IsLocalSide(side);
}

bool IsLocalUnit(const MRVUNIT& unit)
{
    const SceneGame* game = GetSceneGame();
    return !game || game->IsLocalUnit(unit.id);
}

bool IsComputerUnit(const MRVUNIT& unit)
{
    const SceneGame* game = GetSceneGame();
    return game && game->IsComputerUnit(unit.id);
}

bool IsHumanTurn()
{
    const SceneGame* game = GetSceneGame();
    return game && game->IsSideHuman();
}

bool IsHexSeenByHumanSide(int32_t hex)
{
    GMMRV_ARENA_SCENE* scene = WorldScene();
    return scene && scene->IsHexSeenByHumanSide(hex);
}

bool ShowInterface(const char* screen)
{
    SceneGame* game = GetSceneGame();
    return game && game->ShowInterface(screen, false);
}

void TellScreen(const ScreenNoticeCall& call)
{
    if (SceneGame* game = GetSceneGame())
        game->TellScreen(call);
}

void CloseAllInterfaces()
{
    if (SceneGame* game = GetSceneGame())
        game->CloseScreensForMapObject();
}

void SetInterfaceTarget(const char* screen, const ZPUID& object)
{
    if (SceneGame* game = GetSceneGame())
        game->SetInterfaceTarget(screen, object);
}

void SetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer)
{
    if (SceneGame* game = GetSceneGame())
        game->SetShopTarget(shop, shopType, buyer);
}

void ShowStatusLine(const char* text)
{
    if (SceneGame* game = GetSceneGame())
        game->ShowStatusLine(text ? text : "");
}

void ShowPopup(int32_t hex, const char* text)
{
    SceneGame* game = GetSceneGame();
    if (!game)
        return;
    // This origin is what the message gets when there is no scene, no hexmap or no valid hex: the
    // text is still shown, only not at a cell.
    float where[3] = {0.0f, 0.0f, 0.0f};
    const GMMRV_ARENA_SCENE* scene = WorldScene();
    const ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
    // The sign is tested before the cast because -1 would turn into 4294967295 as an unsigned
    // index.
    if (map && hex >= 0 && map->IsInside(uint32_t(hex)))
    {
        Vector3 centre;
        map->GetCellCenter(uint32_t(hex), centre);
        where[0] = centre.x;
        where[1] = centre.y;
        where[2] = centre.z;
    }
    game->ShowBattleMessage(kPopupFont, kPopupColour, where, text ? text : "");
}

void PlayFX(const char* fx, int32_t hex)
{
    if (SceneGame* game = GetSceneGame())
        game->PlayMapObjectFX(fx ? fx : "", hex);
}

void Net_SendInteract(const MRVUNIT& unit, const GMMRVActionClass& object)
{
    if (SceneGame* game = GetSceneGame())
        game->Net_SendPickUp(unit, object);
}

void Net_MarkObjectChanged(const ZPUID& id)
{
    if (SceneGame* game = GetSceneGame())
        game->Net_MarkObjectChanged(id);
}

void CountPickedItem(const char* sideName)
{
    if (SceneGame* game = GetSceneGame())
        game->CountPickedItem(sideName ? sideName : "");
}

bool AddResourceToSide(const char* sideName, int32_t resource, int32_t amount)
{
    SceneGame* game = GetSceneGame();
    MRV_PLAYSIDE* side = FindSide(sideName);
    if (!game || !side)
        return false;
    // The true that follows means that a game and a side were found; it does not report what
    // AddResource did with the amount.
    game->AddResource(side, resource, amount);
    return true;
}

void AddChangedShop(const ZPUID& shop)
{
    if (SceneGame* game = GetSceneGame())
        game->AddChangedShop(shop);
}

bool SummonUnit(const char* profile, const char* sideName, int32_t hex, float angle)
{
    SceneGame* game = GetSceneGame();
    if (!game)
        return false;
    return game->SummonMapObjectUnit(profile, sideName, hex, angle);
}

void RefreshMinimap()
{
    SceneGame* game = GetSceneGame();
    if (game && game->OnWorldMap())
        game->RefreshMinimap();
}

CString MissionFile()
{
    // The first pair of brackets fetches the stored pointer and the second calls it. A missing
    // query and a null answer both end as an empty string.
    const char* file = Query() ? Query()() : nullptr;
    return CString(file ? file : "");
}

// Setting null removes the query again.
void SetMissionFileQuery(MissionFileQuery query) { Query() = query; }

} // namespace MapObjectCore
