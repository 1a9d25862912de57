#pragma once
// "ArenaInventoryInterface": the potions and runes of the acting side's
// leader during a battle, the affordable ones first and the others greyed
// after them, with the leader's use points left. A chosen item becomes the
// core's used item at the next frame, and the battle waits for its target.

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVInventoryGrid.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class MRVUNIT;
struct MRVITEM;

// One cell of the list: the item's profile and whether it is greyed.
struct ArenaInventoryEntry
{
    const MRVITEM* item = nullptr;
    int32_t count = 0;
    bool greyed = false;
};

class GMMRV_ARENA_INVENTORY_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_ARENA_INVENTORY_INTERFACE() { windowList = &windows; }
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    // The leader's potions and runes in inventory order, those that cost
    // more than the points left moved after the others (greyed).
    static std::vector<ArenaInventoryEntry> ListItems(const MRVUNIT& leader, int32_t pointsLeft);
    // The leader whose items the screen shows: the battle unit of the side
    // of the arena's active unit; null without one.
    static MRVUNIT* FindLeader();
    // Uses the item of that name for the active unit (the refusals shown in
    // message boxes); with use false the used item is cleared instead.
    void UseItem(bool use, const char* itemName);
    // A grid cell chosen (what the grid's notification does).
    void ChooseItem(const ZPUID& item) { chosen = item; }

    const std::vector<ArenaInventoryEntry>& GetEntries() const { return entries; }
    bool IsItemUse() const { return itemUse; }

private:
    void Fill();
    CDynamicArray<ZPUID> windows;
    InventoryGrid grid;
    ZPUID chosen;
    bool itemUse = false;
    std::vector<ArenaInventoryEntry> entries;
};
