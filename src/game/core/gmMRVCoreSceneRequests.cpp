// What the map objects, the towns, the scene and the units ask of the game
// core, and the battle screens' pause: each request is told to the listener,
// then carried out where the core has the operation for it. The network
// game's requests that its other machines do not take yet (a unit's pass, a
// pause) are only told.

#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "platform/win32/win_file.h"

namespace {

// At most this many steps of an achievement's count are taken at once.
constexpr int32_t kMaxAchievementSteps = 1000;
// The side statistic the piles count their finds into.
constexpr int32_t kTreasuresFoundStat = 3;
constexpr int32_t kBuildingsBuiltStat = 7;
constexpr int32_t kTownsControlledStat = 40;

void AddSideStatistic(GMMRVCORE& core, const char* sideName, int32_t slot, int32_t delta)
{
    if (MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(sideName ? sideName : ""))
        side->AddStatistic(slot, delta);
}

// Only the machine that acts sends what a map object did: a machine that
// applies a received message, or sets a mission up before the network game
// numbered its objects (the place has no network id yet), sends nothing.
bool MaySendMapObjectStep(GMMRVCORE& core, const GMMRVActionClass& place)
{
    if (!core.Net().Net_IsNetworkGame() || !core.Net_IsLocalTurn() || core.applyingReceivedCommand ||
        core.Net().netApplying)
        return false;
    if (place.networkId < 0)
    {
        core.Net().Net_Trace("map object '%s' has no network id: its use is not sent", place.uniqueName.GetText());
        return false;
    }
    return true;
}

// The unit's INTERACT with the object: the other machines apply the object
// to their copy of the unit and take the object off when it goes after use.
// A unit made here since the last sync is made there first.
void SendInteractCommand(GMMRVCORE& core, const MRVUNIT& unit, const GMMRVActionClass& object)
{
    if (!MaySendMapObjectStep(core, object))
        return;
    MRVUNIT* user = MRVUNIT::FromId(unit.id);
    if (!user || !core.Net().Net_SendUnknownUnit(*user, 0))
    {
        core.Net().Net_Trace("'%s' cannot be made on the other machines: its use of '%s' is not sent",
                             unit.unitId.GetText(), object.uniqueName.GetText());
        return;
    }
    core.Net().Net_SendInteract(user, object.networkId);
}

} // namespace

// --- Map objects ---

void GMMRVCORE::Net_SendMapObjectParty(const MRVUNIT& leader, const GMMRVActionClass& place, int32_t reason)
{
    Listener().OnNetSendMapObjectParty(leader, place.uniqueName.GetText(), reason);
    if (!MaySendMapObjectStep(*this, place))
        return;
    if (MRVUNIT* made = MRVUNIT::FromId(leader.id))
        net.Net_SendMakeParty(*made, uint32_t(reason), place.GetId());
}

void GMMRVCORE::Net_SendMapObjectInteract(const MRVUNIT& unit, const GMMRVActionClass& object)
{
    Listener().OnNetSendMapObjectInteract(unit, object.uniqueName.GetText());
    SendInteractCommand(*this, unit, object);
}

void GMMRVCORE::Net_ForgetMapObject(const ZPUID& object)
{
    Listener().OnNetForgetMapObject(object);
    net.Net_RmNetActionClass(object);
}

void GMMRVCORE::Net_AddLoadedMapObject(const GMMRVActionClass& object)
{
    Listener().OnNetAddLoadedMapObject(object.networkId);
    // The id comes from the save: the object is listed, not numbered again.
    net.Net_AddActionClassHandle(object.GetId());
}

void GMMRVCORE::CleanupDeadUnitsOfZone()
{
    Listener().OnZoneCleanupDeadUnits();
    CleanupDeadUnits();
}

void GMMRVCORE::CleanupDeadUnitsOfSideTurn()
{
    // A network game's side change comes from a message every machine
    // applies; the acting machine cleans up once the messages sent before
    // it are applied, so that none of them names a unit already gone.
    if (networkGame && !net.Net_DecideLocalTurn())
        return;
    CleanupDeadUnits();
}

void GMMRVCORE::PlayModeMusic()
{
    audio.PlayModeMusic();
}

