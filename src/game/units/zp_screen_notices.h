#pragma once
// The notices the game tells its screens, by screen (zp_screen_notice.h says
// how a notice is written). The core, the units, the scene objects, the
// widgets and the screens themselves send them with Tell; a screen may read
// them back with ReadNotice, so both sides share one definition.

#include "game/units/zp_screen_notice.h"

#include "kernel/zp_uid.h"

#include <cstdint>
#include <tuple>

class CString;
template <class T>
class CDynamicArray;
class GMMRVActionClass;
class MRVUNIT;
struct MRVEFFECT;
struct MRVSKILL;

// --- ArenaInterface: the battle HUD ---

// A unit used an item in the battle.
struct ArenaItemUsed
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr int32_t kRequest = 50000;
    auto Fields() { return std::tie(kRequest); }
};

// The sides' unit panels are built again.
struct ArenaRebuildUnitPanels
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr int32_t kRequest = 50001;
    auto Fields() { return std::tie(kRequest); }
};

// The battle inventory closed.
struct ArenaInventoryClosed
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr int32_t kRequest = 50002;
    auto Fields() { return std::tie(kRequest); }
};

// A line of the battle log, with its kind (0 for ordinary lines).
struct ArenaAddLogLine
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr int32_t kRequest = 50003;
    int32_t kind = 0;
    const char* line = "";
    auto Fields() { return std::tie(kRequest, kind, line); }
};

// A line of the battle log without a kind.
struct ArenaAddPlainLogLine
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr int32_t kRequest = 50003;
    const char* line = "";
    auto Fields() { return std::tie(kRequest, line); }
};

// The hint bar shows the text (a text id or the text itself).
struct ArenaShowHint
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "ShowHint";
    const char* text = "";
    auto Fields() { return std::tie(kRequest, text); }
};

// Asks whether the pane of the fallen units is shown (answer 1).
struct ArenaIsFallenPaneShown
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "IsFallenPaneShown";
    auto Fields() { return std::tie(kRequest); }
};

// The bottom pane goes back to the living units.
struct ArenaSetBottomPane
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "SetBottomPane";
    auto Fields() { return std::tie(kRequest); }
};

// The unit may cover the attacked one: the HUD asks the player.
struct ArenaAskCover
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "AskCover";
    ZPUID unit;
    auto Fields() { return std::tie(kRequest, unit); }
};

// The pointer is over a unit's icon: the HUD previews the unit.
struct ArenaSelectUnit
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "ArenaSelectionUnit";
    ZPUID unit;
    auto Fields() { return std::tie(kRequest, unit); }
};

// The pointer left the unit icons: the preview goes.
struct ArenaUnselectUnit
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "ArenaUnselectionUnit";
    auto Fields() { return std::tie(kRequest); }
};

// The units of the panels changed (an effect ended).
struct ArenaUnitPanelsChanged
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "RebuildUnitPanels";
    auto Fields() { return std::tie(kRequest); }
};

// A unit's state on its panel changed (an effect began).
struct ArenaUnitPanelChanged
{
    static constexpr const char* kScreen = "ArenaInterface";
    static constexpr const char* kRequest = "UpdateUnitPanel";
    auto Fields() { return std::tie(kRequest); }
};

// --- BuffInfo: the tooltip of an effect ---

struct BuffInfoShow
{
    static constexpr const char* kScreen = "BuffInfo";
    const MRVEFFECT* effect = nullptr;
    auto Fields() { return std::tie(effect); }
};

// The effect on the unit with the turns it has left.
struct BuffInfoShowTimed
{
    static constexpr const char* kScreen = "BuffInfo";
    const MRVEFFECT* effect = nullptr;
    uint32_t timeLeft = 0;
    ZPUID unit;
    auto Fields() { return std::tie(effect, timeLeft, unit); }
};

// --- DialogInterface ---

