#pragma once
// The town screens: the 3-D town view with its build trees and build panel,
// the town's units (leader's party and garrison, healing, hiring), the hire
// screen and the leader name dialog; and the prices they ask.

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "game/screens/gmMRVUnitViewCamera.h"
#include "graphics/zp_global_settings.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVTOWN;
class MRVUNIT;
struct MRV_PLAYSIDE;
struct TownBuilding;

// ---------------------------------------------------------------------------
// Prices

// A heal offer: the hit points healed and the gold asked.
struct TownHealOffer
{
    uint32_t amount = 0;
    uint32_t cost = 0;
};

// Healing `missing` hit points with `gold`: healCost gold per point, less
// the town leader's discount percent (withLeader). A discount that leaves
// no price heals every missing point for nothing.
TownHealOffer TownHealPrice(int32_t missing, int64_t gold, int32_t healCost, int32_t discount, bool withLeader);
// Raising a dead unit of that level whose description costs `leadership`:
// one base cost per started `factor` levels, plus `leadershipFactor`
// percent of it per leadership point above 1, less the leader's discount
// (never below 0).
int64_t TownResurrectPrice(int32_t level, int32_t leadership, int32_t discount, bool withLeader, int32_t baseCost,
                           int32_t factor, int32_t leadershipFactor);
// The hire price: the description's cost, a veteran above level 1 at
// level x 450, less the buyer's discount percent; never below 0.
int64_t TownHirePrice(int32_t descCost, int32_t level, bool veteran, int32_t discount, bool withBuyer);

// The mission's building level limit: the world map's, 100 without one.
int32_t TownBuildLevelLimit();

// ---------------------------------------------------------------------------
// The town view ("TownViewInterface", game mode 6)

class GMMRV_TOWN_VIEW_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_TOWN_VIEW_INTERFACE() = default;
    ~GMMRV_TOWN_VIEW_INTERFACE() override;

    bool Open() override;
    void Close() override;
    void Update() override;
    void OnEscape() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t value, intptr_t extra) override;
    void SwitchTo(const char* name) override;
    void ReleaseWindows() override;

    // The build panels.
    void OpenBuildTreePage(int32_t tree);
    void CloseBuildPanel();
    void SelectBuilding(int32_t guiId);
    void FillBuildingPanel();
    void BuildSelected();
    void ShowBuiltBuildings();
    void AnimateNewBuilding(TownBuilding* building, TownBuilding* predecessor);
    void UpdateTabGlow();
    void StepFades(float dt);
    void UpdatePlaysideResource();
    void LoadTownScene();
    void SelectCameraTrack();
    void UpdateCamera();

    // Whether the building passes the can-build test for the active side.
    bool CanBuildNow(MRVTOWN& town, const TownBuilding& building) const;
    // The refusal text of the last evaluation's flags (translated, joined
    // by line feeds; ids alone without a text service).
    CString RefusalText() const;
    MRVTOWN* Town() const;
    ZPUID Control(int32_t id) const;

    int32_t resourceCache[8] = {};
    CString loadedSceneOwner;
    CDynamicArray<ZPUID> townWindows;
    CDynamicArray<ZPUID> rightPanelWindows;
    CDynamicArray<ZPUID> leftPanelWindows;
    CDynamicArray<ZPUID> treePageWindows;
    CDynamicArray<ZPUID> signWindows;
    ZPUID selectorWindow;
    ZPUID treeTitleWindow;
    ZPUID panelClosedWindow;
    int32_t openTree = -1;
    ZPUID town;
    TownBuilding* selectedBuilding = nullptr;
    bool canBuild = false;
    bool lacksResources = false;
    bool notInMission = false;
    bool lacksRequirements = false;
    bool builtThisTurn = false;
    bool alreadyBuilt = false;
    ZPUID sceneGroup;
    ZPUID cameraTrack;
    GLOBALSETTINGS savedRenderParams;
    GLOBALSETTINGS townRenderParams;
    ZPUID unhidingGroup;
    ZPUID hidingGroup;
    float unhideTime = 1.0f;
    float unhideTime2 = 0.0f;
    float hideTime = 1.0f;
    // How often the scene list was read into the group (the cache's test).
    uint32_t sceneLoads = 0;
    bool pauseShown = false;

private:
    void ShowPanels(bool show);
    void FinishFades();
    ZPUID CreateSign(const ZPUID& over, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const char* picture);
    void OpenShop();
};

// SFTownViewOpen: loads the town scene and the three layouts of the view.
bool SFTownViewOpen(GMMRV_TOWN_VIEW_INTERFACE* screen, class IGUI* gui);

// ---------------------------------------------------------------------------
// The town's units ("TownUnitInterface", game mode 7)