void GMMRVCORE::ShowSideTurnView(const MRV_PLAYSIDE& side)
{
    MRV_PLAYSIDE* player = GetPlayerPlayside();
    if (!player)
        return;
    world.ShowExploredGround(*player);
    if (networkGame && IsLocalSide(&side))
    {
        // The sight of the side that plays here now, and the fog on the
        // units with it.
        world.CopySightToHexmap(*player);
        view.RequestMinimapRedraw();
    }
}

bool GMMRVCORE::AreUnitDecisionsHeld() const
{
    return world.IsSpellFxPlaying() || net.IsNetworkWaiting();
}

void GMMRVCORE::ShowFoundItems(const MRVUNIT& unit, const CDynamicArray<CString>& items)
{
    Listener().OnMapObjectItemsFound(unit, items);
    ShowGetItem(&unit, items);
}

void GMMRVCORE::CountAchievement(int32_t type, int32_t count)
{
    for (int32_t i = 0; i < count && i < kMaxAchievementSteps; ++i)
        kept.AddAchievementProgress(type);
    Listener().OnSceneAchievementProgress(type, count);
}

void GMMRVCORE::ReportDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                                    const GMMRVActionClass& dungeon)
{
    Listener().OnDungeonBattle(unit, guard, node, arenaName, dungeon.uniqueName.GetText());
}

// --- Towns ---

void GMMRVCORE::UpdateFogAfterLandChange()
{
    Listener().OnTownLandFogUpdate();
    view.UpdateFog();
}

void GMMRVCORE::CountSideTown(const char* sideName, int32_t delta)
{
    Listener().OnSideTownCount(sideName, delta);
    AddSideStatistic(*this, sideName, kTownsControlledStat, delta);
}

void GMMRVCORE::CountSideBuilding(const char* sideName)
{
    Listener().OnSideBuildingCount(sideName);
    AddSideStatistic(*this, sideName, kBuildingsBuiltStat, 1);
}

void GMMRVCORE::RefreshWorldMapAfterBuild()
{
    Listener().OnTownBuildRefresh();
    // What the acting side sees and has explored is made again from its
    // units and towns.
    world.UpdateSideVisibility(GetActiveSideName(), true);
}

void GMMRVCORE::ReportTownAttack(const MRVUNIT& unit, const GMMRVActionClass& town)
{
    Listener().OnTownAttack(unit, town.uniqueName.GetText());
}

void GMMRVCORE::Net_SendTownDestroyed(const GMMRVActionClass& town, const char* sideName)
{
    Listener().OnNetSendTownDestroy(town.uniqueName.GetText(), sideName);
    net.Net_SendTownDestroy(town.GetId(), sideName);
}

// --- The scene ---

void GMMRVCORE::ReportDebugPrint(int32_t x, int32_t y, const char* text)
{
    Listener().OnDebugPrint(x, y, text);
}

void GMMRVCORE::HoldFrame(int32_t milliseconds)
{
    Listener().OnFrameHold(milliseconds);
    if (milliseconds > 0)
        Sleep(DWORD(milliseconds));
}

void GMMRVCORE::Net_ReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to)
{
    Listener().OnNetReplaceUnitReferences(from, to);
    net.Net_ReplaceNetUnit(from.id, to.id);
}

void GMMRVCORE::ForgetMorphUnit(const MRVUNIT& unit)
{
    Listener().OnForgetMorphUnit(unit);
}

void GMMRVCORE::ForgetNetUnit(const ZPUID& unit)
{
    net.Net_RmNetUnit(unit);
}

void GMMRVCORE::ReportUnitOrder(const MRVUNIT& unit, bool attack)
{
    Listener().OnSceneUnitOrder(unit, attack);
}

void GMMRVCORE::SetQuestGameMode(int32_t mode)
{
    Listener().OnQuestGameMode(mode);
    SetGameMode(mode);
}

void GMMRVCORE::SetQuestMissionVictory(bool victory)
{
    Listener().OnQuestMissionVictory(victory);
    missionVictory = victory;
}

void GMMRVCORE::SetQuestSaveBlocked(bool blocked)
{
    Listener().OnQuestSaveBlocked(blocked);
    saveBlocked = blocked;
}

// --- Effects ---

void GMMRVCORE::ChooseResurrectHex(const MRVUNIT& unit, const char* effect, const MRVSKILL* skill)
{
    Listener().OnChooseResurrectHex(unit, effect);
    arena.SelectResurrectPoint(unit.id, effect, skill);
}

