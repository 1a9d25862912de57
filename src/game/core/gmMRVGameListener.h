#pragma once
// What the game tells whoever watches it: tools print it and tests check it.
// The game calls its listener at the points where it acts; a listener only
// observes (the one answer it gives is for a screen message that no screen
// object takes). Every notice has an empty default, so a listener takes the
// ones it wants. The game without a listener calls a silent one.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>
#include <vector>

class MRVUNIT;
struct MRVITEM;
struct MRV_PLAYSIDE;
struct QuestCallArg;

class MRVUNIT;

struct InterfaceSoundRecord
{
    int32_t event = 0;
    float volume = 0.0f;
};

struct ScriptEventRecord
{
    CString first;
    CString second;
    CString eventName;
    int32_t value = 0;
};

// One value of a screen message: its type letter ("b" bool, "u" unsigned,
// "l" long, "s" text, "n" ZPUID, "p" pointer, "f" float) and the value.
struct InterfaceValue
{
    char type = 0;
    uintptr_t number = 0;
    double real = 0.0;
    CString text;
    ZPUID id;
};

// A screen call of the core: "show", "close-all", "mode", "msg" (with the
// screen, format and values) or "item-info".
struct InterfaceCallRecord
{
    CString call;
    CString screen;
    CString format;
    CDynamicArray<InterfaceValue> values;
    int32_t mode = 0;
    ZPUID id;
};

// The battle's and the network game's notices name units and the unit
// commands a machine sends.
class MRVUNIT;

// A unit command as it goes to the other machines: its sub-command, the
// acting unit's network id and the message size; a skill command also its
// target's network id, the struck hex and the skill's name, a teleport its
// hex.
struct UnitCommandRecord
{
    uint32_t subCommand = 0;
    int32_t unit = -1;
    uint32_t size = 0;
    int32_t target = -1;
    int32_t hex = -1;
    const char* skill = nullptr;
};

class GameListener
{
public:
    virtual ~GameListener() = default;

    // --- Screens, interface sounds and script events ---
    virtual void OnInterfaceCall(const InterfaceCallRecord& call) { (void)call; }
    virtual void OnInterfaceSound(const InterfaceSoundRecord& sound) { (void)sound; }
    virtual void OnScriptEvent(const ScriptEventRecord& event) { (void)event; }
    // The answer to a screen message that no screen object takes (0).
    virtual intptr_t AnswerUnheardScreen(const char* screen)
    {
        (void)screen;
        return 0;
    }

    // --- Units and the scene ---

