/*
 * Declares a listener that turns the game's notices into data which tools and tests can read back.
 * Notices arrive through the GameListener overrides and end in one of four lists: text records,
 * interface calls, script events and interface sounds. Text records enter through AddRecord, which
 * also tells onRecord. Screen answers work the other way round: a caller sets them beforehand, and
 * the game reads them through AnswerUnheardScreen. The lists grow until their own Clear method is
 * called, so a test that checks one step clears the lists it reads before that step.
 */
#pragma once
// The game's listener of the tools and the tests: it keeps what the game
// told it, in order (operations with their arguments as text, screen calls,
// interface sounds and script events), and gives the answer set for a
// screen that no screen object takes (0 unless set).
//
// Every new core starts with a trace of its own (dropped at its Init, as the
// started game keeps none); TraceOf gives the trace of a core, attaching a
// new one when it has none or another listener.

#include "game/core/gmMRVCore.h"

#include <functional>
#include <string>
#include <vector>

// One thing the core was asked to do: the operation's name and its arguments
// as one text.
struct CoreRecord
{
    // Compared as a whole and with case by CountRecords, so a changed spelling makes a count drop
    // to 0 without any error.
    std::string operation;
    // Empty text is a value like any other here: CountRecords given "" finds just the records with
    // no argument text.
    std::string args;
};

// Each override has to match a virtual method of GameListener exactly, so a signature changed
// there stops the build here instead of silently losing a notice. The section comments name the
// source file that holds each group's bodies.
class CoreTrace : public GameListener
{
public:
    // Returns the live list, not a copy. References to single records may dangle once another
    // operation is added, so copy a record that has to outlast the next call into the game.
    const std::vector<CoreRecord>& GetRecords() const { return m_records; }
    // The records of that operation (and those arguments, when given).
    size_t CountRecords(const std::string& operation, const char* args = nullptr) const
    {
        // With the records Move "1", Move "2" and Stop "1", CountRecords("Move") gives 2,
        // CountRecords("Move", "1") gives 1 and CountRecords("Move", "") gives 0. A null args
        // skips the comparison of arguments.
        size_t n = 0;
        // The comparisons bind tighter than the &&, so each record adds 1 or 0. The args pointer
        // is tested first, because comparing a string with a null pointer is undefined.
        for (const CoreRecord& r : m_records)
            n += r.operation == operation && (!args || r.args == args);
        return n;
    }
    // Empties the text records alone. Interface calls, script events, sounds and the screen
    // answers stay, and onRecord remains set.
    void ClearRecords() { m_records.clear(); }
    const CDynamicArray<InterfaceCallRecord>& GetInterfaceCalls() const { return m_calls; }
    // Screen calls have a list of their own, so clearing the text records does not reset what
    // GetInterfaceCalls returns.
    void ClearInterfaceCalls() { m_calls.RemoveAll(); }
    const CDynamicArray<ScriptEventRecord>& GetScriptEvents() const { return m_events; }
    // A script event is kept twice, and this drops just the event form; its "SendScriptEvent" text
    // record stays until ClearRecords.
    void ClearScriptEvents() { m_events.RemoveAll(); }
    const CDynamicArray<InterfaceSoundRecord>& GetInterfaceSounds() const { return m_sounds; }
    void ClearInterfaceSounds() { m_sounds.RemoveAll(); }
    // Setting a screen again replaces its answer, so a name has at most one entry. Answers are not
    // removed by the Clear methods; to undo one, set it to 0.
    void SetScreenAnswer(const char* screen, intptr_t answer);
    // A result of 0 does not tell whether the screen was set to 0 or was never set.
    intptr_t GetScreenAnswer(const char* screen) const;

    // Called for every operation as it is written (tools print them live).
    std::function<void(const CoreRecord&)> onRecord;

    // The record is stored before onRecord runs, so a callback already sees it as the last of
    // GetRecords. A null operation is kept as an empty name. A callback that adds a record itself
    // is entered again for that one.
    void AddRecord(const char* operation, const std::string& args);

    // The game's notices.
    void OnInterfaceCall(const InterfaceCallRecord& call) override { m_calls.Add(call); }
    // Sounds go straight to their own list: they make no text record, do not reach onRecord and
    // are not seen by CountRecords.
    void OnInterfaceSound(const InterfaceSoundRecord& sound) override { m_sounds.Add(sound); }
    // Kept as the event and as its "SendScriptEvent" record (core_trace_world.cpp).
    void OnScriptEvent(const ScriptEventRecord& event) override;
    // The question itself leaves no trace; it is a plain look-up in the answers set before.
    intptr_t AnswerUnheardScreen(const char* screen) override { return GetScreenAnswer(screen); }

