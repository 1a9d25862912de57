#pragma once
// The unit card ("UnitInfoInterface") and what shares its rules: the stat
// lines that every unit screen writes under the same window ids, the stat
// reference and the skill page of the card, the training screen
// ("UnitUpgrade") and the skill grid screen ("SkillGridInterface").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "game/screens/gmMRVUnitViewCamera.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class MESSAGE;
class MRVUNIT;
struct MRVUNITDESC;

// --- Stat lines ---

// What one stat line becomes: the text (when the rule sets one) and the
// visibility (-1 left as it is, 0 hidden, 1 shown). A window id outside the
// table is not handled.
struct UnitStatLine
{
    bool handled = false;
    bool hasText = false;
    CString text;
    int32_t visibility = -1;
};

// The rule of one stat line id for a unit whose stats are up to date; texts
// named by an id are translated.
UnitStatLine ComputeUnitStatLine(int32_t lineId, MRVUNIT& unit, const MRVUNITDESC& desc);
// The stat line ids with a rule of their own, in the table's order; the
// resistance lines (7031 to 7040) share one rule outside the table.
std::vector<int32_t> UnitStatLineTableIds();
// Writes the stat lines of a unit into the windows of the list whose ids
// have a rule. With keepShown a line to be shown keeps its visibility.
void FillUnitStatLines(const CDynamicArray<ZPUID>& windows, MRVUNIT& unit, const MRVUNITDESC& desc, bool keepShown);
// The card's two map lines, for the card's holder unit only.
void FillUnitMapLines(const CDynamicArray<ZPUID>& windows, MRVUNIT& unit, const ZPUID& holder);
// The world-map movement left of a unit: 10000 when its top action state
// carries bit 16, else the derived movwm minus the points spent, not below 0.
int32_t UnitMapMovementLeft(MRVUNIT& unit);

// --- Training ---

// The gold asked for the experience lacking: the product in single
// precision truncated toward zero; -1 when it lies beyond the 32-bit range
// (no side can pay it).
int64_t CalcTrainingCost(int32_t expToGain, float priceFactor);
// The experience a unit lacks for its next level (never below 0).
int32_t CalcExpToGain(const MRVUNIT& unit);

// --- Skill snapshots ---

// A unit's skill state as the card first saw it: its free skill-grid points
// and the cost field of each skill-table entry, in table order.
struct UnitSkillSnapshot
{
    ZPUID unit;
    int32_t points = 0;
    std::vector<int32_t> costs;
};

// Adds a snapshot of the unit when it has none yet.
void TakeSkillSnapshot(std::vector<UnitSkillSnapshot>& snapshots, const MRVUNIT& unit);
const UnitSkillSnapshot* FindSkillSnapshot(const std::vector<UnitSkillSnapshot>& snapshots, const ZPUID& unit);
// Gives the unit back its snapshot's points and entry costs (entries the
// snapshot does not hold stay as they are); the number of entries changed,
// -1 without a snapshot.
int32_t RestoreSkillSnapshot(const std::vector<UnitSkillSnapshot>& snapshots, MRVUNIT& unit);

// One row of the stat reference: its windows, its stat and the primary stat
// it belongs to (-1 for a primary row).
struct StatReferenceRow
{
    ZPUID row;
    ZPUID value;
    ZPUID icon;
    int32_t stat = 0;
    int32_t primary = -1;
    int32_t column = 0;
    int32_t line = 0;
};

// The rows of the stat reference in their order, without windows: for each
// primary stat its own row, then one row for each pair of a derived
// formula that uses it.
std::vector<StatReferenceRow> PlanStatReference();
// The text of a row's value window for a unit's stats (up to date).
CString StatReferenceText(const StatReferenceRow& row, const MRVUNIT& unit);

// --- The card ---