// The dialog script of that file is loaded.
struct DialogLoadScript
{
    static constexpr const char* kScreen = "DialogInterface";
    const char* file = "";
    auto Fields() { return std::tie(file); }
};

// --- FetchVeteranInterface ---

// The hex the veteran taken comes onto.
struct FetchVeteranHex
{
    static constexpr const char* kScreen = "FetchVeteranInterface";
    int32_t hex = -1;
    auto Fields() { return std::tie(hex); }
};

// --- FullscreenMessageInterface ---

struct FullscreenMessageSetText
{
    static constexpr const char* kScreen = "FullscreenMessageInterface";
    const char* text = "";
    auto Fields() { return std::tie(text); }
};

// --- HelpInterface ---

// Closing the help returns to the world map.
struct HelpReturnToWorldMap
{
    static constexpr const char* kScreen = "HelpInterface";
    static constexpr int32_t kReturn = 1;
    auto Fields() { return std::tie(kReturn); }
};

// The help opened from a screen: "goto=" and the screen's name.
struct HelpGoto
{
    static constexpr const char* kScreen = "HelpInterface";
    const char* command = "";
    auto Fields() { return std::tie(command); }
};

struct HelpPlayNext
{
    static constexpr const char* kScreen = "HelpInterface";
    static constexpr const char* kRequest = "play_next";
    auto Fields() { return std::tie(kRequest); }
};

struct HelpPlayPrevious
{
    static constexpr const char* kScreen = "HelpInterface";
    static constexpr const char* kRequest = "play_prev";
    auto Fields() { return std::tie(kRequest); }
};

// The topic of the video (with or without folder and extension).
struct HelpPlayVideo
{
    static constexpr const char* kScreen = "HelpInterface";
    static constexpr const char* kRequest = "play_video";
    const char* video = "";
    auto Fields() { return std::tie(kRequest, video); }
};

// --- Journal ---

// The tasks and the recorded dialogs go.
struct JournalClear
{
    static constexpr const char* kScreen = "Journal";
    static constexpr const char* kRequest = "clear";
    auto Fields() { return std::tie(kRequest); }
};

// The tasks go; the dialogs stay.
struct JournalClearTasks
{
    static constexpr const char* kScreen = "Journal";
    static constexpr const char* kRequest = "clear_task";
    auto Fields() { return std::tie(kRequest); }
};

// A main or secondary task by its text id, with its state.
struct JournalAddTask
{
    static constexpr const char* kScreen = "Journal";
    static constexpr const char* kRequest = "task";
    const char* textId = "";
    bool main = false;
    int32_t state = 0;
    auto Fields() { return std::tie(kRequest, textId, main, state); }
};

// A dialog begins; its lines are recorded the first time only.
struct JournalStartDialog
{
    static constexpr const char* kScreen = "Journal";
    static constexpr const char* kRequest = "StartDialog";
    const char* name = "";
    auto Fields() { return std::tie(kRequest, name); }
};

struct JournalAddDialogLine
{
    static constexpr const char* kScreen = "Journal";
    static constexpr const char* kRequest = "Dialog";
    const char* speaker = "";
    const char* text = "";
    auto Fields() { return std::tie(kRequest, speaker, text); }
};

// The recorded dialogs written as the save game's text into out.
struct JournalSave
{
    static constexpr const char* kScreen = "Journal";
    static constexpr const char* kRequest = "Save";
    CString* out = nullptr;
    auto Fields() { return std::tie(kRequest, out); }
};

// --- LeaderNameInterface ---

// The hired leader whose name the box edits.
struct LeaderNameSetUnit
{
    static constexpr const char* kScreen = "LeaderNameInterface";
    MRVUNIT* unit = nullptr;
    auto Fields() { return std::tie(unit); }
};

// --- MainMenu ---

struct MainMenuShowPage
{
    static constexpr const char* kScreen = "MainMenu";
    uint32_t page = 0;
    auto Fields() { return std::tie(page); }
};

// --- MapObjectInfo: the tooltip of a map object ---