    // Each notice below is kept as the operation's record, its arguments
    // written as the game wrote them.

    // --- Units and the scene (core_trace_scene.cpp) ---
    void OnNetSendMapObjectParty(const MRVUNIT& leader, const char* placeName, int32_t reason) override;
    void OnNetSendMapObjectInteract(const MRVUNIT& unit, const char* objectName) override;
    // The object comes as an id and not as a reference, so the notice does not need the object
    // itself to be at hand.
    void OnNetForgetMapObject(const ZPUID& object) override;
    void OnNetAddLoadedMapObject(int32_t networkId) override;
    void OnZoneCleanupDeadUnits() override;
    void OnMapObjectItemsFound(const MRVUNIT& unit, const CDynamicArray<CString>& items) override;
    void OnSceneAchievementProgress(int32_t type, int32_t count) override;
    void OnDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                         const char* dungeonName) override;
    void OnTownLandFogUpdate() override;
    // The change is signed, so one notice can tell of a gain as well as a loss.
    // OnSideBuildingCount below has no such number.
    void OnSideTownCount(const char* sideName, int32_t delta) override;
    void OnSideBuildingCount(const char* sideName) override;
    void OnTownBuildRefresh() override;
    void OnTownAttack(const MRVUNIT& unit, const char* townName) override;
    void OnNetSendTownDestroy(const char* townName, const char* sideName) override;
    void OnDebugPrint(int32_t x, int32_t y, const char* text) override;
    void OnFrameHold(int32_t milliseconds) override;
    // Both units have the same type, so the compiler cannot catch a swapped pair; the order is the
    // old unit, then the new one.
    void OnNetReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to) override;
    void OnForgetMorphUnit(const MRVUNIT& unit) override;
    void OnSceneUnitOrder(const MRVUNIT& unit, bool attack) override;
    void OnQuestGameMode(int32_t mode) override;
    void OnQuestMissionVictory(bool victory) override;
    void OnQuestSaveBlocked(bool blocked) override;
    void OnChooseResurrectHex(const MRVUNIT& unit, const char* effect) override;
    void OnChooseTeleportHex(const MRVUNIT& unit, const char* fx, const char* skillName) override;
    // The two flags have no telling names, so their order is all that sets them apart; keep it the
    // same in the record's text.
    void OnEffectOrderAction(const MRVUNIT& actor, const MRVUNIT& target, bool value1, bool value2) override;
    void OnEffectOrderAttack(const MRVUNIT& attacker, const MRVUNIT& target, int32_t hex, bool value1,
                             bool value2) override;
    void OnUnitReceivedItem(const MRVUNIT& unit, const char* item) override;
    void OnUnitAttackSent(const MRVUNIT& unit, int32_t hex) override;
    // Targets come as a list of ids, so one notice covers an attack with several targets, or with
    // none when the list is empty.
    void OnAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                      const CDynamicArray<ZPUID>& targets) override;
    void OnUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume) override;
    void OnUnitFadeOut(const MRVUNIT& unit, float seconds) override;
    void OnNetSendUnitPass(const MRVUNIT& unit) override;
    void OnMapObjectCloseScreens() override;
    void OnMapObjectFX(const char* fx, int32_t hex) override;
    void OnMapObjectMinimapRefresh() override;
    void OnNetSendPickUp(const MRVUNIT& unit) override;
    void OnCountPickedItem(const char* sideName) override;
    void OnAddChangedShop(const ZPUID& shop) override;
    void OnSummonFacing(float angle) override;
    void OnUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed) override;
    void OnUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent) override;
    void OnUnitOverrideShader(const MRVUNIT& unit, const char* shader) override;
    // Unlike the unit in the notices just above, target is a pointer and may be null, so the body
    // has to test it before reading the unit.
    void OnFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target) override;
    void OnNetPauseRequest(bool paused) override;
    void OnBattleLeaderInfo(bool attacker) override;
    void OnNetSendShopEffect(const MRVUNIT& unit, const char* effect) override;
    void OnOptionsGamma(float gamma) override;
    void OnOptionsTextureReload() override;
    void OnOptionsDeviceReset() override;
    void OnOptionsContourAlpha(float alpha) override;
    void OnOptionsRestart() override;

    // --- Battle (core_trace_battle.cpp) ---
    void OnTryAttack(const MRVUNIT& attacker, const MRVUNIT& target, bool duelA, bool duelB) override;
    void OnAttackEvent(const char* first, const char* second, const MRVUNIT& attacker, const MRVUNIT& target) override;
    // Both sides are pointers here, while OnAttackEvent above takes references. A body for this
    // notice cannot assume that either unit is there.
    void OnPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, int32_t hex, int32_t approachHex,
                         const char* arena) override;
    void OnBattleBalance(const MRVUNIT& attacker, const MRVUNIT& defender, float balance, float survival) override;
    void OnAutoResolveBattle(const MRVUNIT* winner, const MRVUNIT* loser, bool loserKilled) override;
    void OnUpdateShips() override;
    void OnBattleResult(const MRVUNIT& winner, int32_t hex) override;
    void OnSaveBattleGame() override;
    void OnBeginPendingBattle(const MRVUNIT* attacker, const MRVUNIT* defender, const char* arena) override;
    void OnArenaStrategyTarget(const char* side, int32_t target) override;
    void OnArenaLoadFailedMessage(const char* text) override;
    void OnDrawLoadingFrame(const char* picture) override;
    void OnCenterArenaCamera(bool reset) override;
    void OnShowCapturedLoot(const MRVUNIT& winner) override;
    void OnCapitalDestroyed(const char* town) override;
    void OnTownCaptured(const MRVUNIT& winner, int32_t hex) override;
    void OnDungeonReward(const MRVUNIT& winner) override;
    void OnTakeGuardObject(const MRVUNIT& winner) override;
    void OnTakeItemObjectAfterBattle(const MRVUNIT& winner) override;
    void OnBattleDurationWarning() override;
    void OnBattleDurationDamage(const MRVUNIT& unit, int32_t damage) override;
    void OnArenaAiDebugView(const MRVUNIT& unit) override;
    void OnArenaClick(const MRVUNIT& unit, int32_t hex, int32_t targetingMode, bool selectKey) override;
    void OnArenaCancel(const MRVUNIT& unit) override;
    void OnTeleportUnit(const MRVUNIT& unit, int32_t hex, const char* effect) override;
    // The skill comes before the unit here, but after the attacker in OnAttackWithSkill; mind the
    // order when one body is modelled on the other.
    void OnSelectSkill(const char* skill, const MRVUNIT* unit) override;
    void OnAttackWithSkill(const MRVUNIT& attacker, const char* skill, const MRVUNIT* target, int32_t hex) override;
    void OnSelectSummonPoint(const MRVUNIT& caster, const char* profile, const char* effect) override;
    void OnChooseSummonArea(const char* profile, const char* effect) override;
    void OnUnitDefend(const MRVUNIT& unit) override;
    void OnShowActionHint(const char* text) override;
    // Two units each come with a hex of their own: hex follows user and otherHex follows other.
    // Both hexes are plain integers, so a swap would compile.
    void OnUseSkill(const char* skill, const MRVUNIT* user, int32_t hex, const MRVUNIT* other, int32_t otherHex,
                    int32_t code, uint32_t entries) override;
    void OnSkillEffect(const MRVUNIT& unit, const char* effect, bool resisted) override;
    void OnCastSpellOnMap(const char* spell, const char* side, int32_t hex, const MRVUNIT* target) override;
    void OnCastSpellOnUnit(const char* skill, const MRVUNIT& caster, const MRVUNIT& target) override;
    void OnArenaUnitPass(const MRVUNIT& unit) override;
    void OnArenaSkillApplied(const MRVUNIT& unit, const char* skill, const MRVUNIT& target, int32_t hex) override;
    void OnArenaDecision(const MRVUNIT& unit, const char* text) override;
    void OnRequestCover(const MRVUNIT& unit, int32_t hexLeft, bool attack,
                        const CDynamicArray<ZPUID>& candidates) override;
    // The active unit is a reference and always present, but the candidate may be null, which lets
    // the game report that there is none.
    void OnChooseCoverUnit(const MRVUNIT& active, const MRVUNIT* candidate) override;
    void OnAskCover(const MRVUNIT& candidate) override;
    void OnFinishCover(bool accept) override;
    void OnApplyCover(const MRVUNIT& active, const MRVUNIT& cover) override;
    void OnDeclineCover(const MRVUNIT& active, const MRVUNIT* cover) override;
    void OnStartCoverStrike(const MRVUNIT& cover, const MRVUNIT& active) override;
    void OnBattleEnd(const char* winner) override;
    void OnBattleExperience(const MRVUNIT& unit, int32_t given, int32_t bonus, int32_t gained) override;
    void OnPostBattleHealing(const MRVUNIT& healer, const MRVUNIT& patient) override;
    void OnOpenArenaInventory(const MRVUNIT* active) override;
    // Attacker and target may each be null, so damage can be logged without a unit on either side.
    void OnLogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit) override;
    void OnLogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount) override;
    void OnArenaPrintf(const char* line) override;
    void OnShowBattleMessage(const char* font, uint32_t colour, const char* text) override;
    void OnShowArenaScreenMessage(const char* font, uint32_t colour, const char* text) override;

    // --- Network game (core_trace_net.cpp) ---
    void OnSendUnitCommand(const UnitCommandRecord& command) override;
    void OnSendUnitDataCheck(int32_t changeCode) override;
    void OnSendStartBattle(const MRVUNIT* attacker, const MRVUNIT* defender) override;
    void OnOpenStartBattle(const char* attackerSide, const char* defenderSide) override;
    void OnSendStartBattleRetreat(const MRVUNIT* attacker) override;
    void OnSendArenaReady() override;
    void OnSendArenaOut() override;
    void OnSendBattleEnd() override;
    void OnSendCoverReq(const MRVUNIT* candidate) override;
    // Told when the state is sent; OnArenaUnitStateReceived is the notice for the receiving end. A
    // test can therefore check the two directions apart.
    void OnSendArenaUnitState(bool cover) override;
    void OnSendSpellEffect(const MRVUNIT& target, const char* effect, bool resisted) override;
    void OnSendRessurect(const MRVUNIT& unit, const MRVUNIT& fallen, int32_t hex, const char* effect) override;
    void OnMarkObjectChanged(const MRVUNIT* unit) override;
    void OnSendObjectsSync() override;
    void OnArenaUnitStateReceived(bool cover) override;
    void OnShowWaitBox(const char* textId) override;
    void OnHideWaitBox() override;
    void OnBattleTimerOut() override;

    // --- World map, turns and the mission (core_trace_world.cpp) ---
    void OnRunStartMode(const char* mode, const char* arg) override;
    void OnStartHotseat(const char* arg) override;
    // The lobby is an unsigned 64-bit number, so writing it through a 32-bit or signed type could
    // change its digits in the record.
    void OnLobbyChooser(bool multiplayer, const char* arg, uint64_t lobby) override;
    void OnNetTryJoin(const char* arg, bool invite) override;
    void OnPaintSplash() override;
    void OnReleaseVeterans() override;
    void OnAchievementsMissionStart() override;
    void OnStopSounds() override;
    void OnDropLoadingScreen() override;
    void OnExpectedLoadCount(int32_t expected) override;
    void OnEndMission(bool victory) override;
    void OnRestartMap(const char* missionFile) override;
    void OnLoadGame(const char* saveFile) override;
    void OnSaveGame(const char* saveFile) override;
    void OnQuickSave() override;
    void OnAskQuickLoad() override;
    void OnLoadArena(const char* arenaFile) override;
    void OnNetCloseScreens() override;
    void OnLogicMapUpdateTurn(int32_t turn) override;
    void OnNetSendTerrainSync() override;
    void OnNetSendNextTurn(const char* side) override;
    void OnNetSendActiveSideNeutrals() override;
    void OnGiveTurnExperience() override;
    void OnUpgradeNeutralTowns() override;
    void OnCameraMoveTo(const MRVUNIT* unit) override;
    void OnNetSetPause(bool paused) override;
    void OnSelectUnit(const MRVUNIT* unit, bool flag) override;
    // The path is a reference to the game's own array, so a body that needs the cells later has to
    // copy them.
    void OnShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points) override;
    void OnClearPathArrows() override;
    void OnUpdateTurnQueueForUnit(const MRVUNIT* unit, int32_t initiativeChange) override;
    void OnRevertMorph(const MRVUNIT* original) override;
    // The replaced unit is a reference, the morph a pointer that may be null; the profile name is
    // passed beside it and does not depend on it.
    void OnReplaceByMorph(const MRVUNIT& replaced, const char* profile, const MRVUNIT* morph) override;
    void OnKillSummonedUnits(const MRVUNIT* summoner) override;
    void OnCountKillStatistics(const char* sideName, const MRVUNIT* victim) override;
    void OnSummonUnit(const char* profile, const char* sideName, int32_t hex) override;
    void OnAddResource(const MRV_PLAYSIDE* side, int32_t resource, int32_t amount) override;
    void OnSetUsedItem(const MRVITEM* item) override;
    void OnUnitEvent(const MRVUNIT& unit, const char* eventName) override;
    // The end point comes before the start point. Both are references to arrays of exactly three
    // floats, so the compiler refuses another length but not a swapped pair.
    void OnGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                      float speed) override;
    void OnSetInterfaceTarget(const char* screen, const ZPUID& object) override;
    void OnSetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer) override;
    void OnCheckTriggers(const MRVUNIT& unit) override;
    void OnEnterTrigger(const char* zone, const MRVUNIT& unit) override;
    void OnEnterTriggerSide(const char* zone, const char* side) override;
    void OnDropLoot(const MRVUNIT& unit, bool randomLoot) override;
    void OnAddLootContainer(const char* model, int32_t hex) override;
    // The dead unit is always given, while killer may be null, so a death without a killing unit
    // can be told too.
    void OnKillUnit(const MRVUNIT& unit, const MRVUNIT* killer) override;
    void OnRemoveDeadUnit(const MRVUNIT& unit) override;
    void OnCheckSideDestroyed() override;
    void OnAddLandGuardian(const MRVUNIT& unit) override;
    void OnJoinUnit(const MRVUNIT& leader, const MRVUNIT& unit) override;
    void OnStartBattle(const MRVUNIT& attacker, const MRVUNIT& defender, const char* arenaFile) override;
    void OnUnitArrived(const MRVUNIT& unit) override;
    void OnUnitDialog(const MRVUNIT& unit) override;
    void OnShowGetItemForUnit(const MRVUNIT& unit, const char* item) override;
    void OnOpenFog(int32_t hex, int32_t radius) override;
    void OnNetSendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag) override;
    void OnNetSendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells) override;
    void OnNetSendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                          bool flag) override;
    // The two hexes stand between the units: ownHex follows unit, otherHex comes before removeMode
    // and other. Both units are pointers and may be null.
    void OnNetSendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                bool removeMode, const MRVUNIT* other) override;
    void OnNetSendMakeUnit(const MRVUNIT& unit, uint32_t flags) override;
    void OnNetSendAddEffect(const MRVUNIT& unit, const char* effect) override;
    void OnNetSendDeleteUnit(const MRVUNIT& unit) override;
    void OnNetRmNetUnit(const MRVUNIT& unit) override;
    void OnNetSendLightHistoryArea(const MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hidden) override;
    void OnSetCursor(int32_t cursor) override;
    void OnSetCameraControl(bool enabled) override;
    void OnRestoreSavedView() override;
    void OnResetTargeting() override;
    void OnClearTargeting() override;
    void OnCameraShake(bool arena) override;
    void OnShowStatusLine(const char* text) override;
    void OnShowMessageBox(const char* caption, const char* text, int32_t type) override;
    void OnPlayModeMusic() override;
    void OnPlayVideo(const char* file) override;
    void OnPlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume) override;
    // Separate from OnPlayUnitVoice above, which names the voice by number and may have no unit;
    // here the unit is certain and the voice is a file name.
    void OnUnitVoice(const MRVUNIT& unit, const char* file) override;
    void OnNotification(const char* name) override;
    void OnAutoPlayFight(const MRVUNIT& attacker, const MRVUNIT& defender) override;
    // The one notice whose operation name comes in as an argument, so script operations need no
    // override each. The arguments keep their own type up to this point and become text in the
    // body.
    void OnScriptOperation(const char* operation, const std::vector<QuestCallArg>& args) override;

private:
    // One entry of the table behind SetScreenAnswer and GetScreenAnswer; both search it from the
    // front by name.
    struct ScreenAnswer
    {
        CString screen;
        intptr_t answer = 0;
    };

    // Each list keeps its own order, but nothing links the lists: whether a sound came before or
    // after an operation cannot be read from them.
    std::vector<CoreRecord> m_records;
    CDynamicArray<InterfaceCallRecord> m_calls;
    CDynamicArray<ScriptEventRecord> m_events;
    CDynamicArray<InterfaceSoundRecord> m_sounds;
    // Kept apart from what the game told, as this is input from the tool or test; it lasts as long
    // as the trace does.
    CDynamicArray<ScreenAnswer> m_answers;
};

// The trace the core tells: its own when it has one, else a new one it
// adopts (dropped at Init like the one a new core starts with).
CoreTrace& TraceOf(GMMRVCORE& core);
// The core's trace, or an empty one.
const CoreTrace& TraceOf(const GMMRVCORE& core);