class GMMRV_UNIT_INFO_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_UNIT_INFO_INTERFACE() { windowList = &windows; }
    ~GMMRV_UNIT_INFO_INTERFACE() override;

    bool Open() override;
    void Close() override;
    void Shutdown() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    void OpenUnitCard(const ZPUID& unit);
    void ShowUnit(const ZPUID& unit);
    void SelectPage(int32_t page);
    void FillCard();
    void FillPartyButtons();
    void StepPartyMember(bool forward);
    void SetSticky(bool on);
    void SetHolderAndUnit(const ZPUID& unit, const ZPUID& holder);
    void ShowProfile(const char* profile);
    // The holder's party: the holder unit, its members and reserve, or a
    // town's garrison; at most twelve.
    void BuildPartyList(CDynamicArray<ZPUID>& out) const;
    // Keys: Shift, the arrows and WASD; true when handled.
    bool OnKey(int32_t key);
    // The abilities (list A) and the effects (lists B and C) of the unit.
    void FillIconLists(MRVUNIT& unit);
    void SetUpIconList(int32_t list);
    bool AddIcon(int32_t list, int32_t kind, const ZPUID& target, const void* skill, const ZPUID& owner);
    // A list's scroll bar after a fill: enabled when the icons take more
    // rows than the list shows, its range the rows hidden, back at the top.
    void LayOutIconList(int32_t list);
    // Every event of the card's windows: a list follows its scroll bar
    // (moved, or let go and snapped to a whole row).
    void ScrollIconLists(int32_t window, int32_t code, int32_t control, intptr_t value);

    // Stat reference and skill page.
    void BuildStatReference(const ZPUID& container);
    void FillStatReference(MRVUNIT& unit);
    void FillSkillPage(MRVUNIT* unit);
    void UpdateResetButton(MRVUNIT* unit);
    void SetSkillPointsLabel(int32_t points);
    void UpdateUpgradeButton(MRVUNIT& unit, bool showPanel);
    bool SkillsMayChange() const;
    static bool IsUpgradeLocked(const MRVUNIT& unit);
    void OnUpgradeButton();
    void OnUnlockAnswer();
    void ResetSkills();
    void NotifySkillChange();

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID holder;
    ZPUID shownUnit;
    ZPUID displayUnit;
    ZPUID pages[3];
    ZPUID tabs[3];
    int32_t page = -1;
    ZPUID iconLists[3];
    int32_t iconCounts[3] = {0, 0, 0};
    int32_t iconColumns[3] = {1, 1, 1};
    int32_t iconRows[3] = {1, 1, 1};
    ZPUID iconBars[3];
    ZPUID pointsLabel;
    ZPUID skillGrid;
    ZPUID resetButton;
    std::vector<StatReferenceRow> statRows;
    std::vector<UnitSkillSnapshot> snapshots;
    bool sticky = false;
    bool keyHandled = false;
    bool stickyRequest = false;
    int32_t leftAction = -1;
    int32_t rightAction = -1;

private:
    ZPUID Control(int32_t id) const;
    void ShowRaceSign();
    static bool IsButtonHeld(int32_t action);
};

GMMRV_UNIT_INFO_INTERFACE* GetUnitInfoScreen();

// --- Training ---

class GMMRV_UNIT_UPGRADE_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_UNIT_UPGRADE_INTERFACE() { windowList = &layoutWindows; }
    ~GMMRV_UNIT_UPGRADE_INTERFACE() override;

    bool Init() override { return true; }
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    bool FillTraining(const ZPUID& unit);
    void PlaceUnitScene(MRVUNIT* unit, const MRVUNITDESC* desc);
    void FillLeaderPanel();
    // Answers the refusal's text id, or "" when the question was asked.
    const char* RequestTraining();
    void Train();
    void MovePartyUnit(const ZPUID& unit, int32_t column, int32_t row);

    // The data, in order.
    UnitViewCamera unitCamera;
    ZPUID backScene;
    ZPUID unitView;
    ZPUID town;
    ZPUID shownUnit;
    ZPUID previewUnit;
    float priceFactor = 0.0f;
    int32_t expToGain = 0;
    int32_t trainingCost = 0;
    CDynamicArray<ZPUID> layoutWindows;
    ZPUID goldLabel;
    ZPUID leader;
    PartyGrids partyPanel;

private:
    ZPUID Control(int32_t id) const;
    void SetWindowPicture(int32_t id, const char* picture);
    bool IsOwnerWindow(int32_t window) const;
    void OnPartyEvent(int32_t control, intptr_t record);
    void DestroyPreview();
};

// --- The skill grid ---

class GMMRV_SKILL_GRID_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_SKILL_GRID_INTERFACE() { windowList = &windows; }
    ~GMMRV_SKILL_GRID_INTERFACE() override;

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    bool BindUnit(const ZPUID& unit);
    void RefreshPoints();

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID frame;
    ZPUID grid;
    ZPUID caption;
    ZPUID pointsText;
    ZPUID unit;
    int32_t points = 0;
};