struct MapObjectInfoShow
{
    static constexpr const char* kScreen = "MapObjectInfo";
    GMMRVActionClass* object = nullptr;
    auto Fields() { return std::tie(object); }
};

// --- MessageBoxInterface ---

// The function a box calls with the answer.
using MessageBoxAnswer = void (*)(int32_t result);

// A question of the box type; the answer goes to the window (0 none).
// Refused (answer 0) while a box is shown.
struct MessageBoxAsk
{
    static constexpr const char* kScreen = "MessageBoxInterface";
    const char* caption = "";
    const char* text = "";
    uint32_t type = 0;
    uint32_t resultWindow = 0;
    auto Fields() { return std::tie(caption, text, type, resultWindow); }
};

// The same with a function that takes the answer.
struct MessageBoxAskWithAnswer
{
    static constexpr const char* kScreen = "MessageBoxInterface";
    const char* caption = "";
    const char* text = "";
    uint32_t type = 0;
    uint32_t resultWindow = 0;
    MessageBoxAnswer answer = nullptr;
    auto Fields() { return std::tie(caption, text, type, resultWindow, answer); }
};

// The same, and whether the box may close by itself.
struct MessageBoxAskClosable
{
    static constexpr const char* kScreen = "MessageBoxInterface";
    const char* caption = "";
    const char* text = "";
    uint32_t type = 0;
    uint32_t resultWindow = 0;
    MessageBoxAnswer answer = nullptr;
    bool autoClosable = true;
    auto Fields() { return std::tie(caption, text, type, resultWindow, answer, autoClosable); }
};

// The button of that answer enabled or disabled.
struct MessageBoxEnableButton
{
    static constexpr const char* kScreen = "MessageBoxInterface";
    bool enable = true;
    uint32_t answer = 0;
    auto Fields() { return std::tie(enable, answer); }
};

// --- MissionEndInterface ---

// Victory or defeat (1 or 0), and whether the achievements are shown.
struct MissionEndShow
{
    static constexpr const char* kScreen = "MissionEndInterface";
    int32_t victory = 0;
    int32_t achievements = 0;
    auto Fields() { return std::tie(victory, achievements); }
};

// --- MRVProgressLoading: the mission loading screen ---

struct LoadingClose
{
    static constexpr const char* kScreen = "MRVProgressLoading";
    static constexpr const char* kRequest = "Close";
    auto Fields() { return std::tie(kRequest); }
};

// The count of load steps (the first one locks the bar's maximum).
struct LoadingSetTotal
{
    static constexpr const char* kScreen = "MRVProgressLoading";
    int32_t total = 0;
    auto Fields() { return std::tie(total); }
};

// Whether the next briefing is spoken.
struct LoadingSetBriefingSpeech
{
    static constexpr const char* kScreen = "MRVProgressLoading";
    bool speech = false;
    auto Fields() { return std::tie(speech); }
};

struct LoadingSetBriefing
{
    static constexpr const char* kScreen = "MRVProgressLoading";
    const char* name = "";
    const char* title = "";
    auto Fields() { return std::tie(name, title); }
};

// The values of the kernel's "playerside" event, passed on.
struct LoadingPlayerSide
{
    static constexpr const char* kScreen = "MRVProgressLoading";
    const char* first = "";
    int32_t value = 0;
    const char* second = "";
    auto Fields() { return std::tie(first, value, second); }
};

// --- PartyInventory, StatInventory, TradeUnits, UnitUpgrade: a unit's stats changed ---

struct PartyInventoryRefresh
{
    static constexpr const char* kScreen = "PartyInventory";
    static constexpr int32_t kRefresh = 0;
    auto Fields() { return std::tie(kRefresh); }
};

struct StatInventoryRefresh
{
    static constexpr const char* kScreen = "StatInventory";
    static constexpr int32_t kRefresh = 0;
    auto Fields() { return std::tie(kRefresh); }
};

