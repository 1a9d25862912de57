#pragma once
// What the units tell the game or ask it to do: selection, floating battle
// messages, voices, notifications, script events, screen messages, network
// notices, battle services (turn queue, morphs, summons, kills, skills, the
// battle log, resources), the world-map path display, targeting and cover.

#include "game/units/zp_screen_notice.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>
#include <vector>

// The message box with one button (the type the units' boxes ask for).
constexpr int32_t kOkBoxType = 1;

class GMMRVActionClass;
class MESSAGE;
class MRVUNIT;
struct MRVITEM;
struct MRVSKILL;
struct MRV_PLAYSIDE;
struct QuestCallArg;

class UnitRequests
{
public:
    virtual ~UnitRequests() = default;

    virtual void SelectUnit(const ZPUID& unit, bool flag) = 0;
    virtual bool CanShowBattleMessage() const = 0;
    virtual void ShowBattleMessage(const char* font, uint32_t colour, const float* position, const char* text) = 0;
    virtual void ShowActionHint(const char* text) = 0;
    virtual void ShowMessageBox(const char* caption, const char* text, int32_t type) = 0;
    virtual void PlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume) = 0;
    virtual void OnNotify(const char* name) = 0;
    // The mission-script event of that name (first and second may be null).
    virtual void SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value) = 0;
    // A notice to the game screen it names (zp_screen_notices.h); the
    // screen's answer, 0 when no screen takes it.
    template <ScreenNotice Notice>
    intptr_t Tell(const Notice& notice)
    {
        return TellScreen(PackedNotice<Notice>(notice).Call());
    }
    // The notice as Tell hands it to the game.
    virtual intptr_t TellScreen(const ScreenNoticeCall& call) = 0;

    // Network notices.
    virtual void Net_SendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag) = 0;
    virtual void Net_SendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells) = 0;
    // A unit's attack on a hex that the other machines carry out in turn.
    virtual void Net_SendUnitAttack(const MRVUNIT* unit, int32_t hex) { (void)unit, (void)hex; }
    // A unit that leaves the battle on the acting machine leaves it on the
    // others too.
    virtual void Net_SendUnitRetreat(const MRVUNIT* unit) { (void)unit; }
    virtual void Net_MarkObjectChanged(const ZPUID& id) = 0;
    virtual void Net_SendObjectsSync() = 0;
    virtual void Net_SendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                                 bool flag) = 0;
    virtual void Net_SendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                       bool removeMode, const MRVUNIT* other) = 0;

    // Battle services.
    virtual void UpdateTurnQueueForUnit(const ZPUID& unit, int32_t initiativeChange) = 0;
    virtual void RevertMorph(const ZPUID& replaced) = 0;
    // A morph of the profile takes the unit's place (the game keeps it);
    // null when the profile is unknown.
    virtual MRVUNIT* ReplaceByMorph(MRVUNIT& replaced, const char* profile) = 0;
    virtual void KillSummonedUnits(const ZPUID& summoner) = 0;
    // A unit of the profile summoned for the side at the hex; false for a
    // hex outside the map or taken.
    virtual bool SummonUnit(const char* profile, const char* sideName, int32_t hex) = 0;
    // A unit a map object calls up for the side at the hex (a guardian
    // node's rod): not a summon, so the hex may be the object's own; the
    // unit faces the angle about the vertical axis.
    virtual bool SummonMapObjectUnit(const char* profile, const char* sideName, int32_t hex, float angle)
    {
        (void)angle;
        return SummonUnit(profile, sideName, hex);
    }
    virtual void CountKillStatistics(const char* sideName, const MRVUNIT* victim) = 0;
    virtual bool UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex) = 0;
    // The selected unit's world-map skill cast on the unit it walked to.
    virtual bool CastSpellOnUnit(MRVUNIT* target, const MRVSKILL* skill) = 0;
    // The guard of a map object fights the unit that came to it (the
    // game's battle set-up); true when a battle started or was decided.
    virtual bool AttackGuard(MRVUNIT& guard, MRVUNIT& unit, GMMRVActionClass* object) = 0;
    virtual void LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit) = 0;
    virtual void LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount) = 0;
    virtual void ArenaPrintf(const char* text) = 0;
    virtual void AddResource(MRV_PLAYSIDE* playside, int32_t resource, int32_t amount) = 0;
    // The trigger zones are checked for a unit that entered a cell.
    virtual void CheckTriggers(const ZPUID& unit) = 0;
    // The local player's fog opened around the hex for a while.
    virtual void OpenFog(int32_t hex, int32_t radius) = 0;

    // World-map walking: the move-range display and the path arrows.
    virtual void ShowMoveRange(const MRVUNIT& unit, int32_t points) = 0;
    virtual void ShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points) = 0;
    virtual void ClearPathArrows() = 0;
    // A grass trail drawn on the scene's hex map.
    virtual void AddGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                               float speed) = 0;

    // The arena's cover reaction, item use, targeting and cursor.
    virtual bool RequestCover(MRVUNIT& attacker, int32_t hex) = 0;
    virtual void ChooseCoverUnit(MRVUNIT& attacker, int32_t hex) = 0;
    virtual const MRVITEM* GetUsedItem() const = 0;
    // In a battle the leader of the acting unit's side (whose items and use
    // points an item use spends), elsewhere the selected unit; null for none.
    virtual MRVUNIT* GetArenaActiveUnit() const = 0;
    virtual void SetUsedItem(const MRVITEM* item) = 0;
    virtual void ResetTargeting() = 0;
    virtual void ClearTargeting() = 0;
    virtual void SetCursor(int32_t cursor) = 0;
    // The scenes' questions: the side acting now and the local player's
    // side (null when none), whether sides take turns at one machine,
    // whether this machine only watches the network battle, whether a side
    // is played here; and the screens the scenes open.
    virtual MRV_PLAYSIDE* GetActivePlayside() const = 0;
    virtual MRV_PLAYSIDE* GetPlayerPlayside() const = 0;
    virtual bool IsHotSeatGame() const = 0;
    virtual bool Net_IsForeignBattle() const = 0;
    virtual bool IsLocalSide(const MRV_PLAYSIDE* side) const = 0;
    virtual bool ShowInterface(const char* name, bool force) = 0;
    virtual bool IsMouseOverInterface() const = 0;
    // The unit goes with the next objects sync to the peers (once).
    virtual void QueueNetworkSync(const ZPUID& unit) = 0;

    // An arena summon whose place the acting side chooses (the unit profile
    // and the effect's FX).
    virtual void ChooseSummonArea(const char* profile, const char* effect) = 0;

    // A unit of the player who sits here visits a town: the town screens
    // open for it; true.
    virtual bool OpenTownScreens(const ZPUID& unit, const ZPUID& town) = 0;
    // A unit reaches a town held against it (a hostile leader or a living
    // garrison): the game starts the attack on the town (the town reports
    // it first). A game without battles does nothing; true.
    virtual bool StartTownAttack(const ZPUID& unit, const ZPUID& town);

    // An animation event the unit does not handle itself.
    virtual void OnUnitEvent(const MRVUNIT& unit, const char* eventName, MESSAGE& message) = 0;

    // What map objects ask of the game: tell the screen a map object opens
    // its object first (the shop screen also the shop's type and the buyer,
    // null for none).
    virtual void SetInterfaceTarget(const char* screen, const ZPUID& object) = 0;
    virtual void SetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer) = 0;

    // --- What the map objects, the towns, the scene and the units ask of the
    // game or tell it: the game carries out what it can and tells whoever
    // watches it of each; a Report... call only tells what was done here. ---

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
    virtual void ForgetMorphUnit(const MRVUNIT& unit) = 0;
    // The scene gave the unit its ordered attack or action.
    virtual void ReportUnitOrder(const MRVUNIT& unit, bool attack) = 0;
    // The plain quest core's requests: the game mode, the mission's victory
    // flag, the lock of saving.
    virtual void SetQuestGameMode(int32_t mode) = 0;
    virtual void SetQuestMissionVictory(bool victory) = 0;
    virtual void SetQuestSaveBlocked(bool blocked) = 0;

    // An effect's choice of a hex: where the fallen unit rises (with the
    // effect that raises it) or where the unit is teleported (with its FX).
    virtual void ChooseResurrectHex(const MRVUNIT& unit, const char* effect, const MRVSKILL* skill) = 0;
    virtual void ChooseTeleportHex(const MRVUNIT& unit, const char* fx, const MRVSKILL* skill) = 0;
    // An effect's order on the world map: the actor's action towards the
    // target (by which the target attacks it), the attacker's attack on the
    // target at the hex; the values are the target's two attack flags.
    virtual void OrderUnitActionOn(MRVUNIT& actor, MRVUNIT& target, bool value1, bool value2) = 0;
    virtual void OrderUnitAttackOn(MRVUNIT& attacker, MRVUNIT& target, int32_t hex, bool value1, bool value2) = 0;
    // The item-received box for one item the unit got.
    virtual void ShowReceivedItem(const MRVUNIT& unit, const char* item) = 0;
    // The unit's attack on the hex goes to the other machines (reported
    // before Net_SendUnitAttack, with the draws of the unit's stream so far).
    virtual void ReportUnitAttackSent(const MRVUNIT& unit, int32_t hex) = 0;
    // The blow lands: the units it reaches, in the order they take it
    // (reach "zone", "all" or "one").
    virtual void ReportAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                                  const CDynamicArray<ZPUID>& targets) = 0;
    // A sound event of the unit's animation at the volume.
    virtual void PlayUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume) = 0;
    // The unit that left the battle fades out over the time.
    virtual void ReportUnitFadeOut(const MRVUNIT& unit, float seconds) = 0;
    // The unit's pass of its turn goes to the other machines.
    virtual void Net_SendUnitPass(const MRVUNIT& unit) = 0;

    // A map object's use: the open screens closed (before the one it opens),
    // a status line for the acting side, an FX at the hex, the minimap drawn
    // again. Only told so far: a pile's or spring's use sent to the other
    // machines, an item the side picked up, a shop whose stock changed.
    virtual void CloseScreensForMapObject() = 0;
    virtual bool ShowStatusLine(const char* text) = 0;
    virtual void PlayMapObjectFX(const char* fx, int32_t hex) = 0;
    virtual void RefreshMinimap() = 0;
    virtual void Net_SendPickUp(const MRVUNIT& unit) = 0;
    virtual void CountPickedItem(const char* sideName) = 0;
    virtual void AddChangedShop(const ZPUID& shop) = 0;
    // The units have no scene objects yet: the animation (looped or once, at
    // the speed), the sound event and the override shader (null: none) a
    // unit asks for are only told.
    virtual void PlayUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed) = 0;
    virtual void PlayUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent) = 0;
    virtual void SetUnitOverrideShader(const MRVUNIT& unit, const char* shader) = 0;
    // The FX manager played an FX: its call ("PlayFx", "PlayFxOnUnit",
    // "PlayFxAttached", "PlayFxForObject"), the scene, the FX's name and the
    // unit it plays on (null: none).
    virtual void ReportFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target) = 0;
    // A mission-script operation of the plain quest core (the script names
    // it; the core's own quest core carries the operations out).
    virtual void ReportScriptOperation(const char* operation, const std::vector<QuestCallArg>& args) = 0;
};
