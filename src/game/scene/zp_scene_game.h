#pragma once
// The game as the scene sees it (the map objects, the towns, the quests, the
// arena scene) and the computer opponent with it: the units' game and the
// requests that only the scene makes. The game core implements SceneGame and
// registers itself with SetSceneGame, which makes it the units' game too.
// Without a registered game the scene plays alone: nothing is asked or told.

#include "game/units/zp_unit_game.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class GMMRVActionClass;
class MRVUNIT;
struct MRVSKILL;
struct MRV_PLAYSIDE;
struct QuestCallArg;

class SceneGame : public UnitGame
{
public:
    // A unit a map object calls up for the side at the hex (a guardian
    // node's rod): not a summon, so the hex may be the object's own; the
    // unit faces the angle about the vertical axis.
    virtual bool SummonMapObjectUnit(const char* profile, const char* sideName, int32_t hex, float angle)
    {
        (void)angle;
        return SummonUnit(profile, sideName, hex);
    }
    // The guard of a map object fights the unit that came to it (the
    // game's battle set-up); true when a battle started or was decided.
    virtual bool AttackGuard(MRVUNIT& guard, MRVUNIT& unit, GMMRVActionClass* object) = 0;

    // The scene's questions: the side acting now and the local player's
    // side (null when none), whether this machine only watches the network
    // battle, whether a side is played here; and the screens the scene opens.
    virtual MRV_PLAYSIDE* GetActivePlayside() const = 0;
    virtual MRV_PLAYSIDE* GetPlayerPlayside() const = 0;
    virtual bool Net_IsForeignBattle() const = 0;
    virtual bool IsLocalSide(const MRV_PLAYSIDE* side) const = 0;
    virtual bool ShowInterface(const char* name, bool force) = 0;
    virtual bool IsMouseOverInterface() const = 0;
    // A battle unit becomes the active unit: the units that covered in the
    // previous activation may cover again and no cover is pending any more.
    virtual void ResetCoverForActivation() = 0;
    // The interface sound of the game event at the volume.
    virtual void PlayGEISSound(int32_t event, float volume) = 0;
    // The unit goes with the next objects sync to the peers (once).
    virtual void QueueNetworkSync(const ZPUID& unit) = 0;

    // A unit of the player who sits here visits a town: the town screens
    // open for it; true.
    virtual bool OpenTownScreens(const ZPUID& unit, const ZPUID& town) = 0;
    // A unit reaches a town held against it (a hostile leader or a living
    // garrison): the game starts the attack on the town (the town reports
    // it first). A game without battles does nothing; true.
    virtual bool StartTownAttack(const ZPUID& unit, const ZPUID& town);