struct TradeUnitsRefresh
{
    static constexpr const char* kScreen = "TradeUnits";
    static constexpr int32_t kRefresh = 0;
    auto Fields() { return std::tie(kRefresh); }
};

struct UnitUpgradeRefresh
{
    static constexpr const char* kScreen = "UnitUpgrade";
    static constexpr int32_t kRefresh = 0;
    auto Fields() { return std::tie(kRefresh); }
};

// --- PauseBoxInterface ---

// The box's texts, and whether it offers to continue (1).
struct PauseBoxShow
{
    static constexpr const char* kScreen = "PauseBoxInterface";
    const char* caption = "";
    const char* text = "";
    uint32_t continueButton = 0;
    auto Fields() { return std::tie(caption, text, continueButton); }
};

// --- GetItemInterface: the found-items box ---

// Names of what a unit found (items, or "@resource amount"): with keep 0
// they replace what the box holds, else they wait behind it.
struct GetItemShowList
{
    static constexpr const char* kScreen = "GetItemInterface";
    int32_t keep = 0;
    const CDynamicArray<CString>* items = nullptr;
    auto Fields() { return std::tie(keep, items); }
};

// One thing given, the box bringing the world map back when it closes.
struct GetItemShowOne
{
    static constexpr const char* kScreen = "GetItemInterface";
    const char* item = nullptr;
    bool returnToMap = true;
    auto Fields() { return std::tie(item, returnToMap); }
};

// --- Shop2Interface ---

// The shop of that map object, its type and the buying unit (null: none).
struct Shop2Open
{
    static constexpr const char* kScreen = "Shop2Interface";
    ZPUID shop;
    int32_t type = 0;
    ZPUID buyer;
    auto Fields() { return std::tie(shop, type, buyer); }
};

// --- SkillGridInterface ---

struct SkillGridShowUnit
{
    static constexpr const char* kScreen = "SkillGridInterface";
    ZPUID unit;
    auto Fields() { return std::tie(unit); }
};

// --- SkillInfo: the tooltip of a skill ---

// The skill as the unit has it (a null unit: the bare skill).
struct SkillInfoShow
{
    static constexpr const char* kScreen = "SkillInfo";
    const MRVSKILL* skill = nullptr;
    ZPUID unit;
    auto Fields() { return std::tie(skill, unit); }
};

// --- SpellCastInterface ---

// 0 or 1: the two lists of the spell book.
struct SpellCastSetMode
{
    static constexpr const char* kScreen = "SpellCastInterface";
    int32_t mode = 0;
    auto Fields() { return std::tie(mode); }
};

// --- SplashScreen ---

struct SplashShowPicture
{
    static constexpr const char* kScreen = "SplashScreen";
    const char* file = "";
    auto Fields() { return std::tie(file); }
};

// --- StartBattleInterface ---

struct StartBattleRefreshButtons
{
    static constexpr const char* kScreen = "StartBattleInterface";
    static constexpr int32_t kRefresh = 0;
    auto Fields() { return std::tie(kRefresh); }
};

// A unit of a side changed (it was upgraded).
struct StartBattleSidesChanged
{
    static constexpr const char* kScreen = "StartBattleInterface";
    static constexpr bool kChanged = true;
    auto Fields() { return std::tie(kChanged); }
};

// --- TownHireUnitInterface ---

// The kind of units offered (0 leaders, 1 units, 2 veterans), whether they
// join the party, and whether the town's buildings limit them.
struct TownHireOpen
{
    static constexpr const char* kScreen = "TownHireUnitInterface";
    uint32_t kind = 0;
    bool intoParty = false;
    bool checkBuilding = false;
    auto Fields() { return std::tie(kind, intoParty, checkBuilding); }
};

// The mercenary camp whose units the screen offers next (the camp's use
// sends it before it opens the screen).
struct TownHireCamp
{
    static constexpr const char* kScreen = "TownHireUnitInterface";
    ZPUID camp;
    auto Fields() { return std::tie(camp); }
};