    // Map objects: a dungeon's or respawn point's party sent to the other
    // machines (reason 5 or 6), a magic zone's effect sent, a map object the
    // network game forgets or lists again from a save (its network id), the
    // dead units cleaned up after a zone, the items a map object gave a unit,
    // achievement progress, a dungeon guard's battle about to start.
    virtual void OnNetSendMapObjectParty(const MRVUNIT& leader, const char* placeName, int32_t reason)
    {
        (void)leader, (void)placeName, (void)reason;
    }
    virtual void OnNetSendMapObjectInteract(const MRVUNIT& unit, const char* objectName)
    {
        (void)unit, (void)objectName;
    }
    virtual void OnNetForgetMapObject(const ZPUID& object) { (void)object; }
    virtual void OnNetAddLoadedMapObject(int32_t networkId) { (void)networkId; }
    virtual void OnZoneCleanupDeadUnits() {}
    virtual void OnMapObjectItemsFound(const MRVUNIT& unit, const CDynamicArray<CString>& items)
    {
        (void)unit, (void)items;
    }
    virtual void OnSceneAchievementProgress(int32_t type, int32_t count) { (void)type, (void)count; }
    virtual void OnDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                                 const char* dungeonName)
    {
        (void)unit, (void)guard, (void)node, (void)arenaName, (void)dungeonName;
    }
    // Towns: the fog after a land changed hands, a side's town count
    // (delta) and building count, the world map after a build, an attack on
    // a town, a destroyed capital sent to the other machines.
    virtual void OnTownLandFogUpdate() {}
    virtual void OnSideTownCount(const char* sideName, int32_t delta) { (void)sideName, (void)delta; }
    virtual void OnSideBuildingCount(const char* sideName) { (void)sideName; }
    virtual void OnTownBuildRefresh() {}
    virtual void OnTownAttack(const MRVUNIT& unit, const char* townName) { (void)unit, (void)townName; }
    virtual void OnNetSendTownDestroy(const char* townName, const char* sideName) { (void)townName, (void)sideName; }
    // The scene: a debug line printed, the game held still (milliseconds),
    // the network game's references moved from one unit to another, a morph
    // forgotten, a unit's ordered attack or action given.
    virtual void OnDebugPrint(int32_t x, int32_t y, const char* text) { (void)x, (void)y, (void)text; }
    virtual void OnFrameHold(int32_t milliseconds) { (void)milliseconds; }
    virtual void OnNetReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to) { (void)from, (void)to; }
    virtual void OnForgetMorphUnit(const MRVUNIT& unit) { (void)unit; }
    virtual void OnSceneUnitOrder(const MRVUNIT& unit, bool attack) { (void)unit, (void)attack; }
    // The plain quest core's game mode, mission victory and save lock.
    virtual void OnQuestGameMode(int32_t mode) { (void)mode; }
    virtual void OnQuestMissionVictory(bool victory) { (void)victory; }
    virtual void OnQuestSaveBlocked(bool blocked) { (void)blocked; }
    // Effects: the choice of a resurrection hex (with the raising effect) or
    // a teleport hex (with its FX and the skill's name, null for none); an
    // ordered action or attack (with the target's two flags); an item a unit
    // received.
    virtual void OnChooseResurrectHex(const MRVUNIT& unit, const char* effect) { (void)unit, (void)effect; }
    virtual void OnChooseTeleportHex(const MRVUNIT& unit, const char* fx, const char* skillName)
    {
        (void)unit, (void)fx, (void)skillName;
    }
    virtual void OnEffectOrderAction(const MRVUNIT& actor, const MRVUNIT& target, bool value1, bool value2)
    {
        (void)actor, (void)target, (void)value1, (void)value2;
    }
    virtual void OnEffectOrderAttack(const MRVUNIT& attacker, const MRVUNIT& target, int32_t hex, bool value1,
                                     bool value2)
    {
        (void)attacker, (void)target, (void)hex, (void)value1, (void)value2;
    }
    virtual void OnUnitReceivedItem(const MRVUNIT& unit, const char* item) { (void)unit, (void)item; }
    // Attacks: one sent to the other machines (the unit's stream as it is
    // now), the units a blow reaches in order (reach "zone", "all" or "one"),
    // a sound of the unit's animation, the fade of a unit leaving the
    // battle, a pass sent to the other machines.
    virtual void OnUnitAttackSent(const MRVUNIT& unit, int32_t hex) { (void)unit, (void)hex; }
    virtual void OnAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                              const CDynamicArray<ZPUID>& targets)
    {
        (void)attacker, (void)heals, (void)reach, (void)targets;
    }
    virtual void OnUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume)
    {
        (void)unit, (void)soundEvent, (void)volume;
    }
    virtual void OnUnitFadeOut(const MRVUNIT& unit, float seconds) { (void)unit, (void)seconds; }
    virtual void OnNetSendUnitPass(const MRVUNIT& unit) { (void)unit; }
    // A map object's use: the open screens closed, an FX at the hex, the
    // minimap drawn again, a pile's or spring's use sent to the other
    // machines, an item the side picked up, a shop whose stock changed, the
    // facing of the unit a map object calls up (radians about the vertical
    // axis).
    virtual void OnMapObjectCloseScreens() {}
    virtual void OnMapObjectFX(const char* fx, int32_t hex) { (void)fx, (void)hex; }
    virtual void OnMapObjectMinimapRefresh() {}
    virtual void OnNetSendPickUp(const MRVUNIT& unit) { (void)unit; }
    virtual void OnCountPickedItem(const char* sideName) { (void)sideName; }
    virtual void OnAddChangedShop(const ZPUID& shop) { (void)shop; }
    virtual void OnSummonFacing(float angle) { (void)angle; }
    // A unit's animation (looped or once, at the speed), sound event and
    // override shader (null: none).
    virtual void OnUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed)
    {
        (void)unit, (void)animation, (void)loop, (void)speed;
    }
    virtual void OnUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent) { (void)unit, (void)soundEvent; }
    virtual void OnUnitOverrideShader(const MRVUNIT& unit, const char* shader) { (void)unit, (void)shader; }
    // An FX the FX manager played: its call, scene, name and the unit it
    // plays on (null: none).
    virtual void OnFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target)
    {
        (void)call, (void)sceneFile, (void)fxName, (void)target;
    }
    // Screens: a pause asked for by a battle screen's pause button, the
    // unit card of a battle leader (the attacker's or the defender's), the
    // shop's failed theft's effect sent to the other machines; the options
    // screen's gamma, texture reload, device reset, contour alpha (a
    // negative value: none given) and restart.
    virtual void OnNetPauseRequest(bool paused) { (void)paused; }
    virtual void OnBattleLeaderInfo(bool attacker) { (void)attacker; }
    virtual void OnNetSendShopEffect(const MRVUNIT& unit, const char* effect) { (void)unit, (void)effect; }
    virtual void OnOptionsGamma(float gamma) { (void)gamma; }
    virtual void OnOptionsTextureReload() {}
    virtual void OnOptionsDeviceReset() {}
    virtual void OnOptionsContourAlpha(float alpha) { (void)alpha; }
    virtual void OnOptionsRestart() {}

    // --- Battle ---

    // From the world map into the arena and back.
    virtual void OnTryAttack(const MRVUNIT& attacker, const MRVUNIT& target, bool duelA, bool duelB)
    {
        (void)attacker, (void)target, (void)duelA, (void)duelB;
    }
    // "On Attack" posted under the key pair (first, second).
    virtual void OnAttackEvent(const char* first, const char* second, const MRVUNIT& attacker, const MRVUNIT& target)
    {
        (void)first, (void)second, (void)attacker, (void)target;
    }
    virtual void OnPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, int32_t hex, int32_t approachHex,
                                 const char* arena)
    {
        (void)attacker, (void)defender, (void)hex, (void)approachHex, (void)arena;
    }
    virtual void OnBattleBalance(const MRVUNIT& attacker, const MRVUNIT& defender, float balance, float survival)
    {
        (void)attacker, (void)defender, (void)balance, (void)survival;
    }
    virtual void OnAutoResolveBattle(const MRVUNIT* winner, const MRVUNIT* loser, bool loserKilled)
    {
        (void)winner, (void)loser, (void)loserKilled;
    }
    virtual void OnUpdateShips() {}
    virtual void OnBattleResult(const MRVUNIT& winner, int32_t hex) { (void)winner, (void)hex; }
    // The battle save is written before the fight.
    virtual void OnSaveBattleGame() {}
    virtual void OnBeginPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, const char* arena)
    {
        (void)attacker, (void)defender, (void)arena;
    }
    virtual void OnArenaStrategyTarget(const char* side, int32_t target) { (void)side, (void)target; }
    // The floating text of an arena that could not be loaded.
    virtual void OnArenaLoadFailedMessage(const char* text) { (void)text; }
    virtual void OnDrawLoadingFrame(const char* picture) { (void)picture; }
    virtual void OnCenterArenaCamera(bool reset) { (void)reset; }
    // The found-items screen for the loot of a captured town.
    virtual void OnShowCapturedLoot(const MRVUNIT& winner) { (void)winner; }
    virtual void OnCapitalDestroyed(const char* town) { (void)town; }
    virtual void OnTownCaptured(const MRVUNIT& winner, int32_t hex) { (void)winner, (void)hex; }
    virtual void OnDungeonReward(const MRVUNIT& winner) { (void)winner; }
    virtual void OnTakeGuardObject(const MRVUNIT& winner) { (void)winner; }
    virtual void OnTakeItemObjectAfterBattle(const MRVUNIT& winner) { (void)winner; }

    // The arena's turns, input and actions.
    virtual void OnBattleDurationWarning() {}
    virtual void OnBattleDurationDamage(const MRVUNIT& unit, int32_t damage) { (void)unit, (void)damage; }
    virtual void OnArenaAiDebugView(const MRVUNIT& unit) { (void)unit; }
    virtual void OnArenaClick(const MRVUNIT& unit, int32_t hex, int32_t targetingMode, bool selectKey)
    {
        (void)unit, (void)hex, (void)targetingMode, (void)selectKey;
    }
    virtual void OnArenaCancel(const MRVUNIT& unit) { (void)unit; }
    virtual void OnTeleportUnit(const MRVUNIT& unit, int32_t hex, const char* effect)
    {
        (void)unit, (void)hex, (void)effect;
    }
    virtual void OnSelectSkill(const char* skill, const MRVUNIT* unit) { (void)skill, (void)unit; }
    virtual void OnAttackWithSkill(const MRVUNIT& attacker, const char* skill, const MRVUNIT* target, int32_t hex)
    {
        (void)attacker, (void)skill, (void)target, (void)hex;
    }
    virtual void OnSelectSummonPoint(const MRVUNIT& caster, const char* profile, const char* effect)
    {
        (void)caster, (void)profile, (void)effect;
    }
    virtual void OnChooseSummonArea(const char* profile, const char* effect) { (void)profile, (void)effect; }
    virtual void OnUnitDefend(const MRVUNIT& unit) { (void)unit; }
    virtual void OnShowActionHint(const char* text) { (void)text; }
    // A skill used: its targets' check code and how many entries it built.
    virtual void OnUseSkill(const char* skill, const MRVUNIT* user, int32_t hex, const MRVUNIT* other, int32_t otherHex,
                            int32_t code, uint32_t entries)
    {
        (void)skill, (void)user, (void)hex, (void)other, (void)otherHex, (void)code, (void)entries;
    }
    // An effect of a skill reaching a unit (null effect: none).
    virtual void OnSkillEffect(const MRVUNIT& unit, const char* effect, bool resisted)
    {
        (void)unit, (void)effect, (void)resisted;
    }
    virtual void OnCastSpellOnMap(const char* spell, const char* side, int32_t hex, const MRVUNIT* target)
    {
        (void)spell, (void)side, (void)hex, (void)target;
    }
    virtual void OnCastSpellOnUnit(const char* skill, const MRVUNIT& caster, const MRVUNIT& target)
    {
        (void)skill, (void)caster, (void)target;
    }

    // The battle's computer opponent.
    virtual void OnArenaUnitPass(const MRVUNIT& unit) { (void)unit; }
    virtual void OnArenaSkillApplied(const MRVUNIT& unit, const char* skill, const MRVUNIT& target, int32_t hex)
    {
        (void)unit, (void)skill, (void)target, (void)hex;
    }
    virtual void OnArenaDecision(const MRVUNIT& unit, const char* text) { (void)unit, (void)text; }

    // Cover: the candidates of a request, the choice, the decision and the
    // strike.
    virtual void OnRequestCover(const MRVUNIT& unit, int32_t hexLeft, bool attack,
                                const CDynamicArray<ZPUID>& candidates)
    {
        (void)unit, (void)hexLeft, (void)attack, (void)candidates;
    }
    virtual void OnChooseCoverUnit(const MRVUNIT& active, const MRVUNIT* candidate) { (void)active, (void)candidate; }
    virtual void OnAskCover(const MRVUNIT& candidate) { (void)candidate; }
    virtual void OnFinishCover(bool accept) { (void)accept; }
    virtual void OnApplyCover(const MRVUNIT& active, const MRVUNIT& cover) { (void)active, (void)cover; }
    virtual void OnDeclineCover(const MRVUNIT& active, const MRVUNIT* cover) { (void)active, (void)cover; }
    virtual void OnStartCoverStrike(const MRVUNIT& cover, const MRVUNIT& active) { (void)cover, (void)active; }

    // The battle's end.
    virtual void OnBattleEnd(const char* winner) { (void)winner; }
    virtual void OnBattleExperience(const MRVUNIT& unit, int32_t given, int32_t bonus, int32_t gained)
    {
        (void)unit, (void)given, (void)bonus, (void)gained;
    }
    virtual void OnPostBattleHealing(const MRVUNIT& healer, const MRVUNIT& patient) { (void)healer, (void)patient; }
    // The active unit's action time ran out.
    virtual void OnOpenArenaInventory(const MRVUNIT* active) { (void)active; }

    // The battle log and the floating texts (the font and colour shown).
    virtual void OnLogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit)
    {
        (void)attacker, (void)target, (void)dealt, (void)crit;
    }
    virtual void OnLogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount)
    {
        (void)healer, (void)target, (void)amount;
    }
    virtual void OnArenaPrintf(const char* line) { (void)line; }
    virtual void OnShowBattleMessage(const char* font, uint32_t colour, const char* text)
    {
        (void)font, (void)colour, (void)text;
    }
    virtual void OnShowArenaScreenMessage(const char* font, uint32_t colour, const char* text)
    {
        (void)font, (void)colour, (void)text;
    }

    // --- Network game ---

    // What this machine sends (in a network game; some notices come in
    // any game, where the game asks for the message).
    virtual void OnSendUnitCommand(const UnitCommandRecord& command) { (void)command; }
    virtual void OnSendUnitDataCheck(int32_t changeCode) { (void)changeCode; }
    virtual void OnSendStartBattle(const MRVUNIT* attacker, const MRVUNIT* defender)
    {
        (void)attacker, (void)defender;
    }
    virtual void OnOpenStartBattle(const char* attackerSide, const char* defenderSide)
    {
        (void)attackerSide, (void)defenderSide;
    }
    virtual void OnSendStartBattleRetreat(const MRVUNIT* attacker) { (void)attacker; }
    virtual void OnSendArenaReady() {}
    virtual void OnSendArenaOut() {}
    virtual void OnSendBattleEnd() {}
    virtual void OnSendCoverReq(const MRVUNIT* candidate) { (void)candidate; }
    virtual void OnSendArenaUnitState(bool cover) { (void)cover; }
    // A spell's or a skill's effect on a unit.
    virtual void OnSendSpellEffect(const MRVUNIT& target, const char* effect, bool resisted)
    {
        (void)target, (void)effect, (void)resisted;
    }
    virtual void OnSendRessurect(const MRVUNIT& unit, const MRVUNIT& fallen, int32_t hex, const char* effect)
    {
        (void)unit, (void)fallen, (void)hex, (void)effect;
    }
    virtual void OnMarkObjectChanged(const MRVUNIT* unit) { (void)unit; }
    virtual void OnSendObjectsSync() {}

    // What this machine takes from the others, waits for and runs out of.
    virtual void OnArenaUnitStateReceived(bool cover) { (void)cover; }
    virtual void OnShowWaitBox(const char* textId) { (void)textId; }
    virtual void OnHideWaitBox() {}
    // The start-battle screen's time ran out: the battle save is written.
    virtual void OnBattleTimerOut() {}

    // --- World map, turns and the mission ---

    // The mission's start and end, the start modes and saved games.
    virtual void OnRunStartMode(const char* mode, const char* arg) { (void)mode, (void)arg; }
    // A hot-seat game asked for by the start mode (not built yet).
    virtual void OnStartHotseat(const char* arg) { (void)arg; }
    // The lobby chooser of a multiplayer start: a lobby of the argument
    // (multiplayer), else the search (no argument), a lobby by its id or a
    // bookmark.
    virtual void OnLobbyChooser(bool multiplayer, const char* arg, uint64_t lobby)
    {
        (void)multiplayer, (void)arg, (void)lobby;
    }
    virtual void OnNetTryJoin(const char* arg, bool invite) { (void)arg, (void)invite; }
    // The splash painted after the start videos and the mission video.
    virtual void OnPaintSplash() {}
    virtual void OnReleaseVeterans() {}
    virtual void OnAchievementsMissionStart() {}
    // The sound service's sounds stopped as a map starts or a game resets.
    virtual void OnStopSounds() {}
    // The file service's loading screen dropped as a map starts.
    virtual void OnDropLoadingScreen() {}
    virtual void OnExpectedLoadCount(int32_t expected) { (void)expected; }
    virtual void OnEndMission(bool victory) { (void)victory; }
    virtual void OnRestartMap(const char* missionFile) { (void)missionFile; }
    virtual void OnLoadGame(const char* saveFile) { (void)saveFile; }
    virtual void OnSaveGame(const char* saveFile) { (void)saveFile; }
    virtual void OnQuickSave() {}
    virtual void OnAskQuickLoad() {}
    virtual void OnLoadArena(const char* arenaFile) { (void)arenaFile; }
    // The network screens closed after an answer that goes to the main menu.
    virtual void OnNetCloseScreens() {}

    // Turns.
    virtual void OnLogicMapUpdateTurn(int32_t turn) { (void)turn; }
    virtual void OnNetSendTerrainSync() {}
    virtual void OnNetSendNextTurn(const char* side) { (void)side; }
    virtual void OnNetSendActiveSideNeutrals() {}
    // The end of a game turn's experience and neutral town upgrades (not
    // given yet).
    virtual void OnGiveTurnExperience() {}
    virtual void OnUpgradeNeutralTowns() {}
    // The map camera moved to the selected unit's hex (null: the selected
    // town) at the end of a turn (the camera does not move yet).
    virtual void OnCameraMoveTo(const MRVUNIT* unit) { (void)unit; }
    virtual void OnNetSetPause(bool paused) { (void)paused; }

    // Units on the world map and in battle: the core's answers to the units.
    virtual void OnSelectUnit(const MRVUNIT* unit, bool flag) { (void)unit, (void)flag; }
    virtual void OnShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points)
    {
        (void)unit, (void)path, (void)points;
    }
    virtual void OnClearPathArrows() {}
    virtual void OnUpdateTurnQueueForUnit(const MRVUNIT* unit, int32_t initiativeChange)
    {
        (void)unit, (void)initiativeChange;
    }
    virtual void OnRevertMorph(const MRVUNIT* original) { (void)original; }
    virtual void OnReplaceByMorph(const MRVUNIT& replaced, const char* profile, const MRVUNIT* morph)
    {
        (void)replaced, (void)profile, (void)morph;
    }
    virtual void OnKillSummonedUnits(const MRVUNIT* summoner) { (void)summoner; }
    virtual void OnCountKillStatistics(const char* sideName, const MRVUNIT* victim) { (void)sideName, (void)victim; }
    virtual void OnSummonUnit(const char* profile, const char* sideName, int32_t hex)
    {
        (void)profile, (void)sideName, (void)hex;
    }
    virtual void OnAddResource(const MRV_PLAYSIDE* side, int32_t resource, int32_t amount)
    {
        (void)side, (void)resource, (void)amount;
    }
    virtual void OnSetUsedItem(const MRVITEM* item) { (void)item; }
    // An animation event that no one handles.
    virtual void OnUnitEvent(const MRVUNIT& unit, const char* eventName) { (void)unit, (void)eventName; }
    // A grass trail asked for (the grass draws none yet).
    virtual void OnGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                              float speed)
    {
        (void)end, (void)start, (void)halfWidth, (void)strength, (void)speed;
    }
    // The screen a map object opens is told its object; a shop's screen
    // also the shop's type and the buyer (null for none).
    virtual void OnSetInterfaceTarget(const char* screen, const ZPUID& object) { (void)screen, (void)object; }
    virtual void OnSetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer)
    {
        (void)shop, (void)shopType, (void)buyer;
    }

    // Unit life on the world map: triggers, deaths, loot, summons, parties.
    virtual void OnCheckTriggers(const MRVUNIT& unit) { (void)unit; }
    virtual void OnEnterTrigger(const char* zone, const MRVUNIT& unit) { (void)zone, (void)unit; }
    virtual void OnEnterTriggerSide(const char* zone, const char* side) { (void)zone, (void)side; }
    virtual void OnDropLoot(const MRVUNIT& unit, bool randomLoot) { (void)unit, (void)randomLoot; }
    virtual void OnAddLootContainer(const char* model, int32_t hex) { (void)model, (void)hex; }
    virtual void OnKillUnit(const MRVUNIT& unit, const MRVUNIT* killer) { (void)unit, (void)killer; }
    virtual void OnRemoveDeadUnit(const MRVUNIT& unit) { (void)unit; }
    virtual void OnCheckSideDestroyed() {}
    virtual void OnAddLandGuardian(const MRVUNIT& unit) { (void)unit; }
    virtual void OnJoinUnit(const MRVUNIT& leader, const MRVUNIT& unit) { (void)leader, (void)unit; }
    // A battle a mission script starts.
    virtual void OnStartBattle(const MRVUNIT& attacker, const MRVUNIT& defender, const char* arenaFile)
    {
        (void)attacker, (void)defender, (void)arenaFile;
    }
    virtual void OnUnitArrived(const MRVUNIT& unit) { (void)unit; }
    // A unit walked into one that has a dialog.
    virtual void OnUnitDialog(const MRVUNIT& unit) { (void)unit; }
    // An item a mission script gave (the found-item screen does not open
    // yet).
    virtual void OnShowGetItemForUnit(const MRVUNIT& unit, const char* item) { (void)unit, (void)item; }
    virtual void OnOpenFog(int32_t hex, int32_t radius) { (void)hex, (void)radius; }

    // What the world map tells the other machines.
    virtual void OnNetSendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag)
    {
        (void)unit, (void)skill, (void)flag;
    }
    virtual void OnNetSendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells)
    {
        (void)unit, (void)cells;
    }
    virtual void OnNetSendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                                  bool flag)
    {
        (void)user, (void)payer, (void)item, (void)target, (void)flag;
    }
    virtual void OnNetSendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                        bool removeMode, const MRVUNIT* other)
    {
        (void)index, (void)unit, (void)ownHex, (void)otherHex, (void)removeMode, (void)other;
    }
    virtual void OnNetSendMakeUnit(const MRVUNIT& unit, uint32_t flags) { (void)unit, (void)flags; }
    virtual void OnNetSendAddEffect(const MRVUNIT& unit, const char* effect) { (void)unit, (void)effect; }
    virtual void OnNetSendDeleteUnit(const MRVUNIT& unit) { (void)unit; }
    // Before the unit leaves the network's units (its network id).
    virtual void OnNetRmNetUnit(const MRVUNIT& unit) { (void)unit; }
    virtual void OnNetSendLightHistoryArea(const MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hidden)
    {
        (void)side, (void)hex, (void)radius, (void)hidden;
    }

    // The player's view: cursor, camera, messages, sounds and videos.
    virtual void OnSetCursor(int32_t cursor) { (void)cursor; }
    // Whether the map camera takes the player's input now.
    virtual void OnSetCameraControl(bool enabled) { (void)enabled; }
    // The map camera's saved view given back (the camera keeps none yet).
    virtual void OnRestoreSavedView() {}
    virtual void OnResetTargeting() {}
    virtual void OnClearTargeting() {}
    // A camera shake in the arena or on the world map.
    virtual void OnCameraShake(bool arena) { (void)arena; }
    virtual void OnShowStatusLine(const char* text) { (void)text; }
    virtual void OnShowMessageBox(const char* caption, const char* text, int32_t type)
    {
        (void)caption, (void)text, (void)type;
    }
    // The music chosen again for the mode (a help video opened).
    virtual void OnPlayModeMusic() {}
    // A video asked for (none plays yet).
    virtual void OnPlayVideo(const char* file) { (void)file; }
    virtual void OnPlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume)
    {
        (void)unit, (void)voiceEvent, (void)volume;
    }
    virtual void OnUnitVoice(const MRVUNIT& unit, const char* file) { (void)unit, (void)file; }
    virtual void OnNotification(const char* name) { (void)name; }
    virtual void OnAutoPlayFight(const MRVUNIT& attacker, const MRVUNIT& defender)
    {
        (void)attacker, (void)defender;
    }
    // A mission-script operation of the core that does not tell its own.
    virtual void OnScriptOperation(const char* operation, const std::vector<QuestCallArg>& args)
    {
        (void)operation, (void)args;
    }
};
