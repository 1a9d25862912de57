#pragma once
// Stand-in for the game core (the kernel's start entity "GMMRVCORE") until
// the game's own core registers the name: it joins the main chain and keeps
// the mission-script events that engine code fires at it, in order, since
// there are no mission scripts yet to run them. It is the units' game
// (UnitGame): what they read of it (mode, time of day, difficulty, sides,
// databases, the two scenes) is plain settable state; what they ask it to do
// is kept, in order, as records "Operation args". It is the GUI's game too
// (GuiGame, WidgetGame): the toolkit routes through the screens and plays
// interface sounds while it exists, and the game widgets reach the screens
// through it.

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_town.h"
#include "gui/game/zp_widget_game.h"
#include "gui/gui_game.h"
#include "kernel/zp_array.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_random.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameDatabases;
class gmMRVItemDatabase;
class gmMRVShipDatabase;
class gmMRVUnitDescDatabase;
class MESSAGE;
class MRVUNIT;
struct MRVITEM;
struct MRVSKILL;
struct MRVUNITDESC;

class HexGraph;
class ZPHexmap;
struct HexArenaPlacement;
struct HexArenaReport;

// One thing the core was asked to do: the operation's name and its arguments
// as one text.
struct CoreRecord
{
    std::string operation;
    std::string args;
};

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
// "s" text, "n" ZPUID, "p" pointer) and the value.
struct InterfaceValue
{
    char type = 0;
    uintptr_t number = 0;
    CString text;
    ZPUID id;
};

// A call the game's screens would have answered: "show", "close-all",
// "mode", "msg" (with the screen, format and values) or "item-info".
struct InterfaceCallRecord
{
    CString call;
    CString screen;
    CString format;
    CDynamicArray<InterfaceValue> values;
    int32_t mode = 0;
    ZPUID id;
};

struct ScreenAnswerRecord
{
    CString screen;
    intptr_t answer = 0;
};


// A town of the world map (kind 78): its garrison of units in the eight
// formation places, its side, the largest garrison cost it takes and its
// network id. Units of the garrison are held by the town (their holder).
class MRVTOWN final : public UnitTown
{
public:
    MRVTOWN();
    ~MRVTOWN() override;
    MRVTOWN(const MRVTOWN&) = delete;
    MRVTOWN& operator=(const MRVTOWN&) = delete;

    static MRVTOWN* FromId(const ZPUID& townId);
    // The leadership cost of the present garrison (1 for a unit without
    // description).
    int32_t GetGarrisonSize() const override;
    // Whether the unit may leave the garrison; a land guardian may not.
    bool CanMoveUnit(const ZPUID& unitId, CString& message) const override;
    // The unit joins the garrison and the town becomes its holder.
    bool AddToGarrison(const ZPUID& unitId) override;
    bool RemoveFromGarrison(const ZPUID& unitId) override;
    bool IsFriendlyTo(const char* sideName) const override;
};

class GMMRVCORE final : public ZP_MEL_OBJECT, public UnitGame, public GuiGame, public WidgetGame
{
public:
    GMMRVCORE();
    ~GMMRVCORE() override;
    bool Init() override;

    // The live game core, or null when none exists.
    static GMMRVCORE* Get();

    // The two scenes.
    GMMRV_ARENA_SCENE worldScene{true, "Worldmap"};
    GMMRV_ARENA_SCENE arenaScene{false, "Battle Arena"};
    UnitMap& WorldMap() override { return worldScene; }
    UnitMap& ArenaMap() override { return arenaScene; }

