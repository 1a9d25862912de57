#pragma once
// The item grid and the category filter that the inventory screens share
// (party inventory, stat inventory, arena inventory, shop, trade): an
// InventoryGrid fills a "windowsfield" window with "zpwndkvitem" cells,
// column by column, and keeps its scroll bar in step; an ItemFilter is the
// state of the four category buttons. The screens decide which items go in
// and what clicks and drops do.

#include "kernel/zp_uid.h"

#include <cstdint>

struct MRVITEM;

class InventoryGrid
{
public:
    // Binds the grid window: reads its visible size, clears it, sets its
    // cell class and its flags.
    void Init(const ZPUID& gridWindow);
    void SetScrollbar(const ZPUID& scrollbarWindow) { scrollbar = scrollbarWindow; }
    void Clear();
    // One cell at the next place: a null item or a count below 1 still
    // takes its place. Always true.
    bool AddItem(const MRVITEM* item, int32_t itemCount, bool greyed);
    void UpdateScrollbar();
    // Every notification of the screen's windows passes here; 0 (the screen
    // goes on handling it).
    int32_t OnNotify(int32_t window, int32_t message, int32_t control, intptr_t value);

    // The item profile shown by the grid's cell of that window index; null
    // when no cell has it or its id names no profile of the item database.
    static const MRVITEM* FindItemByCell(const ZPUID& gridWindow, int32_t cellWindow);
    static bool HasCell(const ZPUID& gridWindow, int32_t cellWindow);
    // The largest scroll position (whole columns) for that many items.
    static int32_t ScrollMax(uint32_t itemCount, uint32_t visibleColumns, uint32_t visibleRows);
    // A scroll position snapped to a whole column, halves away from zero.
    static int32_t SnapPosition(float position);

    // The data, in order.
    ZPUID grid;
    ZPUID scrollbar;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t nextColumn = 0;
    uint32_t nextRow = 0;
    uint32_t count = 0;
};

// Item categories: 0 equipment (types 0..8), 1 potions, 2 runes, 3 gems and
// every later type.
constexpr int32_t ITEM_FILTER_BUTTONS = 4;

class ItemFilter
{
public:
    // Stores the button and shows its bit of the mask.
    void SetButton(int32_t index, const ZPUID& button);
    void Refresh();
    // A click (message 2) on one of the buttons: the new mask; true when the
    // click was one of them.
    bool OnClick(int32_t message, int32_t control);
    // The mask after a click on button i whose new checked state is given.
    static int32_t NextMask(int32_t mask, int32_t index, bool checked);
    static int32_t GetCategory(int32_t itemType);
    bool Accepts(int32_t itemType) const;

    // The data, in order.
    int32_t mask = -1;
    ZPUID buttons[ITEM_FILTER_BUTTONS];
};

// The profile of the item database behind an id; null for an id of
// anything else.
const MRVITEM* ItemProfileFromId(const ZPUID& id);

// The window callback of the inventory screens' layouts. A grid's record
// notifications (10300 cell events, 10336 drop queries) carry the record's
// address where the core's handler keeps only 32 bits: they reach the core
// with the grid's numeric id as the control and the record as the value.
// Everything else goes to the core's handler unchanged.
intptr_t InventoryWindowCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value);
