#pragma once
// The two screens of the leader selected on the world map, both in game
// mode 8 and both showing a unit as a 3-D model before its race's capital
// background through the unit-view camera:
// - "PartyInventory": the leader's party and reserve as portraits, its
//   inventory (potions first), level, leadership and movement; units are
//   moved between slots under the party rules, potions given by dropping
//   them on portraits, units dismissed after a question;
// - "StatInventory": one unit's nine equipment slots, its inventory and its
//   36 derived stats; items are equipped by double click or drag and taken
//   off by double click or by dragging them off the equipment panel, with
//   the stats previewed while an item is hovered or dragged.

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "game/screens/gmMRVUnitViewCamera.h"
#include "game/units/gmMRVStats.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVUNIT;
struct MRVUNITDESC;

// The scene group of the background, created when it does not resolve, with
// the capital background of the race loaded into it and the main light
// aimed at the origin.
void ShowCapitalBackground(ZPUID& group, const char* raceName);
// The resource key of a race's background: "resource_capital_" + the race
// in lower case + "_background_char".
CString CapitalBackgroundKey(const char* raceName);
// Deletes the scene object when it resolves; the id becomes none.
void DeleteSceneGroup(ZPUID& group);
// The unit always stands on foot in the unit view.
void ShowUnitOnFoot(MRVUNIT& unit);
// The race a unit's background belongs to: its side's race.
const char* UnitRaceName(const MRVUNIT& unit);

class GMMRV_PARTY_INVENTORY_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_PARTY_INVENTORY_INTERFACE() { windowList = &windows; }
    ~GMMRV_PARTY_INVENTORY_INTERFACE() override;

    bool Init() override;
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;

    void RefreshAll();
    void RefreshLeaderPanel();
    void RefillItems();
    void ShowUnit(MRVUNIT* unit, const MRVUNITDESC* desc);
    bool UseItemOnSlot(int32_t cellWindow, int32_t column, int32_t row);
    void MoveUnitToSlot(const ZPUID& unit, int32_t column, int32_t row);
    void DismissUnit(const ZPUID& unit);

    // The movement text's two numbers for the leader: points left (10000
    // when unlimited, never below 0) and the maximum.
    static void MovementPoints(MRVUNIT& leader, int32_t& left, int32_t& maximum);

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID leader;
    ZPUID backgroundGroup;
    ZPUID unitGroup;
    int32_t rightButtonAction = -1;
    UnitViewCamera camera;
    ZPUID shownUnit;
    bool snap = false;
    // The unit whose dismissal waits for the answer: its id, resolved when
    // the answer comes (it may have died meanwhile).
    ZPUID pendingDismissal;
    InventoryGrid items;
    ItemFilter filter;
    PartyGrids grids;
    ZPUID levelText;
    ZPUID leadershipText;
    ZPUID movementText;

private:
    ZPUID Control(int32_t id) const;
    void AskDismissal();
    void OnFieldEvent(int32_t control, intptr_t record);
};

// What an equipment slot shows: its window, layout rectangle and tooltip.
struct EquipSlotView
{
    int32_t window = -1;
    RECT rect{0, 0, 0, 0};
    CString tooltip;
};

class GMMRV_STAT_INVENTORY_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_STAT_INVENTORY_INTERFACE() { windowList = &windows; }
    ~GMMRV_STAT_INVENTORY_INTERFACE() override;

    bool Init() override;
    bool Open() override;
    void Close() override;
    void Update() override;
    void OnEscape() override {}
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;

    // The callback of every window of the layout: the open stat inventory's
    // events, with a grid's record in the value.
    static intptr_t ForwardWindowEvent(int32_t window, uint32_t code, intptr_t control, intptr_t value);
    void BindEquipSlot(const ZPUID& window, EquipSlotView& view);
    int32_t FindEquipSlot(int32_t window) const;
    void RefreshEquipment();
    void RefillItems();
    void ShowStatValues(const MRVSTATS& stats, const MRVSTATS* preview);
    void ShowUnit(MRVUNIT* unit, const MRVUNITDESC* desc);

    // A stat's text: the value, or with a preview that differs the preview
    // value and the difference ("12 (+3)"), at most 31 characters.
    static CString FormatStatValue(int32_t now, int32_t with);
    // The layout window of a stat, 0 for a stat the screen does not show.
    static int32_t StatWindowId(int32_t stat);
    // Sorts an inventory list: by item type, then by the profiles' name ids
    // without case; items whose profile is unknown last.
    static void SortInventory(CDynamicArray<ZPUID>& inventory, const gmMRVItemDatabase& items);

    // The data, in order.
    InventoryGrid items;
    ItemFilter filter;
    CDynamicArray<ZPUID> windows;
    ZPUID unit;
    ZPUID goldText;
    ZPUID backgroundGroup;
    ZPUID unitGroup;
    int32_t rightButtonAction = -1;
    UnitViewCamera camera;
    ZPUID reshowUnit;
    bool reshow = true;
    bool statsChanged = false;
    ZPUID previewItem;
    ZPUID hoveredItem;
    ZPUID draggedItem;
    ZPUID statWindows[MRV_STAT_COUNT];
    ZPUID dropArea;
    ZPUID equipmentPanel;
    EquipSlotView slots[9];

private:
    ZPUID Control(int32_t id) const;
    bool Equip(const MRVITEM* item, bool markForSync);
    bool Unequip(int32_t slot);
    void OnFieldEvent(intptr_t record);
};

// The open stat inventory, null while none is.
GMMRV_STAT_INVENTORY_INTERFACE* GetOpenStatInventory();