    // What map objects ask of the game: tell the screen a map object opens
    // its object first (the shop screen also the shop's type and the buyer,
    // null for none).
    virtual void SetInterfaceTarget(const char* screen, const ZPUID& object) = 0;
    virtual void SetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer) = 0;

    // --- What the map objects, the towns and the scene ask of the game or
    // tell it: the game carries out what it can and tells whoever watches it
    // of each; a Report... call only tells what was done here. ---

    // The party a dungeon (reason 5) or a respawn point (reason 6) made goes
    // to the other machines of a network game.
    virtual void Net_SendMapObjectParty(const MRVUNIT& leader, const GMMRVActionClass& place, int32_t reason) = 0;
    // A magic zone's effect put on a unit here is put on it on the other
    // machines too.
    virtual void Net_SendMapObjectInteract(const MRVUNIT& unit, const GMMRVActionClass& object) = 0;
    // The network game forgets a map object taken off the map; a map object
    // a save gave a network id is listed with it.
    virtual void Net_ForgetMapObject(const ZPUID& object) = 0;
    virtual void Net_AddLoadedMapObject(const GMMRVActionClass& object) = 0;
    // The units a magic zone's effect killed leave the world map.
    virtual void CleanupDeadUnitsOfZone() = 0;
    // The units that died meanwhile (a side's turn bookkeeping) leave the
    // world map.
    virtual void CleanupDeadUnitsOfSideTurn() = 0;

    // A side's turn begins (it is the scene's current side already): the
    // game forgets the local player's side it keeps; a hot-seat side that
    // takes the seat hears its mode's music again; the local player's
    // explored ground is drawn again and, in a network game whose new side
    // plays here, its sight with the fog on the units and the minimap.
    virtual void ForgetCachedPlayerSide() = 0;
    virtual void PlayModeMusic() = 0;
    virtual void ShowSideTurnView(const MRV_PLAYSIDE& side) = 0;
    // The units' decisions wait: for the effect of a spell cast on a unit
    // to finish, or for the peers of a network game.
    virtual bool AreUnitDecisionsHeld() const = 0;
    // The found-items box for what a map object gave the unit.
    virtual void ShowFoundItems(const MRVUNIT& unit, const CDynamicArray<CString>& items) = 0;
    // The mission maximum of the achievement type grows by count.
    virtual void CountAchievement(int32_t type, int32_t count) = 0;
    // A dungeon's guard is about to fight the unit at the node, in the
    // dungeon's arena.
    virtual void ReportDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                                     const GMMRVActionClass& dungeon) = 0;

    // A town's land changed hands: the local player's fog follows.
    virtual void UpdateFogAfterLandChange() = 0;
    // The side's count of towns changes by delta; its count of buildings
    // grows by one; the world map shows a town's new building.
    virtual void CountSideTown(const char* sideName, int32_t delta) = 0;
    virtual void CountSideBuilding(const char* sideName) = 0;
    virtual void RefreshWorldMapAfterBuild() = 0;
    // The unit attacks the town (the attack itself is StartTownAttack).
    virtual void ReportTownAttack(const MRVUNIT& unit, const GMMRVActionClass& town) = 0;
    // A capital taken by the side: the other machines destroy it too.
    virtual void Net_SendTownDestroyed(const GMMRVActionClass& town, const char* sideName) = 0;

    // The scene printed a debug line at the screen position; the game holds
    // still for the time.
    virtual void ReportDebugPrint(int32_t x, int32_t y, const char* text) = 0;
    virtual void HoldFrame(int32_t milliseconds) = 0;
    // What the network game holds of a unit moves to the unit that takes its
    // place (a morph, or the base unit again); the game forgets a morph that
    // ended.
    virtual void Net_ReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to) = 0;
    // The game's own references to a unit move to the unit that takes its
    // place.
    virtual void ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId) = 0;
    virtual void ForgetMorphUnit(const MRVUNIT& unit) = 0;
    // A unit the scene deletes gives up its network id; one deleted on the
    // world map is deleted on the peers' too, and a summon leaving the world
    // map leaves its loot on its hex.
    virtual void ForgetNetUnit(const ZPUID& unit) = 0;
    virtual void SendDeletedUnit(MRVUNIT& unit) = 0;
    virtual void DropLoot(MRVUNIT& unit, bool randomLoot) = 0;
    // The scene gave the unit its ordered attack or action.
    virtual void ReportUnitOrder(const MRVUNIT& unit, bool attack) = 0;
    // The plain quest core's requests: the game mode, the mission's victory
    // flag, the lock of saving.
    virtual void SetQuestGameMode(int32_t mode) = 0;
    virtual void SetQuestMissionVictory(bool victory) = 0;
    virtual void SetQuestSaveBlocked(bool blocked) = 0;

    // A map object's use: the open screens closed (before the one it opens),
    // a status line for the acting side, an FX at the hex, the minimap drawn
    // again, a pile's, heap's or spring's use sent to the other machines of
    // a network game, an item the side picked up counted. Only told so far:
    // a shop whose stock changed.
    virtual void CloseScreensForMapObject() = 0;
    virtual bool ShowStatusLine(const char* text) = 0;
    virtual void PlayMapObjectFX(const char* fx, int32_t hex) = 0;
    virtual void RefreshMinimap() = 0;
    virtual void Net_SendPickUp(const MRVUNIT& unit, const GMMRVActionClass& object) = 0;
    virtual void CountPickedItem(const char* sideName) = 0;
    virtual void AddChangedShop(const ZPUID& shop) = 0;
    // A mission-script operation of the plain quest core (the script names
    // it; the core's own quest core carries the operations out).
    virtual void ReportScriptOperation(const char* operation, const std::vector<QuestCallArg>& args) = 0;
    // The skill that waits for its target (targeting kind 2), null when none
    // does.
    virtual const MRVSKILL* GetSkillAwaitingTarget() const { return nullptr; }
};

// The game the scene plays in, or null.
SceneGame* GetSceneGame();
// Registers the game (null clears it) for the scene and for the units.
void SetSceneGame(SceneGame* game);