// The same for that slot of the party or the garrison.
struct TownHireOpenForSlot
{
    static constexpr const char* kScreen = "TownHireUnitInterface";
    uint32_t kind = 0;
    bool intoParty = false;
    uint32_t slot = 0;
    bool checkBuilding = false;
    auto Fields() { return std::tie(kind, intoParty, slot, checkBuilding); }
};

// --- TownUnitInterface ---

// The unit just hired, selected on the screen that asked for it.
struct TownUnitsSelectUnit
{
    static constexpr const char* kScreen = "TownUnitInterface";
    ZPUID unit;
    auto Fields() { return std::tie(unit); }
};

// --- TradeItems ---

// The two units that trade items.
struct TradeItemsOpen
{
    static constexpr const char* kScreen = "TradeItems";
    ZPUID first;
    ZPUID second;
    auto Fields() { return std::tie(first, second); }
};

// --- UnitInfoInterface: the unit card ---

// The unit alone, without its holder.
struct UnitInfoShowUnit
{
    static constexpr const char* kScreen = "UnitInfoInterface";
    ZPUID unit;
    auto Fields() { return std::tie(unit); }
};

// The unit with its holder (its leader, town or itself); mode 100 keeps
// the card open.
struct UnitInfoShowUnitWithHolder
{
    static constexpr const char* kScreen = "UnitInfoInterface";
    uint32_t mode = 0;
    ZPUID unit;
    auto Fields() { return std::tie(mode, unit); }
};

// The same on that page of the card.
struct UnitInfoShowUnitPage
{
    static constexpr const char* kScreen = "UnitInfoInterface";
    int32_t page = 0;
    uint32_t mode = 0;
    ZPUID unit;
    auto Fields() { return std::tie(page, mode, unit); }
};

// A unit description by its profile name (a unit not hired yet).
struct UnitInfoShowProfile
{
    static constexpr const char* kScreen = "UnitInfoInterface";
    uint32_t mode = 0;
    const char* profile = "";
    auto Fields() { return std::tie(mode, profile); }
};

// Asks whether the card stays open (answer 1).
struct UnitInfoIsSticky
{
    static constexpr const char* kScreen = "UnitInfoInterface";
    static constexpr bool kQuery = true;
    static constexpr const char* kNoProfile = "";
    auto Fields() { return std::tie(kQuery, kNoProfile); }
};

// The open card shows another unit.
struct UnitInfoSwitchUnit
{
    static constexpr const char* kScreen = "UnitInfoInterface";
    static constexpr bool kSwitch = true;
    ZPUID unit;
    auto Fields() { return std::tie(kSwitch, unit); }
};

// --- UnitUpgrade ---

// The factor of the upgrade prices (a mercenary camp's).
struct UnitUpgradeSetPriceFactor
{
    static constexpr const char* kScreen = "UnitUpgrade";
    float factor = 1.0f;
    auto Fields() { return std::tie(factor); }
};

// --- WaitPlayerBoxInterface ---

// The box opens when players are waited for.
struct WaitPlayerBoxUpdate
{
    static constexpr const char* kScreen = "WaitPlayerBoxInterface";
    static constexpr uint32_t kUpdate = 0;
    auto Fields() { return std::tie(kUpdate); }
};

// --- WorldMapInterface ---

// A unit changed (1: a leader was placed in a town): the leader selector
// is brought up to date.
struct WorldMapUpdateLeaderSelector
{
    static constexpr const char* kScreen = "WorldMapInterface";
    bool leaderPlaced = false;
    auto Fields() { return std::tie(leaderPlaced); }
};

// The building the next build order is for: the side's race and the
// building's name.
struct WorldMapSetBuildingTarget
{
    static constexpr const char* kScreen = "WorldMapInterface";
    const char* race = "";
    const char* building = "";
    auto Fields() { return std::tie(race, building); }
};