class GMMRV_TOWN_UNIT_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_TOWN_UNIT_INTERFACE();
    ~GMMRV_TOWN_UNIT_INTERFACE() override;

    bool Open() override;
    void Close() override;
    void Update() override;
    void OnEscape() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t value, intptr_t extra) override;
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;

    void SelectUnit(const ZPUID& unit);
    void FillPanel(int32_t panel);
    void FillTownTexts();
    bool RequestHeal(const ZPUID& unit);
    void ExecuteHeal(MRVUNIT& unit);
    bool RequestDismiss(const ZPUID& unit);
    void ExecuteDismiss(MRVUNIT& unit);
    bool MoveWithinPanel(const ZPUID& unit, int32_t panel, int32_t column, int32_t row);
    bool MoveBetweenPanels(const ZPUID& unit, int32_t from, int32_t to, int32_t column, int32_t row);
    // A hire into the panel (0 the leader's party, 1 the garrison) at the
    // cell (column -1: none).
    bool HireIntoPanel(int32_t column, int32_t row, int32_t panel);
    void SwitchToTown(const ZPUID& townId);
    void StepTown(int32_t step);
    MRVTOWN* Town() const;
    ZPUID Control(int32_t id) const;
    ZPUID PanelHolder(int32_t panel) const;

    PartyGrids partyPanels[2];
    ZPUID selectedUnit;
    ZPUID backScene;
    ZPUID unitView;
    ZPUID town;
    CDynamicArray<ZPUID> layoutWindows;
    bool selectInitial = true;
    bool cameraFirst = true;
    ZPUID ambientSound;
    ZPUID pendingUnit;
    int32_t pendingAction = 0;
    uint32_t pendingAmount = 0;
    uint32_t pendingCost = 0;
    UnitViewCamera unitCamera;
    GLOBALSETTINGS savedRenderParams;

private:
    void RefreshGold();
    int32_t SlotOfCell(int32_t panel, int32_t column, int32_t row) const;
};

// ---------------------------------------------------------------------------
// The hire screen ("TownHireUnitInterface")

class GMMRV_TOWN_HIRE_UNIT_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_TOWN_HIRE_UNIT_INTERFACE() = default;
    ~GMMRV_TOWN_HIRE_UNIT_INTERFACE() override;

    bool Open() override;
    void Close() override;
    void Update() override;
    void OnEscape() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t value, intptr_t extra) override;
    int32_t OnMessage(MESSAGE& message) override;

    void BuildCandidates(bool keepEmpty);
    void RefreshList();
    void RefreshScrollBar();
    bool CanHire(MRVUNIT* unit, CString* message, int32_t* price);
    bool HireSelected();
    // A hired unit into the holder's slots (the requested slot when the
    // party rules take it there, else the first they allow). False with the
    // party rules' reason when none does: the unit is destroyed and its
    // text id released (unit becomes null).
    bool PlaceInHolder(MRVUNIT*& unit, CString& reason);
    // The candidate in the visible row (key characters skipped), or null.
    MRVUNIT* CandidateInRow(uint32_t row) const;
    void ClampScroll();
    void UpdateTabs();
    ZPUID Control(int32_t id) const;

    ZPUID mercenaryCamp;
    CDynamicArray<ZPUID> layoutWindows;
    CDynamicArray<ZPUID> candidates;
    int32_t builtKind = 1;
    int32_t kind = 1;
    class GMMRVActionClass* camp = nullptr;
    MRVTOWN* town = nullptr;
    MRVUNIT* buyer = nullptr;
    GMMRV_INTERFACE* leaderNameScreen = nullptr;
    bool refreshList = false;
    bool refreshScrollBar = false;
    bool intoParty = true;
    uint32_t scrollOffset = 0;
    uint32_t selectedRow = 0;
    int32_t requestedSlot = -1;
    ZPUID scrollBar;
    bool checkBuilding = true;
    // The screen that opened this one: told "n" with the hired unit.
    ZPUID caller;
};

// ---------------------------------------------------------------------------
// The leader name dialog ("LeaderNameInterface")

class GMMRV_LEADER_NAME_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_LEADER_NAME_INTERFACE() = default;
    ~GMMRV_LEADER_NAME_INTERFACE() override;

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t value, intptr_t extra) override;
    int32_t OnMessage(MESSAGE& message) override;

    // The name offered for a unit: a random one of its description's name
    // list, else its current name.
    static CString ProposedName(const MRVUNIT& unit);
    // The caller's text to edit instead of a unit's name: the box starts
    // with it and OK writes the edited text back, cut to the capacity
    // (terminator included). A screen message cannot carry it: the core
    // copies the texts of its messages, so "s" only sets the text offered.
    void SetTextBuffer(char* buffer, int32_t capacity);

    CDynamicArray<ZPUID> layoutWindows;
    char* textBuffer = nullptr;
    int32_t textCapacity = 0;
    MRVUNIT* unit = nullptr;
    CString offeredText;
};