void GMMRVCORE::ChooseTeleportHex(const MRVUNIT& unit, const char* fx, const MRVSKILL* skill)
{
    Listener().OnChooseTeleportHex(unit, fx, skill ? skill->id.GetText() : nullptr);
    arena.SelectTeleportPoint(unit.id, fx, skill);
}

void GMMRVCORE::OrderUnitActionOn(MRVUNIT& actor, MRVUNIT& target, bool value1, bool value2)
{
    Listener().OnEffectOrderAction(actor, target, value1, value2);
    worldScene.OrderUnitAction(actor.id, target.id, value1, value2);
}

void GMMRVCORE::OrderUnitAttackOn(MRVUNIT& attacker, MRVUNIT& target, int32_t hex, bool value1, bool value2)
{
    Listener().OnEffectOrderAttack(attacker, target, hex, value1, value2);
    worldScene.OrderUnitAttack(target.id, attacker.id, hex, value1, value2);
}

void GMMRVCORE::ShowReceivedItem(const MRVUNIT& unit, const char* item)
{
    // What a skill gave (a theft, a gift) shows in the found-items box for
    // the player who acts here; the box's request is told to the listener.
    ShowGetItemForUnit(unit, item);
}

// --- Attacks ---

void GMMRVCORE::ReportUnitAttackSent(const MRVUNIT& unit, int32_t hex)
{
    Listener().OnUnitAttackSent(unit, hex);
}

void GMMRVCORE::ReportAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                                 const CDynamicArray<ZPUID>& targets)
{
    Listener().OnAttackHits(attacker, heals, reach, targets);
}

void GMMRVCORE::PlayUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume)
{
    Listener().OnUnitActionSound(unit, soundEvent, volume);
}

void GMMRVCORE::ReportUnitFadeOut(const MRVUNIT& unit, float seconds)
{
    Listener().OnUnitFadeOut(unit, seconds);
}

void GMMRVCORE::Net_SendUnitPass(const MRVUNIT& unit)
{
    // The arena's give-up sends its own PASS, and a received pass passes the
    // unit here again: the unit's own pass is not sent twice.
    Listener().OnNetSendUnitPass(unit);
}

// --- Map objects' uses ---

void GMMRVCORE::CloseScreensForMapObject()
{
    Listener().OnMapObjectCloseScreens();
    screenStack.CloseAutoClosableScreens(nullptr);
}

void GMMRVCORE::PlayMapObjectFX(const char* fx, int32_t hex)
{
    Listener().OnMapObjectFX(fx, hex);
    script.PlayFX(fx, hex);
}

void GMMRVCORE::RefreshMinimap()
{
    Listener().OnMapObjectMinimapRefresh();
    view.UpdateMinimap(false);
}

void GMMRVCORE::Net_SendPickUp(const MRVUNIT& unit, const GMMRVActionClass& object)
{
    // What the use gave the unit and its side reaches the other machines
    // with the objects sync; the command takes the object off there.
    Listener().OnNetSendPickUp(unit);
    SendInteractCommand(*this, unit, object);
}

void GMMRVCORE::CountPickedItem(const char* sideName)
{
    Listener().OnCountPickedItem(sideName);
    AddSideStatistic(*this, sideName, kTreasuresFoundStat, 1);
}

void GMMRVCORE::AddChangedShop(const ZPUID& shop)
{
    // The network game keeps no list of changed shops yet.
    Listener().OnAddChangedShop(shop);
}

// --- The units' looks and the FX ---

void GMMRVCORE::PlayUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed)
{
    Listener().OnUnitAnimation(unit, animation, loop, speed);
}

void GMMRVCORE::PlayUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent)
{
    Listener().OnUnitSoundEvent(unit, soundEvent);
}

void GMMRVCORE::SetUnitOverrideShader(const MRVUNIT& unit, const char* shader)
{
    Listener().OnUnitOverrideShader(unit, shader);
}

void GMMRVCORE::ReportFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target)
{
    Listener().OnFxPlay(call, sceneFile, fxName, target);
}

void GMMRVCORE::ReportScriptOperation(const char* operation, const std::vector<QuestCallArg>& args)
{
    Listener().OnScriptOperation(operation, args);
}

// --- Screens ---

void GMMRVCORE::Net_RequestPause()
{
    // The network game has no pause message yet: the request is only told.
    Listener().OnNetPauseRequest(true);
}