    // Sides by race name (any case); the first of a name is kept. The
    // lookups answer from these first, then from the world map's sides
    // once a mission has set them up.
    MRV_PLAYSIDE* AddPlayside(const char* raceName, int32_t playerType, int32_t lordType);
    MRV_PLAYSIDE* GetPlaysideByRaceName(const char* name) const override;
    // 0 for "neutral", 1 + the side's index for a side, -1 for anything else.
    int32_t GetRaceIdByName(const char* name) const override;
    // A land guardian upgrades to its next guardian; other descriptions by
    // the table of SetUnitUpgrade (first match, any case); empty when none or
    // the database does not know the result.
    CString GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc) const override;
    void SetUnitUpgrade(const char* from, const char* to);
    // A veteran kept from an earlier mission: found by its description id
    // (any case), taken back into play once.
    void AddVeteranUnit(const ZPUID& unit, const char* descriptionId);
    bool FindVeteranUnit(ZPUID& out, const char* name, const char* descriptionId) const override;
    void TakeVeteranUnit(const ZPUID& unit) override;

    // Makes a unit of the profile: a kept veteran of that profile (unless
    // noVeteran; only a story one with storyVeteransOnly), else a new unit
    // named after the profile. False, with "invalid unit id: %s" in the log,
    // for an unknown profile; the caller owns the unit made.
    bool CreateUnit(const char* profile, ZPUID& out, bool loadScene = false, bool noVeteran = false,
                    bool storyVeteransOnly = false) override;
    // The unit registered under that text id (any case); null id when none.
    ZPUID FindUnitByName(const char* textId) const override;
    // Whether the unit's side is played on this machine (local) or by the
    // computer; units without a known side go by the lists below.
    bool IsLocalUnit(const ZPUID& unit) const override;
    bool IsComputerUnit(const ZPUID& unit) const override;

    // Requests that the units make, kept in order.
    void Record(const char* operation, const std::string& args) override;
    const std::vector<CoreRecord>& GetRecords() const { return m_records; }
    void ClearRecords() { m_records.clear(); }
    void SelectUnit(const ZPUID& unit, bool flag) override;
    void ShowBattleMessage(const char* font, uint32_t colour, const float* position, const char* text) override;
    void PlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume) override;
    void OnNotify(const char* name) override;
    void ShowActionHint(const char* text) override;
    void ShowMessageBox(const char* caption, const char* text, int32_t type) override;
    void Net_SendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag) override;
    // The unit command "process path" (sub-command 9) with the unit's
    // network id and the cells.
    void Net_SendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells) override;
    void Net_MarkObjectChanged(const ZPUID& id) override;
    void Net_SendObjectsSync() override;
    void Net_SendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                         bool flag) override;

    // Battle services the units call, kept in order. The arena's turn queue,
    // the end of a morph (the replaced unit takes the morph's place), the
    // deaths of a summoner's summons, kill statistics, skill use (answered
    // with useSkillAnswer), battle-log lines and the resources of a side.
    void UpdateTurnQueueForUnit(const ZPUID& unit, int32_t initiativeChange) override;
    void RevertMorph(const ZPUID& replaced) override;
    void KillSummonedUnits(const ZPUID& summoner) override;
    void CountKillStatistics(const char* sideName, const MRVUNIT* victim) override;
    bool UseSkill(const MRVSKILL* skill, MRVUNIT* user, int32_t hex, MRVUNIT* other, int32_t otherHex) override;
    void Net_SendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                               bool removeMode, const MRVUNIT* other) override;
    void LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t dealt, bool crit) override;
    void LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount) override;
    void ArenaPrintf(const char* text) override;
    bool CanShowBattleMessage() const override { return true; }
    void AddResource(MRV_PLAYSIDE* playside, int32_t resource, int32_t amount) override;
    // The battle scene replacing a unit by a morph of a profile (the core
    // keeps the new unit); null when the profile is unknown.
    MRVUNIT* ReplaceByMorph(MRVUNIT& replaced, const char* profile) override;
    // The trigger zones are checked for a unit that entered a cell.
    void CheckTriggers(const ZPUID& unit) override;
    // World-map walking: the move-range display and path arrows (recorded).
    void ShowMoveRange(const MRVUNIT& unit, int32_t points) override;
    void ShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points) override;
    void ClearPathArrows() override;
    bool useSkillAnswer = true;
    // A unit of the profile summoned for the side at the hex (recorded);
    // false, with nothing recorded, for a hex outside the map or taken.
    bool SummonUnit(const char* profile, const char* sideName, int32_t hex) override;
    // Named zones of the arena map ("sn_melee" and the like): the cells of
    // each, looked up without regard to case.
    void AddZone(const char* name, const CDynamicArray<uint32_t>& cells);
    bool IsHexInZone(const char* name, int32_t hex) const override;

    // Fires the mission-script event of that name (first and second may be
    // null); kept in the record list.
    void SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value) override;
    const CDynamicArray<ScriptEventRecord>& GetScriptEvents() const { return m_events; }
    void ClearScriptEvents() { m_events.RemoveAll(); }

    // Plays the interface sound of that event (a click, an opened window);
    // kept in the sound list until the sound service plays them.
    void PlayGEISSound(int32_t event, float volume);
    void PlayInterfaceSound(int32_t event, float volume) override { PlayGEISSound(event, volume); }
    const CDynamicArray<InterfaceSoundRecord>& GetInterfaceSounds() const { return m_sounds; }
    void ClearInterfaceSounds() { m_sounds.RemoveAll(); }

    // The units queued for network synchronisation.
    CDynamicArray<ZPUID> netSyncUnits;
    void QueueNetworkSync(const ZPUID& unit) override;

    // The game screens: opening, closing, the game mode and messages. A
    // screen answers messages with the value set for it (0, as a missing
    // screen, until one is set).
    UnitGame& Game() override { return *this; }
    void ShowInterface(const char* name, int32_t arg) override;
    void CloseAllInterfaces(const char* keep) override;
    void SetGameMode(int32_t mode) override;
    void ShowItemInfo(const ZPUID& item, const ZPUID&, int32_t) override { RecordItemInfo(item); }
    intptr_t SendInterfaceMessageV(const char* screen, const char* format, va_list values) override;
    void SetScreenAnswer(const char* screen, intptr_t answer);
    void RecordItemInfo(const ZPUID& item);
    const CDynamicArray<InterfaceCallRecord>& GetInterfaceCalls() const { return m_calls; }
    void ClearInterfaceCalls() { m_calls.RemoveAll(); }

    // The units of this machine's and of computer players.
    CDynamicArray<ZPUID> localUnits;
    CDynamicArray<ZPUID> computerUnits;

    // The arena's attack orders and item use: the cover reaction to an
    // attack (answered with coverAnswer; ChooseCoverUnit makes the unit of
    // coverChoice the cover unit), the item chosen for use, targeting and
    // the cursor (recorded).
    bool coverAnswer = false;
    ZPUID coverChoice;
    bool RequestCover(MRVUNIT& attacker, int32_t hex) override;
    void ChooseCoverUnit(MRVUNIT& attacker, int32_t hex) override;
    const MRVITEM* usedItem = nullptr;
    const MRVITEM* GetUsedItem() const override { return usedItem; }
    void SetUsedItem(const MRVITEM* item) override;
    void ResetTargeting() override;
    void ClearTargeting() override;
    void SetCursor(int32_t cursor) override;
    // An animation event a unit does not handle itself: the caster's bones
    // ("SetCasterBones") are kept, any other name is recorded "UnitEvent".
    void OnUnitEvent(const MRVUNIT& unit, const char* eventName, MESSAGE& message) override;
    ZPUID casterBones;
    // The world map's zone-of-control map: per cell the number of placed,
    // visible units whose control radius covers it, -2 for blocked cells.
    void BuildZoneOfControlMap(CDynamicArray<int32_t>& map) const override;
    // Whether a visible unit hostile to the unit's side covers the cell with
    // its zone of control (blocked or uncovered cells: false).
    bool IsCellInHostileZoneOfControl(int32_t cell, const CDynamicArray<int32_t>& map,
                                      const MRVUNIT& unit) const override;
    // A grass trail drawn on the scene's hex map (recorded).
    void AddGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                       float speed) override;
    // The arena unit bars: the health-bar mode ("ShowHealthBar": 0 full
    // strength, 1 highlight the shown unit, 2 hidden), the unit the arena
    // interface shows, and a flag that hides every bar while set.
    int32_t healthBarMode = 0;
    ZPUID shownUnit;
    bool suppressBars = false;

private:
    CDynamicArray<InterfaceCallRecord> m_calls;
    CDynamicArray<ScreenAnswerRecord> m_answers;
    CDynamicArray<ScriptEventRecord> m_events;
    CDynamicArray<InterfaceSoundRecord> m_sounds;
    std::vector<CoreRecord> m_records;
    std::vector<std::unique_ptr<MRVUNIT>> m_morphs;
    std::vector<std::unique_ptr<MRV_PLAYSIDE>> m_sides;
    std::vector<std::pair<CString, CString>> m_upgrades;
    std::vector<std::pair<ZPUID, CString>> m_veterans;
    std::vector<std::pair<CString, CDynamicArray<uint32_t>>> m_zones;
};

// Whether the side playing now is human (true without a game core).
bool IsCurrentPlaySideHuman();
// Opens the item information screen for the item profile's id.
void ShowItemInfo(const ZPUID& item, const ZPUID& second, int32_t arg);
